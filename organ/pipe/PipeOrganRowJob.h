#pragma once

// Internal to the pipe organ engine (organ/pipe only): the record that hands one row of pipes (one rank on one
// manual, 128 keys) to the row renderer for a segment of up to 16 samples, and helpers on 128-key bit sets.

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

    // The row's tables, indexed by key, and the rank's two sets of padded waves.
    const float* frequency;
    const std::int32_t* waveOffset;
    const float* panLeft;
    const float* panRight;
    const float* plainWaves;
    const float* brightWaves;

    // The pipes rendered in this segment (sounding, or gated with the rank audible) and those whose gate is open;
    // neither changes inside a segment.
    std::uint64_t visited[2];
    std::uint64_t start[2];

    bool wide;           // render with the AVX2 build of the renderer
    int quality;
    int length;          // samples in the segment, 1..16
    bool pitchTick;      // the segment starts on a multiple of 16 samples: every increment is recomputed
    bool jitterTick;     // ... of 64 samples: new wind jitter targets are drawn
    bool celesteRuns;    // the rank has a celeste and the quality renders it
    bool celesteHeard;   // ... and it is heard
    bool keepBothTones;  // store each pipe's output with and without its celeste, per sample
    bool tremulant;      // the manual's tremulant is on

    float attack, release, transientDecay, chiffDecay;
    float windSensitivity, outputLevel, chiffLevel, celesteRatio;
    float windCents;     // the manual's pressure and turbulence at the first sample, in cents
    float tremulantCents; // the manual's tremulant at the first sample, in cents
    float sampleRate, jitterCoefficient, chiffLowCoefficient, chiffBandCoefficient;

    // Per sample of the segment.
    const float* level;
    const float* amplitude;
    const float* swellGain;
    float (*left)[pipeSumLanes];   // the sums over all rows, lane by lane
    float (*right)[pipeSumLanes];
    float* gateTrace;                           // gate of key k at sample t: gateTrace[t * traceStride + k]
    int traceStride;
    float* plainOutput;                         // with keepBothTones, at [t * outputStride + k]
    float* celesteOutput;
    int outputStride;

    // Results for the row.
    std::uint8_t* endSample;    // the sample at which each pipe that fell silent did
    std::uint64_t ended[2];     // pipes that fell silent (their columns are cleared)
    std::uint64_t traced[2];    // pipes whose gates are in the trace (the others kept theirs through the segment)
    std::uint32_t gateMovedSamples; // bit t: some pipe's gate changed at sample t
};

} // namespace solmeaorgan
