#pragma once

#include <atomic>

namespace belvarion::engine
{

/** Marks the engine's own parameter writes for as long as it lives, so that listeners can tell them from the
    player's: the depth counts nested changes. */
struct ProgrammaticChange
{
    explicit ProgrammaticChange (std::atomic<int>& d) : depth (d) { ++depth; }
    ~ProgrammaticChange() { --depth; }

    ProgrammaticChange (const ProgrammaticChange&) = delete;
    ProgrammaticChange& operator= (const ProgrammaticChange&) = delete;

    std::atomic<int>& depth;
};

} // namespace belvarion::engine
