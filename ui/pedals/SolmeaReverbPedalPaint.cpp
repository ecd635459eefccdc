// The reverb pedal's drawing, and the drawing operations the pad pedal borrows from it.

#include "ui/pedals/SolmeaReverbPedal.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The leading ff makes these colours opaque; the translucent tints are derived from them later
    // with withAlpha, so changing one here shifts its tints too.
    const juce::Colour rvbPaintBodyTop (0xff2f72aa);
    const juce::Colour rvbPaintBodyBottom (0xff22598b);
    const juce::Colour rvbPaintStroke (0xff153d61);
    const juce::Colour rvbPaintDisplayFill (0xff0b141d);
    const juce::Colour rvbPaintTitle (0xff6cb3db);
    const juce::Colour rvbPaintMain (0xffd8f2ff);
    const juce::Colour rvbPaintHold (0xffffb547);
    const juce::Colour rvbPaintOff (0xff8a98a6);
    const juce::Colour rvbPaintAccent (0xff9be8ff);
    const juce::Colour rvbPaintLedOff (0xff1a2c3d);
    const juce::Colour rvbPaintDotSelected (0xffd9f6ff);
    const juce::Colour rvbPaintDotIdle (0xff12324f);

    // Both ends share one x, so the colour changes with height alone. The end points are absolute,
    // so callers pass the same rectangle that they fill next.
    juce::ColourGradient rvbPaintVertical (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r)
    {
        return juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false);
    }

    /** An LED dot of a machine: glowing when selected, every dot outlined. */
    void rvbPaintMachineDot (juce::Graphics& g, juce::Point<float> centre, float diameter, bool selected)
    {
        const auto dot = juce::Rectangle<float> (diameter, diameter).withCentre (centre);

        if (selected)
        {
            // The glow goes under the dot and reaches 0.45 diameters past it on each side: a dot
            // 10 wide gets a glow 19 wide.
            g.setColour (rvbPaintAccent.withAlpha (0.35f));
            g.fillEllipse (dot.expanded (diameter * 0.45f));
        }

        g.setColour (selected ? rvbPaintDotSelected : rvbPaintDotIdle);
        g.fillEllipse (dot);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (dot, 0.8f);
    }
}

//======================================================================================================================
juce::Font SolmeaReverbPedal::font (float height, bool bold)
{
    // Heights under 6 are raised to 6, so labels scaled from a tiny pedal do not vanish: 0.038 *
    // 100 = 3.8 becomes 6.
    return juce::Font (std::max (height, 6.0f), bold ? juce::Font::bold : juce::Font::plain);
}

void SolmeaReverbPedal::drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font f,
                                  juce::Colour colour, juce::Justification justification)
{
    if (area.getWidth() < 1.0f || area.getHeight() < 1.0f || text.isEmpty())
        return;

    g.setFont (f);
    g.setColour (colour);
    // One line at most: long text is squeezed to as little as half its width and then cut short,
    // so it cannot wrap into the row below.
    g.drawFittedText (text, area.toNearestInt(), justification, 1, 0.5f);
}

void SolmeaReverbPedal::drawScrew (juce::Graphics& g, juce::Point<float> centre, float size)
{
    const auto face = juce::Rectangle<float> (2.0f * size, 2.0f * size).withCentre (centre);
    g.setGradientFill (rvbPaintVertical (juce::Colour (0xffc9cfd6), juce::Colour (0xff5d656e), face));
    g.fillEllipse (face);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (face, std::max (0.6f, 0.12f * size));

    // The slot, at a slant.
    const float reach = 0.7f * size, dx = reach * 0.7071f;
    g.setColour (juce::Colour (0xff24282e));
    // The slot runs from lower left to upper right at 45 degrees. size is the screw's radius: for
    // size 10, reach is 7 and both ends lie 4.95 from the centre on each axis.
    g.drawLine (centre.x - dx, centre.y + dx, centre.x + dx, centre.y - dx, std::max (1.0f, 0.28f * size));
}

// All radii come from the width, so the area is expected to be square. The layers go from back to
// front, each later one covering the middle of the one before: for r = 50 the body has radius 40
// and the cap 30.
void SolmeaReverbPedal::drawKnobFace (juce::Graphics& g, juce::Rectangle<float> area, float value, juce::Colour accent,
                                      bool highlighted)
{
    if (area.getWidth() < 2.0f)
        return;

    const float d = area.getWidth(), r = 0.5f * d;
    const auto c = area.getCentre();
    // Turns a dial angle into a point, with 0 straight up and angles growing clockwise. Screen y
    // grows downwards, hence the minus: 90 degrees gives (c.x + radius, c.y).
    const auto pointAt = [c] (float degrees, float radius)
    {
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<float> (c.x + radius * std::sin (a), c.y - radius * std::cos (a));
    };

    // Three scale dots: minimum, centre, maximum.
    g.setColour (juce::Colours::white.withAlpha (0.55f));

    // These are the ends and the middle of the pointer's sweep below, so the two have to change
    // together.
    for (float degrees : { -135.0f, 0.0f, 135.0f })
    {
        const float dot = std::max (1.5f, 0.06f * d);
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (pointAt (degrees, 0.93f * r)));
    }

    const auto bodyArea = area.reduced (0.2f * r);

    if (highlighted)
    {
        // The halo has radius 0.9 r and the ring 0.85 r, both wider than the body's 0.8 r, which
        // then covers their inner part.
        g.setColour (accent.withAlpha (0.28f));
        g.fillEllipse (bodyArea.expanded (0.1f * r));
        g.setColour (accent);
        g.drawEllipse (bodyArea.expanded (0.05f * r), std::max (1.0f, 0.045f * d));
    }

    // Shadow, metal body, dark cap.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (bodyArea.translated (0.0f, 0.05f * r));
    g.setGradientFill (rvbPaintVertical (juce::Colour (0xff8a939e), juce::Colour (0xff3a4049), bodyArea));
    g.fillEllipse (bodyArea);
    const auto cap = area.reduced (0.4f * r);
    g.setGradientFill (rvbPaintVertical (juce::Colour (0xff34373d), juce::Colour (0xff101215), cap));
    g.fillEllipse (cap);

    // The pointer: −135° at 0, +135° at 1, clockwise from straight up.
    const float degrees = -135.0f + 270.0f * juce::jlimit (0.0f, 1.0f, value);
    // A value of 0.25 points to -67.5 degrees, and values outside 0 to 1 stop at the end
    // positions. The pointer runs past the cap's edge at 0.6 r onto the metal, so it has to be
    // drawn last.
    g.setColour (juce::Colours::white);
    g.drawLine (juce::Line<float> (pointAt (degrees, 0.18f * r), pointAt (degrees, 0.74f * r)), std::max (1.5f, 0.06f * d));
}

void SolmeaReverbPedal::drawSwitch (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> led,
                                    const juce::String& caption, juce::Colour ledOn, juce::Colour ledOff, bool active,
                                    bool pressed, float scale)
{
    juce::ignoreUnused (scale);

    if (area.getWidth() < 2.0f)
        return;

    const float d = area.getWidth();

    // LED above the switch.
    if (! led.isEmpty())
    {
        if (active)
        {
            // The glow spreads 0.8 LED widths to each side, so an LED 10 wide gets one 26 wide,
            // with the LED itself drawn on top.
            g.setColour (ledOn.withAlpha (0.35f));
            g.fillEllipse (led.expanded (0.8f * led.getWidth()));
        }

        g.setColour (active ? ledOn : ledOff);
        g.fillEllipse (led);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (led, std::max (0.6f, 0.08f * led.getWidth()));
    }

    // Metal ring and cap; the cap sits lower and lighter while pressed.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (area.translated (0.0f, 0.04f * d));
    g.setGradientFill (rvbPaintVertical (juce::Colour (0xffb7bec6), juce::Colour (0xff59616b), area));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (area, std::max (1.0f, 0.02f * d));

    // The cap is 0.66 d across, or 0.62 d while pressed. It gets its final place before the
    // gradient is built, so that the shading moves with it.
    auto cap = area.reduced (0.17f * d);

    if (pressed)
        cap = cap.reduced (0.02f * d).translated (0.0f, 0.02f * d);

    g.setGradientFill (pressed ? rvbPaintVertical (juce::Colour (0xffe4e8ec), juce::Colour (0xff8d959f), cap)
                               : rvbPaintVertical (juce::Colour (0xff9aa2ac), juce::Colour (0xff474e57), cap));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (cap, std::max (0.8f, 0.015f * d));

    // Caption under it.
    const juce::Rectangle<float> captionArea (area.getX() - 0.4f * d, area.getBottom() + 0.06f * d, 1.8f * d, 0.26f * d);
    // The caption box lies outside area, 0.4 d wider on both sides, so the layout must leave room
    // for it. For d = 50 it is 90 wide and 13 high, starts 3 below the switch and holds text 10
    // high.
    drawLine (g, caption, captionArea, font (0.2f * d, true).withExtraKerningFactor (0.06f), juce::Colours::white,
              juce::Justification::centred);
}

void SolmeaReverbPedal::drawBody (juce::Graphics& g, juce::Rectangle<float> body, float s, juce::Colour top,
                                  juce::Colour bottom, float innerAlpha, juce::Colour stroke)
{
    juce::Path shape;
    shape.addRoundedRectangle (body, 0.06f * s);

    // A shadow takes whole pixels, so the scaled part is rounded and added to a fixed base that
    // keeps it visible on small pedals: s = 100 gives radius 12 and offset (3, 6). It must come
    // before the fill, or it would darken the face.
    const juce::DropShadow shadow (juce::Colours::black.withAlpha (0.55f), 6 + (int) std::lround (0.06f * s),
                                   { 2 + (int) std::lround (0.012f * s), 3 + (int) std::lround (0.03f * s) });
    shadow.drawForPath (g, shape);

    g.setGradientFill (rvbPaintVertical (top, bottom, body));
    g.fillPath (shape);

    g.setColour (juce::Colours::white.withAlpha (innerAlpha));
    g.drawRoundedRectangle (body.reduced (0.012f * s), 0.055f * s, std::max (1.0f, 0.004f * s));

    g.setColour (stroke);
    g.strokePath (shape, juce::PathStrokeType (std::max (1.0f, 0.006f * s)));

    const float in = 0.045f * s;

    for (auto corner : { juce::Point<float> (body.getX() + in, body.getY() + in),
                         juce::Point<float> (body.getRight() - in, body.getY() + in),
                         juce::Point<float> (body.getX() + in, body.getBottom() - in),
                         juce::Point<float> (body.getRight() - in, body.getBottom() - in) })
        drawScrew (g, corner, 0.018f * s);
}

//======================================================================================================================
void SolmeaReverbPedal::paint (juce::Graphics& g)
{
    const auto l = computeLayout();

    if (l.body.getWidth() < 4.0f || l.body.getHeight() < 4.0f)
        return;

    const float s = l.scale;
    // The body spans the whole pedal, so it comes first; drawn later, it would cover the display
    // and the controls.
    drawBody (g, l.body, s, rvbPaintBodyTop, rvbPaintBodyBottom, 0.13f, rvbPaintStroke);
    drawDisplay (g, l);

    if (l.wide)
        drawMachineSelector (g, l);
    else
        drawMachineList (g, l);

    for (int k = 0; k < numKnobs; ++k)
        drawKnob (g, l, k);

    drawSwitch (g, l.switches[0], l.leds[0], "ON", rvbPaintAccent, rvbPaintLedOff, shown.on, pressedPart == partOn, s);
    drawSwitch (g, l.switches[1], l.leds[1], "HOLD", rvbPaintHold, rvbPaintLedOff, shown.hold, pressedPart == partHold, s);

    drawLine (g, "BELVARION", l.brand, font (0.038f * s, true).withExtraKerningFactor (0.12f),
              juce::Colours::white.withAlpha (0.42f), juce::Justification::centred);
}

void SolmeaReverbPedal::drawDisplay (juce::Graphics& g, const Layout& l) const
{
    const auto& d = l.display;

    if (d.getHeight() < 2.0f)
        return;

    const float s = l.scale;
    g.setColour (rvbPaintDisplayFill);
    g.fillRoundedRectangle (d, 0.025f * s);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (d, 0.025f * s, std::max (1.0f, 0.006f * s));

    // Both margins come from the height, so a wide display does not get wider ones. removeFromTop
    // also shortens text, which is why mainLine is taken after it: a height of 50 leaves 40, split
    // into 14.4 and 25.6.
    auto text = d.reduced (0.14f * d.getHeight(), 0.1f * d.getHeight());
    const auto titleRow = text.removeFromTop (0.36f * text.getHeight());
    const auto mainLine = text;

    // An index out of range means that no knob is being shown. The test also guards the array
    // access, and the return keeps the machine view from being drawn over the knob's value.
    if (shownKnob >= 0 && shownKnob < numKnobs)
    {
        drawLine (g, knobFullName (shownKnob), titleRow,
                  font (0.95f * titleRow.getHeight(), true).withExtraKerningFactor (0.08f), rvbPaintTitle,
                  juce::Justification::centredLeft);
        drawLine (g, shown.knobTexts[(size_t) shownKnob], mainLine, font (0.8f * mainLine.getHeight(), true), rvbPaintMain,
                  juce::Justification::centredLeft);
        return;
    }

    // Limited by width as well as height, so a narrow display gets a smaller title: a row 100 wide
    // and 14.4 high gives 7.5, not 13.68.
    const auto titleFont = font (std::min (0.075f * titleRow.getWidth(), 0.95f * titleRow.getHeight()), true)
                               .withExtraKerningFactor (0.08f);
    auto titleArea = titleRow;

    // HOLD wins when the pedal is both holding and off. The machine name below dims all the same,
    // as it looks at shown.on alone.
    if (shown.hold || ! shown.on)
    {
        drawLine (g, shown.hold ? "HOLD" : "OFF", titleRow, titleFont, shown.hold ? rvbPaintHold : rvbPaintOff,
                  juce::Justification::centredRight);
        // The state word sits at the right end of the same row, so the title gives up 30% of the
        // width to stay clear of it.
        titleArea = titleArea.withTrimmedRight (0.3f * titleRow.getWidth());
    }

    const juce::String title = shown.pluginName.isEmpty() ? juce::String ("SOLMEA REVERB")
                                                          : shown.pluginName.toUpperCase() + " (PLUGIN)";
    drawLine (g, title, titleArea, titleFont, rvbPaintTitle, juce::Justification::centredLeft);
    drawLine (g, machineName (shown.machine), mainLine,
              font (0.86f * mainLine.getHeight(), true).withExtraKerningFactor (0.04f),
              rvbPaintMain.withAlpha (shown.on ? 1.0f : 0.45f), juce::Justification::centredLeft);
}

void SolmeaReverbPedal::drawMachineList (juce::Graphics& g, const Layout& l) const
{
    for (int m = 0; m < numMachines; ++m)
    {
        const auto b = l.machineButtons[(size_t) m];

        if (b.getHeight() < 2.0f)
            continue;

        const bool selected = m == shown.machine;
        // The second limit ties the text to the pedal's scale, so tall rows do not get oversized
        // names: a row 30 high at scale 500 gives min (18.6, 26) = 18.6.
        const float textHeight = std::min (0.62f * b.getHeight(), 0.052f * l.scale);
        const float dot = std::max (4.0f, 0.62f * textHeight);
        const float dotX = b.getX() + 0.6f * dot;
        rvbPaintMachineDot (g, { dotX + 0.5f * dot, b.getCentreY() }, dot, selected);

        // The name starts 2.2 dots from the button's left edge. With a dot of 10, the dot covers 6
        // to 16 and the name begins at 22.
        const auto nameArea = b.withTrimmedLeft (dotX + 1.6f * dot - b.getX());
        drawLine (g, machineName (m), nameArea, font (textHeight, true).withExtraKerningFactor (0.03f),
                  juce::Colours::white.withAlpha (selected ? 0.98f : 0.7f), juce::Justification::centredLeft);
    }
}

void SolmeaReverbPedal::drawMachineSelector (juce::Graphics& g, const Layout& l) const
{
    // The union also takes in the space between the two arrows, so one background serves the whole
    // row.
    const auto strip = l.previousButton.getUnion (l.nextButton);

    if (strip.getHeight() < 2.0f)
        return;

    g.setColour (rvbPaintDisplayFill.withAlpha (0.45f));
    g.fillRoundedRectangle (strip, 0.2f * strip.getHeight());

    for (int i = 0; i < 2; ++i)
    {
        const auto b = i == 0 ? l.previousButton : l.nextButton;
        // t is both the width and the height of the arrow, with tip and base half of it from the
        // centre: a button 40 high gives 12.
        const float t = 0.3f * b.getHeight();
        const auto c = b.getCentre();
        juce::Path arrow;

        if (i == 0)
            arrow.addTriangle (c.x - 0.5f * t, c.y, c.x + 0.5f * t, c.y - 0.5f * t, c.x + 0.5f * t, c.y + 0.5f * t);
        else
            arrow.addTriangle (c.x + 0.5f * t, c.y, c.x - 0.5f * t, c.y - 0.5f * t, c.x - 0.5f * t, c.y + 0.5f * t);

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillPath (arrow);
    }

    for (int m = 0; m < numMachines; ++m)
    {
        const auto b = l.machineButtons[(size_t) m];
        // Limited on both axes so that the dot fits narrow buttons: 20 by 30 gives 12.4. Under one
        // pixel it is left out.
        const float dot = std::min (0.62f * b.getWidth(), 0.55f * b.getHeight());

        if (dot >= 1.0f)
            rvbPaintMachineDot (g, b.getCentre(), dot, m == shown.machine);
    }
}

void SolmeaReverbPedal::drawKnob (juce::Graphics& g, const Layout& l, int knob) const
{
    // The highlight and the display both follow shownKnob, so the lit knob is the one whose name
    // and value can be read above.
    drawKnobFace (g, l.knobs[(size_t) knob], shown.knobs[(size_t) knob], rvbPaintAccent, shownKnob == knob);

    const auto label = l.knobLabels[(size_t) knob];
    drawLine (g, knobLabel (knob), label,
              font (std::min (0.95f * label.getHeight(), 0.046f * l.scale), true).withExtraKerningFactor (0.05f),
              juce::Colours::white.withAlpha (0.88f), juce::Justification::centredTop);
}
