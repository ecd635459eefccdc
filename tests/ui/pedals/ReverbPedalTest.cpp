// The reverb pedal on fake hooks, without a screen: its two layouts, what lies under a point, the knob texts, every
// gesture (buttons, drag, Shift-drag, wheel, double click, switches, moving the body), the 1.4 s value display and
// the refresh from the owner's snapshot.

#include "ui/pedals/SolmeaReverbPedal.h"
#include "tests/ui/pedals/PedalTestSupport.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <vector>

using belvarion::test::utf8;
using namespace belvarion::test::pedals;

namespace
{
    /** A pedal with every hook recording what it is told. */
    struct ReverbRig
    {
        // Leaves getState empty, so timerCallback() has no engine state to bring in and the state
        // shown is what the gestures made of it. Tests that need an engine assign getState
        // themselves.
        explicit ReverbRig (int w = 300, int h = 500)
        {
            pedal.setSize (w, h);
            // The pedal reads its time through a function that points back at this rig's clock, so
            // a test ages the value display by adding to clock.now. The rig must stay where it was
            // built, since the hooks below capture its address too.
            pedal.clock = clock.source();
            pedal.onMachineChanged = [this] (int m) { machines.push_back (m); };
            pedal.onKnobChanged = [this] (int k, float v) { knobs.push_back ({ k, v }); };
            pedal.onPowerToggled = [this] (bool on) { powers.push_back (on); };
            pedal.onHoldToggled = [this] (bool hold) { holds.push_back (hold); };
            pedal.onMoved = [this] (juce::Rectangle<int> b) { moves.push_back (b); };
        }

        // Computes the layout afresh on each call, so the point is right for whatever size the
        // pedal has now. It is local to the pedal, as Hand expects.
        juce::Point<float> knobCentre (int k) const { return pedal.computeLayout().knobs[(size_t) k].getCentre(); }

        SolmeaReverbPedal pedal;
        // Hand keeps a reference to the pedal, not a copy, so the pedal is declared first and both
        // live as long as the rig.
        Hand<SolmeaReverbPedal> hand { pedal };
        HandClock clock;
        std::vector<int> machines;
        std::vector<std::pair<int, float>> knobs;
        std::vector<bool> powers, holds;
        std::vector<juce::Rectangle<int>> moves;
    };
}

// The expected figures follow from the body: the component less 4 pixels at the left and top, 10
// at the right and 14 at the bottom, so 300 × 500 gives 286 × 482. The other rectangles are
// proportions of that, and a changed proportion shows up here as a shifted edge.
TEST (ReverbPedal, NormalAndWideLayouts)
{
    {
        ReverbRig rig (300, 500);
        const auto l = rig.pedal.computeLayout();
        EXPECT_FALSE (l.wide);
        // In the normal layout the scale is the body's width; in the wide one below it is 1.25
        // times the body's height, 1.25 × 282 = 352.5.
        EXPECT_FLOAT_EQ (l.scale, 286.0f);
        expectRectNear (l.body, 4, 4, 286, 482, "body");
        expectRectNear (l.display, 24.02f, 24.02f, 245.96f, 62.92f, "display");
        expectRectNear (l.machineArea, 24.02f, 98.38f, 245.96f, 114.4f, "machine area");
        // Two columns by six rows: 0 ... 5 down the left, 6 ... 11 down the right.
        expectRectNear (l.machineButtons[0], 24.02f, 98.38f, 122.98f, 19.0667f, "BLOOM");
        // Each row is a sixth of the machine area, 114.4 / 6 = 19.0667, so the sixth button starts
        // at 98.38 + 5 × 19.0667 = 193.7133.
        expectRectNear (l.machineButtons[5], 24.02f, 193.7133f, 122.98f, 19.0667f, "NONLINEAR");
        expectRectNear (l.machineButtons[6], 147.0f, 98.38f, 122.98f, 19.0667f, "REFLECTIONS");
        // Each knob is centred in a fifth of the inner width, 245.96 / 5 = 49.192, and takes 0.82
        // of it: 40.3374. The label below takes 0.9 of the same column.
        expectRectNear (l.knobs[0], 28.4475f, 227.08f, 40.3374f, 40.3374f, "DECAY");
        expectRectNear (l.knobLabels[0], 26.4796f, 268.4174f, 44.2728f, 15.73f, "DECAY label");
        expectRectNear (l.knobs[4], 225.2155f, 227.08f, 40.3374f, 40.3374f, "MOD");
        expectRectNear (l.switches[0], 60.914f, 349.35f, 54.1112f, 54.1112f, "ON");
        expectRectNear (l.switches[1], 178.9748f, 349.35f, 54.1112f, 54.1112f, "HOLD");
        // The LED shares its switch's centre line: 83.6407 + 4.3289 and 60.914 + 27.0556 both give
        // 87.9696.
        expectRectNear (l.leds[0], 83.6407f, 331.1686f, 8.6578f, 8.6578f, "ON LED");
        expectRectNear (l.brand, 24.02f, 448.82f, 245.96f, 17.16f, "brand");
        EXPECT_TRUE (l.previousButton.isEmpty());
        EXPECT_TRUE (l.nextButton.isEmpty());
    }
    {
        ReverbRig rig (800, 300); // 786 > 1.6 × 282
        const auto l = rig.pedal.computeLayout();
        EXPECT_TRUE (l.wide);
        EXPECT_FLOAT_EQ (l.scale, 352.5f);
        expectRectNear (l.display, 26.56f, 26.56f, 340.8048f, 137.3904f, "display");
        expectRectNear (l.previousButton, 26.56f, 177.4864f, 57.528f, 47.94f, "previous");
        expectRectNear (l.nextButton, 309.8368f, 177.4864f, 57.528f, 47.94f, "next");
        // The twelve segments fill the strip between the two arrows without gaps: (309.8368 −
        // 84.088) / 12 = 18.8124 each.
        expectRectNear (l.machineButtons[0], 84.088f, 177.4864f, 18.8124f, 47.94f, "BLOOM segment");
        expectRectNear (l.machineButtons[11], 291.0244f, 177.4864f, 18.8124f, 47.94f, "SWELL segment");
        expectRectNear (l.brand, 26.56f, 225.4264f, 340.8048f, 38.0136f, "brand");
        expectRectNear (l.knobs[0], 396.7204f, 26.56f, 61.9125f, 61.9125f, "DECAY");
        EXPECT_NEAR (l.knobLabels[0].getHeight(), 19.3875f, 1.0e-3f);
        expectRectNear (l.switches[0], 459.6532f, 178.6370f, 56.8512f, 56.8512f, "ON");
        EXPECT_TRUE (l.machineArea.isEmpty());
    }
    {
        // Narrower than the shadow margin: an empty body, nothing to hit, nothing painted.
        ReverbRig rig (10, 12);
        // A width of 10 less the 14 pixels of margin is negative, so this is the path where the
        // layout has no body. partAt() must answer 0 even at the component's middle.
        const auto l = rig.pedal.computeLayout();
        EXPECT_TRUE (l.body.isEmpty());
        EXPECT_EQ (rig.pedal.partAt (l, { 5.0f, 5.0f }), 0);
        juce::Image image (juce::Image::ARGB, 10, 12, true);
        juce::Graphics g (image);
        rig.pedal.paint (g);
    }
}

// The part codes tested here are 0 for outside the body, 1 for the bare body, 2 for the display, 3
// to 7 for the knobs, 8 to 19 for the machines, 20 and 21 for the switches, and 22 and 23 for the
// previous and next buttons. Inserting a part shifts these numbers.
TEST (ReverbPedal, WhatLiesUnderAPoint)
{
    for (auto size : { juce::Point<int> (300, 500), juce::Point<int> (800, 300) })
    {
        ReverbRig rig (size.x, size.y);
        auto& p = rig.pedal;
        const auto l = p.computeLayout();
        SCOPED_TRACE (size.toString());

        // The shadow margin is not the pedal: clicks there fall through.
        EXPECT_EQ (p.partAt (l, { 2.0f, 2.0f }), 0);
        EXPECT_FALSE (p.hitTest (2, 2));
        // The right margin is wider than the left: at 300 pixels the body ends at 290, so x = 294
        // is already outside it.
        EXPECT_FALSE (p.hitTest (size.x - 6, size.y / 2));
        EXPECT_TRUE (p.hitTest (size.x / 2, size.y / 2));

        for (int k = 0; k < 5; ++k)
        {
            const auto knob = l.knobs[(size_t) k];
            EXPECT_EQ (p.partAt (l, knob.getCentre()), 3 + k);
            // The halo reaches 0.12 of the knob's width beyond its square.
            EXPECT_EQ (p.partAt (l, { knob.getRight() + 0.1f * knob.getWidth(), knob.getCentreY() }), 3 + k);
            EXPECT_EQ (p.partAt (l, { knob.getCentreX(), knob.getY() - 0.1f * knob.getWidth() }), 3 + k);
            // This asks only for "not this knob". In the normal layout the point lies 5.65 pixels
            // past the edge while the next knob starts 8.85 pixels away, so for the first four
            // knobs it falls within the neighbour's halo and not on the bare body.
            EXPECT_NE (p.partAt (l, { knob.getRight() + 0.14f * knob.getWidth(), knob.getCentreY() }), 3 + k);
        }

        for (int m = 0; m < 12; ++m)
            EXPECT_EQ (p.partAt (l, l.machineButtons[(size_t) m].getCentre()), 8 + m) << m;

        for (int i = 0; i < 2; ++i)
        {
            const auto sw = l.switches[(size_t) i];
            EXPECT_EQ (p.partAt (l, sw.getCentre()), 20 + i);
            EXPECT_EQ (p.partAt (l, { sw.getX() - 0.13f * sw.getWidth(), sw.getCentreY() }), 20 + i);
            // A switch's halo ends between 0.13 and 0.17 of its width, wider than a knob's. Beyond
            // it lies the bare body, where a press starts moving the pedal.
            EXPECT_EQ (p.partAt (l, { sw.getX() - 0.17f * sw.getWidth(), sw.getCentreY() }), 1);
        }

        EXPECT_EQ (p.partAt (l, l.display.getCentre()), 2);
        // The brand counts as body, which is why the moving tests below take hold of the pedal
        // there.
        EXPECT_EQ (p.partAt (l, l.brand.getCentre()), 1);

        // The normal layout leaves both arrow rectangles empty, so their centres would mean
        // nothing there.
        if (l.wide)
        {
            EXPECT_EQ (p.partAt (l, l.previousButton.getCentre()), 22);
            EXPECT_EQ (p.partAt (l, l.nextButton.getCentre()), 23);
        }
    }
}

TEST (ReverbPedal, KnobTexts)
{
    struct Case { int knob; float value; const char* text; };
    // The rows bear out these scales: knob 0 multiplies by 4 to the power 2v − 1, so 0.75 gives
    // ×2,00; knob 1 is a percentage below the centre and up to 140 ms above it; knob 3 counts ten
    // steps either way, so 0.3 gives 4; knob 4 is 2v. The last two rows are indices outside the
    // five knobs and must give an empty text.
    const Case cases[] = {
        { 0, 0.5f, "como a máquina" }, { 0, 0.75f, "×2,00" }, { 0, 1.0f, "×4,00" }, { 0, 0.0f, "×0,25" },
        { 1, 0.5f, "como a máquina" }, { 1, 0.25f, "−50 %" }, { 1, 1.0f, "+140 ms" }, { 1, 0.0f, "−100 %" },
        { 2, 0.72f, "72 %" }, { 2, 0.507f, "51 %" }, { 2, 0.0f, "0 %" },
        { 3, 0.5f, "neutro" }, { 3, 0.3f, "escuro 4" }, { 3, 1.0f, "aberto 10" },
        { 4, 0.5f, "como a máquina" }, { 4, 0.75f, "×1,5" }, { 4, 0.0f, "×0,0" },
        { 5, 0.5f, "" }, { -1, 0.5f, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SolmeaReverbPedal::nativeKnobText (c.knob, c.value), utf8 (c.text)) << c.knob << " at " << c.value;

    // Names are indexed from 0, so 11 is the last one. An index out of range must give an empty
    // string and not a null pointer, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ (SolmeaReverbPedal::machineName (11), "SWELL");
    EXPECT_STREQ (SolmeaReverbPedal::machineName (12), "");
    EXPECT_STREQ (SolmeaReverbPedal::knobLabel (1), "PRE-DLY");
    EXPECT_STREQ (SolmeaReverbPedal::knobFullName (1), "PRE-DELAY");
    EXPECT_STREQ (SolmeaReverbPedal::knobFullName (-1), "");
}

TEST (ReverbPedal, DraggingKnobsSnapsToTheCentreExceptMix)
{
    // Normal 300 × 500: the sensitivity is 0.9 × 286 = 257.4 pixels for the whole range.
    struct Case { int knob; float start; float dy; bool shift; float stored; const char* text; };
    // Travel is written as a fraction of the range times 257.4 pixels, and downwards is positive
    // and lowers the value. The first row is 0.6 − 0.095 = 0.505; the Shift row is 0.4 / 4 = 0.1
    // added to 0.5.
    const Case cases[] = {
        { 0, 0.6f, 0.095f * 257.4f, false, 0.5f, "como a máquina" },     // 0.505 snaps to 0.5
        { 2, 0.6f, 0.093f * 257.4f, false, 0.507f, "51 %" },             // MIX never snaps
        { 1, 0.5f, -0.1f * 257.4f, false, 0.6f, "+28 ms" },
        { 3, 0.5f, -0.4f * 257.4f, true, 0.6f, "aberto 2" },             // Shift: a quarter of the travel
        { 4, 0.9f, -1.0f * 257.4f, false, 1.0f, "×2,0" },                // clamped at the top
        { 2, 0.1f, 2.0f * 257.4f, false, 0.0f, "0 %" },                  // and at the bottom
    };

    for (const auto& c : cases)
    {
        ReverbRig rig;
        rig.pedal.setKnob (c.knob, c.start);
        // Drops whatever setting the start value reported, so that the single entry required below
        // can only come from the drag.
        rig.knobs.clear();
        rig.hand.press (rig.knobCentre (c.knob));
        // The value shows from the press on, before the mouse has moved.
        EXPECT_EQ (rig.pedal.getShownKnob(), c.knob);
        rig.hand.dragBy ({ 0.0f, c.dy }, c.shift);
        EXPECT_NEAR (rig.pedal.getShownState().knobs[(size_t) c.knob], c.stored, 1.0e-4f) << c.knob;
        EXPECT_EQ (rig.pedal.getShownState().knobTexts[(size_t) c.knob], utf8 (c.text)) << c.knob;
        // Stops the test here if the count is wrong, since the next lines index the first entry.
        // One drag event makes one report and the press makes none.
        ASSERT_EQ (rig.knobs.size(), 1u);
        EXPECT_EQ (rig.knobs[0].first, c.knob);
        EXPECT_NEAR (rig.knobs[0].second, c.stored, 1.0e-4f);
        rig.hand.releaseBy ({ 0.0f, c.dy });
        EXPECT_EQ (rig.pedal.getPressedPart(), 0);
        EXPECT_EQ (rig.pedal.getBounds(), juce::Rectangle<int> (0, 0, 300, 500)); // a knob drag never moves the pedal
        EXPECT_TRUE (rig.moves.empty());
    }
}

TEST (ReverbPedal, DoubleClickAndWheelOnKnobs)
{
    ReverbRig rig;

    for (int k = 0; k < 5; ++k)
    {
        rig.pedal.setKnob (k, 0.1f);
        rig.knobs.clear();
        rig.hand.doubleClick (rig.knobCentre (k));
        // A double click restores the default, which is the centre for every knob but MIX, whose
        // default is 0.72.
        EXPECT_FLOAT_EQ (rig.pedal.getShownState().knobs[(size_t) k], k == 2 ? 0.72f : 0.5f) << k;
        ASSERT_FALSE (rig.knobs.empty());
        // Checks the last report, so the presses and releases that make up the double click may
        // report as well without upsetting the test.
        EXPECT_FLOAT_EQ (rig.knobs.back().second, k == 2 ? 0.72f : 0.5f);
    }

    // A full wheel unit moves a knob by 0.12 of its range, and the reversed flag turns the sign:
    // 0.7 − 0.12 = 0.58. A delta of 5 would reach 1.3 and stops at 1.
    struct Wheel { float dy, dx; bool reversed; float expected; };
    const Wheel wheels[] = {
        { 1.0f, 0.0f, false, 0.82f },  // 0.7 + 0.12
        { -0.5f, 0.0f, false, 0.64f },
        { 0.0f, 1.0f, false, 0.82f },  // horizontal when the vertical is 0
        { 1.0f, 0.0f, true, 0.58f },   // reversed
        { 5.0f, 0.0f, false, 1.0f },   // clamped
    };

    for (const auto& w : wheels)
    {
        // Each row starts again from 0.7, so the steps don't add up from one row to the next.
        rig.pedal.setKnob (2, 0.7f);
        rig.hand.wheel (rig.knobCentre (2), w.dy, w.dx, w.reversed);
        EXPECT_NEAR (rig.pedal.getShownState().knobs[2], w.expected, 1.0e-5f) << w.dy << " " << w.dx;
        EXPECT_EQ (rig.pedal.getShownKnob(), 2);
    }
}

TEST (ReverbPedal, ChoosingMachines)
{
    {
        ReverbRig rig;
        const auto l = rig.pedal.computeLayout();
        rig.hand.click (l.machineButtons[8].getCentre());
        EXPECT_EQ (rig.machines, std::vector<int> ({ 8 }));
        EXPECT_EQ (rig.pedal.getShownState().machine, 8);

        // The wheel over the display: up steps back, down steps on, both wrap.
        struct Case { int from; float dy; int to; };
        // Only the sign of the delta counts here: −0.2 moves a whole machine, from 5 to 6, just as
        // −1 does. One wheel event therefore reports one machine.
        const Case cases[] = { { 1, 1.0f, 0 }, { 11, -1.0f, 0 }, { 0, 1.0f, 11 }, { 5, -0.2f, 6 } };

        for (const auto& c : cases)
        {
            rig.hand.click (l.machineButtons[(size_t) c.from].getCentre());
            // The click that selects the starting machine is recorded too, so it is cleared before
            // the wheel.
            rig.machines.clear();
            rig.hand.wheel (l.display.getCentre(), c.dy);
            EXPECT_EQ (rig.pedal.getShownState().machine, c.to) << c.from;
            EXPECT_EQ (rig.machines, std::vector<int> ({ c.to }));
        }

        // Over a machine button too; a tiny delta or the body does nothing.
        rig.hand.click (l.machineButtons[11].getCentre());
        rig.machines.clear();
        // The step starts from the selected machine, not from the one under the mouse: with 11
        // selected and the mouse over 3, one step on wraps to 0.
        rig.hand.wheel (l.machineButtons[3].getCentre(), -1.0f);
        EXPECT_EQ (rig.machines, std::vector<int> ({ 0 }));
        rig.hand.wheel (l.display.getCentre(), 0.00005f);
        rig.hand.wheel (l.brand.getCentre(), 1.0f);
        rig.hand.wheel (l.switches[0].getCentre(), 1.0f);
        EXPECT_EQ (rig.machines, std::vector<int> ({ 0 }));
    }
    {
        ReverbRig rig (800, 300);
        const auto l = rig.pedal.computeLayout();
        rig.hand.click (l.machineButtons[0].getCentre());
        rig.hand.click (l.previousButton.getCentre()); // BLOOM back to SWELL
        rig.hand.click (l.nextButton.getCentre());
        rig.hand.click (l.nextButton.getCentre());
        // Each click reports the machine it arrives at, in order: 0 from its own segment, 11 by
        // wrapping backwards, then 0 and 1.
        EXPECT_EQ (rig.machines, std::vector<int> ({ 0, 11, 0, 1 }));
        EXPECT_EQ (rig.pedal.getShownState().machine, 1);
    }
}

TEST (ReverbPedal, SwitchesActOnlyWhenPressedAndReleasedOnThem)
{
    ReverbRig rig;
    const auto l = rig.pedal.computeLayout();
    const auto on = l.switches[0].getCentre(), hold = l.switches[1].getCentre();

    rig.hand.press (on);
    EXPECT_TRUE (rig.powers.empty()); // nothing on the press
    rig.hand.releaseBy();
    rig.hand.click (hold);
    rig.hand.click (hold);
    rig.hand.click (on);
    // The hooks receive the new state, not the old one. The pedal starts on and not held, so the
    // first ON click sends false and the first HOLD click sends true.
    EXPECT_EQ (rig.powers, std::vector<bool> ({ false, true }));
    EXPECT_EQ (rig.holds, std::vector<bool> ({ true, false }));

    // Pressed on ON, released on HOLD or the body: nothing.
    rig.hand.press (on);
    rig.hand.releaseAt (hold);
    rig.hand.press (hold);
    rig.hand.releaseAt (l.display.getCentre());
    EXPECT_EQ (rig.powers.size(), 2u);
    EXPECT_EQ (rig.holds.size(), 2u);
    EXPECT_TRUE (rig.pedal.getShownState().on);
    // Letting go over another control must not set that control off either: the release on HOLD
    // toggles nothing, and the one on the display picks no machine.
    EXPECT_TRUE (rig.machines.empty());
}

TEST (ReverbPedal, KnobValueShowsForOnePointFourSecondsAfterTheLastTouch)
{
    ReverbRig rig;
    rig.hand.press (rig.knobCentre (1));
    rig.hand.dragBy ({ 0.0f, -20.0f });
    // Far more than 1400 ms pass with the button still down, so only the press can be keeping the
    // value in view.
    rig.clock.now += 5000;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownKnob(), 1); // never while the mouse is down
    // The release doesn't start the 1400 ms again; the very next tick may take the value away.
    rig.hand.releaseBy ({ 0.0f, -20.0f });

    rig.pedal.timerCallback(); // the last knob action was 5 s ago
    EXPECT_EQ (rig.pedal.getShownKnob(), -1);

    rig.hand.wheel (rig.knobCentre (3), 1.0f);
    // Tests both sides of the limit: at 1399 ms the value still shows, and at exactly 1400 ms it
    // is gone.
    rig.clock.now += 1399;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownKnob(), 3);
    rig.clock.now += 1;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownKnob(), -1);
}

TEST (ReverbPedal, RefreshesFromTheSnapshotButNeverMidGesture)
{
    ReverbRig rig;
    SolmeaReverbPedal::State engine;
    engine.machine = 9;
    engine.knobs = { 0.2f, 0.8f, 0.3f, 0.5f, 0.9f };

    for (int k = 0; k < 5; ++k)
        engine.knobTexts[(size_t) k] = SolmeaReverbPedal::nativeKnobText (k, engine.knobs[(size_t) k]);

    engine.on = false;
    int polls = 0;
    // The hook returns the local engine by reference to its current contents, so editing a field
    // below is what the next tick brings. The counter tells a tick that skipped the poll from one
    // that polled and ignored the answer.
    rig.pedal.getState = [&] { ++polls; return engine; };

    rig.pedal.timerCallback();
    EXPECT_EQ (polls, 1);
    EXPECT_EQ (rig.pedal.getShownState().machine, 9);
    EXPECT_FALSE (rig.pedal.getShownState().on);
    EXPECT_EQ (rig.pedal.getShownState().knobTexts[4], utf8 ("×1,8"));

    // While a knob is held the engine's older value does not overwrite the gesture.
    rig.hand.press (rig.knobCentre (0));
    // 51.48 / 257.4 = 0.2, added to the engine's 0.2, gives the 0.4 expected below.
    rig.hand.dragBy ({ 0.0f, -51.48f }); // +0.2
    rig.pedal.timerCallback();
    // The count is still 1: during a gesture the pedal doesn't even ask for the state.
    EXPECT_EQ (polls, 1);
    EXPECT_NEAR (rig.pedal.getShownState().knobs[0], 0.4f, 1.0e-4f);
    rig.hand.releaseBy ({ 0.0f, -51.48f });

    // After the release the engine's state holds again (here the engine did not follow).
    rig.pedal.timerCallback();
    EXPECT_EQ (polls, 2);
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().knobs[0], 0.2f);

    // Every field of the snapshot counts.
    engine.hold = true;
    // One field alone differs from the state shown at this tick, and another at the next, so a
    // change test that overlooked either would leave the old value standing.
    rig.pedal.timerCallback();
    EXPECT_TRUE (rig.pedal.getShownState().hold);
    engine.pluginName = "Sala Grande";
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownState().pluginName, "Sala Grande");
}

TEST (ReverbPedal, AnExternalReverbNamesItsOwnValues)
{
    ReverbRig rig;
    SolmeaReverbPedal::State engine;
    engine.pluginName = "Catedral";
    engine.knobTexts = { "3.2 s", "20 ms", "40 %", "-2 dB", "0.4 Hz" };
    rig.pedal.getState = [&] { return engine; };
    rig.pedal.timerCallback();

    // With a plugin named, only the value changes at once. The pedal can't know how that plugin
    // words 0.9, so the old text stays until a snapshot brings the new one.
    rig.pedal.setKnob (0, 0.9f);
    EXPECT_EQ (rig.pedal.getShownState().knobTexts[0], "3.2 s"); // not the built-in text
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().knobs[0], 0.9f);

    engine.knobs[0] = 0.9f;
    engine.knobTexts[0] = "7.5 s";
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownState().knobTexts[0], "7.5 s");

    // Back on the built-in reverb the pedal writes its own texts again.
    engine.pluginName = {};
    rig.pedal.timerCallback();
    rig.pedal.setKnob (0, 0.75f);
    EXPECT_EQ (rig.pedal.getShownState().knobTexts[0], utf8 ("×2,00"));
}

TEST (ReverbPedal, DraggingTheBodyStaysInsideTheParentAndReportsWhere)
{
    juce::Component overlay;
    overlay.setSize (1000, 600);
    ReverbRig rig;
    overlay.addAndMakeVisible (rig.pedal);
    rig.pedal.setBounds (100, 50, 300, 500);
    const auto body = rig.pedal.computeLayout().brand.getCentre(); // the body, away from every control

    rig.hand.press (body);
    rig.hand.dragBy ({ 40.0f, 30.0f });
    EXPECT_EQ (rig.pedal.getPosition(), juce::Point<int> (140, 80));
    // Offsets count from the press, not from the last drag: 100 + 900 is held at 1000 − 300 = 700,
    // and 50 + 500 at 600 − 500 = 100.
    rig.hand.dragBy ({ 900.0f, 500.0f }); // far beyond the overlay's corner
    EXPECT_EQ (rig.pedal.getBounds(), juce::Rectangle<int> (700, 100, 300, 500));
    EXPECT_TRUE (rig.moves.empty()); // reported once, at the release
    rig.hand.releaseBy ({ 900.0f, 500.0f });
    EXPECT_EQ (rig.moves, std::vector<juce::Rectangle<int>> ({ { 700, 100, 300, 500 } }));

    // The same local point still lies on the brand, because the pedal has moved but kept its size.
    rig.hand.press (body);
    rig.hand.dragBy ({ -2000.0f, -2000.0f });
    rig.hand.releaseBy ({ -2000.0f, -2000.0f });
    EXPECT_EQ (rig.moves.back(), juce::Rectangle<int> (0, 0, 300, 500));

    // A click without a drag reports nothing; a pedal that is not movable stays put.
    rig.hand.click (body);
    rig.pedal.movable = false;
    rig.hand.press (body);
    rig.hand.dragBy ({ 50.0f, 50.0f });
    rig.hand.releaseBy ({ 50.0f, 50.0f });
    // Still the two reports from the real moves above; neither the click nor the refused drag
    // added one.
    EXPECT_EQ (rig.moves.size(), 2u);
    EXPECT_EQ (rig.pedal.getPosition(), juce::Point<int> (0, 0));

    // Larger than its parent: it shrinks to the parent's size.
    overlay.setSize (250, 400);
    rig.pedal.movable = true;
    rig.hand.press (body);
    rig.hand.dragBy ({ 10.0f, 10.0f });
    rig.hand.releaseBy ({ 10.0f, 10.0f });
    EXPECT_EQ (rig.pedal.getBounds(), juce::Rectangle<int> (0, 0, 250, 400));
    // addAndMakeVisible() doesn't take ownership, so the pedal is detached here and destroyed with
    // its rig.
    overlay.removeChildComponent (&rig.pedal);
}

TEST (ReverbPedal, ADragLimitKeepsTheBodyInsideItsRectangle)
{
    // The owner confines the pedal to a part of its parent (the drawn instrument, never the bars around it).
    juce::Component overlay;
    overlay.setSize (1000, 600);
    ReverbRig rig;
    overlay.addAndMakeVisible (rig.pedal);
    // In the parent's coordinates, reaching to 800 across and 530 down. A pedal of 300 × 400 can
    // thus get no further than (500, 130).
    const juce::Rectangle<int> limit (100, 80, 700, 450);
    rig.pedal.dragLimit = limit;

    struct Case { juce::Rectangle<int> start; juce::Point<float> drag; juce::Rectangle<int> end; };
    const Case cases[] = {
        { { 200, 100, 300, 400 }, { 50.0f, 20.0f }, { 250, 120, 300, 400 } },        // inside: follows the hand
        { { 200, 100, 300, 400 }, { 900.0f, 900.0f }, { 500, 130, 300, 400 } },      // stops at the limit's far corner
        { { 200, 100, 300, 400 }, { -900.0f, -900.0f }, { 100, 80, 300, 400 } },     // and at its near corner
        { { 200, 100, 300, 500 }, { 10.0f, 10.0f }, { 210, 80, 300, 450 } },         // taller than the room: shrinks
    };
    for (const auto& c : cases)
    {
        // Setting the bounds from code isn't confined: the last row starts 70 pixels below the
        // limit's lower edge and is only fitted in by the drag, to 450 high at y = 80.
        rig.pedal.setBounds (c.start);
        rig.moves.clear();
        // The grip is computed for each row because the heights differ, and the brand moves with
        // them.
        rig.hand.press (rig.pedal.computeLayout().brand.getCentre());
        rig.hand.dragBy (c.drag);
        rig.hand.releaseBy (c.drag);
        EXPECT_EQ (rig.pedal.getBounds(), c.end) << c.drag.toString();
        ASSERT_EQ (rig.moves.size(), 1u) << c.drag.toString();
        EXPECT_EQ (rig.moves.back(), c.end) << "the owner is told the confined place";
        EXPECT_TRUE (limit.contains (rig.pedal.getBounds()));
    }

    // Without a limit the parent's bounds hold again.
    rig.pedal.dragLimit = {};
    rig.pedal.setBounds (200, 100, 300, 400);
    rig.hand.press (rig.pedal.computeLayout().brand.getCentre());
    rig.hand.dragBy ({ 900.0f, 900.0f });
    rig.hand.releaseBy ({ 900.0f, 900.0f });
    EXPECT_EQ (rig.pedal.getBounds(), juce::Rectangle<int> (700, 200, 300, 400));
    overlay.removeChildComponent (&rig.pedal);
}

TEST (ReverbPedal, MachineMenuAnswers)
{
    auto pedal = std::make_unique<SolmeaReverbPedal>();
    pedal->setSize (300, 500);
    std::vector<int> machines;
    pedal->onMachineChanged = [&] (int m) { machines.push_back (m); };

    // Takes the menu's answer function directly, so no menu has to be shown. Answers are item
    // numbers from 1, one above the machine's index: 12 selects machine 11, while 0 and 13 are
    // ignored.
    auto answer = pedal->machineMenuCallback();
    answer (0); // dismissed
    answer (13);
    EXPECT_TRUE (machines.empty());
    EXPECT_EQ (pedal->getShownState().machine, 1);
    answer (12);
    EXPECT_EQ (machines, std::vector<int> ({ 11 }));
    EXPECT_EQ (pedal->getShownState().machine, 11);

    // The pedal goes while its menu is open: the late answer is dropped.
    auto late = pedal->machineMenuCallback();
    pedal.reset();
    // On a living pedal this would select machine 2. The function outlives the pedal, so it has to
    // notice that the pedal is gone before touching it.
    late (3);
    EXPECT_EQ (machines, std::vector<int> ({ 11 }));
}

TEST (ReverbPedal, EmptyHooksAreNotCalled)
{
    SolmeaReverbPedal pedal;
    pedal.setSize (800, 300);
    Hand<SolmeaReverbPedal> hand (pedal);
    const auto l = pedal.computeLayout();

    // One point for each kind of control except the display, where a press and release would open
    // the real menu.
    for (auto at : { l.knobs[0].getCentre(), l.machineButtons[4].getCentre(), l.nextButton.getCentre(),
                     l.switches[0].getCentre(), l.switches[1].getCentre(), l.brand.getCentre() })
    {
        hand.press (at);
        hand.dragBy ({ 3.0f, 7.0f });
        hand.releaseBy ({ 3.0f, 7.0f });
        hand.doubleClick (at);
        hand.wheel (at, 1.0f);
    }

    // MAGNETO pressed, the wheel over it steps back to 3, three presses of the next button go on to 6.
    pedal.timerCallback();
    // The wheel over the next button must add nothing, or the count would end at 5, and the double
    // click event itself adds no step beyond its two presses.
    EXPECT_EQ (pedal.getShownState().machine, 6);
}
