// The main component's audio side: the device callbacks, device changes and the debounced chain save.

#include "app/MainComponent.h"
#include "app/SetupSaveDelay.h"
#include "dsp/MasterProcessor.h"
#include "dsp/OmbrastProcessor.h"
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

    // The rest belongs on the message thread, so it is posted. The text is captured by value, as
    // the reference passed in need not outlive this call.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<MainComponent> (this), alive = pluginAliveFlag, errorMessage]
    {
        auto* self = weak.get();

        // The flag is read through the lambda's own copy, so it can be asked before the component
        // is touched. The closing member comes last because it needs a live self.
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
    // With no device open the answer is 44100, which a caller cannot tell from a device running at
    // that rate.
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getCurrentSampleRate();

    return 44100.0;
}

int MainComponent::getCurrentBlockSize()
{
    // 512 samples stand in when no device is open. Together with the fallback rate that makes a
    // block of about 11.6 ms.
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
    // The choice is kept even while there is no processor to apply it to. The processor takes the
    // opposite sense: enabled true becomes bypassed false.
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

    // Changes of the settings themselves end here and do not reach the direct save at the bottom.
    if (source == settings)
    {
        agendarGravacaoDasConfiguracoes();
        return;
    }

    if (source == &deviceManager)
    {
        // The host deals with the changed device first, so the graph's connections are rebuilt on
        // the state it leaves.
        audioDeviceHost.handleDeviceChange();
        chain.rebuildGraphConnections();
        return;
    }

    if (source == &knownPluginList)
    {
        // When no XML can be made, the stored list stays as it was. Storing a different value
        // makes the settings broadcast a change of their own, which comes back through the first
        // branch.
        if (auto xml = knownPluginList.createXml())
            settings->setValue ("pluginList", xml.get());

        chain.refreshSlotChoices();
    }
    else if (master != nullptr && source == master)
    {
        // The slider only follows the parameter here. Without dontSendNotification its own change
        // handling would run as if the user had moved it.
        masterSlider.setValue (master->getMasterDbParameter().get(), juce::dontSendNotification);
    }
    else if (auto* engine = chain.getSolmeaLive(); engine != nullptr && source == engine)
    {
        // A change broadcast does not say what changed, so the cache is refreshed for each slot,
        // and then the setup is queued for saving.
        for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
            midiSide->targets().refreshInsertMappingIdentityCacheForSlot (s);

        agendarGravacaoDoSetup();
    }

    // A load that failed, also late on a loader thread, is told on screen.
    if (dynamic_cast<VedizurProcessor*> (source) != nullptr)
        tellLoadFailures();

    // Reached by the plug-in list, the master, the engine and any source not recognised above; the
    // settings and the device manager have already returned.
    saveSettingsFile();
}

//==============================================================================
void MainComponent::agendarGravacaoDoSetup()
{
    // Whatever asks for the setup to be saved changed the stage: the scene on air may no longer sound as it.
    if (liveScenes != nullptr)
        liveScenes->agendarConferenciaDoPalco();

    // A scene recall in progress writes its own values; the chain is not saved half-way through it.
    if (liveScenes != nullptr && liveScenes->gravacaoDoSetupSuprimida())
        return;

    // Zero is skipped when the counter wraps, because the timer below treats generation 0 as no
    // request.
    if (++saveRequestGeneration == 0)
        ++saveRequestGeneration;

    const auto generation = saveRequestGeneration;
    const int delayMs = belvarion::setupsave::delayMsFrom (
        juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SETUP_SAVE_DELAY_MS", {}));

    // A delayed call cannot be withdrawn, so older ones still fire and drop out on the generation
    // check. Three quick requests numbered 7, 8 and 9 give three timers, and only the one holding
    // 9 goes on to save.
    juce::Timer::callAfterDelay (delayMs, [safe = juce::Component::SafePointer<MainComponent> (this), generation, delayMs]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || generation == 0 || generation != self->saveRequestGeneration || self->closing)
            return;

        // Asked again because a scene recall may have begun during the delay. This request then
        // ends without a new timer.
        if (self->liveScenes != nullptr && self->liveScenes->gravacaoDoSetupSuprimida())
            return;

        const auto lastMidi = self->midiSide->state().lastMidiActivityMs.load();

        if (juce::Time::getMillisecondCounter() - lastMidi < belvarion::setupsave::midiQuietMs (delayMs))
        {
            // Starts over as a new request with a full delay, so the save keeps moving back while
            // MIDI keeps arriving.
            self->agendarGravacaoDoSetup();
            return;
        }

        const auto lastAudible = BelvarionAudioActivity::lastAudibleMs.load();

        // This stamp is compared with the wall clock, the MIDI one with the millisecond counter,
        // so the two must not be mixed. A stamp of 0 does not hold the save back.
        if (lastAudible > 0 && juce::Time::currentTimeMillis() - lastAudible <= belvarion::setupsave::audibleQuietMs (delayMs))
        {
            self->agendarGravacaoDoSetup();
            return;
        }

        self->chain.saveChainState();
    });
}
