#pragma once

#include <juce_core/juce_core.h>

/** How the sample-pad editor's knobs read their values: the number a player reads, in the unit the knob's suffix
    names (the suffix itself is the knob's), and back from what the player types. Pure functions, any thread. */
namespace belvarion::padeditor
{

enum class KnobReading
{
    level,          // a gain factor, read in dB ("+0.0", "-12.5", "−∞" for silence)
    percent,        // a proportion 0..1, read as a whole percentage
    signedPercent,  // a proportion -1..1, read as a whole percentage with its sign
    seconds,        // a time in seconds, three significant digits at most, no trailing zeros
    hertz,          // a frequency, whole hertz (one decimal below 100 Hz)
    decibels,       // a gain in dB, one decimal with its sign
    semitones       // a whole number of semitones
};

/** The text of a value, without the knob's suffix. */
juce::String knobValueText (KnobReading reading, double value);

/** The value a typed text stands for; the knob's suffix may or may not be there. A time typed in "ms" and a
    frequency typed in "kHz" are understood. */
double knobValueFromText (KnobReading reading, const juce::String& text);

/** The suffix the knob shows after the number (its unit). */
juce::String knobSuffix (KnobReading reading);

} // namespace belvarion::padeditor
