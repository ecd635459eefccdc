#pragma once

// The worship hybrid's auto-mix: four context inputs (how loud the piano, the pads and the strings are, and how
// close the master is to its ceiling), smoothed once per block and turned into six gains that keep the hybrid out of
// the way of the rest of the music.
//
// Threads: no locks, no atomics; the owning hybrid engine calls it from one thread at a time (the audio thread per
// block, the message thread while suspended).

#include "organ/hybrid/AutoMixTypes.h"

namespace solmeaorgan
{

class AutoMixContext
{
public:
    /** False (and unprepared) unless the rate is finite and 8000..384000 and the maximum block is not 0. The
        parameters and control frame set before are kept. */
    bool prepare (const AutoMixPrepareSpec& spec) noexcept;
    /** Envelopes 0 and gains 1; everything else stays. */
    void reset() noexcept;

    /** Non-finite floats take their defaults, then each is clamped to its range; `enabled` and the mask are kept. */
    void setParameters (const AutoMixParameters& parameters) noexcept;
    const AutoMixParameters& parameters() const noexcept { return settings; }
    /** Each value: non-finite becomes 0, then clamped to 0..1. */
    void setControlFrame (const AutoMixControlFrame& frame) noexcept;
    const AutoMixControlFrame& controlFrame() const noexcept { return frame; }

    /** Moves the envelopes and gains on by `frames` samples and returns the gains (unchanged for 0 frames or when
        unprepared). */
    AutoMixGains advance (std::uint64_t frames) noexcept;
    AutoMixGains targetGains() const noexcept;
    const AutoMixGains& currentGains() const noexcept { return gains; }
    void updateTimeConstants() noexcept;

    float reactionSeconds() const noexcept { return reactionTime; }
    float recoverySeconds() const noexcept { return recoveryTime; }
    bool isPrepared() const noexcept { return prepared; }

    static float sanitiseEnvelope (float value) noexcept;
    static float approach (float current, float target, float fallingCoefficient, float risingCoefficient) noexcept;

private:
    AutoMixPrepareSpec spec;
    AutoMixParameters settings;
    AutoMixControlFrame frame;
    float envelopes[4] {};
    AutoMixGains gains;
    float reactionTime = 0.72f;
    float recoveryTime = 1.9f;
    bool prepared = false;
};

} // namespace solmeaorgan
