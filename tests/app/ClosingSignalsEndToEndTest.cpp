// The ways a player's workstation is closed from outside its window: the terminal it was started from is closed
// (SIGHUP, and its output gone with it), Ctrl+\ in that terminal (SIGQUIT), the display it shows on goes away (its
// X server killed, or the desktop session ending it). Each must close the program as its close button does: the
// change made a moment before is saved, the closing line is logged, the boot flag goes, and the next start is an
// ordinary one, not a recovery from a crash that puts the setup aside. A start asked to outlive its terminal (nohup)
// still does. And a close on a disk that takes seconds a flush still ends within its bound, with the last change
// written and nothing that did not change written again.

#include "app/BootRecovery.h"
#include "app/CloseBound.h"
#include "app/StaleTemporaryFiles.h"
#include "audio/host/ChainStateXml.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/RealPointer.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sys/stat.h>

using namespace belvarion::test;

namespace closingSignalsEndToEnd
{

namespace
{
    constexpr int startMs = waitBoundMs;
    // The close is bounded (a 2 s network deadline plus 40 ms at most); a loaded machine gets the suite's bound.
    constexpr int shutdownMs = waitBoundMs;

    /** The global transposition of the live engine as the chain on disk holds it; nullopt without one. */
    std::optional<int> transpositionOnDisk()
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        const auto xml = store.getXmlValue ("chain");
        const auto chain = belvarion::audiohost::ChainStateXml::fromXml (xml.get());

        if (! chain.has_value())
            return std::nullopt;

        const auto text = chain->stateFor (0, "internal:timbres");
        juce::MemoryBlock block;

        if (! text.has_value() || ! belvarion::audiohost::decodeStateText (*text, block))
            return std::nullopt;

        const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (state == nullptr || ! state->hasAttribute ("gtransp"))
            return std::nullopt;

        return state->getIntAttribute ("gtransp");
    }

    juce::String signedText (int semitones) { return semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones); }

    /** What was moved aside beside the settings by a recovery. */
    juce::StringArray recoveredCopies()
    {
        juce::StringArray names;

        for (const auto& f : belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.recovered-*"))
            names.add (f.getFileName());

        return names;
    }

    /** The program's own files beside the settings, by name, each with its inode: a file written again (through a
        temporary moved over it) has a new one. */
    std::map<juce::String, ino_t> filesBesideTheSettings()
    {
        std::map<juce::String, ino_t> found;

        for (const auto& f : belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false))
        {
            struct stat st {};

            if (::lstat (f.getFullPathName().toRawUTF8(), &st) == 0)
                found[f.getFileName()] = st.st_ino;
        }

        return found;
    }

    enum class Ending
    {
        hangUpSignal,        // SIGHUP, the output still read
        quitSignal,          // SIGQUIT, the output still read
        terminalClosed,      // the terminal it runs on goes: the system hangs it up and sends SIGHUP
        outputReaderGone,    // the output's only reader went (a pager or a tee closed with the terminal), then SIGHUP
        hangUpIgnored        // started under nohup (SIGHUP ignored): a hang-up leaves it playing; SIGTERM closes it
    };

    struct Case
    {
        const char* name;
        Ending ending;
    };

    class ClosingSignalsEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (turn.take());
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            setEnv ("BELVARION_SELFTEST", "1");
            setEnv ("BELVARION_QA_WINDOW", "1280x720");
            setEnv ("BELVARION_QA_SPLASH_TICK_MS", "25");
            keepWorkstationOffTheInternet();

            // Not a first start: the chain names the built-in engine, which then plays no demo set.
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
            store.setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
            ASSERT_TRUE (store.save());
        }

        void TearDown() override
        {
            setEnv ("BELVARION_QA_WINDOW", {});
            setEnv ("BELVARION_QA_SPLASH_TICK_MS", {});
        }

        /** Starts the workstation (on a terminal of its own when asked) and reads until its window is up. */
        static bool start (ChildRunner& app, bool onTerminal, juce::StringArray& lines)
        {
            const juce::StringArray arguments { BELVARION_EXECUTABLE };

            if (! (onTerminal ? app.startOnTerminal (arguments) : app.start (arguments)))
                return false;

            return app.waitForLineContaining ("WINDOW: outer=", startMs, &lines);
        }

        /** On the session page, raises the transposition by one with a real press and waits until the page shows
            it: the change the close must keep (the setup save that follows a change comes seconds later). */
        static void raiseTheTransposition (ControlsOnScreen& controls, int expected)
        {
            ASSERT_TRUE (controls.click ({}, "navPerformance"));
            ASSERT_TRUE (controls.waitFor (signedText (expected - 1), "performanceTranspose").has_value())
                << "the session page did not show the transposition " << signedText (expected - 1);
            ASSERT_TRUE (controls.click ({}, "performanceTransposeUp"));
            ASSERT_TRUE (controls.waitFor (signedText (expected), "performanceTranspose").has_value())
                << "the press did not raise the transposition";
        }

        /** The start after the closes of a test: an ordinary one, with nothing moved aside and no safe mode, the
            transposition saved before on the session page and on disk. */
        static void expectAnOrdinaryStartWith (int transposition)
        {
            ChildRunner app;
            juce::StringArray lines;
            ASSERT_TRUE (start (app, false, lines)) << lines.joinIntoString ("\n");
            ControlsOnScreen controls (app, &lines);
            ASSERT_TRUE (controls.click ({}, "navPerformance"));
            EXPECT_TRUE (controls.waitFor (signedText (transposition), "performanceTranspose").has_value());

            app.sendSignal (SIGTERM);
            ASSERT_TRUE (app.waitForExit (shutdownMs));
            lines.addArray (app.readRemainingLines (1000));
            EXPECT_TRUE (app.exitedNormally());

            const auto log = lines.joinIntoString ("\n");
            EXPECT_FALSE (log.contains ("RECOVERY:")) << log;
            EXPECT_FALSE (log.contains ("SAFE_MODE:")) << log;
            EXPECT_FALSE (log.contains (juce::String::fromUTF8 ("Abrimos com o seu áudio anterior"))) << log;
            EXPECT_TRUE (recoveredCopies().isEmpty()) << recoveredCopies().joinIntoString (", ");
            EXPECT_EQ (transpositionOnDisk(), std::optional<int> (transposition));
        }

        EndToEndTurn turn;
    };
}

TEST_F (ClosingSignalsEndToEnd, AClosedTerminalOrItsQuitKeyClosesAsTheCloseButtonDoesAndTheNextStartIsOrdinary)
{
    BELVARION_SKIP_WITHOUT_REAL_POINTER();

    const Case cases[] = {
        { "SIGHUP", Ending::hangUpSignal },
        { "SIGQUIT", Ending::quitSignal },
        { "terminal closed", Ending::terminalClosed },
        { "output's reader gone, then SIGHUP", Ending::outputReaderGone },
        { "SIGHUP under nohup, then SIGTERM", Ending::hangUpIgnored },
    };

    int transposition = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool onTerminal = c.ending == Ending::terminalClosed;

        ChildRunner app;
        juce::StringArray lines;
        {
            // nohup starts its program with SIGHUP ignored, which the program inherits.
            const bool nohup = c.ending == Ending::hangUpIgnored;
            const auto previous = nohup ? std::signal (SIGHUP, SIG_IGN) : SIG_ERR;
            const bool started = start (app, onTerminal, lines);

            if (nohup)
                std::signal (SIGHUP, previous);

            ASSERT_TRUE (started) << lines.joinIntoString ("\n");
        }
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("RECOVERY:")) << "the close before was taken for a crash:\n"
                                                                          << lines.joinIntoString ("\n");

        ControlsOnScreen controls (app, &lines);
        raiseTheTransposition (controls, ++transposition);

        if (HasFatalFailure())
            return;

        const bool outputRead = c.ending != Ending::terminalClosed && c.ending != Ending::outputReaderGone;

        switch (c.ending)
        {
            case Ending::hangUpSignal:      app.sendSignal (SIGHUP); break;
            case Ending::quitSignal:        app.sendSignal (SIGQUIT); break;
            case Ending::terminalClosed:    app.closeOutput(); break;
            case Ending::outputReaderGone:  app.closeOutput(); app.sendSignal (SIGHUP); break;
            case Ending::hangUpIgnored:     app.sendSignal (SIGHUP); app.sendSignal (SIGTERM); break;
        }

        const bool ended = app.waitForExit (shutdownMs);
        const auto rest = outputRead ? app.readRemainingLines (1000) : juce::StringArray();
        ASSERT_TRUE (ended) << "the workstation did not end within the close's bound";
        EXPECT_TRUE (app.exitedNormally()) << "ended by signal " << app.terminatingSignal();
        EXPECT_EQ (app.exitCode(), 0);

        if (outputRead)
        {
            const bool ignored = c.ending == Ending::hangUpIgnored;
            EXPECT_TRUE (rest.contains ("SHUTDOWN_REQUEST: sinal " + juce::String (ignored ? "SIGTERM" : c.name))) << rest.joinIntoString ("\n");
            EXPECT_EQ (rest.contains ("SHUTDOWN_REQUEST: sinal SIGHUP"), ! ignored && c.ending == Ending::hangUpSignal)
                << rest.joinIntoString ("\n");
            ASSERT_FALSE (rest.isEmpty());
            EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente") << rest.joinIntoString ("\n");
        }

        EXPECT_EQ (transpositionOnDisk(), std::optional<int> (transposition)) << "the change made before the close was lost";
        EXPECT_FALSE (belvarionBootMarkerFile().exists()) << "the close left the boot flag";
        EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());
    }

    // The start after all of them is an ordinary one: nothing moved aside, the saved setup plays on.
    expectAnOrdinaryStartWith (transposition);
}

TEST_F (ClosingSignalsEndToEnd, ALostDisplayClosesAsTheCloseButtonDoesAndTheNextStartIsOrdinary)
{
    struct Loss
    {
        const char* name;
        int signal;
    };

    // Twice in a row: two crashes would make the third start open in safe mode, with the chain put aside.
    const Loss losses[] = {
        { "X server killed", SIGKILL },
        { "desktop session ended", SIGTERM },
    };

    const auto sharedDisplay = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    int transposition = 0;

    for (const auto& loss : losses)
    {
        SCOPED_TRACE (loss.name);
        OwnXServer server;
        ASSERT_TRUE (server.display().isNotEmpty()) << "Xvfb could not be started";
        setEnv ("DISPLAY", server.display());
        const struct SharedDisplayBack { juce::String display; ~SharedDisplayBack() { setEnv ("DISPLAY", display); } } back { sharedDisplay };
        BELVARION_SKIP_WITHOUT_REAL_POINTER();

        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, false, lines)) << lines.joinIntoString ("\n");
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("RECOVERY:")) << "the loss before was taken for a crash:\n"
                                                                          << lines.joinIntoString ("\n");

        ControlsOnScreen controls (app, &lines);
        raiseTheTransposition (controls, ++transposition);

        if (HasFatalFailure())
            return;

        // The display goes a moment after the change, long before the setup's own save would come.
        RealPointer::letGoOfTheServer();
        server.end (loss.signal);

        const bool ended = app.waitForExit (shutdownMs);
        const auto rest = app.readRemainingLines (1000);
        ASSERT_TRUE (ended) << "the workstation did not end within the close's bound";
        EXPECT_TRUE (app.exitedNormally()) << "ended by signal " << app.terminatingSignal();
        EXPECT_EQ (app.exitCode(), 0) << rest.joinIntoString ("\n");
        EXPECT_TRUE (rest.contains ("SHUTDOWN_REQUEST: conexao com a tela perdida")) << rest.joinIntoString ("\n");
        ASSERT_FALSE (rest.isEmpty());
        EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente") << rest.joinIntoString ("\n");

        EXPECT_EQ (transpositionOnDisk(), std::optional<int> (transposition)) << "the change made before the loss was lost";
        EXPECT_FALSE (belvarionBootMarkerFile().exists()) << "the close left the boot flag";
        EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());
    }

    // The start after both is an ordinary one: nothing moved aside, no safe mode, the saved setup plays on.
    expectAnOrdinaryStartWith (transposition);
}

TEST_F (ClosingSignalsEndToEnd, ACloseOnASlowDiskEndsInItsBoundWithTheLastChangeFirstAndTellsWhatItCouldNotWrite)
{
    BELVARION_SKIP_WITHOUT_REAL_POINTER();

    struct Case
    {
        const char* name;
        int flushMs;
        bool closeButton;   // else SIGTERM
        bool changeWritten;
        int boundMs;        // the product's, or a shorter one for what a close does when its time runs out
    };

    // The disk turns slow on the test's word, after the start: each flush of a file or a folder then takes that long.
    const Case cases[] = {
        { "3 s a flush (a slow USB stick), the close button", 3000, true, true, belvarion::closing::closeBoundMs },
        { "a flush that does not come back within the bound, SIGTERM", 40000, false, false, 8000 },
    };

    const auto slowFlushes = qaRoot().getChildFile ("slow-flush-ms");
    setEnv ("BELVARION_TEST_SLOW_SYNC_FILE", slowFlushes.getFullPathName());
    const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    int onDisk = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slowFlushes.deleteFile();

        ChildRunner app;
        juce::StringArray lines;
        {
            setEnv ("BELVARION_QA_CLOSE_BOUND_MS", juce::String (c.boundMs));
            setEnv ("LD_PRELOAD", BELVARION_SLOW_DISK_SHIM);
            // A sanitized program wants its runtime first among the preloaded libraries.
            setEnv ("ASAN_OPTIONS", asanOptions + ":verify_asan_link_order=0");
            const bool started = start (app, false, lines);
            setEnv ("LD_PRELOAD", {});
            setEnv ("ASAN_OPTIONS", asanOptions);
            setEnv ("BELVARION_QA_CLOSE_BOUND_MS", {});
            ASSERT_TRUE (started) << lines.joinIntoString ("\n");
        }

        ControlsOnScreen controls (app, &lines);
        const int changed = onDisk + 1;
        raiseTheTransposition (controls, changed);

        if (HasFatalFailure())
            return;

        const auto closeButton = controls.waitFor ("close");
        ASSERT_TRUE (closeButton.has_value()) << "the title bar shows no close button";
        const auto before = filesBesideTheSettings();
        ASSERT_TRUE (slowFlushes.replaceWithText (juce::String (c.flushMs)));
        const auto closeAsked = juce::Time::getMillisecondCounterHiRes();

        if (c.closeButton)
            ASSERT_TRUE (RealPointer::click (closeButton->bounds.getCentre()));
        else
            app.sendSignal (SIGTERM);

        // The test waits a little longer than the bound to tell a close that overran from one that never ended.
        const bool ended = app.waitForExit (c.boundMs + 10000);
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - closeAsked;
        const auto rest = app.readRemainingLines (1000);
        slowFlushes.deleteFile();
        ASSERT_TRUE (ended) << "the close did not end";
        EXPECT_LT (tookMs, c.boundMs) << rest.joinIntoString ("\n");
        EXPECT_TRUE (app.exitedNormally());
        EXPECT_EQ (app.exitCode(), 0);
        ASSERT_FALSE (rest.isEmpty());
        EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente") << rest.joinIntoString ("\n");
        EXPECT_FALSE (belvarionBootMarkerFile().exists());

        if (c.changeWritten)
            onDisk = changed;

        EXPECT_EQ (transpositionOnDisk(), std::optional<int> (onDisk));

        // Only the settings, which hold the change, were written again.
        if (c.changeWritten)
        {
            for (const auto& [name, inode] : filesBesideTheSettings())
            {
                EXPECT_TRUE (belvarionTemporaryFileTarget (name).isEmpty()) << "a temporary was left: " << name;

                if (name != belvarionSettingsFile().getFileName())
                {
                    const auto was = before.find (name);
                    EXPECT_TRUE (was != before.end() && was->second == inode)
                        << name << " was written by a close that had nothing new for it";
                }
            }
        }

        // The next start is an ordinary one with what is on disk; a close that ran out of time says so once the
        // window shows, and what its cut write left is gone.
        ChildRunner next;
        lines.clear();
        ASSERT_TRUE (start (next, false, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen again (next, &lines);

        if (! c.changeWritten)
        {
            const auto notice = again.noticeStartingWith (juce::String::fromUTF8 ("O último fechamento passou do tempo"));
            EXPECT_EQ (notice, juce::String::fromUTF8 ("O último fechamento passou do tempo e não gravou o setup atual (canais e "
                                                       "mestre). Confira se está como você deixou."));
        }

        ASSERT_TRUE (again.click ({}, "navPerformance"));
        EXPECT_TRUE (again.waitFor (signedText (onDisk), "performanceTranspose").has_value());

        for (const auto& [name, inode] : filesBesideTheSettings())
            EXPECT_TRUE (belvarionTemporaryFileTarget (name).isEmpty()) << "a temporary was left: " << name;

        next.sendSignal (SIGTERM);
        ASSERT_TRUE (next.waitForExit (shutdownMs));
        lines.addArray (next.readRemainingLines (1000));
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("RECOVERY:")) << lines.joinIntoString ("\n");
        EXPECT_FALSE (belvarionUnsavedAtCloseFile().exists()) << "told once, the next start says it again";
    }
}

} // namespace closingSignalsEndToEnd
