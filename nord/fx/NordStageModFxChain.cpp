/*
 * Runs a layer's audio in place through FX1, FX2, EQ, amp, compressor and delay, then through
 * level, rotary and reverb in one of two orders. The pointer overload of process does the work in
 * three phases: it adopts the newest configuration and prepares models and knobs once per block,
 * runs the chain frame by frame, then decides whether a tail must keep the next block out of the
 * bypass. Seven smoothed stage mixes, the last seen types, the declick ramps and the tail counters
 * carry over between blocks, so type changes and switching fade instead of jumping. The helpers
 * for amp, rotary and reverb use the models without checking them, so they may run only after
 * process has found both allocations present.
 */
#include "nord/fx/NordStageModFx.h"

#include "nord/synth/NordSynthEngine.h"
#include "nord/synth/maps/NordSynthMaps.h"

namespace belvarion::nord
{

namespace
{
    // A mix at or below this counts as off: the stage is skipped, and switching on from here
    // counts as coming from silence.
    constexpr float chainMixFloor = 0.00001f;

    // Types that share a model share a number, so switching between them keeps its running state.
    // Types 8 and 9 both give 4, while 10 gives 5 and 11 gives 6, continuing past the pairs
    // without a collision.
    int fx1Family (int t) noexcept { return t < 10 ? t / 2 : t - 5; }
    // Types 0 and 1 give 100 and 101, well clear of the pair numbers 1 to 5. Types 4 and 5 both
    // give 2 although they use different models, so their reset in process must not depend on this
    // number.
    int fx2Family (int t) noexcept { return t < 2 ? 100 + t : t / 2; }

    /** The declick step of one stage, right after its mix. */
    void chainDeclick (NordStageDeclick& d, float& l, float& r) noexcept
    {
        // The jump can be measured only once the new type has produced its first frame, hence a
        // flag instead of an offset set at the type change. lastOut holds the output with any
        // running ramp included, so a second change in mid-ramp continues from what was last
        // heard.
        if (d.starting)
        {
            d.starting = false;
            d.offset[0] = d.lastOut[0] - l;
            d.offset[1] = d.lastOut[1] - r;
            d.remaining = d.length;
        }

        if (d.remaining > 0)
        {
            // Counting down first makes the last weight exactly 0. With length 192, a last output
            // of 0.5 and a new signal of 0.1, the offset is 0.4 and the first frame is 0.1 + 0.4 *
            // 191/192, about 0.498.
            --d.remaining;
            const float w = (float) d.remaining / (float) d.length;
            l += d.offset[0] * w;
            r += d.offset[1] * w;
        }

        d.lastOut[0] = l;
        d.lastOut[1] = r;
        d.primed = true;
    }
} // namespace

void NordStageModFx::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples < 1 || buffer.getNumChannels() < 1)
        return;

    // May be 0 for an empty buffer; the overload called below returns on that.
    const int n = std::min (numSamples, buffer.getNumSamples());
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // If both channels share memory, writing both would apply the gains twice in the bypass path,
    // so the pair is treated as mono.
    if (right == left)
        right = nullptr;

    process (left, right, n);
}

// Processes one frame in place. Types 1 to 6 run the amp model into the cabinet, 8 and 9 put the
// filter ahead of the drive, and the rest use the drive alone. Callers decide the rate: through
// the amp bridge, or directly when that bridge is bypassed.
void NordStageModFx::runAmpChain (float& l, float& r) noexcept
{
    auto& d = *dsp;

    if (ampType >= 1 && ampType <= 6)
    {
        d.ampModel.process (l, r);
        d.cabinet.process (l, r);
    }
    else if (ampType == 8 || ampType == 9)
    {
        d.ampFilter.process (l, r);
        d.drive.process (l, r);
    }
    else
    {
        d.drive.process (l, r);
    }
}

// Works in pairs of bridge frames because the rotor takes two samples per pass. Each callback
// stores its input and returns the result at the same position of the previous pair, so the stage
// adds two bridge frames of delay. The dry share passes through the same pending buffer and
// therefore stays aligned with the wet share.
void NordStageModFx::runRotaryStage (float& l, float& r) noexcept
{
    auto& d = *dsp;

    // The rotor pass reads channel 0, so this fold is what brings both channels into it. It also
    // makes the dry share mono.
    if (rotaryMonoInput)
        l = r = 0.5f * (l + r);

    d.rotaryBridge.process (l, r, l, r, [this] (float inL, float inR, float& outL, float& outR)
    {
        auto& rot = dsp->rotary;
        rotaryCollected[rotaryFrame][0] = inL;
        rotaryCollected[rotaryFrame][1] = inR;
        outL = rotaryPending[rotaryFrame][0];
        outR = rotaryPending[rotaryFrame][1];

        if (++rotaryFrame < 2)
            return;

        rotaryFrame = 0;
        // The ramp moves once per pair, not per frame: a step of 0.01 takes 100 passes, or 200
        // bridge frames, from -0.5 to 0.5. The clamp keeps wet and dry within 0 to 1, and they sum
        // to 1.
        rot.engage = std::clamp (rot.engage + rot.engageStep, -0.5f, 0.5f);
        const float wet = rot.engage + 0.5f, dry = 0.5f - rot.engage;
        float frames[2][2];
        // The wet gain scales the rotor's input here and its output below. At engage 0 the rotor
        // gets half the signal and half of its result is mixed in.
        rot.pass (rotaryCollected[0][0] * wet, rotaryCollected[1][0] * wet, frames);

        for (int f = 0; f < 2; ++f)
            for (int c = 0; c < 2; ++c)
                rotaryPending[f][c] = dry * rotaryCollected[f][c] + wet * frames[f][c];
    });
}

void NordStageModFx::runReverb (float inL, float inR, float& outL, float& outR) noexcept
{
    // The same split at 2 selects the voicing in process; the two must agree, or one reverb would
    // be configured while the other runs. For the room, type 7 means preset 2 with the low bit
    // set.
    if (reverbType >= 2)
        roomReverb->process (inL, inR, outL, outR);
    else
        dsp->spring.process (inL, inR, outL, outR);
}

// Processes in place; right may be null, in which case both sides of the chain are fed from left
// and the right result is dropped.
void NordStageModFx::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples < 1 || left == nullptr)
        return;

    // Must come before the targets are read, so that the whole block works from one configuration.
    adoptPublishedConfiguration();

    // 1. Stage targets.
    const float target[7] = { fx1Active ? (fx1Type == 11 ? fx1Amount : 1.0f) : 0.0f,
                              fx2Active ? 1.0f : 0.0f, ampActive ? 1.0f : 0.0f, eqActive ? 1.0f : 0.0f,
                              compActive ? 1.0f : 0.0f, delayActive ? 1.0f : 0.0f, reverbActive ? reverbAmount : 0.0f };

    // 2. Bypass: nothing engaged, nothing fading, no tail, no rotary.
    bool quiet = ! rotaryOn && ! tailActive;

    // Both target and current mix must be down: a stage that was switched off still has to fade
    // out, and one just switched on still has a mix of 0.
    for (size_t k = 0; k < 7 && quiet; ++k)
        quiet = target[k] <= chainMixFloor && stageMix[k] <= chainMixFloor;

    if (quiet)
    {
        // Frames in bypass do not update lastOut, so a ramp started later from the old value would
        // itself click. Clearing primed prevents that until the chain has run again.
        fx1Declick.primed = fx2Declick.primed = ampDeclick.primed = false;
        stageMix.fill (0.0f);
        const float trim = inputGain * outputGain;

        if (trim != 1.0f)
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] *= trim;
                if (right != nullptr)
                    right[i] *= trim;
            }

        if (levelOn)
        {
            const float c = levelCoefficient;

            for (int i = 0; i < numSamples; ++i)
            {
                // One-pole glide towards the target, held at or above 0. With a coefficient of
                // 0.995, a start of 0 and a target of 1, the first values are 0.005 and 0.009975.
                levelCurrent = std::max (0.0f, (1.0f - c) * levelTarget + c * levelCurrent);
                left[i] *= levelCurrent;
                if (right != nullptr)
                    right[i] *= levelCurrent;
            }
        }

        return;
    }

    // Comes after the bypass, which needs no models. Without them the buffer is left as it came.
    if (dsp == nullptr || roomReverb == nullptr)
        return;

    auto& d = *dsp;
    const double sr = sampleRate;
    modelsTouched = true;

    // 4. FX1 type change.
    if (fx1Type != lastFx1Type)
    {
        // On the first run lastFx1Type is -1, which counts as a different family, so the model
        // gets its restart. A change from 0 to 1 keeps the pan running; 9 to 10 restarts the pump.
        const bool sameFamily = lastFx1Type >= 0 && fx1Family (lastFx1Type) == fx1Family (fx1Type);
        const float rateKnob = fx1Rate * 127.0f, amountKnob = fx1Amount * 127.0f;

        if (! sameFamily)
        {
            switch (fx1Type)
            {
                case 0: case 1: d.pan.setKnobs (rateKnob, amountKnob, fx1Type == 1, fx1ClockHz); d.pan.restart(); break;
                case 2: case 3: d.tremolo.setKnobs (rateKnob, amountKnob, fx1Type == 3, fx1ClockHz); d.tremolo.restart(); break;
                case 4: case 5: d.ringMod.setKnobs (rateKnob, amountKnob, fx1Type == 5); d.ringMod.prepare (sr); break;
                case 6: case 7: d.autoWah.clear(); break;
                case 8: case 9: d.wah.setKnobs (rateKnob, amountKnob, fx1Type == 8, fx1ClockHz); d.wah.restart(); break;
                case 10: d.pump.setKnobs (rateKnob, amountKnob, fx1ClockHz); d.pump.restart(); break;
                default: break;
            }
        }

        // A ramp needs an earlier type, a valid last output and a stage that is audible or about
        // to be. Otherwise the change cannot be heard and there is nothing to hide.
        if (lastFx1Type >= 0 && fx1Declick.primed && (target[0] > chainMixFloor || stageMix[0] > chainMixFloor))
            fx1Declick.starting = true;

        lastFx1Type = fx1Type;
    }

    // 5. FX2 type change.
    if (fx2Type != lastFx2Type)
    {
        const bool sameFamily = lastFx2Type >= 0 && fx2Family (lastFx2Type) == fx2Family (fx2Type);
        const float rateKnob = fx2Rate * 127.0f, amountKnob = fx2Amount * 127.0f;

        // Types 0, 1, 4 and 5 each have their own model, so they restart on every change to them.
        // The other pairs share one model and keep its memory when just the variant changes.
        switch (fx2Type)
        {
            case 0: d.phaser1.setKnobs (rateKnob, amountKnob, 0.0f); d.phaser1.prepare (sr); break;
            case 1: d.phaser2.setKnobs (rateKnob, amountKnob); d.phaser2.prepare (sr); break;
            case 2: case 3: if (! sameFamily) { d.flanger.setKnobs (rateKnob, amountKnob, fx2Type == 2); d.flanger.reset(); } break;
            case 4: d.chorus.reset(); break;
            case 5: d.chorusAnalog.reset(); break;
            case 6: case 7: if (! sameFamily) d.vibe.reset(); break;
            case 8: case 9: if (! sameFamily) d.ensemble.reset(); break;
            case 10: case 11: if (! sameFamily) { d.spin.setKnobs (rateKnob, amountKnob, fx2Type == 11); d.spin.reset(); } break;
            default: break;
        }

        if (lastFx2Type >= 0 && fx2Declick.primed && (fx2Active || stageMix[1] > chainMixFloor))
            fx2Declick.starting = true;

        lastFx2Type = fx2Type;
    }

    // 6. Knob hand-off for the current types.
    {
        const float r1 = std::clamp (fx1Rate * 127.0f, 0.0f, 127.0f), a1 = std::clamp (fx1Amount * 127.0f, 0.0f, 127.0f);

        // Runs every block so that morphed knobs reach the models. The bool selects the variant
        // within a pair, and its polarity differs: true means the odd type for 0 to 7 but the even
        // type for 8 and 9.
        switch (fx1Type)
        {
            case 0: case 1: d.pan.setKnobs (r1, a1, fx1Type == 1, fx1ClockHz); break;
            case 2: case 3: d.tremolo.setKnobs (r1, a1, fx1Type == 3, fx1ClockHz); break;
            case 4: case 5: d.ringMod.setKnobs (r1, a1, fx1Type == 5); break;
            case 6: case 7: d.autoWah.setKnobs (r1, a1, fx1Type == 7); break;
            case 8: case 9: d.wah.setKnobs (r1, a1, fx1Type == 8, fx1ClockHz); break;
            case 10: d.pump.setKnobs (r1, a1, fx1ClockHz); break;
            default: break;
        }

        const float r2 = std::clamp (fx2Rate * 127.0f, 0.0f, 127.0f), a2 = std::clamp (fx2Amount * 127.0f, 0.0f, 127.0f);

        // Here the variant flag is true for the even type of pairs 2, 6 and 8, but for the odd
        // type of pair 10.
        switch (fx2Type)
        {
            case 0: d.phaser1.setKnobs (r2, a2, 0.0f); break;
            case 1: d.phaser2.setKnobs (r2, a2); break;
            case 2: case 3: d.flanger.setKnobs (r2, a2, fx2Type == 2); break;
            case 4: d.chorus.setKnobs (r2, a2); break;
            case 5: d.chorusAnalog.setKnobs (r2, a2); break;
            case 6: case 7: d.vibe.setKnobs (r2, a2, fx2Type == 6, false); break;
            case 8: case 9: d.ensemble.setKnobs (r2, a2, fx2Type == 8); break;
            case 10: case 11: d.spin.setKnobs (r2, a2, fx2Type == 11); break;
            default: break;
        }
    }

    // 7. Master-clock alignment of the FX1 LFO.
    if (fx1ClockHz > 0.0f && clockTicksPerSample > 0.0)
    {
        // The argument is the number of LFO cycles per 32 clock ticks: 2 Hz against 64 ticks per
        // second gives 1. With a multiplier of 1, clock position 40 is 1.25 cycles, so the phase
        // is a quarter turn, 1073741824.
        const double m = NordSynthEngine::masterClockMultiplier (32.0 * fx1ClockHz / (clockTicksPerSample * sr));
        const double cycles = clockPosition * 0.03125 * m;
        // For a tiny negative position the fraction can round to exactly 1.0, giving 2^32. The
        // step through 64 bits lets that wrap to 0, where a direct conversion to 32 bits would be
        // undefined.
        const auto phase = (uint32_t) (uint64_t) ((cycles - std::floor (cycles)) * 4294967296.0);

        // Overwrites the phase every block, so the LFO follows jumps of the clock position. Types
        // not listed keep their own phase.
        switch (fx1Type)
        {
            case 0: case 1: d.pan.phase = phase; break;
            case 2: case 3: d.tremolo.phase = phase; break;
            case 8: d.wah.phase = phase; break;
            case 10: d.pump.phase = phase; break;
            default: break;
        }
    }

    // 8. Amp.
    if (ampType != lastAmpType || (ampActive && stageMix[2] <= chainMixFloor))
        clearAmpStage();

    // lastAmpType may change only after the clearing test above and the ramp test here have both
    // compared against it.
    if (ampType != lastAmpType)
    {
        if (lastAmpType >= 0 && ampDeclick.primed && (ampActive || stageMix[2] > chainMixFloor))
            ampDeclick.starting = true;
        lastAmpType = ampType;
    }

    d.drive.setKnob (ampDrive * 127.0f);
    d.ampModel.driveTarget = ampDrive;
    // The clamp keeps the index valid for types 0 and 7 to 9, which set a record although their
    // chain does not use it.
    d.ampModel.record = &fxfw::kAmpModel[std::clamp (ampType - 1, 0, 5)];
    // Types 1 and 2 give cabinet 0, 3 and 4 give 1, 5 and 6 give 2.
    d.cabinet.requested = std::clamp ((ampType - 1) / 2, 0, 2);
    {
        const auto& cutTable = fxfw::ampFilterCut();
        // The knob becomes fixed point with 16 fraction bits. 64.5 gives 4227072: index 64 and
        // fraction 32768, halfway between entries 64 and 65. At 127 both reads land on entry 127,
        // so the table is never read past it.
        const auto p = (int64_t) std::llround ((double) std::clamp (ampMidKnob, 0.0f, 127.0f) * 65536.0);
        const int i = std::min ((int) (p / 65536), 127);
        const double fraction = (double) (p % 65536);
        const double low = cutTable[(size_t) i], high = cutTable[(size_t) std::min (i, 126) + 1];
        d.ampFilter.cutTarget = (float) ((low + (high - low) * fraction / 65536.0) / 8388608.0);
        // Shifts -60 to 60 onto table entries 0 to 120; a gain of 0 reads entry 60.
        d.ampFilter.resonanceTarget = fxfw::ampFilterRes()[(size_t) (std::clamp (ampMidGain, -60, 60) + 60)];
        d.ampFilter.gainTarget = fxfw::ampFilterGain()[(size_t) (std::clamp (ampMidGain, -60, 60) + 60)];
        d.ampFilter.highPass = ampType == 9;
    }

    // 9. EQ, compressor and delay start fresh when they come on from silence.
    d.eq.setGains (eqBassDb, eqMidDb, eqTrebleDb, std::clamp (ampMidHz, 200.0f, 8000.0f));
    // Testing the mix before this block's smoothing catches the block in which the stage switches
    // on, so old filter memory is not faded in.
    if (eqActive && stageMix[3] <= chainMixFloor)
        d.eq.clear();

    d.compressor.amount = compAmount * 127.0f;
    // The applied mode starts at -1, matching neither setting, so the first block that gets here
    // prepares the compressor.
    if (compressorFastApplied != (compFast ? 1 : 0) || (compActive && stageMix[4] <= chainMixFloor))
    {
        d.compressor.fast = compFast;
        d.compressor.prepare (sr);
        compressorFastApplied = compFast ? 1 : 0;
    }

    d.delay.setParams (delaySeconds, delayMix * 127.0f, delayFeedback * 127.0f, delayPingPong, delayFilter, delayAnalog,
                       std::max (1, delayFx) - 1);

    if (delayActive && stageMix[5] <= chainMixFloor)
    {
        d.delay.clear();
        // Matches no effect number, so the comparison below is certain to reset the delay effect
        // together with the cleared line.
        lastDelayFx = -1;
    }

    // Settings 0 and 1 both map to effect 0, so moving between them resets nothing.
    const int delayEffect = delayFx > 0 ? delayFx - 1 : 0;

    if (delayEffect != lastDelayFx)
    {
        resetDelayEffect();
        lastDelayFx = delayEffect;
    }

    {
        const float fb = delayFeedback;

        // The second knob falls as feedback rises, because the effect sits in the loop and each
        // repeat passes through it again. For setting 2 it is 32 at no feedback, 21 at half and 10
        // at full.
        switch (delayFx)
        {
            case 2: d.delayEnsemble.setKnobs (64.0f, std::floor (32.0f - 22.0f * fb), true); break;
            case 3: d.delayEnsemble.setKnobs (96.0f, std::floor (60.0f - 30.0f * fb), true); break;
            case 4: d.delayVibe.setKnobs (70.0f, std::floor (70.0f - 30.0f * fb), false, true); break;
            case 5: d.delayVibe.setKnobs (50.0f, std::floor (70.0f - 30.0f * fb), true, true); break;
            case 6: d.delayChorus.setKnobs (32.0f, std::floor (64.0f - 32.0f * fb)); break;
            case 7: d.delayChorusAnalog.setKnobs (85.0f, std::floor (100.0f - 68.0f * fb)); break;
            case 8: case 9:
            {
                auto& flam = d.flamLine;
                flam.second = delayFx == 9;
                // The times are counted in chip-rate frames and rescaled to the host rate. A delay
                // of 0 would read back the sample just written, and more than mask would wrap
                // round, so the range is 1 to mask; the line must already be sized, with mask at
                // least 1.
                flam.delay = std::clamp ((int) std::lround ((flam.second ? 7182.0 : 3590.0) * sr / kNordChipRate), 1, flam.mask);
                break;
            }
            case 10: d.space.dry = 0.707f; d.space.wet = 0.707f; break;
            case 11: d.space.dry = 0.0f; d.space.wet = 1.0f; break;
            default: break;
        }
    }

    // Reverb voicing.
    if (reverbType >= 2)
        roomReverb->setPreset ((reverbType - 2) / 2, reverbBrightness, reverbType & 1);
    else
        d.spring.record = &fxfw::kSpring[std::clamp (3 * reverbType + reverbBrightness, 0, 5)];

    // 3, 10. Declick length and mix smoothing.
    const float a12 = (float) std::exp (-1.0 / (0.012 * sr));
    const float a1 = (float) std::exp (-1.0 / (0.0012 * sr));
    // The compressor mix uses the 1.2 ms constant and the others 12 ms. At 48 kHz a 12 ms mix has
    // covered about 63 percent of its way after 576 frames.
    const float pole[7] = { a12, a12, a12, a12, a1, a12, a12 };
    bool mixSettled = true;

    // Tests whether one more step would leave every mix bit for bit the same, in which case
    // skipping the smoothing cannot change the result. The expression must stay identical to the
    // one in the loop.
    for (size_t k = 0; k < 7 && mixSettled; ++k)
        mixSettled = stageMix[k] + (target[k] - stageMix[k]) * (1.0f - pole[k]) == stageMix[k];

    const float c = levelCoefficient;
    const bool levelSettled = ! levelOn || std::max (0.0f, (1.0f - c) * levelTarget + c * levelCurrent) == levelCurrent;

    // 11. Reverb gains.
    float wetGain = nordReverbWet (stageMix[6] * 127.0f);
    // Keeps the squares of the two gains summing to 1: wet 0.6 gives dry 0.8. The max guards the
    // root when the wet gain exceeds 1.
    float dryGain = std::sqrt (std::max (0.0f, 1.0f - wetGain * wetGain));

    // 12. Stage run flags.
    const bool delayRuns = delayActive || stageMix[5] > chainMixFloor;
    // The running tail is included so that the reverb can ring out after its mix has faded.
    const bool reverbRuns = target[6] > chainMixFloor || stageMix[6] > chainMixFloor || tailActive;
    const bool bridgeBypassed = d.ampBridge.isBypassed();
    float inputPeak = 0.0f, tailPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (! mixSettled)
        {
            for (size_t k = 0; k < 7; ++k)
                stageMix[k] += (target[k] - stageMix[k]) * (1.0f - pole[k]);

            wetGain = nordReverbWet (stageMix[6] * 127.0f);
            dryGain = std::sqrt (std::max (0.0f, 1.0f - wetGain * wetGain));
        }

        float xl = left[i] * inputGain;
        float xr = (right != nullptr ? right[i] : left[i]) * inputGain;
        inputPeak = std::max (inputPeak, std::max (std::abs (xl), std::abs (xr)));

        // FX1.
        if (stageMix[0] > chainMixFloor)
        {
            if (fx1Type == 11)
            {
                // For type 11 the stage mix is the smoothed amount itself, so this is a click-free
                // gain: 0.5 gives 0.55, and full amount leaves 0.1.
                const float g = 1.0f - 0.9f * stageMix[0];
                xl *= g;
                xr *= g;
            }
            else
            {
                float wl = xl, wr = xr;

                switch (fx1Type)
                {
                    case 0: case 1: d.pan.process (wl, wr); break;
                    case 2: case 3: d.tremolo.process (wl, wr); break;
                    case 4: case 5: d.ringMod.process (wl, wr); break;
                    case 6: case 7: d.autoWah.process (wl, wr); break;
                    case 8: case 9: d.wah.process (wl, wr); break;
                    default: d.pump.process (wl, wr); break;
                }

                xl += (wl - xl) * stageMix[0];
                xr += (wr - xr) * stageMix[0];
            }
        }

        // Runs even while the stage is off, so lastOut stays current and a later type change has a
        // valid starting point.
        chainDeclick (fx1Declick, xl, xr);

        // FX2.
        if (stageMix[1] > chainMixFloor)
        {
            float wl = xl, wr = xr;

            switch (fx2Type)
            {
                case 0: d.phaser1.process (wl, wr); break;
                case 1: d.phaser2.process (wl, wr); break;
                case 2: case 3: d.flanger.process (wl, wr); break;
                case 4: d.chorus.process (wl, wr); break;
                case 5: d.chorusAnalog.process (wl, wr); break;
                case 6: case 7: d.vibe.process (wl, wr); break;
                case 8: case 9: d.ensemble.process (wl, wr); break;
                default: d.spin.process (wl, wr); break;
            }

            xl += (wl - xl) * stageMix[1];
            xr += (wr - xr) * stageMix[1];
        }

        chainDeclick (fx2Declick, xl, xr);

        // EQ.
        if (stageMix[3] > chainMixFloor)
        {
            // EQ comes before the amp although its mix index is the higher one; the index order is
            // not the signal order.
            float el = xl, er = xr;
            d.eq.process (el, er);
            xl += (el - xl) * stageMix[3];
            xr += (er - xr) * stageMix[3];
        }

        // Amp at the chip rate.
        if (stageMix[2] > chainMixFloor)
        {
            float al = 0.0f, ar = 0.0f;

            if (bridgeBypassed)
            {
                al = xl;
                ar = xr;
                runAmpChain (al, ar);
            }
            else
            {
                // Counts consecutive frames of exact zero, stopping at 128. Any other value,
                // however small, starts the count again.
                ampInputSilent = (xl == 0.0f && xr == 0.0f) ? std::min (ampInputSilent + 1, 128) : 0;

                // Both counts are needed: the input may have stopped while the amp still rings.
                // Once both are full, the bridge and the models are skipped altogether.
                if (ampInputSilent >= 128 && ampEngineSilent >= 128)
                {
                    al = ar = 0.0f;
                }
                else
                {
                    d.ampBridge.process (xl, xr, al, ar, [this] (float inL, float inR, float& outL, float& outR)
                    {
                        outL = inL;
                        outR = inR;

                        // Checked again because the engine count moves with every inner frame,
                        // while the test outside is made once per host frame.
                        if (ampInputSilent >= 128 && inL == 0.0f && inR == 0.0f && ampEngineSilent >= 128)
                            outL = outR = 0.0f;
                        else
                            runAmpChain (outL, outR);

                        ampEngineSilent = (outL == 0.0f && outR == 0.0f) ? std::min (ampEngineSilent + 1, 128) : 0;
                    });
                }
            }

            xl += (al - xl) * stageMix[2];
            xr += (ar - xr) * stageMix[2];
        }

        chainDeclick (ampDeclick, xl, xr);

        // Compressor: the wet path is one control block late.
        if (stageMix[4] > chainMixFloor)
        {
            float cl = xl, cr = xr;
            d.compressor.exchange (cl, cr);
            xl += (cl - xl) * stageMix[4];
            xr += (cr - xr) * stageMix[4];
        }

        // Delay with its delay effect inside the loop.
        if (delayRuns)
        {
            float yl = 0.0f, yr = 0.0f;
            // The order is fixed: routeInput yields the loop signal, the delay effect alters it,
            // and finishFrame takes it back and returns the mixed output.
            d.delay.routeInput (xl, xr, yl, yr);

            switch (delayFx)
            {
                case 2: case 3: d.delayEnsemble.process (yl, yr); break;
                case 4: case 5: d.delayVibe.process (yl, yr); break;
                case 6: d.delayChorus.process (yl, yr); break;
                case 7: d.delayChorusAnalog.process (yl, yr); break;
                case 8: case 9:
                {
                    auto& flam = d.flamLine;
                    flam.samples[(size_t) flam.write] = samplememory::encode (yl);
                    // The mask wraps a negative index to the end of the line: write 3 and delay 10
                    // with mask 15 give -7, which becomes 9. This requires a power-of-two length.
                    yl = samplememory::decode (flam.samples[(size_t) ((flam.write - flam.delay) & flam.mask)]);
                    flam.write = (flam.write + 1) & flam.mask;
                    break;
                }
                case 10: case 11: d.space.process (yl, yr); break;
                default: break;
            }

            float dl = 0.0f, dr = 0.0f;
            d.delay.finishFrame (xl, xr, yl, yr, dl, dr);
            // Measures what the delay adds, not its whole output; otherwise dry signal alone would
            // count as a tail.
            tailPeak = std::max (tailPeak, std::max (std::abs (dl - xl), std::abs (dr - xr)) * stageMix[5]);
            xl += (dl - xl) * stageMix[5];
            xr += (dr - xr) * stageMix[5];
        }

        xl *= outputGain;
        xr *= outputGain;

        // Advances once per frame ahead of both possible uses, so the glide is the same wherever
        // the level is applied.
        if (levelOn && ! levelSettled)
            levelCurrent = std::max (0.0f, (1.0f - c) * levelTarget + c * levelCurrent);

        // The two orders are level, rotary, reverb and reverb, rotary, level. In the first the
        // reverb tail is not scaled by the level; in the second it is.
        if (levelBeforeReverb)
        {
            if (levelOn)
            {
                xl *= levelCurrent;
                xr *= levelCurrent;
            }

            if (rotaryOn)
                runRotaryStage (xl, xr);
        }

        if (reverbRuns)
        {
            const bool feeding = target[6] > chainMixFloor;
            float rl = 0.0f, rr = 0.0f;
            // Once its target is off, the reverb gets silence but keeps running, so what it
            // already holds decays while the mix fades.
            runReverb (feeding ? xl : 0.0f, feeding ? xr : 0.0f, rl, rr);
            tailPeak = std::max (tailPeak, std::max (std::abs (rl), std::abs (rr)) * wetGain);
            xl = dryGain * xl + wetGain * rl;
            xr = dryGain * xr + wetGain * rr;
        }

        if (! levelBeforeReverb)
        {
            if (rotaryOn)
                runRotaryStage (xl, xr);

            if (levelOn)
            {
                xl *= levelCurrent;
                xr *= levelCurrent;
            }
        }

        // Replaces just the output frame; the memories of the models are not touched here.
        left[i] = std::isfinite (xl) ? xl : 0.0f;

        if (right != nullptr)
            right[i] = std::isfinite (xr) ? xr : 0.0f;
    }

    // Tail keeping.
    const bool engaged = delayActive || target[6] > chainMixFloor || stageMix[5] > chainMixFloor || stageMix[6] > chainMixFloor;

    // The hold must outlast the gap between repeats, or the tail would end in the silence before
    // the next one. A delay of 0.35 s gives 0.7525 s, while 0.1 s is raised to 0.3 s.
    double hold = (delayActive || stageMix[5] > chainMixFloor) ? std::max (0.3, 2.15 * (double) delaySeconds) : 0.25;

    if (reverbType >= 2 && (target[6] > chainMixFloor || stageMix[6] > chainMixFloor))
        hold = std::max (hold, 1.0);

    // Audible input to an engaged delay or reverb starts the tail before any echo is heard. From
    // then on, any block with an audible delay or reverb part restarts the silence count.
    if ((inputPeak > chainMixFloor && engaged) || tailPeak > 0.000015f)
    {
        tailActive = true;
        tailSamples = 0;
        tailHold = hold;
    }
    else if (tailActive)
    {
        // The hold taken while the tail was audible stays: a room reverb switched off keeps its full second
        // even though its mix has meanwhile faded out.
        tailHold = std::max (tailHold, hold);
        // Counts whole blocks, so the tail ends at the first block boundary at or past the hold:
        // 0.7525 s at 48 kHz is 36120 frames. The next block can then take the bypass if no stage
        // or rotary is on.
        tailSamples += numSamples;

        if ((double) tailSamples >= tailHold * sr)
        {
            tailActive = false;
            tailSamples = 0;
            tailHold = 0.0;
        }
    }
}

} // namespace belvarion::nord
