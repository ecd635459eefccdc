/*
 * Checks the pure arithmetic behind the editor: which size class a rectangle falls into, how the
 * shell is divided, how the LIVE page places its drawbars and cards, and how high an editing page
 * wants to be. No component is created; the functions take rectangles or sizes and return values.
 * The steps build on each other: classify gives the size class, the shell uses it, and the LIVE
 * layout takes that class along with the area left for the page. The rows sit on both sides of a
 * limit, so a limit moved by one pixel shows up.
 */
#include "ui/organeditor/SolmeaOrganLayout.h"

#include <gtest/gtest.h>

using belvarion::organ::SolmeaOrganLayout;
using Size = SolmeaOrganLayout::SizeClass;
using Page = SolmeaOrganLayout::Page;
using LayoutRect = juce::Rectangle<int>;

TEST (SolmeaOrganLayout, ClassifiesSizesAtTheirEdges)
{
    struct Case { int w, h; Size expected; };
    // Width decides at 1600, 1041 and 600, and neighbouring rows stand one pixel apart. Height
    // matters as well: 800 x 500 is compact landscape, while 800 x 501 is medium. A square of 599
    // counts as portrait, since its width is below 600 and it is higher than 500.
    const Case cases[] = {
        { 1366, 768, Size::large }, { 1600, 900, Size::extraLarge }, { 1599, 900, Size::large },
        { 1040, 700, Size::medium }, { 1041, 700, Size::large }, { 800, 500, Size::compactLandscape },
        { 800, 501, Size::medium }, { 599, 599, Size::compactPortrait }, { 600, 800, Size::medium },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SolmeaOrganLayout::classify ({ 0, 0, c.w, c.h }), c.expected) << c.w << " x " << c.h;
}

TEST (SolmeaOrganLayout, ShellPlacesHeaderNavigationAndContent)
{
    const auto wide = SolmeaOrganLayout::calculateShell ({ 0, 0, 1366, 768 });
    EXPECT_EQ (wide.sizeClass, Size::large);
    EXPECT_EQ (wide.header, LayoutRect (0, 0, 1366, 72));
    EXPECT_EQ (wide.navigation, LayoutRect (0, 72, 1366, 52));
    // The three bands fill the height without a gap: 72 + 52 + 644 = 768.
    EXPECT_EQ (wide.content, LayoutRect (0, 124, 1366, 644));
    EXPECT_FALSE (wide.navigationAtBottom);

    const auto small = SolmeaOrganLayout::calculateShell ({ 0, 0, 800, 400 });
    EXPECT_EQ (small.header.getHeight(), 44);
    EXPECT_EQ (small.content, LayoutRect (0, 44, 800, 308));
    // In the compact shell the page buttons move below the content: 44 + 308 = 352, and 48 more
    // reach the bottom edge at 400.
    EXPECT_EQ (small.navigation, LayoutRect (0, 352, 800, 48));
    EXPECT_TRUE (small.navigationAtBottom);

    EXPECT_EQ (SolmeaOrganLayout::calculateShell ({ 0, 0, 320, 700 }).header.getHeight(), 54);
    EXPECT_EQ (SolmeaOrganLayout::calculateShell ({ 0, 0, 341, 700 }).header.getHeight(), 58);

    // Too low for both: the header takes what there is and nothing goes negative.
    const auto tiny = SolmeaOrganLayout::calculateShell ({ 0, 0, 300, 30 });
    EXPECT_EQ (tiny.header.getHeight(), 30);
    // The header has already used all 30 pixels. Navigation and content are held at 0, because a
    // negative height would carry on into the rectangles computed from them.
    EXPECT_EQ (tiny.navigation.getHeight(), 0);
    EXPECT_EQ (tiny.content.getHeight(), 0);
}

TEST (SolmeaOrganLayout, LiveGridOnALargeScreen)
{
    const auto l = SolmeaOrganLayout::calculateLive ({ 0, 0, 1366, 602 }, Size::large);
    // Margins and gaps are 12. In the height of 602 the drawbars and two rows of cards add up with
    // them: 12 + 266 + 12 + 144 + 12 + 144 + 12.
    EXPECT_EQ (l.drawbars, LayoutRect (12, 12, 1342, 266));
    EXPECT_EQ (l.visibleCards, 7);
    EXPECT_EQ (l.columns, 4);
    EXPECT_FALSE (l.twoRowDrawbars);

    using K = SolmeaOrganLayout::CardKind;
    // Four columns share 1342 - 3 * 12 = 1306 pixels, which gives 326 each with 2 over. With the
    // gap, the columns start 338 apart: 12, 350, 688 and 1026.
    EXPECT_EQ (l.cards[K::percussion], LayoutRect (12, 290, 326, 144));
    EXPECT_EQ (l.cards[K::rotary], LayoutRect (350, 290, 326, 144));
    EXPECT_EQ (l.cards[K::worshipBlend], LayoutRect (688, 290, 326, 144));
    EXPECT_EQ (l.cards[K::expression], LayoutRect (1026, 290, 326, 144));
    EXPECT_EQ (l.cards[K::chorusVibrato], LayoutRect (12, 446, 326, 144));
    EXPECT_EQ (l.cards[K::drive], LayoutRect (350, 446, 326, 144));
    // Seven cards leave one of the eight places free, so the last card spans two. It runs to the
    // right margin at 1354 and picks up the 2 leftover pixels: 326 + 12 + 326 + 2 = 666.
    EXPECT_EQ (l.cards[K::reverb], LayoutRect (688, 446, 666, 144));
}

TEST (SolmeaOrganLayout, LiveGridOnCompactScreensDropsCards)
{
    using K = SolmeaOrganLayout::CardKind;

    const auto landscape = SolmeaOrganLayout::calculateLive ({ 0, 0, 800, 272 }, Size::compactLandscape);
    // In compact landscape the drawbars stand beside the cards instead of above them. With margins
    // and gaps of 6, the cards begin at 6 + 430 + 6 = 442.
    EXPECT_EQ (landscape.drawbars, LayoutRect (6, 6, 430, 260));
    EXPECT_EQ (landscape.visibleCards, 5);
    EXPECT_FALSE (landscape.cardVisible[K::percussion]);
    EXPECT_FALSE (landscape.cardVisible[K::chorusVibrato]);
    // A dropped card has an empty rectangle as well as a cleared flag, so code that reads only the
    // bounds does not place it.
    EXPECT_TRUE (landscape.cards[K::percussion].isEmpty());
    EXPECT_EQ (landscape.cards[K::rotary].getX(), 442);
    EXPECT_EQ (landscape.cards[K::expression].getX(), 442);
    // The fifth card has no neighbour, so it takes the whole width of the card area: from 442 to
    // 800 - 6 = 794.
    EXPECT_EQ (landscape.cards[K::expression].getRight(), 794);

    const auto portrait = SolmeaOrganLayout::calculateLive ({ 0, 0, 320, 330 }, Size::compactPortrait);
    EXPECT_EQ (portrait.drawbars.getHeight(), 132);
    EXPECT_EQ (portrait.visibleCards, 5);
    EXPECT_FALSE (portrait.cardVisible[K::percussion]);
    EXPECT_FALSE (portrait.cardVisible[K::chorusVibrato]);
    EXPECT_TRUE (portrait.twoRowDrawbars);

    const auto none = SolmeaOrganLayout::calculateLive ({ 0, 0, 12, 12 }, Size::compactPortrait);
    EXPECT_EQ (none.visibleCards, 0);
    EXPECT_TRUE (none.drawbars.isEmpty());
    // An area with no room still reports one column, not zero, so a division by the number of
    // columns remains defined.
    EXPECT_EQ (none.columns, 1);

    // Both directions count: one pixel of width brings the sixth card, and more height at the same
    // width brings the seventh.
    EXPECT_EQ (SolmeaOrganLayout::compactPortraitVisibleCards ({ 0, 0, 340, 539 }), 5);
    EXPECT_EQ (SolmeaOrganLayout::compactPortraitVisibleCards ({ 0, 0, 341, 539 }), 6);
    EXPECT_EQ (SolmeaOrganLayout::compactPortraitVisibleCards ({ 0, 0, 341, 590 }), 7);
}

TEST (SolmeaOrganLayout, LowPagesShortenTheDrawbarsBeforeTheCards)
{
    // Page areas as the main window leaves them (the editor docked under the display row, with its header, page
    // buttons and status band taken off) and the corners of every size class.
    struct Case { int w, h; Size size; };
    const Case cases[] = {
        { 1196, 351, Size::large },            // 1920 x 1080 window
        { 1194, 339, Size::large },            // 1280 x 720 window
        { 1196, 314, Size::large },            // the lowest docked editor in the desktop shell (480)
        { 958, 331, Size::compactLandscape },  // 960 x 600 window
        { 1000, 420, Size::medium },
        { 700, 600, Size::medium },
        { 1700, 400, Size::extraLarge },
        { 400, 420, Size::compactPortrait },
    };

    for (const auto& c : cases)
    {
        // The smallest height at which the cards keep their minimum. The layout is tried at the
        // given height and exactly at this limit, since the LIVE page is set to the limit when its
        // view is lower.
        const int lowest = SolmeaOrganLayout::minimumLiveHeight ({ 0, 0, c.w, c.h }, c.size);

        for (const int h : { c.h, lowest })
        {
            SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (h));
            const auto l = SolmeaOrganLayout::calculateLive ({ 0, 0, c.w, h }, c.size);
            // Without a visible card the loop below would check nothing and pass, so this ends the
            // test.
            ASSERT_GT (l.visibleCards, 0);
            EXPECT_GE (l.drawbars.getHeight(), 80);

            for (int k = 0; k < SolmeaOrganLayout::cardCount; ++k)
                if (l.cardVisible[(size_t) k])
                {
                    EXPECT_GE (l.cards[(size_t) k].getHeight(), SolmeaOrganLayout::minimumCardHeight) << "card " << k;
                    EXPECT_LE (l.cards[(size_t) k].getBottom(), h) << "card " << k;
                }
        }

        // One pixel lower and the cards could no longer all keep their height: the page has to scroll there.
        const auto below = SolmeaOrganLayout::calculateLive ({ 0, 0, c.w, lowest - 1 }, c.size);
        // Starts above any real card height. If no card were visible one pixel below the limit,
        // the value would stay there and the last check would fail instead of passing unnoticed.
        int lowestCard = 1 << 20;

        for (int k = 0; k < SolmeaOrganLayout::cardCount; ++k)
            if (below.cardVisible[(size_t) k])
                lowestCard = juce::jmin (lowestCard, below.cards[(size_t) k].getHeight());

        EXPECT_LT (lowestCard, SolmeaOrganLayout::minimumCardHeight) << c.w << " wide";
    }
}

TEST (SolmeaOrganLayout, EditingPagesScrollWhenTheyNeedMoreHeight)
{
    // The result is the larger of what the page needs and the height on offer. At 800 x 400 the
    // drawbars page needs 650 and scrolls, and at a width of 500 it needs 830; the character page
    // fills an offered 1500. LIVE and count ask for nothing of their own and get the 300 back.
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::drawbars, 800, 400), 650);
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::drawbars, 500, 700), 830);
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::character, 1200, 1500), 1500);
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::rotary, 700, 300), 820);
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::live, 700, 300), 300);
    EXPECT_EQ (SolmeaOrganLayout::preferredEditingPageHeight (Page::count, 700, 300), 300);
}

TEST (SolmeaOrganLayout, PageNames)
{
    const char* wide[] = { "LIVE", "DRAWBARS", "CHARACTER", "ROTARY", "WORSHIP", "PRESETS" };
    // Three names differ from the wide ones: BARS, TONE and ROTOR. PRESETS is the same in both
    // lists, so the SETS that the editor shows on very narrow widths does not come from
    // compactPageName.
    const char* compact[] = { "LIVE", "BARS", "TONE", "ROTOR", "WORSHIP", "PRESETS" };

    for (int p = 0; p < 6; ++p)
    {
        EXPECT_EQ (SolmeaOrganLayout::pageName (static_cast<Page> (p)), wide[p]);
        EXPECT_EQ (SolmeaOrganLayout::compactPageName (static_cast<Page> (p)), compact[p]);
    }

    EXPECT_TRUE (SolmeaOrganLayout::pageName (Page::count).isEmpty());
    EXPECT_TRUE (SolmeaOrganLayout::compactPageName (Page::count).isEmpty());
}
