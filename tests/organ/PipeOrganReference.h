#pragma once

// The pipe organ as first written: every live pipe rendered on its own, sample by sample, in the order of the slot
// list, with its state in one record per pipe. Kept only for the tests, which check that the engine in organ/pipe
// renders the same pipes (bit for bit) and the same output (up to the order of the final sums).
//
// The plain types (spec, block view, event, diagnostics, rank definition) are the engine's own.

#include "organ/pipe/PipeOrganEngine.h"

#include <cstdint>

namespace solmeaorgan::reference
{

class PipeOrganReferenceEngine
{
public:
    static constexpr int eventCapacity = 1024;
    static constexpr int slotCount = pipeManualCount * 128;

    struct PipeState
    {
        float phase = 0.0f, celestePhase = 0.0f;
        float phaseIncrement = 0.0f, celesteIncrement = 0.0f;
        float gate = 0.0f, transient = 0.0f, chiff = 0.0f;
        float windJitter = 0.0f, windJitterTarget = 0.0f;
        float noiseLow = 0.0f, noiseBand = 0.0f;
        std::uint64_t noiseState = 1;
        bool sounding = false;
    };

    PipeOrganReferenceEngine() noexcept;

    static const char* rankName (PipeOrganRank rank) noexcept;
    static const PipeRankDefinition& rankDefinition (PipeOrganRank rank) noexcept;
    static float temperamentCents (PipeOrganTemperament temperament, int pitchClass) noexcept;
    /** The default registration: the rank levels a new organ starts with. */
    static float defaultRankLevel (PipeOrganManual manual, PipeOrganRank rank) noexcept;
    static bool validSpec (const PipeOrganPrepareSpec& spec) noexcept;

    // Lifecycle ------------------------------------------------------------------------------------------------
    /** False, with the engine exactly as it was, for a refused spec. Replaces registration, couplers and tremulants
        with the defaults (a performance envelope override survives) and resets. */
    bool prepare (const PipeOrganPrepareSpec& spec) noexcept;
    void reset() noexcept;
    /** Writes (never adds) the block. False, with nothing written, when unprepared, for a block above the prepared
        maximum or a missing left pointer. An event queued beyond the block is dropped alone and counted. */
    bool render (const PipeOrganAudioBlockView& view) noexcept;

    // Events ---------------------------------------------------------------------------------------------------
    bool queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept;
    bool queueNoteOff (PipeOrganManual manual, int note, unsigned sampleOffset) noexcept;
    bool queueAllNotesOff (PipeOrganManual manual, unsigned sampleOffset) noexcept;
    /** A ready-made event; one whose type, manual or note is out of range is refused and counted. */
    bool queueEvent (const PipeOrganEvent& event) noexcept;

    // Registration ---------------------------------------------------------------------------------------------
    void setRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept;
    float targetRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept;
    float currentRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept;
    /** Plain indices 0..2 and 0..10, kept in range by the caller. */
    float effectiveRankLevel (int manual, int rank) const noexcept { return effectiveLevel[manual][rank]; }
    void setCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept;
    bool couplerEnabled (PipeOrganManual from, PipeOrganManual to) const noexcept;
    void setSwell (PipeOrganManual manual, float swell) noexcept;
    float targetSwell (PipeOrganManual manual) const noexcept { return manual < pipeManualCount ? swellTarget[manual] : 0.0f; }
    void setCrescendo (float crescendo) noexcept;
    float targetCrescendo() const noexcept { return crescendoTarget; }
    void setTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept;
    /** The current tremulant sine of a manual (plain index 0..2, kept in range by the caller). */
    float tremulantValue (int manual) const noexcept { return tremulantSine[manual]; }
    float tremulantRate (PipeOrganManual manual) const noexcept { return manual < pipeManualCount ? tremRate[manual] : 0.0f; }
    void setTemperament (PipeOrganTemperament temperament) noexcept;
    PipeOrganTemperament temperament() const noexcept { return spec.temperament; }
    /** 0 (or non-finite) returns a time to the ranks' own; others are limited to 0.02..2000 and 0.02..12000 ms. */
    void setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept;
    float performanceAttackMilliseconds() const noexcept { return performanceAttackMs; }
    float performanceReleaseMilliseconds() const noexcept { return performanceReleaseMs; }

    // Inspection -----------------------------------------------------------------------------------------------
    /** Live note slots (not pipes). */
    std::uint32_t activeDivisionVoiceCount() const noexcept { return static_cast<std::uint32_t> (activeCount); }
    PipeOrganDiagnostics diagnostics() const noexcept { return published; }
    const PipeOrganPrepareSpec& prepareSpec() const noexcept { return spec; }
    bool isPrepared() const noexcept { return prepared; }
    int maximumHarmonics() const noexcept { return maxHarmonics; }
    float pipeFrequency (int rank, int key) const noexcept;
    int harmonicCount (int rank, int key) const noexcept;
    bool slotIsLive (int manual, int key) const noexcept;
    const PipeState& pipeState (int manual, int key, int rank) const noexcept;

    // Helpers --------------------------------------------------------------------------------------------------
    static float clampUnit (float x) noexcept;
    static float smoothstep (float x) noexcept;
    static int manualIndex (PipeOrganManual m) noexcept { return m; }
    static int rankIndex (PipeOrganRank r) noexcept { return r; }
    static float smoothingCoefficient (double sampleRate, double ms) noexcept;
    static float lowpassCoefficient (double sampleRate, double hz) noexcept;
    static float envelopeDecayCoefficient (double sampleRate, double ms) noexcept;
    static std::uint64_t mixedHash (std::uint64_t x) noexcept;
    static double unitFromHash (std::uint64_t h) noexcept;
    static float nextNoise (std::uint64_t& state) noexcept;
    static float centsRatio (float cents) noexcept;

private:
    struct NoteSlot
    {
        PipeState pipes[pipeRankCount];
        std::uint32_t strikeCount = 0;
        std::uint16_t soundingMask = 0;
    };

    // Control side.
    bool desiredGate (int manual, int key) const noexcept;
    void ensureActive (int manual, int key) noexcept;
    void activateGatedSlots (int manual) noexcept;
    void refreshTargetAudibility() noexcept;
    void rebuildFrequencies() noexcept;
    void rebuildHarmonicCounts() noexcept;
    void rebuildPanGains() noexcept;
    void refreshQualityAndRankCoefficients() noexcept;
    void buildSineTable() noexcept;
    void loadDefaultRegistration() noexcept;
    void updateControlsAndWindLfos() noexcept;

    // Voice side.
    bool insertEvent (const PipeOrganEvent& event) noexcept;
    void applyEvent (const PipeOrganEvent& event) noexcept;
    void activateNote (int manual, int note, int velocity) noexcept;
    void releaseNote (int manual, int note) noexcept;
    void releaseAllNotes (int manual) noexcept;
    void ensureCoupledDestinations (int manual, int note) noexcept;
    void removeActiveAt (int position) noexcept;
    void freeSlot (int slot) noexcept;
    /** One sample of every live pipe. The walk is made once for each quality with the quality fixed: its tests
        leave the per-pipe path, which is where the tests' time goes. */
    void renderVoices (float& left, float& right, std::uint32_t& soundingPipes) noexcept;
    template <int Quality>
    void renderVoicesAt (float& left, float& right, std::uint32_t& soundingPipes) noexcept;
    void startPipe (PipeState& pipe, int manual, int note, int rank, std::uint32_t strikeCount) noexcept;
    template <int Quality>
    float renderPipe (PipeState& pipe, int manual, int note, int rank, float level, bool gate, float tremulant) noexcept;
    void processOutput (float& left, float& right) noexcept;
    void buildPipeWaveTables() noexcept;
    void publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t count, std::uint32_t peakPipes) noexcept;

    PipeOrganPrepareSpec spec;
    bool prepared = false;

    // Tables.
    const PipeRankDefinition* ranks = nullptr; // the rank table, reached without a call on the per-pipe path
    float sine[8192] {};
    float frequency[pipeRankCount][128] {};
    std::uint8_t harmonicCounts[pipeRankCount][128] {};
    float panLeft[pipeManualCount][pipeRankCount][128] {};
    float panRight[pipeManualCount][pipeRankCount][128] {};
    float normalisation[pipeRankCount] {};
    float attackCoefficient[pipeRankCount] {};
    float releaseCoefficient[pipeRankCount] {};
    float transientDecay[pipeRankCount] {};
    float chiffDecay[pipeRankCount] {};
    int maxHarmonics = 8;
    float plainWaves[pipeRankCount][pipeMaxHarmonics][pipeWaveLength] {};
    float brightWaves[pipeRankCount][pipeMaxHarmonics][pipeWaveLength] {};

    float rankLevelCoefficient = 1.0f, swellCoefficient = 1.0f, crescendoCoefficient = 1.0f;
    float windPressureCoefficient = 1.0f, windTurbulenceCoefficient = 1.0f, windJitterCoefficient = 1.0f;
    float chiffLowCoefficient = 1.0f, chiffBandCoefficient = 1.0f, dcPole = 0.99f;

    // Registration.
    float targetLevel[pipeManualCount][pipeRankCount] {};
    float currentLevel[pipeManualCount][pipeRankCount] {};
    float effectiveLevel[pipeManualCount][pipeRankCount] {};
    std::uint16_t activeRankMask[pipeManualCount] {};
    // A manual whose registration or crescendo targets will make some rank audible: its held keys keep their slots
    // while the levels glide in.
    bool targetAudible[pipeManualCount] {};
    bool coupler[pipeManualCount][pipeManualCount] {};
    float swellTarget[pipeManualCount] {}, swellCurrent[pipeManualCount] {};
    float crescendoTarget = 0.0f, crescendoCurrent = 0.0f;
    float tremPhase[pipeManualCount] {};
    float tremDepth[pipeManualCount] = { 0.42f, 0.42f, 0.42f };
    float tremRate[pipeManualCount] = { 5.8f, 5.8f, 5.8f };
    bool tremEnabled[pipeManualCount] {};
    float tremulantSine[pipeManualCount] {};
    float performanceAttackMs = 0.0f, performanceReleaseMs = 0.0f;
    float pressure[pipeManualCount] {}, turbulence[pipeManualCount] {}, turbulenceHold[pipeManualCount] {};
    std::uint64_t windNoise[pipeManualCount] = { 1, 1, 1 };
    float windDemand[pipeManualCount] {};

    // Keys and note slots.
    bool keyDown[pipeManualCount][128] {};
    NoteSlot slots[slotCount];
    std::uint16_t activeSlots[slotCount] {};
    std::int16_t slotPosition[slotCount];
    int activeCount = 0;

    // Queue, counters, output.
    PipeOrganEvent queue[eventCapacity];
    int queueCount = 0;
    std::uint64_t rejectedEvents = 0, renderedSamples = 0, nonFiniteSamples = 0, sampleTick = 0;
    float dcInput[2] {}, dcOutput[2] {};
    PipeOrganDiagnostics published;
};

} // namespace solmeaorgan::reference
