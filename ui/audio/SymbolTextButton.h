#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::audiopage
{

/** A text button whose text may start with the refresh arrow "↻" or end with the down caret "▾": the button keeps
    its text as written, and draws those two signs as paths beside the rest of the text, since the application's
    typefaces have no glyph for them. Everything else is drawn by the look-and-feel. Message thread. */
class SymbolTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** The text drawn as type, without the two signs. */
    static juce::String typedPart (const juce::String& text);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace belvarion::audiopage
