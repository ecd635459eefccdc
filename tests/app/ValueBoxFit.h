#pragma once

// Whether the values on screen are shown whole: a walk over a component tree that measures every value box's text
// with the font that draws it against the room its box gives it, and flags numbers shown raw.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace belvarion::test
{

/** One value that does not show whole, or shows as a raw number. */
struct ValueBoxMisfit
{
    juce::String where;       // the component path, e.g. "SamplePadEditorPanel > Slider 'ATTACK'"
    juce::String text;        // the widest (or the raw) text
    float textWidth = 0.0f;   // its width in the drawing font
    float textHeight = 0.0f;  // the drawing font's height
    float room = 0.0f;        // the width its box leaves for text
    float roomHeight = 0.0f;  // the height of the box the text is drawn in
    bool raw = false;         // the text is a raw number rather than a value read for a player
};

/** Whether a value text holds a number written with more decimals than a player reads: five or more, or four or
    more ending in a zero (e.g. "0.7837749", "0.0000000", "10.0000"). */
bool looksLikeRawNumber (const juce::String& text);

/** Every value box showing under `root` that clips its text or shows a raw number:
    - a slider's text box, for every value the slider can take (each step, or 2001 points along its travel);
    - every value a component that draws values itself (`belvarion::DrawsValues`) reports.
    A text fits when its width in the box's font is no more than the box's room (a label's bounds less its border)
    and the font is no taller than the box (a label's bounds, outside of which its text is cut off). */
std::vector<ValueBoxMisfit> findValueBoxMisfits (juce::Component& root);

/** One line per misfit, for a failure message. */
juce::String describeMisfits (const std::vector<ValueBoxMisfit>& misfits);

} // namespace belvarion::test
