// Faders, knobs and slider text boxes of the default look: which fader drawing a slider gets (told by its thumb's
// size and colours), the zero marks, the classic fill at the minimum, the knobs' scale dots and value arcs, and the
// master fader's text box.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

namespace
{
    struct SliderRig
    {
        RoroVazuRozUder look;
        FamilyHost host;
        juce::Slider slider;

        SliderRig (Family f, const juce::String& id, juce::Slider::SliderStyle style, int w, int h, double min = 0.0,
                   double max = 1.0)
            : host (f)
        {
            host.setSize (600, 600);
            host.addAndMakeVisible (slider);
            slider.setLookAndFeel (&look);
            slider.setComponentID (id);
            slider.setSliderStyle (style);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setRange (min, max);
            slider.setSize (w, h);
        }

        ~SliderRig() { slider.setLookAndFeel (nullptr); }

        /** The slider painted the way the framework paints it. */
        juce::Image paint()
        {
            return paintInto (slider.getWidth(), slider.getHeight(), [this] (juce::Graphics& g) { slider.paintEntireComponent (g, true); });
        }
    };

    /** The light grey of the hardware-style thumbs. */
    bool thumbGrey (juce::Colour c)
    {
        return c.getAlpha() > 200 && c.getRed() > 140 && std::abs ((int) c.getRed() - (int) c.getBlue()) < 40 && c.getSaturation() < 0.25f;
    }
}

TEST (DefaultLookFaders, TheFaderDrawingFollowsFamilyIdAndStyle)
{
    struct Case
    {
        const char* name;
        Family family;
        const char* id;
        juce::Slider::SliderStyle style;
        int thumbW, thumbH; // 0 × 0: no hardware thumb at all (the framework's drawing)
    };

    const Case cases[] = {
        { "shell channel fader", Family::shell, "channelFader", juce::Slider::LinearVertical, 32, 21 },
        { "shell master fader", Family::shell, "masterFader", juce::Slider::LinearVertical, 42, 21 },
        { "classic channel fader", Family::classic, "channelFader", juce::Slider::LinearVertical, 34, 24 },
        { "classic master fader, vertical", Family::classic, "masterFader", juce::Slider::LinearVertical, 46, 20 },
        { "any vertical slider outside the shell", Family::controls, "volume", juce::Slider::LinearVertical, 42, 24 },
        { "shell vertical slider without a fader id", Family::shell, "volume", juce::Slider::LinearVertical, 42, 24 },
        { "horizontal channel fader outside the shell", Family::controls, "channelFader", juce::Slider::LinearHorizontal, 0, 0 },
    };

    for (auto& c : cases)
    {
        SliderRig rig (c.family, c.id, c.style, 80, 200);
        rig.slider.setValue (0.5);
        const auto image = rig.paint();
        const auto thumb = boundsWhere (image, thumbGrey);

        if (c.thumbW == 0)
        {
            EXPECT_TRUE (thumb.isEmpty()) << c.name << ": " << thumb.toString();
            // The framework's own drawing: its round thumb in the look's thumb colour.
            EXPECT_GT (shareNear (image, image.getBounds(), juce::Colour (0xffff5a6eu), 20), 0.001f) << c.name;
            continue;
        }

        EXPECT_NEAR (thumb.getWidth(), c.thumbW, 2) << c.name << ": " << thumb.toString();
        EXPECT_NEAR (thumb.getHeight(), c.thumbH, 2) << c.name << ": " << thumb.toString();
        EXPECT_NEAR (thumb.getCentreX(), 40, 1) << c.name;
    }
}

TEST (DefaultLookFaders, ZeroMarksOnlyForBipolarRanges)
{
    // Shell fader: ticks 2.5..6 px beside the slot at the value 0.
    for (auto [min, max, marked] : { std::tuple { -12.0, 12.0, true }, std::tuple { 0.0, 1.0, false } })
    {
        SliderRig rig (Family::shell, "channelFader", juce::Slider::LinearVertical, 80, 200, min, max);
        rig.slider.setValue (max);
        const auto image = rig.paint();
        const auto z = juce::roundToInt (rig.slider.getPositionOfValue (0.0));
        // The slot is 6 wide centred at 40: ticks from x = 31 to 34.5 left of it.
        const auto tick = image.getPixelAt (33, marked ? z : 100);
        EXPECT_EQ (tick.getAlpha() > 40, marked) << min << ".." << max << " " << hex (tick);
    }

    // Classic master fader (horizontal): bars above and below the slot when 0 lies well inside.
    for (auto [min, max, marked] : { std::tuple { -60.0, 6.0, true }, std::tuple { 0.0, 1.0, false } })
    {
        SliderRig rig (Family::classic, "masterFader", juce::Slider::LinearHorizontal, 300, 40, min, max);
        rig.slider.setValue (min);
        const auto image = rig.paint();
        const auto z = juce::roundToInt (rig.slider.getPositionOfValue (0.0));
        // The slot is 12 high centred at 20 (top 14, its shadow from 12.5): the upper bar spans 9..13.
        const auto above = image.getPixelAt (marked ? z : 150, 10);
        EXPECT_EQ (above.getAlpha() > 40, marked) << min << ".." << max << " " << hex (above);
    }
}

TEST (DefaultLookFaders, ClassicFillStartsBelowTheThumb)
{
    SliderRig rig (Family::classic, "channelFader", juce::Slider::LinearVertical, 80, 200);
    const auto red = [] (juce::Colour c) { return c.getAlpha() > 200 && distance (c, juce::Colour (0xffd92b40u)) < 20; };

    rig.slider.setValue (0.0);
    EXPECT_TRUE (boundsWhere (rig.paint(), red).isEmpty()) << "at the minimum nothing is filled";

    rig.slider.setValue (0.5);
    const auto fill = boundsWhere (rig.paint(), red);
    ASSERT_FALSE (fill.isEmpty());
    EXPECT_NEAR (fill.getWidth(), 7, 1);
    EXPECT_NEAR (fill.getBottom(), rig.slider.getPositionOfValue (0.0), 1) << "down to the slider's minimum";
    // The fill runs up to the value, under the thumb (24 high) and its shadow.
    EXPECT_GT (fill.getY(), rig.slider.getPositionOfValue (0.5));
    EXPECT_LE (fill.getY(), rig.slider.getPositionOfValue (0.5) + 15);

    rig.slider.setEnabled (false);
    EXPECT_TRUE (boundsWhere (rig.paint(), red).isEmpty()) << "disabled: grey";
}

TEST (DefaultLookKnobs, ScaleDotsValueArcsAndPointer)
{
    const auto start = juce::MathConstants<float>::pi * 1.2f;
    const auto end = juce::MathConstants<float>::pi * 2.8f;

    // Classic knobs: seven dots from a radius of 20 (44 across), none at 13 (30 across).
    for (auto [size, dots] : { std::pair { 44, true }, std::pair { 30, false } })
    {
        SliderRig rig (Family::classic, "gain", juce::Slider::RotaryHorizontalVerticalDrag, size, size);
        rig.slider.setRotaryParameters (start, end, true);
        rig.slider.setValue (0.0);
        const auto image = rig.paint();
        const auto r = (float) (size - 4) / 2.0f;
        const juce::Point<float> c ((float) size / 2.0f, (float) size / 2.0f);
        // Outside the knob only the scale dots are whitish (the track is near black).
        int whitish = 0;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto far = c.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) > 0.8f * r;
                whitish += (far && p.getAlpha() > 0 && juce::jmin (p.getRed(), p.getGreen(), p.getBlue()) > 150) ? 1 : 0;
            }

        EXPECT_EQ (whitish >= 7, dots) << size << ": " << whitish;
        EXPECT_EQ (whitish == 0, ! dots) << size << ": " << whitish;
    }

    // A bipolar knob at its centre value draws no value arc; off centre it does.
    for (auto [value, arc] : { std::pair { 0.0, false }, std::pair { 6.0, true } })
    {
        for (auto family : { Family::controls, Family::classic })
        {
            SliderRig rig (family, "pan", juce::Slider::RotaryHorizontalVerticalDrag, 60, 60, -12.0, 12.0);
            rig.slider.setRotaryParameters (start, end, true);
            rig.slider.setValue (value);
            const auto image = rig.paint();
            const auto fill = [] (juce::Colour p) { return p.getAlpha() > 150 && distance (p, juce::Colour (0xffff5a6eu)) < 40; };
            EXPECT_EQ (! boundsWhere (image, fill).isEmpty(), arc) << familyName (family) << " value " << value;
        }
    }

    // Nothing for a knob without area.
    SliderRig tiny (Family::controls, "gain", juce::Slider::RotaryHorizontalVerticalDrag, 4, 30);
    EXPECT_EQ (inkCount (tiny.paint()), 0);
}

TEST (DefaultLookSliders, MasterFaderTextBoxIsMonospacedBold)
{
    RoroVazuRozUder look;
    juce::Slider master, other;
    master.setComponentID ("masterFader");

    std::unique_ptr<juce::Label> box (look.createSliderTextBox (master));
    const auto font = box->getFont();
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_TRUE (font.isBold());
    EXPECT_FLOAT_EQ (font.getHeight(), 12.5f);
    EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0, 2, 0, 2));
    EXPECT_EQ (look.getTypefaceForFont (font)->getName(), "JetBrains Mono");

    std::unique_ptr<juce::Label> plain (look.createSliderTextBox (other));
    EXPECT_NE (plain->getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
}
