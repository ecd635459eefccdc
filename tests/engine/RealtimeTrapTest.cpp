// The real-time trap sees what the audio side must never do, on whichever marked thread it happens, and the render
// worker's hand-off does none of it.

#include "engine/realtime/BelvarionVoiceRenderWorker.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using belvarion::test::AllocationTrap;

namespace
{
    // Called through volatile pointers so that the compiler cannot pair an allocation with its free and drop both.
    void* (*volatile cMalloc) (size_t) = &std::malloc;
    void* (*volatile cCalloc) (size_t, size_t) = &std::calloc;
    void* (*volatile cRealloc) (void*, size_t) = &std::realloc;
    void (*volatile cFree) (void*) = &std::free;

    /** Keeps the compiler from proving an allocation unused and removing it with its delete. */
    template <typename T>
    T* escape (T* p)
    {
        // The empty assembly takes the pointer as input and declares memory changed, so the
        // compiler must assume the object is used and has to keep its allocation.
        asm volatile ("" : : "r" (p) : "memory");
        return p;
    }

    // The numbers are lower bounds, because a library may allocate or lock more often than the
    // action strictly needs.
    struct TrapCase
    {
        const char* name;
        std::function<void()> action;
        int minimumAllocations, minimumFrees, minimumLocks;
    };

    // Shared by the lock cases and the plain thread's test, and built before any trap starts, so
    // an action counts only its use of the lock.
    std::mutex sharedMutex;
    std::condition_variable sharedCondition;

    // Growing a block counts as an allocation: realloc from null and then to 4096 gives two, with
    // one free. The vector case counts two of each, for the object and for its 100 integers.
    const TrapCase trapCases[] = {
        { "malloc", [] { void* p = cMalloc (64); cFree (p); }, 1, 1, 0 },
        { "calloc", [] { void* p = cCalloc (8, 8); cFree (p); }, 1, 1, 0 },
        { "realloc", [] { void* p = cRealloc (nullptr, 16); p = cRealloc (p, 4096); cFree (p); }, 2, 1, 0 },
        { "posix_memalign", [] { void* p = nullptr; if (::posix_memalign (&p, 64, 256) == 0) cFree (p); }, 1, 1, 0 },
        { "aligned_alloc", [] { cFree (::aligned_alloc (64, 256)); }, 1, 1, 0 },
        { "new and delete", [] { delete escape (new std::vector<int> (100)); }, 2, 2, 0 },
        { "AudioBuffer::setSize", [] { juce::AudioBuffer<float> b; b.setSize (2, 4096); }, 1, 1, 0 },
        { "mutex lock", [] { sharedMutex.lock(); sharedMutex.unlock(); }, 0, 0, 1 },
        { "mutex try-lock", [] { if (sharedMutex.try_lock()) sharedMutex.unlock(); }, 0, 0, 1 },
        { "condition wait",
          [] {
              // Two locks are expected: the one taken here, and the one the wait takes again
              // before it returns.
              std::unique_lock<std::mutex> l (sharedMutex);
              sharedCondition.wait_for (l, std::chrono::microseconds (10));
          }, 0, 0, 2 },
        { "framework lock", [] { juce::CriticalSection cs; const juce::ScopedLock l (cs); }, 0, 0, 1 },
    };
}

TEST (RealtimeTrap, CountsEveryHeapCallAndLockOnTheTrappingThread)
{
    for (const auto& c : trapCases)
    {
        SCOPED_TRACE (c.name);
        AllocationTrap trap;
        c.action();
        EXPECT_GE (trap.allocations(), c.minimumAllocations);
        EXPECT_GE (trap.frees(), c.minimumFrees);
        EXPECT_GE (trap.locks(), c.minimumLocks);
        // The total covers heap calls only; locks are counted apart from it.
        EXPECT_EQ (trap.count(), trap.allocations() + trap.frees());
    }
}

TEST (RealtimeTrap, CountsTheSameCallsOnARenderWorkerRunningAJob)
{
    for (const auto& c : trapCases)
    {
        SCOPED_TRACE (c.name);
        BelvarionVoiceRenderWorker worker;
        // Started before the trap exists, so the cost of creating the thread does not enter the
        // counts.
        ASSERT_TRUE (worker.start (48000.0, 256));

        struct Job
        {
            const std::function<void()>* action;
            std::atomic<bool> onWorker { false };
            // Filled in while the test thread builds the job, so the call can tell whether it runs
            // on another thread.
            std::thread::id caller = std::this_thread::get_id();

            void operator()()
            {
                onWorker = std::this_thread::get_id() != caller;
                (*action)();
            }
        } job { &c.action };

        int allocations = 0, frees = 0, locks = 0;
        {
            AllocationTrap trap;
            ASSERT_TRUE (worker.dispatch (job));
            // The action must have finished before the counts are read, and the job lives on this
            // stack, so it must not be left running.
            worker.waitUntilIdle();
            allocations = trap.allocations();
            frees = trap.frees();
            locks = trap.locks();
        }

        // Without this check, a job run on the calling thread would also satisfy the counts and
        // prove nothing about the worker.
        EXPECT_TRUE (job.onWorker.load());
        EXPECT_GE (allocations, c.minimumAllocations);
        EXPECT_GE (frees, c.minimumFrees);
        EXPECT_GE (locks, c.minimumLocks);
    }
}

TEST (RealtimeTrap, IgnoresThreadsThatAreNotAudioSide)
{
    // 0 means the trap is not yet set, 1 lets the plain thread begin, and 2 says its loop is done.
    // All 1000 rounds thus fall within the trap's lifetime.
    std::atomic<int> stage { 0 };

    std::thread plain ([&] {
        while (stage.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 1000; ++i)
        {
            cFree (cMalloc (128));
            sharedMutex.lock();
            sharedMutex.unlock();
        }

        stage.store (2);
    });

    int heap = 0, locks = 0;
    {
        AllocationTrap trap;
        stage.store (1);

        // Waits by yielding on the atomic, since a mutex or condition variable here would add
        // locks on the trapping thread itself.
        while (stage.load() != 2)
            std::this_thread::yield();

        heap = trap.count();
        locks = trap.locks();
    }

    plain.join();
    EXPECT_EQ (heap, 0);
    EXPECT_EQ (locks, 0);
}

TEST (RealtimeTrap, TheRenderWorkersHandOffNeitherAllocatesNorLocks)
{
    struct EmptyJob
    {
        // Relaxed order is enough for a plain tally; the test reads it only after the last
        // hand-off has completed.
        std::atomic<int> runs { 0 };
        void operator()() { runs.fetch_add (1, std::memory_order_relaxed); }
    };

    BelvarionVoiceRenderWorker worker;
    ASSERT_TRUE (worker.start (48000.0, 256));
    EmptyJob job;

    // Warm up: the thread has started and waited once.
    ASSERT_TRUE (worker.dispatch (job));
    worker.waitUntilIdle();

    // Set only after the warm-up, so the 200 rounds measure the repeated hand-off and not the
    // worker's start.
    AllocationTrap trap;

    for (int block = 0; block < 200; ++block)
    {
        // A refused dispatch leaves the job to the caller, so every round runs it once either way.
        if (worker.dispatch (job))
            worker.finishOrWait();
        else
            job();
    }

    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
    // One warm-up run plus 200 rounds: a lost job would give fewer, and one run by both threads
    // would give more.
    EXPECT_EQ (job.runs.load(), 201);
}
