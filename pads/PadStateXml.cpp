/*
 * Turns a binary state block, eight header bytes followed by UTF-8 text, into an XML tree, or null
 * when a check refuses it. The checks run from cheap to costly: size, magic number, declared
 * length, encoding, then nesting depth. The depth comes from a flat scan with a counter, so a
 * deeply nested text is refused before the recursive parser sees it.
 */
#include "pads/PadStateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace belvarion::pads
{

namespace
{
    // Skips from `i` past the first occurrence of `terminator`; returns the length when it is missing.
    size_t skipPast (const char* text, size_t length, size_t i, const char* terminator) noexcept
    {
        const auto n = std::strlen (terminator);

        // `i` may already lie beyond the end, for instance after a cut-off opening; the loop then
        // does not run and the length comes back.
        for (; i + n <= length; ++i)
            if (std::memcmp (text + i, terminator, n) == 0)
                return i + n;

        return length;
    }
}

// Counts levels without checking that tag names match. For <a><b/></a> the depth goes 1, 2, 1, 0
// and the result is 2, since a self-closing tag counts as a level too.
int measureXmlNesting (const char* text, size_t length) noexcept
{
    int depth = 0, deepest = 0;
    size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 >= length)
            break;

        const auto next = text[i + 1];

        if (next == '?')
        {
            i = skipPast (text, length, i + 2, "?>");
            continue;
        }

        if (next == '!')
        {
            // Comments and CDATA may contain '<' characters that open no element, so they are
            // skipped whole.
            if (i + 4 <= length && std::memcmp (text + i, "<!--", 4) == 0)
                i = skipPast (text, length, i + 4, "-->");
            else if (i + 9 <= length && std::memcmp (text + i, "<![CDATA[", 9) == 0)
                i = skipPast (text, length, i + 9, "]]>");
            else
                i = skipPast (text, length, i + 2, ">");

            continue;
        }

        const bool closing = next == '/';

        if (! closing)
            deepest = std::max (deepest, ++depth);

        // Walk the tag to its end, ignoring '>' inside quoted attribute values.
        char quote = 0;
        bool selfClosing = false;

        for (i += 1; i < length; ++i)
        {
            const auto c = text[i];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = text[i - 1] == '/';
                ++i;
                break;
            }
        }

        // A stray closing tag must not push the depth below zero, or later levels would be counted
        // too low.
        if (closing || selfClosing)
            depth = std::max (0, depth - 1);
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> readBinaryStateXml (const void* data, int sizeInBytes, int maxBytes, int maxDepth)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    // Read as signed, so a length with its top bit set turns negative and is refused.
    const auto declared = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declared <= 0)
        return {};

    // A declared length beyond the block is cut to what is there: 500 declared in a block of 108
    // bytes gives 100.
    auto length = (size_t) std::min<juce::int64> (declared, sizeInBytes - 8);
    const auto* text = bytes + 8;

    // The writer ends the text with a terminating zero; the parser stops there too.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    if (measureXmlNesting (text, length) > maxDepth)
        return {};

    try
    {
        return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    }
    catch (...)
    {
        return {};
    }
}

} // namespace belvarion::pads
