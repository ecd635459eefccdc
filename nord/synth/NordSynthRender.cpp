// The synth engine's block renderer: shared controls, declick tails, the per-voice pipeline and the arpeggiator's
// timing.

#include "nord/synth/NordSynthVoiceRun.h"

#include "nord/synth/NordFmOperators.h"

#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/NordWavetableBank.h"
#include "nord/synth/maps/NordSynthCatalogue.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

using namespace synthrender;

// Sounding voices and fading tails both count, so a caller that waits for zero also waits for
// declick tails to finish. With the arpeggiator on, an active key slot reports 1 even when nothing
// sounds, because the gap between two steps would otherwise look like the end of the note.
unsigned NordSynthEngine::getActiveVoiceCount() const noexcept
{
    unsigned n = 0;
    for (const auto& v : voices)
        n += v.active ? 1u : 0u;
    for (const auto& t : tails)
        n += t.active ? 1u : 0u;

    if (n == 0 && params.arpOn)
        for (const auto& k : keySlots)
            if (k.active)
                return 1;
    return n;
}

// Works in three stages: it turns the parameters into `Prepared` values once, cuts the block into
// chunks, and has `renderChunk` mix each chunk into the outputs. Null outputs or a count of zero
// or less return before any clock or phase moves.
void NordSynthEngine::renderBlock (float* left, float* right, int count) noexcept
{
    if (left == nullptr || right == nullptr || count <= 0)
        return;

    sampleClock += (uint64_t) count;

    // The first block copies the targets straight into the smoothed values. Without this the
    // opening note would glide from whatever the smoothers held before to the real level, cutoff
    // and pan.
    if (! snapped)
    {
        snapped = true;
        smLevel = params.level;
        smPan = params.pan;
        smOscControl = params.oscControl;
        smCutoff = filterSettings.cutoffHz;
        smResonance = filterSettings.resonance;
        smFilterEnvAmount = filterSettings.envAmount;
        smModEnvAmount = params.modEnvAmount;
        smLfoAmount = params.lfoAmount;
    }

    Prepared pre;
    // The built-in wavetables are built by `prepare` (or another engine's); building them here would take the
    // audio thread for seconds, so an engine that was never prepared plays the wave bank silent instead.
    pre.wavetables = NordWavetableBank::isBuilt() ? &NordWavetableBank::instance() : nullptr;
    pre.bend = params.pitchBendOn ? (float) std::clamp (params.pitchBendRange, 1, 12) * pitchWheel : 0.0f;
    pre.firmwareWave = firmwareWaveFor (params);
    pre.tableIndex = nordWaveTableIndex (params.oscCategory, params.oscWave);
    // The inharmonic bank steps its ratio in semitones with wave 12 as unity: wave 0 gives 0.5,
    // wave 24 gives 2 and wave 60 gives 16.
    pre.fmRatio = params.oscBank == fmInharmonicBank ? std::exp2 ((std::clamp (params.oscWave, 0, 60) - 12) / 12.0)
                                                     : nordFmPartial (params.oscWave);
    pre.fmCategory = std::clamp (params.oscCategory, 0, 4);
    pre.fmRow = &kNordFm[pre.fmCategory];
    pre.oscLevel = params.oscBank == sampleBank ? 0.49134156f
                 : (params.oscBank == analogBank && params.oscCategory >= 0 && params.oscCategory <= 7)
                       ? nordOscillatorLevel (analogBank, params.oscCategory, params.oscWave) : 0.25f;
    pre.lfoRate = std::clamp ((double) params.lfoRateHz, 0.02, 530.0);
    pre.vibratoRate = std::clamp ((double) params.vibratoRateHz, 0.5, 16.0);
    const bool clockRuns = clockTicksPerSample > 0.0;
    // `rate * clockTicksPerSample` is ticks per second, so the result is LFO cycles per tick and
    // `renderChunk` can multiply it by the clock position to get a phase. With the clock stopped
    // the field stays 0, which selects the free-running branch there.
    if (clockRuns && params.lfoClockSync)
        pre.lfoClockMultiplier = masterClockMultiplier (params.lfoRateHz * 32.0 / (rate * clockTicksPerSample)) / 32.0;
    // The same conversion as for the LFO, then multiplied by ticks per sample, because the
    // arpeggiator adds up a phase per sample instead of reading the clock position. Without a
    // running clock the rate in Hz is used, held to 0.25 to 48 steps per second.
    if (params.arpOn && params.arpClockSync && clockRuns)
        pre.arpIncrement = masterClockMultiplier (params.arpRateHz * 32.0 / (clockTicksPerSample * rate)) * clockTicksPerSample / 32.0;
    else
        pre.arpIncrement = std::clamp ((double) params.arpRateHz, 0.25, 48.0) / rate;
    {
        const double g = std::clamp ((double) params.arpRangeAmount, 0.0, 1.0);
        // The gate's time constant is a share of one step: 0.225 of it at amount 0, shrinking by
        // powers of 0.004 as the amount rises. At 8 steps per second that is about 28 ms at amount
        // 0; at amount 1 it would be 0.11 ms, so the 0.8 ms floor takes over.
        const double seconds = std::max (std::pow (0.004, g) * 0.225 / (rate * pre.arpIncrement), 0.0008);
        pre.gateCoefficient = (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
    }
    const int amount = std::clamp (params.vibratoAmount, 0, 50);
    switch (params.vibratoMode)
    {
        // Multiplying by 5243 and shifting right by 18 is an integer division by about 50, rounded
        // down: amount 50 gives depth 127 and amount 25 gives 63. Modes 3 and 4 reach the same 0
        // to 127 scale from the wheel and from aftertouch, so later code needs no case per mode.
        case 1: pre.vibratoDepth = (amount * 127 * 5243) >> 18; break;
        case 2:
            pre.vibratoDepth = (amount * 127 * 5243) >> 18;
            pre.vibratoDelayIndex = std::clamp ((int) std::nearbyint (params.vibratoDelay * 10.0f), 1, 30);
            break;
        case 3: pre.vibratoDepth = std::clamp ((int) std::nearbyint (modWheel * 127.0f), 0, 127); break;
        case 4: pre.vibratoDepth = (std::clamp ((int) std::nearbyint (aftertouch * 127.0f), 0, 127) * amount * 5243) >> 18; break;
        default: break;
    }
    pre.sharedVibrato = params.vibratoMode > 0 && params.sharedModulation;
    pre.sharedLfo = params.sharedModulation;
    // This one pairing of destination and wave drops the offset of 1, so the shape swings around
    // zero instead of being lifted, and its pitch scale doubles from 0.5 to 1.
    if (params.lfoDestination == 2 && params.lfoWave == 0)
    {
        pre.lfoOffset = 0.0f;
        pre.lfoPitchScale = 1.0f;
    }
    // The constant is a per-sample pole at `renderQuarterRate`; the exponent converts it so that
    // the smoothing lasts equally long in seconds at other rates. At twice that rate the exponent
    // is 0.5 and the pole becomes about 0.99538.
    pre.lfoSmoothing = (float) std::pow (0.990779, renderQuarterRate / rate);
    pre.sampleDepthSmoothing = (float) (1.0 - std::pow (0.9985, renderQuarterRate / rate));
    // The ramp gains about 20 per second divided by the delay index, so a rise of 1 takes 50 ms at
    // index 1 and 1.5 s at index 30. The index is 0 outside mode 2, hence the lower bound of 1 on
    // the divisor.
    pre.sampleRampSpeed = 20.000158177841797 / rate / std::max (pre.vibratoDelayIndex, 1);
    pre.unisonSetting = std::clamp (params.unison, 0, 3);
    pre.chipRate = std::abs (rate - 86804.6875) <= 0.5;

    // In these voice modes a step starts and releases notes, which can only happen between chunks,
    // so the loop below cuts chunks at step and gate boundaries. Mode 2 runs its phase per sample
    // inside `renderChunk` instead and must not be advanced here as well.
    const bool stepped = params.arpOn && params.arpVoiceMode != 2;
    int offset = 0;

    while (offset < count)
    {
        int n = std::min (count - offset, maxChunk);

        if (stepped && pre.arpIncrement > 0.0)
        {
            // Ends the chunk on the first sample at or past the step boundary: phase 0.9 with an
            // increment of 0.0003 allows at most 334 samples. The minimum of 1 guarantees progress
            // when rounding leaves the phase just short of a boundary.
            n = std::min (n, std::max (1, (int) std::ceil ((1.0 - arpPhase) / pre.arpIncrement)));
            if (arpGateOpen && arpPhase < arpGateFraction)
                n = std::min (n, std::max (1, (int) std::ceil ((arpGateFraction - arpPhase) / pre.arpIncrement)));
        }

        renderChunk (left, right, offset, n, pre);

        if (stepped)
        {
            arpPhase += n * pre.arpIncrement;
            // The gate is tested before the step, so old notes are released before new ones are
            // triggered when one chunk reaches both. The small tolerance counts a boundary missed
            // only by rounding as reached.
            if (arpGateOpen && arpPhase >= arpGateFraction - 1.0e-7)
                releaseArpVoices();
            if (arpPhase >= 0.9999999)
            {
                // The tolerance matches the test above: a phase of 0.99999995 is treated as one
                // full step, leaving a tiny negative remainder that is raised to 0. Any true
                // overshoot is kept, so the step timing does not drift.
                arpPhase = std::max (0.0, arpPhase - std::floor (arpPhase + 1.0e-7));
                triggerArpStep();
            }
        }

        offset += n;
    }
}

// Advances the shared controls first and stores them one row per control, since every voice then
// reads the same values for a given sample. Moving them inside the voice loop would advance them
// once per voice. `count` must not exceed `maxChunk`, the length of a row.
void NordSynthEngine::renderChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept
{
    float* row = rows.data();
    const auto rowOf = [row] (int r) noexcept { return row + r * maxChunk; };
    const float k = smoothing;

    for (int s = 0; s < count; ++s)
    {
        smoothToward (smLevel, params.level, k);
        smoothToward (smPan, params.pan, k);
        smoothToward (smOscControl, params.oscControl, k);
        // Within 0.05 Hz the cutoff is set to its target exactly, which ends the glide instead of
        // letting it creep on by ever smaller steps.
        if (std::abs (smCutoff - filterSettings.cutoffHz) > 0.05f)
            smoothToward (smCutoff, filterSettings.cutoffHz, k);
        else
            smCutoff = filterSettings.cutoffHz;
        smoothToward (smResonance, filterSettings.resonance, k);
        smoothToward (smFilterEnvAmount, filterSettings.envAmount, k);
        smoothToward (smModEnvAmount, params.modEnvAmount, k);
        smoothToward (smLfoAmount, params.lfoAmount, k);

        rowOf (rowLevel)[s] = smLevel;
        rowOf (rowOscControl)[s] = smOscControl;
        rowOf (rowCutoff)[s] = smCutoff;
        rowOf (rowResonance)[s] = smResonance;
        rowOf (rowFilterEnv)[s] = smFilterEnvAmount;
        rowOf (rowModEnv)[s] = smModEnvAmount;
        rowOf (rowLfoAmount)[s] = smLfoAmount;
        rowOf (rowPan)[s] = smPan;

        // The phase advances even when the vibrato is not shared, so switching sharing on joins a
        // running cycle. One subtraction is enough to wrap it, as the rate is limited to 16 Hz.
        vibratoPhase += pre.vibratoRate / rate;
        if (vibratoPhase >= 1.0)
            vibratoPhase -= 1.0;
        rowOf (rowVibrato)[s] = pre.sharedVibrato ? sineOfTriangle (vibratoPhase) : 0.0f;

        if (clockTicksPerSample > 0.0)
            clockPosition += clockTicksPerSample;

        if (pre.sharedLfo)
        {
            if (pre.lfoClockMultiplier > 0.0)
            {
                // The phase is derived from the clock position, not accumulated, so it stays
                // locked to the clock. A phase lower than the last one marks a new cycle and draws
                // a new random value: with a multiplier of 1/32, positions 63.9 and 64.1 give
                // 0.997 and then 0.003.
                const double x = clockPosition * pre.lfoClockMultiplier;
                const double newPhase = x - std::floor (x);
                if (newPhase < lfoPhase)
                {
                    lfoRandomState = lfoRandomState * 196314165u + 907633515u;
                    lfoRandom = (float) ((int32_t) lfoRandomState * (1.0 / 2147483648.0));
                }
                lfoPhase = newPhase;
            }
            else
            {
                lfoPhase += pre.lfoRate / rate;
                if (lfoPhase >= 1.0)
                {
                    lfoPhase -= std::floor (lfoPhase);
                    lfoRandomState = lfoRandomState * 196314165u + 907633515u;
                    lfoRandom = (float) ((int32_t) lfoRandomState * (1.0 / 2147483648.0));
                }
            }
            const double target = lfoShape (params.lfoWave, lfoPhase, lfoRandom) + pre.lfoOffset;
            // One-pole smoothing rounds off the jumps of stepped shapes; a smoothing value nearer
            // 1 follows the target more slowly.
            lfoOutput = target + (lfoOutput - target) * pre.lfoSmoothing;
            rowOf (rowLfo)[s] = (float) lfoOutput;
        }
        else
        {
            rowOf (rowLfo)[s] = 0.0f;
        }

        // In this mode the step opens and closes a left and a right gain instead of cutting
        // chunks. Each gate moves towards its target while the phase is below the gate fraction
        // and towards 0 for the rest of the step.
        if (params.arpOn && params.arpVoiceMode == 2)
        {
            arpPhase += pre.arpIncrement;
            if (arpPhase >= 1.0)
            {
                arpPhase -= std::floor (arpPhase);
                triggerArpStep();
            }
            const bool open = arpPhase < arpGateFraction;
            smoothToward (gateLeft, open ? gateTargetLeft : 0.0f, pre.gateCoefficient);
            smoothToward (gateRight, open ? gateTargetRight : 0.0f, pre.gateCoefficient);
        }
        else
        {
            // Outside mode 2 the gates drift back to 1 although the rows below hold a plain 1. A
            // later switch to mode 2 therefore starts from open gates, not from where the last
            // pattern stopped.
            smoothToward (gateLeft, 1.0f, pre.gateCoefficient);
            smoothToward (gateRight, 1.0f, pre.gateCoefficient);
        }
        rowOf (rowGateLeft)[s] = params.arpOn && params.arpVoiceMode == 2 ? gateLeft : 1.0f;
        rowOf (rowGateRight)[s] = params.arpOn && params.arpVoiceMode == 2 ? gateRight : 1.0f;
    }

    for (auto& t : tails)
    {
        if (! t.active)
            continue;
        for (int s = 0; s < count && t.position < t.length; ++s)
        {
            // A straight fade that ends on exactly zero: a tail of length 4 plays at 0.75, 0.5,
            // 0.25 and 0 times its gains. The position lives in the tail, so a fade may span
            // several chunks.
            const float g = (float) (t.length - 1 - t.position) / (float) t.length;
            left[offset + s] += t.gainLeft * g;
            right[offset + s] += t.gainRight * g;
            ++t.position;
        }
        if (t.position >= t.length)
            t.active = false;
    }

    if (! scratch.empty())
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            const auto& v = voices[(size_t) i];
            // Each slot owns 1024 floats, the first 512 for left and the rest for right. Leaders
            // with members have theirs cleared here, before any voice runs, so that a chunk does
            // not start with the previous chunk's mix.
            if (v.active && v.memberCount > 0)
            {
                std::fill_n (scratch.data() + (size_t) i * 1024, count, 0.0f);
                std::fill_n (scratch.data() + (size_t) i * 1024 + 512, count, 0.0f);
            }
        }
    }

    // FM voices render in groups whose operators run in vector lanes; at rates where the operators are not
    // decimated, and when asked to (tests), each voice renders on its own.
    if ((params.oscBank == fmHarmonicBank || params.oscBank == fmInharmonicBank) && fmLaneWidth != 1 && rate < 70000.0)
    {
        renderFmChunk (left, right, offset, count, pre);
        return;
    }

    // Members render in the first pass, leaders and single voices in the second. A member is
    // pointed at its leader's mix buffers, so the leader must come after all its members or it
    // would find an incomplete mix.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            auto& v = voices[(size_t) i];
            if (! v.active || (pass == 0) != (v.leaderSlot >= 0))
                continue;

            if (v.leaderSlot >= 0)
            {
                const auto& leader = voices[(size_t) v.leaderSlot];
                // A different note stamp means that the leader's slot now belongs to another note.
                // The member is then ended, as its sound would otherwise be mixed into that
                // unrelated voice.
                if (! leader.active || leader.noteStamp != v.noteStamp || scratch.empty())
                {
                    v.active = false;
                    v.lastOutLeft = v.lastOutRight = 0.0f;
                    continue;
                }
            }

            renderVoice (v, i, left, right, offset, count, pre);
        }
    }
}

// Advances a sample voice's vibrato and slow random modulation by one sample. The results are a
// pitch offset in semitones and a gain factor; it also leaves the vibrato excursion, phase and
// slow output in the voice, where `brightnessLowpass` reads them.
void NordSynthEngine::sampleModulation (Voice& v, float vibratoDepth, double vibratoRate, double rampSpeed,
                                        float depthSmoothing, float& pitchOffset, float& levelFactor) const noexcept
{
    const auto nextRandom = [&v] () noexcept
    {
        v.seed = v.seed * 1664525u + 1013904223u;
        return (float) ((int32_t) v.seed * (1.0 / 2147483648.0));
    };
    const auto& tone = v.tone;
    float shaped = 0.0f, e = 0.0f;

    if (params.vibratoMode > 0)
    {
        // A shaped triangle whose depth ramps in after the delay and follows D smoothly; the tone preset spreads
        // its rate once per cycle and its depth once per half cycle, taken over at three quarters.
        const double before = v.sampleVibratoPhase;
        double phase = before + v.randomFactor * vibratoRate * (1.0 / rate);
        if (phase >= 1.0)
        {
            phase -= std::floor (phase);
            if (tone.rateSpread > 0.0f)
                v.randomFactor = v.sampleDrift + 1.0f + tone.rateSpread * nextRandom();
        }
        else
        {
            // The shaped triangle crosses zero at phase 0.75, so a depth drawn at the half cycle
            // and taken over there changes the swing without a jump in pitch or level.
            if (before < 0.5 && phase >= 0.5 && tone.depthSpread > 0.0f)
                v.pendingDepthFactor = 1.0f + tone.depthSpread * nextRandom();
            if (before < 0.75 && phase >= 0.75)
                v.latchedDepthFactor = v.pendingDepthFactor;
        }
        v.sampleVibratoPhase = phase;

        v.sampleVibratoRamp = std::min (0.5f, v.sampleVibratoRamp + (float) rampSpeed);
        // Maps the ramp to a factor from 0 to 1: values up to -0.5 give 0, which forms the delay,
        // 0 gives 0.5, and the cap of 0.5 gives full depth.
        const float rampFactor = std::max (v.sampleVibratoRamp, -0.5f) + 0.5f;
        // Depth 127 maps to 2, so the excursion `e` can pass 1; the pitch depth below changes its
        // law from that point on.
        smoothToward (v.sampleVibratoDepth, 2.0f * vibratoDepth / 127.0f, depthSmoothing);
        e = rampFactor * v.sampleVibratoDepth;
        const float phase4 = (float) (4.0 * phase);
        // Folds the phase into a triangle that is -1 at phase 0, 0 at 0.25, 1 at 0.5 and 0 again
        // at 0.75. The cubic then rounds its corners, with peaks of about 0.92.
        const float t = std::abs (phase4 - (phase4 >= 2.0f ? 4.0f : 0.0f)) - 1.0f;
        shaped = t * (1.5639f - 0.6431f * t * t);
    }
    v.vibratoExcursion = e;

    // Slow random modulation: a new random value every cycle, reached by a glide over the cycle's first half.
    if (tone.slowRate > 0.0)
    {
        const double before = v.slowPhase;
        double phase = before + tone.slowRate;
        phase -= std::floor (phase);
        // True when this step passed the half cycle, including a step so large that it wrapped
        // past it.
        if (before < 0.5 && (phase >= 0.5 || phase < before))
        {
            const float n = nextRandom();
            v.slowStep = n - v.slowValue;
            v.slowValue = n;
        }
        v.slowPhase = phase;
        // The second half holds the old value and the next first half glides to the new one. Going
        // from 0.2 to 0.6 the step is 0.4: the output stays at 0.2 until the wrap, is 0.4 at phase
        // 0.25 and reaches 0.6 at 0.5, with no jump at either joint.
        v.slowOut = phase < 0.5 ? (float) (2.0 * phase - 1.0) * v.slowStep + v.slowValue : v.slowValue - v.slowStep;
    }

    const float bend = tone.bend;
    const float bendSign = bend > 0.0f ? 1.0f : (bend < 0.0f ? -1.0f : 0.0f);
    // Up to an excursion of 1 the depth is simply the tone's bend. Above that it moves linearly
    // towards 0.0594631 minus the bend's size, keeping the bend's sign; a bend of 0 stays 0.
    const float depth = bend + (bendSign * 0.0594631f - 2.0f * bend) * std::max (e - 1.0f, 0.0f);
    const float sum = 1.0f + depth * shaped * e * v.latchedDepthFactor + tone.slowAmount * v.slowOut;
    // `sum` is a frequency ratio: 1 gives no offset and 1.0594631 gives one semitone. A ratio of
    // zero or less has no logarithm, so it yields no offset.
    pitchOffset = sum > 0.0f ? 12.0f * std::log2 (sum) : 0.0f;
    levelFactor = std::max (0.0f, 1.0f + tone.depthA * v.slowOut + tone.level * (shaped * e * v.latchedDepthFactor));
}

// A one-pole lowpass on both channels of a sample voice. It relies on modulation state that
// `sampleModulation` has stored in the voice, so that call has to come first for the same sample.
void NordSynthEngine::brightnessLowpass (Voice& v, float& left, float& right) const noexcept
{
    if (v.brightCounter-- <= 0)
    {
        // The pole is recomputed every 16 samples: the vibrato's position opens it, the slow modulation moves it.
        v.brightCounter = 15;
        const auto& tone = v.tone;
        double c0 = 0.0;
        if (v.vibratoExcursion > 0.0f && tone.brightByVibrato)
        {
            // The phase becomes a signed 32-bit fraction, so the second half of the cycle wraps to
            // negative values: 0.25 gives `z` = 0.5 and 0.75 gives -0.5. `w` is then 0 at phase 0
            // and exceeds 1 at phase 0.5, where the limit brings the term to 0 and the filter is
            // at its most open.
            const auto fraction = (int32_t) (uint32_t) (int64_t) (v.sampleVibratoPhase * 4294967296.0);
            const double y = fraction * (1.0 / 1073741824.0);
            const double z = fraction * (1.0 / 2147483648.0);
            const double w = z * z * ((std::abs (y) - 1.0) * (std::abs (y) - 1.0) * 0.0791 * std::abs (z) + 1.0);
            const double q = std::pow (2.0 - v.pendingDepthFactor * v.vibratoExcursion, 6.0);
            c0 = (64.0 - q) * 0.015875 * (1.0 - std::min (w, 1.0));
        }

        const double c = std::clamp (tone.lowpass * std::max ((double) tone.depthB * v.slowOut, c0), -1.0, 1.0);
        // A coefficient of zero or less gives pole 0, which makes `k` 1 and passes the input
        // unchanged. The filter still runs, so its state follows the signal and a later pole
        // starts without a jump.
        v.brightPole = c > 0.0 ? (float) smpdyn::poleAtRate (c, rate) : 0.0f;
    }

    const float k = 1.0f - v.brightPole;
    v.brightLeft += k * (left - v.brightLeft);
    v.brightRight += k * (right - v.brightRight);
    left = v.brightLeft;
    right = v.brightRight;
}

// Collects what stays constant for one voice over one chunk. It reads the pan row and the smoothed
// pan, so the shared controls must already be filled. False means the voice has been ended and
// must not be rendered.
bool NordSynthEngine::beginVoiceRun (VoiceRun& run, Voice& v, int slot, float* left, float* right, int offset,
                                     const Prepared& pre) noexcept
{
    run.voice = &v;
    run.pre = &pre;
    run.rows = rows.data();
    run.member = v.leaderSlot >= 0;
    run.isSample = params.oscBank == sampleBank;
    run.sampleVoice = run.isSample && v.sample != nullptr;
    run.invRate = 1.0 / rate;
    run.panRow = run.rows + rowPan * maxChunk;
    run.panMoving = std::abs (smPan - params.pan) > 1.0e-4f;
    run.left = left;
    run.right = right;
    run.offset = offset;

    if (! run.panMoving)
    {
        // A settled pan needs one gain pair for the whole chunk. The law is equal power scaled by
        // the root of 2: centre gives 1 and 1, hard left gives about 1.414 and 0.
        const float total = std::clamp (run.panRow[0] + v.panOffset, -1.0f, 1.0f);
        const float theta = (total + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        v.panGainLeft = std::sqrt (2.0f) * std::cos (theta);
        v.panGainRight = std::sqrt (2.0f) * std::sin (theta);
    }

    if (run.isSample && v.sample == nullptr)
    {
        v.active = false;
        return false;
    }

    run.looping = run.sampleVoice && NordSamplePlayer::isLooping (v.zone, *v.sample);
    run.mixLeft = run.mixRight = nullptr;
    if (! scratch.empty())
    {
        // A member takes its leader's buffers, which is why `renderChunk` runs members first.
        // Without scratch memory both pointers stay null.
        const int mixSlot = run.member ? v.leaderSlot : slot;
        run.mixLeft = scratch.data() + (size_t) mixSlot * 1024;
        run.mixRight = run.mixLeft + 512;
    }

    run.filterSettingsNow = filterSettings;
    return true;
}

void NordSynthEngine::renderVoice (Voice& v, int slot, float* left, float* right, int offset, int count,
                                   const Prepared& pre) noexcept
{
    VoiceRun run;
    if (! beginVoiceRun (run, v, slot, left, right, offset, pre))
        return;

    const bool isSample = run.isSample;
    const bool looping = run.looping;
    const double invRate = run.invRate;

    // The bank's oscillator for one sample of an oscillator voice, times the oscillator level.
    const auto oscillatorStep = [&] (const VoiceFrame& f, float& pairL, float& pairR) noexcept
    {
        // The exponential is evaluated only when the pitch moves. The frequency is held between 8
        // Hz and 0.46 of the rate, 22080 Hz at 48 kHz, which keeps the fundamental below half the
        // sample rate.
        if (f.pitch != v.lastPitch || v.pitchChanged)
        {
            v.lastPitch = f.pitch;
            v.pitchChanged = false;
            const double freq = std::clamp (440.0 * std::exp2 ((f.pitch - 69.0) / 12.0), 8.0, 0.46 * rate);
            v.phaseIncrement = freq * invRate;
        }

        const double delta = v.phaseIncrement;
        pairL = pairR = 0.0f;

        switch (params.oscBank)
        {
            case analogBank:
            {
                if (params.oscCategory == 6 && params.oscWave >= 2 && pre.firmwareWave != nullptr)
                {
                    renderWaveSample (v, *pre.firmwareWave, delta, f.control, true, pairL, pairR);
                }
                else
                {
                    float mono = 0.0f;
                    // False means that only `mono` was produced, so it is copied to both sides;
                    // true means that the pair is already filled.
                    if (! renderAnalogSample (v, delta, f.control, mono, pairL, pairR))
                        pairL = pairR = mono;
                }
                break;
            }
            case fmHarmonicBank:
            case fmInharmonicBank:
                break;   // rendered a chunk at a time below
            default:
                if (pre.firmwareWave != nullptr)
                {
                    renderWaveSample (v, *pre.firmwareWave, delta, f.control, false, pairL, pairR);
                }
                else if (pre.wavetables != nullptr)
                {
                    pairL = pairR = pre.wavetables->readSample (pre.tableIndex, v.phase, delta);
                    v.phase += delta;
                    v.phase -= std::floor (v.phase);
                }
                break;
        }

        pairL *= pre.oscLevel;
        pairR *= pre.oscLevel;
    };

    // The sample voice's pair for one sample; false when the sample has run out or its loop has died away.
    const auto sampleStep = [&] (const VoiceFrame& f, float& pairL, float& pairR) noexcept
    {
        const auto& smp = *v.sample;
        auto& play = v.samplePlay;
        if (! looping && play.position >= smp.numFrames - 1)
            return false;

        pairL = NordSamplePlayer::readChannel (smp, 0, play.position, looping, play.hasLooped);
        pairR = smp.numChannels > 1 ? NordSamplePlayer::readChannel (smp, 1, play.position, looping, play.hasLooped) : pairL;
        const float g = pre.oscLevel * play.loopGain;
        pairL *= g * v.sampleGainLeft;
        pairR *= g * v.sampleGainRight;

        if (v.attackPartGain < 1.0f)
        {
            // Fades the start in along a curve that flattens towards full gain: a stored value of
            // 0.5 plays at 0.75. The value rises by about 1 per millisecond at any rate, so a fade
            // from 0 lasts about 1 ms.
            const float fade = 1.0f - (1.0f - v.attackPartGain) * (1.0f - v.attackPartGain);
            pairL *= fade;
            pairR *= fade;
            v.attackPartGain = std::min (1.0f, v.attackPartGain + (float) (999.916129622 * invRate));
        }

        if (f.pitch != play.lastPitch)
        {
            play.lastPitch = f.pitch;
            const bool fixed = v.zone != nullptr && v.zone->fixedPitch != 0;
            const int root = v.zone != nullptr ? v.zone->rootKey : smp.rootKey;
            // Frames to advance per output sample. A 44.1 kHz sample played an octave above its
            // root at 48 kHz gives 2 * 44100 / 48000 = 1.8375. A fixed-pitch zone ignores the key
            // and corrects only the sample rate.
            play.ratio = (fixed ? 1.0 : std::exp2 ((f.pitch - root) / 12.0)) * smp.sampleRate * invRate;
        }
        play.position += play.ratio;

        if (looping)
        {
            const double loopEnd = (double) smp.loopStart + smp.loopLength;
            // A loop, not a single test, because a high ratio over a short loop can pass the end
            // more than once in a step. The loop gain is applied once per pass, so the sound
            // decays until the check below ends the voice at 1.0e-5.
            while (play.position >= loopEnd)
            {
                play.position -= smp.loopLength;
                play.loopGain *= smp.loopGain;
                play.hasLooped = true;
            }
            if (play.loopGain < 1.0e-5f)
                return false;
        }

        return true;
    };

    const auto endVoice = [&v] () noexcept
    {
        v.active = false;
        v.lastOutLeft = v.lastOutRight = 0.0f;
    };

    if (isSample)
    {
        VoiceFrame f;
        for (int s = 0; s < count; ++s)
        {
            float pairL = 0.0f, pairR = 0.0f;
            // Control and sample advance together one sample at a time, since either can end the
            // voice in the middle of a chunk. The control step comes first; if it ends the voice,
            // the sample is not read.
            if (! controlStep (run, s, f) || ! sampleStep (f, pairL, pairR))
            {
                endVoice();
                return;
            }
            outputStep (run, s, f, pairL, pairR);
        }
        return;
    }

    // An oscillator's state depends only on its own inputs, so each stage runs over the whole chunk in turn: the
    // oscillator loop is then short enough for successive samples to overlap in the processor, which matters for
    // the FM operators' chains of dependent table reads. The order within each stage is the per-sample order.
    VoiceFrame frames[maxChunk];
    float oscLeft[maxChunk], oscRight[maxChunk];
    int sounding = 0;
    // Stops at the first sample where the control step ends the voice. The oscillators then run
    // only over the samples before it.
    while (sounding < count && controlStep (run, sounding, frames[sounding]))
        ++sounding;

    if (params.oscBank == fmHarmonicBank || params.oscBank == fmInharmonicBank)
    {
        double deltas[maxChunk];
        float controls[maxChunk], pitches[maxChunk];
        for (int s = 0; s < sounding; ++s)
        {
            const auto& f = frames[s];
            if (f.pitch != v.lastPitch || v.pitchChanged)
            {
                v.lastPitch = f.pitch;
                v.pitchChanged = false;
                v.phaseIncrement = fmops::incrementOf ((double) f.pitch, rate, invRate);
            }
            deltas[s] = v.phaseIncrement;
            controls[s] = f.control;
            pitches[s] = f.pitch;
        }
        // The oscillator level is handed to `fmBlock` here, whereas the other banks apply it in
        // `oscillatorStep`. The single output buffer feeds both sides of the pair.
        fmBlock (v, deltas, controls, pitches, sounding, pre.oscLevel, oscLeft, pre);
        for (int s = 0; s < sounding; ++s)
            outputStep (run, s, frames[s], oscLeft[s], oscLeft[s]);
    }
    else
    {
        for (int s = 0; s < sounding; ++s)
            oscillatorStep (frames[s], oscLeft[s], oscRight[s]);
        for (int s = 0; s < sounding; ++s)
            outputStep (run, s, frames[s], oscLeft[s], oscRight[s]);
    }

    // The voice is ended only after its last sounding samples have been output, so the part of the
    // chunk before the end is still heard.
    if (sounding < count)
        endVoice();
}

} // namespace belvarion::nord
