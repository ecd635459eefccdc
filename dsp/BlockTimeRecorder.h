#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

/** How long the device blocks take, and why the slow ones were slow.

    Every device block is timed from its start to its end and counted in a fixed histogram of its load (its time ÷
    the time the block lasts at the device's rate), so the median and the 99th percentile come out without keeping
    any list; the slowest block is kept exactly, with its number and the causes it carried. A cause is a bit that
    whoever knows it sets cheaply: the audio side while a block runs (a layer got new content, a note found its
    samples cold, a stream was not ready), or another thread just before the block it concerns (the device started,
    the graph was rewired). The recorder adds what the operating system says of the block itself: memory touched for
    the first time (a page fault), a read from disk (a major fault), the thread put to sleep (it waited for a lock or
    for something else), the thread put aside for another one, and a block whose thread ran for clearly less than
    the block took without either (the processor went to interrupts or to another machine).

    Nothing on the audio thread allocates, locks or logs: the counts are atomics that only the audio thread writes,
    and the slowest block is published under a sequence count, so a reader off the audio thread never sees the load of
    one block with the causes of another. */
namespace belvarion::realtime
{

/** One block's load (its time over its length) and the causes it carried. */
struct BlockLoad
{
    float load = 0.0f;
    uint32_t causes = 0;
};

class BlockTimeRecorder
{
public:
    /** What made a block slow; any number of them at once. */
    enum Cause : uint32_t
    {
        deviceStart = 1u << 0,     ///< the first block after the device started
        graphChange = 1u << 1,     ///< the first block after the processor graph was rewired or got a node
        processorChange = 1u << 2, ///< the first block after the played processor was swapped or prepared again
        contentChange = 1u << 3,   ///< a layer's content (timbre, organ, sound font, plug-in) changed in this block
        coldNote = 1u << 4,        ///< a note started on samples no earlier note of this content had read
        streamMiss = 1u << 5,      ///< streamed sample data was not ready in time
        lockWait = 1u << 6,        ///< the thread slept in the block: a lock another thread held, or a wait of its own
        pageFault = 1u << 7,       ///< the block touched memory for the first time
        diskRead = 1u << 8,        ///< the block waited for a page from disk
        preempted = 1u << 9,       ///< the thread was put aside for another one during the block
        interrupted = 1u << 10     ///< the thread lost the processor without a switch (interrupts, the hypervisor)
    };

    static constexpr int numCauses = 11;

    /** The figures as read off the audio thread. Loads are fractions of the block's length (1 = 100 %). */
    struct Figures
    {
        uint64_t blocks = 0;
        double p50 = 0.0, p99 = 0.0, max = 0.0;
        /** The slowest block's number (1 = the first block recorded) and its causes; 0 without blocks. */
        uint64_t worstBlock = 0;
        uint32_t worstCauses = 0;
        /** Blocks that took longer than they last. */
        uint64_t overruns = 0;
        /** The longest time from one block's start to the next one's, in block lengths (1 = on time), and the
            blocks that started more than half a block late. A device that calls late (its own thread put aside,
            a lock before the program's part of the block, a server that fell behind) shows here, not in the block
            times, which begin where the program's part does. The first block after a device start is not
            counted. */
        double maxStartGap = 0.0;
        uint64_t lateStarts = 0;
    };

    BlockTimeRecorder();

    /** The program's recorder of device blocks. Any thread. */
    static BlockTimeRecorder& program() noexcept;

    /** Audio thread, at the start and at the end of a device block of `numSamples` at `sampleRate`. The end returns
        the block's load (above 1: it took longer than it lasts). */
    void beginBlock() noexcept;
    double endBlock (int numSamples, double sampleRate) noexcept;

    /** The histogram's seam: one finished block of `load` carrying `causes`. Audio thread (the thread that ends the
        blocks), or a test. */
    void record (double load, uint32_t causes) noexcept;

    /** The start-gap seam: the time since the previous block's start, in block lengths. Audio thread, or a test. */
    void recordStartGap (double blocks) noexcept;

    /** Any thread. Tags the block that runs now; called between blocks, the next one. */
    void mark (uint32_t causes) noexcept { pendingCauses.fetch_or (causes, std::memory_order_relaxed); }

    /** Any thread but the audio thread. Percentiles are the upper edge of their histogram bin (0.1 % wide up to
        100 %, 1 % wide up to 1000 %, the maximum beyond); the maximum is exact. */
    Figures figures() const noexcept;

    /** Any thread. The causes the last finished block carried. */
    uint32_t causesOfLastBlock() const noexcept { return lastCauses.load (std::memory_order_relaxed); }

    /** "device_start+cold_note", or "none". Any thread but the audio thread. */
    static juce::String causeNames (uint32_t causes);

    /** The device's dropouts, each counted once, for the summaries; -1 while nobody told. Message thread. */
    std::function<int()> xrunCount;

    /** Histogram layout: bins of 0.1 % up to 100 %, of 1 % up to 1000 %, and one bin beyond. The bin functions
        serve any thread. */
    static constexpr int fineBins = 1000;
    static constexpr int coarseBins = 900;
    static constexpr int numBins = fineBins + coarseBins + 1;
    static int binOf (double load) noexcept;
    static double upperEdgeOf (int bin) noexcept;

    BlockTimeRecorder (const BlockTimeRecorder&) = delete;
    BlockTimeRecorder& operator= (const BlockTimeRecorder&) = delete;

private:
    struct ThreadUsage
    {
        long minorFaults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
        /** The thread's own processor time, in nanoseconds. */
        int64_t cpuNanoseconds = 0;
    };

    static ThreadUsage readThreadUsage() noexcept;

    std::array<std::atomic<uint32_t>, numBins> bins {};
    std::atomic<uint64_t> blockCount { 0 }, overrunCount { 0 }, lateStartCount { 0 };
    std::atomic<double> maxStartGap { 0.0 };
    std::atomic<uint32_t> pendingCauses { 0 }, lastCauses { 0 };

    // The slowest block, written by the audio thread between two steps of `worstSequence` (odd while writing).
    std::atomic<uint32_t> worstSequence { 0 };
    std::atomic<double> worstLoad { 0.0 };
    std::atomic<uint64_t> worstIndex { 0 };
    std::atomic<uint32_t> worstCauses { 0 };

    // Audio thread only: the open block.
    int64_t blockStartTicks = 0, previousStartTicks = 0;
    ThreadUsage blockStartUsage;
};

} // namespace belvarion::realtime
