#pragma once

#include "engine/realtime/SampleVoicePool.h"
#include "engine/realtime/SampleVoiceReaders.h"

#include <array>

/** Renders the active sample voices over a stretch of block frames and adds them into per-layer buffers: reads
    the zone's head or the voice's stream window, interpolates (cubic, or through the anti-alias filter for
    voices that read faster than the output), steps the envelope, runs the voice filter when the layer uses it,
    applies level, end fades and click-free transitions, ends voices at their sample's end, frees voices that
    have become inaudible and keeps each stream one window ahead.

    Design aims:
    - Most frames take the fast path: the whole source range is inside the data and clear of every end, so the
      voice is rendered in stretches of up to 256 frames as separate loops (read, filter, level) with nothing
      decided per frame; the read loop for a voice at exactly the source rate is a plain multiply-add.
    - Everything that needs a decision per frame (loop wraps, end fades, fade-in after a stream miss, the tail of
      a stolen voice, clamped reads near the edges) goes through the slow path, frame by frame.
    - The renderer holds no state of its own between calls beyond what the block gave it: the audio thread and
      render worker 0 may render disjoint voices through the same renderer at the same time.

    Thread: the audio thread, and render worker 0 for the voices assigned to it. */
class SampleVoiceRenderer
{
public:
    static constexpr int numLayers = SampleVoicePool::numLayers;
    static constexpr int numVoices = SampleVoicePool::numVoices;

    explicit SampleVoiceRenderer (SampleVoicePool& pool) noexcept : pool (pool) {}

    /** Audio thread, once per block: takes the 14 layers' filter settings and the prefetch length. */
    void beginBlock (int preparedBlockSize, int blockLength) noexcept;

    /** Renders frames first … first + count − 1 of the block for the active voices that have a zone: all of them
        (selector −1), those not assigned to worker 0 (0), or those assigned to it (1, into `workerBuffers`).
        Sets `streamRequest` (never clears it) when a stream request was posted. */
    void renderSampleVoices (int firstFrame, int frameCount, int selector, bool& streamRequest) noexcept;

    /** Renders the listed voices (indexes) into the layer buffers or, with `toWorkerBuffers`, the worker buffers;
        voices that can share their work are rendered together: filtered voices of one filter class up to the
        voice filter's group width at a time, other anti-aliased voices as many as two vectors of their
        anti-alias filters hold. */
    void renderVoiceList (const int16_t* list, int count, int firstFrame, int frameCount, bool toWorkerBuffers,
                          bool& streamRequest) noexcept;

    /** The anti-aliased read of one output frame at the voice's position. `left`/`right` point at source frame
        `baseFrame`; `available` frames are readable from there; `totalFrames` is the zone's length. */
    static void readNativeAntiAliased (SampleVoice& voice, const float* left, const float* right, int64_t baseFrame,
                                       int64_t available, int64_t totalFrames, bool mono,
                                       float& outLeft, float& outRight) noexcept;

    /** The same read for `count` consecutive output frames at positions start + j × increment (j = 0 … count − 1),
        for a stretch clear of the data's ends; gives exactly what the frame-by-frame read gives. */
    static void readNativeAntiAliasedBlock (SampleVoice& voice, const float* left, const float* right,
                                            int64_t baseFrame, int64_t available, int64_t totalFrames, bool mono,
                                            double start, int firstIndex, int count, float* outLeft, float* outRight) noexcept;

    //==============================================================================
    // Set by the stage on the audio thread before the stretch is rendered; only read while it renders.
    std::array<BelvarionNordSample::FilterSettings, numLayers> layerFilters {};
    std::array<bool, numLayers> layerNeedsSampleFilter {};
    int prefetchFrames = 1;
    /** True for the voices worker 0 renders in the current chunk (null: none). */
    const std::array<bool, numVoices>* voiceAssignment = nullptr;
    std::array<juce::AudioBuffer<float>*, numLayers> layerBuffers {};
    std::array<juce::AudioBuffer<float>*, numLayers> workerBuffers {};

private:
    /** The most voices rendered as one group, and how many groups gather at a time. */
    static constexpr int maximumGroup = 16;
    static constexpr int openGroups = 8;

    using Source = SampleVoiceReaders::VoiceSource;
    struct Job;
    struct FastVoice;

    bool prepare (int index, int firstFrame, int frameCount, bool toWorkerBuffers, bool& streamRequest, Job& job) noexcept;
    void execute (Job& job) noexcept;
    void finish (Job& job) noexcept;
    /** Which voices a fast voice may be rendered beside (−1: it is rendered on its own), and how many at most. */
    int groupKey (const Job& job, int& capacity) const noexcept;
    void prefetchSource (int index, int frameCount) noexcept;

    void beginFast (FastVoice& f, Job& job) noexcept;
    void readSlice (FastVoice& f, int first, int count, float* left, float* right) noexcept;
    const float* filterSlice (FastVoice& f, int count, float* left, float* right) noexcept;
    void levelSlice (FastVoice& f, int first, int count, const float* left, const float* right) noexcept;
    void endFast (FastVoice& f, int frameCount) noexcept;
    void renderFast (Job& job) noexcept;
    void renderFastGroup (Job* jobs, int count) noexcept;
    void renderSlow (SampleVoice& voice, const Source& source, int frameCount, float* outLeft, float* outRight, bool& ended) noexcept;
    void handleMiss (SampleVoice& voice, SampleStreamer::VoiceStream* stream, int64_t totalFrames, int frameCount,
                     float* outLeft, float* outRight, bool& streamRequest, bool& ended) noexcept;

    SampleVoicePool& pool;
};
