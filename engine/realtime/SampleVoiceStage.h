#pragma once

#include "engine/realtime/BelvarionVoiceRenderWorker.h"
#include "engine/realtime/SampleVoiceKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The sample voice stage of the engine's audio block: it prepares the layers' filter settings for the kernel,
    audits the voices against the keys and the pedal that still hold them, feeds the block's note and pedal
    events to the voice pool at their sample positions (rendering the voices in the gaps between events), splits
    large enough stretches between the audio thread and render worker 0, plays each layer's declick tail and
    wakes the streamer when the kernel asked for it.

    The split: voices are given to the two sides by a greedy balance of their cost (1, +3 with the layer's sample
    filter, +2 with the anti-alias reader). Worker 0 takes its voices one at a time from a shared list; the audio
    thread renders its own, then takes over whatever the worker has not started, then takes the job back if the
    worker never woke. It only ever waits for the few voices (at most eight) the worker is rendering at that
    moment, so a worker that is late or descheduled costs the block at most those, never the worker's whole share.

    Thread: audio thread only (`prepare` and `processorCount` on the message thread before the block runs). */
class SampleVoiceStage
{
public:
    static constexpr int numLayers = SampleVoicePool::numLayers;
    static constexpr int numVoices = SampleVoicePool::numVoices;
    /** Source frames one chunk may read from a streamed voice's window. */
    static constexpr int maximumStreamedChunkSourceFrames = 16382;

    /** Where the stage writes: the block's 14 layer buffers and 14 worker buffers (stereo, at least the block
        long, cleared by the block before the stage runs) and its 14 "the layer sounded" flags. */
    struct Outputs
    {
        std::array<juce::AudioBuffer<float>*, numLayers> layerBuffers {};
        std::array<juce::AudioBuffer<float>*, numLayers> workerBuffers {};
        std::array<bool, numLayers>* layerSounding = nullptr;
    };

    SampleVoiceStage (SampleVoicePool& pool, SampleStreamer& streamer, BelvarionVoiceRenderWorker& worker0);

    /** Message thread, processing suspended: the prepared block size. */
    void prepare (int preparedBlockSize) noexcept { preparedBlock = preparedBlockSize; }

    /** Audio thread. The stage over one block of `numSamples` frames. Sample voices respond to note-on,
        note-off, controller 64 (sustain), 121 (reset controllers), 123 (all notes off) and 120 (all sound off);
        every other event is ignored. `parallelVoices` is the engine's voice split switch. */
    void render (const juce::MidiBuffer& blockMidi, int numSamples, const Outputs& outputs, bool parallelVoices) noexcept;

    //==============================================================================
    // The stage's rules, exposed for the block and the tests

    /** Frames the next chunk may cover: at most `remaining`, and at most ⌊16382 ÷ |increment|⌋ (at least 1) for
        every active streamed voice, so that no chunk reads more than one window holds. */
    static int chunkLimit (const SampleVoicePool& pool, int remaining) noexcept;

    /** Whether a chunk is split with worker 0. */
    static bool shouldSplit (bool parallelVoices, int processors, int countedVoices, int chunkFrames, bool workerAvailable) noexcept;

    /** The greedy assignment: true in `toWorker` for the voices worker 0 renders. Returns how many it got. */
    static int assignVoices (const SampleVoicePool& pool, const std::array<bool, numLayers>& layerNeedsSampleFilter,
                             std::array<bool, numVoices>& toWorker) noexcept;

    /** The processors the process may run on (its CPU affinity), at least 1. Any thread. */
    static int availableProcessors() noexcept;

    /** Processors the split may count on: `availableProcessors` when the stage is made; tests on small machines
        may raise it. Message thread, while no block runs. */
    int processorCount;

    /** Chunks rendered with the worker's help. Any thread reads. */
    std::atomic<uint32_t> splitChunks { 0 };

private:
    /** Worker 0's share of one chunk: voices taken from `voices` a few at a time (so that they can share their
        work) by whichever side gets there first, the worker into the worker buffers (eight at a time), the audio
        thread into the layer buffers (two at a time, so it never takes on much more than it needs). */
    struct SplitJob
    {
        static constexpr int workerClaim = 8;
        static constexpr int helperClaim = 2;

        SampleVoiceRenderer* renderer = nullptr;
        int firstFrame = 0, frameCount = 0;
        std::array<int16_t, numVoices> voices {};
        int count = 0;
        std::atomic<int> nextClaim { 0 };
        bool streamRequest = false; // written by the worker, read after it is idle

        void operator()() noexcept;
    };

    void renderVoiceRange (int start, int count) noexcept;
    void addDeclickTails (int start, int count) noexcept;

    SampleVoicePool& pool;
    SampleStreamer& streamer;
    BelvarionVoiceRenderWorker& worker;
    SampleVoiceRenderer renderer;
    SplitJob job;
    std::array<bool, numVoices> voiceAssignment {};
    const Outputs* outputs = nullptr;
    bool parallel = true;
    bool streamRequest = false;
    int preparedBlock = 512;
};
