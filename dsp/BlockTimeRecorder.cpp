/*
 * Times device blocks and keeps their statistics in counters that another thread can read while
 * they grow. beginBlock takes a snapshot of the thread's kernel counters and of the clock;
 * endBlock compares a second snapshot with it, turns the differences into cause bits and hands the
 * load to record, so the two run in pairs on one thread. record adds the causes left by mark,
 * fills the histogram and publishes the slowest block, which figures reads back together with the
 * percentiles.
 */
#include "dsp/BlockTimeRecorder.h"

#include <cmath>
#include <limits>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <time.h>
#endif

namespace belvarion::realtime
{

BlockTimeRecorder::BlockTimeRecorder()
{
    for (auto& b : bins)
        b.store (0, std::memory_order_relaxed);
}

BlockTimeRecorder& BlockTimeRecorder::program() noexcept
{
    static BlockTimeRecorder recorder;
    return recorder;
}

int BlockTimeRecorder::binOf (double load) noexcept
{
    // The negated comparison sends NaN to bin 0 along with zero and negative loads, so it never
    // reaches the casts to int.
    if (! (load > 0.0))
        return 0;

    // Upper edges are inclusive: a load of exactly 5.0 % falls in the bin that ends at 5.0 %.
    const double permille = load * 1000.0;

    // A load of 0.05 is 50 per mille, hence bin 49, whose upper edge is 0.05 again. The 1.0e-9
    // keeps a product that rounding pushed just above a whole number out of the next bin.
    if (permille <= (double) fineBins)
        return std::max (0, (int) std::ceil (permille - 1.0e-9) - 1);

    const double percent = load * 100.0;

    // 1.005 is 100.5 % and gives bin 1000 with the edge 1.01; exactly 10.0 still falls in bin
    // 1899.
    if (percent <= (double) (fineBins + coarseBins * 10) / 10.0)
        return fineBins + std::max (0, (int) std::ceil (percent - 100.0 - 1.0e-9) - 1);

    return numBins - 1;
}

// The inverse of binOf for the bins' upper edges; a change to the layout must reach both.
double BlockTimeRecorder::upperEdgeOf (int bin) noexcept
{
    if (bin < fineBins)
        return (bin + 1) / 1000.0;

    if (bin < fineBins + coarseBins)
        return 1.0 + (bin - fineBins + 1) / 100.0;

    return std::numeric_limits<double>::infinity();
}

BlockTimeRecorder::ThreadUsage BlockTimeRecorder::readThreadUsage() noexcept
{
    // A failed call, or a platform other than Linux, leaves zeros in both snapshots, so they
    // compare equal and yield no cause.
    ThreadUsage u;
#if JUCE_LINUX
    rusage r {};

    if (getrusage (RUSAGE_THREAD, &r) == 0)
    {
        u.minorFaults = r.ru_minflt;
        u.majorFaults = r.ru_majflt;
        u.voluntarySwitches = r.ru_nvcsw;
        u.involuntarySwitches = r.ru_nivcsw;
    }

    timespec cpu {};

    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
        u.cpuNanoseconds = (int64_t) cpu.tv_sec * 1000000000 + cpu.tv_nsec;
#endif
    return u;
}

void BlockTimeRecorder::beginBlock() noexcept
{
    // The snapshot precedes the clock here, and endBlock reads the clock first, so the system
    // calls stay out of the measured time.
    blockStartUsage = readThreadUsage();
    previousStartTicks = blockStartTicks;
    blockStartTicks = juce::Time::getHighResolutionTicks();
}

double BlockTimeRecorder::endBlock (int numSamples, double sampleRate) noexcept
{
    const auto elapsedTicks = juce::Time::getHighResolutionTicks() - blockStartTicks;
    const auto usage = readThreadUsage();

    uint32_t causes = 0;

    if (usage.minorFaults != blockStartUsage.minorFaults)
        causes |= pageFault;

    if (usage.majorFaults != blockStartUsage.majorFaults)
        causes |= diskRead;

    if (usage.voluntarySwitches != blockStartUsage.voluntarySwitches)
        causes |= lockWait;

    if (usage.involuntarySwitches != blockStartUsage.involuntarySwitches)
        causes |= preempted;

    // Running for clearly less than the block took, with no switch to explain it: at least 50 µs and a tenth of
    // the block's time went elsewhere.
    const double wallSeconds = juce::Time::highResolutionTicksToSeconds (elapsedTicks);
    const double missingSeconds = wallSeconds - (double) (usage.cpuNanoseconds - blockStartUsage.cpuNanoseconds) * 1.0e-9;

    // A 2 ms block that ran for 1.7 ms misses 300 µs and is tagged; one that ran for 1.9 ms misses
    // 100 µs, under a tenth, and is not.
    if ((causes & (lockWait | preempted)) == 0 && usage.cpuNanoseconds != 0 && missingSeconds > 50.0e-6
        && missingSeconds > 0.1 * wallSeconds)
        causes |= interrupted;

    // 256 samples at 48000 Hz last 5.33 ms, so 4 ms of work is a load of 0.75. Without a usable
    // rate or length the load is 0 and the block is still counted.
    const double blockSeconds = sampleRate > 0.0 && numSamples > 0 ? numSamples / sampleRate : 0.0;
    const double load = blockSeconds > 0.0 ? wallSeconds / blockSeconds : 0.0;

    // The gap to the previous block's start says whether the device called on time; across a device start it
    // says nothing.
    if (previousStartTicks != 0 && blockSeconds > 0.0
        && (pendingCauses.load (std::memory_order_relaxed) & deviceStart) == 0)
        recordStartGap (juce::Time::highResolutionTicksToSeconds (blockStartTicks - previousStartTicks) / blockSeconds);

    // Must follow the gap check, because record empties pendingCauses and with it the deviceStart
    // bit read there.
    record (load, causes);
    return load;
}

void BlockTimeRecorder::record (double load, uint32_t causes) noexcept
{
    causes |= pendingCauses.exchange (0, std::memory_order_relaxed);
    lastCauses.store (causes, std::memory_order_relaxed);
    const auto index = blockCount.load (std::memory_order_relaxed) + 1;

    auto& bin = bins[(size_t) binOf (load)];
    // A separate load and store loses no count as long as one thread does all the recording.
    bin.store (bin.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    if (load > 1.0)
        overrunCount.store (overrunCount.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

    // The first block is published even at load 0, so the worst block's number is valid as soon as
    // one block exists.
    if (index == 1 || load > worstLoad.load (std::memory_order_relaxed))
    {
        const auto sequence = worstSequence.load (std::memory_order_relaxed);
        // The odd count tells readers that the three fields are changing; the release fence keeps
        // the field writes from becoming visible ahead of it.
        worstSequence.store (sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        worstLoad.store (load, std::memory_order_relaxed);
        worstIndex.store (index, std::memory_order_relaxed);
        worstCauses.store (causes, std::memory_order_relaxed);
        worstSequence.store (sequence + 2, std::memory_order_release);
    }

    blockCount.store (index, std::memory_order_release);
}

void BlockTimeRecorder::recordStartGap (double blocks) noexcept
{
    if (blocks > maxStartGap.load (std::memory_order_relaxed))
        maxStartGap.store (blocks, std::memory_order_relaxed);

    if (blocks > 1.5)
        lateStartCount.store (lateStartCount.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

BlockTimeRecorder::Figures BlockTimeRecorder::figures() const noexcept
{
    Figures f;

    for (;;)
    {
        const auto before = worstSequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        f.max = worstLoad.load (std::memory_order_relaxed);
        f.worstBlock = worstIndex.load (std::memory_order_relaxed);
        f.worstCauses = worstCauses.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        // An unchanged even count proves that no write overlapped the three reads; otherwise they
        // are repeated.
        if (worstSequence.load (std::memory_order_relaxed) == before)
            break;
    }

    // The histogram's own total: a block recorded while the bins are read counts in both or in neither.
    std::array<uint32_t, numBins> counts {};
    uint64_t total = 0;

    for (size_t i = 0; i < counts.size(); ++i)
    {
        counts[i] = bins[i].load (std::memory_order_relaxed);
        total += counts[i];
    }

    f.blocks = total;
    f.overruns = overrunCount.load (std::memory_order_relaxed);
    f.maxStartGap = maxStartGap.load (std::memory_order_relaxed);
    f.lateStarts = lateStartCount.load (std::memory_order_relaxed);

    if (total == 0)
        return {};

    // The nearest rank: the smallest bin at or below which at least that share of the blocks lies.
    const auto percentile = [&] (double share)
    {
        // With 200 blocks the 99th percentile is rank 198; the subtraction stops a rounding error
        // from making it 199.
        const auto rank = std::max<uint64_t> (1, (uint64_t) std::ceil (share * (double) total - 1.0e-9));
        uint64_t seen = 0;

        for (size_t i = 0; i < counts.size(); ++i)
        {
            seen += counts[i];

            // The cap keeps a percentile from exceeding the exact maximum, and replaces the
            // infinite edge of the last bin.
            if (seen >= rank)
                return std::min (upperEdgeOf ((int) i), f.max);
        }

        return f.max;
    };

    f.p50 = percentile (0.50);
    f.p99 = percentile (0.99);
    return f;
}

juce::String BlockTimeRecorder::causeNames (uint32_t causes)
{
    // Entry i names bit i of Cause, so the order must match the enum: coldNote with pageFault
    // reads "cold_note+page_fault".
    static constexpr const char* names[numCauses] = { "device_start", "graph_change", "processor_change",
                                                      "content_change", "cold_note", "stream_miss", "lock_wait",
                                                      "page_fault", "disk_read", "preempted", "interrupted" };
    juce::StringArray parts;

    for (int i = 0; i < numCauses; ++i)
        if ((causes & (1u << i)) != 0)
            parts.add (names[i]);

    return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString ("+");
}

} // namespace belvarion::realtime

