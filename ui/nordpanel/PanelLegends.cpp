/*
 * Turns panel legends into filled paths and draws them. txtOutline sets a string from x 0 with its
 * baseline at y 0, switching between ordinary text, small marks coded as characters 1 to 5, and
 * composed fractions. txtPlaced then measures the ink, fits it to the wanted width and moves it
 * into position, and drawTxtEntry adds the plate and the colours. A pen position is passed from
 * piece to piece, so each helper has to return where the next one may begin.
 */
#include "ui/nordpanel/PanelArtwork.h"

#include "model/PanelText.h"

namespace belvarion::nord::faithful
{
namespace
{

// The marks a legend may carry, drawn at the pen p for capital height d; each returns the new pen.
float addLegendMark (juce::juce_wchar mark, float p, float d, juce::Path& outline, juce::Path* symbols)
{
    juce::Path shape;

    switch (mark)
    {
        case 1:
        {
            juce::Path triangle;
            triangle.addTriangle (p + 0.22f * d, -0.82f * d, p + 1.04f * d, -0.82f * d, p + 0.63f * d, -0.08f * d);
            juce::PathStrokeType (0.15f * d).createStrokedPath (shape, triangle);
            (symbols != nullptr ? *symbols : outline).addPath (shape);
            return p + 1.12f * d;
        }
        case 2:
            shape.addTriangle (p + 0.12f * d, -0.86f * d, p + 0.86f * d, -0.86f * d, p + 0.49f * d, -0.12f * d);
            outline.addPath (shape);
            return p + 0.86f * d;
        case 3:
            // The tip is at the pen, so this one points left; the next case is its mirror image.
            shape.addTriangle (p, -0.5f * d, p + 0.6f * d, -0.88f * d, p + 0.6f * d, -0.12f * d);
            outline.addPath (shape);
            return p + 0.6f * d;
        case 4:
            shape.addTriangle (p + 0.6f * d, -0.5f * d, p, -0.88f * d, p, -0.12f * d);
            outline.addPath (shape);
            return p + 0.6f * d;
        default:
            // Two triangles stacked, both pointing down. Being the default, this also catches any
            // code besides 1 to 4, so callers check with isLegendMark first.
            shape.addTriangle (p + 0.12f * d, -0.92f * d, p + 0.86f * d, -0.92f * d, p + 0.49f * d, -0.46f * d);
            shape.addTriangle (p + 0.12f * d, -0.46f * d, p + 0.86f * d, -0.46f * d, p + 0.49f * d, 0.0f);
            outline.addPath (shape);
            return p + 0.86f * d;
    }
}

bool isLegendMark (juce::juce_wchar c) { return c >= 1 && c <= 5; }

// The vulgar fractions as numerator and denominator, for composing one that no face draws.
bool legendFractionParts (juce::juce_wchar c, int& numerator, int& denominator)
{
    struct Fraction
    {
        juce::juce_wchar c;
        int n, d;
    };

    static constexpr Fraction fractions[] = {
        { 0x2150, 1, 7 }, { 0x2151, 1, 9 }, { 0x2152, 1, 10 }, { 0x2153, 1, 3 }, { 0x2154, 2, 3 }, { 0x2155, 1, 5 },
        { 0x2156, 2, 5 }, { 0x2157, 3, 5 }, { 0x2158, 4, 5 }, { 0x2159, 1, 6 }, { 0x215a, 5, 6 }, { 0x215b, 1, 8 },
        { 0x215c, 3, 8 }, { 0x215d, 5, 8 }, { 0x215e, 7, 8 },
    };

    for (const auto& f : fractions)
        if (f.c == c)
        {
            numerator = f.n;
            denominator = f.d;
            return true;
        }

    return false;
}

// Lays one run of text out at the pen and returns the right edge of its last glyph (the pen when it has none).
float addLegendRun (const juce::Font& font, const juce::String& run, float pen, float baseline, juce::Path& outline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, run, pen, baseline);
    juce::Path path;
    glyphs.createPath (path);
    outline.addPath (path);

    const int n = glyphs.getNumGlyphs();
    return n > 0 ? glyphs.getGlyph (n - 1).getRight() : pen;
}

// The number forms U+2150 to U+215E (the drawbar footages' thirds and fifths): the legend faces have no glyphs for
// them and the framework substitutes an empty box, so they are composed from the face's own digits: a small numerator
// raised to the capital line, a slash, a small denominator on the baseline. Returns the new pen.
float addLegendFraction (const juce::Font& font, float capital, int numerator, int denominator, float pen,
                         juce::Path& outline)
{
    auto small = font;
    small.setHeight (font.getHeight() * 0.6f);

    float p = addLegendRun (small, juce::String (numerator), pen, -0.42f * capital, outline);
    juce::Path slash;
    slash.addLineSegment ({ p + 0.08f * capital, 0.0f, p + 0.5f * capital, -capital }, 0.12f * capital);
    outline.addPath (slash);
    p = addLegendRun (small, juce::String (denominator), p + 0.5f * capital, 0.0f, outline);
    return p + 0.06f * capital;
}

} // namespace

// Tones without a case of their own, 4 and 5 among them, get the light colour, which stands out
// against the dark plates that drawTxtEntry puts behind those two.
juce::Colour toneColour (Tone tone)
{
    switch ((int) tone)
    {
        case 1: return juce::Colour (0xffb2bacb);
        case 2: return juce::Colour (0xff17181d);
        case 3: return juce::Colour (0xff383c46);
        case 6: return juce::Colour (0xff111216);
        default: return juce::Colour (0xfff4f2f0);
    }
}

// The given height is that of the capitals, taken as 0.7 of the font height, so height 7 asks for
// a font of 10. The horizontal scale affects letters and fraction digits, not the marks. Both the
// result and symbols are in the same coordinates, so whoever moves one must move the other alike.
juce::Path txtOutline (const juce::String& text, float height, SolmeaLiveSkin::Face face, float horizontalScale,
                       juce::Path* symbols)
{
    juce::Path result;
    auto font = SolmeaLiveSkin::font (face, height / 0.7f, 0.0f);
    font.setHorizontalScale (horizontalScale);

    float pen = 0.0f;
    juce::String pending;

    // Ordinary characters are collected and laid out as one run, which keeps the font's own
    // spacing between them. jmax stops the pen from moving backwards.
    const auto flush = [&]
    {
        if (pending.isEmpty())
            return;

        pen = juce::jmax (pen, addLegendRun (font, pending, pen, 0.0f, result));
        pending.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isLegendMark (c))
        {
            // The waiting text has to be laid out first; otherwise the mark would land at the old
            // pen position, on top of it.
            flush();
            pen = addLegendMark (c, pen, height, result, symbols);
        }
        else if (int numerator = 0, denominator = 0; legendFractionParts (c, numerator, denominator))
        {
            flush();
            pen = juce::jmax (pen, addLegendFraction (font, height, numerator, denominator, pen, result));
        }
        else
        {
            pending += c;
        }
    }

    // Text after the last mark or fraction is still waiting here and would be lost without this
    // call.
    flush();
    return result;
}

juce::Path txtOutlineOfBytes (const char* utf8, float height, SolmeaLiveSkin::Face face, float horizontalScale,
                              juce::Path* symbols)
{
    return txtOutline (textFromUtf8 (utf8), height, face, horizontalScale, symbols);
}

// Returns an empty path for missing text or text without ink, and then leaves *marks untouched, so
// the caller should pass a fresh path. With marks null, hollow triangles become part of the
// returned outline.
juce::Path txtPlaced (const Txt& txt, juce::Path* marks)
{
    if (txt.text == nullptr || txt.text[0] == 0)
        return {};

    const int tone = (int) txt.tone;
    const float scale = tone >= 4 && tone <= 7 ? 1.42f : 0.885f;

    juce::Path localMarks;
    juce::Path outline = txtOutlineOfBytes (txt.text, txt.height, SolmeaLiveSkin::Face::barlowBold, scale,
                                            marks != nullptr ? &localMarks : nullptr);

    // Letters and marks are measured together, so fitting and alignment treat the legend as one
    // piece.
    juce::Rectangle<float> ink;
    bool hasInk = false;

    for (const auto* part : { &outline, &localMarks })
        if (! part->isEmpty())
        {
            ink = hasInk ? ink.getUnion (part->getBounds()) : part->getBounds();
            hasInk = true;
        }

    // Written as a negated comparison so that a width that is not a number is rejected too; the
    // width is a divisor below.
    if (! hasInk || ! (ink.getWidth() > 0.0f) || ! (ink.getHeight() > 0.0f))
        return {};

    // A fitWidth above 0 forces the ink to exactly that width. Ink 40 wide with fitWidth 50 gives
    // s = 1.25, and centred on x 100 it starts at 75.
    const float s = txt.fitWidth > 0.0f ? txt.fitWidth / ink.getWidth() : 1.0f;
    const float width = ink.getWidth() * s;
    const float left = txt.justification == 0 ? txt.x : (txt.justification == 1 ? txt.x - width * 0.5f : txt.x - width);

    // The ink is moved to x 0 before scaling, or its left offset would be stretched as well.
    // Height is not scaled; half the capital height is added so that the capitals are centred on
    // txt.y.
    const auto placement = juce::AffineTransform::translation (-ink.getX(), 0.0f)
                               .scaled (s, 1.0f)
                               .translated (left, txt.y + txt.height * 0.5f);

    outline.applyTransform (placement);

    if (marks != nullptr)
    {
        localMarks.applyTransform (placement);
        *marks = localMarks;
    }

    return outline;
}

void drawTxtEntry (juce::Graphics& g, const Txt& txt)
{
    juce::Path marks;
    const juce::Path outline = txtPlaced (txt, &marks);

    if (outline.isEmpty() && marks.isEmpty())
        return;

    const int tone = (int) txt.tone;
    const float h = txt.height;

    // The plate is painted before the text because it lies behind it, and is sized from the
    // letters alone, without separate marks.
    if ((tone == 4 || tone == 5) && ! outline.isEmpty())
    {
        const auto bounds = outline.getBounds();
        juce::Rectangle<float> plate;
        juce::Colour colour;
        float cornerShare;

        if (tone == 5)
        {
            // With h = 10 the plate reaches 10.5 past the letters on either side and is 18.6 high,
            // with corners of about 5.2.
            plate = { bounds.getX() - 1.05f * h, txt.y - 0.9f * h, bounds.getWidth() + 2.1f * h, 1.86f * h };
            colour = juce::Colour (0xff323b46);
            cornerShare = 0.28f;
        }
        else
        {
            // The plate colour changes with the position on the panel: t is 0 at y 147.75 and
            // above, 1 from about y 348.65 down, and 0.5 near 248.2.
            const float t = juce::jlimit (0.0f, 1.0f, (txt.y - 147.75f) / 200.90161f);
            plate = { bounds.getX() - 0.55f * h, txt.y - 0.72f * h, bounds.getWidth() + 1.1f * h, 1.44f * h };
            colour = juce::Colour (0xff404a56).interpolatedWith (juce::Colour (0xff323b46), t);
            cornerShare = 0.2f;
        }

        if (plate.getWidth() > 0.0f && plate.getHeight() > 0.0f)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (plate, cornerShare * plate.getHeight());
        }
    }

    g.setColour (toneColour (txt.tone));
    g.fillPath (outline);

    if (! marks.isEmpty())
    {
        // Tones 0 and 1 draw the hollow triangles in a bluish tint; higher tones use the text
        // colour.
        g.setColour (tone > 1 ? toneColour (txt.tone) : juce::Colour (0xffa3b8d2));
        g.fillPath (marks);
    }
}

// The ink box is stretched to fill the area exactly, width and height independently, so the font's
// size has little effect on the result while its shape and kerning do. Ink of 30 by 10 in an area
// of 60 by 10 becomes twice as wide. The box depends on the letters present: a descender makes the
// remaining letters smaller.
void fillStretchedText (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                        juce::Colour colour, float kerning)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withExtraKerningFactor (kerning), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);

    if (outline.isEmpty())
        return;

    const auto b = outline.getBounds();

    // Both sizes are divisors in the transform, so text with no extent in either direction is
    // skipped.
    if (! (b.getWidth() > 0.0f) || ! (b.getHeight() > 0.0f))
        return;

    outline.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                                .scaled (area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight())
                                .translated (area.getX(), area.getY()));
    g.setColour (colour);
    g.fillPath (outline);
}

} // namespace belvarion::nord::faithful
