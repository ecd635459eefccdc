#pragma once

// Small value guards and constants every organ family uses. They live in one place so that the families' sources
// can be compiled together in batches without each carrying its own copy.

#include <algorithm>
#include <cmath>

namespace solmeaorgan::math
{

inline constexpr double twoPi = 6.283185307179586476925286766559;

/** A non-finite value becomes the fallback; the result is then clamped to lo..hi. */
inline float clampFinite (float v, float fallback, float lo, float hi) noexcept
{
    return std::clamp (std::isfinite (v) ? v : fallback, lo, hi);
}

/** A finite value is clamped to lo..hi; a non-finite one becomes the fallback as it is. */
inline float sanitised (float v, float fallback, float lo, float hi) noexcept
{
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}

/** 0..1, a non-finite value reading 0. */
inline float clampUnit (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }

inline float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

/** Inclusive range check; a NaN is never within. */
inline bool within (float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }

/** The sample rates the organ engines run at. */
inline bool validRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate >= 32000.0 && sampleRate <= 384000.0;
}

} // namespace solmeaorgan::math
