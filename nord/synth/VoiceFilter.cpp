#include "nord/synth/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace BelvarionNordSample
{

namespace
{
    constexpr double minimumCutoff = 13.97;
    constexpr float twoPiTimes2600 = 16336.282f;
    constexpr float ln100 = 4.605f;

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

    double keyTrackFactor (int keyTrack) noexcept
    {
        static constexpr double steps[] = { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 };
        return steps[std::clamp (keyTrack, 0, 3)];
    }

    double sanitisedAmount (float amount) noexcept
    {
        return std::isfinite (amount) ? std::clamp ((double) amount, -1.0, 1.0) : 0.0;
    }

    /** Envelope modulation in octaves. */
    double envelopeOctaves (const FilterSettings& s, int velocity, float envelope) noexcept
    {
        const double a = sanitisedAmount (s.envAmount);
        const double e = std::clamp ((double) envelope, 0.0, 1.0);

        if (s.nordMode)
        {
            const double vs = (s.velocity && velocity < 127) ? std::clamp (velocity, 0, 127) / 128.0 : 1.0;
            return e * (127.0 * a) * vs / 12.0;
        }

        const double vs = s.velocity ? (std::clamp (velocity, 1, 127) - 1) * 0.82 / 126.0 + 0.18 : 1.0;
        return e * (7.0 * a) * vs;
    }

    double maximumCutoff (double sampleRate) noexcept
    {
        return std::clamp (0.475 * sampleRate, 40.0, 32000.0);
    }

    /** The high-pass corner of "LP+HP" for a resonance: the pieces join at c = 1, 115 and 120. */
    double lpHpCorner (double resonance) noexcept
    {
        const double c = 127.0 * resonance;

        if (c <= 0.0)   return minimumCutoff;
        if (c < 1.0)    return minimumCutoff + 0.59762 * c;
        if (c <= 115.0) return 440.0 * std::pow (2.0, (c - 60.0) / 12.0);
        if (c <= 120.0) return 10548.083 * std::pow (1.5168633, (c - 115.0) / 5.0);
        return 16000.0 * std::pow (2.0, (c - 120.0) / 7.0);
    }

    void setStage (float* stage, double g, double k) noexcept
    {
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        stage[0] = (float) a1;
        stage[1] = (float) a2;
        stage[2] = (float) (g * a2);
        stage[3] = (float) k;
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

float cutoffFor (const FilterSettings& s, int note, int velocity, float envelope, double sampleRate) noexcept
{
    const double kt = keyTrackFactor (s.keyTrack);
    const double m = envelopeOctaves (s, velocity, envelope);
    const double base = std::isfinite (s.cutoffHz) ? std::clamp ((double) s.cutoffHz, minimumCutoff, 32000.0) : 18000.0;
    const double f = base * std::pow (2.0, (std::clamp (note, 0, 127) - 60) / 12.0 * kt + m);

    if (! (f >= minimumCutoff))
        return (float) minimumCutoff;

    return (float) std::min (f, maximumCutoff (sampleRate));
}

VoiceFilter::VoiceFilter() noexcept = default;

void VoiceFilter::resetCaches() noexcept
{
    lastRes = lastCutoff = -1.0f;
    lastEnvAmount = lastEnv = 2.0f;
    lastType = lastKeyTrack = lastNote = lastVelocity = -1;
    brightVelocity = -1;
    brightAmount = 0.0f;
    lastVelocityFlag = false;
    refreshCountdown = 0;
    kernelDrive = -1;
}

void VoiceFilter::failureReset() noexcept
{
    std::fill (std::begin (brightState), std::end (brightState), 0.0f);
    std::fill (std::begin (svfState), std::end (svfState), 0.0f);
    kernel.clearState();
    resetCaches();
}

void VoiceFilter::reset() noexcept
{
    failureReset();
    envStage = idle;
    envLevel = 0.0f;
}

void VoiceFilter::computeEnvelope (const FilterSettings& s) noexcept
{
    const double r = envRate;
    double a = std::isfinite (s.envAttack) ? (double) s.envAttack : 0.001;
    a = std::clamp (a, 0.0005, 45.0);
    const double d = std::isfinite (s.envDecay) ? std::clamp ((double) s.envDecay, 0.001, 45.0) : 45.0;
    const double rel = std::isfinite (s.envRelease) ? std::clamp ((double) s.envRelease, 0.003, 45.0) : 0.55;

    sustainLevel = d >= 44.95 ? 1.0f : 0.0f;
    attackStep = r * a > 1.0 ? (float) (1.0 / (r * a)) : 1.0f;
    decayCoef = (d < 44.95 && r * d > 1.0) ? (float) std::exp (-ln100 / (r * d)) : 0.010001702f;
    releaseCoef = (float) std::exp (-ln100 / std::max (r * rel, 1.0));
}

void VoiceFilter::start (double sampleRate, const FilterSettings& settings) noexcept
{
    const double r = std::isfinite (sampleRate) ? std::max (sampleRate, 8000.0) : 8000.0;
    rate = r;

    if (r != kernelRate)
    {
        kernel.prepare (r);
        kernelRate = r;
        kernelCutoff = -1.0f;
    }

    std::fill (std::begin (brightState), std::end (brightState), 0.0f);
    std::fill (std::begin (svfState), std::end (svfState), 0.0f);
    kernel.clearState();
    resetCaches();
    brightCoef = 1.0f - std::exp (-twoPiTimes2600 / (float) r);
    envRate = r;
    envLevel = 0.0f;
    computeEnvelope (settings);
    envStage = attack;
}

void VoiceFilter::releaseEnvelope (const FilterSettings& settings) noexcept
{
    computeEnvelope (settings);

    if (envStage != idle)
        envStage = release;
}

float VoiceFilter::nextEnvelopeLevel() noexcept
{
    switch (envStage)
    {
        case attack:
            envLevel += attackStep;

            if (envLevel >= 1.0f)
            {
                envLevel = 1.0f;
                envStage = decay;
            }
            break;

        case decay:
            envLevel = (envLevel - sustainLevel) * decayCoef + sustainLevel;

            if (envLevel - sustainLevel < 0.0001f)
            {
                envLevel = sustainLevel;
                envStage = sustainLevel > 0.0f ? sustain : idle;
            }
            break;

        case release:
            envLevel *= releaseCoef;

            if (envLevel < 0.0001f)
            {
                envLevel = 0.0f;
                envStage = idle;
            }
            break;

        default:
            break;
    }

    return envLevel;
}

void VoiceFilter::advanceEnvelope (int numFrames) noexcept
{
    for (int i = 0; i < numFrames && (envStage == attack || envStage == decay || envStage == release); ++i)
        nextEnvelopeLevel();
}

float VoiceFilter::updateCoefficients (const FilterSettings& s, int note, int velocity, float envelope) noexcept
{
    const float res = s.resonance > 0.0f ? std::min (s.resonance, 1.0f) : 0.0f;
    const float fc = cutoffFor (s, note, velocity, envelope, rate);

    if (s.nordMode)
    {
        if (s.type != kernelType || s.drive != kernelDriveArg || ! bitwiseEqual (fc, kernelCutoff) || ! bitwiseEqual (res, kernelRes))
        {
            kernel.setControl (s.type, fc, res, s.drive);
            kernelType = s.type;
            kernelDriveArg = s.drive;
            kernelCutoff = fc;
            kernelRes = res;
        }

        kernelDrive = s.drive;
        kernelEnabled = s.enabled;
    }
    else
    {
        const double fmax = maximumCutoff (rate);
        const double pi = M_PI;
        const auto g = [&] (double f) { return f < minimumCutoff ? std::tan (pi * minimumCutoff / rate)
                                                                 : std::tan (pi * std::min (f, fmax) / rate); };

        if (s.type == 1 || s.type == 2 || s.type == 5)
        {
            const double gc = g (fc);
            setStage (stage1, gc, std::max (1.847759 - 0.7977591 * res, 0.055));
            setStage (stage2, gc, std::max (0.76536685 - 0.6803669 * res, 0.055));
        }
        else if (s.type == 3)
        {
            const double kt = keyTrackFactor (s.keyTrack);
            const double m = envelopeOctaves (s, velocity, envelope);
            double corner = lpHpCorner (res) * std::pow (2.0, (std::clamp (note, 0, 127) - 60) / 12.0 * kt + m);
            corner = std::clamp (corner, minimumCutoff, fmax);
            setStage (stage1, g (corner), 1.4142135);
            setStage (stage2, g (fc), 1.4142135);
        }
        else
        {
            const double gc = g (fc);
            const double k = std::max (1.4142135 - 1.3492136 * res, 0.065);
            setStage (stage1, gc, k);
            setStage (stage2, gc, k);
        }
    }

    lastRes = s.resonance;
    lastCutoff = s.cutoffHz;
    lastType = s.type;
    lastKeyTrack = s.keyTrack;
    lastEnvAmount = s.envAmount;
    lastVelocityFlag = s.velocity;
    lastNote = note;
    lastVelocity = velocity;
    lastEnv = envelope;
    return envelope;
}

inline bool VoiceFilter::refreshIfNeeded (const FilterSettings& s, int note, int velocity, float envelope) noexcept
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

} // namespace BelvarionNordSample
