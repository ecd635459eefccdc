// The picker's model: its entries, the rows built from them under the filters and the search, selection and
// keyboard, clicks, favourites and the download states its host pushes in.

#include "ui/picker/TimbrePicker.h"

namespace
{
    // Labels with accents or symbols are written as escaped UTF-8 bytes. JUCE's plain char*
    // constructor expects ASCII, so those literals must come through here to be decoded properly.
    juce::String pickerModelUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// Wires every child control to the shared filter, selection and callback state, then ends with the
// first rebuildRows(). The callbacks are std::function members tested before each call, so a host
// may leave any of them unset.
TimbrePicker::TimbrePicker (juce::Array<Item> newItems, int current, juce::StringArray favs, juce::StringArray recent)
    : items (std::move (newItems)), favorites (std::move (favs)), recents (std::move (recent)), currentComboId (current)
{
    fillEmptyKeys();
    setWantsKeyboardFocus (true);

    const auto grey = juce::Colour (0xffa3a1adu);
    const auto red = juce::Colour (0xffd92b40u);

    previewButton.setTitle ("Ouvir amostra do timbre");
    previewButton.onClick = [this]
    {
        // One button both starts and stops the preview. While a preview runs, the click only stops
        // it; otherwise it needs a selected entry whose id is above 1 and a host that agrees
        // through canAudition.
        if (isAuditioning && isAuditioning())
        {
            if (onStopAudition)
                onStopAudition();
        }
        else if (const int r = selectedItemRow(); r >= 0 && rows[r].comboId > 1 && canAudition && canAudition (rows[r].comboId))
        {
            // The volume goes out before the preview starts, so the host already holds the
            // slider's level when onAudition arrives.
            if (onAuditionVolume)
                onAuditionVolume ((float) volumeSlider.getValue());

            if (onAudition)
                onAudition (rows[r].comboId);
        }

        syncSelectionControls();
    };
    addAndMakeVisible (previewButton);

    // With no entry selected, selectedItemRow() gives -1 and activateRow() returns without doing
    // anything.
    loadButton.onClick = [this] { activateRow (selectedItemRow()); };
    addAndMakeVisible (loadButton);

    favoriteButton.setColour (juce::TextButton::buttonOnColourId, red);
    favoriteButton.onClick = [this]
    {
        toggleFavorite (selectedItemRow());
        syncSelectionControls();
    };
    addChildComponent (favoriteButton);

    for (auto* b : { &allButton, &installedButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff262630u));
        b->setColour (juce::TextButton::buttonOnColourId, red);
        b->setColour (juce::TextButton::textColourOffId, grey);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*b);
    }

    allButton.setToggleState (true, juce::dontSendNotification);
    allButton.onClick = [this] { setInstalledOnly (false); };
    installedButton.onClick = [this] { setInstalledOnly (true); };

    volumeSlider.setComponentID ("auditionVolumeSlider");
    volumeSlider.setTitle ("Volume da pre-escuta");
    volumeSlider.setTooltip ("Volume independente da amostra. Nao altera o canal.");
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The scale is in decibels, in whole steps, starting at -24. The host receives that number as
    // it stands, not a linear gain, so -24 arrives as -24.0f.
    volumeSlider.setRange (-48.0, -12.0, 1.0);
    volumeSlider.setValue (-24.0, juce::dontSendNotification);
    volumeSlider.setTextValueSuffix (" dB");
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 22);
    volumeSlider.setTextBoxIsEditable (true);
    volumeSlider.onValueChange = [this]
    {
        if (onAuditionVolume)
            onAuditionVolume ((float) volumeSlider.getValue());
    };
    addAndMakeVisible (volumeSlider);

    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setColour (juce::Label::textColourId, grey);
    addAndMakeVisible (statusLabel);

    searchBox.setTextToShowWhenEmpty (pickerModelUtf8 ("Buscar instrumento ou biblioteca..."), grey.withAlpha (0.65f));
    searchBox.setTitle ("Buscar instrumentos");
    searchBox.setFont (juce::Font (15.0f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff5f3f4u));
    searchBox.setColour (juce::TextEditor::highlightColourId, red.withAlpha (0.5f));
    searchBox.setOpaque (false);
    // Runs for each edit, so the rows follow the text as it is typed. The clear button shows only
    // while there is something to clear.
    searchBox.onTextChange = [this]
    {
        clearSearchButton.setVisible (searchBox.getText().isNotEmpty());
        rebuildRows();
    };
    searchBox.onReturnKey = [this] { activateRow (selectedItemRow()); };
    searchBox.onEscapeKey = [this] { if (onClose) onClose(); };
    addAndMakeVisible (searchBox);

    clearSearchButton.setButtonText (pickerModelUtf8 ("\xc3\x97"));
    clearSearchButton.setTooltip ("Limpar busca");
    clearSearchButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    clearSearchButton.setColour (juce::TextButton::textColourOffId, grey);
    clearSearchButton.onClick = [this]
    {
        // The second argument sends a change notification, so onTextChange hides this button and
        // rebuilds the rows. Without it the list would still show the old search.
        searchBox.setText ({}, true);
        searchBox.grabKeyboardFocus();
    };
    addChildComponent (clearSearchButton);

    // The index given to each button is its identity everywhere: 0 to 2 pick a list (all,
    // favourites, recents), 3 to 9 an instrument family. categoryLabel(), matchesCategory() and
    // paintCategoryIcon() use the same numbers and must change together.
    for (int i = 0; i < 10; ++i)
    {
        auto* b = filterButtons.add (new FilterButton (i));
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff23232du));
        b->setColour (juce::TextButton::buttonOnColourId, red.withAlpha (0.85f));
        b->setColour (juce::TextButton::textColourOffId, grey);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        b->setWantsKeyboardFocus (false);
        // The button does not flip itself on a click. Its lit state is derived from listFilter and
        // categoryFilter by syncFilterButtons(), which can also turn another button off.
        b->setClickingTogglesState (false);
        b->onClick = [this, i]
        {
            // The two filters combine, so favourites and one family can be active together. A
            // second click on a family clears it: with categoryFilter at 4, clicking 4 gives -1
            // and clicking 5 gives 5. Clicking an active list button leaves it active.
            if (i <= 2)
                listFilter = i;
            else
                categoryFilter = categoryFilter == i ? -1 : i;

            syncFilterButtons();
            rebuildRows();
        };
        addAndMakeVisible (b);
    }

    list.setModel (this);
    list.setRowHeight (56);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    list.setWantsKeyboardFocus (true);
    addAndMakeVisible (list);

    closeButton.setButtonText (pickerModelUtf8 ("\xc3\x97"));
    closeButton.setComponentID ("timbrePickerClose");
    closeButton.setTooltip ("Fechar seletor de instrumento");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2b37u));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] { if (onClose) onClose(); };
    addAndMakeVisible (closeButton);

    removeButton.setComponentID ("timbrePickerRemove");
    removeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1f1f27u));
    removeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff5a6eu).withAlpha (0.85f));
    // Id 1 is the entry rebuildRows() keeps out of the list, so this button is how the picker
    // offers it. It is shown only while the current id is 2 or more.
    removeButton.onClick = [this] { if (onChoose) onChoose (1); };
    addChildComponent (removeButton);
    removeButton.setVisible (currentComboId >= 2);

    syncFilterButtons();
    startTimerHz (5);
    // Row heights depend on the available width (see rowHeightFor), so the size is set before the
    // rows are first built.
    setSize (1320, 860);
    rebuildRows();
}

// The timer is stopped and the list detached from its model while all members still exist, so
// neither can call into a picker that is partly destroyed.
TimbrePicker::~TimbrePicker()
{
    stopTimer();
    list.setModel (nullptr);
}

void TimbrePicker::fillEmptyKeys()
{
    for (auto& item : items)
        if (item.key.isEmpty())
            item.key = itemKey (item);
}

// An entry without its own key gets one from its section and name, such as "SOUNDFONTS|Warm Pad".
// Favourites and recents are matched by this text and it is what onFavoriteChanged reports, so a
// new format would no longer match keys the host already holds. Two keyless entries with the same
// section and name share one key.
juce::String TimbrePicker::itemKey (const Item& item)
{
    return item.key.isNotEmpty() ? item.key : item.section + "|" + item.name;
}

juce::String TimbrePicker::categoryLabel (int index)
{
    switch (index)
    {
        case 0: return "Todos";
        case 1: return "Favoritos";
        case 2: return "Recentes";
        case 3: return "Pianos";
        case 4: return pickerModelUtf8 ("\xc3\x93rg\xc3\xa3os");
        case 5: return "Pads";
        case 6: return "Bells";
        case 7: return "Strings";
        case 8: return "Leads";
        case 9: return "Plugins";
        default: return {};
    }
}

// Only the titles are changed here; filters and search work on the raw section. Names are compared
// exactly, except that any section beginning with "PLUGINS", in upper or lower case, gets the same
// title. An unknown section is shown as it came.
juce::String TimbrePicker::displaySectionName (const juce::String& section)
{
    if (section == "SOLMEA ORGAN ENGINE") return pickerModelUtf8 ("\xc3\x93rg\xc3\xa3os de igreja");
    if (section == "SOLMEA LIVE") return "Biblioteca Solmea Live";
    if (section == "SOUNDFONTS") return "SoundFonts (SF2)";
    if (section == pickerModelUtf8 ("NORD PIANO \xc2\xb7 GRAND")) return pickerModelUtf8 ("Nord Piano Library \xc2\xb7 Grand Pianos");
    if (section == pickerModelUtf8 ("NORD PIANO \xc2\xb7 UPRIGHT")) return pickerModelUtf8 ("Nord Piano Library \xc2\xb7 Upright Pianos");
    if (section == pickerModelUtf8 ("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL")) return pickerModelUtf8 ("Nord Piano Library \xc2\xb7 Electric & Digital");
    if (section == pickerModelUtf8 ("NORD PIANO \xc2\xb7 CLAV & HARPSI")) return pickerModelUtf8 ("Nord Piano Library \xc2\xb7 Clavinet & Harpsichord");
    if (section == "NORD STAGE / LIBRARY") return "Nord Stage / Sample Library";
    if (section.startsWithIgnoreCase ("PLUGINS")) return "Plugins externos";
    return section;
}

// An entry has to pass the list filter first and the family filter second. Import entries are
// commands rather than sounds, so they appear only when listFilter is 0 and never count as
// favourites or recents.
bool TimbrePicker::matchesCategory (const Item& item) const
{
    if (item.importAction)
    {
        if (listFilter != 0)
            return false;
    }
    else if (listFilter == 1 && ! favorites.contains (itemKey (item)))
        return false;
    else if (listFilter == 2 && ! recents.contains (itemKey (item)))
        return false;

    // The Nord import stays offered under every instrument family but the plug-ins.
    if (item.importAction && (item.section == "NORD STAGE / LIBRARY" || item.name.containsIgnoreCase ("Nord")))
        return categoryFilter != 9;

    // The category strings are compared exactly, including case. The default branch covers -1,
    // where no family is chosen and everything passes.
    switch (categoryFilter)
    {
        case 3: return item.category == "PIANOS" || item.category == "EP & TECLAS";
        case 4: return item.category == "ORGAOS";
        case 5: return item.category == "PADS" || item.category == "AMBIENCIAS";
        case 6: return item.category == "BELLS";
        case 7: return item.category == "STRINGS";
        case 8: return item.category == "LEADS & SYNTHS";
        case 9: return item.category == "PLUGINS";
        default: return true;
    }
}

// Rebuilds all rows from items, so every change of filter, search or entries ends here. It
// reselects a row, and a changed selection reaches selectedRowsChanged(), which stops a running
// preview.
void TimbrePicker::rebuildRows()
{
    // Read before the rows are cleared, because updating the list with fewer rows can move its
    // scroll bar.
    const double scroll = list.getVerticalScrollBar().getCurrentRangeStart();
    const bool hadRows = ! rows.isEmpty();
    rows.clearQuick();

    const auto search = searchBox.getText().trim();
    // Section headers appear only in the full, unfiltered list. categoryFilter is below 3 only
    // when it is -1.
    const bool headers = search.isEmpty() && listFilter == 0 && categoryFilter < 3;
    juce::String lastSection;

    for (auto& item : items)
    {
        if (item.comboId == 1 || ! matchesCategory (item) || (installedOnly && item.remote))
            continue;

        // Case is ignored and a hit in any of the four fields is enough. The section searched is
        // the raw one, not the title from displaySectionName().
        if (search.isNotEmpty() && ! (item.name.containsIgnoreCase (search) || item.section.containsIgnoreCase (search)
                                      || item.category.containsIgnoreCase (search) || item.subtitle.containsIgnoreCase (search)))
            continue;

        // A header is added whenever the section differs from that of the last entry kept, so
        // entries should arrive grouped: sections A, A, B, A give the headers A, B, A. As filtered
        // entries were skipped above, no header stands without an entry.
        if (headers && item.section != lastSection)
        {
            Row header;
            header.header = true;
            header.title = displaySectionName (item.section);
            rows.add (header);
            lastSection = item.section;
        }

        Row row;
        row.title = item.name;
        row.comboId = item.comboId;
        row.glyphKind = item.glyphKind;
        row.subtitle = item.subtitle.isNotEmpty() ? item.subtitle : item.section;
        row.remote = item.remote;
        row.downloadId = item.downloadId;
        row.actionText = item.actionText;
        row.downloadAvailable = item.downloadAvailable;
        row.progress = item.progress;
        row.key = itemKey (item);
        row.importAction = item.importAction;
        row.artworkName = item.artworkName;
        rows.add (row);
    }

    fitRowHeight();
    list.updateContent();

    // The current entry is selected when it is listed, else the first entry that is not a header,
    // else nothing. A row the user had merely highlighted is not carried over.
    int toSelect = -1;

    for (int i = 0; i < rows.size() && toSelect < 0; ++i)
        if (! rows[i].header && rows[i].comboId == currentComboId)
            toSelect = i;

    for (int i = 0; i < rows.size() && toSelect < 0; ++i)
        if (! rows[i].header)
            toSelect = i;

    if (toSelect >= 0)
        list.selectRow (toSelect, true, true);
    else
        list.deselectAllRows();

    // A list that was empty, as on first opening, scrolls to the selected row. Otherwise the old
    // position is put back so that the view does not jump while filtering.
    if (! hadRows)
    {
        if (toSelect >= 0)
            list.scrollToEnsureRowIsOnscreen (toSelect);
    }
    else
    {
        list.getVerticalScrollBar().setCurrentRangeStart (scroll);
    }

    repaint();
}

// Swaps in a new set of entries while the search, filters, favourites and recents stay as they
// are. The scroll position is read before layout and rebuild and set again after both.
void TimbrePicker::replaceItems (juce::Array<Item> newItems, int newCurrentComboId)
{
    const double scroll = list.getVerticalScrollBar().getCurrentRangeStart();
    items = std::move (newItems);
    fillEmptyKeys();
    currentComboId = newCurrentComboId;
    removeButton.setVisible (currentComboId >= 2);
    // Called by hand because the component's size has not changed, so JUCE would not lay the
    // children out by itself.
    resized();
    rebuildRows();
    list.getVerticalScrollBar().setCurrentRangeStart (scroll);
}

// Selects a filter from code. Out-of-range values are clamped, so 12 becomes 9. A family resets
// the list filter, while 0 to 2 leave the chosen family alone. Unlike a click, asking for the same
// family twice keeps it on.
void TimbrePicker::selectCategory (int index)
{
    index = juce::jlimit (0, 9, index);

    if (index >= 3)
    {
        categoryFilter = index;
        listFilter = 0;
    }
    else
    {
        listFilter = index;
    }

    // No notification is sent, so the rows are rebuilt once below rather than twice; the clear
    // button must therefore be hidden by hand.
    searchBox.setText ({}, false);
    clearSearchButton.setVisible (false);
    syncFilterButtons();
    rebuildRows();
}

// Writes the new state both to items, so that it survives the next rebuild, and to the rows now on
// show. Avoiding a rebuild keeps the selection, scroll position and any running preview. Every
// remote entry with this id is updated, and an unknown id changes nothing.
void TimbrePicker::updateDownloadState (const juce::String& downloadId, float progress, juce::String actionText,
                                        bool downloadAvailable)
{
    bool matched = false;

    for (auto& item : items)
    {
        if (item.remote && item.downloadId == downloadId)
        {
            item.progress = progress;
            item.actionText = actionText;
            item.downloadAvailable = downloadAvailable;
            matched = true;
        }
    }

    if (! matched)
        return;

    for (auto& row : rows)
    {
        if (row.remote && row.downloadId == downloadId)
        {
            row.progress = progress;
            row.actionText = actionText;
            row.downloadAvailable = downloadAvailable;
        }
    }

    list.repaint();
    repaint();
}

void TimbrePicker::syncFilterButtons()
{
    for (auto* b : filterButtons)
        b->setToggleState (b->index <= 2 ? listFilter == b->index : categoryFilter == b->index, juce::dontSendNotification);
}

void TimbrePicker::setInstalledOnly (bool on)
{
    installedOnly = on;
    allButton.setToggleState (! on, juce::dontSendNotification);
    installedButton.setToggleState (on, juce::dontSendNotification);
    rebuildRows();
}

int TimbrePicker::getNumRows() { return rows.size(); }

// Gives the selected row only if it is an entry; no selection, a header or an index beyond the
// rows all give -1. Callers can pass the result straight to activateRow() or toggleFavorite().
int TimbrePicker::selectedItemRow() const
{
    const int r = list.getSelectedRow();
    return juce::isPositiveAndBelow (r, rows.size()) && ! rows.getReference (r).header ? r : -1;
}

// Moves to the next entry in the direction of delta, passing over headers. With the rows header,
// A, B, header, C, going down from B (2) tries 3 and lands on C (4); going up from A reaches -1
// and leaves A selected. With nothing selected, down starts at row 0.
void TimbrePicker::stepSelection (int delta)
{
    int r = list.getSelectedRow();

    if (! juce::isPositiveAndBelow (r, rows.size()))
        r = -1;

    for (int step = 0; step < rows.size(); ++step)
    {
        r += delta;

        if (! juce::isPositiveAndBelow (r, rows.size()))
            return; // the ends do not wrap

        if (! rows.getReference (r).header)
        {
            list.selectRow (r, true, true);
            list.scrollToEnsureRowIsOnscreen (r);
            return;
        }
    }
}

void TimbrePicker::activateRow (int row)
{
    if (! juce::isPositiveAndBelow (row, rows.size()) || rows.getReference (row).header)
        return;

    // A copy, not a reference: the callback may lead the host to call replaceItems(), which clears
    // rows while this row is still in use.
    const auto r = rows.getReference (row);

    // Installed entries and import commands are reported by their combo id, remote ones by their
    // download id, and only while a download can be requested.
    if (! r.remote)
    {
        if (onChoose)
            onChoose (r.comboId);
    }
    else if (r.downloadAvailable && r.downloadId.isNotEmpty() && onDownload)
    {
        onDownload (r.downloadId);
    }
}

// Headers, remote entries and import commands cannot be favourites. The picker changes its own
// list first, then tells the host the key and the new state.
void TimbrePicker::toggleFavorite (int row)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto r = rows.getReference (row);

    if (r.header || r.remote || r.importAction || r.key.isEmpty())
        return;

    const bool nowFavourite = ! favorites.contains (r.key);

    if (nowFavourite)
        favorites.addIfNotAlreadyThere (r.key);
    else
        favorites.removeString (r.key);

    if (onFavoriteChanged)
        onFavoriteChanged (r.key, nowFavourite);

    // Under the favourites filter the entry may have to leave the list, which needs a rebuild.
    // Elsewhere only the star changes, so a repaint keeps the selection.
    if (listFilter == 1)
        rebuildRows();
    else
    {
        list.repaint();
        repaint();
    }
}

// What a single click does depends on the entry: a remote one requests its download, an import
// command runs, and an installed one is only selected or has its star toggled.
void TimbrePicker::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, rows.size()) || rows.getReference (row).header)
        return;

    const auto r = rows.getReference (row);

    if (r.remote)
    {
        list.selectRow (row);
        activateRow (row);
        return;
    }

    if (r.importAction)
    {
        list.selectRow (row);

        if (onChoose)
            onChoose (r.comboId);

        return;
    }

    // The star area: the last 58 px of the list box.
    const auto inList = e.getEventRelativeTo (&list).getPosition();

    // Measured in the list's own coordinates, not the row's: in a list 600 px wide, clicks from x
    // = 542 on toggle the favourite and do not change the selection.
    if (inList.x >= list.getWidth() - 58)
        toggleFavorite (row);
    else
        list.selectRow (row);
}

void TimbrePicker::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto r = rows.getReference (row);

    // Remote entries are left out because a single click already requests their download.
    if (! r.header && ! r.remote && onChoose)
        onChoose (r.comboId);
}

void TimbrePicker::returnKeyPressed (int lastRowSelected) { activateRow (lastRowSelected); }

// Runs for selections made by mouse, keyboard or rebuildRows() alike, so a preview does not go on
// under a different entry.
void TimbrePicker::selectedRowsChanged (int)
{
    if (onStopAudition)
        onStopAudition();

    syncSelectionControls();
}

bool TimbrePicker::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();

        return true;
    }

    return false;
}

// Polls five times a second so the controls can follow changes that no click here caused, such as
// a preview that has ended.
void TimbrePicker::timerCallback()
{
    if (isShowing())
        syncSelectionControls();
}

void TimbrePicker::visibilityChanged()
{
    // Refreshes at once on appearing instead of waiting up to 200 ms for the next timer tick.
    if (isShowing())
        syncSelectionControls();
}

bool TimbrePicker::SearchBox::keyPressed (const juce::KeyPress& key)
{
    // Up and down move the list's selection while the focus stays in the search box, so one can
    // type, step and press Return without leaving it.
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        owner.stepSelection (key == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

TimbrePicker::PickerListBox::PickerListBox (TimbrePicker& p) : juce::ListBox ("timbrePickerList", nullptr), owner (p) {}

bool TimbrePicker::PickerListBox::keyPressed (const juce::KeyPress& key)
{
    // Handled here rather than by juce::ListBox, whose own stepping would stop on section headers.
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        owner.stepSelection (key == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        owner.activateRow (owner.selectedItemRow());
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (owner.onClose)
            owner.onClose();

        return true;
    }

    const auto c = key.getTextCharacter();
    const auto mods = key.getModifiers();

    // Typing a printable character, space included, moves the focus to the search box and starts a
    // search with it. Control and command shortcuts pass on to the list box.
    if (c >= 32 && c != 127 && ! mods.isCtrlDown() && ! mods.isCommandDown())
    {
        owner.searchBox.grabKeyboardFocus();
        owner.searchBox.insertTextAtCaret (juce::String::charToString (c));
        return true;
    }

    return juce::ListBox::keyPressed (key);
}
