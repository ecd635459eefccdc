// What an unchanged refresh costs the panel canvas: the overlay hands the same snapshot 15 times a second, and the
// canvas answers with one snapshot comparison and one panel-state signature over the item and LED tables. The
// refresh runs under a counter of every operator new of this executable: it must allocate nothing, and the
// benchmark fails when it does.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<bool> countingAllocations { false };
    std::atomic<long> allocationsSeen { 0 };

    void* countedAllocation (std::size_t size)
    {
        if (countingAllocations.load (std::memory_order_relaxed))
            allocationsSeen.fetch_add (1, std::memory_order_relaxed);

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
    void unchangedRefresh (benchmark::State& state)
    {
        belvarion::test::canvas::FakeEngine engine;
        engine.nordSession.active = true; // the signature reads the running program's synth layer
        belvarion::test::canvas::Canvas canvas (engine, 0);
        canvas.setBounds (0, 0, 1400, 900);
        auto next = canvas.snapshot;
        next.layerOn = { true, true, true, true, true, true, true };
        next.split.on = next.split.lowOn = true;
        canvas.updateDisplaySnapshot (next);

        allocationsSeen = 0;
        countingAllocations = true;
        bool repainted = false;

        for (auto _ : state)
        {
            repainted = canvas.updateDisplaySnapshot (next) || repainted;
            benchmark::DoNotOptimize (repainted);
        }

        countingAllocations = false;
        state.counters["allocations"] = (double) allocationsSeen.load();

        if (repainted)
            state.SkipWithError ("an unchanged snapshot asked for a repaint");
        else if (allocationsSeen.load() != 0)
            state.SkipWithError ("the unchanged refresh allocated");
    }
} // namespace

BENCHMARK (unchangedRefresh)->Unit (benchmark::kMicrosecond);
