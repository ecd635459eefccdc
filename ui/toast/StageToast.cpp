#include "ui/toast/StageToast.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <cmath>

StageToast::StageToast()
{
    setComponentID ("stageToast");
    setVisible (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

juce::Font StageToast::noticeFont() const
{
    return SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, juce::jlimit (13.0f, 19.0f, 19.0f * scale), 0.0f);
}

void StageToast::show (const juce::String& newText, juce::Rectangle<int> area, float newScale)
{
    text = newText;
    scale = newScale < 0.44f ? 0.44f : juce::jmin (newScale, 1.4f);

    const auto font = noticeFont();
    const int textWidth = juce::roundToInt (SolmeaLiveSkin::textWidth (font, text)
                                            + (float) text.length() * font.getExtraKerningFactor() * font.getHeight());
    const int pillHeight = juce::roundToInt (juce::jlimit (30.0f, 46.0f, 46.0f * scale));
    const int width = juce::jmin (textWidth + pillHeight + 12, juce::jmax (area.getWidth(), 56) - 16);

    setBounds (area.getX() + area.getWidth() / 2 - width / 2, area.getY(), width,
               juce::jmin (juce::jmax (area.getHeight(), 1), pillHeight));

    setDescription (juce::String::fromUTF8 ("Aviso: ") + text);
    // The notice's text is its title too, so the self-test's control map reports what the player reads.
    setTitle (text);
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (visibleMs);
}

void StageToast::paint (juce::Graphics& g)
{
    auto pill = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    pill.setSize (juce::jmax (0.0f, pill.getWidth() - 1.0f), juce::jmax (0.0f, pill.getHeight() - 1.0f));
    const float radius = pill.getHeight() * 0.5f;

    g.setColour (juce::Colour (0xff1c1c24u));
    g.fillRoundedRectangle (pill, radius);
    g.setColour (juce::Colour (0xfff4b73bu).withAlpha (0.75f));
    g.drawRoundedRectangle (pill, radius, 1.0f);

    const int inset = getHeight() / 2;
    auto textArea = getLocalBounds().reduced (inset, 0);
    textArea.setWidth (juce::jmax (0, textArea.getWidth()));

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (noticeFont());
    g.drawFittedText (text, textArea, juce::Justification::centred, 1, 0.75f);
}

void StageToast::timerCallback()
{
    stopTimer();
    setVisible (false);
}
