/*
 * Computes a cascaded window rectangle and fits it to a display when one is given.
 */
#include "audio/host/EditorWindowPlacement.h"

#include <algorithm>

namespace belvarion::audiohost
{

juce::Rectangle<int> floatingWindowBounds (juce::Point<int> mainTopLeft, int open, juce::Point<int> size,
                                           std::optional<juce::Rectangle<int>> display)
{
    // A negative count is taken as 0; with 7 windows open the offset is 2 × 40 + 40 = 120.
    const int offset = (std::max (0, open) % 5) * 40 + 40;
    juce::Rectangle<int> bounds (mainTopLeft.x + offset, mainTopLeft.y + offset, std::max (0, size.x), std::max (0, size.y));

    if (display.has_value())
    {
        const auto area = *display;
        bounds.setSize (std::min (bounds.getWidth(), area.getWidth()), std::min (bounds.getHeight(), area.getHeight()));
        // The size must be cut first: a window larger than the area would put the upper limit
        // below the lower one.
        bounds.setPosition (juce::jlimit (area.getX(), area.getRight() - bounds.getWidth(), bounds.getX()),
                            juce::jlimit (area.getY(), area.getBottom() - bounds.getHeight(), bounds.getY()));
    }

    return bounds;
}

} // namespace belvarion::audiohost
