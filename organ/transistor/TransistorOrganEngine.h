#pragma once

// Organ family 1, the transistor combo organ: a single (upper) manual of 128 keys played from one divider bank
// through eight tabs, each mixing square, pulse and ramp outputs of one or two footages per key; per-key contact
// envelopes with a noise click at key-on and key-off; a sine vibrato on the whole bank; a drive stage between two DC
// blockers; and an output stage that widens to stereo with an allpass and softens the top end. Three profiles
// voice the tabs differently.
//
// Threads: single-threaded; the owning layer processor calls every operation on the audio thread, or while its
// processing is suspended. Nothing allocates after construction: tables, lists and the event queue are fixed
// arrays inside the engine.

#include "organ/transistor/TransistorDividerBank.h"

#include <array>
#include <cstdint>

namespace solmeaorgan
{

/** 0..2 voicing set; values above 2 are ignored by setProfile and read as profile 0 where a profile is looked up. */
using TransistorOrganProfile = std::uint8_t;
/** 0..7: "Bass 16", "Principal 8", "Reed 8", "Flute 4", "String 4", "Bright 2", "Mixture", "Brilliance". */
using TransistorOrganTab = std::uint8_t;

constexpr int transistorTabCount = 8;

struct TransistorOrganPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 128;
    std::uint64_t seed = 0x434F4D424F4F5247ull;
    TransistorOrganProfile profile = 0;
    float outputTrim = 0.045f;
    float drive = 0.18f;
    float vibratoDepth = 0.22f;
    float stereoWidth = 0.55f;
    bool vibratoEnabled = false;
};

/** `right` null (or equal to `left`) renders one channel. */
struct TransistorAudioBlockView
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

/** 0 note on, 1 note off, 2 all notes off; only manual 0 plays. */
struct TransistorOrganEvent
{
    std::uint8_t type = 0;
    std::uint8_t manual = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint32_t sampleOffset = 0;
};

struct TransistorOrganDiagnostics
{
    std::uint64_t totalFrames = 0;
    std::uint64_t droppedEvents = 0;
    std::uint64_t nonFiniteFrames = 0;
    std::uint32_t activeNotes = 0;
    float peak = 0.0f;
    float mean = 0.0f;
    float rms = 0.0f;
};

/** One tab's voicing in a profile. */
struct TransistorTabVoicing
{
    float square, pulse, ramp, gain;
};

struct TransistorProfileRecord
{
    TransistorTabVoicing tabs[transistorTabCount];
    float defaultLevels[transistorTabCount];
    float toneCornerHz;
    float vibratoRateHz;
    float vibratoDepthCents;
    float outputScale;
    float allpassCoefficient;
};

struct TransistorRankDefinition
{
    int offsetA;
    float weightA;
    int offsetB;
    float weightB;
};

class TransistorOrganEngine
{
public:
    static constexpr int eventCapacity = 512;
    static constexpr int aggregationThreshold = 48;

    struct NoteState
    {
        float envelope = 0.0f;
        float transientAmplitude = 0.0f;
        float noiseLow = 0.0f;
        float noiseBand = 0.0f;
        std::uint64_t noiseState = 1;
        std::uint32_t triggerCount = 0;
        std::uint8_t velocity = 0;
        std::uint8_t held = 0;
    };

    TransistorOrganEngine() noexcept;

    static const char* tabName (TransistorOrganTab tab) noexcept;
    static const TransistorProfileRecord& profileRecord (TransistorOrganProfile profile) noexcept;
    static const TransistorRankDefinition& rankDefinition (TransistorOrganTab tab) noexcept;
    /** The default tab levels of a profile (profile 0 for values above 2). */
    static std::array<float, transistorTabCount> defaultTabLevels (TransistorOrganProfile profile) noexcept;
    static bool validSpec (const TransistorOrganPrepareSpec& spec) noexcept;

    bool prepare (const TransistorOrganPrepareSpec& spec) noexcept;
    void reset() noexcept;
    /** Writes (never adds) the block. False, with nothing written, when unprepared, for a block above the prepared
        maximum or a missing left pointer. An event queued beyond the block is dropped alone and counted. */
    bool render (const TransistorAudioBlockView& view) noexcept;

    bool queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept;
    bool queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept;
    /** A ready-made event; a note above 127 is refused and counted, so nothing out of range indexes the notes. */
    bool queueEvent (const TransistorOrganEvent& event) noexcept;

    void setProfile (TransistorOrganProfile profile, bool loadDefaults) noexcept;
    void setTabLevel (TransistorOrganTab tab, float level) noexcept;
    float targetTabLevel (TransistorOrganTab tab) const noexcept { return tab < transistorTabCount ? tabTarget[tab] : 0.0f; }
    float currentTabLevel (TransistorOrganTab tab) const noexcept { return tab < transistorTabCount ? tabCurrent[tab] : 0.0f; }
    void setVibratoEnabled (bool enabled) noexcept { spec.vibratoEnabled = enabled; }
    void setVibratoDepth (float depth) noexcept;
    void setDrive (float drive) noexcept;
    void setStereoWidth (float width) noexcept;
    void setOutputTrim (float trim) noexcept;
    /** Only when prepared: 0 or less (or non-finite) selects the contacts' own 0.38 ms / 1.45 ms. */
    void setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept;

    TransistorOrganProfile profile() const noexcept { return spec.profile; }
    bool vibratoEnabled() const noexcept { return spec.vibratoEnabled; }
    float vibratoDepth() const noexcept { return spec.vibratoDepth; }
    float drive() const noexcept { return spec.drive; }
    float stereoWidth() const noexcept { return spec.stereoWidth; }
    float outputTrim() const noexcept { return spec.outputTrim; }
    const TransistorOrganPrepareSpec& prepareSpec() const noexcept { return spec; }
    bool isPrepared() const noexcept { return prepared; }

    /** Notes sounding on the upper manual (held, or still fading after their key-off). */
    std::uint32_t activeUpperNoteCount() const noexcept { return static_cast<std::uint32_t> (activeCount); }
    TransistorOrganDiagnostics diagnostics() const noexcept { return published; }
    const NoteState& noteState (int note) const noexcept { return notes[note & 127]; }
    /** Divider note (24..119) of a tab component for a MIDI note, or -1 for an absent component. */
    int routeFor (int note, TransistorOrganTab tab, int component) const noexcept;
    const TransistorDividerBank& dividerBank() const noexcept { return bank; }

    static float smoothingCoefficient (double sampleRate, double ms) noexcept;
    static float onePoleCoefficient (double sampleRate, double hz) noexcept;
    static float envelopeDecayCoefficient (double sampleRate, double ms) noexcept;
    static std::uint64_t mixedHash (std::uint64_t x) noexcept { return TransistorDividerBank::mixedHash (x); }
    static float nextNoise (std::uint64_t& state) noexcept;
    static int foldToDividerRange (int note) noexcept;

private:
    bool insertEvent (const TransistorOrganEvent& event) noexcept;
    void applyEvent (const TransistorOrganEvent& event) noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void buildRankRoutes() noexcept;
    void computeCoefficients() noexcept;
    void refreshProfileCoefficients() noexcept;
    void rebuildActiveTapMask() noexcept;
    void removeActiveAt (int position) noexcept;
    float updateNote (NoteState& n, bool& finished) noexcept;
    float renderVoices() noexcept;
    float renderVoicesAggregated() noexcept;
    void computeTabMix() noexcept;

    TransistorOrganPrepareSpec spec;
    TransistorDividerBank bank;
    NoteState notes[128];
    std::int8_t routes[128][transistorTabCount][2];
    std::uint8_t tapTable[8][128] {};
    float bins[TransistorDividerBank::numTaps][8] {}; // per tap, the summed envelopes of the eight offsets
    std::uint8_t activeList[128] {};
    std::int16_t activePosition[128];
    int activeCount = 0;
    std::uint64_t activeMaskLow = 0;
    std::uint32_t activeMaskHigh = 0;
    TransistorOrganEvent queue[eventCapacity];
    int queueCount = 0;
    std::uint64_t droppedCount = 0;

    float tabTarget[transistorTabCount] {};
    float tabCurrent[transistorTabCount] {};
    // Per-sample tab mix: waveform weights times level and tab gain (0 for tabs below audibility).
    float mixSquare[transistorTabCount] {}, mixPulse[transistorTabCount] {}, mixRamp[transistorTabCount] {};
    bool tabAudible[transistorTabCount] {};

    float keyAttack = 1.0f, keyRelease = 1.0f, tabSmoothing = 1.0f;
    float clickLowpass = 1.0f, clickBand = 1.0f, clickDecayHeld = 0.0f, clickDecayReleased = 0.0f;
    float toneLeft = 1.0f, toneRight = 1.0f, dcPole = 0.99f, allpassK = 0.38f;
    double vibratoStepSin = 0.0, vibratoStepCos = 1.0;
    double vibratoSin = 0.0, vibratoCos = 1.0;
    std::uint32_t vibratoCounter = 0;

    float dc1In = 0.0f, dc1Out = 0.0f, dc2In = 0.0f, dc2Out = 0.0f, allpassState = 0.0f, lowLeft = 0.0f, lowRight = 0.0f;
    std::uint64_t totalFrames = 0, nonFiniteFrames = 0;
    TransistorOrganDiagnostics published;
    bool prepared = false;
};

} // namespace solmeaorgan
