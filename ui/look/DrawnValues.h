#pragma once

// Values that a component draws in its own paint routine rather than in a label: each says what it draws, in which
// font and inside which box, so that a check can tell whether the text fits.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace belvarion
{

/** One value as a component's paint draws it: the text, the font it is drawn with and the box it must fit, in the
    component's own coordinates. */
struct DrawnValue
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> box;
};

/** A component that draws values in boxes of its own lists what it draws at its current size and state; its paint
    draws exactly these. Message thread. */
class DrawsValues
{
public:
    virtual ~DrawsValues() = default;

    virtual std::vector<DrawnValue> getDrawnValues() const = 0;
};

} // namespace belvarion
