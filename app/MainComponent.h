#pragma once

#include "app/BootRecovery.h"
#include "app/LoadProgressSource.h"
#include "app/MainLayout.h"
#include "app/MainPaintPlan.h"
#include "app/SafetyDockPlacement.h"
#include "audio/host/AudioDeviceHost.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "audio/host/ChainHost.h"
#include "audio/host/DeviceOutputPath.h"
#include "audio/host/GraphPlayer.h"
#include "midi/DeferredOwnerTeardownGate.h"
#include "midi/MidiSide.h"
#include "ui/look/DeviceInfoBar.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/OledDisplay.h"
#include "ui/look/PianoVisualState.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class LibraryCatalogPanel;
class MasterProcessor;
class OmbrastProcessor;
class PadProcessor;
class PadSynthProcessor;

/** The main window's content and the orchestrator of the running application: it owns the audio device, the
    plug-in catalogue, the processor graph with its fixed nodes and four chain slots, the MIDI road and the saved
    chain. It is built and destroyed on the message thread; its teardown runs in two phases: `beginOwnerTeardown`
    stops new deferred work, the application polls `ownerTeardownIsReady`, then deletes the window and with it
    this component, whose destructor flushes the MIDI maps, saves the chain and detaches the audio side in a fixed
    order.

    Threads: the device calls the audio callbacks on its audio thread; MIDI input threads call
    `handleIncomingMidiMessage`; any thread may report a parameter change; everything else is message thread. */
class MainComponent : public juce::Component,
                      public LoadProgressSource,
                      public juce::ChangeListener,
                      public juce::MidiInputCallback,
                      public juce::AudioIODeviceCallback,
                      public juce::AudioProcessorListener,
                      private juce::Timer,
                      private belvarion::audiohost::AudioDeviceHost::Owner,
                      private belvarion::audiohost::ChainHost::Owner,
                      private belvarion::audiohost::PadBridgeHost,
                      private BelvarionMidiMapping::MidiSideHost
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

    /** The rail's active marks: Stage, not Mesa, shows as active while the console's Nord Stage editor covers the
        mixing desk. Called after a page opens or closes and after an editor is docked. */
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

    /** Any thread. A lease on the component for work that may outlive a message-loop turn; refused once
        teardown has begun. Every granted lease must be released exactly once. */
    bool acquireOwnerLease() noexcept;
    void releaseOwnerLease() noexcept { ownerLeaseCount.release(); }

    /** Message thread. Re-centres the MIDI state (held notes, pick-ups, sustain) with a full panic. Also the layer
        engines' panic hook (PadBridgeHost). */
    void resetMidiTransportState (bool reassertHeldSustain) override;

    /** Message thread. Frees what can be rebuilt when memory runs short. */
    void handleMemoryWarning();

    /** Message thread. Opens the library page over the whole component; nothing when it is already open. */
    void showLibraries();
    /** Message thread. Restarts the installed-library scan of every layer engine in the chain (after a library
        was installed) and says so in the status line. */
    void rescanInstalledLibraries();
    /** Message thread. The open library page, or null. */
    LibraryCatalogPanel* getLibrariesPage() const noexcept { return librariesPage.get(); }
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
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // What the pages (and the tests) reach. Message thread.
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    belvarion::audiohost::ChainHost& getChain() noexcept { return chain; }
    belvarion::audiohost::AudioDeviceHost& getAudioDeviceHost() noexcept { return audioDeviceHost; }
    belvarion::audiohost::DeviceOutputPath& getOutputPath() noexcept { return outputPath; }
    BelvarionMidiMapping::MidiSide& getMidiSide() noexcept { return *midiSide; }
    juce::PropertiesFile* getUserSettings() { return appProperties.getUserSettings(); }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }
    MasterProcessor* getMasterProcessor() const noexcept { return master; }
    PadProcessor* getPadProcessor() const noexcept { return pad; }
    PadSynthProcessor* getPadSynthProcessor() const noexcept { return padSynthPointer; }
    juce::Slider& getMasterSlider() noexcept { return masterSlider; }
    /** The main key-state model: every keyboard and every note played into the live engine. */
    const std::shared_ptr<PianoVisualState>& getPianoVisualState() const noexcept { return pianoVisualState; }
    DeviceInfoBar& getDeviceInfoBar() noexcept { return deviceInfoBar; }
    OledDisplay& getProgramDisplay() noexcept { return programDisplay; }
    /** The master output meter; null once the teardown has deleted it. */
    LevelMeter* getMasterMeter() const noexcept { return masterMeter.get(); }

private:
    void timerCallback() override;
    void addFixedNodes();
    void setUpMacroKnobs();
    void setUpSlotRowsAndMasterStrip();
    void setUpProgramDisplay();
    void applyGlobalSustainToKeyPicture();
    void restoreStartupChain();
    void avisarSobreArquivosDeVersaoFutura();
    /** A warning box (when the title is not empty and a display exists), its title logged as "AVISO: ". */
    void showNotice (const RecoveryNotice& notice);
    void flushMidiMapsAndSaveChain();
    /** The teardown step of the library page: it may wait for a running install, longer than when the user closes it. */
    void closeLibrariesPageForShutdown();
    void detachAudioSide();

    // Header controls set up at construction (MainComponentHeader.cpp).
    void setUpLiveAndEditButtons();
    void setUpHeaderNavigation();
    void setUpSaveAndScenesButtons();
    void setUpToolButtons();
    void setUpStatusAndBrand();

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
    bool constructing() override { return isConstructing; }
    void showLowRateWarning (const juce::String& message) override;
    // audioPageOpen: the audio and MIDI settings page brings it.
    /** The driver-error and restart-failure text, as the status label's tooltip. */
    void setAudioStatusTooltip (const juce::String& text) override { statusLabel.setTooltip (text); }
    // showStageNotice: the stage toast brings it.

    // ChainHost::Owner
    juce::PropertiesFile* chainSettings() override { return appProperties.getUserSettings(); }
    double masterFaderDb() override { return masterSlider.getValue(); }
    void setMasterFaderDb (double dB) override { masterSlider.setValue (dB, juce::dontSendNotification); }
    belvarion::audiohost::PadBridgeHostAccess padBridgeHostAccess() override;
    juce::AudioProcessorListener* slotParameterListener() override { return this; }
    juce::ChangeListener* engineChangeListener() override { return this; }
    std::shared_ptr<PianoVisualState> mainKeyState() override { return pianoVisualState; }
    // setAudioInputSwitch: the main window's header brings it. showPadEditor: the pad editors bring it.
    // closeAudioPage: the audio and MIDI settings page brings it. showSlotEditor: the plug-in editor windows bring it.

    // PadBridgeHost
    PadProcessor* continuousPad() override { return pad; }
    PadSynthProcessor* padSynth() override { return padSynthPointer; }
    bool hostClosing() override { return closing.load(); }
    // refreshPadPanel and showPadWindow: the pad panel brings them. showPadEditor: the pad editors bring it.
    // activeSceneIndex and scenePadKey: the live scenes bring them.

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
    void resetNotePicture() override { pianoVisualState->clearAll(); }
    // The learn hooks (publishLearnControl to showParameterLearnReceipts, learnPanel*, overlayReceipt,
    // noteMidiLearnMapped): the MIDI learn panel brings them.
    // mappingPage*, mappingPageVisible, refreshMidiMappingPanel and describeCCTarget: the MIDI mapping page brings them.
    // padPanelRefreshState, padPanelRefreshFromProcessor, padPanelSetButtonMarkers and atualizarEtiquetasDoPad: the
    // pad panel brings them. padEditorRefreshFromProcessor: the pad editors bring it.
    // sceneIsFilled, activeScene, aplicarCena, avisarCenaVazia and the performance panel hooks: the live scenes
    // bring them.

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
    juce::StringArray pluginBlacklistQuarantine;
    /** The plug-in problem list the plug-in manager keeps; slot choosers leave its entries out. */
    juce::StringArray problemList;

    juce::AudioProcessorGraph graph;
    belvarion::audiohost::GraphPlayer player;
    belvarion::audiohost::DeviceOutputPath outputPath { player };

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
    juce::TextButton audioMidiButton { juce::String::fromUTF8 ("Áudio / MIDI") };
    /** Written by the MIDI input threads and the engines' blocks, read by the displays (lock-free). */
    const std::shared_ptr<PianoVisualState> pianoVisualState { std::make_shared<PianoVisualState>() };
    bool bottomDockShowsNotes = false;
    juce::TextButton liveCamButton { "Live Cam" };
    juce::TextButton pluginsButton { "Plugins" }, saveButton { "Salvar" }, ombrastButton { "Ombrast" };
    juce::Colour savedTextColour;
    juce::TextButton padButton { "Pad" }, librariesButton { "Bibliotecas" }, stageButton { "Stage" },
                     moreButton { "Mais" };

    // Page state and the overlay pages.
    bool scenesPageOpen = false;
    bool padEditorOpen = false;
    bool quickMappingActive = false;
    bool clearMapConfirmPending = false;
    std::unique_ptr<LibraryCatalogPanel> librariesPage;

    juce::TextButton scenesButton;
    /** The audio page shows it; it is never a child of this component. */
    juce::ToggleButton audioInputToggle { juce::String::fromUTF8 ("Entrada de áudio (guitarra/mic)") };

    DeviceInfoBar deviceInfoBar;

    std::array<juce::Slider, 4> macroSliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 4> macroAttachments;

    belvarion::audiohost::ChainHost chain { graph, knownPluginList, formatManager, problemList,
                                            outputPath.audioInputAuthorised, safeMode, *this };
    std::shared_ptr<std::atomic<bool>> pluginAliveFlag { std::make_shared<std::atomic<bool>> (true) };

    juce::Label masterLabel;
    juce::Slider masterSlider;
    std::unique_ptr<LevelMeter> masterMeter;

    // The docked editor and its frame: a hosted plug-in's editor gets a toolbar above it, the layer engine's
    // console fills the area below the header.
    std::unique_ptr<juce::AudioProcessorEditor> dockedEditor;
    bool dockedEditorIsLayerEngine = false;
    juce::Viewport editorViewport;
    juce::Component editorHolder;
    juce::Label editorTitle;
    juce::TextButton undockButton { "Destacar" }, closeEditorButton { "Fechar" };

    std::unique_ptr<BelvarionMidiMapping::MidiSide> midiSide;
    int midiMappingCount = 0;

    juce::TextButton liveButton { "Live" };
    bool midiLearnActive = false;
    juce::TextButton midiMapButton { "Mapear MIDI" }, clearMapButton { "Limpar map." };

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
    /** Set once the dock is placed on every change of the children; cleared first at teardown. */
    bool safetyDockReady = false;

    juce::TextButton undoButton, redoButton, notesButton;
    /** "BELVARION_QA_OLED_CHANNEL": 9 puts a fixed test picture on the display's channels 7 and 8. */
    int qaOledChannel = 0;

    // Housekeeping and the debounced chain save.
    int timerTickCount = 0;
    juce::uint32 lastIdleReportMs = 0;
    /** MIDI messages the graph player dropped that the log already reported (message thread). */
    uint64_t reportedDroppedMidi = 0;
    juce::uint64 saveRequestGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
