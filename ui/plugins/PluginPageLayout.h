#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The plug-in manager's regions and control places, computed from the page size alone so that they can be checked
    without a window. */
namespace BelvarionPluginPage
{

struct PageLayoutInput
{
    int width = 1240;
    int height = 760;
    bool categoryButtonsShown = true;
    bool addFolderShown = true;
    bool revealShown = true;
};

struct PageLayout
{
    /** Narrower than 920 or lower than 520. */
    bool compact = false;
    /** At least 1120 wide (full layout only). */
    bool wide = false;

    juce::Rectangle<int> headerArea, sidebarArea, collectionHeaderArea, listArea, detailsArea, footerArea, progressArea;

    std::array<juce::Rectangle<int>, 5> filterButtons;
    std::array<juce::Rectangle<int>, 4> categoryButtons;
    /** The band of the locations' label "LOCAIS", above the first location (empty while they are hidden). */
    juce::Rectangle<int> locationsLabel;
    juce::Rectangle<int> addFolderButton, sortChooser;
    juce::Rectangle<int> formatChooser, openButton, favouriteButton, revealButton;
    juce::Rectangle<int> scanButton, closeButton;
    juce::Rectangle<int> closeCrossButton, settingsButton, searchEditor, clearSearchButton;
};

PageLayout computePageLayout (const PageLayoutInput& input);

/** The lines the details panel draws for a selected plug-in, from the top, above the format box. A line that does
    not get the height its text needs is left out (an empty rectangle), never squeezed over its neighbours; on a
    short panel the artwork gives way first, so that the name, the maker and the status keep their lines. */
struct DetailsRows
{
    juce::Rectangle<int> label, artwork, name, maker, status, rule, typeLine;
};

DetailsRows computeDetailsRows (const PageLayout& layout);

/** The artwork height of the details panel: none (0) below 340, 70 below 495, then the panel height (at most 569)
    minus 425. */
int detailsArtworkHeight (int detailsHeight);

} // namespace BelvarionPluginPage
