// Touch on the panel canvas (a recording fake engine, the canvas at 2130 × 544 so that screen = photo − (21, 97)):
// snapping onto a clearly nearest control, and touch-and-hold performing a control's second function after 500 ms,
// kept through small moves, cancelled by larger ones, and a short tap acting as an ordinary press.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test::canvas;
namespace cv = belvarion::nord::canvasview;

namespace
{

struct TouchRig
{
    FakeEngine engine;
    Canvas canvas { engine, 0 };

    TouchRig() { canvas.setBounds (0, 0, 2130, 544); }

    static juce::Point<float> screen (float x, float y) { return { x - 21.0f, y - 97.0f }; }

    juce::MouseEvent event (juce::Point<float> p)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &canvas, &canvas,
                                 juce::Time(), p, juce::Time(), 1, false);
    }
};

} // namespace

TEST (PanelCanvasTouch, SnapsOnlyOntoAClearlyNearestControl)
{
    TouchRig rig;
    const auto view = rig.canvas.computeView();

    // Just left of PERC SOFT, far from anything else: moved onto the button.
    const auto near = rig.canvas.resolveTouchPos (TouchRig::screen (662.0f, 182.0f));
    EXPECT_EQ (cv::hitTest (cv::screenToPhoto (view, near)), 25);

    // Midway between PERC SOFT and PERC FAST: neither attracts it.
    const auto between = TouchRig::screen (692.45f, 182.0f);
    EXPECT_EQ (rig.canvas.resolveTouchPos (between), between);

    // A touch on a control stays where it is.
    const auto on = TouchRig::screen (670.0f, 182.0f);
    EXPECT_EQ (rig.canvas.resolveTouchPos (on), on);
}

TEST (PanelCanvasTouch, HoldPerformsTheSecondFunctionAfterHalfASecond)
{
    TouchRig rig;
    const auto rotary = cv::itemPhotoRect (4).getCentre();
    const auto p = TouchRig::screen (rotary.x, rotary.y);

    // A 5-pixel move keeps the hold; at 500 ms the close-mic toggle runs, not the rotary switch.
    ASSERT_TRUE (rig.canvas.beginTouchHold (p, {}));
    EXPECT_EQ (rig.canvas.activeId, 4);
    rig.canvas.mouseDrag (rig.event (p + juce::Point<float> (5.0f, 0.0f)));
    EXPECT_TRUE (rig.canvas.holdPending);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return ! rig.canvas.holdPending; }, 3000));
    EXPECT_EQ (rig.engine.calls, std::vector<std::string> { "mic 1" });
    rig.canvas.mouseUp (rig.event (p));
    EXPECT_EQ (rig.engine.calls.size(), 1u);

    // An 11-pixel move cancels it without any press.
    ASSERT_TRUE (rig.canvas.beginTouchHold (p, {}));
    rig.canvas.mouseDrag (rig.event (p + juce::Point<float> (11.0f, 0.0f)));
    EXPECT_FALSE (rig.canvas.holdPending);
    rig.canvas.mouseUp (rig.event (p));
    belvarion::test::pumpMessages (700);
    EXPECT_EQ (rig.engine.calls.size(), 1u);

    // A short tap is an ordinary press, and the stale hold does not fire after it.
    ASSERT_TRUE (rig.canvas.beginTouchHold (p, {}));
    rig.canvas.mouseUp (rig.event (p));
    EXPECT_EQ (rig.engine.calls.back(), "rotary 10 -1");
    belvarion::test::pumpMessages (700);
    EXPECT_EQ (rig.engine.calls.size(), 2u);

    // Controls without a second function are ordinary presses at once.
    const auto perc = cv::itemPhotoRect (25).getCentre();
    EXPECT_FALSE (rig.canvas.beginTouchHold (TouchRig::screen (perc.x, perc.y), {}));
}
