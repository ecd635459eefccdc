#include "nord/synth/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The voice filter's per-frame step, frame by frame and over stretches, for one voice or two side by side.

namespace BelvarionNordSample
{

namespace
{
    inline bool bitwiseEqual (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    inline float clamp8 (float v) noexcept
    {
        return v < -8.0f ? -8.0f : (v > 8.0f ? 8.0f : v);
    }

    struct Drive
    {
        float p, q;
    };

    inline Drive driveFor (int drive) noexcept
    {
        static constexpr Drive table[] = { { 1.0f, 1.0f }, { 1.8f, 1.056198f }, { 3.4f, 1.002229f }, { 6.4f, 1.000006f } };
        return table[std::clamp (drive, 0, 3)];
    }

    /** One topology-preserving state-variable stage: returns low, leaves band and high. */
    struct SvfOut
    {
        float low, band, high;
    };

    /** A left/right pair in one vector register (lanes 0 and 1). Each operation is the scalar arithmetic on
        both sides at once, so a frame gives the same bits as the side-by-side scalar step. */
    typedef float Pair __attribute__ ((vector_size (16)));

    inline Pair splat (float x) noexcept { return Pair { x, x, x, x }; }

    struct PairStage
    {
        Pair a1, a2, a3, k;

        void load (const float* c) noexcept
        {
            a1 = splat (c[0]);
            a2 = splat (c[1]);
            a3 = splat (c[2]);
            k = splat (c[3]);
        }

        /** Voice a's coefficients in lanes 0 and 1, voice b's in lanes 2 and 3. */
        void load (const float* ca, const float* cb) noexcept
        {
            a1 = Pair { ca[0], ca[0], cb[0], cb[0] };
            a2 = Pair { ca[1], ca[1], cb[1], cb[1] };
            a3 = Pair { ca[2], ca[2], cb[2], cb[2] };
            k = Pair { ca[3], ca[3], cb[3], cb[3] };
        }
    };

    struct PairSvfOut
    {
        Pair low, band, high;
    };

    inline PairSvfOut svfStep (const PairStage& c, Pair x, Pair& ic1, Pair& ic2) noexcept
    {
        const Pair u = x - ic2;
        const Pair b = c.a1 * ic1 + c.a2 * u;
        const Pair l = ic2 + c.a2 * ic1 + c.a3 * u;
        ic1 = splat (2.0f) * b - ic1;
        ic2 = splat (2.0f) * l - ic2;
        return { l, b, x - c.k * b - l };
    }

    inline Pair tanhLanes (Pair x) noexcept
    {
        return Pair { std::tanh (x[0]), std::tanh (x[1]), std::tanh (x[2]), std::tanh (x[3]) };
    }

    inline bool allFinite (Pair y) noexcept
    {
        return std::isfinite (y[0]) && std::isfinite (y[1]) && std::isfinite (y[2]) && std::isfinite (y[3]);
    }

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

bool VoiceFilter::checkAndRefresh (const FilterSettings& s, int note, int velocity, float envelope) noexcept
{
    if (s.type == lastType)
    {
        const int before = refreshCountdown--;
        const bool resonanceHeld = std::abs (s.resonance - lastRes) <= 0.001f;

        if (before > 1 && resonanceHeld)
            return false;

        if (resonanceHeld && s.cutoffHz == lastCutoff && s.resonance == lastRes && s.keyTrack == lastKeyTrack
            && s.envAmount == lastEnvAmount && s.velocity == lastVelocityFlag && note == lastNote
            && velocity == lastVelocity
            && (! s.nordMode || (s.drive == kernelDrive && s.enabled == kernelEnabled))
            && (s.envAmount == 0.0f || envelope == lastEnv))
        {
            refreshCountdown = 8;
            return false;
        }
    }
    else
    {
        --refreshCountdown;
    }

    updateCoefficients (s, note, velocity, envelope);
    refreshCountdown = 8;
    return true;
}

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
    if constexpr (Driven)
    {
        const Drive d = driveFor (s.drive);
        x = std::tanh (x * d.p) * d.q;
    }

    const SvfOut one = svfStep (stage1, x, state[0], state[1]);

    if constexpr (Type == 0)
        return one.low;
    else if constexpr (Type == 1)
        return svfStep (stage2, one.low, state[2], state[3]).low;
    else if constexpr (Type == 2)
        return 0.12f * one.low + 0.88f * svfStep (stage2, std::tanh (1.12f * one.low), state[2], state[3]).low;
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
                x = clamp8 (y);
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

template <int Type, bool Driven, bool Bright, bool Enabled>
void VoiceFilter::plainBlock (const FilterSettings& s, int note, int velocity, float* left, float* right, int numFrames) noexcept
{
    // Both sides run as one vector with the state in registers. A frame whose result is not finite is done
    // again, from the state it started with, by the side-by-side step, which resets the filter exactly where
    // it must; so the block gives what the frame step gives.
    Pair ic1a {}, ic2a {}, ic1b {}, ic2b {}, lp {};
    PairStage one {}, two {};

    const auto loadState = [&]
    {
        ic1a = Pair { svfState[0], svfState[4], 0.0f, 0.0f };
        ic2a = Pair { svfState[1], svfState[5], 0.0f, 0.0f };
        ic1b = Pair { svfState[2], svfState[6], 0.0f, 0.0f };
        ic2b = Pair { svfState[3], svfState[7], 0.0f, 0.0f };
        lp = Pair { brightState[0], brightState[1], 0.0f, 0.0f };
    };

    const auto storeState = [&]
    {
        svfState[0] = ic1a[0]; svfState[4] = ic1a[1];
        svfState[1] = ic2a[0]; svfState[5] = ic2a[1];
        svfState[2] = ic1b[0]; svfState[6] = ic1b[1];
        svfState[3] = ic2b[0]; svfState[7] = ic2b[1];
        brightState[0] = lp[0];
        brightState[1] = lp[1];
    };

    loadState();
    one.load (stage1);
    two.load (stage2);
    const Drive drive = driveFor (s.drive);
    const Pair driveGain = splat (drive.p), driveNorm = splat (drive.q);
    const Pair bandScale = splat (1.0f + 0.25f * s.resonance);

    for (int i = 0; i < numFrames; ++i)
    {
        const float e = nextEnvelopeLevel();

        if (refreshIfNeeded (s, note, velocity, e))
        {
            one.load (stage1);
            two.load (stage2);
        }

        if constexpr (Bright)
            updateBrightAmount (velocity);

        const Pair s1a = ic1a, s2a = ic2a, s1b = ic1b, s2b = ic2b, slp = lp;
        Pair x { left[i], right[i], 0.0f, 0.0f };

        if constexpr (Bright)
        {
            lp = lp + splat (brightCoef) * (x - lp);
            x = x + splat (brightAmount) * (x - lp);
        }

        if constexpr (Enabled)
        {
            if constexpr (Driven)
            {
                x = x * driveGain;
                x = Pair { std::tanh (x[0]), std::tanh (x[1]), 0.0f, 0.0f } * driveNorm;
            }

            const PairSvfOut a = svfStep (one, x, ic1a, ic2a);
            Pair y;

            if constexpr (Type == 0)
                y = a.low;
            else if constexpr (Type == 1)
                y = svfStep (two, a.low, ic1b, ic2b).low;
            else if constexpr (Type == 2)
                y = splat (0.12f) * a.low
                    + splat (0.88f) * svfStep (two, Pair { std::tanh (1.12f * a.low[0]), std::tanh (1.12f * a.low[1]), 0.0f, 0.0f },
                                               ic1b, ic2b).low;
            else if constexpr (Type == 3)
                y = svfStep (two, a.high, ic1b, ic2b).low;
            else if constexpr (Type == 4)
                y = one.k * a.band * bandScale;
            else if constexpr (Type == 5)
                y = svfStep (two, a.high, ic1b, ic2b).high;
            else
                y = x;

            if (! std::isfinite (y[0]) || ! std::isfinite (y[1]))
            {
                ic1a = s1a; ic2a = s2a; ic1b = s1b; ic2b = s2b; lp = slp;
                storeState();
                plainFrame<Type, Driven, Bright, Enabled> (s, left[i], right[i]);
                loadState();
                continue;
            }

            x = y < splat (-8.0f) ? splat (-8.0f) : (y > splat (8.0f) ? splat (8.0f) : y);
        }

        left[i] = x[0];
        right[i] = x[1];
    }

    storeState();
}

void VoiceFilter::nordFrame (const FilterSettings& s, float& left, float& right) noexcept
{
    if (s.bright)
    {
        brightState[0] += brightCoef * (left - brightState[0]);
        left += brightAmount * (left - brightState[0]);
        brightState[1] += brightCoef * (right - brightState[1]);
        right += brightAmount * (right - brightState[1]);
    }

    if (! s.enabled)
        return;

    if (kernel.isMonoState() && bitwiseEqual (left, right))
    {
        kernel.byRoute<true> (left, right);
        right = left;
    }
    else
    {
        kernel.byRoute<false> (left, right);
    }

    if (! std::isfinite (left) || ! std::isfinite (right))
    {
        failureReset();
        left = right = 0.0f;
        return;
    }

    left = clamp8 (left);
    right = clamp8 (right);
}

void VoiceFilter::processFrame (const FilterSettings& s, int note, int velocity, float& left, float& right) noexcept
{
    processBlock (s, note, velocity, &left, &right, 1);
}

namespace
{
    template <typename Fn>
    void withPlainType (int type, Fn&& fn)
    {
        switch (type)
        {
            case 0:  fn (std::integral_constant<int, 0>()); break;
            case 1:  fn (std::integral_constant<int, 1>()); break;
            case 2:  fn (std::integral_constant<int, 2>()); break;
            case 3:  fn (std::integral_constant<int, 3>()); break;
            case 4:  fn (std::integral_constant<int, 4>()); break;
            case 5:  fn (std::integral_constant<int, 5>()); break;
            default: fn (std::integral_constant<int, 6>()); break; // any other type passes the driven signal
        }
    }
}

void VoiceFilter::processBlock (const FilterSettings& s, int note, int velocity, float* left, float* right, int numFrames) noexcept
{
    if (! s.enabled && ! s.bright)
    {
        advanceEnvelope (numFrames);
        return;
    }

    if (s.nordMode)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const float e = nextEnvelopeLevel();
            refreshIfNeeded (s, note, velocity, e);

            if (s.bright)
                updateBrightAmount (velocity);

            nordFrame (s, left[i], right[i]);
        }

        return;
    }

    if (! s.enabled)
    {
        plainBlock<0, false, true, false> (s, note, velocity, left, right, numFrames);
        return;
    }

    const bool driven = s.drive >= 1 && s.drive <= 3;

    withPlainType (s.type, [&] (auto typeConstant)
    {
        constexpr int type = decltype (typeConstant)::value;

        if (driven)
        {
            if (s.bright) plainBlock<type, true, true, true> (s, note, velocity, left, right, numFrames);
            else          plainBlock<type, true, false, true> (s, note, velocity, left, right, numFrames);
        }
        else
        {
            if (s.bright) plainBlock<type, false, true, true> (s, note, velocity, left, right, numFrames);
            else          plainBlock<type, false, false, true> (s, note, velocity, left, right, numFrames);
        }
    });
}

template <int Type, bool Driven, bool Bright, bool Enabled>
void VoiceFilter::plainBlockPair (VoiceFilter& a, const FilterSettings& sa, int noteA, int velocityA, float* la, float* ra,
                                  VoiceFilter& b, const FilterSettings& sb, int noteB, int velocityB, float* lb, float* rb,
                                  int numFrames) noexcept
{
    // Lanes: a's left, a's right, b's left, b's right. Each voice keeps its own envelope, checks and refreshes
    // frame by frame; only the signal path is shared. A frame that is not finite on any lane is done again,
    // from the state it started with, by each voice's own side-by-side step.
    Pair ic1a {}, ic2a {}, ic1b {}, ic2b {}, lp {};
    PairStage one {}, two {};

    const auto loadState = [&]
    {
        ic1a = Pair { a.svfState[0], a.svfState[4], b.svfState[0], b.svfState[4] };
        ic2a = Pair { a.svfState[1], a.svfState[5], b.svfState[1], b.svfState[5] };
        ic1b = Pair { a.svfState[2], a.svfState[6], b.svfState[2], b.svfState[6] };
        ic2b = Pair { a.svfState[3], a.svfState[7], b.svfState[3], b.svfState[7] };
        lp = Pair { a.brightState[0], a.brightState[1], b.brightState[0], b.brightState[1] };
    };

    const auto storeState = [&]
    {
        a.svfState[0] = ic1a[0]; a.svfState[4] = ic1a[1]; b.svfState[0] = ic1a[2]; b.svfState[4] = ic1a[3];
        a.svfState[1] = ic2a[0]; a.svfState[5] = ic2a[1]; b.svfState[1] = ic2a[2]; b.svfState[5] = ic2a[3];
        a.svfState[2] = ic1b[0]; a.svfState[6] = ic1b[1]; b.svfState[2] = ic1b[2]; b.svfState[6] = ic1b[3];
        a.svfState[3] = ic2b[0]; a.svfState[7] = ic2b[1]; b.svfState[3] = ic2b[2]; b.svfState[7] = ic2b[3];
        a.brightState[0] = lp[0]; a.brightState[1] = lp[1];
        b.brightState[0] = lp[2]; b.brightState[1] = lp[3];
    };

    loadState();
    one.load (a.stage1, b.stage1);
    two.load (a.stage2, b.stage2);
    const Drive da = driveFor (sa.drive), db = driveFor (sb.drive);
    const Pair driveGain { da.p, da.p, db.p, db.p }, driveNorm { da.q, da.q, db.q, db.q };
    const float scaleA = 1.0f + 0.25f * sa.resonance, scaleB = 1.0f + 0.25f * sb.resonance;
    const Pair bandScale { scaleA, scaleA, scaleB, scaleB };
    const Pair brightCoef { a.brightCoef, a.brightCoef, b.brightCoef, b.brightCoef };

    for (int i = 0; i < numFrames; ++i)
    {
        const float ea = a.nextEnvelopeLevel();
        const float eb = b.nextEnvelopeLevel();

        if (a.refreshIfNeeded (sa, noteA, velocityA, ea) | b.refreshIfNeeded (sb, noteB, velocityB, eb))
        {
            one.load (a.stage1, b.stage1);
            two.load (a.stage2, b.stage2);
        }

        Pair brightAmount {};

        if constexpr (Bright)
        {
            a.updateBrightAmount (velocityA);
            b.updateBrightAmount (velocityB);
            brightAmount = Pair { a.brightAmount, a.brightAmount, b.brightAmount, b.brightAmount };
        }

        const Pair s1a = ic1a, s2a = ic2a, s1b = ic1b, s2b = ic2b, slp = lp;
        Pair x { la[i], ra[i], lb[i], rb[i] };

        if constexpr (Bright)
        {
            lp = lp + brightCoef * (x - lp);
            x = x + brightAmount * (x - lp);
        }

        if constexpr (Enabled)
        {
            if constexpr (Driven)
                x = tanhLanes (x * driveGain) * driveNorm;

            const PairSvfOut s1 = svfStep (one, x, ic1a, ic2a);
            Pair y;

            if constexpr (Type == 0)
                y = s1.low;
            else if constexpr (Type == 1)
                y = svfStep (two, s1.low, ic1b, ic2b).low;
            else if constexpr (Type == 2)
                y = splat (0.12f) * s1.low + splat (0.88f) * svfStep (two, tanhLanes (splat (1.12f) * s1.low), ic1b, ic2b).low;
            else if constexpr (Type == 3)
                y = svfStep (two, s1.high, ic1b, ic2b).low;
            else if constexpr (Type == 4)
                y = one.k * s1.band * bandScale;
            else if constexpr (Type == 5)
                y = svfStep (two, s1.high, ic1b, ic2b).high;
            else
                y = x;

            if (! allFinite (y))
            {
                ic1a = s1a; ic2a = s2a; ic1b = s1b; ic2b = s2b; lp = slp;
                storeState();
                a.plainFrame<Type, Driven, Bright, Enabled> (sa, la[i], ra[i]);
                b.plainFrame<Type, Driven, Bright, Enabled> (sb, lb[i], rb[i]);
                loadState();
                continue;
            }

            x = y < splat (-8.0f) ? splat (-8.0f) : (y > splat (8.0f) ? splat (8.0f) : y);
        }

        la[i] = x[0];
        ra[i] = x[1];
        lb[i] = x[2];
        rb[i] = x[3];
    }

    storeState();
}

void VoiceFilter::processBlockPair (VoiceFilter& a, const FilterSettings& sa, int noteA, int velocityA, float* la, float* ra,
                                    VoiceFilter& b, const FilterSettings& sb, int noteB, int velocityB, float* lb, float* rb,
                                    int numFrames) noexcept
{
    const auto typeClass = [] (int type) { return type >= 0 && type <= 5 ? type : 6; };
    const auto driven = [] (const FilterSettings& s) { return s.drive >= 1 && s.drive <= 3; };
    const bool together = ! sa.nordMode && ! sb.nordMode && sa.enabled && sb.enabled
                          && typeClass (sa.type) == typeClass (sb.type) && driven (sa) == driven (sb) && sa.bright == sb.bright;

    if (! together)
    {
        a.processBlock (sa, noteA, velocityA, la, ra, numFrames);
        b.processBlock (sb, noteB, velocityB, lb, rb, numFrames);
        return;
    }

    withPlainType (sa.type, [&] (auto typeConstant)
    {
        constexpr int type = decltype (typeConstant)::value;

        if (driven (sa))
        {
            if (sa.bright) plainBlockPair<type, true, true, true> (a, sa, noteA, velocityA, la, ra, b, sb, noteB, velocityB, lb, rb, numFrames);
            else           plainBlockPair<type, true, false, true> (a, sa, noteA, velocityA, la, ra, b, sb, noteB, velocityB, lb, rb, numFrames);
        }
        else
        {
            if (sa.bright) plainBlockPair<type, false, true, true> (a, sa, noteA, velocityA, la, ra, b, sb, noteB, velocityB, lb, rb, numFrames);
            else           plainBlockPair<type, false, false, true> (a, sa, noteA, velocityA, la, ra, b, sb, noteB, velocityB, lb, rb, numFrames);
        }
    });
}

} // namespace BelvarionNordSample
