/*
 * Turns a knob's value into the number a player reads, and typed text back into a value. Both
 * directions and the suffix switch on the same KnobReading, so a new reading needs a case in each
 * of the three. The helpers above them do the rounding and the parsing. Shown text is rounded, so
 * reading it back gives a nearby value, not always the exact one.
 */
#include "ui/padeditor/SamplePadValueText.h"

#include <cmath>

namespace belvarion::padeditor
{

namespace
{
    const juce::String minusSign = juce::String::fromUTF8 ("\xe2\x88\x92");
    const juce::String infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");

    // The sign follows the rounded number: -0.04 rounds to negative zero and is replaced by a
    // plain 0.0, so "-0.0" is never shown. With plusForZero a zero reads "+0.0".
    juce::String signedOneDecimal (double x, bool plusForZero)
    {
        const auto rounded = std::round (x * 10.0) / 10.0;
        const auto plus = rounded > 0.0 || (plusForZero && rounded == 0.0);
        return (plus ? "+" : "") + juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
    }

    /** At most three significant digits and four decimals, trailing zeros dropped. */
    juce::String shortSeconds (double s)
    {
        if (s <= 0.0)
            return "0";

        // Decimals follow the size of the number: 0.256 has magnitude -1 and gets three, 12.34 has
        // magnitude 1 and gets one ("12.3").
        const int magnitude = (int) std::floor (std::log10 (s));
        const int decimals = juce::jlimit (0, 4, 2 - magnitude);
        auto text = juce::String (s, decimals);

        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }

    double typedNumber (const juce::String& text)
    {
        // The typographic minus and the decimal comma become ASCII first, so "−12,5 dB" reads as
        // -12.5. Text with no leading number reads as 0.
        const auto cleaned = text.replace (minusSign, "-").replaceCharacter (',', '.').trimStart();
        const auto number = cleaned.trimCharactersAtStart ("+").initialSectionContainingOnly ("0123456789.-");
        return number.getDoubleValue();
    }
}

juce::String knobValueText (KnobReading reading, double value)
{
    switch (reading)
    {
        case KnobReading::level:
            // Gains up to 0.0009, about -61 dB, read as silence, which also keeps zero and
            // negative values away from log10.
            return value <= 0.0009 ? minusSign + infinity : signedOneDecimal (20.0 * std::log10 (value), true);
        case KnobReading::percent:
            return juce::String ((int) std::lround (value * 100.0));
        case KnobReading::signedPercent:
        {
            const auto whole = (int) std::lround (value * 100.0);
            return (whole > 0 ? "+" : "") + juce::String (whole);
        }
        case KnobReading::seconds:
            return shortSeconds (value);
        case KnobReading::hertz:
            // From 99.95 up, one decimal would round to "100.0", so whole hertz begin there.
            return value < 99.95 ? juce::String (value, 1) : juce::String ((int) std::lround (value));
        case KnobReading::decibels:
            return signedOneDecimal (value, false);
        case KnobReading::semitones:
            return juce::String ((int) std::lround (value));
    }

    return juce::String (value);
}

double knobValueFromText (KnobReading reading, const juce::String& text)
{
    const auto number = typedNumber (text);
    const auto lower = text.toLowerCase();

    switch (reading)
    {
        case KnobReading::level:
            // Tested before the number is used: "−∞" holds no digits and would otherwise count as
            // 0 dB, a gain of 1.
            if (text.contains (infinity) || lower.contains ("inf"))
                return 0.0;

            return std::pow (10.0, number / 20.0);
        case KnobReading::percent:
        case KnobReading::signedPercent:
            return number / 100.0;
        case KnobReading::seconds:
            return lower.contains ("ms") ? number / 1000.0 : number;
        case KnobReading::hertz:
            return lower.contains ("k") ? number * 1000.0 : number;
        case KnobReading::decibels:
        case KnobReading::semitones:
            return number;
    }

    return number;
}

juce::String knobSuffix (KnobReading reading)
{
    switch (reading)
    {
        case KnobReading::level:
        case KnobReading::decibels:   return " dB";
        case KnobReading::percent:
        case KnobReading::signedPercent: return "%";
        case KnobReading::seconds:    return " s";
        case KnobReading::hertz:      return " Hz";
        case KnobReading::semitones:  return " st";
    }

    return {};
}

} // namespace belvarion::padeditor
