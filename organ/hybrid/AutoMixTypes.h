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

} // namespace solmeaorgan
