/*
 * Turns an integer rectangle into a size class and from that into the organ editor's areas,
 * keeping no state between calls. The shell result carries the size class that the LIVE
 * calculation takes as an argument; that calculation places the drawbars first and fits the card
 * grid into what is left. The LIVE layout and its minimum height read the same gap table and card
 * grid, so a change to either moves both together. Pages, size classes and card kinds serve as
 * array indexes, so the tables here depend on the order of those enums.
 */
#include "ui/organeditor/SolmeaOrganLayout.h"

#include <cmath>

namespace belvarion::organ
{

namespace
{
    /** Single-precision product rounded to the nearest integer, halves to even. */
    int organLayoutRound (int value, float ratio)
    {
        return (int) std::nearbyint ((float) value * ratio);
    }

    // Indexed by SizeClass in declaration order: both compact classes use 6, medium 10, large 12
    // and extraLarge 16.
    constexpr int organLayoutGaps[] = { 6, 6, 10, 12, 16 };

    int organLayoutGap (SolmeaOrganLayout::SizeClass sizeClass)
    {
        // The clamp keeps a size class value outside the enum from reading past the table.
        return organLayoutGaps[juce::jlimit (0, 4, static_cast<int> (sizeClass))];
    }

    /** How many cards show, in how many columns and rows. */
    struct OrganCardGrid
    {
        int visible = 7, columns = 4;
        // Rounds up so that a part-filled last row counts: 7 cards in 3 columns give (3 + 7 - 1) /
        // 3 = 3 rows. The floor of 1 matters because calculateLive divides by the result.
        int rows() const { return juce::jmax (1, (columns + visible - 1) / columns); }
    };

    OrganCardGrid organCardGrid (juce::Rectangle<int> area, SolmeaOrganLayout::SizeClass sizeClass)
    {
        using S = SolmeaOrganLayout::SizeClass;

        switch (sizeClass)
        {
            case S::compactLandscape: return { 5, 2 };
            // Here the number of cards follows the area's height too, so the row count can change
            // between 3 and 4 while the width stays the same.
            case S::compactPortrait:  return { SolmeaOrganLayout::compactPortraitVisibleCards (area), 2 };
            case S::medium:           return { 7, area.getWidth() < 760 ? 2 : 3 };
            case S::large:
            case S::extraLarge:
            default:                  return { 7, 4 };
        }
    }
}

// The order of the tests matters. The low landscape test comes first, so 1700 x 480 is
// compactLandscape although its width alone would suit a large class. A square of 500 is not wider
// than high and falls through to compactPortrait, and 1600 x 800 misses the height for extraLarge
// and ends as large.
SolmeaOrganLayout::SizeClass SolmeaOrganLayout::classify (juce::Rectangle<int> area)
{
    const int w = area.getWidth(), h = area.getHeight();

    if (h <= 500 && w > h)
        return SizeClass::compactLandscape;
    if (w <= h && w < 600)
        return SizeClass::compactPortrait;
    if (w >= 1600 && h >= 900)
        return SizeClass::extraLarge;
    return w <= 1040 ? SizeClass::medium : SizeClass::large;
}

SolmeaOrganLayout::ShellLayout SolmeaOrganLayout::calculateShell (juce::Rectangle<int> area)
{
    ShellLayout s;
    s.bounds = area;
    s.sizeClass = classify (area);

    const int w = area.getWidth(), h = area.getHeight();
    int header = 72, navigation = 52;
    bool bottom = false;

    switch (s.sizeClass)
    {
        case SizeClass::compactPortrait:  header = w <= 340 ? 54 : 58; navigation = 54; bottom = true; break;
        case SizeClass::compactLandscape: header = 44; navigation = 48; bottom = true; break;
        case SizeClass::medium:           header = 64; navigation = 56; bottom = w < 760; break;
        case SizeClass::large:            header = 72; navigation = 52; bottom = false; break;
        case SizeClass::extraLarge:       header = 82; navigation = 58; bottom = false; break;
    }

    // A low window is shared out in order: header first, then navigation, then content. In
    // compactLandscape with h = 60 the header keeps 44, navigation gets 16 and content 0, so the
    // three heights still add up to h and none is negative.
    header = juce::jmax (0, juce::jmin (header, h));
    navigation = juce::jmax (0, juce::jmin (navigation, h - header));
    const int content = juce::jmax (0, h - header - navigation);

    s.navigationAtBottom = bottom;
    s.header = { area.getX(), area.getY(), w, header };

    if (bottom)
    {
        s.content = { area.getX(), area.getY() + header, w, content };
        s.navigation = { area.getX(), area.getY() + header + content, w, navigation };
    }
    else
    {
        // With navigation on top, 1200 x 800 is large: the header ends at 72, navigation at 124,
        // and the content takes the remaining 676.
        s.navigation = { area.getX(), area.getY() + header, w, navigation };
        s.content = { area.getX(), area.getY() + header + navigation, w, content };
    }

    return s;
}

// Fewer cards mean cards are dropped from the end of calculateLive's compact order: 6 leaves out
// chorusVibrato, 5 leaves out percussion as well.
int SolmeaOrganLayout::compactPortraitVisibleCards (juce::Rectangle<int> area)
{
    if (area.getWidth() <= 340 && area.getHeight() < 540)
        return 5;
    return area.getHeight() < 590 ? 6 : 7;
}

SolmeaOrganLayout::LiveLayout SolmeaOrganLayout::calculateLive (juce::Rectangle<int> area, SizeClass sizeClass)
{
    LiveLayout l;
    l.bounds = area;

    const int gap = organLayoutGap (sizeClass);
    const auto inner = area.reduced (gap);

    // Without room inside the margins the result has its bounds set but no visible cards and empty
    // rectangles.
    if (area.getWidth() - 2 * gap <= 0 || area.getHeight() - 2 * gap <= 0)
        return l;

    const int W = inner.getWidth(), H = inner.getHeight();
    const auto grid = organCardGrid (area, sizeClass);
    const int visible = grid.visible, columns = grid.columns;
    juce::Rectangle<int> cardArea;
    bool twoRows = false;

    if (sizeClass == SizeClass::compactLandscape)
    {
        int width = organLayoutRound (W, 0.58f);
        // The drawbars get 58% of the width, held between 300 and 430 but never more than W: W =
        // 400 gives 232, raised to 300, and W = 800 gives 464, cut to 430.
        width = juce::jmax (juce::jmin (W, 300), juce::jmin (width, juce::jmin (W, 430)));
        width = juce::jmin (width, W);
        l.drawbars = { inner.getX(), inner.getY(), width, H };
        const int start = juce::jmin (inner.getX() + width + gap, inner.getRight());
        cardArea = { start, inner.getY(), inner.getRight() - start, H };
        twoRows = W < 700;
    }
    else
    {
        int cap = 0, reserve = 56 + gap;

        switch (sizeClass)
        {
            case SizeClass::compactPortrait:
                cap = juce::jlimit (180, 410, organLayoutRound (H, H < 560 ? 0.46f : 0.54f));
                twoRows = true;
                // Equals three rows of a 56-pixel card plus its gap; a fourth row raises the
                // reserve further below.
                reserve = 168 + 3 * gap;
                break;
            case SizeClass::medium:
                cap = area.getHeight() > area.getWidth() ? juce::jlimit (280, 475, organLayoutRound (H, 0.42f))
                                                          : juce::jlimit (190, 330, organLayoutRound (H, 0.48f));
                twoRows = area.getWidth() < 480;
                break;
            case SizeClass::large:
                cap = juce::jlimit (240, 360, organLayoutRound (H, 0.46f));
                break;
            case SizeClass::extraLarge:
            default:
                cap = juce::jlimit (330, 480, organLayoutRound (H, 0.48f));
                break;
        }

        // Every row of cards keeps its minimum height and its gap: on a low page the drawbars are shortened for
        // them rather than squeezing the cards' value boxes and buttons into slivers.
        reserve = juce::jmax (reserve, grid.rows() * (minimumCardHeight + gap));

        // The cap is the wish, the reserve the limit. A medium area of 900 x 300 has H = 280, a
        // cap of 190 and a reserve of 3 * (56 + 10) = 198, so the drawbars get 82 and each of the
        // three card rows is exactly 56 high.
        const int height = juce::jmin (H, cap, juce::jmax (80, H - reserve));
        l.drawbars = { inner.getX(), inner.getY(), W, height };
        // Held at the inner bottom so the card area's height cannot become negative.
        const int start = juce::jmin (inner.getY() + height + gap, inner.getBottom());
        cardArea = { inner.getX(), start, W, inner.getBottom() - start };
    }

    l.visibleCards = visible;
    l.columns = columns;
    l.twoRowDrawbars = twoRows;

    const bool compact = sizeClass == SizeClass::compactPortrait || sizeClass == SizeClass::compactLandscape;
    // Position in these lists sets the place in the grid, and on compact pages also which cards
    // survive when fewer than seven show.
    static constexpr CardKind compactOrder[] = { rotary, worshipBlend, drive, reverb, expression, percussion, chorusVibrato };
    static constexpr CardKind wideOrder[] = { percussion, rotary, worshipBlend, expression, chorusVibrato, drive, reverb };
    const auto* order = compact ? compactOrder : wideOrder;

    const int rows = grid.rows();
    // At least one pixel, so a card area with no room left still gives cells of positive size.
    const int cellW = juce::jmax (1, (cardArea.getWidth() - gap * (columns - 1)) / columns);
    const int cellH = juce::jmax (1, (cardArea.getHeight() - gap * (rows - 1)) / rows);

    for (int n = 0; n < visible; ++n)
    {
        const auto kind = (size_t) order[n];
        int width = cellW;

        // The last card of a part-filled row stretches to the right edge. Seven cards in 4 columns
        // over 1000 pixels with gap 12 have cells of 241; the last starts in the third column and
        // is 1000 - 2 * 253 = 494 wide.
        if (n == visible - 1 && visible % columns != 0)
            width = cardArea.getWidth() - (cellW + gap) * (visible % columns - 1);

        // Stored by kind, not by position; a kind that is not shown keeps its empty rectangle and
        // a false flag.
        l.cards[kind] = { cardArea.getX() + (cellW + gap) * (n % columns), cardArea.getY() + (cellH + gap) * (n / columns),
                          width, cellH };
        l.cardVisible[kind] = true;
    }

    return l;
}

int SolmeaOrganLayout::minimumLiveHeight (juce::Rectangle<int> area, SizeClass sizeClass)
{
    const int gap = organLayoutGap (sizeClass);
    const int rows = organCardGrid (area, sizeClass).rows();
    const int cards = rows * minimumCardHeight + (rows - 1) * gap;

    // Beside the drawbars the cards take the page's whole height; under them they share it with at least 80.
    if (sizeClass == SizeClass::compactLandscape)
        return 2 * gap + cards;

    // The terms mirror calculateLive: outer margins, drawbars, the gap under them, then the cards.
    // Medium with three rows gives 20 + 80 + 10 + 188 = 298.
    return 2 * gap + 80 + gap + cards;
}

int SolmeaOrganLayout::preferredEditingPageHeight (Page page, int width, int height)
{
    // Selects the entry in each page's height table: below 600 wide, below 900, and wider.
    // Narrower pages are given at least as much height.
    const int column = width < 600 ? 0 : (width < 900 ? 1 : 2);
    int p = height;

    switch (page)
    {
        case Page::drawbars:
        {
            static constexpr int v[] = { 830, 720, 720 };
            // A low landscape area takes 650 whatever its width band.
            p = (width > height && height < 501) ? 650 : v[column];
            break;
        }
        case Page::character: { static constexpr int v[] = { 1120, 900, 720 }; p = v[column]; break; }
        case Page::rotary:    { static constexpr int v[] = { 980, 820, 700 }; p = v[column]; break; }
        case Page::worship:   { static constexpr int v[] = { 1050, 860, 720 }; p = v[column]; break; }
        case Page::presets:   { static constexpr int v[] = { 940, 760, 760 }; p = v[column]; break; }
        case Page::live:
        case Page::count:
        default:
            return height;
    }

    // The page is at least as high as the area offered: ROTARY at width 700 wants 820, so a height
    // of 500 gives 820 and one of 1000 stays 1000.
    return juce::jmax (height, p);
}

juce::String SolmeaOrganLayout::pageName (Page page)
{
    // In the order of Page; `count` and other values outside the six pages give an empty string.
    static constexpr const char* names[] = { "LIVE", "DRAWBARS", "CHARACTER", "ROTARY", "WORSHIP", "PRESETS" };
    const auto i = static_cast<int> (page);
    return i >= 0 && i < 6 ? juce::String (names[i]) : juce::String();
}

juce::String SolmeaOrganLayout::compactPageName (Page page)
{
    // Must keep the same order as the names in pageName, since both are indexed by the page's
    // number.
    static constexpr const char* names[] = { "LIVE", "BARS", "TONE", "ROTOR", "WORSHIP", "PRESETS" };
    const auto i = static_cast<int> (page);
    return i >= 0 && i < 6 ? juce::String (names[i]) : juce::String();
}

} // namespace belvarion::organ
