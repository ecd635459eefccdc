#pragma once

// Organ family 3, the worship hybrid: a tonewheel organ with a bed of sustained worship textures under it and an
// auto-mix that listens to four context inputs (piano, pads, strings, master ceiling) and answers with six gains:
// it thins the organ's low-mid and mid bands, pulls down the worship layers or everything, and lifts the worship
// layers' auxiliary (send) output while piano, pads and strings are quiet. Every event reaches the tonewheel organ;
// note events reach the worship layers only for the manuals that the layer manual mask mirrors, merged into one
// keyboard with each manual's sustain pedal applied.
//
// The engine holds two complete engine states, A and B. Everything plays through the active state (always A); a
// second state can be prepared as a copy of the active configuration and kept in step with it.
//
// Threads: no locks, no atomics; the owning layer processor calls it from one thread at a time: render, the queue
// calls and the configuration on the audio thread, preparation and reset while its processing is suspended. Nothing
// allocates after construction (hence the 4096-frame limit per render: owners split longer blocks).

#include "organ/OrganTypes.h"
#include "organ/hybrid/AutoMixContext.h"
#include "organ/hybrid/AutoMixTypes.h"
#include "organ/hybrid/WorshipLayerEngine.h"
#include "organ/tonewheel/TonewheelOrganEngine.h"

#include <cstdint>

namespace solmeaorgan
{

/** 0, 1, 2; any other value is stored as 1. */
using WorshipHybridQuality = std::uint8_t;

struct WorshipHybridPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    std::uint64_t seed = seedTag ("HYBRIDOR");
    WorshipHybridQuality quality = 1;
};

/** Main right null or equal to main left is a mono main output; the auxiliary pair may be absent (null left), and
    its right null or equal to its left is a mono auxiliary output. */
struct WorshipHybridAudioBlock
{
    float* mainLeft = nullptr;
    float* mainRight = nullptr;
    float* auxiliaryLeft = nullptr;
    float* auxiliaryRight = nullptr;
    std::uint64_t numFrames = 0;
};

struct WorshipHybridDiagnostics
{
    std::uint64_t renderedFrames = 0;
    std::uint64_t droppedEvents = 0;
    std::uint64_t rejectedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t pendingEvents = 0;
    /** The sum of the tonewheel organ's three per-manual key counts: the layer's active note count. */
    std::uint32_t activeOrganKeys = 0;
    std::uint32_t heldWorshipVoices = 0;
    std::uint32_t releasingWorshipVoices = 0;
    float mainPeak = 0.0f;
    float auxiliaryPeak = 0.0f;
    float worshipIntensity = 0.35f;
    AutoMixGains gains;
    bool stateBReady = false;
};

class WorshipHybridEngine
{
public:
    static constexpr int eventCapacity = 1024;
    static constexpr int maximumRenderBlock = 4096;
    static constexpr std::uint64_t defaultSeed = seedTag ("HYBRIDOR");

    /** One output channel's contextual filters: low-passes at 180, 900 and 3200 Hz, and the DC blocker. */
    struct ContextFilterState
    {
        float low180 = 0.0f, low900 = 0.0f, low3200 = 0.0f, dcInput = 0.0f, dcOutput = 0.0f;
    };

    struct EngineState
    {
        TonewheelOrganEngine tonewheel;
        WorshipLayerEngine worshipLayer;
        AutoMixContext autoMix;
        ContextFilterState filters[2];
        bool prepared = false;
    };

    WorshipHybridEngine() noexcept;

    // Lifecycle ------------------------------------------------------------------------------------------------
    /** False (and unprepared) unless the rate is finite and 32000..192000 and the maximum block 1..4096, or when an
        inner engine refuses. */
    bool prepare (const WorshipHybridPrepareSpec& spec) noexcept;
    /** Silence, keeping the configuration (intensity, output gain, auto-mix, mask, inner engines' parameters). */
    void reset() noexcept;
    /** Writes the main pair and (when given) the auxiliary pair. False, with the outputs cleared, when unprepared,
        for a null main left, or for 0 frames or more than 4096 or the prepared maximum. */
    bool render (const WorshipHybridAudioBlock& block) noexcept;

    // Event intake (false counts one dropped event) ---------------------------------------------------------------
    bool queueNoteOn (Manual manual, int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueNoteOff (Manual manual, int note, std::uint32_t sampleOffset) noexcept;
    bool queueSustain (Manual manual, bool down, std::uint32_t sampleOffset) noexcept;
    bool queueAllNotesOff (Manual manual, std::uint32_t sampleOffset) noexcept;
    bool queueExpression (int value, std::uint32_t sampleOffset) noexcept;
    bool queueVolume (int value, std::uint32_t sampleOffset) noexcept;
    /** An all-notes-off for each manual; all three or none. */
    bool queueAllNotesOffAll (std::uint32_t sampleOffset) noexcept;
    /** A ready-made event; one whose manual or note is out of range is refused, so nothing out of range indexes
        the performance record. */
    bool queueEvent (const NoteEvent& event) noexcept;

    // Configuration ----------------------------------------------------------------------------------------------
    void setWorshipIntensity (float intensity) noexcept;
    float worshipIntensity() const noexcept { return intensity; }
    void setOutputGain (float gain) noexcept;
    float outputGain() const noexcept { return outputGainSetting; }
    void setAutoMixParameters (const AutoMixParameters& parameters) noexcept;
    const AutoMixParameters& autoMixParameters() const noexcept { return autoMixSettings; }
    void setAutoMixControlFrame (const AutoMixControlFrame& frame) noexcept;
    const AutoMixControlFrame& autoMixControlFrame() const noexcept { return controls; }
    /** Accepted only when at most 7, nothing is queued and no key of any manual is held or sustained. */
    bool setLayerManualMask (std::uint8_t mask) noexcept;
    std::uint8_t layerManualMask() const noexcept { return manualMask; }
    bool performanceIsIdle() const noexcept;

    TonewheelOrganEngine& tonewheel() noexcept { return active().tonewheel; }
    const TonewheelOrganEngine& tonewheel() const noexcept { return active().tonewheel; }
    WorshipLayerEngine& worshipLayer() noexcept { return active().worshipLayer; }
    const WorshipLayerEngine& worshipLayer() const noexcept { return active().worshipLayer; }
    AutoMixContext& autoMix() noexcept { return active().autoMix; }
    const AutoMixContext& autoMix() const noexcept { return active().autoMix; }

    // State B ----------------------------------------------------------------------------------------------------
    bool prepareStateB (std::uint64_t seed) noexcept;
    void cloneActiveConfigurationTo (EngineState& target) noexcept;
    bool stateBReady() const noexcept { return stateBIsReady; }
    TonewheelOrganEngine* stateBTonewheel() noexcept { return stateBIsReady ? &states[1].tonewheel : nullptr; }
    WorshipLayerEngine* stateBWorshipLayer() noexcept { return stateBIsReady ? &states[1].worshipLayer : nullptr; }
    AutoMixContext* stateBAutoMix() noexcept { return stateBIsReady ? &states[1].autoMix : nullptr; }
    void discardStateB() noexcept;

    // Reporting --------------------------------------------------------------------------------------------------
    WorshipHybridDiagnostics diagnostics() const noexcept { return published; }
    const WorshipHybridPrepareSpec& prepareSpec() const noexcept { return spec; }
    bool isPrepared() const noexcept { return prepared; }
    float currentOrganTrim() const noexcept { return trimCurrent; }

    static float organTrimForIntensity (float intensity) noexcept;
    static WorshipHybridQuality tonewheelQuality (WorshipHybridQuality q) noexcept { return q == 0 ? 0 : (q == 2 ? 2 : 1); }
    static WorshipHybridQuality worshipQuality (WorshipHybridQuality q) noexcept { return tonewheelQuality (q); }

private:
    struct ManualPerformance
    {
        bool held[128] {};
        bool sustained[128] {};
        bool pedalDown = false;
    };

    EngineState& active() noexcept { return states[activeIndex]; }
    const EngineState& active() const noexcept { return states[activeIndex]; }

    bool prepareState (EngineState& state, std::uint64_t seed) noexcept;
    void applyIntensityTo (EngineState& state, float value) noexcept;
    void clearPerformanceState() noexcept;
    bool insertEvent (const NoteEvent& event) noexcept;
    bool refuse() noexcept;
    bool layerMirrors (int manual) const noexcept { return ((manualMask >> manual) & 1u) != 0; }
    bool effectiveLayerHeld (int note) const noexcept;
    bool dispatchEvent (EngineState& state, const NoteEvent& event) noexcept;
    bool dispatchTonewheelEvent (TonewheelOrganEngine& organ, const NoteEvent& event) noexcept;
    bool dispatchWorshipEvent (WorshipLayerEngine& worship, const NoteEvent& event) noexcept;
    void carryEvents (std::size_t first, std::uint64_t frames) noexcept;
    void contextualOrganPass (EngineState& state, std::uint64_t frames, const AutoMixGains& gains) noexcept;
    void outputStage (EngineState& state, const WorshipHybridAudioBlock& block, const AutoMixGains& gains) noexcept;
    void clearOutput (const WorshipHybridAudioBlock& block) noexcept;
    void publishDiagnostics() noexcept;

    EngineState states[2];
    std::uint64_t activeIndex = 0;
    bool stateBIsReady = false;

    ManualPerformance performance[3];
    NoteEvent queue[eventCapacity];
    std::uint64_t queueCount = 0;

    float scratchMain[2][maximumRenderBlock];
    float scratchAux[2][maximumRenderBlock];

    float trimCurrent = 1.0f, trimTarget = 1.0f, trimCoefficient = 1.0f;
    float gainCurrent = 0.92f, gainTarget = 0.92f, gainCoefficient = 1.0f;

    WorshipHybridPrepareSpec spec;
    AutoMixParameters autoMixSettings;
    AutoMixControlFrame controls;
    float intensity = 0.35f;
    float outputGainSetting = 0.92f;
    float c180 = 1.0f, c900 = 1.0f, c3200 = 1.0f;
    float dcPole = 0.995f;
    std::uint8_t manualMask = 3;

    std::uint64_t renderedFrames = 0, droppedEvents = 0, rejectedEvents = 0, nonFiniteSamples = 0;
    float lastMainPeak = 0.0f, lastAuxPeak = 0.0f;
    AutoMixGains lastGains;
    WorshipHybridDiagnostics published;
    bool prepared = false;
};

} // namespace solmeaorgan
