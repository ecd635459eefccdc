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

    // Sidebar: the label band, then the five filters.
    {
        auto side = l.sidebarArea;
        side.removeFromTop (pick (40, 26));
        const bool tall = l.sidebarArea.getHeight() >= 480;
        int buttonHeight;

        if (! c)
            buttonHeight = tall ? 38 : 34;
        else
            buttonHeight = side.getHeight() < 152 ? 28 : juce::jmin (36, (side.getHeight() - 12) / 5);

        for (size_t i = 0; i < l.filterButtons.size(); ++i)
        {
            l.filterButtons[i] = side.removeFromTop (buttonHeight);

            if (i + 1 < l.filterButtons.size())
                side.removeFromTop (pick (4, 3));
        }

        if (in.categoryButtonsShown)
        {
            int y = l.sidebarArea.getY() + (tall ? 286 : 260);
            const int h = tall ? 30 : 27;

            for (auto& b : l.categoryButtons)
            {
                b = juce::Rectangle<int> (l.sidebarArea.getX(), y, l.sidebarArea.getWidth(), h).getIntersection (l.sidebarArea);
                y += h + 3;
            }
        }

        if (in.addFolderShown)
            l.addFolderButton = l.sidebarArea.withTop (l.sidebarArea.getBottom() - 38).getIntersection (l.sidebarArea);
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

int detailsArtworkHeight (int detailsHeight)
{
    if (detailsHeight < 340)
        return 0;

    if (detailsHeight < 495)
        return 70;

    return juce::jmin (detailsHeight, 569) - 425;
}

} // namespace BelvarionPluginPage
