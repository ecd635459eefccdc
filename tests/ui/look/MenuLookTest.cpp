// Menus, combo boxes, tooltips, the level meter and window chrome of the default look: item and header sizes, item
// backgrounds and ticks, the no-device placeholder, combo fonts and text placement, tooltip placement, the meter's
// segments at the band edges, and the title-bar buttons.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/LookRules.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using Family = FamilyHost::Family;

TEST (DefaultLookMenus, ItemAndHeaderSizes)
{
    RoroVazuRozUder look;
    int w = 0, h = 0;

    look.getIdealPopupMenuItemSize ("Piano", false, 24, w, h);
    EXPECT_EQ (h, 34);
    EXPECT_EQ (w, juce::roundToInt (juce::Font (13.5f).getStringWidthFloat ("Piano")) + 100);
    look.getIdealPopupMenuItemSize ("Piano", false, 40, w, h);
    EXPECT_EQ (h, 40);
    look.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);

    look.getIdealPopupMenuSectionHeaderSize ("Teclados", 24, w, h);
    EXPECT_EQ (h, 30);
    look.getIdealPopupMenuSectionHeaderSize ("Teclados", 36, w, h);
    EXPECT_EQ (h, 36);

    // What the framework makes of a header: it asks with a standard height of −1, then adds half the height and a
    // quarter of the width. Every wanted size must come out exactly or one pixel above where it cannot be reached.
    for (int wanted = 1; wanted < 400; ++wanted)
    {
        const auto h0 = BelvarionLook::preGrowHeaderHeight (wanted);
        const auto w0 = BelvarionLook::preGrowHeaderWidth (wanted);
        EXPECT_GE (h0 + h0 / 2, wanted);
        EXPECT_LE (h0 + h0 / 2, wanted + 1) << wanted;
        EXPECT_GE (w0 + w0 / 4, wanted);
        EXPECT_LE (w0 + w0 / 4, wanted + 1) << wanted;
    }

    for (auto standard : { 0, 24, 36 })
    {
        int hw = 0, hh = 0;
        look.getIdealPopupMenuItemSizeWithOptions ("Teclados", false, -1, hw, hh,
                                                   juce::PopupMenu::Options().withStandardItemHeight (standard));
        hh += hh / 2;
        hw += hw / 4;
        int ew = 0, eh = 0;
        look.getIdealPopupMenuSectionHeaderSize ("Teclados", standard, ew, eh);
        EXPECT_EQ (hh, eh) << standard;
        EXPECT_NEAR (hw, ew, 1) << standard;
    }
}

TEST (DefaultLookMenus, ItemBackgroundsTicksAndPlaceholders)
{
    RoroVazuRozUder look;
    const juce::Rectangle<int> area (0, 0, 200, 34);

    const auto item = [&] (bool active, bool highlighted, bool ticked, const juce::String& text = "Item")
    {
        return paintInto (200, 34, [&] (juce::Graphics& g)
                          { look.drawPopupMenuItem (g, area, false, active, highlighted, ticked, false, text, {}, nullptr, nullptr); });
    };

    // Background sampled inside the inner area, right of the text.
    EXPECT_TRUE (near (item (true, false, true).getPixelAt (190, 17), juce::Colour (0xff2b2b37u), 2)) << "ticked";
    EXPECT_TRUE (near (item (true, true, true).getPixelAt (190, 17), juce::Colour (0xff23232cu), 2)) << "highlighted";
    EXPECT_EQ (item (true, false, false).getPixelAt (190, 17).getAlpha(), 0) << "plain";

    // An inactive ticked item: no background, the tick at alpha 0.42.
    const auto inactive = item (false, false, true);
    EXPECT_EQ (inactive.getPixelAt (190, 17).getAlpha(), 0);
    const auto tick = boundsWhere (inactive, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > 200 && c.getGreen() < 150; });
    ASSERT_FALSE (tick.isEmpty());
    int maxAlpha = 0;

    for (int y = tick.getY(); y < tick.getBottom(); ++y)
        for (int x = tick.getX(); x < tick.getRight(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) inactive.getPixelAt (x, y).getAlpha());

    EXPECT_NEAR (maxAlpha, 107, 4);
    EXPECT_LT (tick.getRight(), 36) << "in the 22-px tick column that starts at 12";

    // The framework's no-device placeholder reads plainly.
    const auto wrapped = item (true, false, false, "<< nenhum >>");
    const auto plain = item (true, false, false, "Nenhum");
    EXPECT_TRUE (sameImage (wrapped, plain));

    // A separator is a faint line only.
    const auto separator = paintInto (200, 9, [&] (juce::Graphics& g)
                                      { look.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    const auto line = boundsWhere (separator, [] (juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_EQ (line, juce::Rectangle<int> (12, 4, 176, 1));
}

TEST (DefaultLookMenus, PlainNoDeviceText)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<< nenhum >>", "Nenhum" },
        { "<<  a  >>", "A" },
        { "<< a >>", "A" },
        { "<<  >>", "<<  >>" },          // six characters: unchanged
        { "<< none", "<< none" },
        { "nenhum >>", "nenhum >>" },
        { "Entrada 1", "Entrada 1" },
        { "<<x>>", "<<x>>" },
    };

    for (auto [in, out] : cases)
        EXPECT_EQ (RoroVazuRozUder::plainNoDeviceText (in), out) << in;
}

TEST (DefaultLookComboBoxes, FontsAndTextPlacement)
{
    struct Case
    {
        Family family;
        int w, h;
        float font;
        juce::Rectangle<int> label;
        juce::BorderSize<int> border;
    };

    const Case cases[] = {
        { Family::controls, 90, 30, 10.5f, { 5, 1, 90 + 4 - 30 - 9 - 2, 28 }, { 1, 2, 1, 2 } },
        { Family::controls, 110, 30, 12.5f, { 9, 1, 110 - 30 - 9 - 2, 28 }, { 1, 2, 1, 2 } },
        { Family::controls, 200, 40, 18.0f, { 9, 1, 200 - 30 - 9 - 2, 38 }, { 1, 5, 1, 5 } },
        { Family::controls, 20, 30, 10.5f, { 5, 1, 0, 28 }, { 1, 2, 1, 2 } },
        { Family::classic, 60, 24, 10.5f, { 4, 1, 43, 22 }, { 0, 1, 0, 1 } },
        { Family::classic, 100, 24, 12.5f, { 6, 1, 100 - 2 - 22 - 6, 22 }, { 1, 5, 1, 5 } },
        { Family::classic, 200, 20, 13.0f, { 9, 1, 200 - 2 - 20 - 9, 18 }, { 1, 5, 1, 5 } },
    };

    for (auto& c : cases)
    {
        RoroVazuRozUder look;
        FamilyHost host (c.family);
        juce::ComboBox box;
        juce::Label label;
        host.addAndMakeVisible (box);
        box.setSize (c.w, c.h);
        const auto name = juce::String (familyName (c.family)) + " " + juce::String (c.w) + "x" + juce::String (c.h);

        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.font) << name;
        look.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.label) << name << ": " << label.getBounds().toString();
        EXPECT_EQ (label.getBorderSize(), c.border) << name;
    }
}

TEST (DefaultLookTooltips, PlacementAroundThePointer)
{
    RoroVazuRozUder look;
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);

    // Right of the centre: to the left of the pointer; above it when below the centre.
    auto r = look.getTooltipBounds ("Salvar cena", { 1500, 900 }, screen);
    EXPECT_EQ (r.getRight(), 1500 - 12);
    EXPECT_EQ (r.getBottom(), 900 - 8);

    r = look.getTooltipBounds ("Salvar cena", { 200, 100 }, screen);
    EXPECT_EQ (r.getX(), 218);
    EXPECT_EQ (r.getY(), 112);

    // Near the right edge it still fits on screen, left of the pointer.
    r = look.getTooltipBounds ("Salvar cena", { 1915, 50 }, screen);
    EXPECT_LT (r.getRight(), 1915);
    EXPECT_TRUE (screen.contains (r));

    // A very long text wraps at 340: the box is at most 364 wide.
    r = look.getTooltipBounds (juce::String::repeatedString ("palavra ", 80), { 200, 100 }, screen);
    EXPECT_LE (r.getWidth(), 364);
    EXPECT_GT (r.getWidth(), 300);
    EXPECT_GT (r.getHeight(), 60);

    // A tiny parent area limits the box.
    r = look.getTooltipBounds ("Texto", { 10, 10 }, { 0, 0, 30, 20 });
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 30, 20).contains (r));
}

TEST (DefaultLookLevelMeter, SegmentsAtTheBandEdges)
{
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 },  { 0.002f, 0 },  { 0.0025f, 0 }, { 0.0292f, 1 }, { 0.94f, 11 }, { 0.9459f, 12 },
        { 1.0f, 12 }, { 7.0f, 12 },   { -0.5f, 0 },   { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 0 },
    };

    RoroVazuRozUder look;

    for (auto [level, lit] : cases)
    {
        int count = 0;

        for (int i = 0; i < 12; ++i)
            count += BelvarionLook::levelMeterSegmentLit (i, level) ? 1 : 0;

        EXPECT_EQ (count, lit) << level;

        // The painted meter agrees: segment i's middle is green, amber or red when lit, dark when not.
        const auto image = paintInto (160, 20, [&, level = level] (juce::Graphics& g) { look.drawLevelMeter (g, 160, 20, level); });
        const auto s = (160.0f - 11.0f - 22.0f) / 12.0f;

        for (int i = 0; i < 12; ++i)
        {
            const auto x = juce::roundToInt (5.5f + (float) i * (s + 2.0f) + s / 2.0f);
            const auto expected = i >= lit ? juce::Colour (0xff252a32u)
                                  : i < 8 ? juce::Colour (0xff3ddc84u)
                                  : i < 11 ? juce::Colour (0xfff4b73bu)
                                           : juce::Colour (0xffff1744u);
            EXPECT_TRUE (near (image.getPixelAt (x, 10), expected, 2)) << level << " segment " << i;
        }
    }

    // Too narrow for segments: only the box.
    const auto narrow = paintInto (30, 20, [&] (juce::Graphics& g) { look.drawLevelMeter (g, 30, 20, 1.0f); });
    EXPECT_TRUE (near (narrow.getPixelAt (15, 10), juce::Colour (0xff1a1e24u), 2));
}

TEST (DefaultLookWindows, TitleBarButtonsAndTheirPlaces)
{
    RoroVazuRozUder look;
    std::unique_ptr<juce::Button> close (look.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> max (look.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    std::unique_ptr<juce::Button> min (look.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));

    EXPECT_EQ (close->getName(), "close");
    EXPECT_EQ (max->getName(), "maximise");
    EXPECT_EQ (min->getName(), "minimise");
    EXPECT_FALSE (close->getWantsKeyboardFocus());
    EXPECT_EQ (dynamic_cast<RoroVazuRozUder::PremiumTitleBarButton&> (*max).getType(), (int) juce::DocumentWindow::maximiseButton);

    juce::DocumentWindow window ("Belvarion", juce::Colours::black, juce::DocumentWindow::allButtons, false);

    look.positionDocumentWindowButtons (window, 0, 2, 800, 30, min.get(), max.get(), close.get(), false);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (754, 2, 46, 30));
    EXPECT_EQ (max->getBounds(), juce::Rectangle<int> (708, 2, 46, 30));
    EXPECT_EQ (min->getBounds(), juce::Rectangle<int> (662, 2, 46, 30));

    look.positionDocumentWindowButtons (window, 10, 0, 800, 30, min.get(), nullptr, close.get(), true);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10, 0, 46, 30));
    EXPECT_EQ (min->getBounds(), juce::Rectangle<int> (56, 0, 46, 30)) << "a missing button leaves no gap";

    // Glyphs: a maximised window shows two outlines; a disabled close glyph is faint.
    max->setSize (46, 30);
    const auto glyphs = [&] (juce::Button& b)
    {
        return paintInto (46, 30, [&] (juce::Graphics& g) { b.paintEntireComponent (g, true); });
    };

    const auto single = glyphs (*max);
    max->setToggleState (true, juce::dontSendNotification);
    const auto doubled = glyphs (*max);
    EXPECT_GT (doubled.getPixelAt (25, 10).getAlpha(), 40) << "the back outline's top edge (cy − 4.5)";
    EXPECT_LT (single.getPixelAt (25, 10).getAlpha(), 20);
    EXPECT_GT (single.getPixelAt (25, 11).getAlpha(), 100) << "the single outline's top edge (cy − 4)";

    close->setSize (46, 30);
    close->setEnabled (false);
    const auto faint = glyphs (*close);
    int alpha = 0;

    // Away from the crossing, where the two strokes add up.
    for (int y = 0; y < 30; ++y)
        for (int x = 2; x < 46; ++x)
            if (std::abs (x - 23) > 2)
                alpha = juce::jmax (alpha, (int) faint.getPixelAt (x, y).getAlpha());

    EXPECT_GE (alpha, 55);
    EXPECT_LE (alpha, 72) << "white at 0.28";
}
