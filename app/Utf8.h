#pragma once

#include <juce_core/juce_core.h>

namespace belvarion
{

/** A Portuguese text as the window shows it: the source files are UTF-8. */
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

} // namespace belvarion
