#pragma once

// A minimal single-manual drawbar organ kept beside the full tonewheel engine: the 96-wheel bank and the drawbar
// foldback, nine drawbars with the tonewheel engine's gain law, one gate-and-ramp envelope per key, a time-stamped
// event queue, mono output and a few diagnostics. No contacts, click, percussion, character, scanner, amplifier or
// rotary cabinet, and no parameter store: drawbar positions are set directly.
//
// Threads: one thread at a time drives the core (queueing and rendering on the audio thread, prepare and reset while
// no render runs); diagnostics() may be read from any thread. Nothing allocates after construction.

#include "organ/OrganTypes.h"
#include "organ/tonewheel/TonewheelGenerator.h"

#include <atomic>
#include <cstdint>

namespace solmeaorgan
{

struct PrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    std::uint64_t seed = seedTag ("SOLMEAOR");
    float drawbarSmoothingMs = 18.0f;
    float attackMs = 0.7f;
    float releaseMs = 1.2f;
    float detuneCents = 0.0f;
    float outputGain = 0.11f;
};

struct SolmeaOrganCoreDiagnostics
{
    std::uint64_t renderedSamples = 0;
    std::uint64_t rejectedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t activeNotes = 0;
    std::uint32_t queuedEvents = 0;
    float outputPeak = 0.0f;
    float outputMean = 0.0f;
    float outputRms = 0.0f;
};

class SolmeaOrganCore
{
public:
    static constexpr int eventCapacity = 512;

    SolmeaOrganCore() noexcept;

    /** Refuses (unprepared) a rate outside 32000..384000, a maximum block outside 1..16384 or a non-finite output
        gain; the other times are clamped (a non-finite one takes its default). */
    bool prepare (const PrepareSpec& spec) noexcept;
    /** Silence; drawbar positions and gains stay. */
    void reset() noexcept;
    /** Writes the left channel (and the right one when set and different). False, with nothing written, when
        unprepared, for a null left pointer, for 0 samples or more than the prepared maximum. */
    bool render (const AudioBlockView& view) noexcept;

    bool queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept;
    bool queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept;
    /** A ready-made event; a note above 127 is refused and counted, so nothing out of range indexes the keys. */
    bool queueEvent (const NoteEvent& event) noexcept;

    void setDrawbarPosition (int drawbar, float position) noexcept;
    float targetDrawbarPosition (int drawbar) const noexcept;
    float currentDrawbarGain (int drawbar) const noexcept;
    std::uint32_t storedDrawbarPosition (int drawbar) const noexcept { return drawbar >= 0 && drawbar < 9 ? positions[drawbar] : 0u; }
    SolmeaOrganCoreDiagnostics diagnostics() const noexcept;
    const PrepareSpec& prepareSpec() const noexcept { return spec; }
    float noteEnvelope (int note) const noexcept { return notes[note & 127].envelope; }

    static FoldbackResult foldback (int drawbar, int note) noexcept { return HarmonicFoldback::map (drawbar, note); }
    double tonewheelFrequencyForMidi (int note) const noexcept { return bank.frequencyForMidi (note); }

    static std::uint32_t quantisePosition (float position) noexcept;
    static float dequantisePosition (std::uint32_t quantised) noexcept;
    static float gainForDrawbarPosition (float position) noexcept;
    static float smoothingCoefficient (double sampleRate, double ms) noexcept;
    static std::uint32_t floatBits (float f) noexcept { return solmeaorgan::floatBits (f); }
    static float bitsFloat (std::uint32_t u) noexcept { return solmeaorgan::bitsFloat (u); }

private:
    struct NoteState
    {
        float envelope = 0.0f;
        std::uint8_t velocity = 0;
        std::uint8_t gate = 0;
    };

    bool insertEvent (const NoteEvent& event) noexcept;
    bool refuse() noexcept;
    void applyEvent (const NoteEvent& event) noexcept;
    void activateNote (int note, int velocity) noexcept;
    void releaseNote (int note) noexcept;
    void releaseAllNotes() noexcept;
    void removeActiveNoteAt (int index) noexcept;
    void publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t samples, std::uint64_t nonFinite) noexcept;

    PrepareSpec spec;
    TonewheelBank bank;
    std::uint8_t foldbackMap[128][9] {};
    NoteState notes[128];
    std::uint8_t activeNotes[128] {};
    std::int16_t activePosition[128];
    std::uint64_t activeCount = 0;
    NoteEvent queue[eventCapacity];
    std::uint64_t queueLength = 0;
    std::uint64_t rejected = 0;
    std::uint32_t positions[9] {};
    float currentGain[9] {};
    float targetGain[9] {};
    float drawbarCoefficient = 1.0f, attackCoefficient = 1.0f, releaseCoefficient = 1.0f, outputGain = 0.11f;
    bool prepared = false;

    std::atomic<std::uint64_t> renderedCounter { 0 };
    std::atomic<std::uint64_t> nonFiniteCounter { 0 };
    std::atomic<std::uint64_t> publishedRejected { 0 };
    std::atomic<std::uint32_t> publishedActive { 0 }, publishedQueued { 0 };
    std::atomic<std::uint32_t> publishedPeak { 0 }, publishedMean { 0 }, publishedRms { 0 };
};

} // namespace solmeaorgan
