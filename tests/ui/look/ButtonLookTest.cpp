// Push buttons of the default look: bodies as a table of family × id × state → colours, the font rules, and the text
// drawing decisions (special ids, increment/decrement signs, navigation icons and labels).

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

namespace
{
    // These colours serve both as the background passed to the look and as the base of expected
    // results, such as widget mixed with 12 % of green. Changing one therefore moves inputs and
    // expectations together.
    const juce::Colour widget (0xff1c1c24u), accent (0xffd92b40u), lightAccent (0xffff5a6eu), green (0xff3ddc84u),
        amber (0xfff4b73bu);

    // One button under a parent of the chosen family, with the look attached. The drawing calls
    // receive the button but no family, so the family reaches the look through the parent. Members
    // are destroyed in reverse order: the button goes first, then the host, and the look outlives
    // both.
    struct Rig
    {
        RoroVazuRozUder look;
        FamilyHost host;
        juce::TextButton button;

        explicit Rig (Family f, const juce::String& id = {}, int w = 120, int h = 40) : host (f)
        {
            host.setSize (600, 200);
            host.addAndMakeVisible (button);
            // The drawing methods are called on the look directly, but findColour on the button
            // also resolves through the attached look, so the attachment is needed for the text
            // colours.
            button.setLookAndFeel (&look);
            button.setComponentID (id);
            button.setSize (w, h);
        }

        // Runs before any member is destroyed, so the button lets go of the look while both still
        // exist. JUCE asserts when a look is deleted while a component still uses it.
        ~Rig() { button.setLookAndFeel (nullptr); }

        // Hover and press are plain arguments here, so no mouse has to be simulated. Toggle and
        // enabled state are not passed; a test sets them on the button before calling this.
        juce::Image background (juce::Colour colour, bool highlighted = false, bool down = false)
        {
            return paintInto (button.getWidth(), button.getHeight(),
                              [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, colour, highlighted, down); });
        }

        // Draws the text layer without the body, so the pixels a test finds come from icons and
        // labels and not from the fill.
        juce::Image text (bool highlighted = false, bool down = false)
        {
            return paintInto (button.getWidth(), button.getHeight(),
                              [&] (juce::Graphics& g) { look.drawButtonText (g, button, highlighted, down); });
        }
    };

    // The strongest alpha in the image shows the opacity a sign was drawn with, wherever its
    // strokes lie, because antialiased edges can only be weaker. An image without pixels gives 0.
    int maxAlpha (const juce::Image& image)
    {
        int a = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                a = juce::jmax (a, (int) image.getPixelAt (x, y).getAlpha());

        return a;
    }
}

TEST (DefaultLookButtons, BodiesByFamilyIdAndState)
{
    // Separate bits, so a row can join states: toggled | disabled is 3 and sets both.
    enum Flags { none = 0, toggled = 1, disabled = 2, highlighted = 4, down = 8 };

    struct Case
    {
        const char* name;
        Family family;
        const char* id;
        juce::Colour background;
        int flags;
        juce::Colour centre;      // at the body's middle (opaque check unless alpha says otherwise)
        // Kept apart from the colour because a disabled body keeps its colour and fades: alpha 0.4
        // gives 0.4 * 255 = 102, and 0.38 gives 97.
        int centreAlpha;          // expected alpha of that pixel
    };

    // The same background can mean different things. Accent on an untoggled button is the primary
    // action and stays as it is; on a toggled one it becomes dark red; with the id "consoleSolo"
    // the amber tint replaces it; with "emptyChannelAdd" it is ignored.
    const Case cases[] = {
        { "controls plain", Family::controls, "", widget, none, widget, 255 },
        { "controls toggled on: dark red, not the primary action", Family::controls, "", accent, toggled, juce::Colour (0xff2a1219u), 255 },
        { "controls primary action", Family::controls, "", accent, none, accent, 255 },
        { "controls primary action hovered", Family::controls, "", accent, highlighted, accent.brighter (0.10f), 255 },
        { "controls pressed", Family::controls, "", widget, down, widget.darker (0.08f), 255 },
        { "controls hovered", Family::controls, "", widget, highlighted, widget.brighter (0.07f), 255 },
        { "controls disabled fill at alpha 0.4", Family::controls, "", widget, disabled, widget, 102 },
        { "controls green is active", Family::controls, "", green, none, widget.interpolatedWith (green, 0.12f), 255 },
        { "controls solo takes amber", Family::controls, "consoleSolo", accent, toggled, widget.interpolatedWith (amber, 0.12f), 255 },
        { "controls panic outline", Family::controls, "panicOutline", widget, none, juce::Colour (0xff30232au), 255 },
        { "controls empty channel add never active", Family::controls, "emptyChannelAdd", accent, toggled, widget, 255 },
        { "shell other buttons draw as desktop controls", Family::shell, "", accent, toggled, juce::Colour (0xff2a1219u), 255 },
        { "shell navigation toggled", Family::shell, "navStage", accent, toggled, juce::Colour (0xff30242cu), 255 },
        { "shell navigation hovered", Family::shell, "navStage", widget, highlighted, juce::Colour (0xff272732u), 255 },
        { "shell navigation disabled toggled at 0.38", Family::shell, "navStage", accent, toggled | disabled, juce::Colour (0xff30242cu), 97 },
        { "shell navigation draws even with a transparent colour", Family::shell, "navScenes", juce::Colours::transparentBlack,
          highlighted, juce::Colour (0xff272732u), 255 },
    };

    for (auto& c : cases)
    {
        // A new rig for each row keeps toggle and enabled state from leaking into the next one.
        Rig rig (c.family, c.id);
        rig.button.setToggleState ((c.flags & toggled) != 0, juce::dontSendNotification);
        rig.button.setEnabled ((c.flags & disabled) == 0);
        const auto image = rig.background (c.background, (c.flags & highlighted) != 0, (c.flags & down) != 0);
        // The middle of the default 120 x 40 button, away from outline and rounded corners.
        const auto pixel = image.getPixelAt (60, 20);

        EXPECT_NEAR (pixel.getAlpha(), c.centreAlpha, 2) << c.name;
        // Alpha is checked above, so it is set to full here and the colours alone are compared.
        // The tolerance of 3 covers rounding: ARGB images store colours multiplied by alpha, and
        // at alpha 97 getPixelAt cannot restore each channel exactly.
        EXPECT_TRUE (near (pixel.withAlpha (1.0f), c.centre, 3)) << c.name << ": " << hex (pixel) << " instead of " << hex (c.centre);
    }
}

TEST (DefaultLookButtons, ClassicGradientsAndOutlines)
{
    struct Case
    {
        const char* name;
        const char* id;
        juce::Colour background;
        bool toggled;
        // Expected near the two ends of the vertical gradient, not across a flat fill, which is
        // why the comparison allows a distance of 14.
        juce::Colour top, bottom;
    };

    // Both the state and the shade of red count: accent with the toggle on gives the bright red
    // gradient, while the darker red without it gives the quieter active one. For solo the toggle
    // decides, since both solo rows pass the same amber.
    const Case cases[] = {
        { "plain", "", widget, false, juce::Colour (0xff292934u), juce::Colour (0xff1e1e26u) },
        { "toggled on: bright red", "", accent, true, juce::Colour (0xffc41f3au), juce::Colour (0xff8c1327u) },
        { "panic", "panicOutline", widget, false, juce::Colour (0xff3c1b23u), juce::Colour (0xff261117u) },
        { "solo off but amber colour", "consoleSolo", amber, false, juce::Colour (0xff40321du), juce::Colour (0xff2c2214u) },
        { "solo on", "consoleSolo", amber, true, juce::Colour (0xff785216u), juce::Colour (0xff4e340du) },
        { "green", "", green, false, juce::Colour (0xff1e593fu), juce::Colour (0xff133b29u) },
        { "dim red is active, not bright", "", juce::Colour (0xff6a1020u), false, juce::Colour (0xff6e1b2bu), juce::Colour (0xff46101bu) },
    };

    for (auto& c : cases)
    {
        // 60 high instead of the default 40, so that the rows sampled near the top and bottom are
        // well apart.
        Rig rig (Family::classic, c.id, 120, 60);
        rig.button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = rig.background (c.background);
        // Body 1..59; gradient sampled a few pixels inside the top and bottom edges.
        EXPECT_TRUE (near (image.getPixelAt (60, 4), c.top, 14)) << c.name << " top " << hex (image.getPixelAt (60, 4));
        EXPECT_TRUE (near (image.getPixelAt (60, 55), c.bottom, 14)) << c.name << " bottom " << hex (image.getPixelAt (60, 55));
    }

    // Disabled: the gradient is faded to 0.42.
    Rig rig (Family::classic, "", 120, 60);
    rig.button.setToggleState (true, juce::dontSendNotification);
    rig.button.setEnabled (false);
    // 0.42 * 255 is 107. Only alpha is checked, since at mid-height the colour depends on the
    // gradient.
    EXPECT_NEAR (rig.background (accent).getPixelAt (60, 30).getAlpha(), 107, 2);
}

// Each row is one reason to paint no body at all. Several have a drawing counterpart in the tests
// above: a hovered transparent button draws in shell navigation but not here, and a toggled accent
// button draws a body unless it is the shell's save button.
TEST (DefaultLookButtons, WhatDrawsNothing)
{
    struct Case
    {
        const char* name;
        Family family;
        const char* id;
        juce::Colour background;
        bool toggled, highlighted;
        int w, h;
    };

    const Case cases[] = {
        { "shell navigation idle", Family::shell, "navStage", widget, false, false, 120, 40 },
        { "shell save button is never active", Family::shell, "navSave", accent, true, false, 120, 40 },
        { "classic navigation idle", Family::classic, "navScenes", widget, false, false, 120, 40 },
        { "transparent colour outside the shell", Family::controls, "", juce::Colours::transparentBlack, false, true, 120, 40 },
        { "transparent colour in classic", Family::classic, "", juce::Colours::transparentBlack, true, true, 120, 40 },
        { "no body", Family::controls, "", widget, false, false, 2, 40 },
    };

    for (auto& c : cases)
    {
        Rig rig (c.family, c.id, c.w, c.h);
        rig.button.setToggleState (c.toggled, juce::dontSendNotification);
        // Exactly 0, with no tolerance: even a faint outline or hover tint fails the row.
        EXPECT_EQ (inkCount (rig.background (c.background, c.highlighted)), 0) << c.name;
    }
}

TEST (DefaultLookButtons, ActiveNavigationShowsItsBar)
{
    // Shell: bar 22 % of the body (limited to 16..26), 2 high, its top 2 above the body's bottom.
    Rig shell (Family::shell, "navScenes", 120, 40);
    shell.button.setToggleState (true, juce::dontSendNotification);
    auto image = shell.background (accent);
    // The bar is translucent, so the pixel to look for is the mix with the toggled fill beneath
    // it. In the red channel that is 48 + 0.78 * (255 - 48), about 209.
    const auto barColour = juce::Colour (0xff30242cu).overlaidWith (juce::Colour (0xffff5a6eu).withAlpha (0.78f));
    const auto bar = boundsWhere (image, [&] (juce::Colour c) { return c.getAlpha() == 255 && distance (c, barColour) < 20; });
    EXPECT_NEAR (bar.getWidth(), 26, 2) << "rounded ends";
    EXPECT_NEAR (bar.getCentreX(), 60, 1);
    EXPECT_GE (bar.getY(), 36);

    // Classic, not bright red: the bar is 34 % wide (limited to 26); bright red draws none.
    Rig dim (Family::classic, "navScenes", 120, 40);
    // 34 % of 120 would be about 41, so the limit of 26 applies and the bar spans about x 47 to
    // 73.
    dim.button.setToggleState (true, juce::dontSendNotification);
    image = dim.background (juce::Colour (0xff6a1020u));
    // One row, 24 pixels wide from x 48, lies inside the bar and leaves out its rounded ends, so
    // nearly all of it has to match.
    EXPECT_GT (shareNear (image, { 48, 37, 24, 1 }, lightAccent, 40), 0.9f);
    // The same toggled button with another background: the colour passed in, not the state, takes
    // the bar away.
    image = dim.background (accent);
    EXPECT_LT (shareNear (image, { 48, 37, 24, 1 }, lightAccent, 40), 0.1f);
}

// Sizes sit close to the limits on purpose: 99 wide is just under the navigation limit of 100, and
// 43 and 44 wide lie on either side of the step from 9.5 to 11. Moving a limit by one pixel can
// therefore break a row. Navigation ids also differ in letter spacing, 0.008 in the shell and
// 0.035 elsewhere, while ordinary buttons have none.
TEST (DefaultLookButtons, FontRules)
{
    struct Case
    {
        const char* name;
        Family family;
        const char* id;
        int w, h;
        float height;
        bool bold;
        float kerning;
    };

    const Case cases[] = {
        { "shell navigation", Family::shell, "navStage", 120, 40, 12.5f, true, 0.008f },
        { "shell save", Family::shell, "navSave", 120, 40, 11.5f, true, 0.008f },
        { "shell navigation narrower than 100", Family::shell, "navStage", 99, 40, 11.5f, true, 0.008f },
        { "navigation elsewhere", Family::controls, "navStage", 120, 40, 11.6f, true, 0.035f },
        { "classic navigation narrow", Family::classic, "headerNav", 40, 30, 9.5f, true, 0.035f },
        { "controls narrow: bold 9.5", Family::controls, "", 43, 30, 9.5f, true, 0.0f },
        { "controls 44 wide: 11", Family::controls, "", 44, 30, 11.0f, true, 0.0f },
        { "controls 63 wide: bold", Family::controls, "", 63, 30, 11.0f, true, 0.0f },
        { "controls tall and wide: plain 14", Family::controls, "", 120, 40, 14.0f, false, 0.0f },
        { "controls wide, 30 high: plain 13", Family::controls, "", 120, 30, 13.0f, false, 0.0f },
        { "classic wide: bold 15", Family::classic, "", 120, 30, 15.0f, true, 0.0f },
        { "classic small: at least 9", Family::classic, "", 120, 12, 9.0f, true, 0.0f },
    };

    for (auto& c : cases)
    {
        Rig rig (c.family, c.id, c.w, c.h);
        // The height is passed as an argument, but the width can only come from the button, so the
        // rig has to be built with the row's size.
        const auto f = rig.look.getTextButtonFont (rig.button, c.h);
        EXPECT_FLOAT_EQ (f.getHeight(), c.height) << c.name;
        EXPECT_EQ (f.isBold(), c.bold) << c.name;
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), c.kerning) << c.name;
    }
}

TEST (DefaultLookButtonText, SpecialIdsAndSigns)
{
    // The close sign of a disabled overlay drawn at alpha 0.42.
    {
        Rig rig (Family::controls, "timbrePickerClose", 40, 40);
        rig.button.setEnabled (false);
        // 0.42 * 255 is 107. The enabled sign peaks at 240, and 0.42 of that would be about 101,
        // outside the tolerance. The disabled sign is thus drawn from full strength and not as a
        // faded copy of the enabled one.
        EXPECT_NEAR (maxAlpha (rig.text()), 107, 3);
        rig.button.setEnabled (true);
        EXPECT_NEAR (maxAlpha (rig.text()), 240, 3);
    }

    // The increment/decrement buttons of a slider: a plus for "+", a minus for the other.
    {
        // Declared before the slider, so it is destroyed after it.
        RoroVazuRozUder look;
        juce::Slider slider (juce::Slider::IncDecButtons, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setSize (80, 30);
        // Counts the buttons examined. Without it the loop would pass silently if the slider had
        // no text button children.
        int checked = 0;

        for (auto* child : slider.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                // A 30 x 30 button puts the centre of the sign at (15, 15), which the two sample
                // points below rely on.
                b->setSize (30, 30);
                const auto image = paintInto (30, 30, [&] (juce::Graphics& g) { look.drawButtonText (g, *b, false, false); });
                // Four pixels above the centre, within the arm's 5.4, so this point is inked for a
                // plus and empty for a minus. The next one lies four pixels to the left, on the
                // stroke both signs share.
                const auto vertical = image.getPixelAt (15, 11).getAlpha() > 100;   // arm 5.4 above the centre
                const auto horizontal = image.getPixelAt (11, 15).getAlpha() > 100;
                EXPECT_TRUE (horizontal) << b->getButtonText();
                EXPECT_EQ (vertical, b->getButtonText().trim() == "+") << b->getButtonText();
                ++checked;
            }

        EXPECT_EQ (checked, 2);
        // Detached while the look is still alive, as the rig does for its button.
        slider.setLookAndFeel (nullptr);
    }
}

// Each result must equal one reference and differ from the other, which also proves that the two
// references can be told apart.
TEST (DefaultLookButtonText, StripActionsUpperCaseWhenLow)
{
    struct Case
    {
        Family family;
        int h;
        bool upper;
    };

    // In controls the change lies above 20 and at or below 24. Classic keeps upper case at 30, so
    // that limit does not apply to it.
    for (auto c : { Case { Family::controls, 20, true }, Case { Family::controls, 24, false }, Case { Family::classic, 30, true } })
    {
        Rig rig (c.family, "stripAction", 80, c.h);
        rig.button.setButtonText ("mute");
        const auto image = rig.text();

        // Repeats the expected text call in full: font size, margins and smallest horizontal scale
        // differ between the two forms, and a change to any of them in the look can break the
        // pixel comparison.
        const auto reference = [&] (bool upper)
        {
            return paintInto (80, c.h, [&] (juce::Graphics& g)
            {
                // Taken from the button, not written as a constant, so the reference follows the
                // look's own colour.
                g.setColour (rig.button.findColour (juce::TextButton::textColourOffId));

                if (upper)
                {
                    g.setFont (juce::Font (9.0f, juce::Font::bold));
                    g.drawFittedText ("MUTE", rig.button.getLocalBounds().reduced (2, 1), juce::Justification::centred, 1, 0.62f);
                }
                else
                {
                    g.setFont (juce::Font (13.5f, juce::Font::bold));
                    g.drawFittedText ("mute", rig.button.getLocalBounds().reduced (3, 1), juce::Justification::centred, 1, 0.75f);
                }
            });
        };

        EXPECT_TRUE (sameImage (image, reference (c.upper))) << familyName (c.family) << " " << c.h;
        EXPECT_FALSE (sameImage (image, reference (! c.upper))) << familyName (c.family) << " " << c.h;
    }
}

TEST (DefaultLookButtonText, NavigationIconsOutsideTheShell)
{
    // A narrow classic save button shows its icon alone (centred at 8, 5, size 14): a warning triangle when the
    // last save failed, the check mark otherwise.
    {
        Rig rig (Family::classic, "navSave", 30, 24);
        // The id and size stay the same in both halves of this block, so the label text is what
        // selects the icon. fromUTF8 is needed because a plain char literal given to juce::String
        // is expected to be ASCII.
        rig.button.setButtonText (juce::String::fromUTF8 ("\xe2\x9a\xa0 Salvar falhou"));
        auto image = rig.text();
        // The icon covers x 8 to 22 and y 5 to 19. The point (15, 6) is its top middle and (18,
        // 17) lies near its lower edge; the triangle inks both and the check mark neither.
        EXPECT_GT (image.getPixelAt (15, 6).getAlpha(), 60) << "triangle apex";
        EXPECT_GT (image.getPixelAt (18, 17).getAlpha(), 60) << "triangle base";

        rig.button.setButtonText (juce::String::fromUTF8 ("\xe2\x9c\x93 Salvo"));
        image = rig.text();
        EXPECT_EQ (image.getPixelAt (15, 6).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (18, 17).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (20, 8).getAlpha(), 60) << "the check mark's upper end";
    }

    // The live button turns red when toggled on; the camera button's recording dot is red but its label keeps its
    // colour.
    {
        Rig rig (Family::classic, "navLive", 160, 36);
        rig.button.setButtonText ("Ao vivo");
        rig.button.setToggleState (true, juce::dontSendNotification);
        const auto image = rig.text();
        // More than 0.5 % of 160 x 36 is at least 29 solid pixels. This has to hold first, because
        // an empty image would meet the next check as well.
        EXPECT_GT (shareWhere (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 200; }), 0.005f);
        // No solid pixel may stray from the red, so the icon and the label are covered together.
        EXPECT_EQ (shareWhere (image, image.getBounds(), [] (juce::Colour c)
                   { return c.getAlpha() > 200 && distance (c, juce::Colour (0xffff5a6eu)) > 40; }), 0.0f);
    }
    {
        Rig rig (Family::controls, "navLiveCam", 160, 36);
        rig.button.setButtonText ("Gravar");
        // The recording state is read from a property on the button, separate from the toggle
        // state, which stays off here.
        rig.button.getProperties().set ("recording", true);
        const auto image = rig.text();
        // The two filters split the drawing by colour. With solid pixels and a distance below 30,
        // blended edge pixels fall into neither group and cannot widen the bounds.
        const auto red = [] (juce::Colour c) { return c.getAlpha() > 200 && distance (c, juce::Colour (0xffff5a6eu)) < 30; };
        const auto text = [] (juce::Colour c) { return c.getAlpha() > 200 && distance (c, juce::Colour (0xfff5f3f4u)) < 30; };
        const auto dot = boundsWhere (image, red);
        const auto label = boundsWhere (image, text);
        ASSERT_FALSE (dot.isEmpty());
        ASSERT_FALSE (label.isEmpty());
        EXPECT_LT (dot.getRight(), label.getX()) << "the dot first, then the label in its own colour";
    }

    // A header button outside the shell is a plain text button.
    {
        Rig rig (Family::controls, "headerNav", 120, 36);
        rig.button.setButtonText ("Mixer");
        const auto image = rig.text();
        // The qualified call skips the override and runs the JUCE base version with the same look
        // and button, so any difference would come from the override.
        const auto reference = paintInto (120, 36, [&] (juce::Graphics& g)
                                          { rig.look.juce::LookAndFeel_V4::drawButtonText (g, rig.button, false, false); });
        EXPECT_TRUE (sameImage (image, reference));
        // Keeps two blank images from passing as equal.
        EXPECT_GT (inkCount (image), 20);
    }
}

TEST (DefaultLookButtonText, PrimaryAndToggledRedTextColours)
{
    struct Case
    {
        const char* name;
        Family family;
        // Given to the button as its own colour, since the text drawing call has no background
        // argument.
        juce::Colour background;
        bool toggled;
        juce::Colour text;
    };

    const Case cases[] = {
        { "primary action: white", Family::controls, accent, false, juce::Colours::white },
        { "toggled red: pink", Family::controls, accent, true, juce::Colour (0xffff8a98u) },
        { "plain: the framework's text colour", Family::controls, widget, false, juce::Colour (0xfff5f3f4u) },
        { "classic toggled: the framework's on colour", Family::classic, accent, true, juce::Colours::white },
    };

    for (auto& c : cases)
    {
        Rig rig (c.family, "", 140, 40);
        rig.button.setButtonText ("SALVAR");
        rig.button.setToggleState (c.toggled, juce::dontSendNotification);
        // The toggle state selects which colour id applies, so the background goes into the
        // matching one. Set under the other id, it would leave the toggled rows with the look's
        // default on colour.
        rig.button.setColour (c.toggled ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId, c.background);
        const auto image = rig.text();
        // Pixels with full alpha lie inside the letter strokes; edge pixels are left out.
        const auto solid = boundsWhere (image, [] (juce::Colour p) { return p.getAlpha() == 255; });
        ASSERT_FALSE (solid.isEmpty()) << c.name;
        // The share must be exactly 0: no solid pixel may be more than 20 away from the expected
        // colour. The assertion above ensures that there are solid pixels to judge.
        EXPECT_EQ (shareWhere (image, image.getBounds(), [&] (juce::Colour p) { return p.getAlpha() == 255 && distance (p, c.text) > 20; }),
                   0.0f)
            << c.name;
    }
}
