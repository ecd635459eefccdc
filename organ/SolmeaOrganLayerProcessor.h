#pragma once

// The built-in organ as one source of a layer in the layer engine. One instance per organ layer; it embeds all four
// organ families at once (tonewheel, transistor, pipe, worship hybrid) and renders the active one into the layer's
// buffers. Around the engines it gives the layer engine what it needs: validated preparation with derived seeds, a
// suspension protocol so the message thread can change family, quality or state without ever waiting on the audio
// thread, a MIDI intake for three manuals with a bounded event queue, per-sample MIDI volume, expression and
// family trim ramps, protection against non-finite output, diagnostics, and the saved state.
//
// Threads:
// - audio thread: processBlock, and per block setParameterPlain / setChannelPerformanceEnvelopeSeconds;
// - message thread: construction, prepare, reset, selectFamilyWhileSuspended, suspension, state save and restore,
//   quality changes, diagnostics;
// - any thread: the parameter setters and the family setters (lock-free; they reach the engines at the start of
//   the next block through revision counters).
// Nothing here takes a lock. Structural operations refuse unless processing is suspended and no block is running;
// they never wait. processBlock guards itself against re-entry with an atomic exchange.

#include "organ/OrganParameters.h"
#include "organ/OrganTypes.h"
#include "organ/hybrid/AutoMixTypes.h"
#include "organ/hybrid/WorshipHybridEngine.h"
#include "organ/pipe/PipeOrganEngine.h"
#include "organ/tonewheel/TonewheelOrganEngine.h"
#include "organ/transistor/TransistorOrganEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

namespace solmeaorgan
{

/** A float kept as an atomic 32-bit pattern; any thread. A sequentially consistent store is an exchange. */
class AtomicFloat
{
public:
    explicit AtomicFloat (float v = 0.0f) noexcept : bits (floatBits (v)) {}

    float load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return bitsFloat (bits.load (order)); }

    void store (float v, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        if (order == std::memory_order_seq_cst)
            bits.exchange (floatBits (v));
        else
            bits.store (floatBits (v), order);
    }

private:
    std::atomic<std::uint32_t> bits;
};

struct SolmeaOrganLayerPrepareSpec
{
    double sampleRate = 48000.0;
    /** The largest block the host promises. Blocks of any length are rendered in sub-blocks of at most 4096. */
    std::uint64_t maximumBlock = 512;
    /** 0 is replaced by the default seed. */
    std::uint64_t seed = seedTag ("LAYERORG");
    SolmeaOrganLayerQuality quality = 1;
    SolmeaOrganFamily family = SolmeaOrganFamily::tonewheel;
    float transistorEngineTrim = 0.045f;
    float pipeEngineTrim = 0.082f;
    float pipeTuningA = 440.0f;
    float pipeStereoWidth = 0.72f;
};

struct SolmeaOrganLayerDiagnostics
{
    std::uint64_t renderedSamples = 0;
    std::uint64_t midiEvents = 0;
    std::uint64_t queueOverflows = 0;
    std::uint64_t rejectedEvents = 0;
    std::uint64_t ignoredChannelEvents = 0;
    std::uint64_t unsupportedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t queuedEvents = 0;
    std::uint32_t activeVoices = 0;
    float outputPeak = 0.0f;
    float midiVolume = 1.0f;
    float midiExpression = 1.0f;
    float familyTrim = 1.0f;
    SolmeaOrganFamily family = SolmeaOrganFamily::tonewheel;
    bool prepared = false;
    bool processingSuspended = true;
};

class alignas (64) SolmeaOrganLayerProcessor
{
public:
    enum class AdapterEventType : std::uint8_t
    {
        noteOn = 0, noteOff = 1, sustain = 2, allNotesOff = 3, allSoundOff = 4,
        volume = 5, expression = 6, resetControllers = 7, pitchBend = 8
    };

    struct AdapterEvent
    {
        AdapterEventType type = AdapterEventType::noteOn;
        Manual manual = Manual::upper;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
        std::uint32_t sampleOffset = 0;
    };

    static constexpr int eventCapacity = 1024;
    static constexpr int gainEventCapacity = 1024;
    static constexpr int subBlockLimit = 4096;
    static constexpr std::uint64_t defaultSeed = seedTag ("LAYERORG");

    SolmeaOrganLayerProcessor();
    ~SolmeaOrganLayerProcessor();

    //==============================================================================================================
    // Lifecycle (message thread)

    /** Validates the prepare settings as a whole and prepares all four engines. Refused while a block runs or for
        invalid settings (nothing changes). A successful prepare leaves the organ running; an engine failure leaves it
        suspended and unprepared. */
    bool prepare (const SolmeaOrganLayerPrepareSpec& spec);

    /** Silence, keeping every setting. Only while prepared, suspended and no block runs. */
    bool reset();

    /** Switches the active family (0..3); only while prepared, suspended and no block runs. */
    bool selectFamilyWhileSuspended (SolmeaOrganFamily family);

    /** Every setting of the sound back to what a new organ has: the catalogue parameters, the pending family
        configuration (transistor, pipe, auto-mix) and the family trims. The active family, the prepared quality and
        the MIDI volume and expression stay. Only while suspended and no block runs (prepared or not); the engines
        take the values at the next block through the revision counters. */
    bool restoreDefaultSettings();

    void setProcessingSuspended (bool shouldBeSuspended) noexcept { processingSuspended.store (shouldBeSuspended); }
    bool isProcessingSuspended() const noexcept { return processingSuspended.load(); }
    bool isInsideProcessBlock() const noexcept { return insideProcessBlock.load(); }
    /** True exactly when processing is suspended and no block is being rendered. */
    bool stateOperationAllowed() const noexcept { return isProcessingSuspended() && ! isInsideProcessBlock(); }

    /** Message thread. */
    const SolmeaOrganLayerPrepareSpec& prepareSpec() const noexcept { return spec; }
    /** Any thread; a stored value above 3 reads as 0. */
    SolmeaOrganFamily activeFamily() const noexcept;
    /** Any thread; counters change when a block completes. */
    SolmeaOrganLayerDiagnostics diagnostics() const noexcept;
    /** The active family's sounding notes, computed now: the rendering thread, or while suspended. */
    int activeNoteCount() const noexcept;

    /** The embedded engines: touched by the audio thread while processing runs, by the message thread only while
        suspended. */
    TonewheelOrganEngine& tonewheelEngine() noexcept { return tonewheel; }
    TransistorOrganEngine& transistorEngine() noexcept { return transistor; }
    PipeOrganEngine& pipeEngine() noexcept { return pipe; }
    WorshipHybridEngine& worshipHybridEngine() noexcept { return hybrid; }

    /** Any thread. */
    OrganParameterStore& parameters() noexcept { return store; }
    const OrganParameterStore& parameters() const noexcept { return store; }

    //==============================================================================================================
    // Audio thread

    /** Renders the active family over the buffer's length (in sub-blocks of at most 4096 samples) with the MIDI at
        its positions; channels 1..3 play the upper, lower and pedal manuals. Output goes to channels 0 and 1 and
        further channels are cleared; the auxiliary buffer carries the worship hybrid's send and is cleared for the
        other families. False, with both buffers cleared, when not prepared, suspended, re-entered, for an empty
        buffer or an auxiliary buffer that is the main one or shorter. */
    bool processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, juce::AudioBuffer<float>* auxiliary) noexcept;

    //==============================================================================================================
    // Parameters and family settings (any thread)

    void setParameterPlain (OrganParameterId id, float plain) noexcept;
    void setParameterNormalised (OrganParameterId id, float normalised) noexcept;
    /** Maps the layer's channel envelope onto the two performance rows; the defaults 0.003 s and 0.55 s (and
        non-finite values) store 0, which leaves every family on its own envelope. */
    void setChannelPerformanceEnvelopeSeconds (float attackSeconds, float releaseSeconds) noexcept;

    void setFamilyOutputTrim (SolmeaOrganFamily family, float trim) noexcept;
    float familyOutputTrim (SolmeaOrganFamily family) const noexcept;

    void setTransistorProfile (TransistorOrganProfile profile) noexcept;
    void setTransistorTabLevel (TransistorOrganTab tab, float level) noexcept;
    void setTransistorVibrato (bool enabled, float depth) noexcept;
    void setTransistorDrive (float drive) noexcept;
    void setTransistorStereoWidth (float width) noexcept;
    void setPipeRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept;
    void setPipeCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept;
    void setPipeSwell (PipeOrganManual manual, float swell) noexcept;
    void setPipeCrescendo (float crescendo) noexcept;
    void setPipeTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept;
    void setPipeTemperament (PipeOrganTemperament temperament) noexcept;
    void setHybridAutoMixParameters (const AutoMixParameters& parameters) noexcept;
    void setHybridAutoMixControlFrame (const AutoMixControlFrame& frame) noexcept;

    AutoMixParameters atomicAutoMixParameters() const noexcept;
    AutoMixControlFrame atomicAutoMixControls() const noexcept;
    /** Moves with every direct setter call except setFamilyOutputTrim. */
    std::uint32_t configurationRevision() const noexcept { return configRevision.load(); }

    //==============================================================================================================
    // Saved state (message thread)

    /** The state tree "SolmeaOrganLayerState" (schema 2). Reads only atomics and message-thread data, so it may be
        taken while processing runs: saving never needs to suspend the organ. */
    juce::ValueTree createState() const;
    /** Only while suspended and no block runs. A tree from a newer version (a schema above 2, or more parameters
        than this organ knows) is refused and kept, and written back unchanged by the next save. */
    bool restoreState (const juce::ValueTree& tree);
    /** Writes the state as a binary value-tree stream (or a kept newer state, unchanged). May run while processing
        runs. */
    void getStateInformation (juce::MemoryBlock& destination) const;
    /** Reads outside bytes with bounded size, depth and counts; false for empty, corrupt or refused data. */
    bool setStateInformation (const void* data, std::size_t size);

    /** True while the organ holds a state written by a newer version, which the next save writes back unchanged. */
    bool holdsNewerState() const noexcept { return keptNewerState.getSize() > 0; }
    /** Forgets a kept newer state: call when the layer gets other content or is loaded without a state. */
    void releaseNewerState() { keptNewerState.reset(); }

    /** Re-prepares the organ at another quality (clamped to 0..2) while suspended. On failure the previous quality
        is put back, the organ is left suspended and `error` holds the reason for the user. */
    bool changeQuality (int quality, juce::String& error);

    static bool validSpec (const SolmeaOrganLayerPrepareSpec& spec) noexcept;

private:
    struct GainEvent
    {
        AdapterEventType type = AdapterEventType::volume;
        float value = 0.0f;
        std::uint32_t sampleOffset = 0;
    };

    struct ExternalSustain
    {
        std::uint8_t keyDown[128] {};
        std::uint8_t heldBySustain[128] {};
        bool pedalDown = false;
    };

    /** prepare's work; with `resumeWhenDone` false the organ stays suspended throughout, so no block can run
        between the re-preparation and what its caller does next (a state restore). */
    bool prepareEngines (const SolmeaOrganLayerPrepareSpec& spec, bool resumeWhenDone);

    // Family settings ----------------------------------------------------------------------------------------------
    void initialiseAtomicDefaults() noexcept;
    void applyPendingConfiguration (SolmeaOrganFamily family) noexcept;
    void applyOrganParameters (SolmeaOrganFamily family, const OrganParameterSnapshot& snapshot) noexcept;
    void applyTransistorConfiguration() noexcept;
    void applyPipeConfiguration() noexcept;
    void applyHybridConfiguration (const OrganParameterSnapshot& snapshot) noexcept;

    // Intake and dispatch -----------------------------------------------------------------------------------------
    void collectMidi (const juce::MidiBuffer& midi) noexcept;
    bool queueAdapterEvent (const AdapterEvent& event) noexcept;
    void dispatchCurrentBlockEvents (std::size_t subBlockLength) noexcept;
    void carryAdapterEvents (std::size_t first, std::size_t subBlockLength) noexcept;
    bool dispatchEvent (const AdapterEvent& event) noexcept;
    bool appendGainEvent (const AdapterEvent& event) noexcept;
    bool dispatchTonewheelEvent (const AdapterEvent& event) noexcept;
    bool dispatchTransistorEvent (const AdapterEvent& event) noexcept;
    bool dispatchPipeEvent (const AdapterEvent& event) noexcept;
    bool dispatchHybridEvent (const AdapterEvent& event) noexcept;
    bool dispatchExternalSustainNoteOn (const AdapterEvent& event) noexcept;
    bool dispatchExternalSustainNoteOff (const AdapterEvent& event) noexcept;
    bool dispatchExternalSustain (const AdapterEvent& event) noexcept;
    bool dispatchExternalAllNotesOff (const AdapterEvent& event) noexcept;
    bool queueActiveNoteOn (Manual manual, int note, int velocity, std::uint32_t offset) noexcept;
    bool queueActiveNoteOff (Manual manual, int note, std::uint32_t offset) noexcept;
    bool queueActiveAllNotesOff (Manual manual, std::uint32_t offset) noexcept;
    bool activeFamilySupportsManual (Manual manual) const noexcept;
    void clearIntake() noexcept;

    // Rendering --------------------------------------------------------------------------------------------------
    bool renderActiveFamily (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* auxiliary, int start, int length) noexcept;
    void applyControllerGain (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* auxiliary, int start, int length) noexcept;
    void publishDiagnostics (const juce::AudioBuffer<float>& buffer) noexcept;
    void resetEngines() noexcept;
    void zeroCounters() noexcept;
    void startGainsFromMidi() noexcept;

    // State -----------------------------------------------------------------------------------------------------
    bool restoreStateFrom (const juce::ValueTree& tree, const void* originalBytes, std::size_t originalSize);
    bool restoreGeneralState (const juce::ValueTree& tree, int schema, SolmeaOrganLayerPrepareSpec& working, SolmeaOrganFamily& family);
    void restoreTransistorState (const juce::ValueTree& child) noexcept;
    void restorePipeState (const juce::ValueTree& child) noexcept;
    void restoreHybridState (const juce::ValueTree& child) noexcept;
    void addGeneralState (juce::ValueTree& tree) const;
    void addTransistorState (juce::ValueTree& tree) const;
    void addPipeState (juce::ValueTree& tree) const;
    void addHybridState (juce::ValueTree& tree) const;

    //==============================================================================================================
    TonewheelOrganEngine tonewheel;
    TransistorOrganEngine transistor;
    PipeOrganEngine pipe;
    WorshipHybridEngine hybrid;
    OrganParameterStore store;

    // Pending family configuration: written by the direct setters from any thread, applied on the audio thread.
    AtomicFloat familyOutputTrims[4];
    std::atomic<std::uint32_t> transistorProfile { 0 };
    AtomicFloat transistorTabLevels[transistorTabCount];
    std::atomic<std::uint32_t> transistorVibratoEnabled { 0 };
    AtomicFloat transistorVibratoDepth, transistorDrive, transistorStereoWidth;
    AtomicFloat pipeRankLevels[pipeManualCount][pipeRankCount];
    std::atomic<std::uint32_t> pipeCouplers[pipeManualCount][pipeManualCount];
    AtomicFloat pipeSwell[pipeManualCount];
    AtomicFloat pipeCrescendo;
    std::atomic<std::uint32_t> pipeTremulantEnabled[pipeManualCount];
    AtomicFloat pipeTremulantDepth[pipeManualCount];
    AtomicFloat pipeTremulantRate[pipeManualCount];
    std::atomic<std::uint32_t> pipeTemperament { 1 };
    std::atomic<std::uint32_t> autoMixEnabled { 1 };
    AtomicFloat autoMixValues[11];
    std::atomic<std::uint32_t> autoMixSidechainMask { 15 };
    AtomicFloat autoMixControls[4];

    // Intake (audio thread; cleared while suspended).
    ExternalSustain externalSustain[3];
    AdapterEvent eventQueue[eventCapacity];
    std::size_t eventCount = 0;
    GainEvent gainQueue[gainEventCapacity];
    std::size_t gainCount = 0;

    AtomicFloat midiVolume { 1.0f };
    AtomicFloat midiExpression { 1.0f };

    float volumeGain = 1.0f, volumeTarget = 1.0f, expressionGain = 1.0f, expressionTarget = 1.0f, trimGain = 1.0f;
    float gainCoefficient = 1.0f, trimCoefficient = 1.0f;

    std::uint32_t appliedParameterRevision[4] {};
    std::uint32_t appliedConfigurationRevision[4] {};
    std::atomic<std::uint32_t> configRevision { 0 };

    SolmeaOrganLayerPrepareSpec spec;

    std::atomic<std::uint32_t> activeFamilyIndex { 0 };
    std::atomic<bool> processingSuspended { true };
    std::atomic<bool> insideProcessBlock { false };
    std::atomic<bool> prepared { false };

    // Live counters (audio thread, or message thread while suspended) and their published copies.
    std::uint64_t renderedSamples = 0, midiEvents = 0, queueOverflows = 0, rejectedEvents = 0,
                  ignoredChannelEvents = 0, unsupportedEvents = 0, nonFiniteSamples = 0;
    std::atomic<std::uint64_t> publishedCounters[7];
    std::atomic<std::uint32_t> publishedQueuedEvents { 0 };
    std::atomic<std::uint32_t> publishedActiveVoices { 0 };
    AtomicFloat publishedPeak { 0.0f };

    // A state from a newer version, kept to be written back unchanged (message thread).
    juce::MemoryBlock keptNewerState;

    JUCE_DECLARE_NON_COPYABLE (SolmeaOrganLayerProcessor)
};

} // namespace solmeaorgan
