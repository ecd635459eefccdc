#include "nord/engines/NordPianoTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace belvarion::nord
{

double nordMonotoneCurve (const double* xs, const double* ys, int count, double x)
{
    if (count <= 0)
        return 0.0;

    if (count == 1 || x <= xs[0])
        return ys[0];

    if (x >= xs[count - 1])
        return ys[count - 1];

    // Secant slopes, then tangents that keep every segment monotone (Fritsch-Carlson).
    std::vector<double> secant ((size_t) count - 1), tangent ((size_t) count);

    for (int i = 0; i + 1 < count; ++i)
        secant[(size_t) i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);

    tangent[0] = secant[0];
    tangent[(size_t) count - 1] = secant[(size_t) count - 2];

    for (int i = 1; i + 1 < count; ++i)
    {
        const auto a = secant[(size_t) i - 1], b = secant[(size_t) i];
        tangent[(size_t) i] = (a * b <= 0.0) ? 0.0 : (a + b) / 2.0;
    }

    for (int i = 0; i + 1 < count; ++i)
    {
        const auto d = secant[(size_t) i];

        if (d == 0.0)
        {
            tangent[(size_t) i] = tangent[(size_t) i + 1] = 0.0;
            continue;
        }

        const auto alpha = tangent[(size_t) i] / d, beta = tangent[(size_t) i + 1] / d;
        const auto length = alpha * alpha + beta * beta;

        if (length > 9.0)
        {
            const auto tau = 3.0 / std::sqrt (length);
            tangent[(size_t) i] = tau * alpha * d;
            tangent[(size_t) i + 1] = tau * beta * d;
        }
    }

    int i = 0;

    while (i + 2 < count && x > xs[i + 1])
        ++i;

    const auto h = xs[i + 1] - xs[i];
    const auto t = (x - xs[i]) / h;
    const auto t2 = t * t, t3 = t2 * t;

    return (2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * tangent[(size_t) i]
         + (-2 * t3 + 3 * t2) * ys[i + 1] + (t3 - t2) * h * tangent[(size_t) i + 1];
}

const NordPianoTables& NordPianoTables::get()
{
    static const NordPianoTables tables;
    return tables;
}

NordPianoTables::NordPianoTables()
{
    // Touch: three curves from 200 steps at velocity 0 to none at 127, through the instrument's two middle points.
    {
        const double xs[] = { 0.0, 64.0, 112.0, 127.0 };
        const double middle[3][2] = { { 68.0, 4.0 }, { 78.0, 11.0 }, { 88.0, 19.0 } };

        for (int t = 0; t < 3; ++t)
        {
            const double ys[] = { 200.0, middle[t][0], middle[t][1], 0.0 };

            for (int v = 0; v < 128; ++v)
                touchAtten[(size_t) t][(size_t) v] = (uint8_t) std::lround (nordMonotoneCurve (xs, ys, 4, v));
        }
    }

    // Voicing losses: a softer voicing takes more level from soft strikes, a little more in the treble.
    {
        const double depthDb[10] = { 1.5, 3.0, 4.5, 1.5, 3.0, 4.5, 3.0, 4.5, 0.0, 0.0 };

        for (int k = 0; k < 128; ++k)
            timbreKeySlope[(size_t) k] = (uint16_t) std::lround (256.0 * (0.5 + 0.5 * k / 127.0));

        for (int p = 0; p < 10; ++p)
        {
            for (int v = 0; v < 128; ++v)
            {
                const auto soft = (127.0 - std::max (v, 1)) / 126.0;
                timbreVel[(size_t) p][(size_t) v] = (int16_t) std::lround (256.0 * depthDb[p] * soft * soft);
            }

            for (int k = 0; k < 128; ++k)
                timbreKeyOffset[(size_t) p][(size_t) k] = (int16_t) std::lround (-64.0 * depthDb[p] * (1.0 - k / 127.0));
        }
    }

    // Exponential release: the distance of the multiplier below 1 falls smoothly (in log) through the anchors.
    {
        const double xs[] = { 0.0, 10.0, 40.0, 100.0 };
        const double ys[] = { std::log (1.0 - 0.811516), std::log (1.0 - 0.936089), std::log (1.0 - 0.997914),
                              std::log (1.0 - 0.999998) };

        for (int i = 0; i <= 100; ++i)
        {
            const auto m = 1.0 - std::exp (nordMonotoneCurve (xs, ys, 4, i));
            releaseExpQ23[(size_t) i] = (int32_t) std::lround (m * 8388608.0);
        }
    }

    // Linear release: 1 ms x 10^(i/20), kept to two significant digits.
    for (int i = 0; i <= 100; ++i)
    {
        const auto micros = 1000.0 * std::pow (10.0, i / 20.0);
        const auto unit = std::pow (10.0, std::floor (std::log10 (micros) + 1.0e-9) - 1.0);
        releaseLinearMicros[(size_t) i] = (int32_t) (std::llround (micros / unit) * (long long) std::llround (unit));
    }

    // Curved release: the multiplier grows by `mul` and loses `sub` per step. mul - 1 falls geometrically from the
    // fastest to the slowest curve; sub exceeds mul - 1 by a margin that falls geometrically to one Q23 step, so
    // every curve leaves 1 and falls ever faster to 0.
    {
        const auto mulFirst = std::lround (1.262062 * 8388608.0) - 8388608L;
        const auto subFirst = std::lround (0.263512 * 8388608.0);
        const auto marginFirst = (double) (subFirst - mulFirst);
        const auto mulLast = std::lround (1.000040 * 8388608.0) - 8388608L;

        for (int i = 0; i < 50; ++i)
        {
            const auto t = i / 49.0;
            const auto excess = i == 0 ? mulFirst : i == 49 ? mulLast
                              : std::lround ((double) mulFirst * std::pow ((double) mulLast / (double) mulFirst, t));
            const auto margin = i == 0 ? (long) (subFirst - mulFirst) : std::max (1L, std::lround (marginFirst * std::pow (1.0 / marginFirst, t)));
            releaseCurveMulQ23[(size_t) i] = (int32_t) (8388608L + excess);
            releaseCurveSubQ23[(size_t) i] = (int32_t) (excess + margin);
        }
    }

    // Pedal-down mix: rising from 0 to 1 through the instrument's points.
    {
        const double xs[] = { 0.0, 10.0, 40.0, 50.0, 80.0, 100.0 };
        const double ys[] = { 0.0, 0.1052, 0.4774, 0.6036, 0.8851, 1.0 };

        for (int i = 0; i <= 100; ++i)
            pedalMixQ21[(size_t) i] = (int32_t) std::lround (nordMonotoneCurve (xs, ys, 6, i) * 2097152.0);
    }

    // Pedal-up cross-fade: 500 ms up to key 71, then 33 1/3 ms shorter per key down to 100 ms from key 83.
    for (int k = 0; k < 128; ++k)
        pedalUpRampMs[(size_t) k] = k <= 71 ? 500 : k >= 83 ? 100 : (int32_t) std::lround (500.0 - (k - 71) * 100.0 / 3.0);

    // Stroke interpolator: six-point Lagrange weights between the third and fourth frame, taken at the middle of
    // each of the 256 phase steps; the largest tap absorbs the rounding so every phase has unit gain.
    for (int p = 0; p < 256; ++p)
    {
        const auto x = 2.0 + (p + 0.5) / 256.0;
        auto& taps = tapQ31[(size_t) p];
        long long sum = 0;
        int largest = 0;

        for (int j = 0; j < 6; ++j)
        {
            double w = 1.0;

            for (int m = 0; m < 6; ++m)
                if (m != j)
                    w *= (x - m) / (double) (j - m);

            taps[(size_t) j] = (int32_t) std::llround (w * 2147483648.0);
            sum += taps[(size_t) j];

            if (std::abs ((long long) taps[(size_t) j]) > std::abs ((long long) taps[(size_t) largest]))
                largest = j;
        }

        taps[(size_t) largest] = (int32_t) (taps[(size_t) largest] + (2147483648LL - sum));
    }
}

} // namespace belvarion::nord
