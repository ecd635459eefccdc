// The collection on the page: rebuilding it, the cards, the filter buttons and the details controls.

#include "ui/plugins/PluginListHolder.h"

namespace BPC = BelvarionPluginCollection;

// Gathers the known, blacklisted and quarantined plug-ins into allItems, narrows them to
// visibleItems and makes one card for each visible item. rebuildRows leads into rebuildPluginRows,
// which replaces the cards, lays them out and hands over to refreshPluginRows; that last step also
// runs alone when just the selection or a busy flag changes. selectedItem, visibleItems and
// pluginRows share one index, so items and cards have to be replaced together. Layout follows the
// creation of the cards because the grid is computed from their number.
bool PluginListHolder::pluginMatchesSearch (const PluginItem& item) const
{
    return BPC::matchesSearch (item, searchEditor.getText());
}

bool PluginListHolder::pluginMatchesSelectedLocation (const PluginItem& item) const
{
    return BPC::matchesLocation (item, selectedCategory, locations);
}

void PluginListHolder::rebuildRows()
{
    // The folder rows themselves are never shown here: only the map of what they would show is kept.
    visibleLocationIndices.clear();

    // Category 0 keeps all locations; a higher category is one above the kind it shows, so
    // category 2 keeps locations whose kind has the value 1. The map holds indices into locations
    // and has to be rebuilt after that list changes.
    for (int i = 0; i < locations.size(); ++i)
        if (selectedCategory == 0 || (int) locations[i].kind == selectedCategory - 1)
            visibleLocationIndices.add (i);

    // A running batch locks the folder controls. With three locations, index 0 can move down but
    // not up, and index 2 up but not down.
    const bool selectionValid = ! batchRunning && selectedLocation >= 0 && selectedLocation < locations.size();
    changeFolderButton.setEnabled (selectionValid);
    removeFolderButton.setEnabled (selectionValid);
    moveUpButton.setEnabled (selectionValid && selectedLocation >= 1);
    moveDownButton.setEnabled (selectionValid && selectedLocation < locations.size() - 1);

    updateCategoryButtons();
    rebuildPluginRows();
    resized();
    repaint();
}

void PluginListHolder::rebuildPluginRows()
{
    // Taken before visibleItems is replaced: after a new sort, filter or scan the old index may
    // belong to another plug-in. With no valid selection the key is empty and the search for it
    // below is skipped.
    const auto rememberedKey = selectedItem >= 0 && selectedItem < (int) visibleItems.size()
                                   ? BPC::entryKey (visibleItems[(size_t) selectedItem])
                                   : juce::String();

    BPC::CollectionSources sources;
    sources.types = knownPlugins.getTypes();
    sources.blacklist = listScanner.blacklistForReading();
    sources.favourites = favourites;
    sources.quarantine = quarantine;
    sources.inUseText = inUseText;
    sources.preferredFormatByProduct = preferredFormatByProduct;
    sources.sortId = sortChooser.getSelectedId();
    allItems = BPC::buildCollection (sources);

    visibleItems.clear();

    for (auto& item : allItems)
        if (pluginMatchesSelectedLocation (item) && pluginMatchesSearch (item) && BPC::matchesFilter (item, selectedFilter))
            visibleItems.push_back (item);

    // The first card is the fallback when the remembered plug-in is no longer visible; -1 stands
    // for no selection.
    selectedItem = visibleItems.empty() ? -1 : 0;

    if (rememberedKey.isNotEmpty())
    {
        for (size_t i = 0; i < visibleItems.size(); ++i)
        {
            if (BPC::entryKey (visibleItems[i]) == rememberedKey)
            {
                selectedItem = (int) i;
                break;
            }
        }
    }

    for (auto* row : pluginRows)
        pluginListContent.removeChildComponent (row);

    pluginRows.clear();

    for (int i = 0; i < (int) visibleItems.size(); ++i)
    {
        auto* row = pluginRows.add (new PluginRow());
        // Capturing the index works because the cards are replaced together with visibleItems.
        // Selecting refreshes without rebuilding, so the card whose callback is running stays in
        // place.
        row->onSelect = [this, i] { selectedItem = i; refreshPluginRows(); };
        row->onOpen = [this, i]
        {
            // Set first, since openSelectedPlugin takes no argument and reads selectedItem.
            selectedItem = i;
            refreshPluginRows();
            openSelectedPlugin();
        };
        row->onToggleFavourite = [this, i]
        {
            if (i >= 0 && i < (int) visibleItems.size())
                toggleFavourite (visibleItems[(size_t) i]);
        };
        row->onShowMenu = [this, i] { showPluginMenu (i); };
        row->item = visibleItems[(size_t) i];
        row->selected = i == selectedItem;
        row->setTitle (row->item.displayName());
        pluginListContent.addAndMakeVisible (row);
    }

    updatePluginFilterButtons();
    layoutPluginRows();
    refreshPluginRows();
    repaint();
}

// Creates and deletes no cards. The preview and scan code call it after changing previewLoading or
// batchRunning, because the buttons depend on both.
void PluginListHolder::refreshPluginRows()
{
    for (int i = 0; i < pluginRows.size() && i < (int) visibleItems.size(); ++i)
    {
        auto* row = pluginRows[i];
        row->item = visibleItems[(size_t) i];
        row->selected = i == selectedItem;
        row->setTitle (row->item.displayName());
        row->repaint();
    }

    const bool valid = selectedItem >= 0 && selectedItem < (int) visibleItems.size();
    // Points into visibleItems, so it must not be kept past this call. Null disables the controls
    // below.
    const PluginItem* item = valid ? &visibleItems[(size_t) selectedItem] : nullptr;
    const auto file = item != nullptr ? BPC::fileOf (*item) : juce::String();

    openButton.setEnabled (item != nullptr && ! item->failed && ! batchRunning && ! previewLoading);
    // The path test comes first because an entry can be an identifier instead of a path, and
    // juce::File expects an absolute path.
    revealButton.setEnabled (item != nullptr && juce::File::isAbsolutePath (file) && juce::File (file).exists());
    favouriteButton.setEnabled (item != nullptr && ! item->failed);
    favouriteButton.setButtonText (juce::String::fromUTF8 (item != nullptr && item->favourite ? "\xe2\x98\x85  Favorito"
                                                                                            : "\xe2\x98\x86  Favoritar"));

    // Refilled without notifications, so that showing a selection does not count as the user
    // choosing a format.
    formatChooser.clear (juce::dontSendNotification);

    if (item != nullptr && ! item->failed)
    {
        const auto shown = item->description.createIdentifierString();

        for (size_t k = 0; k < item->descriptions.size(); ++k)
        {
            // A ComboBox reserves id 0 for no selection, so description 0 gets id 1 and
            // description 1 gets id 2.
            formatChooser.addItem ("Formato: " + item->descriptions[k].pluginFormatName, (int) k + 1);

            if (item->descriptions[k].createIdentifierString() == shown)
                formatChooser.setSelectedId ((int) k + 1, juce::dontSendNotification);
        }
    }

    formatChooser.setEnabled (item != nullptr && ! item->failed && ! batchRunning);
    repaint (pageLayout.detailsArea);
}

void PluginListHolder::updatePluginFilterButtons()
{
    // Counted over allItems, so neither the search text nor the chosen folder category changes the
    // numbers.
    const auto counts = BPC::filterCounts (allItems);
    // The order is the filter index: selectedFilter 3 highlights "Favoritos". The names, counts
    // and buttons must agree in order and length.
    const char* names[] = { "Todos os plugins", "Instrumentos", "Efeitos", "Favoritos", "Com erro" };

    for (int i = 0; i < (int) filterButtons.size(); ++i)
    {
        auto& b = filterButtons[(size_t) i];
        const bool on = i == selectedFilter;
        b.setButtonText (juce::String (names[i]) + "     " + juce::String (counts[(size_t) i]));
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? 0xff3a1821u : 0xff18181eu));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (on ? 0xfff4f5f7u : 0xffa9b0b9u));
    }
}

void PluginListHolder::layoutPluginRows()
{
    const auto grid = BelvarionPluginCards::cardGridFor (pluginViewport.getWidth(), pluginViewport.getHeight(),
                                                         pluginRows.size());
    pluginListContent.setSize (grid.contentWidth, grid.contentHeight);

    for (int i = 0; i < pluginRows.size(); ++i)
        pluginRows[i]->setBounds (grid.cardBounds (i));
}
