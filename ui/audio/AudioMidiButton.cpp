/*
 * Paints one button in whichever of four forms its surroundings call for. The paint routine reads
 * the open state once, then tries the rail skin, the desktop shell's navigation look, the flat
 * header entry and, failing those, the raised card. The first two hand the drawing to the look and
 * feel; the last two are drawn here and add a focus mark of their own. The card's positions come
 * from a static function of size, press state and text, which the painter and the focus ring both
 * use so that they agree.
 */
#include "ui/audio/AudioMidiButton.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::audiopage
{

namespace
{
    const juce::Colour accent (0xffff5a6eu);

    // Builds the card's speaker in a square of side s whose top left corner is (x, y). The points
    // are fractions of s, so the shape scales with the icon. It ends at 0.52 of the width, 8.32 px
    // for s = 16, and the two sound bars stand in the space to its right.
    juce::Path speakerOutline (float x, float y, float s)
    {
        juce::Path p;
        p.startNewSubPath (x, y + 0.32f * s);
        p.lineTo (x + 0.28f * s, y + 0.32f * s);
        p.lineTo (x + 0.52f * s, y + 0.1f * s);
        p.lineTo (x + 0.52f * s, y + 0.9f * s);
        p.lineTo (x + 0.28f * s, y + 0.68f * s);
        p.lineTo (x, y + 0.68f * s);
        p.closeSubPath();
        return p;
    }
}

AudioMidiButton::AudioMidiButton()
{
    // A click leaves the toggle state alone, because the lit look comes from activeNow() and not
    // from the button's own state.
    setClickingTogglesState (false);
}

// Works from left to right: light, speaker, optional keyboard, text, each start derived from the
// end of the one before. A 160 × 40 card at the origin, not pressed and with a longer label, gets
// corner 7, a light of radius 3.2 centred at (9.1, 20), a 16 px speaker at (16.3, 12) and text
// from 56.9 to 155.1.
AudioMidiButton::CardGeometry AudioMidiButton::cardGeometry (juce::Rectangle<float> b, bool down, const juce::String& text)
{
    CardGeometry c;
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    c.corner = std::min (0.28f * h, 7.0f);
    const float ci = 0.7f * c.corner;
    // A press moves the light, the icons and the text down together by 1 px, since they all take
    // their height from contentTop.
    c.contentTop = y + 2.0f + (down ? 1.0f : 0.0f);
    const float ch = std::max (h - 4.0f, 0.0f);
    const float cy = c.contentTop + ch / 2.0f;
    c.lightRadius = juce::jlimit (2.2f, 3.2f, 0.1f * h);
    c.lightCentre = { x + ci + c.lightRadius + 1.0f, cy };
    c.iconSize = juce::jlimit (10.0f, 16.0f, 0.46f * h);
    c.iconTopLeft = { c.lightCentre.x + c.lightRadius + 4.0f, cy - c.iconSize / 2.0f };
    // "Áudio" in any case (the accented capital folded by hand: the C library's folding depends on the locale).
    const auto folded = text.trim().replace (juce::String::fromUTF8 ("Á"), juce::String::fromUTF8 ("á")).toLowerCase();
    // The keyboard is dropped when the label is just that one word or the card is under 90 px
    // wide. The text then moves into its place: at 160 × 40 it starts at 37.3 instead of 56.9.
    c.keyboardIcon = ! (folded == juce::String::fromUTF8 ("áudio") || w < 90.0f);
    const float kx = c.iconTopLeft.x + c.iconSize + 3.0f;
    const float kw = 1.1f * c.iconSize;
    c.textX = c.keyboardIcon ? kx + kw + 4.0f : kx + 2.0f;
    c.textRight = x + w - ci;
    c.textShown = c.textRight - c.textX > 10.0f;
    c.textHeight = juce::jlimit (10.0f, 13.0f, 0.42f * h);
    return c;
}

void AudioMidiButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    // Read once, so that one paint cannot mix two answers from the callback.
    const bool isOn = activeNow();
    auto& lf = getLookAndFeel();

    // Tested first, so a button with this property is drawn by the skin even when its id is
    // headerNav.
    if (getProperties()["solmeaSkin"].toString() == "rail")
    {
        lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);
        lf.drawButtonText (g, *this, highlighted, down);
        return;
    }

    // The shell's navigation background outlines the button while it holds the keys.
    if (getComponentID() == "headerNav" && RoroVazuRozUder::usesDesktopShell (*this))
    {
        // The page's state travels as the background colour: red while open, fully transparent
        // otherwise.
        lf.drawButtonBackground (g, *this, isOn ? juce::Colour (0xffd92b40u) : juce::Colours::transparentBlack, highlighted, down);
        RoroVazuRozUder::drawDesktopNavigationContents (g, *this, highlighted, isOn);
        return;
    }

    // The two forms of its own show no focus: they wear the ring while the button holds the keys.
    const auto bounds = getLocalBounds().toFloat();

    if (getComponentID() == "headerNav")
    {
        paintFlatHeader (g, highlighted, down, isOn);

        if (hasKeyboardFocus (false))
        {
            // The inset is 1 px, or half the side on a button thinner than 2 px, so the rectangle
            // cannot turn inside out.
            const auto body = bounds.reduced (juce::jmin (1.0f, 0.5f * bounds.getWidth()), juce::jmin (1.0f, 0.5f * bounds.getHeight()));
            RoroVazuRozUder::drawFocusMark (g, body, juce::jmin (0.24f * body.getHeight(), 8.0f));
        }

        return;
    }

    paintCard (g, highlighted, down, isOn);

    // Over the accent border the card wears while its page is open, the ring is white.
    if (hasKeyboardFocus (false))
        RoroVazuRozUder::drawFocusMark (g, bounds, cardGeometry (bounds, down, label).corner, isOn);
}

// Draws the speaker and the label as one centred group: 20 px for the glyph and its gap, plus the
// text width. On a button 120 px wide with 60 px of text the group is 80 px, so the glyph starts
// at 20, the text at 40, and 20 px stay free on either side.
void AudioMidiButton::paintFlatHeader (juce::Graphics& g, bool highlighted, bool down, bool isOn)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.06f : 0.032f));
        g.fillRect (b);
    }

    // Put in capitals before measuring, because the capitals set the width the group is centred
    // on.
    const auto text = label.toUpperCase();
    const juce::Font font (11.0f, juce::Font::bold);
    const float tw = font.getStringWidthFloat (text);
    const auto colour = isOn ? accent : juce::Colours::white.withAlpha (0.78f);
    const float gx = x + w / 2.0f - (tw + 20.0f) / 2.0f;
    const float top = y + h / 2.0f - 7.0f;

    g.setColour (colour);
    juce::Path speaker;
    speaker.startNewSubPath (gx, top + 4.5f);
    speaker.lineTo (gx + 4.0f, top + 4.5f);
    speaker.lineTo (gx + 8.0f, top + 2.0f);
    speaker.lineTo (gx + 8.0f, top + 12.0f);
    speaker.lineTo (gx + 4.0f, top + 9.5f);
    speaker.lineTo (gx, top + 9.5f);
    speaker.closeSubPath();
    g.fillPath (speaker);
    g.drawLine (gx + 10.5f, top + 4.0f, gx + 10.5f, top + 10.0f, 1.0f);
    g.drawLine (gx + 13.0f, top + 2.0f, gx + 13.0f, top + 12.0f, 1.0f);

    g.setFont (font);
    // The 2 px beyond the measured width are slack, so that rounding does not turn the end of the
    // label into an ellipsis.
    g.drawText (text, juce::Rectangle<float> (gx + 20.0f, y, tw + 2.0f, h), juce::Justification::centredLeft, true);

    if (isOn)
    {
        g.setColour (accent.withAlpha (0.9f));
        g.fillRoundedRectangle (x + 12.0f, y + h - 2.5f, w - 24.0f, 2.0f, 1.0f);
    }
}

// Paints from back to front. Pressed wins over hovered, and hovered over open, in the body and the
// sheen, but the border asks for open first: the card of an open page keeps its accent border
// while hovered or pressed.
void AudioMidiButton::paintCard (juce::Graphics& g, bool highlighted, bool down, bool isOn)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto c = cardGeometry (b, down, label);
    const float cr = c.corner;

    // Shadow.
    {
        juce::Path body;
        body.addRoundedRectangle (b, cr);
        const float alpha = down ? 0.25f : (highlighted ? 0.45f : 0.35f);
        juce::DropShadow (juce::Colours::black.withAlpha (alpha), down ? 2 : 4, { 0, down ? 1 : 2 }).drawForPath (g, body);
    }

    // Body.
    juce::uint32 top = 0xff202530u, bottom = 0xff13161du;

    if (down) { top = 0xff12151cu; bottom = 0xff1f2530u; }
    else if (highlighted) { top = 0xff2b3342u; bottom = 0xff181d27u; }
    else if (isOn) { top = 0xff252c38u; bottom = 0xff161a22u; }

    g.setGradientFill (juce::ColourGradient (juce::Colour (top), x, y, juce::Colour (bottom), x, y + h, false));
    g.fillRoundedRectangle (b, cr);

    // Sheen.
    const float sheen = down ? 0.08f : (highlighted ? 0.25f : (isOn ? 0.20f : 0.14f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (sheen), x + 1.2f, y,
                                             juce::Colours::white.withAlpha (0.0f), x + 1.2f + std::max (w - 2.4f, 0.0f), y, false));
    g.fillRoundedRectangle (x + 1.2f, y + 1.2f, std::max (w - 2.4f, 0.0f), 1.2f, cr / 2.0f);

    // Border.
    auto border = [&] (juce::Colour colour, float t)
    {
        g.setColour (colour);
        // A stroke is centred on its outline, so pulling the outline in by half the thickness
        // keeps it within the bounds: a 1.4 px border is inset by 0.7.
        g.drawRoundedRectangle (b.reduced (t / 2.0f), cr, t);
    };

    if (isOn)
    {
        g.setColour (accent.withAlpha (0.9f));
        g.fillRoundedRectangle (x + cr / 2.0f, y + 0.5f, w - cr, 2.0f, 1.0f);
        g.setColour (accent.withAlpha (0.35f));
        g.drawRoundedRectangle (x + 0.2f, y + 0.2f, w - 0.4f, h - 0.4f, cr, 2.2f);
        border (accent, 1.4f);
    }
    else if (highlighted)
    {
        border (juce::Colour (0xffd92b40u).withAlpha (0.75f), 1.2f);
    }
    else
    {
        border (juce::Colour (0xff2b2b36u).withAlpha (0.8f), 1.0f);
    }

    // Status light.
    const float r = c.lightRadius;
    const auto centre = c.lightCentre;
    const juce::Colour green (0xff3ddc84u);

    if (isOn)
    {
        g.setColour (green.withAlpha (0.4f));
        g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 2.0f), 2.0f * (r + 2.0f)).withCentre (centre));
        g.setColour (green);
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.fillEllipse (juce::Rectangle<float> (0.7f * r, 0.7f * r).withCentre ({ centre.x - 0.4f * r, centre.y - 0.4f * r }));
    }
    else
    {
        g.setColour (juce::Colour (0xff404958u));
        g.fillEllipse (juce::Rectangle<float> (1.6f * r, 1.6f * r).withCentre (centre));
    }

    // Speaker.
    const float s = c.iconSize, ix = c.iconTopLeft.x, iy = c.iconTopLeft.y;
    const auto iconColour = isOn ? juce::Colours::white : (highlighted ? juce::Colour (0xfff0f4fau) : juce::Colour (0xffb0b9c6u));
    g.setColour (iconColour);
    g.fillPath (speakerOutline (ix, iy, s));
    g.drawLine (ix + 0.68f * s, iy + 0.32f * s, ix + 0.68f * s, iy + 0.68f * s, 1.2f);
    g.drawLine (ix + 0.88f * s, iy + 0.18f * s, ix + 0.88f * s, iy + 0.82f * s, 1.2f);

    // Keyboard.
    if (c.keyboardIcon)
    {
        // kx and kw repeat the figures from which cardGeometry derived textX. Changing them in one
        // place alone would run the text into the keyboard or leave a gap.
        const float kx = ix + s + 3.0f, ky = (c.contentTop + std::max (h - 4.0f, 0.0f) / 2.0f) - 0.45f * s;
        const float kw = 1.1f * s, kh = 0.9f * s;
        g.setColour (iconColour.withAlpha (0.9f));
        g.drawRoundedRectangle (kx, ky, kw, kh, 1.2f, 1.0f);
        g.drawLine (kx + 0.33f * kw, ky, kx + 0.33f * kw, ky + kh, 1.0f);
        g.drawLine (kx + 0.66f * kw, ky, kx + 0.66f * kw, ky + kh, 1.0f);
        g.setColour (iconColour.withAlpha (0.95f));

        for (float at : { 0.22f, 0.5f, 0.78f })
            g.fillRect (kx + at * kw - 0.8f, ky, 1.6f, 0.55f * kh);
    }

    // Text.
    if (c.textShown)
    {
        g.setColour (isOn || highlighted ? juce::Colours::white : juce::Colour (0xffd0d8e4u));
        g.setFont (juce::Font (c.textHeight, juce::Font::bold));
        // One line at most: a label too long for the space is squeezed and then shortened, not
        // wrapped.
        g.drawFittedText (label, juce::Rectangle<float> (c.textX, c.contentTop, c.textRight - c.textX, std::max (h - 4.0f, 0.0f)).toNearestInt(),
                          juce::Justification::centredLeft, 1);
    }
}

} // namespace belvarion::audiopage
