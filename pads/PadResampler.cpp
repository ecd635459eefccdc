// The continuous pad's resampler: linear reading at or below one source sample per output sample, and a
// Blackman-windowed sinc whose pass band follows the read speed when the voice reads faster than the source.

#include "pads/PadProcessor.h"

#include <cmath>

// Both tables hold one half of an even function, 128 steps per source sample over a reach of 32
// samples, so a distance d is found at index d * 128, and index 4096 is the kernel's edge.
PadProcessor::AntiAliasTable::AntiAliasTable()
{
    const auto pi = juce::MathConstants<double>::pi;

    for (int i = 0; i <= 4096; ++i)
    {
        const auto t = i / 128.0;
        // At t = 0 the quotient would be 0 / 0, so its limit, 1, is stored.
        sinc[i] = t <= 1.0e-12 ? 1.0f : (float) (std::sin (pi * t) / (pi * t));

        const auto x = i / 4096.0;
        // At x = 1 the terms cancel (0.42 - 0.5 + 0.08), and the clamp keeps rounding from leaving
        // a tiny negative weight.
        window[i] = (float) std::max (0.0, 0.42 + 0.5 * std::cos (pi * x) + 0.08 * std::cos (2.0 * pi * x));
    }
}

const PadProcessor::AntiAliasTable& PadProcessor::tabelaAntiAlias()
{
    static const AntiAliasTable table;
    return table;
}

namespace
{
    inline float lookUp (const float* table, double argument) noexcept
    {
        argument = juce::jlimit (0.0, 4096.0, argument);
        const auto j = (int) argument;

        // An argument of exactly 4096 has no right-hand neighbour to blend with.
        if (j > 4095)
            return table[4096];

        const auto frac = (float) (argument - j);
        return table[j] + frac * (table[j + 1] - table[j]);
    }
}

PadProcessor::StereoSample PadProcessor::lerReamostradoStereo (const float* left, const float* right, int32_t n,
                                                                int32_t s, int32_t e, double p, double inc) noexcept
{
    if (n < 1)
        return {};

    if (! std::isfinite (p))
        p = (double) juce::jlimit (0, n - 1, s);

    // Linear reading: always computed, and the fallback of the kernel.
    const auto i0 = (int32_t) juce::jlimit (0.0, (double) (n - 1), std::trunc (p));
    // The sample after the last one of the loop is its first: with s = 0, e = 100 and p = 99.25,
    // sample 99 is blended with 25% of sample 0.
    auto i1 = i0 + 1 < e ? i0 + 1 : s;
    i1 = juce::jlimit (0, n - 1, i1);
    const auto fr = (float) (p - i0);
    const StereoSample linear { left[i0] + fr * (left[i1] - left[i0]), right[i0] + fr * (right[i1] - right[i0]) };

    // Written as a negation so that a NaN increment also takes the linear path.
    if (! (inc > 1.0) || ! std::isfinite (inc))
        return linear;

    const auto& table = tabelaAntiAlias();
    // The pass band narrows as the read speeds up: inc = 2 gives r = 0.46, which stretches the
    // sinc.
    const auto r = std::max (1.0e-6, std::min (0.92, 0.92 / inc));
    const auto loopLength = (int64_t) e - (int64_t) s;
    const auto base = (int64_t) std::floor (p);
    double sumL = 0.0, sumR = 0.0, weights = 0.0;

    for (auto k = base - 32; k <= base + 32; ++k)
    {
        const auto d = std::abs ((double) k - p);

        if (d >= 32.0)
            continue;

        const auto w = (double) lookUp (table.window, d * 128.0) * (double) lookUp (table.sinc, r * d * 128.0) * r;

        int64_t index;

        // Past the end, the kernel reads on from the loop start: s = 100, e = 1000, k = 1003 gives
        // 103. Before zero it wraps only when the loop starts at 0; otherwise sample 0 is held.
        if (k >= 0 && k < e)
            index = std::min<int64_t> (k, n - 1);
        else if (k >= e)
            index = loopLength > 0 ? s + (k - s) % loopLength : std::min<int64_t> (k, n - 1);
        else if (s == 0 && loopLength > 0)
            index = ((k % loopLength) + loopLength) % loopLength;   // the kernel wraps to the end of the loop
        else
            index = 0;

        index = juce::jlimit<int64_t> (0, n - 1, index);
        sumL += (double) left[index] * w;
        sumR += (double) right[index] * w;
        weights += w;
    }

    if (! std::isfinite (sumL) || ! std::isfinite (sumR) || std::abs (weights) <= 1.0e-12)
        return linear;

    // Dividing by the summed weights keeps a constant signal at its own level whatever r and the
    // fraction of p are.
    const StereoSample result { (float) (sumL / weights), (float) (sumR / weights) };

    if (! std::isfinite (result.left) || ! std::isfinite (result.right))
        return linear;

    return result;
}
