#pragma once

// Tone measurements for the filter tests: a sine through a per-frame processor, measured after it settles.

#include <cmath>
#include <functional>
#include <vector>

namespace filtertest
{

constexpr double twoPi = 6.283185307179586;

/** Runs a stereo sine of `frequency` through `process` (left and right equal) for `seconds`, and returns the RMS
    of the left output over the last quarter divided by the RMS of the input there. */
inline double gainAt (double frequency, double sampleRate, const std::function<void (float&, float&)>& process,
                      double seconds = 0.5, float amplitude = 0.25f)
{
    const int total = (int) (seconds * sampleRate);
    const int measureFrom = total - total / 4;
    double in = 0.0, out = 0.0;

    for (int i = 0; i < total; ++i)
    {
        float l = amplitude * (float) std::sin (twoPi * frequency * i / sampleRate);
        float r = l;
        const float x = l;
        process (l, r);

        if (i >= measureFrom)
        {
            in += (double) x * x;
            out += (double) l * l;
        }
    }

    return std::sqrt (out / in);
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

} // namespace filtertest
