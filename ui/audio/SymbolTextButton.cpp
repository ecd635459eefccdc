/*
 * Paints a button as up to three parts in a row: a refresh arrow, the typed text and a down caret.
 * paintButton() first measures the parts to centre them as a group, then draws them left to right
 * while advancing x. The background and the font come from the look-and-feel, and the focus mark
 * goes on top at the end.
 */
#include "ui/audio/SymbolTextButton.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::audiopage
{

namespace
{
    const juce::String refreshSign = juce::String::fromUTF8 ("↻");
    const juce::String caretSign = juce::String::fromUTF8 ("▾");
}

// Takes at most one sign off each end, then trims the spaces beside it: "↻ Abc ▾" gives "Abc". A
// sign in the middle stays in the text.
juce::String SymbolTextButton::typedPart (const juce::String& text)
{
    auto t = text;

    if (t.startsWith (refreshSign))
        t = t.substring (refreshSign.length());

    if (t.endsWith (caretSign))
        t = t.dropLastCharacters (caretSign.length());

    return t.trim();
}

void SymbolTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    const auto background = findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    lf.drawButtonBackground (g, *this, background, highlighted, down);

    const auto text = getButtonText();
    const bool refresh = text.startsWith (refreshSign);
    const bool caret = text.endsWith (caretSign);
    const auto typed = typedPart (text);
    const auto font = lf.getTextButtonFont (*this, getHeight());
    const float iconSize = std::max (6.0f, font.getHeight() * 0.62f);
    // A sign on its own gets no gap, which would push it off centre.
    const float gap = typed.isEmpty() ? 0.0f : 5.0f;
    const float typedWidth = font.getStringWidthFloat (typed);
    // This sum must match the steps x takes below, or the group is no longer centred.
    const float total = typedWidth + (refresh ? iconSize + gap : 0.0f) + (caret ? iconSize + gap : 0.0f);
    const auto colour = findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f);

    float x = (float) getWidth() / 2.0f - total / 2.0f + (down ? 0.5f : 0.0f);
    const float cy = (float) getHeight() / 2.0f + (down ? 0.5f : 0.0f);
    g.setColour (colour);

    if (refresh)
    {
        // A circular arrow: three quarters of a circle with its head at the top.
        const float r = iconSize / 2.0f;
        const juce::Point<float> c (x + r, cy);
        juce::Path arc;
        // JUCE measures these angles clockwise from the top, so the arc leaves 0.7 radians open
        // there for the head.
        arc.addCentredArc (c.x, c.y, r * 0.8f, r * 0.8f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.2f, true);
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path head;
        const juce::Point<float> tip (c.x - 0.15f * r, c.y - 0.8f * r);
        // The head points right, the way a clockwise arc travels at its top.
        head.addTriangle (tip.x + 0.55f * r, tip.y, tip.x - 0.05f * r, tip.y - 0.5f * r, tip.x - 0.05f * r, tip.y + 0.5f * r);
        g.fillPath (head);
        x += iconSize + gap;
    }

    if (typed.isNotEmpty())
    {
        g.setFont (font);
        // The extra pixel keeps rounding from cutting off the last letter.
        g.drawText (typed, juce::Rectangle<float> (x, 0.0f, typedWidth + 1.0f, (float) getHeight()).translated (0.0f, down ? 0.5f : 0.0f),
                    juce::Justification::centredLeft, false);
        x += typedWidth + gap;
    }

    if (caret)
    {
        juce::Path triangle;
        const float w = iconSize * 0.8f, h = iconSize * 0.5f;
        triangle.addTriangle (x + (iconSize - w) / 2.0f, cy - h / 2.0f, x + (iconSize + w) / 2.0f, cy - h / 2.0f, x + iconSize / 2.0f, cy + h / 2.0f);
        g.fillPath (triangle);
    }

    RoroVazuRozUder::drawButtonFocusMark (g, *this);
}

} // namespace belvarion::audiopage
