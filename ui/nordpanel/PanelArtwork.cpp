/*
 * Paints the parts of the instrument that stay still, from back to front. Two entry points called
 * paintStaticInstrument drive the sequence: body or flat colour, panels, slots, guide lines,
 * screens, released controls, legends, keys, wordmark and unlit LEDs. Later layers cover earlier
 * ones, so the order of calls is part of the picture. Small helpers in the unnamed namespace build
 * outlines, gradients and plates in photo units, and one set converts panel millimetres first. The
 * body shadow, grain tile, cheek outline and label boxes are built on first use and then shared by
 * later paints.
 */
#include "ui/nordpanel/PanelArtwork.h"

namespace belvarion::nord::faithful
{
namespace
{

using juce::Colour;
using juce::Rectangle;

// The silver pair shades fillSilver, lightPlate and the drawbar strips, and the two panel colours
// shade the section panels, so a change here reaches several layers. artPanelBottom also serves
// alone as a flat fill.
const Colour artSilverTop (0xffc3ccd9), artSilverBottom (0xffaeb8c6);
const Colour artPanelTop (0xff404a56), artPanelBottom (0xff323b46);
const Colour artFrameBlue (0xffaab5c4);

// Both end points sit at x 0, so the colour depends on y alone. y0 and y1 are positions in the
// drawing, not offsets into a shape: callers pass the shape's own top and bottom, and beyond them
// the end colours simply continue.
juce::ColourGradient artVertical (Colour top, Colour bottom, float y0, float y1)
{
    return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
}

// The first point opens the outline, the others add edges in the order given, and closing it
// supplies the edge back to the start. Callers therefore leave out a repeated first point.
juce::Path artPolygon (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    p.closeSubPath();
    return p;
}

juce::Path artTopRounded (Rectangle<float> r, float corner)
{
    juce::Path p;
    // The four flags stand for top left, top right, bottom left and bottom right: the lower
    // corners stay square so the shape meets what lies under it in a straight edge.
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, true, true, false, false);
    return p;
}

void fillSilver (juce::Graphics& g, const juce::Path& shape)
{
    // The gradient range comes from the shape's bounds, so a low strip runs through the same full
    // silver range as a tall one.
    const auto b = shape.getBounds();
    g.setGradientFill (artVertical (artSilverTop, artSilverBottom, b.getY(), b.getBottom()));
    g.fillPath (shape);
}

void sectionPanel (juce::Graphics& g, Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (r.getX() - 0.6f, r.getY() + 0.6f, r.getWidth() + 1.2f, r.getHeight() + 1.2f, 4.8f);
    g.setGradientFill (artVertical (artPanelTop, artPanelBottom, r.getY(), r.getBottom()));
    g.fillRoundedRectangle (r, 4.0f);
}

void groupFrame (juce::Graphics& g, Rectangle<float> r, float corner = 3.2f)
{
    g.setColour (artFrameBlue);
    // The stroke is centred on the rectangle and spreads about 0.39 to either side. Neighbouring
    // frames in paintPanels stand about 0.85 apart, as from 580.76 to 581.61, so a much thicker
    // line would merge them.
    g.drawRoundedRectangle (r, corner, 0.77814f);
}

void lightPlate (juce::Graphics& g, Rectangle<float> r, float corner = 3.2f)
{
    g.setGradientFill (artVertical (artSilverTop, artSilverBottom, r.getY(), r.getBottom()));
    g.fillRoundedRectangle (r, corner);
    g.setColour (Colour (0x30000000));
    // Shrinking by 0.3, half the stroke width, keeps the border inside the plate's edge.
    g.drawRoundedRectangle (r.reduced (0.3f), corner, 0.6f);
}

// The dark outer shape must be filled first: the rim is what remains visible of it around the
// inner one, so its width is set entirely by the two rectangles passed in.
void ledWell (juce::Graphics& g, Rectangle<float> outer, Rectangle<float> inner)
{
    g.setColour (Colour (0xff0b0b0c));
    g.fillRoundedRectangle (outer, 0.7074f);
    g.setGradientFill (artVertical (Colour (0xff414142), Colour (0xff363637), inner.getY(), inner.getBottom()));
    g.fillRoundedRectangle (inner, 0.99036f);
}

void standingLedWell (juce::Graphics& g, float x, float y)
{
    // The inner size is the outer size less twice 0.4952, which gives an equal rim on the four
    // sides. Change the inset and the inner width and height together.
    ledWell (g, { x, y, 11.4599f, 24.1931f }, { x + 0.4952f, y + 0.4952f, 10.46952f, 23.20272f });
}

// Panel millimetres to photo units.
juce::Point<float> fromPanelMm (float x, float y)
{
    // Millimetre point (132, 193) lands on (409, 359.97), at 1.4148 units per millimetre. For
    // example (134.5, 137.97) becomes about (412.54, 282.11). paintSlots writes out the same x
    // formula for its drawbars, so both places must change together.
    return { (x - 132.0f) * 1.4148f + 409.0f, (y - 193.0f) * 1.4148f + 359.97f };
}

// Draws an open line through points given in panel millimetres. Points and width are both
// converted here, so callers must not pass photo units.
void strokeGuide (juce::Graphics& g, std::initializer_list<juce::Point<float>> mm, Colour colour, float widthMm)
{
    juce::Path line;
    bool first = true;
    for (auto pt : mm)
    {
        const auto p = fromPanelMm (pt.x, pt.y);
        if (first)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
        first = false;
    }
    g.setColour (colour);
    // Mitred joints keep the bends sharp and butt ends stop exactly at the first and last point. A
    // width of 0.42 mm comes out as about 0.59 units.
    g.strokePath (line, juce::PathStrokeType (widthMm * 1.4148f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Draws the left cheek as stored, or the right one through a mirror transform applied to both
// outline and seam. The shading is not mirrored with them; it has its own colours for each side.
void paintCheek (juce::Graphics& g, bool right)
{
    // Maps x to 2172 - x and leaves y alone, so the outer edge at 22 moves to 2150 and the inner
    // top corner at 112 to 2060.
    const auto mirror = right ? juce::AffineTransform (-1.0f, 0.0f, 2172.0f, 0.0f, 1.0f, 0.0f) : juce::AffineTransform();
    juce::Path shape (cheekPath());
    shape.applyTransform (mirror);

    // The end points are mirrored but the colours are swapped as well, so both cheeks are brighter
    // towards the left of the picture and darker towards the right.
    juce::ColourGradient fill = right
        ? juce::ColourGradient (Colour (0xff5c141b), 2150.0f, 0.0f, Colour (0xff8e2731), 2060.0f, 0.0f, false)
        : juce::ColourGradient (Colour (0xff8e2731), 22.0f, 0.0f, Colour (0xff5c141b), 112.0f, 0.0f, false);
    // The position counts from the gradient's first point, which is the outer edge on both sides:
    // x 53.5 on the left cheek and 2118.5 on the right.
    fill.addColour (0.35, Colour (0xff701b24));
    g.setGradientFill (fill);
    g.fillPath (shape);

    {
        // The clip must end with this block. The outline stroke below is centred on the cheek's
        // edge, and its outer half would be cut off if the clip still held.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        // The tile is anchored at (0, 0), as it is for the plate in paintBody, so the grain of
        // both lies on one grid. Here it is laid on at 0.8 strength.
        g.setTiledImageFill (noiseTile(), 0, 0, 0.8f);
        g.fillPath (shape);
        g.setGradientFill (artVertical (juce::Colours::white.withAlpha (0.1f), juce::Colours::white.withAlpha (0.0f), 98.0f, 300.0f));
        g.fillPath (shape);
    }

    g.setColour (Colour (0x48ffffff));
    g.strokePath (shape, juce::PathStrokeType (0.9f));

    juce::Path seam;
    // The seam follows the cheek's inner edge through the same points (82, 372) and (74, 603) as
    // cheekPath, so moving that edge means moving these too.
    seam.startNewSubPath (112.0f, 100.0f);
    seam.lineTo (82.0f, 372.0f);
    seam.lineTo (74.0f, 603.0f);
    seam.applyTransform (mirror);
    g.setColour (Colour (0xaa2c070c));
    g.strokePath (seam, juce::PathStrokeType (1.3f));
}

// The alpha of the body's shadow in photo units, as juce::DropShadow (radius 26, offset (0, 12)) makes it for the
// rounded body outline, with the place of its top-left corner.
struct ArtBodyShadow
{
    juce::Image mask;
    // Whole units, because one mask pixel covers one photo unit when paintBody places it.
    juce::Point<int> origin;
};

const ArtBodyShadow& artBodyShadow()
{
    static const ArtBodyShadow shadow = []
    {
        juce::Path outline;
        outline.addRoundedRectangle (30.0f, 104.0f, 2112.0f, 536.0f, 14.0f);
        const int radius = 26;
        const juce::Point<int> offset (0, 12);
        // The outline's box is moved by the shadow offset and widened by 27 on each side to hold
        // the blur. With these numbers the area starts at (3, 89) and measures 2166 by 590.
        const auto area = (outline.getBounds().getSmallestIntegerContainer() + offset).expanded (radius + 1);

        // Drawn through the framework's own shadow into an image of that area, so the blur is exactly its blur.
        juce::Image rendered (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            // The context closes with this block, so the drawing is complete before the pixels are
            // read below.
            juce::Graphics g (rendered);
            // Moves the area's corner to pixel (0, 0). Without it the shadow would be shifted
            // within the image and cut off at the right and bottom.
            g.setOrigin (-area.getX(), -area.getY());
            // Drawn in full black so that the alpha holds the blur alone; paintBody chooses the
            // final strength.
            juce::DropShadow (juce::Colours::black, radius, offset).drawForPath (g, outline);
        }

        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        // Copies only the alpha, pixel by pixel. That is about 1.28 million pixels, which is
        // acceptable because the static above runs this once.
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                mask.setPixelAt (x, y, juce::Colour::fromRGBA (255, 255, 255, rendered.getPixelAt (x, y).getAlpha()));

        return ArtBodyShadow { mask, area.getPosition() };
    }();
    return shadow;
}

} // namespace

const std::vector<LabelBox>& labelBoxTable()
{
    // Columns are x, y, width, height and style, with x and y at the top left corner, unlike a Txt
    // row, whose y is a centre. paintPanels draws the rows in this order.
    static const std::vector<LabelBox> boxes {
        { 1442.936f, 168.265f, 11.460f, 5.518f, 0 }, { 1482.267f, 189.062f, 9.055f, 5.659f, 0 },
        { 1673.265f, 166.708f, 11.036f, 5.659f, 0 }, { 1673.265f, 175.056f, 13.582f, 5.518f, 0 },
        { 1674.114f, 198.541f, 9.196f, 5.518f, 0 },  { 1679.632f, 269.776f, 20.515f, 5.447f, 0 },
        { 1679.632f, 277.912f, 20.515f, 5.447f, 0 }, { 1620.352f, 297.153f, 11.318f, 5.376f, 0 },
        { 1626.152f, 336.626f, 9.338f, 5.518f, 0 },
        { 874.894f, 335.211f, 11.884f, 5.659f, 1 },  { 945.209f, 239.853f, 12.309f, 5.801f, 1 },
        { 1586.538f, 188.779f, 12.733f, 5.871f, 1 }, { 1673.265f, 158.361f, 15.563f, 5.659f, 1 },
        { 1122.413f, 276.355f, 25.820f, 6.225f, 2 }, { 1389.244f, 196.844f, 25.396f, 6.225f, 2 },
        { 1199.024f, 337.758f, 25.254f, 6.225f, 2 }, { 1567.580f, 196.702f, 25.466f, 6.225f, 2 },
        { 1721.086f, 201.017f, 25.466f, 6.225f, 2 }, { 1679.632f, 261.288f, 23.556f, 5.659f, 2 },
        { 1805.266f, 253.719f, 27.659f, 6.225f, 2 }, { 1721.086f, 337.758f, 27.659f, 6.225f, 2 },
        { 1805.125f, 337.758f, 27.659f, 6.225f, 2 },
    };
    return boxes;
}

const juce::Image& noiseTile()
{
    static const juce::Image tile = []
    {
        juce::Image image (juce::Image::ARGB, 160, 160, true);
        // The fixed seed makes the grain repeat from run to run. One number is drawn per pixel,
        // row by row, so another draw or a different loop order would change the whole pattern.
        juce::Random random (1315926628);

        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
            {
                // Values above 0.5 lighten and the rest darken, more strongly the further they are
                // from 0.5. For example 0.8 gives white at alpha 0.03 and 0.3 gives black at
                // 0.024; the limits are 0.05 and 0.06.
                const float v = random.nextFloat();
                image.setPixelAt (x, y, v > 0.5f ? juce::Colours::white.withAlpha ((v - 0.5f) * 0.1f)
                                                 : juce::Colours::black.withAlpha ((0.5f - v) * 0.12f));
            }

        return image;
    }();
    return tile;
}

const juce::Path& cheekPath()
{
    // The second to fourth points form the inner edge beside the plate, and the last one is the
    // outermost at x 22. The corners are rounded once here, before paintCheek copies and perhaps
    // mirrors the path.
    static const juce::Path cheek = artPolygon ({ { 80.0f, 97.0f }, { 112.0f, 97.0f }, { 82.0f, 372.0f }, { 74.0f, 603.0f },
                                                  { 68.0f, 641.0f }, { 42.0f, 641.0f }, { 22.0f, 592.0f } })
                                        .createPathWithRoundedCorners (9.0f);
    return cheek;
}

void paintBody (juce::Graphics& g)
{
    // The body's drop shadow, blurred once per process: the blur takes a quarter of a second, and every tile of
    // every band would otherwise repeat it.
    const auto& shadow = artBodyShadow();
    // This colour is what the shadow is painted with: the final true argument below makes the mask
    // a stencil for the current fill, so black at 0.55 is scaled by each mask pixel.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawImageTransformed (shadow.mask, juce::AffineTransform::translation ((float) shadow.origin.x, (float) shadow.origin.y), true);

    const auto plate = artPolygon ({ { 108.0f, 98.0f }, { 2064.0f, 98.0f }, { 2092.0f, 372.0f }, { 80.0f, 372.0f } });
    // The stops are fractions of the 274 units from 98 to 372, so 0.02 lies near y 103.5 and 0.2
    // near 152.8. The stop at 0.45 has the same colour that paintStaticInstrument uses as the flat
    // ground of the panel-only band.
    auto plateFill = artVertical (Colour (0xffa7333e), Colour (0xff7f1b25), 98.0f, 372.0f);
    plateFill.addColour (0.02, Colour (0xff962833));
    plateFill.addColour (0.075, Colour (0xff8d222d));
    plateFill.addColour (0.2, Colour (0xff8a1f2a));
    plateFill.addColour (0.45, Colour (0xff871c26));
    plateFill.addColour (0.6, Colour (0xff831b25));
    plateFill.addColour (0.8, Colour (0xff821b25));
    g.setGradientFill (plateFill);
    g.fillPath (plate);
    g.setTiledImageFill (noiseTile(), 0, 0, 1.0f);
    g.fillPath (plate);

    // The lip darkens the last 16 units of the plate and must follow the grain, which would
    // otherwise lie over it. Its square ends reach x 80 and 2092, slightly beyond the slanting
    // plate, and the cheeks cover them.
    auto lip = artVertical (Colour (0xff6a161f), Colour (0xff1c0406), 356.0f, 372.0f);
    lip.addColour (0.5, Colour (0xff48101a));
    g.setGradientFill (lip);
    g.fillRect (80.0f, 356.0f, 2012.0f, 16.0f);
    g.setColour (Colour (0x26ffffff));
    g.drawLine (80.0f, 356.6f, 2092.0f, 356.6f, 0.8f);

    auto base = artVertical (Colour (0xff2a2928), Colour (0xff040404), 603.0f, 641.0f);
    base.addColour (0.15, Colour (0xff141313));
    g.setGradientFill (base);
    g.fillRect (66.0f, 603.0f, 2040.0f, 38.0f);

    // The cheeks come after plate, lip and base because those run in beneath them: at y 603 the
    // base begins at x 66, while the left cheek reaches to 74.
    paintCheek (g, false);
    paintCheek (g, true);

    // The top highlight spans 112 to 2060, the inner top corners of the two cheeks.
    g.setColour (Colour (0x40ffffff));
    g.drawLine (112.0f, 98.6f, 2060.0f, 98.6f, 1.0f);
}

// Builds the panel up in layers, each resting on the one before: dark panels, silver headers,
// frames, light plates, LED wells, strips and finally the label boxes.
void paintPanels (juce::Graphics& g)
{
    // Section panels, then their header tabs.
    sectionPanel (g, { 448.7559f, 147.75f, 318.0471f, 200.9016f });
    sectionPanel (g, { 770.9058f, 147.75f, 136.2453f, 200.9016f });
    sectionPanel (g, { 1117.8148f, 147.75f, 405.6232f, 200.7601f });
    sectionPanel (g, { 1559.2324f, 147.75f, 281.05f, 200.7601f });

    // A smaller panel with the same shadow offsets as sectionPanel, written out because its corner
    // radii differ. The shadow rectangle is derived by hand from the one two lines further down,
    // so resize both.
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (958.8987f, 280.9167f, 116.0818f, 67.1297f, 3.34664f);
    g.setGradientFill (artVertical (artPanelTop, artPanelBottom, 280.3167f, 280.3167f + 65.9297f));
    g.fillRoundedRectangle (959.4987f, 280.3167f, 114.8818f, 65.9297f, 2.5466f);

    // The headers reach about two units below the top of the panels, for example to 149.73 over a
    // panel starting at 147.75, so they have to be drawn after them. The fourth is a polygon
    // because it also has a leg running down to 153.62 on its left, which stepTab's two parts
    // cannot describe.
    const juce::Path headers[] = {
        stepTab (448.7559f, 766.8029f, 582.03f, 131.76276f, 140.39304f, 149.8722f),
        artTopRounded ({ 770.9766f, 131.4798f, 136.1745f, 18.25092f }, 3.39552f),
        stepTab (1118.0978f, 1523.5088f, 1293.25f, 131.19684f, 139.9686f, 149.30629f),
        artPolygon ({ { 1527.5409f, 130.6309f }, { 1667.889f, 130.6309f }, { 1667.889f, 139.9686f }, { 1840.2825f, 139.9686f },
                      { 1840.2825f, 149.58923f }, { 1560.5057f, 149.58923f }, { 1560.5057f, 153.6214f },
                      { 1527.5409f, 153.6214f } })
            .createPathWithRoundedCorners (3.1125603f),
        artTopRounded ({ 959.49866f, 280.31674f, 114.88176f, 5.80068f }, 2.54664f),
    };

    for (const auto& header : headers)
        drawSilverTab (g, header, header.getBounds());

    // Group frames.
    for (auto r : { Rectangle<float> (526.004f, 157.0877f, 54.7528f, 60.9779f), { 581.6056f, 157.0877f, 73.5696f, 60.9779f },
                    { 656.0241f, 157.0877f, 103.7048f, 60.9779f }, { 844.4755f, 246.6445f, 58.0068f, 98.6116f },
                    { 1384.0802f, 153.5507f, 137.0941f, 52.9135f }, { 1384.0802f, 209.4353f, 75.9748f, 53.055f },
                    { 1461.8942f, 209.4353f, 59.2801f, 53.055f }, { 1486.0873f, 310.452f, 34.8041f, 35.653f },
                    { 1561.6376f, 151.287f, 148.9785f, 55.0357f }, { 1561.6376f, 207.0301f, 148.9785f, 49.3765f },
                    { 1561.6376f, 257.114f, 148.9785f, 88.5665f }, { 1711.4648f, 151.287f, 126.3417f, 111.2033f },
                    { 1711.4648f, 263.3391f, 45.1321f, 82.3414f }, { 1757.4459f, 263.3391f, 80.3606f, 82.3414f } })
        groupFrame (g, r);

    groupFrame (g, { 1079.4738f, 201.7953f, 32.5404f, 97.3382f }, 3.3955f);
    groupFrame (g, { 405.4205f, 192.5567f, 42.9533f, 155.9251f }, 3.3955f);
    // Sized to the outer edge of the frame's stroke, so it hides the frame's top: the frame begins
    // at 405.42, half its stroke takes that to 405.03, and the header starts at 405.04. It must be
    // drawn after the frame.
    const auto rotaryHeader = artTopRounded ({ 405.03854f, 192.17471f, 43.71732f, 8.347321f }, 3.39552f);
    drawSilverTab (g, rotaryHeader, rotaryHeader.getBounds());

    // Light plates.
    for (auto r : { Rectangle<float> (1343.334f, 153.4092f, 36.0774f, 47.9617f), { 1189.9696f, 267.725f, 81.9169f, 78.5214f },
                    { 1276.4138f, 267.725f, 90.052f, 78.5214f }, { 1370.781f, 267.5836f, 110.9203f, 78.5214f },
                    { 1486.2288f, 267.5836f, 34.6626f, 38.907f }, { 1718.256f, 215.9434f, 33.5308f, 35.5822f } })
        lightPlate (g, r);

    lightPlate (g, { 1531.9976f, 307.0565f, 20.7268f, 39.8974f }, 2.2637f);
    lightPlate (g, { 974.7786f, 177.1778f, 84.1806f, 31.7623f }, 2.5466f);
    lightPlate (g, { 1088.104f, 305.7831f, 20.7268f, 40.4633f }, 2.2637f);

    // LED wells behind the selector columns.
    for (auto p : { juce::Point<float> (547.1552f, 169.255f), { 867.6074f, 251.7378f }, { 1660.1783f, 157.3706f },
                    { 1660.1783f, 208.7279f }, { 1666.6864f, 260.5096f }, { 1807.4591f, 266.5932f } })
        standingLedWell (g, p.x, p.y);

    // This well lies on its side, so it passes its own rectangles instead of using
    // standingLedWell, with the same 0.4952 rim.
    ledWell (g, { 621.2907f, 172.1553f, 24.0516f, 12.5917f }, { 621.7859f, 172.6505f, 23.0612f, 11.6014f });

    // The program section's plates and strips.
    g.setColour (artPanelBottom);
    // The silver strip that follows has the same left edge, top, width and corner radius, so its
    // rounded top covers that of the dark plate exactly.
    g.fillRoundedRectangle (917.9036f, 132.8946f, 83.4025f, 35.37f, 2.2637f);
    fillSilver (g, artTopRounded ({ 917.90356f, 132.89459f, 83.402466f, 4.88106f }, 2.26368f));

    for (float x : { 1009.7807f, 1045.7449f, 1081.7091f })
    {
        juce::Path strip;
        strip.addRoundedRectangle (x, 132.7531f, 28.43748f, 4.88106f, 1.83924f);
        fillSilver (g, strip);
    }

    // fillSilver has left a gradient as the current fill, so the flat colour must be set again.
    g.setColour (artPanelBottom);
    g.fillRoundedRectangle (918.4695f, 312.0083f, 31.0549f, 34.2382f, 2.2637f);

    // Fader label plates.
    for (auto r : { Rectangle<float> (451.9533f, 238.2972f, 27.5179f, 6.2251f), { 484.9182f, 238.2972f, 27.6593f, 6.2251f },
                    { 774.556f, 238.1557f, 27.8716f, 6.2251f }, { 807.7048f, 238.1557f, 27.7301f, 6.2251f },
                    { 1122.3988f, 237.802f, 27.8716f, 6.3666f }, { 1155.5333f, 237.802f, 27.8716f, 6.3666f },
                    { 1188.6823f, 237.802f, 27.8716f, 6.3666f } })
    {
        juce::Path plate;
        plate.addRoundedRectangle (r, 1.27332f);
        fillSilver (g, plate);
    }

    // Label boxes last.
    for (const auto& box : labelBoxTable())
    {
        const Rectangle<float> r (box.x, box.y, box.w, box.h);

        if (box.style == 1)
        {
            g.setColour (artFrameBlue);
            // The inset is close to half the stroke width, which keeps the outline within the box
            // given by the table.
            g.drawRoundedRectangle (r.reduced (0.28296f), 1.1318f, 0.5942f);
        }
        else
        {
            // Any style other than 0 and 1 ends up red, so a new style needs its own branch.
            g.setColour (Colour (box.style == 0 ? 0xffc3ccda : 0xff871f2a));
            g.fillRoundedRectangle (r, 1.13184f);
        }
    }
}

// Draws the fixed grooves and unlit segment columns. The first loop takes its slots from the item
// table, while the drawbar loop computes its nine positions itself and does not follow that table.
void paintSlots (juce::Graphics& g)
{
    for (Id id : { 9, 10, 39, 40, 91, 92, 93 })
    {
        const auto& row = item (id);
        g.setColour (Colour (0xff040506));
        g.fillRoundedRectangle (row.x, row.y, row.w, row.h, 1.2f);
        g.setColour (Colour (0x30ffffff));
        g.drawRoundedRectangle (row.x - 0.5f, row.y - 0.5f, row.w + 1.0f, row.h + 1.0f, 1.4f, 0.6f);

        // sx is the left edge of the segments, measured from the slot's centre, so the column
        // moves sideways with its slot. Its height on the panel is fixed and does not follow
        // row.y. The track adds 0.99036 on both sides of the 4.9518 wide segments.
        const float sx = row.x + row.w / 2.0f + 14.148f;
        const Rectangle<float> track (sx - 0.99036f, 153.33847f, 6.93252f, 67.768921f);
        g.setColour (Colour (0xff3d3d3b));
        g.fillRoundedRectangle (track, 0.84888f);
        g.setColour (Colour (0xff101011));
        g.drawRoundedRectangle (track, 0.84888f, 0.9f);

        for (int i = 1; i <= 12; ++i)
        {
            // Segment 1 is the lowest and y falls by 5.376 per step: the tops run from 215.34 for
            // i = 1 to 156.20 for i = 12. That leaves the same 2.86 margin at both ends of the
            // track.
            const float y = 219.480362f - 5.37624f * (float) i + 1.236535f;
            g.setColour (Colour (0xff5b5b5a));
            g.fillRect (sx, y, 4.9518f, 2.90317f);
            g.setColour (Colour (0x20ffffff));
            g.fillRect (sx, y, 4.9518f, 0.870951f);
        }
    }

    static const char* const drawbarFigures[] = { "1", "2", "3", "4", "5", "6", "7", "8" };

    for (int o = 0; o < 9; ++o)
    {
        // Centres a slot 3 mm wide (4.2444 units) on 214 mm plus 19.4 mm per drawbar. The left
        // edges run from 522.89 for o = 0 to 742.47 for o = 8.
        const float x = (19.4f * (float) o + 214.0f - 1.5f - 132.0f) * 1.4148f + 409.0f;
        g.setColour (Colour (0xff040506));
        g.fillRoundedRectangle (x, 260.226593f, 4.2444f, 71.730362f, 1.2f);
        g.setColour (Colour (0x30ffffff));
        g.drawRoundedRectangle (x - 0.5f, 259.726593f, 5.2444f, 72.730362f, 1.4f, 0.6f);

        // The figure strip stands just right of its slot: for o = 0 the slot ends at 527.14 and
        // the strip runs from 528.42 to 544.62, clear of the next slot at 550.34.
        const float px = (19.4f * (float) o + 216.41f - 132.0f) * 1.4148f + 409.0f;
        // Both points share one y, so the silver changes from left to right here, unlike the
        // vertical fills elsewhere.
        g.setGradientFill (juce::ColourGradient (artSilverTop, px, 0.0f, artSilverBottom, px + 16.199461f, 0.0f, false));
        g.fillRect (px, 232.355042f, 16.199461f, 67.344482f);
        g.setColour (Colour (0xff15171b));
        g.fillRect (px + 7.074f - 1.13184f, 233.982071f, 9.1962f, 64.529053f);

        for (int n = 1; n <= 8; ++n)
        {
            // Segments run downwards, figure 1 at the top: the first starts at y 235.75, the
            // eighth at 291.51.
            const float y = (5.63f * (float) (n - 1) + 2.4f) * 1.4148f + 232.355042f;
            g.setColour (Colour (0xff55575b));
            g.fillRect (px + 7.074f, y, 6.79104f, 5.23476f);

            // With no symbols path, any mark would go into the outline itself. An outline without
            // ink is skipped, as it has no bounds to centre.
            auto figure = txtOutlineOfBytes (drawbarFigures[n - 1], 3.537f, SolmeaLiveSkin::Face::barlowSemiBold, 1.0f, nullptr);
            if (! figure.isEmpty())
            {
                const auto b = figure.getBounds();
                // Across, the figure is centred by its real ink. Down, the baseline goes half a
                // segment plus half the capital height below the segment's top, which centres the
                // capitals in it; the outline's own baseline is at y 0.
                figure.applyTransform (juce::AffineTransform::translation (px + 2.97108f - b.getCentreX(),
                                                                           y + 2.61738f + 1.7685f));
                g.setColour (Colour (0xff17181d));
                g.fillPath (figure);
            }
        }
    }
}

// Every strokeGuide call here takes panel millimetres, but the wave at the end is already in photo
// units and must not go through that conversion.
void paintGuideLines (juce::Graphics& g)
{
    // The red has alpha 0x66, about 40 percent, so the ground shows through; the others are
    // opaque.
    const Colour light (0xfff4f2f0), dark (0xff17181d), blue (0xffaab5c4), red (0x66200a10);

    strokeGuide (g, { { 134.5f, 137.97f }, { 132.2f, 137.97f }, { 132.2f, 161.92f }, { 133.2f, 161.92f } }, light, 0.42f);
    strokeGuide (g, { { 494.6f, 55.37f }, { 509.9f, 55.37f } }, light, 0.42f);
    strokeGuide (g, { { 532.2f, 55.37f }, { 547.5f, 55.37f } }, light, 0.42f);
    strokeGuide (g, { { 552.6f, 84.12f }, { 559.8f, 84.12f } }, dark, 0.42f);
    strokeGuide (g, { { 581.4f, 84.12f }, { 588.6f, 84.12f } }, dark, 0.42f);
    for (float x : { 536.6f, 553.2f, 569.8f, 586.4f })
        strokeGuide (g, { { x, 128.0f }, { x, 132.4f } }, red, 0.5f);
    strokeGuide (g, { { 655.2f, 136.1f }, { 657.7f, 136.1f }, { 657.7f, 153.67f }, { 656.4f, 153.67f } }, light, 0.42f);
    strokeGuide (g, { { 722.5f, 102.3f }, { 722.5f, 98.3f }, { 730.1f, 89.2f }, { 730.1f, 85.5f } }, blue, 0.5f);
    strokeGuide (g, { { 754.2f, 102.3f }, { 754.2f, 85.5f } }, blue, 0.5f);
    strokeGuide (g, { { 785.8f, 102.3f }, { 785.8f, 98.3f }, { 778.4f, 89.2f }, { 778.4f, 85.5f } }, blue, 0.5f);
    strokeGuide (g, { { 841.0f, 99.3f }, { 846.6f, 99.3f }, { 846.6f, 114.4f }, { 855.4f, 114.4f } }, light, 0.42f);
    strokeGuide (g, { { 1007.7f, 76.7f }, { 1007.7f, 80.85f }, { 1009.4f, 80.85f } }, light, 0.42f);
    strokeGuide (g, { { 1007.7f, 113.0f }, { 1007.7f, 116.5f }, { 1010.6f, 116.5f } }, light, 0.42f);
    strokeGuide (g, { { 1012.35f, 149.4f }, { 1012.35f, 152.6f }, { 1015.5f, 152.6f } }, light, 0.42f);
    strokeGuide (g, { { 992.1f, 152.8f }, { 992.1f, 156.4f } }, light, 0.42f);
    strokeGuide (g, { { 1137.75f, 97.0f }, { 1137.75f, 99.63f }, { 1135.6f, 99.63f } }, light, 0.42f);
    strokeGuide (g, { { 1136.8f, 153.9f }, { 1136.8f, 157.6f }, { 1135.4f, 157.6f } }, light, 0.42f);
    strokeGuide (g, { { 213.0f, 26.4f }, { 221.8f, 26.4f } }, light, 0.5f);
    strokeGuide (g, { { 250.4f, 26.4f }, { 258.4f, 26.4f } }, light, 0.5f);

    // The wave symbol, in photo units.
    juce::Path wave;
    // Three separate strokes, a curve, a dash and a zigzag; each startNewSubPath lifts the pen so
    // that no line joins them.
    wave.startNewSubPath (747.9861f, 228.9595f);
    wave.cubicTo (749.2594f, 225.847f, 750.6742f, 225.847f, 751.8061f, 228.9595f);
    wave.cubicTo (752.9379f, 232.0721f, 754.3527f, 232.0721f, 755.4845f, 228.9595f);
    wave.startNewSubPath (756.6164f, 228.9595f);
    wave.lineTo (758.5971f, 228.9595f);
    wave.startNewSubPath (759.7289f, 230.7988f);
    wave.lineTo (761.5682f, 227.1203f);
    wave.lineTo (763.4074f, 230.7988f);
    wave.lineTo (764.6807f, 228.2521f);
    g.setColour (light);
    g.strokePath (wave, juce::PathStrokeType (0.7074f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintOledFrames (juce::Graphics& g)
{
    // Both screens take their rectangles from the item table, so moving a row moves its frame.
    for (Id id : { 77, 101 })
    {
        const auto& row = item (id);
        const Rectangle<float> screen (row.x, row.y, row.w, row.h);
        const auto bezel = screen.expanded (1.13184f);
        g.setColour (Colour (0xff0b0c0e));
        // The bezel is filled whole and the screen painted over it, leaving a rim 1.13 wide; the
        // reverse order would hide the screen.
        g.fillRect (bezel);
        g.setColour (Colour (0xff06090c));
        g.fillRect (screen);
        g.setColour (Colour (0x26ffffff));
        g.drawLine (bezel.getX(), bezel.getBottom(), bezel.getRight(), bezel.getBottom(), 0.7f);
    }
}

// Lays the wordmark out at a convenient font size near the origin, adds the bars, and then fits
// the result into its place on the panel. The font size therefore sets proportions, not the final
// size.
void paintLogo (juce::Graphics& g)
{
    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowCondensedExtraBoldItalic, 40.0f, 0.01f);

    juce::GlyphArrangement first, second;
    first.addLineOfText (font, "SOLMEA", 0.0f, 0.0f);
    // The second word starts where the first one's advance width ends. It is kept as its own path
    // because it has its own colour.
    second.addLineOfText (font, "DAW", font.getStringWidthFloat ("SOLMEA"), 0.0f);
    juce::Path mark, word;
    first.createPath (mark);
    second.createPath (word);

    // Without outlines the bounds used for scaling could be empty and the divisions below
    // meaningless. Returning here also leaves out the small line under the wordmark.
    if (mark.isEmpty() || word.isEmpty())
        return;

    // The bars are sized from the text: with a text height of 30, bigH is 26.4 and the bar width b
    // about 3.7. Five bars 1.9 b apart span 8.6 b, and starting 10.9 b left of the text leaves a
    // gap of 2.3 b.
    const auto u = mark.getBounds().getUnion (word.getBounds());
    const float bigH = 0.88f * u.getHeight(), b = 0.14f * bigH, cy = u.getCentreY();
    const float x0 = u.getX() - 1.4f * b - 9.5f * b;
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };

    for (int i = 0; i < 5; ++i)
    {
        const float h = heights[i] * bigH;
        // The bars join the first word's path, so they share its colour and transform. They are
        // centred on cy, and the tallest reaches 88 percent of the text height.
        mark.addRoundedRectangle (x0 + 1.9f * b * (float) i, cy - h / 2.0f, b, h, b / 2.0f);
    }

    // Measured again because the bars have widened the mark. The smaller ratio keeps the
    // proportions within 198 by 26: bounds of 396 by 40 give 0.5 and 0.65, so k is 0.5 and the
    // result 198 by 20.
    const auto c = mark.getBounds().getUnion (word.getBounds());
    const float k = juce::jmin (198.0f / c.getWidth(), 26.0f / c.getHeight());
    // The order matters: top left corner to the origin, then scaling, then centring on (1967,
    // 323). Both paths need this same transform to stay in line with each other.
    const auto place = juce::AffineTransform::translation (-c.getX(), -c.getY())
                           .scaled (k)
                           .translated (1967.0f - c.getWidth() * k / 2.0f, 323.0f - c.getHeight() * k / 2.0f);
    mark.applyTransform (place);
    word.applyTransform (place);

    g.setColour (Colour (0xfffff6f6));
    g.fillPath (mark);
    g.setColour (Colour (0xffffc3ca));
    g.fillPath (word);

    // The area is centred on x 1967 like the wordmark, and the text is stretched to fill it, so
    // the area sets the printed size.
    fillStretchedText (g, "HAMMER ACTION 88", SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 7.0f, 0.45f),
                       { 1869.0f, 343.4f, 196.0f, 4.3f }, Colour (0xffffb3b8), 0.0f);
}

void paintStaticInstrument (juce::Graphics& g, bool panelOnly)
{
    paintStaticInstrument (g, panelOnly, textTable(), ledTable());
}

// Runs the layers in their fixed order; the rows passed in replace the legend and LED tables but
// nothing else.
void paintStaticInstrument (juce::Graphics& g, bool panelOnly, const std::vector<Txt>& texts,
                            const std::vector<LedPos>& leds)
{
    // fillAll covers the whole clip region, so it has to come first; anything drawn before it
    // would be lost.
    if (panelOnly)
        g.fillAll (Colour (0xff871c26));
    else
        paintBody (g);

    paintPanels (g);
    paintSlots (g);
    paintGuideLines (g);
    paintOledFrames (g);
    paintStaticControls (g);

    // The null test must stand before the look at the first character. For the panel-only band a
    // legend is kept when its vertical centre is at or below panelOnlyTextTop, including exactly
    // at the limit.
    for (const auto& txt : texts)
        if (txt.text != nullptr && txt.text[0] != 0 && (! panelOnly || txt.y >= panelOnlyTextTop))
            drawTxtEntry (g, txt);

    if (! panelOnly)
    {
        paintKeys (g);
        paintLogo (g);
    }

    // Every LED is drawn unlit but still receives its own lit colour from the row.
    for (const auto& led : leds)
        drawLedShape (g, led, false, Colour (led.argb));

    // The split dots wait until the keys and the other LEDs are painted, and are left out along
    // with the keyboard.
    if (! panelOnly)
        paintSplitDots (g);
}

} // namespace belvarion::nord::faithful
