// The ways a player's workstation is closed from outside its window: the terminal it was started from is closed
// (SIGHUP, and its output gone with it), Ctrl+\ in that terminal (SIGQUIT). Each must close the program as its close
// button does: the change made a moment before is saved, the closing line is logged, the boot flag goes, and the
// next start is an ordinary one, not a recovery from a crash that puts the setup aside. A start asked to outlive its
// terminal (nohup) still does.

#include "app/BootRecovery.h"
#include "audio/host/ChainStateXml.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/RealPointer.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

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
    EXPECT_FALSE (log.contains (juce::String::fromUTF8 ("Abrimos com o seu áudio anterior"))) << log;
    EXPECT_TRUE (recoveredCopies().isEmpty()) << recoveredCopies().joinIntoString (", ");
    EXPECT_EQ (transpositionOnDisk(), std::optional<int> (transposition));
}

} // namespace closingSignalsEndToEnd
