// The stage-safety dock of the real main window at the three window sizes of the stage trials, while one of the
// program's boxes holds the input: pressed through the window's peer (the way the display's presses reach the
// framework) PANIC and "Soltar notas" act and the box stays open; where another window of the program lies over the
// dock, its floating copy stands in front at the dock's place on the screen, acts the same, and goes with the window.

#include "engine/state/VedizurProcessor.h"
#include "tests/app/RealMainWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** A box of the program holding the input, in a window of its own over `area` of the screen. */
    struct Box : juce::Component
    {
        explicit Box (juce::Rectangle<int> area)
        {
            setBounds (area);
            addToDesktop (0);
            setVisible (true);
            enterModalState (true);
        }

        ~Box() override
        {
            exitModalState (0);
            removeFromDesktop();
        }
    };

    /** Counts the dock's ticks, at each of which the window places it (and its floating copy) again; the program's
        own handler still runs. */
    struct DockTicks
    {
        explicit DockTicks (StageSafetyDock& d) : dock (d), programs (d.onTick)
        {
            dock.onTick = [this]
            {
                ++count;

                if (programs != nullptr)
                    programs();
            };
        }

        ~DockTicks() { dock.onTick = programs; }

        /** Runs the loop until `ticks` more placements have run from now. */
        bool wait (int ticks)
        {
            const int from = count;
            return pumpUntil ([this, from, ticks] { return count >= from + ticks; }, 3000);
        }

        StageSafetyDock& dock;
        std::function<void()> programs;
        int count = 0;
    };

    const juce::String panicLine = "PANIC: botao fixo";
    const juce::String releaseLine = "PANIC: notas soltas pelo botao fixo (Soltar notas)";
}

TEST (MainWindowSafetyDock, ReachableWithABoxOpenAndInFrontOfAWindowOverIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    auto& log = main.rig.log;
    DockTicks ticks (mc.getStageSafetyDock());
    // The presses are handled as they are made; what they posted runs, and the log has both.
    const auto pressesHandled = [&log] (int panics, int releases)
    {
        pumpPending();
        pumpUntil ([&] { return log.count (panicLine) > panics && log.count (releaseLine) > releases; }, 1000);
    };

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        // The dock placed for the new size.
        ASSERT_TRUE (ticks.wait (1));
        auto& dock = mc.getStageSafetyDock();
        ASSERT_TRUE (dock.isShowing());
        const auto dockOnScreen = dock.getScreenBounds();
        ASSERT_TRUE (dock.releaseButton().isVisible()) << "the dock's slot has room for both at every size";

        // A box away from the dock: the dock itself is pressed.
        {
            const auto away = juce::Rectangle<int> (240, 160).withCentre (main.window->getScreenBounds().getCentre())
                                  .withY (dockOnScreen.getBottom() + 40);
            ASSERT_FALSE (away.intersects (dockOnScreen));
            Box box (away);
            // The window has looked at what lies over the dock since the box came (twice, to be sure of it).
            ASSERT_TRUE (ticks.wait (2));
            EXPECT_TRUE (mc.getFloatingSafetyDock() == nullptr || ! mc.getFloatingSafetyDock()->isShowing())
                << "nothing lies over the dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*main.window->getPeer(), dock.panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*main.window->getPeer(), dock.releaseButton().getScreenBounds().getCentre());
            pressesHandled (panics, releases);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (box.isCurrentlyModal()) << "the box stays open";
        }

        // A window over the dock (the plug-in page covers it at 960 x 600): the floating copy stands in front.
        {
            Box cover (dockOnScreen.expanded (60, 40));
            pumpUntil ([&] { return mc.getFloatingSafetyDock() != nullptr && mc.getFloatingSafetyDock()->isShowing(); }, 3000);
            pumpPending();
            auto* floating = mc.getFloatingSafetyDock();
            ASSERT_NE (floating, nullptr);
            ASSERT_TRUE (floating->isShowing());
            EXPECT_EQ (floating->getScreenBounds(), dockOnScreen);
            EXPECT_EQ (floating->dock().getBounds().getWidth(), dock.getWidth()) << "laid out as the window's dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*floating->getPeer(), floating->dock().panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*floating->getPeer(), floating->dock().releaseButton().getScreenBounds().getCentre());
            pressesHandled (panics, releases);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (cover.isCurrentlyModal());
        }

        pumpUntil ([&] { return ! mc.getFloatingSafetyDock()->isShowing(); }, 3000);
        EXPECT_FALSE (mc.getFloatingSafetyDock()->isShowing()) << "gone with the window over the dock";
    }
}
