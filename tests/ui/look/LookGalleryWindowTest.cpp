// The look in a real window under a private X server: a gallery of every style family's controls, the navigation
// icons, the stage skin and the transpose knob, kept as a PNG (in BELVARION_SNAPSHOT_DIR when set) and checked at a
// few pixels per control; and a real pop-up menu whose items and section header get the look's sizes.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/look/TransposeKnobLookAndFeel.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;
using Family = FamilyHost::Family;

namespace belvarion::test::look
{
    // Declared outside the unnamed namespace below on purpose: inside it the name would have
    // internal linkage and the call in openDisplay() would find no definition.
    void ignoreXErrors();
}

namespace
{
    // The environment variable counts only when it names a directory that already exists; unset or
    // pointing elsewhere, the pictures go to the test's own "snapshots" folder. Give an absolute
    // path, since juce::File does not accept relative ones.
    juce::File snapshotFolder()
    {
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            folder = belvarion::test::freshFolder ("snapshots");

        return folder;
    }

    void savePng (const juce::Image& image, const juce::String& name)
    {
        auto file = snapshotFolder().getChildFile (name + ".png");
        // A JUCE file output stream opened on an existing file appends to it, so a PNG left by an
        // earlier run has to go first or the new image would land behind the old data.
        file.deleteFile();

        // A stream that cannot be opened gives null and the picture is skipped without failing the
        // test; the checks read the images in memory, not the files.
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }

    /** Paints a look's tick boxes: off, ticked, ticked and disabled. */
    struct TickBoxes : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // Neither this component nor its parents set a look, so this resolves to the default
            // one that the test installs before it builds the gallery.
            auto& look = getLookAndFeel();
            // The last four flags are ticked, enabled, highlighted and down. Boxes are 24 wide at
            // a step of 30, so the third ends at 84, inside the 90 px that FamilyPanel gives this
            // component.
            look.drawTickBox (g, *this, 0.0f, 0.0f, 24.0f, 24.0f, false, true, false, false);
            look.drawTickBox (g, *this, 30.0f, 0.0f, 24.0f, 24.0f, true, true, false, false);
            look.drawTickBox (g, *this, 60.0f, 0.0f, 24.0f, 24.0f, true, false, false, false);
        }
    };

    /** The icon set in the muted colour, one 24-px square each. */
    struct IconRow : juce::Component
    {
        static inline const char* const ids[] = { "navInstruments", "navScenes", "navLive", "navMidi", "navSave", "navSaveFailed",
                                                  "navPad", "navPlugins", "navLiveCam", "navLibraries", "navClear", "headerNav",
                                                  "navSpeaker", "navMore", "undo", "redo", "notes", "lock", "power" };

        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xffa3a1adu));
            float x = 4.0f;

            for (auto* id : ids)
            {
                RoroVazuRozUder::drawDesktopNavigationIcon (g, id, { x, 4.0f, 24.0f, 24.0f }, false);
                // 24 px of icon and a 10 px gap. After the 19 ids x is 4 + 19 × 34 = 650, where
                // the extra navLiveCam icon goes; the mark then spans 690 to 730, well inside the
                // 1260 px row.
                x += 34.0f;
            }

            g.setColour (juce::Colour (0xffff5a6eu));
            RoroVazuRozUder::drawDesktopNavigationIcon (g, "navLiveCam", { x, 4.0f, 24.0f, 24.0f }, true);
            RoroVazuRozUder::drawBelvarionMark (g, { x + 40.0f, 0.0f, 40.0f, 40.0f });
        }
    };

    /** One style family's controls. */
    struct FamilyPanel : FamilyHost
    {
        juce::TextButton plain { "Cancelar" }, toggled { "Ligado" }, primary { "Salvar" }, disabled { "Inativo" },
            navActive { "Palco" }, navIdle { "Cenas" }, strip { "mute" };
        juce::Slider fader { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
        juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::ToggleButton toggleOn { "Metronomo" }, toggleOff { "Click" };
        TickBoxes ticks;
        juce::ComboBox combo;
        juce::TextEditor editor;
        juce::Label caption;

        // The base constructor has already marked the page: shell sets "solmeaDesktopShell" to
        // true, classic sets it to false and controls leaves it unset. The three panels are
        // otherwise built alike, apart from the caption, so differences between them in the
        // picture come from that property.
        explicit FamilyPanel (Family f) : FamilyHost (f)
        {
            caption.setText (familyName (f), juce::dontSendNotification);
            caption.setFont (RoroVazuRozUder::stageLabel (11.0f));
            toggled.setClickingTogglesState (true);
            toggled.setToggleState (true, juce::dontSendNotification);
            // A colour set on the component itself takes precedence over the look's own for that
            // id. The test expects this same 0xffd92b40 over most of the button, so the two values
            // have to change together.
            primary.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40u));
            disabled.setEnabled (false);
            navActive.setComponentID ("navStage");
            // The toggle state is what separates the two navigation buttons: in the shell family
            // the test expects a fill behind this one and bare panel background behind navIdle.
            navActive.setToggleState (true, juce::dontSendNotification);
            navIdle.setComponentID ("navScenes");
            strip.setComponentID ("stripAction");
            fader.setComponentID ("channelFader");
            // The range comes before the value because a slider clamps to its current range, which
            // starts as 0 to 10. Here 3.0 lies 15/24, or 62.5 %, of the way up, so the thumb is
            // away from both ends.
            fader.setRange (-12.0, 12.0);
            fader.setValue (3.0);
            knob.setRange (-1.0, 1.0);
            knob.setValue (0.5);
            toggleOn.setToggleState (true, juce::dontSendNotification);
            // Items go in before the selection, since selecting an id that the box does not hold
            // yet would leave it with nothing selected.
            combo.addItem ("Piano de cauda", 1);
            combo.addItem ("<< nenhum >>", 2);
            combo.setSelectedId (1, juce::dontSendNotification);
            editor.setText ("Culto de domingo");

            // The list type is spelled out because the pointers have different types and a plain
            // braced list could not be deduced. A control left out here would stay invisible and
            // without a parent, and within() could not place it in the gallery.
            for (auto* c : std::initializer_list<juce::Component*> { &caption, &plain, &toggled, &primary, &disabled, &navActive,
                                                                     &navIdle, &strip, &fader, &knob, &toggleOn, &toggleOff,
                                                                     &ticks, &combo, &editor })
                addAndMakeVisible (c);
        }

        void resized() override
        {
            // Fixed positions for the 620 × 215 area that Gallery assigns: the knob reaches x =
            // 608 and the fader y = 208. The test finds controls through within(), so they may
            // move, but they must not overlap at the pixels it samples.
            caption.setBounds (8, 4, 200, 18);
            plain.setBounds (8, 28, 110, 36);
            toggled.setBounds (126, 28, 110, 36);
            primary.setBounds (244, 28, 110, 36);
            disabled.setBounds (362, 28, 110, 36);
            navActive.setBounds (8, 72, 130, 40);
            navIdle.setBounds (146, 72, 130, 40);
            strip.setBounds (284, 72, 80, 20);
            fader.setBounds (480, 8, 60, 200);
            knob.setBounds (548, 8, 60, 60);
            toggleOn.setBounds (8, 120, 160, 28);
            toggleOff.setBounds (176, 120, 160, 28);
            ticks.setBounds (344, 122, 90, 24);
            combo.setBounds (8, 156, 200, 30);
            editor.setBounds (216, 156, 200, 30);
        }

        void paint (juce::Graphics& g) override
        {
            // The same near-black as the window. The idle navigation button's check relies on it:
            // that button draws no background, so this fill is what the sampled pixel must show.
            g.fillAll (juce::Colour (0xff0a0a0du));
        }
    };

    /** The stage skin and the transpose knob. */
    struct StagePanel : juce::Component
    {
        juce::TextButton rail { "Palco" }, railIdle { "Cenas" }, sw, mute { "M" }, solo { "S" }, panic { "PANICO" },
            primary { "Gravar" }, chip { juce::String::fromUTF8 ("\xe2\x9c\x93 Salvo") }, pill { "+" };
        juce::Slider channel { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
        juce::Slider shellKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::Slider hardwareKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        // Puts shellKnob under a page marked as shell, while hardwareKnob sits directly on this
        // panel, which carries no such property. Both knobs share one look, so the picture shows
        // it in both settings.
        FamilyHost shellHost { Family::shell };
        // Declared after the knobs that use it, so it is destroyed before them; the destructor has
        // to detach them first.
        TransposeKnobLookAndFeel transpose;

        StagePanel()
        {
            const std::pair<juce::TextButton*, const char*> roles[] = { { &rail, "rail" }, { &railIdle, "rail" }, { &sw, "switch" },
                                                                        { &mute, "mute" }, { &solo, "solo" }, { &panic, "panic" },
                                                                        { &primary, "primary" }, { &chip, "chip" }, { &pill, "pill" } };

            for (auto [b, role] : roles)
            {
                // One look instance serves all these buttons and the channel fader, so what tells
                // them apart travels on each component as properties.
                b->getProperties().set ("solmeaSkin", role);
                b->getProperties().set ("solmeaU", 0.6);
                b->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
                addAndMakeVisible (b);
            }

            rail.setComponentID ("navStage");
            // The active rail button is marked by a property, whereas the switch and the mute
            // button below use the ordinary toggle state.
            rail.getProperties().set ("solmeaActive", true);
            railIdle.setComponentID ("navScenes");
            sw.setToggleState (true, juce::dontSendNotification);
            mute.setToggleState (true, juce::dontSendNotification);

            // A slider cannot go in the table of button pointers above, so it gets its properties
            // and look by hand. Its value of 1.0 in a range of 0 to 2 puts the thumb halfway.
            channel.getProperties().set ("solmeaSkin", "channelFader");
            channel.getProperties().set ("solmeaU", 0.6);
            channel.setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
            channel.setRange (0.0, 2.0);
            channel.setValue (1.0);
            addAndMakeVisible (channel);

            for (auto* k : { &shellKnob, &hardwareKnob })
            {
                k->setLookAndFeel (&transpose);
                // Must precede setValue: with the default range of 0 to 10, -5 would be clamped to
                // 0. The interval of 1 keeps the values whole.
                k->setRange (-12.0, 12.0, 1.0);
                k->setValue (-5.0);
            }

            // Only the shell knob moves to +3. The hardware knob keeps -5, the value whose lit
            // LEDs the test looks for, so the picture has one knob on each side of zero.
            shellKnob.setValue (3.0);
            addAndMakeVisible (shellHost);
            shellHost.addAndMakeVisible (shellKnob);
            addAndMakeVisible (hardwareKnob);
        }

        // Runs before the members are destroyed, so no knob still refers to the transpose look
        // when it goes away. A LookAndFeel destroyed while components use it trips a JUCE
        // assertion.
        ~StagePanel() override
        {
            for (auto* c : getChildren())
                c->setLookAndFeel (nullptr);

            // getChildren() lists direct children only, and this knob belongs to shellHost, so the
            // loop above does not reach it.
            shellKnob.setLookAndFeel (nullptr);
        }

        void resized() override
        {
            rail.setBounds (8, 60, 70, 70);
            railIdle.setBounds (8, 134, 70, 70);
            sw.setBounds (90, 60, 60, 30);
            mute.setBounds (160, 60, 44, 36);
            solo.setBounds (210, 60, 44, 36);
            panic.setBounds (90, 104, 164, 44);
            primary.setBounds (90, 156, 164, 36);
            chip.setBounds (262, 60, 150, 32);
            pill.setBounds (262, 100, 40, 32);
            channel.setBounds (420, 8, 70, 220);
            shellHost.setBounds (500, 8, 100, 100);
            // Relative to shellHost, which the knob fills.
            shellKnob.setBounds (0, 0, 100, 100);
            // This area holds 100 × 100 = 10000 pixels, so the test's share of 0.002 asks for more
            // than 20 pixels close to the LED orange. Resizing the knob shifts that count.
            hardwareKnob.setBounds (500, 120, 100, 100);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff0a0a0du));
            // The wordmark and the status chip are static drawing calls rather than components, so
            // resized() does not place them. Their rectangles must stay clear of the buttons: the
            // wordmark ends at y = 52 above the row at 60, and the chip starts at 140 below the
            // pill's end at 132.
            SolmeaLiveSkin::drawWordmark (g, { 8.0f, 8.0f, 300.0f, 44.0f }, { 0.565f }, "LIVE");
            SolmeaLiveSkin::drawStatusChip (g, { 262.0f, 140.0f, 150.0f, 30.0f }, "MIDI ok", juce::Colour (0xff3ddc84u), { 0.6f });
        }
    };

    struct Gallery : juce::Component
    {
        FamilyPanel shell { Family::shell }, controls { Family::controls }, classic { Family::classic };
        IconRow icons;
        StagePanel stage;

        Gallery()
        {
            for (auto* c : std::initializer_list<juce::Component*> { &shell, &controls, &classic, &icons, &stage })
                addAndMakeVisible (c);

            // Triggers resized(), which lays out the children, and gives the size that the window
            // adopts when it takes this as its content.
            setSize (1260, 760);
        }

        void resized() override
        {
            shell.setBounds (0, 0, 620, 215);
            controls.setBounds (0, 220, 620, 215);
            classic.setBounds (0, 440, 620, 215);
            icons.setBounds (0, 660, 1260, 44);
            // The stage ends at y = 240 and the icons begin at 660, which leaves the right half
            // empty in between. The test reads its background sample there, at x 1000 to 1200 and
            // y 300 to 600, so nothing may be placed in that area.
            stage.setBounds (630, 0, 630, 240);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0a0a0du)); }
    };

    // Maps a control's bounds through its parents into root's coordinates. They serve as pixel
    // positions only in a snapshot of that same root taken at scale 1.
    juce::Rectangle<int> within (juce::Component& c, juce::Component& root) { return root.getLocalArea (&c, c.getLocalBounds()); }

    /** A private X server, its errors harmless, and the framework's list of screens read from it (a test before this
        one in the same process may have read an empty list while still headless). */
    bool openDisplay()
    {
        if (! belvarion::test::ensureDisplay())
            return false;

        ignoreXErrors();
        // Desktop hands out its display list as const, but refresh() modifies it, hence the cast.
        // It has to follow ensureDisplay(), as there is no screen to read before that.
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        displays.refresh();
        return displays.getPrimaryDisplay() != nullptr;
    }

    // JUCE names its pop-up window "menu", and such a window sits directly on the desktop, so a
    // search of the top-level components finds it. The menu owns the result: do not keep the
    // pointer across a dismissal. Null means that none is showing.
    juce::Component* menuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getName() == "menu")
                return c;

        return nullptr;
    }
}

TEST (LookGalleryOnScreen, EveryFamilyDrawsInItsColoursInARealWindow)
{
    ASSERT_TRUE (openDisplay()) << "no screen: run each window test in a process of its own, as ctest does";

    RoroVazuRozUder look;
    // Set before any component exists, so the whole tree resolves to this look. The block below
    // ends the window's life before the look's, and the default is reset after it.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        juce::DocumentWindow window ("Galeria", juce::Colour (0xff0a0a0du), juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (false);
        auto* gallery = new Gallery();
        // The window now owns the gallery and, through the second argument, sizes itself to it.
        // The raw pointer stays valid until clearContentComponent().
        window.setContentOwned (gallery, true);
        window.setVisible (true);
        window.toFront (true);
        // A window becomes showing through the message loop, so the test pumps messages for up to
        // five seconds instead of checking once.
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));
        pumpMessages (200);

        // This picture includes the title bar, so its origin is the window's corner. The control
        // checks use the gallery's own snapshot instead, where within() gives pixel positions
        // directly.
        const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        savePng (shot, "look-gallery");
        const auto image = gallery->createComponentSnapshot (gallery->getLocalBounds(), true, 1.0f);

        // Background: the near-black window colour.
        EXPECT_GT (shareNear (image, { 1000, 300, 200, 300 }, juce::Colour (0xff0a0a0du), 2), 0.99f);
        EXPECT_GT (shareNear (shot, { 0, 0, shot.getWidth(), 4 }, juce::Colour (0xff0a0a0du), 2), 0.9f) << "the look's title bar";

        // Desktop controls: the primary action is crimson, a toggled button dark red, a plain one the widget grey.
        auto& c = gallery->controls;
        // Trimming 8 px from each side of the 110 × 36 button leaves 94 × 20, free of edges and
        // corners. The share is only 0.6 because the label covers part of that area.
        EXPECT_GT (shareNear (image, within (c.primary, *gallery).reduced (8), juce::Colour (0xffd92b40u), 4), 0.6f);
        // Six pixels in at mid-height lies inside the outline and left of the centred label.
        EXPECT_TRUE (near (image.getPixelAt (within (c.toggled, *gallery).getX() + 6, within (c.toggled, *gallery).getCentreY()),
                           juce::Colour (0xff2a1219u), 4));
        EXPECT_TRUE (near (image.getPixelAt (within (c.plain, *gallery).getX() + 6, within (c.plain, *gallery).getCentreY()),
                           juce::Colour (0xff1c1c24u), 4));

        // Classic: the toggled button is the bright red gradient.
        auto& k = gallery->classic;
        const auto classicToggled = within (k.toggled, *gallery);
        // Sampled near the top because a gradient's colour depends on the height; the tolerance of
        // 16 allows for the shade at this row.
        EXPECT_TRUE (near (image.getPixelAt (classicToggled.getX() + 6, classicToggled.getY() + 5), juce::Colour (0xffc41f3au), 16));

        // Shell: the active navigation button's fill and its pink bar; the idle one draws no background.
        auto& s = gallery->shell;
        const auto navActive = within (s.navActive, *gallery);
        EXPECT_TRUE (near (image.getPixelAt (navActive.getX() + 4, navActive.getCentreY()), juce::Colour (0xff30242cu), 4));
        const auto navIdle = within (s.navIdle, *gallery);
        EXPECT_TRUE (near (image.getPixelAt (navIdle.getX() + 4, navIdle.getCentreY()), juce::Colour (0xff0a0a0du), 2));

        // The shell fader's thumb (32 × 21) and the classic one (34 × 24).
        const auto grey = [] (juce::Colour p) { return p.getRed() > 140 && p.getSaturation() < 0.25f && std::abs ((int) p.getRed() - (int) p.getBlue()) < 40; };
        // The width runs from the leftmost to the rightmost grey pixel in the fader's 60 px, so a
        // stray grey pixel outside the thumb would widen it. The margin of 2 allows for blended
        // edges. Only widths are checked, not heights.
        EXPECT_NEAR (boundsWhere (image, grey, within (s.fader, *gallery)).getWidth(), 32, 2);
        EXPECT_NEAR (boundsWhere (image, grey, within (k.fader, *gallery)).getWidth(), 34, 2);

        // Toggle tracks: desktop on 0xffa43d53, classic on the red gradient.
        const auto deskToggle = within (c.toggleOn, *gallery);
        EXPECT_TRUE (near (image.getPixelAt (deskToggle.getX() + 6, deskToggle.getCentreY()), juce::Colour (0xffa43d53u), 6));

        // Combo box and text field bodies.
        const auto combo = within (c.combo, *gallery);
        EXPECT_TRUE (near (image.getPixelAt (combo.getX() + 4, combo.getCentreY()), juce::Colour (0xff292934u), 4));
        const auto editor = within (c.editor, *gallery);
        // Taken at the right end because the text starts at the left and does not fill the 200 px
        // box.
        EXPECT_TRUE (near (image.getPixelAt (editor.getRight() - 6, editor.getCentreY()), juce::Colour (0xff1c1c23u), 4));

        // Stage skin: the switch in crimson, the active mute amber, the panic gradient red.
        auto& st = gallery->stage;
        EXPECT_TRUE (near (image.getPixelAt (within (st.sw, *gallery).getX() + 8, within (st.sw, *gallery).getBottom() - 6),
                           juce::Colour (0xffd92b40u), 6));
        EXPECT_TRUE (near (image.getPixelAt (within (st.mute, *gallery).getX() + 8, within (st.mute, *gallery).getY() + 8),
                           juce::Colour (0xfff4b73bu), 4));

        // The transpose knob: lit orange LEDs for -5 and the amber display.
        EXPECT_GT (shareWhere (image, within (st.hardwareKnob, *gallery), [] (juce::Colour p) { return distance (p, juce::Colour (0xffff9e40u)) < 20; }),
                   0.002f);

        // Keyboard focus in a real window: the focused shell navigation button gets its pink outline.
        s.navIdle.setWantsKeyboardFocus (true);
        s.navIdle.grabKeyboardFocus();
        pumpMessages (100);

        // A display may refuse to hand over keyboard focus, so in that case the focus checks are
        // skipped rather than failed. The false asks about this button alone, not its children.
        if (s.navIdle.hasKeyboardFocus (false))
        {
            // A new snapshot is needed, as the earlier image was taken before the button had
            // focus.
            const auto focused = gallery->createComponentSnapshot (gallery->getLocalBounds(), true, 1.0f);
            savePng (focused, "look-gallery-focus");
            EXPECT_TRUE (near (focused.getPixelAt (navIdle.getX() + 4, navIdle.getCentreY()), juce::Colour (0xff1c1c23u), 4));
            // One row of pixels just below the top edge, cut by 10 px at each end to miss the
            // corners: 130 - 20 = 110 px, of which more than 55 must be pinkish. The wide
            // tolerance of 60 accepts an outline blended with its surroundings.
            EXPECT_GT (shareWhere (focused, { navIdle.getX() + 10, navIdle.getY() + 1, navIdle.getWidth() - 20, 1 },
                                   [] (juce::Colour p) { return distance (p, juce::Colour (0xffff5a6eu)) < 60; }), 0.5f);
        }

        // Deletes the gallery while the window and the look still exist; the pointer and the
        // references into its panels are dangling from here on.
        window.clearContentComponent();
    }

    // Returns to JUCE's own default before the local look goes out of scope, so later components
    // do not pick it up.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (LookGalleryOnScreen, APopupMenuGetsTheLooksItemAndHeaderSizes)
{
    ASSERT_TRUE (openDisplay()) << "no screen: run each window test in a process of its own, as ctest does";

    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        juce::DocumentWindow window ("Menu", juce::Colour (0xff0a0a0du), 0);
        window.setUsingNativeTitleBar (false);
        window.setBounds (100, 100, 400, 300);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return window.getPeer() != nullptr; }, 5000));

        juce::PopupMenu menu;
        menu.addSectionHeader ("Teclados");
        menu.addItem (1, "Piano de cauda");
        menu.addItem (2, "Piano eletrico", true, true);
        menu.addSeparator();
        // The two flags are enabled and ticked: this item is disabled, the one above the separator
        // is enabled and ticked. Both are expected to be as high as a plain item.
        menu.addItem (3, "Orgao", false, false);
        menu.addItem (4, "<< nenhum >>");

        // Returns at once, and the window appears later through the message loop. The requested
        // item height is 24 while the check below expects 34, which shows that the look determines
        // the final size.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 150, 150, 10, 10 }).withStandardItemHeight (24));
        ASSERT_TRUE (pumpUntil ([] { return menuWindow() != nullptr; }, 5000));
        pumpMessages (300);

        // Looked up again because the menu could have closed while messages were being pumped.
        auto* menuComp = menuWindow();
        ASSERT_NE (menuComp, nullptr);
        savePng (menuComp->createComponentSnapshot (menuComp->getLocalBounds(), true, 1.0f), "look-menu");

        // Item components: the header 30 high, items 34, the separator 9.
        std::vector<int> heights;

        // A std::function because the lambda calls itself by name. It records a component before
        // descending into its children, so the heights come out in the order of the tree.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                // The framework's item components (a section header's own painter sits inside one).
                const std::string type (typeid (*child).name());

                // The framework's item classes are not public, so they are recognised by the class
                // name inside the implementation's type name. Without the "Header" exclusion the
                // painter nested in the section header would add an entry of its own and break the
                // comparison.
                if (type.find ("ItemComponent") != std::string::npos && type.find ("Header") == std::string::npos)
                    heights.push_back (child->getHeight());

                collect (*child);
            }
        };

        collect (*menuComp);
        // In the order the items were added: header, two pianos, separator, the disabled item, the
        // last item. An extra, missing or reordered entry fails as well as a wrong height.
        EXPECT_EQ (heights, (std::vector<int> { 30, 34, 34, 9, 34, 34 }));

        // Closing finishes through the message loop, so the pumping that follows lets the menu go
        // while the window and the look it draws with are still alive.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (100);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
