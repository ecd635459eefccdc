// The card grid's columns and sizes, a card's hit areas, keys and mouse, and what it paints.

#include "tests/ui/plugins/PluginPageTestSupport.h"

using namespace belvarion::test::pluginpage;
using BelvarionPluginCards::CardGrid;
using BelvarionPluginCards::cardGridFor;
using BelvarionPluginCards::PluginRow;

namespace
{
    /** A card whose callbacks count their calls. */
    struct CountedCard
    {
        CountedCard (bool failed = false)
        {
            // A failed card still carries a description, so tests of failed cards show that the
            // flag decides and not the lack of a product.
            card.item.failed = failed;
            card.item.failedFile = failed ? "/p/Broken.vst3" : juce::String();
            card.item.description = describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3");
            card.onSelect = [this] { ++selects; };
            card.onOpen = [this] { ++opens; };
            card.onToggleFavourite = [this] { ++favourites; };
            card.onShowMenu = [this] { ++menus; };
            // The width of 220 matches the one given to hitAt in the tests, so the same x
            // positions apply to real mouse events.
            card.setBounds (0, 0, 220, CardGrid::cardHeight);
        }

        // Builds an event in the card's own coordinates, with the card as both the receiving and
        // the original component. Nothing goes through the desktop, so the card needs no window.
        juce::MouseEvent eventAt (int x, int y, int clicks = 1)
        {
            const auto source = juce::Desktop::getInstance().getMainMouseSource();
            const juce::Point<float> p ((float) x, (float) y);
            return juce::MouseEvent (source, p, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &card, &card, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
        }

        juce::String counts() const
        {
            // The order is selects, opens, favourites, menus: "0,0,1,0" means that only the star
            // was toggled.
            return juce::String (selects) + "," + juce::String (opens) + "," + juce::String (favourites) + "," + juce::String (menus);
        }

        PluginRow card;
        int selects = 0, opens = 0, favourites = 0, menus = 0;
    };

    juce::Colour pixel (juce::Component& c, int x, int y)
    {
        // At scale 1.0 a component coordinate is also a pixel coordinate. Each call paints the
        // component anew, so changed fields show without a repaint.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        // The tolerance applies to the sum of the three channel differences, so 6 allows 2 in
        // each. Alpha is not compared.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

TEST (PluginCardGrid, ColumnsFollowTheViewportWidth)
{
    // The limits are 216 apart, a 202 pixel card plus a 14 pixel gap, after 8 pixels are taken off
    // the width. For 426: (418 + 14) / 216 = 2, while 425 gives 1. Widths below 210 still get one
    // column, and 2400 stops at four.
    const std::pair<int, int> cases[] = { { 100, 1 }, { 209, 1 }, { 210, 1 }, { 425, 1 }, { 426, 2 }, { 641, 2 },
                                          { 642, 3 }, { 857, 3 }, { 858, 4 }, { 2400, 4 } };

    for (auto [width, columns] : cases)
        EXPECT_EQ (cardGridFor (width, 600, 9).columns, columns) << width;

    const auto grid = cardGridFor (642, 300, 7);
    EXPECT_EQ (grid.contentWidth, 634);
    // Three columns have two gaps of 14 between them, so each card gets (634 - 28) / 3 = 202.
    EXPECT_EQ (grid.cardWidth, (634 - 28) / 3);
    // Each row takes 208 plus a gap of 14, and the last has no gap below it: 3 * 222 - 14 = 652.
    EXPECT_EQ (grid.contentHeight, 3 * 222 - 14) << "seven cards in three columns";
    EXPECT_EQ (cardGridFor (642, 900, 7).contentHeight, 900) << "never lower than the viewport";
    EXPECT_EQ (cardGridFor (642, 0, 0).contentHeight, 0);
    // Less the 8 pixels, a width of 4 would be negative. The card width stops at 1.
    EXPECT_EQ (cardGridFor (4, 10, 1).cardWidth, 1);

    EXPECT_EQ (grid.cardBounds (0), juce::Rectangle<int> (0, 0, 202, 208));
    // Cards fill row by row: index 4 in three columns is column 1 of row 1, hence x = 216 and y =
    // 222.
    EXPECT_EQ (grid.cardBounds (4), juce::Rectangle<int> (216, 222, 202, 208));
    EXPECT_EQ (grid.cardBounds (6), juce::Rectangle<int> (0, 444, 202, 208));
}

TEST (PluginCard, TheTopStripHoldsTheMenuAndTheStarAndEverythingElseSelects)
{
    using Hit = PluginRow::Hit;
    // On a card 220 wide the menu takes x from 186 and the star from 152 to 185, 34 pixels each.
    // The strip ends after y = 37, so (200, 38) already selects.
    const std::tuple<int, int, Hit> cases[] = {
        { 219, 0, Hit::menu }, { 186, 37, Hit::menu }, { 185, 20, Hit::favourite }, { 152, 20, Hit::favourite },
        { 151, 20, Hit::select }, { 10, 10, Hit::select }, { 200, 38, Hit::select }, { 170, 120, Hit::select },
    };

    for (auto [x, y, expected] : cases)
        EXPECT_EQ (PluginRow::hitAt ({ x, y }, 220), expected) << x << "," << y;

    CountedCard c;
    c.card.mouseDown (c.eventAt (160, 12));
    EXPECT_EQ (c.counts(), "0,0,1,0") << "the star toggles without selecting";
    c.card.mouseDown (c.eventAt (210, 20));
    EXPECT_EQ (c.counts(), "0,0,1,1");
    c.card.mouseDown (c.eventAt (40, 160));
    EXPECT_EQ (c.counts(), "1,0,1,1");
}

TEST (PluginCard, OpeningNeedsAProductAndTheBodyOfTheCard)
{
    CountedCard product;
    product.card.mouseDoubleClick (product.eventAt (60, 20, 2));
    EXPECT_EQ (product.opens, 0) << "a double-click on the top strip opens nothing";
    product.card.mouseDoubleClick (product.eventAt (60, 100, 2));
    EXPECT_EQ (product.opens, 1);
    EXPECT_TRUE (product.card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (product.opens, 2);
    EXPECT_FALSE (product.card.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))) << "arrows belong to the page";

    CountedCard failed (true);
    failed.card.mouseDoubleClick (failed.eventAt (60, 100, 2));
    EXPECT_TRUE (failed.card.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "Return is consumed";
    EXPECT_EQ (failed.opens, 0);

    auto handler = product.card.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    // Pressing through accessibility selects the card and does not open it. The count of 1 also
    // shows that the double-clicks and the Return key above selected nothing.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (product.selects, 1);
}

TEST (PluginCard, PaintsItsStateColoursStarAndStatusDot)
{
    CountedCard c;
    auto& card = c.card;
    const int w = card.getWidth(), h = card.getHeight();

    // The card's fill, sampled left of the name band and below the artwork.
    EXPECT_TRUE (near (pixel (card, 6, 190), juce::Colour (0xff1f1f27u)));
    card.hovered = true;
    EXPECT_TRUE (near (pixel (card, 6, 190), juce::Colour (0xff25252fu)));
    // The hover flag is still set, so this also checks that the selected colour wins over the
    // hover colour.
    card.selected = true;
    EXPECT_TRUE (near (pixel (card, 6, 190), juce::Colour (0xff272732u)));

    // No dot for a product that is not in use; green when in use; red for a failed entry.
    EXPECT_TRUE (near (pixel (card, w - 20, h - 20), juce::Colour (0xff272732u)));
    card.item.inUse = true;
    EXPECT_TRUE (near (pixel (card, w - 20, h - 20), juce::Colour (0xff3ddc84u), 40));
    // inUse stays true here: red has to win over green when both states hold.
    card.item.failed = true;
    card.item.failedFile = "/p/Broken.vst3";
    EXPECT_TRUE (near (pixel (card, w - 20, h - 20), juce::Colour (0xffff1744u), 40));

    // The favourite star in amber.
    card.item.failed = false;
    card.item.favourite = true;
    // One snapshot serves the whole loop, since pixel() would paint the card again for each of the
    // 720 positions.
    const auto snapshot = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    int amber = 0;

    for (int y = 7; y < 31; ++y)
        for (int x = w - 67; x < w - 37; ++x)
            amber += near (snapshot.getPixelAt (x, y), juce::Colour (0xfff4b73bu), 30) ? 1 : 0;

    // The star's edges blend with the background, so the test asks for a minimum of amber pixels
    // and not an exact number.
    EXPECT_GT (amber, 10);
}
