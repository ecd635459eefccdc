/*
 * Prepares, resets and idles the effect chain and runs the rotary switch. prepare creates and
 * sizes the models for a sample rate and then calls reset, which brings models and targets to rest
 * and reapplies the adopted configuration. Model clearing in reset is skipped while modelsTouched
 * is false, so code that changes a model has to set that flag. advanceSilently moves the rotor,
 * level and stage mixes on without processing audio, and isActive reports whether a stage is on or
 * still fading.
 */
#include "nord/fx/NordStageModFx.h"

namespace belvarion::nord
{

namespace
{
    // Stop angles of presets 1..6 in 1/128 turn.
    constexpr int lifeStopAngles[6] = { 56, 72, 40, 104, 8, 120 };
} // namespace

NordStageModFx::NordStageModFx()
{
    // 192 samples are 4 ms at 48 kHz, the length prepareModels works out for the rate used below.
    for (auto& d : { &fx1Declick, &fx2Declick, &ampDeclick })
        d->length = 192;

    // Gives dsp and roomReverb their objects from the start; a later prepare keeps these and
    // adapts them.
    prepare (48000.0);
}

NordStageModFx::~NordStageModFx() = default;

void NordStageModFx::prepare (double rate)
{
    // A non-finite rate becomes 48000 and anything under 8000 is raised, so zero or a negative
    // rate cannot reach the divisions by sampleRate.
    sampleRate = std::max (std::isfinite (rate) ? rate : 48000.0, 8000.0);
    warmNordFxTables();

    if (dsp == nullptr)
        dsp = std::make_unique<DspBuffers>();
    if (roomReverb == nullptr)
        roomReverb = std::make_unique<NordRoomReverb>();

    prepareModels();
    // 0.995 is the factor for one control period. The exponent spreads it over samples, so the
    // level moves at the same speed at any sample rate.
    levelCoefficient = (float) std::pow (0.995, kNordControlRate / sampleRate);

    // reset puts the morphs to rest, so the positions are saved around it.
    const NordMorphState kept = morph;
    // Forces reset to run resetModels even if nothing has touched the models since the last one.
    modelsTouched = true;
    reset();

    // With no configuration applied, the morphs stay at the rest position that reset gave them.
    if (applied.valid != 0)
    {
        morph.wheel = std::clamp (kept.wheel, 0.0f, 1.0f);
        morph.aftertouch = std::clamp (kept.aftertouch, 0.0f, 1.0f);
        morph.pedal = std::clamp (kept.pedal, 0.0f, 1.0f);

        if (applied.state.hasAnyMorph())
            applyConfigWithMorphs (applied, morph);
    }
}

// Needs dsp and roomReverb to exist. Buffers may be resized here, which is why reset goes through
// resetModels instead.
void NordStageModFx::prepareModels()
{
    auto& d = *dsp;
    const double sr = sampleRate;

    roomReverb->prepare (sr);
    d.spring.prepare (sr);
    d.rotaryBridge.prepare (sr, kNordVoiceRate);
    d.rotaryBridge.resetState();
    d.rotary.reload();
    rotaryOn = false;

    d.phaser1.prepare (sr);
    d.phaser2.prepare (sr);
    d.flanger.prepare (sr);
    d.chorus.prepare (sr);
    d.chorusAnalog.prepare (sr);
    d.vibe.prepare (sr);
    d.ensemble.prepare (sr);
    d.spin.prepare (sr);
    d.delayEnsemble.prepare (sr);
    d.delay.prepare (sr);
    d.delayChorus.prepare (sr);
    d.delayChorusAnalog.prepare (sr);
    d.delayVibe.prepare (sr);

    auto& flam = d.flamLine;
    // Room for the longer of the two delays, 7182 chip-rate samples, plus a margin. The power of
    // two lets length - 1 serve as the wrap mask.
    const int length = modfx::powerOfTwoAtLeast ((int) std::floor (sr * 7182.0 / kNordChipRate) + 8, 256);
    if ((int) flam.samples.size() != length)
        flam.samples.assign ((size_t) length, 0);
    std::fill (flam.samples.begin(), flam.samples.end(), (uint16_t) 0);
    flam.mask = length - 1;
    flam.delay = std::max (1, (int) std::lround ((flam.second ? 7182.0 : 3590.0) * sr / kNordChipRate));
    flam.write = 0;
    flam.sizedFor = sr;

    d.space.prepare (sr);
    d.compressor.prepare (sr);
    compressorFastApplied = d.compressor.fast ? 1 : 0;
    d.eq.prepare (sr);
    d.drive.clear();
    d.ampBridge.prepare (sr, kNordChipRate);

    d.pan.prepare (sr);
    d.tremolo.prepare (sr);
    d.ringMod.prepare (sr);
    d.autoWah.prepare (sr);
    d.wah.prepare (sr);
    d.pump.prepare (sr);

    // 4 ms: 176 samples at 44100 Hz, 384 at 96000 Hz.
    const int declick = std::max (16, (int) std::lround (0.004 * sr));
    fx1Declick.length = fx2Declick.length = ampDeclick.length = declick;
}

// Uses dsp without a test, as do resetDelayEffect, resetModels and restartRotaryStage; reset and
// setRotary test it before they call on them.
void NordStageModFx::clearAmpStage() noexcept
{
    auto& d = *dsp;
    d.drive.clear();
    d.ampModel.clear();
    d.cabinet.clear();
    d.ampFilter.clear();
    d.ampBridge.resetState();
    ampInputSilent = ampEngineSilent = 128;
}

// Clears the effects that belong to the delay but not the delay line, which resetModels clears
// separately.
void NordStageModFx::resetDelayEffect() noexcept
{
    auto& d = *dsp;
    d.delayEnsemble.reset();
    d.delayChorus.reset();
    d.delayChorusAnalog.reset();
    d.delayVibe.reset();
    std::fill (d.flamLine.samples.begin(), d.flamLine.samples.end(), (uint16_t) 0);
    d.flamLine.write = 0;
    d.space.reset();
}

void NordStageModFx::resetModels() noexcept
{
    auto& d = *dsp;
    const double sr = sampleRate;

    // Every model back to its prepared state; no buffer changes size, so nothing allocates here.
    d.phaser1.prepare (sr);
    d.phaser2.prepare (sr);
    d.flanger.reset();
    d.chorus.reset();
    d.chorusAnalog.reset();
    d.vibe.reset();
    d.ensemble.reset();
    d.spin.reset();
    d.delay.clear();
    resetDelayEffect();
    d.compressor.clear();
    d.eq.clear();
    clearAmpStage();
    d.pan.restart();
    d.tremolo.restart();
    d.ringMod.prepare (sr);
    d.autoWah.clear();
    d.wah.restart();
    d.pump.restart();
    d.spring.clear();
    roomReverb->clear();
    d.rotary.reload();
    d.rotaryBridge.resetState();
    // Cleared last: from here reset can skip this work until the flag is set again.
    modelsTouched = false;
}

void NordStageModFx::reset() noexcept
{
    stageMix.fill (0.0f);

    if (dsp != nullptr && roomReverb != nullptr && modelsTouched)
        resetModels();

    rotaryOn = false;
    rotorFrameCarry = 0.0;
    tailSamples = 0;
    tailHold = 0.0;
    tailActive = false;
    // Applied types are limited to 0 and up, so -1 equals none of them.
    lastFx1Type = lastFx2Type = lastAmpType = -1;

    for (auto* d : { &fx1Declick, &fx2Declick, &ampDeclick })
    {
        d->remaining = 0;
        d->offset[0] = d->offset[1] = d->lastOut[0] = d->lastOut[1] = 0.0f;
        d->primed = false;
        d->starting = false;
    }

    rotaryFrame = 0;
    std::fill (&rotaryCollected[0][0], &rotaryCollected[0][0] + 4, 0.0f);
    std::fill (&rotaryPending[0][0], &rotaryPending[0][0] + 4, 0.0f);

    // The published configuration stays: it is applied again with the morphs at rest.
    morph = {};
    adoptPublishedConfiguration();

    // Needed even when nothing new was adopted, because the morphs have just gone to rest and the
    // targets still reflect the old positions.
    if (applied.valid != 0)
        applyConfigWithMorphs (applied, morph);
    else
        switchTargetsOff();
}

void NordStageModFx::restartRotaryStage (bool engaged) noexcept
{
    auto& d = *dsp;
    modelsTouched = true;
    d.rotaryBridge.resetState();
    d.rotary.reload();
    // Start value and step share a sign here. While the rotary runs, setRotary changes only the
    // step and leaves engage where it is.
    d.rotary.engage = engaged ? 0.5f : -0.5f;
    d.rotary.engageStep = engaged ? 0.01f : -0.01f;
    rotaryFrame = 0;
    std::fill (&rotaryCollected[0][0], &rotaryCollected[0][0] + 4, 0.0f);
    std::fill (&rotaryPending[0][0], &rotaryPending[0][0] + 4, 0.0f);
}

void NordStageModFx::setRotary (bool on, bool engaged, int speed, int driveValue, bool closeMic, int stopPreset,
                                bool monoInput) noexcept
{
    if (dsp == nullptr)
        return;

    // Switching off drops the flag and ignores the other settings; the rotary's state is restarted
    // at the next switch-on.
    if (! on)
    {
        rotaryOn = false;
        rotaryMonoInput = monoInput;
        return;
    }

    auto& rotary = dsp->rotary;
    const bool switchedOn = ! rotaryOn;
    modelsTouched = true;

    // Comes before the settings below, so that they act on the reloaded rotary.
    if (switchedOn)
        restartRotaryStage (engaged);

    rotaryOn = true;
    rotaryMonoInput = monoInput;

    // Preset 3 picks 40/128 of a turn, 112.5 degrees. Values outside 0..6 leave the stop setting
    // as it is.
    if (stopPreset == 0)
        rotary.setFreeStop();
    else if (stopPreset >= 1 && stopPreset <= 6)
        rotary.setStopAngle (lifeStopAngles[stopPreset - 1]);

    rotary.setSpeed (speed);
    const float drive = (float) std::clamp (driveValue, 0, 127) / 127.0f;
    rotary.setDrive (drive, drive);
    rotary.setCloseMic (closeMic ? 1.0f : 0.0f);
    rotary.engageStep = engaged ? 0.01f : -0.01f;

    if (switchedOn)
        rotary.refreshIncrements();
}

void NordStageModFx::advanceSilently (int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    adoptPublishedConfiguration();

    if (rotaryOn && dsp != nullptr)
    {
        // The fraction is carried over so that short blocks do not slow the rotor: two blocks of
        // 2.6 control periods advance 2, then 3, and leave 0.2.
        const double b = numSamples * kNordControlRate / sampleRate + rotorFrameCarry;
        const double whole = std::floor (b);
        rotorFrameCarry = b - whole;
        dsp->rotary.advanceIdle ((int) whole);
        modelsTouched = true;
    }

    // Closed form of numSamples single steps: the distance to the target shrinks by
    // levelCoefficient once per sample.
    if (levelOn)
        levelCurrent = std::max (0.0f, (float) std::pow ((double) levelCoefficient, numSamples) * (levelCurrent - levelTarget) + levelTarget);

    // FX1 of type 11 and the reverb fade to their amount; the other stages fade fully in or out.
    const float targets[7] = { fx1Active ? (fx1Type == 11 ? fx1Amount : 1.0f) : 0.0f,
                               fx2Active ? 1.0f : 0.0f, ampActive ? 1.0f : 0.0f, eqActive ? 1.0f : 0.0f,
                               compActive ? 1.0f : 0.0f, delayActive ? 1.0f : 0.0f, reverbActive ? reverbAmount : 0.0f };
    // Time constant of 15 ms: after 720 samples at 48 kHz about 37 % of the distance is left.
    const float a = (float) std::exp (-numSamples / (0.015 * sampleRate));

    for (size_t k = 0; k < 7; ++k)
        stageMix[k] += (targets[k] - stageMix[k]) * (1.0f - a);
}

bool NordStageModFx::isActive() const noexcept
{
    if (tailActive || rotaryOn || fx1Active || fx2Active || ampActive || eqActive || compActive || delayActive || reverbActive)
        return true;

    // A stage that was just switched off still counts until its mix has practically faded out.
    for (const float m : stageMix)
        if (m > 0.00001f)
            return true;

    return false;
}

} // namespace belvarion::nord
