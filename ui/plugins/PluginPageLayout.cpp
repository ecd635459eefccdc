#include "ui/plugins/PluginPageLayout.h"

namespace BelvarionPluginPage
{

PageLayout computePageLayout (const PageLayoutInput& in)
{
    PageLayout l;
    l.compact = in.width < 920 || in.height < 520;
    l.wide = ! l.compact && in.width >= 1120;
    const bool c = l.compact;
    const auto pick = [c] (int full, int compact) { return c ? compact : full; };

    // Regions: each piece is cut from what is left.
    juce::Rectangle<int> rest (0, 0, juce::jmax (0, in.width), juce::jmax (0, in.height));
    l.headerArea = rest.removeFromTop (pick (88, 54));
    l.footerArea = rest.removeFromBottom (pick (64, 50));
    auto content = rest.reduced (pick (22, 10), pick (20, 8));
    l.sidebarArea = content.removeFromLeft (c ? 132 : (l.wide ? 182 : 166));
    content.removeFromLeft (pick (26, 12));
    l.detailsArea = content.removeFromRight (c ? 196 : (l.wide ? 274 : 250));
    content.removeFromRight (pick (22, 10));
    l.collectionHeaderArea = content.removeFromTop (pick (60, 46));
    content.removeFromTop (pick (12, 6));
    l.listArea = content;
    l.progressArea = l.footerArea.withTop (l.footerArea.getBottom() - 3).getIntersection (l.footerArea);

    // Sidebar: the label band, then the five filters; the locations under their own label; the folder button at
    // the bottom.
    {
        const auto sidebar = l.sidebarArea;
        const int labelBand = pick (40, 26);
        const int filterGap = pick (4, 3);
        const bool tall = sidebar.getHeight() >= 480;
        const int available = sidebar.getHeight() - labelBand;
        int buttonHeight;

        if (! c)
            buttonHeight = tall ? 38 : 34;
        else
            buttonHeight = available < 152 ? 28 : juce::jmin (36, (available - 12) / 5);

        int categoryTop = sidebar.getY() + (tall ? 286 : 260);
        int categoryHeight = tall ? 30 : 27;
        const int locationsLabelOffset = tall ? 31 : 26;
        const int labelGap = 6;
        const int rowsEnd = in.addFolderShown ? sidebar.getBottom() - 38 - 6 : sidebar.getBottom();

        if (in.categoryButtonsShown && categoryTop + 4 * categoryHeight + 9 > rowsEnd)
        {
            // Too low for the usual places: the locations close up under the filters, and where even that does
            // not hold every row above the folder button, all nine rows give up height evenly (never below 20,
            // which still holds their text; the lowest dialog the main window leaves holds nine rows of 21).
            const int room = rowsEnd - sidebar.getY() - labelBand - 4 * filterGap - labelGap - locationsLabelOffset - 9;

            if (5 * buttonHeight + 4 * categoryHeight > room)
            {
                const int row = juce::jmax (20, room / 9);
                buttonHeight = juce::jmin (buttonHeight, row);
                categoryHeight = juce::jmin (categoryHeight, row);
            }

            categoryTop = sidebar.getY() + labelBand + 5 * buttonHeight + 4 * filterGap + labelGap + locationsLabelOffset;
        }

        auto side = sidebar.withTrimmedTop (labelBand);

        for (size_t i = 0; i < l.filterButtons.size(); ++i)
        {
            l.filterButtons[i] = side.removeFromTop (buttonHeight);

            if (i + 1 < l.filterButtons.size())
                side.removeFromTop (filterGap);
        }

        if (in.categoryButtonsShown)
        {
            int y = categoryTop;
            l.locationsLabel = juce::Rectangle<int> (sidebar.getX(), categoryTop - locationsLabelOffset, sidebar.getWidth(), 20)
                                   .getIntersection (sidebar);

            for (auto& b : l.categoryButtons)
            {
                b = juce::Rectangle<int> (sidebar.getX(), y, sidebar.getWidth(), categoryHeight).getIntersection (sidebar);
                y += categoryHeight + 3;
            }
        }

        if (in.addFolderShown)
            l.addFolderButton = sidebar.withTop (sidebar.getBottom() - 38).getIntersection (sidebar);
    }

    // The sort box at the top right of the collection header, which gives up its width to it.
    l.sortChooser = l.collectionHeaderArea.removeFromRight (c ? 116 : (l.wide ? 154 : 133))
                        .withHeight (juce::jmin (pick (34, 32), l.collectionHeaderArea.getHeight()));

    // Details controls, in a block at the bottom of the inner area.
    {
        auto inner = l.detailsArea.reduced (pick (16, 12));
        auto block = inner.removeFromBottom (in.revealShown ? pick (168, 148) : pick (126, 116));
        l.formatChooser = block.removeFromTop (pick (32, 30));
        block.removeFromTop (pick (8, 6));
        l.openButton = block.removeFromTop (pick (42, 38));
        block.removeFromTop (pick (8, 6));
        l.favouriteButton = block.removeFromTop (pick (36, 34));

        if (in.revealShown)
        {
            block.removeFromTop (6);
            l.revealButton = block.removeFromTop (34);
        }
    }

    // Footer: scan at the right end, close left of it.
    {
        auto inner = l.footerArea.reduced (pick (22, 12), pick (12, 5));
        l.scanButton = inner.removeFromRight (pick (172, 152));
        inner.removeFromRight (pick (10, 8));
        l.closeButton = inner.removeFromRight (pick (86, 80));
    }

    // Header, vertically centred.
    {
        const int iconSize = pick (36, 38);
        const int iconY = l.headerArea.getCentreY() - iconSize / 2;
        const int closeX = in.width - pick (60, 48);
        const int gearX = closeX - pick (42, 44);
        l.closeCrossButton = { closeX, iconY, iconSize, iconSize };
        l.settingsButton = { gearX, iconY, iconSize, iconSize };

        const int searchX = c ? 132 : (l.wide ? 265 : 225);
        const int searchHeight = pick (40, 36);
        const int searchWidth = juce::jmax (gearX - searchX, 130) - 10;
        l.searchEditor = { searchX, l.headerArea.getCentreY() - searchHeight / 2, searchWidth, searchHeight };
        l.clearSearchButton = { l.searchEditor.getRight() - 32, l.searchEditor.getY() + pick (6, 4), 28, 28 };
    }

    return l;
}

DetailsRows computeDetailsRows (const PageLayout& l)
{
    const bool c = l.compact;
    const auto pick = [c] (int full, int compact) { return c ? compact : full; };
    DetailsRows rows;

    // The lines stop above the format box.
    auto column = l.detailsArea.reduced (pick (20, 12));
    column.setBottom (juce::jmax (column.getY(), juce::jmin (column.getBottom(), l.formatChooser.getY() - 8)));

    // A line takes its height, or what is left when that still holds its text; otherwise it and everything under
    // it stay out.
    const auto line = [&column] (int height, int textHeight)
    {
        if (column.getHeight() < textHeight)
        {
            column.setHeight (0);
            return juce::Rectangle<int>();
        }

        return column.removeFromTop (juce::jmin (height, column.getHeight()));
    };
    const auto gap = [&column] (int height) { column.removeFromTop (juce::jmin (height, column.getHeight())); };

    const int nameHeight = pick (32, 24), makerHeight = pick (24, 18), statusHeight = pick (24, 20);
    rows.label = line (pick (22, 18), 13);

    const int art = detailsArtworkHeight (l.detailsArea.getHeight());
    const int underArt = nameHeight + makerHeight + pick (12, 0) + statusHeight;

    if (art > 0 && column.getHeight() >= art + 18 + underArt)
    {
        rows.artwork = line (art, art);
        gap (18);
    }

    rows.name = line (nameHeight, pick (26, 20));
    rows.maker = line (makerHeight, 16);

    if (! c)
        gap (12);

    rows.status = line (statusHeight, 16);
    gap (10);
    rows.rule = line (1, 1);
    gap (12);
    rows.typeLine = line (23, 15);
    return rows;
}

int detailsArtworkHeight (int detailsHeight)
{
    if (detailsHeight < 340)
        return 0;

    if (detailsHeight < 495)
        return 70;

    return juce::jmin (detailsHeight, 569) - 425;
}

} // namespace BelvarionPluginPage
