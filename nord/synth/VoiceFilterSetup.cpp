/*
 * Turns the filter settings, note, velocity and envelope level into a cutoff and filter
 * coefficients, and prepares the state a note starts from. `start` fixes the rate, clears the
 * filter states and caches, computes the envelope steps and enters the attack;
 * `updateCoefficients` then works from that rate. It has two branches: with `nordMode` the cutoff
 * from `cutoffFor` goes to `kernel`, otherwise `plainInputsFor` feeds `plainStages`, which fills
 * `stage1` and `stage2`. Settings are clamped or replaced where they are read, so a non-finite
 * cutoff, amount or time does not reach the formulas.
 */
#include "nord/synth/VoiceFilterCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// The voice filter's set-up: its cutoff law, note start and release, envelope coefficients and the filter
// coefficients of both paths.

namespace BelvarionNordSample
{

namespace
{
    constexpr double minimumCutoff = 13.97;
    constexpr float twoPiTimes2600 = 16336.282f;
    constexpr float ln100 = 4.605f;

    // Equality by bit pattern: a NaN matches itself, while 0 and -0 differ.
    inline bool sameBits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    // Octaves of cutoff per octave of key distance from note 60. With `keyTrack` 1, note 84 gives
    // 24 / 12 × 1/3, or two thirds of an octave.
    double keyTrackFactor (int keyTrack) noexcept
    {
        static constexpr double steps[] = { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 };
        return steps[std::clamp (keyTrack, 0, 3)];
    }

    // The finite test has to come first, since `std::clamp` would pass a NaN through.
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
            // Velocity 127 bypasses the division by 128 and gives exactly 1; 126 gives 126 / 128,
            // about 0.984.
            const double vs = (s.velocity && velocity < 127) ? std::clamp (velocity, 0, 127) / 128.0 : 1.0;
            // The depth is in semitones, hence the division by 12: full amount and envelope reach
            // 127 / 12, about 10.6 octaves.
            return e * (127.0 * a) * vs / 12.0;
        }

        // Runs linearly from 0.18 at velocity 1 to 1 at 127; velocity 64 gives 63 × 0.82 / 126 +
        // 0.18 = 0.59.
        const double vs = s.velocity ? (std::clamp (velocity, 1, 127) - 1) * 0.82 / 126.0 + 0.18 : 1.0;
        return e * (7.0 * a) * vs;
    }

    // Stays below half the sample rate: 44100 Hz gives 20947.5 Hz. The 32000 Hz cap takes over
    // above roughly 67 kHz.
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
}

float cutoffFor (const FilterSettings& s, int note, int velocity, float envelope, double sampleRate) noexcept
{
    const double kt = keyTrackFactor (s.keyTrack);
    const double m = envelopeOctaves (s, velocity, envelope);
    const double base = std::isfinite (s.cutoffHz) ? std::clamp ((double) s.cutoffHz, minimumCutoff, 32000.0) : 18000.0;
    const double f = base * std::pow (2.0, (std::clamp (note, 0, 127) - 60) / 12.0 * kt + m);

    // Written as a negated comparison so that a NaN, for instance from a NaN envelope, also lands
    // on the minimum.
    if (! (f >= minimumCutoff))
        return (float) minimumCutoff;

    return (float) std::min (f, maximumCutoff (sampleRate));
}

// Gathers what does not depend on the envelope level. The base, key tracking, velocity curve and
// 7-octave depth repeat the formulas `cutoffFor` uses outside `nordMode`, so the two must change
// together.
filtermath::PlainInputs<double> filtermath::plainInputsFor (const FilterSettings& s, int note, int velocity,
                                                             double sampleRate) noexcept
{
    const double kt = keyTrackFactor (s.keyTrack);
    const double res = s.resonance > 0.0f ? std::min (s.resonance, 1.0f) : 0.0f;
    PlainInputs<double> in;
    in.octaves = (std::clamp (note, 0, 127) - 60) / 12.0 * kt;
    in.amount = 7.0 * sanitisedAmount (s.envAmount);
    in.velocityScale = s.velocity ? (std::clamp (velocity, 1, 127) - 1) * 0.82 / 126.0 + 0.18 : 1.0;
    in.base = std::isfinite (s.cutoffHz) ? std::clamp ((double) s.cutoffHz, minimumCutoff, 32000.0) : 18000.0;
    in.maximum = maximumCutoff (sampleRate);
    in.rate = sampleRate;
    in.corner = s.type == 3 ? lpHpCorner (res) : 0.0;

    if (s.type == 1 || s.type == 2 || s.type == 5)
    {
        // The two stages get different values: full resonance gives about 1.05 and 0.085, both
        // above the floor.
        in.k1 = std::max (1.847759 - 0.7977591 * res, 0.055);
        in.k2 = std::max (0.76536685 - 0.6803669 * res, 0.055);
    }
    else if (s.type == 3)
    {
        in.k1 = in.k2 = 1.4142135;
    }
    else
    {
        // At full resonance the difference is 0.0649999, so the floor of 0.065 just takes hold.
        in.k1 = in.k2 = std::max (1.4142135 - 1.3492136 * res, 0.065);
    }

    return in;
}

VoiceFilter::VoiceFilter() noexcept = default;

// Puts the remembered inputs at values outside their usual ranges. `kernelCutoff` is left alone,
// so a new note with the same controls can still skip `setControl`.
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

// Leaves `envStage` and `envLevel` as they are, so the envelope carries on from where it was;
// `reset` stops it too.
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

    // A decay of 44.95 s or more means hold at full level; a non-finite decay became 45 above and
    // so holds as well.
    sustainLevel = d >= 44.95 ? 1.0f : 0.0f;
    // At 48000 Hz a 0.01 s attack spans 480 frames, so the step is 1 / 480. An attack of one frame
    // or less gets the whole rise at once.
    attackStep = r * a > 1.0 ? (float) (1.0 / (r * a)) : 1.0f;
    // Multiplied over r × d frames the coefficient comes to exp(-4.605), about 0.01; the fallback
    // is that same drop in a single step.
    decayCoef = (d < 44.95 && r * d > 1.0) ? (float) std::exp (-ln100 / (r * d)) : 0.010001702f;
    releaseCoef = (float) std::exp (-ln100 / std::max (r * rel, 1.0));
}

void VoiceFilter::start (double sampleRate, const FilterSettings& settings) noexcept
{
    const double r = std::isfinite (sampleRate) ? std::max (sampleRate, 8000.0) : 8000.0;
    rate = r;

    // Preparing the kernel is tied to a rate change. The cutoff of -1 can't equal a computed one,
    // so the next `nordMode` refresh must call `setControl`.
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
    // Must be set before `computeEnvelope`, which reads it to turn seconds into frames.
    envRate = r;
    envLevel = 0.0f;
    computeEnvelope (settings);
    envStage = attack;
}

// Recomputes the coefficients so the release follows the current settings. The level is untouched,
// so the fall begins wherever the envelope stood, and an idle envelope stays idle.
void VoiceFilter::releaseEnvelope (const FilterSettings& settings) noexcept
{
    computeEnvelope (settings);

    if (envStage != idle)
        envStage = release;
}

// Steps frame by frame and stops early once the stage is no longer attack, decay or release.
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
        if (s.type != kernelType || s.drive != kernelDriveArg || ! sameBits (fc, kernelCutoff) || ! sameBits (res, kernelRes))
        {
            kernel.setControl (s.type, fc, res, s.drive);
            kernelType = s.type;
            kernelDriveArg = s.drive;
            kernelCutoff = fc;
            kernelRes = res;
        }

        // Set even when `setControl` was skipped, because `resetCaches` puts `kernelDrive` at -1
        // without touching `kernelDriveArg`.
        kernelDrive = s.drive;
        kernelEnabled = s.enabled;
    }
    else
    {
        // The plain path computes its refresh with the arithmetic the group renderer runs in vector lanes.
        const auto in = filtermath::plainInputsFor (s, note, velocity, rate);
        // Rounds to float precision while staying in double.
        const auto toFloat = [] (double v) { return (double) (float) v; };
        double one[4], two[4];

        if (s.type == 3)
            filtermath::plainStages<double, int64_t, true> (in, (double) envelope, toFloat, one, two);
        else
            filtermath::plainStages<double, int64_t, false> (in, (double) envelope, toFloat, one, two);

        for (int i = 0; i < 4; ++i)
        {
            stage1[i] = (float) one[i];
            stage2[i] = (float) two[i];
        }
    }

    // Keeps the settings as given, before any clamping, together with the note, velocity and
    // envelope this refresh used.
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

} // namespace BelvarionNordSample
