/*
 * Draws the keyboard strip between y 372 and 603 and the row of split dots above it. Shapes are
 * first given in a flat key space, and toPhotoX then shifts each corner sideways according to its
 * height, which makes the key sides lean as in a photograph. paintKeys works from back to front,
 * so the order of its fills decides what covers what: bed, white keys, a shade on them, black
 * keys, then a shadow along the top edge.
 */
#include "ui/nordpanel/PanelArtwork.h"

namespace belvarion::nord::faithful
{
namespace
{

using juce::Colour;

// A key-space span [left, right] between two heights, each corner put in perspective at its height.
juce::Path keySpanQuad (float left, float right, float yTop, float yBottom)
{
    juce::Path quad;
    quad.startNewSubPath (toPhotoX (left, yTop), yTop);
    quad.lineTo (toPhotoX (right, yTop), yTop);
    quad.lineTo (toPhotoX (right, yBottom), yBottom);
    quad.lineTo (toPhotoX (left, yBottom), yBottom);
    quad.closeSubPath();
    return quad;
}

// The top corners are fixed at y 372, so the caller has to give bottom corners that lie on the
// same two slanted sides. The left side moves out by about 0.143 per unit of height: at y 414 that
// is 101.88 - 42 * 0.143 = 95.87, the value paintKeys passes.
juce::Path keybedPolygon (float bottomY, float leftBottomX, float rightBottomX)
{
    juce::Path polygon;
    polygon.startNewSubPath (101.87561f, 372.0f);
    polygon.lineTo (2072.0713f, 372.0f);
    polygon.lineTo (rightBottomX, bottomY);
    polygon.lineTo (leftBottomX, bottomY);
    polygon.closeSubPath();
    return polygon;
}

// The gradients passed here have both ends at x 0, so the colour depends on y alone and one
// gradient serves a whole row of keys.
void fillVerticalPath (juce::Graphics& g, const juce::Path& p, juce::ColourGradient gradient)
{
    g.setGradientFill (gradient);
    g.fillPath (p);
}

} // namespace

juce::Path whiteKeyQuad (int k, float yTop, float yBottom, float inset)
{
    const float left = (k <= 0 ? keysLeft : whiteEdge (k - 1)) + inset;
    const float right = (k >= 51 ? keysRight : whiteEdge (k)) - inset;
    return keySpanQuad (left, right, yTop, yBottom);
}

// A positive inset narrows the key on both sides and a negative one widens it, which paintKeys
// uses for the shadow.
juce::Path blackKeyQuad (int j, float yTop, float yBottom, float inset)
{
    const float c = blackKeyCentre (j);
    return keySpanQuad (c - blackKeyHalfWidth + inset, c + blackKeyHalfWidth - inset, yTop, yBottom);
}

void paintKeys (juce::Graphics& g)
{
    g.setColour (Colour (0xff060505));
    g.fillPath (keybedPolygon (603.0f, 68.85297f, 2105.1592f));

    // The stops are fractions of the 160 units from 425 to 585, so 0.18 falls at y 453.8 and 0.6
    // at y 521. Above 425 the first colour simply continues.
    juce::ColourGradient whiteTop (Colour (0xfff2f2f0), 0.0f, 425.0f, Colour (0xfff4f4f2), 0.0f, 585.0f, false);
    whiteTop.addColour (0.18, Colour (0xffe2e2e0));
    whiteTop.addColour (0.36, Colour (0xffe7e7e5));
    whiteTop.addColour (0.6, Colour (0xffeeeeec));
    const juce::ColourGradient whiteFront (Colour (0xffa6a5a1), 0.0f, 585.0f, Colour (0xff8e8d89), 0.0f, 603.0f, false);
    // With a thickness of 0.8 the line covers 585.0 to 585.8, the top of the front face, so it has
    // to be drawn after that face.
    const float highlightY = 585.4f;

    for (int k = 0; k < numWhiteKeys; ++k)
    {
        fillVerticalPath (g, whiteKeyQuad (k, 372.0f, 585.0f, 0.75f), whiteTop);
        fillVerticalPath (g, whiteKeyQuad (k, 585.0f, 603.0f, 0.75f), whiteFront);

        const float left = (k == 0 ? keysLeft : whiteEdge (k - 1)) + 0.75f;
        const float right = (k == 51 ? keysRight : whiteEdge (k)) - 0.75f;
        g.setColour (Colour (0xffededeb));
        g.drawLine (toPhotoX (left, highlightY), highlightY, toPhotoX (right, highlightY), highlightY, 0.8f);
    }

    // Painted between the two key loops so that it darkens the white keys but not the black ones.
    // The middle stop falls at 372 + 0.3 * 42 = 384.6.
    juce::ColourGradient panelShade (juce::Colours::black.withAlpha (0.88f), 0.0f, 372.0f, juce::Colours::black.withAlpha (0.0f), 0.0f,
                                     414.0f, false);
    panelShade.addColour (0.3, juce::Colours::black.withAlpha (0.5f));
    fillVerticalPath (g, keybedPolygon (414.0f, 95.87151f, 2078.0872f), panelShade);

    const juce::ColourGradient blackTop (Colour (0xff2e2d2e), 0.0f, 376.0f, Colour (0xff282728), 0.0f, 496.0f, false);
    const juce::ColourGradient blackFront (Colour (0xff1c1c1e), 0.0f, 496.0f, Colour (0xff070707), 0.0f, 514.0f, false);

    for (int j = 0; j < numBlackKeys; ++j)
    {
        const float c = blackKeyCentre (j);

        // The shadow is 0.6 wider on each side and then moved 1.2 to the right, so it shows about
        // 1.8 past the right edge and stays hidden on the left.
        g.setColour (juce::Colours::black.withAlpha (0.13f));
        g.fillPath (blackKeyQuad (j, 380.0f, 516.0f, -0.6f), juce::AffineTransform::translation (1.2f, 0.0f));

        // The full body goes down first; the smaller top face leaves it visible as a dark rim.
        g.setColour (Colour (0xff141416));
        g.fillPath (blackKeyQuad (j, 376.0f, 514.0f, 0.0f));

        fillVerticalPath (g, blackKeyQuad (j, 379.0f, 496.0f, 2.6f), blackTop);

        const float bevelLeft = c - blackKeyHalfWidth + 2.8f, bevelRight = c + blackKeyHalfWidth - 2.8f;
        g.setColour (Colour (0x40ffffff));
        g.drawLine (toPhotoX (bevelLeft, 382.0f), 382.0f, toPhotoX (bevelLeft, 494.0f), 494.0f, 0.9f);
        g.setColour (Colour (0x55000000));
        g.drawLine (toPhotoX (bevelRight, 382.0f), 382.0f, toPhotoX (bevelRight, 494.0f), 494.0f, 0.9f);

        const float frontLeft = c - blackKeyHalfWidth + 2.6f, frontRight = c + blackKeyHalfWidth - 2.6f;
        g.setColour (Colour (0xff4a4a4d));
        g.drawLine (toPhotoX (frontLeft, 496.0f), 496.0f, toPhotoX (frontRight, 496.0f), 496.0f, 0.9f);

        // Built by hand because blackKeyQuad has one inset for both heights, while this face
        // widens from an inset of 2.6 at the top to 0.5 at the bottom.
        juce::Path front;
        front.startNewSubPath (toPhotoX (frontLeft, 496.0f), 496.0f);
        front.lineTo (toPhotoX (frontRight, 496.0f), 496.0f);
        front.lineTo (toPhotoX (c + blackKeyHalfWidth - 0.5f, 514.0f), 514.0f);
        front.lineTo (toPhotoX (c - blackKeyHalfWidth + 0.5f, 514.0f), 514.0f);
        front.closeSubPath();
        fillVerticalPath (g, front, blackFront);
    }

    fillVerticalPath (g, keybedPolygon (390.0f, 99.30244f, 2074.6494f),
                      juce::ColourGradient (juce::Colours::black.withAlpha (0.95f), 0.0f, 372.0f, juce::Colours::black.withAlpha (0.0f),
                                            0.0f, 390.0f, false));
}

// Edges are scaled about x 1086: an edge there stays put, and one 100 units to its right lands
// 97.34 to the right. Adding the radius to y keeps the top of the dot at 351.41 whatever its size.
juce::Point<float> splitLedCentre (int i)
{
    return { (whiteEdge (splitLedPos (i)) - 1086.0f) * 0.9734168f + 1086.0f, 351.41046f + splitLedRadius };
}

void paintSplitDots (juce::Graphics& g)
{
    for (int i = 0; i < numSplitPoints; ++i)
    {
        const auto c = splitLedCentre (i);
        drawLed (g, c.x, c.y, false, juce::Colour (splitLedColour), splitLedRadius);
    }
}

} // namespace belvarion::nord::faithful
