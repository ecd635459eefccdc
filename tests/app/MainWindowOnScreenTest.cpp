// The main component on screen (a private X server) at the compact, desktop-shell and rail sizes: its children
// where the layout put them, and the pixels of its snapshots (header band, rack cards, rail, the status pill's
// dot) with and without an audio device.

#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "app/MainPaintPlan.h"
#include "ui/about/AboutPanel.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/more/MoreSheet.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::mainlayout::Control;

namespace
{
    /** The main component in a window of its own on the private display. */
    struct OnScreen
    {
        OnScreen (MainComponent& c, int w, int h) : mc (c)
        {
            mc.setSize (w, h);
            mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            mc.setVisible (true);
            pumpPosted();
        }

        ~OnScreen()
        {
            mc.setVisible (false);
            mc.removeFromDesktop();
        }

        MainComponent& mc;
    };

    struct Look
    {
        Look() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~Look() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    juce::Rectangle<int> boundsOf (MainComponent& mc, Control c) { return mc.componentFor (c)->getBounds(); }

    /** The pill's fill at its left end, left of the dot, inside the rounding. */
    juce::Rectangle<int> pillEnd (juce::Rectangle<int> pill) { return { pill.getX() + 4, pill.getCentreY() - 6, 4, 12 }; }

    /** The share of an area's pixels that are the same in two pictures. */
    float sameShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
        int same = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                same += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 1 : 0;

        return area.isEmpty() ? 0.0f : (float) same / (float) (area.getWidth() * area.getHeight());
    }

    /** The compact header's ground as it should be: the dark band with the graphite artwork over it at 0.35. */
    juce::Image graphiteBand (juce::Point<int> size, juce::Rectangle<int> band)
    {
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0a0a0du));
        g.setOpacity (0.35f);
        g.drawImage (BelvarionArtwork::graphite(), band.toFloat(), juce::RectanglePlacement::stretchToFit);
        return image;
    }

    /** The card's own surface: below its controls, clear of the rounded corners. */
    juce::Rectangle<int> cardSurface (juce::Rectangle<int> card)
    {
        return { card.getX() + 24, card.getBottom() - 20, card.getWidth() - 48, 12 };
    }
}

TEST (MainWindowOnScreen, CompactShellAndRailFormsWithTheirChildrenAndPixels)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    Look look;

    MainComponentRig rig;
    auto& mc = rig.start();

    // Compact and tall: a two-row header with the logo, the rack of four cards below the display row.
    {
        OnScreen screen (mc, 800, 700);
        ASSERT_NE (mc.getPeer(), nullptr);
        const auto image = keepWindowSnapshot (mc, "main-compact-800x700");
        const auto& l = mc.getLayout();
        ASSERT_FALSE (l.desktopShell);

        EXPECT_EQ (boundsOf (mc, Control::saveButton).getY(), 51) << "the save button stands in the header's second row";
        EXPECT_EQ (boundsOf (mc, Control::statusLabel), juce::Rectangle<int> (512, 21, 168, 24));
        // A first start holds the built-in engine alone, whose console takes the place of the slot rack from the
        // first showing: no card of the rack shows.
        EXPECT_FALSE (mc.componentFor (Control::slotChooser0)->isVisible());
        EXPECT_FALSE (mc.componentFor (Control::slotChooser1)->isVisible());

        // Slot 0's mixer console is docked below the header and takes the rest of the window.
        ASSERT_NE (mc.getConsole(), nullptr);
        EXPECT_TRUE (mc.getConsole()->isShowing());
        EXPECT_GE (boundsOf (mc, Control::editorViewport).getY(), 95);
        EXPECT_EQ (boundsOf (mc, Control::editorViewport).getBottom(), 700);

        // The dark header band on its graphite artwork, its border, the rack cards. Between the logo's shadow and
        // the wordmark nothing else is drawn: the pixels there are the artwork's.
        EXPECT_LT (meanBrightness (image, { 290, 2, 200, 6 }), 40.0f);
        {
            ASSERT_TRUE (BelvarionArtwork::graphite().isValid());
            const auto expected = graphiteBand ({ 800, 700 }, { 0, 0, 800, l.headerHeight });
            const juce::Rectangle<int> clear (82, 4, 22, 84), top (300, 1, 400, 3);
            const juce::Image flat (juce::Image::ARGB, 800, 700, true);
            juce::Graphics (flat).fillAll (juce::Colour (0xff0a0a0du));
            ASSERT_LT (sameShare (expected, flat, clear), 0.5f) << "the artwork shows there at all";

            for (auto area : { clear, top })
                EXPECT_GT (sameShare (image, expected, area), 0.95f) << "the graphite band at " << area.toString();
        }
        EXPECT_GT (shareNear (image, { 0, 95, 800, 1 }, juce::Colour (0xff22222bu)), 0.9f) << "the header's border";

        for (auto card : l.slotAreas)
            if (! card.isEmpty())
                EXPECT_GT (shareNear (image, cardSurface (card), juce::Colour (0xff14141au)), 0.9f) << card.toString();

        // The console's own master card stands at its right edge.
        const auto consoleMaster = mc.getConsole()->masterBounds + mc.getConsole()->getScreenPosition() - mc.getScreenPosition();
        EXPECT_GT (consoleMaster.getX(), 400);
        EXPECT_LT (meanBrightness (image, consoleMaster.withTrimmedTop (consoleMaster.getHeight() - 6).withHeight (3).reduced (20, 0)), 60.0f);

        // The logo box holds the round picture: something other than the background there.
        EXPECT_LT (shareNear (image, { 22, 30, 36, 36 }, juce::Colour (0xff0a0a0du), 20), 0.5f);

        // Painting again at the same size renders the logo's shadow no more; the display-row panel gives way to the
        // docked console, so its shadow is never rendered.
        const int logoShadows = mc.getLogoShadowCache().renderCount();
        const int panelShadows = mc.getPanelShadowCache().renderCount();
        EXPECT_GE (logoShadows, 1);
        EXPECT_EQ (panelShadows, 0);
        keepWindowSnapshot (mc, "main-compact-800x700-again");
        EXPECT_EQ (mc.getLogoShadowCache().renderCount(), logoShadows);
        EXPECT_EQ (mc.getPanelShadowCache().renderCount(), panelShadows);

        // A short window has a smaller logo box: its shadow is rendered once more, and then kept.
        mc.setSize (800, 560);
        keepWindowSnapshot (mc, "main-compact-800x560");
        keepWindowSnapshot (mc, "main-compact-800x560-again");
        EXPECT_EQ (mc.getLogoShadowCache().renderCount(), logoShadows + 1);
        EXPECT_EQ (mc.getPanelShadowCache().renderCount(), panelShadows);
    }

    // The desktop shell without the rail: a lighter header band, the brand line, the navigation row.
    {
        OnScreen screen (mc, 950, 700);
        const auto image = keepWindowSnapshot (mc, "main-shell-950x700");
        const auto& l = mc.getLayout();
        ASSERT_TRUE (l.desktopShell);
        ASSERT_FALSE (l.desktopRail);

        EXPECT_EQ (boundsOf (mc, Control::saveButton), juce::Rectangle<int> (748, 9, 86, 38));
        EXPECT_EQ (boundsOf (mc, Control::audioMidiButton), juce::Rectangle<int> (847, 58, 85, 38));
        EXPECT_EQ (l.safetyDockSlot, juce::Rectangle<int> (844, 6, 88, 44));
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, l.safetyDockSlot);

        EXPECT_GT (shareNear (image, { 200, 53, 500, 3 }, juce::Colour (0xff18181eu)), 0.9f) << "the band between the rows";
        EXPECT_GT (shareNear (image, { 200, 99, 700, 1 }, juce::Colour (0xff22222bu)), 0.9f);

        for (auto card : l.slotAreas)
            if (! card.isEmpty())
                EXPECT_GT (shareNear (image, cardSurface (card), juce::Colour (0xff14141au)), 0.9f) << card.toString();
    }

    // The rail: its background at the left, the status pill green on the running fake device.
    {
        OnScreen screen (mc, 1280, 720);
        const auto image = keepWindowSnapshot (mc, "main-rail-1280x720");
        const auto& l = mc.getLayout();
        ASSERT_TRUE (l.desktopRail);

        EXPECT_EQ (boundsOf (mc, Control::liveButton), juce::Rectangle<int> (0, 26, 84, 46));
        EXPECT_EQ (boundsOf (mc, Control::audioMidiButton).getBottom(), 708);
        EXPECT_EQ (boundsOf (mc, Control::saveButton), juce::Rectangle<int> (1170, 9, 92, 38));
        EXPECT_TRUE (boundsOf (mc, Control::statusLabel).isEmpty());

        // The rail's free stretch between its tools and the dock's slot shows the rail background; its edge line.
        EXPECT_GT (shareNear (image, { 8, 400, 68, 80 }, juce::Colour (0xff0f0f13u)), 0.9f);
        EXPECT_EQ (l.safetyDockSlot.getY(), 492);
        EXPECT_GT (shareNear (image, { 83, 420, 1, 60 }, juce::Colour (0xff22222bu)), 0.9f);
        EXPECT_GT (shareNear (image, { 880, 10, 120, 36 }, juce::Colour (0xff0a0a0du)), 0.9f) << "the rail's header band";

        // The skin's wordmark in the brand area: its five red bars first, then "SOLMEA" in white and the second word
        // in red, both whole (the wordmark leaves the words out when they do not fit).
        {
            const auto brand = l.brandArea.toFloat();
            const float f = 46.0f * belvarion::mainpaint::railWordmarkScale, gh = 0.62f * f, bar = 0.14f * gh, pitch = 1.9f * bar;
            const float cy = brand.getCentreY(), tx = brand.getX() + 5.0f * pitch + 1.4f * bar;
            const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowCondensedExtraBoldItalic, f, 0.01f);
            const float first = SolmeaLiveSkin::textWidth (font, "SOLMEA"), second = SolmeaLiveSkin::textWidth (font, "LIVE");
            ASSERT_LE (tx + first + second, brand.getRight()) << "the words fit the rail's brand area";

            for (int k = 0; k < 5; ++k)
            {
                const juce::Rectangle<float> column (brand.getX() + (float) k * pitch + 0.5f, cy - 3.0f, 1.0f, 6.0f);
                EXPECT_GT (shareNear (image, column.toNearestInt(), juce::Colour (0xffff5a6eu), 40), 0.8f) << "bar " << k;
            }

            const juce::Rectangle<float> words (tx, cy - 0.4f * f, first, 0.8f * f);
            EXPECT_GT (shareNear (image, words.toNearestInt(), juce::Colour (0xfff5f3f4u), 40), 0.15f) << "SOLMEA";
            EXPECT_EQ (shareNear (image, words.toNearestInt(), juce::Colour (0xffff5a6eu), 40), 0.0f) << "SOLMEA is not red";
            EXPECT_GT (shareNear (image, words.withX (tx + first).withWidth (second).toNearestInt(), juce::Colour (0xffff5a6eu), 40), 0.15f)
                << "the second word";
        }

        // The pill: green dot, no amber.
        EXPECT_GT (shareNear (image, l.statusArea, juce::Colour (0xff3ddc84u), 40), 0.005f);
        EXPECT_EQ (shareNear (image, l.statusArea, juce::Colour (0xfff4b73bu), 40), 0.0f);
        EXPECT_GT (shareNear (image, pillEnd (l.statusArea), juce::Colour (0xff0f1f17u), 16), 0.9f);

        for (auto card : l.slotAreas)
            if (! card.isEmpty())
                EXPECT_GT (shareNear (image, cardSurface (card), juce::Colour (0xff14141au)), 0.9f) << card.toString();
    }

    rig.stop();
}

TEST (MainWindowOnScreen, WithoutAnAudioDeviceThePillIsAmber)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    Look look;

    MainComponentRig rig (std::vector<FakeDeviceSpec> {});
    auto& mc = rig.start();

    {
        OnScreen screen (mc, 1280, 720);
        const auto image = keepWindowSnapshot (mc, "main-rail-no-device-1280x720");
        const auto area = mc.getLayout().statusArea;
        EXPECT_GT (shareNear (image, area, juce::Colour (0xfff4b73bu), 40), 0.005f);
        EXPECT_EQ (shareNear (image, area, juce::Colour (0xff3ddc84u), 40), 0.0f);
        EXPECT_GT (shareNear (image, pillEnd (area), juce::Colour (0xff1f190fu), 16), 0.9f);
    }

    rig.stop();
}

TEST (MainWindowOnScreen, TheSafetyDockMovesWhenAChildArrivesOrLeaves)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    Look look;

    MainComponentRig rig;
    auto& mc = rig.start();

    {
        // On screen: the framework tells a showing parent about children that leave as well as those that come.
        OnScreen screen (mc, 950, 700);
        const juce::Rectangle<int> slot (844, 6, 88, 44);
        EXPECT_EQ (mc.getLayout().safetyDockSlot, slot);
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, slot);
        EXPECT_TRUE (mc.getSafetyDockPlacement().visible);

        // A control arriving over the slot's lower part: the dock stands just left of it, level with its centre,
        // clear of the save button, the navigation row and the notes button, and no layout pass ran.
        juce::TextButton intruder ("Intruso");
        intruder.setBounds (816, 30, 120, 200);
        mc.addAndMakeVisible (intruder);
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, juce::Rectangle<int> (720, 108, 88, 44));
        EXPECT_EQ (mc.getLayout().safetyDockSlot, slot);

        // A control over the whole header: nothing near is free, so the dock goes to the bottom-right corner.
        intruder.setBounds (0, 0, 950, 100);
        mc.removeChildComponent (&intruder);
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, slot) << "gone again: back to the slot";
        mc.addAndMakeVisible (intruder);
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, juce::Rectangle<int> (854, 648, 88, 44));
        mc.removeChildComponent (&intruder);

        // A plain panel over the slot is no control: the dock stays.
        juce::Component panel;
        panel.setBounds (800, 0, 150, 100);
        mc.addAndMakeVisible (panel);
        EXPECT_EQ (mc.getSafetyDockPlacement().bounds, slot);
        mc.removeChildComponent (&panel);
    }

    rig.stop();
}

TEST (MainWindowOnScreen, TheBrandOpensTheAboutCardAndMaisOpensItsSheet)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    Look look;

    MainComponentRig rig;
    auto& mc = rig.start();

    {
        OnScreen screen (mc, 1280, 720);
        const auto brand = mc.brandArea();
        ASSERT_FALSE (brand.isEmpty());

        // A real press on the brand, through the window.
        const auto now = juce::Time::getCurrentTime();
        mc.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), brand.getCentre().toFloat(),
                        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &mc, &mc, now,
                        brand.getCentre().toFloat(), now, 1, false });
        auto* about = mc.getAboutPanel();
        ASSERT_NE (about, nullptr);
        pumpPosted();

        const auto image = keepWindowSnapshot (mc, "main-about-1280x720");
        const auto card = about->getBoundsInParent();
        // The card's surface beside the logo in the desktop look.
        EXPECT_GT (shareNear (image, { card.getX() + 26, card.getY() + 120, 40, 40 }, juce::Colour (0xff1b1f26u)), 0.9f);
        // The chat button's green tint inside it.
        const auto chat = about->getContactButton().getBoundsInParent().translated (card.getX(), card.getY()).reduced (8, 3);
        EXPECT_LT (shareNear (image, chat.withHeight (3), juce::Colour (0xff1b1f26u)), 0.5f);
        EXPECT_LT (shareNear (image, { card.getCentreX() - 30, card.getY() + 60, 60, 60 }, juce::Colour (0xff1b1f26u)), 0.5f)
            << "the logo is drawn";

        // "Fechar" closes it.
        about->getCloseButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return mc.getAboutPanel() == nullptr; }, waitBoundMs));

        // "Mais": the dimmed window and its card right of the rail.
        mc.showMoreSheet();
        pumpPosted();
        const auto sheetImage = keepWindowSnapshot (mc, "main-more-1280x720");
        ASSERT_NE (mc.getMoreSheet(), nullptr);
        const auto sheetCard = mc.getMoreSheet()->getCardBounds();
        EXPECT_GE (sheetCard.getX(), mc.getMoreButton().getRight() + 8);
        EXPECT_GT (shareNear (sheetImage, { sheetCard.getX() + 20, sheetCard.getBottom() - 12, 100, 4 },
                             juce::Colour (0xff14141au)), 0.9f);
        const auto row = mc.getMoreSheet()->getRowBounds()[0];
        EXPECT_GT (shareNear (sheetImage, { row.getRight() - 30, row.getCentreY(), 20, 4 }, juce::Colour (0xff1c1c24u)), 0.9f);
        EXPECT_LT (meanBrightness (sheetImage, { 1150, 600, 100, 60 }), 30.0f) << "the window is dimmed";
    }

    rig.stop();
}
