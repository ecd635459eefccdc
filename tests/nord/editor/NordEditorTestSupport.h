#pragma once

// Fixture folders for the Nord editor's lists: the library's private Nord places, plain Stage 4 files that carry
// only what the lists read (a container header with a bank and a slot), section presets the reader parses, and
// bundles written as ZIP files.

#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

namespace belvarion::test::nordeditor
{

using nordfiles::Bytes;
using Entries = std::vector<std::pair<std::string, Bytes>>;

/** A container header of `tag` storing `bank` and `slot` (the half-words at 12 and 14). */
inline Bytes storedAt (const char* tag, uint16_t bank, uint16_t slot)
{
    return nordlib::headerOnly (tag, bank, slot, 0);
}

/** A parseable section preset ("ns4o", "ns4n" or "ns4y") storing `bank` and `slot`. */
inline Bytes parseablePreset (const char* tag, uint16_t bank = 0, uint16_t slot = 0)
{
    const std::string t (tag);
    const auto blocks = t == "ns4o" ? stage4::presetBlocks (1, 8) : t == "ns4n" ? stage4::presetBlocks (9, 5)
                                                                              : stage4::presetBlocks (14, 10);
    auto bytes = stage4::presetFile (tag, 313, blocks);
    nordfiles::putLe16 (bytes, 12, bank);
    nordfiles::putLe16 (bytes, 14, slot);
    return bytes;
}

inline juce::File writeNordFile (const juce::File& file, const Bytes& bytes)
{
    return nordlib::writeFileBytes (file, bytes);
}

inline juce::File writeBundle (const juce::File& file, const Entries& entries)
{
    return nordlib::writeZip (file, entries);
}

} // namespace belvarion::test::nordeditor
