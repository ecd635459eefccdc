// Boxes over boxes over the main window, each in a window of its own: whatever brings the framework's modal windows
// back to the front (a window behind them getting the keys, a press on the box under the one that holds the input),
// the display goes on drawing the newest box in front, so the player sees the box that takes the presses.

#include "app/NativeWindowRaise.h"
#include "tests/app/RealMainWindow.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <memory>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** A box holding the input in a window of its own, in one colour. */
    struct ColourBox : juce::Component
    {
        ColourBox (juce::Rectangle<int> area, juce::Colour c) : colour (c)
        {
            setBounds (area);
            addToDesktop (0);
            setVisible (true);
            enterModalState (true);
        }

        ~ColourBox() override
        {
            exitModalState (0);
            removeFromDesktop();
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }

        juce::Colour colour;
    };

    void* handleOf (juce::Component& c) { return c.getPeer()->getNativeHandle(); }

    const juce::Colour colours[] = { juce::Colour (0xff2a6040u), juce::Colour (0xff60402au), juce::Colour (0xff2a4060u) };
}

TEST (ModalWindowOrder, TheBoxHoldingTheInputStaysInFrontOfTheBoxesItWasOpenedOver)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;

    enum class Trigger { windowBehindGetsTheKeys, pressOnTheBoxBehind };
    struct Case { const char* name; int boxes; Trigger trigger; };
    const Case cases[] = {
        { "two boxes, the one behind gets the keys", 2, Trigger::windowBehindGetsTheKeys },
        { "two boxes, a press on the one behind", 2, Trigger::pressOnTheBoxBehind },
        { "three boxes, the one behind gets the keys", 3, Trigger::windowBehindGetsTheKeys },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::unique_ptr<ColourBox>> boxes;
        // Each opened over the one before, all over one point of the screen.
        for (int i = 0; i < c.boxes; ++i)
            boxes.push_back (std::make_unique<ColourBox> (juce::Rectangle<int> (400 - 40 * i, 300 - 30 * i).withCentre (main.window->getScreenBounds().getCentre()),
                                                          colours[i]));

        auto& newest = *boxes.back();
        const auto at = main.window->getScreenBounds().getCentre();
        const auto newestShows = [&] { return shareNear (grabScreen(), juce::Rectangle<int> (5, 5).withCentre (at), newest.colour) > 0.9f; };
        // The keys taken by each new box reach the one under it late, which brings the boxes back to the front too.
        ASSERT_TRUE (pumpUntil (newestShows, waitBoundMs)) << "the newest box never showed";

        // What the framework does when a window behind the boxes gets the keys or a press: the modal windows brought
        // back to the front, which on this display stacks each older box over the newer.
        if (c.trigger == Trigger::windowBehindGetsTheKeys)
            boxes.front()->getPeer()->handleFocusGain();
        else
            pressThroughPeer (*boxes.front()->getPeer(), boxes.front()->getScreenBounds().getTopLeft() + juce::Point<int> (4, 4));

        const auto newestInFront = [&]
        {
            std::vector<void*> older;

            for (size_t i = 0; i + 1 < boxes.size(); ++i)
                older.push_back (handleOf (*boxes[i]));

            for (const bool above : belvarionStackedAbove (handleOf (newest), older))
                if (above)
                    return false;

            return true;
        };

        EXPECT_TRUE (pumpUntil ([&] { return newestInFront() && newestShows(); }, waitBoundMs))
            << "the box holding the input stays hidden behind a box it was opened over";
        EXPECT_TRUE (newest.isCurrentlyModal());
    }
}
