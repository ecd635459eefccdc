// A real click that the X library reads off the connection during some other request of the message thread (the
// splash closing at the end of the load, a pointer or focus query) must still reach the button under the pointer.
// The press and release come while the message thread is busy and reads nothing; the request then comes before the
// thread gets back to its event reading, so both events sit read in the library's queue and the connection looks
// empty. Nothing else happens on the screen afterwards, as on a still console, so no later event comes to carry
// them in.

#include "app/QueuedWindowEvents.h"
#include "app/SplashWindow.h"
#include "tests/app/RealPointer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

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
