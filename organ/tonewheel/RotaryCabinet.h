#pragma once

// The tonewheel organ's rotating-speaker cabinet: a crossover into a treble horn and a bass drum, each on its own
// rotor with its own inertia, Doppler as a moving delay, rotating directivity as amplitude modulation, two
// microphones, early reflections, cabinet leakage and a tone filter, mixed with the time-aligned dry signal at a
// loudness-matched level. Stereo, in place, single-threaded (the engine's audio thread).

#include "organ/tonewheel/OrganDsp.h"

#include <cstdint>

namespace solmeaorgan
{

struct RotaryPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    float hornInitialPhase = 0.083f;
    float drumInitialPhase = 0.617f;
};

/** 0 stop, 1 slow, 2 fast, 3 brake. */
using RotarySpeedMode = std::uint8_t;
/** 0..4 microphone perspectives; above 4 uses the fallback calibration. */
using RotaryPerspective = std::uint8_t;

struct RotaryParameters
{
    RotarySpeedMode speedMode = 1;
    RotaryPerspective perspective = 1;
    float mix = 1.0f;
    float crossoverHz = 760.0f;
    float hornLevel = 0.78f;
    float drumLevel = 0.88f;
    float hornSlowHz = 0.76f;
    float hornFastHz = 6.15f;
    float drumSlowHz = 0.62f;
    float drumFastHz = 5.05f;
    float hornAccelerationSeconds = 1.2f;
    float hornDecelerationSeconds = 0.86f;
    float drumAccelerationSeconds = 3.85f;
    float drumDecelerationSeconds = 3.1f;
    float brakeSeconds = 0.22f;
    float dopplerDepth = 0.72f;
    float amplitudeDepth = 0.66f;
    float micDistance = 0.45f;
    float stereoWidth = 0.64f;
    float cabinetBody = 0.34f;
    float darkness = 0.22f;
    float room = 0.12f;
    float intensity = 0.0f;
    float outputGain = 0.9f;
    bool reverseRotation = false;
};

struct RotaryCalibration
{
    float distance, width, doppler, amplitude, roomAdd, darknessAdd, mono;
};

struct RotaryDiagnostics
{
    float hornSpeed = 0.0f;
    float drumSpeed = 0.0f;
    float hornTargetSpeed = 0.0f;
    float drumTargetSpeed = 0.0f;
    float hornPhase = 0.0f;
    float drumPhase = 0.0f;
    float wetGain = 1.2f;
    float correlation = 0.0f;
    float peak = 0.0f;
};

class RotaryCabinet
{
public:
    bool prepare (const RotaryPrepareSpec& spec) noexcept;
    void reset() noexcept;
    void setParameters (const RotaryParameters& parameters) noexcept;
    const RotaryParameters& parameters() const noexcept { return params; }
    void setSpeedMode (RotarySpeedMode mode) noexcept;

    /** In place; only the left samples are written when `right` is null or equal to `left`. A block that starts
        with both rotors standing still, their targets at 0 and every smoothed control settled runs a shortcut that
        leaves out the rotor and control updates: what it writes is exactly what the full path writes. */
    void process (float* left, float* right, std::uint64_t count) noexcept;

    /** Tests only (the owner's thread, between blocks): false makes every block take the full path, the reference
        the shortcut is checked against. On by default. */
    void setRestShortcut (bool enabled) noexcept { restShortcut = enabled; }
    /** Whether the last block ran the shortcut for rotors at rest. */
    bool lastBlockAtRest() const noexcept { return lastAtRest; }

    RotaryDiagnostics diagnostics() const noexcept;
    static float nominalWetLatencyMilliseconds() noexcept { return 2.35f; }
    static RotaryCalibration calibration (RotaryPerspective perspective) noexcept;
    float hornDelaySamples (float angle, float distance, float depth) const noexcept;
    float drumDelaySamples (float angle, float distance, float depth) const noexcept;
    static float hornDirectivity (float angle, float depth) noexcept;
    static float drumDirectivity (float angle, float depth) noexcept;
    void updateRotorSpeeds() noexcept;
    bool isPrepared() const noexcept { return prepared; }

private:
    /** The full path: rotors turn, controls glide. */
    void processMoving (float* left, float* right, std::uint64_t count) noexcept;
    /** The loudness follower's state: the members below, or their copies in locals through a block. */
    struct Loudness
    {
        float dryPower, wetPower, crossPower, correlation, gainTarget;
        std::uint32_t counter;
    };
    Loudness loudness() const noexcept { return { dryPower, wetPower, crossPower, correlation, wetGain.target, trackingCounter }; }
    void keepLoudness (const Loudness& l) noexcept;
    /** The wet pair folded towards mono, then the dry and wet loudness and their correlation followed (every 64th
        sample sets the wet gain's target and the correlation, and leaves the counter at 0). */
    [[gnu::always_inline]] static inline void foldMonoAndTrackLoudness (Loudness& l, float powerCoefficient, float dryL, float dryR, float& wetL,
                                                 float& wetR, float monoV, bool stereo) noexcept;
    /** The same arithmetic with the rotors and controls held where they are. */
    void processAtRest (float* left, float* right, std::uint64_t count) noexcept;
    bool atRest() const noexcept;
    void updateTargets() noexcept;
    void resetRotors() noexcept;

    RotaryPrepareSpec spec;
    RotaryParameters params;
    dsp::FixedFractionalDelay hornRing, drumRing, sideRing;
    dsp::SmoothedValue crossover, mix, hornLevel, drumLevel, doppler, amplitude, distance, width, body, tone, room,
        mono, outputGain;
    dsp::SmoothedValue wetGain;
    float crossoverLow = 0.0f;
    float toneLeft = 0.0f, toneRight = 0.0f, low118Left = 0.0f, low118Right = 0.0f;
    float coefficient118 = 0.0f;
    float hornPhase = 0.083f, drumPhase = 0.617f;
    float hornSin = 0.0f, hornCos = 1.0f, drumSin = 0.0f, drumCos = 1.0f;
    float hornSpeed = 0.0f, hornTarget = 0.0f, drumSpeed = 0.0f, drumTarget = 0.0f;
    float hornAccelerate = 1.0f, hornDecelerate = 1.0f, drumAccelerate = 1.0f, drumDecelerate = 1.0f, brake = 1.0f;
    float powerCoefficient = 0.0f;
    float dryPower = 0.0f, wetPower = 0.0f, crossPower = 0.0f, correlation = 0.0f;
    std::uint32_t trackingCounter = 0;
    std::uint32_t renormCounter = 0;
    float lastPeak = 0.0f;
    double fs = 48000.0;
    bool prepared = false;
    bool restShortcut = true;
    bool lastAtRest = false;
};

} // namespace solmeaorgan
