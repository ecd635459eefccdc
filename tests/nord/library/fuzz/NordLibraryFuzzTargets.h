#pragma once

// The Nord library's fuzz entry points: each takes any bytes, runs one reader over them and then what reads its
// result, and returns an empty text when everything held, else what went wrong. The seeded mutation tests call
// them on damaged fixtures; the libFuzzer programs (-DBELVARION_FUZZ=ON with clang) on generated inputs.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace belvarion::test::nordfuzz
{

juce::String bundleScan (const uint8_t* data, size_t size);
juce::String bundleMeta (const uint8_t* data, size_t size);
juce::String zipDirectory (const uint8_t* data, size_t size);

} // namespace belvarion::test::nordfuzz
