/*
 * Paints a transpose slider in one of two faces, working out what it shows from the slider and
 * angles passed in and keeping nothing between calls. drawRotarySlider lets drawKnob paint and
 * then adds the focus mark where the face has none of its own. drawKnob draws either the flat
 * desktop-shell face with its number, or the hardware face with a ring of LEDs, a body and a
 * pointer, and leaves that face's number to drawDisplay. Parts are painted from back to front, so
 * a change of order hides some of them.
 */
#include "ui/look/TransposeKnobLookAndFeel.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    struct SizeClass
    {
        // ring and body are fractions of the knob's radius, and pointerStart is a fraction of the
        // body's radius. The others are fixed widths or diameters that do not grow with the knob
        // inside a class.
        float ring, track, sheen, bigLed, led, centreLed, body, pointerStart, pointerShadow, pointer;
    };

    constexpr SizeClass small { 0.84f, 4.2f, 5.0f, 3.2f, 2.5f, 3.8f, 0.74f, 0.30f, 4.0f, 2.4f };
    constexpr SizeClass large { 0.88f, 5.5f, 6.5f, 4.0f, 3.2f, 4.8f, 0.68f, 0.62f, 4.6f, 2.6f };

    void strokeKnobArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to,
                    const juce::PathStrokeType& stroke)
    {
        juce::Path arc;
        // Angles run clockwise in radians from twelve o'clock, as the slider's own start and end
        // angles do.
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, stroke);
    }

    juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
    {
        return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
    }
}

int TransposeKnobLookAndFeel::semitones (const juce::Slider& slider)
{
    // Rounds to the nearest step instead of cutting off, so 2.9999 counts as 3; halves go away
    // from zero, so -2.5 gives -3.
    return (int) std::lround (slider.getValue());
}

// Lights the run from the centre to the value, both ends included: 5 lights 0 to 5, and -3 lights
// -3 to 0. Zero lights the centre alone, and values past 12 light no more than 12 does.
bool TransposeKnobLookAndFeel::ledLit (int i, int v)
{
    const auto vc = juce::jlimit (-12, 12, v);

    if (v == 0)
        return i == 0;

    return v > 0 ? (i >= 0 && i <= vc) : (i >= vc && i <= 0);
}

juce::Colour TransposeKnobLookAndFeel::ledColour (int i)
{
    return col (i == 0 ? 0xffffb648u : i > 0 ? 0xffffcf40u : 0xffff8c00u);
}

juce::Colour TransposeKnobLookAndFeel::displayColour (int v)
{
    return col (v == 0 ? 0xffffe066u : v < 0 ? 0xffff9e40u : 0xffffcf40u);
}

juce::String TransposeKnobLookAndFeel::valueText (int v)
{
    // Zero carries no sign and a negative number brings its own. The value is not limited here,
    // unlike in drawDisplay.
    return v > 0 ? "+" + juce::String (v) : juce::String (v);
}

void TransposeKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    drawKnob (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);

    // The desktop-shell face rings its body while it holds the keys; the hardware face shows no focus.
    if (! usesDesktopShell (slider))
        drawSliderFocusMark (g, slider);
}

void TransposeKnobLookAndFeel::drawKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    // The sizes are held at zero or more, so a tiny slider gives an empty box instead of a
    // negative radius.
    const juce::Rectangle<float> box ((float) x + 1.5f, (float) y + 1.5f, juce::jmax ((float) width - 3.0f, 0.0f),
                                      juce::jmax ((float) height - 3.0f, 0.0f));
    const auto r = juce::jmin (box.getWidth(), box.getHeight()) / 2.0f;
    const auto c = box.getCentre();
    const auto v = semitones (slider);
    // The pointer follows the slider's exact position while the LEDs follow the rounded value, so
    // between two steps the pointer can stand between two LEDs.
    const auto thetaV = startAngle + sliderPos * (endAngle - startAngle);

    if (usesDesktopShell (slider))
    {
        if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
            return;

        // Fades the ring, the marks and the number of a disabled slider; the body's fill keeps its
        // full strength.
        const auto a = slider.isEnabled() ? 1.0f : 0.38f;
        const auto valueColour = v != 0 ? Palette::lightAccent : col (0xfff4f1edu);
        // The angle of value 0, taken from the slider's own range, so the arc starts at zero even
        // when zero is not in the middle of the sweep.
        const auto theta0 = startAngle + (float) proportionOfValue (slider, 0.0) * (endAngle - startAngle);

        if (r >= 6.0f)
        {
            const auto R = 0.92f * r;
            g.setColour (col (0xff4b515cu).withMultipliedAlpha (a));
            strokeKnobArc (g, c, R, startAngle, endAngle, roundStroke (1.6f));

            if (v != 0)
            {
                g.setColour (valueColour.withMultipliedAlpha (a));
                // For a negative value thetaV lies before theta0, so the two are put in order and
                // the arc is drawn in the same direction on either side.
                strokeKnobArc (g, c, R, juce::jmin (theta0, thetaV), juce::jmax (theta0, thetaV), roundStroke (1.6f));
            }

            g.setColour (col (0xffd5d9dfu).withMultipliedAlpha (a));
            g.fillEllipse (circle (onCircle (c, R, theta0), 2.0f));
        }

        // The body's radius is 0.77 r, inside the ring at 0.92 r: with r = 30 that is 23.1 against
        // 27.6.
        const auto body = circle (c, 1.54f * r);
        g.setColour (col (slider.isMouseOverOrDragging() ? 0xff3c444fu : 0xff303741u));
        g.fillEllipse (body);

        // The argument false leaves out focus held by a child component, so the rim shows only
        // while the slider itself has the keys.
        if (slider.hasKeyboardFocus (false))
        {
            g.setColour (Palette::lightAccent.withMultipliedAlpha (a));
            g.drawEllipse (insetClamped (body, 0.5f), 1.0f);
        }

        g.setColour (valueColour.withMultipliedAlpha (a));
        g.setFont (juce::Font (juce::jlimit (12.0f, 26.0f, 0.64f * r), juce::Font::bold));
        g.drawFittedText (valueText (v), body.reduced (2.0f).toNearestInt(), juce::Justification::centred, 1, 0.85f);
        return;
    }

    if (r < 6.0f)
    {
        drawDisplay (g, box, slider, r);
        return;
    }

    const auto& size = isLarge (r) ? large : small;
    const auto R = size.ring * r;

    g.setColour (col (0xff0e1014u));
    strokeKnobArc (g, c, R, startAngle, endAngle, roundStroke (size.track));
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    // Slightly wider than the track and almost clear, so it also lightens a thin rim on both sides
    // of it.
    strokeKnobArc (g, c, R, startAngle, endAngle, roundStroke (size.sheen));

    for (int i = -12; i <= 12; ++i)
    {
        // Spreads 25 LEDs evenly: -12 sits at startAngle, 0 halfway and 12 at endAngle. They line
        // up with the pointer when the slider runs evenly from -12 to 12.
        const auto angle = startAngle + (float) (i + 12) / 24.0f * (endAngle - startAngle);
        const auto centre = onCircle (c, R, angle);
        const auto d = i == 0 ? size.centreLed : (std::abs (i) == 6 || std::abs (i) == 12) ? size.bigLed : size.led;

        if (ledLit (i, v))
        {
            // Three discs from back to front: a glow, the LED and a bright core. A large centre
            // LED of 4.8 gets a glow of 8.64 and a core of about 2.1.
            const auto lit = ledColour (i);
            g.setColour (lit.withAlpha (0.36f));
            g.fillEllipse (circle (centre, 1.8f * d));
            g.setColour (lit);
            g.fillEllipse (circle (centre, d));
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.fillEllipse (circle (centre, 0.44f * d));
        }
        else
        {
            g.setColour (col (0xff14161cu));
            g.fillEllipse (circle (centre, d));
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.drawEllipse (circle (centre, d), 0.5f);
        }
    }

    const auto Rb = size.body * r;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (circle (c.translated (0.0f, 2.0f), 2.0f * 1.04f * Rb));

    const auto bodyCircle = circle (c, 2.0f * Rb);
    g.setGradientFill (juce::ColourGradient (col (0xff474c57u), c.x - 0.45f * Rb, c.y - 0.75f * Rb, col (0xff13161bu),
                                             c.x + 0.42f * Rb, c.y + 0.85f * Rb, true));
    g.fillEllipse (bodyCircle);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawEllipse (bodyCircle, 1.4f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    // Runs along the body's left side up towards the top, the side on which the gradient is
    // lightest.
    strokeKnobArc (g, c, Rb - 1.2f, -2.3f, -0.6f, juce::PathStrokeType (1.7f));

    // Drawn before the display, which covers the pointer where they meet. In the large class it
    // starts 0.42 r from the centre, just beyond the display's half height of at most 0.36 r.
    const auto p0 = onCircle (c, size.pointerStart * Rb, thetaV);
    const auto p1 = onCircle (c, 0.94f * Rb, thetaV);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawLine ({ p0, p1 }, size.pointerShadow);
    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.drawLine ({ p0, p1 }, size.pointer);

    drawDisplay (g, box, slider, r);
}

void TransposeKnobLookAndFeel::drawDisplay (juce::Graphics& g, juce::Rectangle<float> area, juce::Slider& slider,
                                            float knobRadius)
{
    const auto r = knobRadius;
    const auto v = semitones (slider);
    // The second limit keeps the display inside narrow areas. In a square box of 60, r is 30, so
    // the width is 37.2 and the height 21.6.
    const auto dw = juce::jmin (1.3f * r, 0.62f * area.getWidth());
    const auto dh = juce::jmin (0.72f * r, 0.42f * area.getHeight());

    // Too small for readable digits, so nothing is drawn. The height limit sets in for radii below
    // about 12.5, since 0.72 * 12.5 = 9.
    if (dw < 12.0f || dh < 9.0f)
        return;

    const auto display = juce::Rectangle<float> (dw, dh).withCentre (area.getCentre());
    const auto corner = juce::jmin (0.28f * dh, 4.0f);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (display.expanded (1.4f), corner + 1.0f);
    g.setColour (col (0xff0a0906u));
    g.fillRoundedRectangle (display, corner);
    g.setColour (juce::Colours::black.withAlpha (0.9f));
    g.drawRoundedRectangle (display, corner, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), 0.0f, display.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, display.getCentreY(), false));
    g.fillRoundedRectangle (display.withHeight (0.55f * dh), corner);

    // The number stops at 12 either way, as the LEDs do: 15 shows +12.
    const auto number = juce::jlimit (-12, 12, v);
    const auto text = v > 0 ? "+" + juce::String (number) : juce::String (number);
    const auto fh = juce::jlimit (9.0f, 26.0f, 0.74f * dh);
    auto numberArea = display;

    if (r >= 22.0f && dw > 40.0f)
    {
        g.setColour (col (0xffffb648u).withAlpha (0.55f));
        g.setFont (stageLabel (juce::jmax (0.42f * fh, 7.0f)));
        g.drawText ("st", juce::Rectangle<float> (display.getRight() - 0.3f * dw - 2.0f, display.getY() + 0.5f, 0.3f * dw, dh),
                    juce::Justification::centredLeft, false);
        // The unit takes the right 30 percent, so the number is centred in what is left: a display
        // 50 wide leaves it 35.
        numberArea = display.withWidth (dw - 0.3f * dw);
    }

    const auto colour = displayColour (v);
    g.setFont (juce::Font (fh, juce::Font::bold));
    g.setColour (colour.withAlpha (0.32f));
    // A dim copy 0.6 lower acts as a glow; it must come first so that the sharp digits lie on top.
    g.drawText (text, numberArea.translated (0.0f, 0.6f), juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (text, numberArea, juce::Justification::centred, false);
}
