// The stage tools of the started workstation under a private X server, on a JACK server with its dummy driver,
// reached the way a player reaches them: the "Sessão" entry pressed with a real pointer (tests/app/RealPointer.h)
// opens the performance and session page with every control whole on screen, and then, in one start of the program
// at each of the 1920 × 1080, 1280 × 720 and 960 × 600 windows, every tool is pressed: the stage test (its notice
// first, then its tone, measured on the program's JACK ports at −20 dBFS, and its report), the emergency piano (a
// General MIDI SoundFont's piano, every other change said), the auto patch (a damaged piano gives way to the
// SoundFont's, and the channel's own failure is said beside the result), the stems (only what plays is said, the
// stem is heard on the ports and "PLAYBACK" stays lit until it ends), the scene tools (tap without a scene on air,
// recording with its question over a recorded scene, the recorded scene's key lit as on air, deleting an empty scene
// and the scene on air, each said, and undoing), the session's export and import (where
// the files are), loading a scene whose page is damaged, and "FECHAR" and "Mesa". The file choosers are answered by the QA settings
// "BELVARION_QA_STEM_FILES" and "BELVARION_QA_SESSION_FILE". Each result is read back from the log, from the notice
// on screen, from the screen's pixels and from the ports. A FIFO lies in the SoundFonts folder beside the SoundFont
// all along: no tool opens it (its open would wait for a writer, and the window with it).

#include "app/AppPaths.h"
#include "app/ServiceSessionFile.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/SoundFontBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

using namespace belvarion::test;

namespace stageToolsEndToEnd
{

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The controls of the page that every size must show whole. */
    const char* const pageControls[] = {
        "1", "10", "ANTERIOR", "CARREGAR CENA", "PRÓXIMA", "GRAVAR SOM ATUAL", "APAGAR", "SALVAR DETALHES", "TAP",
        "+ SETLIST", "REMOVER", "SUBIR", "DESCER", "EXPORTAR DEZAV", "IMPORTAR DEZAV", "DESFAZER", "REFAZER", "PANIC",
        "PIANO SEGURO", "TESTAR PALCO", "AUTO PATCH", "PLAYBACK", "PAD CONTÍNUO", "SUSTAIN", "-", "+", "C1", "C14",
        "FECHAR",
    };

    float toDb (float level) { return level > 0.0f ? 20.0f * std::log10 (level) : -200.0f; }

    /** The stage test's tone lasts a second; its level is read over that and a fifth of a second after it, where a
        click at its end would show (JACK's clock, microseconds). */
    constexpr jack_time_t toneOnPortsUs = 1200000;

    juce::String sessionWindowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    /** The program's box over the window (an alert: a report, a question, a failure) once it has drawn its text. */
    std::optional<ScreenControl> boxOnScreen (ControlsOnScreen& controls)
    {
        const auto box = controls.waitFor ({}, "alertBox");

        if (box.has_value())
            pumpUntil ([&] { return lightPixels (grabScreen(), box->bounds.reduced (4)) > 40; }, waitBoundMs);

        return box;
    }

    /** The box's own buttons, by their texts (the page's controls behind it lie inside its rectangle too). */
    std::vector<ScreenControl> buttonsOf (ControlsOnScreen& controls, const ScreenControl& box, const juce::StringArray& texts)
    {
        std::vector<ScreenControl> inside;

        for (const auto& c : controls.now())
            if (c.id != "alertBox" && box.bounds.contains (c.bounds) && texts.contains (c.text))
                inside.push_back (c);

        return inside;
    }

    /** The box stands inside the window, and its text inside the box: along its right edge, above its buttons, no
        light pixel of a line that runs out of it and is cut there. */
    void expectBoxTextInside (ControlsOnScreen& controls, const ScreenControl& box, juce::Rectangle<int> content,
                              const juce::StringArray& buttons)
    {
        SCOPED_TRACE (box.text);
        EXPECT_TRUE (content.contains (box.bounds)) << box.bounds.toString() << " leaves " << content.toString();
        int buttonsTop = box.bounds.getBottom();
        const auto found = buttonsOf (controls, box, buttons);
        EXPECT_EQ ((int) found.size(), buttons.size()) << "the box's buttons";

        for (const auto& b : found)
            buttonsTop = juce::jmin (buttonsTop, b.bounds.getY());

        const auto edge = juce::Rectangle<int>::leftTopRightBottom (box.bounds.getRight() - 12, box.bounds.getY() + 24,
                                                                   box.bounds.getRight() - 3, buttonsTop - 4);
        EXPECT_EQ (lightPixels (grabScreen(), edge), 0) << "text runs out of the box at its right edge " << edge.toString();
    }

    /** The height of a control's text on the screen, its soft edges included: the digits of a key, the capitals of a
        label. Its fill, dark grey or red, is darker than that in one channel at least. */
    int inkHeight (const juce::Image& screen, const ScreenControl& c)
    {
        return lightInkBounds (screen, c.bounds.reduced (3), 80).getHeight();
    }

    /** Where the tools find SoundFonts: a FIFO lies there too. */
    juce::File soundFontFifo() { return AppPaths::managedDataFolder().getChildFile ("SoundFonts").getChildFile ("Fila.sf2"); }

    /** What the tools find installed: a General MIDI SoundFont (piano, pad, strings, organ) beside a FIFO named as a
        SoundFont and, in the built-in library, a piano timbre whose only file is no audio. */
    void installSounds()
    {
        ASSERT_TRUE (writeFourSoundGeneralMidiBank (AppPaths::managedDataFolder().getChildFile ("SoundFonts").getChildFile ("GeneralUser.sf2")));
        ASSERT_NE (makeFifo (soundFontFifo()), juce::File());

        const auto broken = AppPaths::managedDataFolder().getChildFile ("Libraries").getChildFile ("Library")
                                .getChildFile ("Piano Quebrado").getChildFile ("C3.wav");
        ASSERT_TRUE (broken.getParentDirectory().createDirectory());
        ASSERT_TRUE (broken.replaceWithText ("isto nao e audio"));
    }

    void removeSounds()
    {
        AppPaths::managedDataFolder().getChildFile ("SoundFonts").deleteRecursively();
        AppPaths::managedDataFolder().getChildFile ("Libraries").getChildFile ("Library").getChildFile ("Piano Quebrado").deleteRecursively();
    }

    class StageToolsEndToEnd : public PointerEndToEnd
    {
    protected:
        void SetUp() override
        {
            // Every size starts from a first start's state, also when the cases share one test process.
            emptyTheQaFolders();

            PointerEndToEnd::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
            ASSERT_TRUE (jack.start()) << "the JACK server did not come up";
            saveJackAudioSetup();
            installSounds();
            tripwire = std::make_unique<FifoTripwire> (std::initializer_list<juce::File> { soundFontFifo() });

            // A stem of five seconds at −14 dBFS, and a copy interrupted after its header.
            const auto folder = freshFolder ("stage-stems");
            guide = writeSineWav (folder.getChildFile ("guia.wav"), 48000.0, 220.0, 0.2f, 5.0);
            interrupted = writeSineWav (folder.getChildFile ("interrompido.wav"), 48000.0, 220.0, 0.2f, 20.0);
            cutFileTo (interrupted, wavSampleBytesStart (interrupted) + 16);
            setEnv ("BELVARION_QA_STEM_FILES", guide.getFullPathName() + ";" + interrupted.getFullPathName());

            // In the home folder, where an account without "Documents" keeps it.
            session = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Culto.solmeaset.xml");
            setEnv ("BELVARION_QA_SESSION_FILE", session.getFullPathName());
        }

        void TearDown() override
        {
            PointerEndToEnd::TearDown();

            for (const auto* name : { "BELVARION_QA_STEM_FILES", "BELVARION_QA_SESSION_FILE" })
                setEnv (name, {});

            if (tripwire != nullptr)
                EXPECT_TRUE (tripwire->opened().isEmpty()) << "the workstation opened the FIFO in the SoundFonts folder";

            tripwire.reset();
            jack.stop();
            removeSounds();
        }

        /** The share of a control's pixels whose red stands out over their green and blue: a lit button of the
            session page ("PLAYBACK" while stems sound) has a dark red fill and red text, an unlit one is grey and
            white. */
        static float litShare (const ScreenControl& control)
        {
            const auto screen = grabScreen();
            const auto area = control.bounds.reduced (3);
            int red = 0, all = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x, ++all)
                {
                    const auto c = screen.getPixelAt (x, y);
                    red += (int) c.getRed() - (int) juce::jmax (c.getGreen(), c.getBlue()) >= 12 ? 1 : 0;
                }

            return all > 0 ? (float) red / (float) all : 0.0f;
        }

        /** The share of a scene key's left end in the bright red of the scene on air (a picked key that does not play
            is dark, with a red outline). */
        static float onAirShare (const ScreenControl& key)
        {
            const auto screen = grabScreen();
            const auto area = key.bounds.reduced (3).withWidth (juce::jmin (10, key.bounds.getWidth() / 4));
            int red = 0, all = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x, ++all)
                {
                    const auto c = screen.getPixelAt (x, y);
                    red += c.getRed() > 150 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue() ? 1 : 0;
                }

            return all > 0 ? (float) red / (float) all : 0.0f;
        }

        /** One start of the workstation at a size, every stage tool pressed in it. */
        void everyToolAt (const juce::String& size);

        DummyJackServer jack;
        juce::File guide, interrupted, session;
        std::unique_ptr<FifoTripwire> tripwire;
    };

    void StageToolsEndToEnd::everyToolAt (const juce::String& size)
    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        auto recorder = std::make_unique<JackOutputRecorder>();
        ASSERT_TRUE (recorder->connect ("Belvarion", waitBoundMs)) << "the workstation's outputs did not show on the server";

        // The page opens from its entry, every control whole inside the window and apart from the others.
        ASSERT_TRUE (controls.click ({}, "navPerformance", startTimeoutMs));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
        const auto content = mainContentOnScreen (sessionWindowLineOf (lines), size);
        // Its keys' texts are measured below once the page is drawn.
        settledScreen();
        keepScreen ("stage-session-page-" + size);

        const auto shown = controls.now();
        std::vector<ScreenControl> page;

        for (const auto* text : pageControls)
        {
            // The page's own controls (the console behind it has a "-" and a "+" of its own).
            const auto found = std::find_if (shown.begin(), shown.end(), [text] (const ScreenControl& c)
            {
                return c.text == u8 (text) && c.id.startsWith ("performance");
            });
            ASSERT_NE (found, shown.end()) << text << " is not on screen";
            EXPECT_TRUE (content.contains (found->bounds)) << text << " " << found->bounds.toString() << " leaves " << content.toString();
            EXPECT_GE (found->bounds.getHeight(), 18) << text;
            page.push_back (*found);
        }

        for (size_t i = 0; i < page.size(); ++i)
            for (size_t j = i + 1; j < page.size(); ++j)
                EXPECT_FALSE (page[i].bounds.intersects (page[j].bounds)) << page[i].text << " lies on " << page[j].text;

        // The scene keys "1" … "10" and the channel areas "C1" … "C14" are drawn alike, their digits as tall as the
        // capitals of the page's other keys (those the start's notice lies over are left out).
        {
            const auto screen = grabScreen();
            juce::Rectangle<int> notice;

            for (const auto& c : shown)
                if (c.id == "stageToast")
                    notice = c.bounds;

            const auto anterior = std::find_if (page.begin(), page.end(), [] (const ScreenControl& c) { return c.text == "ANTERIOR"; });
            const int capitals = inkHeight (screen, *anterior);
            ASSERT_GT (capitals, 0);

            for (const auto& c : shown)
            {
                const bool key = c.id.startsWith ("performanceScene") || (c.text.startsWith ("C") && c.text.substring (1).containsOnly ("0123456789")
                                                                         && c.id.startsWith ("performance"));

                if (key && ! c.bounds.intersects (notice))
                    EXPECT_NEAR (inkHeight (screen, c), capitals, 1) << c.text << " beside ANTERIOR";
            }
        }

        // "TESTAR PALCO": the notice first, then the tone at −20 dBFS on the ports, then the report.
        {
            const auto pressed = JackOutputRecorder::now();
            ASSERT_TRUE (controls.click ("TESTAR PALCO"));
            const auto notice = controls.noticeStartingWith (u8 ("TESTE DE PALCO: em 1 s"));
            EXPECT_EQ (notice, u8 ("TESTE DE PALCO: em 1 s, um tom de 440 Hz baixo (−20 dBFS) por 1 s em todas as saídas"));
            keepScreen ("stage-test-notice-" + size);
            ASSERT_TRUE (controls.waitForLine ("TESTE DE PALCO: tom de 440 Hz a -20 dBFS")) << lines.joinIntoString ("\n");
            ASSERT_TRUE (controls.waitFor ("OK").has_value()) << "the report's box";

            // The tone's whole second has gone out: the ports carried blocks past its end.
            jack_time_t firstSound = 0;
            pumpUntil ([&]
            {
                firstSound = recorder->firstAbove (0.01f, pressed);
                return firstSound != 0 && recorder->blocksSince (firstSound + toneOnPortsUs);
            }, waitBoundMs);

            const auto level = toDb (recorder->peakSince (pressed));
            EXPECT_LE (level, -19.5f) << "the tone's level on the ports";
            EXPECT_GE (level, -21.0f) << "the tone's level on the ports";
            ASSERT_NE (firstSound, (jack_time_t) 0) << "the tone never reached the ports";
            EXPECT_GE ((double) (firstSound - pressed) / 1000.0, 500.0) << "ms from the press to the tone: the notice stands first";

            bool explained = false;

            for (const auto& l : lines)
                explained = explained || (l.startsWith ("TESTE DE PALCO: ") && l.contains (u8 ("Falhas de áudio:")));

            EXPECT_TRUE (explained) << lines.joinIntoString ("\n");
            const auto report = boxOnScreen (controls);
            ASSERT_TRUE (report.has_value());
            EXPECT_TRUE (report->text.startsWith ("TESTE DE PALCO")) << report->text;
            expectBoxTextInside (controls, *report, content, { "OK" });
            keepScreen ("stage-test-report-" + size);
            ASSERT_TRUE (controls.click ("OK"));
            EXPECT_TRUE (controls.waitUntilGone ("OK"));
        }

        // "PIANO SEGURO": the damaged piano gives way to the SoundFont's; the notice says so, with every other change
        // it made and the damaged piano's own failure.
        ASSERT_TRUE (controls.click ("PIANO SEGURO"));
        EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = Grand Piano (soundfont)")) << lines.joinIntoString ("\n");
        const auto piano = juce::StringArray::fromLines (controls.noticeStartingWith ("PIANO SEGURO: "));
        ASSERT_EQ (piano.size(), 3) << piano.joinIntoString ("\n");
        EXPECT_EQ (piano[0], "PIANO SEGURO: Grand Piano no canal 1");
        EXPECT_EQ (piano[1], u8 ("Também: notas, pads e efeitos cortados"));
        EXPECT_TRUE (piano[2].startsWith ("Canal 1: falha ao carregar ")) << piano[2];
        keepScreen ("stage-emergency-piano-" + size);

        // "AUTO PATCH": the damaged piano gives way to the SoundFont's; its failure is said beside the result.
        ASSERT_TRUE (controls.click ("AUTO PATCH"));
        const auto build = controls.waitFor ("MONTAR");
        ASSERT_TRUE (build.has_value()) << lines.joinIntoString ("\n");
        pumpUntil ([&] { return lightPixels (grabScreen(), build->bounds.reduced (3)) > 10; }, waitBoundMs);
        keepScreen ("stage-auto-patch-dialog-" + size);
        ASSERT_TRUE (controls.click ("MONTAR"));
        EXPECT_TRUE (controls.waitForLine ("AUTO PATCH: canal 1 = Grand Piano (GeneralUser)")) << lines.joinIntoString ("\n");
        const auto patched = juce::StringArray::fromLines (controls.noticeStartingWith (u8 ("AUTO PATCH: Piano")));
        ASSERT_EQ (patched.size(), 2) << patched.joinIntoString ("\n");
        EXPECT_EQ (patched[0], u8 ("AUTO PATCH: Piano + Pad + Strings + Órgão"));
        EXPECT_TRUE (patched[1].startsWith ("Canal 1: falha ao carregar ") && patched[1].endsWith (u8 ("nenhuma amostra pôde ser lida")))
            << patched[1];
        keepScreen ("stage-auto-patch-" + size);

        // "PLAYBACK": only the stem that plays is called playing, it is heard, and the button stays lit until it ends.
        {
            const auto pressed = JackOutputRecorder::now();
            ASSERT_TRUE (controls.click ("PLAYBACK"));
            EXPECT_EQ (controls.noticeStartingWith ("PLAYBACK: 1 stem"),
                       u8 ("PLAYBACK: 1 stem tocando · não li: interrompido.wav (cortado: o áudio não está no arquivo)"));
            // The stem's first blocks on the ports show its level; the button is read once it has repainted.
            pumpUntil ([&] { return recorder->peakSince (pressed) > 0.17f; }, waitBoundMs);
            EXPECT_NEAR (recorder->peakSince (pressed), 0.2f, 0.03f) << "the stem on the ports";
            const auto playback = controls.waitFor ("PLAYBACK", "performancePlayback");
            ASSERT_TRUE (playback.has_value());
            float lit = 0.0f;
            pumpUntil ([&] { return (lit = litShare (*playback)) > 0.5f; }, waitBoundMs);
            keepScreen ("stage-playback-lit-" + size);

            // A second press while it sounds asks what to do; the three answers are drawn in one face.
            ASSERT_TRUE (controls.click ("PLAYBACK", "performancePlayback"));
            const auto question = boxOnScreen (controls);
            ASSERT_TRUE (question.has_value()) << lines.joinIntoString ("\n");
            const juce::StringArray answers { "Trocar stems", "Parar", "Cancelar" };
            expectBoxTextInside (controls, *question, content, answers);
            {
                const auto screen = grabScreen();
                std::map<juce::String, int> heights;

                for (const auto& b : buttonsOf (controls, *question, answers))
                    heights[b.text] = inkHeight (screen, b);

                ASSERT_EQ (heights.size(), (size_t) 3) << question->text;
                EXPECT_NEAR (heights["Parar"], heights["Trocar stems"], 1);
                EXPECT_NEAR (heights["Cancelar"], heights["Trocar stems"], 1);
            }
            keepScreen ("stage-playback-question-" + size);
            ASSERT_TRUE (controls.click ("Cancelar"));
            EXPECT_TRUE (controls.waitUntilGone ("Trocar stems"));
            EXPECT_TRUE (controls.noticeStartingWith ("PLAYBACK: os stems chegaram ao fim").isNotEmpty());
            // Read once the button has repainted (or once the wait is over, for the check to say it stayed lit).
            float unlit = 1.0f;
            pumpUntil ([&] { return (unlit = litShare (*playback)) < 0.1f; }, waitBoundMs);
            EXPECT_GT (lit, 0.5f) << "lit while the stem sounds";
            EXPECT_LT (unlit, 0.1f) << "dark once it ended";
        }

        // The scene tools: a tap without a scene on air, a recording and its question over the recorded scene, a
        // deletion and its undo.
        ASSERT_TRUE (controls.click ("TAP"));
        EXPECT_EQ (controls.noticeStartingWith ("TAP: "), u8 ("TAP: nenhuma cena no ar — carregue uma cena para marcar o andamento dela"));
        ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
        EXPECT_TRUE (controls.noticeStartingWith (u8 ("GRAVAR SOM ATUAL: cena 1 gravada — ")).isNotEmpty());

        // Scene 1 is now on air and the one picked, as every start leaves the scene on air: its key is lit as on air.
        {
            const auto key = controls.waitFor ("1", "performanceScene0");
            ASSERT_TRUE (key.has_value());
            float lit = 0.0f;
            pumpUntil ([&] { return (lit = onAirShare (*key)) > 0.5f; }, waitBoundMs);
            EXPECT_GT (lit, 0.5f) << "scene 1's key is lit as on air";
            keepScreen ("stage-scene-on-air-" + size);
        }

        ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
        ASSERT_TRUE (controls.waitFor ("Substituir").has_value()) << "the question before replacing";
        const auto replace = boxOnScreen (controls);
        ASSERT_TRUE (replace.has_value());
        expectBoxTextInside (controls, *replace, content, { "Substituir", "Cancelar" });
        keepScreen ("stage-record-question-" + size);
        ASSERT_TRUE (controls.click ("Cancelar"));
        EXPECT_TRUE (controls.waitUntilGone ("Substituir"));

        // "APAGAR" on an empty scene says it is empty and asks nothing (the question would be up with the notice).
        ASSERT_TRUE (controls.click ("3", "performanceScene2"));
        ASSERT_TRUE (controls.click ("APAGAR"));
        EXPECT_EQ (controls.noticeStartingWith ("APAGAR: cena 3"), u8 ("APAGAR: cena 3 está vazia — nada foi apagado"));
        {
            const auto shown = controls.now();
            EXPECT_TRUE (std::none_of (shown.begin(), shown.end(), [] (const ScreenControl& c) { return c.text == "Apagar"; }));
        }

        // On the scene on air the question says the sound on stage goes with it, and the notice after it says what went
        // and how it comes back.
        ASSERT_TRUE (controls.click ("1", "performanceScene0"));
        ASSERT_TRUE (controls.click ("APAGAR"));
        ASSERT_TRUE (controls.waitFor ("Apagar").has_value());
        keepScreen ("stage-delete-question-" + size);
        ASSERT_TRUE (controls.click ("Apagar"));
        EXPECT_TRUE (controls.waitForLine ("LIVE: cena 1 apagada")) << lines.joinIntoString ("\n");
        EXPECT_EQ (controls.noticeStartingWith ("APAGAR: cena 1"),
                   u8 ("APAGAR: cena 1 apagada e canais esvaziados — DESFAZER na página Sessão traz a cena e o som de volta"));
        {
            // The page shows it: scene 1's key is no longer lit as on air.
            const auto key = controls.waitFor ("1", "performanceScene0");
            ASSERT_TRUE (key.has_value());
            float lit = 1.0f;
            pumpUntil ([&] { return (lit = onAirShare (*key)) < 0.1f; }, waitBoundMs);
            EXPECT_LT (lit, 0.1f) << "scene 1's key still lit as on air after its deletion";
        }
        keepScreen ("stage-deleted-" + size);
        ASSERT_TRUE (controls.click ("DESFAZER"));
        EXPECT_TRUE (controls.noticeStartingWith ("DESFEITO: cena 1").contains ("de volta")) << lines.joinIntoString ("\n");

        // The session's export says the folder it wrote to; the import names the whole place of its copy.
        ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
        EXPECT_TRUE (controls.waitForLine ("SESSAO: exportada em " + session.getFullPathName())) << lines.joinIntoString ("\n");
        EXPECT_EQ (controls.noticeStartingWith (u8 ("Sessão exportada")),
                   u8 ("Sessão exportada: Culto.solmeaset.xml em ") + session.getParentDirectory().getFullPathName());
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        EXPECT_TRUE (controls.waitForLine ("SESSAO: importada de " + session.getFullPathName())) << lines.joinIntoString ("\n");
        const auto imported = controls.noticeStartingWith (u8 ("Sessão importada"));
        EXPECT_TRUE (imported.startsWith (u8 ("Sessão importada; a anterior ficou guardada em ") + belvarionSettingsFile().getParentDirectory().getFullPathName()
                                          + "/session-backups/antes-da-importacao-")) << imported;
        keepScreen ("stage-session-imported-" + size);

        // A file that is no session: its box says so, whole.
        ASSERT_TRUE (session.replaceWithText ("isto nao e uma sessao"));
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        const auto refused = boxOnScreen (controls);
        ASSERT_TRUE (refused.has_value()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (refused->text.startsWith (u8 ("Sessão não importada"))) << refused->text;
        expectBoxTextInside (controls, *refused, content, { "Entendi" });
        keepScreen ("stage-session-refused-" + size);
        ASSERT_TRUE (controls.click ("Entendi"));
        EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
        session.deleteFile();

        // "CARREGAR CENA" on a scene whose page was damaged on the disk says so where the player looks: another sound
        // recorded into scene 2, every page damaged, scene 2 loaded.
        ASSERT_TRUE (controls.click ("SUSTAIN"));
        ASSERT_TRUE (controls.click ("2", "performanceScene1"));
        ASSERT_TRUE (controls.click ("GRAVAR SOM ATUAL"));
        EXPECT_TRUE (controls.noticeStartingWith (u8 ("GRAVAR SOM ATUAL: cena 2 gravada")).isNotEmpty()) << lines.joinIntoString ("\n");

        for (const auto& page : belvarionSettingsFile().getSiblingFile ("live-scene-pages").findChildFiles (juce::File::findFiles, false, "*.solmeascene"))
            ASSERT_TRUE (page.replaceWithText ("danificada"));

        ASSERT_TRUE (controls.click ("CARREGAR CENA"));
        EXPECT_EQ (controls.noticeStartingWith ("CENA 2"), u8 ("CENA 2 — PÁGINA DE SOM AUSENTE OU DANIFICADA")) << lines.joinIntoString ("\n");
        keepScreen ("stage-damaged-scene-" + size);

        // "FECHAR" brings the mixer back, and so does "Mesa" (the Live entry outside the rail).
        ASSERT_TRUE (controls.click ("FECHAR"));
        EXPECT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
        ASSERT_TRUE (controls.click ({}, "navLive"));
        EXPECT_TRUE (controls.waitUntilGone ("PIANO SEGURO")) << lines.joinIntoString ("\n");

        quit (app);
    }
}

// A player's SoundFonts folder of hundreds of files, the only piano in the last by name: "PIANO SEGURO" and "AUTO
// PATCH" look at every file and take it. Then, at each size, a look whose time runs out before the first file (the
// self-test's shortest, where a slow disk would cut a real one): neither tool calls the piano missing, each says how
// many of the files it looked at, the dialog's note whole in its card.
TEST_F (StageToolsEndToEnd, InAFolderOfHundredsOfSoundFontsThePianoInTheLastIsTakenAndACutLookSaysItsCount)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    const auto folder = AppPaths::managedDataFolder().getChildFile ("SoundFonts");
    ASSERT_TRUE (folder.getChildFile ("GeneralUser.sf2").deleteFile());
    {
        SoundFontBuilder choir;
        choir.addPreset ("Choir Aahs", 0, 52, choir.addInstrument ("choir", { { choir.addSineSample ("choir", 90, 40, 44100, 60, 0.4f) } }));
        const auto bytes = choir.build();

        for (int i = 1; i <= 299; ++i)
            ASSERT_TRUE (folder.getChildFile ("Banco " + juce::String (i) + ".sf2").replaceWithData (bytes.getData(), bytes.getSize()));

        SoundFontBuilder piano;
        piano.addPreset ("Grand Piano", 0, 0, piano.addInstrument ("piano", { { piano.addSineSample ("piano", 100, 40, 44100, 60, 0.4f) } }));
        ASSERT_TRUE (piano.writeTo (folder.getChildFile ("Piano de Cauda.sf2")));
    }
    // The FIFO named as a SoundFont is one of the folder's files too (never opened).
    const int files = folder.findChildFiles (juce::File::findFiles, false, "*.sf2").size();
    ASSERT_EQ (files, 301);

    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.click ({}, "navPerformance", startTimeoutMs));

        ASSERT_TRUE (controls.click ("PIANO SEGURO"));
        EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = Grand Piano (soundfont)")) << lines.joinIntoString ("\n");
        EXPECT_EQ (juce::StringArray::fromLines (controls.noticeStartingWith ("PIANO SEGURO: "))[0], "PIANO SEGURO: Grand Piano no canal 1");

        ASSERT_TRUE (controls.click ("AUTO PATCH"));
        EXPECT_TRUE (controls.waitFor (u8 ("Pad — não instalado")).has_value()) << "every file looked at: no pad is there";
        ASSERT_TRUE (controls.click ("MONTAR"));
        EXPECT_TRUE (controls.waitForLine ("AUTO PATCH: canal 1 = Grand Piano (Piano de Cauda)")) << lines.joinIntoString ("\n");
        quit (app);
    }

    setEnv ("BELVARION_QA_SOUNDFONT_LOOK_MS", "0");
    const auto leftOut = u8 ("Só 0 de ") + juce::String (files) + " SoundFonts puderam ser examinados a tempo";

    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.click ({}, "navPerformance", startTimeoutMs));

        // The dialog: what it did not find is not called missing, and its note stands whole between the boxes and
        // the buttons.
        ASSERT_TRUE (controls.click ("AUTO PATCH"));
        ASSERT_TRUE (controls.waitFor (u8 ("Pad — não encontrado")).has_value()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor (u8 ("Strings — não encontrado")).has_value());
        const auto organ = controls.waitFor (u8 ("Órgão — Vavazoz Hybrid"));
        const auto build = controls.waitFor ("MONTAR");
        const auto cancel = controls.waitFor ("Cancelar");
        ASSERT_TRUE (organ.has_value() && build.has_value() && cancel.has_value());
        const auto notes = juce::Rectangle<int>::leftTopRightBottom (organ->bounds.getX(), organ->bounds.getBottom() + 2,
                                                                     cancel->bounds.getRight(), build->bounds.getY() - 2);
        juce::Rectangle<int> ink;
        pumpUntil ([&] { return ! (ink = lightInkBounds (grabScreen(), notes, 120)).isEmpty(); }, waitBoundMs);
        keepScreen (juce::String ("stage-auto-patch-look-cut-") + size);
        EXPECT_FALSE (ink.isEmpty()) << "no note under the boxes";
        EXPECT_LT (ink.getRight(), notes.getRight() - 20) << "the note runs to the card's edge: cut";
        ASSERT_TRUE (controls.click ("Cancelar"));
        EXPECT_TRUE (controls.waitUntilGone ("MONTAR"));

        // The emergency piano: the library's piano does not read, the organ stands in, and the notice says the
        // SoundFonts were not all looked at instead of calling the piano missing.
        ASSERT_TRUE (controls.click ("PIANO SEGURO"));
        EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = Vavazoz Hybrid (orgao)")) << lines.joinIntoString ("\n");
        const auto piano = juce::StringArray::fromLines (controls.noticeStartingWith ("PIANO SEGURO: "));
        ASSERT_GE (piano.size(), 3) << piano.joinIntoString ("\n");
        EXPECT_FALSE (piano[0].contains ("instalado")) << piano[0];
        EXPECT_EQ (piano[1], leftOut);
        EXPECT_TRUE (lines.contains ("PIANO SEGURO: 0 de " + juce::String (files) + " SoundFonts examinados no tempo da busca"))
            << lines.joinIntoString ("\n");

        // Kept once the notice of several lines is drawn (the one before it, "carregando…", has a single line).
        if (const auto notice = controls.waitFor ({}, "stageToast", 3000))
            pumpUntil ([&] { return lightInkBounds (grabScreen(), notice->bounds, 120).getHeight() > notice->bounds.getHeight() / 2; }, 3000);

        keepScreen (juce::String ("stage-emergency-piano-look-cut-") + size);
        quit (app);
    }

    setEnv ("BELVARION_QA_SOUNDFONT_LOOK_MS", {});
}

TEST_F (StageToolsEndToEnd, AtTheLargestWindowEveryToolAnswersARealPointer) { everyToolAt ("1920x1080"); }
TEST_F (StageToolsEndToEnd, AtTheRailWindowEveryToolAnswersARealPointer) { everyToolAt ("1280x720"); }
TEST_F (StageToolsEndToEnd, AtTheSmallestWindowEveryToolAnswersARealPointer) { everyToolAt ("960x600"); }

} // namespace stageToolsEndToEnd
