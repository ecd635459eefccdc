/*
 * Paints the moving parts of the panel and builds the outline of a white key. No function here
 * keeps state between calls: the value to show comes in as an argument, and the geometry comes
 * from the arguments, the panel's item records and fixed photo-space numbers. faderCapRect and
 * drawbarCapRect turn a value into the rectangle a cap painter takes, and litMeterSegments turns a
 * level into the count drawLevelMeter takes. The painters work from back to front, so the order of
 * their calls decides what stays visible.
 */
#include "ui/nordpanel/PanelArtwork.h"

#include <cmath>

namespace belvarion::nord::faithful
{
namespace
{

using juce::Colour;

// Fader cap size in photo units: 12.15 by 9.75 reference units, each times 1.4148.
constexpr float capW = 17.18982f, capH = 13.7943f;

// Both ends share x = 0 because a linear gradient with equal x varies in y alone; the colours run
// from the top of r to its bottom.
juce::ColourGradient vertical (Colour top, Colour bottom, juce::Rectangle<float> r)
{
    return { top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false };
}

bool isBlackNote (int note) noexcept
{
    // The remainder counts semitones above C: 22 gives 10 and is black, 60 gives 0 and is white.
    // The ends of the keyboard are not considered, so 20 and 109 count as black too and the caller
    // has to check the range.
    const int pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

/** The drawn black key (0 = A#0) that plays a note, or -1. */
int blackKeyOfNote (int note) noexcept
{
    // A#0 is drawn key 0 and is answered apart. For the other keys the drawn index is one more
    // than the argument of blackIndexToMidi, so the loop stops at numBlackKeys - 1 and the result
    // stays below numBlackKeys.
    if (note == 22)
        return 0;

    for (int b = 0; b < numBlackKeys - 1; ++b)
        if (blackIndexToMidi (b) == note)
            return b + 1;

    return -1;
}

} // namespace

//==============================================================================
void drawPointer (juce::Graphics& g, juce::Point<float> c, float r, float position, bool heavy)
{
    const float p = juce::jlimit (0.0f, 1.0f, position);
    // Spreads 0..1 over 270 degrees, counted clockwise from twelve o'clock: 0 gives -135, 0.5
    // points straight up and 1 gives 135.
    const float angle = juce::degreesToRadians (-135.0f + 270.0f * p);
    const juce::Point<float> centre (c.x, c.y - 0.05f * r);
    const auto from = centre.getPointOnCircumference (0.14f * r, angle);
    const auto to = centre.getPointOnCircumference (0.93f * r, angle);
    // The floor keeps the pointer readable on small knobs: r = 10 gives 2.5 heavy or 2.2 light,
    // while r = 4 gives 1.3 for both.
    const float width = juce::jmax (r * (heavy ? 0.25f : 0.22f), 1.3f);

    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    // The dark stroke is 0.4 wider on each side and must come first, so that just its rim shows
    // around the light one.
    g.strokePath (line, juce::PathStrokeType (width + 0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Colour (0xfff1f0ee));
    g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFaderCap (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted)
{
    constexpr float radius = 1.83924f;
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (r.translated (-0.9f, 1.2f).expanded (0.8f), radius);

    g.setGradientFill (highlighted ? vertical (Colour (0xffd6d3d0), Colour (0xff9c9895), r)
                                   : vertical (Colour (0xffc6c3c0), Colour (0xff8b8784), r));
    g.fillRoundedRectangle (r, radius);

    // The face leaves 5% free at each side, 6% above and 18% below, so the body shows as a thicker
    // lip at the bottom.
    const juce::Rectangle<float> face (r.getX() + 0.05f * r.getWidth(), r.getY() + 0.06f * r.getHeight(),
                                       0.9f * r.getWidth(), 0.76f * r.getHeight());
    g.setGradientFill (highlighted ? vertical (Colour (0xffc4c1be), Colour (0xffb4b0ad), face)
                                   : vertical (Colour (0xffb2aeab), Colour (0xffa29e9b), face));
    g.fillRoundedRectangle (face, 1.4148f);

    g.setColour (Colour (0x50ffffff));
    g.drawLine (r.getX() + 1.69776f, r.getY() + 0.6f, r.getRight() - 1.69776f, r.getY() + 0.6f, 0.8f);
    g.setColour (Colour (0x70000000));
    g.drawRoundedRectangle (r, radius, 0.6f);
}

void drawDrawbarCap (juce::Graphics& g, juce::Rectangle<float> r, bool white)
{
    constexpr float radius = 1.98072f;
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (r.translated (-1.4f, 1.3f).expanded (1.0f), radius);

    g.setGradientFill (white ? vertical (Colour (0xffeeebe6), Colour (0xffdfdcd6), r)
                             : vertical (Colour (0xff363531), Colour (0xff262522), r));
    g.fillRoundedRectangle (r, radius);

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight(), bottom = r.getBottom();
    juce::Path bevel;
    // The bevel's upper edge is level over the left 55% of the cap, then climbs by 3.67848 to the
    // right side.
    bevel.startNewSubPath (x, y + 0.66f * h);
    bevel.lineTo (x + 0.55f * w, y + 0.66f * h);
    bevel.lineTo (x + w, y + 0.66f * h - 3.67848f);
    bevel.lineTo (x + w, bottom);
    bevel.lineTo (x, bottom);
    bevel.closeSubPath();

    {
        // The bevel has square corners, so it is clipped to the rounded body. The clip ends with
        // this block, which lets the outline below straddle the cap's edge.
        juce::Graphics::ScopedSaveState save (g);
        juce::Path body;
        body.addRoundedRectangle (r, radius);
        g.reduceClipRegion (body);
        g.setColour (Colour (white ? 0x38000000u : 0x55000000u));
        // Drawn 1.27332 higher and before the real bevel, this copy survives as a dark line along
        // the bevel's upper edge.
        g.fillPath (bevel, juce::AffineTransform::translation (0.0f, -1.27332f));
        const auto b = bevel.getBounds();
        g.setGradientFill (white ? vertical (Colour (0xfff6f4f0), Colour (0xffd6d3cd), b)
                                 : vertical (Colour (0xff403f3b), Colour (0xff181715), b));
        g.fillPath (bevel);
    }

    g.setColour (Colour (white ? 0x80ffffffu : 0x30ffffffu));
    g.drawLine (x + radius, y + 0.7f, x + w - radius, y + 0.7f, 0.9f);
    g.setColour (Colour (white ? 0x55000000u : 0x90000000u));
    g.drawRoundedRectangle (r, radius, 0.7f);
}

void drawDrawbarLit (juce::Graphics& g, int a, int n)
{
    const int count = juce::jmin (n, 8);

    for (int i = 0; i < count; ++i)
    {
        // Columns are 19.4 * 1.4148 = 27.447 apart, the spacing drawbarCapRect uses. Column 0
        // starts at 535.50, just right of cap 0, which ends at 535.34. Rows step down by 5.63 *
        // 1.4148 = 7.965, the distance a cap travels per setting.
        const float x = (19.4f * (float) a + 216.41f - 132.0f) * 1.4148f + 409.0f + 7.074f;
        const float y = (5.63f * (float) i + 2.4f) * 1.4148f + 232.35504f;
        g.setColour (Colour (0x40ff4a55));
        g.fillRoundedRectangle (x - 0.7074f, y - 0.7074f, 8.20584f, 6.64956f, 0.7074f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffff8f88), x + 3.39552f, y + 2.61738f, Colour (0xfff0383e), x, y, true));
        g.fillRect (x, y, 6.79104f, 5.23476f);
    }
}

int litMeterSegments (float level) noexcept
{
    int lit = 0;

    // Each threshold lies half a segment below k / 12, so the level is rounded to the nearest
    // segment: 0.5 lights 6, because 7 needs about 0.542, and a level under about 0.042 lights
    // none. Thresholds rise with k, so the last match wins; a NaN matches none.
    for (int k = 1; k <= 12; ++k)
        if (level >= (float) k / 12.0f - 1.0f / 24.0f)
            lit = k;

    return lit;
}

void drawLevelMeter (juce::Graphics& g, float faderCentreX, int segments)
{
    // Segment 1 is the lowest, at y0 = 215.34, and segment 12 the highest, at 156.20. A count of
    // zero or less draws nothing.
    for (int k = 1; k <= juce::jmin (segments, 12); ++k)
    {
        const float x0 = faderCentreX + 14.148f;
        const float y0 = 219.48036f - 5.37624f * (float) k + 1.23654f;
        g.setColour (Colour (0x4078ff2a));
        g.fillRoundedRectangle (x0 - 0.7074f, y0 - 0.7074f, 6.3666f, 4.31797f, 0.7074f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffcbff70), x0 + 2.4759f, y0 + 1.45158f, Colour (0xff6fdc22), x0, y0, true));
        g.fillRect (x0, y0, 4.9518f, 2.90317f);
    }
}

juce::Rectangle<float> faderCapRect (juce::Rectangle<float> slot, float level)
{
    const float l = juce::jlimit (0.0f, 1.0f, level);
    // The travel is the slot height less the cap height, which keeps the cap inside any slot at
    // least as tall as itself. With a slot from y = 0 to 100, level 0 puts the top at 86.21, 0.5
    // at 43.10 and 1 at 0.
    const float top = (slot.getBottom() - capH) - l * (slot.getHeight() - capH);
    return { slot.getCentreX() - 0.5f * capW, top, capW, capH };
}

juce::Rectangle<float> drawbarCapRect (int index, int setting)
{
    const float v = (float) juce::jlimit (0, 8, setting);
    // A larger setting moves the cap down, from a top of 233.20 at 0 to 296.93 at 8. The index is
    // used as given; 0..8 covers the nine drawbars.
    return { 514.68555f + 27.44713f * (float) index, (5.63f * v + 103.4f - 193.0f) * 1.4148f + 359.97f, 20.65608f, 43.1514f };
}

//==============================================================================
void paintPitchStick (juce::Graphics& g, float bend)
{
    const auto& it = item (1);
    const juce::Rectangle<float> r (it.x, it.y, it.w, it.h);
    juce::Graphics::ScopedSaveState save (g);
    // What follows is laid out upright and tilted about 14.6 degrees anticlockwise around the
    // item's centre, until the saved state is restored on return.
    g.addTransform (juce::AffineTransform::rotation (-0.255f, r.getCentreX(), r.getCentreY()));

    g.setColour (Colour (0xff040404));
    g.fillRect (r);

    // The bend shifts the stick sideways by up to 2.40516. Its left edge sits 1.98 inside the item
    // at -1, and at +1 its right edge still stops 0.57 short of the item's.
    const juce::Rectangle<float> stick (r.getX() + 4.38588f + 2.40516f * juce::jlimit (-1.0f, 1.0f, bend), r.getY() + 0.56592f,
                                        r.getWidth() - 7.35696f, r.getHeight() - 3.25404f);
    juce::Path body;
    body.addRoundedRectangle (stick, 1.69776f);
    auto fill = vertical (Colour (0xffeeb16a), Colour (0xffa55a22), stick);
    fill.addColour (0.18, Colour (0xffde9245));
    fill.addColour (0.62, Colour (0xffcf7f36));
    g.setGradientFill (fill);
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (body);
        static constexpr float at[] = { 0.16f, 0.33f, 0.5f, 0.67f, 0.84f };
        g.setColour (Colour (0x2c6b3a10));

        for (int i = 0; i < 5; ++i)
        {
            const float y = stick.getY() + at[i] * stick.getHeight();
            const float bow = (i % 2 == 0) ? 1.55628f : -1.27332f;
            juce::Path grip;
            grip.startNewSubPath (stick.getX(), y);
            grip.quadraticTo (stick.getCentreX(), y + bow, stick.getRight(), y + 0.56592f);
            g.strokePath (grip, juce::PathStrokeType (0.7f));
        }

        // A warm sheen along the top and a shadow at the tip.
        g.setGradientFill (juce::ColourGradient (Colour (0x40fff0d8), 0.0f, stick.getY(), Colour (0x00fff0d8), 0.0f,
                                                 stick.getY() + 0.35f * stick.getHeight(), false));
        g.fillRect (stick);
        g.setGradientFill (juce::ColourGradient (Colour (0x00000000), stick.getRight() - 3.0f, 0.0f, Colour (0x40000000),
                                                 stick.getRight(), 0.0f, false));
        g.fillRect (stick);
    }

    g.setColour (Colour (0x80351805));
    g.strokePath (body, juce::PathStrokeType (0.7f));
}

void paintModWheel (juce::Graphics& g, float position)
{
    const auto& it = item (2);
    const float x = it.x, y = it.y, w = it.w, h = it.h;
    const juce::Rectangle<float> r (x, y, w, h);
    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::rotation (-0.255f, r.getCentreX(), r.getCentreY()));

    g.setColour (Colour (0xff040404));
    g.fillRoundedRectangle (r, 0.5f * w);

    const float top = y + 1.69776f, H = h - 3.39552f;
    juce::Path face;
    face.startNewSubPath (x + 0.42f * w, top);
    // The face bulges beyond the item on the left: halfway along, this curve reaches x - 0.4 * w
    // and the next one x + 0.72 * w. The gradient below runs between those two limits, so change
    // them together.
    face.cubicTo (x - 0.75f * w, top + 0.2f * H, x - 0.65f * w, top + 0.8f * H, x + 0.58f * w, top + H);
    face.cubicTo (x + 0.82f * w, top + 0.82f * H, x + 0.77f * w, top + 0.18f * H, x + 0.42f * w, top);
    face.closeSubPath();

    juce::ColourGradient across (Colour (0xff747472), x - 0.4f * w, 0.0f, Colour (0xff525251), x + 0.72f * w, 0.0f, false);
    across.addColour (0.34, Colour (0xffe0e0de));
    across.addColour (0.66, Colour (0xff979795));
    g.setGradientFill (across);
    g.fillPath (face);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (face);
        g.setTiledImageFill (noiseTile(), 0, 0, 1.0f);
        g.fillPath (face);
        auto shade = vertical (juce::Colours::black.withAlpha (0.34f), juce::Colours::black.withAlpha (0.42f),
                               { x, top, w, H });
        shade.addColour (0.22, juce::Colours::transparentBlack);
        shade.addColour (0.62, juce::Colours::black.withAlpha (0.06f));
        g.setGradientFill (shade);
        g.fillPath (face);
    }

    const float p = juce::jlimit (0.0f, 1.0f, position);
    // The marker's centre runs from 78% of the face height at 0 up to 22% at 1; subtracting
    // 1.27332, half its height, turns that centre into a top edge.
    const juce::Rectangle<float> marker (x + 0.16f * w, top + H * (0.78f - 0.56f * p) - 1.27332f, 0.68f * w, 2.54664f);
    g.setColour (Colour (0xff77777a));
    g.fillRoundedRectangle (marker, 1.13184f);
    g.setColour (Colour (0x99ffffff));
    g.fillRoundedRectangle (marker.withTrimmedTop (0.5f * marker.getHeight()), 1.13184f);
    g.setColour (Colour (0x66000000));
    g.drawLine (marker.getX() + 0.5f, marker.getY() + 0.3f, marker.getRight() - 0.5f, marker.getY() + 0.3f, 0.3f);
}

//==============================================================================
juce::Path whiteKeyShape (int i, float inset)
{
    i = juce::jlimit (0, numWhiteKeys - 1, i);
    const int note = whiteIndexToMidi (i);
    const float L = (i == 0 ? keysLeft : whiteEdge (i - 1)) + inset;
    const float R = (i == numWhiteKeys - 1 ? keysRight : whiteEdge (i)) - inset;
    float upperLeft = L, upperRight = R;

    // The range test comes first because isBlackNote also accepts 20, for which blackKeyOfNote
    // finds no drawn key; the test against 108 does the same for 109. The inset is added to the
    // black key's edge as well, so the gap stays even around the notch.
    if (note > 21 && isBlackNote (note - 1))
        upperLeft = juce::jmax (L, blackKeyCentre (blackKeyOfNote (note - 1)) + blackKeyHalfWidth + inset);

    if (note < 108 && isBlackNote (note + 1))
        upperRight = juce::jmin (R, blackKeyCentre (blackKeyOfNote (note + 1)) - blackKeyHalfWidth - inset);

    juce::Path p;
    p.startNewSubPath (toPhotoX (upperLeft, keysTop), keysTop);
    p.lineTo (toPhotoX (upperRight, keysTop), keysTop);
    // Each x is converted with the y of its own corner, since toPhotoX depends on both. Where no
    // black key cuts in, upperRight equals R and this point coincides with the next.
    p.lineTo (toPhotoX (upperRight, blackKeysBottom), blackKeysBottom);
    p.lineTo (toPhotoX (R, blackKeysBottom), blackKeysBottom);
    p.lineTo (toPhotoX (R, keysBottom), keysBottom);
    p.lineTo (toPhotoX (L, keysBottom), keysBottom);
    p.lineTo (toPhotoX (L, blackKeysBottom), blackKeysBottom);
    p.lineTo (toPhotoX (upperLeft, blackKeysBottom), blackKeysBottom);
    p.closeSubPath();
    return p;
}

} // namespace belvarion::nord::faithful
