/*
 * Advances a synth voice by one sample in two halves, with a VoiceFrame carrying the results from
 * the first to the second. `controlStep` moves the envelopes, glide, LFO and vibrato on and sums
 * them into a pitch, a control value and gain factors; `outputStep` takes that frame and the
 * oscillator's stereo pair through unison mixing, filter, amplifier and pan. A VoiceRun gives both
 * the voice and its rows of per-sample control values. Both change the voice's state, so they run
 * once per sample in rising order. Unison members must reach `outputStep` before the voice that
 * collects their mix.
 */
#pragma once

// The per-sample control and output steps of a synth voice (private to the engine's sources): the one-voice
// renderer and the FM group renderer both run them, so a voice gets the same bits from either.

#include "nord/synth/NordSynthPrepared.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace fw
{
    /** The LFO's pitch depth in semitones by LFO amount x 127. */
    inline constexpr float kLfoPitchSemitones[128] = {
        0.0f, 0.00026f, 0.00149f, 0.00412f, 0.00845f, 0.01476f, 0.02329f, 0.03424f, 0.0478f, 0.06417f, 0.08351f,
        0.10598f, 0.13173f, 0.16091f, 0.19367f, 0.23012f, 0.27042f, 0.31467f, 0.36301f, 0.41554f, 0.5f, 0.53368f,
        0.5995f, 0.66996f, 0.74518f, 0.82524f, 0.91026f, 1.0f, 1.09554f, 1.19599f, 1.30177f, 1.41298f, 1.5297f,
        1.65203f, 1.78004f, 1.91382f, 2.0f, 2.19906f, 2.35067f, 2.50838f, 2.67228f, 2.84244f, 3.0f, 3.20187f,
        3.39128f, 3.58726f, 3.78989f, 4.0f, 4.25f, 4.5f, 4.75f, 5.0f, 5.25f, 5.5f, 5.75f, 6.0f, 6.25f, 6.5f, 6.75f,
        7.0f, 7.33333f, 7.66666f, 8.0f, 8.33333f, 8.66666f, 9.0f, 9.33333f, 9.66666f, 10.0f, 10.5555f, 11.0f,
        11.3333f, 11.6667f, 12.0f, 12.5f, 13.0f, 13.3333f, 13.6667f, 14.0f, 14.5f, 15.0f, 15.5f, 16.0f, 16.5f, 17.0f,
        17.5f, 18.0f, 18.5f, 19.0f, 20.0f, 20.5f, 21.0f, 21.5f, 22.0f, 22.5f, 23.0f, 24.0f, 24.5f, 25.0f, 26.0f,
        26.5f, 27.0f, 28.0f, 28.5f, 29.0f, 30.0f, 30.5f, 31.0f, 32.0f, 33.0f, 33.5f, 34.0f, 35.0f, 36.0f, 37.0f,
        37.5f, 38.0f, 39.0f, 40.0f, 41.0f, 42.0f, 42.5f, 43.0f, 44.0f, 45.0f, 46.0f, 47.0f, 48.0f };
}

namespace nordvib
{
    // Start and slope of the vibrato fade-in by delay index, on a scale where -33554432 is silent
    // and 33554432 is full. Entry 1 leaves silence after about 0.1 s and is full near 0.27 s;
    // entry 30 leaves it after about 3 s. The two tables must stay paired entry by entry.
    inline constexpr int32_t kRampStart[31] = { 33554432, -72058474, -100663296, -122256454, -138806725, -151682124, -161850423,
                                                   -170007888, -176663465, -182194840, -186886408, -190955441, -194570387,
                                                   -197863882, -200942127, -203891765, -206784994, -209683443, -212641174,
                                                   -215707063, -218926751, -222344309, -226003719, -229950279, -234231995,
                                                   -238901057, -244015477, -249640987, -255853326, -262741073, -270409246 };
    inline constexpr int32_t kRampInc[31] = { 0, 17743, 15462, 13625, 12125, 10887, 9853, 8983, 8243, 7610, 7066, 6594, 6183,
                                                 5824, 5510, 5233, 4989, 4774, 4585, 4418, 4271, 4143, 4031, 3935, 3853, 3785,
                                                 3730, 3688, 3658, 3642, 3638 };
}

namespace synthrender
{
    constexpr double renderQuarterRate = 21701.171875;
    constexpr double renderTwoPi = 2.0 * juce::MathConstants<double>::pi;

    // Each name is a row number in a block of rows `maxChunk` floats long, so the order here must
    // match the order in which the rows are filled.
    enum ControlRow { rowLevel, rowOscControl, rowCutoff, rowResonance, rowFilterEnv, rowModEnv, rowLfoAmount,
                      rowGateLeft, rowGateRight, rowVibrato, rowLfo, rowPan };

    // Reads a table at a fractional index, clamped to its ends. At the last entry j equals i and
    // the fraction is 0, so nothing past the table is read.
    inline float lookupInterpolated (const float* table, int size, float x) noexcept
    {
        x = std::clamp (x, 0.0f, (float) (size - 1));
        const int i = (int) x;
        const int j = std::min (i, size - 2) + 1;
        return table[i] + (table[j] - table[i]) * (x - (float) i);
    }

    // At x = 60 the table holds 7.33333, giving about 0.153; `controlStep` multiplies by 48 again
    // to return to semitones.
    inline float oscEnvPitchWord (float x) noexcept
    {
        // Entry i is the LFO pitch table's entry i / 48, i = 0..60.
        return lookupInterpolated (fw::kLfoPitchSemitones, 61, x) / 48.0f;
    }

    // Folds the phase into a triangle x from -1 to 1, then approximates sin(x * pi / 2) with an
    // odd polynomial. The cycle therefore starts at its minimum: phase 0 gives about -1, 0.25
    // gives 0 and 0.5 gives about 1.
    inline float sineOfTriangle (double phase) noexcept
    {
        const double x = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        const double x2 = x * x;
        return (float) (x * (1.57079077 + x2 * (-0.64589107 + x2 * (0.0794308931 - 0.0043310998 * x2))));
    }

    // Phase p is expected in 0..1. Wave 0 is a triangle that starts at 0 and peaks at p = 0.25, 1
    // falls, 2 rises, 3 is a square, and other numbers return the held random value.
    inline float lfoShape (int wave, double p, float held) noexcept
    {
        switch (wave)
        {
            case 0: return (float) (p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0));
            case 1: return (float) (1.0 - 2.0 * p);
            case 2: return (float) (2.0 * p - 1.0);
            case 3: return p < 0.5 ? 1.0f : -1.0f;
            default: return held;
        }
    }

    // Closes the fraction k of the remaining gap per call: from 0 toward 1 with k = 0.1 the value
    // goes 0.1, then 0.19. The speed thus depends on how often it is called.
    inline void smoothToward (float& value, float target, float k) noexcept { value += (target - value) * k; }
}

/** What the control steps of one voice sample hand to its oscillator and output steps. */
struct NordSynthEngine::VoiceFrame
{
    // The two gain factors act at different places: `ampFactor` scales sample voices ahead of the
    // filter, while `lfoAmpFactor` is part of the final gain.
    float amp, pitch, control, lfoOctaves, lfoAmpFactor, ampFactor;
    float glidePitch;   // the voice's pitch after glide, which the filter's key tracking follows
};

/** One voice's context for one chunk, set by `beginVoiceRun`. */
struct NordSynthEngine::VoiceRun
{
    Voice* voice = nullptr;
    const Prepared* pre = nullptr;
    const float* rows = nullptr;
    bool member = false, isSample = false, sampleVoice = false, panMoving = false, looping = false;
    double invRate = 1.0 / 48000.0;
    const float* panRow = nullptr;
    float* mixLeft = nullptr;
    float* mixRight = nullptr;
    // Held by value, so the per-sample cutoff and enable changes in `outputStep` stay within this
    // run and leave the engine's own settings alone.
    BelvarionNordSample::FilterSettings filterSettingsNow;
    float* left = nullptr;
    float* right = nullptr;
    int offset = 0;
};

/** The parts of a note's control steps that a voice's pitch takes: the shared vibrato's pitch or the own vibrato's
    weight, the LFO's and the modulation envelope's pitch; and how often the own LFO wrapped. */
struct NordSynthEngine::FmNoteParts
{
    float vibrato[maxChunk], lfoPitch[maxChunk], envPitch[maxChunk];
    int lfoWraps = 0;
};

/** The FM group renderer's buffers: a group's frames, operator inputs and outputs, the chunk's voice order, and
    the voices waiting for their filters. Built with the engine. */
struct NordSynthEngine::FmGroupBuffers
{
    static constexpr int maxLanes = 8;
    // The voice or lane is the first index and the sample the second, so one voice's chunk lies
    // contiguous in memory.
    VoiceFrame frames[maxLanes][maxChunk];
    float pitch[maxLanes][maxChunk], control[maxLanes][maxChunk], out[maxLanes][maxChunk];
    FmNoteParts parts[maxLanes];
    int order[maxVoices];

    // The voices waiting for their filters: their runs, frames, mixed pairs and the filter's inputs. The queue
    // holds two full filter groups of voices that stay mono.
    static constexpr int maxQueued = 16;
    enum FilterPath { envelopeOnly, inLanes, frameByFrame };
    int queued = 0;
    VoiceRun queuedRuns[maxQueued];
    int queuedSounding[maxQueued];
    FilterPath queuedFilter[maxQueued];
    VoiceFrame queuedFrames[maxQueued][maxChunk];
    float left[maxQueued][maxChunk], right[maxQueued][maxChunk], cutoff[maxQueued][maxChunk];
    int note[maxQueued][maxChunk];
};

// Envelopes, glide, LFO, vibrato and the oscillator's inputs of sample s; false when the amplifier has ended.
inline bool NordSynthEngine::controlStep (VoiceRun& run, int s, VoiceFrame& f) noexcept
{
    using namespace synthrender;
    auto& v = *run.voice;
    const auto& pre = *run.pre;
    const bool isSample = run.isSample;
    const double invRate = run.invRate;
    const float* row = run.rows;
    const auto rowOf = [row] (int r) noexcept { return row + r * maxChunk; };

    // The amplifier envelope steps first because it decides whether the voice still sounds. On a
    // false return the frame has not been written and no other modulator has moved.
    const float amp = v.ampEnv.step();
    if (v.ampEnv.stage == 0)
        return false;

    // Velocity scales by 1/128, so 64 halves the envelope; 127 skips the scaling and gives exactly
    // full depth.
    float modEnv = v.modEnv.step();
    if (params.modEnvVelocity && v.velocity < 127)
        modEnv *= (float) v.velocity / 128.0f;

    // Moves at most `glideStep` per sample and lands exactly on the target, so it cannot overshoot
    // and the inequality test ends the glide. From 60 to 62 with a step of 0.5 takes four samples.
    if (v.pitch != v.targetPitch)
    {
        const float diff = v.targetPitch - v.pitch;
        v.pitch = std::abs (diff) <= v.glideStep ? v.targetPitch : v.pitch + (diff > 0.0f ? v.glideStep : -v.glideStep);
    }

    // LFO.
    const float lfoAmount = rowOf (rowLfoAmount)[s];
    float lfoValue;
    bool ownLfo = ! pre.sharedLfo;
    if (! ownLfo)
    {
        // The shared LFO comes from its row, so the voice's own phase and random seed stand still
        // on this path.
        lfoValue = rowOf (rowLfo)[s] - pre.lfoOffset;
    }
    else
    {
        // The phase advances before it is read. A wrap also draws a new held value: the top 24
        // bits of the seed, scaled to -1 up to just below 1.
        v.lfoPhase += pre.lfoRate * invRate;
        if (v.lfoPhase >= 1.0)
        {
            v.lfoPhase -= std::floor (v.lfoPhase);
            v.seed = v.seed * 1664525u + 1013904223u;
            v.lfoHeld = (float) ((v.seed >> 8) * (1.0 / 8388608.0) - 1.0);
        }
        // The voice's own triangle starts at its peak, a quarter cycle ahead of the one in
        // `lfoShape`, so wave 0 is worked out here.
        const double p = v.lfoPhase;
        lfoValue = params.lfoWave == 0 ? (float) (p < 0.5 ? 1.0 - 4.0 * p : 4.0 * p - 3.0)
                                       : lfoShape (params.lfoWave, p, v.lfoHeld);
    }

    // Only one destination receives the LFO; the others keep these neutral values. At full amount
    // an own LFO value of 1 gives 0.5 of control, 3.5 octaves of cutoff or 24 semitones of pitch.
    float controlMod = 0.0f, lfoOctaves = 0.0f, lfoPitch = 0.0f, lfoAmpFactor = 1.0f;
    switch (params.lfoDestination)
    {
        case 0: controlMod = lfoValue * 0.5f * lfoAmount; break;
        case 1: lfoOctaves = ownLfo ? lfoValue * lfoAmount * 3.5f : lfoValue * 0.5f * lfoAmount * 10.666667f; break;
        case 2:
        {
            const float depth = lookupInterpolated (fw::kLfoPitchSemitones, 128, lfoAmount * 127.0f);
            lfoPitch = lfoValue * (ownLfo ? 0.5f : pre.lfoPitchScale) * depth;
            break;
        }
        // At full amount the gain runs from 0 at LFO -1 to 1 at LFO +1; at half amount it runs
        // from 0.5 to 1. The clamp covers LFO values outside that range.
        case 3: lfoAmpFactor = std::clamp (lfoValue * lfoAmount * 0.5f + 1.0f - lfoAmount * 0.5f, 0.0f, 1.5f); break;
        default: break;
    }

    // Vibrato.
    float vibratoPitch = 0.0f, ampFactor = 1.0f;
    if (! isSample && pre.sharedVibrato)
    {
        v.timeSinceOn += invRate;
        float ramp = 1.0f;
        if (pre.vibratoDelayIndex > 0)
        {
            const auto d = (size_t) pre.vibratoDelayIndex;
            // The sum is taken in double and clamped, so the fade stays at 0 before the delay has
            // passed and at 1 after the ramp.
            ramp = (float) std::clamp ((nordvib::kRampInc[d] * renderQuarterRate * v.timeSinceOn + nordvib::kRampStart[d]
                                        + 33554432.0) * (1.0 / 67108864.0), 0.0, 1.0);
        }
        vibratoPitch = rowOf (rowVibrato)[s] * (float) pre.vibratoDepth / 128.0f * ramp;
    }
    else if (isSample && params.sharedModulation)
    {
        sampleModulation (v, (float) pre.vibratoDepth, pre.vibratoRate, pre.sampleRampSpeed,
                          (float) pre.sampleDepthSmoothing, vibratoPitch, ampFactor);
    }
    else if (params.vibratoMode > 0)
    {
        v.timeSinceOn += invRate;
        float kRate = 1.0f, kDepth = 1.0f, kDelay = 1.0f;
        if (isSample)
        {
            // Samples vibrate slower, deeper and later at low notes and the reverse at high ones.
            // Note 36 gives factors 0.84, 1.12 and 1.2, note 60 gives 1 for all three, and note 96
            // gives 1.22, 0.78 and 0.82.
            const float nn = (float) std::clamp (v.note, 36, 96);
            if (nn <= 60.0f)
            {
                const float t = (nn - 36.0f) / 24.0f;
                kRate = 0.84f + 0.16f * t; kDepth = 1.12f - 0.12f * t; kDelay = 1.2f - 0.2f * t;
            }
            else
            {
                const float t = (nn - 60.0f) / 36.0f;
                kRate = 1.0f + 0.22f * t; kDepth = 1.0f - 0.22f * t; kDelay = 1.0f - 0.18f * t;
            }
        }
        v.vibratoPhase += v.randomFactor * kRate * pre.vibratoRate * invRate;
        v.vibratoPhase -= std::floor (v.vibratoPhase);
        float w;
        if (params.vibratoMode <= 3)
        {
            // The fade starts at half of b and lasts b: mode 2 with a delay of 0.25 gives b = 0.5,
            // so it runs from 0.25 s to 0.75 s. The floor of 0.05 prevents division by zero when
            // the delay is 0.
            const double b = params.vibratoMode * params.vibratoDelay * kDelay;
            w = (float) std::clamp ((v.timeSinceOn - b * 0.5) / std::max (b, 0.05), 0.0, 1.0);
        }
        else
        {
            w = params.vibratoMode == 4 ? modWheel : aftertouch;
        }
        const float sv = (float) fmops::sineOf (renderTwoPi * v.vibratoPhase);
        vibratoPitch = params.vibratoDepth / 100.0f * kDepth * sv * w;
        if (isSample)
            ampFactor = 1.0f + sv * v.tone.level * w;
    }

    float envPitch = 0.0f, envControl = 0.0f;
    const float modAmount = rowOf (rowModEnv)[s];
    // The pitch table takes positive positions only, so the amount's sign is put back afterwards.
    // A full amount with the envelope at 1 bends by 7.33 semitones.
    if (params.modEnvToPitch)
        envPitch = (modAmount < 0.0f ? -1.0f : 1.0f) * oscEnvPitchWord (std::abs (modAmount) * 60.0f) * 48.0f * modEnv;
    else
        envControl = modEnv * modAmount * 60.0f / 127.0f;

    f.amp = amp;
    f.pitch = v.pitch + v.pitchOffset + pre.bend + vibratoPitch + lfoPitch + envPitch;
    f.control = isSample ? 0.0f : std::clamp (rowOf (rowOscControl)[s] + controlMod + envControl, 0.0f, 1.0f);
    f.lfoOctaves = lfoOctaves;
    f.lfoAmpFactor = lfoAmpFactor;
    f.ampFactor = ampFactor;
    // Taken without bend, vibrato, LFO or envelope, so those do not shift the filter's key
    // tracking.
    f.glidePitch = v.pitch;
    return true;
}

// Unison mixing, sample conditioning, filter, amplifier and pan of one sample, added into the run's buffers.
inline void NordSynthEngine::outputStep (VoiceRun& run, int s, const VoiceFrame& f, float pairL, float pairR) noexcept
{
    using namespace synthrender;
    auto& v = *run.voice;
    const bool member = run.member, isSample = run.isSample, panMoving = run.panMoving;
    float* const mixLeft = run.mixLeft;
    float* const mixRight = run.mixRight;
    const float* panRow = run.panRow;
    auto& filterSettingsNow = run.filterSettingsNow;
    float* const left = run.left;
    float* const right = run.right;
    const int offset = run.offset;
    const float* row = run.rows;
    const auto rowOf = [row] (int r) noexcept { return row + r * maxChunk; };

    // A member adds its share to the mix and stops, skipping filter, level smoothing and pan.
    // Because it adds, the mix buffers must be zero before the first member of a chunk.
    if (member)
    {
        mixLeft[s] += pairL * v.mixGainLeft;
        mixRight[s] += pairR * v.mixGainRight;
        return;
    }

    // The collecting voice joins its own pair to the members' sum, and the whole stack then passes
    // through this one voice's filter and amplifier.
    if (v.memberCount > 0 && mixLeft != nullptr)
    {
        pairL = mixLeft[s] + pairL * v.mixGainLeft;
        pairR = mixRight[s] + pairR * v.mixGainRight;
    }

    if (isSample)
    {
        pairL = std::clamp (pairL, -1.6215f, 1.6215f);
        pairR = std::clamp (pairR, -1.6215f, 1.6215f);
        if (v.tone.brightness)
            brightnessLowpass (v, pairL, pairR);
        if (v.sampleTone.anyFiltering)
            v.sampleTone.process (pairL, pairR);
        pairL *= f.ampFactor;
        pairR *= f.ampFactor;
    }

    // Filter.
    filterSettingsNow.cutoffHz = rowOf (rowCutoff)[s];
    filterSettingsNow.resonance = rowOf (rowResonance)[s];
    filterSettingsNow.envAmount = rowOf (rowFilterEnv)[s];
    // Restored on every sample because the LFO branch below switches the filter on, and that must
    // not carry over to samples without LFO movement.
    filterSettingsNow.enabled = filterSettings.enabled;
    // The shift is in octaves: +2 takes 1000 Hz to 4000 Hz. Tiny shifts skip the costly power.
    if (std::abs (f.lfoOctaves) > 1.0e-4f)
    {
        filterSettingsNow.cutoffHz = std::clamp (filterSettingsNow.cutoffHz * std::exp2 (f.lfoOctaves), 13.97f, 32000.0f);
        filterSettingsNow.enabled = 1;
    }
    const int filterNote = std::clamp ((int) std::lround (f.glidePitch), 0, 127);
    v.filter.processFrame (filterSettingsNow, filterNote, v.velocity, pairL, pairR);

    // Amplifier and pan.
    smoothToward (v.level, v.levelTarget, smoothing);
    if (panMoving)
    {
        // Maps pan -1..1 to an angle of 0 to 90 degrees at constant power. The centre gives a gain
        // of 1 on both sides, hard left about 1.414 and 0. With a still pan the voice's stored
        // gains are used as they are.
        const float total = std::clamp (panRow[s] + v.panOffset, -1.0f, 1.0f);
        const float theta = (total + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        v.panGainLeft = std::sqrt (2.0f) * std::cos (theta);
        v.panGainRight = std::sqrt (2.0f) * std::sin (theta);
    }
    const float gainNow = f.amp * v.level * v.gain * rowOf (rowLevel)[s] * f.lfoAmpFactor;
    const float outL = rowOf (rowGateLeft)[s] * gainNow * pairL * v.panGainLeft;
    const float outR = rowOf (rowGateRight)[s] * gainNow * pairR * v.panGainRight;

    // A NaN or infinity in either channel drops the whole pair, so it never reaches the shared
    // output buffers, and the last output stays at the latest finite pair.
    if (std::isfinite (outL) && std::isfinite (outR))
    {
        v.lastOutLeft = outL;
        v.lastOutRight = outR;
        left[offset + s] += outL;
        right[offset + s] += outR;
    }
}

} // namespace belvarion::nord
