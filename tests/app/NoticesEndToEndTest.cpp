// What the started workstation tells on screen, under its private X server and pressed with a real pointer
// (tests/app/RealPointer.h), where before only the log or a label that the desktop forms hide heard of it: a
// timbre of the saved setup that no longer reads fails late on the loader thread and is told with its channel and
// reason at every form of the window, and its channel keeps saying so; SoundFonts of the saved setup that would no
// longer sound, on a JACK server with its dummy driver, are no load: each channel names its file and why, and none
// stands ready with its preset; PANIC lets a latched sustain go and says so; the Stage page of an empty engine says
// that nothing is loaded and where a sound comes from; every "Soltar notas" and every PANIC answers with the same
// notice, drawn once and clear of what the player needs next; and a settings folder on a full disk is told at the
// start and on the header's save control, whose "não salvo" stays until a save succeeds.

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace belvarion::test;

namespace noticesEndToEnd
{

namespace
{
    class NoticesEndToEnd : public PointerEndToEnd
    {
    protected:
        static void keepScreen (const juce::String& name) { PointerEndToEnd::keepScreen ("e2e-notices-" + name); }

        /** The stage notice showing now, as the workstation reports it (the text the player reads); empty when none. */
        static juce::String noticeOnScreen (ControlsOnScreen& controls)
        {
            for (const auto& c : controls.now())
                if (c.id == "stageToast")
                    return c.text;

            return {};
        }

        /** Waits for the stage notice with this text; false when it never showed. */
        static bool waitForNotice (ControlsOnScreen& controls, const juce::String& text, int timeoutMs = waitBoundMs)
        {
            return controls.waitFor (text, "stageToast", timeoutMs).has_value();
        }
    };

    /** A small disk of its own (a memory file system) mounted over a fresh folder, for as long as this lives;
        only the administrator can make one. */
    struct SmallDisk
    {
        explicit SmallDisk (const juce::String& name)
            : folder (freshFolder (name)),
              mounted (::geteuid() == 0 && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") == 0)
        {
        }

        ~SmallDisk()
        {
            if (mounted)
                ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        }

        juce::int64 freeBytes() const
        {
            struct statvfs fs {};
            return ::statvfs (folder.getFullPathName().toRawUTF8(), &fs) == 0 ? (juce::int64) fs.f_bfree * (juce::int64) fs.f_frsize : 0;
        }

        /** Fills the disk until `left` bytes are free, with a file of its own that `empty` removes again. */
        bool fillUpTo (juce::int64 left)
        {
            const auto filler = folder.getChildFile ("enchimento.bin");
            juce::FileOutputStream out (filler);
            juce::HeapBlock<char> block (4096, true);

            while (out.openedOk() && freeBytes() > left)
            {
                if (! out.write (block.get(), 4096))
                    return false;

                out.flush();
            }

            return out.openedOk();
        }

        void empty() { folder.getChildFile ("enchimento.bin").deleteFile(); }

        juce::File folder;
        bool mounted;
    };

    /** A library timbre of two sine files, as the starter library's are. */
    juce::File writeLibraryTimbre (const juce::String& name)
    {
        const auto folder = AppPaths::managedDataFolder().getChildFile ("Libraries").getChildFile ("Library")
                                .getChildFile ("PIANOS").getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();

        for (const auto& [note, hz] : { std::pair<const char*, double> { "C3", 130.81 }, { "C5", 523.25 } })
        {
            const auto file = folder.getChildFile (juce::String (note) + ".wav");
            juce::AudioBuffer<float> data (1, 22050);

            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
            EXPECT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
        }

        return folder;
    }
}

TEST_F (NoticesEndToEnd, ATimbreOfTheSavedSetupThatNoLongerReadsIsToldWithItsChannelAtEveryForm)
{
    // Saved on channel 3 while its files read; then the files are damaged (a disk that went bad, a copy cut short).
    const auto folder = writeLibraryTimbre ("Vidro Quebrado");
    saveSetup ([] (VedizurProcessor& engine)
    {
        for (const auto& e : engine.entries)
            if (e.name == "Vidro Quebrado")
                engine.loadTimbreIntoLayer (2, e, true);
    });

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        ASSERT_TRUE (f.replaceWithText ("isto ja nao e audio"));

    const auto notice = utf8 ("Canal 3: falha ao carregar Vidro Quebrado — nenhuma amostra pôde ser lida");

    // The rail at two sizes, the desktop shell without it, and the compact form.
    for (const char* size : { "1920x1080", "1280x720", "960x600", "800x560" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        // The load starts and fails on the loader thread; the notice names the channel and the reason.
        EXPECT_TRUE (controls.waitForLine ("AVISO: " + notice)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForNotice (controls, notice)) << "shown: " << noticeOnScreen (controls);

        // The channel itself keeps saying it after the notice has gone.
        EXPECT_TRUE (controls.waitFor (utf8 ("Não carregou")).has_value());
        keepScreen (juce::String ("load-failure-") + size);
        quit (app);
    }
}

TEST_F (NoticesEndToEnd, SoundFontsOfTheSavedSetupThatWouldNotSoundAreToldByFileAndNoChannelStandsReady)
{
    // Saved on channels 6 and 7 while they played; then their sample headers were damaged: one promises an absurd
    // length, the other has no sample rate.
    const auto folder = AppPaths::managedDataFolder().getChildFile ("SoundFonts");
    const auto font = [&] (const char* file, int rate, bool absurdEnd)
    {
        SoundFontBuilder b;
        const auto sine = b.addSineSample ("Piano C4", 100, 40, rate, 60);

        if (absurdEnd)
            b.claimSampleEnd (sine, 0xFFFFFFF0u);

        b.addPreset ("Piano 1", 0, 0, b.addInstrument ("piano", { { sine } }));
        EXPECT_TRUE (b.writeTo (folder.getChildFile (file)));
        return folder.getChildFile (file);
    };
    const auto absurd = font ("absurdsamples.sf2", 44100, false);
    const auto rateless = font ("taxazero.sf2", 44100, false);
    saveSetup ([&] (VedizurProcessor& engine)
    {
        ASSERT_TRUE (loadSoundFontAndWait (engine, 5, absurd, 0, true));
        ASSERT_TRUE (loadSoundFontAndWait (engine, 6, rateless, 0, true));
    });
    font ("absurdsamples.sf2", 44100, true);
    font ("taxazero.sf2", 0, false);

    // The tester's world: the device is a JACK server with its dummy driver at 48 kHz.
    DummyJackServer jack;
    ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
    ASSERT_TRUE (jack.start()) << "the JACK server did not come up";
    saveJackAudioSetup();

    // The two channels load side by side: the notice tells their failures in the order they came, either one first.
    const auto sixth = utf8 ("Canal 6: falha ao carregar absurdsamples.sf2 — o preset Piano 1 tem amostras fora do arquivo");
    const auto seventh = utf8 ("Canal 7: falha ao carregar taxazero.sf2 — o preset Piano 1 tem amostras sem taxa de amostragem");
    const juce::StringArray eitherOrder { sixth + "; " + seventh, seventh + "; " + sixth };

    // The smallest window shows the first five channels of the console.
    const struct { const char* size; bool sixthChannelShows; } sizes[] = { { "1920x1080", true }, { "1280x720", true }, { "960x600", false } };

    for (const auto& [size, sixthChannelShows] : sizes)
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        ASSERT_TRUE (controls.waitForLine ("AVISO: Canal ")) << lines.joinIntoString ("\n");
        juce::String notice;

        for (const auto& line : lines)
            if (line.startsWith ("AVISO: Canal "))
                notice = line.fromFirstOccurrenceOf ("AVISO: ", false, false);

        EXPECT_TRUE (eitherOrder.contains (notice)) << notice;
        EXPECT_TRUE (waitForNotice (controls, notice)) << "shown: " << noticeOnScreen (controls);
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("ESTADO: canal 6 pendente = absurdsamples.sf2")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForTheSplashToGo (controls));
        EXPECT_TRUE (waitForNotice (controls, notice)) << "still shown: " << noticeOnScreen (controls);
        keepScreen (juce::String ("silent-soundfonts-") + size);

        // The channel says it did not load, and none stands ready: a channel that holds a sound shows its power
        // button, and every other channel of this setup is empty.
        if (sixthChannelShows)
            EXPECT_TRUE (controls.waitFor (utf8 ("Não carregou")).has_value());

        for (const auto& c : controls.now())
            EXPECT_NE (c.id, "channelPower") << c.text << " at " << c.bounds.toString();

        quit (app);
    }

    jack.stop();
    folder.deleteRecursively();
}

TEST_F (NoticesEndToEnd, PanicLetsALatchedSustainGoAndSaysWhatItCut)
{
    saveSetup ([] (VedizurProcessor& engine)
    {
        ASSERT_NE (engine.gsus, nullptr);
        engine.gsus->setValueNotifyingHost (1.0f);
    });

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("PANIC", "stageSafetyPanic"));
    EXPECT_TRUE (waitForNotice (controls, utf8 ("PANIC: notas, pads e efeitos cortados • sustain preso solto")))
        << "shown: " << noticeOnScreen (controls);
    EXPECT_TRUE (controls.waitForLine ("PANIC: sustain preso solto")) << lines.joinIntoString ("\n");
    keepScreen ("panic");

    // Pressed again, there is no latch left to let go.
    ASSERT_TRUE (controls.click ("PANIC", "stageSafetyPanic"));
    EXPECT_TRUE (waitForNotice (controls, utf8 ("PANIC: notas, pads e efeitos cortados")))
        << "shown: " << noticeOnScreen (controls);
    quit (app);
}

TEST_F (NoticesEndToEnd, TheStagePageOfAnEmptyEngineSaysNothingIsLoadedAndWhereASoundComesFrom)
{
    struct Case { const char* size; const char* text; };
    const Case cases[] = {
        { "1920x1080", "Nada carregado: as teclas não tocam. Escolha um som em Catálogo Nord ▾ ou Importar…, ou monte os canais na Mesa." },
        { "1280x720", "Nada carregado: as teclas não tocam. Escolha um som em Catálogo Nord ▾ ou Importar…, ou monte os canais na Mesa." },
        { "960x600", "Nada carregado: as teclas não tocam. Escolha um som em Catálogo Nord ▾ ou Importar…, ou monte os canais na Mesa." },
        { "800x560", "Nada carregado: as teclas não tocam. Use Catálogo Nord ▾, Importar… ou a Mesa." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, c.size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        ASSERT_TRUE (controls.click ("Stage", "navStage"));
        const auto notice = controls.waitFor (utf8 (c.text), "nordNothingLoaded");
        ASSERT_TRUE (notice.has_value()) << lines.joinIntoString ("\n");
        keepScreen (juce::String ("stage-empty-") + c.size);

        // It stands on the drawn instrument, in full.
        const auto screen = grabScreen();
        EXPECT_GT (meanBrightness (screen, notice->bounds.reduced (4)), 10.0f);
        quit (app);
    }
}

// Every "Soltar notas" and every PANIC the player can press answers with the same notice, drawn once, where it
// covers none of the controls the player needs next (PANIC, "Soltar notas", the way back to the mixer) nor the one
// just pressed: the dock's on the mixer and on the Stage page, the Stage page bar's "Soltar notas", the Full Nord
// bar's PANIC and "Soltar notas"; and the same for the dock's PANIC over the libraries page, where the notice covers
// none of the page's buttons, and for a session import's notice on the session page.
TEST_F (NoticesEndToEnd, EverySoltarNotasAndPanicAnswersOnceClearOfWhatThePlayerNeedsNext)
{
    const auto session = freshFolder ("notices-session").getChildFile ("Culto.solmeaset.xml");
    setEnv ("BELVARION_QA_SESSION_FILE", session.getFullPathName());
    struct Restore { ~Restore() { setEnv ("BELVARION_QA_SESSION_FILE", {}); } } restore;

    const auto panicAnswer = utf8 ("PANIC: notas, pads e efeitos cortados");
    const auto releaseAnswer = utf8 ("Notas soltas; Pad e efeitos seguem tocando");
    const auto back = utf8 ("← Mesa"), listen = utf8 ("▶ Ouvir");
    const juce::StringArray dock { "stageSafetyPanic", "stageSafetyRelease" };

    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto all = [&] { return lines.joinIntoString ("\n"); };
        ASSERT_TRUE (controls.waitFor ({}, "stageSafetyPanic").has_value());

        // Presses the control (by component ID, or by text when `id` is empty) and reads its answer: `text` (or a
        // notice starting with `prefix`), shown once, drawn whole, over none of the controls named in `clearOf` (IDs
        // or texts) that show now, nor over the one pressed.
        const auto pressAndRead = [&] (const juce::String& id, const juce::String& text, const juce::String& answer,
                                       bool prefix, juce::StringArray clearOf, const juce::String& shot)
        {
            SCOPED_TRACE (shot.toStdString());
            const auto pressed = id.isNotEmpty() ? controls.waitFor ({}, id) : controls.waitFor (text);
            ASSERT_TRUE (pressed.has_value()) << all();
            ASSERT_TRUE (RealPointer::click (pressed->bounds.getCentre()));

            std::vector<ScreenControl> notices, shown;
            pumpUntil ([&]
            {
                shown = controls.now();
                notices.clear();

                for (const auto& c : shown)
                    if (c.id == "stageToast")
                        notices.push_back (c);

                return std::any_of (notices.begin(), notices.end(), [&] (const ScreenControl& n)
                                    { return prefix ? n.text.startsWith (answer) : n.text == answer; });
            }, 8000);

            ASSERT_EQ (notices.size(), 1u) << "the answer is drawn once\n" << all();
            const auto notice = notices.front();
            EXPECT_TRUE (prefix ? notice.text.startsWith (answer) : notice.text == answer) << notice.text;

            for (const auto& c : shown)
            {
                const bool named = clearOf.contains (c.id) || clearOf.contains (c.text) || (c.id == pressed->id && c.text == pressed->text
                                                                                             && c.bounds == pressed->bounds);
                if (named && c.id != "stageToast")
                    EXPECT_FALSE (c.bounds.intersects (notice.bounds)) << "the notice at " << notice.bounds.toString()
                                                                      << " covers \"" << c.text << "\" (" << c.id << ") at "
                                                                      << c.bounds.toString();
            }

            EXPECT_TRUE (pumpUntil ([&] { return stageNoticeDrawn (grabScreen(), notice.bounds); }, 3000))
                << "not drawn at " << notice.bounds.toString();
            keepScreen (shot + "-" + size);
        };

        auto mixer = dock;
        mixer.add ("navLive");

        // The mixer: the dock's "Soltar notas".
        pressAndRead ("stageSafetyRelease", {}, releaseAnswer, false, mixer, "answer-dock-release");
        EXPECT_TRUE (controls.waitForLine ("PANIC: notas soltas pelo botao fixo (Soltar notas)")) << all();

        // The Stage page: the dock's PANIC, then its bar's "Soltar notas".
        ASSERT_TRUE (controls.click ({}, "navStage"));
        ASSERT_TRUE (controls.waitFor (listen).has_value()) << all();
        auto stage = mixer;
        stage.addArray ({ "nordBarRelease", "nordBarBack" });
        pressAndRead ("stageSafetyPanic", {}, panicAnswer, false, stage, "answer-stage-dock-panic");
        pressAndRead ("nordBarRelease", {}, releaseAnswer, false, stage, "answer-stage-bar-release");
        EXPECT_TRUE (controls.waitForLine ("PANIC: notas soltas pela barra do Stage (Soltar notas)")) << all();

        // Full Nord: its bar's PANIC and "Soltar notas", clear of the bar's left end.
        ASSERT_TRUE (controls.click ("Full Nord"));
        ASSERT_TRUE (controls.waitFor ({}, "nordBarPanic").has_value()) << all();
        const juce::StringArray fullNord { "nordBarBack", "nordBarPanic", "nordBarRelease", utf8 ("◀") };
        pressAndRead ("nordBarPanic", {}, panicAnswer, false, fullNord, "answer-full-nord-panic");
        EXPECT_TRUE (controls.waitForLine ("PANIC: barra do Full Nord")) << all();
        pressAndRead ("nordBarRelease", {}, releaseAnswer, false, fullNord, "answer-full-nord-release");
        EXPECT_TRUE (controls.waitForLine ("PANIC: notas soltas pela barra do Full Nord (Soltar notas)")) << all();
        ASSERT_TRUE (controls.click (back));
        ASSERT_TRUE (controls.waitUntilGone (listen)) << all();

        // The libraries page: the dock at its top centre; the answer over none of the page's buttons, which leave it
        // room.
        ASSERT_TRUE (controls.click ({}, "navLibraries"));
        ASSERT_TRUE (controls.waitFor (utf8 ("Atualizar catálogo")).has_value()) << all();
        {
            const auto windowLine = std::find_if (lines.begin(), lines.end(), [] (const juce::String& l) { return l.startsWith ("WINDOW: outer="); });
            ASSERT_NE (windowLine, lines.end());
            const auto main = scaledContentOnScreen (*windowLine, size);
            const auto topCentre = main.toScreen ({ (main.logicalWidth - 88) / 2, 33, 88, 44 });
            ASSERT_TRUE (controls.waitForMatch ([&] (const ScreenControl& c)
            {
                return c.id == "stageSafetyPanic" && std::abs (c.bounds.getX() - topCentre.getX()) <= 1
                       && std::abs (c.bounds.getY() - topCentre.getY()) <= 1;
            }, 3000).has_value()) << "the dock went to the page's top centre " << topCentre.toString();
        }
        auto libraries = dock;
        libraries.addArray ({ "Fechar", utf8 ("Atualizar catálogo"), "Todas", "Instaladas", utf8 ("Disponíveis") });
        pressAndRead ("stageSafetyPanic", {}, panicAnswer, false, libraries, "answer-libraries-panic");
        ASSERT_TRUE (controls.click ("Fechar"));
        ASSERT_TRUE (controls.waitUntilGone (utf8 ("Atualizar catálogo"))) << all();

        // The session page: the import's notice, clear of the page's PANIC, its way back, the dock and the button
        // just pressed.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value()) << all();
        ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
        ASSERT_TRUE (controls.noticeStartingWith (utf8 ("Sessão exportada: ")).isNotEmpty()) << all();
        auto sessionPage = mixer;
        sessionPage.addArray ({ "performancePanic", "performanceClose" });
        pressAndRead ("performanceImport", {}, utf8 ("Sessão importada; a anterior ficou guardada em "), true, sessionPage,
                      "answer-session-import");
        quit (app);
    }
}

// The settings on a disk with no room left: the start says so, the save control says "não salvo" with the reason;
// once there is room a change is saved and the control says "Salvo"; when the disk fills again the next save fails,
// says so, and leaves the file as it was.
TEST_F (NoticesEndToEnd, ASettingsFolderOnAFullDiskIsToldAtTheStartAndOnTheSaveControlUntilASaveSucceeds)
{
    SmallDisk disk ("settings-small-disk");

    if (! disk.mounted)
        GTEST_SKIP() << "only the administrator mounts the small disk the settings need here";

    const auto previousSettings = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SETTINGS_DIR", {});
    struct Restore
    {
        juce::String value;
        ~Restore()
        {
            setEnv ("BELVARION_QA_SETTINGS_DIR", value);
            setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", {});
        }
    } restore { previousSettings };

    setEnv ("BELVARION_QA_SETTINGS_DIR", disk.folder.getFullPathName());
    setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", "200");
    keepWorkstationOffTheInternet();
    const auto settings = belvarionSettingsFile();
    ASSERT_EQ (settings.getParentDirectory(), disk.folder);

    // A settings file of the size a real setup has (the chain's states make it hundreds of kilobytes).
    {
        juce::PropertiesFile store (settings, belvarionSettingsOptions());
        store.setValue ("notasDoCulto", juce::String::repeatedString ("Louvor, ofertório, ceia. ", 8000));
        ASSERT_TRUE (store.save());
    }
    const auto full = utf8 ("o disco está cheio");
    const auto notSaved = utf8 ("⚠ Não salvo");

    for (const char* size : { "960x600", "1280x720", "1920x1080" })
    {
        SCOPED_TRACE (size);
        disk.empty();
        ASSERT_TRUE (disk.fillUpTo (16 * 1024));

        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        const auto notice = controls.noticeStartingWith (utf8 ("As configurações não vão ser salvas: ") + full);
        EXPECT_TRUE (notice.isNotEmpty()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor (notSaved, "navSave").has_value());
        keepScreen (juce::String ("settings-full-disk-start-") + size);

        if (juce::String (size) != "1920x1080")
        {
            quit (app);
            continue;
        }

        // Room again: a change of the transposition is saved, and the control says so.
        disk.empty();
        ASSERT_TRUE (controls.click ("+"));
        EXPECT_TRUE (controls.waitForLine ("SETUP: arquivo de configuracao gravado de novo")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor (utf8 ("✓ Salvo"), "navSave").has_value());
        EXPECT_TRUE (controls.waitUntilGone (notice)) << "the notice that no longer holds stays on screen";
        keepScreen ("settings-full-disk-saved-again");

        // The disk fills up: the next change cannot be written, the file stays as it was.
        juce::MemoryBlock before;
        ASSERT_TRUE (settings.loadFileAsData (before));
        ASSERT_TRUE (disk.fillUpTo ((juce::int64) before.getSize() / 2));
        ASSERT_TRUE (controls.click ("+"));
        EXPECT_TRUE (controls.noticeStartingWith (utf8 ("Setup não salvo: ") + full).isNotEmpty()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor (notSaved, "navSave").has_value());
        keepScreen ("settings-full-disk-not-saved");

        juce::MemoryBlock after;
        ASSERT_TRUE (settings.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "a save that failed changed the file";
        EXPECT_TRUE (settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").isEmpty());
        quit (app);
    }

    disk.empty();
}

} // namespace noticesEndToEnd
