#pragma once

namespace belvarion::test
{

/** Counts heap allocations made on the constructing thread while it lives. Tests wrap a processBlock call in one
    and expect a count of zero: the audio thread must never allocate. */
class AllocationTrap
{
public:
    AllocationTrap();
    ~AllocationTrap();

    /** Allocations seen on this thread since construction. */
    int count() const;

    AllocationTrap (const AllocationTrap&) = delete;
    AllocationTrap& operator= (const AllocationTrap&) = delete;

private:
    int startCount;
    bool wasArmed;
};

} // namespace belvarion::test
