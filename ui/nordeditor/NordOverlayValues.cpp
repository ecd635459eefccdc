/*
 * Converts between slider positions, read-out texts and the program's integer fields. The integer
 * conversions round through roundHalfEven and then clamp to the field's range, whereas the
 * read-out texts round halves away from zero.
 */
#include "ui/nordeditor/NordOverlayValues.h"

#include <cmath>

namespace belvarion::nord
{

int roundHalfEven (double value) noexcept
{
    // NaN and infinities become 0; ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    if (! std::isfinite (value))
        return 0;

    // Clamped first so the conversion stays defined for absurd slider values.
    const double r = std::nearbyint (juce::jlimit (-1.0e9, 1.0e9, value));
    return (int) r;
}

juce::String formatHzValue (double hz)
{
    // The unit is chosen before rounding, so 999.6 reads "1000 Hz", not "1.00 kHz".
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";

    return juce::String ((int) std::lround (std::isfinite (hz) ? hz : 0.0)) + " Hz";
}

juce::String formatDbValue (double db)
{
    double r = std::isfinite (db) ? std::round (db * 10.0) / 10.0 : 0.0;

    if (r == 0.0)
        r = 0.0; // no "-0.0 dB" for tiny negative values

    return (r > 0.0 ? "+" : "") + juce::String (r, 1) + " dB";
}

juce::String formatSplitNoteName (int note)
{
    static const char* const kNotes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = juce::jlimit (0, 127, note);
    return juce::String (kNotes[n % 12]) + juce::String (n / 12 - 1);
}

FxSliderAmount fxSliderAmount (double position) noexcept
{
    const int a = roundHalfEven (position * 127.0);
    // The switch follows the rounded amount: position 0.003 gives 0 and off, 0.004 gives 1 and on.
    return { juce::jlimit (0, 127, a), a > 0 };
}

int eqGainQuarterDb (double db) noexcept
{
    return juce::jlimit (-60, 60, roundHalfEven (db / 15.0 * 60.0));
}

int eqMidFrequencyKnob (double hz) noexcept
{
    // Written as a negation so that NaN also gives 0. For 1,000 Hz the result is 127 × ln 5 ÷ ln
    // 40 = 55.4, so 55.
    if (! (hz >= 200.0))
        return 0;

    return juce::jlimit (0, 127, roundHalfEven (127.0 * std::log (juce::jmin (hz, 8000.0) / 200.0) / std::log (40.0)));
}

double turnEqGain (double db, double delta, double minDb, double maxDb) noexcept
{
    return juce::jlimit (minDb, maxDb, db + 30.0 * delta);
}

double turnEqMidFrequency (double hz, double delta) noexcept
{
    // The frequency becomes a position 0..1 on the logarithmic travel, is turned there and
    // converted back. A quarter turn multiplies by 40^0.25, so 1,000 Hz moves to about 2,515 Hz.
    const double p = hz >= 200.0 ? std::log (juce::jmin (hz, 8000.0) / 200.0) / std::log (40.0) : 0.0;
    const double turned = p + delta;

    if (turned < 0.0)
        return 200.0;

    return 200.0 * std::pow (40.0, juce::jmin (turned, 1.0));
}

int turnGlide (int glide, double delta) noexcept
{
    return juce::jlimit (0, 127, glide + roundHalfEven (delta * 127.0));
}

int rotaryDriveFromPercent (double percent) noexcept
{
    return juce::jlimit (0, 127, roundHalfEven (percent * 1.27));
}

} // namespace belvarion::nord
