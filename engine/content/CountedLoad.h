#pragma once

// What a load's job and its hand-back share for the engine's count of loads in flight (which a scene change and the
// restore wait on): counted from its making, and taken off exactly once, by whoever gets there first, also when the
// job is dropped before it ran. Any thread.

#include <atomic>
#include <memory>

namespace belvarion::engine
{

struct CountedLoad
{
    explicit CountedLoad (std::shared_ptr<std::atomic<int>> counter) : inFlight (std::move (counter))
    {
        inFlight->fetch_add (1);
    }

    ~CountedLoad() { release(); }

    CountedLoad (const CountedLoad&) = delete;
    CountedLoad& operator= (const CountedLoad&) = delete;

    void release() noexcept
    {
        if (! released.exchange (true))
            inFlight->fetch_sub (1);
    }

    std::shared_ptr<std::atomic<int>> inFlight;
    std::atomic<bool> released { false };
};

} // namespace belvarion::engine
