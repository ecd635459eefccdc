#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace belvarion::organ
{

/** The organ editor's geometry as pure functions of integer rectangles: size classes, the shell's areas, the LIVE
    page's drawbars and card grid, editing page heights and page names. Keeps no state. */
class SolmeaOrganLayout
{
public:
    enum class Page : std::int32_t { live = 0, drawbars, character, rotary, worship, presets, count };
    enum class SizeClass : std::int32_t { compactPortrait = 0, compactLandscape, medium, large, extraLarge };

    struct ShellLayout
    {
        SizeClass sizeClass = SizeClass::large;
        juce::Rectangle<int> bounds, header, navigation, content;
        bool navigationAtBottom = false;
    };

    /** Card kinds, the index of `cards` and `cardVisible`. */
    enum CardKind { percussion = 0, chorusVibrato, drive, rotary, expression, worshipBlend, reverb, cardCount };

    struct LiveLayout
    {
        juce::Rectangle<int> bounds, drawbars;
        std::array<juce::Rectangle<int>, cardCount> cards {};
        std::array<bool, cardCount> cardVisible {};
        int visibleCards = 0;
        int columns = 1;
        bool twoRowDrawbars = false;
    };

    static SizeClass classify (juce::Rectangle<int> area);
    static ShellLayout calculateShell (juce::Rectangle<int> area);
    static int compactPortraitVisibleCards (juce::Rectangle<int> area);
    /** The lowest a LIVE card may be: a compact card's title band and padding (26) over a 30-pixel row, which
        holds a value box whole and segment buttons a player can read and press. */
    static constexpr int minimumCardHeight = 56;

    /** The LIVE grid of an area. The drawbars give way to the cards' rows first, so every visible card is at least
        `minimumCardHeight` high whenever the area is as high as `minimumLiveHeight`. */
    static LiveLayout calculateLive (juce::Rectangle<int> area, SizeClass sizeClass);
    /** The lowest LIVE page of this width that keeps its drawbars (at least 80) and every card whole; a lower page
        area shows the LIVE page at this height and scrolls. */
    static int minimumLiveHeight (juce::Rectangle<int> area, SizeClass sizeClass);
    static int preferredEditingPageHeight (Page page, int width, int height);
    static juce::String pageName (Page page);
    static juce::String compactPageName (Page page);
};

} // namespace belvarion::organ
