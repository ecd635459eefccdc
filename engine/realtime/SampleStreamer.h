#pragma once

#include "engine/realtime/SampleZone.h"
#include "engine/realtime/WakeSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The layer engine's disk thread ("Belvarion stream"): it feeds the part of each streamed sample that lies
    beyond the zone's in-memory head.

    Each voice owns one `VoiceStream` (voice i, stream i) with two windows of 32,768 stereo frames. The audio
    thread and render worker 0 read the windows without locks through `acquire`; requests, window ownership and
    the stream's identity are all atomics:
    - `generation` changes to odd and back to even around every retarget; windows and requests carry the
      generation they belong to, so data of an earlier start or of another zone is never played.
    - `request` moves by compare-and-swap only: −1 none → frame (posted by the reader) → −2 (claimed by the
      streamer) → −1 or back to the frame with a back-off; a retarget stores −1 directly.
    - `windowBusy` is the per-window ownership (0 free, 1 lent to the reader, −1 being filled) and is never
      waited on: each side skips a window the other holds.
    Nothing on the audio thread allocates, opens files or waits here. */
class SampleStreamer : public juce::Thread
{
public:
    static constexpr int windowLength = 32768;
    static constexpr int maximumRequestFrames = 16386;
    static constexpr int initialReadAhead = 8196;

    /** The part of one zone that lives on disk (engine/realtime/SampleZone.h). */
    using Source = SampleStreamSource;

    class VoiceStream
    {
    public:
        /** What a successful `acquire` leaves with the caller, so that the window can be given back. */
        struct ReadAccess
        {
            VoiceStream* stream = nullptr;
            int window = -1;

            /** Gives the window back (the reader's side); nothing when none is held. */
            void release() noexcept;
        };

        explicit VoiceStream (std::atomic<bool>& wake) noexcept : wakeFlag (&wake) {}

        /** Audio thread. Points the stream at a source (null detaches it) under a generation change. */
        void retarget (const Source* newSource) noexcept;

        /** Reader (audio thread or render worker 0). Lends a window holding frames frame … frame + frameCount − 1
            of the current generation; on success `left`/`right` point at the window's first frame and `offset`
            is frame − window start. `access` gives back any window it held first. */
        bool acquire (int64_t frame, int frameCount, const float*& left, const float*& right, int& offset,
                      ReadAccess& access) noexcept;

        /** Reader. Posts a request for a window starting at `frame` when none is pending; sets the wake flag. */
        bool post (int64_t frame) noexcept;

        /** Reader. True while a request is posted or being served. */
        bool hasPendingRequest() const noexcept { return request.load (std::memory_order_acquire) != -1; }

        /** Streamer thread. Makes sure both windows exist as 2 × 32,768 zero-filled frames; false without memory. */
        bool garantirJanelas() noexcept;

        //==========================================================================
        // Shared between the reader and the streamer thread (atomics) ...
        std::atomic<const Source*> source { nullptr };
        std::atomic<const Source*> sourceInUse { nullptr };
        std::atomic<int> generation { 0 };
        juce::AudioBuffer<float> windows[2];
        std::atomic<int64_t> windowStart[2] { { 0 }, { 0 } };
        std::atomic<int> windowFrames[2] { { 0 }, { 0 } };
        std::atomic<int> windowGeneration[2] { { -1 }, { -1 } };
        std::atomic<int> windowBusy[2] { { 0 }, { 0 } };
        std::atomic<int> lastFilledWindow { -1 };
        std::atomic<int> lastReadWindow { -1 };
        std::atomic<int64_t> request { -1 };
        std::atomic<bool>* wakeFlag = nullptr;
        /** The largest range the reader has asked for since the last retarget (8196–16386). Reader side. */
        std::atomic<int> readAhead { initialReadAhead };

        // ... and the streamer thread's own.
        std::unique_ptr<juce::AudioFormatReader> reader;
        const Source* readerSource = nullptr;
        int readerGeneration = -1;
        const Source* retrySource = nullptr;
        int64_t retryFrame = -1;
        int retryGeneration = -1;
        int retryAttempts = 0;
        double retryAt = 0.0;

        void invalidateWindow (int window) noexcept;
        void clearRetryMemory() noexcept;
    };

    SampleStreamer();
    ~SampleStreamer() override;

    /** Message thread (engine preparation, processing suspended). Stops the thread, replaces every stream with a
        fresh one and starts the thread at high priority. */
    void prepare (int streamCount);

    /** Message thread, thread stopped. Replaces the streams without starting the thread (tests drive
        `fillImpl` by hand through this). */
    void createStreams (int streamCount);

    /** Any thread, between preparations (the streams are only replaced while the thread is stopped). */
    int getNumStreams() const noexcept { return (int) streams.size(); }
    VoiceStream& getStream (int index) noexcept { return *streams[(size_t) index]; }
    const VoiceStream& getStream (int index) const noexcept { return *streams[(size_t) index]; }

    /** Audio thread. Takes the wake flag and, when it was set, wakes the thread (without a lock). */
    void wakeIfPending() noexcept;

    /** Message thread. Asks the thread to end, wakes it and waits until it has. */
    void stopStreaming();

    /** Any thread. Wakes the thread at once, without a lock (the framework's notify would not reach it). */
    void wakeNow() noexcept { wake.post(); }

    /** Set by whoever posts a request; taken by `wakeIfPending`. Any thread. */
    std::atomic<bool> wakePending { true };

    /** Streamer thread (or a test driving the streams by hand). Serves one stream's request; the by-reference
        arguments report what it claimed, so the caller can clean up after an exception. True means progress was
        made and the streams should be looked at again at once. */
    bool fillImpl (VoiceStream& stream, int& lockedWindow, int& claimedGeneration, int64_t& requestFrame,
                   const Source*& claimedSource);

    /** Streamer thread. Puts a failed request back with an exponential back-off (2 ms doubling to 250 ms). */
    void rearmRequestForRetry (VoiceStream& stream, int claimedGeneration, const Source* claimedSource,
                               int64_t frame, int64_t& requestFrame) noexcept;

    /** Any thread. Milliseconds of the clock the back-off uses. */
    static double nowMs() noexcept;

    /** The streamer thread's body. */
    void run() override;

private:
    BelvarionWakeSignal wake;
    juce::AudioFormatManager formatManager;
    std::vector<std::unique_ptr<VoiceStream>> streams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleStreamer)
};
