// The main component's MIDI half: the input callback into the MIDI road, the host side the road and the engines'
// pad hooks reach, and parameter changes of the graph's processors.

#include "app/MainComponent.h"
#include "dsp/MasterProcessor.h"
#include "engine/realtime/HostKeyLedger.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "ui/learn/MidiLearnPanel.h"

#include <cmath>

void MainComponent::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    midiSide->handleIncomingMidiMessage (source, message);
}

void MainComponent::audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value)
{
    // Any thread. The notification holds a lease for its whole run, so the component outlives it.
    if (closing || ! acquireOwnerLease())
        return;

    uint64_t generation = 0;

    if (pad != nullptr && midiSide->targets().validatedCallbackTopologyGeneration (processor, generation))
    {
        for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
        {
            if (processor != midiSide->targets().slotProcessor (s)
                || index != midiSide->targets().slotTransposeParameterIndex (s) || index < 0)
                continue;

            // The continuous pad follows the engine's transposition: the parameter's 0..1 spans -12..+12.
            const int semitones = value < 0.0f ? -12
                                               : juce::jlimit (-12, 12, (int) std::nearbyint (juce::jmin (value, 1.0f) * 24.0f - 12.0f));
            pad->transposeSemitones.store (semitones);
        }
    }

    noteLearnParameterTouched (processor, index);

    // The values a slot engine sets itself with a sound it loads are no change of the player's over the scene on air.
    if (auto* engine = dynamic_cast<VedizurProcessor*> (processor))
        engineOwnWrites.parameterChanged (*engine, index);

    releaseOwnerLease();
}

void MainComponent::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index)
{
    // The glide of a scene's recall never begins a gesture: one that begins is another hand on the value (the
    // player's control, a stage tool), which the glide leaves to it.
    if (closing || processor == nullptr || ! juce::MessageManager::existsAndIsCurrentThread() || liveScenes == nullptr)
        return;

    const bool moved = processor == static_cast<juce::AudioProcessor*> (pad) || processor == static_cast<juce::AudioProcessor*> (master)
                       || processor == static_cast<juce::AudioProcessor*> (chain.getSolmeaLive());

    if (! moved)
        return;

    if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]))
        liveScenes->soltarDaTransicao (parameter->getParameterID());
}

belvarion::audiohost::PadBridgeHostAccess MainComponent::padBridgeHostAccess()
{
    return [weak = juce::WeakReference<MainComponent> (this)]() -> belvarion::audiohost::PadBridgeHost*
    {
        return weak.get();
    };
}

//==============================================================================
int MainComponent::padRequestedTone()
{
    return pad != nullptr ? (int) pad->selectedKey.load() : -1;
}

void MainComponent::setPadRequestedTone (int tone)
{
    if (pad != nullptr)
        pad->selectedKey.store (tone < 0 ? -1 : juce::jmin (tone, 11));
}

void MainComponent::setPadLastTone (int tone)
{
    if (pad != nullptr)
        pad->lastKey.store (tone);
}

void MainComponent::wakePadLoader()
{
    if (pad != nullptr)
        pad->loaderWakeEvent.signal();
}

juce::AudioProcessor* MainComponent::continuousPadProcessor() { return pad; }
juce::AudioProcessor* MainComponent::padSynthProcessor() { return padSynthPointer; }

void MainComponent::padSynthSetEngineEnabled (bool enabled)
{
    if (padSynthPointer != nullptr)
        padSynthPointer->setEngineEnabled (enabled);
}

bool MainComponent::padSynthSwitchProgram (int program)
{
    if (padSynthPointer == nullptr || ! juce::isPositiveAndBelow (program, PadSynthProcessor::numFactoryPrograms))
        return false;

    // Keeps the current program's edits in its slot, applies the chosen one and broadcasts the change.
    padSynthPointer->setCurrentProgram (program);
    return true;
}

void MainComponent::recordHostKey (bool noteOff, int channel, int note)
{
    belvarion::HostKeyLedger::app().record (channel, note, noteOff, juce::Time::getMillisecondCounter());
}

void MainComponent::setMappingCount (int count)
{
    midiMappingCount = count;
    const int shown = juce::jmax (0, count);

    if (deviceInfoBar.mapCount != shown)
    {
        deviceInfoBar.mapCount = shown;
        deviceInfoBar.updateTooltip();
        deviceInfoBar.repaint();
    }

    if (auto* panel = getMidiLearnPanel())
        panel->setMappingCount (shown);
}

void MainComponent::markControllerActivity()
{
    if (! deviceInfoBar.keyboardActive)
    {
        deviceInfoBar.keyboardActive = true;
        deviceInfoBar.repaint();
    }
}

void MainComponent::padSynthRequestPanic()
{
    if (padSynthPointer != nullptr)
        padSynthPointer->panicRequested.store (true);
}

juce::AudioProcessor* MainComponent::masterProcessor() { return master; }

bool MainComponent::masterAutoEq() { return master != nullptr && master->autoEqEnabled.load(); }

void MainComponent::setMasterAutoEq (bool on)
{
    if (master != nullptr)
        master->setAutoEq (on);
}

bool MainComponent::masterPunch() { return master != nullptr && master->punchEnabled.load(); }

void MainComponent::setMasterPunch (bool on)
{
    if (master != nullptr)
        master->setPunch (on);
}

bool MainComponent::masterSliderProportion (double& proportion)
{
    proportion = masterSlider.valueToProportionOfLength (masterSlider.getValue());
    return true;
}

void MainComponent::setMasterSliderFromProportion (double proportion)
{
    masterSlider.setValue (masterSlider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)),
                           juce::sendNotificationSync);
}
