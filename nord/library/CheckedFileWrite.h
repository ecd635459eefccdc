#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace belvarion::nord
{

/** Whole-file replacement that a crash, a full disk or a failed rename can never leave half written: the bytes go
    to a hidden sibling first, are checked on disk, and only then replace the target. */
struct CheckedFileWrite
{
    /** Any thread. True when `target` now holds exactly `size` bytes of `data`; on false the old target (or its
        absence) is unchanged. The temporary sibling is removed on every path. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t size);

    /** The UTF-8 bytes of `text` (no byte-order mark), through `replaceWithData`. */
    static bool replaceWithText (const juce::File& target, const juce::String& text);

    /** Tests make every write to one target fail as a full disk would (after the temporary file was begun, so that
        its clean-up is exercised too); an empty file ends it. */
    static void failWritesToForTests (const juce::File& target);
};

} // namespace belvarion::nord
