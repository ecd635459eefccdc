#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework sizes an alert box with an icon to at most 70 % of the screen's width but lays its text out at up to
    that whole width, so on a narrow screen the ends of long lines fall outside the box and are cut. These break a
    message into lines that fit beside the icon column instead. Message thread. */
namespace belvarion::alerttext
{

/** How wide the lines of `message` in `font` must be at most for an alert with an icon to show them whole on a
    screen `screenWidth` pixels wide; 0 when the framework's own layout already fits. The width is half the one the
    framework starts from, the narrowest it tries when it evens out the last lines, so it never breaks them again. */
int widestLineFor (int screenWidth, const juce::Font& font, const juce::String& message);

/** `message` with line breaks added so that no line is wider than `maxWidth` in `font`: at spaces, and inside a word
    too long for a line (a folder's path) after its slashes or, failing those, anywhere. Existing breaks stay. */
juce::String wrap (const juce::String& message, const juce::Font& font, int maxWidth);

/** `message` fitted for an alert with an icon on the primary display, in the default look's message font. */
juce::String fitForScreen (const juce::String& message);

} // namespace belvarion::alerttext
