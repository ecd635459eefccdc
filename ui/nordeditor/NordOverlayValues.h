#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::nord
{

// The editor overlay's value rules: read-out texts, the conversions between its sliders and the Nord program's
// integer fields. Pure; any thread.

/** Nearest integer with ties to even, the rounding of every value that crosses into the Nord model. */
int roundHalfEven (double value) noexcept;

/** "1.50 kHz" from 1,000 Hz up, else the rounded whole hertz ("440 Hz"). */
juce::String formatHzValue (double hz);

/** One decimal, halves away from zero, a "+" in front of positive values: "+2.3 dB", "0.0 dB", "-3.0 dB". */
juce::String formatDbValue (double db);

/** The note name with its octave, middle C being "C4" (clamped to 0..127: "C-1" .. "G9"). */
juce::String formatSplitNoteName (int note);

/** An amount slider's position 0..1 as the effect unit's amount 0..127; the unit is on for any amount above 0. */
struct FxSliderAmount
{
    int amount = 0;
    bool on = false;
};
FxSliderAmount fxSliderAmount (double position) noexcept;

/** An EQ gain in decibels (±15) as the program's quarter decibels (−60..60). */
int eqGainQuarterDb (double db) noexcept;
/** An EQ mid frequency in hertz as the program's knob 0..127 (200 Hz × 40^(knob ÷ 127)); below 200 Hz gives 0. */
int eqMidFrequencyKnob (double hz) noexcept;

/** A panel knob turned by `delta` (a fraction of its travel) moving a gain slider: 30 dB per whole turn. */
double turnEqGain (double db, double delta, double minDb, double maxDb) noexcept;
/** A panel knob turned by `delta` moving the mid frequency along its logarithmic 200..8,000 Hz travel. */
double turnEqMidFrequency (double hz, double delta) noexcept;
/** The synth glide turned by `delta` (a fraction of its 0..127 travel). */
int turnGlide (int glide, double delta) noexcept;

/** The rotary drive slider's percent as the program's drive 0..127 (100 % is 127; 50 % is 64). */
int rotaryDriveFromPercent (double percent) noexcept;

} // namespace belvarion::nord
