#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The console's layout arithmetic as pure functions, shared by the grids and the focused view. Any thread. */
namespace belvarion::console::layoutmath
{
    /** Desktop grid from 860 × 380; anything smaller is compact. */
    inline bool isDesktop (int width, int height) noexcept { return width >= 860 && height >= 380; }

    struct GridShare
    {
        int masterWidth = 0, stripArea = 0, stripsPerPage = 0, commonWidth = 1;
    };
    /** How a grid area of width `areaWidth` is shared between strips and master for `visible` channels. */
    GridShare gridShare (int areaWidth, int visible);

    /** `first` limited to 0 … max(visible − perPage, 0); 0 when perPage < 1. */
    int clampFirstVisible (int first, int visible, int perPage);

    /** The desktop page's strip widths: empty strips narrower (at least 94), occupied ones share the rest so that
        the widths add up to perPage × common width. */
    std::vector<int> desktopStripWidths (int commonWidth, const std::vector<bool>& occupiedOnPage);

    /** The desktop strip's row height for a card height. */
    inline int desktopRowHeight (int cardHeight) noexcept
    {
        return cardHeight < 476 ? 28 : std::min ((cardHeight - 280) / 7, 36);
    }

    /** The focused view's tab row: one tab per visible channel, the master tab taking the rest of the row, and the
        page area below it. */
    struct TabRow
    {
        std::vector<juce::Rectangle<int>> tabs;
        juce::Rectangle<int> masterTab, page;
        int tabHeight = 0;
    };
    TabRow tabRow (juce::Rectangle<int> area, int visible);

    /** The focused channel card in a page area: 1000 × 600 centred once the page is at least 900 × 600. */
    juce::Rectangle<int> focusedCard (juce::Rectangle<int> page);

    /** The desktop master section's row height for its inner height. */
    inline int masterDesktopRowHeight (int innerHeight) noexcept
    {
        return innerHeight >= 584 ? std::min ((innerHeight - 360) / 8, 36) : 28;
    }
}
