/*
 * Turns component properties into a scale and an active state, and paints the small shapes of the
 * stage skin. The wordmark and the chip take their scale as Metrics, while the dashed shapes,
 * pencil and chevron take plain stroke widths. The drawing functions keep nothing between calls,
 * but they change the colour, and in places the font, of the Graphics passed in without restoring
 * it. The pencil and the chevron set no colour, so the caller must do so first.
 */
#include "ui/look/SolmeaLiveSkin.h"

#include "ui/look/LookRules.h"

namespace SolmeaLiveSkin
{

using BelvarionLook::insetClamped;

Metrics metricsOf (const juce::Component& c)
{
    // The default of 0 stands for an absent property, so a stored zero or negative value also
    // falls through to the size rule.
    const auto own = (float) (double) c.getProperties().getWithDefault ("solmeaU", 0.0);

    if (own > 0.0f)
        return { own };

    // A component 800 wide and 600 high gives min(0.667, 904 / 1600 = 0.565), so 0.565. The lower
    // limit takes over below a height of 396 or a width of 600.
    const auto u = juce::jmin ((float) c.getHeight() / 900.0f, ((float) c.getWidth() + 104.0f) / 1600.0f);
    return { juce::jlimit (0.44f, 1.4f, u) };
}

bool railIsActive (const juce::Button& b)
{
    // Presence alone decides here: an override stored as false still beats a toggle state that is
    // on.
    const auto& props = b.getProperties();

    if (props.contains ("solmeaActiveOverride"))
        return (bool) props["solmeaActiveOverride"];

    if ((bool) props.getWithDefault ("solmeaActiveFromToggle", false))
        return b.getToggleState();

    return (bool) props.getWithDefault ("solmeaActive", false);
}

void drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, const Metrics& m, const juce::String& secondWord)
{
    if (area.getWidth() < 40.0f)
        return;

    // With u = 1 the font size f is 46, the tallest bar gh is 28.5, each bar b is 4 wide and the
    // step p from bar to bar is 7.6.
    const auto f = juce::jmax (46.0f * m.u, 20.0f);
    const auto gh = 0.62f * f;
    const auto b = juce::jmax (0.14f * gh, 2.0f);
    const auto p = 1.9f * b;
    const auto cy = area.getY() + area.getHeight() / 2.0f;

    g.setColour (juce::Colour (0xffff5a6eu));
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };

    for (int k = 0; k < 5; ++k)
    {
        const auto h = heights[k] * gh;
        g.fillRoundedRectangle (area.getX() + (float) k * p, cy - h / 2.0f, b, h, b / 2.0f);
    }

    // The bars end 8.6 b from the left edge and the words start at 10.9 b, about 43.5 when u is 1.
    const auto tx = area.getX() + 5.0f * p + 1.4f * b;
    const auto available = area.getRight() - tx;
    const auto wordFont = font (Face::barlowCondensedExtraBoldItalic, f, 0.01f);
    const juce::String first ("SOLMEA");
    const auto firstWidth = textWidth (wordFont, first);

    // Both words are drawn or neither is. The bars are already painted by now, so they remain
    // alone.
    if (firstWidth + textWidth (wordFont, secondWord) > available)
        return;

    const auto top = cy - 0.625f * f;
    const auto width = juce::jmax (available, 1.0f);
    g.setFont (wordFont);
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.drawText (first, juce::Rectangle<float> (tx, top, width, 1.25f * f), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xffff5a6eu));
    g.drawText (secondWord, juce::Rectangle<float> (tx + firstWidth, top, juce::jmax (width - firstWidth, 0.0f), 1.25f * f),
                juce::Justification::centredLeft, false);
}

void drawStatusChip (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, juce::Colour colour,
                     const Metrics& m)
{
    const auto r = area.getHeight() / 2.0f;
    g.setColour (colour.withAlpha (0.14f));
    g.fillRoundedRectangle (area, r);
    g.setColour (colour.withAlpha (0.55f));
    g.drawRoundedRectangle (insetClamped (area, 0.5f), r, 1.0f);

    // With u = 1 the dot is 12 across and starts 16 in, its halo is twice as wide, and the text
    // starts at 10 + 12 + 16 = 38.
    const auto d = juce::jmax (12.0f * m.u, 8.0f);
    const auto q = juce::jmax (16.0f * m.u, 8.0f);
    const juce::Point<float> dot (area.getX() + q + d / 2.0f, area.getCentreY());
    g.setColour (colour.withAlpha (0.30f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * d, 2.0f * d).withCentre (dot));
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (dot));

    auto text = area.toNearestInt();
    const auto left = juce::roundToInt (juce::jmax (10.0f * m.u, 5.0f) + d + q);
    // setLeft keeps the right edge in place, so the offset is capped at the width to stop a narrow
    // chip from giving a negative one.
    text.setLeft (text.getX() + juce::jmin (left, text.getWidth()));
    text.setWidth (juce::jmax (0, text.getWidth() - juce::roundToInt (0.7f * q)));
    g.setFont (font (Face::barlowSemiBold, juce::jmax (20.0f * m.u, 12.0f), 0.0f));
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.drawFittedText (label, text, juce::Justification::centredLeft, 1, 0.8f);
}

namespace
{
    void fillDashed (juce::Graphics& g, const juce::Path& shape, float strokeWidth, juce::Colour colour)
    {
        // Dash and gap are equal and grow with the stroke: a stroke of 2 gives 6 on and 6 off. The
        // butt ends keep the gaps at that length.
        const float dashes[] = { 3.0f * strokeWidth, 3.0f * strokeWidth };
        juce::Path dashed;
        juce::PathStrokeType (strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, shape, dashes, 2);
        g.setColour (colour);
        g.fillPath (dashed);
    }
}

void drawDashedRoundRect (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float strokeWidth,
                          juce::Colour colour)
{
    // A zero stroke would make dashes of zero length, so nothing is drawn for it.
    if (area.isEmpty() || strokeWidth <= 0.0f)
        return;

    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    fillDashed (g, p, strokeWidth, colour);
}

void drawDashedCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float strokeWidth, juce::Colour colour)
{
    if (radius <= 0.0f || strokeWidth <= 0.0f)
        return;

    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    fillDashed (g, p, strokeWidth, colour);
}

void drawPencil (juce::Graphics& g, juce::Rectangle<float> square, float stroke)
{
    // The width alone sets the scale, so the area has to be square for the pencil to stay inside
    // it.
    const auto s = square.getWidth();
    const auto x = square.getX();
    const auto y = square.getY();
    g.drawLine (x + 0.2f * s, y + 0.8f * s, x + 0.74f * s, y + 0.26f * s, 2.2f * stroke);
    juce::Path tip;
    tip.addTriangle (x + 0.12f * s, y + 0.9f * s, x + 0.2f * s, y + 0.66f * s, x + 0.34f * s, y + 0.8f * s);
    g.fillPath (tip);
    g.drawLine (x + 0.6f * s, y + 0.2f * s, x + 0.8f * s, y + 0.4f * s, stroke);
}

void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, int direction, float stroke)
{
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto hs = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    juce::Path p;

    if (direction == 0)
    {
        p.startNewSubPath (cx - hs, cy - hs / 2.0f);
        p.lineTo (cx, cy + hs / 2.0f);
        p.lineTo (cx + hs, cy - hs / 2.0f);
    }
    else
    {
        // The sign of direction mirrors the shape. In a square of side 10, hs is 5, and direction
        // 1 puts the point 2.5 right of the centre and both ends 2.5 left of it.
        const auto k = (float) direction * hs;
        p.startNewSubPath (cx - k / 2.0f, cy - hs);
        p.lineTo (cx + k / 2.0f, cy);
        p.lineTo (cx - k / 2.0f, cy + hs);
    }

    g.strokePath (p, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The match is exact and case-sensitive, and an empty role is unknown. The list has to stay in
// step with the role branches in LookAndFeel's button drawing.
bool isKnownButtonRole (const juce::String& r)
{
    static const char* const roles[] = { "rail", "switch", "mute", "solo", "edit", "panic", "primary", "arrow", "chip",
                                         "pill" };

    for (auto* known : roles)
        if (r == known)
            return true;

    return false;
}

LookAndFeel& lookAndFeel()
{
    // Function-local static: built once under the language's thread-safe initialisation, destroyed at exit.
    static LookAndFeel instance;
    return instance;
}

} // namespace SolmeaLiveSkin
