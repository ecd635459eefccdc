// Faders, knobs and slider text boxes of the default look.

#include "ui/look/RoroVazuRozUder.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    // Both comparisons are strict, so a range that merely touches zero, such as 0 to 100 or -60 to
    // 0, does not count. The faders then draw no zero marks, and the knob's value arc starts at
    // the low end of its travel.
    bool spansZero (const juce::Slider& s) { return s.getMinimum() < 0.0 && s.getMaximum() > 0.0; }

    /** A thumb rectangle centred on a point but kept inside an area (at least half a thumb from its edges). */
    juce::Rectangle<float> thumbAt (juce::Point<float> centre, float tw, float th, juce::Rectangle<float> area)
    {
        // The inner jmax keeps the upper limit from falling below the lower one, which jlimit
        // requires. With an area 20 wide from x 0 and a thumb 32 wide, the limits would be 16 and
        // 4; the upper one is raised to 16 and the thumb starts at the area's left edge.
        const auto cx = juce::jlimit (area.getX() + tw / 2.0f, juce::jmax (area.getX() + tw / 2.0f, area.getRight() - tw / 2.0f), centre.x);
        const auto cy = juce::jlimit (area.getY() + th / 2.0f, juce::jmax (area.getY() + th / 2.0f, area.getBottom() - th / 2.0f), centre.y);
        return juce::Rectangle<float> (tw, th).withCentre ({ cx, cy });
    }

    // Angles are in radians, clockwise from twelve o'clock, as JUCE paths and rotary sliders use
    // them. The rounded caps reach half the stroke width past both angles, so even a very short
    // arc shows as a dot.
    void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void RoroVazuRozUder::drawLinearSlider (juce::Graphics& g, int x, int y, int w, int h, float pos, float minPos,
                                        float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The component ID selects the drawing and several of its sizes, so changing an ID where a
    // slider is set up changes how it looks here.
    const auto id = slider.getComponentID();
    const auto fader = id == "masterFader" || id == "channelFader";
    const auto vertical = style == juce::Slider::LinearVertical;
    const auto horizontal = style == juce::Slider::LinearHorizontal;

    // The two hardware-style faders outline their thumb while they hold the keys; the classic master fader and the
    // framework's own drawing show no focus, and wear the ring.
    if (usesDesktopShell (slider) && fader && (vertical || horizontal) && w > 0 && h > 0)
    {
        drawDesktopShellFader (g, x, y, w, h, pos, style, slider);
    }
    else if (horizontal && id == "masterFader")
    {
        // A horizontal master fader also lands here in the desktop shell when its width or height
        // is zero, because the first test needs both to be positive.
        drawClassicMasterFader (g, x, y, w, h, pos, slider);
        drawSliderFocusMark (g, slider);
    }
    else if (vertical)
    {
        // Takes vertical sliders of whatever ID that the first branch did not claim. No ring is
        // added, because the thumb outline in drawClassicVerticalFader already changes colour with
        // keyboard focus.
        drawClassicVerticalFader (g, x, y, w, h, pos, slider);
    }
    else
    {
        // The remaining styles end here, together with horizontal sliders that are not a master
        // fader and did not qualify for the shell drawing. This is the one path that uses minPos
        // and maxPos.
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, w, h, pos, minPos, maxPos, style, slider);
        drawSliderFocusMark (g, slider);
    }
}

// Rings the whole component, text box included, not just the track rectangle that the drawing
// methods receive. It goes on after the slider is painted so that it lies on top.
void RoroVazuRozUder::drawSliderFocusMark (juce::Graphics& g, juce::Slider& slider)
{
    // Passing false asks about the slider itself, so no ring appears while a child, such as the
    // text box being edited, holds the focus.
    if (! slider.hasKeyboardFocus (false))
        return;

    // The corner radius is a quarter of the shorter side, capped at 6: a 100 by 20 slider gets 5,
    // a 200 by 40 one gets 6 instead of 10.
    const auto area = slider.getLocalBounds().toFloat();
    drawFocusMark (g, area, juce::jmin (6.0f, 0.25f * juce::jmin (area.getWidth(), area.getHeight())));
}

// Paints from back to front: slot, filled part, zero marks, thumb, grip line. The caller has
// checked that width and height are positive and that the style is one of the two linear ones, so
// anything not vertical is treated as horizontal.
void RoroVazuRozUder::drawDesktopShellFader (juce::Graphics& g, int xi, int yi, int wi, int hi, float pos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    // Fades the fill, zero marks, thumb outline and grip line of a disabled slider. The slot keeps
    // its own alphas, and the thumb body switches to a flat grey instead.
    const auto a = slider.isEnabled() ? 1.0f : 0.36f;
    const auto master = slider.getComponentID() == "masterFader";
    const auto t = master ? 7.0f : 6.0f;
    const auto vertical = style == juce::Slider::LinearVertical;

    // A vertical slot runs the full height, while a horizontal one stops 8 pixels short of each
    // end: with x 0 and w 200 it covers 8 to 192. The floor of 1 keeps the width positive on very
    // narrow sliders.
    const auto slot = vertical ? juce::Rectangle<float> (x + w / 2.0f - t / 2.0f, y, t, h)
                               : juce::Rectangle<float> (x + 8.0f, y + h / 2.0f - t / 2.0f, juce::jmax (w - 16.0f, 1.0f), t);

    g.setColour (juce::Colours::black.withAlpha (0.44f));
    g.fillRoundedRectangle (slot.expanded (1.5f), 1.5f + t / 2.0f);
    g.setColour (col (0xff131318u));
    g.fillRoundedRectangle (slot, t / 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.drawRoundedRectangle (slot.expanded (0.5f), t / 2.0f + 0.5f, 1.0f);

    // pos is a pixel coordinate in the same space as x and y, not a proportion. Clamping it to the
    // slot keeps the filled part from running past either end.
    const auto p = vertical ? juce::jlimit (slot.getY(), slot.getBottom(), pos) : juce::jlimit (slot.getX(), slot.getRight(), pos);
    // The fill grows from the low end, which is the bottom or the left, up to the thumb. That
    // holds even when the range spans zero; only the marks further down show where zero lies.
    auto filled = vertical ? slot.withTop (p) : slot.withRight (p);
    filled = filled.reduced (1.0f);

    // At the minimum nothing is left after the one pixel inset, so the fill is skipped.
    if (filled.getWidth() > 0.0f && filled.getHeight() > 0.0f)
    {
        // The gradient starts at the end next to the thumb, so the light colour travels with the
        // value and the dark one stays at the low end.
        const auto from = vertical ? juce::Point<float> (filled.getCentreX(), filled.getY())
                                   : juce::Point<float> (filled.getRight(), filled.getCentreY());
        g.setGradientFill (juce::ColourGradient (Palette::lightAccent.withAlpha (a), from,
                                                 Palette::accent.darker (0.2f).withAlpha (a), filled.getBottomLeft(), false));
        g.fillRoundedRectangle (filled, 2.0f);
    }

    if (spansZero (slider))
    {
        // getPositionOfValue gives a y for vertical sliders and an x for horizontal ones, in the
        // slider's own coordinates, so z can be used beside the slot directly.
        const auto z = (float) slider.getPositionOfValue (0.0);
        g.setColour (col (0xffc7cbd3u).withAlpha (0.5f * a));

        if (vertical)
        {
            // The marks sit just outside the slot, where the fill cannot cover them. The thumb is
            // painted later and is normally wider than both marks together, so it hides them when
            // the value is near zero.
            g.drawLine (slot.getX() - 6.0f, z, slot.getX() - 2.5f, z, 1.2f);
            g.drawLine (slot.getRight() + 2.5f, z, slot.getRight() + 6.0f, z, 1.2f);
        }
        else
        {
            g.drawLine (z, slot.getY() - 5.0f, z, slot.getY() - 2.0f, 1.2f);
            g.drawLine (z, slot.getBottom() + 2.0f, z, slot.getBottom() + 5.0f, 1.2f);
        }
    }

    auto tw = vertical ? (master ? 42.0f : 32.0f) : 25.0f;
    auto th = vertical ? 21.0f : 22.0f;
    // The thumb shrinks to the available area first, so the limits in thumbAt stay in order and
    // the thumb fits entirely inside.
    tw = juce::jmin (tw, w);
    th = juce::jmin (th, h);
    const auto centre = vertical ? juce::Point<float> (slot.getCentreX(), p) : juce::Point<float> (p, slot.getCentreY());
    // Near the ends the thumb stops before p does. For a vertical fader with y 0, h 100 and a
    // thumb 21 high, p = 0 puts the centre at 10.5, and the thumb still covers the end of the
    // fill.
    const auto thumb = thumbAt (centre, tw, th, { x, y, w, h });

    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.0f), 4.0f);

    if (slider.isEnabled())
        g.setGradientFill (juce::ColourGradient (col (0xffc4cbd3u), 0.0f, thumb.getY(), col (0xffa0aab6u), 0.0f, thumb.getBottom(), false));
    else
        g.setColour (col (0xff69717du));

    g.fillRoundedRectangle (thumb, 4.0f);
    // With no ring added for this fader, the outline colour is its only sign of keyboard focus.
    g.setColour ((slider.hasKeyboardFocus (false) ? Palette::lightAccent : col (0xffe0e5ebu).withAlpha (0.42f)).withMultipliedAlpha (a));
    g.drawRoundedRectangle (insetClamped (thumb, 0.5f), 4.0f, 1.0f);

    g.setColour (col (0xff404051u).withAlpha (a));

    if (vertical)
    {
        // The grip line leaves 4 pixels at each side, so a 42 pixel thumb gets a line of 34. The
        // floor of 1 covers thumbs that were squeezed to 8 pixels or less.
        const auto len = juce::jmax (thumb.getWidth() - 8.0f, 1.0f);
        g.fillRoundedRectangle (thumb.getX() + 4.0f, thumb.getCentreY() - 0.85f, len, 1.7f, 0.85f);
    }
    else
    {
        const auto len = juce::jmax (thumb.getHeight() - 6.0f, 1.0f);
        g.fillRoundedRectangle (thumb.getCentreX() - 0.85f, thumb.getY() + 3.0f, 1.7f, len, 0.85f);
    }
}

void RoroVazuRozUder::drawClassicMasterFader (juce::Graphics& g, int xi, int yi, int wi, int hi, float pos, juce::Slider& slider)
{
    const auto x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    // The end margin follows the width within limits: w 200 gives 9, w 100 would give 4.5 and is
    // raised to 7, w 400 would give 18 and is cut to 12.
    const auto m = juce::jlimit (7.0f, 12.0f, 0.045f * w);
    // The slot takes 30 percent of the height, between 8 and 12 pixels: h 30 gives 9, h 20 gives 8
    // and h 50 gives 12.
    const auto sh = juce::jlimit (8.0f, 12.0f, 0.3f * h);
    const juce::Rectangle<float> slot (x + m, y + h / 2.0f - sh / 2.0f, juce::jmax (w - 2.0f * m, 1.0f), sh);
    const auto p = juce::jlimit (slot.getX(), slot.getRight(), pos);

    // The recessed look comes from layers painted in order: a dark surround, a shadow one pixel
    // lower, the slot gradient, an inner shade and a faint light edge. Reordering them would bury
    // the finer layers.
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (slot.expanded (2.0f, 1.5f), sh / 2.0f + 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (slot.translated (0.0f, 1.0f), sh / 2.0f);
    g.setGradientFill (juce::ColourGradient (col (0xff0a0a0du), 0.0f, slot.getY(), col (0xff1e1e26u), 0.0f, slot.getBottom(), false));
    g.fillRoundedRectangle (slot, sh / 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRoundedRectangle (insetClamped (slot, 2.0f, 2.2f), juce::jmax (sh / 2.0f - 2.0f, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (insetClamped (slot, 0.5f), sh / 2.0f, 1.0f);

    // The fill is cut at p first and inset afterwards, so a rim of the slot stays visible around
    // it. A remainder of one pixel or less is not drawn.
    const auto value = insetClamped (slot.withRight (p), 2.0f);

    if (value.getWidth() > 1.0f)
    {
        const auto corner = value.getHeight() / 2.0f;
        // The gradient spans the fill and not the slot, so it is stretched anew for each value and
        // reaches its brightest colour at the thumb.
        g.setGradientFill (juce::ColourGradient (col (0xff5a1420u), value.getX(), 0.0f, Palette::lightAccent, value.getRight(), 0.0f, false));
        g.fillRoundedRectangle (value, corner);
        g.setColour (Palette::lightAccent.withAlpha (0.32f));
        // withLeft keeps the right edge, so this overlay brightens the last 28 percent of the
        // fill: the final 28 pixels when the fill is 100 wide.
        g.fillRoundedRectangle (value.withLeft (value.getRight() - 0.28f * value.getWidth()), corner);
    }

    if (spansZero (slider))
    {
        const auto z = (float) slider.getPositionOfValue (0.0);

        // Marks closer than 6 pixels to a slot end are left out. With a slot from 9 to 191, zero
        // is marked only when it lies between 15 and 185.
        if (z > slot.getX() + 6.0f && z < slot.getRight() - 6.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.34f));
            g.fillRoundedRectangle (z - 0.9f, slot.getY() - 5.0f, 1.8f, 4.0f, 0.9f);
            g.fillRoundedRectangle (z - 0.9f, slot.getBottom() + 1.0f, 1.8f, 4.0f, 0.9f);
        }
    }

    // The thumb is sized from the height alone: h 30 gives 25.2 by 20, since 26 exceeds the height
    // limit of 20.
    const auto tw = juce::jlimit (22.0f, 30.0f, 0.84f * h);
    const auto th = juce::jlimit (14.0f, 20.0f, h - 4.0f);
    const auto thumb = juce::Rectangle<float> (tw, th).withCentre ({ p, slot.getCentreY() });

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 2.0f), 4.0f);
    g.setGradientFill (juce::ColourGradient (col (0xff4a515du), 0.0f, thumb.getY(), col (0xff262630u), 0.0f, thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, 4.0f);
    // The final true makes this gradient radial: a faint sheen centred on the top left corner that
    // fades to nothing at the distance of the bottom right one.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.115f), thumb.getTopLeft(),
                                             juce::Colours::white.withAlpha (0.0f), thumb.getBottomRight(), true));
    g.fillRoundedRectangle (insetClamped (thumb, 1.0f), 3.2f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (insetClamped (thumb, 0.5f), 4.0f, 1.0f);
    g.setColour (col (0xfff2f4f7u));
    g.fillRect (juce::Rectangle<float> (thumb.getCentreX() - 1.0f, thumb.getY() + 3.0f, 2.0f, juce::jmax (thumb.getHeight() - 6.0f, 1.0f)));
}

void RoroVazuRozUder::drawClassicVerticalFader (juce::Graphics& g, int xi, int yi, int wi, int hi, float pos, juce::Slider& slider)
{
    // drawLinearSlider does not check the size before coming here, so empty areas are turned away
    // before any limits are computed.
    if (wi <= 0 || hi <= 0)
        return;

    const auto x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    const auto id = slider.getComponentID();
    const auto t = id == "masterFader" ? 10.0f : 7.0f;
    const auto sx = x + w / 2.0f - t / 2.0f;

    g.setColour (col (0xff0a0a0du));
    g.fillRoundedRectangle (sx - 2.0f, y, t + 4.0f, h, t / 2.0f);
    g.setColour (Palette::outline);
    g.fillRoundedRectangle (sx, y, t, h, t / 2.0f);

    const auto p = juce::jlimit (y, y + h, pos);

    // The fill runs from the thumb position down to the bottom. With y 0 and h 100, p = 99.5
    // leaves half a pixel and draws nothing.
    if (y + h - p > 1.0f)
    {
        g.setColour (slider.isEnabled() ? Palette::accent : col (0xff7d7b88u));
        g.fillRoundedRectangle (sx, p, t, y + h - p, t / 2.0f);
    }

    // There are three thumb sizes before fitting: 46 by 20 for the master, 34 by 24 for a channel
    // and 42 by 24 for other vertical sliders.
    auto tw = id == "masterFader" ? 46.0f : id == "channelFader" ? 34.0f : 42.0f;
    auto th = id == "masterFader" ? 20.0f : 24.0f;
    tw = juce::jmin (tw, w);
    th = juce::jmin (th, h);
    const auto thumb = thumbAt ({ sx + t / 2.0f, p }, tw, th, { x, y, w, h });

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 2.0f), 4.0f);

    if (slider.isEnabled())
    {
        juce::ColourGradient body (col (0xffaeb8c4u), 0.0f, thumb.getY(), col (0xff636d79u), 0.0f, thumb.getBottom(), false);
        body.addColour (0.18, col (0xffd7dde4u));
        // The stops at 0.48 and 0.52 are close together, which makes a quick change of shade
        // across the middle of the thumb, behind the grip line.
        body.addColour (0.48, col (0xffa5afbbu));
        body.addColour (0.52, col (0xff919ca9u));
        body.addColour (0.82, col (0xffbdc6d1u));
        g.setGradientFill (body);
    }
    else
    {
        // A plain colour replaces the graphics context's current fill just as the gradient does,
        // so the one fill call below serves both cases.
        g.setColour (col (0xff7d7b88u));
    }

    g.fillRoundedRectangle (thumb, 4.0f);
    g.setColour (slider.hasKeyboardFocus (false) ? Palette::lightAccent : col (0xffdce3eau).withAlpha (0.7f));
    g.drawRoundedRectangle (insetClamped (thumb, 0.5f), 4.0f, 1.0f);

    const auto cy = thumb.getCentreY();
    g.setColour (juce::Colours::black.withAlpha (0.15f));

    for (auto dy : { -5.0f, 5.0f })
    {
        // Rounding puts both grooves on whole pixel positions while the thumb itself moves in
        // fractions: a centre at 50.3 gives 45 and 55.
        const auto ly = (float) juce::roundToInt (cy + dy);
        g.drawLine (thumb.getX() + 6.0f, ly, thumb.getRight() - 6.0f, ly, 1.0f);
    }

    g.setColour (col (0xff5a1420u));
    g.fillRoundedRectangle (thumb.getX() + 5.0f, cy - 1.0f, juce::jmax (thumb.getWidth() - 10.0f, 1.0f), 2.0f, 1.0f);
}

void RoroVazuRozUder::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    // The knob is drawn by a separate method because its desktop branch returns early; the ring
    // can then still be decided here, on top of the finished knob.
    drawRotaryKnob (g, x, y, width, height, proportion, startAngle, endAngle, slider);

    // The desktop knob outlines its disc while it holds the keys; the classic one shows no focus.
    if (! usesDesktopControls (slider))
        drawSliderFocusMark (g, slider);
}

void RoroVazuRozUder::drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (2.0f);

    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto c = area.getCentre();
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    // proportion is a share of the travel: from angle 4 to 8, a proportion of 0.25 gives 5.
    const auto theta = startAngle + proportion * (endAngle - startAngle);
    const auto zero = spansZero (slider);
    // The value arc starts at zero when the range spans it. If zero lies halfway in that same
    // travel, theta0 is 6, and a value at 0.25 draws the arc from 5 to 6.
    const auto theta0 = zero ? startAngle + (float) proportionOfValue (slider, 0.0) * (endAngle - startAngle) : startAngle;
    const auto a = slider.isEnabled() ? 1.0f : 0.35f;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto over = slider.isMouseOverOrDragging();

    if (usesDesktopControls (slider))
    {
        const auto ra = 0.94f * r;
        g.setColour (col (0xff4b515cu).withAlpha (a));
        strokeArc (g, c, ra, startAngle, endAngle, 1.8f);

        // Without this test, the rounded caps would leave a dot on the ring when the value sits at
        // the arc's origin.
        if (std::abs (theta - theta0) > 0.002f)
        {
            g.setColour (fill.withAlpha (a));
            // Values below zero put theta before theta0, so the two are sorted to keep the arc
            // running forwards.
            strokeArc (g, c, ra, juce::jmin (theta, theta0), juce::jmax (theta, theta0), 1.8f);
        }

        const auto rd = 0.72f * r;
        const auto disc = juce::Rectangle<float> (2.0f * rd, 2.0f * rd).withCentre (c);
        g.setColour (col (over ? 0xff3d4550u : 0xff323943u));
        g.fillEllipse (disc);

        if (slider.hasKeyboardFocus (false))
        {
            g.setColour (fill.withMultipliedAlpha (a));
            g.drawEllipse (insetClamped (disc, 0.5f), 1.0f);
        }

        g.setColour (col (0xfff4f1edu).withAlpha (a));
        // The pointer covers 26 to 78 percent of the disc radius, so it touches neither the centre
        // nor the rim.
        g.drawLine ({ onCircle (c, 0.26f * rd, theta), onCircle (c, 0.78f * rd, theta) }, 1.8f);
        return;
    }

    // Classic.
    const auto ra = 0.9f * r;

    // Small knobs go without scale dots, which would crowd the ring.
    if (r >= 20.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.12f * a));

        // Seven dots divide the travel into six equal steps, with k = 0 and k = 6 exactly on the
        // end angles.
        for (int k = 0; k <= 6; ++k)
        {
            const auto angle = startAngle + (float) k / 6.0f * (endAngle - startAngle);
            g.fillRect (juce::Rectangle<float> (1.8f, 1.8f).withCentre (onCircle (c, 0.985f * r, angle)));
        }
    }

    // The wider dark stroke goes first, so 0.6 pixels of it remain as a rim on each side of the
    // 2.6 pixel track.
    g.setColour (col (0xff12151cu).withAlpha (a));
    strokeArc (g, c, ra, startAngle, endAngle, 3.8f);
    g.setColour (col (0xff2f3542u).withAlpha (a));
    strokeArc (g, c, ra, startAngle, endAngle, 2.6f);

    if (zero)
    {
        g.setColour (juce::Colours::white.withAlpha (0.34f * a));
        // The zero tick crosses the ring by 2.2 pixels each way. It is drawn before the value arc,
        // which therefore lies over it.
        g.drawLine ({ onCircle (c, ra + 2.2f, theta0), onCircle (c, ra - 2.2f, theta0) }, 1.4f);
    }

    if (std::abs (theta - theta0) > 0.003f)
    {
        const auto from = juce::jmin (theta, theta0);
        const auto to = juce::jmax (theta, theta0);
        g.setColour (fill.withAlpha (0.22f * a));
        // A wide, faint stroke under the narrow one gives the value arc a soft glow.
        strokeArc (g, c, ra, from, to, 5.2f);
        g.setColour (fill.withAlpha (0.96f * a));
        strokeArc (g, c, ra, from, to, 2.8f);
    }

    const auto rk = 0.68f * r;
    g.setColour (juce::Colours::black.withAlpha (0.48f * a));
    // The shadow is one pixel larger than the knob and 1.8 pixels lower, so it shows mainly along
    // the bottom edge. It must precede the knob.
    g.fillEllipse (juce::Rectangle<float> (2.0f * rk + 1.0f, 2.0f * rk + 1.0f).withCentre (c.translated (0.0f, 1.8f)));

    const auto knob = juce::Rectangle<float> (2.0f * rk, 2.0f * rk).withCentre (c);
    g.setGradientFill (juce::ColourGradient (col (over ? 0xff444d5cu : 0xff333a47u).withMultipliedAlpha (a), 0.0f, knob.getY(),
                                             col (0xff191d25u).withMultipliedAlpha (a), 0.0f, knob.getBottom(), false));
    g.fillEllipse (knob);

    // Taking 0.16 of the radius off each side leaves a cap of 0.84 rk. The pointer ends at 0.8 rk
    // and so stays on the cap.
    const auto cap = knob.reduced (0.16f * rk);
    g.setGradientFill (juce::ColourGradient (col (0xff262c37u).withMultipliedAlpha (a), 0.0f, cap.getY(),
                                             col (0xff1d222bu).withMultipliedAlpha (a), 0.0f, cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::white.withAlpha (0.14f * a));
    g.drawEllipse (insetClamped (knob, 0.5f), 1.0f);
    g.setColour (col (0xfff6f4f0u).withAlpha (0.96f * a));
    g.drawLine ({ onCircle (c, 0.28f * rk, theta), onCircle (c, 0.8f * rk, theta) }, 2.1f);
}

// The base class builds the label and this only restyles it. The slider that asked for the label
// takes ownership, so it must not be kept or deleted here.
juce::Label* RoroVazuRozUder::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    // The ID is read when the box is built. Setting it later has no effect on the font until the
    // slider builds its box again.
    if (slider.getComponentID() == "masterFader")
    {
        label->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::bold));
        // The order is top, left, bottom, right, so only the sides keep 2 pixels of padding.
        label->setBorderSize ({ 0, 2, 0, 2 });
    }

    return label;
}
