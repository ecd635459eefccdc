// The "Áudio e MIDI" page of the started program on a JACK device, pressed with the real pointer: what the restart
// comes to, the device as it comes and goes while the page stays open, and a server that starts under the open page.

#include "app/AppPaths.h"
#include "app/MainLayout.h"
#include "tests/app/JackEndToEndFixture.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/ScreenGrab.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/look/DeviceInfoBar.h"

#include <csignal>

using namespace belvarion::test;

namespace jackEndToEnd
{

namespace
{
    /** The audio page's device boxes as the started program reports them: the driver, the output and the rate, each
        empty while its box is not on screen. */
    struct DeviceBoxes
    {
        juce::String driver, output, rate;

        juce::String toString() const { return "driver=\"" + driver + "\" output=\"" + output + "\" rate=\"" + rate + "\""; }
    };

    /** Asks until the boxes are as `wanted` says (within the suite's bound); false on time-out, with what was shown
        last in `seen`. */
    bool waitForDeviceBoxes (ControlsOnScreen& controls, const std::function<bool (const DeviceBoxes&)>& wanted, DeviceBoxes& seen)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

        do
        {
            DeviceBoxes boxes;

            for (const auto& c : controls.now())
            {
                if (c.id == "audioDriver")
                    boxes.driver = c.text;
                else if (c.id == "audioOutput")
                    boxes.output = c.text;
                else if (c.id == "audioRate")
                    boxes.rate = c.text;
            }

            seen = boxes;

            if (wanted (boxes))
                return true;

            juce::Thread::sleep (ControlsOnScreen::pollMs);
        }
        while (juce::Time::getMillisecondCounter() < end);

        return false;
    }

    /** The program's last "WINDOW: outer=…" line. */
    juce::String windowLineOf (const juce::StringArray& lines)
    {
        juce::String windowLine;

        for (auto& line : lines)
            if (line.startsWith ("WINDOW: outer="))
                windowLine = line;

        return windowLine;
    }

    /** Where the started program's audio page puts its status chip and the hint beside the restart button, on the
        screen, for the window's logical size; `wide` when the page shows its three cards (the rate box in sight:
        the 960 x 600 window scrolls it out of view). */
    struct AudioPageOnScreen
    {
        juce::Rectangle<int> hint, chip;
        bool wide = false;
    };

    AudioPageOnScreen audioPageOnScreen (const juce::StringArray& lines, const juce::String& size)
    {
        const auto main = scaledContentOnScreen (windowLineOf (lines), size);
        const int W = main.logicalWidth, H = main.logicalHeight;
        const int pw = std::min (std::max (W, 360) - 40, 1320), ph = std::min (std::max (H, 392) - 32, 780);
        const int px = (W - pw) / 2, py = (H - ph) / 2, footerTop = py + ph - 68;
        return { main.toScreen ({ px + 24, footerTop + 14, pw - 180 - 176 - 16, 40 }),
                 main.toScreen ({ px + pw - 60 - 184, py + 26, 168, 32 }),
                 W >= belvarion::audiopage::AudioSettingsHolder::wideLayoutWidth };
    }

    /** Where the main window's header shows the audio device, on the screen, in the window of a first start (the
        built-in engine's console docked): on the rail's windows the status pill and the value of the "SAÍDA DE
        ÁUDIO" cell, on the compact window the device bar with its audio chip. */
    struct HeaderOnScreen
    {
        bool rail = false;
        juce::Rectangle<int> pill, outputValue, bar;
    };

    HeaderOnScreen headerOnScreen (const juce::StringArray& lines, const juce::String& size)
    {
        const auto main = scaledContentOnScreen (windowLineOf (lines), size);
        belvarion::mainlayout::LayoutInput in;
        in.width = main.logicalWidth;
        in.height = main.logicalHeight;
        in.onlyInstrument = true;
        in.editorDocked = true;
        in.dockedEditorIsLayerEngine = true;
        const auto l = belvarion::mainlayout::computeMainLayout (in);
        const auto bar = l[belvarion::mainlayout::Control::deviceInfoBar].bounds.value_or (juce::Rectangle<int>());
        const auto block = DeviceInfoBar::statusBlockArea (bar.toFloat());
        const float w = block.getWidth();
        const auto value = juce::Rectangle<float> (block.getX() + 0.37f * w + 36.0f, block.getCentreY(), 0.37f * w - 40.0f, 13.0f);
        return { l.desktopRail, main.toScreen (l.statusArea), main.toScreen (value.toNearestInt()), main.toScreen (bar) };
    }

    /** What the header says of the audio on the screen: 1 when a device runs (the green pill and the output named in
        light type; the audio chip's dot lit on the compact window), 0 when there is none (the amber pill and a muted
        cell; an unlit dot), -1 for anything between. */
    int headerSaysAudio (const juce::Image& screen, const HeaderOnScreen& h)
    {
        if (h.rail)
        {
            const float green = shareNear (screen, h.pill, juce::Colour (0xff3ddc84u), 40);
            const float amber = shareNear (screen, h.pill, juce::Colour (0xfff4b73bu), 40);
            const float named = shareNear (screen, h.outputValue, juce::Colour (0xfff5f3f4u), 40);
            return green > 0.005f && amber == 0.0f && named > 0.01f ? 1 : amber > 0.005f && green == 0.0f && named == 0.0f ? 0 : -1;
        }

        return shareNear (screen, h.bar, juce::Colour (0xff5fd08au), 24) > 0.001f ? 1 : 0;
    }

    /** The boxes show the server's output on its driver, with its rate where the page holds it in sight. */
    std::function<bool (const DeviceBoxes&)> showsTheServer (bool rateInSight)
    {
        return [rateInSight] (const DeviceBoxes& b)
        { return b.driver == "JACK" && b.output == "system" && (! rateInSight || b.rate == "48000 Hz"); };
    }

    /** Starts the program at a QA window size as a first start: no audio setup of an earlier run. */
    void startFirstTime (ChildRunner& app, const char* size, juce::StringArray& lines)
    {
        {
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());

            for (const auto* key : { "audioSetup", "audioSetupGood", "audioSetupPending", "audioSetupHealthy", "bufferSize", "sampleRate" })
                store.removeValue (key);

            ASSERT_TRUE (store.save());
        }

        setEnv ("BELVARION_QA_WINDOW", size);
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
        ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
        setEnv ("BELVARION_QA_WINDOW", {});
    }

    /** At each window size in turn, a first start with no server running: the program started at that size with its
        controls on screen is handed to `atSize`; the page it left open is closed with "Concluir", the program
        quit, and the server stopped. */
    void atEachSizeFromAFirstStart (const std::function<void (const char* size, juce::StringArray& lines, ControlsOnScreen&)>& atSize,
                                    const std::function<void()>& stopServer)
    {
        for (const auto* size : { "1920x1080", "1280x720", "960x600" })
        {
            SCOPED_TRACE (size);
            ChildRunner app;
            juce::StringArray lines;
            startFirstTime (app, size, lines);
            ASSERT_FALSE (::testing::Test::HasFatalFailure());
            ControlsOnScreen controls (app, &lines);
            ASSERT_TRUE (controls.waitFor ("close", {}, startTimeoutMs).has_value());

            atSize (size, lines, controls);
            ASSERT_FALSE (::testing::Test::HasFatalFailure());

            ASSERT_TRUE (controls.click ("Concluir"));
            app.sendSignal (SIGTERM);
            ASSERT_TRUE (app.waitForExit (15000));
            EXPECT_TRUE (app.exitedNormally());
            stopServer();
        }
    }
}

// The audio page covers the window: what the restart came to is said on it. With no server, the restart says why
// nothing opened, beside its button and in the chip; once a server runs, the restart opens its output. The page
// shows what the device manager holds all along, as it comes and goes while the page stays open: on a first start
// with nothing offered, the driver the device manager names (not an empty box); the server's "system" output and its
// rate once the restart opens it; no device once the server goes away; and "system" with its rate again once the
// server is back and the device watch opens it. The rate shows where the page's first card holds it (the 960 x 600
// window scrolls it out of view).
TEST_F (JackEndToEnd, OnTheAudioPageTheRestartSaysWhyNothingOpenedAndOpensAServerStartedLater)
{
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    stopServer();
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", {});
    const auto failure = juce::String::fromUTF8 ("A interface não foi reaberta. Confira a conexão e a saída escolhida.");
    const auto restartText = juce::String::fromUTF8 ("↻ Reiniciar áudio");
    const juce::Colour amber (0xffffb648u), green (0xff3ddc84u);

    atEachSizeFromAFirstStart ([&] (const char* size, juce::StringArray& lines, ControlsOnScreen& controls)
    {
        const auto page = audioPageOnScreen (lines, size);
        const auto hint = page.hint, chip = page.chip;
        const bool rateOnScreen = page.wide;

        ASSERT_TRUE (controls.click ({}, "headerNav"));
        const auto restart = controls.waitFor (restartText);
        ASSERT_TRUE (restart.has_value()) << lines.joinIntoString ("\n");
        EXPECT_LE (hint.getRight(), restart->bounds.getX()) << "the hint stands left of " << restart->bounds.toString();
        EXPECT_EQ (shareNear (grabScreen(), hint, amber, 40), 0.0f) << "no failure yet";

        // Nothing is offered: the driver box names the driver the device manager lists through, as the page's
        // dialog line does, with no device under it.
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DIALOG type=")) << lines.joinIntoString ("\n");
        juce::String dialogDriver;

        for (auto& line : lines)
            if (line.startsWith ("AUDIO_DIALOG type=") && dialogDriver.isEmpty())
                dialogDriver = line.fromFirstOccurrenceOf ("type=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

        ASSERT_TRUE (dialogDriver.isNotEmpty()) << lines.joinIntoString ("\n");
        DeviceBoxes boxes;
        EXPECT_TRUE (waitForDeviceBoxes (controls, [&] (const DeviceBoxes& b)
                                         { return b.driver == dialogDriver && b.output.isNotEmpty() && b.output != "system" && b.rate.isEmpty(); },
                                         boxes))
            << boxes.toString() << ", the device manager's driver " << dialogDriver;
        keepScreenAs ("audio-page-nothing-offered-" + juce::String (size));

        // Nothing to open: the failure is on the page.
        ASSERT_TRUE (RealPointer::click (restart->bounds.getCentre()));
        ASSERT_TRUE (controls.waitForLine ("AUDIO_RESTART failed: " + failure)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), hint, amber, 40) > 0.004f; }, 5000))
            << "the failure is not drawn in " << hint.toString();
        keepScreenAs ("audio-page-restart-failed-" + juce::String (size));

        // A server now: the restart opens its output, and the failure leaves the page.
        startServer();
        ASSERT_TRUE (controls.waitFor (restartText).has_value()) << "the restart button is back";
        ASSERT_TRUE (RealPointer::click (restart->bounds.getCentre()));
        ASSERT_TRUE (controls.waitForLine ("AUDIO_RESTART ready: system")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (pumpUntil ([&]
        {
            const auto screen = grabScreen();
            return shareNear (screen, hint, amber, 40) == 0.0f && shareNear (screen, chip, green, 40) > 0.01f;
        }, 5000)) << "the failure stayed, or the chip is not green";
        EXPECT_TRUE (waitForDeviceBoxes (controls, showsTheServer (rateOnScreen), boxes)) << boxes.toString();
        keepScreenAs ("audio-page-restart-ready-" + juce::String (size));
        {
            JackOutputRecorder recorder;
            EXPECT_TRUE (recorder.connect ("Belvarion", 15000)) << "the program's outputs did not show on the server";
        }

        // The server goes away under the open page: the page shows no device, and the chip no audio.
        stopServer();
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DEVICE_LOST type=\"JACK\" device=\"system\"")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForDeviceBoxes (controls, [] (const DeviceBoxes& b)
                                         { return b.driver == "JACK" && b.output.isNotEmpty() && b.output != "system" && b.rate.isEmpty(); },
                                         boxes))
            << "the page still shows the device that went away: " << boxes.toString();
        EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), chip, amber, 40) > 0.01f; }, waitBoundMs)) << "the chip is not amber";
        keepScreenAs ("audio-page-server-gone-" + juce::String (size));

        // It comes back: the device watch opens it again, and the page shows it with its rate.
        startServer();
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DEVICE_REOPENED type=\"JACK\" device=\"system\"")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (waitForDeviceBoxes (controls, showsTheServer (rateOnScreen), boxes)) << boxes.toString();
        EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), chip, green, 40) > 0.01f; }, waitBoundMs)) << "the chip is not green";
        keepScreenAs ("audio-page-server-back-" + juce::String (size));
    }, [this] { stopServer(); });
}

// A server started while the audio page is open is only offered there, nothing is switched under the player's hand:
// the page says that an output is there and that the restart opens it, while nothing plays and the header still
// says there is no audio. Closing the page with "Concluir" opens it as the device watch opens one with the page
// never open: the program's ports come on the server and feed the playback, the header leaves "Sem áudio", and the
// page opened again shows the server's device.
TEST_F (JackEndToEnd, AServerStartedWhileTheAudioPageIsOpenIsOfferedThereAndOpenedWhenThePageCloses)
{
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    stopServer();
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", {});
    const juce::Colour amber (0xffffb648u), green (0xff3ddc84u);

    atEachSizeFromAFirstStart ([&] (const char* size, juce::StringArray& lines, ControlsOnScreen& controls)
    {
        const auto page = audioPageOnScreen (lines, size);
        const auto header = headerOnScreen (lines, size);
        EXPECT_TRUE (pumpUntil ([&] { return headerSaysAudio (grabScreen(), header) == 0; }, waitBoundMs)) << "no device, yet";

        ASSERT_TRUE (controls.click ({}, "headerNav"));
        ASSERT_TRUE (controls.waitFor ("Concluir").has_value()) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.waitForLine ("AUDIO_DIALOG type=")) << lines.joinIntoString ("\n");
        EXPECT_EQ (shareNear (grabScreen(), page.hint, amber, 40), 0.0f) << "nothing offered, nothing failed";

        // The server starts under the open page: the watch finds it, and the page offers it.
        startServer();
        EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), page.hint, amber, 40) > 0.004f; }, waitBoundMs))
            << "the offer is not drawn in " << page.hint.toString();
        keepScreenAs ("audio-page-server-offered-" + juce::String (size));
        EXPECT_FALSE (contains (lines, "AUDIO_AUTORECONNECT")) << "opened under the player's hand: " << lines.joinIntoString ("\n");

        // "Concluir": the output opens, on the server, feeding the playback.
        ASSERT_TRUE (controls.click ("Concluir"));
        ASSERT_TRUE (controls.waitForLine ("AUDIO_AUTORECONNECT output=\"system\" ok")) << lines.joinIntoString ("\n");
        {
            JackOutputRecorder recorder;
            ASSERT_TRUE (recorder.connect ("Belvarion", waitBoundMs)) << "the program's outputs did not show on the server";
            const auto since = JackOutputRecorder::now();
            EXPECT_TRUE (pumpUntil ([&] { return recorder.blocksSince (since); }, waitBoundMs)) << "no block came from the program";
        }
        expectProgramFeedsThePlayback();
        EXPECT_TRUE (pumpUntil ([&] { return headerSaysAudio (grabScreen(), header) == 1; }, waitBoundMs))
            << "the header still says there is no audio";
        keepScreenAs ("audio-page-closed-server-open-" + juce::String (size));

        // Opened again, the page shows the server's device, and its chip that audio is ready.
        ASSERT_TRUE (controls.click ({}, "headerNav"));
        DeviceBoxes boxes;
        EXPECT_TRUE (waitForDeviceBoxes (controls, showsTheServer (page.wide), boxes)) << boxes.toString();
        EXPECT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), page.chip, green, 40) > 0.01f; }, waitBoundMs)) << "the chip is not green";
        EXPECT_EQ (shareNear (grabScreen(), page.hint, amber, 40), 0.0f) << "an offer or a failure stayed";
        keepScreenAs ("audio-page-reopened-server-open-" + juce::String (size));
    }, [this] { stopServer(); });
}

} // namespace jackEndToEnd
