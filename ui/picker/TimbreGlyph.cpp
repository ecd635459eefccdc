/*
 * Sorts sound names into kinds and draws the matching picture for a console strip or a picker row.
 * The component's paint dims silent layers and hands over to paintArtworkForName, which tries a
 * piano photograph, the electric-piano picture and named plug-in art before it settles for
 * paintBadge. paintBadge prefers the kind's picture where there is room, then brand art or a line
 * drawing on a rounded plate. Drawn shapes are placed by fractions of their box and scale with it,
 * while stroke widths stay fixed in pixels.
 */
#include "ui/picker/TimbreGlyph.h"

#include "ui/look/BelvarionArtwork.h"

namespace
{
    // The match is case-sensitive, so callers pass a name already in lower case. Words match
    // inside longer ones: "sawtooth" satisfies "saw".
    bool glyphNameHasAny (const juce::String& lower, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (lower.contains (w))
                return true;

        return false;
    }

    void drawGlyphImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
    {
        // Saving the state keeps the opacity and resampling quality set here from leaking into
        // later drawing. The opacity must be set because images are drawn with the context's
        // current one. The picture keeps its proportions and is centred, so a box of another shape
        // keeps bare margins.
        g.saveState();
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageWithin (image, juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                           juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()),
                           juce::RectanglePlacement::centred);
        g.restoreState();
    }

    /** The rounded square every drawn badge and brand art sits on. */
    void drawGlyphPlate (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour fill)
    {
        // The corner grows with the plate until the 8 px cap: 4.8 px at 20 px wide, 8 px from
        // about 34 px on.
        const float radius = std::min (0.24f * b.getWidth(), 8.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (b, radius);
        g.setColour (juce::Colour (0xff2b2b36u));
        // Half a pixel of inset keeps the 1 px outline, which is centred on its path, inside b.
        g.drawRoundedRectangle (b.reduced (0.5f), radius, 1.0f);
    }

    juce::Point<float> glyphAt (juce::Rectangle<float> r, float fx, float fy)
    {
        return { r.getX() + fx * r.getWidth(), r.getY() + fy * r.getHeight() };
    }
}

// The order of the tests is the rule, since many names match several: "Ambient Bells" is ambience,
// "Bell Piano" is bells and "Synth Lead" is lead, although "synth" alone would give pad. Moving a
// line or adding a short word reclassifies existing names.
TimbreGlyph::Kind TimbreGlyph::kindForName (const juce::String& name)
{
    const auto l = name.toLowerCase();

    if (l.isEmpty())                                                  return nothing;
    if (l.contains ("ambien"))                                        return ambience;
    if (glyphNameHasAny (l, { "bell", "marimba", "vibraphone" }))     return bells;
    if (glyphNameHasAny (l, { "b3", "organ", "pipe", "farf" }))       return organ;
    if (glyphNameHasAny (l, { "string", "violin", "cello" }))         return strings;
    if (glyphNameHasAny (l, { "piano", "grand", "upright", "tines" })) return pianoAndKeys;
    // The leading space is needed: "Stage EP" matches, while "Deep" does not and ends up as other.
    if (l.endsWith (" ep"))                                           return pianoAndKeys;

    if (l.startsWith ("ep")
        || glyphNameHasAny (l, { "ballad ep", "dx legend", "keys", "wurlitzer", "wurli", "clavinet", "harpsi", "mk80",
                                 "mk-80", "mks20", "mks-20", "fortepiano", "fortepno" }))
        return pianoAndKeys;

    if (glyphNameHasAny (l, { "lead", "saw", "sine", "plucked" }))   return lead;
    if (glyphNameHasAny (l, { "pad", "warm", "analog", "synth", "vox", "rev", "fx" })) return pad;
    return other;
}

juce::Image TimbreGlyph::imageForKind (int kind)
{
    switch (kind)
    {
        case pianoAndKeys: return BelvarionArtwork::piano();
        case organ:        return BelvarionArtwork::organ();
        case strings:      return BelvarionArtwork::strings();
        // These four kinds share one picture and can be told apart only by their drawn badges at
        // small sizes.
        case lead: case pad: case ambience: case other: return BelvarionArtwork::synth();
        case bells:        return BelvarionArtwork::bells();
        case nordLayer:    return BelvarionArtwork::nordGrandBlackMedium();
        default:           return {};
    }
}

void TimbreGlyph::paintBrandArt (juce::Graphics& g, juce::Rectangle<float> b, int kind)
{
    if (b.isEmpty())
        return;

    if (kind == nordLayer)
    {
        drawGlyphPlate (g, b, juce::Colour (0xffd92b40u));
        g.setColour (juce::Colours::white.withAlpha (0.88f));
        g.drawLine ({ glyphAt (b, 0.16f, 0.34f), glyphAt (b, 0.84f, 0.24f) }, 1.6f);
        g.setColour (juce::Colours::white.withAlpha (0.94f));

        // Key k starts at 0.20 + 0.17k of the width and is 0.12 wide, which leaves gaps of 0.05
        // and ends the last key at 0.83.
        for (int k = 0; k < 4; ++k)
            g.fillRoundedRectangle (b.getX() + (0.20f + 0.17f * (float) k) * b.getWidth(), b.getY() + 0.44f * b.getHeight(),
                                    0.12f * b.getWidth(), 0.32f * b.getHeight(), 1.0f);
        return;
    }

    if (kind == kontaktPlugin)
    {
        drawGlyphPlate (g, b, juce::Colour (0xff2c2c37u));
        g.setColour (juce::Colour (0xffe6913fu));
        const float heights[] { 0.30f, 0.62f, 0.96f, 0.56f, 0.34f };

        for (int k = 0; k < 5; ++k)
        {
            // Each bar is centred on 0.52 of the height. The tallest takes 0.84 * 0.96, about 0.81
            // of it, and so runs from about 0.12 to 0.92.
            const float h = 0.84f * heights[k] * b.getHeight();
            g.fillRoundedRectangle (b.getX() + (0.19f + 0.14f * (float) k) * b.getWidth(),
                                    b.getY() + 0.52f * b.getHeight() - h * 0.5f, 0.085f * b.getWidth(), h, 1.2f);
        }
        return;
    }

    drawGlyphPlate (g, b, juce::Colour (0xff363645u));
    juce::Path curve;
    curve.startNewSubPath (glyphAt (b, 0.15f, 0.52f));
    curve.cubicTo (glyphAt (b, 0.34f, 0.18f), glyphAt (b, 0.52f, 0.86f), glyphAt (b, 0.70f, 0.42f));
    curve.lineTo (glyphAt (b, 0.86f, 0.52f));
    g.setColour (juce::Colour (0xffff5a6eu));
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TimbreGlyph::paintBadge (juce::Graphics& g, juce::Rectangle<float> b, int kind)
{
    if (kind == nothing || b.isEmpty())
        return;

    if (kind == kontaktPlugin || kind == otherPlugin)
    {
        paintBrandArt (g, b, kind);
        return;
    }

    // Below 30 px the line drawing is used. From there on the picture wins, and an invalid image
    // falls through to the drawn forms.
    if (b.getWidth() >= 30.0f)
    {
        const auto image = imageForKind (kind);

        if (image.isValid())
        {
            drawGlyphImageFitted (g, image, b);
            return;
        }
    }

    // Tested after the picture, so this kind gets brand art only when it is too narrow or its
    // image is invalid.
    if (kind == nordLayer)
    {
        paintBrandArt (g, b, kind);
        return;
    }

    drawGlyphPlate (g, b, juce::Colour (0xff32323fu));
    // Leaves 56 % of the width and 54 % of the height for the symbol: a 20 px square badge has
    // about 11.2 by 10.8 px to draw in.
    const auto r = b.reduced (0.22f * b.getWidth(), 0.23f * b.getHeight());
    const auto ink = juce::Colour (0xffe4e6eau);
    // Set after the plate, which changes the context's colour; the cases below rely on it.
    g.setColour (ink);
    const juce::PathStrokeType roundStroke15 (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    switch (kind)
    {
        case pianoAndKeys:
        {
            const juce::Rectangle<float> bed (r.getX(), r.getY() + 0.22f * r.getHeight(), r.getWidth(), 0.56f * r.getHeight());
            g.drawRoundedRectangle (bed, 2.0f, 1.3f);

            for (float left : { 0.25f, 0.47f, 0.69f })
                g.fillRect (r.getX() + left * r.getWidth(), bed.getY() + 1.0f, 0.10f * r.getWidth(), 0.58f * bed.getHeight());
            break;
        }
        case organ:
            for (int k = 0; k < 4; ++k)
            {
                const bool outer = k == 0 || k == 3;
                const float lefts[] { 0.06f, 0.32f, 0.58f, 0.84f };
                // Both pipe lengths end at 0.90 of the height (0.35 + 0.55 and 0.10 + 0.80), so
                // the four stand on one line.
                g.fillRoundedRectangle (r.getX() + lefts[k] * r.getWidth(), r.getY() + (outer ? 0.35f : 0.10f) * r.getHeight(),
                                        0.16f * r.getWidth(), (outer ? 0.55f : 0.80f) * r.getHeight(), 1.5f);
            }
            break;
        case strings:
            for (float x : { 0.25f, 0.5f, 0.75f })
                g.drawLine ({ glyphAt (r, x, 0.15f), glyphAt (r, x, 0.85f) }, 1.2f);
            g.drawLine ({ glyphAt (r, 0.08f, 0.75f), glyphAt (r, 0.92f, 0.35f) }, 1.6f);
            break;
        case lead:
        {
            juce::Path saw;
            saw.startNewSubPath (glyphAt (r, 0.0f, 0.7f));
            // Two points with the same x make the vertical drop of each tooth. As y grows
            // downwards, going from 0.7 to 0.3 is the rising edge.
            for (auto [x, y] : { std::pair { 0.33f, 0.3f }, { 0.33f, 0.7f }, { 0.66f, 0.3f }, { 0.66f, 0.7f }, { 1.0f, 0.3f } })
                saw.lineTo (glyphAt (r, x, y));
            g.strokePath (saw, juce::PathStrokeType (1.5f));
            break;
        }
        case pad:
            for (float y : { 0.35f, 0.65f })
            {
                juce::Path wave;
                wave.startNewSubPath (glyphAt (r, 0.0f, y));
                wave.cubicTo (glyphAt (r, 0.25f, y - 0.22f), glyphAt (r, 0.5f, y + 0.22f), glyphAt (r, 1.0f, y));
                g.strokePath (wave, juce::PathStrokeType (1.4f));
            }
            break;
        case ambience:
        {
            const auto centre = glyphAt (r, 0.5f, 0.86f);

            for (float k : { 0.17f, 0.34f, 0.51f })
            {
                juce::Path arc;
                const float rad = k * r.getWidth();
                // Angles are in radians clockwise from the top, so each arc reaches about 120
                // degrees to either side. Both radii come from the width, which keeps the arcs
                // circular in a box that isn't square.
                arc.addCentredArc (centre.x, centre.y, rad, rad, 0.0f, -2.1f, 2.1f, true);
                g.strokePath (arc, roundStroke15);
            }
            break;
        }
        case bells:
        {
            juce::Path bell;
            bell.startNewSubPath (glyphAt (r, 0.18f, 0.70f));
            bell.cubicTo (glyphAt (r, 0.20f, 0.14f), glyphAt (r, 0.80f, 0.14f), glyphAt (r, 0.82f, 0.70f));
            g.strokePath (bell, roundStroke15);
            g.drawLine ({ glyphAt (r, 0.10f, 0.72f), glyphAt (r, 0.90f, 0.72f) }, 1.5f);
            const float d = 0.16f * r.getWidth();
            const auto c = glyphAt (r, 0.42f, 0.78f);
            // fillEllipse takes a top-left corner, hence the half diameter subtracted from the
            // centre.
            g.fillEllipse (c.x - d * 0.5f, c.y - d * 0.5f, d, d);
            break;
        }
        default:
        {
            // Here the point is the ellipse's corner, not its centre: it spans 0.15 to 0.50 of the
            // width, so its right edge meets the stem at 0.5.
            const auto c = glyphAt (r, 0.15f, 0.60f);
            g.fillEllipse (c.x, c.y, 0.35f * r.getWidth(), 0.28f * r.getHeight());
            g.drawLine ({ glyphAt (r, 0.5f, 0.72f), glyphAt (r, 0.5f, 0.15f) }, 1.5f);
            g.drawLine ({ glyphAt (r, 0.5f, 0.15f), glyphAt (r, 0.8f, 0.28f) }, 1.5f);
            break;
        }
    }
}

void TimbreGlyph::paintArtworkForName (juce::Graphics& g, juce::Rectangle<float> area, int kind, const juce::String& name,
                                       juce::Rectangle<float> badgeArea)
{
    const auto& photo = BelvarionArtwork::nordPianoForName (name);

    if (photo.isValid())
    {
        // A matching photograph settles the choice even when the area is empty: nothing is drawn
        // and no badge takes its place.
        if (! area.isEmpty())
            drawGlyphImageFitted (g, photo, area);
        return;
    }

    if (BelvarionArtwork::isElectricPiano (name))
    {
        if (! area.isEmpty())
            drawGlyphImageFitted (g, BelvarionArtwork::electricPiano(), area);
        return;
    }

    const auto lower = name.toLowerCase();

    if (glyphNameHasAny (lower, { "bigsky", "pianoteq", "keyscape" }))
    {
        BelvarionArtwork::plugin (g, area, name, true);
        return;
    }

    // The badge has its own rectangle, and paintBadge draws nothing if that is empty.
    paintBadge (g, badgeArea, kind);
}

void TimbreGlyph::paint (juce::Graphics& g)
{
    // The kind decides first, so a name without a kind shows nothing.
    if (kind == nothing)
        return;

    // A silent layer's drawn badge is dimmed to 45 %; photographs keep their full opacity.
    const bool photograph = BelvarionArtwork::nordPianoForName (name).isValid() || BelvarionArtwork::isElectricPiano (name);
    // The photograph test must agree with the first two choices in paintArtworkForName. Plug-in
    // art and the pictures chosen by kind count as badges here and are dimmed.
    const bool dimmed = ! active && ! photograph;
    const auto b = getLocalBounds().toFloat();

    // The layer fades the finished drawing as a whole, so the full opacity set for images inside
    // it doesn't undo the dimming. It must be closed under the same condition.
    if (dimmed)
        g.beginTransparencyLayer (0.45f);

    // The badge box is 2 px narrower than the component, so kind pictures appear from a component
    // width of 32 px.
    paintArtworkForName (g, b, kind, name, b.reduced (1.0f));

    if (dimmed)
        g.endTransparencyLayer();
}
