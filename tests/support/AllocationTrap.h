#pragma once

#include "dsp/AudioSideThread.h"

namespace belvarion::test
{

/** The real-time trap of every test executable. While one lives, every heap call (malloc, calloc, realloc,
    posix_memalign, aligned_alloc, memalign, free, and every form of new and delete) and every mutex lock, try-lock
    and condition wait made on any thread marked audio-side is counted: the constructing thread (marked for the
    trap's lifetime), the device callback, the render workers while they run a job, and the organ and pad
    renderers while they render. The executable provides those entry points itself and hands each call on to the
    C library. Tests wrap real-time work in one and expect zero.

    To find who made a counted call, run the test with BELVARION_TRAP_STOP=1 under a debugger: each counted call
    then raises SIGTRAP where it happens (BELVARION_TRAP_STOP=heap: only the heap calls), e.g.
        BELVARION_TRAP_STOP=1 gdb -batch -ex run -ex bt --args <test executable> --gtest_filter=<test> */
class AllocationTrap
{
public:
    AllocationTrap();
    ~AllocationTrap();

    /** Heap calls of every kind (allocations and frees) on audio-side threads since construction. */
    int count() const;

    /** Allocations only (malloc, calloc, realloc, the aligned forms, new). */
    int allocations() const;

    /** Frees only (free, delete; a free of a null pointer is not a heap call). */
    int frees() const;

    /** Mutex locks, try-locks and condition waits on audio-side threads since construction. */
    int locks() const;

    AllocationTrap (const AllocationTrap&) = delete;
    AllocationTrap& operator= (const AllocationTrap&) = delete;

private:
    int allocationStart, freeStart, lockStart;
    realtime::AudioSideScope mark;
};

/** Counts the takes (locks and try-locks) of one mutex by the constructing thread while it lives: a juce
    CriticalSection, say, that another thread takes for every block. Under the thread sanitizer, whose own entry
    points must see every lock, nothing is counted (`lockTrapInterposed`). */
class MutexTakes
{
public:
    explicit MutexTakes (const void* mutex);
    ~MutexTakes();

    int count() const;

    MutexTakes (const MutexTakes&) = delete;
    MutexTakes& operator= (const MutexTakes&) = delete;
};

/** True when mutex locks pass through the trap (false under the thread sanitizer). */
bool lockTrapInterposed();

/** True when the heap counts come from the C allocator's own entry points (false under a sanitizer, where they
    come from its allocator hooks, which see the same calls). */
bool heapTrapInterposed();

/** Resolves the C library's entry points behind the trap; main calls it before any test runs. */
void installRealtimeTrap();

/** Nothing: it brings the flushes that answer without the disk's wait (CacheOnlyFlush.cpp) into the program. */
void keepCacheOnlyFlush();

} // namespace belvarion::test
