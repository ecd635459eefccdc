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

    const juce::String panicLine = "PANIC: botao fixo";
    const juce::String releaseLine = "PANIC: notas soltas pelo botao fixo (Soltar notas)";
}

TEST (MainWindowSafetyDock, ReachableWithABoxOpenAndInFrontOfAWindowOverIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    auto& log = main.rig.log;

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        pumpMessages (150);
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
            pumpMessages (300);
            EXPECT_TRUE (mc.getFloatingSafetyDock() == nullptr || ! mc.getFloatingSafetyDock()->isShowing())
                << "nothing lies over the dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*main.window->getPeer(), dock.panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*main.window->getPeer(), dock.releaseButton().getScreenBounds().getCentre());
            pumpMessages (30);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (box.isCurrentlyModal()) << "the box stays open";
        }

        // A window over the dock (the plug-in page covers it at 960 x 600): the floating copy stands in front.
        {
            Box cover (dockOnScreen.expanded (60, 40));
            pumpMessages (300);
            auto* floating = mc.getFloatingSafetyDock();
            ASSERT_NE (floating, nullptr);
            ASSERT_TRUE (floating->isShowing());
            EXPECT_EQ (floating->getScreenBounds(), dockOnScreen);
            EXPECT_EQ (floating->dock().getBounds().getWidth(), dock.getWidth()) << "laid out as the window's dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*floating->getPeer(), floating->dock().panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*floating->getPeer(), floating->dock().releaseButton().getScreenBounds().getCentre());
            pumpMessages (30);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (cover.isCurrentlyModal());
        }

        pumpMessages (300);
        EXPECT_FALSE (mc.getFloatingSafetyDock()->isShowing()) << "gone with the window over the dock";
    }
}
