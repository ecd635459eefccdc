#pragma once

// Internal to the pipe organ engine (organ/pipe only): the record that hands one row of pipes (one rank on one
// manual, 128 keys) to the row renderer for one sample, and small helpers on 128-key bit sets.

#include "organ/pipe/PipeOrganEngine.h"

#include <cstdint>

namespace solmeaorgan
{

namespace pipekeys
{
    inline bool test (const std::uint64_t (&bits)[2], int key) noexcept { return ((bits[key >> 6] >> (key & 63)) & 1u) != 0; }
    inline void set (std::uint64_t (&bits)[2], int key) noexcept { bits[key >> 6] |= std::uint64_t (1) << (key & 63); }
    inline void clear (std::uint64_t (&bits)[2], int key) noexcept { bits[key >> 6] &= ~(std::uint64_t (1) << (key & 63)); }
    inline bool any (const std::uint64_t (&bits)[2]) noexcept { return (bits[0] | bits[1]) != 0; }

    /** Calls visit(key) for every set bit, lowest key first. */
    template <typename Visit>
    inline void forEach (const std::uint64_t (&bits)[2], Visit&& visit) noexcept
    {
        for (int w = 0; w < 2; ++w)
            for (auto b = bits[w]; b != 0; b &= b - 1)
                visit (w * 64 + __builtin_ctzll (b));
    }
}

/** The lanes the row renderer accumulates into; wide enough for any vector width it is built for. */
constexpr int pipeRowLanes = 8;

struct PipeOrganRowJob
{
    // The row's pipe columns, indexed by key.
    float* phase;
    float* celestePhase;
    float* phaseIncrement;
    float* celesteIncrement;
    float* gate;
    float* transient;
    float* chiff;
    float* windJitter;
    float* windJitterTarget;
    float* noiseLow;
    float* noiseBand;
    std::uint64_t* noiseState;

    // The row's tables, indexed by key, and the rank's two sets of waves.
    const float* frequency;
    const std::int32_t* waveOffset;
    const float* panLeft;
    const float* panRight;
    const float* plainWaves;
    const float* brightWaves;

    // The pipes rendered this sample (sounding, or gated with the rank audible) and those whose gate is open.
    std::uint64_t visited[2];
    std::uint64_t start[2];

    int quality;
    bool pitchTick;      // recompute every increment (every 16 samples)
    bool jitterTick;     // draw new wind jitter targets (every 64 samples)
    bool celesteRuns;    // the rank has a celeste and the quality renders it
    bool celesteHeard;   // ... and it is heard in this sample
    bool keepBothTones;  // store both outputs of each pipe (with and without its celeste) for the slot walk
    bool tremulant;      // the manual's tremulant is on

    float level, attack, release, transientDecay, chiffDecay;
    float windSensitivity, outputLevel, chiffLevel, celesteRatio;
    float windCents;     // the manual's pressure and turbulence, in cents
    float tremulantCents, amplitude, swellGain, sampleRate;
    float jitterCoefficient, chiffLowCoefficient, chiffBandCoefficient;

    float* plainOutput;   // with keepBothTones: each pipe's output without and with its celeste
    float* celesteOutput;

    // Sums of this sample, lane by lane, over every row rendered so far.
    alignas (32) float left[pipeRowLanes];
    alignas (32) float right[pipeRowLanes];

    // Results for the row.
    std::uint64_t ended[2]; // pipes that fell silent in this sample (their columns still hold the last values)
    bool gateMoved;         // some pipe's gate changed
};

} // namespace solmeaorgan
