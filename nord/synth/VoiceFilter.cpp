/*
 * Filters one voice's left and right channels in place, keeping signal state, envelope and cached
 * coefficients in the VoiceFilter between calls. processBlock picks the route: envelope only, the
 * kernel, the group renderer, or processAlone, which turns the settings into one plainBlock
 * instantiation. In the kernel loop and in plainBlock, a frame steps the envelope, lets
 * refreshIfNeeded decide on new coefficients, updates the bright amount if bright is on, and then
 * filters; the order matters because the coefficients depend on the current envelope level.
 * nordControlsHold replaces those control steps over many frames when no input has changed.
 */
#include "nord/synth/VoiceFilterFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The voice filter's per-frame step over short stretches and the kernel path. Longer stretches of the plain path
// go to the group renderer (VoiceFilterGroups.cpp), which gives the same bits.

namespace BelvarionNordSample
{

namespace
{
    using namespace voicefilterframe;

    // Compares bit patterns, so +0 and -0 differ and two NaNs with the same bits are equal.
    // nordFrame copies left over right on this answer, and a plain == would lose the sign of a
    // zero there.
    inline bool bitwiseEqual (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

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

    // Low and band both read the old ic1 and ic2, so the states may be written only after both are
    // known. From zero states an input of 1 gives low = a3, band = a2 and high = 1 - k * a2 - a3,
    // and leaves ic1 = 2 * a2 and ic2 = 2 * a3.
    inline PairSvfOut svfStep (const PairStage& c, Pair x, Pair& ic1, Pair& ic2) noexcept
    {
        const Pair u = x - ic2;
        const Pair b = c.a1 * ic1 + c.a2 * u;
        const Pair l = ic2 + c.a2 * ic1 + c.a3 * u;
        ic1 = splat (2.0f) * b - ic1;
        ic2 = splat (2.0f) * l - ic2;
        return { l, b, x - c.k * b - l };
    }

    typedef int32_t PairInts __attribute__ ((vector_size (16)));

    inline Pair tanhLanes (Pair x) noexcept
    {
        return filtermath::tanh<Pair, PairInts> (x);
    }

}

// refreshIfNeeded comes here when the type changed, the resonance moved by more than 0.001, or the
// countdown is at 1 or below. Type and larger resonance changes therefore act on the same frame,
// while a change of cutoff, note or velocity alone waits for the next full check, every eighth
// frame.
bool VoiceFilter::checkAndRefresh (const FilterSettings& s, int note, int velocity, float envelope) noexcept
{
    if (s.type == lastType)
    {
        const int before = refreshCountdown--;
        const bool resonanceHeld = std::abs (s.resonance - lastRes) <= 0.001f;

        if (before > 1 && resonanceHeld)
            return false;

        // Resonance is compared exactly here, so a drift too small for the tolerance is still
        // picked up when the countdown runs out. The envelope level counts only with a non-zero
        // amount, which spares a recompute while an unused envelope moves.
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

template <int Type, bool Driven, bool Bright, bool Enabled>
void VoiceFilter::plainBlock (const FilterSettings& s, int note, int velocity, float* left, float* right, int numFrames) noexcept
{
    // Both sides run as one vector with the state in registers. A frame whose result is not finite is done
    // again, from the state it started with, by the side-by-side step, which resets the filter exactly where
    // it must; so the block gives what the frame step gives.
    Pair ic1a {}, ic2a {}, ic1b {}, ic2b {}, lp {};
    PairStage one {}, two {};

    // svfState holds the left side's four values and then the right side's, so each register
    // gathers two entries four apart, such as 0 and 4 for ic1 of stage 1. Lanes 2 and 3 are
    // padding and are not stored back.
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
    // Make-up gain for the band output of type 4: 1 at resonance 0, 1.125 at 0.5 and 1.25 at 1.
    const Pair bandScale = splat (1.0f + 0.25f * s.resonance);

    for (int i = 0; i < numFrames; ++i)
    {
        const float e = nextEnvelopeLevel();

        if (refreshIfNeeded (s, note, velocity, e))
        {
            // The loop filters with register copies of the coefficients, so without this reload a
            // recompute would have no effect until the next block.
            one.load (stage1);
            two.load (stage2);
        }

        if constexpr (Bright)
            updateBrightAmount (velocity);

        // Taken before the bright step, because that step already moves lp and a repeated frame
        // must start from the old value.
        const Pair s1a = ic1a, s2a = ic2a, s1b = ic1b, s2b = ic2b, slp = lp;
        Pair x { left[i], right[i], 0.0f, 0.0f };

        if constexpr (Bright)
        {
            // The low-pass moves first, then the emphasis adds what lies above it. With lp at 0,
            // brightCoef 0.25 and brightAmount 0.5, an input of 1 gives lp = 0.25 and x = 1 + 0.5
            // * 0.75 = 1.375.
            lp = lp + splat (brightCoef) * (x - lp);
            x = x + splat (brightAmount) * (x - lp);
        }

        if constexpr (Enabled)
        {
            if constexpr (Driven)
            {
                x = tanhLanes (x * driveGain) * driveNorm;
            }

            const PairSvfOut a = svfStep (one, x, ic1a, ic2a);
            Pair y;

            // Stage 1 has run for every type; the type decides which of its outputs, if any, feeds
            // stage 2. Types 0 and 4 and the pass-through leave the state of stage 2 as it was.
            if constexpr (Type == 0)
                y = a.low;
            else if constexpr (Type == 1)
                y = svfStep (two, a.low, ic1b, ic2b).low;
            else if constexpr (Type == 2)
                y = splat (0.12f) * a.low
                    + splat (0.88f) * svfStep (two, tanhLanes (splat (1.12f) * a.low), ic1b, ic2b).low;
            else if constexpr (Type == 3)
                y = svfStep (two, a.high, ic1b, ic2b).low;
            else if constexpr (Type == 4)
                y = one.k * a.band * bandScale;
            else if constexpr (Type == 5)
                y = svfStep (two, a.high, ic1b, ic2b).high;
            else
                y = x;

            // This test must precede the clamp, which would turn an infinity into 8 and hide the
            // failure. left[i] and right[i] still hold the input here, so plainFrame repeats the
            // frame from unfiltered samples; the store and load around it pass the state through
            // the members.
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

    // The emphasis is already applied, so a voice with only bright on leaves here with its
    // brightened signal, unclamped.
    if (! s.enabled)
        return;

    // One side is computed and copied only if the kernel reports a mono state and both inputs have
    // the same bits; a difference in either needs the two-sided route.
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

bool VoiceFilter::nordFrameControls (const FilterSettings& s, int note, int velocity) noexcept
{
    const float e = nextEnvelopeLevel();
    const bool refreshed = refreshIfNeeded (s, note, velocity, e);

    if (s.bright)
        updateBrightAmount (velocity);

    return refreshed;
}

bool VoiceFilter::inputsHold (const float* cutoff, const float* resonance, const float* envAmount, const int* note,
                              int numFrames) const noexcept
{
    // Four frames at a time: every comparison is the scalar one in each lane (|d| <= t is -t <= d <= t, a NaN
    // failing both).
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int32_t __attribute__ ((vector_size (16)));
    // Starts with all bits set; a failed comparison clears its lane for good. With 10 frames, two
    // vector steps cover 0 to 7 and the scalar loop takes 8 and 9. With no frames the answer is
    // true.
    Ints same = Ints {} - 1;
    int i = 0;
    for (; i + 4 <= numFrames; i += 4)
    {
        Floats c, r, e;
        Ints k;
        std::memcpy (&c, cutoff + i, sizeof c);
        std::memcpy (&r, resonance + i, sizeof r);
        std::memcpy (&e, envAmount + i, sizeof e);
        std::memcpy (&k, note + i, sizeof k);
        const Floats d = r - lastRes;
        // Equality already implies a zero difference except for an infinite resonance, where the
        // subtraction gives NaN and the tolerance test fails, as it does in refreshIfNeeded.
        same &= (c == lastCutoff) & (r == lastRes) & (d <= 0.001f) & (d >= -0.001f) & (e == lastEnvAmount)
              & (k == lastNote);
    }

    bool all = same[0] != 0 && same[1] != 0 && same[2] != 0 && same[3] != 0;
    for (; i < numFrames; ++i)
        all = all & (cutoff[i] == lastCutoff) & (resonance[i] == lastRes) & (std::abs (resonance[i] - lastRes) <= 0.001f)
            & (envAmount[i] == lastEnvAmount) & (note[i] == lastNote);
    return all;
}

bool VoiceFilter::nordControlsHold (const FilterSettings& s, const float* cutoff, const float* resonance,
                                    const float* envAmount, const int* note, int velocity, int numFrames) noexcept
{
    // With the envelope holding, each frame's check leaves the caches alone when every input equals what they
    // hold: the countdown steps down, and where it runs out the full comparison passes and restarts it.
    if ((envStage != sustain && envStage != idle) || s.type != lastType || s.keyTrack != lastKeyTrack
        || s.velocity != lastVelocityFlag || velocity != lastVelocity
        || (s.nordMode && (s.drive != kernelDrive || s.enabled != kernelEnabled)))
        return false;

    // A steady envelope is not enough: it may have settled after the last recompute, and with a
    // non-zero amount the coefficients then still belong to the older level.
    if (! inputsHold (cutoff, resonance, envAmount, note, numFrames) || (lastEnvAmount != 0.0f && envLevel != lastEnv))
        return false;

    // One call stands for the per-frame calls, since the velocity is the same for the whole
    // stretch.
    if (s.bright && numFrames > 0)
        updateBrightAmount (velocity);

    // The countdown steps down to 1 and then restarts at 8: its value after the frames without the steps.
    const int c = refreshCountdown;
    // From 5, three frames give 5 - 3 = 2. From 3, twelve frames use two to reach 1, the third
    // restarts at 8, and the other nine go once round the cycle of eight and one further: 8 - 9 %
    // 8 = 7. A countdown of 1 or less restarts on the first frame.
    if (numFrames > 0)
    {
        if (c > 1 && numFrames <= c - 1)
            refreshCountdown = c - numFrames;
        else
            refreshCountdown = 8 - (numFrames - (c > 1 ? c - 1 : 0) - 1) % 8;
    }
    return true;
}

void VoiceFilter::processFrame (const FilterSettings& s, int note, int velocity, float& left, float& right) noexcept
{
    processBlock (s, note, velocity, &left, &right, 1);
}

namespace
{
    // Turns the run-time type into a compile-time constant, so that plainBlock selects its filter
    // shape with if constexpr rather than a branch in each frame.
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
        // The envelope keeps moving so that a filter switched on in mid-note finds it at the right
        // level.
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

    // Longer stretches go to the group renderer: its coefficient refreshes are computed together and its
    // recurrences run in vector lanes. Both give the same bits.
    if (numFrames >= 16 && groupClass (s) >= 0)
    {
        const GroupVoice voice { this, &s, note, velocity, left, right };
        processBlockGroup (&voice, 1, numFrames);
        return;
    }

    VoiceFilterGroups::processAlone (*this, s, note, velocity, left, right, numFrames);
}

void VoiceFilterGroups::processAlone (VoiceFilter& f, const FilterSettings& s, int note, int velocity, float* left,
                                      float* right, int numFrames) noexcept
{
    if (! s.enabled)
    {
        // With Enabled false the type and drive branches are not compiled in, so the 0 and false
        // are placeholders and one instantiation serves every type and drive.
        f.plainBlock<0, false, true, false> (s, note, velocity, left, right, numFrames);
        return;
    }

    // Drive 0 and values outside 1 to 3 skip the tanh stage entirely.
    const bool driven = s.drive >= 1 && s.drive <= 3;

    withPlainType (s.type, [&] (auto typeConstant)
    {
        constexpr int type = decltype (typeConstant)::value;

        if (driven)
        {
            if (s.bright) f.plainBlock<type, true, true, true> (s, note, velocity, left, right, numFrames);
            else          f.plainBlock<type, true, false, true> (s, note, velocity, left, right, numFrames);
        }
        else
        {
            if (s.bright) f.plainBlock<type, false, true, true> (s, note, velocity, left, right, numFrames);
            else          f.plainBlock<type, false, false, true> (s, note, velocity, left, right, numFrames);
        }
    });
}

void VoiceFilter::processBlockPair (VoiceFilter& a, const FilterSettings& sa, int noteA, int velocityA, float* la, float* ra,
                                    VoiceFilter& b, const FilterSettings& sb, int noteB, int velocityB, float* lb, float* rb,
                                    int numFrames) noexcept
{
    const int kind = groupClass (sa);

    // Testing one kind for a negative value is enough, because the second test then requires the
    // other to be equal.
    if (kind < 0 || kind != groupClass (sb))
    {
        a.processBlock (sa, noteA, velocityA, la, ra, numFrames);
        b.processBlock (sb, noteB, velocityB, lb, rb, numFrames);
        return;
    }

    // inLeft and inRight stay null, so both voices are filtered in place.
    const GroupVoice voices[2] { { &a, &sa, noteA, velocityA, la, ra }, { &b, &sb, noteB, velocityB, lb, rb } };
    processBlockGroup (voices, 2, numFrames);
}

} // namespace BelvarionNordSample
