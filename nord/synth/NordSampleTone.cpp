/*
 * Turns a tone preset and a note's key and velocity into filter coefficients, and runs that filter
 * chain on stereo samples. toneCellsOf fills numbered cells valid at the instrument's rate, asking
 * eqOfKey for the EQ when the filter kind has one. Tone::start converts the cells to the engine's
 * rate and clears the filter memory, and Tone::process then runs the one-poles, the EQ biquad and
 * the fixed pair in that order. start must come before process, because it sets the counts and
 * flags that process follows. The lookup tables are filled at program start and only read
 * afterwards.
 */
#include "nord/synth/NordSampleTone.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>

namespace belvarion::nord::smpdyn
{

namespace sampletone_detail
{
    constexpr double instrumentRate = 43402.34375;
    constexpr int eqRows = 168;

    /** The filter flags of the preset's six filter kinds: bit 0 four lowpass sections opened by touch, bits 1 and
        2 one section each, bit 3 the key-tracked EQ. */
    constexpr int kFlags[6] = { 7, 1, 2, 8, 14, 10 };

    /** One row of the EQ table: boost and cut coefficient pairs and their packed gains. */
    struct EqRow
    {
        float coefficients[4];
        uint16_t gains[2];
    };

    // velCoeff is indexed by touch value + 64, so -64..64 covers its 129 entries; eq is indexed by
    // bandwidth selector, then by frequency row.
    struct Tables
    {
        std::array<float, 129> velCoeff {};
        std::array<float, 65> brightLevel {};
        EqRow eq[3][eqRows] {};
    };

    /** The resonator of an EQ row: pole radius from the bandwidth (octaves) at the row's frequency. The biquad the
        cells make from a pair (h0, l / h0) has the poles r·e^{±jθ} and a band-pass term h0 (1 − z^-1) / D(z);
        the gain scales that term so that its peak is one. */
    EqRow eqRowFor (double hz, double octaves) noexcept
    {
        const double theta = 2.0 * juce::MathConstants<double>::pi * hz / instrumentRate;
        const double bw = theta * (std::exp2 (octaves / 2.0) - std::exp2 (-octaves / 2.0));
        const double r = std::exp (-bw / 2.0);
        // With this h0, m below reduces to 2r·cos(theta) and l + 1 is r squared, which puts the
        // poles where they belong.
        const double h0 = std::sqrt (1.0 + r * r - 2.0 * r * std::cos (theta));
        const double l = r * r - 1.0;
        const double m = 2.0 + l - h0 * h0;

        const std::complex<double> z1 = std::polar (1.0, -theta);
        const auto bandPass = h0 * (1.0 - z1) / (1.0 - m * z1 + (l + 1.0) * z1 * z1);
        const double gain = 1.0 / std::max (std::abs (bandPass), 1.0e-6);

        EqRow row {};
        // Entries 0 and 1 serve boost, 2 and 3 cut, with equal values here. The second of a pair
        // is l / h0 because start() multiplies the two to get l back.
        row.coefficients[0] = row.coefficients[2] = (float) h0;
        row.coefficients[1] = row.coefficients[3] = (float) (l / h0);
        row.gains[0] = row.gains[1] = packGain (gain);
        return row;
    }

    Tables buildTables() noexcept
    {
        Tables t;
        // Geometric steps: the middle entry, 64, is sqrt(0.00199), about 0.0446, and the last is
        // exactly 1, which start() treats as no filter.
        for (int i = 0; i <= 128; ++i)
            t.velCoeff[(size_t) i] = (float) (0.00199 * std::pow (1.0 / 0.00199, i / 128.0));
        for (int i = 0; i <= 64; ++i)
            t.brightLevel[(size_t) i] = (float) (0.95376 * std::pow (0.14245 / 0.95376, i / 64.0));

        static constexpr double octaves[3] = { 2.0, 1.0, 0.5 };
        // Rows are spaced evenly in log frequency from 65 to 8000 Hz; eqOfKey inverts this formula
        // to find a row, so both must change together.
        for (int sel = 0; sel < 3; ++sel)
            for (int row = 0; row < eqRows; ++row)
                t.eq[sel][row] = eqRowFor (65.0 * std::exp (row * std::log (8000.0 / 65.0) / 167.0), octaves[sel]);
        return t;
    }

    /** Built while the program starts, so that no voice start ever builds it. */
    const Tables tables = buildTables();

    // Interpolates over 24 keys either side of the middle. The side comes from keySum, the
    // distance from k: with mid 0, hi 12, k 12 and keySum 72 the result is 6. Distances beyond 24
    // extrapolate.
    double keyTrackedTripleOf (double lo, double mid, double hi, double k, int keySum) noexcept
    {
        return keySum < 60 ? mid + k * (mid - lo) / 24.0 : mid + k * (hi - mid) / 24.0;
    }

    // Keeps the low eight bits of the floor, so values wrap rather than saturate: -3.2 gives -4,
    // and 130 gives -126.
    int floorAsSignedByte (double x) noexcept
    {
        if (! std::isfinite (x))
            return 0;
        return (int) (int8_t) (uint8_t) ((int64_t) std::floor (x) & 0xff);
    }

    uint32_t bitsOf (float f) noexcept
    {
        uint32_t b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    float floatOf (uint32_t b) noexcept
    {
        float f;
        std::memcpy (&f, &b, sizeof f);
        return f;
    }

    double magnitudeAt (const double* b, double a1, double a2, double omega) noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -omega);
        const auto num = b[0] + b[1] * z1 + b[2] * z1 * z1;
        const auto den = 1.0 + a1 * z1 + a2 * z1 * z1;
        return std::abs (num) / std::abs (den);
    }

    // Needs a nonzero a. The complex square root lets a negative discriminant yield a conjugate
    // pair.
    void rootsOf (double a, double b, double c, std::complex<double>& r1, std::complex<double>& r2) noexcept
    {
        const std::complex<double> disc = std::sqrt (std::complex<double> (b * b - 4.0 * a * c, 0.0));
        r1 = (-b + disc) / (2.0 * a);
        r2 = (-b - disc) / (2.0 * a);
    }

    // Raising a z-plane root to the ratio of the two rates keeps its frequency and decay in real
    // time. Zero is returned early because its logarithm is infinite.
    std::complex<double> powerOf (std::complex<double> z, double ratio) noexcept
    {
        if (std::abs (z) < 1.0e-12)
            return 0.0;
        return std::exp (ratio * std::log (z));
    }

    /** Step 2 of the tone start: a coefficient at the instrument's rate moved to `rate`. */
    float onePoleAtRate (double v, double rate) noexcept
    {
        const double pole = v < 1.0e-6 ? 0.999999 : 1.0 - std::min (v, 1.0);
        const double b = std::min (pole, 0.999999);
        // Cosine of the frequency where the one-pole's power falls to half. For v above about 0.83
        // it drops below -1: there is no such point, and the plain power of the pole stands.
        const double y = (b * b + 1.0 - 2.0 * (1.0 - b) * (1.0 - b)) / (2.0 * std::max (b, 1.0e-9));
        double newPole = std::pow (std::max (b, 0.0), instrumentRate / rate);
        if (std::abs (y) < 1.0)
        {
            const double omega = std::acos (y) * instrumentRate / rate;
            if (omega < 3.0)
            {
                // Solves the same half-power equation for the pole at the scaled frequency. For
                // example, v = 0.1 gives omega 0.1055; at twice the instrument's rate that halves,
                // and the result is about 0.051.
                const double k = 2.0 - std::cos (omega);
                newPole = k - std::sqrt (k * k - 1.0);
            }
        }
        return (float) (1.0 - newPole);
    }

    inline float runSection (const Tone::Section& s, float x, float* state) noexcept
    {
        const float y = s.b0 * x + state[0];
        // state[0] takes the old state[1], so this line must run before the next one.
        state[0] = s.b1 * x - s.a1 * y + state[1];
        state[1] = s.b2 * x - s.a2 * y;
        return y;
    }
}

// Packs a gain as a 4-bit exponent with bias 7 above an 11-bit mantissa: 3.0 is 1.5 · 2^1, giving
// exponent field 8 and mantissa 1024. Zero, negative and non-finite gains become code 0.
uint16_t packGain (double linear) noexcept
{
    if (! (linear > 0.0) || ! std::isfinite (linear))
        return 0;
    int e = 0;
    const double m = std::frexp (linear, &e);    // linear = m · 2^e, m in [0.5, 1)
    const auto mantissa = (int) std::lround ((2.0 * m - 1.0) * 2048.0);
    if (mantissa < 2048)
        return (uint16_t) (mantissa | ((std::clamp (e - 1, -7, 8) + 7) << 11));
    // The mantissa rounded up to 2048, which does not fit 11 bits, so it becomes 0 with the next
    // higher exponent.
    return (uint16_t) ((std::clamp (e, -7, 8) + 7) << 11);
}

float unpackGain (uint16_t code) noexcept
{
    if ((code & 0x7fff) == 0)
        return 0.0f;
    const double sign = (code & 0x8000) != 0 ? -1.0 : 1.0;
    return (float) (sign * (1.0 + (code & 0x7ff) / 2048.0) * std::exp2 (((code >> 11) & 15) - 7));
}

EqValues eqOfKey (const NsmpStyPreset& preset, int keyOffset) noexcept
{
    using namespace sampletone_detail;
    EqValues out;

    // The floor of 1 Hz keeps the frequency ratios below free of division by zero.
    const double fLow = std::max ((double) preset.groupA.words[0], 1.0);
    const double fMid = std::max ((double) preset.groupB.words[0], 1.0);
    const double fHigh = std::max ((double) preset.groupC.words[0], 1.0);
    const double a = keyOffset;
    // Moves geometrically and reaches the low or high frequency 24 keys out: with 1000 Hz mid and
    // 4000 Hz high, offset 12 gives 2000 Hz. Unlike the levels, it goes on beyond 24 keys.
    const double f = fMid * (a < 0.0 ? std::pow (fMid / fLow, a / 24.0) : std::pow (fHigh / fMid, a / 24.0));

    const double ac = std::clamp (a, -24.0, 24.0);
    const auto levelCode = [ac] (int32_t low, int32_t mid, int32_t high) noexcept
    {
        // Levels are stored in tenths of a decibel: mid 60 and high 120 at offset 12 give 6 + 3 =
        // 9 dB. The floor of -20 dB keeps the gain at 0.1 or more.
        const double db = mid / 10.0 + (ac < 0.0 ? (mid - low) : (high - mid)) / 10.0 * ac / 24.0;
        return packGain (std::pow (10.0, std::max (db, -20.0) / 20.0));
    };
    out.levelCode1 = levelCode (preset.groupA.words[1], preset.groupB.words[1], preset.groupC.words[1]);
    out.levelCode2 = levelCode (preset.groupA.words[2], preset.groupB.words[2], preset.groupC.words[2]);

    const double h = f < 65.0 ? 0.0 : std::log (std::min (f, 8000.0) / 65.0) * 167.0 / 4.812809550766336;
    // Stopping at 166 leaves a valid row + 1; 8000 Hz then reads row 166 with t = 1. A frequency
    // of 1000 Hz gives h of about 94.85, so row 94 and t 0.85.
    const int row = std::clamp ((int) std::floor (h), 0, 166);
    const double t = std::clamp (h - row, 0.0, 1.0);
    const auto& table = tables.eq[std::clamp (preset.selector, 0, 2)];
    const auto& r0 = table[row];
    const auto& r1 = table[row + 1];
    for (int i = 0; i < 4; ++i)
        out.coefficients[i] = (float) (r0.coefficients[i] + (r1.coefficients[i] - r0.coefficients[i]) * t);
    for (int i = 0; i < 2; ++i)
    {
        // Gains are unpacked before blending because the packed codes are not linear in gain.
        const double g0 = unpackGain (r0.gains[i]), g1 = unpackGain (r1.gains[i]);
        out.gains[i] = (float) (g0 + (g1 - g0) * t);
    }
    return out;
}

Cells toneCellsOf (const NsmpStyPreset& preset, int key, int keySum, uint32_t velocityFraction, bool velocityAttack) noexcept
{
    using namespace sampletone_detail;
    Cells cells;
    if (! preset.present)
        return cells;

    const auto b = [&preset] (int n) noexcept { return (double) preset.toneByte (n); };
    const int filterIndex = preset.toneByte (4);
    const int flags = filterIndex < 6 ? kFlags[filterIndex] : 0;
    const int kd0 = std::min (key, 123) - 60;
    // Without velocity control the note counts as fully struck; the fraction runs from 0 to just
    // under 1 in units of 2^-31.
    const uint64_t tPrime = velocityAttack ? std::min<uint32_t> (velocityFraction, 0x7fffffffu) : 0x7fffffffu;

    const int s = floorAsSignedByte (keyTrackedTripleOf (b (85) - 64.0, b (86) - 64.0, b (87) - 64.0, kd0, keySum));
    // Touch moves the value from s towards 64: s = 0 at half velocity gives 32 and a coefficient
    // of about 0.21. Full velocity gives 63, as the fraction stays below 1.
    const int e = std::clamp (s + (int) std::floor ((64.0 - s) * (double) tPrime / 2147483648.0), -64, 64);
    const float c = tables.velCoeff[(size_t) (e + 64)];

    cells.setCell (1, (flags & 2) != 0 ? c : 1.0f);
    cells.setCell (2, (flags & 4) != 0 ? c : 1.0f);
    if ((flags & 1) != 0)
    {
        cells.setCell (3, c);
        cells.setCell (4, c - 2.0f);
        // With c and c - 2 the cell formula in start() has a double pole at 1 - c, which is why
        // start() can run this as two equal one-poles.
        cells.setCell (5, 1.0f);
        cells.setCell (6, 0.0f);
    }
    else
    {
        // These values with cell 7 at zero describe a filter that passes its input unchanged.
        cells.setCell (3, 1.0f);
        cells.setCell (4, -1.0f);
        cells.setCell (5, 0.0f);
        cells.setCell (6, 1.0f);
    }
    cells.setCell (7, 0.0f);
    cells.setCell (8, (float) e);

    if ((flags & 8) != 0)
    {
        const auto eq = eqOfKey (preset, kd0);
        const uint64_t b1 = bitsOf (unpackGain (eq.levelCode1)), b2 = bitsOf (unpackGain (eq.levelCode2));
        // Blends the bit patterns of the two positive gains, so the fade is roughly even in
        // decibels: halfway between 1.0 and 4.0 gives 2.0, not 2.5.
        const auto mixed = (uint32_t) (b1 - ((b1 * tPrime) >> 31) + ((b2 * tPrime) >> 31));
        const float x = floatOf (mixed) - 1.0f;
        const bool boost = x >= 0.0f;
        cells.setCell (3, eq.coefficients[boost ? 0 : 2]);
        cells.setCell (4, eq.coefficients[boost ? 1 : 3]);
        cells.setCell (6, 1.0f);
        // The band-pass peak is scaled to one, so adding x times it to the dry signal gives a
        // centre gain of about 1 + x. A gain of exactly 1 leaves this cell zero and start() skips
        // the biquad.
        cells.setCell (7, x * eq.gains[boost ? 0 : 1]);
    }
    return cells;
}

// Moves poles and zeros to the new rate, then rescales so the magnitude at refHz is unchanged. On
// false, out is untouched and the caller supplies the unconverted coefficients.
bool Tone::moveToRate (const double* b, double a1, double a2, double ratio, double refHz, double rate, Section& out) noexcept
{
    using namespace sampletone_detail;
    if (std::abs (b[0]) < 1.0e-12)
        return false;

    std::complex<double> p1, p2, z1, z2;
    rootsOf (1.0, a1, a2, p1, p2);
    rootsOf (b[0], b[1], b[2], z1, z2);
    p1 = powerOf (p1, ratio);
    p2 = powerOf (p2, ratio);
    z1 = powerOf (z1, ratio);
    z2 = powerOf (z2, ratio);

    const double na1 = -(p1 + p2).real(), na2 = (p1 * p2).real();
    const double nb[3] = { 1.0, -(z1 + z2).real(), (z1 * z2).real() };

    const double oldMagnitude = magnitudeAt (b, a1, a2, 2.0 * juce::MathConstants<double>::pi * refHz / instrumentRate);
    const double newMagnitude = magnitudeAt (nb, na1, na2, 2.0 * juce::MathConstants<double>::pi * refHz / rate);
    if (! std::isfinite (oldMagnitude) || ! (newMagnitude > 1.0e-12) || ! std::isfinite (newMagnitude))
        return false;

    // Magnitudes carry no sign, so that of b[0] is put back here.
    const double p = (b[0] < 0.0 ? -1.0 : 1.0) * oldMagnitude / newMagnitude;
    out.b0 = (float) (nb[0] * p);
    out.b1 = (float) (nb[1] * p);
    out.b2 = (float) (nb[2] * p);
    out.a1 = (float) na1;
    out.a2 = (float) na2;
    return true;
}

void Tone::start (const Cells& cells, double engineRate, bool fixedEq, int keyOffset) noexcept
{
    using namespace sampletone_detail;
    const double rate = std::max (engineRate, 8000.0);
    const double ratio = instrumentRate / rate;

    onePoleCount = 0;
    biquadOn = fixedEqOn = false;
    fixedInputGain = 1.0f;

    // A coefficient of 1 would copy its input, so such cells take no slot. These two and the pair
    // below fill at most four.
    for (int n = 1; n <= 2; ++n)
        if (cells.cell (n) < 1.0f)
            onePole[onePoleCount++] = onePoleAtRate (cells.cell (n), rate);

    // Filter kinds with the EQ never set cell 5, so they reach the other branch.
    if (cells.cell (5) != 0.0f && cells.cell (3) < 1.0f)
    {
        const float coefficient = onePoleAtRate (cells.cell (3), rate);
        onePole[onePoleCount++] = coefficient;
        onePole[onePoleCount++] = coefficient;
    }
    else if (cells.cell (7) != 0.0f)
    {
        const double f = cells.cell (7), h0 = cells.cell (3), h1 = cells.cell (6);
        const double l = cells.cell (4) * h0;
        const double m = 2.0 + l - h0 * h0;
        // Numerator of h1 plus f times the band-pass, over the common denominator. The band-pass
        // is zero at 0 Hz, which makes that a steady reference for the gain match below.
        const double num[3] = { f * h0 + h1, -m * h1 - h0 * f, h1 * (l + 1.0) };
        Section moved;
        if (! moveToRate (num, -m, l + 1.0, ratio, 0.0, rate, moved))
            moved = { (float) num[0], (float) num[1], (float) num[2], (float) -m, (float) (l + 1.0) };
        sections[0] = moved;
        biquadOn = true;
    }

    if (fixedEq)
    {
        // One table step per four keys, centred on entry 32: offset 0 gives about 0.369, and
        // higher keys get less input.
        fixedInputGain = tables.brightLevel[(size_t) std::clamp ((keyOffset >> 2) + 32, 0, 64)];
        static constexpr double numA[3] = { 2.5118863582611084, -2.7430808544158936, 0.4715212285518646 };
        static constexpr double numB[3] = { 2.5118863582611084, -4.988184928894043, 2.4763402938842773 };
        if (! moveToRate (numA, -0.7227615118026733, -0.056043241173028946, ratio, 1000.0, rate, sections[1]))
            sections[1] = { (float) numA[0], (float) numA[1], (float) numA[2], -0.7227615118026733f, -0.056043241173028946f };
        if (! moveToRate (numB, -1.9749207496643066, 0.974973201751709, ratio, 1000.0, rate, sections[2]))
            sections[2] = { (float) numB[0], (float) numB[1], (float) numB[2], -1.9749207496643066f, 0.974973201751709f };
        fixedEqOn = true;
    }

    // Clears what the previous note left, so that it cannot ring into the new one.
    std::memset (poleState, 0, sizeof poleState);
    std::memset (biquadState, 0, sizeof biquadState);
    anyFiltering = onePoleCount > 0 || biquadOn || fixedEqOn;
}

void Tone::process (float& left, float& right) noexcept
{
    using namespace sampletone_detail;
    float* const channels[2] = { &left, &right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float x = *channels[ch];
        for (int i = 0; i < onePoleCount; ++i)
        {
            // Each channel keeps its own memory, and each pole's output feeds the next.
            auto& s = poleState[ch][i];
            s += onePole[i] * (x - s);
            x = s;
        }
        if (biquadOn)
            x = runSection (sections[0], x, biquadState[ch][0]);
        if (fixedEqOn)
        {
            x *= fixedInputGain;
            x = runSection (sections[1], x, biquadState[ch][1]);
            x = runSection (sections[2], x, biquadState[ch][2]);
        }
        *channels[ch] = x;
    }
}

} // namespace belvarion::nord::smpdyn
