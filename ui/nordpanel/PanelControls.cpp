/*
 * Paints the panel's buttons, knobs, encoders, lamps and tabs as layered vector shapes, back to
 * front. paintStaticControls walks the item table and draws each supported kind in its released,
 * unlit state, while the button and lamp functions also take pressed or lit flags for other
 * states. The three push buttons differ only in the PushStyle they fill in before drawPushControl
 * does the painting. All functions share the Graphics object's current colour or gradient, so each
 * fill depends on the setting made just before it.
 */
#include "ui/nordpanel/PanelArtwork.h"

#include <cmath>

namespace belvarion::nord::faithful
{
namespace
{

using juce::Colour;

// The colours of one push control, released or pressed (or lit).
struct PushStyle
{
    // The float and bool fields have no defaults, so a caller must set each of them before
    // drawing. faceLine is read only when greyKeyLine is true.
    Colour body, capTop, capBottom;
    Colour highlight;      // transparent: no highlight line
    float faceShadowAlpha, faceShadowOffset;
    Colour faceTop, faceBottom;
    float capCut;          // how much shorter the cap is than the body
    bool faceMoves;        // the face sits 0.5 lower
    bool greyKeyLine;      // the grey key's line across its face
    Colour faceLine;
};

// A point at angle a (radians clockwise from straight up) and distance d from a centre.
juce::Point<float> panelPolar (juce::Point<float> c, float a, float d)
{
    // Screen y grows downwards, hence the minus: angle 0 lies above the centre and a quarter turn
    // lies to its right.
    return { c.x + d * std::sin (a), c.y - d * std::cos (a) };
}

// Only selects the gradient; nothing is painted until the caller fills a shape. The colours run
// from the top to the bottom of r, whatever shape follows.
void fillVertical (juce::Graphics& g, Colour top, Colour bottom, juce::Rectangle<float> r)
{
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
}

// Stacks shadow, body, cap, highlight, face shadow and face, each covering part of the one before.
// Sizes are held at zero or above, so a very small rectangle can't produce negative widths or
// heights.
void drawPushControl (juce::Graphics& g, juce::Rectangle<float> r, const PushStyle& s)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (x, y + 0.8f, juce::jmax (w + 0.8f, 0.0f), juce::jmax (h + 0.8f, 0.0f), 2.2f);

    g.setColour (s.body);
    g.fillRoundedRectangle (r, 1.8f);

    const float capX = x + 0.5f, capY = y + 0.4f;
    const float wc = juce::jmax (w - 1.0f, 0.0f);
    // The cap ends above the body's lower edge, leaving a dark rim. With h 10 and capCut 1.0611
    // the cap is 8.1389 high, starts 0.4 down and leaves about 1.46 of body below it.
    const float hc = juce::jmax (juce::jmax (h - s.capCut, 0.0f) - 0.8f, 0.0f);
    const juce::Rectangle<float> cap (capX, capY, wc, hc);
    fillVertical (g, s.capTop, s.capBottom, cap);
    g.fillRoundedRectangle (cap, 1.5f);

    if (! s.highlight.isTransparent())
    {
        g.setColour (s.highlight);
        g.drawLine (capX + 1.6f, capY + 0.5f, capX + wc - 1.6f, capY + 0.5f, 0.7f);
    }

    // A cap taller than it is wide gets wider side insets and smaller top and bottom ones, so the
    // face keeps a similar border in both directions.
    const bool upright = hc > wc;
    const float ix = (upright ? 0.16f : 0.12f) * wc;
    const float iy = (upright ? 0.12f : 0.15f) * hc;
    const juce::Rectangle<float> face (capX + ix, capY + iy + (s.faceMoves ? 0.5f : 0.0f), juce::jmax (wc - 2.0f * ix, 0.0f),
                                       juce::jmax (hc - 2.0f * iy, 0.0f));
    // Half the shorter side turns the face into a pill with fully round ends.
    const float corner = 0.5f * juce::jmin (face.getWidth(), face.getHeight());

    g.setColour (juce::Colours::black.withAlpha (s.faceShadowAlpha));
    g.fillRoundedRectangle (face.translated (0.0f, s.faceShadowOffset), corner);
    fillVertical (g, s.faceTop, s.faceBottom, face);
    g.fillRoundedRectangle (face, corner);

    if (s.greyKeyLine)
    {
        g.setColour (s.faceLine);
        // Starts and ends one corner radius in, where the face's upper edge is straight.
        g.drawLine (face.getX() + corner, face.getY() + 0.55f, face.getRight() - corner, face.getY() + 0.55f, 0.7f);
    }
}

// Draws in the current colour, which the caller must set first. An outline without ink is skipped.
void drawScaleFigure (juce::Graphics& g, const char* figure, juce::Point<float> at)
{
    auto outline = txtOutlineOfBytes (figure, 2.57494f, SolmeaLiveSkin::Face::barlowSemiBold, 1.0f, nullptr);

    if (outline.isEmpty())
        return;

    const auto b = outline.getBounds();
    // Centres the figure horizontally by its own bounds. The vertical shift is fixed at half of
    // the 2.57494 used above rather than measured, so figures of different shapes share one line.
    outline.applyTransform (juce::AffineTransform::translation (at.x - b.getCentreX(), at.y + 1.28747f));
    g.fillPath (outline);
}

struct ScaleFigure
{
    const char* text;
    float degrees, distance; // distance in units of the scale radius b (or of r for ARP RANGE)
};

// Angles are degrees clockwise from straight up, and unit turns the relative distance into panel
// units, so one table fits a knob of any radius.
void drawFigures (juce::Graphics& g, juce::Point<float> c, float unit, std::initializer_list<ScaleFigure> figures)
{
    for (const auto& f : figures)
        drawScaleFigure (g, f.text, panelPolar (c, juce::degreesToRadians (f.degrees), f.distance * unit));
}

} // namespace

void drawBlackButton (juce::Graphics& g, juce::Rectangle<float> r, bool pressed)
{
    PushStyle s;
    s.body = Colour (0xff040404);
    s.capTop = Colour (pressed ? 0xff20211d : 0xff2c2d28);
    s.capBottom = Colour (pressed ? 0xff1a1b18 : 0xff22231f);
    // The first byte is alpha: the white line has about 17 % opacity when released and 7 % when
    // pressed.
    s.highlight = Colour (pressed ? 0x12ffffff : 0x2cffffff);
    s.faceShadowAlpha = pressed ? 0.3f : 0.55f;
    s.faceShadowOffset = pressed ? 0.4f : 0.9f;
    s.faceTop = Colour (pressed ? 0xff242521 : 0xff30312c);
    s.faceBottom = Colour (pressed ? 0xff1e1f1b : 0xff272823);
    s.capCut = 1.0611f;
    s.faceMoves = pressed;
    s.greyKeyLine = false;
    drawPushControl (g, r, s);
}

// The two flags are independent: lit picks the colours, while pressed shortens the shadow and
// lowers the face. A lit button can therefore be drawn up or down.
void drawRedButton (juce::Graphics& g, juce::Rectangle<float> r, bool lit, bool pressed)
{
    PushStyle s;
    s.body = Colour (0xff1c0403);
    s.capTop = Colour (lit ? 0xffc2463f : 0xffa23932);
    s.capBottom = Colour (lit ? 0xff97302a : 0xff78241d);
    // Full transparency makes drawPushControl leave out the highlight line.
    s.highlight = juce::Colours::transparentBlack;
    s.faceShadowAlpha = pressed ? 0.3f : 0.55f;
    s.faceShadowOffset = pressed ? 0.4f : 0.9f;
    s.faceTop = Colour (lit ? 0xffea6c63 : 0xffc5534c);
    s.faceBottom = Colour (lit ? 0xffcc4d46 : 0xffab413b);
    s.capCut = 1.0611f;
    s.faceMoves = pressed;
    s.greyKeyLine = false;
    drawPushControl (g, r, s);
}

// Here lit also stands for the pushed-in look: the colours get darker, unlike the red button's,
// the shadow shrinks and the face drops.
void drawGrayKey (juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    PushStyle s;
    s.body = Colour (0xff0d0d0e);
    s.capTop = Colour (lit ? 0xff85817e : 0xff99958f);
    s.capBottom = Colour (lit ? 0xff787471 : 0xff8b8784);
    s.highlight = juce::Colours::white.withAlpha (0.22f);
    s.faceShadowAlpha = lit ? 0.12f : 0.26f;
    s.faceShadowOffset = lit ? 0.3f : 0.8f;
    s.faceTop = Colour (lit ? 0xff908c89 : 0xffa5a19e);
    s.faceBottom = Colour (lit ? 0xff85817e : 0xff95918e);
    s.capCut = 0.77814f;
    s.faceMoves = lit;
    s.greyKeyLine = true;
    s.faceLine = juce::Colours::white.withAlpha (lit ? 0.08f : 0.22f);
    drawPushControl (g, r, s);
}

// Layers a shadow, a dark skirt of radius 1.07 r and a smaller cap raised by 0.05 r, which leaves
// more of the skirt showing below. There is no pointer, so the knob's value isn't visible from
// this drawing alone.
void drawKnobBody (juce::Graphics& g, juce::Point<float> c, float r)
{
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (c.x - 1.06f * r + 0.7f, c.y - r + 2.2f, 2.12f * r, 2.12f * r);

    const float gx = c.x + 0.05f * r, gy = c.y + 0.08f * r, l = 1.07f * r;
    g.setGradientFill (juce::ColourGradient (Colour (0xff2b2a28), gx, gy - l, Colour (0xff080808), gx, gy + l, false));
    g.fillEllipse (gx - l, gy - l, 2.0f * l, 2.0f * l);

    const float m = 0.96f * r, capY = c.y - 0.05f * r;
    // The radial gradient starts near the cap's upper edge, left of the middle, so light seems to
    // fall from above.
    g.setGradientFill (juce::ColourGradient (Colour (0xff4a4643), c.x - 0.2f * m, capY - 0.8f * m, Colour (0xff393532),
                                             c.x + 0.3f * m, capY + 0.8f * m, true));
    g.fillEllipse (c.x - m, capY - m, 2.0f * m, 2.0f * m);

    g.setColour (Colour (0x20ffffff));
    g.drawEllipse (c.x - m + 0.4f, capY - m + 0.4f, 2.0f * m - 0.8f, 2.0f * m - 0.8f, 0.6f);
}

void drawKnobScale (juce::Graphics& g, Id id, juce::Point<float> c, float r)
{
    // These ids get dark figures; the others get light ones.
    const bool onLightPlate = id == 120 || id == 121 || id == 126 || id == 129 || id == 131;
    const Colour figureColour (onLightPlate ? 0xff1d1f25 : 0xffe9e8e6);
    g.setColour (figureColour);
    const float b = 1.3785714f * r;

    switch (id)
    {
        case 113:
        {
            // Four sectors of about 57.8 degrees with gaps of 3.2 degrees between them. Their
            // middles lie at -91.5, -30.5, 30.5 and 91.5 degrees, where the figures 1 to 4 are
            // placed, so both sets must change together.
            const float ranges[4][2] = { { -2.1013765f, -1.092576f }, { -1.0367256f, -0.0279253f },
                                         { 0.0279253f, 1.0367256f }, { 1.092576f, 2.1013765f } };
            juce::Path sectors;
            // The last argument is the hole's share of the outer radius, giving a ring from 1.09 r
            // to 1.64 r. The figures at 1.37 r sit about midway.
            for (const auto& range : ranges)
                sectors.addPieSegment (c.x - 1.64f * r, c.y - 1.64f * r, 3.28f * r, 3.28f * r, range[0], range[1],
                                       1.09f / 1.64f);
            g.setColour (Colour (0xffb5222f));
            g.fillPath (sectors);
            // The sector fill replaced the colour, and the figures draw in whatever is current.
            g.setColour (figureColour);
            drawFigures (g, c, r, { { "1", -91.5f, 1.37f }, { "2", -30.5f, 1.37f }, { "3", 30.5f, 1.37f },
                                    { "4", 91.5f, 1.37f }, { "0", -128.0f, 1.4f }, { "10", 128.0f, 1.4f } });
            break;
        }
        case 126:
            // The marks aren't evenly spaced: 5 sits at 78 degrees, not at 67.5, halfway to 10.
            drawFigures (g, c, b, { { "-10", -135.0f, 1.06f }, { "-5", -78.0f, 1.06f }, { "0", 0.0f, 1.0f },
                                    { "5", 78.0f, 1.06f }, { "10", 135.0f, 1.06f } });
            break;
        case 162:
            // Nine marks share the 270 degree sweep in steps of 33.75 degrees, although the
            // printed values don't rise evenly.
            drawFigures (g, c, b, { { "200", -135.0f, 1.18f }, { "250", -101.25f, 1.18f }, { "400", -67.5f, 1.18f },
                                    { "600", -33.75f, 1.18f }, { "1K", 0.0f, 1.0f }, { "2K", 33.75f, 1.1f },
                                    { "4K", 67.5f, 1.1f }, { "6K", 101.25f, 1.1f }, { "8K", 135.0f, 1.1f } });
            break;
        case 163:
        case 164:
        case 165:
            drawFigures (g, c, b, { { "-15", -135.0f, 1.08f }, { "-10", -90.0f, 1.08f }, { "-5", -45.0f, 1.08f },
                                    { "0", 0.0f, 1.0f }, { "5", 45.0f, 1.08f }, { "10", 90.0f, 1.08f },
                                    { "15", 135.0f, 1.08f } });
            break;
        default:
        {
            static const char* const digits[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" };
            // Eleven figures, 27 degrees apart: 0 at -135, 5 straight up and 10 at 135.
            for (int i = 0; i <= 10; ++i)
                drawScaleFigure (g, digits[i], panelPolar (c, juce::degreesToRadians (-135.0f + 27.0f * (float) i), b));
            break;
        }
    }
}

// Draws a crescent that widens clockwise from -2.2 to 2.45 radians. The outer edge is traced
// forwards and the inner edge backwards, which keeps the outline from crossing itself.
void drawMasterArc (juce::Graphics& g, juce::Point<float> c, float r)
{
    juce::Path arc;
    arc.startNewSubPath (panelPolar (c, -2.2f, 1.12f * r));

    for (int i = 1; i <= 48; ++i)
    {
        const float t = (float) i / 48.0f;
        // The cubic eases in and out, so the outer radius grows from 1.12 r through 1.30 r at the
        // middle to 1.48 r. Against the inner 1.09 r the band widens from 0.03 r to 0.39 r.
        arc.lineTo (panelPolar (c, -2.2f + 4.65f * t, r * (1.12f + 0.36f * t * t * (3.0f - 2.0f * t))));
    }

    for (int n = 48; n >= 0; --n)
        arc.lineTo (panelPolar (c, -2.2f + 4.65f * (float) n / 48.0f, 1.09f * r));

    arc.closeSubPath();
    g.setColour (Colour (0xfff3f2f0));
    g.fillPath (arc);
}

// The arc's centre lies only 0.019 r above the knob's, so the arch follows the knob almost evenly.
// The base is 1.922 r below the knob's centre and has corners of 0.4 r.
void drawArchPlate (juce::Graphics& g, juce::Point<float> c, float r)
{
    const float top = c.y - 1.764f * r, bottom = top + 3.686f * r, a = 1.745f * r, corner = 0.4f * r;

    juce::Path plate;
    plate.startNewSubPath (c.x - a, bottom - corner);
    plate.lineTo (c.x - a, top + a);
    // Runs clockwise over the top from the left side to the right, beginning where the previous
    // line ended, so the outline continues unbroken.
    plate.addCentredArc (c.x, top + a, a, a, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    plate.lineTo (c.x + a, bottom - corner);
    plate.quadraticTo (c.x + a, bottom, c.x + a - corner, bottom);
    plate.lineTo (c.x - a + corner, bottom);
    plate.quadraticTo (c.x - a, bottom, c.x - a, bottom - corner);
    plate.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Colour (0xff404a56), c.x, top, Colour (0xff323b46), c.x, bottom, false));
    g.fillPath (plate);
}

void drawEncoderBody (juce::Graphics& g, juce::Point<float> c, float r, bool ringed)
{
    // Each smaller disc covers the middle of the last: the light ring stays visible from 1.08 r to
    // 1.17 r and the dark one from r to 1.08 r. Without a ring, only a drop shadow lies under the
    // knob.
    if (ringed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (c.x - 1.2f * r + 0.5f, c.y - 1.2f * r + 1.4f, 2.4f * r, 2.4f * r);
        g.setColour (Colour (0xffaab5c4));
        g.fillEllipse (c.x - 1.17f * r, c.y - 1.17f * r, 2.34f * r, 2.34f * r);
        g.setColour (Colour (0xff111113));
        g.fillEllipse (c.x - 1.08f * r, c.y - 1.08f * r, 2.16f * r, 2.16f * r);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillEllipse (c.x - r + 0.5f, c.y - r + 2.0f, 2.0f * r, 2.0f * r);
    }

    g.setGradientFill (juce::ColourGradient (Colour (0xff4b4744), c.x - 0.45f * r, c.y - 0.6f * r, Colour (0xff24221f),
                                             c.x + 0.6f * r, c.y + 0.7f * r, true));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    g.setColour (Colour (0x30000000));
    // Twenty grip marks, 18 degrees apart, stop at 0.99 r so they stay inside the edge.
    for (int i = 0; i < 20; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 20.0f;
        g.drawLine (juce::Line<float> (panelPolar (c, a, 0.8f * r), panelPolar (c, a, 0.99f * r)), 0.7f);
    }

    g.setColour (Colour (0x38ffffff));
    g.drawEllipse (c.x - r + 0.6f, c.y - r + 0.6f, 2.0f * r - 1.2f, 2.0f * r - 1.2f, 0.8f);
}

void drawLed (juce::Graphics& g, float x, float y, bool lit, Colour colour, float radius)
{
    const float rho = radius;

    // The glow fades to nothing at 2.7 radii and is painted first, so the lamp itself stays crisp
    // on top.
    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.62f), x, y, colour.withAlpha (0.0f), x + 2.7f * rho, y, true));
        g.fillEllipse (x - 2.7f * rho, y - 2.7f * rho, 5.4f * rho, 5.4f * rho);
    }

    // An unlit lamp is 97 % grey and keeps 3 % of its own colour as a faint tint.
    g.setColour (lit ? colour : colour.interpolatedWith (Colour (0xff595554), 0.97f));
    g.fillEllipse (x - rho, y - rho, 2.0f * rho, 2.0f * rho);
    g.setColour (Colour (lit ? 0x66000000 : 0xcc1a1a1c));
    // The outline is 0.3 of the radius but at least 0.5 wide; for a radius of 2.05146 that is
    // about 0.62.
    g.drawEllipse (x - rho, y - rho, 2.0f * rho, 2.0f * rho, juce::jmax (0.3f * rho, 0.5f));

    if (lit)
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillEllipse (x - 0.45f * rho, y - 0.55f * rho, 0.8f * rho, 0.8f * rho);
    }
}

void drawLedShape (juce::Graphics& g, const LedPos& led, bool lit, Colour colour)
{
    // Only shapes 1 to 4 are triangles, pointing left, right, up and down in that order; 0 and
    // larger values become round lamps.
    if (led.shape == 0 || led.shape > 4)
    {
        drawLed (g, led.x, led.y, lit, colour, 2.05146f);
        return;
    }

    const float x = led.x, y = led.y, tip = 1.7685f, half = 2.26368f;
    juce::Path triangle;

    switch (led.shape)
    {
        case 1: triangle.addTriangle (x - tip, y, x + tip, y - half, x + tip, y + half); break;
        case 2: triangle.addTriangle (x + tip, y, x - tip, y - half, x - tip, y + half); break;
        case 3: triangle.addTriangle (x, y - tip, x - half, y + tip, x + half, y + tip); break;
        default: triangle.addTriangle (x, y + tip, x - half, y - tip, x + half, y - tip); break;
    }

    // Unlike a round lamp, an unlit triangle is plain grey whatever colour was passed.
    if (! lit)
    {
        g.setColour (Colour (0xff5c5c5d));
        g.fillPath (triangle);
        return;
    }

    const float glow = 5.94216f;
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f), x, y, colour.withAlpha (0.0f), x + glow, y, true));
    // 11.8843 is twice the glow radius, so the two numbers must be changed together.
    g.fillEllipse (x - glow, y - glow, 11.8843f, 11.8843f);
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.35f), x, y, colour, x + half, y + half, true));
    g.fillPath (triangle);
}

// The gradient follows bounds, not the shape, so bounds should span the shape's height for the
// full shading. The stroke is centred on the edge and reaches 0.3 outside it.
void drawSilverTab (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> bounds)
{
    fillVertical (g, Colour (0xffc3ccd9), Colour (0xffaeb8c6), bounds);
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.strokePath (shape, juce::PathStrokeType (0.6f));
}

// With xStep between x1 and x2, the tab is narrow from y1 to yStep and full width from there to
// y2, leaving a notch at the upper right. All six corners are rounded alike.
juce::Path stepTab (float x1, float x2, float xStep, float y1, float yStep, float y2)
{
    juce::Path outline;
    outline.startNewSubPath (x1, y1);
    outline.lineTo (xStep, y1);
    outline.lineTo (xStep, yStep);
    outline.lineTo (x2, yStep);
    outline.lineTo (x2, y2);
    outline.lineTo (x1, y2);
    outline.closeSubPath();
    return outline.createPathWithRoundedCorners (3.3955202f);
}

void paintStaticControls (juce::Graphics& g)
{
    for (const auto& row : itemTable())
    {
        if (row.id == noControl)
            continue;

        // The row's numbers are read in two ways: rectangular kinds use x and y as the top left,
        // round kinds use them as the centre with w as the radius. Each case must pick the
        // matching form.
        const juce::Rectangle<float> rect (row.x, row.y, row.w, row.h);
        const juce::Point<float> centre (row.x, row.y);
        const float r = row.w;

        switch (row.kind)
        {
            case Kind::Button:
            case Kind::TallButton: drawBlackButton (g, rect, false); break;
            case Kind::FramedButton:
            {
                // The frame extends 1.7685 to each side and 1.48554 above and below; the added
                // width and height are twice those. It goes under the button, which would
                // otherwise be hidden.
                const juce::Rectangle<float> frame (row.x - 1.7685f, row.y - 1.48554f, row.w + 3.537f, row.h + 2.97108f);
                g.setColour (Colour (0xff871f2a));
                g.fillRoundedRectangle (frame, 1.6f);
                g.setColour (Colour (0x40000000));
                g.drawRoundedRectangle (frame.reduced (0.3f), 1.6f, 0.6f);
                drawBlackButton (g, rect, false);
                break;
            }
            case Kind::RedButton: drawRedButton (g, rect, false, false); break;
            case Kind::GrayKey:
            case Kind::TallGrayKey: drawGrayKey (g, rect, false); break;
            case Kind::Knob:
                // The scale goes first so that the knob and its shadow lie over it.
                drawKnobScale (g, row.id, centre, r);
                drawKnobBody (g, centre, r);
                break;
            case Kind::MasterKnob:
                drawMasterArc (g, centre, r);
                drawKnobBody (g, centre, r);
                break;
            case Kind::Dial: drawEncoderBody (g, centre, r, false); break;
            case Kind::Encoder: drawEncoderBody (g, centre, r, true); break;
            case Kind::BigKnob:
                // The plate has to come before the scale, since it would cover the figures.
                drawArchPlate (g, centre, r);
                drawKnobScale (g, row.id, centre, r);
                drawKnobBody (g, centre, r);
                break;
            // Other kinds, such as LevelFader, get no drawing from this loop.
            default: break;
        }
    }
}

} // namespace belvarion::nord::faithful
