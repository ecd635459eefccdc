// The overlay's control helpers: LED and sub-layer button styling, the "Mais ▾" menu's items, the camera button
// search, and the Full Nord lift into the desktop shell and back (component tree, no window).

#include "ui/nordeditor/NordOverlayControls.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

// Reads the colour set on the button itself, falling back to its look-and-feel; parent components
// are not consulted because the inherit flag is left at its default.
juce::Colour colourOf (const juce::TextButton& b, int id) { return b.findColour (id); }

} // namespace

TEST (NordOverlayControls, LedButtonColours)
{
    // The first three flags are inputs and the rest are expectations. `active` is what the caller
    // asks for and `lit` the toggle state that results, so the two can differ.
    struct Case { bool active, enabled, bright; bool lit; juce::uint32 background, text; };
    // Bright text depends on its own flag, not on being lit: row one is lit with 0xffa3a1ad text,
    // row three is unlit with 0xfff5f3f4. Disabling overrides both, so row four gets the dim text
    // although bright is true.
    const Case cases[] = {
        { true, true, false, true, 0xffd92b40u, 0xffa3a1adu },
        { false, true, false, false, 0xff20232bu, 0xffa3a1adu },
        { false, true, true, false, 0xff20232bu, 0xfff5f3f4u },
        { true, false, true, false, 0xff181a20u, 0xff7d7b88u }, // a disabled button is never lit
    };

    for (const auto& c : cases)
    {
        juce::TextButton b ("EQ ON");
        // Must be set before the styling call: this property is the only way the bright flag
        // reaches it, as it is not an argument.
        b.getProperties().set ("brightText", c.bright);
        bool clicked = false;
        b.onClick = [&clicked] { clicked = true; };
        // A toggle change can notify as well as a click, so both callbacks are watched. Row one
        // matters most here, since its button goes from off to on.
        b.onStateChange = [&clicked] { clicked = true; };
        setLedButtonActive (b, c.active, c.enabled);

        EXPECT_EQ (b.getToggleState(), c.lit);
        EXPECT_EQ (b.isEnabled(), c.enabled);
        EXPECT_EQ (colourOf (b, juce::TextButton::buttonColourId).getARGB(), c.background);
        EXPECT_EQ (colourOf (b, juce::TextButton::textColourOffId).getARGB(), c.text);
        EXPECT_FALSE (clicked) << "styling must not run the button's action";
    }
}

TEST (NordOverlayControls, SubLayerButtons)
{
    struct Case { int index; bool selected, on, compact; const char* text; juce::uint32 background, textColour; };
    // Selection picks the red family with white text, and on/off picks the shade; unselected and
    // on is green. Compact drops the "LAYER " prefix. Index 7 is past the last layer and is
    // labelled C, so large indices are held at the third layer.
    const Case cases[] = {
        { 0, true, true, false, "LAYER A \xc2\xb7 ON", 0xffd92b40u, 0xffffffffu },
        { 1, true, false, true, "B \xc2\xb7 OFF", 0xff52232cu, 0xffffffffu },
        { 2, false, true, false, "LAYER C \xc2\xb7 ON", 0xff21362cu, 0xff8af2beu },
        { 7, false, false, true, "C \xc2\xb7 OFF", 0xff1d2028u, 0xffa3a1adu },
    };

    for (const auto& c : cases)
    {
        juce::TextButton b;
        styleSubLayerButton (b, c.index, c.selected, c.on, c.compact);
        EXPECT_EQ (b.getButtonText(), juce::String::fromUTF8 (c.text));
        // The toggle follows selection, not on/off: row three is on but unselected, and stays
        // untoggled.
        EXPECT_EQ (b.getToggleState(), c.selected);
        EXPECT_EQ (colourOf (b, juce::TextButton::buttonColourId).getARGB(), c.background);
        EXPECT_EQ (colourOf (b, juce::TextButton::textColourOffId).getARGB(), c.textColour);
    }
}

namespace
{

struct MenuItem { int id; juce::String text; bool ticked; bool header; };

// Copies the fields out, so callers may pass a temporary menu and keep the result after it is
// destroyed. The enabled check inside is non-fatal and applies to every menu these tests build.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> out;
    // The iterator starts before the first item, so next() has to run before getItem(). By default
    // it does not descend into submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader });
        EXPECT_TRUE (item.isSectionHeader || item.isEnabled);
    }
    return out;
}

} // namespace

TEST (NordOverlayControls, OverflowMenuItems)
{
    StageOverflowMenuState s;
    s.scene = s.view = s.releaseNotes = s.catalogue = s.listen = s.import = true;
    s.sectionTexts = { "ORGAN", "PIANO", "SYNTH / PAD", "FX & SPLITS" };

    auto items = itemsOf (buildStageOverflowMenu (s));
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].text, "Trocar para a Scene II"); // before any session
    EXPECT_EQ (items[1].text, "Vista Console");
    // IDs run 1 to 6 in menu order when all six entries are offered.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (items[(size_t) i].id, i + 1);

    // The labels name the destination, not the current state: with scene two active the entry
    // offers Scene I.
    s.sceneTwoActive = true;
    s.consoleView = true;
    items = itemsOf (buildStageOverflowMenu (s));
    EXPECT_EQ (items[0].text, "Trocar para a Scene I");
    // The literal is split because 'd' is a hex digit and would otherwise be read as part of the
    // \xba escape.
    EXPECT_EQ (items[1].text, juce::String::fromUTF8 ("Vista Est\xc3\xba" "dio"));

    // Sections and layers: the synth section offers three layers, organ and piano two, FX & SPLITS none.
    struct Case { int section; int sub; size_t layers; };
    for (const auto& c : { Case { 2, 1, 3 }, Case { 0, 0, 2 }, Case { 1, 1, 2 }, Case { 3, 0, 0 } })
    {
        StageOverflowMenuState t;
        t.sectionAndLayer = true;
        t.selectedSection = c.section;
        t.selectedSubLayer = c.sub;
        t.sectionTexts = s.sectionTexts;
        const auto all = itemsOf (buildStageOverflowMenu (t));

        ASSERT_FALSE (all.empty());
        EXPECT_TRUE (all[0].header);
        EXPECT_EQ (all[0].text, juce::String::fromUTF8 ("SE\xc3\x87\xc3\x83O"));
        std::vector<MenuItem> sections, layers;
        // Items are sorted by ID range, 20 to 23 for sections and 30 upwards for layers, so the
        // checks do not depend on where the headers fall.
        bool layerHeader = false;
        for (const auto& item : all)
        {
            if (item.header && item.text == "CAMADA")
                layerHeader = true;
            if (item.id >= 20 && item.id <= 23)
                sections.push_back (item);
            if (item.id >= 30)
                layers.push_back (item);
        }
        // Fatal on purpose: the lines below index this vector.
        ASSERT_EQ (sections.size(), 4u);
        EXPECT_TRUE (sections[(size_t) c.section].ticked);
        EXPECT_EQ (sections[3].text, "FX & SPLITS");
        EXPECT_EQ (layerHeader, c.layers > 0);
        ASSERT_EQ (layers.size(), c.layers) << "section " << c.section;
        for (size_t i = 0; i < layers.size(); ++i)
        {
            // 'A' + i has type size_t, and the cast makes it a letter again: i = 2 gives "Layer
            // C".
            EXPECT_EQ (layers[i].text, juce::String ("Layer ") + (char) ('A' + i));
            EXPECT_EQ (layers[i].ticked, (int) i == c.sub);
        }
    }
}

TEST (NordOverlayControls, FindsTheApplicationsCameraButton)
{
    juce::Component window, rail, overlay;
    juce::TextButton camera, decoy, overlayOwn;
    juce::Label notAButton;
    camera.setComponentID ("navLiveCam");
    overlayOwn.setComponentID ("navLiveCam");
    // The overlay goes in ahead of the rail, so its duplicate ID is met first; only the skip
    // argument makes the search reach the rail's button. addChildComponent leaves everything
    // hidden, so hidden buttons must be found too.
    window.addChildComponent (overlay);
    overlay.addChildComponent (overlayOwn);
    window.addChildComponent (rail);
    rail.addChildComponent (decoy);
    rail.addChildComponent (camera);

    EXPECT_EQ (findAppButton (&window, &overlay, "navLiveCam"), &camera); // the overlay's own subtree is skipped
    EXPECT_EQ (findAppButton (&window, nullptr, "navLiveCam"), &overlayOwn);
    EXPECT_EQ (findAppButton (nullptr, &overlay, "navLiveCam"), nullptr);
    EXPECT_EQ (findAppButton (&window, &overlay, "nothing"), nullptr);

    // A component with the ID that is not a button ends the search there.
    notAButton.setComponentID ("navLiveCam");
    juce::Component other;
    other.addChildComponent (notAButton);
    // The label is passed as the root, which shows that the root's own ID is tested, not just
    // those of its descendants.
    EXPECT_EQ (findAppButton (&notAButton, nullptr, "navLiveCam"), nullptr);
}

TEST (NordOverlayControls, LiftIntoTheDesktopShellAndBack)
{
    juce::Component shell, page, editor, overlay, sibling;
    // This property is what marks a component as the shell. The page and editor in between lack it
    // and are passed over.
    shell.getProperties().set ("solmeaDesktopShell", true);
    shell.setSize (1280, 672);
    shell.addAndMakeVisible (page);
    page.setBounds (100, 80, 900, 500);
    page.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 900, 500);
    editor.addAndMakeVisible (overlay);
    overlay.setBounds (editor.getLocalBounds());
    // Added after the page, so the lifted overlay has to end up in front of a later child as well.
    shell.addAndMakeVisible (sibling);

    // Filled in by the lift with the parent being left, and read by the return. It is weak, so it
    // does not keep that parent alive.
    juce::WeakReference<juce::Component> home;
    ASSERT_TRUE (liftToWindow (overlay, home, true));
    EXPECT_EQ (overlay.getParentComponent(), &shell);
    EXPECT_EQ (overlay.getBounds(), shell.getLocalBounds());
    EXPECT_EQ (shell.getChildren().getLast(), &overlay); // above every other child of the shell
    EXPECT_EQ (home.get(), &editor);

    // Lifting again changes nothing (already in the shell).
    EXPECT_FALSE (liftToWindow (overlay, home, true));

    ASSERT_TRUE (liftToWindow (overlay, home, false));
    EXPECT_EQ (overlay.getParentComponent(), &editor);
    EXPECT_EQ (overlay.getBounds(), editor.getLocalBounds());
    // The return clears the reference, which is why a second return is refused.
    EXPECT_EQ (home.get(), nullptr);
    EXPECT_FALSE (liftToWindow (overlay, home, false));

    // Without a shell ancestor the overlay stays where it is.
    juce::Component plain, inner;
    plain.addAndMakeVisible (inner);
    juce::WeakReference<juce::Component> none;
    EXPECT_FALSE (liftToWindow (inner, none, true));
    EXPECT_EQ (inner.getParentComponent(), &plain);

    // The home gone while lifted: returning has nowhere to go and leaves the overlay in the shell.
    juce::WeakReference<juce::Component> lostHome;
    {
        juce::Component temporary;
        shell.addAndMakeVisible (temporary);
        // Adding the overlay here takes it out of the editor, so the lift records `temporary` as
        // its home. The overlay is already in the shell when the scope ends, and destroying
        // `temporary` turns `lostHome` null.
        temporary.addAndMakeVisible (overlay);
        ASSERT_TRUE (liftToWindow (overlay, lostHome, true));
    }
    EXPECT_FALSE (liftToWindow (overlay, lostHome, false));
    EXPECT_EQ (overlay.getParentComponent(), &shell);
    shell.removeChildComponent (&overlay);
}

