#pragma once

// A full disk without a full disk: this test program's own `write` (the C library's entry, which the media
// libraries and the framework's file streams call) refuses, with ENOSPC as a full file system does, the bytes of
// the chosen files that pass a budget. Every other write goes straight to the system.

#include <juce_core/juce_core.h>

namespace belvarion::test::studio
{

/** While an instance lives, writes to files inside `folder` (at any depth) whose name is `fileName` (any name when
    empty) may carry `budgetBytes` bytes in all; the rest fail with ENOSPC. One instance at a time. */
class DiskFull
{
public:
    DiskFull (const juce::File& folder, const juce::String& fileName, juce::int64 budgetBytes);
    ~DiskFull();

    /** The writes refused so far. */
    static int refusedWrites();

    JUCE_DECLARE_NON_COPYABLE (DiskFull)
};

} // namespace belvarion::test::studio
