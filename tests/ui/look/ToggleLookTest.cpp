// Toggle switches, tick boxes and the logo mark: track sizes by width and family, the push-button toggle, the
// colours of tick boxes by family and state, and the mark's emblem size.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

namespace
{
    struct ToggleRig
    {
        RoroVazuRozUder look;
        FamilyHost host;
        juce::ToggleButton toggle { "Metronomo" };

        ToggleRig (Family f, int w, int h) : host (f)
        {
            host.setSize (400, 200);
            host.addAndMakeVisible (toggle);
            toggle.setSize (w, h);
        }

        /** Drawn 20 px down into a taller image, so a track taller than the toggle is seen whole. */
        juce::Image paint (bool highlighted = false)
        {
            return paintInto (toggle.getWidth(), toggle.getHeight() + 40, [&] (juce::Graphics& g)
            {
                g.setOrigin (0, 20);
                look.drawToggleButton (g, toggle, highlighted, false);
            });
        }
    };
}

TEST (DefaultLookToggles, SwitchTrackSizes)
{
    struct Case
    {
        const char* name;
        Family family;
        int w, h;
        bool on;
        juce::Colour track;
        float trackH, ratio;
    };

    const Case cases[] = {
        { "desktop compact (120 wide)", Family::controls, 120, 30, false, juce::Colour (0xff383847u), 16.0f, 1.78f },
        { "desktop wide (126 wide)", Family::controls, 126, 30, false, juce::Colour (0xff383847u), 18.0f, 1.85f },
        { "desktop wide, on", Family::controls, 200, 20, true, juce::Colour (0xffa43d53u), 18.0f, 1.85f },
        { "desktop on a 10-high toggle", Family::controls, 200, 10, false, juce::Colour (0xff383847u), 13.0f, 1.85f },
        { "classic on a 10-high toggle", Family::classic, 200, 10, false, juce::Colour (0xff1d1d25u), 14.0f, 1.86f },
        { "classic tall", Family::classic, 200, 40, false, juce::Colour (0xff1d1d25u), 20.0f, 1.86f },
    };

    for (auto& c : cases)
    {
        ToggleRig rig (c.family, c.w, c.h);
        rig.toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = rig.paint();
        // The classic track has a 1-px outline of its own colour on its edge.
        const auto outline = c.family == Family::classic ? juce::Colour (0xff3a3a49u) : c.track;
        const auto track = boundsWhere (image, [&] (juce::Colour p)
                                        { return p.getAlpha() > 120 && (distance (p, c.track) < 30 || distance (p, outline) < 30); },
                                        { 0, 0, juce::roundToInt (c.trackH * c.ratio) + 4, image.getHeight() });
        EXPECT_NEAR (track.getHeight(), c.trackH, 1.5) << c.name << " " << track.toString();
        EXPECT_NEAR (track.getWidth(), c.trackH * c.ratio, 2.0) << c.name << " " << track.toString();
        EXPECT_NEAR (track.getCentreY(), 20 + c.h / 2, 1) << c.name;
    }
}

TEST (DefaultLookToggles, ToggleAsPushButtonOnlyWithDesktopControls)
{
    for (auto family : { Family::controls, Family::classic })
    {
        ToggleRig rig (family, 160, 30);
        rig.toggle.getProperties().set ("solmeaToggleAsButton", true);
        rig.toggle.setToggleState (true, juce::dontSendNotification);
        const auto image = rig.paint();
        // As a button: the dark red body fills the middle; as the classic switch: a red gradient track at the left.
        const auto middle = image.getPixelAt (80, 20 + 4);
        EXPECT_EQ (near (middle, juce::Colour (0xff2a1219u), 6), family == Family::controls) << familyName (family) << " " << hex (middle);
        const auto track = image.getPixelAt (8, 20 + 15);
        EXPECT_EQ (distance (track, juce::Colour (0xffa51a31u)) < 60, family == Family::classic) << familyName (family) << " " << hex (track);
    }
}

TEST (DefaultLookTickBoxes, ColoursByFamilyAndState)
{
    struct Case
    {
        const char* name;
        Family family;
        bool ticked, enabled, highlighted;
        juce::Colour fill;
        int fillAlpha;
        juce::Colour tick; // transparent: no tick expected
    };

    const auto red85 = juce::Colour (0xffd92b40u);
    const Case cases[] = {
        { "desktop empty", Family::controls, false, true, false, juce::Colour (0xff1c1c24u), 255, {} },
        { "desktop hovered", Family::controls, false, true, true, juce::Colour (0xff23232cu), 255, {} },
        { "desktop ticked", Family::controls, true, true, false, juce::Colour (0xff8f3446u), 255, juce::Colour (0xfff5f3f4u) },
        { "desktop ticked, disabled", Family::controls, true, false, false, juce::Colour (0xff8f3446u), 107, juce::Colour (0xfff5f3f4u) },
        { "classic empty", Family::classic, false, true, false, juce::Colour (0xff1c1c24u), 255, {} },
        { "classic ticked", Family::classic, true, true, false, red85, 217, juce::Colour (0xfff5f3f4u) },
        { "classic ticked, disabled: grey tick, unfaded fill", Family::classic, true, false, false, red85, 217, juce::Colour (0xff7d7b88u) },
    };

    for (auto& c : cases)
    {
        RoroVazuRozUder look;
        FamilyHost host (c.family);
        juce::ToggleButton box;
        host.addAndMakeVisible (box);
        box.setSize (40, 40);

        const auto image = paintInto (40, 40, [&] (juce::Graphics& g)
                                      { look.drawTickBox (g, box, 0.0f, 0.0f, 40.0f, 40.0f, c.ticked, c.enabled, c.highlighted, false); });

        // A corner of the box away from the tick stroke.
        const auto fill = image.getPixelAt (8, 30);
        EXPECT_NEAR (fill.getAlpha(), c.fillAlpha, 2) << c.name;
        EXPECT_TRUE (near (fill.withAlpha (1.0f), c.fill, 4)) << c.name << ": " << hex (fill);

        // A pixel on the first stroke of the tick, just before its lowest point.
        const auto tickPixel = image.getPixelAt (16, c.family == Family::classic ? 27 : 26);

        if (c.tick.isTransparent())
        {
            EXPECT_TRUE (near (tickPixel.withAlpha (1.0f), c.fill, 6)) << c.name << ": " << hex (tickPixel);
        }
        else
        {
            const auto other = c.tick == juce::Colour (0xff7d7b88u) ? juce::Colour (0xfff5f3f4u) : juce::Colour (0xff7d7b88u);
            EXPECT_LT (distance (tickPixel, c.tick), distance (tickPixel, c.fill)) << c.name << ": " << hex (tickPixel);
            if (c.family == Family::classic)
            {
                EXPECT_LT (distance (tickPixel, c.tick), distance (tickPixel, other)) << c.name << ": " << hex (tickPixel);
            }
        }
    }
}

TEST (DefaultLookMark, EmblemIsCentredAtItsSize)
{
    // 200 × 100: S = 100, E = 93, centred: x 53.5..146.5, y 3.5..96.5; the outer rim (2.5 wide) straddles the edge.
    const auto image = paintInto (200, 100, [] (juce::Graphics& g) { RoroVazuRozUder::drawBelvarionMark (g, { 0.0f, 0.0f, 200.0f, 100.0f }); });
    const auto ink = boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 128; });
    EXPECT_NEAR (ink.getX(), 52, 1.5) << ink.toString();
    EXPECT_NEAR (ink.getRight(), 148, 1.5) << ink.toString();
    EXPECT_NEAR (ink.getY(), 2, 1.5) << ink.toString();
    EXPECT_TRUE (near (image.getPixelAt (59, 50), juce::Colour (0xff790018u), 4)) << "the body just inside the rims";

    // The cross and the chapel are drawn on it in white and off-white.
    EXPECT_TRUE (near (image.getPixelAt (100, 3 + juce::roundToInt (0.15f * 93.0f)), juce::Colours::white, 6));
    EXPECT_EQ (inkCount (paintInto (50, 50, [] (juce::Graphics& g) { RoroVazuRozUder::drawBelvarionMark (g, { 10.0f, 10.0f, 0.0f, 30.0f }); })), 0);
}
