#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::nord::faithful
{

/** Turns bytes that should be UTF-8 into text. A malformed sequence (a lone continuation byte, a truncated or
    overlong sequence, a surrogate or a code point above U+10FFFF) becomes U+FFFD and the walk resumes at the byte
    after the one that started it; the framework's own reader asserts on such input. A null pointer gives an empty
    text. numBytes < 0 reads up to the terminating zero byte. Any thread. */
juce::String textFromUtf8 (const char* bytes, int numBytes = -1);

} // namespace belvarion::nord::faithful
