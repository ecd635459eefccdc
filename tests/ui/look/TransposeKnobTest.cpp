// The transpose knob: which LEDs light for a value, the display's text and colours, the size classes, and the
// desktop face's value text and alpha.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/TransposeKnobLookAndFeel.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

namespace
{
    // Angles run clockwise from twelve o'clock, so the sweep goes from 225° at the lower left
    // through the top (2π) to 135° at the lower right, 270° in all.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

    // Paints one knob by calling the look directly instead of setting it on the slider. The family
    // is given only to the host, so the knob has to be its child before painting. The knob is
    // declared after the host and is therefore destroyed first, leaving its parent while that
    // still exists.
    struct KnobRig
    {
        TransposeKnobLookAndFeel look;
        FamilyHost host;
        juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

        KnobRig (Family f, int size, double value) : host (f)
        {
            host.setSize (300, 300);
            host.addAndMakeVisible (knob);
            // An interval of 0 leaves values unsnapped. The range must come before setValue,
            // because a slider's default range of 0 to 10 would clamp negative values to 0.
            knob.setRange (-24.0, 24.0, 0.0);
            knob.setRotaryParameters (startAngle, endAngle, true);
            knob.setValue (value, juce::dontSendNotification);
            knob.setSize (size, size);
        }

        juce::Image paint()
        {
            return paintInto (knob.getWidth(), knob.getHeight(), [&] (juce::Graphics& g)
            {
                // The position is the share of the full -24..24 range: a value of 3 gives (3 + 24)
                // / 48 = 0.5625.
                look.drawRotarySlider (g, 0, 0, knob.getWidth(), knob.getHeight(),
                                       (float) knob.valueToProportionOfLength (knob.getValue()), startAngle, endAngle, knob);
            });
        }
    };

    // True as soon as one pixel is close enough to the colour, so it shows that a colour is
    // present, not how much of it there is or where.
    bool hasColour (const juce::Image& image, juce::Colour colour, int tolerance = 3, juce::Rectangle<int> area = {})
    {
        // An empty area, the default, stands for the whole image.
        if (area.isEmpty())
            area = image.getBounds();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                // Unpremultiplied: a lit LED over its own glow keeps its colour at less than full alpha.
                if (p.getAlpha() >= 150 && distance (p, colour) <= tolerance)
                    return true;
            }

        return false;
    }
}

TEST (TransposeKnob, LitLedsForAValue)
{
    struct Case
    {
        int value;
        int from, to; // the lit range
    };

    // LED 0 is lit in every case, and the lit run grows from it towards the value. Beyond ±12 the
    // run stops at the last LED: -20 lights -12..0 and 30 lights 0..12.
    for (auto c : { Case { 0, 0, 0 }, Case { 3, 0, 3 }, Case { -5, -5, 0 }, Case { 12, 0, 12 }, Case { -20, -12, 0 }, Case { 30, 0, 12 } })
        for (int i = -12; i <= 12; ++i)
            EXPECT_EQ (TransposeKnobLookAndFeel::ledLit (i, c.value), i >= c.from && i <= c.to) << "value " << c.value << " led " << i;
}

TEST (TransposeKnob, ValuesRoundHalvesAwayFromZero)
{
    juce::Slider s;
    s.setRange (-24.0, 24.0, 0.0);
    // The halves tell the rounding rules apart: floor (v + 0.5) would turn -2.5 into -2, and
    // rounding halves to even would turn 0.5 into 0.
    const std::pair<double, int> cases[] = { { 0.5, 1 }, { -0.5, -1 }, { 2.49, 2 }, { -2.5, -3 }, { 0.0, 0 } };

    for (auto [value, expected] : cases)
    {
        s.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (TransposeKnobLookAndFeel::semitones (s), expected) << value;
    }

    EXPECT_EQ (TransposeKnobLookAndFeel::valueText (3), "+3");
    EXPECT_EQ (TransposeKnobLookAndFeel::valueText (0), "0");
    EXPECT_EQ (TransposeKnobLookAndFeel::valueText (-7), "-7");
}

TEST (TransposeKnob, HardwareFaceLedsAndDisplay)
{
    EXPECT_EQ (TransposeKnobLookAndFeel::ledColour (0).getARGB(), 0xffffb648u);
    EXPECT_EQ (TransposeKnobLookAndFeel::ledColour (7).getARGB(), 0xffffcf40u);
    EXPECT_EQ (TransposeKnobLookAndFeel::ledColour (-1).getARGB(), 0xffff8c00u);

    struct Case
    {
        double value;
        juce::uint32 number;
    };

    for (auto c : { Case { 0.0, 0xffffe066u }, Case { -5.0, 0xffff9e40u }, Case { 4.0, 0xffffcf40u }, Case { -20.0, 0xffff9e40u } })
    {
        KnobRig rig (Family::classic, 97, c.value);
        const auto image = rig.paint();
        // The cast loses nothing, as the cases hold whole numbers only.
        const auto v = (int) c.value;
        EXPECT_EQ (TransposeKnobLookAndFeel::displayColour (v).getARGB(), c.number);

        // Each LED's centre is bright when lit (its white highlight) and dark when not.
        const juce::Point<float> centre (48.5f, 48.5f);
        // The 97 box less 1.5 on each side leaves a radius of 47, so the LEDs' centres lie about
        // 41.4 from the middle.
        const auto ring = 0.88f * 47.0f;

        for (int i = -12; i <= 12; ++i)
        {
            // The 25 LEDs divide the sweep into 24 steps of 11.25°. LED -12 sits at the start
            // angle and LED 0 at the top, where the sampled pixel is (48, 7).
            const auto angle = startAngle + (float) (i + 12) / 24.0f * (endAngle - startAngle);
            const auto at = centre.getPointOnCircumference (ring, angle);
            const auto p = image.getPixelAt ((int) at.x, (int) at.y);
            EXPECT_EQ (p.getBrightness() > 0.5f, TransposeKnobLookAndFeel::ledLit (i, v)) << c.value << " led " << i << " " << hex (p);
        }

        // The display, centred: its number in its colour, clamped to -12..12.
        EXPECT_TRUE (hasColour (image, juce::Colour (c.number), 3, { 18, 32, 61, 33 })) << c.value;
    }
}

TEST (TransposeKnob, SizeClassesAndTheUnit)
{
    // These two radii only bracket the limit between the classes; it may lie anywhere above 18.5
    // and up to 22.
    EXPECT_FALSE (TransposeKnobLookAndFeel::isLarge (18.5f));
    EXPECT_TRUE (TransposeKnobLookAndFeel::isLarge (22.0f));

    // With the "st" unit the number moves into the left 70 % of the display; without it, it stays centred.
    const auto numberCentre = [] (int size)
    {
        KnobRig rig (Family::classic, size, 1.0);
        const auto image = paintInto (size, size, [&] (juce::Graphics& g)
        {
            // The display is drawn without the rest of the knob, since lit LEDs on the positive
            // side share the number's colour and would widen its bounds. The radius passed is 47
            // for the 97 box and 17 for the 37 box, one in each size class.
            TransposeKnobLookAndFeel::drawDisplay (g, { 1.5f, 1.5f, (float) size - 3.0f, (float) size - 3.0f }, rig.knob,
                                                   (float) (size - 3) / 2.0f);
        });
        const auto number = boundsWhere (image, [] (juce::Colour p) { return p.getAlpha() == 255 && distance (p, juce::Colour (0xffffcf40u)) < 6; });
        // The unit is looked for only to the right of the number, as a strong colour low in blue
        // that is clearly not the number's own.
        const auto unit = boundsWhere (image, [] (juce::Colour p)
        {
            return p.getAlpha() == 255 && p.getRed() > 100 && distance (p, juce::Colour (0xffffcf40u)) > 60 && p.getBlue() < 60;
        }, { number.getRight() + 1, 0, size, size });
        return std::pair { (float) number.getCentreX(), ! unit.isEmpty() };
    };

    // 97 box: display 61.1 wide from 17.95; the number's area is its left 70 %.
    auto [large, largeUnit] = numberCentre (97);
    // This comes to about 39.3, while a centred number would be at 48.5, so the tolerance of 2
    // cannot confuse the two layouts.
    EXPECT_NEAR (large, 17.95f + 0.35f * 61.1f, 2.0f);
    EXPECT_TRUE (largeUnit);

    // 37 box (r = 18.5): small class, no unit.
    auto [small, smallUnit] = numberCentre (37);
    EXPECT_NEAR (small, 18.5f, 1.5f);
    EXPECT_FALSE (smallUnit);

    // Below 12 × 9 the display draws nothing.
    KnobRig tiny (Family::classic, 12, 1.0);
    const auto image = paintInto (12, 12, [&] (juce::Graphics& g) { TransposeKnobLookAndFeel::drawDisplay (g, { 0.0f, 0.0f, 12.0f, 12.0f }, tiny.knob, 4.0f); });
    EXPECT_EQ (inkCount (image), 0);
}

TEST (TransposeKnob, DesktopFace)
{
    // Value 0: no value arc, the number in off-white.
    {
        KnobRig rig (Family::shell, 97, 0.0);
        const auto image = rig.paint();
        // The wide tolerance makes the check for absence stricter: even a shade near the arc's red
        // fails it.
        EXPECT_FALSE (hasColour (image, juce::Colour (0xffff5a6eu), 20));
        EXPECT_TRUE (hasColour (image, juce::Colour (0xfff4f1edu), 3));
    }

    // Value 3 on a 97 box (r = 48.5): red arc and "+3" in a 26-high font.
    {
        KnobRig rig (Family::shell, 100, 3.0);
        const auto image = rig.paint();
        EXPECT_TRUE (hasColour (image, juce::Colour (0xffff5a6eu), 3));

        // The value arc has the same red as the text, so the search keeps to the middle 60 × 60
        // pixels, away from the rim.
        const auto text = boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() == 255 && distance (c, juce::Colour (0xffff5a6eu)) < 10; },
                                       { 20, 20, 60, 60 });
        // The expected size is measured from the same text drawn here, not written as numbers, so
        // it follows the font found on the machine. Only width and height are compared, so the
        // different position and image size don't matter.
        const auto reference = paintInto (200, 100, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (26.0f, juce::Font::bold));
            g.drawText ("+3", juce::Rectangle<int> (0, 0, 200, 100), juce::Justification::centred, false);
        });
        const auto expected = boundsWhere (reference, [] (juce::Colour c) { return c.getAlpha() == 255; });
        EXPECT_NEAR (text.getHeight(), expected.getHeight(), 1);
        EXPECT_NEAR (text.getWidth(), expected.getWidth(), 1);
    }

    // Disabled: the arcs at 0.38, the body at full alpha.
    {
        // Builds a new knob for each state and returns the track's alpha, checking on the way that
        // the body's colour is exactly the same whether enabled or not.
        const auto ringAlpha = [] (bool enabled)
        {
            KnobRig rig (Family::shell, 100, 3.0);
            rig.knob.setEnabled (enabled);
            const auto image = rig.paint();
            EXPECT_EQ (image.getPixelAt (50, 30).getARGB(), 0xff303741u) << "body, above the text";
            // A point of the track alone, just after its start.
            const auto at = juce::Point<float> (50.0f, 50.0f).getPointOnCircumference (0.92f * 48.5f, startAngle + 0.2f);
            return (int) image.getPixelAt ((int) at.x, (int) at.y).getAlpha();
        };

        const auto enabled = ringAlpha (true);
        // Without this lower bound a track that was not drawn at all would pass the next check, as
        // 0 is 0.38 of 0.
        EXPECT_GT (enabled, 120);
        EXPECT_NEAR (ringAlpha (false), 0.38f * (float) enabled, 4.0f);
    }
}
