#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework sizes an alert box to at most 70 % of the screen's width but lays its text out at up to that whole
    width and then adds the icon column and the edges, so on a narrow screen the ends of long lines fall outside the
    box and are cut. On a screen wider than the program's window the box also grows past the window. These break an
    alert's title and message into lines that fit the box of the screen and of the window it belongs to. The look
    does it for every alert it makes (`RoroVazuRozUder::createAlertWindow`). Message thread. */
namespace belvarion::alerttext
{

/** The widths a box is laid out against: the screen it opens on and the window it belongs to (0 when it belongs
    to none). */
struct BoxRoom
{
    int screenWidth = 0;
    int windowWidth = 0;
};

/** How wide every line of an alert's title (in `titleFont`) and message (in `messageFont`) may be at most for the
    box to show them whole; 0 when the framework's own layout already fits. The width is at most half the one the
    framework starts from, the narrowest it tries when it evens out the last lines, so it never breaks them again. */
int widestLineFor (BoxRoom room, const juce::Font& titleFont, const juce::Font& messageFont, const juce::String& title,
                   const juce::String& message, bool withIcon);

/** `message` with line breaks added so that no line is wider than `maxWidth` in `font`: at spaces, and inside a word
    too long for a line (a folder's path) after its slashes or, failing those, anywhere. Existing breaks stay. */
juce::String wrap (const juce::String& message, const juce::Font& font, int maxWidth);

/** An alert's title and message as the box shows them. */
struct FittedText
{
    juce::String title, message;
};

/** The message wrapped at `widestLineFor`, and wrapped again when the wrapped text changes the width the framework
    starts from; the title, which is also the box's window name, only when it is wider than the box can be. Both
    unchanged when they already fit. */
FittedText fit (BoxRoom room, const juce::Font& titleFont, const juce::Font& messageFont, const juce::String& title,
                const juce::String& message, bool withIcon);

/** The room of a box that belongs to `associated`: the width of the display it opens on and of the window that
    holds `associated`; the primary display's alone when it belongs to no window (null). */
BoxRoom roomFor (const juce::Component* associated);

} // namespace belvarion::alerttext
