// What the main component does when its pages, docks and header buttons call it: the performance panel's and the
// channel-effects dock's requests to the live layer engine, the header's clicks, and the MIDI device watcher.

#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "ui/console/VedizurEditor.h"

using belvarion::mainnav::insertIndexFor;

namespace
{
    /** A host parameter set from the user interface, so that the host (and MIDI learn) hear of it. */
    void setParameterFromUi (juce::RangedAudioParameter& parameter, float plainValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
        parameter.endChangeGesture();
    }
}

//==============================================================================
void MainComponent::performanceSetSustain (bool on)
{
    if (auto* engine = chain.getSolmeaLive(); engine != nullptr && engine->gsus != nullptr)
        setParameterFromUi (*engine->gsus, on ? 1.0f : 0.0f);

    agendarGravacaoDoSetup();
}

void MainComponent::performanceSetTranspose (int semitones)
{
    if (auto* engine = chain.getSolmeaLive(); engine != nullptr && engine->gtransp != nullptr)
        setParameterFromUi (*engine->gtransp, (float) semitones);

    if (pad != nullptr)
        pad->transposeSemitones.exchange (juce::jlimit (-12, 12, semitones));

    agendarGravacaoDoSetup();
}

void MainComponent::performanceSetPadVolume (float level)
{
    if (pad != nullptr)
    {
        pad->gain.exchange (level < 0.0f ? 0.0f : juce::jmin (level, 1.5f));

        // The parameter's own range clamps what the knob sends.
        if (pad->volumeParam != nullptr)
            setParameterFromUi (*pad->volumeParam, level);
    }

    agendarGravacaoDoSetup();
}

void MainComponent::performanceSelectChannel (int channel)
{
    if (auto* engine = chain.getSolmeaLive())
        engine->selectedLayer.exchange (belvarion::mainnav::clampSelectedChannel (channel));

    showDesktopWorkspace();
}

void MainComponent::performancePanic()
{
    if (pad != nullptr)
    {
        pad->selectedKey.exchange (-1);
        pad->loaderWakeEvent.signal();
    }

    padPanelRefreshState();
    resetMidiTransportState (false);
    tellSafetyAction (belvarion::stagenotice::SafetyAction::panicKeepingPad);
}

//==============================================================================
int MainComponent::channelFxSelectedChannel()
{
    auto* engine = chain.getSolmeaLive();
    return engine != nullptr ? engine->selectedLayer.load() : -1;
}

juce::String MainComponent::channelFxChannelName (int channel)
{
    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr || ! juce::isPositiveAndBelow (channel, belvarion::mainnav::numChannels))
        return {};

    juce::String name;

    {
        const juce::ScopedLock names (engine->namesLock);
        const auto& layer = engine->layers[(size_t) channel];
        name = layer.timbre.isNotEmpty() ? layer.timbre : layer.vstName;
    }

    // An empty channel a sound is loading into says so instead of calling itself empty, and so does one whose
    // SoundFont is built again at a new rate, which plays nothing until it lands.
    if (const auto loading = engine->layerLoadingName (channel);
        (name.isEmpty() || engine->isSoundFontRebuilding (channel)) && loading.isNotEmpty())
        return belvarion::console::loadingChannelText (loading);

    return name;
}

MainComponent::EffectSlotView MainComponent::channelFxEffect (int channel, int slot)
{
    EffectSlotView view;
    auto* engine = chain.getSolmeaLive();
    const int insert = insertIndexFor (channel, slot);

    if (engine == nullptr || insert < 0)
        return view;

    const auto i = (size_t) insert;

    if (juce::PluginDescription pending; engine->getPendingInsertDescription (insert, pending))
    {
        view.loading = true;
        view.name = pending.name;
    }
    else if (auto* plugin = engine->insertPlugins[i].get())
    {
        view.name = plugin->getName();
    }

    view.bypassed = engine->insertBypass[i].load();
    return view;
}

void MainComponent::channelFxToggleBypass (int channel, int slot)
{
    auto* engine = chain.getSolmeaLive();
    const int insert = insertIndexFor (channel, slot);

    if (engine == nullptr || insert < 0)
        return;

    auto& flag = engine->insertBypass[(size_t) insert];
    const bool before = flag.load();

    if (flag.exchange (! before) != ! before)
        engine->sendChangeMessage();
}

MainComponent::EffectLearnAction MainComponent::channelFxLearnAction (int channel, int slot)
{
    auto* engine = chain.getSolmeaLive();
    const int insert = insertIndexFor (channel, slot);

    if (engine == nullptr || insert < 0)
        return {};

    juce::String name;

    if (auto* plugin = engine->insertPlugins[(size_t) insert].get())
        name = plugin->getName();

    return { belvarion::mainnav::effectToggleLearnKind, belvarion::mainnav::effectToggleLearnArgument (channel, slot),
             belvarion::mainnav::effectToggleLearnLabel (name, channel) };
}

//==============================================================================
void MainComponent::liveButtonClicked()
{
    const bool on = liveButton.getToggleState();

    // Live always leaves the Stage page for the mixer: the console's Nord Stage editor steps off the desk.
    if (auto* console = getConsole(); console != nullptr && console->nordStageEditor != nullptr
                                      && console->nordStageEditor->isVisible())
        console->closeNordStageEditor();

    if (layout.desktopShell)
    {
        // The mixer comes back without the row of scene buttons: the scene strip carries the scenes here.
        if (liveScenePanel != nullptr)
            liveScenePanel->setVisible (false);

        closeScenesPage();

        if (midiMapButton.getToggleState() || midiLearnActive)
            finishMidiLearn (true);

        if (padEditorOpen)
            closePadEditor();

        showDesktopWorkspace();
        programDisplay.setVisible (false);

        if (! (dockedEditorIsLayerEngine && dockedEditor != nullptr))
            chain.openEditorForSlot (0);

        liveButton.setToggleState (true, juce::dontSendNotification);
        resized();
        repaint();
        return;
    }

    // The Stage page, the session page and the scenes page leave the workspace to the mixer: without the rail and the
    // desktop shell's Mesa, Live is the way back to the mixer from each. Every press toggles Live, and its row of
    // scene buttons follows (the layout lights Live exactly while the row shows).
    hidePerformancePanel();
    closeScenesPage();

    if (liveScenePanel != nullptr)
        liveScenePanel->setVisible (on);

    if (on)
    {
        if (padEditorOpen)
            closePadEditor();

        if (midiMapButton.getToggleState() || midiLearnActive)
            finishMidiLearn (true);

        // The live-scene panel takes the display row with the scenes.
        programDisplay.setVisible (false);
        resized();
        return;
    }

    programDisplay.setVisible (! midiMapButton.getToggleState());
    resized();
}

void MainComponent::scenesButtonClicked()
{
    // The compact header has no Mesa: "Cenas" pressed again on its own page brings the mixer back.
    if (scenesPageOpen && ! layout.desktopShell)
        closeScenesPage();
    else
        showScenesPage();
}

void MainComponent::audioInputToggleClicked()
{
    const bool wanted = audioInputToggle.getToggleState();
    outputPath.audioInputAuthorised.store (wanted);

    if (! setAudioInputChannelsEnabled (wanted) && wanted)
    {
        outputPath.audioInputAuthorised.store (false);
        audioInputToggle.setToggleState (false, juce::dontSendNotification);
    }

    chain.rebuildGraphConnections (-1, {});
    chain.saveChainState();
}

//==============================================================================
void MainComponent::midiDevicesChanged()
{
    if (! aliveFlag->load())
        return;

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this), alive = aliveFlag]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || ! alive->load())
            return;

        self->refreshMidiInputs();
    });
}

//==============================================================================
void MainComponent::wireHeaderHooks()
{
    liveButton.onClick = [this] { liveButtonClicked(); };
    audioMidiButton.onClick = [this] { showAudioSettings(); };
    librariesButton.onClick = [this] { showLibraries(); };
    pluginsButton.onClick = [this] { showPluginScanner(); };
    padButton.onClick = [this] { showPadWindow(); };
    ombrastButton.onClick = [this]
    {
        setOmbrastEnabled (! ombrastEnabled);
        ombrastButton.setToggleState (ombrastEnabled, juce::dontSendNotification);
    };
    scenesButton.onClick = [this] { scenesButtonClicked(); };
    performanceButton.onClick = [this] { togglePerformancePanel(); };
    saveButton.onClick = [this] { salvarTudo(); };
    notesButton.onClick = [this] { toggleNotesDock(); };
    stageButton.onClick = [this] { openInstrumentWorkspace(); };
    moreButton.onClick = [this] { showMoreSheet(); };
    audioInputToggle.onClick = [this] { audioInputToggleClicked(); };
    deviceInfoBar.onClick = [this]
    {
        if (audioMidiButton.onClick)
            audioMidiButton.onClick();
    };
}
