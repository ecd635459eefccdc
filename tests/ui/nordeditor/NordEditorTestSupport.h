#pragma once

// Fixture folders for the Nord editor's lists: the library's private Nord places, plain Stage 4 files that carry
// only what the lists read (a container header with a bank and a slot), section presets the reader parses, and
// bundles written as ZIP files; and the click and Shift helpers of the overlay's control tests.

#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

/** What a click runs (a real click posts it to the message loop first). */
inline void click (juce::Button& b)
{
    ASSERT_TRUE (b.onClick != nullptr) << b.getButtonText();
    b.onClick();
}

/** Holds Shift for the presses made while it lives. */
struct ShiftHeld
{
    ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

inline juce::File writeNordFile (const juce::File& file, const Bytes& bytes)
{
    return nordlib::writeFileBytes (file, bytes);
}

inline juce::File writeBundle (const juce::File& file, const Entries& entries)
{
    return nordlib::writeZip (file, entries);
}

} // namespace belvarion::test::nordeditor
