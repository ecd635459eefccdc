#pragma once

#include "ui/look/DrawnValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The full-window chooser of what one channel (layer) plays. Its host hands it a flat list of entries, the
    channel's current combo id and the favourite and recent keys, and wires the hooks through which the picker asks
    for everything else (preview, download, load, close, favourites, drawing). The picker knows nothing of the
    engine, the disk or the network.

    Rows are never sorted: the host's order is the display order. Section headers show only while the whole list
    is shown (no search text, list filter "Todos", no category). Every hook may be empty; its action then does
    nothing. Message thread only. */
class TimbrePicker : public juce::Component,
                     public juce::ListBoxModel,
                     private juce::Timer
{
public:
    /** One entry offered by the host, copied by value. */
    struct Item
    {
        int comboId = 0;
        juce::String name;
        juce::String section;
        int glyphKind = 0;
        juce::String category;
        juce::String subtitle;
        bool remote = false;
        juce::String downloadId;
        juce::String actionText;
        bool downloadAvailable = true;
        float progress = -1.0f;
        juce::String key;
        bool importAction = false;
        juce::String artworkName;
    };

    /** One visible line of the list: a section header or an entry. */
    struct Row
    {
        bool header = false;
        juce::String title;
        int comboId = 0;
        int glyphKind = 0;
        juce::String subtitle;
        bool remote = false;
        juce::String downloadId;
        juce::String actionText;
        bool downloadAvailable = true;
        float progress = -1.0f;
        juce::String key;
        bool importAction = false;
        juce::String artworkName;
    };

    /** The search field: up and down step the selection, Return activates, Escape closes. */
    class SearchBox : public juce::TextEditor
    {
    public:
        explicit SearchBox (TimbrePicker& p) : owner (p) {}
        bool keyPressed (const juce::KeyPress&) override;
        TimbrePicker& owner;
    };

    /** One of the ten filter buttons (0..2 list filters, 3..9 categories); drawn with its icon. */
    class FilterButton : public juce::Button
    {
    public:
        explicit FilterButton (int filterIndex);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        static void paintCategoryIcon (juce::Graphics&, juce::Rectangle<float> area, int index, juce::Colour colour);
        const int index;
    };

    /** The list: typing a printable key moves the focus to the search field with that character. */
    class PickerListBox : public juce::ListBox
    {
    public:
        explicit PickerListBox (TimbrePicker& p);
        bool keyPressed (const juce::KeyPress&) override;
        TimbrePicker& owner;
    };

    TimbrePicker (juce::Array<Item> items, int currentComboId, juce::StringArray favorites, juce::StringArray recents);
    ~TimbrePicker() override;

    /** The host's catalogue changed while open: the scroll position stays. */
    void replaceItems (juce::Array<Item> newItems, int newCurrentComboId);
    /** 0..2 choose the list filter; 3..9 the category (list filter back to "Todos"); clamped; clears the search. */
    void selectCategory (int index);
    void updateDownloadState (const juce::String& downloadId, float progress, juce::String actionText, bool downloadAvailable);

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void resized() override;
    void parentSizeChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void toggleFavorite (int row);
    void rebuildRows();
    bool matchesCategory (const Item&) const;
    static juce::String itemKey (const Item&);
    static juce::String categoryLabel (int index);
    static juce::String displaySectionName (const juce::String& section);

    void layoutInstalledFilter (juce::Rectangle<int>& row, int width);
    void syncSelectionControls();
    juce::Rectangle<int> getSafetySlot() const;

    /** The lines of an entry row's title and subtitle as a row of w × h draws them, each with its font and its box
        in the row: each text on one line where it fits, else broken at its spaces onto a second (the longer
        command entries at the smaller windows), the fonts a step smaller where the row has no room for the lines
        otherwise. The row's tile and right-hand side are left out. */
    static std::vector<belvarion::DrawnValue> rowTextLines (const Row&, int w, int h, bool selected);
    /** The selected entry's name, section, subtitle and state as the detail column draws them below its artwork,
        each on as many lines as its words need in the column's width. */
    std::vector<belvarion::DrawnValue> detailTextLines() const;
    /** The square the detail column draws the selected entry's artwork in; empty when it draws none. */
    juce::Rectangle<float> detailArtworkArea() const;
    /** The height every row of the list takes at a row width: 56, or taller in steps of 8 (at most 96) until every
        entry of `rows` shows its words whole. */
    static int rowHeightFor (const juce::Array<Row>& rows, int w);
    /** The centred panel for a picker of w × h. */
    static juce::Rectangle<int> panelBounds (int w, int h);
    /** Moves the selection by −1 or +1 over item rows, without wrapping. */
    void stepSelection (int delta);
    /** Return, double click or the load button on a row: choose, or download a remote entry. */
    void activateRow (int row);
    /** The selected item row, or −1. */
    int selectedItemRow() const;
    /** Rows that are neither headers nor import commands, with " timbres", " favoritos" or " recentes". */
    juce::String countText() const;

    //==============================================================================
    // Hooks, set by the host.
    std::function<void (int)> onChoose;
    std::function<bool (int)> canAudition;
    std::function<void (int)> onAudition;
    std::function<void()> onStopAudition;
    std::function<void (float)> onAuditionVolume;
    std::function<bool()> isAuditioning;
    std::function<juce::String()> auditionStatus;
    std::function<void (const juce::String&)> onDownload;
    std::function<void()> onClose;
    std::function<void (const juce::String&, bool)> onFavoriteChanged;
    std::function<void (juce::Graphics&, juce::Rectangle<float>, int)> paintGlyph;
    std::function<void (juce::Graphics&, juce::Rectangle<float>, int, const juce::String&)> paintArtwork;
    std::function<juce::Colour (int)> colourForKind;

    //==============================================================================
    // State.
    juce::Array<Item> items;
    juce::Array<Row> rows;
    juce::StringArray favorites, recents;
    int currentComboId = 0;
    juce::String channelName, currentName;
    int listFilter = 0;
    int categoryFilter = -1;
    bool installedOnly = false;

    // Child controls, in creation order.
    juce::TextButton previewButton { "Ouvir" }, loadButton { "Carregar timbre" }, favoriteButton { "Favoritar" },
                     allButton { "Todos" }, installedButton { "Instalados" };
    juce::Slider volumeSlider;
    juce::Label statusLabel;
    SearchBox searchBox { *this };
    juce::TextButton clearSearchButton;
    juce::OwnedArray<FilterButton> filterButtons;
    PickerListBox list { *this };
    juce::TextButton closeButton, removeButton { "Remover instrumento" };

    /** Written by the layout, read by painting. */
    juce::Rectangle<int> detailArea, detailInfoArea, categoriesCaptionArea;

private:
    void timerCallback() override;
    void fillEmptyKeys();
    void syncFilterButtons();
    void setInstalledOnly (bool on);
    void paintDetailColumn (juce::Graphics&);
    void paintItemRow (const Row&, juce::Graphics&, int w, int h, bool selected, bool desktop);
    /** Gives the list the row height its rows need at its width. */
    void fitRowHeight();
    juce::Colour kindColourOf (int kind) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimbrePicker)
};
