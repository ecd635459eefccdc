#pragma once

#include "nord/formats/NsmpBank.h"

#include <cstdint>

namespace belvarion::nord
{

/** What the synth engine's sample oscillator needs: the 12-tap interpolating reader with its loop handling and
    the layout of a unison note over the sample keys. Pure functions and plain state: the renderer's thread only,
    no allocation after the kernel table's one-time build. */
struct NordSamplePlayer
{
    static constexpr int kernelPhases = 256;
    static constexpr int kernelTaps = 12;

    /** The per-voice play state. */
    struct VoiceState
    {
        double position = 0.0;
        double ratio = 1.0;
        float lastPitch = -1000.0f;
        float loopGain = 1.0f;
        bool hasLooped = false;
    };

    /** Row r (0..255) of the interpolation kernel: 12 taps for the fractional position r / 256 that apply to frames
        k - 5 … k + 6; each row sums to 1. Built on first use (thread-safe); call once before real-time use. */
    static const float* kernelRow (int row) noexcept;

    /** Whether a voice of this zone loops: the zone forces it or the sample has a loop and the zone is not
        fixed-pitch, the loop has a length and lies inside the sample. */
    static bool isLooping (const NsmpZoneDesc* zone, const NsmpDecodedSample& sample) noexcept;

    /** One channel at fractional frame position `x`; reads outside the sample clamp to its first or last frame,
        reads past a loop's end (and, once looped, before its start) wrap into the loop. */
    static float readChannel (const NsmpDecodedSample& sample, int channel, double x, bool looping, bool hasLooped) noexcept;
};

/** How a unison note spreads over the sample keys. */
struct UnisonLayout
{
    struct Member
    {
        int alternativeKey = 0;
        float detuneCents = 0.0f;
        float gain1 = 1.0f, gain2 = 1.0f;
    };

    int count = 1;
    Member members[3];
};

namespace smpuni
{
    /** The members of a note on `key` with unison setting `unison` (0..3); advances the key's layout state. */
    UnisonLayout layoutOf (const NsmpUnisonMap& map, int key, int unison, int turnClass, uint8_t& keyState) noexcept;

    /** The sample key a member plays: the key itself for index 0, else the map's first or second alternative. */
    int alternativeKeyOf (const NsmpUnisonMap& map, int key, int index) noexcept;

    /** The default detune (cents) of a key for unison settings 1..3, used when the file has no unison map. */
    float defaultDetuneCents (int unison, int key) noexcept;
}

namespace smpdyn
{
    /** What a sample voice takes from its file's tone preset when it starts: the envelope offsets, the depths of the
        sample vibrato in pitch and level, the brightness lowpass, the random spreads and the slow random
        modulation. The defaults are a sample without a tone preset. */
    struct ToneValues
    {
        int releaseOffset = 0;          // knob steps added to the release along the decay/release table
        int attackKnob = 0;             // 0 none, else the slowest attack knob a soft note reaches
        float level = 0.0f;             // the vibrato's level depth, 0..1
        float bend = 0.02949744f;       // the vibrato's pitch depth
        float lowpass = 0.0f;           // brightness lowpass coefficient, 0 none
        bool brightByVibrato = false;   // the vibrato's phase opens the brightness lowpass
        bool brightness = false;        // the brightness lowpass runs
        float rateSpread = 0.0f;        // random spread of the vibrato rate, drawn once per cycle
        float depthSpread = 0.0f;       // random spread of the vibrato depth, drawn once per cycle
        double slowRate = 0.0;          // slow random modulation, cycles per sample; 0 off
        float slowAmount = 0.0f;        // its pitch amount
        float depthA = 0.0f;            // its level depth
        float depthB = 0.0f;            // its brightness depth
        float driftScale = 0.0f;        // how far a voice's vibrato rate drifts from the others'
    };

    /** A one-pole pole given at 43402.34375 Hz, moved to `engineRate` (at least 8000 Hz) by matching its
        response: where the match has no solution the pole is raised to the rate ratio. */
    double poleAtRate (double pole, double engineRate) noexcept;

    /** The tone values of a note on `key` (transposed and clamped) whose unclamped transposed note is `keySum`, at
        the engine's rate: from the preset's stored bytes, the defaults without a preset. */
    ToneValues toneValuesOf (const NsmpStyPreset& preset, int key, int keySum, double engineRate) noexcept;
}

} // namespace belvarion::nord
