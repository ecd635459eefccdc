#pragma once

// The strongest frequency of a fine scan of single-bin DFTs, without computing the DFT where it cannot win.
//
// A scan evaluates the power at lo, lo + step, ... (the steps added one by one, up to hi) and keeps the first of the
// largest. Most of those frequencies lie far below the peak, and a DFT's magnitude cannot change faster than the
// signal allows: for X(f) = sum of a[i] e^(-2 pi j f i / rate), |X(f)| - |X(f0)| is at most
// 2 pi |f - f0| / rate times the sum of |a[i]| i. So this evaluates every fifth frequency, then only those whose
// bound from the nearest evaluated ones still reaches the best power found; the ones it leaves out are provably
// below it (with a margin far above the DFT's rounding), so the answer is the very frequency, bit for bit, that
// evaluating every one of them gives.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace belvarion::test
{

/** `power (f)` is |X(f)|^2 times `scale` for the weighted samples a[i] = data[i] * window[i] (i < window.size()),
    as the caller's DFT computes it; returns the frequency a full scan from lo to hi in `step`s picks. */
template <typename Power>
double strongestOnGrid (const float* data, const std::vector<double>& window, double rate, double scale,
                        double lo, double hi, double step, Power&& power)
{
    std::vector<double> grid;

    for (double f = lo; f <= hi; f += step)
        grid.push_back (f);

    if (grid.empty())
        return lo;

    double sumOfWeights = 0.0, sumOfWeightedIndices = 0.0;

    for (std::size_t i = 0; i < window.size(); ++i)
    {
        const double a = std::abs (data[i] * window[i]);
        sumOfWeights += a;
        sumOfWeightedIndices += a * (double) i;
    }

    // |X| moves by at most `slope` per Hz; `margin` is far above what rounding adds to any computed |X|.
    const double slope = 2.0 * 3.14159265358979323846 / rate * sumOfWeightedIndices * (1.0 + 1.0e-9);
    const double margin = 1.0e-8 * sumOfWeights + std::numeric_limits<double>::min();

    constexpr std::size_t stride = 5;
    const auto count = grid.size();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> powers (count, nan);
    std::vector<bool> evaluated (count, false);
    double best = -1.0;

    const auto evaluate = [&] (std::size_t j)
    {
        powers[j] = power (grid[j]);
        evaluated[j] = true;

        if (powers[j] > best)
            best = powers[j];
    };

    for (std::size_t j = 0; j < count; j += stride)
        evaluate (j);

    if (! evaluated[count - 1])
        evaluate (count - 1);

    const auto boundFrom = [&] (std::size_t from, std::size_t j)
    {
        const double magnitude = std::sqrt (std::max (powers[from], 0.0) / scale);
        const double reach = magnitude + slope * std::abs (grid[j] - grid[from]) + margin;
        return reach * reach * scale * (1.0 + 1.0e-12);
    };

    for (std::size_t j = 0; j < count; ++j)
    {
        if (evaluated[j])
            continue;

        const auto left = j - j % stride;
        const auto right = std::min (left + stride, count - 1);
        const double bound = std::min (boundFrom (left, j), boundFrom (right, j));

        // NaN anywhere (in a power or in the bound) compares false: that frequency is evaluated, as a full scan would.
        if (! (bound < best))
            evaluate (j);
    }

    double bestFrequency = lo, bestPower = -1.0;

    for (std::size_t j = 0; j < count; ++j)
    {
        if (evaluated[j] && powers[j] > bestPower)
        {
            bestPower = powers[j];
            bestFrequency = grid[j];
        }
    }

    return bestFrequency;
}

} // namespace belvarion::test
