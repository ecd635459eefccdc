#pragma once

#include "audio/host/LayerEngineEditor.h"
#include "ui/console/ConsoleTexts.h"
#include "ui/console/ParameterEditHistory.h"
#include "ui/console/PickerWidgets.h"
#include "ui/picker/PickerNordCatalogue.h"
#include "ui/picker/TimbrePicker.h"
#include "services/LibraryInstaller.h"
#include "services/TimbreCatalog.h"
#include "services/TimbreInstaller.h"
#include "ui/picker/PickerDownloads.h"
#include "ui/look/TransposeKnobLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VedizurProcessor;
class MasterProcessor;
class LevelMeter;
class LimiterReductionMeter;
class InsertPluginWindow;
class VedizurSolmeaOrganOverlay;
namespace belvarion::nord { template <typename Engine> class NordStageEditorOverlay; }

/** The layers shown by the console while a Nord program may hide its member layers: up to 14 layer indices in
    ascending order. */
struct VisibleMixerChannels
{
    std::array<int, 14> layers {};
    int count = 0;

    /** The position of a layer in the list, −1 when it is not shown. */
    int indexOf (int layer) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (layers[(size_t) i] == layer)
                return i;

        return -1;
    }
};

/** The layer engine's editor: the mixer console with 14 channel strips and a master section bound to the engine's
    host parameters, in a desktop grid, a compact grid and a focused single-channel view; it re-reads the engine
    after every change notice, records parameter gestures for undo, and opens the windows of the engine's hosted
    plug-ins. The same class carries the instrument picker's side (choosing what a layer plays); its members are
    grouped at the end of this header.

    Design aims:
    - The console keeps no copy of what a layer plays: every change notice of the engine re-reads it.
    - No control is created or destroyed after construction; the layouts only place, show and hide them.
    - Handlers that may run after the console is gone hold `aliveToken` (or a safe pointer) and do nothing then.
    - Programmatic updates are bracketed by `refreshing` and `updatingMaster`, so the console's own writes never act
      on the engine.

    Message thread only; the meters' sources read the engine's atomics. */
class VedizurEditor : public juce::AudioProcessorEditor,
                      public juce::ChangeListener,
                      public belvarion::audiohost::LayerEngineEditor
{
public:
    /** One channel strip: the controls of one layer. A plain record whose components the console adds as its own
        children. The attachments are declared last, so they go first; then the meter; then the components. */
    struct Strip
    {
        juce::Label nameLabel, categoryLabel, transposeLabel, octaveLabel, levelReadout;
        TimbreGlyph glyph;
        ActivityBar activityBar;
        PickerComboBox instrumentBox;
        juce::ComboBox midiInputBox, midiChannelBox, zoneBox;
        juce::Slider fader, transposeKnob, octaveKnob;
        juce::TextButton muteButton { "M" }, soloButton { "S" }, powerButton { "ON" }, autoEqButton { "Auto EQ" },
                         tonePageButton { "EQ" }, openButton { "Abrir" }, addButton { "Adicionar" };
        ZoneEditButton zoneEditButton;
        juce::TextButton sourceButton, clearButton;
        juce::Rectangle<int> routingBounds, clearRowBounds;
        juce::ComboBox rotaryModeBox;
        std::array<juce::Slider, 9> toneKnobs;
        std::array<juce::Label, 9> toneLabels;

        std::unique_ptr<LevelMeter> meter;
        std::array<float, 2> meterPeaks {};

        juce::Rectangle<int> cardBounds, tabBounds, toneBounds, instrumentBounds, footerBounds;
        int instrumentRuleY = 0, toneRuleY = 0, footerRuleY = 0;
        bool shownHasContent = false, shownOrganLike = false, shownEditable = false;
        bool tonePage = false;

        /** The MIDI input items as the last refresh wrote them: a choice binds the device of its own item. */
        std::vector<belvarion::console::MidiInputItem> midiInputItems;

        std::unique_ptr<juce::SliderParameterAttachment> faderAttachment, transposeAttachment, octaveAttachment;
        std::array<std::unique_ptr<juce::SliderParameterAttachment>, 9> toneAttachments;
        std::unique_ptr<juce::ComboBoxParameterAttachment> rotaryModeAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> muteAttachment, soloAttachment, powerAttachment, autoEqAttachment;
    };

    /** Tone knob order of every strip. */
    enum ToneKnob { comp = 0, reverb, delay, rotary, attack, release, low, mid, high };

    explicit VedizurEditor (VedizurProcessor& engine);
    ~VedizurEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    // Refresh from the engine.
    void refreshFromProcessor();
    void refreshMasterUtilityLabels();
    void refreshInsertRouteButtons();
    void updateTonePageVisibility (int layer);
    VisibleMixerChannels buildVisibleMixerChannels() const;

    //==============================================================================
    // Selection, pages, menus, windows.
    void selectStrip (int layer);
    void activateMobileLayerPage (int layer);
    void activateMobileMasterPage();
    void showColourMenuFor (int layer);
    /** The channel menu of a layer: its instrument section when it holds one, then the colour section. */
    juce::PopupMenu buildChannelMenu (int layer) const;
    /** The channel menu's result for a layer: remove, change, or a colour (1 automatic, 2..9 the eight colours). */
    void applyChannelMenuResult (int layer, int result);
    void startCardHold (int layer);
    bool handleBackRequest();
    void setPluginWindowsOnTop (bool on) override;
    void keepPluginWindowOnTop (juce::DocumentWindow* window);
    void openInsertEmbedded (int slot);
    /** The insert window of a slot is closed (the dock's load and remove hooks do this before they act). */
    void closeInsertWindow (int slot);
    /** The paging arrows' step: moves `firstVisibleStrip` by `delta`, relayouts and repaints when it changed. */
    void stepChannels (int delta);

    //==============================================================================
    // Layouts.
    void layoutFocusedMobile (juce::Rectangle<int> area);
    void posicionarSetasDeCanal (juce::Rectangle<int> area, int stripWidth);
    void applyDesktopSolmeaLiveRoles (bool desktop);

    //==============================================================================
    // Painting.
    void paintClassic (juce::Graphics&);
    void drawDesktopChannelChrome (juce::Graphics&, int layer, bool occupied);
    void drawStripModule (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);
    void drawMasterModule (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);

    //==============================================================================
    // What the host reads while the console is docked; its hooks (`onOpenChannelEffects`, `onNavigationChanged`,
    // `onOpenLibraries`) come with the base and are set by the host after construction.
    juce::UndoManager* editUndoManager() override { return editHistory != nullptr ? &editHistory->undoManager : nullptr; }
    bool usesFocusedLayout() const override { return focusedLayoutActive; }
    bool masterPageActive() const override { return masterPageShown; }

    VedizurProcessor& engine;
    MasterProcessor* const master;

    // Channel paging.
    int stripsPerPage = 8;
    int firstVisibleStrip = 0;
    juce::TextButton prevChannelsButton, nextChannelsButton;
    juce::Rectangle<int> consoleBounds;
    bool desktopRolesApplied = false, focusedLayoutActive = false, desktopGridActive = false;

    std::array<Strip, 14> strips;
    std::array<juce::TextButton, 14> channelCards;
    juce::TextButton masterCard { "Master" };

    // Header.
    juce::Label brandLabel, statusLabel;
    juce::Colour statusColour { 0xff6fcf6fu };
    juce::TextButton focusButton;
    bool focusedMode = false;
    bool masterPageShown = false;
    // The focused-layout and master-page pair the host was last told of (-1: never), so its rail follows each change once.
    int navigationToldToHost = -1;

    // Master section.
    juce::Label masterTitleLabel;
    juce::Slider masterFader;
    std::unique_ptr<LevelMeter> masterMeter;
    std::unique_ptr<LimiterReductionMeter> limiterMeter;
    juce::TextButton panicButton { "PANIC" };
    TransposeKnobLookAndFeel transposeKnobLookAndFeel;
    juce::Slider globalTransposeKnob;
    juce::Label globalTransposeLabel;
    juce::ToggleButton sustainToggle, pedalInvertToggle;
    juce::TextButton masterAutoEqButton, masterPunchButton;
    juce::Label masterFxTitleLabel;
    std::array<juce::ComboBox, 2> masterFxBoxes;
    std::array<juce::TextButton, 2> masterFxOpenButtons, masterFxRouteButtons;
    std::array<juce::Label, 3> masterFxLabels;
    juce::ComboBox reverbMachineBox;
    juce::TextButton reverbEditButton { "Editar" };
    juce::Slider reverbReturnSlider;
    juce::Label reverbReturnLabel;
    juce::TextButton channelEffectsButton { "Efeitos" };
    juce::Rectangle<int> masterBounds, masterFxBounds, masterFaderBounds, masterUtilityBounds, masterArtBounds,
                         masterRuleBounds, masterTabBounds;
    juce::String masterArtPluginName;

    std::unique_ptr<juce::SliderParameterAttachment> globalTransposeAttachment, reverbReturnAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> sustainAttachment, pedalInvertAttachment;

    // Plug-in lists and windows.
    juce::Array<juce::PluginDescription> effectPlugins, instrumentPlugins;
    std::array<std::unique_ptr<InsertPluginWindow>, 14> instrumentWindows;
    std::array<std::unique_ptr<InsertPluginWindow>, 58> insertWindows;
    bool pluginWindowsOnTop = false;

    std::unique_ptr<ParameterEditHistory> editHistory;

    // Guards.
    bool refreshing = false;
    bool updatingMaster = false;
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>> (true);

    // Selection and interaction.
    int selectedStrip = -1;
    int holdStrip = -1;
    bool holdFired = false;
    int holdToken = 0;
    juce::Point<int> holdStart;
    int populatedEntryCount = -1;
    uint32_t hiddenProgramLayers = 0;

    /** The engine's occupied test shared by layouts and painting: a label, a hosted instrument, or the lead layer
        of a running Nord program. */
    bool isLayerOccupied (int layer) const;
    /** True when the layer has its own editor (plug-in, organ, SoundFont, Nord or program member; pads otherwise). */
    bool layerHasOwnEditor (int layer) const;
    /** A layer hidden by a running Nord program maps to its lead layer. */
    int mapHiddenProgramLayer (int layer) const;

    //==============================================================================
    // The instrument picker's side (its full behaviour comes with the picker).
    void loadTimbrePickerPreferences();
    /** Refills `effectPlugins` and `instrumentPlugins` from the known list and what the engine holds or loads. */
    void rebuildPluginCaches();
    /** The same after the known list changed, keeping what every combo shows. */
    void refreshPluginCatalogPreservingSelection();
    void populateCombos();
    void ensureTimbreCatalogLoaded();
    void openPickerFor (int layer);
    void closePicker();
    void closeZoneEditor();
    /** Opens the Nord Stage editor overlay for a layer 0..13: shown (front, focused) or built hidden so that mapped
        panel controls have a target. A second request for the same layer reuses the overlay. */
    void openNordStageEditor (int layer, bool show);
    /** Detaches the overlay from the engine at once and deletes it on a later turn of the message loop. */
    void closeNordStageEditor();
    /** The main window's Nord entry: opens the editor on the Nord layer, loading a first Nord sound into an empty
        engine. */
    void openInteractiveNordStage4();
    /** The open Nord Stage editor overlay, or null. */
    belvarion::nord::NordStageEditorOverlay<VedizurProcessor>* getNordStageEditorOverlay() const;
    /** Called after the Nord Stage editor was shown or closed. */
    std::function<void()> onNordEditorChanged;
    void closeSolmeaOrganEditor();
    void openZoneEditor (int layer);
    void openLayerPlugin (int layer);
    void confirmRemoveLayerInstrument (int layer);
    void removeLayerInstrument (int layer);
    juce::String categoryTitleFor (const juce::String& label) const;
    juce::Colour categoryColourFor (int layer) const;
    /** Applies the instrument box's choice of a strip. */
    void applyInstrumentChoice (int layer);

    // Catalogue, choice and picker (VedizurEditorCatalogue.cpp, VedizurEditorPicker.cpp).
    static juce::String categoryFor (const juce::String& name);
    static juce::String categoryDisplayTitle (const juce::String& key);
    /** The combo id of what a layer holds now (a timbre, an organ, a SoundFont, a Nord file or bundle sound, a
        hosted instrument), 1 for an empty layer, 0 when the catalogue has no entry for it. */
    int comboIdForLayerContent (int layer) const;
    void saveTimbrePickerPreferences();
    void rememberRecentTimbre (const juce::String& key);
    void setTimbreFavorite (const juce::String& key, bool isFavorite);
    void stopPickerPreview();

    // Nord imports (VedizurEditorNordImport.cpp). Each step after a dialog checks that the console still exists.
    /** Asks for a Nord file to bring into a layer 0..13 (any other layer does nothing). */
    void importNordIntoLayer (int layer);
    /** The resolved file of an import (an empty or missing file: the dialog was cancelled). */
    void importResolvedNordFile (int layer, const juce::File& chosen, const juce::File& nordFolder);
    /** A Stage 4 OS update file: reads its synth waves on a thread of its own, publishes them and keeps a copy in
        the Nord folder; the layer is not loaded. */
    void importNordOsUpdate (const juce::File& file, const juce::File& nordFolder);
    void askBundleBankThenImport (int layer, const juce::File& file);
    /** The bank menu's result for a bundle whose programs all lie in `bundleBank` (0 dismissed, r ≥ 1 bank r − 1). */
    void applyBundleBankChoice (int layer, const juce::File& file, int bundleBank, int result);
    void confirmReplaceOrAddThenImport (int layer, const juce::File& file);
    void finishNordImport (int layer, const juce::File& file);
    /** The chooser of the last Nord import; a new import replaces it. */
    std::unique_ptr<juce::FileChooser> nordImportChooser;
    /** Shows the file dialog of a Nord import and calls back with the chosen file and its URL (an empty file when
        cancelled); replaceable (tests answer it: there is no dialog without a display). */
    std::function<void (std::function<void (const juce::File&, const juce::URL&)>)> askNordFile;
    /** Shows the bundle's bank menu and calls back with its result; replaceable (tests answer it). */
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> askBundleBank;
    /** Shows the backup question and calls back with true for "Substituir"; replaceable (tests answer it). */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> askBackupQuestion;
    /** Shows an import's closing message (`warning` picks the icon); replaceable (tests read it). */
    std::function<void (bool warning, const juce::String& title, const juce::String& message)> showNordImportMessage;

    // Downloadable entries and picker downloads (VedizurEditorDownloads.cpp).
    /** Drops the remote entries of `pickerItems` and appends them afresh (the picker's opening). */
    void refreshDownloadablePickerItems();
    /** Appends the offered catalogue timbres and packs to `pickerItems` (the end of every catalogue build). */
    void appendDownloadablePacksToPicker();
    /** Shows every running download's state, then the last failure, on the open picker. */
    void applyPickerDownloadState();
    /** The picker's download action: asks first for a large download, then starts its installer. */
    void startPickerDownload (const juce::String& downloadId);
    void startTimbreInstall (const BelvarionTimbreCatalog::Instrument& timbre);
    void startPackInstall (const BelvarionServices::LibraryPack& pack);
    void setPickerDownloadStarted (const juce::String& downloadId, const juce::String& text);
    void updatePickerDownloadProgress (const juce::String& downloadId, float progress, juce::String text);
    void completePickerDownload (const juce::String& downloadId, const juce::Result& result);
    void refreshPickerAfterInstall();
    bool isInstalledLocallyMemoized (const BelvarionTimbreCatalog::Instrument& timbre);
    void ensureInstalledStems();
    /** A fetched catalogue reaches the console (message thread). */
    void applyFetchedCatalogue (const BelvarionTimbreCatalog::Catalog& catalog);
    /** The combo id the picker's strip shows, 0 without a picker layer. */
    int pickerComboId() const;

    struct PickerDownloadState
    {
        float progress = 0.0f;
        juce::String statusText;
    };

    /** Shows the large-download question and calls back with true for "Baixar agora"; replaceable (tests answer it). */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> askDownloadQuestion;
    /** The catalogue fetch; empty for the product's own, which runs only once the application's places exist. */
    std::function<BelvarionTimbreCatalog::Catalog (BelvarionTimbreCatalog::RemoteFetch*)> catalogueFetcher;
    bool timbreCatalogFetchRunning = false;
    /** Download ids of the remote entries in numbering order, and the packs offered. */
    juce::StringArray downloadableKeys;
    std::vector<BelvarionServices::LibraryPack> downloadablePacks;
    /** The audio file stems of the shared imported-timbres folder, and whether they are current. */
    juce::StringArray installedStems;
    bool installedStemsScanned = false;
    BelvarionTimbrePickerInteraction::DownloadStateRegistry downloadRegistry;
    std::map<std::string, PickerDownloadState> pickerDownloads;
    std::map<std::string, std::unique_ptr<BelvarionTimbreCatalog::Installer>> timbreInstallers;
    std::map<std::string, std::unique_ptr<BelvarionServices::LibraryInstaller>> packInstallers;
    juce::String lastFailedDownloadId, lastFailedDownloadText;

    // Removing (VedizurEditorRemoval.cpp).
    void finishRemoveConfirmation (int layer, bool confirmed);
    juce::String layerInstrumentNameForRemoval (int layer) const;
    bool layerHoldsSomethingToRemove (int layer) const;
    /** Shows the remove question and calls back with true for "Remover"; replaceable (tests answer it). */
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> askRemoveQuestion;
    int pendingRemoveLayer = -1;
    juce::String pendingRemoveName;

    // SoundFonts (VedizurEditorSoundFonts.cpp).
    void importSoundFontIntoLayer (int layer);
    /** The resolved file of an import (an empty or missing file: the dialog was cancelled). The file is compared
        with those of its name and copied into the folder on the engine's library pool; the answer and the load follow
        on the message thread (`finishSoundFontImport`). */
    void importResolvedSoundFont (int layer, const juce::File& chosen, const juce::File& soundFontsFolder);
    /** The end of an import: `target` is the file to load (`copied` false when the copy could not be made), `keptAs`
        the other name it was kept under, if any; `load` false when the layer took another sound meanwhile. */
    void finishSoundFontImport (int layer, const juce::File& chosen, const juce::File& target, const juce::String& keptAs,
                                bool copied, bool load);
    void showSoundFontPresetMenu (int layer);
    /** The layer's preset menu: its presets, the current one ticked; while its SoundFont is built again at a new
        rate, a line that says it is loading; empty for a layer without a SoundFont. */
    juce::PopupMenu soundFontPresetMenu (int layer) const;
    /** The name a channel's tab gives it (the focused view's row of tabs): what plays, "Adicionar" for an empty
        channel, and the word of the loads while its sound is on its way and nothing plays meanwhile. */
    juce::String channelTabCaption (int layer) const;
    /** Tells the player how an import ended where it did not simply load (a copy that failed, a file kept under
        another name): through `showSoundFontImportMessage` when set (tests), else in a message box. */
    void showSoundFontImportNotice (bool warning, const juce::String& title, const juce::String& message);
    std::function<void (bool warning, const juce::String& title, const juce::String& message)> showSoundFontImportMessage;
    /** The preset menu's result (0 dismissed, r ≥ 1 preset r − 1). */
    void applySoundFontPresetChoice (int layer, int result);
    std::unique_ptr<juce::FileChooser> soundFontChooser;

    /** The open picker (`picker` is the same object as a plain component), its layer and when it opened. */
    std::unique_ptr<TimbrePicker> timbrePicker;
    int pickerLayer = -1;
    uint32_t pickerOpenedAtMs = 0;
    /** The catalogue (the picker's entries in display order) and the SoundFont files behind ids 450000 + i. */
    juce::Array<TimbrePicker::Item> pickerItems;
    juce::Array<juce::File> soundFontFiles;
    /** One Nord file or bundle entry behind id 460000 + i (`entryPath` empty for a file of its own). */
    struct NordPickerEntry { juce::File file; juce::String entryPath; };
    juce::Array<NordPickerEntry> nordPickerEntries;
    /** Favourite and recent picker keys and the file they live in. */
    juce::StringArray favoriteVedizur, recentVedizur;
    juce::File pickerPreferencesFile;
    /** False while the file is damaged and no copy of it could be kept: saving then leaves it alone. */
    bool pickerPreferencesWritable = true;
    /** The notice about a damaged file this console found and copied aside (empty title: none); the main
        component shows it and clears it. */
    juce::String pickerPreferencesNoticeTitle, pickerPreferencesNoticeMessage;

    /** The picker's overlays; null while closed. */
    juce::Component* picker = nullptr;
    juce::Component* zoneEditor = nullptr;
    juce::Component* nordStageEditor = nullptr;
    /** Owns the Nord Stage editor overlay (`nordStageEditor` views it) and its layer, −1 when closed. */
    std::unique_ptr<juce::Component> nordEditor;
    int nordEditorLayer = -1;
    /** The main window's Nord entry into an empty engine: the first candidate is loaded into the first layer on the
        library pool, the next one when it fails, and the editor opens once one has landed (on the selected strip
        when none does). Only the entry's latest request (`nordEntryRequests`) opens it. */
    void loadFirstNordSoundThenOpen (juce::Array<juce::File> candidates, int request);
    int nordEntryRequests = 0;
    /** The Nord entry's request `request`: opens the editor, first loading a sound into an empty engine; while a
        layer loads (a restore's saved sound on its way) it waits instead, remembered in `nordEntryWaiting`. */
    void enterNordStage (int request);
    /** Called as the engine changes: the waiting entry goes on once no layer loads any more. */
    void resumeNordEntryOnceLoaded();
    int nordEntryWaiting = 0;
    /** The engine's Nord panel hooks: host parameter moves and mapped MIDI actions reach the overlay's canvas. */
    void installNordPanelHooks();
    /** The console's teardown: the overlay is detached and deleted at once, while the engine still exists. */
    void destroyNordStageEditorNow();
    /** The overlay the panel hooks act on: the open one, else one opened hidden on the session's or first Nord
        layer; null when no layer plays Nord content. */
    belvarion::nord::NordStageEditorOverlay<VedizurProcessor>* findNordOverlayForPanelHooks();
    juce::Component* organEditor = nullptr;
    /** The key zone page (`zoneEditor` views it) and its layer, −1 when closed. */
    std::unique_ptr<ZoneEditorPanel> zoneEditorOwner;
    int zoneEditorLayer = -1;
    /** The refresh closes the zone page once its layer holds nothing. */
    void closeZoneEditorIfLayerLeft();
    bool suppressComboChanges = false;
    /** The layer the picker was last asked for, −1 before any. */
    int pickerRequestedFor = -1;
    bool legacyPianoFilter = false;
    /** The Nord piano and program files whose headers the catalogue has had read (by path, size and modification
        time). */
    juce::StringArray nordHeadersAsked;
    /** What the program files read so far told the catalogue, by the same key. */
    std::map<juce::String, belvarion::picker::NordProgramFacts> nordProgramFacts;
    /** Reads those piano headers and program files the catalogue had to list by their files' names (none read yet)
        on the library pool, then builds the catalogue again. */
    void readNordHeadersThenRebuild (const juce::Array<juce::File>& pianos, const juce::Array<juce::File>& programs);
    /** Starts one background fetch of the timbre catalogue with `fetcher` (on its own thread). The thread holds
        only the fetch's shared state and the console's `aliveToken`: a fetch that outlives the console finds the
        token false and touches nothing. The catalogue arrives in `timbreCatalog` on the message thread. */
    void startCatalogueFetch (std::function<BelvarionTimbreCatalog::Catalog (BelvarionTimbreCatalog::RemoteFetch*)> fetcher);
    /** The fetch in flight (or the last one); its owner waits for it at teardown. */
    std::shared_ptr<BelvarionTimbreCatalog::RemoteFetch> catalogueFetch;
    BelvarionTimbreCatalog::Catalog timbreCatalog;
    /** The MIDI inputs as the strips list them: the system's list unless a test puts its own. */
    std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputDevices = [] { return juce::MidiInput::getAvailableDevices(); };

    //==============================================================================
    // The organ editor over one organ layer (VedizurEditorOrganEditor.cpp).
    /** Opens it for a layer that plays the built-in organ; the same layer's editor only comes to the front. */
    void openSolmeaOrganEditor (int layer);
    /** The refresh closes the editor once its layer no longer plays the organ. */
    void closeSolmeaOrganEditorIfLayerLeft();
    VedizurSolmeaOrganOverlay* getSolmeaOrganOverlay() const;
    /** The open editor (`organEditor` views it like the other overlays); deleted on a later message-loop turn. */
    std::unique_ptr<juce::Component> organEditorOwner;
    /** Its layer, −1 when closed. */
    int organEditorLayer = -1;

private:
    void buildHeader();
    void buildStrip (int layer);
    void buildMaster();
    void buildMasterEffects();
    void updateStrip (int layer, const VisibleMixerChannels& visible, const juce::Array<juce::MidiDeviceInfo>& devices,
                      bool& layoutChanged);
    void updateStatusLine();
    void layoutStrip (int layer, juce::Rectangle<int>& area, int slotWidth, bool desktop);
    void layoutMaster (juce::Rectangle<int> slot, bool desktop);
    void hideStrip (Strip&);
    void hideMasterPage();
    void onMasterFxChosen (int slot);
    void onMasterRouteClicked (int slot);
    void onMidiInputChosen (int layer);
    void onZoneChosen (int layer);
    void onMasterFaderMoved();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VedizurEditor)
};
