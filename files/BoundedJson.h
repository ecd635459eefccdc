#pragma once

// The depth bound every JSON text passes before the framework's parser sees it. The framework's parser recurses
// once per nested array or object (and so does freeing what it built), so brackets nested a few hundred thousand
// deep run any thread out of stack. The text is walked here without recursion, with the parser's own rules for
// where a string begins and ends (both quote characters, a backslash escaping the next character), so a bracket
// inside a string is never counted and one outside it never missed.
//
// Thread contract: no shared state; callable from any thread.

#include <juce_core/juce_core.h>

namespace belvarion::bounded
{

/** Whether the text's arrays and objects nest at most `maxDepth` deep, counted as the framework's parser would
    descend into them. */
bool jsonNestsWithin (const juce::String& text, int maxDepth);

/** The framework's JSON::parse, refused (with a reason) when the text nests deeper than `maxDepth`. */
juce::Result parseBoundedJson (const juce::String& text, juce::var& out, int maxDepth);

} // namespace belvarion::bounded
