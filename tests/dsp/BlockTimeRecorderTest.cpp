// The device blocks' time record: percentiles and the slowest block from known block times fed through its seam,
// the causes each block carries, what the system reports of a block, the gaps between block starts, and an audio
// side without heap calls or locks.

#include "dsp/BlockTimeRecorder.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <limits>
#include <thread>
#include <vector>

using belvarion::realtime::BlockTimeRecorder;

namespace
{
    /** One run of blocks: `count` blocks of `load`, each carrying `causes` marked just before it. */
    struct BlockRun
    {
        int count;
        // Share of the block's own duration: 1.0 fills it exactly, and the cases below count only
        // loads above 1.0 as overruns.
        double load;
        uint32_t causes = 0;
    };

    // Marks before it records, because a mark goes to the block that ends next. Runs without
    // causes still call mark (0), which must add nothing, or the cases that expect no causes would
    // fail.
    void feed (BlockTimeRecorder& recorder, const std::vector<BlockRun>& runs)
    {
        for (const auto& run : runs)
        {
            for (int i = 0; i < run.count; ++i)
            {
                recorder.mark (run.causes);
                recorder.record (run.load, 0);
            }
        }
    }
}

TEST (BlockTimeRecorder, PercentilesAndTheSlowestBlockComeFromTheBlockTimes)
{
    struct Case
    {
        const char* what;
        std::vector<BlockRun> runs;
        uint64_t blocks;
        double p50, p99, max;
        // Counted from 1, so 0 is left to mean that no block was recorded. In the steady-engine
        // case 500 light blocks come first, which makes the first late one number 501.
        uint64_t worstBlock;
        uint32_t worstCauses;
        uint64_t overruns;
    };

    std::vector<BlockRun> ramp;

    // One block per percent, so rank and load coincide: the 50th block gives 0.50 and the 99th
    // gives 0.99. The last one, at exactly 1.00, must not count as an overrun.
    for (int i = 1; i <= 100; ++i)
        ramp.push_back ({ 1, i / 100.0 });

    // In the steady-engine case the 99 % rank of 1011 blocks is the 1001st. Sorted by load, 1000
    // blocks of 0.02 come first, so that rank is the first of the nine at 0.20 and the two late
    // blocks show only in the maximum. The case on a bin's edge guards against rounding 0.05 into
    // the next bin, which would report 0.051.
    const Case cases[] = {
        { "1 % to 100 % in steps of 1 %", ramp, 100, 0.50, 0.99, 1.00, 100, 0, 0 },
        { "a steady engine, a few heavy blocks and one late block with its causes",
          { { 500, 0.02 }, { 2, 2.5, BlockTimeRecorder::deviceStart | BlockTimeRecorder::pageFault }, { 500, 0.02 },
            { 9, 0.20 } },
          1011, 0.02, 0.20, 2.5, 501, BlockTimeRecorder::deviceStart | BlockTimeRecorder::pageFault, 2 },
        { "the first of equal slowest blocks stays the slowest", { { 3, 0.1 }, { 1, 0.4, BlockTimeRecorder::graphChange },
                                                                   { 1, 0.4, BlockTimeRecorder::coldNote } },
          5, 0.1, 0.4, 0.4, 4, BlockTimeRecorder::graphChange, 0 },
        { "beyond the histogram the percentiles are the maximum", { { 10, 15.0 }, { 1, 37.5 } }, 11, 37.5, 37.5, 37.5, 11, 0, 11 },
        { "a load on a bin's edge reports that edge", { { 10, 0.05 } }, 10, 0.05, 0.05, 0.05, 1, 0, 0 },
        { "no block", {}, 0, 0.0, 0.0, 0.0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        BlockTimeRecorder recorder;
        feed (recorder, c.runs);
        const auto f = recorder.figures();

        EXPECT_EQ (f.blocks, c.blocks) << c.what;
        // Percentiles are computed from bin edges and get a small tolerance, while the maximum is
        // the recorded load itself and must match exactly.
        EXPECT_NEAR (f.p50, c.p50, 1.0e-9) << c.what;
        EXPECT_NEAR (f.p99, c.p99, 1.0e-9) << c.what;
        EXPECT_DOUBLE_EQ (f.max, c.max) << c.what;
        EXPECT_EQ (f.worstBlock, c.worstBlock) << c.what;
        EXPECT_EQ (f.worstCauses, c.worstCauses) << c.what;
        EXPECT_EQ (f.overruns, c.overruns) << c.what;
    }
}

TEST (BlockTimeRecorder, PercentilesAreTheUpperEdgeOfTheirBinNeverAboveTheMaximum)
{
    // 0.1 % bins up to 100 %, 1 % bins above.
    BlockTimeRecorder recorder;
    // Of these 100 blocks the 50th smallest is the last 0.0123 and the 99th is the last 1.234.
    // Their bins end at 0.013 (0.1 % wide) and 1.24 (1 % wide), so each width is checked once.
    feed (recorder, { { 50, 0.0123 }, { 49, 1.234 }, { 1, 1.5 } });
    const auto f = recorder.figures();

    EXPECT_NEAR (f.p50, 0.013, 1.0e-9);
    EXPECT_NEAR (f.p99, 1.24, 1.0e-9);
    EXPECT_DOUBLE_EQ (f.max, 1.5);

    BlockTimeRecorder single;
    single.record (0.0123, 0);
    EXPECT_DOUBLE_EQ (single.figures().p99, 0.0123) << "a bin's edge above the maximum is cut to the maximum";

    // Whatever the load, the result has to stay within 0 to numBins - 1. Converting NaN or a huge
    // double straight to an integer is undefined in C++, so such values must be caught before the
    // conversion.
    EXPECT_EQ (BlockTimeRecorder::binOf (0.0), 0);
    EXPECT_EQ (BlockTimeRecorder::binOf (-1.0), 0);
    EXPECT_EQ (BlockTimeRecorder::binOf (std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ (BlockTimeRecorder::binOf (1.0e9), BlockTimeRecorder::numBins - 1);
}

TEST (BlockTimeRecorder, AMarkLandsOnTheBlockThatEndsNext)
{
    BlockTimeRecorder recorder;
    recorder.record (0.01, 0);
    EXPECT_EQ (recorder.causesOfLastBlock(), 0u);

    recorder.mark (BlockTimeRecorder::graphChange);
    recorder.mark (BlockTimeRecorder::contentChange);
    // The second argument holds causes found for this block itself; they are joined with the two
    // marks still waiting, and neither mark replaces the other.
    recorder.record (0.02, BlockTimeRecorder::preempted);
    EXPECT_EQ (recorder.causesOfLastBlock(),
               BlockTimeRecorder::graphChange | BlockTimeRecorder::contentChange | BlockTimeRecorder::preempted);
    // At 0.02 this block is slower than the 0.01 before it, so the figures must have taken over
    // its causes as well.
    EXPECT_EQ (recorder.figures().worstCauses, recorder.causesOfLastBlock());

    recorder.record (0.01, 0);
    EXPECT_EQ (recorder.causesOfLastBlock(), 0u) << "a mark is taken by one block only";
}

TEST (BlockTimeRecorder, CausesAreNamedForTheLog)
{
    EXPECT_EQ (BlockTimeRecorder::causeNames (0), "none");
    EXPECT_EQ (BlockTimeRecorder::causeNames (BlockTimeRecorder::coldNote), "cold_note");
    EXPECT_EQ (BlockTimeRecorder::causeNames (BlockTimeRecorder::deviceStart | BlockTimeRecorder::lockWait
                                              | BlockTimeRecorder::preempted),
               "device_start+lock_wait+preempted");
    // The mask sets every cause bit, which pins both the names and their order. When numCauses
    // grows, this string has to grow with it.
    EXPECT_EQ (BlockTimeRecorder::causeNames ((1u << BlockTimeRecorder::numCauses) - 1),
               "device_start+graph_change+processor_change+content_change+cold_note+stream_miss+lock_wait+page_fault"
               "+disk_read+preempted+interrupted");
}

TEST (BlockTimeRecorder, ABlockThatTouchesNewMemoryOrSleepsSaysSo)
{
    BlockTimeRecorder recorder;

    // Pages the process never touched: each first write is a page fault.
    constexpr size_t bytes = 64 * 4096;
    // Mapped directly rather than taken from the heap, since the allocator may hand back pages
    // that were already touched and would not fault again.
    auto* fresh = static_cast<char*> (mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (fresh, MAP_FAILED);

    recorder.beginBlock();
    for (size_t i = 0; i < bytes; i += 4096)
        fresh[i] = 1;
    recorder.endBlock (256, 48000.0);
    // Unmapped after endBlock, so the measured block holds only the writes.
    munmap (fresh, bytes);

    EXPECT_NE (recorder.causesOfLastBlock() & BlockTimeRecorder::pageFault, 0u)
        << BlockTimeRecorder::causeNames (recorder.causesOfLastBlock());

    // A thread that sleeps gives the processor up of its own accord.
    recorder.beginBlock();
    // A sleep and a wait for a contended lock look alike from outside, as the thread leaves the
    // processor voluntarily in both, so the sleep is expected to show as lockWait.
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
    recorder.endBlock (256, 48000.0);

    EXPECT_NE (recorder.causesOfLastBlock() & BlockTimeRecorder::lockWait, 0u)
        << BlockTimeRecorder::causeNames (recorder.causesOfLastBlock());
    EXPECT_EQ (recorder.figures().blocks, 2u);
    EXPECT_GT (recorder.figures().max, 0.0);
}

TEST (BlockTimeRecorder, ADeviceThatCallsLateShowsInTheGapsBetweenBlockStarts)
{
    // Through the seam: the longest gap, and the gaps of more than half a block late.
    BlockTimeRecorder seam;

    // Gaps are in block lengths, with 1.0 on time. Late means strictly more than 1.5, so 1.6 and
    // 2.75 count and 1.5 itself does not.
    for (double gap : { 1.0, 0.4, 1.6, 1.5, 2.75, 1.0 })
    {
        seam.recordStartGap (gap);
        seam.record (0.01, 0);
    }

    EXPECT_DOUBLE_EQ (seam.figures().maxStartGap, 2.75);
    EXPECT_EQ (seam.figures().lateStarts, 2u);

    // Real blocks of 256 samples at 48 kHz (5.3 ms) whose next start comes 20 ms later: a late start, while the
    // block itself stays short. The first block after a device start is measured from nothing.
    BlockTimeRecorder recorder;
    // The block does no work between its two calls, so its load stays small and only the time
    // between starts can grow.
    auto block = [&recorder] { recorder.beginBlock(); recorder.endBlock (256, 48000.0); };

    block();
    EXPECT_EQ (recorder.figures().maxStartGap, 0.0) << "no gap before the first block";

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    block();
    const auto late = recorder.figures();
    // 20 ms over 5.33 ms is 3.75 blocks. A sleep may last longer than asked but not noticeably
    // shorter, so only a lower bound is checked.
    EXPECT_GT (late.maxStartGap, 3.5);
    EXPECT_EQ (late.lateStarts, 1u);
    EXPECT_LT (late.max, 1.0);

    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    // Marked between the blocks, so the next beginBlock must drop the gap. Otherwise 40 ms, about
    // 7.5 blocks, would raise the maximum and make a second late start.
    recorder.mark (BlockTimeRecorder::deviceStart);
    block();
    EXPECT_DOUBLE_EQ (recorder.figures().maxStartGap, late.maxStartGap) << "a device start's gap is not the device's lateness";
    EXPECT_EQ (recorder.figures().lateStarts, 1u);
}

TEST (BlockTimeRecorder, TheAudioSideNeitherAllocatesNorLocks)
{
    BlockTimeRecorder recorder;
    // Created after the recorder, so the recorder's construction stays outside the trapped
    // stretch.
    belvarion::test::AllocationTrap trap;

    for (int i = 0; i < 1000; ++i)
    {
        recorder.beginBlock();
        recorder.mark (BlockTimeRecorder::coldNote);
        recorder.endBlock (256, 48000.0);
        // Loads run from 0 to 0.999, so the direct path is exercised across many bins besides the
        // timed begin and end path.
        recorder.record (i / 1000.0, BlockTimeRecorder::streamMiss);
    }

    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}
