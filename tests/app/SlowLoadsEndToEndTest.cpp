// The started workstation while a SoundFont or a Nord piano is slow to open (a drive waking up), under its private X
// server and pressed with a real pointer. A shim of the test's own, preloaded into the program
// (tests/app/heldopens/HeldOpensShim.c), holds every open of the file for as long as the test asks, on the threads
// it names, and says so on the program's output. A start whose saved setup plays the file on channel 1: the window
// comes while the file is still held, the channel says it is loading, and PANIC answers within 100 ms, measured from
// the press to the program's line for it (at every window size for the SoundFont); the Stage entry pressed meanwhile
// waits for the saved Nord piano and opens the editor on it. Then, in one start: "PIANO SEGURO"
// whose look at the SoundFonts is held (the organ stands in, said as such, once the look's time is up), "PIANO
// SEGURO" and "AUTO PATCH" whose loads are held, each answering PANIC from the fixed dock and from the session page
// while its load waits, and each taking the SoundFont's sound once the file opens; and "PIANO SEGURO" taking an
// installed Nord piano whose open is held: the channel says it is loading and PANIC answers meanwhile. A saved setup
// that plays a Nord program whose piano is slow to open does the same: the program's piano is read with the program,
// on the library's threads alone; and so does one whose Nord session's program itself is slow to open, the session's
// read of it on the library's threads alone too. And the Nord editor's step to a program slow to open leaves the
// bar's PANIC answering while the editor shows the program that plays, until the stepped one lands; its step to a piano
// whose bank is not in memory reads the bank on the library's threads alone, PANIC answering meanwhile.

#include "app/AppPaths.h"
#include "nord/library/NordSoundNames.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"
#include "tests/app/StageToolsRig.h"
#include "tests/engine/NordLoads.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/nord/formats/Stage4TestSupport.h"

#include <algorithm>

using namespace belvarion::test;

namespace slowLoadsEndToEnd
{

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** PANIC answers within this from its press, whatever loads. */
    constexpr double panicAnswerMs = 100.0;

    /** The threads of the engine's loads ("Belvarion library", as the system keeps a thread's name: 15 characters)
        and of the stage tools' looks at the SoundFonts, as the shim's rules name them. */
    const juce::String loadThreads ("Belvarion libra"), lookThreads ("Belvarion look");

    juce::File slowFont() { return AppPaths::managedDataFolder().getChildFile ("SoundFonts").getChildFile ("Lento.sf2"); }

    /** The Nord piano of these tests, by the name its header gives it. */
    const juce::String slowPianoName ("Royal Grand");

    class SlowLoadsEndToEnd : public PointerEndToEnd
    {
    protected:
        void SetUp() override
        {
            emptyTheQaFolders();
            PointerEndToEnd::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            gates = freshFolder ("held-opens");
        }

        /** The saved setup plays the slow SoundFont on channel 1; its opens are the ones held. */
        void saveTheSoundFont()
        {
            ASSERT_TRUE (writeFourSoundGeneralMidiBank (slowFont()));
            saveSetup ([] (VedizurProcessor& engine) { ASSERT_TRUE (loadSoundFontAndWait (engine, 0, slowFont(), 0, true)); });
            heldFile = slowFont();
        }

        /** A Nord piano is installed, and played on channel 1 by the saved setup when `saved`; its opens are the ones
            held. */
        void installTheNordPiano (bool saved)
        {
            // Into the Nord folder of the workstation's places, which its main component sets.
            saveSetup ([this, saved] (VedizurProcessor& engine)
            {
                heldFile = app::installNordPiano ("Lento.npno", "Royal Grand#XL");

                if (saved)
                    ASSERT_TRUE (loadNordAndWait (engine, 0, heldFile, {}, true));
            });
            ASSERT_TRUE (heldFile.isAChildOf (AppPaths::managedDataFolder())) << heldFile.getFullPathName();
        }

        /** A Nord program whose piano A is the slow Nord piano, played from channel 1 by the saved setup; the piano's
            opens are the ones held. A `large` program is larger than the console's catalogue reads for its details,
            so that only the loads open it. */
        void saveTheNordProgram (bool large = false)
        {
            saveSetup ([this, large] (VedizurProcessor& engine)
            {
                heldFile = app::installNordPiano ("Lento.npno", "Royal Grand#XL");
                stage4::ProgramBuilder program;
                program.put (0, 277, 1, 1)                                              // the piano section on in scene 1
                       .put (10, 20, 32, belvarion::nord::nordSoundNameHash ("Lento"));  // piano A's sound

                for (int block = 0; large && block < 24; ++block)
                    program.resize (block, 200);

                const auto file = heldFile.getParentDirectory().getSiblingFile ("Programas").getChildFile ("Culto.ns4p");
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
                ASSERT_TRUE (nordfiles::writeBytes (file, program.bytes()));
                ASSERT_TRUE (loadNordAndWait (engine, 0, file, {}, true));
                ASSERT_TRUE (engine.nordSession.active);
                ASSERT_EQ (engine.nordSession.sectionLayers[2], 0) << "piano A plays on channel 1";
            });
        }

        /** Two Nord programs in the Nord folder whose piano A is an installed Nord piano, "Culto" at A:11 played
            from channel 1 by the saved setup and "Lento" at A:12, the next one in the list; the opens of "Lento"
            are the ones held. */
        void saveTwoNordPrograms()
        {
            saveSetup ([this] (VedizurProcessor& engine)
            {
                app::installNordPiano ("Sala.npno", "Royal Grand#XL");
                const auto folder = belvarion::nord::NordPaths::nordFolder().getChildFile ("Programas");
                ASSERT_TRUE (folder.createDirectory());

                for (const auto& [name, slot] : { std::pair<const char*, uint16_t> { "Culto.ns4p", 0 }, { "Lento.ns4p", 1 } })
                {
                    stage4::ProgramBuilder program;
                    program.header.index = slot;
                    program.put (0, 277, 1, 1)                                             // the piano section on in scene 1
                           .put (10, 20, 32, belvarion::nord::nordSoundNameHash ("Sala"));  // piano A's sound
                    ASSERT_TRUE (nordfiles::writeBytes (folder.getChildFile (name), program.bytes()));
                }

                ASSERT_TRUE (loadNordAndWait (engine, 0, folder.getChildFile ("Culto.ns4p"), {}, true));
                ASSERT_TRUE (engine.nordSession.active);
                heldFile = folder.getChildFile ("Lento.ns4p");
            });
        }

        /** A Nord program in the Nord folder whose piano A is the installed "Sala", played from channel 1 by the saved
            setup, and a second installed piano of the same kind, "Lento" ("Studio Grand" by its header), that nothing
            plays, on its own or (`inABundle`) as the one entry of a bundle; the opens of its file are the ones held. */
        void saveANordProgramAndASecondPiano (bool inABundle = false)
        {
            saveSetup ([this, inABundle] (VedizurProcessor& engine)
            {
                app::installNordPiano ("Sala.npno", "Royal Grand#XL");
                heldFile = app::installNordPiano ("Lento.npno", "Studio Grand#XL");

                if (inABundle)
                {
                    namespace nf = belvarion::test::nordfiles;
                    auto spec = nf::oneStrokePiano ("Studio Grand#XL", 4000, 6000.0);
                    spec.typeCode = 5;
                    ASSERT_TRUE (heldFile.deleteFile());
                    heldFile = heldFile.getSiblingFile ("Pianos.ns4b");
                    ASSERT_TRUE (nf::writeBytes (heldFile, nf::zipOf ({ { "Lento.npno", nf::pianoFile (spec) } })));
                }

                const auto folder = belvarion::nord::NordPaths::nordFolder().getChildFile ("Programas");
                ASSERT_TRUE (folder.createDirectory());
                stage4::ProgramBuilder program;
                program.put (0, 277, 1, 1)                                             // the piano section on in scene 1
                       .put (10, 20, 32, belvarion::nord::nordSoundNameHash ("Sala"));  // piano A's sound
                ASSERT_TRUE (nordfiles::writeBytes (folder.getChildFile ("Culto.ns4p"), program.bytes()));
                ASSERT_TRUE (loadNordAndWait (engine, 0, folder.getChildFile ("Culto.ns4p"), {}, true));
                ASSERT_TRUE (engine.nordSession.active);
            });
        }

        /** A small Nord program (one the console's catalogue reads for its details) in the Nord folder, played by
            nothing; its opens are the ones held. */
        void placeASmallNordProgram()
        {
            saveSetup ([this] (VedizurProcessor&)
            {
                const auto folder = belvarion::nord::NordPaths::nordFolder().getChildFile ("Programas");
                ASSERT_TRUE (folder.createDirectory());
                stage4::ProgramBuilder program;
                program.put (0, 276, 1, 1);  // the organ on in scene 1
                heldFile = folder.getChildFile ("Domingo.ns4p");
                ASSERT_TRUE (nordfiles::writeBytes (heldFile, program.bytes()));
                ASSERT_LE (heldFile.getSize(), 4096);
            });
        }

        void TearDown() override
        {
            letGo();
            PointerEndToEnd::TearDown();
        }

        /** From now on the opens of the SoundFont wait on the threads `rule` names (the shim's rules). */
        void hold (const juce::String& rule) { ASSERT_TRUE (gates.getChildFile ("hold").replaceWithText (rule)); }
        /** Every held open goes on, and no later one waits. */
        void letGo() { gates.getChildFile ("hold").deleteFile(); }

        /** Starts the workstation with the shim preloaded (into it alone); false when its window did not come. */
        bool startHoldingOpens (ChildRunner& app, const juce::String& size, juce::StringArray& lines)
        {
            const auto asan = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
            // A sanitized program wants its runtime first; the shim loads before it and intercepts nothing it needs.
            setEnv ("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
            setEnv ("LD_PRELOAD", BELVARION_HELD_OPENS_SHIM);
            setEnv ("BELVARION_TEST_HELD_OPEN_NAME", heldFile.getFileName());
            setEnv ("BELVARION_TEST_HELD_OPEN_GATES", gates.getFullPathName());
            const bool started = start (app, size, lines);

            for (const auto* name : { "LD_PRELOAD", "BELVARION_TEST_HELD_OPEN_NAME", "BELVARION_TEST_HELD_OPEN_GATES" })
                setEnv (name, {});

            setEnv ("ASAN_OPTIONS", asan);
            return started;
        }

        /** The saved setup's Nord program (`saveTheNordProgram`) started with `heldFile`'s opens held: the window
            comes, the channel says it is loading and PANIC answers, and the channel lands once the file opens. Then
            started with its opens held on every thread but the library's: the channel lands and the session reads
            its program without any other thread, the window's least of all, opening the file. */
        void expectTheSavedNordProgramToComeBackWhileHeld (const juce::String& screen, const juce::String& during);

        /** The Nord editor's "MODEL >" on the session's piano to the second piano (`saveANordProgramAndASecondPiano`,
            in a bundle or not), with its file's opens held: they are held on the library's threads alone, PANIC
            answers meanwhile, and the stepped piano plays once the file opens. */
        void expectTheStepToASlowPianoToLeavePanicAnswering (bool inABundle, const juce::String& during);

        juce::File gates, heldFile;
    };

    int linesWith (const juce::StringArray& lines, const juce::String& text)
    {
        return (int) std::count_if (lines.begin(), lines.end(), [&text] (const juce::String& l) { return l.contains (text); });
    }

    /** Waits for the next open of the SoundFont that the shim holds; false when none comes. */
    bool waitForHeldOpen (ChildRunner& app, juce::StringArray& lines, int& heldSoFar)
    {
        const auto next = "HELD_OPEN: " + juce::String (heldSoFar + 1) + " held";

        if (linesWith (lines, next) == 0 && ! app.waitForLineContaining (next, waitBoundMs, &lines))
            return false;

        ++heldSoFar;
        return true;
    }

    /** Presses the fixed dock's PANIC (or the one of `id`, which logs `answer`) with the real pointer and measures
        the milliseconds from the press to the program's line for it; a negative number when no line came. */
    double msForTheDocksPanic (ControlsOnScreen& controls, ChildRunner& app, juce::StringArray& lines,
                               const juce::String& id = "stageSafetyPanic", const juce::String& answer = "PANIC: botao fixo")
    {
        const auto panic = controls.waitFor ("PANIC", id);

        if (! panic.has_value() || ! RealPointer::moveTo (panic->bounds.getCentre()))
            return -1.0;

        // The rest a hand makes before it presses (RealPointer::click's), outside the measure.
        juce::Thread::sleep (30);
        const auto pressed = juce::Time::getMillisecondCounterHiRes();

        if (! RealPointer::clickHere() || ! app.waitForLineContaining (answer, waitBoundMs, &lines))
            return -1.0;

        return juce::Time::getMillisecondCounterHiRes() - pressed;
    }

    /** The same for the session page's PANIC, to its notice on screen (read with the program's reports of what it
        shows, which take a little time of their own); the page must be open. */
    double msForThePagesPanic (ControlsOnScreen& controls)
    {
        const auto panic = controls.waitFor ("PANIC", "performancePanic");

        if (! panic.has_value() || ! RealPointer::moveTo (panic->bounds.getCentre()))
            return -1.0;

        juce::Thread::sleep (30);
        const auto pressed = juce::Time::getMillisecondCounterHiRes();

        if (! RealPointer::clickHere()
            || controls.noticeStartingWith (u8 ("PANIC: notas, Pad contínuo e efeitos cortados")).isEmpty())
            return -1.0;

        return juce::Time::getMillisecondCounterHiRes() - pressed;
    }

    /** PANIC from the dock while a load is held: it answers, in time, and the file is still held after it. */
    void expectPanicAnswersWhileHeld (ControlsOnScreen& controls, ChildRunner& app, juce::StringArray& lines,
                                      int heldSoFar, const juce::String& during, const juce::String& id = "stageSafetyPanic",
                                      const juce::String& answer = "PANIC: botao fixo")
    {
        SCOPED_TRACE (during);
        const auto ms = msForTheDocksPanic (controls, app, lines, id, answer);
        std::printf ("[slow-loads] PANIC (%s) answered in %.1f ms %s\n", id == "stageSafetyPanic" ? "dock" : id.toRawUTF8(), ms,
                     during.toRawUTF8());
        EXPECT_GE (ms, 0.0) << "PANIC did not answer\n" << lines.joinIntoString ("\n");
        EXPECT_LT (ms, panicAnswerMs) << "PANIC answered late";
        EXPECT_EQ (linesWith (lines, "HELD_OPEN: " + juce::String (heldSoFar) + " goes on"), 0) << "measured after the file opened";
    }
}

void SlowLoadsEndToEnd::expectTheSavedNordProgramToComeBackWhileHeld (const juce::String& screen, const juce::String& during)
{
    hold ("*");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << "no window while the program was opening\n"
                                                             << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    int held = 0;
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "NORD: Culto.ns4p pronto"), 0) << "the window came only once the program had loaded";

    EXPECT_TRUE (controls.waitFor (u8 ("Carregando…")).has_value()) << lines.joinIntoString ("\n");
    keepScreen (screen);
    expectPanicAnswersWhileHeld (controls, app, lines, held, during);

    letGo();
    EXPECT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Culto - " + slowPianoName)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitUntilGone (u8 ("Carregando…")));
    quit (app);

    hold ("!" + loadThreads);
    ChildRunner again;
    juce::StringArray linesAgain;
    ASSERT_TRUE (startHoldingOpens (again, "1280x720", linesAgain)) << linesAgain.joinIntoString ("\n");
    ControlsOnScreen controlsAgain (again, &linesAgain);
    EXPECT_TRUE (controlsAgain.waitForLine ("ESTADO: canal 1 restaurado = Culto - " + slowPianoName))
        << linesAgain.joinIntoString ("\n");
    // The channel's load said its file was ready before it landed; the session's read of the program says it too,
    // read already or still to come.
    const auto readyLines = [&linesAgain] { return linesWith (linesAgain, "NORD: Culto.ns4p pronto"); };

    while (readyLines() < 2 && again.waitForLineContaining ("NORD: Culto.ns4p pronto", waitBoundMs, &linesAgain))
        ;

    EXPECT_GE (readyLines(), 2) << "the session's program was not read\n" << linesAgain.joinIntoString ("\n");
    EXPECT_EQ (linesWith (linesAgain, "HELD_OPEN: "), 0) << heldFile.getFileName() << " was opened off the library's threads\n"
                                                        << linesAgain.joinIntoString ("\n");
    letGo();
    quit (again);
}

void SlowLoadsEndToEnd::expectTheStepToASlowPianoToLeavePanicAnswering (bool inABundle, const juce::String& during)
{
    saveANordProgramAndASecondPiano (inABundle);
    ASSERT_FALSE (HasFatalFailure());
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Culto - " + slowPianoName)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (controls.click ({}, "navStage"));
    ASSERT_TRUE (controls.waitFor ("MODEL >").has_value()) << lines.joinIntoString ("\n");
    int held = 0;

    hold ("*");
    ASSERT_TRUE (controls.click ("MODEL >"));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "HELD_OPEN: 1 held on \"" + loadThreads + "\""), 1) << lines.joinIntoString ("\n");

    if (! inABundle)
        keepScreen ("slow-load-nord-editor-piano-held");

    expectPanicAnswersWhileHeld (controls, app, lines, held, during);

    letGo();
    EXPECT_TRUE (controls.waitFor ("Culto Studio Grand", "channelInstrument").has_value()) << lines.joinIntoString ("\n");
    quit (app);
}

TEST_F (SlowLoadsEndToEnd, WhileTheSavedSetupsSoundFontIsSlowToOpenTheWindowComesSaysItAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTheSoundFont();

    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        hold ("*");
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startHoldingOpens (app, size, lines)) << "no window while the SoundFont was opening\n" << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        int held = 0;
        ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "SF2: Lento.sf2 pronto"), 0) << "the window came only once the SoundFont had loaded";

        // The channel says that it is loading, where an empty channel shows.
        EXPECT_TRUE (controls.waitFor (u8 ("Carregando…")).has_value()) << lines.joinIntoString ("\n");
        keepScreen (juce::String ("slow-load-restore-held-") + size);
        expectPanicAnswersWhileHeld (controls, app, lines, held, "while the saved setup loads");

        // The file opens: the channel plays it and stops saying it is loading.
        letGo();
        EXPECT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Grand Piano")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitUntilGone (u8 ("Carregando…")));
        quit (app);
    }
}

// The device's rate changes under the running program (its JACK server comes back at another rate): the saved
// setup's SoundFont is built again for it off the window's thread, and while its file is slow to open the channel
// says that it is loading and PANIC answers; once it opens, the channel names its preset again.
TEST_F (SlowLoadsEndToEnd, WhileTheSoundFontIsBuiltAgainAtTheDevicesNewRateTheChannelSaysItLoadsAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTheSoundFont();
    ASSERT_FALSE (HasFatalFailure());
    saveJackAudioSetup();
    DummyJackServer jack;
    ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
    // The device watch finds the server gone and back on housekeeping ticks, every half second here.
    setEnv ("BELVARION_QA_HOUSEKEEPING_TICK_MS", "500");
    int rate = 48000;

    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ASSERT_TRUE (jack.start (256, false, rate)) << "the JACK server did not come up";
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startHoldingOpens (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Grand Piano")) << lines.joinIntoString ("\n");
        ASSERT_TRUE (waitForTheSplashToGo (controls)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.waitFor ("Grand Piano", "channelInstrument").has_value()) << lines.joinIntoString ("\n");

        // The server comes back at the other rate, with the file's opens on the library's threads held.
        hold (loadThreads);
        jack.stop();
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DEVICE_LOST type=\"JACK\"")) << lines.joinIntoString ("\n");
        rate = rate == 48000 ? 44100 : 48000;
        ASSERT_TRUE (jack.start (256, false, rate)) << "the JACK server did not come back";
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DEVICE_REOPENED type=\"JACK\"")) << lines.joinIntoString ("\n");
        int held = 0;
        ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");

        EXPECT_TRUE (controls.waitFor (u8 ("Carregando…"), "channelInstrument").has_value()) << lines.joinIntoString ("\n");
        keepScreen (juce::String ("slow-load-rate-change-held-") + size);
        expectPanicAnswersWhileHeld (controls, app, lines, held, "while the SoundFont is built again at the new rate");

        // The file opens: the channel plays its preset again, and its preset menu lists the file's presets.
        letGo();
        EXPECT_TRUE (controls.waitFor ("Grand Piano", "channelInstrument").has_value()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitUntilGone (u8 ("Carregando…")));
        EXPECT_EQ (linesWith (lines, "SF2: reload na troca de taxa falhou"), 0) << lines.joinIntoString ("\n");

        if (controls.click ({}, "stripAction"))
            keepScreen (juce::String ("slow-load-rate-change-presets-") + size);

        quit (app);
        jack.stop();
    }

    setEnv ("BELVARION_QA_HOUSEKEEPING_TICK_MS", {});
}

TEST_F (SlowLoadsEndToEnd, TheStageToolsWaitForASlowSoundFontWhilePanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTheSoundFont();

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Grand Piano")) << lines.joinIntoString ("\n");
    ASSERT_TRUE (controls.click ({}, "navPerformance"));
    ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
    int held = 0;

    // The look at the SoundFonts held: PANIC answers meanwhile, and once the look's time is up the organ stands in
    // and the notice says the SoundFonts were not all looked at.
    hold ("!" + loadThreads);
    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the emergency piano looks at the SoundFonts");
    EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = Vavazoz Hybrid (orgao)")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.noticeStartingWith ("PIANO SEGURO: ").contains (u8 ("Só 0 de 1 SoundFonts puderam ser examinados a tempo")));
    letGo();

    // Its load held: the channel says so, both PANICs answer meanwhile, and the piano comes once the file opens.
    hold ("!" + lookThreads);
    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (controls.noticeStartingWith ("PIANO SEGURO: carregando"), u8 ("PIANO SEGURO: carregando Grand Piano (Lento)…"));
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the emergency piano loads");
    {
        const auto ms = msForThePagesPanic (controls);
        std::printf ("[slow-loads] PANIC (session page) answered in %.1f ms while the emergency piano loads\n", ms);
        EXPECT_GE (ms, 0.0) << "the session page's PANIC did not answer\n" << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "HELD_OPEN: " + juce::String (held) + " goes on"), 0) << "measured after the file opened";
    }
    keepScreen ("slow-load-emergency-piano-held");
    letGo();
    EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = Grand Piano (soundfont)")) << lines.joinIntoString ("\n");

    // The auto patch: its box comes, and its loads wait for the file while PANIC answers.
    ASSERT_TRUE (controls.click ("AUTO PATCH"));
    ASSERT_TRUE (controls.waitFor ("MONTAR").has_value()) << lines.joinIntoString ("\n");
    hold ("!" + lookThreads);
    ASSERT_TRUE (controls.click ("MONTAR"));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.noticeStartingWith ("AUTO PATCH: carregando").isNotEmpty());
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the auto patch loads");
    letGo();
    EXPECT_TRUE (controls.waitForLine ("AUTO PATCH: canal 1 = Grand Piano (Lento)")) << lines.joinIntoString ("\n");
    quit (app);
}

TEST_F (SlowLoadsEndToEnd, WhileTheSavedSetupsNordPianoIsSlowToOpenTheWindowComesSaysItAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    installTheNordPiano (true);
    hold ("*");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << "no window while the Nord piano was opening\n" << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    int held = 0;
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "NORD: Lento.npno pronto"), 0) << "the window came only once the Nord piano had loaded";

    EXPECT_TRUE (controls.waitFor (u8 ("Carregando…")).has_value()) << lines.joinIntoString ("\n");
    keepScreen ("slow-load-nord-restore-held");
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the saved setup's Nord piano loads");

    // The Stage entry meanwhile: the channel still loading is not empty, so nothing is loaded over the saved piano;
    // the Nord editor opens once it has landed.
    ASSERT_TRUE (controls.click ({}, "navStage"));

    letGo();
    EXPECT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = " + slowPianoName)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitUntilGone (u8 ("Carregando…")));
    EXPECT_TRUE (controls.waitFor (u8 ("▶ Ouvir")).has_value()) << lines.joinIntoString ("\n");
    keepScreen ("slow-load-nord-restore-stage-entry");
    quit (app);
}

TEST_F (SlowLoadsEndToEnd, TheEmergencyPianoWaitsForASlowNordPianoWhilePanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    installTheNordPiano (false);
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (waitForTheSplashToGo (controls)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (controls.click ({}, "navPerformance"));
    ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
    int held = 0;

    // Its load held (the look ranks the piano by its header first): the notice says it loads, both PANICs answer,
    // and back on the mixer the empty channel says it is loading.
    hold ("!" + lookThreads);
    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (controls.noticeStartingWith ("PIANO SEGURO: carregando"), u8 ("PIANO SEGURO: carregando Lento…"))
        << "the candidate goes by its file's name until it has loaded";
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the emergency piano's Nord piano loads");
    {
        const auto ms = msForThePagesPanic (controls);
        std::printf ("[slow-loads] PANIC (session page) answered in %.1f ms while the emergency piano's Nord piano loads\n", ms);
        EXPECT_GE (ms, 0.0) << "the session page's PANIC did not answer\n" << lines.joinIntoString ("\n");
        EXPECT_EQ (linesWith (lines, "HELD_OPEN: " + juce::String (held) + " goes on"), 0) << "measured after the file opened";
    }
    ASSERT_TRUE (controls.click ({}, "navPerformance"));
    EXPECT_TRUE (controls.waitFor (u8 ("Carregando…")).has_value()) << lines.joinIntoString ("\n");
    keepScreen ("slow-load-emergency-nord-piano-held");
    expectPanicAnswersWhileHeld (controls, app, lines, held, "on the mixer while the emergency piano's Nord piano loads");

    letGo();
    EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = " + slowPianoName + " (nord)")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitUntilGone (u8 ("Carregando…")));
    quit (app);
}

TEST_F (SlowLoadsEndToEnd, WhileTheSavedSetupsNordProgramsPianoIsSlowToOpenTheWindowComesSaysItAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTheNordProgram();
    ASSERT_FALSE (HasFatalFailure());
    expectTheSavedNordProgramToComeBackWhileHeld ("slow-load-nord-program-held",
                                                  "while the saved setup's Nord program loads its piano");
}

TEST_F (SlowLoadsEndToEnd, WhileTheSavedNordSessionsProgramIsSlowToOpenTheWindowComesSaysItAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTheNordProgram (true);
    ASSERT_FALSE (HasFatalFailure());
    // The program file itself is held now: the channel's own load and the session's read of its program open it.
    heldFile = heldFile.getParentDirectory().getSiblingFile ("Programas").getChildFile ("Culto.ns4p");
    ASSERT_TRUE (heldFile.existsAsFile());
    expectTheSavedNordProgramToComeBackWhileHeld ("slow-load-nord-session-held", "while the saved Nord session's program opens");
}

// A Nord program in the Nord folder is slow to open: the console's catalogue reads it for its details off the
// window's thread, so the window comes while its open is held and PANIC answers within 100 ms of its press.
TEST_F (SlowLoadsEndToEnd, WhileANordProgramTheCatalogueListsIsSlowToOpenTheWindowComesAndPanicAnswers)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    placeASmallNordProgram();
    ASSERT_FALSE (HasFatalFailure());
    hold ("*");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << "no window while the program was opening\n"
                                                             << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    int held = 0;
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "HELD_OPEN: 1 held on \"" + loadThreads + "\""), 1) << lines.joinIntoString ("\n");
    keepScreen ("slow-load-nord-catalogue-program-held");
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the catalogue reads a Nord program");
    letGo();
    quit (app);
}

// The Nord editor steps to a program whose file is slow to open: the step reads it on the library's threads, so the
// window goes on answering, the bar's PANIC within 100 ms of its press, while the editor's program chip shows the
// program that plays; the chip names the program once it lands. A later step back to it opens it on no thread but
// the library's.
TEST_F (SlowLoadsEndToEnd, TheNordEditorsStepToAProgramSlowToOpenLeavesPanicAnswering)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    saveTwoNordPrograms();
    ASSERT_FALSE (HasFatalFailure());
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startHoldingOpens (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitForLine ("ESTADO: canal 1 restaurado = Culto - " + slowPianoName)) << lines.joinIntoString ("\n");

    // Full Nord: the bar steps the programs and its chip says which one plays.
    const auto next = u8 ("\xe2\x96\xb6");
    const auto chipShows = [&controls] (const char* program)
    {
        return controls.waitForMatch ([program] (const ScreenControl& c) { return c.text.startsWith (program); }).has_value();
    };
    ASSERT_TRUE (controls.click ({}, "navStage"));
    ASSERT_TRUE (controls.click ("Full Nord"));
    ASSERT_TRUE (controls.waitFor ({}, "nordBarPanic").has_value()) << lines.joinIntoString ("\n");
    ASSERT_TRUE (chipShows ("A:11  Culto")) << lines.joinIntoString ("\n");
    int held = 0;

    hold ("*");
    ASSERT_TRUE (controls.click (next));
    ASSERT_TRUE (waitForHeldOpen (app, lines, held)) << lines.joinIntoString ("\n");
    keepScreen ("slow-load-nord-editor-step-held");
    EXPECT_TRUE (chipShows ("A:11  Culto")) << "the editor shows the program that plays until the step lands";
    expectPanicAnswersWhileHeld (controls, app, lines, held, "while the Nord editor's step loads its program", "nordBarPanic",
                                 "PANIC: barra do Full Nord");

    letGo();
    EXPECT_TRUE (chipShows ("A:12  Lento")) << lines.joinIntoString ("\n");

    // Every thread's opens held but the library's: two steps, on round the list and back to it, open it there alone.
    hold ("!" + loadThreads);
    ASSERT_TRUE (controls.click (next));
    ASSERT_TRUE (chipShows ("A:11  Culto")) << lines.joinIntoString ("\n");
    ASSERT_TRUE (controls.click (next));
    EXPECT_TRUE (chipShows ("A:12  Lento")) << lines.joinIntoString ("\n");
    EXPECT_EQ (linesWith (lines, "HELD_OPEN: " + juce::String (held + 1) + " held"), 0)
        << "the stepped program was opened off the library's threads\n" << lines.joinIntoString ("\n");
    letGo();
    quit (app);
}

// The Nord editor's step to a piano whose bank is not in memory yet, on the channel of the session's piano: the bank is
// read on the library's threads, so the window goes on answering, PANIC within 100 ms of its press, while the channel
// plays what it had; the stepped piano plays once the file opens.
TEST_F (SlowLoadsEndToEnd, TheNordEditorsStepToAPianoSlowToOpenLeavesPanicAnswering)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    expectTheStepToASlowPianoToLeavePanicAnswering (false, "while the Nord editor's piano step reads its bank");
}

// The same step to a piano kept in a bundle: while the library's thread waits for the bundle to open, the window's own
// looks at the library (the names it shows, the next piano of a step) go on, and PANIC answers.
TEST_F (SlowLoadsEndToEnd, TheNordEditorsStepToAPianoInABundleSlowToOpenLeavesTheWindowAndPanicAnswering)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    expectTheStepToASlowPianoToLeavePanicAnswering (true, "while the Nord editor's piano step reads its bank from a bundle");
}

} // namespace slowLoadsEndToEnd
