#pragma once

// The Nord readers' fuzz entry points. Each takes any bytes, runs one reader over them and then everything that
// reads what the reader produced, and returns an empty text when all held, else what went wrong. The seeded
// mutation tests call them on damaged fixtures; the libFuzzer programs (built with -DBELVARION_FUZZ=ON and
// clang) call them on generated inputs and stop at the first text.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace belvarion::test::nordfuzz
{

juce::String stage4Program (const uint8_t* data, size_t size);
juce::String pianoFile (const uint8_t* data, size_t size);
juce::String sampleFile (const uint8_t* data, size_t size);
juce::String sampleStream (const uint8_t* data, size_t size);

} // namespace belvarion::test::nordfuzz
