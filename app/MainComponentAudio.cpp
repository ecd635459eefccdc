// The main component's audio side: the device callbacks, device changes, the housekeeping tick and the debounced
// chain save.

#include "app/MainComponent.h"
#include "ui/console/VedizurEditor.h"
#include "audio/fx/MasterProcessor.h"
#include "audio/fx/OmbrastProcessor.h"
#include "audio/host/AudioActivity.h"
#include "audio/host/StatusLogLines.h"
#include "engine/state/VedizurProcessor.h"

//==============================================================================
void MainComponent::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                      int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext& context)
{
    outputPath.process (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void MainComponent::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    outputPath.aboutToStart (device);
}

void MainComponent::audioDeviceStopped()
{
    outputPath.stopped();
}

void MainComponent::audioDeviceError (const juce::String& errorMessage)
{
    juce::Logger::writeToLog ("AUDIO_DRIVER error=" + errorMessage);

    juce::MessageManager::callAsync ([weak = juce::WeakReference<MainComponent> (this), alive = pluginAliveFlag, errorMessage]
    {
        auto* self = weak.get();

        if (! alive->load() || self == nullptr || self->closing)
            return;

        self->audioDeviceHost.lastAudioError = errorMessage;

        if (auto* engine = self->chain.getSolmeaLive(); engine != nullptr && engine->audition != nullptr)
            engine->audition->cancelNow();

        static_cast<belvarion::audiohost::AudioDeviceHost::Owner&> (*self)
            .setAudioStatusTooltip (errorMessage + juce::String::fromUTF8 (" / Abra Áudio para reabrir a interface."));
    });
}

double MainComponent::getCurrentSampleRate()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getCurrentSampleRate();

    return 44100.0;
}

int MainComponent::getCurrentBlockSize()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getCurrentBufferSizeSamples();

    return 512;
}

bool MainComponent::setAudioInputChannelsEnabled (bool enable)
{
    return audioDeviceHost.setAudioInputChannelsEnabled (enable);
}

bool MainComponent::reconcileAudioInputPolicy()
{
    return audioDeviceHost.reconcileAudioInputPolicy();
}

void MainComponent::setOmbrastEnabled (bool enabled)
{
    ombrastEnabled = enabled;

    if (ombrast != nullptr)
        ombrast->setOmbrastBypassed (! enabled);

    juce::Logger::writeToLog (juce::String ("OMBRAST: ") + (enabled ? "ligada" : "em bypass"));
}

void MainComponent::showLowRateWarning (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            juce::String::fromUTF8 ("Taxa de áudio baixa"), message, "OK", this);
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* settings = appProperties.getUserSettings();

    if (source == &deviceManager)
    {
        audioDeviceHost.handleDeviceChange();
        chain.rebuildGraphConnections();
        return;
    }

    if (source == &knownPluginList)
    {
        if (auto xml = knownPluginList.createXml())
            settings->setValue ("pluginList", xml.get());

        chain.refreshSlotChoices();
    }
    else if (master != nullptr && source == master)
    {
        masterSlider.setValue (master->getMasterDbParameter().get(), juce::dontSendNotification);
    }
    else if (auto* engine = chain.getSolmeaLive(); engine != nullptr && source == engine)
    {
        for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
            midiSide->targets().refreshInsertMappingIdentityCacheForSlot (s);

        agendarGravacaoDoSetup();
    }

    settings->saveIfNeeded();
}

//==============================================================================
void MainComponent::timerCallback()
{
    // A device that stopped or went quiet is closed and opened again once it is back.
    audioDeviceHost.watchDevice (outputPath.processedBlocks.load());

    // The running setup has proven itself after 25 ticks; a device that is not running is never promoted.
    if (timerTickCount >= 0 && ++timerTickCount >= 25 && audioDeviceHost.deviceRunning())
    {
        timerTickCount = -1;
        audioDeviceHost.promoteGoodAudioNow();
    }

    const auto now = juce::Time::getMillisecondCounter();

    chain.retryDeferredRemovals();
    applyGlobalSustainToKeyPicture();

    // The undo and redo buttons follow the console's edit history.
    {
        auto* console = getConsole();
        const auto* history = console != nullptr ? console->editHistory.get() : nullptr;
        undoButton.setEnabled (history != nullptr && history->undoManager.canUndo());
        redoButton.setEnabled (history != nullptr && history->undoManager.canRedo());
    }

    // The framework tells of no plugged or unplugged MIDI device here: the list is compared once a second.
    if (auto inputs = juce::MidiInput::getAvailableDevices(); inputs != knownMidiInputs)
    {
        knownMidiInputs = std::move (inputs);
        midiDevicesChanged();
    }

    for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load()))
        {
            engine->serviceHostedPluginNanResets();
            engine->reclaimRetiredInsertProcessors (false);
        }

    // Blocks whose input was withheld, reported every 10 s and only when there were any.
    if (lastIdleReportMs == 0 || now - lastIdleReportMs >= 10000u)
    {
        lastIdleReportMs = now == 0 ? 1 : now;
        const auto blocked = outputPath.blockedInputCallbacks.exchange (0);
        const auto widest = outputPath.maxBlockedInputChannels.exchange (0);

        if (blocked != 0)
            juce::Logger::writeToLog (belvarion::audiohost::audioIdleLine (outputPath.audioInputAuthorised.load(),
                                                                           audioDeviceHost.setupInputChannelCount(),
                                                                           audioDeviceHost.activeInputChannelCount(),
                                                                           blocked, widest));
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
void MainComponent::agendarGravacaoDoSetup()
{
    if (++saveRequestGeneration == 0)
        ++saveRequestGeneration;

    const auto generation = saveRequestGeneration;

    juce::Timer::callAfterDelay (2000, [safe = juce::Component::SafePointer<MainComponent> (this), generation]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || generation == 0 || generation != self->saveRequestGeneration || self->closing)
            return;

        const auto lastMidi = self->midiSide->state().lastMidiActivityMs.load();

        if (juce::Time::getMillisecondCounter() - lastMidi < 2500u)
        {
            self->agendarGravacaoDoSetup();
            return;
        }

        const auto lastAudible = BelvarionAudioActivity::lastAudibleMs.load();

        if (lastAudible > 0 && juce::Time::currentTimeMillis() - lastAudible <= 1200)
        {
            self->agendarGravacaoDoSetup();
            return;
        }

        self->chain.saveChainState();
    });
}
