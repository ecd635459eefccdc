#pragma once

// Counts every heap allocation of a benchmark program, so that a bench can report that its audio path made none.
// It replaces the global operator new and delete: include it in exactly one source file of each bench program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace belvarion::bench
{
inline std::atomic<long> heapAllocations { 0 };
}

void* operator new (std::size_t size)
{
    belvarion::bench::heapAllocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

// The counting operator new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop
