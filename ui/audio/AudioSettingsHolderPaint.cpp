// The "Áudio e MIDI" page's painting: the dimmed window, the panel with its header and status chip, the cards, and
// the captions and hints, with the offer or the failure in the footer hint's place.

#include "ui/audio/AudioSettingsHolder.h"

namespace belvarion::audiopage
{

// Draws the whole page back to front: the dimmed window, the panel, its header and status chip,
// the dividers, the three cards, then the captions on top. It calculates no layout here; the
// rectangles, the texts and the device state come from members that must be up to date before a
// repaint. An empty chip, footer or card area means that part is skipped. Each card is handed to
// `paintCard`, which leaves its own colour and font set on the shared graphics context, so the
// captions drawn after the cards set theirs again.
void AudioSettingsHolder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.64f));

    const auto panel = panelArea.toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (panel, 18.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    // Inset by half a pixel so that the one-pixel stroke, centred on its path, stays inside the
    // panel's edge.
    g.drawRoundedRectangle (panel.reduced (0.5f), 18.0f, 1.0f);

    const int px = panelArea.getX(), py = panelArea.getY(), pw = panelArea.getWidth();
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("Áudio e MIDI"), juce::Rectangle<int> (px + 24, py + 15, pw - 48, 30), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffa3a1adu));
    g.setFont (juce::Font (14.0f));
    g.drawText ("Seu equipamento, pronto para tocar.", juce::Rectangle<int> (px + 24, py + 48, pw - 48, 20),
                juce::Justification::centredLeft, true);

    if (! statusChipArea.isEmpty())
    {
        const auto c = juce::Colour (deviceOpen ? 0xff3ddc84u : 0xffffb648u);
        const auto chip = statusChipArea.toFloat();
        g.setColour (c.withAlpha (0.10f));
        g.fillRoundedRectangle (chip, chip.getHeight() / 2.0f);
        g.setColour (c.withAlpha (0.42f));
        g.drawRoundedRectangle (chip.reduced (0.5f), chip.getHeight() / 2.0f - 0.5f, 1.0f);
        g.setColour (c);
        g.fillEllipse (juce::Rectangle<float> (chip.getX() + 13.0f, chip.getCentreY() - 4.0f, 8.0f, 8.0f));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The dot ends 21 px from the chip's left edge (13 + 8), so the words start 8 px after it.
        g.drawText (statusChipText(), statusChipArea.withTrimmedLeft (29), juce::Justification::centredLeft, false);
    }

    // This colour serves both dividers, the header's and the footer's.
    g.setColour (juce::Colour (0xff22222bu));
    g.fillRect (px, py + headerHeight - 1, pw, 1);

    if (! footerArea.isEmpty())
        g.fillRect (px, footerArea.getY(), pw, 1);

    const char* titles[] = { "Saída de som", "Teclado MIDI", "Entrada de áudio" };

    for (int i = 0; i < 3; ++i)
        if (cardAreas[(size_t) i].getWidth() > 0 && cardAreas[(size_t) i].getHeight() > 0)
            paintCard (g, i, cardAreas[(size_t) i], juce::String::fromUTF8 (titles[i]));

    g.setFont (juce::Font (13.0f));

    // An output offered, else a failure, takes the footer hint's place: beside the restart button, in the no-audio
    // colour. The offer is what the restart would do now, so it goes before an older failure.
    const auto& footerSaying = offerText.isNotEmpty() ? offerText : failureText;

    for (const auto& text : paintedTexts)
    {
        // The replaced hint is recognised by its rectangle alone, so the layout must store the
        // very same area in `footerHintArea`; a one-pixel difference would draw both texts over
        // each other.
        if (footerSaying.isNotEmpty() && text.area == footerHintArea)
            continue;

        g.setColour (juce::Colour (text.secondary ? 0xff8e8c99u : 0xffa3a1adu));
        g.drawFittedText (text.text, text.area, juce::Justification::centredLeft, 2, 0.9f);
    }

    if (footerSaying.isNotEmpty() && ! footerHintArea.isEmpty())
    {
        g.setColour (juce::Colour (0xffffb648u));
        g.drawFittedText (footerSaying, footerHintArea, juce::Justification::centredLeft, 3, 0.8f);
    }
}

// `index` counts from zero: the circle shows it plus one, and index 2 also gets the "Opcional"
// badge, which takes width from the title.
void AudioSettingsHolder::paintCard (juce::Graphics& g, int index, juce::Rectangle<int> card, const juce::String& title)
{
    const auto area = card.toFloat();
    g.setColour (juce::Colour (0xff0d0d11u));
    g.fillRoundedRectangle (area, 14.0f);
    g.setColour (juce::Colour (0xff22222bu));
    g.drawRoundedRectangle (area.reduced (0.5f), 14.0f, 1.0f);

    const juce::Rectangle<float> circle ((float) card.getX() + 20.0f, (float) card.getY() + 22.0f, 24.0f, 24.0f);
    g.setColour (juce::Colour (0xff1c1c24u));
    g.fillEllipse (circle);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawEllipse (circle.reduced (0.5f), 1.0f);
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (juce::String (index + 1), circle, juce::Justification::centred, false);

    // Takes off both 20 px margins, the 24 px circle and the 10 px gap after it, which is why the
    // title starts at 54. A 320 px card leaves 246.
    int available = card.getWidth() - 40 - 24 - 10;
    juce::Font titleFont (18.0f, juce::Font::bold);

    if (index == 2)
    {
        // The badge keeps its room on the circle's row: 78 px while the title still fits beside it, else 62.
        const int titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (title));
        // With 246 available, a 150 px title needs 240 and keeps the wide badge; a 160 px title
        // needs 250, so the badge drops to 62 and the title gets 172.
        int badge = titleWidth + 12 + 78 <= available ? 78 : 62;
        badge = std::min (badge, std::max (0, available));
        const juce::Rectangle<float> badgeArea ((float) (card.getRight() - 20 - badge), (float) card.getY() + 22.5f, (float) badge, 23.0f);
        g.setColour (juce::Colour (0xff2b2b36u));
        g.drawRoundedRectangle (badgeArea, 6.0f, 1.0f);
        g.setColour (juce::Colour (0xffa3a1adu));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("Opcional", badgeArea, juce::Justification::centred, false);
        available -= badge + 12;
    }

    // On a narrow card the badge can use up the row: a 100 px card leaves 26, the badge takes it
    // all and the 12 px gap makes the rest negative.
    available = std::max (available, 0);
    const float width = titleFont.getStringWidthFloat (title);

    // Shrinks the title in proportion, for example 200 px into 172 gives a height of about 15.5.
    // Below 13 it shrinks no further, and `drawText` ends the title with an ellipsis instead.
    if (width > (float) available && width > 0.0f)
        titleFont = juce::Font (std::max (18.0f * (float) available / width, 13.0f), juce::Font::bold);

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<int> (card.getX() + 54, card.getY() + 20, available, 28), juce::Justification::centredLeft, true);
}

} // namespace belvarion::audiopage
