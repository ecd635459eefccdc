#pragma once

// What happens when a key of the tonewheel organ goes down and up: nine contacts per key that close and open in a
// fixed, slightly jittered order with a short ramp and a decaying bounce, and a burst of band-passed noise (the key
// click) at every press and release. Every random value is keyed by the seed, the note, the contact and a per-key
// press counter, so a performance is reproducible. Audio-thread objects without locks, owned by the engine.

#include "organ/OrganTypes.h"

#include <cstdint>

namespace solmeaorgan
{

struct MultiContactParameters
{
    float closeSpreadMs = 1.65f;
    float openSpreadMs = 1.10f;
    float attackMs = 0.42f;
    float releaseMs = 0.72f;
    float jitterMs = 0.16f;
    float bounceAmount = 0.055f;
    float bounceDecayMs = 2.8f;
    float bounceHz = 920.0f;
};

class MultiContactKeying
{
public:
    static constexpr int numContacts = 9;

    MultiContactKeying() noexcept { reset(); }

    bool prepare (double sampleRate, std::uint64_t seed, const MultiContactParameters& parameters) noexcept;
    static bool validParameters (double sampleRate, const MultiContactParameters& parameters) noexcept;

    void reset() noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    /** One sample for every sounding note; notes whose contacts have all opened and stopped bouncing leave. */
    void advance() noexcept;

    float contactGain (int note, int contact) const noexcept
    {
        return (static_cast<unsigned> (note) < 128u && static_cast<unsigned> (contact) < 9u) ? keys[note].contacts[contact].gain : 0.0f;
    }

    bool isAudible (int note) const noexcept { return static_cast<unsigned> (note) < 128u && position[note] >= 0; }
    bool isHeld (int note) const noexcept { return static_cast<unsigned> (note) < 128u && keys[note].keyDown; }
    /** Sounding with every contact resting closed and no bounce left: its gains are all exactly 1 until the next
        press or release. */
    bool isSettled (int note) const noexcept { return isAudible (note) && keys[note].settled; }
    /** Moves on whenever a note joins or leaves, settles or starts moving again: while it stays, the set of settled
        notes is the same. */
    std::uint32_t settledRevision() const noexcept { return revision; }
    int activeNoteCount() const noexcept { return static_cast<int> (activeCount); }
    const MultiContactParameters& parameters() const noexcept { return params; }

    /** Longer times turn the contact ramps into a slow swell and fade; 0 (or negative, or not finite) keeps the
        contacts' own times. */
    void setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept;

    static float smoothingCoefficient (double sampleRate, double ms) noexcept;
    static float decayCoefficient (double sampleRate, double ms) noexcept;

    /** The delay in samples before contact `contact` of `note` starts to move after a press (closing) or a release,
        for the given value of the key's press counter. */
    std::uint32_t contactDelay (int note, int contact, std::uint32_t pressCounter, bool closing) const noexcept;

    static const float closingOrder[numContacts];
    static const float openingOrder[numContacts];

private:
    struct Contact
    {
        float level = 0.0f;
        float gain = 0.0f;
        float bounceEnvelope = 0.0f;
        float bouncePhase = 0.0f;
        std::uint32_t countdown = 0;
        std::uint8_t target = 0;
    };

    struct Key
    {
        Contact contacts[numContacts];
        std::uint32_t pressCounter = 0;
        std::uint8_t velocity = 1;
        bool keyDown = false;
        /** Every contact rests closed with no bounce left: nothing moves until the next press or release. */
        bool settled = false;
    };

    void ensureActive (int note) noexcept;
    void removeActiveAt (int index) noexcept;
    void startMovement (int note, bool closing) noexcept;

    Key keys[128];
    std::uint8_t activeNotes[128] {};
    std::int16_t position[128];
    std::uint64_t activeCount = 0;
    std::uint32_t revision = 0;
    MultiContactParameters params;
    double rate = 48000.0;
    std::uint64_t seed = 0;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    float bounceDecay = 0.0f;
    float bouncePhaseIncrement = 0.0f;
    bool prepared = false;
};

struct KeyClickParameters
{
    float pressLevel = 0.075f;
    float releaseLevel = 0.032f;
    float pressDecayMs = 7.5f;
    float releaseDecayMs = 4.5f;
    float lowCutHz = 850.0f;
    float highCutHz = 6800.0f;
    float velocitySensitivity = 0.12f;
};

class KeyClickGenerator
{
public:
    KeyClickGenerator() noexcept { clearAll(); }

    bool prepare (double sampleRate, std::uint64_t seed, const KeyClickParameters& parameters) noexcept;
    static bool validParameters (double sampleRate, const KeyClickParameters& parameters) noexcept;

    void reset() noexcept { clearAll(); }
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    /** The sum of every sounding click for one sample. */
    float renderSample() noexcept;

    bool isHeld (int note) const noexcept { return static_cast<unsigned> (note) < 128u && keyDown[note] != 0; }
    int activeClickCount() const noexcept { return static_cast<int> (activeCount); }
    const KeyClickParameters& parameters() const noexcept { return params; }

    static float filterCoefficient (double sampleRate, double hz) noexcept;
    static float envelopeCoefficient (double sampleRate, double ms) noexcept;
    static float nextNoise (std::uint64_t& state) noexcept;

private:
    struct Slot
    {
        float lowPass = 0.0f;
        float bandPass = 0.0f;
        float amplitude = 0.0f;
        float decay = 0.0f;
        std::uint64_t noiseState = 1;
        bool active = false;
    };

    void clearAll() noexcept;
    void trigger (int note, int velocity, bool release) noexcept;
    void ensureActive (int note) noexcept;
    void removeActiveAt (int index) noexcept;

    Slot slots[128];
    std::uint8_t activeNotes[128] {};
    std::int16_t position[128];
    std::uint64_t activeCount = 0;
    std::uint32_t pressCounter[128] {};
    std::uint8_t velocity[128] {};
    std::uint8_t keyDown[128] {};
    KeyClickParameters params;
    double rate = 48000.0;
    std::uint64_t seed = 0;
    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 0.0f;
    float pressDecay = 0.0f;
    float releaseDecay = 0.0f;
    bool prepared = false;
};

} // namespace solmeaorgan
