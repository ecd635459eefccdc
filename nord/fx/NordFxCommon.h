#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace belvarion::nord
{

/** The instrument's DSP frame rate and the control rate of its effect models (a quarter of it). */
constexpr double kNordChipRate = 86804.6875;
constexpr double kNordControlRate = 21701.171875;

/** One hertz of LFO at the control rate in 32-bit phase increments per pass. */
constexpr double kNordLfoHz = 197914.0;

/** The rate data every effect model derives from its host rate: control decimation N, time scale P, the
    smoothing coefficient S and the chip-rate flag. */
struct NordModelRate
{
    double hostRate = 48000.0;
    int decimation = 2;
    double timeScale = 1.0;
    float smoothing = 0.99078f;
    bool chipRate = false;

    static NordModelRate forHostRate (double rate) noexcept
    {
        NordModelRate r;
        r.hostRate = (std::isfinite (rate) && rate >= 1000.0) ? rate : 48000.0;
        r.decimation = std::clamp ((int) std::lround (r.hostRate / kNordControlRate), 1, 16);
        r.timeScale = r.decimation * kNordControlRate / r.hostRate;
        r.smoothing = r.coefficient (0.99078f);
        r.chipRate = std::abs (r.hostRate - kNordChipRate) < 0.5;
        return r;
    }

    /** c^P, or c itself as stored when P is exactly 1. */
    float coefficient (float c) const noexcept
    {
        return timeScale == 1.0 ? c : (float) std::pow ((double) c, timeScale);
    }

    /** host rate / chip rate: chip-sample delays become this many host samples each. */
    double ratio() const noexcept { return hostRate / kNordChipRate; }
};

namespace modfx
{
    inline float clampKnob (float k) noexcept
    {
        return std::isfinite (k) ? std::clamp (k, 0.0f, 127.0f) : 0.0f;
    }

    inline float roundKnob (float k) noexcept { return std::floor (clampKnob (k) + 0.5f); }

    /** The triangle-to-sine shaper of every LFO: from a signed 32-bit phase to -1..1. */
    inline float shaped (uint32_t phase) noexcept
    {
        const auto s = (int32_t) phase;
        const float t = std::abs ((float) s * 4.656612873e-10f) * 2.0f - 1.0f;
        const float t2 = t * t;
        return t * (1.570325f + t2 * (-0.6419423f + t2 * 0.07161434f));
    }

    /** |phase x 2^-31| with the phase read as signed: a triangle 0..1. */
    inline float triangle (uint32_t phase) noexcept
    {
        return std::abs ((float) (int32_t) phase * 4.656612873e-10f);
    }

    /** The standard LFO increment per control pass: the rate knob law, or the tempo frequency when above 0. */
    inline uint32_t lfoIncrement (const NordModelRate& r, float rateKnob, float tempoHz) noexcept
    {
        if (std::isfinite (tempoHz) && tempoHz > 0.0f)
            return (uint32_t) (int64_t) (r.timeScale * (double) tempoHz * 4294967296.0 * 4.0 / kNordChipRate);

        return (uint32_t) (int64_t) (r.timeScale * ((double) clampKnob (rateKnob) * 16384.0 + 12800.0));
    }

    /** Smoothed value v moves towards target t with coefficient c. */
    inline float smooth (float v, float t, float c) noexcept { return t + c * (v - t); }

    inline uint32_t floatBits (float f) noexcept
    {
        uint32_t b;
        std::memcpy (&b, &f, 4);
        return b;
    }

    inline float bitsFloat (uint32_t b) noexcept
    {
        float f;
        std::memcpy (&f, &b, 4);
        return f;
    }

    /** The smallest power of two that is at least n and at least minimum. */
    inline int powerOfTwoAtLeast (int n, int minimum) noexcept
    {
        int p = minimum;
        while (p < n)
            p <<= 1;
        return p;
    }
} // namespace modfx

/** The 16-bit sample memory of the delay line, the flam line, the space diffusers and the room reverb: sign bit
    and a 15-bit magnitude code, linear below 2^-6 and a 4-bit exponent with an 11-bit mantissa above. */
namespace samplememory
{
    inline float decode (uint16_t w) noexcept
    {
        const uint32_t c = w & 0x7FFFu;
        float v = c < 2048u ? (float) c * (1.0f / 131072.0f) : modfx::bitsFloat ((c << 12) + 0x3C000000u);
        return (w & 0x8000u) != 0 ? -v : v;
    }

    inline uint16_t encode (float x) noexcept
    {
        if (! std::isfinite (x))
            return std::isnan (x) ? (uint16_t) 0 : (uint16_t) (x < 0.0f ? 0xFFFFu : 0x7FFFu);

        const uint32_t bits = modfx::floatBits (x);
        const uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
        const uint16_t sign = (bits & 0x80000000u) != 0 ? (uint16_t) 0x8000u : (uint16_t) 0;
        uint32_t code;

        if (magnitudeBits < 0x37000000u)          // below 2^-17
            return 0;

        if (magnitudeBits >= 0x44000000u)          // 512 and above
            code = 0x7FFFu;
        else if (magnitudeBits < 0x3C800000u)      // below 2^-6: linear
            code = (uint32_t) std::nearbyint (modfx::bitsFloat (magnitudeBits) * 131072.0f);
        else
        {
            // Keep 11 mantissa bits, round to nearest with ties to even.
            const uint32_t dropped = magnitudeBits & 0xFFFu;
            uint32_t kept = magnitudeBits >> 12;

            if (dropped > 0x800u || (dropped == 0x800u && (kept & 1u) != 0))
                ++kept;

            code = std::min<uint32_t> (kept - (0x3C000000u >> 12), 0x7FFFu);
        }

        if (code == 0)
            return 0;

        return (uint16_t) (sign | code);
    }
} // namespace samplememory

} // namespace belvarion::nord
