#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::engine
{

/** A saved binary block in the framework's memory-block text ("count.data"). The framework's own decoder believes
    the count and allocates it before looking at the data, so the count is checked first: digits only, no more than
    `maximumBytes`, and no more than the text can carry. An empty text is an empty block. False for anything else
    (the block is then empty). Any thread. */
inline bool decodeSavedStateText (const juce::String& text, juce::MemoryBlock& out, size_t maximumBytes = 256u * 1024u * 1024u)
{
    out.reset();
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return true;

    const int dot = trimmed.indexOfChar ('.');

    if (dot <= 0 || dot > 10)
        return false;

    const auto countText = trimmed.substring (0, dot);

    if (! countText.containsOnly ("0123456789"))
        return false;

    const auto count = (size_t) countText.getLargeIntValue();
    const auto carried = (size_t) (trimmed.length() - dot - 1) * 6 / 8;

    if (count > maximumBytes || count > carried)
        return false;

    try
    {
        if (out.fromBase64Encoding (trimmed) && out.getSize() == count)
            return true;
    }
    catch (...)
    {
    }

    out.reset();
    return false;
}

} // namespace belvarion::engine
