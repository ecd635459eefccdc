#include "ui/look/ComposedGlyphs.h"

namespace ComposedGlyphs
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // The vulgar fractions U+2150 to U+215E as numerator and denominator.
    bool fractionOf (juce::juce_wchar c, int& numerator, int& denominator)
    {
        static constexpr int parts[][2] = { { 1, 7 }, { 1, 9 }, { 1, 10 }, { 1, 3 }, { 2, 3 }, { 1, 5 }, { 2, 5 }, { 3, 5 },
                                            { 4, 5 }, { 1, 6 }, { 5, 6 }, { 1, 8 }, { 3, 8 }, { 5, 8 }, { 7, 8 } };

        if (c < 0x2150 || c > 0x215e)
            return false;

        numerator = parts[c - 0x2150][0];
        denominator = parts[c - 0x2150][1];
        return true;
    }

    // The outline of a run of the face's own characters laid out from x = 0, and its advance.
    juce::Path runOutline (juce::Typeface& face, const juce::String& text, float& advance)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (text, glyphs, offsets);

        juce::Path run;
        for (int i = 0; i < glyphs.size(); ++i)
        {
            juce::Path glyph;
            if (face.getOutlineForGlyph (glyphs.getUnchecked (i), glyph))
                run.addPath (glyph, juce::AffineTransform::translation (offsets[i], 0.0f));
        }

        advance = offsets.isEmpty() ? 0.0f : offsets.getLast();
        return run;
    }

    // The height of the face's capitals, from the ink of its H.
    float capitalHeight (juce::Typeface& face)
    {
        float advance = 0.0f;
        const auto h = runOutline (face, "H", advance).getBounds();
        return h.getHeight() > 0.0f ? -h.getY() : 0.7f * face.getAscent();
    }

    // The weight of the face's strokes, from the ink of its vertical bar.
    float strokeWeight (juce::Typeface& face, float capital)
    {
        float advance = 0.0f;
        const auto bar = runOutline (face, "|", advance).getBounds();
        return juce::jlimit (0.06f * capital, 0.2f * capital, bar.getWidth() > 0.0f ? bar.getWidth() : 0.12f * capital);
    }

    // The same closed shape running the other way round: mirrored about its own vertical axis (every hole here is
    // symmetric about it), so under the non-zero rule it cuts a hole where it lies inside an outline.
    juce::Path reversed (juce::Path shape, float axisX)
    {
        shape.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, axisX, 0.0f));
        return shape;
    }

    // A small numerator raised to the capital line, a slash, a small denominator on the baseline.
    void composeFraction (juce::Typeface& face, int numerator, int denominator, juce::Path& outline, float& advance)
    {
        const float capital = capitalHeight (face);
        const float scale = 0.6f;
        const float weight = strokeWeight (face, capital) * 0.8f;

        float width = 0.0f;
        auto top = runOutline (face, juce::String (numerator), width);
        float pen = 0.04f * capital;
        outline.addPath (top, juce::AffineTransform::scale (scale).translated (pen, -(1.0f - scale) * capital));
        pen += width * scale - 0.02f * capital;

        const float slashWidth = 0.42f * capital;
        juce::Path slash;
        slash.addLineSegment ({ pen, 0.0f, pen + slashWidth, -capital }, weight);
        outline.addPath (slash);
        pen += slashWidth - 0.02f * capital;

        auto bottom = runOutline (face, juce::String (denominator), width);
        outline.addPath (bottom, juce::AffineTransform::scale (scale).translated (pen, 0.0f));
        advance = pen + width * scale + 0.06f * capital;
    }

    juce::Path star (juce::Point<float> centre, float outerRadius)
    {
        juce::Path p;
        p.addStar (centre, 5, outerRadius * 0.382f, outerRadius, 0.0f);
        return p;
    }

    void composeSymbol (juce::juce_wchar c, float capital, float weight, juce::Path& outline, float& advance)
    {
        const float side = 0.1f * capital;
        const float middle = -0.5f * capital;

        switch (c)
        {
            case 0x25c9: // fisheye: a ring round a dot
            {
                const float r = 0.56f * capital;
                const juce::Point<float> centre (side + r, middle);
                outline.addEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (centre));
                juce::Path hole;
                hole.addEllipse (juce::Rectangle<float> (2 * (r - weight), 2 * (r - weight)).withCentre (centre));
                outline.addPath (reversed (hole, centre.x));
                outline.addEllipse (juce::Rectangle<float> (0.9f * r, 0.9f * r).withCentre (centre));
                advance = 2 * (side + r);
                return;
            }
            case 0x2605: // black star
            case 0x2606: // white star: the outline of the same star
            {
                const float r = 0.64f * capital;
                // A star's points reach r above its centre and 0.81 r below: its ink is centred on the middle line.
                const juce::Point<float> centre (side + 0.951f * r, middle + 0.095f * r);
                outline.addPath (star (centre, r));
                if (c == 0x2606)
                    outline.addPath (reversed (star (centre, r - 2.6f * weight), centre.x));
                advance = 2 * (side + 0.951f * r);
                return;
            }
            case 0x2699: // gear: eight teeth round a hole
            {
                const float tip = 0.6f * capital, body = 0.45f * capital;
                const juce::Point<float> centre (side + tip, middle);
                const auto at = [centre] (float degrees, float radius)
                {
                    const float a = degrees * pi / 180.0f;
                    return juce::Point<float> (centre.x + radius * std::sin (a), centre.y - radius * std::cos (a));
                };

                juce::Path gear;
                gear.startNewSubPath (at (-15.0f, body));
                for (int i = 0; i < 8; ++i)
                {
                    const float a = 45.0f * (float) i;
                    if (i > 0)
                        gear.lineTo (at (a - 15.0f, body));
                    gear.lineTo (at (a - 9.0f, tip));
                    gear.lineTo (at (a + 9.0f, tip));
                    gear.lineTo (at (a + 15.0f, body));
                }
                gear.closeSubPath();
                outline.addPath (gear);

                juce::Path hole;
                hole.addEllipse (juce::Rectangle<float> (0.44f * capital, 0.44f * capital).withCentre (centre));
                outline.addPath (reversed (hole, centre.x));
                advance = 2 * (side + tip);
                return;
            }
            case 0x21bb: // clockwise open circle arrow: most of a circle, its head at the top pointing on
            {
                const float r = 0.45f * capital;
                const juce::Point<float> centre (side + r + weight, middle);
                const float from = 0.55f, to = 2.0f * pi - 0.6f;
                juce::Path arc;
                arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
                juce::Path ring;
                juce::PathStrokeType (weight).createStrokedPath (ring, arc);
                outline.addPath (ring);

                const juce::Point<float> end (centre.x + r * std::sin (to), centre.y - r * std::cos (to));
                const juce::Point<float> along (std::cos (to), std::sin (to)), out (std::sin (to), -std::cos (to));
                const float length = 0.34f * capital, half = 0.2f * capital;
                juce::Path head;
                head.addTriangle (end + out * half, end + along * length, end - out * half);
                outline.addPath (head);
                advance = 2 * (side + r + weight);
                return;
            }
            default:
                advance = 0.0f;
                return;
        }
    }
}

bool composes (juce::juce_wchar c)
{
    int numerator = 0, denominator = 0;
    return fractionOf (c, numerator, denominator) || c == 0x25c9 || c == 0x2605 || c == 0x2606 || c == 0x2699
           || c == 0x21bb;
}

bool compose (juce::juce_wchar c, juce::Typeface& face, juce::Path& outline, float& advance)
{
    if (! composes (c))
        return false;

    outline.clear();

    if (int numerator = 0, denominator = 0; fractionOf (c, numerator, denominator))
    {
        composeFraction (face, numerator, denominator, outline, advance);
        return true;
    }

    const float capital = capitalHeight (face);
    composeSymbol (c, capital, strokeWeight (face, capital), outline, advance);
    return true;
}

} // namespace ComposedGlyphs
