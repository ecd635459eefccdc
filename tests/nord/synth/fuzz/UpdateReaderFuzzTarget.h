#pragma once

// The fuzz entry point of the OS update wave reader: takes any bytes, reads them as an update file and as a bare
// memory image, and returns an empty text when every wave read holds its invariants, else what went wrong. The
// seeded mutation test calls it on damaged fixtures; the libFuzzer program (built with -DBELVARION_FUZZ=ON and
// clang) calls it on generated inputs.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace belvarion::test::nordfuzz
{

juce::String updateReader (const uint8_t* data, size_t size);

} // namespace belvarion::test::nordfuzz
