#pragma once

namespace belvarion::test::soundfont
{

/** Counts, on the constructing thread while it lives, every heap allocation (the C library's allocator, which
    FluidSynth and GLib use directly) and every mutex lock (POSIX and GLib mutexes). The test executable provides
    the allocator and lock entry points itself and hands each call on to the C library. */
class RealtimeTrap
{
public:
    RealtimeTrap();
    ~RealtimeTrap();

    int allocations() const;
    int locks() const;

    RealtimeTrap (const RealtimeTrap&) = delete;
    RealtimeTrap& operator= (const RealtimeTrap&) = delete;

private:
    int allocationStart, lockStart;
    bool wasArmed;
};

} // namespace belvarion::test::soundfont
