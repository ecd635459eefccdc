// The stage-safety docks while one of the program's boxes holds the input: a press on PANIC or "Soltar notas" acts
// once (the box stays open), an ordinary press acts once as well, and a press that lands on the box is the box's.
// The presses go in through the window's peer, the way the display's events reach the framework. The floating copy
// of the dock stands at the place and scale it is given, is raised again when a window opened since, and acts over a
// box as well.

#include "scenes/FloatingSafetyDock.h"
#include "scenes/StageSafetyDock.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using belvarion::test::pumpMessages;

namespace
{
    /** A press and release of the left button at a screen point, through the peer of the window holding `c`. */
    void pressAt (juce::Component& c, juce::Point<int> screen)
    {
        auto* peer = c.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto local = peer->globalToLocal (screen.toFloat());
        const auto now = juce::Time::currentTimeMillis();
        using juce::ModifierKeys;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local,
                                ModifierKeys (ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, {}, 0.0f, 0.0f, now + 2);
        pumpMessages (20);
    }

    juce::Point<int> centreOnScreen (juce::Component& c) { return c.getScreenBounds().getCentre(); }

    /** A box of the program that holds the input, in a window of its own away from the dock. */
    struct ModalBox : juce::Component
    {
        ModalBox()
        {
            setBounds (600, 400, 200, 120);
            addToDesktop (0);
            setVisible (true);
            enterModalState (true);
            pumpMessages (20);
        }

        ~ModalBox() override
        {
            exitModalState (0);
            removeFromDesktop();
        }

        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };

    struct Counts
    {
        int panics = 0, releases = 0;
    };

    void count (StageSafetyDock& dock, Counts& counts)
    {
        dock.onPanic = [&counts] { ++counts.panics; };
        dock.onReleaseNotes = [&counts] { ++counts.releases; };
    }
}

TEST (StageSafetyDockModal, ItsButtonsActOnceWhetherOrNotABoxHoldsTheInput)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    StageSafetyDock dock;
    dock.setBounds (100, 100, 150, 90);   // PANIC above "Soltar notas"
    dock.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    dock.setVisible (true);
    pumpMessages (50);
    Counts counts;
    count (dock, counts);

    struct Case { const char* name; bool boxOpen; bool panic; Counts expected; };
    const Case cases[] = {
        { "PANIC, nothing open", false, true, { 1, 0 } },
        { "Soltar notas, nothing open", false, false, { 0, 1 } },
        { "PANIC with a box open", true, true, { 1, 0 } },
        { "Soltar notas with a box open", true, false, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        counts = {};
        std::unique_ptr<ModalBox> box;

        if (c.boxOpen)
            box = std::make_unique<ModalBox>();

        ASSERT_EQ (dock.panicButton().isCurrentlyBlockedByAnotherModalComponent(), c.boxOpen);
        pressAt (dock, centreOnScreen (c.panic ? dock.panicButton() : dock.releaseButton()));
        EXPECT_EQ (counts.panics, c.expected.panics);
        EXPECT_EQ (counts.releases, c.expected.releases);

        if (box != nullptr)
        {
            EXPECT_TRUE (box->isCurrentlyModal()) << "the box stays open";
            pressAt (*box, centreOnScreen (*box));
            EXPECT_EQ (box->presses, 1) << "a press on the box is the box's";
            EXPECT_EQ (counts.panics, c.expected.panics);
            EXPECT_EQ (counts.releases, c.expected.releases);
        }
    }

    dock.removeFromDesktop();
}

TEST (StageSafetyDockModal, TheFloatingCopyStandsWhereItIsToldAtTheScaleAndActsOverABox)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::Component owner;
    owner.setBounds (50, 50, 300, 200);
    owner.addToDesktop (0);
    owner.setVisible (true);

    FloatingSafetyDock floating (owner);
    Counts counts;
    floating.onPanic = [&counts] { ++counts.panics; };
    floating.onReleaseNotes = [&counts] { ++counts.releases; };
    int raised = 0;
    floating.raiseNativeWindow = [&raised] (void*) { ++raised; };

    // A 190 x 34 dock of the main window drawn at 1.5: 285 x 51 on the screen, laid out as the main window's.
    floating.showAt ({ 700, 60, 285, 51 }, { 190, 34 }, 1.5f);
    pumpMessages (30);
    ASSERT_TRUE (floating.isShowing());
    EXPECT_EQ (floating.getScreenBounds(), juce::Rectangle<int> (700, 60, 285, 51));
    EXPECT_EQ (floating.dock().getBounds(), juce::Rectangle<int> (0, 0, 190, 34));
    EXPECT_TRUE (floating.dock().releaseButton().isVisible()) << "side by side, as in the main window";
    EXPECT_EQ (raised, 1);

    // Placed again with nothing new on the display: not raised again; a window opened since: raised.
    floating.showAt ({ 700, 60, 285, 51 }, { 190, 34 }, 1.5f);
    EXPECT_EQ (raised, 1);

    {
        ModalBox box;
        floating.showAt ({ 700, 60, 285, 51 }, { 190, 34 }, 1.5f);
        EXPECT_EQ (raised, 2) << "a box opened since";

        pressAt (floating, centreOnScreen (floating.dock().panicButton()));
        pumpMessages (30);
        EXPECT_EQ (counts.panics, 1);
        EXPECT_TRUE (box.isCurrentlyModal());

        pressAt (floating, centreOnScreen (floating.dock().releaseButton()));
        EXPECT_EQ (counts.releases, 1);
    }

    floating.hide();
    pumpMessages (20);
    EXPECT_FALSE (floating.isShowing());
    EXPECT_FALSE (floating.isOnDesktop());
    owner.removeFromDesktop();
}
