#pragma once

#include "engine/realtime/BelvarionVoiceRenderWorker.h"
#include "engine/realtime/LayerSources.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>

class VedizurProcessor;

namespace belvarion::nord
{
class NordLayerInstance;
}

namespace belvarion::engine
{

/** The engine's Nord stage: the program's master clock, the lanes that spread the Nord piano and synth layers over
    the audio thread and up to three render workers, and the Nord organ layers.

    Design aims:
    - Nothing on the audio thread or a lane allocates, locks, logs or waits without a bound. A lane hands its
      jobs out one at a time through an atomic cursor: the audio thread, when it joins, takes every job the worker
      has not begun and renders it itself, and waits only for the one job the worker is inside.
    - A job (a layer, or layers that share a voice budget) runs whole on one thread, so peers never meet across
      threads; every per-layer item a lane touches belongs to that layer alone.
    - The clock, lane records, keyboard-hold sets, pedal words and organ render states live here; the words the
      message thread publishes (session, clock, organ settings) live on the engine and are read once per use. */
class NordLayerStage final : public NordEngineStage
{
public:
    static constexpr int numLayers = 14;
    static constexpr int maxRestarts = 8;
    static constexpr int workerLanes = 3;

    /** Message thread. Starts no thread. */
    explicit NordLayerStage (VedizurProcessor& engine);
    /** Message thread. Stops the lanes once idle. */
    ~NordLayerStage() override;

    // NordEngineStage: each member's thread is the interface's.
    int startLanes (int lanes, double sampleRate, int blockSizeHint) override;
    void stopLanes() override;
    void prepareLayers (double sampleRate, int blockSizeHint, int scratchLength) override;
    void clearLayer (int layer) override;
    void advanceMasterClock (int numSamples) noexcept override;
    void dispatch (int numSamples) noexcept override;
    bool isInLane (int layer) const noexcept override;
    void processLayer (int layer, int numSamples) noexcept override;
    void finish() noexcept override;
    bool renderOrganLayer (int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                           int numSamples) noexcept override;
    void allNotesOff (int layer) noexcept override;
    NordLayerLevel layerLevel (int layer) const noexcept override;
    void effectClock (int layer, double& beatAtBlockStart, double& beatsPerSample) const noexcept override;
    float levelToLinearGain (float level) const noexcept override;

    /** The record of one lane for one block: its layers in job order, where each job starts, and the cursor by
        which the lane's worker and the audio thread claim jobs. Written by the audio thread before publication;
        `nextJob` is shared. */
    struct NordLane
    {
        NordLayerStage* stage = nullptr;
        int numSamples = 0;
        int layerCount = 0;
        std::array<int, numLayers> layers {};
        int jobCount = 0;
        std::array<int, numLayers + 1> jobStart {};
        std::atomic<int> nextJob { 0 };

        /** Whichever thread runs it (worker or audio thread): renders every job it can still claim. */
        void operator()() noexcept;
    };

    /** Audio thread. An upper bound of the voices the layer may start in this block, −1 when the block carries a
        controller that resets or silences the layer's voices. */
    int nordLayerVoiceStartBound (int layer, const nord::NordLayerInstance& instance, int numSamples) const noexcept;

    /** Audio thread (or while nothing renders): the block's clock values. */
    double beatAtBlockStart() const noexcept { return nordClockBeatAtBlockStart; }
    double beatAtBlockEnd() const noexcept { return nordClockBeatAtBlockEnd; }
    double beatsPerSample() const noexcept { return nordClockBeatsPerSample; }
    int restartCount() const noexcept { return nordClockRestartCount; }
    int restartAt (int index) const noexcept { return nordClockRestarts[(size_t) juce::jlimit (0, maxRestarts - 1, index)]; }
    /** The phase in beats at sample t of the current block. */
    double phaseAt (int t) const noexcept;

    /** Audio thread (or while nothing renders): the plan's job of a layer in this block, −1 for none. */
    int jobOfLayer (int layer) const noexcept { return nordJobOfLayer[(size_t) layer]; }
    /** Any thread: the worker behind lane 1..3 (diagnostics and tests). */
    BelvarionVoiceRenderWorker& laneWorker (int lane) noexcept { return workers[(size_t) juce::jlimit (1, 3, lane) - 1]; }

    /** One Nord organ layer's renderer state. Audio thread. */
    struct NordOrganRenderState
    {
        int appliedRevision = -1;
        int tailRemaining = 0;
        int wheel = 0;
        int appliedBend = INT_MIN;
        bool sustainHeld = false;
        std::array<bool, 128> deferredKeyUp {};
    };

private:
    /** The layer's key holds, clock count and pedal records back to rest: the thread that owns them (the message
        thread while no block runs, else the block on a request from `clearLayer`). */
    void resetLayerRecords (int layer) noexcept;
    void processNordEngineLayer (int layer, int numSamples) noexcept;
    void resetOrganState (int layer) noexcept;
    template <class Player, class Model>
    bool renderNordOrgan (Player& player, int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                          int numSamples, Model& model) noexcept;

    VedizurProcessor& engine;
    std::array<BelvarionVoiceRenderWorker, workerLanes> workers;
    int helperCount = 0;
    double sampleRate = 44100.0;

    std::array<NordLane, 4> nordLanes;
    uint32_t nordDispatchedMask = 0;
    std::array<int, numLayers> nordJobOfLayer {};

    // Master clock (audio thread).
    double nordClockBeatAtBlockStart = 0.0;
    double nordClockBeatAtBlockEnd = 0.0;
    double nordClockBeatsPerSample = 0.0;
    double nordClockBeatAtRelease = 0.0;
    std::array<int, numLayers> nordClockHeldCount {};
    std::array<int, maxRestarts> nordClockRestarts {};
    int nordClockRestartCount = 0;

    // Per Nord engine layer (the thread rendering that layer).
    using KeyBits = std::array<uint64_t, 2>;
    std::array<KeyBits, numLayers> kbHoldKeysDown {}, kbHoldReleasePending {};
    std::array<int, numLayers> nordSustainValue {}, nordPedalStage {};
    /** Set by `clearLayer` while only its layer is held; taken by the block before the clock runs. */
    std::array<std::atomic<bool>, numLayers> layerRecordsResetRequest {};

    // Per Nord organ layer (audio thread).
    std::array<NordOrganRenderState, numLayers> nordOrganState {};
    std::array<int, numLayers> pipeRotaryStored {};
};

} // namespace belvarion::engine
