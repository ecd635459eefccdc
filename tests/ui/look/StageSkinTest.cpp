// The stage skin: the scale rule and its clamps, the rail's active state, roles that draw nothing, the switch and
// pill, the stage faders' marks and thumb radius, and the wordmark dropping its words.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace belvarion::test::look;

namespace
{
    // A button that carries its role in the solmeaSkin property and is painted by calling the
    // look's methods directly. That way a test passes the highlighted and down states as arguments
    // and needs no mouse or window. No solmeaU is set, and LookAndFeel::metrics answers 1 for such
    // a component.
    struct SkinButton
    {
        juce::TextButton button;

        SkinButton (const juce::String& role, const juce::String& text = {}, int w = 120, int h = 40)
        {
            button.setButtonText (text);
            button.getProperties().set ("solmeaSkin", role);
            button.setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
            button.setSize (w, h);
        }

        // The look is not owned here, so the button lets go of it before it is destroyed.
        ~SkinButton() { button.setLookAndFeel (nullptr); }

        juce::Image paint (bool highlighted = false, bool down = false)
        {
            // Background first, then text: the other order would paint the fill over the label.
            // The colour passed is the one for the off state, also when the button is toggled on.
            return paintInto (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
            {
                auto& look = SolmeaLiveSkin::lookAndFeel();
                look.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
                look.drawButtonText (g, button, highlighted, down);
            });
        }
    };
}

TEST (StageSkinScale, MetricsOfAndTheLooksClamps)
{
    // u is the property set on the component, where a void value stands for no property. The size
    // matters when u is void, zero or negative.
    struct Case
    {
        const char* name;
        int w, h;
        juce::var u;
        float expected;
    };

    // The 0.8 of the third row is 720 / 900. In the narrow row the height of 900 would allow 1.0,
    // but the width gives 704 / 1600 = 0.44. The huge size ends at the upper limit of 1.4, while a
    // positive unit of the component's own, 2.5, passes that limit untouched.
    const Case cases[] = {
        { "empty component", 0, 0, {}, 0.44f },
        { "1600 x 900", 1600, 900, {}, 1.0f },
        { "1280 x 720", 1280, 720, {}, 0.8f },
        { "huge", 3000, 2000, {}, 1.4f },
        { "narrow: width decides", 600, 900, {}, (600.0f + 104.0f) / 1600.0f },
        { "own unit, unclamped", 10, 10, 2.5, 2.5f },
        { "zero own unit: derived", 1600, 900, 0.0, 1.0f },
        { "negative own unit: derived", 1600, 900, -1.0, 1.0f },
    };

    for (auto& c : cases)
    {
        juce::Component comp;
        comp.setSize (c.w, c.h);

        // Setting a void value would not be the same as leaving the property out, so it is
        // skipped. The rows with 0.0 and -1.0 do set it, to show that a unit of zero or less
        // counts as none.
        if (! c.u.isVoid())
            comp.getProperties().set ("solmeaU", c.u);

        EXPECT_FLOAT_EQ (SolmeaLiveSkin::metricsOf (comp).u, c.expected) << c.name;
    }

    // The look reads the same property by another rule: it falls back to 1 instead of deriving a
    // scale from the size, and it holds the value within 0.3..2.0. So 5.0 becomes 2.0 here, where
    // metricsOf would keep it.
    const std::pair<juce::var, float> looks[] = { { {}, 1.0f }, { 0.1, 0.3f }, { 0.3, 0.3f }, { 1.7, 1.7f }, { 5.0, 2.0f } };

    for (auto& [u, expected] : looks)
    {
        juce::Component comp;

        if (! u.isVoid())
            comp.getProperties().set ("solmeaU", u);

        EXPECT_FLOAT_EQ (SolmeaLiveSkin::LookAndFeel::metrics (comp), expected) << u.toString();
    }
}

TEST (StageSkinRail, ActiveState)
{
    struct Case
    {
        const char* name;
        juce::var override, fromToggle, active;
        bool toggled, expected;
    };

    const juce::var none;
    // The order of precedence is override, then toggle, then the plain flag. The toggle state
    // counts for nothing until solmeaActiveFromToggle is set (first row), and once it is, an off
    // toggle wins over a true solmeaActive (fourth row).
    const Case cases[] = {
        { "nothing set", none, none, none, true, false },
        { "fallback flag", none, none, true, false, true },
        { "from toggle, on", none, true, false, true, true },
        { "from toggle, off", none, true, true, false, false },
        { "override false beats the toggle", false, true, true, true, false },
        { "override true", true, none, none, false, true },
    };

    for (auto& c : cases)
    {
        juce::TextButton b;
        b.setToggleState (c.toggled, juce::dontSendNotification);

        // A property whose value is void stays absent, so a row can tell "not set" from "set to
        // false". The first element names std::pair and the braced ones after it take its type.
        for (auto [name, value] : { std::pair { "solmeaActiveOverride", c.override }, { "solmeaActiveFromToggle", c.fromToggle },
                                    { "solmeaActive", c.active } })
            if (! value.isVoid())
                b.getProperties().set (name, value);

        EXPECT_EQ (SolmeaLiveSkin::railIsActive (b), c.expected) << c.name;
    }
}

TEST (StageSkinButtons, RolesAndWhatTheyDraw)
{
    // A role outside the list draws neither background nor text.
    {
        SkinButton b ("ghost", "Texto");
        EXPECT_EQ (inkCount (b.paint (true, true)), 0);
    }

    // A disabled switch draws at 40 %; a disabled mute keeps its full fill.
    {
        SkinButton b ("switch", {}, 80, 32);
        b.button.setToggleState (true, juce::dontSendNotification);
        b.button.setEnabled (false);
        // The pixel lies in the left part of the track, clear of the knob, which is at the right
        // when the switch is on. 40 % of 255 is 102.
        EXPECT_NEAR (b.paint().getPixelAt (6, 16).getAlpha(), 102, 2);
    }
    {
        SkinButton b ("mute", "M", 60, 40);
        b.button.setToggleState (true, juce::dontSendNotification);
        b.button.setEnabled (false);
        // A point near the corner, away from the letter. The exact comparison includes the alpha
        // of ff, so any dimming of the disabled button would fail it.
        const auto p = b.paint().getPixelAt (8, 8);
        EXPECT_EQ (p.getARGB(), 0xfff4b73bu) << hex (p);
    }

    // A switch shows ON or OFF on the side away from the knob, unless told not to.
    {
        SkinButton on ("switch", {}, 100, 32);
        on.button.setToggleState (true, juce::dontSendNotification);
        // The white knob passes this test too, which is why the search stops at x = 60 of 100.
        const auto text = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200; };
        // The knob (white) sits at the right end; the word stands left of it.
        EXPECT_FALSE (boundsWhere (on.paint(), text, { 0, 0, 60, 32 }).isEmpty());

        // With the word gone the same area must come out empty, which shows that the pixels found
        // before were the word and not part of the track.
        on.button.getProperties().set ("solmeaNoLabel", true);
        EXPECT_TRUE (boundsWhere (on.paint(), text, { 0, 0, 60, 32 }).isEmpty());

        SkinButton off ("switch", {}, 100, 32);
        // Accepts a red value of 144 to 182, around 0xa3, so neither a white knob nor a dark track
        // is taken for the word.
        const auto grey = [] (juce::Colour c) { return c.getAlpha() > 200 && std::abs ((int) c.getRed() - 0xa3) < 20 && c.getBlue() > 150; };
        const auto word = boundsWhere (off.paint(), grey, { 40, 0, 60, 32 });
        EXPECT_FALSE (word.isEmpty()) << "OFF stands right, away from the knob at the left";
    }

    // A pill whose text is "+" draws a cross of half-length 4..8, never text.
    for (auto [w, h, arm] : { std::tuple { 40, 40, 7 }, std::tuple { 20, 20, 4 }, std::tuple { 100, 100, 8 } })
    {
        SkinButton b ("pill", "+", w, h);
        const auto image = b.paint();
        const auto bright = [] (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() > 200 && c.getGreen() > 200; };
        // The search stays 2 px inside the button to leave its edge out of the measurement. The
        // cross spans two arms, so the 40 px pill gives about 14 each way.
        const auto cross = boundsWhere (image, bright, { 2, 2, w - 4, h - 4 });
        EXPECT_NEAR (cross.getWidth(), 2 * arm, 2) << w;
        EXPECT_NEAR (cross.getHeight(), 2 * arm, 2) << w;
    }

    // A rail button, active: the dark red inner fill and the indicator bar at the left edge.
    {
        SkinButton b ("rail", "Cenas", 90, 80);
        b.button.setComponentID ("navScenes");
        // The plain flag is enough to make the button active, as neither the override nor the
        // toggle property is set.
        b.button.getProperties().set ("solmeaActive", true);
        const auto image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (20, 8), juce::Colour (0xff2a1219u), 4)) << hex (image.getPixelAt (20, 8));
        EXPECT_TRUE (near (image.getPixelAt (1, 40), juce::Colour (0xffff5a6eu), 4));
    }
}

TEST (StageSkinFaders, MarksGrooveAndThumb)
{
    struct Case
    {
        const char* name;
        const char* role;
        double min, max;
        // In the slider's own unit and from the highest value down, because the runs found from
        // top to bottom are compared with them by index.
        std::vector<double> marks;
    };

    // The gains are 10^(dB / 20): 1.9952623 is +6 dB, 0.5011872 is -6, 0.2511886 is -12 and
    // 0.0630957 is -24. A range that ends at 1.0 has no room for the +6 mark.
    const Case cases[] = {
        { "channel fader in gain 0..2", "channelFader", 0.0, 2.0, { 1.9952623, 1.0, 0.5011872, 0.2511886, 0.0630957 } },
        { "master fader -60..+6 dB", "masterFader", -60.0, 6.0, { 6.0, 0.0, -6.0, -12.0, -24.0 } },
        { "channel fader in gain 0..1: no +6", "channelFader", 0.0, 1.0, { 1.0, 0.5011872, 0.2511886, 0.0630957 } },
    };

    for (auto& c : cases)
    {
        juce::Slider s (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        s.getProperties().set ("solmeaSkin", c.role);
        s.setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
        s.setRange (c.min, c.max);
        s.setSize (120, 400);
        s.setValue (c.min);

        const auto image = paintInto (120, 400, [&] (juce::Graphics& g) { s.paintEntireComponent (g, true); });
        // Marks are drawn across the width (x = 4..116 at u = 1) in faint white: sampled near the right end, clear of
        // the groove and of the cap (which sits at the bottom, at the minimum). Each run of marked rows is one mark.
        std::vector<std::pair<int, int>> runs;

        for (int y = 0; y < 300; ++y)
            if (image.getPixelAt (112, y).getAlpha() > 0)
            {
                // A mark that falls between two pixel rows is blended into both. Adjacent rows
                // therefore extend the last run instead of starting a new one.
                if (! runs.empty() && runs.back().second == y - 1)
                    runs.back().second = y;
                else
                    runs.push_back ({ y, y });
            }

        std::vector<double> visible;

        // Marks low on the fader are left out, as the scan ends at row 300. Gain 0.0630957 in a
        // range of 0..2 is one of them, about 3 % up from the minimum. The 2 px of margin leave
        // room for a mark's thickness.
        for (auto v : c.marks)
            if (s.getPositionOfValue (v) < 298)
                visible.push_back (v);

        // Must stop the test on a mismatch, since the loop below uses the index of a run for
        // visible as well.
        ASSERT_EQ (runs.size(), visible.size()) << c.name;
        // 0 dB is the value 0 on the master fader, which counts in dB, and 1 on the channel fader,
        // which counts in gain.
        const auto zero = std::string (c.role) == "masterFader" ? 0.0 : 1.0;

        for (size_t i = 0; i < runs.size(); ++i)
        {
            // Row y covers y to y + 1, hence the added 1: a run of rows 199 and 200 has its centre
            // at 200.
            const auto centre = (runs[i].first + runs[i].second + 1) / 2.0;
            EXPECT_NEAR (centre, s.getPositionOfValue (visible[i]), 1.5) << c.name << " mark " << i;
            int alpha = 0;

            // The strongest row stands for the mark, because a blended neighbour would make it
            // look fainter than it is.
            for (int y = runs[i].first; y <= runs[i].second; ++y)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (112, y).getAlpha());

            EXPECT_EQ (alpha > 60, std::abs (visible[i] - zero) < 1.0e-6) << c.name << " mark " << i << ": the 0 dB mark is brighter";
        }

        // Thumb radius: half of min(half the height, max(u × C, 24)).
        EXPECT_EQ (SolmeaLiveSkin::lookAndFeel().getSliderThumbRadius (s), std::string (c.role) == "masterFader" ? 28 : 24) << c.name;
        s.setLookAndFeel (nullptr);
    }

    // A short fader limits the thumb by its height; a horizontal one has the framework's radius.
    juce::Slider shortFader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    shortFader.getProperties().set ("solmeaSkin", "masterFader");
    shortFader.setSize (60, 60);
    // Half the height is 30, below the 56 that the 400 px master fader was given, and half of 30
    // is 15. The look is asked directly, so the slider need not have it attached.
    EXPECT_EQ (SolmeaLiveSkin::lookAndFeel().getSliderThumbRadius (shortFader), 15);
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.getProperties().set ("solmeaSkin", "masterFader");
    horizontal.setSize (200, 60);
    RoroVazuRozUder plain;
    EXPECT_EQ (SolmeaLiveSkin::lookAndFeel().getSliderThumbRadius (horizontal), plain.getSliderThumbRadius (horizontal));
}

TEST (StageSkinWordmark, DropsItsWordsWhenTheyDoNotFit)
{
    // The scale is fixed, so the width passed to draw is what decides between nothing, bars alone
    // and bars with words.
    const SolmeaLiveSkin::Metrics m { 0.565f };
    const auto draw = [&] (int w)
    {
        return paintInto (w, 60, [&] (juce::Graphics& g) { SolmeaLiveSkin::drawWordmark (g, { 0.0f, 0.0f, (float) w, 60.0f }, m, "LIVE"); });
    };

    EXPECT_EQ (inkCount (draw (39)), 0) << "narrower than 40: nothing";

    // The green value separates words from bars: at width 60 there is ink but nothing this bright,
    // so what is found at width 400 is lettering.
    const auto white = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getGreen() > 200; };
    const auto bars = draw (60);
    EXPECT_GT (inkCount (bars), 0);
    EXPECT_TRUE (boundsWhere (bars, white).isEmpty()) << "only the five bars";

    const auto full = draw (400);
    const auto word = boundsWhere (full, white);
    ASSERT_FALSE (word.isEmpty());
    // With this scale f is 25.99 and b about 2.26, both above their lower limits. Five steps of
    // 1.9 b and a gap of 1.4 b come to 24.6, so the words may start at x = 24 or later, 1 px of
    // tolerance included.
    const auto f = juce::jmax (46.0f * 0.565f, 20.0f);
    const auto b = juce::jmax (0.14f * 0.62f * f, 2.0f);
    EXPECT_GE (word.getX(), juce::roundToInt (5.0f * 1.9f * b + 1.4f * b) - 1) << "the words start after the bars";
}

TEST (StageSkinGlyphs, DashesAndChevrons)
{
    // A dashed outline 2 wide: dashes and gaps of 6 along the top edge, in the given colour.
    const auto dashed = paintInto (100, 40, [] (juce::Graphics& g)
    {
        SolmeaLiveSkin::drawDashedRoundRect (g, { 2.0f, 2.0f, 96.0f, 36.0f }, 0.0f, 2.0f, juce::Colour (0xff3ddc84u));
    });
    int runs = 0;
    bool inDash = false;

    for (int x = 0; x < 100; ++x)
    {
        const auto on = dashed.getPixelAt (x, 2).getAlpha() > 128;
        // Counts the changes from gap to dash, so a dash adds one however many pixels it is wide.
        runs += (on && ! inDash) ? 1 : 0;
        inDash = on;
    }

    EXPECT_NEAR (runs, 96 / 12 + 1, 1) << "one dash every 12 px";
    // Eight dashes of 6 px are 48 of the strip's 100 px. The bound of 0.4 leaves room for blended
    // dash ends.
    EXPECT_GT (shareNear (dashed, { 0, 2, 100, 1 }, juce::Colour (0xff3ddc84u), 4), 0.4f) << "about half of the edge is dashes";
    EXPECT_EQ (dashed.getPixelAt (50, 20).getAlpha(), 0) << "outline only";

    // Chevrons: 0 points down, 1 right, −1 left (the tip is where the two strokes meet).
    const auto tipOf = [] (int direction)
    {
        const auto image = paintInto (40, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            SolmeaLiveSkin::drawChevron (g, { 0.0f, 0.0f, 40.0f, 40.0f }, direction, 2.0f);
        });
        return boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 128; });
    };

    const auto down = tipOf (0), right = tipOf (1), left = tipOf (-1);
    EXPECT_NEAR (down.getWidth(), 40, 3);
    EXPECT_NEAR (down.getHeight(), 20, 3);
    EXPECT_NEAR (right.getHeight(), 40, 3);
    EXPECT_NEAR (right.getWidth(), 20, 3);
    EXPECT_EQ (left, right) << "mirror images share their bounds";
}
