/*
 * Divides the console's pixel space between channel strips, tabs and the master section.
 * gridShare() settles how many strips fit on a page and their common width, the kind of values
 * clampFirstVisible() and desktopStripWidths() take to choose the page and refine its widths.
 * tabRow() and focusedCard() serve the view of a single channel.
 */
#include "ui/console/ConsoleLayoutMath.h"

#include <cmath>

namespace belvarion::console::layoutmath
{
    GridShare gridShare (int areaWidth, int visible)
    {
        GridShare g;
        const int w = std::max (0, areaWidth);
        const int n = std::max (1, visible);
        g.masterWidth = juce::jlimit (232, 292, (int) std::lround (w * 0.239));
        g.stripArea = std::max (0, w - g.masterWidth);
        // 528 is four strips of 132, so below it four strips remain and get narrower. With w =
        // 1000 the master takes 239, and the remaining 761 holds 5 strips of 152.
        g.stripsPerPage = g.stripArea < 528 ? 4 : std::min (g.stripArea / 132, 8);
        g.stripsPerPage = std::min (g.stripsPerPage, n);
        g.commonWidth = std::max (g.stripArea / std::max (1, g.stripsPerPage), 1);
        return g;
    }

    // With 12 visible and 8 per page, the highest first index is 4, which keeps the last page
    // full.
    int clampFirstVisible (int first, int visible, int perPage)
    {
        if (perPage < 1)
            return 0;

        return juce::jlimit (0, std::max (std::max (visible, 1) - perPage, 0), first);
    }

    std::vector<int> desktopStripWidths (int w, const std::vector<bool>& occupied)
    {
        const int p = (int) occupied.size();
        std::vector<int> widths ((size_t) p, w);
        int e = 0;

        for (bool o : occupied)
            e += o ? 1 : 0;

        // With no occupied strip, nobody could take up the width freed by narrowing, so the common
        // width stays.
        if (e == 0 || p == 0)
            return widths;

        // An empty strip weighs half an occupied one. For p = 8, w = 150 and e = 4 this gives 720
        // / 7.2 = 100, leaving 800 for the four occupied strips.
        int emptyWidth = (int) std::lround (p * w * 0.6 / (1.2 * e + 0.6 * (p - e)));
        emptyWidth = emptyWidth < 94 ? 94 : std::min (emptyWidth, w);
        const int rest = p * w - (p - e) * emptyWidth;
        int k = 0, end = 0;

        for (int i = 0; i < p; ++i)
        {
            if (! occupied[(size_t) i])
            {
                widths[(size_t) i] = emptyWidth;
                continue;
            }

            ++k;
            // Rounding the running end rather than each width keeps errors from adding up: 800
            // over three strips gives 267, 266 and 267.
            const int newEnd = k == e ? rest : (int) std::lround ((double) k * rest / e);
            widths[(size_t) i] = std::max (0, newEnd - end);
            end = newEnd;
        }

        return widths;
    }

    TabRow tabRow (juce::Rectangle<int> area, int visible)
    {
        TabRow row;
        const int w = std::max (0, area.getWidth()), h = std::max (0, area.getHeight());
        const int n = std::max (1, visible);
        row.tabHeight = std::min (h, h < 336 ? 48 : std::min (h / 7, 56));
        const int tabWidth = std::max ((w - 3 * n) / (n + 1), 1);
        int x = area.getX();
        const int right = area.getX() + w;

        for (int i = 0; i < visible; ++i)
        {
            // In a row too narrow for them, later tabs shrink to zero width instead of passing the
            // right edge.
            const int remaining = std::max (0, right - x);
            row.tabs.emplace_back (x, area.getY(), std::min (remaining, tabWidth), row.tabHeight);
            x += std::min (remaining, tabWidth);
            x += std::min (std::max (0, right - x), 3);
        }

        row.masterTab = { x, area.getY(), std::max (0, right - x), row.tabHeight };
        const int gap = std::min (h - row.tabHeight, 6);
        row.page = { area.getX(), area.getY() + row.tabHeight + gap, w, std::max (0, h - row.tabHeight - gap) };
        return row;
    }

    juce::Rectangle<int> focusedCard (juce::Rectangle<int> page)
    {
        if (page.getWidth() >= 900 && page.getHeight() >= 600)
        {
            const int cw = std::min (page.getWidth(), 1000);
            return { page.getX() + (page.getWidth() - cw) / 2, page.getY() + (page.getHeight() - 600) / 2, cw, 600 };
        }

        return page;
    }
}
