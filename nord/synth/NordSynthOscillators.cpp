// The analog, FM and wave oscillators of the synth engine, with their tables.

#include "nord/synth/NordSynthPrepared.h"

#include "nord/synth/NordFmOperators.h"

#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/NordWavetableBank.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    constexpr double oscPi = juce::MathConstants<double>::pi;
    constexpr double oscTwoPi = 2.0 * oscPi;
    // Pitch limits are expressed against this fixed rate rather than the running one, so a note
    // fades or loses brightness at the same frequency at any sample rate. renderWaveSample also
    // takes a separate path when the engine runs at this rate.
    constexpr double oscChipRate = 86804.6875;

    // Reduces a phase in cycles to its fractional part, negative phases included: -0.25 gives
    // 0.75.
    inline double oscFrac (double t) noexcept { return t - std::floor (t); }
    // Folds a bipolar position into -1 to 1, the range cornerParabola expects: 1.25 gives -0.75.
    inline double oscWrap (double t) noexcept { return t - 2.0 * std::floor ((t + 1.0) * 0.5); }
    // Zero stays zero, so an edge smoothed by multiplying with this passes through its midpoint
    // when the argument is exactly 0.
    inline double oscSign (double v) noexcept { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

    /** The polynomial band-limited step residual. */
    inline double blep (double t, double d) noexcept
    {
        // A zero increment has no step to smooth, and this return keeps the divisions below from
        // dividing by zero.
        if (d <= 0.0)
            return 0.0;
        if (t < d)
        {
            // Just after the wrap the residual runs from -1 at t = 0 up to 0 at t = d. Subtracted
            // from a saw that restarts at -1, it puts the first point at 0, halfway down the jump.
            const double u = t / d;
            return 2.0 * u - u * u - 1.0;
        }
        // The last increment before the wrap mirrors this, rising from 0 to +1, so the saw's top
        // is pulled down to the same midpoint. The two regions stay apart only while d is below
        // 0.5, which is why many callers cap their increments at 0.47.
        if (t > 1.0 - d)
        {
            const double u = (t - 1.0) / d;
            return u * u + 2.0 * u + 1.0;
        }
        return 0.0;
    }

    /** A parabola whose corner is smoothed over width w. */
    inline double cornerParabola (double y, double w) noexcept
    {
        // For y from -1 to 1 the square equals (1 - |y|)^2: 1 at the corner y = 0, and 0 at both
        // ends, where the curve repeats without a kink.
        const double s = y < 0.0 ? y + 1.0 : y - 1.0;
        // The correction is strongest at the corner and gone from |y| = 2w outwards. With w = 0.01
        // the peak of 1 drops to about 0.9867. A zero w would divide by zero, so callers pass a
        // width built on a floored bigL.
        const double r = 1.0 - std::min (std::abs (y) / (2.0 * w), 1.0);
        return s * s - (4.0 / 3.0) * w * r * r * r;
    }

    inline double bandFade (double k, double f) noexcept
    {
        // Gives 1 while f * k is below about 0.2304 and 0 from about 0.4608. As f is twice the
        // frequency over oscChipRate, a component at k times the note fades out between roughly 10
        // kHz and 20 kHz.
        return std::clamp ((0.4608082 - f * k) / 0.2304041, 0.0, 1.0);
    }

    inline double blSquare (double t, double w, double d) noexcept
    {
        // The wave rises at t = 0 and falls at t = w, so the residual is added for the first edge
        // and subtracted for the second. Its mean is 2w - 1, which callers using an uneven width
        // remove themselves.
        return (t < w ? 1.0 : -1.0) + blep (t, d) - blep (oscFrac (t - w), d);
    }

    inline double blSaw (double q, double d) noexcept { return 2.0 * q - 1.0 - blep (q, d); }

    inline double noiseValue (uint32_t& x) noexcept
    {
        // Unsigned overflow is the intended modulo here. The multiplier is 1 modulo 4 and the
        // increment is odd, so the state runs through the full 2^32 values before repeating, and a
        // zero seed works too. The state is passed by reference, so a draw moves the caller's
        // generator on.
        x = x * 1664525u + 1013904223u;
        return (double) (int32_t) x * (1.0 / 2147483648.0);
    }

    //==============================================================================
    struct OscConfigTable
    {
        // Indexed by entry, unison setting and column. Entries 0 to 5 serve the Multi waves, 6 and
        // 7 the table-driven Super waves, 8 the unison of renderWaveSample. Columns 0 to 15 hold
        // pitch multipliers, 16 to 47 gains in groups of four per oscillator pair, 48 the overall
        // gain and 49 to 51 the Multi base ratios, which stay zero in entries 6 to 8.
        float values[9][4][52] {};

        OscConfigTable()
        {
            // Neighbours form pairs detuned about equally far above and below 1, so a pair keeps
            // its centre pitch. The order of high and low alternates from pair to pair.
            static constexpr float superMultipliers[16] = { 0.9971f, 1.0029f, 1.0087f, 0.9914f, 0.9857f, 1.0145f,
                                                            1.0204f, 0.98f, 0.9743f, 1.0263f, 1.0323f, 0.9687f,
                                                            0.9632f, 1.0383f, 1.0443f, 0.9576f };
            // Pair bases and the gains of oscillators A, C and E of each Multi wave.
            static constexpr float multiBases[6][3] = { { 1, 1, 0.1f }, { 1, 2, 0.1f }, { 1, 1.5f, 0.1f },
                                                        { 1, 3, 0.1f }, { 1, 2, 4 }, { 2, 6, 1 } };
            // A zero in the third place silences that pair, and renderAnalogSample then skips its
            // oscillators.
            static constexpr float multiGains[6][3] = { { 1, 0.85f, 0 }, { 1, 0.7f, 0 }, { 1, 0.7f, 0 },
                                                        { 1, 0.6f, 0 }, { 1, 0.7f, 0.5f }, { 0.7f, 0.5f, 1 } };
            // The squares of each two gains add up to about 1, so a wider stereo spread moves a
            // voice sideways without changing its power much.
            static constexpr float spreadWide[4][2] = { { 0.7071f, 0.7071f }, { 0.9127f, 0.4074f },
                                                        { 0.9459f, 0.3244f }, { 0.9744f, 0.2249f } };

            for (int u = 0; u < 4; ++u)
            {
                // Runs 1, 1.5, 2, 2.5 over the unison settings and stretches only the deviation
                // from 1: the multiplier 1.0443 becomes about 1.1108 at the widest setting.
                const float spreadScale = 1.0f + 0.5f * (float) u;
                const float hi = spreadWide[u][0], lo = spreadWide[u][1];

                for (int e = 0; e < 6; ++e)
                {
                    auto* row = values[e][u];
                    row[0] = 1.0f;
                    // Without unison the second oscillator of a pair has zero gain, so its
                    // multiplier has no effect there.
                    row[1] = u == 0 ? 1.0f : 1.0f + 0.0029f * spreadScale;
                    // These two pairs are stored at full detune. renderAnalogSample scales their
                    // distance from 1 by the control, while the first pair keeps its fixed detune.
                    row[2] = row[4] = 1.0f + 0.0087f * spreadScale;
                    row[3] = row[5] = 1.0f - 0.0086f * spreadScale;
                    for (int o = 0; o < 3; ++o)
                    {
                        const float g = multiGains[e][o];
                        // Within a group of four the order is first oscillator left, second right,
                        // first right, second left. The renderers' index lists and the Super
                        // entries below rely on the same order.
                        auto* pair = row + 16 + 4 * o;
                        if (u == 0)
                        {
                            pair[0] = pair[2] = g;   // the pair's first oscillator, both sides
                            pair[1] = pair[3] = 0.0f;
                        }
                        else
                        {
                            pair[0] = g * hi; pair[2] = g * lo;   // first oscillator: left, right
                            pair[3] = g * hi; pair[1] = g * lo;   // second oscillator: left, right
                        }
                    }
                    // Unison plays twice as many oscillators, so the overall gain is lower. The
                    // renderers multiply it by 4, giving about 0.707 without unison and 0.5 with
                    // it.
                    row[48] = u == 0 ? 0.1768f : 0.125f;
                    row[49] = multiBases[e][0];
                    row[50] = multiBases[e][1];
                    row[51] = multiBases[e][2];
                }

                for (int e = 6; e < 9; ++e)
                {
                    auto* row = values[e][u];
                    for (int j = 0; j < 16; ++j)
                        row[j] = 1.0f + (superMultipliers[j] - 1.0f) * spreadScale;
                    for (int k = 0; k < 8; ++k)
                    {
                        auto* g = row + 16 + 4 * k;
                        const bool even = (k & 1) == 0;
                        // Both oscillators of an even pair lean left and both of an odd pair lean
                        // right, unlike the Multi entries, where the two halves of a pair go to
                        // opposite sides.
                        g[0] = u == 0 ? 0.7071f : (even ? hi : lo);
                        g[1] = u == 0 ? 0.7071f : (even ? lo : hi);
                        g[2] = u == 0 ? 0.7071f : (even ? lo : hi);
                        g[3] = u == 0 ? 0.7071f : (even ? hi : lo);
                    }
                    // Entry 8 drives eight oscillators and the other two drive up to sixteen,
                    // hence the smaller gain for those.
                    row[48] = e == 8 ? 0.125f : 0.0884f;
                }
            }
        }
    };

    const OscConfigTable& oscConfigTable()
    {
        // Built on the first call and only read afterwards, so row pointers handed out from it
        // stay valid for the rest of the program.
        static const OscConfigTable table;
        return table;
    }

    struct WaveKernelTable
    {
        int32_t taps[512][8] {};

        WaveKernelTable()
        {
            // A low-pass interpolation kernel: row r at fractional position r / 512 between taps 3 and 4, each row
            // summing to 1.5346 in Q31.
            constexpr double cutoff = 0.65;
            for (int r = 0; r < 512; ++r)
            {
                const double frac = r / 512.0;
                double h[8], sum = 0.0;
                for (int j = 0; j < 8; ++j)
                {
                    // Distance of tap j from the read point. On row 0 tap 3 sits exactly on it; on
                    // row 256 the point lies midway between taps 3 and 4.
                    const double d = j - 3 - frac;
                    const double x = oscPi * cutoff * d;
                    // The ratio is 0 / 0 at the centre, which row 0 hits at tap 3, so its limit of
                    // 1 is used.
                    const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
                    // The window would reach zero only at a distance of 4.5 and the taps go no
                    // further than 4, so the outermost tap still has a small positive weight of
                    // about 0.03.
                    const double w = 0.5 + 0.5 * std::cos (oscPi * d / 4.5);
                    h[j] = sinc * w;
                    sum += h[j];
                }
                // Dividing by the row's own sum gives the rows equal gain at DC. Otherwise the
                // level would ripple as the fractional position moves. The clamp precedes the
                // narrowing because a tap of 1.0 or more in Q31 does not fit an int32_t.
                for (int j = 0; j < 8; ++j)
                    taps[r][j] = (int32_t) std::clamp (std::llround (h[j] / sum * 1.5346 * 2147483648.0), -2147483647ll, 2147483647ll);
            }
        }
    };

    const WaveKernelTable& waveKernelTable()
    {
        static const WaveKernelTable table;
        return table;
    }

    // Index 3 is the undetuned centre. The lower voices sit to the left and the higher ones to the
    // right, the right gains being the left ones reversed, and the centre voice is the loudest.
    constexpr double superDetune[7] = { -0.0418, -0.0239, -0.0074, 0.0, 0.0076, 0.0236, 0.0408 };
    constexpr double superPanL[7] = { 0.96, 0.84, 0.76, 0.7071, 0.64, 0.5, 0.28 };
    constexpr double superPanR[7] = { 0.28, 0.5, 0.64, 0.7071, 0.76, 0.84, 0.96 };
    constexpr double superGain[7] = { 0.23, 0.25, 0.28, 0.36, 0.28, 0.25, 0.23 };
}

// The initialisation is positional, so the values must keep the order in which NordFmRow declares
// its fields.
const NordFmRow kNordFm[5] = { { 0, 1, 0, 0, 0, 13, 0, 0, 1, 0 },
                               { 1, 1, 0.39, 0, 0, 0, 0, 2.3, 0, 1 },
                               { 1, 3, 0.39, 0, 0, 0, 0, 2.3, 0, 1 },
                               { 1, 1, 0.06, 0, 0, 0, 0, 13, 0, 1 },
                               { 0, 1, 0, 0.4464, 0, 1.786, 1.786, 0, 0.488, 1 } };

double nordFmPartial (int wave) noexcept
{
    const int w = std::clamp (wave, 0, 24);
    // Wave 0 gives the half ratio below the fundamental and the others give their own number: 7
    // gives 7.0, and 30 is clamped to 24.
    return w == 0 ? 0.5 : (double) w;
}

const float* oscfw::oscConfigRow (int entry, int unison) noexcept
{
    // Both indices are clamped, so an out-of-range wave or unison setting lands on the nearest
    // row. The pointer covers 52 floats with static lifetime.
    return oscConfigTable().values[std::clamp (entry, 0, 8)][std::clamp (unison, 0, 3)];
}

const int32_t* wavefw::kernelRow (int row) noexcept
{
    // Clamped like the configuration rows; the result points at eight Q31 taps.
    return waveKernelTable().taps[std::clamp (row, 0, 511)];
}

//==============================================================================
bool NordSynthEngine::renderAnalogSample (Voice& v, double delta, float controlIn, float& mono, float& left, float& right) const noexcept
{
    // The result tells the caller which outputs were written: false means mono, true means left
    // and right. The stereo cases return early, so they move on their stackPhases but leave
    // v.phase and the DC blocker alone.
    const double c = controlIn;
    const double p = v.phase;
    // The same phase on a bipolar scale, -1 at the start of the cycle and 0 in its middle.
    const double x = 2.0 * p - 1.0;
    // The distance x covers in one sample, used as the smoothing width of corners and edges. The
    // floor keeps divisions by it finite when delta is 0.
    const double bigL = std::max (2.0 * delta, 1.0e-9);
    // Twice the note frequency over the fixed rate: 1 kHz gives about 0.023 whatever the engine's
    // own rate is.
    const double f = 2.0 * delta * rate / oscChipRate;
    const int category = params.oscCategory;
    const int wave = params.oscWave;
    double out = 0.0;
    bool dcBlock = false;

    const auto syncRatio = [&]() noexcept
    {
        // exp2 is costly per sample, so the ratio is recomputed only when the control moves. It
        // goes from 1 at control 0 to a ceiling of 16; 0.5 gives about 4.04. The Sync waves and
        // the last Misc wave share this cache.
        if (c != v.syncRatioControl)
        {
            v.syncRatioControl = c;
            v.syncRatio = std::exp2 (4.0 * std::min (127.0, 128.0 * c) / 127.0);
        }
        return v.syncRatio;
    };

    switch (category)
    {
        case 1:   // Sub Osc
        {
            // The slow phase runs 4 or 2 times slower than the note, so the added tone lies two
            // octaves or one octave below it.
            const double d = wave == 1 ? 4.0 : 2.0;
            const double q = v.subPhase;
            // The saw's phase is derived from the sub phase instead of being kept separately, so
            // the two cannot drift apart. It still advances by delta per sample, which is why
            // delta is its blep width.
            const double h = oscFrac (d * q);
            const double saw = 2.0 * h - 1.0 - blep (h, delta);
            double u = 0.0, factor = 1.0;
            if (wave == 0)
            {
                u = -blSquare (q, 0.5, delta / d);
                factor = 1.0 - 0.3 * c;
            }
            else if (wave == 1)
            {
                // A quarter-width pulse has a mean of -0.5, so 0.5 is added to centre it.
                u = -(blSquare (oscFrac (q - 0.25), 0.25, delta / d) + 0.5);
                factor = 1.0 - 0.15 * c;
            }
            else
            {
                u = std::sin (-oscTwoPi * q);
            }
            // The control crossfades from the saw alone at 0 to the sub tone alone at 1, and
            // factor lowers the level along the way for the two pulse-shaped waves.
            out = factor * (c * u - (1.0 - c) * saw);
            v.subPhase = oscFrac (q + delta / d);
            break;
        }

        case 2:   // Sync
        {
            const double r = syncRatio();
            // A raised cosine that is 0 where the master cycle wraps, so the jump of the restarted
            // inner wave is multiplied by 0 there.
            const double w0 = (1.0 - std::cos (oscTwoPi * p)) * 0.5;
            // Makes |xc| the distance from the nearest master wrap, on a scale where mid-cycle is
            // 1: p = 0.75 gives -0.5.
            const double xc = p < 0.5 ? 2.0 * p : 2.0 * p - 2.0;
            const double j = std::min (2.0 * bigL, 0.5);
            const double g = 1.0 - std::min (std::abs (std::abs (xc) - j) * std::max (0.5 / bigL, 2.0), 1.0);
            // A smoothed gate: 0 near the wrap, 0.5 at distance j and 1 further out. The waves
            // built on it blank out the few samples around the restart.
            const double e = oscSign (std::abs (xc) - j) * std::abs (1.0 - g * g) * 0.5 + 0.5;
            const double jMean = (1.0 - 0.5 * j / (1.0 - j)) * 0.5;

            const auto smoothSquare = [&] (double k, double o) noexcept
            {
                // Taking the fraction of p * k restarts the inner square whenever p wraps, which
                // is what locks it to the master.
                const double t = oscFrac (p * k);
                const double vv = std::abs (oscWrap ((t < 0.5 ? 2.0 * t : 2.0 * t - 2.0) + o));
                // Softens the edge around vv = 0.5. The lower bound of 2 limits its half-width to
                // 0.5, the furthest vv can move from that midpoint, even when the inner pitch is
                // very high.
                const double a = 1.0 - std::min (std::abs (vv - 0.5) * std::max (0.5 / (k * bigL), 2.0), 1.0);
                return bandFade (k, f) * oscSign (vv - 0.5) * std::abs (1.0 - a * a);
            };

            switch (wave)
            {
                case 0:
                {
                    const double den = oscTwoPi * r * (1.0 - r * r);
                    // This is the exact mean of the windowed cosine, subtracted below so that the
                    // wave needs no DC blocker. At r = 1 both parts vanish and the limit is 0.25.
                    const double k0 = std::abs (den) < 1.0e-9 ? 0.25 : std::sin (oscPi * r) / den;
                    out = bandFade (r, f) * (k0 - w0 * std::cos (oscPi * r * x));
                    break;
                }
                case 1:
                {
                    const double d = oscWrap (r * x);
                    // Two parabolas half a cycle apart differ by 1 - 2|d|, a triangle whose
                    // corners are already rounded. Its mean under the window shifts with the
                    // ratio, hence the DC blocker.
                    out = bandFade (r, f) * w0 * (cornerParabola (d, bigL * r) - cornerParabola (oscWrap (d + 1.0), bigL * r));
                    dcBlock = true;
                    break;
                }
                case 3: case 4: case 5:
                {
                    const double b = wave == 3 ? 0.5 : (wave == 4 ? 0.6666667 : 0.9);
                    const double n = 2.0 * b - 1.0;
                    // As pitch times ratio rises, the pulse width is pulled back towards a square;
                    // from 4 * f * r = 1 on it is exactly square, so the narrow part does not
                    // shrink below what the smoothing can draw.
                    const double qLimit = std::max (1.0 - 4.0 * f * r, 0.0);
                    const double sClamped = std::clamp (n, -qLimit, qLimit);
                    const double s = oscFrac (p * r);
                    const double y = std::abs (oscWrap (2.0 * s + b)) - (sClamped + 1.0) * 0.5;
                    const double g2 = 1.0 - std::min (std::max (0.5 / (bigL * r), 2.0) * std::abs (y), 1.0);
                    // Where the gate e is 0 the level is held at the pulse's upper value, so the
                    // inner restart leaves no step. Where e is 1 the smoothed pulse comes through.
                    const double pp = 1.0 - e * (1.0 - oscSign (y) * std::abs (1.0 - g2 * g2)) + sClamped;
                    // The two width factors cancel until qLimit takes effect. After that they
                    // lower the level: a 0.9 pulse forced to square plays at 0.2.
                    out = (1.0 - std::abs (n)) * bandFade (r, f) * pp / std::max (1.0 - std::abs (sClamped), 1.0e-9);
                    dcBlock = true;
                    break;
                }
                case 6:
                    out = (1.0 - p) * e * smoothSquare (r, 0.0) - jMean;
                    break;
                case 7:
                    out = (1.0 - p) * e * (0.5 * smoothSquare (2.0 * r, 0.0) * smoothSquare (r * 0.5, 0.5)) - jMean;
                    break;
                case 8:
                {
                    // Cached apart from syncRatio because the range differs: this one reaches
                    // about 8.13 at control 1.
                    if (c != v.chopRatioControl)
                    {
                        v.chopRatioControl = c;
                        v.chopRatio = std::exp2 (4.0 * 96.0 * c / 127.0);
                    }
                    // The resulting window is open for the first half of the master cycle, two
                    // samples late, and closed for the second, where the output rests at -0.5.
                    const double m = std::abs (oscWrap (2.0 * oscFrac (p - 2.0 * delta) + 0.5)) - 0.5;
                    const double g3 = 1.0 - std::min (std::max (0.5 / bigL, 2.0) * std::abs (m), 1.0);
                    const double window = oscSign (m) * std::abs (1.0 - g3 * g3) * 0.5 + 0.5;
                    out = smoothSquare (2.0 * v.chopRatio, 0.0) * window - 0.5;
                    break;
                }
                default:   // Saw
                {
                    const double s = oscFrac (p * r);
                    // The inner saw corrects its own wraps. The master restart cuts it at a height
                    // of twice the fraction of r, so the second residual is scaled by that
                    // fraction. For a whole-number ratio the two wraps coincide and it drops out.
                    out = bandFade (r, f) * (2.0 * s - 1.0 - blep (s, std::min (delta * r, 0.47)) - blep (p, delta) * oscFrac (r));
                    break;
                }
            }
            break;
        }

        case 3:   // Shape
        {
            switch (wave)
            {
                case 0:
                {
                    const double k = std::max (1.0 - 1.5 * f, 0.0) * c;
                    // With k = 0 the parabolas are half a cycle apart and give a triangle. As k
                    // nears 1 their difference approaches a saw, and the division restores its
                    // shrinking height.
                    out = (cornerParabola (x, bigL) - cornerParabola (oscWrap (x + 1.0 - k), bigL)) / std::max (1.0 - k * k, 1.0e-9);
                    break;
                }
                case 2:
                {
                    // The limit keeps the narrowest pulse drawable: at 1 kHz k stops near 0.873,
                    // so the width w stays above about 0.063 even at full control.
                    const double k = std::min (std::max (1.0 - 5.5 * f, 0.0), c);
                    const double w = (1.0 - k) * 0.5;
                    out = blSquare (p, w, delta) - (2.0 * w - 1.0);
                    break;
                }
                case 3:
                {
                    // The pulse narrows as the square of the control, from a factor of 2 up to 16,
                    // unless the pitch allows less. At zero pitch the division gives infinity and
                    // the control's value wins.
                    const double fw = std::min (std::max (1.0 / (5.5 * f), 2.0), 14.0 * c * c + 2.0);
                    const double xf = x * fw;
                    const double a = xf < -1.0 ? 0.0 : std::cos (oscPi * 0.5 * std::clamp (xf, -1.0, 1.0));
                    // The half-cosine pulse meets the flat part at x = -1/fw and 1/fw with a kink.
                    // These two terms round both places, and 2 / (pi * fw) in the result is the
                    // pulse's mean.
                    const double rp = 1.0 - std::min (std::abs (oscWrap (x + 1.0 / fw)) / (2.0 * bigL), 1.0);
                    const double rm = 1.0 - std::min (std::abs (oscWrap (x - 1.0 / fw)) / (2.0 * bigL), 1.0);
                    out = (2.0 / (oscPi * fw) - a) - (oscPi / 6.0) * fw * bigL * (rp * rp * rp + rm * rm * rm);
                    break;
                }
                case 4:
                    // Each parabola has a mean of 1/3, which the 2/3 term offsets. The divisor
                    // equals (2 - c)^2 / 2, falling from 2 to 0.5 over the control range, so it
                    // stays clear of zero.
                    out = 2.0 * ((bigL * bigL - 1.0) * 2.0 / 3.0 + cornerParabola (oscWrap (x - c), bigL) + cornerParabola (x, bigL))
                          / (c * c * 0.5 + 2.0 - 2.0 * c);
                    break;
                default:
                {
                    // Control 0 gives one saw at full level. Control 1 puts the copies half a
                    // cycle apart, which sums to a saw an octave higher at half level.
                    const double h = oscFrac (p + c * 0.5);
                    out = ((2.0 * h - 1.0 - blep (h, delta)) + (x - blep (p, delta))) * 0.5;
                    break;
                }
            }
            break;
        }

        case 4:   // Shape Sine
        {
            // The control is eased so that the effect comes in early: 0.5 gives 0.75. High notes
            // cap it.
            const double k = std::max (1.0 - 5.5 * f, 0.0) * (1.0 - (1.0 - c) * (1.0 - c));
            const double m = std::max ((1.0 - k) * 0.5, 1.0e-9);

            switch (wave)
            {
                case 1:
                {
                    // Each half cycle runs its cosine sweep in the first 1 - k of its time and
                    // then holds the end value, because the argument is capped at 1.
                    const double pp = (p < 0.5 ? 2.0 * p : 2.0 * p - 1.0) / std::max (1.0 - k, 1.0e-9);
                    const double vv = std::cos (oscPi * std::min (pp, 1.0));
                    out = p < 0.5 ? -vv : vv;
                    break;
                }
                case 2:
                {
                    const double n = std::min (std::max (1.0 / (5.5 * f), 1.0), 15.0 * c * c + 1.0);
                    // A single cosine dip of width 2 / n sits mid-cycle with a level of 1 around
                    // it. Its mean, 1 - 1 / n, is taken off.
                    out = (x * n < -1.0 ? 1.0 : -std::cos (oscPi * std::min (x * n, 1.0))) - (1.0 - 1.0 / n);
                    break;
                }
                case 3:
                {
                    // A sine with its positive half squeezed into m and its negative half
                    // stretched over the rest. The slopes differ at p = 0 and p = m, so r1 and r2
                    // round those corners, and 2k / pi cancels the mean.
                    const double a = std::sin (p < m ? oscPi * p / m : -oscPi * (1.0 - p) / (1.0 - m));
                    const double r1 = 1.0 - std::min (std::abs (oscWrap (x + 1.0)) / (2.0 * bigL), 1.0);
                    const double r2 = 1.0 - std::min (std::abs (oscWrap (x + k)) / (2.0 * bigL), 1.0);
                    out = (r1 * r1 * r1 + r2 * r2 * r2) * (oscTwoPi * k / std::max (1.0 - k * k, 1.0e-9)) * (2.0 / 3.0) * bigL
                          + (2.0 * k / oscPi + a);
                    break;
                }
                case 4:
                {
                    const double vv = std::abs ((c + 1.0) * std::sin (oscTwoPi * p) + 1.0 - c);
                    // At control 0 the sine only touches zero and has no corner, so rounding comes
                    // in gradually and is complete from control 0.1.
                    const double e = 1.0 - std::min (10.0 * c, 1.0);
                    const double w = bigL * std::max (1.0 - e * e, 1.0e-6);
                    const double r = 1.0 - std::min (vv / (oscTwoPi * w), 1.0);
                    out = (oscTwoPi / 3.0) * w * r * r * r + vv
                          - ((((0.493334 * c - 1.46534) * c + 1.84717) * c - 0.601915) * c + 1.0);
                    dcBlock = true;
                    break;
                }
                case 5:
                {
                    // Staying below 1 keeps the denominator, which is at least (1 - mm)^2, above
                    // zero. Higher notes get a smaller value and so fewer audible harmonics.
                    const double mm = std::max (0.987 - 4.0 * f, 0.0) * c;
                    out = std::cos (oscTwoPi * p) * (1.0 - 0.85 * mm) / (1.0 + mm * mm + 2.0 * mm * std::sin (oscTwoPi * p));
                    break;
                }
                case 6:
                {
                    const double mm = std::max (0.98 - 8.0 * f, 0.0) * c;
                    out = std::sin (oscTwoPi * p) * (1.0 - 0.7 * mm) / (1.0 + mm * mm - 2.0 * mm * std::cos (2.0 * oscTwoPi * p));
                    break;
                }
                default:
                {
                    // Bends the phase so that half the cosine is spent before m and half after it,
                    // leaving both joins at its flat extremes.
                    const double pp = p < m ? 0.5 * p / m : 0.5 + 0.5 * (p - m) / (1.0 - m);
                    out = -std::cos (oscTwoPi * pp);
                    break;
                }
            }
            break;
        }

        case 5:   // Multi (stereo)
        {
            const float* row = oscfw::oscConfigRow (std::clamp (wave, 0, 5), params.unison);
            // The first pair ignores the control; the other two move from no detune to the stored
            // one as it rises. The cap keeps the two blep regions apart on very high notes.
            const double inc[6] = {
                std::min ((double) row[49] * delta * row[0], 0.47),
                std::min ((double) row[1] * row[49] * delta, 0.47),
                std::min ((double) row[0] * row[50] * delta * ((row[2] - 1.0) * c + 1.0), 0.47),
                std::min ((double) row[1] * row[50] * delta * ((row[3] - 1.0) * c + 1.0), 0.47),
                std::min ((double) row[0] * row[51] * delta * ((row[4] - 1.0) * c + 1.0), 0.47),
                std::min ((double) row[1] * row[51] * delta * ((row[5] - 1.0) * c + 1.0), 0.47) };
            static constexpr int leftIndex[6] = { 16, 19, 20, 23, 24, 27 };
            static constexpr int rightIndex[6] = { 18, 17, 22, 21, 26, 25 };
            double l = 0.0, r = 0.0;
            for (int o = 0; o < 6; ++o)
            {
                // A silent oscillator is skipped completely, so its phase also stands still until
                // the setting gives it a gain again.
                if (row[leftIndex[o]] == 0.0f && row[rightIndex[o]] == 0.0f)
                    continue;
                double& q = v.stackPhases[o];
                const double s = blSaw (q, inc[o]);
                q = oscFrac (q + inc[o]);
                l += row[leftIndex[o]] * s;
                r += row[rightIndex[o]] * s;
            }
            left = (float) (l * 4.0 * row[48]);
            right = (float) (r * 4.0 * row[48]);
            return true;
        }

        case 6:   // Super (stereo)
        {
            double l = 0.0, r = 0.0;
            if (wave <= 1)
            {
                const float* row = oscfw::oscConfigRow (6 + std::max (wave, 0), params.unison);
                const double cc = c + 0.06;
                // The detune depth grows slowly, then steeply: about 0.021 at control 0, so the
                // voices still beat, and about 1.25 at control 1.
                const double s = 0.35 * (cc + 2.0 * cc * cc * cc * cc);
                const int pairs = wave == 0 ? 8 : 7;
                for (int k = 0; k < pairs; ++k)
                {
                    double vals[2];
                    for (int j = 0; j < 2; ++j)
                    {
                        const int idx = 2 * k + j;
                        const double inc = std::min (((row[idx] - 1.0) * s + 1.0) * delta, 0.47);
                        // The Multi and Super categories share these phases; the largest stack
                        // uses sixteen of them.
                        double& q = v.stackPhases[idx];
                        vals[j] = wave == 0 ? blSaw (q, inc) : blSquare (q, 0.5, inc);
                        q = oscFrac (q + inc);
                    }
                    l += row[16 + 4 * k] * vals[0] + row[19 + 4 * k] * vals[1];
                    r += row[17 + 4 * k] * vals[1] + row[18 + 4 * k] * vals[0];
                }
                left = (float) (l * 4.0 * row[48]);
                right = (float) (r * 4.0 * row[48]);
                return true;
            }

            const double spread = 0.86 * c + 0.14;
            for (int i = 0; i < 7; ++i)
            {
                const double inc = std::min ((1.0 + superDetune[i] * spread) * delta, 0.47);
                double& q = v.stackPhases[i];
                double s;
                if (wave >= 4)
                    s = blSquare (q, 0.5, inc) * 0.5774;
                else if (wave == 2)
                    s = 0.55 * std::sin (oscTwoPi * q) + 0.35 * std::sin (2.0 * oscTwoPi * q)
                        + (inc < 0.11 ? 0.25 * std::sin (4.0 * oscTwoPi * q) : 0.0);
                else
                    s = blSaw (q, inc);
                q = oscFrac (q + inc);
                l += superPanL[i] * superGain[i] * s;
                r += superPanR[i] * superGain[i] * s;
            }
            if (wave >= 3)
            {
                // The boost adds k times the change since the previous sample, which lifts the
                // treble. Scaling k with the rate, 2.5 at 48 kHz and 5 at 96 kHz, keeps the lift
                // similar at a given frequency.
                const double k = rate * 2.5 / 48000.0;
                const double nl = l + k * (l - v.brightPrevLeft);
                const double nr = r + k * (r - v.brightPrevRight);
                // The stored values must be the unboosted ones, so l and r are replaced only
                // afterwards; otherwise the boost would feed back on itself.
                v.brightPrevLeft = (float) l;
                v.brightPrevRight = (float) r;
                l = nl;
                r = nr;
            }
            left = (float) l;
            right = (float) r;
            return true;
        }

        case 7:   // Misc
        {
            if (wave == 0)
            {
                v.pinkCounter += pinkStep;
                // Rows are refreshed only on even counts. The row is the number of trailing zero
                // bits of half the count, so higher rows change more rarely: count 24 gives 12 and
                // row 2. A half of 0 picks row 0, and the limit of 9 requires ten rows.
                if ((v.pinkCounter & 1u) == 0)
                {
                    const uint32_t half = v.pinkCounter >> 1;
                    int row = 0;
                    while (row < 9 && half != 0 && ((half >> row) & 1u) == 0)
                        ++row;
                    v.pinkRows[row] = noiseValue (v.noise);
                }
                double sum = 0.0;
                for (const auto r : v.pinkRows)
                    sum += r;
                out = (sum + noiseValue (v.noise) * noiseScale) * 0.2;
                dcBlock = true;
            }
            else if (wave == 1)
            {
                // A one-pole low-pass of white noise. Little level is left after it, which the
                // factor of 64 makes up for.
                v.redNoise += (noiseValue (v.noise) * noiseScale - v.redNoise) * redNoiseCoefficient;
                out = 64.0 * v.redNoise;
            }
            else
            {
                const double r = syncRatio();
                const double q = v.subPhase;
                const double u = (1.0 - std::cos (oscTwoPi * q)) * 0.5;
                const double fade = bandFade (r * 0.5, f);
                // The cubed window repeats at half the sync ratio times the note. When that rate
                // gets too high, fade replaces it with a constant 0.25 and a plain sine remains.
                out = std::sin (oscTwoPi * p) * (u * u * u * fade + (1.0 - fade) * 0.25) * 1.5;
                v.subPhase = oscFrac (q + std::min (0.5 * r * delta, 0.25));
                dcBlock = true;
            }
            break;
        }

        default:   // Pure
        {
            switch (wave)
            {
                case 0: out = std::sin (oscTwoPi * p); break;
                // The difference equals 1 - 2|x| with rounded corners, a triangle that is already
                // free of DC.
                case 1: out = cornerParabola (x, bigL) - cornerParabola (oscWrap (x + 1.0), bigL); break;
                case 3: case 4: case 5:
                {
                    const double w = wave == 3 ? 0.5 : (wave == 4 ? 0.33 : 0.1);
                    // Removes the mean of the pulse: at width 0.1 the levels become 1.8 and -0.2.
                    out = blSquare (p, w, delta) - (2.0 * w - 1.0);
                    break;
                }
                case 6: out = noiseValue (v.noise) * noiseScale; break;
                default: out = x - blep (p, delta); break;
            }
            break;
        }
    }

    if (dcBlock)
    {
        const double raw = out;
        // A one-pole high-pass. dcIn must still hold the previous input here, so it is updated on
        // the next line and not before.
        v.dcOut = dcBlockCoefficient * v.dcOut + (raw - v.dcIn);
        v.dcIn = raw;
        out = v.dcOut;
    }

    v.phase = oscFrac (p + delta);
    mono = (float) out;
    return false;
}

//==============================================================================
void NordSynthEngine::renderWaveSample (Voice& v, const NordFirmwareWave& wave, double delta, float control, bool unison,
                                        float& left, float& right) const noexcept
{
    // Within half a hertz of the fixed rate the wave is computed at half rate and smoothed up; at
    // other rates it goes through the anti-alias filter instead.
    const bool chip = std::abs (rate - oscChipRate) <= 0.5;
    const float fPrime = (float) (2.0 * delta * rate / oscChipRate);

    const auto slotFor = [&wave, unison] (float fp) noexcept
    {
        // Picks the stored pitch version, eight per octave, with higher notes getting lower slots.
        // An fp of 0.0625 becomes 2^28, needs two doublings and gives slot 16; half as much again
        // gives slot 12. A magnitude of zero takes the last slot.
        auto i = (int64_t) std::llround (std::min (0.9999, 2.0 * (double) fp) * 2147483648.0);
        if (! unison)
            i = wave.octaveShift >= 0 ? (i << wave.octaveShift) : (i >> -wave.octaveShift);
        auto magnitude = (uint32_t) std::min<int64_t> (std::abs (i), 0xffffffffll);
        if (magnitude == 0)
            return 127;
        int n = 0;
        while ((magnitude & 0x40000000u) == 0 && (magnitude & 0x80000000u) == 0 && n < 40)
        {
            magnitude <<= 1;
            ++n;
        }
        if ((magnitude & 0x80000000u) != 0)
            magnitude >>= 1;   // a shift that went above bit 30 counts as no doubling
        // The three bits below the leading one, which split the octave into eight equal steps.
        const int m = (int) ((magnitude >> 27) & 7u);
        return std::clamp (8 * std::min (n, 15) - m, 0, 127);
    };

    // Equals 1 up to fPrime of about 0.2304 once capped, then falls to 0 at about 0.4608, the same
    // fade as bandFade with k = 1.
    const float gain = (float) ((std::max (0.34560624 - (double) fPrime, -0.11520208) + 0.11520208) * 4.3401995);
    const float t = std::min (gain, 1.0f);

    const auto readOne = [&wave] (uint32_t& phase, uint32_t increment, int slot) noexcept
    {
        const auto& ps = wave.pitchSlots[(size_t) slot];
        // The 32-bit phase wraps by itself once per cycle. It is advanced before reading, so the
        // first sample is already one increment in.
        phase += increment;
        // The upper half of the product is the sample index and the next nine bits choose the
        // kernel row. A length of 1024 with the phase at half a cycle gives index 512, row 0.
        const uint64_t product = (uint64_t) (uint32_t) ps.length * phase;
        const uint32_t position = ps.offset + (uint32_t) (product >> 32);
        const int row = (int) (((uint32_t) product >> 23) & 511u);
        const int32_t* k = wavefw::kernelRow (row);
        // Eight samples are read from here, so seven samples past the slot's last position must
        // also be readable.
        const int16_t* s = wave.samples.data() + position;
        // The taps are summed in two groups that are shifted separately. Joining them into one sum
        // could change the lowest bit of the result.
        const int64_t a = (int64_t) s[0] * k[0] + (int64_t) s[1] * k[1] + (int64_t) s[4] * k[4] + (int64_t) s[5] * k[5];
        const int64_t b = (int64_t) s[2] * k[2] + (int64_t) s[3] * k[3] + (int64_t) s[6] * k[6] + (int64_t) s[7] * k[7];
        return (float) ((a >> 31) + (b >> 31)) * (1.0f / 16384.0f);
    };

    const auto computePair = [&] (float& l, float& r, double stepScale) noexcept
    {
        if (! unison)
        {
            // Slot, gain and increment depend only on the wave and the pitch step, so they are
            // reused until one of those changes. The unison branch computes its own and leaves
            // this cache alone.
            if (v.waveFor != &wave || v.waveDelta != delta)
            {
                v.waveFor = &wave;
                v.waveDelta = delta;
                v.waveSlot = slotFor (fPrime);
                v.waveGain = t;
                if (chip)
                {
                    const auto base = (uint32_t) std::llround ((double) fPrime * 2147483648.0);
                    // Doubled because this path computes one wave sample for every two output
                    // samples.
                    v.waveIncrement = 2u * (wave.octaveShift >= 0 ? base : (base >> -wave.octaveShift));
                }
                else
                {
                    v.waveIncrement = (uint32_t) (int64_t) std::llround (delta * std::exp2 (32.0 + wave.octaveShift));
                }
            }
            l = r = readOne (v.wavePhases[0], v.waveIncrement, v.waveSlot) * v.waveGain;
            return;
        }

        const float* row = oscfw::oscConfigRow (8, params.unison);
        const double cc = (double) control + 0.06;
        // The same curve as in the Super category but deeper: 0.045 at control 0 instead of 0.021.
        const double s = 0.75 * (cc + 2.0 * cc * cc * cc * cc);
        const int slot = slotFor (fPrime);
        double sl = 0.0, sr = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            float vals[2];
            for (int j = 0; j < 2; ++j)
            {
                const int idx = 2 * k + j;
                // Phase steps here count 2^32 to the cycle. Going through a 64-bit integer makes a
                // step beyond one cycle wrap on narrowing.
                const auto inc = (uint32_t) (int64_t) std::llround (((row[idx] - 1.0) * s + 1.0) * delta * stepScale * 4294967296.0);
                vals[j] = readOne (v.wavePhases[idx], inc, slot);
            }
            sl += row[16 + 4 * k] * vals[0] + row[19 + 4 * k] * vals[1];
            sr += row[17 + 4 * k] * vals[1] + row[18 + 4 * k] * vals[0];
        }
        l = (float) (sl * t * 4.0 * row[48]);
        r = (float) (sr * t * 4.0 * row[48]);
    };

    if (chip)
    {
        // Output is made four frames at a time: two wave samples, each held for two frames, are
        // smoothed and then handed out one frame per call. Pitch or control changes are therefore
        // heard from the next refill.
        if (v.chipIndex >= 4)
        {
            float a[2][2];
            computePair (a[0][0], a[0][1], 2.0);
            computePair (a[1][0], a[1][1], 2.0);
            // Two identical second-order sections with unity gain at DC and a null at half the
            // sample rate. Their first feedback coefficient is zero, so the update of st[0] has no
            // y term.
            static constexpr float b0 = 0.2928932f, b1 = 0.5857864f, b2 = 0.2928932f, a2 = 0.171573f;
            for (int n = 0; n < 4; ++n)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    float xval = a[n / 2][ch];
                    for (int sec = 0; sec < 2; ++sec)
                    {
                        // Each channel and section owns two state values, eight in all, which
                        // persist between refills.
                        float* st = v.chipFilter + (ch * 2 + sec) * 2;
                        const float y = b0 * xval + st[0];
                        st[0] = b1 * xval + st[1];
                        st[1] = b2 * xval - a2 * y;
                        xval = y;
                    }
                    v.chipOut[n * 2 + ch] = xval;
                }
            }
            v.chipIndex = 0;
        }
        left = v.chipOut[v.chipIndex * 2];
        right = v.chipOut[v.chipIndex * 2 + 1];
        ++v.chipIndex;
        return;
    }

    float rawL = 0.0f, rawR = 0.0f;
    computePair (rawL, rawR, 1.0);

    // The history is a ring of this many samples. The newest value is written first and the loop
    // then walks backwards, so tap 0 meets the newest sample.
    const int taps = antiAliasTapCount;
    v.historyLeft[v.historyPosition] = rawL;
    v.historyRight[v.historyPosition] = rawR;
    float accL = 0.0f, accR = 0.0f;
    int index = v.historyPosition;
    for (int i = 0; i < taps; ++i)
    {
        accL += antiAliasTaps[(size_t) i] * v.historyLeft[index];
        accR += antiAliasTaps[(size_t) i] * v.historyRight[index];
        index = index == 0 ? taps - 1 : index - 1;
    }
    v.historyPosition = v.historyPosition + 1 >= taps ? 0 : v.historyPosition + 1;
    left = accL;
    // Without unison both sides take the left sum, so values left in the right history by an
    // earlier unison note cannot be heard.
    right = unison ? accR : accL;
}

//==============================================================================
namespace
{
    /** The FM voice's operators for one block: the settings, table and phases held in locals so that the
        per-sample chain of dependent table reads is all that remains in the loop. */
    struct FmKernel
    {
        const double* cosTable;
        double i1, i2, g, r, m, t5, t6;
        bool chained;
        double p0, p1, p2, p3;
        // Two state values for each of the four all-pass stages, the first two stages belonging to
        // one decimator branch and the last two to the other.
        float s[8];

        // The operators' phases stay in [0, 1) and advance by at most 0.4995: one conditional step wraps them.
        [[gnu::always_inline]] static inline double advance (double phase, double increment) noexcept
        {
            const double t = phase + increment;
            return t >= 1.0 ? t - 1.0 : t;
        }

        /** std::floor, exactly, by one truncating conversion: the operators' arguments stay far inside the int range
            (their indices are capped), and anything outside it takes the library's floor. */
        [[gnu::always_inline]] static inline double floorOf (double t) noexcept
        {
            // Written as a negated comparison so that a value that is not a number also goes to
            // std::floor instead of being converted to int.
            if (! (std::abs (t) < 2147483647.0))
                return std::floor (t);
            const double truncated = (double) (int) t;
            // Conversion to int rounds towards zero, so a negative fraction needs one step more:
            // -1.25 becomes -1 and then -2.
            return truncated > t ? truncated - 1.0 : truncated;
        }

        [[gnu::always_inline]] inline double cosAt (double phase) const noexcept
        {
            const double x = (phase - floorOf (phase)) * 4096.0;
            const int whole = (int) x;
            const double f = x - whole;
            // Every finite phase reads entries 0..4096 (4096 equals entry 0, read where f is 0); a phase that is
            // not finite must still read inside the table.
            const int i = whole & 4095;
            return cosTable[i] + (cosTable[i + 1] - cosTable[i]) * f;
        }

        [[gnu::always_inline]] inline double evaluate (double d) noexcept
        {
            const double a = cosAt (p0);
            // Operator output is scaled by half the index and added to a phase in cycles. The
            // operators read their phases before any is advanced, so one sample is computed from a
            // single moment.
            const double bOp = cosAt (a * i1 * 0.5 + p2);
            double outValue;
            if (chained)
                outValue = g * t6 * cosAt (bOp * i2 * 0.5 + p3);
            else
                outValue = g * (t6 * cosAt (cosAt (p1) * i2 * 0.5 + p3) + t5 * bOp);
            p0 = advance (p0, std::min (r * d, 0.4995));
            p1 = advance (p1, d);
            p2 = advance (p2, chained ? std::min (m * d, 0.4995) : d);
            p3 = advance (p3, d);
            return outValue;
        }

        [[gnu::always_inline]] static inline double allpass (double x, float& xPrev, float& yPrev, double a) noexcept
        {
            // A first-order all-pass changes phase but not level. Its state is kept in float while
            // the returned value stays double.
            const double y = a * (x - yPrev) + xPrev;
            xPrev = (float) x;
            yPrev = (float) y;
            return y;
        }

        /** One output sample: twice at half the increment through the half-band decimator, or once. */
        [[gnu::always_inline]] inline float next (double delta, bool decimate) noexcept
        {
            if (! decimate)
                return (float) evaluate (delta);

            // The two half-steps must run in this order, as each call advances the phases. The
            // earlier sample feeds one all-pass branch and the later one the other; averaging the
            // branches cancels the upper half of the spectrum.
            const double x0 = evaluate (delta * 0.5);
            const double x1 = evaluate (delta * 0.5);
            const double q0 = allpass (allpass (x0, s[0], s[1], 0.2670918), s[2], s[3], 0.8290905);
            const double q1 = allpass (allpass (x1, s[4], s[5], 0.0790129), s[6], s[7], 0.5259163);
            return (float) ((q0 + q1) * 0.5);
        }
    };
}

void NordSynthEngine::refreshFmSettings (Voice& v, double delta, float control, float pitch, const Prepared& pre) const noexcept
{
    const double c = control;

    if (delta != v.fmKeyDelta || c != v.fmKeyControl || pitch != v.fmKeyPitch || pre.fmCategory != v.fmKeyCategory
        || pre.fmRatio != v.fmKeyRatio)
    {
        // The keys are stored with the values they produced, so fmBlock can compare against them
        // and skip this call while nothing changes.
        v.fmKeyDelta = delta;
        v.fmKeyControl = c;
        v.fmKeyPitch = pitch;
        v.fmKeyCategory = pre.fmCategory;
        v.fmKeyRatio = pre.fmRatio;

        const fmops::SettingsBase base { rate, pre.fmRatio, pre.fmCategory, pre.fmRow };
        fmops::settingsOf (base, delta, c, (double) pitch, v.fmIndex1, v.fmIndex2, v.fmCarrierFade);
    }
}

void NordSynthEngine::fmBlock (Voice& v, const double* deltas, const float* controls, const float* pitches, int count,
                               float level, float* out, const Prepared& pre) const noexcept
{
    const NordFmRow& row = *pre.fmRow;
    FmKernel k { nordFmCosTable().data(), 0.0, 0.0, 0.0, pre.fmRatio, row.m, row.t5, row.t6, row.chain != 0,
                 v.fmPhases[0], v.fmPhases[1], v.fmPhases[2], v.fmPhases[3], {} };
    // Loads the voice's filter memory into the kernel, without which the decimator would restart
    // from zero in every block and click.
    std::copy (v.fmDecimator, v.fmDecimator + 8, k.s);

    for (int n = 0; n < count; ++n)
    {
        const double delta = deltas[n];
        // The same test as in refreshFmSettings, repeated here so that a steady note costs only
        // comparisons per sample.
        if (delta != v.fmKeyDelta || (double) controls[n] != v.fmKeyControl || (double) pitches[n] != v.fmKeyPitch
            || pre.fmCategory != v.fmKeyCategory || pre.fmRatio != v.fmKeyRatio)
            refreshFmSettings (v, delta, controls[n], pitches[n], pre);
        k.i1 = v.fmIndex1;
        k.i2 = v.fmIndex2;
        k.g = v.fmCarrierFade;
        // Doubled computation is used only below 70 kHz and while the indices are moderate. When
        // it is off, the decimator state is left as it was.
        const bool decimate = rate < 70000.0 && delta * 0.5 < 0.5 && std::abs (k.i1) < 262144.0 && std::abs (k.i2) < 262144.0;
        out[n] = k.next (delta, decimate) * level;
    }

    // The kernel worked on copies, so phases and filter state must go back to the voice for the
    // next block to continue without a jump.
    v.fmPhases[0] = k.p0;
    v.fmPhases[1] = k.p1;
    v.fmPhases[2] = k.p2;
    v.fmPhases[3] = k.p3;
    std::copy (k.s, k.s + 8, v.fmDecimator);
}

} // namespace belvarion::nord
