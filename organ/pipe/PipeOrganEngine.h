#pragma once

// Organ family 2, the pipe organ: its enumerations, prepare rules, registration setters and event intake as the
// organ layer processor uses them. The voices (wave tables, wind, tremulant, chiff) are not built in this build
// yet: render writes silence. Everything the layer processor calls is here with its final signature, so the
// engine can be filled in without touching the processor.
//
// Threads: single-threaded; the owning layer processor calls it on the audio thread, or while processing is
// suspended.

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

struct PipeOrganAudioBlockView
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

class PipeOrganEngine
{
public:
    PipeOrganEngine() noexcept;

    static const char* rankName (PipeOrganRank rank) noexcept;
    /** The default registration: the rank levels a new organ starts with. */
    static float defaultRankLevel (PipeOrganManual manual, PipeOrganRank rank) noexcept;
    static bool validSpec (const PipeOrganPrepareSpec& spec) noexcept;

    bool prepare (const PipeOrganPrepareSpec& spec) noexcept;
    void reset() noexcept;
    bool render (const PipeOrganAudioBlockView& view) noexcept;

    bool queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept;
    bool queueNoteOff (PipeOrganManual manual, int note, unsigned sampleOffset) noexcept;
    bool queueAllNotesOff (PipeOrganManual manual, unsigned sampleOffset) noexcept;

    void setRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept;
    float targetRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept;
    void setCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept;
    bool couplerEnabled (PipeOrganManual from, PipeOrganManual to) const noexcept;
    void setSwell (PipeOrganManual manual, float swell) noexcept;
    float targetSwell (PipeOrganManual manual) const noexcept { return manual < pipeManualCount ? swell[manual] : 0.0f; }
    void setCrescendo (float crescendo) noexcept;
    float targetCrescendo() const noexcept { return crescendoLevel; }
    void setTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept;
    void setTemperament (PipeOrganTemperament temperament) noexcept;
    PipeOrganTemperament temperament() const noexcept { return spec.temperament; }
    void setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept;
    const PipeOrganPrepareSpec& prepareSpec() const noexcept { return spec; }

    /** Keys down on any manual (note slots that are live). */
    std::uint32_t activeDivisionVoiceCount() const noexcept { return heldCount; }
    std::uint64_t rejectedEvents() const noexcept { return rejected; }

private:
    bool accept (unsigned sampleOffset) noexcept;
    void setKey (int manual, int note, bool down) noexcept;

    PipeOrganPrepareSpec spec;
    float rankLevels[pipeManualCount][pipeRankCount] {};
    bool couplers[pipeManualCount][pipeManualCount] {};
    float swell[pipeManualCount] = { 1.0f, 0.86f, 1.0f };
    float crescendoLevel = 0.0f;
    bool tremulantEnabled[pipeManualCount] {};
    float tremulantDepth[pipeManualCount] = { 0.42f, 0.42f, 0.42f };
    float tremulantRate[pipeManualCount] = { 5.9f, 5.5f, 4.8f };
    float performanceAttackMs = 0.0f;
    float performanceReleaseMs = 0.0f;
    std::uint8_t keyDown[pipeManualCount][128] {};
    std::uint32_t heldCount = 0;
    std::uint32_t queued = 0;
    std::uint64_t rejected = 0;
    bool prepared = false;
};

} // namespace solmeaorgan
