#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace solmeastudio
{

/** Carries audio from one real-time device callback to the recording studio without locks or allocation.

    One thread pushes (the device callback that owns the tap); one thread at a time reads (the recorder thread
    while a recording runs, otherwise the message thread). While armed every pushed block is copied, in chunks of
    at most 2048 frames, into a 128-slot queue of preallocated blocks stamped with their place on the
    high-resolution millisecond clock; while only metering the tap just tracks the peak. A chunk that finds the
    queue full is dropped and counted, but the position still advances so the reader sees the gap. Non-finite
    samples are stored as silence and never raise the peak. */
class AudioTap
{
public:
    static constexpr int numSlots = 128;
    static constexpr int maxBlockFrames = 2048;

    struct Block
    {
        float left[maxBlockFrames] {};
        float right[maxBlockFrames] {};
        int numFrames = 0;
        double sampleRate = 48000.0;
        double timestampMs = 0.0;
        int64_t position = 0;
        uint64_t generation = 0;
    };

    /** Message thread. Allocates nothing yet: the blocks come with the first arming. */
    AudioTap();
    ~AudioTap();

    /** Whether the tap is capturing. Arming it (never from the pushing thread) first allocates and clears every
        block, once for the tap's life, so a tap that only meters or never records holds no queue and the pushing
        thread only ever writes into memory made ready before. Any thread reads; arming and disarming from any
        thread but the pushing one. */
    class ArmSwitch
    {
    public:
        explicit ArmSwitch (AudioTap& t) noexcept : tap (t) {}

        ArmSwitch& operator= (bool on) { store (on); return *this; }
        operator bool() const noexcept { return load(); }

        void store (bool on, std::memory_order order = std::memory_order_seq_cst)
        {
            if (on)
                tap.allocateBlocks();

            flag.store (on, order);
        }

        bool load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return flag.load (order); }

    private:
        AudioTap& tap;
        std::atomic<bool> flag { false };

        JUCE_DECLARE_NON_COPYABLE (ArmSwitch)
    };

    /** Any thread. Whether the blocks of the queue exist (from the first arming on). */
    bool holdsBlocks() const noexcept { return blockStorage.load (std::memory_order_acquire) != nullptr; }

    /** The pushing device's thread only. Never allocates, locks or logs. */
    void push (const float* const* channels, int numChannels, int numFrames) noexcept;

    /** The owner of the pushing callback, in its device-about-to-start handler (the callback is stopped then):
        restarts the timeline at the device's rate (48000 when that rate is not positive or not a number). */
    void resetForDeviceStart (double deviceRate) noexcept;

    /** Reader thread. Hands the oldest queued block to `use` and frees its slot; false when nothing waits. */
    template <typename Use>
    bool takeBlock (Use&& use)
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 < 1)
            return false;

        use (static_cast<const Block&> (blockStorage.load (std::memory_order_acquire)[(size_t) scope.startIndex1]));
        return true;
    }

    /** Reader thread. Empties the queue without using what it held. */
    void discardQueued() noexcept;

    /** Reader thread (any thread for the atomics). The peak since the last take, reset to 0. */
    float takePeak() noexcept { return peak.exchange (0.0f); }

    /** Any thread. How many blocks wait in the queue. */
    int queuedBlocks() const noexcept { return fifo.getNumReady(); }

    /** Plain fields of the pushing thread; read them only while that device is stopped. */
    double currentSampleRate() const noexcept { return sampleRate; }
    uint64_t currentGeneration() const noexcept { return generation; }
    double anchorMs() const noexcept { return startMs; }

    ArmSwitch armed { *this };                    // any thread: blocks are captured into the queue
    std::atomic<bool> metering { false };         // any thread: when not armed, only the peak is tracked
    std::atomic<uint64_t> callbackCount { 0 };    // pushes seen while armed or metering
    std::atomic<float> peak { 0.0f };             // largest absolute stored value since a reader took it
    std::atomic<uint64_t> droppedBlocks { 0 };    // chunks that found no free slot

private:
    void raisePeak (float value) noexcept;

    /** Any thread but the pushing one: makes the blocks, cleared, the first time only. */
    void allocateBlocks();

    juce::AbstractFifo fifo { numSlots };
    std::unique_ptr<Block[]> blocks;              // owner of the blocks, set once under blocksOnce
    std::atomic<Block*> blockStorage { nullptr }; // published after the blocks are made; read by the pusher
    std::once_flag blocksOnce;
    double sampleRate = 48000.0;
    double startMs = 0.0;
    uint64_t samplesSinceStart = 0;
    uint64_t generation = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioTap)
};

} // namespace solmeastudio
