// The page's regions and control places at the thresholds between the compact, full and wide layouts.

#include "ui/plugins/PluginPageLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace BelvarionPluginPage;

namespace
{
    PageLayout layoutAt (int w, int h, bool reveal = true)
    {
        PageLayoutInput in;
        in.width = w;
        in.height = h;
        in.revealShown = reveal;
        return computePageLayout (in);
    }
}

TEST (PluginPageLayout, CompactFullAndWideAtTheirThresholds)
{
    struct Case { int w, h; bool compact; int sidebar, details, header, footer; };
    const Case cases[] = {
        { 919, 760, true, 132, 196, 54, 50 },
        { 920, 519, true, 132, 196, 54, 50 },
        { 920, 520, false, 166, 250, 88, 64 },
        { 1119, 760, false, 166, 250, 88, 64 },
        { 1120, 760, false, 182, 274, 88, 64 },
        { 1680, 1020, false, 182, 274, 88, 64 },
    };

    for (auto& c : cases)
    {
        const auto l = layoutAt (c.w, c.h);
        EXPECT_EQ (l.compact, c.compact) << c.w << "x" << c.h;
        EXPECT_EQ (l.sidebarArea.getWidth(), c.sidebar) << c.w << "x" << c.h;
        EXPECT_EQ (l.detailsArea.getWidth(), c.details) << c.w << "x" << c.h;
        EXPECT_EQ (l.headerArea.getHeight(), c.header) << c.w << "x" << c.h;
        EXPECT_EQ (l.footerArea.getHeight(), c.footer) << c.w << "x" << c.h;
    }
}

TEST (PluginPageLayout, RegionsAndControlsOfTheDefaultSize)
{
    const auto l = layoutAt (1240, 760);

    EXPECT_EQ (l.headerArea, juce::Rectangle<int> (0, 0, 1240, 88));
    EXPECT_EQ (l.footerArea, juce::Rectangle<int> (0, 696, 1240, 64));
    EXPECT_EQ (l.progressArea, juce::Rectangle<int> (0, 757, 1240, 3));
    EXPECT_EQ (l.sidebarArea, juce::Rectangle<int> (22, 108, 182, 568));
    EXPECT_EQ (l.detailsArea, juce::Rectangle<int> (944, 108, 274, 568));
    // The collection header gives the sort box its width.
    EXPECT_EQ (l.collectionHeaderArea, juce::Rectangle<int> (230, 108, 538, 60));
    EXPECT_EQ (l.sortChooser, juce::Rectangle<int> (768, 108, 154, 34));
    EXPECT_EQ (l.listArea, juce::Rectangle<int> (230, 180, 692, 496));

    // Sidebar: a 40-px label band, five filters of 38 with gaps of 4; locations from +286, 30 high; the folder
    // button at the bottom.
    EXPECT_EQ (l.filterButtons[0], juce::Rectangle<int> (22, 148, 182, 38));
    EXPECT_EQ (l.filterButtons[4], juce::Rectangle<int> (22, 316, 182, 38));
    EXPECT_EQ (l.categoryButtons[0], juce::Rectangle<int> (22, 394, 182, 30));
    EXPECT_EQ (l.categoryButtons[3], juce::Rectangle<int> (22, 493, 182, 30));
    EXPECT_EQ (l.addFolderButton, juce::Rectangle<int> (22, 638, 182, 38));

    // Details block of 168 at the bottom of the inner area.
    EXPECT_EQ (l.formatChooser, juce::Rectangle<int> (960, 492, 242, 32));
    EXPECT_EQ (l.openButton, juce::Rectangle<int> (960, 532, 242, 42));
    EXPECT_EQ (l.favouriteButton, juce::Rectangle<int> (960, 582, 242, 36));
    EXPECT_EQ (l.revealButton, juce::Rectangle<int> (960, 624, 242, 34));

    // Footer and header.
    EXPECT_EQ (l.scanButton, juce::Rectangle<int> (1046, 708, 172, 40));
    EXPECT_EQ (l.closeButton, juce::Rectangle<int> (950, 708, 86, 40));
    EXPECT_EQ (l.closeCrossButton, juce::Rectangle<int> (1180, 26, 36, 36));
    EXPECT_EQ (l.settingsButton, juce::Rectangle<int> (1138, 26, 36, 36));
    EXPECT_EQ (l.searchEditor, juce::Rectangle<int> (265, 24, 863, 40));
    EXPECT_EQ (l.clearSearchButton, juce::Rectangle<int> (1096, 30, 28, 28));
}

TEST (PluginPageLayout, ShortSidebarsAndHiddenRevealShrinkTheirBlocks)
{
    // A sidebar under 480: filters of 34, locations from +260 at 27 each.
    const auto shortPage = layoutAt (1240, 640);
    ASSERT_LT (shortPage.sidebarArea.getHeight(), 480);
    EXPECT_EQ (shortPage.filterButtons[0].getHeight(), 34);
    EXPECT_EQ (shortPage.categoryButtons[0].getY(), shortPage.sidebarArea.getY() + 260);
    EXPECT_EQ (shortPage.categoryButtons[1].getY(), shortPage.sidebarArea.getY() + 290);

    // Without the reveal button the block is 126 and the button has no place.
    const auto noReveal = layoutAt (1240, 760, false);
    EXPECT_EQ (noReveal.formatChooser.getY(), 676 - 16 - 126);
    EXPECT_TRUE (noReveal.revealButton.isEmpty());

    // Compact: filters of 28 when less than 152 is left, otherwise (left − 12) / 5 up to 36; the search from 132.
    const auto compact = layoutAt (900, 700);
    const int left = compact.sidebarArea.getHeight() - 26;
    EXPECT_EQ (compact.filterButtons[0].getHeight(), juce::jmin (36, (left - 12) / 5));
    EXPECT_EQ (compact.searchEditor.getX(), 132);
    EXPECT_EQ (compact.closeCrossButton, juce::Rectangle<int> (852, 8, 38, 38));
    PageLayoutInput filtersOnly;
    filtersOnly.width = 900;
    filtersOnly.height = 250;
    filtersOnly.categoryButtonsShown = filtersOnly.addFolderShown = false;
    EXPECT_EQ (computePageLayout (filtersOnly).filterButtons[0].getHeight(), 28);

    // A tiny page never produces negative sizes.
    const auto tiny = layoutAt (100, 80);
    EXPECT_GE (tiny.listArea.getWidth(), 0);
    EXPECT_GE (tiny.listArea.getHeight(), 0);
}

TEST (PluginPageLayout, SidebarRowsNeverOverlapAtAnySizeTheDialogTakes)
{
    // From the dialog in the smallest main window (746 x 437) through the three window sizes to the largest page.
    struct Case { int w, h; };
    const Case cases[] = { { 746, 437 }, { 900, 480 }, { 946, 519 }, { 946, 520 }, { 946, 557 }, { 960, 600 },
                           { 1240, 612 }, { 1240, 657 }, { 1240, 700 }, { 1240, 790 }, { 1680, 1020 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto l = layoutAt (c.w, c.h);
        std::vector<juce::Rectangle<int>> rows (l.filterButtons.begin(), l.filterButtons.end());
        rows.push_back (l.locationsLabel);
        rows.insert (rows.end(), l.categoryButtons.begin(), l.categoryButtons.end());
        rows.push_back (l.addFolderButton);

        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_TRUE (l.sidebarArea.contains (rows[i])) << "row " << i << " " << rows[i].toString();
            EXPECT_GE (rows[i].getHeight(), 20) << "row " << i;

            if (i == 0)
                continue;

            EXPECT_GE (rows[i].getY(), rows[i - 1].getBottom()) << "row " << i << " " << rows[i].toString()
                                                                << " over row " << i - 1 << " " << rows[i - 1].toString();
        }
    }

    // Where there is room the locations keep their usual places under "LOCAIS".
    const auto roomy = layoutAt (1240, 760);
    EXPECT_EQ (roomy.locationsLabel.getY(), roomy.sidebarArea.getY() + 255);
    EXPECT_EQ (roomy.categoryButtons[0].getY(), roomy.sidebarArea.getY() + 286);
}

TEST (PluginPageLayout, DetailsLinesGiveWayWholeAboveTheFormatBox)
{
    struct Case { int w, h; bool artwork; };
    const Case cases[] = { { 746, 437, false }, { 900, 600, true }, { 946, 520, false }, { 946, 557, false },
                           { 1240, 657, true }, { 1240, 790, true }, { 1680, 1020, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto l = layoutAt (c.w, c.h);
        const auto d = computeDetailsRows (l);

        // The name, the maker and the status always keep their lines; the artwork only where there is room.
        for (auto row : { d.label, d.name, d.maker, d.status })
            EXPECT_GE (row.getHeight(), 16) << row.toString();

        EXPECT_EQ (! d.artwork.isEmpty(), c.artwork);

        int bottom = l.detailsArea.getY();

        for (auto row : { d.label, d.artwork, d.name, d.maker, d.status, d.rule, d.typeLine })
        {
            if (row.isEmpty())
                continue;

            EXPECT_GE (row.getY(), bottom) << row.toString() << " runs into the line above";
            EXPECT_LE (row.getBottom(), l.formatChooser.getY()) << row.toString() << " runs under the format box";
            bottom = row.getBottom();
        }
    }

    // A line left without the height of its text is left out, not squeezed: the type line under a short panel.
    const auto shortPanel = computeDetailsRows (layoutAt (946, 520));
    EXPECT_TRUE (shortPanel.typeLine.isEmpty() || shortPanel.typeLine.getHeight() >= 15);
}

TEST (PluginPageLayout, DetailsArtworkGrowsWithThePanel)
{
    const std::pair<int, int> cases[] = { { 339, 0 }, { 340, 70 }, { 494, 70 }, { 495, 70 }, { 530, 105 }, { 569, 144 }, { 900, 144 } };

    for (auto [height, art] : cases)
        EXPECT_EQ (detailsArtworkHeight (height), art) << height;
}
