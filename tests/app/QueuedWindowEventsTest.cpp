// A real click that the X library reads off the connection during some other request of the message thread (the
// splash closing at the end of the load, a pointer or focus query) must still reach the button under the pointer.
// The press and release come while the message thread is busy and reads nothing; the request then comes before the
// thread gets back to its event reading, so both events sit read in the library's queue and the connection looks
// empty. Nothing else happens on the screen afterwards, as on a still console, so no later event comes to carry
// them in.

#include "app/QaControlMap.h"
#include "app/QueuedWindowEvents.h"
#include "app/SplashWindow.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <functional>
#include <memory>

using namespace belvarion::test;

namespace
{
    /** A window of its own with one button filling it, where the splash does not cover it. */
    struct ButtonWindow : juce::Component
    {
        ButtonWindow()
        {
            button.onClick = [this] { ++clicks; };
            addAndMakeVisible (button);
            setBounds (120, 120, 240, 140);
            addToDesktop (0);
            setVisible (true);
        }

        ~ButtonWindow() override { removeFromDesktop(); }

        void resized() override { button.setBounds (getLocalBounds()); }

        juce::TextButton button { "Salvar" };
        int clicks = 0;
    };

    struct Request
    {
        const char* what;
        /** Runs on the message thread while the click waits unread on the connection. */
        std::function<void (std::unique_ptr<SplashWindow>&, ButtonWindow&)> make;
    };

    const Request requests[] = {
        { "the splash closing", [] (auto& splash, auto&) { splash.reset(); } },
        { "a pointer button query", [] (auto&, auto&) { juce::ignoreUnused (juce::ComponentPeer::getCurrentModifiersRealtime()); } },
        { "a keyboard focus check", [] (auto&, auto& window) { juce::ignoreUnused (window.getPeer()->isFocused()); } },
    };
}

TEST (QueuedWindowEvents, AClickReadDuringAnotherRequestReachesTheButton)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    // The framework sets up X as in the application: thread-safe, with its own error handlers.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // As the application runs it.
    QueuedWindowEventPump pump;
    pump.start();

    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.what);
        auto splash = std::make_unique<SplashWindow>();
        ButtonWindow window;
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && splash->isShowing(); }, 5000));
        pumpMessages (200);

        // The pointer comes to the button and rests; the window has taken its arrival and repainted.
        const auto centre = window.button.getScreenBounds().getCentre();
        ASSERT_TRUE (RealPointer::moveTo (centre));
        ASSERT_TRUE (pumpUntil ([&] { return window.button.isOver(); }, 3000)) << "the pointer did not reach the button";
        pumpMessages (200);

        // The press and release while the message thread reads nothing; the request before it reads again.
        ASSERT_TRUE (RealPointer::clickHere());
        juce::Thread::sleep (150);
        request.make (splash, window);

        EXPECT_TRUE (pumpUntil ([&] { return window.clicks > 0; }, 1500)) << "the click never reached the button";
        EXPECT_EQ (window.clicks, 1);

        // Away from the button before the next case.
        ASSERT_TRUE (RealPointer::moveTo ({ 5, 5 }));
        pumpMessages (100);
    }
}

// A test that looks at the started program's screen asks it first whether its windows have drawn (SIGUSR2,
// app/QaControlMap.h) and trusts the pixels once it says so: what a window was asked to draw must be on the screen,
// as another client of the server reads it, when the drawing returns, with no message loop run in between.
TEST (QueuedWindowEvents, WhatTheWindowsWereAskedToDrawIsOnTheScreenOnceTheDrawingReturns)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // The framework sets up X as in the application.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    struct PlainWindow : juce::Component
    {
        PlainWindow()
        {
            setOpaque (true);
            setBounds (300, 200, 240, 160);
            addToDesktop (0);
            setVisible (true);
        }

        ~PlainWindow() override { removeFromDesktop(); }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

        juce::Colour colour { 0xff204080u };
    };

    PlainWindow window;
    const auto inside = window.getScreenBounds().reduced (20);
    ASSERT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), inside, window.colour) > 0.95f; }, waitBoundMs))
        << "the window was never drawn";

    // One colour right after the other, no message loop between them: the end of each paint has not been taken when
    // the next is asked for, and holds it back until the drawing takes it.
    for (const auto colour : { juce::Colour (0xffc03020u), juce::Colour (0xff30a040u), juce::Colour (0xffe0d060u) })
    {
        SCOPED_TRACE (colour.toDisplayString (false));
        window.colour = colour;
        window.repaint();
        QueuedWindowEventPump::drawWhatWasAskedNow();
        EXPECT_GT (shareNear (grabScreen(), inside, colour), 0.95f) << "the screen does not show what was drawn";
    }
}

// The same answer tells the count the diagnostic line's "callback_overruns=" prints, as it stands at the question, and
// the worst block load since the previous answer: a test that listened to a stretch asks then rather than waiting for
// the housekeeping's next line.
TEST (QueuedWindowEvents, TheAnswerThatTheWindowsHaveDrawnTellsTheCallbackOverrunsAsTheyStandNow)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    belvarion::test::LogCapture log;
    int overruns = 0;
    using Recorder = belvarion::realtime::BlockTimeRecorder;
    belvarion::realtime::BlockLoad worst;
    int loadsTaken = 0;
    QaControlMap map ([&overruns] { return overruns; }, [&] { ++loadsTaken; return std::exchange (worst, {}); });

    struct Case { int count; float load; uint32_t causes; const char* line; };
    const Case cases[] = {
        { 0, 0.0f, 0, "QA_DIAG: callback_overruns=0 worst_block_load=0.00 worst_block_causes=none" },
        { 3, 0.214f, Recorder::contentChange, "QA_DIAG: callback_overruns=3 worst_block_load=0.21 worst_block_causes=content_change" },
        { 4, 1.5f, Recorder::contentChange | Recorder::interrupted,
          "QA_DIAG: callback_overruns=4 worst_block_load=1.50 worst_block_causes=content_change+interrupted" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        overruns = c.count;
        worst = { c.load, c.causes };
        const int takenBefore = loadsTaken;
        log.clear();
        std::raise (SIGUSR2);
        ASSERT_TRUE (pumpUntil ([&] { return log.all().contains ("QA_DRAWN"); }, waitBoundMs)) << "no answer";
        const auto lines = log.all();
        const auto drawnAt = lines.indexOf ("QA_DRAWN");
        ASSERT_GT (drawnAt, 0) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[drawnAt - 1], juce::String (c.line)) << lines.joinIntoString ("\n");
        EXPECT_EQ (loadsTaken, takenBefore + 1) << "each answer takes the worst load once";
    }
}
