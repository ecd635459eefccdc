#pragma once

// The tonewheel organ's scanner vibrato and chorus: each channel runs through a short delay line that is read back
// at a delay an LFO sweeps over eighteen fixed taps. Modes V1..V3 give the swept signal alone (vibrato), C1..C3 mix
// it with the dry signal (chorus). Stereo, in place, single-threaded (the engine's audio thread).

#include "organ/tonewheel/OrganDsp.h"

#include <cstdint>

namespace solmeaorgan
{

struct ScannerPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    std::uint32_t seed = 0x5343414E;
    float initialPhase = 0.137f;
};

/** 0 off, 1 V1, 2 V2, 3 V3, 4 C1, 5 C2, 6 C3; any value above 6 behaves as off. */
using ScannerMode = std::uint8_t;
/** 0 or 1: a calibration variant. */
using ScannerCharacter = std::uint8_t;

struct ScannerParameters
{
    ScannerMode mode = 0;
    ScannerCharacter character = 0;
    float rate = 1.0f;
    float depth = 1.0f;
    float mix = 1.0f;
    float spread = 0.16f;
    float age = 0.12f;
    float noise = 0.0f;
    float intensity = 0.0f;
    float output = 1.0f;
};

struct ScannerCalibration
{
    float depthMs = 0.0f;
    float wetShare = 0.0f;
    float rateHz = 6.48f;
};

class ScannerVibrato
{
public:
    bool prepare (const ScannerPrepareSpec& spec) noexcept;
    void reset() noexcept;
    void setParameters (const ScannerParameters& parameters) noexcept;
    const ScannerParameters& parameters() const noexcept { return params; }

    /** In place. Only the left samples are written when `right` is null or equal to `left`. A block of silence
        into a scanner whose filters and delay lines hold only zeros (and without noise) writes zeros, as the full
        path would, while only the sweep and the controls move on. */
    void process (float* left, float* right, std::uint64_t count) noexcept;

    /** Tests only (the owner's thread, between blocks): false runs silence through the full path, the reference
        the shortcut for silence is checked against. On by default. */
    void setSilenceShortcut (bool enabled) noexcept { silenceShortcut = enabled; }

    /** Tests only (the owner's thread, between blocks): false steps every control each sample even once they have
        settled, the reference for the block that takes settled controls as constants. On by default. */
    void setSettledShortcut (bool enabled) noexcept { settledShortcut = enabled; }

    static ScannerCalibration calibration (ScannerMode mode, ScannerCharacter character) noexcept;
    float currentPhase() const noexcept { return phase; }
    static float nominalWetLatencyMilliseconds() noexcept { return 4.15f; }
    static std::uint32_t nextNoise (std::uint32_t& state) noexcept;
    float scannerSample (const dsp::FixedFractionalDelay& ring, float phase, float depthSamples) const noexcept;
    bool isPrepared() const noexcept { return prepared; }

private:
    bool silentBlock (const float* left, const float* right, std::uint64_t count) const noexcept;
    bool controlsSettled() const noexcept;
    static float tapSample (const dsp::FixedFractionalDelay& ring, float phase, float depthSamples, float centre) noexcept;
    void advanceSweep (float invRate) noexcept;
    void updateTargets() noexcept;
    void computeCoefficients() noexcept;

    ScannerPrepareSpec spec;
    ScannerParameters params;
    dsp::FixedFractionalDelay ringLeft, ringRight;
    dsp::SmoothedValue rate, depth, mix, spread, age, noiseAmount, output, lowpass;
    float lowLeft1 = 0.0f, lowLeft2 = 0.0f, lowRight1 = 0.0f, lowRight2 = 0.0f;
    float phase = 0.137f;
    /** Zeros pushed in a row into both rings (stops counting at the ring size: then both hold only zeros). */
    std::uint64_t silentPushes = 0;
    std::uint32_t noiseState = 0x5343414E;
    double fs = 48000.0;
    bool prepared = false;
    bool silenceShortcut = true;
    bool settledShortcut = true;
};

} // namespace solmeaorgan
