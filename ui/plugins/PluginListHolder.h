#pragma once

#include "plugins/ScanLocations.h"
#include "plugins/scan/ScannerSuperprocess.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/plugins/PluginCards.h"
#include "ui/plugins/PluginCollection.h"
#include "ui/plugins/PluginListScanRunner.h"
#include "ui/plugins/PluginPageLayout.h"
#include "ui/plugins/PluginPreview.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

/** The plug-in manager page: the collection as cards (one per product across its formats), search, filters and
    sorting, favourites, scan folders, scan batches with progress and cancel, a guarded preview of a plug-in's
    editor, and the quarantine of disabled plug-ins.

    The quarantine belongs to the owner and is handed in by reference, so that it outlives the page and the slot
    choosers can leave its entries out. Entries only ever leave it in the save that records a finished
    revalidation; every failure keeps them, and whatever fails to be written is said in a warning box.

    Threads: message thread for everything. The candidate search runs on a thread of its own and the scan on the
    scan runner's thread; the page polls both every 100 ms. */
class PluginListHolder : public juce::Component,
                         public juce::Timer
{
public:
    using PluginItem = BelvarionPluginCollection::PluginItem;
    using PluginRow = BelvarionPluginCards::PluginRow;
    using PluginPreviewWindow = BelvarionPluginPreview::PluginPreviewWindow;
    using InUseText = std::function<juce::String (const juce::PluginDescription&)>;

    /** One queued step of a batch: search then scan a format, or scan named entries at once. */
    struct PendingScan
    {
        juce::AudioPluginFormat* format = nullptr;
        juce::StringArray files;
        bool explicitRevalidation = false;
    };

    /** The page's buttons and sort box: the sidebar buttons split their label at five blanks and draw the count at
        the right; other text is fitted on one line. */
    class PluginManagerLookAndFeel : public RoroVazuRozUder
    {
    public:
        /** The label, then the look's mark of the keys while the button holds them. */
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    private:
        void drawButtonLabel (juce::Graphics&, juce::TextButton&);
    };

    /** `saveSettings` writes the settings the page changed (the owner's save, which tells the player why it could
        not); without it the settings file's one writer does. */
    PluginListHolder (juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
                      const juce::File& problemListFile, juce::PropertiesFile* settings, juce::StringArray& quarantine,
                      InUseText inUseText, std::function<bool()> saveSettings = {});
    ~PluginListHolder() override;

    /** Asks the owner to close the page's window. */
    std::function<void()> onClose;
    /** Called when a batch ends, with whether it settled everything (it stays installed for later batches). */
    std::function<void (bool)> onBatchFinished;
    /** What moves the keys among the page's controls (the owner's, which passes over what the player cannot see);
        without it the framework's. */
    std::function<std::unique_ptr<juce::ComponentTraverser>()> keyTraverser;

    //==============================================================================
    // Saved state and the quarantine.
    void restoreFavourites();
    void persistFavourites();
    void toggleFavourite (const PluginItem& item);
    /** Quarantines the item's file first, then blocks and removes it; a failed save is said in a warning box. */
    void disablePlugin (const PluginItem& item);
    /** Writes the quarantine (and with `alsoKnownList` the known list) to the settings; false without a settings
        file or when the save failed. */
    bool persistQuarantineState (bool alsoKnownList);
    void normaliseQuarantine();

    // Scan folders.
    void restoreLocations();
    void persistLocations();
    /** Opens the folder chooser ("+ Adicionar pasta", or replacing the selected folder). */
    void chooseFolder (bool replace);
    /** What the chooser's answer does: appends (and selects) a new folder, or replaces the selected one. */
    void applyChosenFolder (const juce::File& folder, bool replace);
    void removeSelectedLocation();
    void moveSelectedLocation (int delta);
    int pluginCountFor (const juce::File& folder) const;
    void updateCategoryButtons();

    // Scan batches.
    void scanNow();
    void scanSingleFormat (juce::AudioPluginFormat& format);
    bool revalidateDisabledPlugins (const juce::StringArray& extra);
    void timerCallback() override;
    /** The close button: cancels a running batch, or closes the page when nothing runs. */
    void closeOrCancel();

    // The collection.
    void rebuildRows();
    void rebuildPluginRows();
    void refreshPluginRows();
    void updatePluginFilterButtons();
    bool pluginMatchesSearch (const PluginItem& item) const;
    bool pluginMatchesSelectedLocation (const PluginItem& item) const;
    void layoutPluginRows();

    // The preview.
    void openSelectedPlugin();
    void closePluginPreview();
    void reportPluginPreviewFailure (const juce::String& pluginName, const juce::String& error);

    // Face, keys and menus.
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void showOptionsMenu();
    void showPluginMenu (int index);
    void revealSelectedPlugin();
    /** The settings menu's and a card menu's entries, built as they are shown. */
    juce::PopupMenu buildOptionsMenu();
    juce::PopupMenu buildPluginMenu (const PluginItem& item);

    //==============================================================================
    // What the owner and the tests read (message thread).
    const std::vector<PluginItem>& getAllItems() const noexcept { return allItems; }
    const std::vector<PluginItem>& getVisibleItems() const noexcept { return visibleItems; }
    int getSelectedItem() const noexcept { return selectedItem; }
    void setSelectedItem (int index) { selectedItem = index; refreshPluginRows(); }
    const juce::OwnedArray<PluginRow>& getPluginRows() const noexcept { return pluginRows; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    const juce::Array<BelvarionPluginScan::PluginScanLocation>& getLocations() const noexcept { return locations; }
    int getSelectedLocation() const noexcept { return selectedLocation; }
    bool isBatchRunning() const noexcept { return batchRunning; }
    bool isPreviewLoading() const noexcept { return previewLoading; }
    bool isRevalidationActive() const noexcept { return revalidationActive; }
    double getScanProgress() const noexcept { return scanProgress; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    /** What the footer's status line says: the batch's progress while one runs; otherwise how the last scan ended
        (or why it was refused), then the counts. */
    juce::String footerText() const;
    const juce::String& getCurrentPluginText() const noexcept { return currentPluginText; }
    const juce::String& getLastVerification() const noexcept { return lastVerification; }
    const BelvarionPluginPage::PageLayout& getPageLayout() const noexcept { return pageLayout; }
    /** The part of the header that holds nothing to press or read (between the title and the search field), where
        the main window's stage-safety dock may stand over this page; empty when there is no such room. */
    juce::Rectangle<int> getSafetySlot() const;
    juce::AudioPluginInstance* getPreviewInstance() const noexcept { return previewInstance.get(); }
    PluginPreviewWindow* getPreviewWindow() const noexcept { return previewWindow.get(); }
    PluginListScanRunner& getListScanner() noexcept { return listScanner; }
    juce::Viewport& getPluginViewport() noexcept { return pluginViewport; }

    juce::TextButton scanButton { "Escanear plugins" }, closeButton { "Fechar" }, settingsButton,
                     closeCrossButton { "X" }, addFolderButton { "+ Adicionar pasta" },
                     changeFolderButton { "ALTERAR..." }, removeFolderButton { "REMOVER" }, moveUpButton, moveDownButton;
    std::array<juce::TextButton, 4> categoryButtons;
    std::array<juce::TextButton, 5> filterButtons;
    juce::TextEditor searchEditor;
    juce::TextButton clearSearchButton { "X" };
    juce::ComboBox sortChooser;
    juce::TextButton openButton { "Abrir plugin" }, revealButton { "Mostrar na pasta" }, favouriteButton;
    juce::ComboBox formatChooser;

    //==============================================================================
    // Seams (message thread). Defaults: a candidate search in a scanner worker child of this executable, boxes
    // shown when a display exists, the framework's folder chooser and file reveal.
    using SearchFunction = std::function<BelvarionPluginScan::CandidateSearchResult (
        const juce::String& formatName, const juce::FileSearchPath& folders, const std::atomic<bool>& cancelled)>;
    SearchFunction searchFunction;
    /** A warning or information box: icon, title, text. */
    std::function<void (juce::MessageBoxIconType, const juce::String&, const juce::String&)> showAlert;
    /** Asks for a folder (title, start folder) and answers through the callback; an empty file when cancelled. */
    std::function<void (const juce::String&, const juce::File&, std::function<void (const juce::File&)>)> askForFolder;
    /** Reveals a file or folder to the user. */
    std::function<void (const juce::File&)> revealFile;
    /** Writes the settings file once the page's values are in it; true when the file holds them. */
    std::function<bool()> saveSettings;
    /** Shows a menu at a component (or at the mouse when null); the callback gets the chosen id (0 for none). */
    std::function<void (juce::PopupMenu, juce::Component*, std::function<void (int)>)> showMenu;

private:
    /** The cards' parent: arrow keys and Escape pressed on a card reach the page before the viewport would scroll
        with them. */
    struct CardListContent : public juce::Component
    {
        std::function<bool (const juce::KeyPress&)> onKey;
        bool keyPressed (const juce::KeyPress& key) override { return onKey != nullptr && onKey (key); }
    };

    static void finishPreviewOpening (juce::Component::SafePointer<PluginListHolder> page,
                                      std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                      const juce::PluginDescription& description);
    void setUpControls();
    void setBatchControls (bool running);
    void dispararProximoFormato();
    void startPreparedScan (juce::AudioPluginFormat& format, const juce::StringArray& candidates);
    void concluirLote (bool completed);
    void settleRevalidation (bool cancelled, bool& ok);
    void startCandidateSearch (juce::AudioPluginFormat& format);
    juce::AudioPluginFormat* claimingFormat (const juce::String& entry, const juce::Array<juce::PluginDescription>& before);
    void moveSelectionBy (int step);
    void repaintStatus();
    void paintDetails (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    juce::File settingsFolderFile (const juce::String& name) const;

    std::map<juce::String, juce::String> preferredFormatByProduct;
    PluginManagerLookAndFeel pageLook;
    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownPlugins;
    const juce::File problemListFile;
    juce::PropertiesFile* const settings;
    juce::StringArray& quarantine;
    InUseText inUseText;

    std::unique_ptr<BelvarionPluginScan::PreparedPluginFormat> preparedFormat;
    std::unique_ptr<BelvarionPluginScan::AsyncCandidateSearch> candidateSearch;
    juce::AudioPluginFormat* formatBeingSearched = nullptr;
    juce::StringArray searchFailures;
    PluginListScanRunner listScanner;

    juce::Array<BelvarionPluginScan::PluginScanLocation> locations;
    /** The locations the category shows, in list order. The page draws no folder rows: it keeps only what their
        data would be. */
    juce::Array<int> visibleLocationIndices;

    CardListContent pluginListContent;
    juce::Viewport pluginViewport;
    juce::OwnedArray<PluginRow> pluginRows;
    std::vector<PluginItem> allItems, visibleItems;

    juce::StringArray favourites;
    std::unique_ptr<juce::FileChooser> folderChooser;

    int selectedCategory = 0, selectedLocation = -1, selectedFilter = 0, selectedItem = -1;
    BelvarionPluginPage::PageLayout pageLayout;

    bool batchRunning = false, previewLoading = false;
    double scanProgress = 0.0;
    int typesBeforeBatch = 0;
    juce::String statusText, currentPluginText, lastVerification;
    /** How the last batch of this page ended, or why it was refused; empty before the first. */
    juce::String lastBatchOutcome;
    juce::Array<PendingScan> pendingScans;
    juce::StringArray revalidationSet, inconclusiveFiles, currentPreparedFiles;
    bool revalidationActive = false;

    std::unique_ptr<juce::AudioPluginInstance> previewInstance;
    std::unique_ptr<PluginPreviewWindow> previewWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginListHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListHolder)
};
