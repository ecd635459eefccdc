#pragma once

#include "app/BootRecovery.h"
#include "app/LoadProgressSource.h"
#include "app/MainLayout.h"
#include "app/MainPaintPlan.h"
#include "app/SafetyDockPlacement.h"
#include "app/StageNotices.h"
#include "app/StageServices.h"
#include "app/TabStopRing.h"
#include "audio/host/AudioDeviceHost.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "audio/host/ChainHost.h"
#include "audio/host/DeviceOutputPath.h"
#include "audio/host/GraphPlayer.h"
#include "audio/host/HousekeepingTexts.h"
#include "midi/BelvarionMidiLearnTarget.h"
#include "midi/DeferredOwnerTeardownGate.h"
#include "midi/LaunchkeyControl.h"
#include "midi/MidiSide.h"
#include "app/MainNavigation.h"
#include "scenes/LiveScenePanel.h"
#include "scenes/LiveScenes.h"
#include "scenes/PerformanceDock.h"
#include "scenes/SceneStrip.h"
#include "scenes/SceneTargetAdapters.h"
#include "scenes/ScenesPage.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/StageSafetyDock.h"
#include "scenes/FloatingSafetyDock.h"
#include "ui/console/fx/ChannelFxDock.h"
#include "ui/toast/FloatingStageNotice.h"
#include "ui/toast/StageToast.h"
#include "ui/audio/AudioMidiButton.h"
#include "ui/audio/AudioPageHost.h"
#include "ui/look/DeviceInfoBar.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/OledDisplay.h"
#include "model/PianoVisualState.h"
#include "ui/mapping/MidiMappingPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <set>

class AboutPanel;
class VedizurEditor;
class LibraryCatalogPanel;
class PluginWindow;
class MoreSheet;
class MasterProcessor;
class PluginListHolder;
class OmbrastProcessor;
class PadProcessor;
class PadSynthProcessor;
struct SettingsFileCheck;
class MidiLearnPanel;
class MidiLearnConsoleOverlay;
class PadPanel;
class PadEditorPanel;
namespace BelvarionMidiMapping { class MidiLearnSession; }
namespace solmeastudio { class Window; }

/** The main window's content and the orchestrator of the running application: it owns the audio device, the
    plug-in catalogue, the processor graph with its fixed nodes and four chain slots, the MIDI road and the saved
    chain. It is built and destroyed on the message thread; its teardown runs in two phases: `beginOwnerTeardown`
    stops new deferred work, the application polls `ownerTeardownIsReady`, then deletes the window and with it
    this component, whose destructor flushes the MIDI maps, saves the chain and detaches the audio side in a fixed
    order.

    Threads: the device calls the audio callbacks on its audio thread; MIDI input threads call
    `handleIncomingMidiMessage`; any thread may report a parameter change; everything else is message thread. */
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public LoadProgressSource,
                      public juce::ChangeListener,
                      public juce::MidiInputCallback,
                      public juce::AudioIODeviceCallback,
                      public juce::AudioProcessorListener,
                      public BelvarionMidiLearnTarget::Host,
                      private juce::Timer,
                      private juce::ComponentListener,
                      private belvarion::audiohost::AudioDeviceHost::Owner,
                      private belvarion::audiohost::ChainHost::Owner,
                      private belvarion::audiopage::AudioPageHost,
                      private belvarion::audiohost::PadBridgeHost,
                      private BelvarionMidiMapping::MidiSideHost,
                      private belvarion::scenes::SceneHost
{
public:
    MainComponent (bool safeMode, BelvarionMidiMapping::DeferredOwnerTeardownGate* teardownGate);
    ~MainComponent() override;

    void childrenChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Layout (message thread).

    /** The layout state of the last pass: the form, the header and display-row sizes and every area painting
        and pointer handling read. */
    const belvarion::mainlayout::MainLayout& getLayout() const noexcept { return layout; }

    /** The child a layout control stands for; null for the ones this window does not hold (yet). */
    juce::Component* componentFor (belvarion::mainlayout::Control);

    /** Places the stage-safety dock over the current children: at the slot the layout reserved, a picker's
        header or the top centre over full pages, or, when that would cover a control, the nearest free spot. */
    void layoutSafetyDock();
    /** Where the last placement put the dock, and whether it is shown. */
    belvarion::mainlayout::SafetyDockPlacement getSafetyDockPlacement() const noexcept { return safetyDockPlacement; }
    /** The dock's copy over the program's other windows, while one of them lies over the dock; null before the
        first time. */
    FloatingSafetyDock* getFloatingSafetyDock() const noexcept { return floatingSafetyDock.get(); }
    /** The stage notice in front of the program's other windows, while one of them lies over the window's own; null
        before the first time. */
    FloatingStageNotice* getFloatingStageNotice() const noexcept { return floatingStageNotice.get(); }

    /** The rail's active mark: one item of "TOCAR" at a time, for what fills the workspace (a page over it, else
        Stage while the console's Nord Stage editor covers the desk, else Mesa). Outside the rail Stage's toggle
        shows the Nord editor. Every layout pass runs it; it repaints only what changed. */
    void refreshRailActive();

    /** The brand block's hit area (the About page opens from it). */
    juce::Rectangle<int> brandArea() const noexcept { return layout.brandArea; }

    /** The header's audio readiness: a current device that is open and playing. */
    bool audioReadyForPlaying();

    // LoadProgressSource (message thread)
    bool isStillLoading() override;
    float getLoadingProgress() override;
    juce::String getLoadingDetail() override;

    /** Message thread. Marks the component closing: no new deferred work and no new lease from here on. */
    void beginOwnerTeardown();

    /** Any thread. True when no lease on the component's own counter is held. */
    bool ownerTeardownIsReady() const noexcept { return ownerLeaseCount.heldCount() == 0; }

    /** Message thread. Closes the studio window now, waiting for a recording it still finalises (the last resort
        of a quit that did not wait for the teardown). */
    void completeStudioRecordingNow();

    /** Message thread. The writes of a close, in their order and within its bound (app/CloseBound.h): the chain (the
        player's last change) while the graph runs, the MIDI maps when they changed, then whatever else the settings
        hold unsaved. Each is made once (the teardown calls this too); it touches no window, so a close whose display
        is gone calls it alone (MainComponentClose.cpp). */
    void writeWhatTheCloseKeeps();

    /** Any thread. A lease on the component for work that may outlive a message-loop turn; refused once
        teardown has begun. Every granted lease must be released exactly once. */
    bool acquireOwnerLease() noexcept;
    void releaseOwnerLease() noexcept { ownerLeaseCount.release(); }

    /** Message thread. Re-centres the MIDI state (held notes, pick-ups, sustain) with a full panic. Also the layer
        engines' panic hook (PadBridgeHost). */
    void resetMidiTransportState (bool reassertHeldSustain) override;

    //==============================================================================
    // Live scenes (message thread; MainComponentScenes.cpp). The bank, its file and the recall machinery live in
    // `getLiveScenes()`; these are the window's entry points to them.

    /** The live layer engine: the first layer engine among the four slots, slot 0 first; null when none. */
    VedizurProcessor* getSolmeaLive() const;
    BelvarionLive::Resultado aplicarCena (int index, int tentativa, bool esperandoMotor);
    BelvarionLive::Resultado aplicarCenaGravada (int index);
    BelvarionLive::Resultado capturarCena (int index);
    void apagarCena (int index);
    void renomearCena (int index, const juce::String& name);
    void atualizarMetadadosDaCena (int index, const BelvarionLive::Cena& details);
    bool salvarCenas();
    /** All notes off on channel 1 of the live engine only; the pads and the effects keep sounding. */
    void soltarNotasPresas();
    void pedirConfirmacaoParaZerarVedizur();
    /** How "Zerar todos os timbres" ended: refused before anything changed, done, or done with the empty setup
        not written (the channels are empty now, but the next start would bring the previous setup back). */
    enum class Zeragem { recusada, feita, feitaSemGravarOSetup };
    /** Empties every channel of the project, keeping the saved scenes. */
    Zeragem zerarVedizurDoProjeto();
    /** The reset the confirmation starts: runs it and tells its outcome on the live scene panel and, when open, the
        scenes page. */
    void zerarVedizurEAvisar();
    /** The live scene panel's notice for an outcome of the reset. */
    static juce::String avisoDaZeragem (Zeragem outcome);
    /** The save control's action: the current scene, the chain, both maps, the scenes, the audio state, the settings. */
    void salvarTudo();
    bool saveFailed() const noexcept { return falhaNaGravacao; }
    /** Why the settings file (and with it the setup) is not being saved, in the player's words; empty while the
        saves succeed. Shown by the save control until a later save succeeds. */
    const juce::String& setupNotSavedReason() const noexcept { return setupNaoGravado; }

    belvarion::scenes::LiveScenes& getLiveScenes() noexcept { return *liveScenes; }
    LiveScenePanel& getLiveScenePanel() noexcept { return *liveScenePanel; }
    StageSafetyDock& getStageSafetyDock() noexcept { return *stageSafetyDock; }
    PerformanceDock& getPerformanceDock() noexcept { return *performanceDock; }
    SceneStrip& getSceneStrip() noexcept { return *sceneStrip; }
    ScenesPage* getScenesPage() noexcept { return scenesPage.get(); }
    PerformanceSessionPanel* getPerformanceSessionPanel() noexcept { return performanceSessionPanel.get(); }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }

    //==============================================================================
    // The performance and session panel (message thread; MainComponentPerformance.cpp, MainComponentSession.cpp).
    // "Sessão" (the rail's and the header's entry) opens it as a page over the workspace; its hooks act through the
    // members below.

    /** Opens the session page over the workspace (or closes it when open): it takes the scenes page's and the pad
        editor's place, ends MIDI learn, and is handed what it shows (which records a scene-history point). */
    void togglePerformancePanel();
    void showPerformancePanel();
    /** Back to the mixer; nothing when the page is closed. */
    void closePerformancePanel();
    bool isPerformancePanelOpen() const noexcept { return performancePanelOpen; }
    juce::TextButton& getPerformanceButton() noexcept { return performanceButton; }

    /** Stores a setlist (made safe first) and saves the scenes file; on a failed save the old one stays and the
        scene panel says "NÃO GRAVOU NO DISCO". */
    bool atualizarSetlist (const BelvarionLive::Setlist& setlist);

    /** One point of the scene history: what undo and redo of scene changes put back. The bank (with each scene's
        page id, so a point names the sound it recorded), the setlist and the scene on air. Pad, sustain, transpose
        and the chain are not scene changes and stay out. */
    struct SceneHistoryEntry
    {
        BelvarionLive::Banco cenas {};
        BelvarionLive::Setlist setlist;
        int cenaAtiva = -1;
        /** At the point before a deletion of the scene on air: what sounded on stage then, which the step back to it
            brings back with the scene (its page held while the point is). */
        std::optional<belvarion::scenes::SomTiradoDoPalco> somTirado;
    };
    /** The points kept; the oldest goes first. */
    static constexpr size_t maxSceneHistory = 40;
    const std::vector<SceneHistoryEntry>& getSceneHistory() const noexcept { return sceneHistory; }
    /** The point the bank stands at (-1 while the history is empty). */
    int getSceneHistoryCursor() const noexcept { return sceneHistoryCursor; }
    /** Records the bank, setlist and scene on air as a new point, unless they equal the point the history stands
        at; a new point drops the points undone before it. */
    void recordSceneHistoryPoint();
    /** After a deletion of the scene on air: the point before it holds what sounded then (recorded as a point of its
        own when the history does not stand at it). */
    void keepDeletedSoundInSceneHistory();
    /** "DESFAZER" and "REFAZER": the bank and setlist of the previous or next point are put back and saved, and the
        point's scene goes on air again when another one is on air now (recalled as a load would). False when there
        is no such point or the save failed (then nothing changes). */
    bool undoSceneChange() { return stepSceneHistory (-1); }
    bool redoSceneChange() { return stepSceneHistory (1); }

    /** "EXPORTAR DEZAV" and "IMPORTAR DEZAV": each asks for a file through the session file chooser, then runs the
        finishing step below with it (an empty file is a cancelled choice). */
    void exportCultSession();
    void importCultSession();
    /** Writes the service session (the scenes, the setlist, the chain and the scenes' engine pages) to the file
        (its name completed to end in ".solmeaset.xml"); true when written. Failures are said in Portuguese. */
    bool finishCultSessionExport (const juce::File& chosen);
    /** Reads and checks the session completely, keeps a copy of the scenes file, the pages it names and the chain
        that it replaces, then replaces them as one journaled transaction and puts the imported chain in the slots;
        true when imported. Nothing is replaced when any check or the copy fails, and a failure later puts back what
        was replaced; failures are said in Portuguese. */
    bool finishCultSessionImport (const juce::File& chosen);
    /** How the session file is chosen: for saving or opening, a suggested file, and what to do with the choice
        (called at most once, maybe later). The system's file chooser unless a test replaces it. */
    using SessionFileChooser = std::function<void (bool forSave, const juce::File& suggested, std::function<void (juce::File)> done)>;
    void setSessionFileChooser (SessionFileChooser chooser) { sessionFileChooser = std::move (chooser); }
    /** Where the last import kept what it replaced (a folder), or none. */
    const juce::File& getLastSessionBackup() const noexcept { return lastSessionBackup; }

    /** Message thread. Frees what can be rebuilt when memory runs short. */
    void handleMemoryWarning();

    /** Message thread. Opens the library page over the whole component; nothing when it is already open. */
    void showLibraries();
    /** Message thread. Restarts the installed-library scan of every layer engine in the chain (after a library
        was installed) and says so in the status line. */
    void rescanInstalledLibraries();
    /** Message thread. Opens the plug-in manager in its window, or brings the open one to the front. */
    void showPluginScanner();
    /** Message thread. The plug-in manager's window and page while it is open, else null. */
    juce::DialogWindow* getPluginScannerWindow() const noexcept { return pluginScannerWindow.get(); }
    PluginListHolder* getPluginScannerPage() const;
    /** Message thread. Where a plug-in is loaded: "Slot n" for the chain slots, then the live layer engine's
        "Canal n", "Master FX n" and "Canal n (efeito m)", joined with ", "; empty when nowhere. */
    juce::String pluginUseText (const juce::PluginDescription& description);

    /** Message thread. The open library page, or null. */
    LibraryCatalogPanel* getLibrariesPage() const noexcept { return librariesPage.get(); }

    //==============================================================================
    // The slot editors (message thread): one editor docked below the header at a time, and at most one floating
    // window per graph node; a node is never docked and floating at once.

    /** Asks for the node's editor to be docked one message-loop turn later (only the latest request of a turn is
        docked); its floating window closes first. Nothing for node 0 or a node already docked. */
    void dockNode (juce::AudioProcessorGraph::NodeID node);
    /** Docks the node's editor now: its own editor, else the generic parameter editor. The layer engine's console
        comes without title and buttons; until a console is linked the layer engine docks nothing. */
    void dockNodeNow (juce::AudioProcessorGraph::NodeID node);
    /** Removes the docked editor (its processor is told first). */
    void undockEditor();
    /** The processor whose editor is on its way to the dock (asked for and not yet docked, or slot 0's from the
        construction until the window first shows it), or null: the layout keeps the room its editor takes. */
    juce::AudioProcessor* editorOnItsWay();
    /** Opens the node's floating window at the cascade position, or brings the open one to the front. */
    void openFloatingWindowForNode (juce::AudioProcessorGraph::NodeID node);
    void closeWindowForNode (juce::AudioProcessorGraph::NodeID node);
    /** Keeps every floating plug-in window (and the console's own) above the main window, or not. */
    void setHostedPluginWindowsOnTop (bool onTop);
    /** Lays the window out again and repaints it. */
    void updateDockLayout();
    /** The slot's editor: its floating window to the front, else docked. */
    void showSlotEditor (int slot) override;

    juce::AudioProcessorEditor* getDockedEditor() const noexcept { return dockedEditor.get(); }
    juce::AudioProcessorGraph::NodeID getDockedNodeId() const noexcept { return dockedNodeId; }
    bool isDockedEditorLayerEngine() const noexcept { return dockedEditorIsLayerEngine; }
    PluginWindow* getPluginWindow (juce::AudioProcessorGraph::NodeID node) const;
    int getPluginWindowCount() const noexcept { return (int) pluginWindows.size(); }
    juce::TextButton& getUndockButton() noexcept { return undockButton; }
    juce::TextButton& getCloseEditorButton() noexcept { return closeEditorButton; }
    const juce::Label& getEditorTitle() const noexcept { return editorTitle; }
    juce::Viewport& getEditorViewport() noexcept { return editorViewport; }
    juce::Component& getEditorHolder() noexcept { return editorHolder; }
    /** Whether the header's undo and redo buttons are enabled. */
    std::pair<bool, bool> getUndoButtonState() const noexcept { return { undoButton.isEnabled(), redoButton.isEnabled() }; }

    //==============================================================================
    // Pages and overlays (message thread). Overlays that close themselves post their deletion, so none is
    // destroyed inside its own event handler.

    /** Opens the "Áudio e MIDI" page over the whole window, or closes it when open; nothing while the library
        page is open. */
    void showAudioSettings();
    /** How the audio page is made; the audio host installs it. Without one the page cannot open. */
    void setAudioSettingsPageFactory (std::function<std::unique_ptr<juce::Component>()> factory)
    {
        audioSettingsPageFactory = std::move (factory);
    }
    juce::Component* getAudioSettingsPage() const noexcept { return audioSettingsPage.get(); }

    /** Opens the About card over the content area (shrunk to fit), or closes it; nothing while the library page
        is open. */
    void showAbout();
    AboutPanel* getAboutPanel() const noexcept { return aboutPanel.get(); }

    /** The channel-effects sheet for a channel: the live engine's selected channel follows (−1 for a negative
        value, at most 13); the sheet itself comes with the mixer console. */
    void showChannelEffectsSheet (int channel);
    ChannelFxSheet* getChannelFxSheet() const noexcept { return channelFxSheet.get(); }
    ChannelFxDock& getChannelFxDock() noexcept { return channelFxDock; }

    /** The mixer console when it is the docked editor (slot 0's layer engine), else null. */
    VedizurEditor* getConsole() const noexcept;
    /** The main window's undo and redo buttons: one parameter edit of the console back or forth. */
    void undoConsoleEdit();
    void redoConsoleEdit();
    /** Until the returned token goes, the console's parameter edits form one undo step named `name` (a stage tool's
        channel setup is undone in one press, as it was made). Nothing without a docked console; a console that goes
        meanwhile is not touched. Message thread. */
    std::shared_ptr<void> consoleEditsAsOneStep (const juce::String& name);

    /** Opens a fresh "Mais" sheet (replacing an open one). */
    void showMoreSheet();
    MoreSheet* getMoreSheet() const noexcept { return moreSheet.get(); }

    /** The scenes page and the pad editor exclude each other; opening either ends MIDI learn. */
    void showScenesPage();
    void closeScenesPage();
    bool isScenesPageOpen() const noexcept { return scenesPageOpen; }
    /** Opens the pad synthesizer's editor for a channel; without the editor or the synthesizer it only turns the
        Pad button off. Also the layer engines' and the chain's hook. */
    void showPadEditor (int channel, const juce::String& channelName) override;
    void closePadEditor();
    bool isPadEditorOpen() const noexcept { return padEditorOpen; }
    /** Toggles the continuous pad's panel. Also the layer engines' hook. */
    void showPadWindow() override;
    /** The pad panel closed: the Pad button follows the pad editor. */
    void closePadPanel();
    /** The continuous pad's floating panel and the pad editor page (built once, hidden; null in a component
        without the pad processors). */
    PadPanel* getPadPanel() const noexcept { return padPanel.get(); }
    PadEditorPanel* getPadEditorPanel() const noexcept { return padEditorPanel.get(); }
    PadProcessor* getContinuousPad() const noexcept { return pad; }
    /** The note names of the keys mapped to the continuous pad's tones and stop (read under the map lock). */
    belvarion::mainnav::PadKeyLabels currentPadKeyLabels();

    /** Back to the instruments workspace: slot 0's editor raised or docked unless an editor is docked. */
    void showDesktopWorkspace();
    /** The instrument picker on a category for the selected channel (none selected reads as channel 1). */
    void openSidebarTimbreCategory (int category);
    /** The note monitor's (and Stage's) way to the instrument: the pad editor and the scenes page close, slot 0's
        editor is raised or docked. */
    void openInstrumentWorkspace();
    /** The bottom dock shows the channel effects (and the setting remembers it). */
    void showChannelEffectsInDock();
    /** The header's "Notas": swaps the bottom dock between the played notes and the channel effects. */
    void toggleNotesDock();
    bool bottomDockShowsPlayedNotes() const noexcept { return bottomDockShowsNotes; }

    /** The short notice at the top of the working area (2.6 s). */
    void showStageNotice (const juce::String& text) override;
    const StageToast& getStageToast() const noexcept { return stageToast; }
    /** Message thread (MainComponentNotices.cpp). Tells the failed loads into channels that no notice has told
        yet, naming each channel and the reason; while the window is not on screen they wait. */
    void tellLoadFailures();
    /** Message thread. Lets the live engine's latched sustain ("gsus") go, as PANIC and "Soltar notas" do; true
        when it was on. */
    bool releaseLatchedSustain();
    /** The stage notice now when the window shows, else as soon as it does (the housekeeping tick looks). */
    void showStageNoticeWhenSeen (const juce::String& text);

    //==============================================================================
    // What the performance panel and the channel-effects dock ask of the live layer engine (message thread).
    // Each does nothing, or answers neutrally, without a live engine; indices out of range are ignored.

    /** Global sustain on or off, then a debounced save. */
    void performanceSetSustain (bool on);
    /** Global transposition (the engine's parameter keeps its own range) and the continuous pad's, clamped to
        -12..12; then a debounced save. */
    void performanceSetTranspose (int semitones);
    /** The continuous pad's gain (at most 1.5, 0 for a negative level) and its volume parameter; then a debounced
        save, also without a pad. */
    void performanceSetPadVolume (float level);
    /** Selects a channel (−1 none, at most 13) and returns to the instruments workspace. */
    void performanceSelectChannel (int channel);
    /** The panel's panic: the continuous pad stops and the MIDI state is re-centred; the pad synthesizer keeps
        playing. */
    void performancePanic();

    /** What a channel's effect slot shows. */
    struct EffectSlotView
    {
        juce::String name;
        bool bypassed = false;
        bool loading = false;
    };
    int channelFxSelectedChannel();
    juce::String channelFxChannelName (int channel);
    EffectSlotView channelFxEffect (int channel, int slot);
    /** Flips the slot's bypass; the engine tells its listeners when it really changed. */
    void channelFxToggleBypass (int channel, int slot);
    /** The MIDI-learn action that toggles a channel's effect slot. */
    struct EffectLearnAction
    {
        int kind = 0;
        int argument = -1;
        juce::String label;
    };
    EffectLearnAction channelFxLearnAction (int channel, int slot);

    //==============================================================================
    // Header buttons (message thread).
    void liveButtonClicked();
    /** "Cenas": opens the scenes page; in the compact layout a press on its own page closes it again. */
    void scenesButtonClicked();
    /** The audio input switch: authorise or withdraw the interface's inputs; the switch falls back off when no
        input can be opened. The graph is rewired and the chain saved either way. */
    void audioInputToggleClicked();
    juce::ToggleButton& getAudioInputToggle() noexcept { return audioInputToggle; }
    juce::TextButton& getLiveButton() noexcept { return liveButton; }
    juce::TextButton& getPadButton() noexcept { return padButton; }
    juce::TextButton& getMoreButton() noexcept { return moreButton; }
    juce::TextButton& getNotesButton() noexcept { return notesButton; }
    belvarion::audiopage::AudioMidiButton& getAudioMidiButton() noexcept { return audioMidiButton; }
    juce::TextButton& getLibrariesButton() noexcept { return librariesButton; }
    juce::TextButton& getOmbrastButton() noexcept { return ombrastButton; }
    bool isOmbrastEnabled() const noexcept { return ombrastEnabled; }
    bool isAudioInputAuthorised() const noexcept { return outputPath.audioInputAuthorised.load(); }

    //==============================================================================
    // MIDI learn over the console (message thread; MainComponentLearn.cpp).

    /** Opens learn: the learn panel and the console overlay show, the mapping button reads "Concluir". Nothing
        while learn is on or the library page is open. */
    void startMidiLearn();
    /** Ends learn; with `commit` the map pair, the chain and the settings are saved (a failed save warns). */
    void finishMidiLearn (bool commit);
    void toggleMidiLearn();
    /** The mapping page pauses (false) or resumes (true) learn. */
    void setMidiLearningFromPage (bool learning);
    bool isMidiLearnActive() const noexcept { return midiLearnActive; }
    /** Learn off, pending input and targets dropped under the MIDI callback lock; then learn := `learning`. */
    void resetMidiLearnTargetUnderCallbackBarrier (bool learning);
    /** Arms a processor parameter (outlined on the overlay when a component is given); false for an unknown
        processor, a missing parameter or learn off. */
    bool armMidiLearnParameter (juce::AudioProcessor* processor, int parameterIndex, juce::Component* outlined,
                                const juce::String& displayName);
    /** Arms an application action (kind > 0), outlining the component or the area (overlay coordinates). */
    bool armMidiLearnAction (int kind, int arg, const juce::String& displayName, juce::Component* outlined,
                             juce::Rectangle<int> area);
    /** The learn-target picker: what the click under the overlay arms. */
    void pickMidiLearnTarget (juce::Component* clicked, juce::Point<int> screenPosition);
    /** The 30 ms timer's step while learn is on: touched parameters become the pending target. */
    void consumeMidiLearnParameterMailbox();
    MidiLearnPanel* getMidiLearnPanel() const noexcept;
    MidiLearnConsoleOverlay* getMidiLearnOverlay() const noexcept;
    BelvarionMidiMapping::MidiLearnSession* getMidiLearnSession() const noexcept;

    // BelvarionMidiLearnTarget::Host
    bool isMidiLearnModeActive() const override;
    void setMidiLearnModeActive (bool active) override;
    bool armMidiLearnParameterTarget (juce::AudioProcessor& processor, int parameterIndex,
                                      const juce::String& displayName) override;
    bool armMidiLearnActionTarget (int kind, int arg, const juce::String& displayName) override;
    juce::uint32 getMidiLearnMappedSerial() const override;
    juce::String getMidiLearnMappedText() const override;

    /** Reads the MIDI inputs again and applies them (MainComponentLearnDevices.cpp): every input that should play
        is opened and logged, inputs that went away are closed, a control surface's DAW port stays out while the
        surface is driven, stored mappings follow a device seen under a new identifier, a known brand gets its
        ready mappings and the layers' device bindings follow a replug. */
    void refreshMidiInputs();
    /** The re-key of the stored mappings as one pair transaction; a busy pair is tried again shortly. */
    void reindexMidiMappingsAfterRefresh (const juce::Array<juce::MidiDeviceInfo>& devices);
    void applyAutomaticControllerProfile (const juce::MidiDeviceInfo& device);
    /** The connected input's name for a "midi:" source id; empty when none. */
    juce::String nomeDoAparelho (const juce::String& sourceId);
    juce::String resolverSourceId (const juce::String& sourceId, const juce::String& sourceName);
    /** The identifiers of the inputs this program opened at the last refresh. */
    const juce::StringArray& getEnabledMidiInputIds() const noexcept { return enabledMidiInputIds; }

    /** The Launchkey control surface (MainComponentLearnLaunchkey.cpp): set up again (the old one disconnects)
        while the setting is on; names and lights follow the live mix. */
    void setupLaunchkey();
    void refreshLaunchkeyNames();
    /** The control-surface setting (the audio page's switch): stored, the surface released or set up, the inputs
        refreshed. */
    void switchLaunchkeyMapping (bool enabled) { setLaunchkeyMappingEnabled (enabled); }
    /** The housekeeping tick's step: a missing surface is set up again at most every 5 s; names and lights. */
    void serviceLaunchkey (juce::uint32 now);
    BelvarionMidiMapping::LaunchkeyControl* getLaunchkey() const noexcept { return launchkey.get(); }
    /** -1 not tried or off, 0 port missing (logged once), 1 open. */
    int getLaunchkeySetupState() const noexcept { return launchkeySetupState; }
    bool isPadSharpMode() const noexcept { return padSharpMode; }
    /** The MIDI inputs the system offers, enumerated again at most every 4 s. */
    const juce::Array<juce::MidiDeviceInfo>& midiInputsCached (juce::uint32 now);
    /** Where MIDI inputs are enumerated and asked whether they are enabled (the system's list and the device
        manager unless a test replaces them). */
    void setMidiInputSeam (std::function<juce::Array<juce::MidiDeviceInfo>()> enumerator,
                           std::function<bool (const juce::String& identifier)> isEnabled);
    /** Whether the device manager listens to the input. */
    bool isMidiInputEnabled (const juce::String& identifier);

    //==============================================================================
    // The MIDI mapping page (message thread; MainComponentMapping*.cpp). It opens inside MIDI mapping mode, over
    // the workspace in place of the console overlay, and closes with it ("Concluir MIDI") or back to the console.

    void openMidiMappingPage();
    /** Back to learn over the console (nothing when the page is not open). */
    void closeMidiMappingPage();
    bool isMidiMappingPageOpen() const noexcept { return mappingPageOpen; }
    MidiMappingPanel* getMidiMappingPage() const noexcept { return midiMappingPage.get(); }
    /** The header button of mapping mode that switches between the console and the page. */
    juce::TextButton& getMappingPageButton() noexcept { return mappingPageButton; }
    /** Every command a control can drive, with its binding, as the page lists it. */
    juce::Array<MidiMappingPanel::Command> buildMidiMappingCommands();
    /** Note-action, controller-target and active controller-action entries. */
    int getMidiMappingCount();
    void armMidiMappingCommand (const MidiMappingPanel::Command& row);
    void saveMidiMappingCommand (const MidiMappingPanel::Command& row);
    void deleteMidiMappingCommand (const MidiMappingPanel::Command& row);
    /** True when the row still describes the processor, parameter and stored mapping for `target`. */
    bool validateCurrentParameterCommand (const MidiMappingPanel::Command& row,
                                          const BelvarionMidiMapping::PersistedCCTarget& target, juce::String& error);
    /** The clear button's click: the first arms a 4000 ms confirmation, the second clears every map. */
    void clearMapsButtonClicked();
    bool isClearMapsConfirmationPending() const noexcept { return clearMapConfirmPending; }
    void beginQuickMidiMapping();
    void detectMidiDevicesFromPage();
    /** Export and import open a file chooser; the chooser's answer lands in the two finishing steps, which tests
        call directly with the file they choose (an empty file is a cancelled choice). */
    void exportMidiMappings();
    void importMidiMappings();
    void finishMidiMappingsExport (const juce::File& chosen, const juce::String& bundle);
    void finishMidiMappingsImport (const juce::File& chosen);
    /** The bundle text export would write now, or empty with the page showing why. */
    juce::String prepareMidiMappingsBundle();

    //==============================================================================
    // The one-second housekeeping tick (message thread).

    /** Runs one tick now, with the clock's current time. The timer calls it once a second. */
    void runHousekeepingTick();
    /** The blocks whose callback overran on the open device, as the "DIAG:" line counts them (0 without a device).
        Message thread. */
    int callbackOverrunsNow() const;
    /** The worst load of a device block since it was last taken (0 without a device). Message thread. */
    belvarion::realtime::BlockLoad takeWorstBlock();
    /** The tick's period in milliseconds unless the self-test's "BELVARION_QA_HOUSEKEEPING_TICK_MS" says otherwise. */
    static constexpr int defaultHousekeepingTickMs = 1000;
    /** The tick's period for the self-test flag and a "BELVARION_QA_HOUSEKEEPING_TICK_MS" value: under the self-test
        its whole milliseconds from 250 up to the default (end-to-end tests that wait for what several ticks do, such
        as the device watch and the promotion), else the default. Pure. */
    static int housekeepingTickMsFrom (bool selfTest, const juce::String& qaMilliseconds);
    /** The millisecond clock the tick reads (the framework's 32-bit counter unless a test replaces it). */
    void setHousekeepingClock (std::function<juce::uint32()> clock) { housekeepingClock = std::move (clock); }
    /** The high-resolution millisecond clock a scene's glide reads (the framework's unless a test replaces it). */
    void setSceneClock (std::function<double()> clock) { sceneClock = std::move (clock); }
    /** Ticks counted so far (negative once the audio setup has been promoted). */
    int getTimerTickCount() const noexcept { return timerTickCount; }
    /** The ticks a running setup lasts before it is promoted, unless "BELVARION_QA_AUDIO_PROMOTE_SECONDS" says
        otherwise. */
    static constexpr int defaultPromoteAfterTicks = 25;
    /** The promotion delay in ticks for a "BELVARION_QA_AUDIO_PROMOTE_SECONDS" value: its whole seconds when at
        least one, else the default. Pure. */
    static int promoteAfterTicksFrom (const juce::String& qaSeconds);
    /** Stops the one-second timer (tests drive the tick themselves). */
    void stopHousekeepingTimer() { stopTimer(); }
    /** Any thread: the set of MIDI devices changed. Posts the refresh of the MIDI inputs; nothing once teardown has
        begun. (The control surface is set up again by the housekeeping tick, at most every five seconds while it is
        missing.) */
    void midiDevicesChanged();

    //==============================================================================
    // Pointer and keys of a live set (message thread).
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    /** The pages' containers hand the keys on by `belvarion::mainnav::WindowFocusTraverser`. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** Starts the continuous pad on its resume key (the active scene's, else its last), or stops it keeping the
        last key. */
    void togglePadContinuous();
    /** Cuts everything at once: the continuous pad, the pad synthesizer (unless kept) and every note on its way,
        with the live engine's full panic. */
    void performGlobalPanic (bool keepPadSynth);
    /** After a safety action: the latched sustain let go, and the notice of what was cut. */
    void tellSafetyAction (belvarion::stagenotice::SafetyAction action);
    bool isHotspotHovered() const noexcept { return hotspotHover; }
    /** Message thread. The one-line status text of the main window. */
    const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    /** Message thread. The brand logo (invalid when the embedded picture could not be read). */
    const juce::Image& getLogoImage() const noexcept { return logoImage; }
    /** The program display's test channel from "BELVARION_QA_OLED_CHANNEL" (0 when unset or not a number). */
    int getQaOledChannel() const noexcept { return qaOledChannel; }
    /** Message thread. The painting caches of the compact logo's shadow and the display-row panel's shadow. */
    const belvarion::mainpaint::ShadowCache& getLogoShadowCache() const noexcept { return logoShadowImage; }
    const belvarion::mainpaint::ShadowCache& getPanelShadowCache() const noexcept { return panelShadowImage; }

    bool isSafeMode() const noexcept { return safeMode; }
    /** Any thread. */
    bool isClosing() const noexcept { return closing.load(); }

    //==============================================================================
    // The audio device (audio thread for the callbacks; message thread for the rest).
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    /** Any thread: logged at once, shown on the message thread. */
    void audioDeviceError (const juce::String& errorMessage) override;

    /** Message thread. The open device's rate (44,100 without one) and buffer size (512 without one). */
    double getCurrentSampleRate();
    int getCurrentBlockSize();

    /** Message thread. Opens or closes the device's input channels; true when the change took effect. */
    bool setAudioInputChannelsEnabled (bool enable);
    bool reconcileAudioInputPolicy();
    /** Message thread. The master-bus saturation on, or bypassed. */
    void setOmbrastEnabled (bool enabled);

    /** Message thread. A chain save about 2 s later, postponed while notes or audible sound are recent. */
    void agendarGravacaoDoSetup() override;
    /** Message thread. */
    bool saveChainStateNow() { return chain.saveChainState(); }

    //==============================================================================
    // MIDI (MIDI input threads).
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Any thread: parameter changes of the master, the pads and the slot engines.
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override;
    /** Any thread: a gesture on a parameter began (a control, a stage tool); a scene's glide leaves its value alone. */
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // What the pages (and the tests) reach. Message thread.
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    const belvarion::audiohost::GraphPlayer& getGraphPlayer() const noexcept { return player; }
    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    belvarion::audiohost::ChainHost& getChain() noexcept { return chain; }
    belvarion::audiohost::AudioDeviceHost& getAudioDeviceHost() noexcept { return audioDeviceHost; }
    belvarion::audiohost::DeviceOutputPath& getOutputPath() noexcept { return outputPath; }
    BelvarionMidiMapping::MidiSide& getMidiSide() noexcept { return *midiSide; }
    juce::PropertiesFile* getUserSettings() { return appProperties.getUserSettings(); }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    /** The plug-in problem list (slot choosers leave its entries out; loads of its plug-ins are refused). */
    juce::StringArray& getProblemList() noexcept { return pluginBlacklistQuarantine; }
    MasterProcessor* getMasterProcessor() const noexcept { return master; }
    PadProcessor* getPadProcessor() const noexcept { return pad; }
    PadSynthProcessor* getPadSynthProcessor() const noexcept { return padSynthPointer; }
    juce::Slider& getMasterSlider() noexcept { return masterSlider; }
    /** The main key-state model: every keyboard and every note played into the live engine. */
    const std::shared_ptr<PianoVisualState>& getPianoVisualState() const noexcept { return pianoVisualState; }
    /** The recording studio's window while it is open, else null; "Live Cam" opens it (MainComponentStudio.cpp). */
    solmeastudio::Window* getStudioWindow() const;
    juce::TextButton& getLiveCamButton() noexcept { return liveCamButton; }
    DeviceInfoBar& getDeviceInfoBar() noexcept { return deviceInfoBar; }
    OledDisplay& getProgramDisplay() noexcept { return programDisplay; }
    /** The master output meter; null once the teardown has deleted it. */
    LevelMeter* getMasterMeter() const noexcept { return masterMeter.get(); }

    /** The stage actions' questions (replaceable hooks), their stem player and their open dialogs
        (MainComponentStageServices.cpp). */
    belvarion::stage::StageServices& getStageServices() noexcept { return stageServices; }
    /** Message thread. Starts every loaded stem together ("PLAYBACK: iniciado"); nothing runs without one. */
    void startPlayback();
    /** Message thread. Stops the stems ("PLAYBACK: parado"); a choice still being read is dropped. */
    void stopPlayback();
    /** Message thread. Brings the master within −12..0 dB (a level that is not a number counts as 0 dB) and shows it
        on the fader; true, with the levels before and after, when it moved. */
    bool bringMasterWithinAudibleRange (float& fromDb, float& toDb);
    /** Message thread, at every housekeeping tick: a stem whose file was cut on the disk stops and is named, and
        stems that all reached their end stop; the performance panel follows. */
    void checkStemPlayback();

private:
    void timerCallback() override;
    /** What the load gate reads from the layer engines of the four slots. */
    belvarion::mainnav::LoadReport currentLoadReport();
    void addFixedNodes();
    void setUpMacroKnobs();
    void setUpSlotRowsAndMasterStrip();
    /** The dock's "Destacar" and "Fechar". */
    void setUpEditorDock();
    /** The "Áudio e MIDI" page's factory and the header button's label and active state. */
    void setUpAudioSettingsPage();
    void setUpProgramDisplay();
    void applyGlobalSustainToKeyPicture();
    // The steps of the housekeeping tick (MainComponentHousekeeping.cpp).
    juce::uint32 clockNow() const;
    void writeDiagnostics (juce::uint32 now);
    void pollMidiInputs (juce::uint32 now);
    void refreshDeviceStatus();
    void refreshProgramDisplay();
    void refreshDeviceBar (juce::uint32 now);
    void restoreStartupChain();
    void avisarSobreArquivosDeVersaoFutura();
    /** A warning box (when the title is not empty and a display exists), its title logged as "AVISO: ". */
    void showNotice (const RecoveryNotice& notice);
    /** The close's first step: no MIDI callback can start or still be running once this returns (once). */
    void stopMidiInputForClose();
    /** The maps' final save when they changed and it still fits in the close's time. */
    void flushMidiMapsAtClose();
    /** The settings file's last save of the close, when it has unsaved values that still fit in the close's time. */
    bool saveSettingsFileAtClose();
    /** At construction: what the last close could not write, kept for the notice. */
    void rememberTheLastClose();
    /** Shows that notice once the window shows and no other notice is on screen; true while it waits or was just
        shown (the next notices wait their turn). */
    bool avisarFechamentoAnterior();
    bool midiInputStoppedForClose = false, closeWroteChain = false, closeWroteMaps = false;
    juce::String avisoDoFechamentoAnterior;
    /** The teardown step of the library page: it may wait for a running install, longer than when the user closes it. */
    void closeLibrariesPageForShutdown();
    void detachAudioSide();

    // Header controls set up at construction (MainComponentHeader.cpp).
    void setUpLiveAndEditButtons();
    /** The ten hooks of the channel-effects dock (construction step 19). */
    void setUpChannelFxDock();
    void setUpHeaderNavigation();
    void setUpSaveAndScenesButtons();
    void setUpToolButtons();
    void setUpStatusAndBrand();
    /** The header and rail buttons' clicks and the device bar's. */
    void wireHeaderHooks();

    // The layout pass applied to the children (MainComponentLayout.cpp).
    belvarion::mainlayout::LayoutInput currentLayoutInput();
    void applyLayout (const belvarion::mainlayout::MainLayout&);
    void applyDesktopRail (const belvarion::mainlayout::MainLayout&);
    void clearDesktopRail();
    void layoutDockedEditor (const belvarion::mainlayout::MainLayout&);
    void bringToFrontInOrder (const belvarion::mainlayout::MainLayout&);
    /** The display widgets of the header and the display row (the device bar, the program display and the
        master meter) take their bounds, visibility and drawing flags here. */
    void applyDisplayRowWidgets (const belvarion::mainlayout::MainLayout&);

    // Painting (MainComponentPaint.cpp).
    void paintHeader (juce::Graphics&);
    void paintBrand (juce::Graphics&);
    void paintDisplayRow (juce::Graphics&);
    void paintStatusArea (juce::Graphics&);
    void paintRackAndLowerArea (juce::Graphics&);
    /** A panel of the display row when it is showing: the learn panel first, then the program display. */
    std::optional<juce::Rectangle<int>> shownDisplayRowPanel();

    // AudioDeviceHost::Owner
    juce::PropertiesFile* audioSettings() override { return appProperties.getUserSettings(); }
    bool saveAudioSettings (juce::PropertiesFile&) override { return saveSettingsFile(); }
    bool constructing() override { return isConstructing; }
    void showLowRateWarning (const juce::String& message) override;
    // audioPageOpen: the audio and MIDI settings page brings it.
    /** The driver-error and restart-failure text, as the status label's tooltip. */
    void setAudioStatusTooltip (const juce::String& text) override { statusLabel.setTooltip (text); }

    // ChainHost::Owner
    juce::PropertiesFile* chainSettings() override { return appProperties.getUserSettings(); }
    bool saveChainSettings (juce::PropertiesFile&) override { return saveSettingsFile(); }
    void nodeLeaving (juce::AudioProcessorGraph::NodeID node) override;
    void showPluginAlert (const juce::String& title, const juce::String& message) override;
    double deviceSampleRate() override { return getCurrentSampleRate(); }
    int deviceBlockSize() override { return getCurrentBlockSize(); }
    double masterFaderDb() override { return masterSlider.getValue(); }
    void setMasterFaderDb (double dB) override { masterSlider.setValue (dB, juce::dontSendNotification); }
    belvarion::audiohost::PadBridgeHostAccess padBridgeHostAccess() override;
    juce::AudioProcessorListener* slotParameterListener() override { return this; }
    juce::ChangeListener* engineChangeListener() override { return this; }
    std::shared_ptr<PianoVisualState> mainKeyState() override { return pianoVisualState; }
    juce::String liveSceneMarkFor (const juce::MemoryBlock& state) override;
    void setAudioInputSwitch (bool on) override { audioInputToggle.setToggleState (on, juce::dontSendNotification); }
    bool audioPageOpen() override { return audioPageOpenFlag; }
    /** A slot-0 layer engine leaves: the page bound to it closes. */
    void closeAudioPage() override { closeAudioSettingsPage(); }

    // ComponentListener: the docked editor stays centred in its holder when it resizes itself.
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    // AudioPageHost (the "Áudio e MIDI" page).
    juce::AudioDeviceManager& audioDeviceManager() override { return deviceManager; }
    void startOutputTestTone() override { outputPath.testTone.requestAt (belvarion::audiohost::DiagnosticTestTone::pageAmplitude); }
    juce::ToggleButton& audioInputSwitch() override { return audioInputToggle; }
    void setAudioPageOpen (bool open) override { audioPageOpenFlag = open; }
    bool launchkeyMappingOn() override { return launchkeyMappingEnabled; }
    void setLaunchkeyMappingEnabled (bool enabled) override;
    VedizurProcessor* liveEngine() override { return chain.getSolmeaLive(); }
    const juce::Array<juce::MidiDeviceInfo>& cachedMidiInputs (juce::uint32 now) override { return midiInputsCached (now); }
    juce::uint32 lastMidiActivityMs() override;
    void restartAudioDevice() override { audioDeviceHost.restartAudioDevice(); }
    juce::String audioFailureText() override { return audioDeviceHost.lastAudioError; }
    belvarion::audiohost::AudioDeviceHost::OfferedOutput offeredOutput() override { return audioDeviceHost.offeredOutput(); }
    void saveAudioStateNow() override { audioDeviceHost.saveAudioStateNow(); }
    void closeAudioSettingsPage() override;
    std::unique_ptr<juce::Component> makeCurveEditor (VedizurProcessor&, std::function<void()> onClose) override;

    // PadBridgeHost
    PadProcessor* continuousPad() override { return pad; }
    PadSynthProcessor* padSynth() override { return padSynthPointer; }
    bool hostClosing() override { return closing.load(); }
    void refreshPadPanel() override;
    int activeSceneIndex() override;
    bool scenePadKey (int scene, int& key) override;
    /** The console's and the Nord editor's PANIC are the dock's: the same cut and the same notice. */
    void stagePanic() override { performGlobalPanic (false); }
    /** The Nord editor bar's "Soltar notas" answers as the dock's does: the latched sustain let go, the same notice. */
    void stageReleaseNotes() override;

    // MidiSideHost
    bool teardownBegun() override { return teardownHasBegun.load(); }
    juce::PropertySet* userSettings() override { return appProperties.getUserSettings(); }
    bool hasContinuousPad() override { return pad != nullptr; }
    int padRequestedTone() override;
    void setPadRequestedTone (int tone) override;
    void setPadLastTone (int tone) override;
    void wakePadLoader() override;
    juce::AudioProcessor* continuousPadProcessor() override;
    juce::AudioProcessor* padSynthProcessor() override;
    void padSynthSetEngineEnabled (bool enabled) override;
    void padSynthRequestPanic() override;
    bool padSynthSwitchProgram (int program) override;
    juce::AudioProcessor* masterProcessor() override;
    bool masterAutoEq() override;
    void setMasterAutoEq (bool on) override;
    bool masterPunch() override;
    void setMasterPunch (bool on) override;
    bool masterSliderProportion (double& proportion) override;
    void setMasterSliderFromProportion (double proportion) override;
    void saveChainState() override { chain.saveChainState(); }
    /** Message thread. The count for the device bar, which repaints only when it changed. */
    void setMappingCount (int count) override;
    /** Message thread. The first mapped controller applied lights the keyboard's activity on the device bar. */
    void markControllerActivity() override;
    juce::AudioProcessorListener* insertParameterListener() override { return this; }
    /** Any thread (MIDI input threads): every note that goes on to the graph is counted in the process-wide host
        key ledger, which the layer engines compare with their own blocks to heal lost note-offs. */
    void recordHostKey (bool noteOff, int channel, int note) override;
    /** Any thread, lock-free (MIDI input threads, the transport reset): the main key picture follows the road. */
    void observeNote (const juce::MidiMessage& message) override { pianoVisualState->observe (message); }
    void observeHostNote (const juce::MidiMessage& message, bool pedalInverted) override
    {
        pianoVisualState->observeHost (message, pedalInverted);
    }
    void setPictureGlobalSustain (bool latched) override { pianoVisualState->applySustainLatch (latched); }
    void afterMappedPanic() override;
    void resetNotePicture() override { pianoVisualState->clearAll(); }
    // The learn hooks (MainComponentLearn.cpp).
    bool publishLearnControl (const BelvarionMidiMapping::LearnControlEvent& event) override;
    uint64_t learnTargetGeneration() override;
    void discardLearnEventsForRoutingTransaction() override;
    void consumeMidiLearnControlEvents() override;
    int takeLearnNotifiedNumber() override;
    int lastLearnEventValueFor (const BelvarionMidiMapping::ControllerKey& key) override;
    void showParameterLearnReceipts (bool somethingShown) override;
    void learnPanelShowAviso (const juce::String& title, const juce::String& detail) override;
    void learnPanelShowReceipt (const juce::String& name, const juce::String& sourceName, int channel, int number,
                                bool isNote, bool saved, int value) override;
    void learnPanelShowUnmappedNote (int note, const juce::String& detail) override;
    void learnPanelShowActivity (const juce::String& description, int number, int value) override;
    void learnPanelShowPickup (const juce::String& description, int number) override;
    void overlayReceipt (const juce::String& text, bool saved) override;
    void noteMidiLearnMapped (const juce::String& text) override;
    /** Any thread: a parameter touch offered to learn. */
    void noteLearnParameterTouched (juce::AudioProcessor* processor, int index) noexcept;
    // The pad panel and the pad editor page (MainComponentPads.cpp).
    void padPanelRefreshState() override;
    void padPanelRefreshFromProcessor() override;
    void padPanelSetButtonMarkers (const std::array<std::pair<bool, bool>, 13>& markers) override;
    void atualizarEtiquetasDoPad() override;
    void padEditorRefreshFromProcessor() override;
    /** Builds the pad panel and the pad editor page hidden, with their hooks (construction). */
    void setUpPadPages();
    /** The pad panel's close hook: hidden, the Pad button follows the pad editor, a pending pad learn target goes. */
    void padPanelCloseHook();
    /** Message thread, when the continuous pad could not prepare its selected key: names the file and the reason in
        a stage notice and the log, and gives the key back to the one that still sounds (or none). */
    void tellPadKeyUnavailable();
    /** Arms learning of a pad tone (0..11) or of stop (negative) for the pad panel; `fromMenu` starts learn first. */
    void armPadToneLearn (int tone, bool fromMenu);
    // The mapping page's hooks (MainComponentMapping.cpp).
    bool mappingPageVisible() override;
    void mappingPageShowMapped (const juce::String& name, int channel, int number, bool saved, bool isNote) override;
    void mappingPageSetStatus (const juce::String& text, BelvarionMidiMapping::MappingStatusKind kind) override;
    void mappingPageShowActivity (const juce::String& description, int channel, int number, int value) override;
    void mappingPageShowPickup (const juce::String& description, int channel, int number) override;
public:
    /** Message thread. Rebuilds the open mapping page's list, device line and count; nothing while it is hidden. */
    void refreshMidiMappingPanel() override;
    /** Message thread. The text that names a stored parameter target (conflict messages, route logs). */
    juce::String describeCCTarget (const BelvarionMidiMapping::PersistedCCTarget& target) override;
private:
    bool sceneIsFilled (int scene) override;
    int activeScene() override;
    void aplicarCena (int scene) override;
    void avisarCenaVazia (int scene) override;
    bool performancePanelTapFields (BelvarionMidiMapping::TapTempoFields& fields) override;
    void performancePanelTapped (uint32_t tapMs, int scene, double bpm) override;
public:
    /** While the performance panel is visible: hands it the scenes, the setlist, the scene on air, the pad and
        sustain state, the global transpose, the pad volume and whether undo and redo have a step, and records a
        scene-history point. Also the MIDI side's after a scene action; the one-second tick calls it while the panel
        shows. Message thread. */
    void refreshPerformanceSessionPanel() override;
    // Stage services of the performance panel.
    /** A stage tool has put its own sound on the desk over the scene on air (see LiveScenes::somDoPalcoPorCimaDaCena). */
    void stageSoundOverScene (const juce::String& tool);
    void activateEmergencyPiano();
    void runStageDiagnostic();
    void showAutoPatchBuilder();
    void showPlaybackFileChooser();

private:
    // SceneHost (MainComponentScenes.cpp)
    belvarion::scenes::SceneEngine* sceneEngine() override;
    belvarion::scenes::ScenePad* scenePad() override;
    belvarion::scenes::SceneMaster* sceneMaster() override;
    void agendar (int ms, std::function<void()> fn) override;
    double agoraMs() override { return sceneClock != nullptr ? sceneClock() : juce::Time::getMillisecondCounterHiRes(); }
    void limparPickups() override;
    void atualizarPainelDoPad() override { padPanelRefreshState(); }
    void avancarPedidoDeGravacaoDoSetup() override;
    void mostrarMasterNoFader (float db) override;
    void antesDaCenaNoMotor() override { chain.liveEngineBeforeScene(); }
    void cenaNoMotor() override { chain.liveEngineFromScene(); }
    void repintarCabecalho() override { repaint(); }
    void painelAtualizar (const BelvarionLive::Banco& cenas, int ativa) override;
    void painelSelecionarCenaAtiva (int index) override { liveScenePanel->selecionarCenaAtiva (index); }
    void painelPrepararVazia (int index) override { liveScenePanel->prepararVazia (index); }
    void painelSemAlvo() override { liveScenePanel->semAlvo(); }
    /** The scene buttons' notice; where they do not show (the desktop forms), the stage notice says it too. */
    void painelAvisar (const juce::String& text) override;
    void avisoCurtoDeCenaVazia (int index) override;
    void avisoCurto (const juce::String& text) override { showStageNotice (text); }
    void confirmar (const juce::String& title, const juce::String& message, const juce::String& ok,
                    const juce::String& cancel, std::function<void()> onConfirm) override;

    /** Builds the scene panels and docks, wires their hooks and fills them (construction). */
    void setUpLiveScenes();
    /** Hands the scenes, setlist, scene on air, pad, sustain and transpose to the performance panel. */
    void pushPerformanceSessionState (PerformanceSessionPanel& session);
    /** Hides the session page without a layout pass (the caller lays out); true when it was open. */
    bool hidePerformancePanel();
    /** What opening a page over the workspace ends first: MIDI learn, the pad editor, the scene buttons. */
    void leaveWorkspaceForPage();
    /** The full-window overlays that are open stay above a page just opened. */
    void keepOverlaysAbovePage();
    /** "BELVARION_QA_SESSION_FILE" and "BELVARION_QA_STEM_FILES" answer the session and stem file choices in place of
        the system's chooser (construction). */
    void answerFileChoicesFromQaSettings();
    void restaurarCenas();

    //==============================================================================
    const bool safeMode;
    BelvarionMidiMapping::DeferredOwnerTeardownGate* const teardownGate;
    /** Written on the message thread by `beginOwnerTeardown`; read from any thread (parameter listeners, the
        engines' pad hooks), so it is atomic. */
    std::atomic<bool> closing { false };
    belvarion::audiohost::BelvarionAudioDeviceManager deviceManager;
    std::shared_ptr<std::atomic<bool>> aliveFlag { std::make_shared<std::atomic<bool>> (true) };
    BelvarionMidiMapping::OwnerLeaseCounter ownerLeaseCount;
    std::atomic<bool> teardownHasBegun { false };

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    /** The plug-ins kept out until a scan proves them safe; the plug-in manager keeps it, and the slot choosers and
        the layer engines' plug-in lists leave its entries out. */
    juce::StringArray pluginBlacklistQuarantine;
    /** The plug-in manager's window (it owns the page); deleted when its modal state ends. */
    std::unique_ptr<juce::DialogWindow> pluginScannerWindow;
    /** Tab in the plug-in manager's window and the ring of its pages, lists and views; goes before the window. */
    std::unique_ptr<WindowKeys> pluginScannerKeys;
    /** Deletes the plug-in manager's window, its keys first. */
    void deletePluginScannerWindow();
    void finishLegacyPluginMigration (bool passed);

    juce::AudioProcessorGraph graph;
    belvarion::audiohost::GraphPlayer player;
    belvarion::audiohost::DeviceOutputPath outputPath { player };
    /** Goes before the output path it feeds: its reader thread ends first. */
    belvarion::stage::StageServices stageServices { outputPath.playbackEngine };

    MasterProcessor* master = nullptr;
    PadProcessor* pad = nullptr;
    PadSynthProcessor* padSynthPointer = nullptr;
    OmbrastProcessor* ombrast = nullptr;
    bool ombrastEnabled = false;

    juce::ApplicationProperties appProperties;
    bool isConstructing = true;
    bool launchkeyMappingEnabled = true;

    belvarion::audiohost::AudioDeviceHost audioDeviceHost { deviceManager, outputPath.audioInputAuthorised, *this };

    // The header and navigation buttons; what their clicks do is wired with the pages they open.
    belvarion::audiopage::AudioMidiButton audioMidiButton;
    /** Set by the audio page while it exists. */
    bool audioPageOpenFlag = false;
    /** Written by the MIDI input threads and the engines' blocks, read by the displays (lock-free). */
    const std::shared_ptr<PianoVisualState> pianoVisualState { std::make_shared<PianoVisualState>() };
    bool bottomDockShowsNotes = false;
    juce::TextButton liveCamButton { "Live Cam" };
    /** The recording studio: the session-audio tap the device callback feeds, and the window "Live Cam" opened,
        which lives on its own (MainComponentStudio.cpp). */
    const std::shared_ptr<solmeastudio::AudioTap> audioTap { outputPath.sessionAudioTap };
    juce::Component::SafePointer<juce::Component> studioWindow;
    void wireStudioButton();
    void openStudioWindow();
    void closeStudioWindow();
    /** At start-up: the box that says, once, where recordings that did not finish left their partial files and how
        large they are. */
    void tellKeptStudioRecordings();
    /** The studio's entry is lit while its window stands in front of this one (`windowsInFront`, as
        `otherProgramWindows` gives them): left open behind it ("Voltar para a DAW"), the page that shows is lit. */
    void refreshStudioEntry (const std::vector<juce::Component*>& windowsInFront);
    /** Teardown: a recording the studio still runs finishes in the background, holding a lease on the component
        until its window is gone, while the main window says so. */
    void finishStudioRecordingBeforeClosing();
    bool studioHoldsTeardown = false;
    std::unique_ptr<juce::Timer> studioClosingNotice;
    juce::TextButton pluginsButton { "Plugins" }, saveButton { "Salvar" }, ombrastButton { "Ombrast" };
    juce::Colour savedTextColour;
    juce::TextButton padButton { "Pad" }, librariesButton { "Bibliotecas" }, stageButton { "Stage" },
                     moreButton { "Mais" };
    /** "Sessão": opens and closes the performance and session page. */
    juce::TextButton performanceButton;

    // Page state and the overlay pages.
    bool scenesPageOpen = false;
    bool performancePanelOpen = false;
    /** The compact header's row of scene buttons showed when the session page opened: "FECHAR" shows it again. */
    bool sceneRowBeforeSessionPage = false;
    bool padEditorOpen = false;
    bool quickMappingActive = false;
    bool clearMapConfirmPending = false;
    std::unique_ptr<LibraryCatalogPanel> librariesPage;
    std::unique_ptr<juce::Component> audioSettingsPage;
    std::function<std::unique_ptr<juce::Component>()> audioSettingsPageFactory;
    std::unique_ptr<AboutPanel> aboutPanel;
    std::unique_ptr<MoreSheet> moreSheet;
    std::unique_ptr<PadPanel> padPanel;
    std::unique_ptr<PadEditorPanel> padEditorPanel;
    /** The bottom band's channel effects; its hooks reach the live layer engine and the docked console. */
    ChannelFxDock channelFxDock;
    std::unique_ptr<ChannelFxSheet> channelFxSheet;
    /** The window's one short notice; a hidden child until something is said. */
    StageToast stageToast;
    /** A stage notice given while the window was not on screen; shown once it is. */
    juce::String stageNoticeWaiting;
    /** The control of this window the player pressed last: the notice that answers it stays clear of it. */
    juce::Component::SafePointer<juce::Component> lastPressedControl;
    // While the notice of a session import stays on screen, the scene reconciled after it waits its turn.
    belvarion::stagenotice::ImportNoticeHold importNoticeHold;

    juce::TextButton scenesButton;
    /** The audio page shows it; it is never a child of this component. */
    juce::ToggleButton audioInputToggle { juce::String::fromUTF8 ("Entrada de áudio (guitarra/mic)") };

    DeviceInfoBar deviceInfoBar;

    std::array<juce::Slider, 4> macroSliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> macroAttachments;

    belvarion::audiohost::ChainHost chain { graph, knownPluginList, formatManager, pluginBlacklistQuarantine,
                                            outputPath.audioInputAuthorised, safeMode, *this };
    std::shared_ptr<std::atomic<bool>> pluginAliveFlag { std::make_shared<std::atomic<bool>> (true) };

    juce::Label masterLabel;
    juce::Slider masterSlider;
    std::unique_ptr<LevelMeter> masterMeter;

    // The docked editor and its frame: a hosted plug-in's editor gets a toolbar above it, the layer engine's
    // console fills the area below the header.
    std::unique_ptr<juce::AudioProcessorEditor> dockedEditor;
    bool dockedEditorIsLayerEngine = false;
    juce::AudioProcessorGraph::NodeID dockedNodeId, pendingDockNodeId;
    /** Slot 0's node, whose editor docks once the window shows after construction (null once that was asked for). */
    juce::AudioProcessorGraph::NodeID startDockNodeId;
    /** The floating editor windows by graph node, in node order. */
    std::map<juce::uint32, std::unique_ptr<PluginWindow>> pluginWindows;
    juce::Viewport editorViewport;
    juce::Component editorHolder;
    juce::Label editorTitle;
    juce::TextButton undockButton { "Destacar" }, closeEditorButton { "Fechar" };

    std::unique_ptr<BelvarionMidiMapping::MidiSide> midiSide;
    int midiMappingCount = 0;

    // MIDI learn's session, panel, overlay and touch timer (MainComponentLearn.cpp); gone before the MIDI side.
    struct MidiLearnParts;
    struct MidiLearnPartsDeleter { void operator() (MidiLearnParts*) const noexcept; };
    std::unique_ptr<MidiLearnParts, MidiLearnPartsDeleter> learnParts;
    void setUpMidiLearn();

    juce::TextButton liveButton { "Live" };
    bool midiLearnActive = false;
    juce::TextButton midiMapButton { "Mapear MIDI" }, clearMapButton { "Limpar map." };
    /** The bottom dock's notes toggle as it was when learn started; learn shows the effects dock meanwhile. */
    bool midiLearnSavedDockToggle = false;

    // The MIDI mapping page (MainComponentMapping*.cpp).
    std::unique_ptr<MidiMappingPanel> midiMappingPage;
    juce::TextButton mappingPageButton { "Lista de mapas" };
    bool mappingPageOpen = false;
    /** The export and import chooser; opening another deletes it, its callback deletes it when done. */
    std::unique_ptr<juce::FileChooser> midiMapChooser;
    void setUpMidiMappingPage();
    /** The master slider moved on screen while learn is on. */
    void armMasterAsLearnTarget();
    void placeMidiMappingPage();
    /** After a change of the maps: masks, pad labels and buttons, pickups, the counts and the page. */
    void afterMidiMappingChange();
    void publishMidiMappingCount();

    // Painting caches: the compact logo's shadow and the display-row panel's shadow.
    belvarion::mainpaint::ShadowCache logoShadowImage, panelShadowImage;

    juce::Image logoImage;
    juce::Label statusLabel;
    OledDisplay programDisplay;
    /** Parented to this component (added in the constructor body, once every member exists). */
    juce::TooltipWindow tooltipWindow { nullptr, 650 };

    // Layout state: every pass recomputes it, except what it keeps between passes (whether the rail was laid
    // out, where the pad page was last centred).
    belvarion::mainlayout::MainLayout layout;
    belvarion::mainlayout::SafetyDockPlacement safetyDockPlacement;
    /** The pointer is over the brand block or the workspace chip. */
    bool hotspotHover = false;

    /** Hands the pointer events of every nested child to the component's own handlers. A component registered as
        its own listener gets each of its own events twice (directly and as a listener), and a press on the brand
        opened the About panel and closed it again at once; this listener passes on only the children's events. */
    struct ChildPointerRelay : juce::MouseListener
    {
        explicit ChildPointerRelay (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent& e) override { if (e.eventComponent != &owner) owner.mouseDown (e); }
        void mouseMove (const juce::MouseEvent& e) override { if (e.eventComponent != &owner) owner.mouseMove (e); }
        void mouseExit (const juce::MouseEvent& e) override { if (e.eventComponent != &owner) owner.mouseExit (e); }
        MainComponent& owner;
    };

    ChildPointerRelay childPointerRelay { *this };
    /** A page added or raised takes the keys from a control it covers (`childrenChanged`). */
    belvarion::mainnav::FocusCheckLater focusCheckLater { *this };
    /** Set once the dock is placed on every change of the children; cleared first at teardown. */
    bool safetyDockReady = false;

    juce::TextButton undoButton, redoButton, notesButton;
    /** "BELVARION_QA_OLED_CHANNEL": 9 puts a fixed test picture on the display's channels 7 and 8. */
    int qaOledChannel = 0;

    // Housekeeping and the debounced chain save.
    int timerTickCount = 0;
    /** Ticks a running setup must last before it is promoted: 25, or the whole seconds of
        "BELVARION_QA_AUDIO_PROMOTE_SECONDS" (end-to-end tests that wait for the promotion). */
    int promoteAfterTicks = defaultPromoteAfterTicks;
    /** The promotion's moment came while the device was not running, and the log said so. */
    bool promotionWaitLogged = false;
    /** The MIDI inputs the housekeeping timer saw last; a change is a plugged or unplugged device. */
    juce::Array<juce::MidiDeviceInfo> knownMidiInputs;
    /** The identifiers `refreshMidiInputs` took last. */
    juce::StringArray knownMidiInputIds;
    // The refresh's own state (MainComponentLearnDevices.cpp).
    juce::StringArray enabledMidiInputIds;
    std::map<juce::String, juce::String> midiInputIdByName;
    std::set<juce::String> autoProfiledMidiSources;
    bool midiRekeyRetryScheduled = false;
    // The control surface (MainComponentLearnLaunchkey.cpp).
    std::unique_ptr<BelvarionMidiMapping::LaunchkeyControl> launchkey;
    int launchkeySetupState = -1;
    juce::uint32 lastLaunchkeySetupMs = 0;
    bool padSharpMode = false;
    bool launchkeyControlToRoutes (int number, float value);
    void launchkeyFaderMoved (int index, float value);
    void launchkeyEncoderMoved (int index, float value);
    void launchkeyPadPressed (int note);
    juce::Array<juce::MidiDeviceInfo> midiInputCache;
    juce::uint32 lastMidiEnumerationMs = 0;
    bool midiInputsEnumerated = false;
    std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputEnumerator;
    std::function<bool (const juce::String&)> midiInputEnabledQuery;
    std::function<juce::uint32()> housekeepingClock;
    std::function<double()> sceneClock;
    // The tick's own periods (all against its one clock reading).
    juce::uint32 lastInsertListenerScanMs = 0, lastDiagLogMs = 0, lastMidiPollMs = 0;
    belvarion::audiohost::RepeatedLogLine diagLog;
    bool qaOledChannelApplied = false;
    /** What the last tick found of the audio device (the device bar reads it). */
    belvarion::audiohost::DeviceStatusTexts lastDeviceStatus;
    /** MIDI messages the graph player dropped that the log already reported (message thread). */
    uint64_t reportedDroppedMidi = 0;
    /** The device thread's scheduling last logged. */
    belvarion::audiohost::AudioThreadScheduling reportedScheduling = belvarion::audiohost::AudioThreadScheduling::unknown;
    juce::uint64 saveRequestGeneration = 0;

    /** Earlier states of the scene bank for undo and redo (see SceneHistoryEntry); before the bank, which asks it
        which pages it still names. */
    std::vector<SceneHistoryEntry> sceneHistory;
    // Live scenes: the bank with its recall machinery, the seams it acts through, the panels and the docks.
    std::unique_ptr<belvarion::scenes::LiveScenes> liveScenes;
    std::unique_ptr<belvarion::scenes::VedizurSceneEngine> liveEngineSeam;
    /** The live engine's own parameter writes, noted by the parameter listener for the scenes' looks. */
    belvarion::scenes::EngineOwnWrites engineOwnWrites;
    std::unique_ptr<belvarion::scenes::PadSceneTarget> padSeam;
    std::unique_ptr<belvarion::scenes::MasterSceneTarget> masterSeam;
    std::unique_ptr<LiveScenePanel> liveScenePanel;
    std::unique_ptr<StageSafetyDock> stageSafetyDock;
    std::unique_ptr<FloatingSafetyDock> floatingSafetyDock;
    /** Shows the dock's copy in front where another window of the program covers the dock, hides it otherwise; the
        notice in front goes once nothing lies over the window's own. */
    void placeFloatingSafetyDock();
    std::unique_ptr<FloatingStageNotice> floatingStageNotice;
    /** The program's other windows that show, that a press outside does not put away (the plug-in page, a box, a
        chooser, a floating editor) and that the display draws in front of this one; and of those, the ones lying
        over a screen area. */
    std::vector<juce::Component*> otherProgramWindows();
    static std::vector<juce::Component*> programWindowsOver (const std::vector<juce::Component*>& windows,
                                                             juce::Rectangle<int> screenArea);
    /** The notice just shown, again in front beside the dock the player pressed, while another window of the program
        lies over the window's own notice (`stageNoticeCovered`: one of `windows` over a quarter of it or more). */
    void showStageNoticeInFront (const juce::String& text);
    bool stageNoticeCovered (const std::vector<juce::Component*>& windows);
    std::unique_ptr<PerformanceDock> performanceDock;
    std::unique_ptr<SceneStrip> sceneStrip;
    std::unique_ptr<ScenesPage> scenesPage;
    std::unique_ptr<PerformanceSessionPanel> performanceSessionPanel;
    /** The performance panel's hooks (construction). */
    void setUpPerformanceSessionPanel();
    bool stepSceneHistory (int step);
    /** "GRAVAR SOM ATUAL": records the sound into the scene, after asking when that replaces a recorded one, and
        says what was recorded or why not. */
    void recordSceneFromSessionPanel (int index);
    /** Drops points from the history and lets the pages only they named go. */
    void dropSceneHistory (std::vector<SceneHistoryEntry>::iterator first, std::vector<SceneHistoryEntry>::iterator last);
    /** Adds a point unless it equals the one the history stands at (dropping the points undone before it). */
    void addSceneHistoryPoint (SceneHistoryEntry point);
    bool sceneHistoryHoldsPage (const juce::String& id) const;
    int sceneHistoryCursor = -1;
    SessionFileChooser sessionFileChooser;
    std::unique_ptr<juce::FileChooser> sessionChooser;
    juce::File lastSessionBackup;
    void chooseSessionFile (bool forSave, const juce::File& suggested, std::function<void (juce::File)> done);
    /** A failure of the session export or import: logged, and said in a warning box. */
    void sessionFailure (const juce::String& title, const juce::String& reason);
    /** An answer of the session export or import the player must read (a failure, or what a file went without):
        logged on one line ("SESSAO: <title> - <text>"), and said in a warning box. */
    void sessionAnswerBox (const juce::String& title, const juce::String& text);
    /** Empties the four slots and fills them again from the stored chain, as a start does. */
    void reloadChainFromSettings();
    /** The save control shows failure until a later save-all succeeds. */
    bool falhaNaGravacao = false;
    /** The last save-all failed only where the settings file is written: a later save of it that succeeds ends it. */
    bool falhaSoDoSetup = false;
    /** Why the settings file is not being saved (empty while it is), and why this run must not write it at all
        (an unreadable file kept in place, something other than a file at its path). */
    juce::String setupNaoGravado, setupBloqueadoPorque;
    bool gravacaoDasConfiguracoesAgendada = false;
    /** That the settings cannot be saved, told while the window was not on screen: it waits there for its turn. */
    juce::String avisoDeConfiguracoesPendente, avisoDeConfiguracoesMostrado;
    /** Shows the waiting notice about the settings once no other notice is on screen; true while it waits or was just
        shown (the next notices wait their turn). */
    bool avisarConfiguracoesNaoSalvas();
    /** Writes the settings file (MainComponentSetupSave.cpp), keeps why it could not and shows it on the save
        control; true when saved. */
    bool saveSettingsFile();
    /** A save of the settings file a moment after a value changed (the framework store's own pause), for the
        values nobody saves at once. */
    void agendarGravacaoDasConfiguracoes();
    /** The save control's resting state: not saved (with the reason as its tooltip), failed, or saved. */
    void mostrarEstadoDaGravacao();
    /** At start: whether the settings folder can be written; when not, the save control says so and a notice
        follows once the window shows. */
    void verificarPastaDeConfiguracoes (const SettingsFileCheck& check);
    int geracaoDoSalvar = 0;
    bool avisoDePluginMostrado = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
