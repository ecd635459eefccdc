#pragma once

// Organ family 2, the pipe organ: three manuals that can each sound the same eleven ranks, with couplers between
// manuals, a swell shade per manual, a general crescendo, a tremulant per manual, four temperaments, a tuning
// reference and a small wind model that moves the pitch of sounding pipes. Every pipe is a band-limited wave-table
// oscillator with an attack/release gate, a bright onset that fades into the steady tone, a burst of band-passed
// chiff noise, wind-driven pitch drift, tremulant, an optional celeste partner and a fixed place in the stereo field.
//
// The control side (tables, registration, the per-sample control stage) is in PipeOrganRegistration.cpp; the voice
// side (queue, note slots, pipes, output) in PipeOrganVoices.cpp.
//
// Threads: single-threaded. The owning layer processor calls everything, setters included, on the audio thread, and
// prepare/reset only while its processing is suspended. Nothing allocates after construction; the engine is large
// (its wave tables alone are about 1 MB) and lives inside the heap-allocated layer processor.

#include <cstdint>

namespace solmeaorgan
{

/** 0, 1, 2. */
using PipeOrganManual = std::uint8_t;
/** 0 Principal, 1 Flute, 2 Gedackt, 3 Bourdon, 4 Octave, 5 Mixture, 6 Strings, 7 Reed, 8 Trumpet, 9 Choir, 10 Pedal. */
using PipeOrganRank = std::uint8_t;
/** 0..3; 0 is equal temperament. */
using PipeOrganTemperament = std::uint8_t;

constexpr int pipeManualCount = 3;
constexpr int pipeRankCount = 11;
constexpr int pipeMaxHarmonics = 12;
constexpr int pipeWaveLength = 1024;
/** A stored wave: its 1024 points with the last one repeated before them and the first three after, so the four
    points of an interpolation are always neighbours in memory. */
constexpr int pipeWaveStride = 1028;
/** Lanes of the per-sample sums of the pipe renderer: wide enough for any vector width it is built for. */
constexpr int pipeSumLanes = 8;

/** Per-manual tremulant rates that a non-finite rate falls back to. */
constexpr float defaultPipeTremulantRates[pipeManualCount] = { 5.9f, 5.5f, 4.8f };
constexpr float defaultPipeSwell[pipeManualCount] = { 1.0f, 0.86f, 1.0f };

struct PipeOrganPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 128;
    std::uint64_t seed = 0x504950454F524741ull;
    std::uint8_t quality = 1;
    PipeOrganTemperament temperament = 1;
    float tuningA = 440.0f;
    float engineTrim = 0.082f;
    float stereoWidth = 0.72f;
};

/** `right` null (or equal to `left`) renders the soft-limited mid signal into `left` alone. */
struct PipeOrganAudioBlockView
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

/** 0 note on, 1 note off, 2 all notes off of one manual. */
struct PipeOrganEvent
{
    std::uint8_t type = 0;
    std::uint8_t manual = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint32_t sampleOffset = 0;
};

struct PipeOrganDiagnostics
{
    std::uint64_t renderedSamples = 0;
    std::uint64_t rejectedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t liveSlots = 0;
    std::uint32_t peakSoundingPipes = 0;
    float outputPeak = 0.0f;
    float outputMean = 0.0f;
    float outputRms = 0.0f;
    float windPressure[pipeManualCount] = { 1.0f, 1.0f, 1.0f };
};

struct PipeRankDefinition
{
    float harmonics[pipeMaxHarmonics];
    std::int32_t semitoneOffset;
    float attackMs, releaseMs, transientDecayMs, brightness, chiffDecayMs, chiffLevel, windSensitivityCents,
          outputLevel, celesteCents, crescendoThreshold, crescendoLevel;
};

/** What one row of pipes needs to render one sample (internal: organ/pipe/PipeOrganRowJob.h). */
struct PipeOrganRowJob;

class PipeOrganEngine
{
public:
    static constexpr int eventCapacity = 1024;
    static constexpr int slotCount = pipeManualCount * 128;

    /** A read-only view of one pipe's state. It refers to the engine's pipe columns, so it follows the pipe as the
        engine renders. */
    struct PipeState
    {
        const float& phase;
        const float& celestePhase;
        const float& phaseIncrement;
        const float& celesteIncrement;
        const float& gate;
        const float& transient;
        const float& chiff;
        const float& windJitter;
        const float& windJitterTarget;
        const float& noiseLow;
        const float& noiseBand;
        const std::uint64_t& noiseState;
        const bool& sounding;
    };

    PipeOrganEngine() noexcept;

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
    PipeState pipeState (int manual, int key, int rank) const noexcept;

    /** Whether this processor runs the wide (AVX2) pipe renderer; the engine uses it when it can. */
    static bool wideRowsAvailable() noexcept;
    /** The longest stretch of samples the row renderer is handed at once. */
    static constexpr int windowLengthForRows = 16;
    /** For tests: render with the baseline renderer even where the wide one is available (or back). Message thread,
        while not rendering. */
    void useWideRows (bool wide) noexcept { wideRows = wide && wideRowsAvailable(); }
    bool usesWideRows() const noexcept { return wideRows; }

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
    /** 128 keys as two words: bit k of word k / 64. */
    using KeyBits = std::uint64_t[2];

    /** One row of 128 pipes per manual and rank (row = manual × 11 + rank), one column per pipe field: the pipes
        of a rank on a manual sit side by side, so one sample of a whole row is rendered a few keys at a time. */
    static constexpr int rowCount = pipeManualCount * pipeRankCount;

    /** Pipes are rendered in windows of up to 16 samples that end where the sample counter reaches a multiple of
        16: the pitch (the only way the wind pressure reaches a pipe) is recomputed exactly there. */
    static constexpr int windowLength = windowLengthForRows;

    /** The control values of one sample that do not depend on the pipes, computed ahead for a window. */
    struct ControlFrame
    {
        float effectiveLevel[pipeManualCount][pipeRankCount];
        std::uint16_t rankMask[pipeManualCount];
        float swell[pipeManualCount];
        float tremulant[pipeManualCount];
        float turbulence[pipeManualCount];
        bool levelsMoved, masksMoved;
    };

    struct alignas (64) PipeColumns
    {
        float phase[rowCount][128];
        float celestePhase[rowCount][128];
        float phaseIncrement[rowCount][128];
        float celesteIncrement[rowCount][128];
        float gate[rowCount][128];
        float transient[rowCount][128];
        float chiff[rowCount][128];
        float windJitter[rowCount][128];
        float windJitterTarget[rowCount][128];
        float noiseLow[rowCount][128];
        float noiseBand[rowCount][128];
        std::uint64_t noiseState[rowCount][128];
        bool sounding[rowCount][128];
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
    /** The per-sample control stage, in two parts: what does not depend on the pipes (computed ahead for a
        window), and the wind pressure, which follows what the pipes drew in the sample before. */
    void updateControls (std::uint64_t tick, ControlFrame& frame) noexcept;
    void updateWind (const ControlFrame& frame) noexcept;
    void updateGateBits() noexcept;

    // Voice side.
    bool insertEvent (const PipeOrganEvent& event) noexcept;
    void applyEvent (const PipeOrganEvent& event) noexcept;
    void activateNote (int manual, int note, int velocity) noexcept;
    void releaseNote (int manual, int note) noexcept;
    void releaseAllNotes (int manual) noexcept;
    void ensureCoupledDestinations (int manual, int note) noexcept;
    void removeActiveAt (int position) noexcept;
    void freeSlot (int slot) noexcept;
    void clearPipes() noexcept;
    void renderSegment (int length, const ControlFrame* frames) noexcept;
    void finishSample (int index, const ControlFrame& frame, float& left, float& right) noexcept;
    void walkSlots (const ControlFrame& frame, const float* gates, bool checkFrees, bool recordCelesteCounts) noexcept;
    void startPipe (int row, int manual, int note, int rank, std::uint32_t strikeCount) noexcept;
    void endPipesAt (int index) noexcept;
    static void renderRow (PipeOrganRowJob& job) noexcept;
    void processOutput (float& left, float& right) noexcept;
    void buildPipeWaveTables() noexcept;
    void publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t count, std::uint32_t peakPipes) noexcept;


    PipeOrganPrepareSpec spec;
    bool prepared = false;
    bool wideRows = false;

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
    // Where each pipe's wave (harmonics 1..its count) starts inside its rank's set of waves; -1 for a pipe with none.
    std::int32_t waveOffset[pipeRankCount][128] {};
    float celesteRatio[pipeRankCount] {};
    float plainWaves[pipeRankCount][pipeMaxHarmonics][pipeWaveStride] {};
    float brightWaves[pipeRankCount][pipeMaxHarmonics][pipeWaveStride] {};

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
    // The wind drawn by the sounding pipes, summed in slot order; it is summed again only when a term or the order
    // can have changed (a gate or level moving, a pipe starting or stopping, a slot added or freed).
    float demandSum[pipeManualCount] {};
    bool demandStale = true;

    // Keys and note slots.
    KeyBits keyBits[pipeManualCount] {};  // held keys
    KeyBits gateBits[pipeManualCount] {}; // keys whose slot is gated: held here or on a manual coupled into this one
    KeyBits liveBits[pipeManualCount] {}; // keys whose slot is in the live list
    std::uint32_t strikeCount[slotCount] {};
    std::uint16_t soundingMask[slotCount] {};
    std::uint16_t activeSlots[slotCount] {};
    std::int16_t slotPosition[slotCount];
    int activeCount = 0;
    // A slot may have to be freed: set by events, setters, pipes stopping and rank masks changing.
    bool slotsUnsettled = true;

    // Pipes.
    PipeColumns pipes;
    KeyBits soundingBits[rowCount] {};
    std::uint32_t soundingPipeCount = 0;
    // The window being rendered: its control frames, and per sample the pipes' sums, which gates moved, which
    // pipes fell silent, and the gates of the pipes that were not steady (the list walk sums the wind from them).
    ControlFrame frames[windowLength];
    alignas (32) float segmentLeft[windowLength][pipeSumLanes] {};
    alignas (32) float segmentRight[windowLength][pipeSumLanes] {};
    std::uint32_t gateMovedSamples = 0, endSamples = 0;
    KeyBits endedKeys[rowCount] {};
    KeyBits tracedKeys[rowCount] {};
    std::uint8_t endSample[rowCount][128] {};
    float gateTrace[windowLength][rowCount][128];
    // At quality 1 the celeste is dropped while 96 or more slots are live, and slots are freed as the list walk
    // reaches them: the celeste rank's rows keep both outputs of each pipe until the walk has decided.
    int celesteRank = -1;
    bool keepBothTones = false;
    float plainOutput[windowLength][pipeManualCount][128];
    float celesteOutput[windowLength][pipeManualCount][128];
    KeyBits celesteKeys[pipeManualCount] {};
    bool celesteHeardAtVisit[slotCount] {};

    // Queue, counters, output.
    PipeOrganEvent queue[eventCapacity];
    int queueCount = 0;
    std::uint64_t rejectedEvents = 0, renderedSamples = 0, nonFiniteSamples = 0, sampleTick = 0;
    float dcInput[2] {}, dcOutput[2] {};
    PipeOrganDiagnostics published;
};

} // namespace solmeaorgan
