/*
 * Checks that a teardown gate grants leases until it is closed, then refuses new ones and signals
 * its drain once, when the last lease is gone. The gate tests run step by step on one thread
 * first, then with other threads racing close(). A MainComponent test puts the same lease rules
 * through an owner that is handed the gate. The last tests cover command line matching and the
 * count of fast processor cores.
 */
#include "app/BelvarionApplication.h"
#include "app/MainComponent.h"
#include "midi/DeferredOwnerTeardownGate.h"

#include "tests/engine/ProcessorConfinement.h"

#include <gtest/gtest.h>

#include <thread>

using BelvarionMidiMapping::DeferredOwnerTeardownGate;

namespace
{
    // The counter is atomic because the drain may be signalled from a worker thread in the
    // concurrent test.
    struct CountingGate
    {
        DeferredOwnerTeardownGate gate;
        std::atomic<int> drained { 0 };

        CountingGate()
        {
            // The gate keeps the address of this object, so a CountingGate must stay where it was
            // built and outlive the threads that use it.
            gate.callbackContext = this;
            gate.drainedCallback = [] (void* c) { ++static_cast<CountingGate*> (c)->drained; };
        }
    };
}

TEST (TeardownGate, LeasesAreRefusedOnceClosingAndDrainFiresOnce)
{
    CountingGate g;
    {
        DeferredOwnerTeardownGate::Lease a (&g.gate);
        DeferredOwnerTeardownGate::Lease b (&g.gate);
        ASSERT_TRUE (a.held());
        ASSERT_TRUE (b.held());

        // Two leases are still out, so closing only bars new ones; the drain has to wait.
        g.gate.close();
        EXPECT_EQ (g.drained, 0);
        EXPECT_FALSE (g.gate.isDrained());

        // Locals are destroyed in reverse: the refused lease goes first, then b, then a, whose
        // release drains the gate.
        DeferredOwnerTeardownGate::Lease late (&g.gate);
        EXPECT_FALSE (late.held());
    }

    EXPECT_TRUE (g.gate.isDrained());
    EXPECT_EQ (g.drained, 1);

    // Reset clears the closing mark too, which is why a lease can be had again.
    g.gate.reset();
    EXPECT_EQ (g.gate.word(), 0u);
    DeferredOwnerTeardownGate::Lease again (&g.gate);
    EXPECT_TRUE (again.held());
}

TEST (TeardownGate, ClosingAnIdleGateDrainsAtOnce)
{
    CountingGate g;
    g.gate.close();
    EXPECT_TRUE (g.gate.isDrained());
    EXPECT_EQ (g.drained, 1);
    g.gate.close();
    EXPECT_EQ (g.drained, 1) << "one trigger per closing";
}

TEST (TeardownGate, ReleaseWithoutLeaseChangesNothing)
{
    CountingGate g;
    // With no lease out, a release must not push the count below zero: the word stays 0 here, and
    // stays exactly the closing bit after the close.
    g.gate.release();
    EXPECT_EQ (g.gate.word(), 0u);
    g.gate.close();
    g.gate.release();
    EXPECT_EQ (g.gate.word(), DeferredOwnerTeardownGate::closingBit);
}

TEST (TeardownGate, SpuriousReleasesRacingTheCloseNeverDropTheClosingBit)
{
    // Whether the releases overlap the close depends on scheduling, hence many rounds with a fresh
    // gate each.
    for (int round = 0; round < 200; ++round)
    {
        CountingGate g;
        std::atomic<bool> go { false };
        std::thread noise ([&]
        {
            // Spinning until the flag is set lets the releases start close to the moment of the
            // close.
            while (! go.load()) {}
            for (int i = 0; i < 2000; ++i)
                g.gate.release();
        });

        go = true;
        g.gate.close();
        noise.join();

        ASSERT_TRUE (g.gate.isDrained()) << "round " << round << " word " << g.gate.word();
        ASSERT_FALSE (g.gate.tryAcquire());
    }
}

TEST (TeardownGate, ConcurrentLeasesAllDrain)
{
    CountingGate g;
    std::vector<std::thread> threads;
    std::atomic<int> granted { 0 };

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 5000; ++i)
            {
                DeferredOwnerTeardownGate::Lease l (&g.gate);
                if (l.held())
                    ++granted;
            }
        });

    // Close only once every thread is taking leases, so the close really races them.
    while (granted.load() < 4 * 100)
        std::this_thread::yield();

    // At least 400 of the 20000 attempts have been granted by now.
    g.gate.close();
    // Joining first makes sure that no lease is left when the drain is checked.
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (g.gate.isDrained());
    EXPECT_EQ (g.drained, 1);
}

TEST (MainComponentTeardown, LeaseHeldAcrossBeginKeepsItNotReady)
{
    // Declared before the component, so the gate is destroyed after it.
    DeferredOwnerTeardownGate gate;
    MainComponent mc (false, &gate);

    ASSERT_TRUE (mc.acquireOwnerLease());
    mc.beginOwnerTeardown();
    EXPECT_TRUE (mc.isClosing());
    EXPECT_FALSE (mc.ownerTeardownIsReady());
    EXPECT_FALSE (mc.acquireOwnerLease()) << "no lease once teardown began";

    mc.releaseOwnerLease();
    EXPECT_TRUE (mc.ownerTeardownIsReady());
    mc.releaseOwnerLease();
    EXPECT_TRUE (mc.ownerTeardownIsReady()) << "a release without a lease changes nothing";

    mc.beginOwnerTeardown(); // twice is harmless
    EXPECT_TRUE (mc.ownerTeardownIsReady());
}

TEST (ApplicationCommandLine, SafeModeIgnoresCaseScannerTokenDoesNot)
{
    EXPECT_TRUE (BelvarionApplication::isSafeModeCommandLine ("--BELVARION-SAFE-MODE"));
    EXPECT_TRUE (BelvarionApplication::isSafeModeCommandLine ("x --belvarion-safe-mode"));
    EXPECT_FALSE (BelvarionApplication::isSafeModeCommandLine ("--safe"));
    EXPECT_TRUE (BelvarionApplication::isScannerCommandLine ("--belvarion-plugin-scan:abc"));
    EXPECT_FALSE (BelvarionApplication::isScannerCommandLine ("BELVARION-PLUGIN-SCAN"));
}

TEST (ApplicationCommandLine, FastCoresIsPositiveAndStable)
{
    EXPECT_GE (belvarionFastPhysicalCores(), 1);
    EXPECT_EQ (belvarionFastPhysicalCores(), belvarionFastPhysicalCores());
}

// A program confined to fewer processors than the machine has (a CPU set, taskset) counts only those: its helpers
// would otherwise take turns with the audio thread.
TEST (ApplicationCommandLine, FastCoresNeverCountMoreThanTheProcessorsTheProgramMayRunOn)
{
    const belvarion::test::ProcessorConfinement one;
    // Without a confinement in force, the expected count of 1 would not hold.
    ASSERT_TRUE (one.confined());
    EXPECT_EQ (belvarionFastPhysicalCores(), 1);
}
