#pragma once

#include <array>

namespace belvarion::pads
{

/** One synthesizer layer's values for one block, read from the parameters in their own units. */
struct PadSynthLayerSettings
{
    bool enabled = false;

    // Choice indices.
    int osc1Wave = 0, osc2Wave = 0, subWave = 0, noiseType = 0, filterType = 0, lfoWave = 0;

    // Octaves.
    int osc1Oct = 0, osc2Oct = 0, subOct = 0;

    float osc2Tune = 0.0f;  // cents
    float osc1Level = 0.0f, osc2Level = 0.0f, subLevel = 0.0f, noiseLevel = 0.0f;
    float cutoff = 1000.0f; // Hz
    float resonance = 0.0f, filterEnv = 0.0f, drive = 0.0f;

    float attack = 0.01f, decay = 0.1f, sustain = 1.0f, release = 0.1f;           // seconds, level
    float modAttack = 0.01f, modDecay = 0.1f, modSustain = 1.0f, modRelease = 0.1f;
    float pan = 0.0f;
    float lfoRate = 1.0f, lfoDepth = 0.0f, lfoFade = 0.0f, lfoPhase = 0.0f;

    // Derived once per block by deriveValues().
    float damping = 1.0f;    // state-variable filter damping k
    float driveGain = 1.0f;
    float driveNorm = 1.0f;

    void deriveValues() noexcept;
};

/** The pad synthesizer's parameters as one snapshot, taken once per block on the audio thread. The colour and
    group tags are not part of it: nothing in the sound depends on them. */
struct PadSynthBlockSettings
{
    bool engineOn = false;
    int midiChannel = 0;    // 0 = every channel
    int transpose = 0;
    int velocityCurve = 1;  // 0 soft, 1 normal, 2 hard, 3 fixed
    int fixedVelocity = 100;
    bool hold = true, toggle = false;

    float masterDb = -9.0f;
    float chorusMix = 0.0f, reverbMix = 0.0f, delayMix = 0.0f, delayTime = 0.42f, delayFeedback = 0.0f;
    float toneLow = 0.0f, toneMid = 0.0f, toneHigh = 0.0f;
    bool eqOn = false, chorusOn = false, reverbOn = false, delayOn = false;
    float macroAmbience = 0.5f, macroReverb = 0.55f, macroDelay = 0.3f, macroMaster = 0.72f;
    float xyX = 0.5f, xyY = 0.48f;
    float fadeIn = 0.55f, fadeOut = 1.2f;
    float utilityAttack = 1.0f, utilityRelease = 1.0f;
    bool gateOn = false;
    int gateRate = 1;
    float gateDepth = 0.65f;

    std::array<PadSynthLayerSettings, 4> layers {};
};

} // namespace belvarion::pads
