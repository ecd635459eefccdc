#pragma once

// Synthetic mouse events for the picker's editors: a press, a drag step from where the press was, and a release.

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::test::picker
{

inline juce::MouseEvent editorMouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged,
                                     int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, clicks, dragged };
}

/** Press at `from`, drag through `to`, release there. */
inline void editorDrag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (editorMouse (c, from, from, false));
    c.mouseDrag (editorMouse (c, (from + to) * 0.5f, from, true));
    c.mouseDrag (editorMouse (c, to, from, true));
    c.mouseUp (editorMouse (c, to, from, true));
}

} // namespace belvarion::test::picker
