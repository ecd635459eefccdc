#pragma once

// The soft ceiling of the worship hybrid's outputs: a value passes unchanged up to the threshold, then approaches
// the ceiling without ever reaching it (sign kept). A non-finite value counts as 0.

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

inline float softProtect (float x, float threshold, float ceiling) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const auto magnitude = std::abs (x);

    if (magnitude <= threshold)
        return x;

    const auto w = std::max (ceiling, threshold + 0.001f) - threshold;
    const auto t = (magnitude - threshold) / w;
    const auto limited = threshold + w * t / (1.0f + t);
    return x < 0.0f ? -limited : limited;
}

} // namespace solmeaorgan
