// The canvas's placement of the instrument and its pure rules: one and two rows, screen-to-photo mapping with the
// gaps and the keyboard squeeze, the heads-up fade, note names, the knob step carry and the cycles of the panel.

#include "ui/nordpanel/PanelCanvasView.h"

#include <gtest/gtest.h>

namespace cv = belvarion::nord::canvasview;

TEST (PanelCanvasView, OneRowMapsThePhotoCornersOntoTheComponent)
{
    const auto view = cv::computeView ({ 0.0f, 0.0f, 2130.0f, 544.0f }, {});
    EXPECT_FALSE (view.twoRow);
    EXPECT_EQ (view.upper, juce::Rectangle<float> (0.0f, 0.0f, 2130.0f, 544.0f));
    EXPECT_FLOAT_EQ (view.keysTop, 253.0f);

    const auto topLeft = cv::screenToPhoto (view, { 0.0f, 0.0f });
    const auto bottomRight = cv::screenToPhoto (view, { 2130.0f, 544.0f });
    EXPECT_FLOAT_EQ (topLeft.x, 21.0f);
    EXPECT_FLOAT_EQ (topLeft.y, 97.0f);
    EXPECT_FLOAT_EQ (bottomRight.x, 2151.0f);
    EXPECT_FLOAT_EQ (bottomRight.y, 641.0f);

    // A wide window letterboxes horizontally and the mapping follows the centred instrument.
    const auto wide = cv::computeView ({ 0.0f, 0.0f, 3000.0f, 544.0f }, {});
    EXPECT_FLOAT_EQ (wide.upper.getX(), 435.0f);
    EXPECT_FLOAT_EQ (cv::screenToPhoto (wide, { 435.0f, 0.0f }).x, 21.0f);

    // Nothing to place: the default view, and every point maps to (0, 0).
    const auto empty = cv::computeView ({ 0.0f, 0.0f, 0.0f, 300.0f }, {});
    EXPECT_TRUE (empty.upper.isEmpty());
    EXPECT_EQ (cv::screenToPhoto (empty, { 10.0f, 10.0f }), juce::Point<float>());
}

TEST (PanelCanvasView, TwoRowsSplitThePanelAndSqueezeTheKeyboard)
{
    cv::ViewInputs in;
    in.twoRowAllowed = true;
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 1400.0f, 900.0f);
    const auto view = cv::computeView (bounds, in);
    ASSERT_TRUE (view.twoRow);
    EXPECT_GE (view.keysScaleY, 0.71f); // 0.72 of the natural height, snapped to whole pixels
    EXPECT_LE (view.keysScaleY, 1.0f);
    EXPECT_FALSE (view.upperClip.isEmpty());
    EXPECT_FALSE (view.lowerClip.isEmpty());
    EXPECT_LE (view.upperClip.getBottom(), view.lowerClip.getY() + 1.0f);

    // Photo x 405 of the upper strip and photo x 1117.8 of the lower strip land on the same left edge.
    const float ku = view.upper.getWidth() / 2130.0f, kl = view.lower.getWidth() / 2130.0f;
    EXPECT_NEAR (view.upper.getX() + (405.0f - 21.0f) * ku, view.lower.getX() + (1117.8f - 21.0f) * kl, 1.0f);

    // Inside each strip a point maps through that strip; the gap between the strips and the left margin hit nothing.
    const auto inUpper = cv::screenToPhoto (view, view.upperClip.getCentre());
    EXPECT_GT (inUpper.x, 402.0f);
    EXPECT_LT (inUpper.x, 1116.0f);
    const auto inLower = cv::screenToPhoto (view, view.lowerClip.getCentre());
    EXPECT_GT (inLower.x, 1114.0f);
    EXPECT_LT (inLower.x, 1844.0f);

    const juce::Point<float> nowhere (-1000000.0f, -1000000.0f);
    EXPECT_EQ (cv::screenToPhoto (view, { 2.0f, view.upperClip.getCentreY() }), nowhere);
    if (view.lowerClip.getY() - view.upperClip.getBottom() > 2.0f)
        EXPECT_EQ (cv::screenToPhoto (view, { view.upperClip.getCentreX(), view.upperClip.getBottom() + 1.0f }), nowhere);

    // Below keysTop the keyboard band maps through the full width with the squeeze undone: the bottom of the
    // component reaches photo y 350 + 267 × (kh / o) / scaleY = 617.
    const auto bottom = cv::screenToPhoto (view, { 700.0f, 900.0f - 0.001f });
    EXPECT_NEAR (bottom.y, 617.0f, 0.5f);
    EXPECT_NEAR (cv::screenToPhoto (view, { 700.0f, view.keysTop }).y, 350.0f, 0.01f);

    // A key's screen rectangle is squeezed the same way, and maps back onto the key.
    const auto keyRect = cv::controlScreenRect (view, belvarion::nord::faithful::keyboardId);
    EXPECT_NEAR (keyRect.getBottom(), view.keysTop + (603.0f - 350.0f) * 1400.0f / 2130.0f * view.keysScaleY, 0.5f);
}

TEST (PanelCanvasView, TwoRowsOnlyWhenTheStripsGrowBy15Percent)
{
    cv::ViewInputs in;
    in.twoRowAllowed = true;

    // Wide and low: stacking would make the strips smaller than the one-row panel.
    const auto low = cv::computeView ({ 0.0f, 0.0f, 2000.0f, 600.0f }, in);
    EXPECT_FALSE (low.twoRow);
    EXPECT_FLOAT_EQ (low.upper.getWidth(), 2000.0f);

    // Narrow and tall: the strips are far larger than the letterboxed one-row panel.
    EXPECT_TRUE (cv::computeView ({ 0.0f, 0.0f, 600.0f, 1200.0f }, in).twoRow);
}

TEST (PanelCanvasView, HudAlphaHoldsThenFades)
{
    const std::pair<double, float> cases[] = { { 0.0, 1.0f }, { 1099.0, 1.0f }, { 1250.0, 0.5f }, { 1400.0, 0.0f }, { 5000.0, 0.0f } };

    for (const auto& [ms, alpha] : cases)
        EXPECT_NEAR (cv::hudAlphaAt (ms), alpha, 1.0e-5f) << ms;
}

TEST (PanelCanvasView, NoteNamesClampTheNote)
{
    EXPECT_EQ (cv::noteName (60), "C4");
    EXPECT_EQ (cv::noteName (21), "A0");
    EXPECT_EQ (cv::noteName (-3), "C-1");
    EXPECT_EQ (cv::noteName (200), "G9");
}

TEST (PanelCanvasView, KnobStepsCarryTheirFractionAcrossTurns)
{
    // Six wheel notches of 0.635 units: 0, 1, 0, 1, 1, 0 steps and 0.81 left over.
    float remainder = 0.0f;
    const int expected[] = { 0, 1, 0, 1, 1, 0 };

    for (int e : expected)
        EXPECT_EQ (cv::stepsFromDelta (0.005f, remainder), e);

    EXPECT_NEAR (remainder, 0.81f, 1.0e-4f);

    // Backwards motion truncates toward zero: -0.508 + 0.3 stays a fraction.
    remainder = 0.3f;
    EXPECT_EQ (cv::stepsFromDelta (-0.004f, remainder), 0);
    EXPECT_NEAR (remainder, -0.208f, 1.0e-4f);
}

TEST (PanelCanvasView, VibratoCyclesFollowTheOrganModel)
{
    struct Case { int model; bool on; int mode; int direction; bool nextOn; int nextMode; };
    const Case cases[] = {
        { 1, false, 0, +1, true, 0 },  // VOX: off -> V1
        { 1, true, 0, +1, true, 2 },   // V1 -> V2
        { 1, true, 4, +1, false, 4 },  // V3 -> off
        { 1, false, 0, -1, true, 4 },  // right click from off -> V3
        { 2, true, 5, +1, false, 5 },  // FARFISA shown at C3 counts as C2 and steps to off
        { 0, true, 5, +1, false, 5 },  // B3: C3 -> off
        { 0, false, 2, +1, true, 0 },  // B3: off -> V1
    };

    for (const auto& c : cases)
    {
        const auto next = cv::vibCycle (c.model, c.on, c.mode, c.direction);
        EXPECT_EQ (next.on, c.nextOn) << c.model << " " << c.mode;
        if (c.nextOn)
            EXPECT_EQ (next.mode, c.nextMode) << c.model << " " << c.mode;
    }
}

TEST (PanelCanvasView, EffectCyclesRunInPanelOrder)
{
    // familyRow over every family and the unset type.
    const std::pair<int, int> rows[] = { { 2, 2 }, { 4, 0 }, { 6, 1 }, { 8, 3 }, { 0, 4 }, { -1, 4 }, { 10, 5 }, { 12, -1 } };
    for (const auto& [type, row] : rows)
        EXPECT_EQ (cv::familyRow (type), row) << type;

    // AMP TIPO: 5 -> 7 -> 3 -> 8 -> 1 -> 9 -> 5, and an amp that is off starts at 5.
    int type = 5;
    for (int expected : { 7, 3, 8, 1, 9, 5 })
        EXPECT_EQ (type = cv::nextAmpType (true, type), expected);
    EXPECT_EQ (cv::nextAmpType (false, 8), 5);

    // DELAY EFFECT: none -> chorus -> flam -> vibe -> space -> ensemble -> none, variation cleared.
    int fx = 0;
    for (int code : { 3, 4, 2, 5, 1, 0 })
        EXPECT_EQ (fx = cv::nextDelayEffect (fx + 1), code * 2);
}
