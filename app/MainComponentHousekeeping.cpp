// The main component's one-second housekeeping tick, in its fixed order: the key picture's sustain, the promotion of
// the audio setup, deferred node removals, the engines' service, the diagnostics lines, the MIDI inputs, and what
// the header, the device bar and the program display show. Every period is measured against one clock reading per
// tick.

#include "app/MainComponent.h"
#include "app/QaMilliseconds.h"
#include "audio/host/DeviceNames.h"
#include "audio/host/LayerEngineEditor.h"
#include "audio/host/ProgramDisplayContent.h"
#include "audio/host/StatusLogLines.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/LaunchkeyControl.h"
#include "midi/MidiDeviceSeam.h"
#include "ui/learn/MidiLearnPanel.h"

using namespace belvarion::audiohost;

namespace
{
    constexpr int housekeepingSlots = ChainHost::numSlots;
}

int MainComponent::promoteAfterTicksFrom (const juce::String& qaSeconds)
{
    const auto text = qaSeconds.trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return defaultPromoteAfterTicks;

    const int seconds = text.getIntValue();
    return seconds >= 1 ? seconds : defaultPromoteAfterTicks;
}

int MainComponent::housekeepingTickMsFrom (bool selfTest, const juce::String& qaMilliseconds)
{
    return selfTest ? belvarion::qa::millisecondsWithin (qaMilliseconds, 250, defaultHousekeepingTickMs) : defaultHousekeepingTickMs;
}

int MainComponent::callbackOverrunsNow() const
{
    return deviceManager.getCurrentAudioDevice() != nullptr ? outputPath.dropouts.callbackOverruns() : 0;
}

belvarion::realtime::BlockLoad MainComponent::takeWorstBlock()
{
    return deviceManager.getCurrentAudioDevice() != nullptr ? outputPath.takeWorstBlock() : belvarion::realtime::BlockLoad {};
}

void MainComponent::timerCallback()
{
    runHousekeepingTick();
}

void MainComponent::runHousekeepingTick()
{
    // 1. The key picture's sustain follows the live engine's latch, never waiting for the MIDI road.
    applyGlobalSustainToKeyPicture();

    // Failed loads that waited for the window to show.
    tellLoadFailures();

    // A device that stopped or went quiet is closed and opened again once it is back.
    audioDeviceHost.watchDevice (outputPath.processedBlocks.load());

    // 2. The running setup has proven itself after 25 ticks; a device that is not running is never promoted. The
    // log says once that the moment came while it was not, so a setup that was never remembered as good is explained.
    if (timerTickCount >= 0 && ++timerTickCount >= promoteAfterTicks)
    {
        if (audioDeviceHost.deviceRunning())
        {
            timerTickCount = -1;
            audioDeviceHost.promoteGoodAudioNow();
        }
        else if (! promotionWaitLogged)
        {
            promotionWaitLogged = true;
            juce::Logger::writeToLog ("AUDIO_PROMOCAO: dispositivo de audio parado na hora de promover o setup; "
                                      "promove quando voltar a tocar");
        }
    }

    // 3.
    const auto now = clockNow();

    // 4. Nodes a MIDI-mapping reader held go once it let go.
    chain.retryDeferredRemovals();

    // 5.
    if (periodElapsed (now, lastInsertListenerScanMs, 1000))
    {
        lastInsertListenerScanMs = now;

        for (int s = 0; s < housekeepingSlots; ++s)
            midiSide->targets().refreshInsertMappingIdentityCacheForSlot (s);
    }

    // 6. Insert plug-ins the audio thread let go are freed here; plug-ins that put out non-finite samples are reset.
    for (int s = 0; s < housekeepingSlots; ++s)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load()))
        {
            engine->reclaimRetiredInsertProcessors (false);
            engine->serviceHostedPluginNanResets();
        }

    // The framework tells of no plugged or unplugged MIDI device here: the list is compared on every tick.
    if (const auto& inputs = midiInputsCached (now); inputs != knownMidiInputs)
    {
        knownMidiInputs = inputs;
        midiDevicesChanged();
    }

    // 10, 11, 13–15.
    if (periodElapsed (now, lastDiagLogMs, 10000))
    {
        lastDiagLogMs = now;
        writeDiagnostics (now);
    }

    if (periodElapsed (now, lastMidiPollMs, 2000))
    {
        lastMidiPollMs = now;
        pollMidiInputs (now);
    }

    refreshDeviceStatus();

    if (programDisplay.isVisible() || qaOledChannel > 0)
        refreshProgramDisplay();

    refreshDeviceBar (now);
    serviceLaunchkey (now);

    // A binding made on the MIDI road shows on the open mapping page within a second.
    if (mappingPageVisible())
        refreshMidiMappingPanel();

    checkStemPlayback();

    // A change over the scene on air that reached the stage without a word to the scenes (a controller's fader, a
    // pad key) marks it within a second.
    if (liveScenes != nullptr)
        liveScenes->conferirPalcoSobreACena();

    // The performance panel follows what happened elsewhere (a scene deleted after its confirmation, a MIDI action).
    if (performanceSessionPanel != nullptr && performanceSessionPanel->isVisible())
        refreshPerformanceSessionPanel();

    // How the device thread runs, once per change (a device start that lands where the last one did says nothing).
    if (const auto scheduling = outputPath.scheduling.load();
        scheduling != belvarion::audiohost::AudioThreadScheduling::unknown && scheduling != reportedScheduling)
    {
        if (const auto line = belvarion::audiohost::audioThreadSchedulingLine (scheduling); line.isNotEmpty())
            juce::Logger::writeToLog (line);

        reportedScheduling = scheduling;
    }

    // MIDI the graph player's queue had no room for: every lost message is reported, note-offs included.
    if (const auto dropped = player.droppedMidiMessages(); dropped != reportedDroppedMidi)
    {
        juce::Logger::writeToLog ("MIDI: " + juce::String ((juce::int64) (dropped - reportedDroppedMidi))
                                  + " mensagem(ns) descartada(s); fila do grafo cheia");
        reportedDroppedMidi = dropped;
    }
}

void MainComponent::applyGlobalSustainToKeyPicture()
{
    // A change of the live engine's global sustain made on screen reaches the key picture within a second even
    // when nothing is played; the MIDI road is never waited for.
    auto& st = midiSide->state();
    const juce::ScopedTryLock callback (st.midiCallbackLock);

    if (! callback.isLocked())
        return;

    const juce::ScopedTryLock live (BelvarionMidiMapping::liveHandshakeLock());

    if (! live.isLocked())
        return;

    if (auto* engine = midiSide->targets().liveEngine())
        pianoVisualState->applySustainLatch (engine->globalSustainOn());
}

//==============================================================================
void MainComponent::writeDiagnostics (juce::uint32 now)
{
    DiagCounts counts;

    for (int s = 0; s < housekeepingSlots; ++s)
    {
        auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load());

        if (engine == nullptr)
            continue;

        ++counts.engines;
        counts.steals += engine->sampleVoices.pool.steals.load();
        counts.nonFinite += engine->nonFiniteBlockCount.load();
        counts.streamMisses += engine->sampleVoices.pool.streamMisses.load();

        // The diagnostics' own clip flags: the console's lamps keep theirs.
        for (int layer = 0; layer < VedizurProcessor::numLayers; ++layer)
            if (engine->readAndResetLayerClip (layer, VedizurProcessor::ClipReader::diagnostics))
                ++counts.clips;
    }

    // Each dropout once, whether the callback overran, the driver counted it, or both told of the same one.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        const auto& dropouts = outputPath.dropouts;
        counts.xruns = dropouts.dropouts();
        counts.driverXruns = dropouts.driverXruns();
        counts.callbackOverruns = callbackOverrunsNow();
    }

    diagLog.write (diagLine (counts), now);

    // Blocks whose input was withheld since the last run; each is counted once.
    const auto blocked = outputPath.blockedInputCallbacks.exchange (0);
    const auto widest = outputPath.maxBlockedInputChannels.exchange (0);

    if (blocked != 0)
        juce::Logger::writeToLog (audioIdleLine (outputPath.audioInputAuthorised.load(), audioDeviceHost.setupInputChannelCount(),
                                                 audioDeviceHost.activeInputChannelCount(), blocked, widest));
}

void MainComponent::pollMidiInputs (juce::uint32 now)
{
    const auto& inputs = midiInputsCached (now);
    juce::StringArray ids;
    bool someDisabled = false;

    for (const auto& input : inputs)
    {
        ids.add (input.identifier);
        someDisabled = someDisabled || (! BelvarionMidiMapping::LaunchkeyControl::isDawPort (input.name)
                                        && ! isMidiInputEnabled (input.identifier));
    }

    if (ids != knownMidiInputIds || someDisabled)
        refreshMidiInputs();
}

void MainComponent::refreshDeviceStatus()
{
    DeviceStatusInput in;
    auto* device = deviceManager.getCurrentAudioDevice();
    in.running = device != nullptr && device->isOpen() && device->isPlaying();
    in.errorOnRecord = audioDeviceHost.lastAudioError.isNotEmpty();

    if (in.running)
    {
        in.sampleRate = device->getCurrentSampleRate();
        in.bufferSize = device->getCurrentBufferSizeSamples();
        in.cpuUsage = deviceManager.getCpuUsage();
        in.deviceName = device->getName();
    }

    const auto texts = deviceStatusTexts (in);
    lastDeviceStatus = texts;

    // A device that plays again clears the error it had; a stopped one keeps the error readable on the label.
    if (in.running)
    {
        audioDeviceHost.lastAudioError.clear();
        statusLabel.setTooltip ({});
    }

    auto* undoHistory = [this]() -> juce::UndoManager*
    {
        if (auto* console = dynamic_cast<LayerEngineEditor*> (dockedEditor.get()))
            return console->editUndoManager();

        return nullptr;
    }();

    undoButton.setEnabled (undoHistory != nullptr && undoHistory->canUndo());
    redoButton.setEnabled (undoHistory != nullptr && undoHistory->canRedo());
    deviceInfoBar.setLatency (texts.latency, texts.status);

    if (layout.desktopRail && statusLabel.getText() != texts.status)
        repaint (layout.statusArea);

    statusLabel.setText (texts.status, juce::dontSendNotification);
}

void MainComponent::refreshProgramDisplay()
{
    ProgramDisplayInput in;
    in.qaChannel = qaOledChannel;

    if (auto* engine = chain.getSolmeaLive())
    {
        // The test hook selects its channel once, on the first tick that finds an engine.
        if (! qaOledChannelApplied && qaOledChannel >= 1 && qaOledChannel <= 14)
        {
            engine->selectedLayer.exchange (qaOledChannel - 1);
            qaOledChannelApplied = true;
        }

        readEngineIntoProgramDisplayInput (*engine, in);

        if (auto* console = dynamic_cast<LayerEngineEditor*> (dockedEditor.get()))
            in.masterMode = console->usesFocusedLayout() && console->masterPageActive();
    }

    // The scene on air leads the channel count, by its name or its number.
    if (liveScenes != nullptr)
    {
        in.currentScene = liveScenes->cenaAtiva;

        for (int i = 0; i < BelvarionLive::numCenas; ++i)
            in.scenes[(size_t) i] = { liveScenes->cenas[(size_t) i].filled, liveScenes->cenas[(size_t) i].name };
    }

    auto content = computeProgramDisplayContent (in);
    programDisplay.setProgram (content.title, content.subtitle, std::move (content.rows));
}

void MainComponent::refreshDeviceBar (juce::uint32 now)
{
    const auto midi = summariseMidiInputs (midiInputsCached (now),
                                           [this] (const juce::String& id) { return isMidiInputEnabled (id); });

    int mappings = 0;

    {
        auto& st = midiSide->state();
        const juce::ScopedLock mapLock (st.midiMapLock);
        mappings = std::max (0, st.mappingCountUnderMapLock());
    }

    auto& bar = deviceInfoBar;
    bool changed = false;
    auto update = [&changed] (auto& field, const auto& value)
    {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    };

    if (bar.keyboardName != midi.text || bar.keyboardConnected != midi.hasMidi)
    {
        bar.keyboardName = midi.text;
        bar.keyboardConnected = midi.hasMidi;
        changed = true;
    }

    update (bar.keyboardKind, midi.tag);

    if (bar.audioName != lastDeviceStatus.audioName || bar.audioConnected != lastDeviceStatus.audioOk)
    {
        bar.audioName = lastDeviceStatus.audioName;
        bar.audioConnected = lastDeviceStatus.audioOk;
        changed = true;
    }

    update (bar.audioKind, BelvarionAndroidDezav::audioTransportTag (lastDeviceStatus.audioName));
    update (bar.mapCount, mappings);
    midiMappingCount = mappings;

    if (changed)
    {
        bar.updateTooltip();
        bar.repaint();
    }

    // The learn strip says the same of the keyboards and the mappings, so a keyboard plugged in during learn shows.
    if (auto* learnPanel = getMidiLearnPanel())
    {
        learnPanel->setKeyboard (midi.hasMidi, midi.text);
        learnPanel->setMappingCount (mappings);
    }

    const bool active = midiActivityLit (now, midiSide->state().lastMidiActivityMs.load());

    if (bar.keyboardActive != active)
    {
        bar.keyboardActive = active;
        bar.repaint();
    }
}

//==============================================================================
juce::uint32 MainComponent::clockNow() const
{
    return housekeepingClock != nullptr ? housekeepingClock() : juce::Time::getMillisecondCounter();
}

void MainComponent::setMidiInputSeam (std::function<juce::Array<juce::MidiDeviceInfo>()> enumerator,
                                      std::function<bool (const juce::String&)> isEnabled)
{
    midiInputEnumerator = std::move (enumerator);
    midiInputEnabledQuery = std::move (isEnabled);
    midiInputsEnumerated = false;
}

bool MainComponent::isMidiInputEnabled (const juce::String& identifier)
{
    return midiInputEnabledQuery != nullptr ? midiInputEnabledQuery (identifier)
                                            : BelvarionMidiMapping::midiDeviceSeam().isInputEnabled (deviceManager, identifier);
}

const juce::Array<juce::MidiDeviceInfo>& MainComponent::midiInputsCached (juce::uint32 now)
{
    // Enumerating MIDI devices costs a system call round; the tick, the device bar and the audio page share one
    // enumeration every 4 s.
    if (! midiInputsEnumerated || periodElapsed (now, lastMidiEnumerationMs, 4000))
    {
        midiInputCache = midiInputEnumerator != nullptr ? midiInputEnumerator() : BelvarionMidiMapping::midiDeviceSeam().inputs();
        lastMidiEnumerationMs = now;
        midiInputsEnumerated = true;
    }

    return midiInputCache;
}
