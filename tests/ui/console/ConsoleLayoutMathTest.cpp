// The console's layout arithmetic at the worked sizes: width sharing, strips per page, paging limits, the desktop's
// unequal strip widths, the focused view's tab row and card.

#include "ui/console/ConsoleLayoutMath.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace belvarion::console::layoutmath;

TEST (ConsoleLayoutMath, DesktopOrCompactBySize)
{
    struct Case { int w, h; bool desktop; };
    const Case cases[] { { 859, 800, false }, { 860, 379, false }, { 860, 380, true }, { 1280, 720, true } };

    for (auto& c : cases)
        EXPECT_EQ (isDesktop (c.w, c.h), c.desktop) << c.w << "x" << c.h;
}

TEST (ConsoleLayoutMath, GridShareAtWorkedWidths)
{
    struct Case { int areaWidth, visible, master, stripArea, perPage, common; };
    const Case cases[] {
        { 1264, 14, 292, 972, 7, 138 },   // a 1280-wide desktop editor
        { 884, 14, 232, 652, 4, 163 },    // a 900-wide one
        { 527 + 232, 14, 232, 527, 4, 131 },
        { 528 + 232, 14, 232, 528, 4, 132 },
        { 1056 + 292, 14, 292, 1056, 8, 132 },
        { 1056 + 292, 8, 292, 1056, 8, 132 },
        { 972 + 292, 8, 292, 972, 7, 138 },
        { 1264, 5, 292, 972, 5, 194 },    // never more strips than visible channels
    };

    for (auto& c : cases)
    {
        const auto g = gridShare (c.areaWidth, c.visible);
        EXPECT_EQ (g.masterWidth, c.master) << c.areaWidth;
        EXPECT_EQ (g.stripArea, c.stripArea) << c.areaWidth;
        EXPECT_EQ (g.stripsPerPage, c.perPage) << c.areaWidth;
        EXPECT_EQ (g.commonWidth, c.common) << c.areaWidth;
    }
}

TEST (ConsoleLayoutMath, PagingIsClamped)
{
    struct Case { int first, visible, perPage, expected; };
    const Case cases[] {
        { 7, 14, 8, 6 }, { 6, 14, 8, 6 }, { -1, 14, 8, 0 }, { 1, 5, 8, 0 }, { 3, 0, 8, 0 }, { 3, 14, 0, 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (clampFirstVisible (c.first, c.visible, c.perPage), c.expected) << c.first << " " << c.visible;
}

TEST (ConsoleLayoutMath, DesktopStripWidthsAddUp)
{
    // No occupied strip: the common width everywhere.
    EXPECT_EQ (desktopStripWidths (138, std::vector<bool> (7, false)), std::vector<int> (7, 138));

    // One occupied among eight: the seven empty ones get max(94, …), the occupied one the rest.
    std::vector<bool> one (8, false);
    one[3] = true;
    const auto widths = desktopStripWidths (132, one);
    const int empty = (int) std::lround (8 * 132 * 0.6 / (1.2 + 0.6 * 7));
    ASSERT_EQ (empty, 117);

    for (size_t i = 0; i < 8; ++i)
        if (i != 3)
            EXPECT_EQ (widths[i], 117);

    EXPECT_EQ (widths[3], 8 * 132 - 7 * 117);
    EXPECT_EQ (std::accumulate (widths.begin(), widths.end(), 0), 8 * 132);

    // Several occupied: they share the rest and the sum is exact.
    const std::vector<bool> mixed { true, false, true, true, false, true, false };
    const auto w2 = desktopStripWidths (138, mixed);
    EXPECT_EQ (std::accumulate (w2.begin(), w2.end(), 0), 7 * 138);
    EXPECT_LT (w2[1], w2[0]);

    // A narrow page: empty strips never drop below 94.
    const auto narrow = desktopStripWidths (100, { true, true, true, false });
    EXPECT_EQ (narrow[3], 94);
    EXPECT_EQ (std::accumulate (narrow.begin(), narrow.end(), 0), 400);
}

TEST (ConsoleLayoutMath, DesktopRowHeight)
{
    struct Case { int card, r; };
    const Case cases[] { { 475, 28 }, { 476, 28 }, { 560, 36 }, { 600, 36 }, { 300, 28 } };

    for (auto& c : cases)
        EXPECT_EQ (desktopRowHeight (c.card), c.r) << c.card;
}

TEST (ConsoleLayoutMath, FocusedTabRow)
{
    const auto row = tabRow ({ 0, 0, 1200, 700 }, 14);
    ASSERT_EQ (row.tabs.size(), 14u);
    EXPECT_EQ (row.tabs[0].getWidth(), (1200 - 42) / 15);
    EXPECT_EQ (row.tabs[0].getWidth(), 77);
    EXPECT_EQ (row.tabHeight, 56);                            // min(700 / 7, 56)
    EXPECT_EQ (row.tabs[1].getX(), 80);                       // 77 + a 3-pixel gap
    EXPECT_EQ (row.masterTab.getX(), 14 * 80);
    EXPECT_EQ (row.masterTab.getRight(), 1200);               // the master tab takes the leftover pixels
    EXPECT_EQ (row.page.getY(), 56 + 6);

    EXPECT_EQ (tabRow ({ 0, 0, 800, 335 }, 14).tabHeight, 48);
    EXPECT_EQ (tabRow ({ 0, 0, 800, 336 }, 14).tabHeight, 48); // min(336 / 7, 56)
    EXPECT_EQ (tabRow ({ 0, 0, 800, 420 }, 14).tabHeight, 56);

    const auto none = tabRow ({ 10, 0, 500, 400 }, 0);
    EXPECT_TRUE (none.tabs.empty());
    EXPECT_EQ (none.masterTab, juce::Rectangle<int> (10, 0, 500, 56));
}

TEST (ConsoleLayoutMath, FocusedCard)
{
    EXPECT_EQ (focusedCard ({ 0, 0, 1100, 700 }), juce::Rectangle<int> (50, 50, 1000, 600));
    EXPECT_EQ (focusedCard ({ 0, 0, 899, 700 }), juce::Rectangle<int> (0, 0, 899, 700));
    EXPECT_EQ (focusedCard ({ 0, 0, 950, 599 }), juce::Rectangle<int> (0, 0, 950, 599));
}

TEST (ConsoleLayoutMath, MasterRowHeight)
{
    struct Case { int inner, m; };
    const Case cases[] { { 583, 28 }, { 584, 28 }, { 648, 36 }, { 900, 36 } };

    for (auto& c : cases)
        EXPECT_EQ (masterDesktopRowHeight (c.inner), c.m) << c.inner;
}
