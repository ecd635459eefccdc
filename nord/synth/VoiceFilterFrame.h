#pragma once

// The voice filter's plain path one frame at a time: the step every faster form must equal to the bit, and the
// form they fall back to when a frame's result is not finite. Internal to the voice filter's sources.

#include "nord/synth/VoiceFilter.h"
#include "nord/synth/VoiceFilterMath.h"

#include <algorithm>
#include <cmath>

namespace BelvarionNordSample
{

namespace voicefilterframe
{
    struct Drive
    {
        float p, q;
    };

    /** The drive's input gain and its output correction for drive 0 … 3 (0 passes the signal). */
    inline Drive driveFor (int drive) noexcept
    {
        static constexpr Drive table[] = { { 1.0f, 1.0f }, { 1.8f, 1.056198f }, { 3.4f, 1.002229f }, { 6.4f, 1.000006f } };
        return table[std::clamp (drive, 0, 3)];
    }

    inline float clamp8 (float v) noexcept
    {
        return v < -8.0f ? -8.0f : (v > 8.0f ? 8.0f : v);
    }

    /** The saturation of the drive and of the ladder type. */
    inline float saturate (float x) noexcept
    {
        return filtermath::tanh<float, int32_t> (x);
    }

    /** One topology-preserving state-variable stage: returns low, leaves band and high. */
    struct SvfOut
    {
        float low, band, high;
    };

    inline SvfOut svfStep (const float* c, float x, float& ic1, float& ic2) noexcept
    {
        const float u = x - ic2;
        const float b = c[0] * ic1 + c[1] * u;
        const float l = ic2 + c[1] * ic1 + c[2] * u;
        ic1 = 2.0f * b - ic1;
        ic2 = 2.0f * l - ic2;
        return { l, b, x - c[3] * b - l };
    }
}

/** What the group renderer reaches of a voice filter's private steps. */
struct VoiceFilterGroups
{
    static bool refresh (VoiceFilter& f, const FilterSettings& s, int note, int velocity, float envelope) noexcept
    {
        return f.refreshIfNeeded (s, note, velocity, envelope);
    }

    static void brightFor (VoiceFilter& f, int velocity) noexcept { f.updateBrightAmount (velocity); }

    template <int Type, bool Driven, bool Bright, bool Enabled>
    static void frame (VoiceFilter& f, const FilterSettings& s, float& left, float& right) noexcept
    {
        f.plainFrame<Type, Driven, Bright, Enabled> (s, left, right);
    }

    /** Runs `numFrames` frames of one voice that has no group, from the beginning of a stretch. */
    static void processAlone (VoiceFilter& f, const FilterSettings& s, int note, int velocity, float* left, float* right,
                              int numFrames) noexcept;
};

inline void VoiceFilter::updateBrightAmount (int velocity) noexcept
{
    if (velocity != brightVelocity)
    {
        brightVelocity = velocity;
        brightAmount = (float) (std::clamp (velocity, 1, 127) - 1) * 0.38f / 126.0f + 0.28f;
    }
}

template <int Type, bool Driven>
inline float VoiceFilter::plainSide (const FilterSettings& s, float x, float* state) noexcept
{
    using namespace voicefilterframe;

    if constexpr (Driven)
    {
        const Drive d = driveFor (s.drive);
        x = saturate (x * d.p) * d.q;
    }

    const SvfOut one = svfStep (stage1, x, state[0], state[1]);

    if constexpr (Type == 0)
        return one.low;
    else if constexpr (Type == 1)
        return svfStep (stage2, one.low, state[2], state[3]).low;
    else if constexpr (Type == 2)
        return 0.12f * one.low + 0.88f * svfStep (stage2, saturate (1.12f * one.low), state[2], state[3]).low;
    else if constexpr (Type == 3)
        return svfStep (stage2, one.high, state[2], state[3]).low;
    else if constexpr (Type == 4)
        return stage1[3] * one.band * (1.0f + 0.25f * s.resonance);
    else if constexpr (Type == 5)
        return svfStep (stage2, one.high, state[2], state[3]).high;
    else
        return x;
}

template <int Type, bool Driven, bool Bright, bool Enabled>
inline void VoiceFilter::plainFrame (const FilterSettings& s, float& left, float& right) noexcept
{
    float* const sides[2] = { &left, &right };

    for (int side = 0; side < 2; ++side)
    {
        float x = *sides[side];

        if constexpr (Bright)
        {
            float& lp = brightState[side];
            lp += brightCoef * (x - lp);
            x += brightAmount * (x - lp);
        }

        if constexpr (Enabled)
        {
            const float y = plainSide<Type, Driven> (s, x, svfState + 4 * side);

            if (std::isfinite (y))
            {
                x = voicefilterframe::clamp8 (y);
            }
            else
            {
                failureReset();
                x = 0.0f;
            }
        }

        *sides[side] = x;
    }
}

} // namespace BelvarionNordSample
