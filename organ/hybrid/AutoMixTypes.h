#pragma once

// Settings of the worship hybrid's auto-mix: how strongly it gets out of the way of piano, pads, strings and a
// master near its ceiling, and the four context inputs it listens to.

#include <cstdint>

namespace solmeaorgan
{

struct AutoMixParameters
{
    bool enabled = true;
    float amount = 0.32f;
    float reaction = 720.0f;
    float recovery = 1900.0f;
    float maximumAttenuation = 3.0f;
    float pianoConflict = 0.72f;
    float padConflict = 0.86f;
    float stringsConflict = 0.58f;
    float masterProtection = 0.9f;
    float lowMidZone = 0.65f;
    float midZone = 0.72f;
    float soloRoomLift = 0.45f;
    /** Bit 0 piano, 1 pad, 2 strings, 3 master: an input whose bit is clear counts as silent. */
    std::uint32_t sidechainMask = 15;
};

struct AutoMixControlFrame
{
    float pianoEnvelope = 0.0f;
    float padEnvelope = 0.0f;
    float stringsEnvelope = 0.0f;
    float masterProximity = 0.0f;
};

/** The six linear gains of the auto-mix; only `liftGain` can exceed 1. */
struct AutoMixGains
{
    float layerGain = 1.0f;      // all worship layers
    float lowMidGain = 1.0f;     // the organ's 180-900 Hz band
    float midGain = 1.0f;        // the organ's 900-3200 Hz band
    float protectionGain = 1.0f; // the organ, applied as its square root
    float masterGain = 1.0f;     // main and auxiliary output
    float liftGain = 1.0f;       // auxiliary output only
};

struct AutoMixPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
};

} // namespace solmeaorgan
