// The main component's construction and teardown, in their fixed orders.

#include "app/MainComponent.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"
#include "ui/console/VedizurEditor.h"
#include "ui/picker/PickerPreferences.h"
#include "app/AppPaths.h"
#include "app/BelvarionApplication.h"
#include "app/BootRecovery.h"
#include "app/CloseBound.h"
#include "app/PluginListStartup.h"
#include "app/ServiceSessionLeftovers.h"
#include "app/SettingsFileGuard.h"
#include "midi/NordPanelModelMap.h"
#include "dsp/BlockTimeRecorder.h"
#include "dsp/MasterProcessor.h"
#include "dsp/OmbrastProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/formats/NsmpPadSource.h"
#include "nord/library/NordPadHooks.h"
#include "nord/library/NordPaths.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "plugins/BelvarionPluginScanner.h"
#include "ui/plugins/PluginWindows.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "ui/about/AboutPanel.h"
#include "ui/more/MoreSheet.h"
#include "ui/look/ChooserFolders.h"
#include "ui/look/ChordDetect.h"

namespace
{
    using Graph = juce::AudioProcessorGraph;
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    // The pads, the Nord library and the timbre library reach the application's folders through these; installed
    // before the first pad or layer engine exists.
    void installProcessWideServices()
    {
        belvarion::nord::NordPaths::Places nordPlaces;
        nordPlaces.managedDataFolder = [] { return AppPaths::managedDataFolder(); };
        nordPlaces.appFolder = [] { return AppPaths::appFolder(); };
        nordPlaces.userLibraryRoots = [] { return AppPaths::userLibraryRoots(); };
        nordPlaces.sharedBelvarionFolder = [] { return AppPaths::sharedBelvarionFolder(); };
        belvarion::nord::NordPaths::setPlaces (std::move (nordPlaces));

        belvarion::pads::PadServices services;
        services.managedDataFolder = [] { return AppPaths::managedDataFolder(); };
        services.findLibrary = [] (const juce::StringArray& names) { return AppPaths::findLibrary (names); };
        services.loadNordSampleFile = belvarion::nord::loadNordSamplePadSource;
        belvarion::nord::installNordPadHooks (services);
        PadProcessor::setServices (std::move (services));
        VedizurProcessor::setFastCoreCountProvider (belvarionFastPhysicalCores);
        // A Nord program's synth layers play on the Nord synth engine.
        belvarion::nord::installNordInstanceSynthEngine();
        // The layer engine's editor is the mixer console; its picker keeps its favourites beside the settings.
        VedizurProcessor::setEditorFactory ([] (VedizurProcessor& engine) -> juce::AudioProcessorEditor* { return new VedizurEditor (engine); });
        belvarion::picker::PickerPreferences::setSettingsFolder ([] { return belvarionSettingsFile().getParentDirectory(); });

        VedizurTimbreLibrary::LibraryPlaces places;
        places.managedDataFolder = [] { return AppPaths::managedDataFolder(); };
        places.appFolder = [] { return AppPaths::appFolder(); };
        places.userLibraryRoot = [] { return AppPaths::userLibraryRoot(); };
        places.findLibraryDeep = [] (const juce::StringArray& names, int depth) { return AppPaths::findLibraryDeep (names, depth); };
        places.sharedBelvarionFolder = [] { return AppPaths::sharedBelvarionFolder(); };
        VedizurTimbreLibrary::setLibraryPlaces (std::move (places));
    }

    /** What the chain's layer engines need of the sample libraries. */
    belvarion::audiohost::LayerEngineContentHooks makeContentHooks()
    {
        belvarion::audiohost::LayerEngineContentHooks hooks;

        hooks.samplesFolder = [] (int instance)
        {
            switch (instance)
            {
                case 1: return VedizurProcessor::veltrinSamplesFolder();
                case 2: return VedizurProcessor::worshipSamplesFolder();
                case 3: return VedizurProcessor::aldemorSamplesFolder();
                default: return VedizurProcessor::defaultSamplesFolder();
            }
        };

        hooks.startEntriesScan = [] (VedizurProcessor& engine)
        {
            engine.entriesReady = false;
            engine.entries.clear();
            engine.startEntriesScanAsync (true);
        };

        // The engine plays the demo set once its catalogue is ready (at once when it already is).
        hooks.playDemoSet = [] (VedizurProcessor& engine)
        {
            engine.showroomPending = true;

            if (engine.entriesReady)
                engine.applyShowroomIfPending();
        };
        return hooks;
    }

    constexpr juce::uint32 labelColour = 0xffa3a1ad;

    /** The notice for map files that start-up could not read at all, or a pair journal it set aside. */
    RecoveryNotice midiMapNotice (const BelvarionMidiMapping::MidiMapStore& store)
    {
        const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

        if (store.unreadableFile.isNotEmpty())
            return { utf8 ("Mapeamentos MIDI suspensos"),
                     utf8 ("O Belvarion não consegue ler o arquivo de mapeamentos MIDI \"") + store.unreadableFile + "\": "
                         + store.unreadableReason
                         + utf8 (".\n\nNada foi apagado. Os mapeamentos de knobs, faders e teclas ficam desligados e não "
                                 "serão gravados nesta sessão, para não destruir o que está lá. Corrija ou remova esse "
                                 "item na pasta de configurações e abra o Belvarion de novo.") };

        if (store.journalSetAsideAs.isNotEmpty())
            return { utf8 ("Mapeamentos MIDI conferidos"),
                     utf8 ("O registro de uma gravação interrompida dos mapeamentos MIDI estava danificado. Ele foi "
                           "guardado como \"") + store.journalSetAsideAs
                         + utf8 ("\", e os mapeamentos foram lidos dos próprios arquivos.\n\nConfira se os seus "
                                 "knobs, faders e teclas fazem o que devem.") };

        return {};
    }
}

MainComponent::MainComponent (bool safe, BelvarionMidiMapping::DeferredOwnerTeardownGate* gate)
    : safeMode (safe), teardownGate (gate)
{
    installProcessWideServices();

    // 1. The members exist; the tooltip window joins as a hidden child.
    addChildComponent (tooltipWindow);

    // 2.
    setOpaque (true);

    if (safeMode)
        juce::Logger::writeToLog ("SAFE_MODE: Belvarion iniciou sem restaurar plugins de terceiros");

    // 3. The settings file: the same options boot recovery uses. One that cannot be read is moved aside before
    // anything writes, so the defaults never replace the user's only copy.
    const auto qaFolder = AppPaths::absoluteFolderFromEnvironment ("BELVARION_QA_SETTINGS_DIR");

    if (qaFolder != juce::File())
        juce::Logger::writeToLog ("QA: configuracoes isoladas em " + qaFolder.getFullPathName());

    const auto settingsCheck = belvarionCheckSettingsFile (belvarionSettingsFile(),
                                                           juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));
    // The store's own saves (its timed one, the one when it goes) would go through the framework's writer, which
    // can move a cut-short file over a whole one when the disk fills: they are off, and every save of this store goes
    // through saveSettingsFile, as soon after a change.
    appProperties.setStorageParameters (belvarionSettingsStoreOptions (settingsCheck, belvarionSettingsFile()));
    auto* settings = appProperties.getUserSettings();
    settings->addChangeListener (this);
    verificarPastaDeConfiguracoes (settingsCheck);
    // The file choosers open where the player last chose, also after a restart.
    belvarion::choosers::keepFoldersIn (settings);

    // A service session's import that a kill cut short is completed or undone before the scenes and the chain are
    // read, so that both come from one session; what export and import leave behind goes with it.
    const auto sessionPlaces = belvarion::servicesession::LugaresDaImportacao::aoLadoDe (belvarionSettingsFile());
    const auto leftoversBefore = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0);
    const auto sessionImportNotice = belvarion::servicesession::avisoDaImportacaoRecuperada (
        belvarion::servicesession::recuperarImportacaoInterrompida (*settings, sessionPlaces,
                                                                    [this] { return saveSettingsFile(); }));
    belvarion::servicesession::limparSobrasDaSessaoNaAbertura (*settings, sessionPlaces, leftoversBefore);

    // 4.
    launchkeyMappingEnabled = settings->getBoolValue ("launchkeyMappingEnabled", true);

    // 5. The plug-in catalogue (not in safe mode).
    if (! safeMode)
    {
        formatManager.addDefaultFormats();
        auto scanner = std::make_unique<BelvarionPluginScan::BelvarionPluginScanner>();
        scanner->setKnownList (&knownPluginList);
        knownPluginList.setCustomScanner (std::move (scanner));
        belvarionRestorePluginList (knownPluginList, *settings, pluginBlacklistQuarantine, belvarionSettingsFile(),
                                    [this] { return saveSettingsFile(); });
        knownPluginList.addChangeListener (this);
    }

    // The MIDI road, over the settings file's folder and the application's teardown gate.
    midiSide = std::make_unique<BelvarionMidiMapping::MidiSide> (static_cast<BelvarionMidiMapping::MidiSideHost&> (*this),
                                                                 belvarionSettingsFile(), teardownGate);
    midiSide->setGraphMidiInput (&player);
    setUpMidiLearn();
    setUpMidiMappingPage();

    // 6–8.
    addFixedNodes();
    setUpMacroKnobs();
    player.setProcessor (&graph);

    // 9. The audio device. A crash inside its opening is told apart from one anywhere else by the next start.
    belvarionMarkAudioOpening (true);
    audioDeviceHost.openAtStartup (safeMode);
    belvarionMarkAudioOpening (false);
    deviceManager.addAudioCallback (this);
    belvarion::realtime::BlockTimeRecorder::program().xrunCount = [this] { return outputPath.dropouts.dropouts(); };
    deviceManager.addChangeListener (this);

    if (master != nullptr)
    {
        master->addChangeListener (this);
        master->addListener (this);
    }

    // 10. The MIDI maps, then the routes. Stored Nord panel actions are decoded by the panel's own map.
    BelvarionMidiMapping::installNordPanelMap (&BelvarionMidiMapping::nordPanelModelMap());
    midiSide->restoreAtStartup();
    midiSide->routes().rebuildControllerRoutesIfNeeded (true);
    refreshMidiInputs();

    if (launchkeyMappingEnabled)
    {
        lastLaunchkeySetupMs = clockNow();
        setupLaunchkey();
    }

    // 11. The live scenes from their file; the scene panels and docks receive them.
    setUpLiveScenes();
    restaurarCenas();
    setUpPadPages();

    // Pages that no scene names (a capture or an import cut short) go, once the scenes were read from their file.
    if (liveScenes->arquivoDeCenas().existsAsFile() && ! liveScenes->gravacaoDeCenasBloqueada)
        belvarion::servicesession::removerPaginasOrfas (liveScenes->paginas().folder(), liveScenes->cenas, leftoversBefore);

    // 12. The stage notice waits hidden; from here on the stage-safety dock is re-placed whenever the children
    // change.
    addChildComponent (stageToast);
    safetyDockReady = true;

    // 13. One alert for map files written by a newer version, one for map files that cannot be read at all, one
    // for damaged map files whose mappings started empty, one for a settings file that could not be read.
    avisarSobreArquivosDeVersaoFutura();
    showNotice (midiMapNotice (midiSide->store()));
    const auto damagedMaps = midiSide->store().alertaDeMapasDanificados();
    showNotice ({ damagedMaps.titulo, damagedMaps.texto });
    showNotice (belvarionSettingsNoticeFor (settingsCheck));
    showNotice (sessionImportNotice);
    belvarion::servicesession::esquecerImportacaoRecuperada (sessionPlaces);
    tellKeptStudioRecordings();

    // 14.
    setUpLiveAndEditButtons();

    // 15. MIDI from every enabled input; the saved buffer and rate.
    deviceManager.addMidiInputDeviceCallback ({}, this);
    audioDeviceHost.reapplySavedBufferAndRate();

    // 16, 18.
    setUpHeaderNavigation();
    setUpAudioSettingsPage();
    setUpSaveAndScenesButtons();

    // 19. The device bar, and the bottom dock's choice between the channel effects and the played notes.
    deviceInfoBar.updateTooltip();
    addAndMakeVisible (deviceInfoBar);
    bottomDockShowsNotes = settings->getValue ("bottomDock", {}) == "notes";
    setUpChannelFxDock();

    // 20–22.
    setUpToolButtons();
    setUpStatusAndBrand();

    // 22.
    setUpProgramDisplay();
    wireHeaderHooks();
    wireStudioButton();

    // Presses anywhere in the window reach the component (MIDI learn arms what was pressed); its own come to it
    // directly, once.
    addMouseListener (&childPointerRelay, true);
    knownMidiInputs = midiInputsCached (clockNow());

    // 23.
    promoteAfterTicks = promoteAfterTicksFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_AUDIO_PROMOTE_SECONDS", {}));
    startTimer (housekeepingTickMsFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty(),
                                        juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_HOUSEKEEPING_TICK_MS", {})));

    // 24–26.
    chain.contentHooks = makeContentHooks();
    chain.setAliveToken (pluginAliveFlag);
    setUpSlotRowsAndMasterStrip();
    setUpEditorDock();
    restoreStartupChain();
    chain.rebuildGraphConnections();

    // Slot 0's editor docks once the window shows (30): every pass until then keeps its room, so that no control the
    // window shows first moves when it comes.
    startDockNodeId = chain.slot (0).nodeId;

    // 27. The scene that was active at exit comes back once the restored engine is ready, unless the restored
    // setup holds what the player changed after it.
    liveScenes->setupRestauradoComMarca (chain.restoredLiveSceneMark);
    liveScenes->agendarReconciliacaoDoStartup();

    // 28–29.
    setSize (1280, 720);
    isConstructing = false;

    // What the last close could not write is told once the window shows; a close that cannot delete its windows
    // (its display gone) still writes what this component keeps.
    rememberTheLastClose();
    belvarion::closing::setWriter (this, [this] { writeWhatTheCloseKeeps(); });

    // 30. Slot 0's editor once more after construction, when the window shows the component.
    if (chain.slot (0).nodeId != Graph::NodeID())
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            auto* self = safe.getComponent();

            if (self == nullptr)
                return;

            const bool wasOnItsWay = std::exchange (self->startDockNodeId, Graph::NodeID()) != Graph::NodeID();

            if (self->chain.slot (0).nodeId != Graph::NodeID())
                self->chain.openEditorForSlot (0);

            // Nothing docks after all (slot 0 emptied, or its editor floats): the room kept for it goes.
            if (wasOnItsWay && self->editorOnItsWay() == nullptr && self->dockedEditor == nullptr)
                self->updateDockLayout();
        });
    }
    else
    {
        startDockNodeId = {};
    }
}

MainComponent::~MainComponent()
{
    // Children leave from here on without re-placing the dock.
    safetyDockReady = false;
    stopTimer();

    // The display's own timer no longer calls into the component.
    programDisplay.chordTextProvider = nullptr;
    programDisplay.channelLevelProvider = nullptr;

    // The studio window goes first; a recording it still finalises is completed before it is deleted.
    closeStudioWindow();

    beginOwnerTeardown();
    removeMouseListener (&childPointerRelay);
    pluginAliveFlag->store (false);
    aliveFlag->store (false);

    // The surface's input no longer calls in; the plug-in manager goes next: it may still put an open
    // revalidation's plug-ins back into the quarantine.
    launchkey.reset();
    deletePluginScannerWindow();

    // No MIDI comes in any more; the library page and the About card go; then the chain is saved while the graph
    // runs (the player's last change first), and the maps follow when they changed, within the close's bound.
    stopMidiInputForClose();
    closeLibrariesPageForShutdown();
    aboutPanel.reset();
    writeWhatTheCloseKeeps();
    belvarion::choosers::stopKeepingFoldersIn (appProperties.getUserSettings());

    // The overlays go before the buttons and engines their hooks reach.
    floatingSafetyDock.reset();
    channelFxSheet.reset();
    channelFxDock.source = {};
    moreSheet.reset();
    performanceSessionPanel.reset();
    padEditorPanel.reset();
    padPanel.reset();

    // The meter's hooks read the master processor, which goes with the graph below.
    if (masterMeter != nullptr)
        removeChildComponent (masterMeter.get());

    masterMeter.reset();
    detachAudioSide();

    if (dockedEditor != nullptr)
    {
        dockedEditor->removeComponentListener (this);

        if (dockedEditor->processor.getActiveEditor() == dockedEditor.get())
            dockedEditor->processor.editorBeingDeleted (dockedEditor.get());

        dockedEditor.reset();
    }

    // The audio page shows the device's input level: it goes once the audio thread no longer enters the component.
    audioSettingsPage.reset();
    pluginWindows.clear();

    chain.detachEnginesFromHost();

    for (auto& attachment : macroAttachments)
        attachment.reset();

    chain.clearAllSlotsAndGraph();
    master = nullptr;
    pad = nullptr;
    padSynthPointer = nullptr;
    ombrast = nullptr;

    saveSettingsFileAtClose();
    belvarion::closing::clearWriter (this);

    if (auto* settings = appProperties.getUserSettings())
        settings->removeChangeListener (this);

    appProperties.closeFiles();
}

void MainComponent::closeLibrariesPageForShutdown()
{
    // At shutdown the page waits up to 2 s (not the user's 60 ms) for a running install to stop, so that the
    // install ends cleanly before the process does.
    if (librariesPage != nullptr)
    {
        librariesPage->applicationClosing = true;
        librariesPage.reset();
    }
}

void MainComponent::detachAudioSide()
{
    if (master != nullptr)
    {
        master->removeChangeListener (this);
        master->removeListener (this);
    }

    if (pad != nullptr)
        static_cast<juce::AudioProcessor*> (pad)->removeListener (this);

    if (padSynthPointer != nullptr)
        static_cast<juce::AudioProcessor*> (padSynthPointer)->removeListener (this);

    deviceManager.removeAudioCallback (this);
    deviceManager.removeChangeListener (this);
    belvarion::realtime::BlockTimeRecorder::program().xrunCount = nullptr;
    knownPluginList.removeChangeListener (this);
    player.setProcessor (nullptr);
}

//==============================================================================
void MainComponent::addFixedNodes()
{
    auto add = [this] (std::unique_ptr<juce::AudioProcessor> processor)
    {
        auto node = graph.addNode (std::move (processor));
        return node != nullptr ? node->nodeID : Graph::NodeID();
    };

    belvarion::audiohost::FixedGraphNodes fixed;
    fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
    fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
    fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
    fixed.padSynthMidiInput = add (std::make_unique<IO> (IO::midiInputNode));

    for (auto& effectInput : fixed.effectMidiInputs)
        effectInput = add (std::make_unique<IO> (IO::midiInputNode));

    auto masterOwned = std::make_unique<MasterProcessor>();
    master = masterOwned.get();
    fixed.master = add (std::move (masterOwned));

    auto ombrastOwned = std::make_unique<OmbrastProcessor>();
    ombrast = ombrastOwned.get();
    fixed.ombrast = add (std::move (ombrastOwned));
    ombrast->setOmbrastBypassed (! ombrastEnabled);

    auto padOwned = std::make_unique<PadProcessor>();
    pad = padOwned.get();
    fixed.pad = add (std::move (padOwned));
    static_cast<juce::AudioProcessor*> (pad)->addListener (this);

    auto synthOwned = std::make_unique<PadSynthProcessor>();
    padSynthPointer = synthOwned.get();
    fixed.padSynth = add (std::move (synthOwned));
    static_cast<juce::AudioProcessor*> (padSynthPointer)->addListener (this);

    chain.setFixedNodes (fixed, master, pad, padSynthPointer);
    chain.setMidiSide (midiSide.get());
    chain.setMappingReaderCount (&ownerLeaseCount.raw());
    midiSide->targets().setFixedProcessors (master, pad, padSynthPointer);
}

void MainComponent::setUpMacroKnobs()
{
    const char* tooltips[4] = { "Ambiência", "Reverb", "Delay", "Master" };
    const char* ids[4] = { "padMacroAmbience", "padMacroReverb", "padMacroDelay", "padMacroMaster" };

    for (size_t i = 0; i < macroSliders.size(); ++i)
    {
        auto& knob = macroSliders[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0, 0.001);
        knob.setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff5a6eu));
        knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff373746u));
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        knob.setTooltip (juce::String::fromUTF8 (tooltips[i]));
        addChildComponent (knob);

        if (auto* parameter = padSynthPointer != nullptr ? padSynthPointer->getParameterById (ids[i]) : nullptr)
            macroAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, nullptr);
    }
}

void MainComponent::setUpSlotRowsAndMasterStrip()
{
    const char* titles[4] = { "INSTRUMENTO", "EFEITO 1", "EFEITO 2", "EFEITO 3" };

    for (int i = 0; i < belvarion::audiohost::ChainHost::numSlots; ++i)
    {
        auto& slot = chain.slot (i);
        slot.titleLabel.setText (titles[i], juce::dontSendNotification);
        slot.titleLabel.setJustificationType (juce::Justification::centred);
        slot.titleLabel.setFont (juce::Font (13.0f));
        slot.titleLabel.setColour (juce::Label::textColourId, juce::Colour (labelColour));
        addAndMakeVisible (slot.titleLabel);

        slot.chooser.onChange = [this, i] { chain.slotSelectionChanged (i); };
        addAndMakeVisible (slot.chooser);

        slot.openEditorButton.onClick = [this, i] { chain.openEditorForSlot (i); };
        addAndMakeVisible (slot.openEditorButton);
    }

    masterLabel.setText ("MASTER", juce::dontSendNotification);
    masterLabel.setJustificationType (juce::Justification::centred);
    masterLabel.setFont (juce::Font (13.0f));
    masterLabel.setColour (juce::Label::textColourId, juce::Colour (labelColour));
    addAndMakeVisible (masterLabel);

    masterSlider.setSliderStyle (juce::Slider::LinearVertical);
    masterSlider.setWantsKeyboardFocus (false);
    masterSlider.setRange (-60.0, 10.0, 0.1);
    masterSlider.setValue (0.0, juce::dontSendNotification);
    masterSlider.setSkewFactorFromMidPoint (-6.0);
    masterSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    masterSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 17);
    masterSlider.setTextValueSuffix (" dB");
    masterSlider.onValueChange = [this]
    {
        const auto v = (float) masterSlider.getValue();

        if (master != nullptr && std::isfinite (v))
            master->setMasterDb (juce::jlimit (-60.0f, 10.0f, v));

        // While learn is on, moving the master fader on screen makes the master the learn target.
        if (midiLearnActive && ! midiSide->routes().isApplyingMappedController())
            armMasterAsLearnTarget();
    };
    masterSlider.onDragEnd = [this] { agendarGravacaoDoSetup(); };
    addAndMakeVisible (masterSlider);

    // The docked-editor frame, hidden until an editor is docked.
    editorTitle.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (editorTitle);
    editorViewport.setViewedComponent (&editorHolder, false);
    editorViewport.setScrollBarThickness (8);
    addChildComponent (editorViewport);
    addChildComponent (undockButton);
    addChildComponent (closeEditorButton);

    // The master output meter: each peak the audio thread gathered is taken once; the clip flag stays until the
    // meter's clip indicator is clicked; the limiter lights it while it reduces by more than half a decibel.
    masterMeter = std::make_unique<LevelMeter> (2,
        [this] (int channel)
        {
            return master != nullptr ? master->peakForMainWindow[channel <= 0 ? 0 : 1].exchange (0.0f) : 0.0f;
        },
        [this] { return master != nullptr && master->overloadFlag.load(); });
    masterMeter->limitProvider = [this] { return master != nullptr && master->gainReductionDb.load() < -0.5f; };
    masterMeter->onClipReset = [this] (const juce::MouseEvent&)
    {
        if (master != nullptr)
            master->overloadFlag.store (false);
    };
    masterMeter->clipFollowsSource = 0;
    masterMeter->repaint();
    addAndMakeVisible (*masterMeter);
}

void MainComponent::setUpProgramDisplay()
{
    // The chord of the notes the live engine holds, and its channels' levels.
    programDisplay.chordTextProvider = [this]() -> juce::String
    {
        auto* engine = chain.getSolmeaLive();

        if (engine == nullptr)
            return {};

        bool held[128] {};
        engine->getHeldNotes (held);
        return ChordDetect::nameFor (held);
    };

    programDisplay.channelLevelProvider = [this] (int channel)
    {
        // A fixed picture on two channels for checking the display by eye.
        if (qaOledChannel == 9 && (channel == 7 || channel == 8))
            return channel == 7 ? 0.12f : 0.88f;

        auto* engine = chain.getSolmeaLive();
        return engine != nullptr ? engine->getLayerLevelShown (channel) : 0.0f;
    };

    addAndMakeVisible (programDisplay);
    qaOledChannel = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_OLED_CHANNEL", {}).getIntValue();
}

void MainComponent::restoreStartupChain()
{
    chain.refreshSlotChoices();

    if (safeMode)
        juce::Logger::writeToLog ("SAFE_MODE: cadeia salva ignorada; usando instrumentos internos neutros");
    else
        chain.restoreChainState();

    if (chain.slot (0).nodeId == juce::AudioProcessorGraph::NodeID())
    {
        // A saved instrument plug-in still loading is not cancelled: the engine plays until it is ready.
        chain.placeStandInEngine (0);
        chain.slot (0).chooser.setSelectedId (belvarion::audiohost::ChainHost::builtInEngineItemId, juce::dontSendNotification);
        chain.refreshSlotChoices();

        if (chain.slot (0).nodeId != juce::AudioProcessorGraph::NodeID())
            chain.openEditorForSlot (0);
    }
}

void MainComponent::avisarSobreArquivosDeVersaoFutura()
{
    const auto& store = midiSide->store();
    const auto alert = liveScenes->alertaDeVersaoFutura (store.ccFutureProtected, store.noteFutureProtected);
    showNotice ({ alert.titulo, alert.texto });
}

void MainComponent::showNotice (const RecoveryNotice& notice)
{
    if (notice.title.isEmpty())
        return;

    juce::Logger::writeToLog ("AVISO: " + notice.title);

    // A box needs a display to lay itself out on; without one (a headless run) the log line is all there is.
    if (belvarionDisplayAvailable())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, notice.title, notice.message, "Entendi");
}

//==============================================================================

void MainComponent::beginOwnerTeardown()
{
    // Before the lease counter closes: a recording being finished holds the teardown until its movie is written.
    finishStudioRecordingBeforeClosing();
    closing.store (true);

    if (liveScenes != nullptr)
        liveScenes->encerrar();

    if (midiSide != nullptr)
        midiSide->beginTeardown();

    aliveFlag->store (false);
    teardownHasBegun.store (true);
    ownerLeaseCount.close();
}

bool MainComponent::acquireOwnerLease() noexcept
{
    if (teardownHasBegun.load())
        return false;

    return ownerLeaseCount.tryAcquire();
}

void MainComponent::resetMidiTransportState (bool reassertHeldSustain)
{
    if (midiSide != nullptr)
        midiSide->actions().resetMidiTransportState (reassertHeldSustain);
}


//==============================================================================
void MainComponent::showLibraries()
{
    if (librariesPage != nullptr)
        return;

    // The library page stands alone: the audio page and the About card close under it.
    if (audioSettingsPage != nullptr)
    {
        audioSettingsPage.reset();
        audioMidiButton.repaint();
    }

    aboutPanel.reset();
    librariesPage = std::make_unique<LibraryCatalogPanel>();

    // The page never deletes itself from inside its own callback: the deletion is posted, and dropped when the
    // component is gone by then; the rail's active marks follow it.
    librariesPage->onClose = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* self = safe.getComponent())
            {
                self->librariesPage.reset();
                self->refreshRailActive();
            }
        });
    };

    librariesPage->onLibrariesChanged = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
            self->rescanInstalledLibraries();
    };

    addAndMakeVisible (*librariesPage);
    refreshRailActive();
    librariesPage->setBounds (getLocalBounds());
    librariesPage->grabKeyboardFocus();
    librariesPage->toFront (true);
}

void MainComponent::rescanInstalledLibraries()
{
    for (int i = 0; i < belvarion::audiohost::ChainHost::numSlots; ++i)
    {
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (i).processor.load()))
        {
            engine->entriesReady = false;
            engine->startEntriesScanAsync (false);
        }
    }

    statusLabel.setText ("Bibliotecas atualizadas", juce::dontSendNotification);
}
