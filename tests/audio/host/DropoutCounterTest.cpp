// The device's dropouts counted once each: a block whose callback overran and the driver's xrun for it are one
// dropout, whichever comes first and however many blocks later the driver tells; reports far apart, or of one kind
// only, are as many dropouts as reports.

#include "audio/host/DropoutCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace belvarion::test;
using belvarion::audiohost::DropoutCounter;

namespace
{
    /** One block of the script: it overran, and the driver's count rose by this much by its end. */
    struct Block
    {
        bool overran = false;
        int driverRise = 0;
    };

    struct Counts
    {
        int dropouts = 0, driverXruns = 0, overruns = 0;
    };

    /** Blocks of 256 samples at 48 kHz (0.25 s is 47 of them), from a driver that starts at `driverStart`. */
    Counts run (const std::vector<Block>& blocks, int driverStart = 0)
    {
        DropoutCounter counter;
        counter.start (48000.0, driverStart);
        int driver = driverStart;

        for (const auto& b : blocks)
        {
            driver += b.driverRise;
            counter.blockEnded (256, b.overran, driverStart < 0 ? -1 : driver);
        }

        return { counter.dropouts(), counter.driverXruns(), counter.callbackOverruns() };
    }

    std::vector<Block> quiet (int count) { return std::vector<Block> ((size_t) count); }

    std::vector<Block> operator+ (std::vector<Block> a, const std::vector<Block>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    const Block overrun { true, 0 }, driverXrun { false, 1 }, both { true, 1 };
}

TEST (DropoutCounter, ADropoutThatBothTellOfIsOneAndDistinctOnesAreEach)
{
    const struct Case
    {
        const char* name;
        std::vector<Block> blocks;
        int driverStart, dropouts, driverXruns, overruns;
    } cases[] = {
        { "the driver tells in the block that overran", quiet (5) + std::vector { both } + quiet (5), 0, 1, 1, 1 },
        { "the driver tells three blocks later", std::vector { overrun } + quiet (3) + std::vector { driverXrun } + quiet (5), 0, 1, 1, 1 },
        { "the driver tells first, the overrun ends a block later", std::vector { driverXrun, overrun } + quiet (5), 0, 1, 1, 1 },
        { "the server's dropout, no overrun of ours", quiet (3) + std::vector { driverXrun } + quiet (3), 0, 1, 1, 0 },
        { "an overrun the driver never counts", quiet (3) + std::vector { overrun } + quiet (100), 0, 1, 0, 1 },
        { "an overrun and a driver xrun two seconds apart", std::vector { overrun } + quiet (375) + std::vector { driverXrun }, 0, 2, 1, 1 },
        { "a driver that does not count", std::vector { overrun } + quiet (3) + std::vector { overrun }, -1, 2, 0, 2 },
        { "counted from the start, not from the driver's opening", quiet (2) + std::vector { both }, 7, 1, 1, 1 },
        // Five dropouts under load, each a late block the driver tells of a block later: five, not ten.
        { "five late blocks under load",
          [] { std::vector<Block> b; for (int i = 0; i < 5; ++i) b = b + std::vector { overrun, driverXrun } + quiet (200); return b; }(),
          0, 5, 5, 5 },
        // A burst: three late blocks in a row, the driver's three reports after them.
        { "a burst of three", std::vector { overrun, overrun, overrun, Block { false, 3 } } + quiet (5), 0, 3, 3, 3 },
        // One late block, and a second dropout of the server's own beside it: each report pairs once.
        { "one overrun, two driver xruns", std::vector { overrun, Block { false, 2 } } + quiet (5), 0, 2, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto counts = run (c.blocks, c.driverStart);
        EXPECT_EQ (counts.dropouts, c.dropouts);
        EXPECT_EQ (counts.driverXruns, c.driverXruns);
        EXPECT_EQ (counts.overruns, c.overruns);
    }
}

TEST (DropoutCounter, ADeviceStartCountsAgainFromZero)
{
    DropoutCounter counter;
    counter.start (48000.0, 0);
    counter.blockEnded (256, true, 0);
    ASSERT_EQ (counter.dropouts(), 1);

    // The overrun still waits for its pair when the device starts again: a driver xrun of the new run is its own.
    counter.start (48000.0, 4);
    EXPECT_EQ (counter.dropouts(), 0);
    EXPECT_EQ (counter.callbackOverruns(), 0);
    counter.blockEnded (256, false, 5);
    EXPECT_EQ (counter.dropouts(), 1);
    EXPECT_EQ (counter.driverXruns(), 1);
}
