/*
 * Computes the lookup tables and coefficient sets that the effects read, from short formulas and a
 * few anchor values. Nearly every accessor keeps its table in a function-local static that a
 * lambda fills on the first call; later calls return a reference to the same read-only data. C++
 * runs such an initialiser once even when threads race for it, but the first caller pays for the
 * work. warmNordFxTables therefore touches the tables ahead of time. Some tables build on others:
 * cabinetTaps rearranges cabinet, and ampFilterGain returns the ampFilterRes table itself.
 */
#include "nord/fx/NordFxTables.h"

#include "nord/fx/NordFxCommon.h"

#include <cmath>

namespace belvarion::nord
{

namespace
{
    constexpr double fxTablePi = 3.14159265358979323846;

    /** k for which tanh (k / 2) / tanh (k) equals the wanted ratio (0.5 < ratio < 1), by bisection. */
    double tanhKneeFor (double ratio)
    {
        // The search starts just above zero because k = 0 would divide 0 by 0. A ratio outside the
        // stated range does not fail; the result settles at one end of this bracket.
        double low = 1.0e-4, high = 20.0;

        for (int i = 0; i < 100; ++i)
        {
            const double mid = 0.5 * (low + high);
            // Equals (1 + tanh(mid / 2)^2) / 2, which rises steadily from 0.5 towards 1. A value
            // that is too small therefore means that k lies above mid.
            const double r = std::tanh (mid * 0.5) / std::tanh (mid);

            if (r < ratio)
                low = mid;
            else
                high = mid;
        }

        return 0.5 * (low + high);
    }

    /** A soft curve through (0.5, half) and (1, full): full x tanh (k x) / tanh (k). */
    double softSide (double x, double half, double full, double k)
    {
        (void) half;
        // The value at x = 0.5 enters through k, which has to come from tanhKneeFor (half / full)
        // for the curve to pass through it. k must not be 0, which would give 0 / 0.
        return full * std::tanh (k * x) / std::tanh (k);
    }

    /** Log-linear interpolation through (index, value) rows. */
    template <size_t N, size_t R>
    std::array<float, N> logThroughRows (const std::array<std::pair<int, double>, R>& rows)
    {
        // Rows must be in ascending index order, number at least two, and hold values above zero,
        // since their logarithms are taken.
        std::array<float, N> t {};

        for (size_t k = 0; k < N; ++k)
        {
            size_t r = 0;
            // Stops at the last pair of rows, so r + 1 stays a valid row even for k beyond the
            // final index.
            while (r + 2 < R && (int) k > rows[r + 1].first)
                ++r;

            const double x0 = rows[r].first, x1 = rows[r + 1].first;
            // The clamp holds the end values outside the rows instead of extrapolating. With rows
            // (0, 0.0037) and (127, 0.698), k = 64 gives a = 0.504 and a result of about 0.052.
            const double a = std::clamp (((double) k - x0) / (x1 - x0), 0.0, 1.0);
            t[k] = (float) std::exp (std::log (rows[r].second) + a * (std::log (rows[r + 1].second) - std::log (rows[r].second)));
        }

        return t;
    }

    /** A stable low-pass biquad in the cabinet's order (b0, b1, a1, b2, a2) at frequency f for rate fs. */
    void lowPassSection (float* s, double f, double q, double fs)
    {
        // f has to lie between 0 and fs / 2 and q above 0; otherwise the poles may leave the unit
        // circle.
        const double w = 2.0 * fxTablePi * f / fs;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double c = std::cos (w);
        s[0] = (float) ((1.0 - c) * 0.5 / a0);
        s[1] = (float) ((1.0 - c) / a0);
        // The feedback terms are stored with the signs of the denominator 1 + a1 z^-1 + a2 z^-2,
        // so a filter loop has to subtract them. The b terms sum to the same value as 1 + a1 + a2,
        // which makes the gain at DC exactly 1.
        s[2] = (float) (-2.0 * c / a0);
        s[3] = (float) ((1.0 - c) * 0.5 / a0);
        s[4] = (float) ((1.0 - alpha) / a0);
    }
} // namespace

namespace fxfw
{
    // An exponential law that doubles every 12.5 steps: 900 at 0, 3600 at 25 and about 1.03
    // million at 127.
    const std::array<int32_t, 129>& ringRate()
    {
        static const auto table = []
        {
            std::array<int32_t, 129> t {};
            for (int k = 0; k < 128; ++k)
                t[(size_t) k] = (int32_t) std::lround (900.0 * std::pow (2.0, k / 12.5));
            // Repeats the last value so that a reader at 127 can also fetch entry 128, for example
            // to interpolate.
            t[128] = t[127];
            return t;
        }();
        return table;
    }

    // Turns a sweep position into the tangent gain of a filter stage at the chip rate. Frequencies
    // are spaced evenly in octaves, so position 64 lands on the geometric mean, about 355 Hz.
    const std::array<float, 129>& phaserSweep()
    {
        static const auto table = []
        {
            std::array<float, 129> t {};
            for (int k = 0; k <= 128; ++k)
            {
                const double f = 10.47 * std::pow (12022.65 / 10.47, k / 128.0);
                // The highest frequency, 12022.65 Hz, is well below half the chip rate, so the
                // tangent stays finite and ends near 0.465.
                t[(size_t) k] = (float) std::tan (fxTablePi * f / kNordChipRate);
            }
            return t;
        }();
        return table;
    }

    // Two sines in one table, a slow one with 4 cycles and a fast one with 34. Both counts are
    // even, so the sum repeats after 512 entries and the pattern appears twice. Its magnitude
    // cannot exceed 108.1543 + 29.2017 = 137.356.
    const std::array<float, 1028>& ensembleLfo()
    {
        static const auto table = []
        {
            std::array<float, 1028> t {};
            // Phases start at n + 1, so entry 0 is already one step into the sines and entry 1023
            // is the one that falls on zero.
            for (int n = 0; n < 1024; ++n)
                t[(size_t) n] = (float) (108.1543 * std::sin (2.0 * fxTablePi * 4.0 * (n + 1) / 1024.0)
                                         + 29.2017 * std::sin (2.0 * fxTablePi * 34.0 * (n + 1) / 1024.0));
            // Closes the cycle for a reader that interpolates from 1023 to 1024. Entries 1025 to
            // 1027 keep the zero they were initialised with, so an index has to be wrapped to
            // 0..1023 before the lookup.
            t[1024] = t[0];
            return t;
        }();
        return table;
    }

    // Holds gain minus 1 in quarter-decibel steps around index 60, so 60 gives 0 and a band scaled
    // by it adds nothing. Index 0 is -15 dB (-0.822) and index 120 is close to +15 dB.
    const std::array<float, 121>& eqGain()
    {
        static const auto table = []
        {
            // Exact on the cut side; the boost side stays slightly below the exact law, by a factor that falls
            // smoothly through the instrument's rows (80, 100, 119, 120).
            struct Row { int index; double value; };
            const Row rows[] = { { 60, 0.0 }, { 80, 0.76236 }, { 100, 2.10590 }, { 119, 4.32078 }, { 120, 4.47370 } };
            const auto exact = [] (int i) { return std::pow (10.0, ((i - 60) / 4.0) / 20.0) - 1.0; };
            std::array<float, 121> t {};

            for (int i = 0; i <= 120; ++i)
            {
                // Index 60 belongs to this branch, so the boost branch never sees the point where
                // the exact law is zero.
                if (i <= 60)
                {
                    t[(size_t) i] = (float) exact (i);
                    continue;
                }

                int r = 0;
                // Ends at r = 3 at the latest, which keeps rows[r + 1] inside the five rows.
                while (r + 2 < 5 && i > rows[r + 1].index)
                    ++r;

                // At row 60 both the value and the exact law are 0, so the factor is set to 1
                // instead of dividing 0 by 0.
                const double f0 = rows[r].index == 60 ? 1.0 : rows[r].value / exact (rows[r].index);
                const double f1 = rows[r + 1].value / exact (rows[r + 1].index);
                const double a = (double) (i - rows[r].index) / (double) (rows[r + 1].index - rows[r].index);
                // The factor is interpolated rather than the gain. For i = 70 the exact value
                // 0.3335 is scaled by 0.9898, halfway between 1 and 0.9795, giving about 0.330.
                t[(size_t) i] = (float) (exact (i) * (f0 + a * (f1 - f0)));
            }

            return t;
        }();
        return table;
    }

    // Filled by position, so the member order of AmpModelRecord is part of this data: swapping its
    // two five-value groups would still compile. A const object at namespace scope is private to
    // its file unless an earlier extern declaration names it.
    const AmpModelRecord kAmpModel[6] = {
        { { 2.97951f, -5.50204f, 2.55516f, -1.72874f, 0.76137f }, { 3.25942f, -6.41982f, 3.17117f, -1.60495f, 0.60765f }, 16.0f, 10.0f },
        { { 1.0f, -1.98465f, 0.98476f, -1.98465f, 0.98476f }, { 3.23049f, -6.40759f, 3.18398f, -1.83074f, 0.83271f }, 16.0f, 10.0f },
        { { 13.24734f, -24.88046f, 11.69523f, -1.52202f, 0.59104f }, { 0.70277f, -1.39966f, 0.6969f, -1.99951f, 0.99953f }, 16.0f, 10.0f },
        { { 0.99659f, -1.98617f, 0.98974f, -1.98617f, 0.98633f }, { 3.38162f, -6.70764f, 3.33041f, -1.91647f, 0.91772f }, -3.0f, 10.0f },
        { { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 16.0f, 10.0f },
        { { 1.66521f, -3.33042f, 1.66521f, -1.95866f, 0.95948f }, { 0.01729f, 0.03457f, 0.01729f, -1.59208f, 0.66122f }, 16.0f, 10.0f },
    };

    // Rises geometrically with the knob, about 189-fold over its range.
    const std::array<float, 129>& drivePre()
    {
        static const auto table = []
        {
            auto t = logThroughRows<129, 2> ({ { { 0, 0.0037 }, { 127, 0.698 } } });
            t[128] = t[127];
            return t;
        }();
        return table;
    }

    // Falls geometrically, about 38-fold, while drivePre rises. The product of the two grows only
    // about fivefold from 0 to 127, so changing one table alone shifts the loudness across the
    // whole knob.
    const std::array<float, 129>& drivePost()
    {
        static const auto table = []
        {
            auto t = logThroughRows<129, 2> ({ { { 0, 0.126 }, { 127, 0.0033 } } });
            t[128] = t[127];
            return t;
        }();
        return table;
    }

    const std::array<float, 1025>& driveShape()
    {
        static const auto table = []
        {
            // Nearly linear when negative (-0.5 -> -0.771, -1 -> -1), soft and low when positive (0.5 -> 0.2927,
            // 1 -> 0.3125).
            const double kNeg = tanhKneeFor (0.771), kPos = tanhKneeFor (0.2927 / 0.3125);
            std::array<float, 1025> t {};

            for (int i = 0; i <= 1024; ++i)
            {
                // Maps 1025 entries onto -1..1 with both ends included; index 512 is zero and one
                // step is 1/512.
                const double x = (i - 512) / 512.0;
                // softSide works on magnitudes, so the negative half passes -x and restores the
                // sign afterwards. Zero takes the positive side and yields 0.
                t[(size_t) i] = (float) (x < 0.0 ? -softSide (-x, 0.771, 1.0, kNeg) : softSide (x, 0.2927, 0.3125, kPos));
            }

            return t;
        }();
        return table;
    }

    // Builds the short impulse and the tail filters of each cabinet. The tail gain is stored as it
    // is and takes no part in the normalisation of the impulse.
    const std::array<CabinetRecord, 3>& cabinet()
    {
        static const auto table = []
        {
            // Three speaker responses: a short band-limited impulse with a resonance, decaying within the FIR,
            // and a low-passing tail of twelve sections.
            std::array<CabinetRecord, 3> t {};
            const int lengths[3] = { 114, 114, 121 };
            const float tails[3] = { 0.05823f, 0.11979f, 0.02613f };
            const double resonance[3] = { 2200.0, 1400.0, 3100.0 };
            const double lowPass[3] = { 4500.0, 3200.0, 6000.0 };

            for (int c = 0; c < 3; ++c)
            {
                auto& r = t[(size_t) c];
                r.length = lengths[c];
                r.tailGain = tails[c];
                double sum = 0.0;

                for (int n = 0; n < r.length; ++n)
                {
                    // The time constant follows the length: 0.18 x 114 is 20.5 samples, so the
                    // envelope is down to about 0.004 at the last tap.
                    const double decay = std::exp (-n / (0.18 * r.length));
                    const double ring = std::cos (2.0 * fxTablePi * resonance[c] * n / kNordChipRate);
                    // The bracket stays between 0.2 and 1, so all taps are positive and the sum
                    // used as divisor below cannot be zero.
                    r.taps[n] = (float) (decay * (0.6 + 0.4 * ring));
                    sum += r.taps[n];
                }

                // Scales the taps to a sum of 1, which gives the impulse unity gain at DC.
                for (int n = 0; n < r.length; ++n)
                    r.taps[n] = (float) (r.taps[n] / sum);

                for (int s = 0; s < 12; ++s)
                    lowPassSection (r.sections[s], lowPass[c] * (1.0 + 0.25 * (s % 3)), 0.6, kNordChipRate);
            }

            return t;
        }();
        return table;
    }

    // Two exponential segments that meet at k = 60, where both formulas give 16703; the second
    // climbs much more steeply. k = 30 gives about 2950. There is no spare entry 128 here, so 127
    // is the highest valid index.
    const std::array<int32_t, 128>& ampFilterCut()
    {
        static const auto table = []
        {
            std::array<int32_t, 128> t {};
            for (int k = 0; k < 128; ++k)
            {
                const double v = k <= 60 ? 521.0 * std::pow (16703.0 / 521.0, k / 60.0)
                                         : 16703.0 * std::pow (8388607.0 / 16703.0, (k - 60) / 67.0);
                t[(size_t) k] = (int32_t) std::lround (v);
            }
            // Pins the end to exactly 2^23 - 1, whatever rounding the power function leaves.
            t[127] = 8388607;
            return t;
        }();
        return table;
    }

    // A straight line from 0.5 at index 0 through 0.25 at 60 down to 0 at 120.
    const std::array<float, 121>& ampFilterRes()
    {
        static const auto table = []
        {
            std::array<float, 121> t {};
            for (int i = 0; i <= 120; ++i)
                t[(size_t) i] = 0.5f * (float) (120 - i) / 120.0f;
            return t;
        }();
        return table;
    }

    // Returns the very same object as ampFilterRes, so an edit to that table changes both, and
    // warming one warms both.
    const std::array<float, 121>& ampFilterGain() { return ampFilterRes(); }

    // Starts each of the 11 entries from the same four base rows and overrides single values for
    // entries 1, 2, 5, 6 and 10. The other entries keep the base rows unchanged.
    const DelayLoopTable& delayLoop()
    {
        static const auto table = []
        {
            const std::array<std::array<float, 4>, 4> base = { { { 0.9993f, -0.2474f, 0.9993f, -0.2474f },
                                                                 { 0.9993f, -0.8969f, 0.9993f, -0.8648f },
                                                                 { 0.9874f, -0.2474f, 0.9910f, -0.2474f },
                                                                 { 0.9874f, -0.8969f, 0.9928f, -0.8648f } } };
            DelayLoopTable t {};

            for (int e = 0; e < 11; ++e)
            {
                // A copy, so the overrides of one entry do not leak into the next.
                auto rows = base;

                for (int s = 0; s < 4; ++s)
                {
                    auto& r = rows[(size_t) s];

                    if (e == 1 || e == 2 || e == 5 || e == 6)
                    {
                        const float low = (e <= 2) ? -0.5646f : -0.6907f;
                        if (s < 2)
                            r[0] = 0.9978f;
                        // Exact float comparison works because the base rows hold the same
                        // literal. Changing that literal in the base without changing it here and
                        // in the entry 10 branch would silently switch the override off.
                        if (r[1] == -0.2474f)
                            r[1] = low;
                        if (r[3] == -0.2474f)
                            r[3] = low;
                        // Applies to all four rows. Row 0 of entry 6 thus becomes 0.9978, -0.6907,
                        // 0.9910, -0.6907.
                        if (e == 6)
                            r[2] = 0.9910f;
                    }
                    else if (e == 10)
                    {
                        if (r[1] == -0.2474f)
                            r[1] = -0.5409f;
                        if (r[3] == -0.2474f)
                            r[3] = -0.4508f;
                    }
                }

                t[(size_t) e] = rows;
            }

            return t;
        }();
        return table;
    }

    // Asymmetric curve over -1..1 with zero at index 512. The negative side reaches exactly -1, as
    // 0.9644 + 0.0356 = 1, while the positive side ends at 0.6767.
    const std::array<float, 1025>& delayShape()
    {
        static const auto table = []
        {
            // Negative side: -(0.9644 |x| + 0.0356 x^2), through -0.4911 at -0.5; positive: a soft knee through
            // 0.4064 at 0.5 and 0.6767 at 1.
            const double kPos = tanhKneeFor (0.4064 / 0.6767);
            std::array<float, 1025> t {};

            for (int i = 0; i <= 1024; ++i)
            {
                const double x = (i - 512) / 512.0;
                t[(size_t) i] = (float) (x < 0.0 ? -(0.9644 * -x + 0.0356 * x * x) : softSide (x, 0.4064, 0.6767, kPos));
            }

            return t;
        }();
        return table;
    }

    // The records are filled by position. The first three differ only in their last five-value
    // group. The last three share another base and also differ there, except that the final record
    // has its own sixth value, 0.70079. A change to the common part has to be repeated in each
    // record of the group.
    const SpringRecord kSpring[6] = {
        { 22, 2658, 4068, 0.32141f, -0.94901f, 0.24409f, 0.75f, 0.74016f, 0.33071f, 0.86614f,
          { 0.97147f, -1.94293f, 0.97147f, 1.94252f, -0.94334f }, { 0.30429f, -0.25069f, 0.08953f, 1.39823f, -0.54135f },
          { 1.01536f, -1.76367f, 0.77956f, 1.73488f, -0.76612f }, 0.65354f },
        { 22, 2658, 4068, 0.32141f, -0.94901f, 0.24409f, 0.75f, 0.74016f, 0.33071f, 0.86614f,
          { 0.97147f, -1.94293f, 0.97147f, 1.94252f, -0.94334f }, { 0.30429f, -0.25069f, 0.08953f, 1.39823f, -0.54135f },
          { 0.50381f, -0.84828f, 0.36644f, 1.77972f, -0.80169f }, 0.65354f },
        { 22, 2658, 4068, 0.32141f, -0.94901f, 0.24409f, 0.75f, 0.74016f, 0.33071f, 0.86614f,
          { 0.97147f, -1.94293f, 0.97147f, 1.94252f, -0.94334f }, { 0.30429f, -0.25069f, 0.08953f, 1.39823f, -0.54135f },
          { 1.98488f, -3.53253f, 1.59125f, 1.68374f, -0.72733f }, 0.65354f },
        { 22, 2658, 4068, 0.63246f, -1.33619f, 0.62992f, 0.82677f, 0.74016f, 0.33071f, 0.70866f,
          { 0.9699f, -1.93979f, 0.9699f, 1.93933f, -0.94025f }, { 1.01493f, -1.65752f, 0.70102f, 1.63022f, -0.68864f },
          { 0.6832f, -1.16695f, 0.50937f, 1.76122f, -0.78683f }, 0.68504f },
        { 22, 2658, 4068, 0.63246f, -1.33619f, 0.62992f, 0.82677f, 0.74016f, 0.33071f, 0.70866f,
          { 0.9699f, -1.93979f, 0.9699f, 1.93933f, -0.94025f }, { 1.01493f, -1.65752f, 0.70102f, 1.63022f, -0.68864f },
          { 0.40714f, -0.67811f, 0.29069f, 1.79183f, -0.81155f }, 0.68504f },
        { 22, 2658, 4068, 0.63246f, -1.33619f, 0.70079f, 0.82677f, 0.74016f, 0.33071f, 0.70866f,
          { 0.9699f, -1.93979f, 0.9699f, 1.93933f, -0.94025f }, { 1.01493f, -1.65752f, 0.70102f, 1.63022f, -0.68864f },
          { 1.92535f, -3.42316f, 1.54075f, 1.68625f, -0.7292f }, 0.68504f },
    };
} // namespace fxfw

namespace modfx
{
    // Rearranges the cabinet impulses as [half][cabinet][128], where each half covers 64 taps
    // stored twice in a row. A reader can start at any offset from 0 to 63 and take 64 consecutive
    // values without wrapping.
    const std::array<float, 2 * 3 * 128>& cabinetTaps()
    {
        static const auto table = []
        {
            std::array<float, 2 * 3 * 128> t {};
            const auto& cab = fxfw::cabinet();

            for (int half = 0; half < 2; ++half)
                for (int c = 0; c < 3; ++c)
                    for (int j = 0; j < 128; ++j)
                    {
                        const int tap = half * 64 + (j & 63);
                        // Taps past the cabinet's length read as 0. For half 1, cabinet 2 and j =
                        // 5 the slot is 384 + 256 + 5 = 645 and holds tap 69.
                        t[(size_t) (half * 3 * 128 + c * 128 + j)] = tap < cab[(size_t) c].length ? cab[(size_t) c].taps[tap] : 0.0f;
                    }

            return t;
        }();
        return table;
    }
} // namespace modfx

namespace roomfw
{
    // Assembles one record of numbered words for each family, brightness and variant. Words 10 to
    // 50, 58 and 60 are written through i and the others through f, so a reader has to use the
    // same member for each word.
    const PresetTable& presets()
    {
        static const auto table = []
        {
            struct Family { float w1to3[3]; int32_t w10to18[9]; int32_t mod[2][3]; float depth[2]; };
            const Family families[5] = {
                { { -0.035f, 0.035f, -0.035f }, { 62, -64, 144, -86, 242, -162, 384, -228, 224 }, { { 98957, 0, 0 }, { 98957, 0, 0 } }, { 34.722f, 34.722f } },
                { { -0.035f, 0.035f, -0.035f }, { 84, -86, 194, -114, 326, -218, 518, -306, 302 }, { { 98957, 0, 0 }, { 98957, 0, 0 } }, { 34.722f, 34.722f } },
                { { -0.63f, 0.63f, -0.63f }, { 106, -108, 244, -142, 410, -274, 650, -382, 378 }, { { 98957, 0, 0 }, { 197914, 0, INT32_MIN } }, { 34.722f, 138.89f } },
                { { -0.63f, 0.63f, -0.63f }, { 140, -142, 322, -186, 540, -360, 858, -504, 500 }, { { 98957, 0, 0 }, { 197914, 0, INT32_MIN } }, { 34.722f, 138.89f } },
                { { -0.63f, 0.63f, -0.63f }, { 140, -142, 322, -186, 540, -360, 858, -504, 500 }, { { 98957, 0, 0 }, { 197914, 0, INT32_MIN } }, { 34.722f, 138.89f } },
            };

            // Memory-A offsets [family][variant][channel][16].
            using Offsets = std::array<int32_t, 16>;
            // Only families 0 and 1 have separate offsets per variant; the others ignore that
            // argument. channel must be 0 or 1.
            const auto offsets = [] (int family, int variant, int channel) -> Offsets
            {
                static const Offsets f0v0[2] = { { 262, 13330, -13134, -194, 194, 798, 668, -668, 668, 8870, -9780, 10616, -9828, 10744, -9966, 10760 },
                                                 { 262, 13416, -13200, -214, 214, 734, 712, -712, 712, 8796, -9640, 10700, -9960, 10524, -9788, 10728 } };
                static const Offsets f0v1[2] = { { 1324, 13332, -13134, -196, 196, 798, 668, -668, 668, 8870, -9780, 10616, -9828, 10742, -9964, 10758 },
                                                 { 1324, 13418, -13202, -214, 214, 734, 714, -714, 714, 8796, -9640, 10700, -9960, 10524, -9788, 10728 } };
                static const Offsets f1v0[2] = { { 270, 14394, -14130, -262, 262, 1072, 898, -898, 898, 8380, -9604, 10746, -9686, 10918, -9870, 10938 },
                                                 { 270, 14510, -14222, -286, 286, 988, 958, -958, 958, 8300, -9434, 10858, -9862, 10620, -9630, 10894 } };
                static const Offsets f1v1[2] = { { 1766, 14396, -14132, -262, 262, 1074, 898, -898, 898, 8380, -9604, 10746, -9686, 10916, -9868, 10938 },
                                                 { 1766, 14512, -14222, -288, 288, 988, 958, -958, 958, 8300, -9434, 10858, -9864, 10622, -9630, 10894 } };
                static const Offsets f2[2] = { { 278, 15460, -15128, -330, 330, 1348, 1128, -1128, 1128, 7888, -9426, 10876, -9544, 11090, -9774, 11116 },
                                               { 278, 15606, -15242, -362, 362, 1240, 1204, -1204, 1204, 7802, -9228, 11016, -9766, 10720, -9474, 11062 } };
                static const Offsets f34[2] = { { 920, 17112, -16676, -434, 434, 1774, 1484, -1484, 1484, 7130, -9152, 11076, -9324, 11360, -9628, 11394 },
                                                { 920, 17302, -16824, -476, 476, 1632, 1584, -1584, 1584, 7032, -8906, 11262, -9616, 10870, -9232, 11322 } };
                Offsets o {};

                if (family == 0)
                    o = variant == 0 ? f0v0[channel] : f0v1[channel];
                else if (family == 1)
                    o = variant == 0 ? f1v0[channel] : f1v1[channel];
                else if (family == 2)
                    o = f2[channel];
                else
                {
                    o = f34[channel];
                    if (family == 4)
                        o[0] = 1788;
                }

                return o;
            };

            // The w members carry the index of the word they fill, w51 going to word 51. The last
            // member is spread over words 52 to 57.
            struct Bright { float w0, w5, w7, w8, w9, w51, g; };
            const Bright bright[5][3] = {
                { { 0.21f, 0.17579f, -0.48f, 0.12578f, 0.7f, 2.385f, 0.33542f }, { 0.07f, 0.31381f, -0.48f, 0.056019f, 0.9f, 2.1421f, 0.53778f }, { 0.56f, 0.098478f, -0.4226f, 0.25105f, 0.2f, 2.868f, 0.22594f } },
                { { 0.21f, 0.26291f, -0.48f, 0.15382f, 0.7f, 1.9503f, 0.4102f }, { 0.07f, 0.39252f, -0.48f, 0.062652f, 0.9f, 1.9154f, 0.60146f }, { 0.56f, 0.21043f, -0.48f, 0.36698f, 0.2f, 1.962f, 0.33028f } },
                { { 0.28f, 0.55573f, -0.48f, 0.29819f, 0.6f, 0.80486f, 0.35783f }, { 0.07f, 0.66687f, -0.48f, 0.081662f, 0.9f, 0.97964f, 0.52264f }, { 0.56f, 0.47982f, -0.48f, 0.55415f, 0.2f, 0.72182f, 0.27708f } },
                { { 0.35f, 0.70915f, -0.48f, 0.42105f, 0.5f, 0.475f, 0.26947f }, { 0.14f, 0.73394f, -0.48f, 0.17134f, 0.8f, 0.58363f, 0.34268f }, { 0.525f, 0.69195f, -0.48f, 0.62388f, 0.25f, 0.42076f, 0.23291f } },
                { { 0.35f, 0.86884f, -0.48f, 0.46606f, 0.5f, 0.37549f, 0.26099f }, { 0.14f, 0.88783f, -0.48f, 0.18845f, 0.8f, 0.47758f, 0.33921f }, { 0.525f, 0.84211f, -0.48f, 0.68825f, 0.25f, 0.3814f, 0.25695f } },
            };

            PresetTable t {};

            for (int f = 0; f < 5; ++f)
                for (int b = 0; b < 3; ++b)
                    for (int v = 0; v < 2; ++v)
                    {
                        auto& r = t[(size_t) f][(size_t) b][(size_t) v];
                        const auto& fam = families[f];
                        // Brightness does not depend on the variant, so the two variants of a
                        // preset can differ only in offsets, modulation and depth.
                        const auto& br = bright[f][b];
                        r[0].f = br.w0;
                        for (int k = 0; k < 3; ++k)
                            r[(size_t) (1 + k)].f = fam.w1to3[k];
                        r[4].f = 0.62f;
                        r[5].f = br.w5;
                        r[6].f = 0.62f;
                        r[7].f = br.w7;
                        r[8].f = br.w8;
                        r[9].f = br.w9;
                        for (int k = 0; k < 9; ++k)
                            r[(size_t) (10 + k)].i = fam.w10to18[k];
                        const auto left = offsets (f, v, 0), right = offsets (f, v, 1);
                        for (int k = 0; k < 16; ++k)
                        {
                            // The left channel fills words 19 to 34 and the right channel words 35
                            // to 50, 16 each.
                            r[(size_t) (19 + k)].i = left[(size_t) k];
                            r[(size_t) (35 + k)].i = right[(size_t) k];
                        }
                        r[51].f = br.w51;
                        // One magnitude with six fixed signs. For the first preset words 52 to 57
                        // become -0.33542, 0.33542, 0.33542, -0.33542, -0.33542 and 0.33542.
                        const float signs[6] = { -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
                        for (int k = 0; k < 6; ++k)
                            r[(size_t) (52 + k)].f = signs[k] * br.g;
                        r[58].i = fam.mod[v][0];
                        r[59].f = fam.depth[v];
                        r[60].i = fam.mod[v][2];
                    }

            return t;
        }();
        return table;
    }
} // namespace roomfw

namespace rotarytables
{
    // Seven curves over one revolution in 64 steps: three delay taps followed by four amplitudes.
    const std::array<std::array<float, 65>, 7>& hornTables()
    {
        static const auto table = []
        {
            std::array<std::array<float, 65>, 7> t {};
            // Delay taps swing between their quoted extremes once per revolution; the amplitude curves peak when
            // the horn faces the microphone (far: a gentle swing, close: a deep one).
            const double lo[3] = { 12.1, 142.6, 117.8 }, hi[3] = { 42.6, 185.4, 120.2 };

            for (int i = 0; i <= 64; ++i)
            {
                // The modulo makes entry 64 identical to entry 0, so interpolation across the end
                // of a turn has no jump.
                const double a = 2.0 * fxTablePi * (i % 64) / 64.0;
                const double c = 0.5 + 0.5 * std::cos (a);
                t[0][(size_t) i] = (float) (lo[0] + (hi[0] - lo[0]) * c);
                // Runs against the first tap: where that one is longest, at i = 0, this one is
                // shortest (142.6).
                t[1][(size_t) i] = (float) (hi[1] - (hi[1] - lo[1]) * c);
                // Uses the sine, so it lags a quarter turn and peaks at i = 16 instead of 0.
                t[2][(size_t) i] = (float) (lo[2] + (hi[2] - lo[2]) * (0.5 + 0.5 * std::sin (a)));
                t[3][(size_t) i] = (float) (0.55 + 0.45 * c);
                // Squaring narrows the peak. At a quarter turn, where c is 0.5, this gives 0.4
                // against 0.775 in the curve above.
                t[4][(size_t) i] = (float) (0.2 + 0.8 * c * c);
                t[5][(size_t) i] = (float) (0.7 + 0.3 * c);
                t[6][(size_t) i] = (float) (0.35 + 0.65 * c);
            }

            return t;
        }();
        return table;
    }

    // Four groups of four curves, found at 4 x group + curve. The groups hold the same shapes,
    // each shifted by a quarter turn from the one before.
    const std::array<std::array<float, 65>, 16>& bassTables()
    {
        static const auto table = []
        {
            std::array<std::array<float, 65>, 16> t {};

            for (int g = 0; g < 4; ++g)
                for (int i = 0; i <= 64; ++i)
                {
                    const double a = 2.0 * fxTablePi * (i % 64) / 64.0 + g * fxTablePi / 2.0;
                    const double c = 0.5 + 0.5 * std::cos (a);
                    // At i = 0 group 0 has c = 1 and gives 69, 0.35, 1 and 0.5, while group 2 is
                    // half a turn away with 16, 0.15, 0.5 and 0.8. The fourth curve falls as the
                    // others rise.
                    t[(size_t) (4 * g)][(size_t) i] = (float) (16.0 + 53.0 * c);
                    t[(size_t) (4 * g + 1)][(size_t) i] = (float) (0.15 + 0.2 * c);
                    t[(size_t) (4 * g + 2)][(size_t) i] = (float) (0.5 + 0.5 * c);
                    t[(size_t) (4 * g + 3)][(size_t) i] = (float) (0.8 - 0.3 * c);
                }

            return t;
        }();
        return table;
    }

    const std::array<float, 129>& driveIn()
    {
        static const auto table = []
        {
            // ln y = ln y0 + a k + b k^2 through 0.2345734 (0), 0.2440796 (1) and 44.669 (128).
            const double y0 = 0.2345734, y1 = 0.2440796, y128 = 44.669;
            const double s1 = std::log (y1 / y0), s128 = std::log (y128 / y0);
            // Follows from a + b = s1 and 128 a + 16384 b = s128: subtracting 128 times the first
            // equation removes a. The result is about 0.00001, so the curve is almost purely
            // exponential.
            const double b = (s128 - 128.0 * s1) / (16384.0 - 128.0);
            const double a = s1 - b;
            std::array<float, 129> t {};
            for (int k = 0; k <= 128; ++k)
                t[(size_t) k] = (float) (y0 * std::exp (a * k + b * k * k));
            return t;
        }();
        return table;
    }

    // Rises linearly from 2.016 to twice that value at 128.
    const std::array<float, 129>& driveOutBass()
    {
        static const auto table = []
        {
            std::array<float, 129> t {};
            for (int k = 0; k <= 128; ++k)
                t[(size_t) k] = (float) (2.016 + 2.016 * k / 128.0);
            return t;
        }();
        return table;
    }

    // Starts at the same 2.016 as driveOutBass but falls geometrically to 0.0527, passing about
    // 0.326 at 64.
    const std::array<float, 129>& driveOutHorn()
    {
        static const auto table = []
        {
            std::array<float, 129> t {};
            for (int k = 0; k <= 128; ++k)
                t[(size_t) k] = (float) (2.016 * std::pow (0.0527 / 2.016, k / 128.0));
            return t;
        }();
        return table;
    }

    // A symmetric tanh curve over -1..1 that ends at -0.3281 and 0.3281. Its slope at the centre
    // is about 0.99, so small signals pass almost unchanged.
    const std::array<float, 1025>& shaper()
    {
        static const auto table = []
        {
            std::array<float, 1025> t {};
            for (int i = 0; i <= 1024; ++i)
                t[(size_t) i] = (float) (0.3281 * std::tanh (3.0 * (i - 512) / 512.0) / std::tanh (3.0));
            return t;
        }();
        return table;
    }

    namespace
    {
        // Fills one speaker record with 360 head taps and four tail sections. cutHz and lowHz have
        // to stay below half the stream rate, and lowHz is raised by up to 1.9 times in the last
        // section.
        Speaker makeSpeaker (int tailPosition, float tailGain, double cutHz, double lowHz)
        {
            // A windowed-sinc response of the speaker at the model's stream rate (43402.34375 Hz) with unity
            // gain, scaled so that head and tail together stay near unity.
            Speaker s;
            s.tailPosition = tailPosition;
            s.tailGain = tailGain;
            constexpr double streamRate = 43402.34375;
            double sum = 0.0;

            for (int n = 0; n < 360; ++n)
            {
                const double x = n - 24.0;
                const double fc = cutHz / streamRate;
                // The sinc is centred on tap 24, where the formula would be 0 / 0, so its limit of
                // twice the relative cutoff is used. x is a whole number, which makes the exact
                // comparison reliable.
                const double sinc = x == 0.0 ? 2.0 * fc : std::sin (2.0 * fxTablePi * fc * x) / (fxTablePi * x);
                // A half-cosine fades the first 48 taps in from zero under an exponential decay of
                // 60 samples. At the centre tap the window is 0.5 x 0.67, about 0.34.
                const double window = std::exp (-n / 60.0) * (n < 48 ? 0.5 - 0.5 * std::cos (fxTablePi * n / 48.0) : 1.0);
                s.taps[n] = (float) (sinc * window);
                sum += s.taps[n];
            }

            // Leaves the head with a DC gain of 1 - tailGain, for example 0.79835 for the woofer.
            // Each tail section has unity gain at DC, so tailGain can make up the rest.
            for (auto& tap : s.taps)
                tap = (float) (tap / sum * (1.0 - tailGain));

            for (int k = 0; k < 4; ++k)
                lowPassSection (s.sections[k], lowHz * (1.0 + 0.3 * k), 0.7, streamRate);

            return s;
        }
    } // namespace

    // The tail position, 363, lies just past the 360 head taps, as does the 398 of the driver.
    const Speaker& woofer()
    {
        static const Speaker s = makeSpeaker (363, 0.20165f, 1800.0, 900.0);
        return s;
    }

    const Speaker& driver()
    {
        static const Speaker s = makeSpeaker (398, 0.01375f, 9000.0, 5000.0);
        return s;
    }

    // Takes its values entirely from the defaults of the Block type.
    const Block kBlock {};
} // namespace rotarytables

// Forces each table that is built on first use into existence, so that a later call finds it
// ready. Calling it again does no rebuilding, and the order is free because cabinetTaps fetches
// cabinet itself. ampFilterGain needs no entry as it shares a table. A new lazily built table has
// to be added here, or its first reader will do the building.
void warmNordFxTables()
{
    (void) fxfw::ringRate();
    (void) fxfw::phaserSweep();
    (void) fxfw::ensembleLfo();
    (void) fxfw::eqGain();
    (void) fxfw::drivePre();
    (void) fxfw::drivePost();
    (void) fxfw::driveShape();
    (void) fxfw::cabinet();
    (void) modfx::cabinetTaps();
    (void) fxfw::ampFilterCut();
    (void) fxfw::ampFilterRes();
    (void) fxfw::delayLoop();
    (void) fxfw::delayShape();
    (void) roomfw::presets();
    (void) rotarytables::hornTables();
    (void) rotarytables::bassTables();
    (void) rotarytables::driveIn();
    (void) rotarytables::driveOutBass();
    (void) rotarytables::driveOutHorn();
    (void) rotarytables::shaper();
    (void) rotarytables::woofer();
    (void) rotarytables::driver();
}

} // namespace belvarion::nord
