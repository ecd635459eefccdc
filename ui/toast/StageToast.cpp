/*
 * Lays out, draws and times a one-notice pill. show() stores the text and scale, measures the text
 * to set the line count and bounds, then starts the timer whose callback hides the component
 * again. paint() reuses the stored text, scale and line count, so the drawing agrees with the
 * measured size.
 */
#include "ui/toast/StageToast.h"
#include "ui/toast/NoticeTimes.h"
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
    // Below a scale of about 0.68 the size stays at 13, so small windows keep readable text.
    return SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, juce::jlimit (13.0f, 19.0f, 19.0f * scale), 0.0f);
}

namespace
{
    constexpr int minimumWrapWidth = 160;
}

int StageToast::visibleMsFor (const juce::String& text) noexcept
{
    // Up to 35 characters stay at the minimum (1000 + 45 * 35 = 2575, raised to 2600); 100
    // characters give 5500 ms.
    return juce::jlimit (visibleMs, longestVisibleMs, 1000 + 45 * text.length());
}

void StageToast::show (const juce::String& newText, juce::Rectangle<int> area, float newScale)
{
    text = newText;
    // Must be set before noticeFont() is called, which reads it.
    scale = newScale < 0.44f ? 0.44f : juce::jmin (newScale, 1.4f);

    const auto font = noticeFont();
    const int pillHeight = juce::roundToInt (juce::jlimit (30.0f, 46.0f, 46.0f * scale));
    const int widest = juce::jmax (area.getWidth(), 56) - 16;
    const int roomForText = juce::jmax (1, widest - pillHeight - 12);

    // Each paragraph as wide as it is, or broken over as many lines as it needs within the area.
    int textWidth = 0;
    lines = 0;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        const int width = juce::roundToInt (SolmeaLiveSkin::textWidth (font, paragraph)
                                            + (float) paragraph.length() * font.getExtraKerningFactor() * font.getHeight());
        textWidth = juce::jmax (textWidth, juce::jmin (width, roomForText));
        // A line a little too wide is squeezed rather than broken, and so is everything in a sliver of an area.
        lines += roomForText < minimumWrapWidth ? 1 : juce::jmax (1, (int) std::ceil ((float) width / ((float) roomForText / 0.85f)));
    }

    lines = juce::jlimit (1, maximumLines, lines);
    const int width = juce::jmin (textWidth + pillHeight + 12, widest);
    const int height = pillHeight + juce::roundToInt ((float) (lines - 1) * font.getHeight());

    setBounds (area.getX() + area.getWidth() / 2 - width / 2, area.getY(), width,
               juce::jmin (juce::jmax (area.getHeight(), 1), height));

    setDescription (juce::String::fromUTF8 ("Aviso: ") + text);
    // The notice's text is its title too, so the self-test's control map reports what the player reads.
    setTitle (text);
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (belvarion::notices::onScreenMs (visibleMsFor (text)));
}

void StageToast::paint (juce::Graphics& g)
{
    auto pill = getLocalBounds().toFloat().translated (0.5f, 0.5f);
    pill.setSize (juce::jmax (0.0f, pill.getWidth() - 1.0f), juce::jmax (0.0f, pill.getHeight() - 1.0f));
    // The radius is capped at half a one-line pill, so a taller notice keeps the same corners
    // instead of swelling into an oval.
    const float radius = juce::jmin (pill.getHeight(), juce::jlimit (30.0f, 46.0f, 46.0f * scale)) * 0.5f;

    g.setColour (juce::Colour (0xff1c1c24u));
    g.fillRoundedRectangle (pill, radius);
    g.setColour (juce::Colour (0xfff4b73bu).withAlpha (0.75f));
    g.drawRoundedRectangle (pill, radius, 1.0f);

    const int inset = juce::roundToInt (radius);
    auto textArea = getLocalBounds().reduced (inset, 0);
    textArea.setWidth (juce::jmax (0, textArea.getWidth()));

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (noticeFont());
    g.drawFittedText (text, textArea, juce::Justification::centred, lines, 0.75f);
}

void StageToast::timerCallback()
{
    // A juce::Timer repeats until stopped. Stopping it before hiding also keeps a countdown that a
    // visibility listener might start by calling show().
    stopTimer();
    setVisible (false);
}
