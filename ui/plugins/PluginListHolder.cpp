/*
 * Builds and tears down the plug-in manager page, wires its controls, and keeps the state it
 * saves: favourites, scan folders and the quarantine. The constructor first fills the replaceable
 * functions for saving, searching, boxes, choosers and menus, then sets up the controls, restores
 * the saved lists and rebuilds the rows. Edits to those lists take one path: change the list in
 * memory, put it in the settings, save, then rebuild the rows. The settings pointer may be null;
 * favourites and folders then last only as long as the page, while saving the quarantine reports
 * failure.
 */
#include "ui/plugins/PluginListHolder.h"
#include "files/SettingsSave.h"
#include "plugins/PluginRoles.h"
#include "ui/look/ChooserFolders.h"

namespace
{
    // Text with accents or symbols has to pass through here, because a juce::String built straight
    // from a char literal expects plain ASCII. Pure ASCII labels are given directly.
    juce::String pageText (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // Colours are 0xAARRGGBB. Only the resting background and text vary between buttons; the
    // toggled-on pair is the same for each of them.
    void setButtonColours (juce::TextButton& b, juce::uint32 background, juce::uint32 text)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffb31b36u));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    // The primary display is null when the process runs without a screen.
    bool pageHasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

// The format manager, the known list and the quarantine are held by reference and the settings by
// bare pointer, so the owner must keep them alive longer than the page. The settings pointer may
// be null, and the members that use it check for that.
PluginListHolder::PluginListHolder (juce::AudioPluginFormatManager& formats, juce::KnownPluginList& known,
                                    const juce::File& problemList, juce::PropertiesFile* settingsFile,
                                    juce::StringArray& quarantineList, InUseText inUse, std::function<bool()> save)
    : formatManager (formats), knownPlugins (known), problemListFile (problemList), settings (settingsFile),
      quarantine (quarantineList), inUseText (std::move (inUse)), listScanner (known, problemList)
{
    // Given before anything is restored: the scan folders merged at once are saved the owner's way too.
    saveSettings = save != nullptr ? std::move (save) : [this]
    {
        return settings != nullptr && belvarion::settingssave::saveIfNeeded (*settings).ok;
    };

    // Captures nothing: the search runs off the message thread, so it works only from its
    // arguments and the cancel flag and never touches the page.
    searchFunction = [] (const juce::String& formatName, const juce::FileSearchPath& folders, const std::atomic<bool>& cancelled)
    {
        return BelvarionPluginScan::searchPluginCandidates (formatName, folders, cancelled, 120000);
    };

    showAlert = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        // A box needs a display to lay itself out on; the log line of each failure is there either way.
        if (pageHasDisplay())
            juce::AlertWindow::showMessageBoxAsync (icon, title, text);
    };

    askForFolder = [this] (const juce::String& title, const juce::File& start, std::function<void (const juce::File&)> done)
    {
        // A folder being changed opens where it is; else where a plug-in folder was last chosen.
        folderChooser = std::make_unique<juce::FileChooser> (
            title, start.isDirectory() ? start : belvarion::choosers::chooserStart ("pluginFolder", start), "*");
        // The answer arrives after this call has returned, possibly once the page is gone, hence
        // the SafePointer check before any member is used.
        folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                    [safe = juce::Component::SafePointer<PluginListHolder> (this), done] (const juce::FileChooser& chooser)
        {
            if (safe == nullptr)
                return;

            belvarion::choosers::remember ("pluginFolder", chooser.getResult());
            // A cancelled chooser gives an empty File, which is passed on as it is;
            // applyChosenFolder ignores it.
            done (chooser.getResult());

            // The chooser is released after its own callback has returned.
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->folderChooser.reset();
            });
        });
    };

    revealFile = [] (const juce::File& file) { file.revealToUser(); };

    showMenu = [this] (juce::PopupMenu menu, juce::Component* target, std::function<void (int)> chosen)
    {
        auto options = juce::PopupMenu::Options();

        if (target != nullptr)
            options = options.withTargetComponent (target);

        // The menu borrows pageLook, a member of this page, rather than owning a look of its own.
        menu.setLookAndFeel (&pageLook);
        menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PluginListHolder> (this), chosen] (int id)
        {
            // A page closed while its menu was open ignores the choice.
            if (safe != nullptr && chosen)
                chosen (id);
        });
    };

    // showAlert is looked up when the box is due, not copied here, so a replacement installed
    // after construction is used for scan results too.
    listScanner.showScanCompleteBox = [this] (const juce::String& title, const juce::String& text)
    {
        if (showAlert)
            showAlert (juce::MessageBoxIconType::InfoIcon, title, text);
    };

    pluginListContent.onKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    // The order matters. setSize calls resized at once, so the controls must already exist, and
    // both restores come before rebuildRows so that the first build finds the saved favourites and
    // folders.
    setUpControls();
    setWantsKeyboardFocus (true);
    setSize (1240, 760);
    restoreFavourites();
    restoreLocations();
    rebuildRows();
}

// Stops whatever could still call into the page first (timer, preview), then settles the
// quarantine, then releases the search, the chooser and the cards while the other members are
// still alive.
PluginListHolder::~PluginListHolder()
{
    stopTimer();
    closePluginPreview();

    // A revalidation still open puts its whole set back: nothing it took out may leave the quarantine unsaved.
    if (revalidationActive)
    {
        // The quarantine is the owner's list, so entries added back here outlive the page even
        // when the save below fails. The set may overlap with what is already there;
        // normaliseQuarantine runs afterwards. The known list is not written here, hence the
        // false.
        quarantine.addArray (revalidationSet);
        normaliseQuarantine();

        if (! persistQuarantineState (false))
            juce::Logger::writeToLog ("PLUGIN_SCAN quarantine_persist_failed during=holder_shutdown");
    }

    candidateSearch.reset();
    folderChooser.reset();
    pluginRows.clear();

    // pageLook is declared after the public buttons and is therefore destroyed before them, so
    // every child must let go of it here. Hidden children are covered as well, since
    // addChildComponent makes them children too.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

// Runs once, from the constructor. Every control given pageLook must also be added as a child
// below, because the destructor clears the look by walking the children.
void PluginListHolder::setUpControls()
{
    for (auto* b : { &closeButton, &settingsButton, &closeCrossButton, &addFolderButton, &changeFolderButton,
                     &removeFolderButton, &moveUpButton, &moveDownButton, &clearSearchButton, &revealButton, &favouriteButton })
        setButtonColours (*b, 0xff1a1a21u, 0xffe5e7ebu);

    for (auto* b : { &scanButton, &openButton })
        setButtonColours (*b, 0xff94172bu, 0xffffffffu);

    scanButton.onClick = [this] { scanNow(); };
    closeButton.onClick = [this] { closeOrCancel(); };

    settingsButton.setButtonText (pageText ("\xe2\x9a\x99"));
    settingsButton.setTooltip (pageText ("Configurações de plugins"));
    settingsButton.onClick = [this] { showOptionsMenu(); };

    closeCrossButton.setTooltip ("Fechar plugins");
    closeCrossButton.setTitle ("Fechar plugins");
    // Unlike closeButton, which goes through closeOrCancel, the cross does both in one press: it
    // cancels a scan in progress and still asks the owner to close.
    closeCrossButton.onClick = [this]
    {
        if (listScanner.isScanning())
            listScanner.cancelScan();

        if (onClose)
            onClose();
    };

    addFolderButton.onClick = [this] { chooseFolder (false); };
    changeFolderButton.onClick = [this] { chooseFolder (true); };
    removeFolderButton.onClick = [this] { removeSelectedLocation(); };
    moveUpButton.setButtonText (pageText ("\xe2\x86\x91"));
    moveDownButton.setButtonText (pageText ("\xe2\x86\x93"));
    moveUpButton.onClick = [this] { moveSelectedLocation (-1); };
    moveDownButton.onClick = [this] { moveSelectedLocation (1); };

    // Needs one name per element of categoryButtons, as the loop indexes both. These labels are
    // provisional: updateCategoryButtons rewrites them with counts.
    const char* categoryNames[] = { "Todos os locais", "Padrao do sistema", "Personalizado", "Downloads" };

    for (int i = 0; i < (int) categoryButtons.size(); ++i)
    {
        auto& b = categoryButtons[(size_t) i];
        b.setButtonText (categoryNames[i]);
        b.getProperties().set ("pluginSidebar", true);
        setButtonColours (b, 0xff1a1a21u, 0xffe5e7ebu);
        // The button's index is the category itself: 0 shows all, and button i stands for folder
        // kind i - 1, so button 3 (Downloads) selects kind 2. matchesLocation and
        // updateCategoryButtons rely on the same numbering.
        b.onClick = [this, i] { selectedCategory = i; rebuildRows(); };
    }

    const char* filterNames[] = { "Todos os plugins", "Instrumentos", "Efeitos", "Favoritos", "Com erro" };

    for (int i = 0; i < (int) filterButtons.size(); ++i)
    {
        auto& b = filterButtons[(size_t) i];
        b.setButtonText (filterNames[i]);
        b.getProperties().set ("pluginSidebar", true);
        setButtonColours (b, 0xff1a1a21u, 0xffe5e7ebu);
        // The index is the filter number matchesFilter expects, so the order of the names cannot
        // change alone. A filter affects only the cards, so the lighter rebuildPluginRows is
        // called instead of rebuildRows.
        b.onClick = [this, i] { selectedFilter = i; rebuildPluginRows(); };
    }

    searchEditor.setTextToShowWhenEmpty ("Buscar plugin, fabricante ou categoria...", juce::Colour (0xff737b86u));
    searchEditor.setFont (juce::Font (14.0f));
    searchEditor.setIndents (14, searchEditor.getTopIndent());
    searchEditor.setJustification (juce::Justification::centredLeft);
    searchEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101014u));
    searchEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffeef1f4u));
    searchEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2d2d39u));
    searchEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffb52643u));
    searchEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffd8274eu));
    searchEditor.onTextChange = [this]
    {
        clearSearchButton.setVisible (searchEditor.getText().isNotEmpty());
        rebuildPluginRows();
    };
    // Return obeys the same condition as a click: with the open button disabled it does nothing.
    searchEditor.onReturnKey = [this]
    {
        if (openButton.isEnabled())
            openSelectedPlugin();
    };
    // Escape works in two steps: with text in the field it only clears the search, and with an
    // empty field it asks to close, but not while a batch runs. Passing true to setText reports
    // the change, so onTextChange refreshes the cards.
    searchEditor.onEscapeKey = [this]
    {
        if (searchEditor.getText().isNotEmpty())
            searchEditor.setText ({}, true);
        else if (! batchRunning && onClose)
            onClose();
    };

    clearSearchButton.setTooltip ("Limpar busca");
    clearSearchButton.onClick = [this]
    {
        searchEditor.setText ({}, true);
        searchEditor.grabKeyboardFocus();
    };

    // The ids are the SortId values, so they must stay in step with that enum. They start at 1
    // because a ComboBox uses 0 for no selection.
    sortChooser.addItem ("Nome (A-Z)", 1);
    sortChooser.addItem ("Fabricante", 2);
    sortChooser.addItem ("Categoria", 3);
    sortChooser.addItem ("Formato", 4);
    sortChooser.addItem (pageText ("Relevância"), 5);
    // Selected silently, so that setting the default does not count as a choice by the user and
    // trigger a rebuild during construction.
    sortChooser.setSelectedId (5, juce::dontSendNotification);
    sortChooser.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff15151au));
    sortChooser.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2d2d39u));
    sortChooser.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd8dce2u));
    sortChooser.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff8d96a1u));
    sortChooser.onChange = [this] { rebuildPluginRows(); };

    openButton.onClick = [this] { openSelectedPlugin(); };

    formatChooser.setTitle ("Formato do plugin");
    formatChooser.setTooltip ("Escolha qual formato abrir. O plugin carregado no projeto permanece igual.");
    // Chooser ids are one-based positions in the item's descriptions: id 2 picks descriptions[1],
    // and 0, meaning nothing chosen, is rejected by the range check.
    formatChooser.onChange = [this]
    {
        if (selectedItem < 0 || selectedItem >= (int) visibleItems.size())
            return;

        auto& item = visibleItems[(size_t) selectedItem];
        const int k = formatChooser.getSelectedId();

        if (k < 1 || k > (int) item.descriptions.size())
            return;

        item.description = item.descriptions[(size_t) k - 1];
        const auto productKey = item.failed ? "error:" + item.failedFile : BelvarionPluginProduct::key (item.description);
        // Changing the item alters only this entry of visibleItems. The identifier is also stored
        // under the product key, so that a later rebuild of the collection can pick the same
        // format as the representative.
        preferredFormatByProduct[productKey] = item.description.createIdentifierString();
        refreshPluginRows();
    };

    revealButton.onClick = [this] { revealSelectedPlugin(); };
    favouriteButton.onClick = [this]
    {
        if (selectedItem >= 0 && selectedItem < (int) visibleItems.size())
            toggleFavourite (visibleItems[(size_t) selectedItem]);
    };

    // The false keeps ownership here: the content is a member, declared before the viewport and so
    // destroyed after it, and the viewport must not delete it.
    pluginViewport.setViewedComponent (&pluginListContent, false);
    pluginViewport.setScrollBarsShown (true, false);
    pluginViewport.setScrollBarThickness (5);
    pluginViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff6d303du));
    pluginViewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff0e0e12u));

    for (auto* b : { &scanButton, &closeButton, &settingsButton, &closeCrossButton, &addFolderButton, &clearSearchButton,
                     &openButton, &revealButton, &favouriteButton, &changeFolderButton, &removeFolderButton,
                     &moveUpButton, &moveDownButton })
        b->setLookAndFeel (&pageLook);

    for (auto& b : categoryButtons) b.setLookAndFeel (&pageLook);
    for (auto& b : filterButtons) b.setLookAndFeel (&pageLook);
    sortChooser.setLookAndFeel (&pageLook);

    for (auto* c : std::initializer_list<juce::Component*> { &pluginViewport, &searchEditor, &sortChooser, &formatChooser,
                                                             &openButton, &favouriteButton, &revealButton, &addFolderButton,
                                                             &settingsButton, &closeCrossButton, &closeButton, &scanButton })
        addAndMakeVisible (c);

    for (auto& b : categoryButtons) addAndMakeVisible (b);
    for (auto& b : filterButtons) addAndMakeVisible (b);

    // Kept for the folder operations, never shown on this page.
    for (auto* c : { &changeFolderButton, &removeFolderButton, &moveUpButton, &moveDownButton, &clearSearchButton })
        addChildComponent (c);
}

// Places a file next to the settings file, or next to the problem list when the page has no
// settings, so callers get a usable folder either way.
juce::File PluginListHolder::settingsFolderFile (const juce::String& name) const
{
    return settings != nullptr ? settings->getFile().getSiblingFile (name) : problemListFile.getSiblingFile (name);
}

//==============================================================================
void PluginListHolder::restoreFavourites()
{
    // addLines appends, so the list is emptied first; otherwise a second restore would double it.
    // Favourites are stored one identifier per line.
    favourites.clear();

    if (settings != nullptr)
        favourites.addLines (settings->getValue ("belvarionPluginFavourites"));

    BelvarionPluginScan::removerVaziasERepetidas (favourites, false);
}

void PluginListHolder::persistFavourites()
{
    if (settings == nullptr)
        return;

    BelvarionPluginScan::removerVaziasERepetidas (favourites, false);
    settings->setValue ("belvarionPluginFavourites", favourites.joinIntoString ("\n"));
    saveSettings();
}

// Favourites are kept per format, but a card stands for the whole product, so all its formats are
// switched together. A product installed in two formats adds two identifiers when marked and loses
// both when unmarked. The direction comes from item.favourite alone; the contains check avoids a
// second copy when only one of the formats is already listed.
void PluginListHolder::toggleFavourite (const PluginItem& item)
{
    if (item.failed)
        return;

    for (auto& d : item.descriptions)
    {
        const auto id = d.createIdentifierString();

        if (item.favourite)
            favourites.removeString (id, false);
        else if (! favourites.contains (id, false))
            favourites.add (id);
    }

    persistFavourites();
    // The item may be an element of visibleItems, which a rebuild can replace, so nothing reads it
    // after this call.
    rebuildPluginRows();
}

// Acts on the representative format alone; the product's other formats stay in the known list.
// Failed entries and descriptions without a file or identifier are ignored.
void PluginListHolder::disablePlugin (const PluginItem& item)
{
    const auto id = item.description.fileOrIdentifier;

    if (item.failed || id.isEmpty())
        return;

    // Quarantined first: whatever fails after this, the plug-in stays out.
    if (! quarantine.contains (id, false))
        quarantine.add (id);

    // Two steps are needed: the blacklist keeps later scans from adding the file again, but does
    // not take out a type already known, which removeType does.
    knownPlugins.addToBlacklist (id);
    knownPlugins.removeType (item.description);

    // This also fails when the page has no settings file, so the user gets the warning then too.
    // The plug-in remains disabled in memory whatever the result.
    if (! persistQuarantineState (true))
    {
        juce::Logger::writeToLog ("PLUGIN_SCAN quarantine_persist_failed during=disable plugin=\"" + item.displayName() + "\"");

        if (showAlert)
            showAlert (juce::MessageBoxIconType::WarningIcon, pageText ("Não foi possível gravar a desativação"),
                       pageText ("O plugin foi desativado agora, mas a lista de plugins desativados não pôde ser gravada. "
                                 "Ao abrir o Belvarion de novo ele pode voltar a ser carregado. Verifique o espaço e "
                                 "as permissões da pasta de configuração."));
    }

    rebuildPluginRows();
}

// Run before every save of the quarantine, so that what is written and what the owner holds agree.
void PluginListHolder::normaliseQuarantine()
{
    BelvarionPluginScan::removerVaziasERepetidas (quarantine, true);

    // Goes backwards because remove shifts the later entries down: removing index 2 of four moves
    // entry 3 to index 2, and a forward loop would step over it.
    for (int i = quarantine.size(); --i >= 0;)
        if (BelvarionPluginScan::ehAudioUnitDeSistema (quarantine[i]))
            quarantine.remove (i);
}

// The owner's list is normalised even when there is no settings file to write to. All the values
// are set in memory first and written by one save, so the quarantine, its pending flag and, if
// asked for, the known list go out together.
bool PluginListHolder::persistQuarantineState (bool alsoKnownList)
{
    normaliseQuarantine();

    if (settings == nullptr)
        return false;

    settings->setValue ("pluginBlacklistMigrationQuarantine", quarantine.joinIntoString ("\n"));
    // The flag mirrors the list: it is true exactly while an entry remains. When the last one
    // leaves, the saved text is empty, the flag turns false and the semantics version is recorded;
    // with entries left, that version is not touched.
    settings->setValue ("pluginBlacklistMigrationPending", ! quarantine.isEmpty());

    if (quarantine.isEmpty())
        settings->setValue ("pluginBlacklistSemanticsVersion", 3);

    if (alsoKnownList)
        if (auto xml = knownPlugins.createXml())
            settings->setValue ("pluginList", xml.get());

    return saveSettings();
}

//==============================================================================
void PluginListHolder::restoreLocations()
{
    locations.clear();
    bool changed = false;

    // A stored folder that could not be added marks the list as changed, so that the saved text is
    // rewritten to match what is held in memory.
    if (settings != nullptr)
        for (auto& stored : BelvarionPluginScan::lerPastasDeScan (settings->getValue ("belvarionPluginScanLocations")))
            if (! BelvarionPluginScan::adicionarPastaDeScanSeAusente (locations, stored.folder, stored.kind, stored.enabled))
                changed = true;

    // The stored folders go in before the defaults are merged, so the merge works against the
    // user's own list. Without settings the list starts empty and only this call fills it.
    const int added = BelvarionPluginScan::mesclarPastasPadraoDePlugins (locations, formatManager, false);

    // Saves only when something differs from the stored text, so opening the page normally writes
    // nothing. This runs inside the constructor, which is why saveSettings must be set by then.
    if (changed || added > 0)
    {
        persistLocations();
        juce::Logger::writeToLog ("PLUGIN_SCAN locations_merged defaults_added=" + juce::String (added)
                                  + " total=" + juce::String (locations.size()));
    }

    selectedLocation = locations.isEmpty() ? -1 : 0;
    lastVerification = settings != nullptr ? settings->getValue ("belvarionPluginLastVerification") : juce::String();
}

void PluginListHolder::persistLocations()
{
    if (settings == nullptr)
        return;

    settings->setValue ("belvarionPluginScanLocations", BelvarionPluginScan::escreverPastasDeScan (locations));
    saveSettings();
}

void PluginListHolder::chooseFolder (bool replace)
{
    const bool hasSelection = selectedLocation >= 0 && selectedLocation < locations.size();
    // Starts at the selected folder, if any, and otherwise where a plug-in folder was last chosen.
    const auto start = hasSelection ? locations[selectedLocation].folder : belvarion::choosers::startFolder ("pluginFolder");
    const auto title = replace ? "Alterar pasta de plugins" : "Adicionar pasta de plugins";

    // askForFolder can be replaced, so the page is guarded here as well and not only in the
    // default version. The selection is not captured: applyChosenFolder reads it when the answer
    // comes, and so replaces the folder selected at that moment.
    if (askForFolder)
        askForFolder (title, start, [safe = juce::Component::SafePointer<PluginListHolder> (this), replace] (const juce::File& chosen)
        {
            if (safe != nullptr)
                safe->applyChosenFolder (chosen, replace);
        });
}

void PluginListHolder::applyChosenFolder (const juce::File& folder, bool replace)
{
    if (folder == juce::File())
        return;

    if (replace && selectedLocation >= 0 && selectedLocation < locations.size())
    {
        // Only the path changes; the entry keeps its position, its kind and whether it is enabled.
        locations.getReference (selectedLocation).folder = folder;
    }
    else if (! replace)
    {
        // Adding a folder already in the list changes neither the list nor the selection. A new
        // one goes to the end, enabled and of the custom kind, and becomes the selected one.
        bool present = false;

        for (auto& l : locations)
            present = present || l.folder == folder;

        if (! present)
        {
            locations.add ({ folder, BelvarionPluginScan::custom, true });
            selectedLocation = locations.size() - 1;
        }
    }

    persistLocations();
    rebuildRows();
}

void PluginListHolder::removeSelectedLocation()
{
    // The folder list is left alone while a batch runs; moveSelectedLocation applies the same
    // rule.
    if (batchRunning || selectedLocation < 0 || selectedLocation >= locations.size())
        return;

    const int old = selectedLocation;
    locations.remove (old);
    // The selection stays at the same index, or steps back when the last entry went: with three
    // folders, removing index 2 selects 1, and removing index 0 selects the folder that moved up
    // to 0. An emptied list gives -1, meaning no selection.
    selectedLocation = locations.isEmpty() ? -1 : juce::jmin (locations.size() - 1, old);
    persistLocations();
    rebuildRows();
}

// Swaps the selected folder with its neighbour and lets the selection follow it. At either end
// nothing happens: index 0 with delta -1 gives -1, which the range check rejects.
void PluginListHolder::moveSelectedLocation (int delta)
{
    const int to = selectedLocation + delta;

    if (batchRunning || selectedLocation < 0 || selectedLocation >= locations.size() || to < 0 || to >= locations.size())
        return;

    locations.swap (selectedLocation, to);
    selectedLocation = to;
    persistLocations();
    rebuildRows();
}

// Counts known types, not files, so a file that holds three plug-ins adds three. Folders at any
// depth below the given one are included.
int PluginListHolder::pluginCountFor (const juce::File& folder) const
{
    int count = 0;

    for (auto& type : knownPlugins.getTypes())
    {
        // Some formats, such as Audio Units, identify a plug-in by a string that is not a path,
        // and juce::File must be given an absolute path. Such types belong to no folder and are
        // left out.
        if (! juce::File::isAbsolutePath (type.fileOrIdentifier))
            continue;

        const juce::File f (type.fileOrIdentifier);

        if (f == folder || f.isAChildOf (folder))
            ++count;
    }

    return count;
}

void PluginListHolder::updateCategoryButtons()
{
    std::array<int, 3> perKind {};

    // The kind is clamped to 0..2 before it is used as an index, so an unexpected value lands in
    // the nearest group instead of outside the array.
    for (auto& l : locations)
        ++perKind[(size_t) juce::jlimit (0, 2, (int) l.kind)];

    // The width of this gap matters: the page's look finds the count by splitting the label at
    // five blanks. Two folders of kind 0 and one of kind 1 give the counts 3, 2, 1 and 0 from top
    // to bottom.
    const juce::String blanks ("     ");
    categoryButtons[0].setButtonText ("Todos os locais" + blanks + juce::String (locations.size()));
    categoryButtons[1].setButtonText ("Padrao do sistema" + blanks + juce::String (perKind[0]));
    categoryButtons[2].setButtonText ("Personalizado" + blanks + juce::String (perKind[1]));
    categoryButtons[3].setButtonText ("Downloads" + blanks + juce::String (perKind[2]));

    // The current category is shown by colours alone, not by toggle state, so each button is
    // recoloured every time to clear the previous highlight.
    for (int i = 0; i < (int) categoryButtons.size(); ++i)
    {
        const bool on = i == selectedCategory;
        auto& b = categoryButtons[(size_t) i];
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (on ? 0xff78182au : 0xff18181eu));
        b.setColour (juce::TextButton::textColourOffId, on ? juce::Colours::white : juce::Colour (0xffaeb4bdu));
    }
}
