#pragma once

// Small building blocks shared by the tonewheel organ's effects: a fixed 8192-sample delay ring read with a
// four-point Catmull-Rom cubic (one sample at a time, or a run of samples at one delay in four lanes), and a
// one-pole smoothed value.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define BELVARION_ORGAN_DELAY_LANES 1
#else
 #define BELVARION_ORGAN_DELAY_LANES 0
#endif

namespace solmeaorgan::dsp
{

class FixedFractionalDelay
{
public:
    static constexpr int size = 8192;
    static constexpr std::uint64_t mask = size - 1;

    void clear() noexcept
    {
        std::fill (std::begin (ring), std::end (ring), 0.0f);
        writeIndex = 0;
    }

    /** Writes the next sample; index names the slot that is written next. */
    void push (float x) noexcept
    {
        ring[writeIndex & mask] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** A delay split into its whole samples and fraction once, for reading the same delay again and again. */
    struct Tap
    {
        std::uint64_t whole = 1;
        float fraction = 0.0f;
    };

    /** The tap `read (delay)` reads. */
    static Tap tap (float delay) noexcept
    {
        if (! std::isfinite (delay))
            delay = 1.0f;

        delay = std::clamp (delay, 1.0f, 8188.0f);
        const auto whole = static_cast<std::uint64_t> (delay);
        return { whole, delay - static_cast<float> (whole) };
    }

    /** Delay 0 is the sample just written. The delay is clamped to 1..8188 samples; a non-finite one reads 1. */
    float read (float delay) const noexcept { return read (tap (delay)); }

    float read (const Tap& at) const noexcept
    {
        const auto whole = at.whole;
        const auto w = writeIndex + size;
        return cubic (ring[(w - whole - 3) & mask], ring[(w - whole - 2) & mask], ring[(w - whole - 1) & mask],
                      ring[(w - whole) & mask], at.fraction);
    }

    /** out[i] = what read (at) gave right after the i-th (from 0) of the last n pushes; the pushes after it must
        not have reached the oldest point it reads: n <= size - 3 - at.whole. The same arithmetic as read, four
        samples at a time where the points do not wrap around the ring's end. */
    void readRun (const Tap& at, int n, float* out) const noexcept
    {
        const auto t = at.fraction;
        const auto first = (writeIndex + 2 * size + 1 - static_cast<std::uint64_t> (n) - at.whole - 3) & mask;
        int i = 0;

        if (first + static_cast<std::uint64_t> (n) + 3 <= static_cast<std::uint64_t> (size))
        {
            const float* p = ring + first;
#if BELVARION_ORGAN_DELAY_LANES
            const __m128 tt = _mm_set1_ps (t);
            for (; i + 4 <= n; i += 4)
            {
                const __m128 y2 = _mm_loadu_ps (p + i), y1 = _mm_loadu_ps (p + i + 1);
                const __m128 y0 = _mm_loadu_ps (p + i + 2), ym1 = _mm_loadu_ps (p + i + 3);
                const __m128 c1 = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_sub_ps (y1, ym1));
                const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, _mm_mul_ps (_mm_set1_ps (2.5f), y0)), _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                              _mm_mul_ps (_mm_set1_ps (0.5f), y2));
                const __m128 c3 = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.5f), _mm_sub_ps (y2, ym1)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
                const __m128 inner = _mm_add_ps (c2, _mm_mul_ps (tt, c3));
                _mm_storeu_ps (out + i, _mm_add_ps (y0, _mm_mul_ps (tt, _mm_add_ps (c1, _mm_mul_ps (tt, inner)))));
            }
#endif
            for (; i < n; ++i)
                out[i] = cubic (p[i], p[i + 1], p[i + 2], p[i + 3], t);
        }
        else
        {
            for (; i < n; ++i)
            {
                const auto y2 = (first + static_cast<std::uint64_t> (i)) & mask;
                out[i] = cubic (ring[y2], ring[(y2 + 1) & mask], ring[(y2 + 2) & mask], ring[(y2 + 3) & mask], t);
            }
        }
    }

    /** Writes `count` zeros into a ring that holds only zeros: the contents stay, the write position moves on. */
    void skipSilence (std::uint64_t count) noexcept { writeIndex = (writeIndex + count) & mask; }

    std::uint64_t index() const noexcept { return writeIndex; }

private:
    /** The Catmull-Rom cubic through four points from the oldest (y2) to the newest (ym1), at fraction t from y0. */
    static float cubic (float y2, float y1, float y0, float ym1, float t) noexcept
    {
        const auto c1 = 0.5f * (y1 - ym1);
        const auto c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const auto c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return y0 + t * (c1 + t * (c2 + t * c3));
    }

    float ring[size] {};
    std::uint64_t writeIndex = 0;
};

struct SmoothedValue
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    float step() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }

    void snap() noexcept { current = target; }

    /** Sets the target only when the new value is finite. */
    void setTarget (float v) noexcept
    {
        if (std::isfinite (v))
            target = v;
    }
};

/** c = 1 - exp(-1 / (seconds * sampleRate)). */
inline float timeConstantCoefficient (double sampleRate, double seconds) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

/** One-pole lowpass coefficient 1 - exp(-2 pi f / fs). */
inline float onePoleCoefficient (double sampleRate, double hz) noexcept
{
    return static_cast<float> (1.0 - std::exp (-6.283185307179586 * hz / sampleRate));
}

/** A sample rate that is not finite reads as 48000, then clamped to 8000..384000. */
inline double effectRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 48000.0;
}

} // namespace solmeaorgan::dsp
