#pragma once

// Small building blocks shared by the tonewheel organ's effects: a fixed 8192-sample delay ring read with a
// four-point Catmull-Rom cubic, and a one-pole smoothed value.

#include <algorithm>
#include <cmath>
#include <cstdint>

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
        const auto t = at.fraction;
        const auto w = writeIndex + size;
        const auto ym1 = ring[(w - whole) & mask];
        const auto y0 = ring[(w - whole - 1) & mask];
        const auto y1 = ring[(w - whole - 2) & mask];
        const auto y2 = ring[(w - whole - 3) & mask];
        const auto c1 = 0.5f * (y1 - ym1);
        const auto c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const auto c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return y0 + t * (c1 + t * (c2 + t * c3));
    }

    /** Writes `count` zeros into a ring that holds only zeros: the contents stay, the write position moves on. */
    void skipSilence (std::uint64_t count) noexcept { writeIndex = (writeIndex + count) & mask; }

    std::uint64_t index() const noexcept { return writeIndex; }

private:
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
