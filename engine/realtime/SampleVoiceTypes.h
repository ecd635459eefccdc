#pragma once

#include "engine/realtime/SampleStreamer.h"
#include "engine/realtime/SampleZone.h"
#include "nord/synth/VoiceFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The raw values of a layer's 12 sample filter parameters; NaN stands for a parameter that is missing. */
struct SampleFilterParameters
{
    static constexpr float missing = std::numeric_limits<float>::quiet_NaN();
    float on = missing, type = missing, cutoff = missing, resonance = missing, keyTrack = missing, drive = missing;
    float envAmount = missing, envAttack = missing, envDecay = missing, envRelease = missing;
    float velocity = missing, bright = missing;
};

/** What the voice pool reads of one layer: its parameters, its routing and its content. The engine refreshes it
    at every block start (audio thread) and before content loading starts voices for held keys (message thread,
    processing suspended). */
struct SampleLayerSettings
{
    bool on = false;                 // "on" ≥ 0.5; a missing parameter is off
    int transpose = 0;               // "transp" and "oct", rounded (halves to even)
    int octave = 0;
    float attack = SampleFilterParameters::missing;  // "attack" (s), NaN when missing
    float release = SampleFilterParameters::missing; // "release" (s), NaN when missing
    int listenChannel = 0;           // 0 = every channel, else 1–16
    int noteLow = 0, noteHigh = 127; // inclusive key range
    SampleFilterParameters filter;

    const SampleZoneIndex* zones = nullptr;   // null or empty: no sample content
    const float* velocityGain = nullptr;      // 128 entries; null reads as unity
    bool organLike = false;
    float categoryGain = 1.0f;
};

/** The voice's linear attack-decay-sustain-release envelope (the voices always use decay 0 and sustain 1). */
struct VoiceEnvelope
{
    enum class Stage : uint8_t { idle, attack, decay, sustain, release };

    Stage stage = Stage::idle;
    float attackTime = 0.0f, decayTime = 0.0f, sustainLevel = 1.0f, releaseTime = 0.0f;
    double sampleRate = 44100.0;
    float level = 0.0f;
    float attackStep = -1.0f, decayStep = -1.0f, releaseStep = -1.0f;

    void setParameters (float attack, float decay, float sustain, float release) noexcept;
    void noteOn() noexcept;
    void noteOff() noexcept;
    float nextLevel() noexcept;
    /** `nextLevel` for each of `numFrames` frames, into `out`. */
    void render (float* out, int numFrames) noexcept;
    bool isIdle() const noexcept { return stage == Stage::idle; }

private:
    void moveOnFromAttack() noexcept;
};

/** One held key: a note-on still waiting for its note-off. */
struct KeyPressRecord
{
    uint64_t serial = 0; // never 0 for a live record
    uint8_t note = 0;
    uint8_t channel = 0; // 1–16
    bool inUse = false;
};

/** One of the pool's 616 sample voices. Voice i always uses stream i of the streamer. Audio thread only (and
    render worker 0 for the voices assigned to it during a split render). */
struct SampleVoice
{
    struct Biquad
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct RingSlot
    {
        float left = 0.0f, right = 0.0f;
        int64_t frame = -1;
    };

    const SampleZone* zone = nullptr;
    int layer = 0;
    double position = 0.0;   // read position in source frames
    double increment = 0.0;  // source frames per output frame
    float gain = 0.0f;
    VoiceEnvelope envelope;
    BelvarionNordSample::VoiceFilter filter;
    int note = 0, playedNote = 0, channel = 0, velocity = 0;
    bool active = false, released = false, pedalHeld = false;
    uint64_t noteSerial = 0;
    uint64_t startSerial = 0;
    float blockEndLevel = 0.0f;
    float lastOutput[2] {};
    float stealTail[2] {};
    float fadeIn = 1.0f;
    bool prefetchRequested = false;
    bool antiAlias = false;
    Biquad antiAliasSections[4];
    float antiAliasState[2][4][2] {}; // [channel][section][z1, z2]
    RingSlot antiAliasRing[8];
    int64_t antiAliasCursor = 0;
    int64_t antiAliasValidFrom = 0;
    bool wasAudible = false;
    int inaudibleFrames = 0;
    /** The held-key record that started the voice (−1 none); with `noteSerial` it finds that record in O(1). */
    int keyRecord = -1;
};

//==============================================================================
inline void VoiceEnvelope::moveOnFromAttack() noexcept
{
    stage = decayStep > 0.0f ? Stage::decay : Stage::sustain;
}

inline void VoiceEnvelope::setParameters (float attack, float decay, float sustain, float release) noexcept
{
    attackTime = attack;
    decayTime = decay;
    sustainLevel = sustain;
    releaseTime = release;
    const auto rate = (float) sampleRate;
    attackStep = attack > 0.0f ? 1.0f / (attack * rate) : -1.0f;
    decayStep = decay > 0.0f ? (1.0f - sustain) / (decay * rate) : -1.0f;
    releaseStep = release > 0.0f ? sustain / (release * rate) : -1.0f;

    if (stage == Stage::attack && attackStep <= 0.0f)
    {
        moveOnFromAttack();
    }
    else if (stage == Stage::decay && (decayStep <= 0.0f || level <= sustainLevel))
    {
        stage = Stage::sustain;
    }
    else if (stage == Stage::release && releaseStep <= 0.0f)
    {
        level = 0.0f;
        stage = Stage::idle;
    }
}

inline void VoiceEnvelope::noteOn() noexcept
{
    if (attackStep > 0.0f)
    {
        stage = Stage::attack;
    }
    else if (decayStep > 0.0f)
    {
        level = 1.0f;
        stage = Stage::decay;
    }
    else
    {
        level = sustainLevel;
        stage = Stage::sustain;
    }
}

inline void VoiceEnvelope::noteOff() noexcept
{
    if (stage == Stage::idle)
        return;

    if (releaseTime > 0.0f)
    {
        releaseStep = level / (releaseTime * (float) sampleRate);
        stage = Stage::release;
    }
    else
    {
        level = 0.0f;
        stage = Stage::idle;
    }
}

inline float VoiceEnvelope::nextLevel() noexcept
{
    switch (stage)
    {
        case Stage::idle:
            return 0.0f;

        case Stage::attack:
            level += attackStep;

            if (level >= 1.0f)
            {
                level = 1.0f;
                moveOnFromAttack();
            }
            break;

        case Stage::decay:
            level -= decayStep;

            if (level <= sustainLevel)
            {
                level = sustainLevel;
                stage = Stage::sustain;
            }
            break;

        case Stage::sustain:
            level = sustainLevel;
            break;

        case Stage::release:
            level -= releaseStep;

            if (level <= 0.0f)
            {
                level = 0.0f;
                stage = Stage::idle;
            }
            break;
    }

    return level;
}

inline void VoiceEnvelope::render (float* out, int numFrames) noexcept
{
    int i = 0;

    // Runs of one stage at a time: the steady stages fill without a per-frame branch.
    while (i < numFrames)
    {
        if (stage == Stage::sustain || stage == Stage::idle)
        {
            const float value = stage == Stage::idle ? 0.0f : (level = sustainLevel);

            for (; i < numFrames; ++i)
                out[i] = value;

            return;
        }

        out[i++] = nextLevel();
    }
}
