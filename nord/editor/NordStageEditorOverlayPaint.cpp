// What is drawn around the children: the background, the header's texts and line, the frame around the canvas, the
// section panels with their captions and labels; and the expression pedal bar.

#include "nord/editor/NordStageEditorOverlay.h"

namespace belvarion::nord
{

namespace
{
    const juce::Colour paintBackground (0xff0b0c10), paintRed (0xffd92b40), paintBright (0xfff5f3f4),
        paintMuted (0xffa3a1ad);

    juce::Font boldFont (float height, float kerning)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }
}

//==============================================================================
template <typename E>
int NordStageEditorOverlay<E>::PedalBar::valueAt (int x, int width) noexcept
{
    const float d = width >= 2 ? (float) width : 1.0f;
    const float v = (float) x * 127.0f / d;
    return juce::jlimit (0, 127, (int) std::nearbyint (v));
}

template <typename E>
void NordStageEditorOverlay<E>::PedalBar::setFromPointer (int x)
{
    const int v = valueAt (x, getWidth());
    if (v == value)
        return;
    value = v;
    repaint();
    if (onValueChanged) onValueChanged (value);
}

template <typename E>
void NordStageEditorOverlay<E>::PedalBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const int tw = juce::jmax (b.getWidth() - 4, 0);
    const juce::Rectangle<float> track ((float) b.getX() + 2.0f, (float) b.getBottom() - 7.0f, (float) tw, 4.0f);
    g.setColour (juce::Colour (0xff2c303a));
    g.fillRoundedRectangle (track, 2.0f);
    if (value > 0)
    {
        g.setColour (paintRed);
        g.fillRoundedRectangle (track.withWidth (juce::jmax ((float) value * (float) tw / 127.0f, 4.0f)), 2.0f);
    }

    const juce::Rectangle<int> text (b.getX() + 2, juce::jmin (b.getBottom() - 8, b.getY()), tw, juce::jmax (b.getHeight() - 8, 0));
    g.setFont (boldFont (11.5f, 0.04f));
    g.setColour (paintMuted);
    g.drawText (juce::String::fromUTF8 ("EXPRESS\xc3\x83O"), text, juce::Justification::centredLeft, false);
    g.setColour (juce::Colours::white.withAlpha (value > 0 ? 0.95f : 0.7f));
    g.drawText (juce::String (juce::roundToInt ((float) value * 100.0f / 127.0f)) + "%", text,
                juce::Justification::centredRight, false);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::paint (juce::Graphics& g)
{
    g.fillAll (paintBackground);
    const bool narrow = getWidth() < 800, shortH = getHeight() < 420;

    if (! headerArea.isEmpty() && ! fullNordMode)
    {
        g.setColour (juce::Colour (0xff111319));
        g.fillRect (headerArea);
        g.setColour (paintRed);
        g.fillRect (headerArea.getX(), headerArea.getBottom() - 2, headerArea.getWidth(), 2);

        // The program and what plays, left of the first header control.
        int right = headerArea.getRight();
        for (auto* b : headerButtons())
            if (b->isVisible())
                right = juce::jmin (right, b->getX());
        if (pedalBar.isVisible())
            right = juce::jmin (right, pedalBar.getX());

        auto text = juce::Rectangle<int> (headerArea.getX() + (narrow ? 6 : 12), headerArea.getY(),
                                          juce::jmax (right - headerArea.getX() - (narrow ? 10 : 18), 0), headerArea.getHeight() - 2);
        if (text.getWidth() > 40)
        {
            const auto first = text.removeFromTop (text.getHeight() / 2 + (shortH ? 4 : 2));
            g.setColour (paintBright);
            g.setFont (boldFont (shortH ? 11.0f : 14.0f, 0.02f));
            g.drawFittedText (programText, first, juce::Justification::bottomLeft, 1, 0.85f);
            g.setColour (paintMuted);
            g.setFont (juce::Font (shortH ? 9.0f : 10.5f));
            juce::String line = splitText;
            if (activeVoiceCount > 0)
                line << juce::String::fromUTF8 ("  \xc2\xb7  ") << activeVoiceCount << " vozes";
            g.drawFittedText (line, text, juce::Justification::topLeft, 1, 0.85f);
        }
    }

    if (! canvasArea.isEmpty())
    {
        g.setColour (juce::Colour (0xff14161d));
        g.fillRoundedRectangle (canvasArea.toFloat(), 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.075f));
        g.drawRoundedRectangle (canvasArea.toFloat().reduced (0.5f), 6.0f, 1.0f);
    }

    const auto panel = [&] (juce::Rectangle<int> area, const juce::String& caption, const juce::String& sub, int reserve)
    {
        if (area.isEmpty())
            return;
        g.setColour (juce::Colour (0xff14161d));
        g.fillRoundedRectangle (area.toFloat(), shortH ? 6.5f : 9.0f);
        g.setColour (juce::Colours::white.withAlpha (0.075f));
        g.drawRoundedRectangle (area.toFloat().reduced (0.5f), shortH ? 6.5f : 9.0f, 1.0f);
        g.setColour (paintRed);
        g.fillRoundedRectangle ((float) (area.getX() + (narrow ? 8 : 13)), (float) (area.getY() + (shortH ? 4 : 9)), 3.0f,
                                shortH ? 9.0f : 12.0f, 1.5f);
        const int inset = narrow ? 15 : 22;
        const int top = shortH ? 3 : getHeight() < 560 ? 6 : 8;
        int width = area.getWidth() - 2 * inset;
        if (reserve + 40 <= width)
            width -= reserve;
        const juce::Rectangle<int> row (area.getX() + inset, area.getY() + top, juce::jmax (width, 0), shortH ? 12 : 16);
        g.setColour (paintBright);
        g.setFont (boldFont (shortH ? 9.0f : 11.0f, 0.05f));
        g.drawText (caption, row, juce::Justification::centredLeft, false);
        if (sub.isNotEmpty() && ! narrow)
        {
            g.setColour (paintMuted.withAlpha (0.82f));
            g.setFont (juce::Font (10.0f));
            g.drawText (sub, row, juce::Justification::centredRight, false);
        }
    };

    static const char* captions[4][4] = {
        { "ORGAN", "PERCUSSION / ROTARY", "", "EQ" },
        { "PIANO", "KEYBOARD RESPONSE", "PIANO SWITCHES", "EQ" },
        { "SYNTH / PAD", "FILTER", "AMP ENVELOPE", "EQ" },
        { "EFFECTS", "SPLITS / TRANSPOSE", "", "EQ" },
    };
    const int s = juce::jlimit (0, 3, currentSection);
    for (int i = 0; i < 4; ++i)
        panel (panelAreas[(size_t) i], captions[s][i], i == 0 && s == 1 ? pianoText : juce::String(),
               i == 3 ? eqOnButton.getWidth() : 0);

    static const char* rowLabels[] = { "KB TOUCH", "DYN COMP", "UNISON" };
    g.setFont (boldFont (10.0f, 0.04f));
    g.setColour (paintMuted);
    for (int i = 0; i < 3; ++i)
        if (! rowLabelAreas[(size_t) i].isEmpty())
            g.drawFittedText (i == 2 && currentSection == 2 ? "SYNTH UNISON" : rowLabels[i],
                              rowLabelAreas[(size_t) i].withTrimmedRight (3), juce::Justification::centredLeft, 1, 0.85f);

    static const char* mixLabels[] = { "ORG", "PNO", "PAD" };
    for (int i = 0; i < 3; ++i)
        if (! quickMixLabelAreas[(size_t) i].isEmpty())
            g.drawFittedText (mixLabels[i], quickMixLabelAreas[(size_t) i], juce::Justification::centred, 1, 0.85f);

    if (! pianoPhotoArea.isEmpty())
    {
        juce::ColourGradient grad (juce::Colour (0xff2a2d36), 0.0f, (float) pianoPhotoArea.getY(), juce::Colour (0xff15171d),
                                   0.0f, (float) pianoPhotoArea.getBottom(), false);
        g.setGradientFill (grad);
        g.fillRoundedRectangle (pianoPhotoArea.toFloat(), 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawRoundedRectangle (pianoPhotoArea.toFloat().reduced (0.5f), 6.0f, 1.0f);
    }
}

// The product's one engine.
template int NordStageEditorOverlay<VedizurProcessor>::PedalBar::valueAt (int x, int width) noexcept;
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::setFromPointer (int x);
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::paint (juce::Graphics& g);
template void NordStageEditorOverlay<VedizurProcessor>::paint (juce::Graphics& g);

} // namespace belvarion::nord
