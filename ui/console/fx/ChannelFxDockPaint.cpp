// How the dock draws its bar, its channel header and its four slots.

#include "ui/console/fx/ChannelFxDock.h"

#include "ui/look/RoroVazuRozUder.h"

namespace
{
    // Rounds the box to whole pixels and keeps the text on one line, narrowing the glyphs down to
    // `squeeze` of their width before the text is cut short.
    void dockFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j, float squeeze)
    {
        g.drawFittedText (text, area.toNearestInt(), j, 1, squeeze);
    }
}

// The dashes are 5 px long with 4 px gaps. createDashedStroke turns them into a closed shape,
// which is why the result is filled and not stroked.
void ChannelFxDock::drawDashed (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, 12.0f);
    juce::Path dashed;
    const float pattern[] { 5.0f, 4.0f };
    juce::PathStrokeType (1.4f).createDashedStroke (dashed, outline, pattern, 2);
    g.setColour (colour);
    g.fillPath (dashed);
}

void ChannelFxDock::paint (juce::Graphics& g)
{
    // Only bar mode paints its own background and the hairline along the top; a stacked dock
    // leaves whatever its parent painted showing through.
    if (! stacked)
    {
        g.fillAll (juce::Colour (0xff0f0f13u));
        g.setColour (juce::Colour (0xff22222bu));
        g.fillRect (0, 0, getWidth(), 1);
    }

    // Has to come before the reads of headerArea, slotAreas and addSlot below.
    layoutParts();
    const int channel = currentChannel();

    if (! headerArea.isEmpty())
    {
        const auto h = headerArea.getHeight();
        auto area = headerArea;
        // The header splits into a caption and a name: a height of 40 gives the caption 19 px,
        // then a 5 px gap, and leaves 16 px for the name.
        auto top = area.removeFromTop (std::min (h, h / 2 - 1));
        g.setFont (RoroVazuRozUder::stageLabel (9.6f));
        g.setColour (juce::Colour (0xff8e8c99u));
        // Channel numbers count from zero and a negative one means no selection, so channel 0 is
        // shown as "EFEITOS DO CANAL 1".
        g.drawText (channel < 0 ? juce::String ("EFEITOS DO CANAL") : "EFEITOS DO CANAL " + juce::String (channel + 1), top,
                    juce::Justification::bottomLeft, true);
        area.removeFromTop (std::min (area.getHeight(), 5));

        if (channel < 0)
        {
            g.setFont (juce::Font (13.5f));
            g.setColour (juce::Colour (0xffa3a1adu));
            g.drawFittedText ("Toque num canal da Mesa", area, juce::Justification::topLeft, 1, 0.8f);
        }
        else
        {
            auto name = source.channelName ? source.channelName (channel) : juce::String();
            g.setFont (juce::Font (17.0f, juce::Font::bold));
            g.setColour (juce::Colour (0xfff5f3f4u));
            g.drawFittedText (name.isNotEmpty() ? name : juce::String ("Canal vazio"), area, juce::Justification::topLeft, 1, 0.8f);
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        // The order of the tests matters. Without a channel all four slots are drawn empty and no
        // effect is asked for. A loading slot already carries a name, so it gets an effect card,
        // and only the unoccupied slot equal to addSlot gets the add card.
        if (channel < 0)
            paintEmpty (g, i);
        else if (effectIn (channel, i).name.isNotEmpty())
            paintEffect (g, i);
        else if (i == addSlot)
            paintAdd (g, i);
        else
            paintEmpty (g, i);
    }
}

// Asks for the effect again through effectIn instead of taking it from paint(), so a card depends
// only on the slot number and the hooks. It expects a selected channel and a slot from 0 to 3.
void ChannelFxDock::paintEffect (juce::Graphics& g, int slot) const
{
    const auto area = slotAreas[(size_t) slot];
    const auto e = effectIn (currentChannel(), slot);
    const float x0 = (float) area.getX(), y0 = (float) area.getY(), w = (float) area.getWidth(), h = (float) area.getHeight();
    const int s = buttonSize();
    // Centres both buttons on the card's height, though their size comes from the dock's height: a
    // card at y 10 that is 60 high with 28 px buttons puts them at 10 + 30 − 14 = 26.
    const float top = (float) (area.getY() + area.getHeight() / 2 - s / 2);
    // A loading effect counts as inactive, so its power button stays grey until loading ends, even
    // if it is not bypassed.
    const bool active = ! e.bypassed && ! e.loading;

    g.setColour (hoverSlot == slot && hoverPart == 2 ? juce::Colour (0xff1c1c24u) : juce::Colour (0xff14141au));
    g.fillRoundedRectangle (x0 + 0.5f, y0 + 0.5f, w - 1.0f, h - 1.0f, 12.0f);

    if (dropSlot == slot)
    {
        g.setColour (juce::Colour (0xffd92b40u));
        g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, w - 1.0f, h - 1.0f, 12.0f, 1.6f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2b2b36u));
        g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, w - 1.0f, h - 1.0f, 12.0f, 1.0f);
    }

    const juce::Rectangle<float> button (x0 + 10.5f, top + 0.5f, (float) s - 1.0f, (float) s - 1.0f);
    g.setColour (active ? juce::Colour (0xff0f1f17u) : juce::Colour (0xff1c1c24u));
    g.fillEllipse (button);
    g.setColour (active ? juce::Colour (0xff1f5c3bu) : juce::Colour (0xff2b2b36u));
    g.drawEllipse (button, 1.0f);
    g.setColour (active ? juce::Colour (0xff3ddc84u) : juce::Colour (0xff7d7b88u));
    // The icon scales with the button: a 28 px button gives 0.46 × 27, about 12.4 px.
    const float iconSide = 0.46f * ((float) s - 1.0f);
    RoroVazuRozUder::drawDesktopNavigationIcon (g, "power", juce::Rectangle<float> (iconSide, iconSide).withCentre (button.getCentre()), false);

    // The text starts 10 px after the power button and stops 2 px before the more button. A card
    // 200 wide with 28 px buttons has text from 48 to 160, which is 112 px.
    float left = x0 + (float) s + 20.0f;
    const float right = x0 + w - 40.0f;

    // On a card too narrow for both buttons the text collapses to zero width instead of getting a
    // negative one.
    if (right < left)
        left = right;

    const float width = std::max (0.0f, right - left);
    // The name takes the upper half but at least 12 px, and never more than the card: 60 gives 30,
    // 20 gives 12.
    const float nameH = std::min (h, std::max (12.0f, h / 2.0f));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (e.bypassed ? juce::Colour (0xff7d7b88u) : juce::Colour (0xfff5f3f4u));
    dockFitted (g, e.loading ? juce::String::fromUTF8 ("Carregando\xe2\x80\xa6") : e.name, { left, y0, width, nameH - 1.0f },
                juce::Justification::bottomLeft, 0.8f);

    // Loading wins over bypassed. The plug-in's name moves down to this line because the upper one
    // then shows the progress text.
    const auto state = e.loading ? e.name : e.bypassed ? juce::String ("desligado") : juce::String ("toque para abrir");
    g.setFont (juce::Font (12.0f));
    g.setColour (juce::Colour (0xffa3a1adu));
    dockFitted (g, "Efeito " + juce::String (slot + 1) + juce::String::fromUTF8 (" \xc2\xb7 ") + state,
                { left, y0 + nameH + 3.0f, width, h - nameH - 3.0f }, juce::Justification::topLeft, 0.8f);

    const juce::Rectangle<float> more (x0 + w - 38.0f, top, 34.0f, (float) s);

    if (hoverSlot == slot && hoverPart == 3)
    {
        g.setColour (juce::Colour (0xff23232cu));
        g.fillRoundedRectangle (more, 6.0f);
    }

    g.setColour (juce::Colour (0xffa3a1adu));

    // The three dots sit 21 px from the right edge, the middle of the 34 px button that starts 38
    // px from it.
    for (float dy : { -6.5f, 0.0f, 6.5f })
        g.fillEllipse (x0 + w - 21.0f - 1.7f, more.getCentreY() + dy - 1.7f, 3.4f, 3.4f);
}

void ChannelFxDock::paintEmpty (juce::Graphics& g, int slot) const
{
    const auto a = slotAreas[(size_t) slot].toFloat();
    // The 0.75 px inset keeps the outer half of the 1.4 px dashed line inside the slot.
    drawDashed (g, { a.getX() + 0.75f, a.getY() + 0.75f, a.getWidth() - 1.5f, a.getHeight() - 1.5f }, juce::Colour (0xff2b2b36u));
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (0xff8e8c99u));
    dockFitted (g, "Efeito " + juce::String (slot + 1) + juce::String::fromUTF8 (" \xc2\xb7 vazio"),
                { a.getX() + 8.0f, a.getY(), a.getWidth() - 16.0f, a.getHeight() }, juce::Justification::centred, 0.8f);
}

// Draws the one slot that accepts a new effect. A drag over it takes precedence over hover and
// over the open browser, changing fill, outline and label together.
void ChannelFxDock::paintAdd (juce::Graphics& g, int slot) const
{
    const auto a = slotAreas[(size_t) slot].toFloat();
    const juce::Rectangle<float> r (a.getX() + 0.75f, a.getY() + 0.75f, a.getWidth() - 1.5f, a.getHeight() - 1.5f);
    const bool isDrop = dropSlot == slot;
    const bool browserShown = browser != nullptr && browser->isVisible();

    // The slot need not be compared with hoverSlot, since paint() draws at most one add card. The
    // highlight also stays on for as long as the browser is visible.
    if (hoverPart == 4 || browserShown || isDrop)
    {
        g.setColour (isDrop ? juce::Colour (0xffd92b40u).withAlpha (0.16f) : juce::Colour (0xff1c1c24u));
        g.fillRoundedRectangle (r, 12.0f);
    }

    drawDashed (g, r, isDrop ? juce::Colour (0xffd92b40u) : juce::Colour (0xff4a4a58u));

    const auto label = isDrop ? juce::String ("Solte aqui") : juce::String ("Adicionar efeito");
    const juce::Font font (15.0f, juce::Font::bold);
    const float d = std::min (r.getHeight() - 12.0f, 32.0f);
    const float labelWidth = (float) font.getStringWidth (label);
    // Disc, 10 px gap and label are centred as one group. With a 32 px disc and a 120 px label the
    // group is 162 px. On a narrow card it is capped at the card's width less 16, and the label's
    // box shrinks by the difference.
    const float groupW = std::min (10.0f + d + labelWidth, r.getWidth() - 16.0f);
    const float gx = r.getCentreX() - groupW / 2.0f;
    const juce::Rectangle<float> disc (gx, r.getCentreY() - d / 2.0f, d, d);
    g.setColour (juce::Colour (0xff1c1c24u));
    g.fillEllipse (disc);
    g.setColour (juce::Colour (0xfff5f3f4u));
    const float arm = 0.48f * d / 2.0f;
    g.drawLine (disc.getCentreX() - arm, disc.getCentreY(), disc.getCentreX() + arm, disc.getCentreY(), 2.0f);
    g.drawLine (disc.getCentreX(), disc.getCentreY() - arm, disc.getCentreX(), disc.getCentreY() + arm, 2.0f);
    g.setFont (font);
    dockFitted (g, label, { disc.getRight() + 10.0f, r.getY(), std::max (0.0f, gx + groupW - disc.getRight() - 10.0f), r.getHeight() },
                juce::Justification::centredLeft, 0.8f);
}
