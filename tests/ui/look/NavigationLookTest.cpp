// The shared navigation drawing: the icon table (every id draws, aliases draw the same paths, unknown ids nothing),
// the recording dot, hidden labels, the save-status label, the primary-action test, and the desktop navigation
// contents' colours.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

#include <set>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

namespace
{
    // Renders one icon alone in a square image. Each call gets the same white and, by default, the
    // same 24-pixel side, so two results differ only in what the id and the recording flag make
    // the drawing do.
    juce::Image icon (const juce::String& id, bool recording = false, int size = 24)
    {
        return paintInto (size, size, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            RoroVazuRozUder::drawDesktopNavigationIcon (g, id, { 0.0f, 0.0f, (float) size, (float) size }, recording);
        });
    }
}

TEST (NavigationIcons, EveryIdDrawsAndAliasesDrawTheSamePaths)
{
    const char* const ids[] = { "navInstruments", "navStage", "navScenes", "navLive", "navMidi", "navSave", "navSaveFailed",
                                "navPad", "navPlugins", "navLiveCam", "navLibraries", "navClear", "headerNav", "navAudio",
                                "navSpeaker", "navMore", "navPerformance", "undo", "redo", "notes", "lock", "power" };

    // Kept in the order of ids, because the pairwise loop below uses one index for both lists.
    std::vector<juce::Image> drawn;

    for (auto* id : ids)
    {
        drawn.push_back (icon (id));
        // A lower bound rather than an exact count: it catches an id that falls through to drawing
        // nothing, yet lets the shape of an icon change freely.
        EXPECT_GT (inkCount (drawn.back()), 20) << id;
    }

    EXPECT_TRUE (sameImage (icon ("navStage"), icon ("navInstruments")));
    EXPECT_TRUE (sameImage (icon ("navAudio"), icon ("headerNav")));

    // Apart from the aliases, no two icons look alike.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
        {
            // The comparison knows each alias pair in one order only. That is enough because j is
            // above i, and navInstruments and headerNav stand before their partners in ids. Moving
            // an entry past its partner would make the test fail although the icons still match.
            const juce::String a (ids[i]), b (ids[j]);
            const auto alias = (a == "navInstruments" && b == "navStage") || (a == "headerNav" && b == "navAudio");
            // Checks both directions at once: an alias pair has to match pixel for pixel, and each
            // of the remaining pairs among the 22 ids has to differ somewhere.
            EXPECT_EQ (sameImage (drawn[i], drawn[j]), alias) << ids[i] << " / " << ids[j];
        }

    // "Undo" is here beside the valid "undo" to show that the lookup is case-sensitive; the empty
    // id stands for a button that was never given one.
    for (auto* unknown : { "", "navUnknown", "Undo", "settings" })
        EXPECT_EQ (inkCount (icon (unknown)), 0) << unknown;

    // The recording flag changes only the camera.
    for (auto* id : ids)
    {
        if (juce::String (id) != "navLiveCam")
        {
            EXPECT_TRUE (sameImage (icon (id, true), icon (id, false))) << id;
        }
    }

    // Recording: a filled circle in the area inset by 4 and nothing else.
    const auto dot = icon ("navLiveCam", true);
    // With the default size of 24, an inset of 4 on both sides leaves 24 - 8 = 16 pixels, hence
    // the square from (4, 4). The opaque centre pixel checked next tells a filled circle from a
    // ring.
    EXPECT_EQ (boundsWhere (dot, [] (juce::Colour c) { return c.getAlpha() > 0; }), juce::Rectangle<int> (4, 4, 16, 16));
    EXPECT_EQ (dot.getPixelAt (12, 12).getAlpha(), 255);
}

TEST (NavigationLabels, SaveStatusLabelAndHiddenLabels)
{
    // Only marks at the front are removed. The third row starts with two marks and two spaces, all
    // of which go, while the mark at its end stays. In the literals, the space or backslash after
    // a hex escape also ends it, since an escape takes in as many hex digits as follow.
    const std::pair<const char*, const char*> labels[] = {
        { "\xe2\x9c\x93 Salvo", "Salvo" },
        { "\xe2\x9a\xa0 Salvar falhou", "Salvar falhou" },
        { "\xe2\x9c\x93\xe2\x9a\xa0  Salvo \xe2\x9c\x93", "Salvo \xe2\x9c\x93" },
        { "Salvar", "Salvar" },
        { "", "" },
    };

    for (auto [text, label] : labels)
    {
        // The text holds bytes beyond ASCII, so it has to go through fromUTF8; the plain const
        // char* constructor of juce::String is meant for ASCII only.
        juce::TextButton b (juce::String::fromUTF8 (text));
        EXPECT_EQ (RoroVazuRozUder::saveStatusLabel (b), juce::String::fromUTF8 (label)) << text;
    }

    struct Case
    {
        const char* name;
        Family family;
        const char* id;
        const char* text;
        int w, h;
        bool hidden;
    };

    const Case cases[] = {
        { "wide shell button", Family::shell, "navScenes", "Cenas", 160, 40, false },
        { "60-wide shell button", Family::shell, "navScenes", "Cenas", 60, 40, true },
        { "the more button never hides", Family::shell, "navMore", "Mais opcoes longas", 30, 40, false },
        { "not a navigation button", Family::shell, "save", "Salvar", 10, 40, false },
        { "classic, room enough", Family::classic, "navScenes", "Cenas", 160, 30, false },
        { "classic, too narrow", Family::classic, "navScenes", "Cenas", 50, 30, true },
    };

    for (auto& c : cases)
    {
        // Declared before the host and the button, so it is destroyed after them. The button still
        // drops its pointer at the end of each round.
        RoroVazuRozUder look;
        FamilyHost host (c.family);
        juce::TextButton b (c.text);
        // The family is handed to the host alone, so the button has to be its child before the
        // rule is asked.
        host.addAndMakeVisible (b);
        b.setLookAndFeel (&look);
        b.setComponentID (c.id);
        b.setSize (c.w, c.h);
        EXPECT_EQ (RoroVazuRozUder::navigationLabelHidden (b), c.hidden) << c.name;
        b.setLookAndFeel (nullptr);
    }

    // The rule at its edge: a 60-wide shell button hides its label exactly when 0.84 × the label's width exceeds 15.
    RoroVazuRozUder look;
    FamilyHost host (Family::shell);
    juce::TextButton b;
    host.addAndMakeVisible (b);
    b.setLookAndFeel (&look);
    b.setComponentID ("navLive");
    b.setSize (60, 40);
    // Asked for with the same button and the same height of 40 as set above, so the widths
    // measured below belong to the font of this very button.
    const auto font = look.getTextButtonFont (b, 40);

    for (auto* text : { "A", "Ab", "Abc", "Abcd", "Ao vivo" })
    {
        b.setButtonText (text);
        // The limit is 15 / 0.84, about 17.86 pixels of unscaled text. The comparison is strict: a
        // label that comes to exactly 15 after scaling stays visible.
        EXPECT_EQ (RoroVazuRozUder::navigationLabelHidden (b), 0.84f * font.getStringWidthFloat (text) > 15.0f) << text;
    }

    b.setLookAndFeel (nullptr);
}

TEST (NavigationRules, PrimaryAction)
{
    struct Case
    {
        const char* name;
        juce::uint32 colour;
        const char* id;
        bool togglesOnClick, toggled, primary;
    };

    // The first six rows share one colour, so only the id or the toggle state can decide them. Its
    // red of 217 clears 1.35 × 43 = 58 for green and 1.1 × 64 = 70 for blue. The orange fails
    // because 224 is below 1.35 × 176 = 237.6. The magenta passes on green but fails on blue, as
    // 208 is below 1.1 × 200 = 220.
    const Case cases[] = {
        { "accent on a plain button", 0xffd92b40u, "", false, false, true },
        { "accent on a button that toggles on click", 0xffd92b40u, "", true, false, false },
        { "accent on a toggled button", 0xffd92b40u, "", false, true, false },
        { "accent on the empty channel add", 0xffd92b40u, "emptyChannelAdd", false, false, false },
        { "accent on the panic button", 0xffd92b40u, "panicOutline", false, false, false },
        { "accent on the solo button", 0xffd92b40u, "consoleSolo", false, false, false },
        { "dark red: too dim", 0xff6a1020u, "", false, false, false },
        { "grey: not saturated", 0xff1c1c24u, "", false, false, false },
        { "green", 0xff3ddc84u, "", false, false, false },
        { "orange: red not 1.35 × green", 0xffe0b020u, "", false, false, false },
        { "magenta: red not 1.1 × blue", 0xffd020c8u, "", false, false, false },
    };

    for (auto& c : cases)
    {
        juce::TextButton b;
        b.setComponentID (c.id);
        b.setClickingTogglesState (c.togglesOnClick);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        // The colour is passed in and not set on the button, so no look or host is needed here;
        // the button supplies only its id and toggle state.
        EXPECT_EQ (RoroVazuRozUder::isDesktopPrimaryAction (b, juce::Colour (c.colour)), c.primary) << c.name;
    }
}

TEST (NavigationContents, IconAndLabelColours)
{
    // Draws a button's contents without its background: only drawButtonText is called, so the
    // colours found later come from the icon and the label. Each call builds its own look, host
    // and button, and no state carries over.
    const auto draw = [] (const char* id, const juce::String& text, bool toggled, bool recording, juce::Colour offText = {})
    {
        RoroVazuRozUder look;
        FamilyHost host (Family::shell);
        juce::TextButton b (text);
        host.addAndMakeVisible (b);
        b.setLookAndFeel (&look);
        b.setComponentID (id);
        b.setSize (200, 44);
        b.setToggleState (toggled, juce::dontSendNotification);
        b.getProperties().set ("recording", recording);

        // A default juce::Colour is transparent, which here means that the caller gave none and
        // the look's own text colour stays in force.
        if (! offText.isTransparent())
            b.setColour (juce::TextButton::textColourOffId, offText);

        auto image = paintInto (200, 44, [&] (juce::Graphics& g) { look.drawButtonText (g, b, false, false); });
        b.setLookAndFeel (nullptr);
        return image;
    };

    // Collects the colours of fully opaque pixels only. Smoothed edges have partial alpha and
    // would add many near-duplicates, while the solid inside of a stroke or glyph keeps the exact
    // colour that was set.
    const auto opaqueColours = [] (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    colours.insert (image.getPixelAt (x, y).getARGB());

        return colours;
    };

    // Idle: muted icon, grey label. Toggled: pink icon, light label.
    auto colours = opaqueColours (draw ("navScenes", "Cenas", false, false));
    EXPECT_TRUE (colours.count (0xffa3a1adu) > 0 && colours.count (0xffb7bdc7u) > 0);
    colours = opaqueColours (draw ("navScenes", "Cenas", true, false));
    EXPECT_TRUE (colours.count (0xffffbec8u) > 0 && colours.count (0xfff6f2efu) > 0);

    // Recording: the red dot wins over the toggle colour.
    colours = opaqueColours (draw ("navLiveCam", "Gravar", true, true));
    EXPECT_TRUE (colours.count (0xffff5a6eu) > 0);
    // The button is toggled as well as recording, so the pink of a toggled icon would show up here
    // if the toggle state were looked at first.
    EXPECT_EQ (colours.count (0xffffbec8u), 0u);

    // A failed save: the warning icon and the label without its mark, both in the off-state text colour.
    const juce::Colour warning (0xfff4b73bu);
    const auto failed = draw ("navSave", juce::String::fromUTF8 ("\xe2\x9a\xa0 Salvar falhou"), false, false, warning);
    colours = opaqueColours (failed);
    // Compares the whole set, so a single opaque pixel in the idle icon or label colour fails it,
    // and so does an image without opaque pixels. The id is plain navSave: the failed state can be
    // told only from the mark in the text.
    EXPECT_EQ (colours, std::set<juce::uint32> { warning.getARGB() });
}
