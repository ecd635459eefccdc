/*
 * Turns four context envelopes into six gains, one step per call. advance moves the envelopes
 * towards the stored control frame, asks targetGains what those envelopes call for, then lets the
 * current gains approach that, quicker downwards than upwards. setParameters and setControlFrame
 * only store bounded values for the next advance, so neither makes a gain jump. Envelopes, gains
 * and both time constants are plain shared state, and advance moves nothing until prepare has
 * succeeded.
 */
#include "organ/hybrid/AutoMixContext.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::clampFinite;
    using math::smoothstep;

    // A clamp does not catch a NaN, so the value must be known to be a number; sanitiseEnvelope
    // tests for that first.
    float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

    /** How much of a context input counts: an S-curve from `start` over `span`. */
    float shaped (float envelope, float start, float span) noexcept { return smoothstep (clamp01 ((envelope - start) / span)); }

    float decibelsToGain (float dB) noexcept
    {
        const auto g = std::pow (10.0f, dB / 20.0f);
        return std::isfinite (g) ? g : 1.0f;
    }
}

bool AutoMixContext::prepare (const AutoMixPrepareSpec& newSpec) noexcept
{
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0 || newSpec.maximumBlock == 0)
        return false;

    spec = newSpec;
    prepared = true;
    // Parameters set while unprepared were stored without touching the time constants, so they are
    // derived here.
    updateTimeConstants();
    reset();
    return true;
}

void AutoMixContext::reset() noexcept
{
    std::fill (std::begin (envelopes), std::end (envelopes), 0.0f);
    gains = AutoMixGains {};
}

void AutoMixContext::setParameters (const AutoMixParameters& p) noexcept
{
    const AutoMixParameters d;
    settings.enabled = p.enabled;
    settings.amount = clampFinite (p.amount, d.amount, 0.0f, 1.0f);
    settings.reaction = clampFinite (p.reaction, d.reaction, 250.0f, 5000.0f);
    settings.recovery = clampFinite (p.recovery, d.recovery, 800.0f, 10000.0f);
    settings.maximumAttenuation = clampFinite (p.maximumAttenuation, d.maximumAttenuation, 0.0f, 6.0f);
    settings.pianoConflict = clampFinite (p.pianoConflict, d.pianoConflict, 0.0f, 1.0f);
    settings.padConflict = clampFinite (p.padConflict, d.padConflict, 0.0f, 1.0f);
    settings.stringsConflict = clampFinite (p.stringsConflict, d.stringsConflict, 0.0f, 1.0f);
    settings.masterProtection = clampFinite (p.masterProtection, d.masterProtection, 0.0f, 1.0f);
    settings.lowMidZone = clampFinite (p.lowMidZone, d.lowMidZone, 0.0f, 1.0f);
    settings.midZone = clampFinite (p.midZone, d.midZone, 0.0f, 1.0f);
    settings.soloRoomLift = clampFinite (p.soloRoomLift, d.soloRoomLift, 0.0f, 1.0f);
    settings.sidechainMask = p.sidechainMask;

    if (prepared)
        updateTimeConstants();
}

void AutoMixContext::setControlFrame (const AutoMixControlFrame& f) noexcept
{
    frame.pianoEnvelope = sanitiseEnvelope (f.pianoEnvelope);
    frame.padEnvelope = sanitiseEnvelope (f.padEnvelope);
    frame.stringsEnvelope = sanitiseEnvelope (f.stringsEnvelope);
    frame.masterProximity = sanitiseEnvelope (f.masterProximity);
}

float AutoMixContext::sanitiseEnvelope (float value) noexcept
{
    return std::isfinite (value) ? clamp01 (value) : 0.0f;
}

float AutoMixContext::approach (float current, float target, float fallingCoefficient, float risingCoefficient) noexcept
{
    // The coefficient is the share of the old distance that remains: 1 stays put, 0 lands on the
    // target. From 1.0 towards 0.8 with 0.75, the result is 0.95.
    return target + (current - target) * (target < current ? fallingCoefficient : risingCoefficient);
}

void AutoMixContext::updateTimeConstants() noexcept
{
    reactionTime = settings.reaction / 1000.0f;
    // Recovery is held to at least 1.35 times the reaction, so gains never rise faster than they
    // fall. The defaults give max (0.972, 1.9) = 1.9 s; a reaction of 5000 with a recovery of 800
    // gives 6.75 s.
    recoveryTime = std::max (1.35f * reactionTime, settings.recovery / 1000.0f);
}

AutoMixGains AutoMixContext::targetGains() const noexcept
{
    AutoMixGains t;

    // Switched off means a target of 1 for each gain; advance still glides there instead of
    // jumping.
    if (! settings.enabled || settings.amount <= 0.0f)
        return t;

    const auto mask = settings.sidechainMask;
    const auto piano = (mask & 1u) != 0 ? shaped (envelopes[0], 0.12f, 0.80f) : 0.0f;
    const auto pad = (mask & 2u) != 0 ? shaped (envelopes[1], 0.10f, 0.78f) : 0.0f;
    const auto strings = (mask & 4u) != 0 ? shaped (envelopes[2], 0.14f, 0.76f) : 0.0f;
    // The master counts only above 0.68 and fully at 1.0, whereas the piano already starts at 0.12
    // and is full at 0.92.
    const auto master = (mask & 8u) != 0 ? shaped (envelopes[3], 0.68f, 0.32f) : 0.0f;

    // The order matters: entry k becomes g[k], read below as layer, low-mid, mid, protection and
    // master. With the defaults and only the pads at full, the layer conflict is 0.86, so 0.32 * 3
    // * 0.86 = 0.83 dB, a gain of about 0.91.
    const float conflict[5] = {
        clamp01 (0.12f * settings.pianoConflict * piano + settings.padConflict * pad + 0.32f * settings.stringsConflict * strings),
        clamp01 (0.70f * clamp01 (settings.lowMidZone * (0.20f * piano + 0.60f * pad + 0.68f * strings))),
        clamp01 (0.72f * clamp01 (settings.midZone * (0.86f * piano + 0.15f * pad + 0.28f * strings))),
        clamp01 (0.54f * settings.masterProtection * master),
        clamp01 (settings.masterProtection * master),
    };

    float g[5];

    for (int k = 0; k < 5; ++k)
    {
        const auto attenuation = std::min (settings.amount * settings.maximumAttenuation * conflict[k], settings.maximumAttenuation);
        g[k] = decibelsToGain (-attenuation);
    }

    // In decibels, at most 1. It shrinks as the loudest of the three instruments or the master
    // rises; with the defaults and silence all round it is 0.144 dB, a gain of about 1.017.
    const auto lift = settings.soloRoomLift * settings.amount * (1.0f - std::max ({ piano, pad, strings })) * (1.0f - master);

    t.layerGain = g[0];
    t.lowMidGain = g[1];
    t.midGain = g[2];
    t.protectionGain = g[3];
    t.masterGain = g[4];
    t.liftGain = decibelsToGain (lift);
    return t;
}

AutoMixGains AutoMixContext::advance (std::uint64_t frames) noexcept
{
    if (frames == 0 || ! prepared)
        return gains;

    const auto n = static_cast<double> (frames);
    const auto sr = spec.sampleRate;
    // Deriving the factor from the frame count keeps the speed independent of the block size: 512
    // frames at 48000 Hz and 0.72 s keep about 0.985 of the distance.
    const auto envelopeFactor = static_cast<float> (std::exp (-n / (sr * std::max (reactionTime, 0.25f))));
    const float inputs[4] = { frame.pianoEnvelope, frame.padEnvelope, frame.stringsEnvelope, frame.masterProximity };

    for (int k = 0; k < 4; ++k)
        envelopes[k] = inputs[k] + (envelopes[k] - inputs[k]) * envelopeFactor;

    // Must follow the envelope step, since targetGains reads the envelopes.
    const auto t = targetGains();
    const auto falling = static_cast<float> (std::exp (-n / (sr * reactionTime)));
    const auto rising = static_cast<float> (std::exp (-n / (sr * recoveryTime)));

    gains.layerGain = approach (gains.layerGain, t.layerGain, falling, rising);
    gains.lowMidGain = approach (gains.lowMidGain, t.lowMidGain, falling, rising);
    gains.midGain = approach (gains.midGain, t.midGain, falling, rising);
    gains.protectionGain = approach (gains.protectionGain, t.protectionGain, falling, rising);
    gains.masterGain = approach (gains.masterGain, t.masterGain, falling, rising);
    gains.liftGain = approach (gains.liftGain, t.liftGain, falling, rising);
    return gains;
}

} // namespace solmeaorgan
