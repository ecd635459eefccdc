#pragma once

// The test settings that shorten a wait of the program (a debounce, a notice's hold, the splash's step): tests of
// what follows the wait rather than of its length. A value only ever shortens the product's wait, never lengthens
// it, and anything but plain whole milliseconds leaves the product's wait as it is.

#include <juce_core/juce_core.h>

namespace belvarion::qa
{

/** The whole milliseconds of `value` when they lie from `lowestMs` up to `productMs`; `productMs` otherwise (empty,
    not a plain number, too long, out of range). Pure. */
inline int millisecondsWithin (const juce::String& value, int lowestMs, int productMs)
{
    const auto text = value.trim();

    if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
        return productMs;

    const int ms = text.getIntValue();
    return ms >= lowestMs && ms <= productMs ? ms : productMs;
}

} // namespace belvarion::qa
