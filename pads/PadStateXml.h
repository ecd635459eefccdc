#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace belvarion::pads
{

/** Reads a processor state written with the framework's binary XML form (a magic number, a length and UTF-8 text).
    The bytes come from the saved settings, so they are checked before the framework's parser sees them: the block
    must fit in `maxBytes`, the text must be valid UTF-8 and elements may nest at most `maxDepth` deep (the parser
    recurses once per level). Anything else gives null; nothing here throws. Any thread. */
std::unique_ptr<juce::XmlElement> readBinaryStateXml (const void* data, int sizeInBytes,
                                                      int maxBytes = 4 * 1024 * 1024, int maxDepth = 16);

/** The deepest element nesting of an XML text, counted without parsing it (quotes, comments, CDATA and processing
    instructions are skipped). */
int measureXmlNesting (const char* text, size_t length) noexcept;

} // namespace belvarion::pads
