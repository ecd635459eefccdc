// The real Belvarion executable under a private X server, without self-test mode (its log read from the private
// folders) and with the distribution service on a closed local port: a first start offline goes from the check to
// the starter choice, a real click on "Abrir sem baixar" records the choice and opens the main window, the next start
// opens without the offer, a start with a library installed or the choice made opens without asking a stalling
// service, a quit during the offer or during a hanging check ends cleanly and at once, and self-test mode skips the
// start-up window.

#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "app/startup/StartupPanel.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "services/UpdatePolicyState.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/startup/XScreen.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SlowTcpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace belvarion::test;

namespace
{
    constexpr int startTimeoutMs = waitBoundMs;
    constexpr int shutdownBoundMs = waitBoundMs;

    class StartupEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (turn.take());
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            ASSERT_TRUE (screen.open()) << "no X server with XTEST";

            // Away from where the start-up window's buttons come: a test's click leaves the pointer over one, and a
            // button under the pointer wears its hover colour.
            screen.movePointer (0, 0);
            setEnv ("BELVARION_SELFTEST", {});

            // Every start begins on a computer without a library, a first-run choice or anything kept of the service,
            // whatever the test before it left; the test's own process reads and writes the program's folders.
            for (auto* folder : { "Services", "Libraries" })
                ASSERT_TRUE (AppPaths::managedDataFolder().getChildFile (folder).deleteRecursively());

            BelvarionServices::DistributionPlaces places;
            places.managedDataFolder = [] { return AppPaths::managedDataFolder(); };
            BelvarionServices::setDistributionPlaces (places);

            // Nothing may reach the internet: the service lives on a port where nothing listens.
            juce::PropertiesFile settings (belvarionSettingsFile(), belvarionSettingsOptions());
            settings.setValue (BelvarionServices::distributionBaseUrlSettingKey,
                               "https://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()));
            ASSERT_TRUE (settings.save());
        }

        static juce::File logFile()
        {
            return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                .getChildFile ("Belvarion/Belvarion.log");
        }

        static juce::File choiceFile()
        {
            return AppPaths::managedDataFolder().getChildFile ("Services/starter-choice-completed");
        }

        static juce::File libraryFolder() { return AppPaths::managedDataFolder().getChildFile ("Libraries/banco-culto"); }

        /** A small installed library: one short WAV and its marker. */
        static bool installLibrary()
        {
            const auto wav = libraryFolder().getChildFile ("Sons/a4.wav");

            if (! wav.getParentDirectory().createDirectory())
                return false;

            {
                juce::AudioBuffer<float> tone (1, 4800);

                for (int i = 0; i < tone.getNumSamples(); ++i)
                    tone.setSample (0, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f));

                std::unique_ptr<juce::OutputStream> out (wav.createOutputStream());
                juce::WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    out != nullptr ? format.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0) : nullptr);

                if (writer == nullptr)
                    return false;

                out.release();

                if (! writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()))
                    return false;
            }

            BelvarionServices::LibraryPack pack;
            pack.id = "banco-culto";
            pack.name = "Banco do culto";
            pack.version = 1;
            return BelvarionServices::writeLibraryMarker (libraryFolder(), pack, wav.getSize(), 1);
        }

        /** A policy this computer accepted from the service on an earlier start, with the catalogue's digest: a check
            that asks the service then goes on from the policy's request to the catalogue's once the first has ended,
            however it ended. */
        static bool rememberAnAcceptedPolicy()
        {
            BelvarionServices::UpdatePolicy policy;
            policy.signatureVerified = true;
            policy.accepted = true;
            policy.policySerial = 1;
            policy.trustedNow = juce::Time::currentTimeMillis() / 1000;
            policy.payloadSha256 = juce::String::repeatedString ("ab", 32);
            policy.catalogSha256 = juce::String::repeatedString ("cd", 32);

            const std::lock_guard<std::mutex> lock (BelvarionServices::updatePolicyStateMutex());
            return BelvarionServices::saveAcceptedUpdatePolicyState (policy);
        }

        static void pointServiceAt (int port)
        {
            juce::PropertiesFile settings (belvarionSettingsFile(), belvarionSettingsOptions());
            settings.setValue (BelvarionServices::distributionBaseUrlSettingKey, "https://127.0.0.1:" + juce::String (port));
            ASSERT_TRUE (settings.save());
        }

        static juce::int64 logSize() { return logFile().existsAsFile() ? logFile().getSize() : 0; }

        /** The log written since `offset` bytes. */
        static juce::String logSince (juce::int64 offset)
        {
            juce::MemoryBlock bytes;

            if (! logFile().loadFileAsData (bytes) || (juce::int64) bytes.getSize() <= offset)
                return {};

            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + offset,
                                           (int) ((juce::int64) bytes.getSize() - offset));
        }

        static bool waitFor (const std::function<bool()>& done, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (! done())
            {
                if (juce::Time::getMillisecondCounter() >= end)
                    return done();

                juce::Thread::sleep (50);
            }

            return true;
        }

        static bool waitForLog (const juce::String& text, juce::int64 offset, int timeoutMs)
        {
            return waitFor ([&] { return logSince (offset).contains (text); }, timeoutMs);
        }

        /** The start-up window: the only 820 x 540 window named "Belvarion". */
        std::vector<XScreen::Window> startupWindows()
        {
            std::vector<XScreen::Window> found;

            for (auto& w : screen.viewableWindowsNamed ("Belvarion"))
                if (w.width == 820 && w.height == 540)
                    found.push_back (w);

            return found;
        }

        bool colourAt (const XScreen::Window& w, juce::Point<int> p, juce::uint32 rgb, int tolerance)
        {
            std::uint32_t found = 0;

            if (! screen.pixel (w, p.x, p.y, found))
                return false;

            const juce::Colour a ((juce::uint32) (0xff000000u | found)), e (rgb);
            return std::abs (a.getRed() - e.getRed()) <= tolerance && std::abs (a.getGreen() - e.getGreen()) <= tolerance
                   && std::abs (a.getBlue() - e.getBlue()) <= tolerance;
        }

        // The offline offer: both buttons, "Abrir sem baixar" on the left and "Tentar novamente" on the right.
        const StartupPanel::ButtonLayout buttons = StartupPanel::layoutButtons ({ 0, 0, 820, 540 }, true, true);

        static juce::Point<int> face (juce::Rectangle<int> button) { return { button.getX() + 12, button.getCentreY() }; }

        /** Waits for the start-up window to show the offline starter choice; returns it. */
        bool waitForStarterChoice (XScreen::Window& window)
        {
            if (! waitFor ([&] { return ! startupWindows().empty(); }, startTimeoutMs))
                return false;

            window = startupWindows().front();
            return waitFor ([&]
            {
                // The look's widget grey for the plain button, crimson for the primary action.
                return colourAt (window, face (buttons.secondary), 0xff1c1c24u, 6)
                       && colourAt (window, face (buttons.primary), 0xffd92b40u, 30);
            }, startTimeoutMs);
        }

        void quit (ChildRunner& app, juce::int64 offset)
        {
            app.sendSignal (SIGTERM);
            EXPECT_TRUE (app.waitForExit (shutdownBoundMs)) << "the workstation did not end within the shutdown bound";
            EXPECT_TRUE (app.exitedNormally());
            EXPECT_EQ (app.exitCode(), 0);
            EXPECT_TRUE (logSince (offset).trimEnd().endsWith ("Belvarion encerrado normalmente")) << logSince (offset);
        }

        EndToEndTurn turn;
        XScreen screen;
    };
}

TEST_F (StartupEndToEnd, AnOfflineFirstStartOffersTheStarterAndRemembersOpeningWithoutIt)
{
    ASSERT_FALSE (choiceFile().exists());

    {
        const auto offset = logSize();
        ChildRunner app;
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));

        XScreen::Window window;
        ASSERT_TRUE (waitForStarterChoice (window)) << logSince (offset);
        EXPECT_EQ (window.x, (1920 - 820) / 2);
        EXPECT_EQ (window.y, (1080 - 540) / 2);

        const auto log = logSince (offset);
        EXPECT_FALSE (log.contains ("WINDOW: outer=")) << "the main window waits for the choice";
        EXPECT_FALSE (log.contains ("SELFTEST:"));

        // A real click on "Abrir sem baixar".
        screen.click (window.x + buttons.secondary.getCentreX(), window.y + buttons.secondary.getCentreY());

        ASSERT_TRUE (waitForLog ("WINDOW: outer=", offset, startTimeoutMs)) << logSince (offset);
        EXPECT_EQ (choiceFile().loadFileAsString(), "1");
        EXPECT_TRUE (waitFor ([&] { return startupWindows().empty(); }, waitBoundMs)) << "the start-up window goes with the splash";

        quit (app, offset);
    }

    // The next start makes no offer: the main window opens by itself.
    const auto offset = logSize();
    ChildRunner app;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (waitForLog ("WINDOW: outer=", offset, startTimeoutMs)) << logSince (offset);
    quit (app, offset);
}

// A player's start with nothing to offer never waits on the distribution service, however it stalls: the check
// decides from this computer alone, the main window follows that decision, and no start-up window is shown.
TEST_F (StartupEndToEnd, AStartWithNothingToOfferOpensWithoutWaitingForAStallingService)
{
    const struct
    {
        const char* name;
        bool library;
        SlowTcpServer::Behaviour service;
        const char* line;
    } cases[] = {
        { "a library installed, a silent service", true, SlowTcpServer::Behaviour {},
          "STARTUP: biblioteca instalada; abrindo sem consultar o catalogo" },
        { "the choice made before, a trickling service", false, SlowTcpServer::tlsTrickle (400),
          "STARTUP: primeira configuracao ja feita; abrindo sem consultar o catalogo" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.library)
        {
            ASSERT_TRUE (installLibrary());
        }
        else
        {
            ASSERT_TRUE (choiceFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (choiceFile().replaceWithText ("1"));
        }

        // The service stalls every request until the program gives it up at the end of its own budget. Trusted
        // before, it is asked for the catalogue once the policy's request is given up, so a start that waited for
        // the check would decide only seconds after the first request was given up.
        ASSERT_TRUE (rememberAnAcceptedPolicy());
        const auto offset = logSize();
        std::atomic<int> givenUpBeforeTheDecision { 0 };
        SlowTcpServer service;
        service.onClientLeft = [&]
        {
            if (! logSince (offset).contains (c.line))
                ++givenUpBeforeTheDecision;
        };
        ASSERT_TRUE (service.start (c.service));
        pointServiceAt (service.port());

        ChildRunner app;
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));

        bool startupWindowSeen = false;
        ASSERT_TRUE (waitFor ([&]
        {
            startupWindowSeen = startupWindowSeen || ! startupWindows().empty();
            return logSince (offset).contains ("WINDOW: outer=");
        }, startTimeoutMs)) << logSince (offset);

        const auto log = logSince (offset);
        EXPECT_TRUE (log.contains (c.line)) << log;
        EXPECT_LT (log.indexOf (c.line), log.indexOf ("WINDOW: outer=")) << log;
        EXPECT_FALSE (startupWindowSeen) << "nothing to offer: no start-up window";

        // The service was there and stalls: the program's requests beside the running window reach it, and a quit
        // cuts them short.
        EXPECT_TRUE (waitFor ([&] { return service.connectionCount() >= 1; }, startTimeoutMs));

        quit (app, offset);
        EXPECT_FALSE (logSince (offset).contains ("SHUTDOWN: uma verificacao de rede nao parou"));
        EXPECT_EQ (givenUpBeforeTheDecision.load(), 0)
            << "the start waited on the service: a stalled request was given up before the program decided to open";
        libraryFolder().deleteRecursively();
        choiceFile().deleteFile();
    }
}

TEST_F (StartupEndToEnd, AQuitDuringTheOfferEndsCleanlyWithoutTheMainWindow)
{
    const auto offset = logSize();
    ChildRunner app;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));

    XScreen::Window window;
    ASSERT_TRUE (waitForStarterChoice (window)) << logSince (offset);
    quit (app, offset);

    const auto log = logSince (offset);
    EXPECT_FALSE (log.contains ("WINDOW: outer="));
    EXPECT_FALSE (log.contains ("SHUTDOWN: uma verificacao de rede")) << "the finished check needs no wait";
    EXPECT_FALSE (choiceFile().exists()) << "quitting is not a choice";
    EXPECT_FALSE (belvarionBootMarkerFile().exists());
}

TEST_F (StartupEndToEnd, AQuitWhileTheCheckHangsCutsTheNetworkShort)
{
    // A service that takes every connection and never answers: the check stays in progress until it gives a request
    // up at the end of its own budget. Trusted before, it is asked for the catalogue once the policy's request ends,
    // so a check that lived on after the quit would ask the service again.
    ASSERT_TRUE (rememberAnAcceptedPolicy());

    // The service's record, against the program's steps: the quit sent, and the stop of the check, which comes right
    // after the program removes its boot flag on the way out.
    std::atomic<bool> quitSent { false };
    std::atomic<int> givenUpBeforeTheQuit { 0 }, takenAfterTheStop { 0 };
    SlowTcpServer service;
    service.onTaken = [&]
    {
        if (quitSent && ! belvarionBootMarkerFile().exists())
            ++takenAfterTheStop;
    };
    service.onClientLeft = [&]
    {
        if (! quitSent)
            ++givenUpBeforeTheQuit;
    };
    ASSERT_TRUE (service.start ({}));
    pointServiceAt (service.port());

    const auto offset = logSize();
    ChildRunner app;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (waitFor ([&] { return ! startupWindows().empty(); }, startTimeoutMs)) << logSince (offset);
    const auto window = startupWindows().front();
    ASSERT_TRUE (waitFor ([&] { return service.connectionCount() >= 1; }, waitBoundMs)) << "the check never asked the service";

    // Checking: the sweep runs along the track, and there are no buttons.
    const auto track = StartupPanel::layoutPaint ({ 0.0f, 0.0f, 820.0f, 540.0f }, true).track.toNearestInt();
    const auto sweepSeen = [&]
    {
        for (int x = track.getX(); x < track.getRight(); x += 3)
            if (colourAt (window, { x, track.getCentreY() }, 0xffd92b40u, 40) || colourAt (window, { x, track.getCentreY() }, 0xffff5a6eu, 40))
                return true;

        return false;
    };

    EXPECT_TRUE (waitFor (sweepSeen, waitBoundMs));
    EXPECT_FALSE (colourAt (window, face (buttons.primary), 0xffd92b40u, 30)) << "still checking: no buttons";
    EXPECT_FALSE (logSince (offset).contains ("WINDOW: outer="));

    quitSent = true;
    app.sendSignal (SIGTERM);
    EXPECT_TRUE (app.waitForExit (shutdownBoundMs));
    EXPECT_EQ (app.exitCode(), 0);

    const auto log = logSince (offset);
    EXPECT_TRUE (log.trimEnd().endsWith ("Belvarion encerrado normalmente")) << log;
    EXPECT_LT (givenUpBeforeTheQuit.load(), service.connectionCount())
        << "the check had given every request up before the quit: there was nothing left to cut short";
    EXPECT_FALSE (log.contains ("SHUTDOWN: uma verificacao de rede nao parou em 2 s"))
        << "the interrupt cuts the blocked read short";
    EXPECT_EQ (takenAfterTheStop.load(), 0) << "the quit waited for the check to end by itself, and it asked again";
}

TEST_F (StartupEndToEnd, SelfTestModeSkipsTheStartupWindow)
{
    setEnv ("BELVARION_SELFTEST", "1");

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("SELFTEST: pulando a primeira configuracao"));
    EXPECT_TRUE (startupWindows().empty());
    EXPECT_FALSE (choiceFile().exists());

    app.sendSignal (SIGTERM);
    EXPECT_TRUE (app.waitForExit (shutdownBoundMs));
    EXPECT_EQ (app.exitCode(), 0);
}
