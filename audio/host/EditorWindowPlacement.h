#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace belvarion::audiohost
{

/** Where a new floating plug-in window opens: cascaded from the main window's top-left corner by 40, 80, 120, 160
    or 200 pixels (the n-th window open takes (n mod 5) × 40 + 40), at the size the window chose, and, when the
    main window lies on a display, shrunk to that display's area and moved inside it. Pure; any thread. */
juce::Rectangle<int> floatingWindowBounds (juce::Point<int> mainTopLeftOnScreen, int windowsAlreadyOpen,
                                           juce::Point<int> windowSize,
                                           std::optional<juce::Rectangle<int>> displayArea);

} // namespace belvarion::audiohost
