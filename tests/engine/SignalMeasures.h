#pragma once

// Measures of rendered sample data shared by the engine's test rigs.

#include <algorithm>
#include <cmath>
#include <vector>

namespace belvarion::test
{

/** Frequency from the rising zero crossings between data[i - 1] and data[i] for i in [first, end), each crossing
    located to a fraction of a frame; 0 with fewer than two crossings. The caller keeps [first - 1, end) inside
    `data`. */
inline double risingCrossingFrequency (const std::vector<float>& data, int first, int end, double sampleRate)
{
    double firstAt = -1.0, lastAt = -1.0;
    int crossings = 0;

    for (int i = first; i < end; ++i)
    {
        const float a = data[(size_t) i - 1], b = data[(size_t) i];

        if (a <= 0.0f && b > 0.0f)
        {
            const double at = i - 1 + a / (double) (a - b);

            if (firstAt < 0.0)
                firstAt = at;

            lastAt = at;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (lastAt - firstAt);
}

/** The largest magnitude in data[from, to); the caller keeps the range inside `data`. */
inline float peakBetween (const std::vector<float>& data, int from, int to)
{
    float p = 0.0f;

    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (data[(size_t) i]));

    return p;
}

} // namespace belvarion::test
