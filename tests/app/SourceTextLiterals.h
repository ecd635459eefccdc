#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::test
{
/** One string literal of a C++ source as the compiler builds it: adjacent literals joined, escapes decoded, the
    bytes read as UTF-8. `broken` says why the bytes are no valid text (a hex escape running into the next hex
    digit, bytes that are no UTF-8); then `text` is empty. */
struct SourceLiteral
{
    juce::String text;
    int line = 0;
    juce::String broken;
};

/** The string literals of C++ source text: comments, character literals, digit separators and #include lines are
    skipped; raw strings are taken as written. */
std::vector<SourceLiteral> readStringLiterals (const juce::String& source);
}
