// The overlay's value rules: read-out texts, slider-to-program conversions, the panel-knob turns, and the split and
// transpose buttons.

#include "ui/nordeditor/NordOverlayValues.h"
#include "ui/nordeditor/NordSplitEdit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::nord;

// Each table row pairs an input with the exact text expected for it, and the input is streamed
// after the check so that a failure names its row.
TEST (NordOverlayValues, ReadOutTexts)
{
    // The unit is picked from the raw value and the rounding comes after it: 999.6 is below 1000,
    // so it stays in Hz and reads "1000 Hz", while 1000.0 reads "1.00 kHz".
    struct HzCase { double hz; const char* text; };
    for (const auto& c : { HzCase { 440.0, "440 Hz" }, HzCase { 1500.0, "1.50 kHz" }, HzCase { 999.6, "1000 Hz" },
                           HzCase { 1000.0, "1.00 kHz" }, HzCase { 8000.0, "8.00 kHz" }, HzCase { 13.97, "14 Hz" } })
        EXPECT_EQ (formatHzValue (c.hz), c.text) << c.hz;

    // Halves round away from zero on both sides, 2.25 to +2.3 and -2.25 to -2.3. A value that
    // rounds to zero loses its sign, so -0.04 must not read "-0.0 dB".
    struct DbCase { double db; const char* text; };
    for (const auto& c : { DbCase { 2.25, "+2.3 dB" }, DbCase { 0.0, "0.0 dB" }, DbCase { -3.0, "-3.0 dB" },
                           DbCase { -2.25, "-2.3 dB" }, DbCase { -0.04, "0.0 dB" }, DbCase { 15.0, "+15.0 dB" } })
        EXPECT_EQ (formatDbValue (c.db), c.text) << c.db;

    // The octave is note ÷ 12 − 1, so 60 gives C4 and 127 = 10 × 12 + 7 gives G9. Notes outside 0
    // to 127 are held at the nearest end: -5 reads like 0 and 200 like 127.
    struct NoteCase { int note; const char* text; };
    for (const auto& c : { NoteCase { 60, "C4" }, NoteCase { 0, "C-1" }, NoteCase { 127, "G9" }, NoteCase { 61, "C#4" },
                           NoteCase { 59, "B3" }, NoteCase { -5, "C-1" }, NoteCase { 200, "G9" } })
        EXPECT_EQ (formatSplitNoteName (c.note), c.text) << c.note;
}

TEST (NordOverlayValues, SliderPositionsBecomeProgramIntegers)
{
    // Amount sliders: 1 % already switches the unit on, 0 % switches it off.
    struct FxCase { double position; int amount; bool on; };
    // The amount is position × 127, rounded: 0.01 gives 1.27 and so 1, enough to switch the unit
    // on. Positions past the end are held, so 1.5 still gives 127.
    for (const auto& c : { FxCase { 0.0, 0, false }, FxCase { 0.01, 1, true }, FxCase { 1.0, 127, true },
                           FxCase { 0.5, 64, true } /* 63.5 to the even 64 */, FxCase { 1.5, 127, true } })
    {
        const auto a = fxSliderAmount (c.position);
        EXPECT_EQ (a.amount, c.amount) << c.position;
        EXPECT_EQ (a.on, c.on) << c.position;
    }

    // Gains become whole quarter dB, 15 × 4 = 60, and are held at ±60: 40 dB would be 160.
    EXPECT_EQ (eqGainQuarterDb (15.0), 60);
    EXPECT_EQ (eqGainQuarterDb (-15.0), -60);
    // This tie tells the rounding rule apart, since rounding halves up would give 1 here.
    EXPECT_EQ (eqGainQuarterDb (0.125), 0);   // 0.5 quarter dB, to the even 0
    EXPECT_EQ (eqGainQuarterDb (0.375), 2);   // 1.5 to the even 2
    EXPECT_EQ (eqGainQuarterDb (40.0), 60);

    // The knob runs by frequency ratio: 200 Hz to 8000 Hz is a factor of 40 spread over 0 to 127,
    // so half the travel lies at 200 × √40 Hz. Frequencies outside the range end at 0 or 127.
    EXPECT_EQ (eqMidFrequencyKnob (199.0), 0);
    EXPECT_EQ (eqMidFrequencyKnob (200.0), 0);
    EXPECT_EQ (eqMidFrequencyKnob (8000.0), 127);
    EXPECT_EQ (eqMidFrequencyKnob (20000.0), 127);
    EXPECT_EQ (eqMidFrequencyKnob (200.0 * std::pow (40.0, 0.5)), 64); // 63.5 to the even 64
    // NaN compares false with both limits, so a plain range check need not catch it; the expected
    // answer is the bottom of the knob.
    EXPECT_EQ (eqMidFrequencyKnob (std::nan ("")), 0);

    EXPECT_EQ (rotaryDriveFromPercent (100.0), 127);
    EXPECT_EQ (rotaryDriveFromPercent (50.0), 64);
    EXPECT_EQ (rotaryDriveFromPercent (0.0), 0);
}

TEST (NordOverlayValues, PanelKnobTurnsStayInsideTheirTravel)
{
    // The second argument is a share of the whole travel, here 30 dB: -0.1 moves the gain by -3
    // dB, and 0.2 from the top would reach 21 dB but is held at 15.
    EXPECT_DOUBLE_EQ (turnEqGain (-15.0, 1.0, -15.0, 15.0), 15.0);
    EXPECT_DOUBLE_EQ (turnEqGain (15.0, 0.2, -15.0, 15.0), 15.0);
    EXPECT_DOUBLE_EQ (turnEqGain (0.0, -0.1, -15.0, 15.0), -3.0);

    // A turn multiplies the frequency by 40 to the power of the turn, so equal turns are equal
    // ratios. The limits also apply to the starting value: 100 Hz comes back as 200 Hz with no
    // turn at all.
    EXPECT_DOUBLE_EQ (turnEqMidFrequency (8000.0, 0.3), 8000.0);
    EXPECT_DOUBLE_EQ (turnEqMidFrequency (1000.0, -5.0), 200.0);
    EXPECT_DOUBLE_EQ (turnEqMidFrequency (100.0, 0.0), 200.0);
    EXPECT_NEAR (turnEqMidFrequency (200.0, 0.5), 200.0 * std::sqrt (40.0), 1.0e-9);

    // Glide is a whole number from 0 to 127 and the result is rounded, not cut off: 40 + 0.1 × 127
    // = 52.7 gives 53.
    EXPECT_EQ (turnGlide (100, 0.5), 127);
    EXPECT_EQ (turnGlide (10, -0.5), 0);
    EXPECT_EQ (turnGlide (40, 0.1), 53);
}

namespace
{

// Arguments run in panel order: the split switch, the three point switches, the three positions,
// then one width shared by all three points.
NordSplitConfig split (bool on, bool lo, bool mid, bool hi, int l, int m, int h, int width = 0)
{
    NordSplitConfig s;
    s.on = on; s.lowOn = lo; s.midOn = mid; s.highOn = hi;
    s.lowPosition = l; s.midPosition = m; s.highPosition = h;
    s.lowWidth = s.midWidth = s.highWidth = width;
    return s;
}

} // namespace

// Positions run from 0 to 10 and must keep low ≤ mid ≤ high. Shift+click switches the point on and
// moves it up one step, with 10 wrapping to 0; neighbours that would end up on the wrong side are
// carried along. So LOW from 6, 6, 6 gives 7, 7, 7, and HIGH from 4, 7, 10 gives 0, 0, 0.
TEST (NordSplitEdit, ButtonsKeepThePointsInOrder)
{
    struct Case { const char* what; NordSplitConfig before; SplitButton button; bool shift; NordSplitConfig after; };
    // A plain click on a point flips that point's switch but leaves the split on, even when no
    // point remains: LOW with split off and low on ends with split on and low off.
    const Case cases[] = {
        { "SPLIT ON with nothing chosen brings the middle point", split (false, false, false, false, 2, 4, 6), SplitButton::splitOn, false, split (true, false, true, false, 2, 4, 6) },
        { "SPLIT ON off keeps the points", split (true, true, false, false, 2, 4, 6), SplitButton::splitOn, false, split (false, true, false, false, 2, 4, 6) },
        { "SPLIT ON with a point already on adds none", split (false, false, false, true, 2, 4, 6), SplitButton::splitOn, false, split (true, false, false, true, 2, 4, 6) },
        { "LOW click toggles the low switch", split (false, true, false, false, 2, 4, 6), SplitButton::low, false, split (true, false, false, false, 2, 4, 6) },
        { "LOW Shift+click at 10 wraps alone", split (true, true, false, false, 10, 10, 10), SplitButton::low, true, split (true, true, false, false, 0, 10, 10) },
        { "LOW Shift+click pushes the points above up", split (false, false, false, false, 6, 6, 6), SplitButton::low, true, split (true, true, false, false, 7, 7, 7) },
        { "MID Shift+click wraps and pulls low down", split (true, false, false, false, 3, 10, 10), SplitButton::mid, true, split (true, false, true, false, 0, 0, 10) },
        { "HIGH Shift+click at 10 wraps everything to 0", split (true, true, true, false, 4, 7, 10), SplitButton::high, true, split (true, true, true, true, 0, 0, 0) },
        { "HIGH Shift+click moves only itself when room", split (true, false, false, false, 2, 4, 6), SplitButton::high, true, split (true, false, false, true, 2, 4, 7) },
        { "HIGH click toggles the high switch", split (true, false, false, true, 2, 4, 6), SplitButton::high, false, split (true, false, false, false, 2, 4, 6) },
        { "XFADE 0 to 1, all three alike", split (true, true, false, false, 2, 4, 6, 0), SplitButton::crossfade, false, split (true, true, false, false, 2, 4, 6, 1) },
        { "XFADE 2 back to 0", split (true, true, false, false, 2, 4, 6, 2), SplitButton::crossfade, false, split (true, true, false, false, 2, 4, 6, 0) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (pressSplitButton (c.before, c.button, c.shift) == c.after) << c.what;

    // XFADE follows the mid width even when the three differ.
    auto mixed = split (true, false, true, false, 2, 4, 6);
    // The three widths start out as 2, 1 and 0, so the result shows which one leads: stepping from
    // low would wrap to 0, from high would give 1, and only mid gives 2.
    mixed.lowWidth = 2;
    mixed.midWidth = 1;
    const auto x = pressSplitButton (mixed, SplitButton::crossfade, false);
    EXPECT_EQ (x.lowWidth, 2);
    EXPECT_EQ (x.midWidth, 2);
    EXPECT_EQ (x.highWidth, 2);
}

// While transpose is off the stored semitones are ignored and the step counts from 0, so 4 with
// step -1 gives -1, not 3. While it is on, the result is held within ±6.
TEST (NordSplitEdit, TransposeSteps)
{
    struct Case { bool on; int semitones; int step; int result; };
    for (const auto& c : { Case { false, 4, -1, -1 }, Case { false, -3, +1, 1 }, Case { true, 6, +1, 6 },
                           Case { true, -6, -1, -6 }, Case { true, 1, -1, 0 }, Case { true, 2, +1, 3 } })
        EXPECT_EQ (steppedTranspose (c.on, c.semitones, c.step), c.result) << c.on << " " << c.semitones << " " << c.step;
}

