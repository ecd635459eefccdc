// The connected MIDI inputs: which play, which are closed, re-keying stored mappings to a device seen under a new
// identifier, the automatic controller profile, and the layers' device bindings following a replug.

#include "app/MainComponent.h"

#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/LaunchkeyControl.h"
#include "midi/MidiDeviceRefresh.h"
#include "midi/MidiDeviceSeam.h"
#include "midi/TargetIdentity.h"

namespace
{
    /** How long a re-key refused by a busy pair waits before it is tried again. */
    constexpr int midiRekeyRetryDelayMs = 500;
}

// Lists the inputs again and brings everything that depends on them into line. The order matters:
// descriptors are replaced before mappings are re-keyed, and the plan is made from the old enabled
// list before that list is overwritten.
void MainComponent::refreshMidiInputs()
{
    using namespace BelvarionMidiMapping;

    const auto now = clockNow();
    // An enumerator set on the component takes the place of the device seam as the source of the
    // list.
    const auto devices = midiInputEnumerator != nullptr ? midiInputEnumerator() : midiDeviceSeam().inputs();
    midiInputCache = devices;
    lastMidiEnumerationMs = now;
    midiInputsEnumerated = true;

    auto& st = midiSide->state();

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        // nomeDoAparelho() and resolverSourceId() read this list under the same lock.
        st.midiSourceDescriptors = midiSourceDescriptorsFor (devices);
    }

    // Read once, so the re-key and the automatic profiles follow the same answer. While the pair
    // is not known, neither runs.
    const bool pairKnown = midiSide->store().pairKnown;

    if (pairKnown)
        reindexMidiMappingsAfterRefresh (devices);

    const auto plan = planMidiInputRefresh (devices, enabledMidiInputIds, launchkeyMappingEnabled,
                                            [] (const juce::String& name) { return LaunchkeyControl::isDawPort (name); });
    juce::Logger::writeToLog ("MIDI: " + juce::String (devices.size()) + " entrada(s)");

    // If every input looks like a DAW port, filtering would leave no keyboard playing, so the
    // filter is ignored for this scan and the log says so.
    if (plan.everyPortIsDaw)
        juce::Logger::writeToLog (juce::String::fromUTF8 ("MIDI: o filtro de porta DAW desligaria TODAS as entradas — "
                                                          "ignorado nesta varredura para o teclado nao ficar mudo"));

    {
        juce::StringArray sources;

        for (const auto& id : plan.kept)
            sources.add (normalizeMidiSourceId ("midi:" + id));

        const juce::ScopedLock mapLock (st.midiMapLock);
        // A keyboard unplugged with its pedal down cannot send the release, so sustain from
        // sources that are gone is dropped here.
        st.sustainState.retainOnlySources (sources);
    }

    auto& seam = midiDeviceSeam();

    for (const auto& id : plan.closed)
    {
        seam.setInputEnabled (deviceManager, id, false);
        juce::Logger::writeToLog ("MIDI IN removida e fechada: id=" + id);
    }

    for (int i = 0; i < devices.size(); ++i)
    {
        const auto& device = devices.getReference (i);
        // The filter flags run parallel to devices, so both must be read with the same index.
        const bool filtered = plan.disabledByFilter[(size_t) i];
        seam.setInputEnabled (deviceManager, device.identifier, ! filtered);
        juce::Logger::writeToLog (midiInputRefreshLine (device, filtered));

        if (device.name.isNotEmpty())
            midiInputIdByName[device.name] = device.identifier;
    }

    if (pairKnown)
        for (const auto& device : devices)
            applyAutomaticControllerProfile (device);

    juce::StringArray ids;

    for (const auto& device : devices)
        ids.add (device.identifier);

    // StringArray comparison includes order, so the same devices listed in another order also
    // count as a change.
    const bool listChanged = ids != knownMidiInputIds;
    const auto previouslyEnabled = enabledMidiInputIds;
    enabledMidiInputIds = plan.kept;
    knownMidiInputIds = ids;

    // The transport state is reset only when an input was actually closed.
    if (! plan.closed.isEmpty())
        resetMidiTransportState (true);

    if (plan.kept != previouslyEnabled)
        atualizarEtiquetasDoPad();

    // A keyboard plugged in again comes back under a new identifier: the layers bound to it follow its name.
    if (listChanged)
        for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
            if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load()))
                engine->rebindMidiInputDevicesByName (devices);
}

void MainComponent::reindexMidiMappingsAfterRefresh (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    using namespace BelvarionMidiMapping;

    // The namespace must be spelled out: inside the class the bare name finds this member function
    // first.
    const auto outcome = BelvarionMidiMapping::reindexMidiMappingsAfterRefresh (*midiSide, midiSourceDescriptorsFor (devices));

    // Only contention is worth retrying, and the flag allows one waiting retry at a time however
    // many refreshes happen meanwhile.
    if (outcome != MidiReindexOutcome::contention || midiRekeyRetryScheduled)
        return;

    // Another writer holds the pair for a moment: nothing changed, so the re-key runs again shortly against the
    // inputs connected then.
    midiRekeyRetryScheduled = true;
    juce::Timer::callAfterDelay (midiRekeyRetryDelayMs, [safe = juce::Component::SafePointer<MainComponent> (this),
                                                         alive = aliveFlag]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || ! alive->load())
            return;

        // Cleared before the new attempt; otherwise a second refusal could not schedule another
        // retry.
        self->midiRekeyRetryScheduled = false;

        if (! self->teardownHasBegun.load())
            self->reindexMidiMappingsAfterRefresh (self->midiInputCache);
    });
}

void MainComponent::applyAutomaticControllerProfile (const juce::MidiDeviceInfo& device)
{
    using namespace BelvarionMidiMapping;

    AutomaticProfileTargets targets;

    // A target that cannot be filled in keeps its default value, here when there is no master or
    // it has no parameters.
    if (master != nullptr && ! master->getParameters().isEmpty())
        targets.master = { targetSlotMaster, -1, -1, "Master", "master", masterProcessorIdentity() };

    if (auto* engine = chain.getSolmeaLive())
    {
        const auto& parameters = engine->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            // The parameter is found by its exact name rather than by a fixed index; the first
            // match ends the loop.
            if (parameters[i]->getName (32) != "Canal 1 Reverb")
                continue;

            targets.reverbSend = { 0, i, -1, parameters[i]->getName (32), stableParameterId (parameters[i]),
                                   midiSide->targets().cachedProcessorMappingIdentity (0, -1, engine) };
            break;
        }
    }

    BelvarionMidiMapping::applyAutomaticControllerProfile (*midiSide, device, LaunchkeyControl::isDawPort (device.name),
                                                           targets, autoProfiledMidiSources);
}

// Gives the name of a connected input, or an empty string when the id lacks the "midi:" prefix or
// matches no current device. Both sides are normalised before comparison, so "midi:abc" can match
// a descriptor whose identifier is "abc".
juce::String MainComponent::nomeDoAparelho (const juce::String& sourceId)
{
    using namespace BelvarionMidiMapping;

    if (! sourceId.startsWith ("midi:"))
        return {};

    const auto wanted = normalizeMidiSourceId (sourceId);
    auto& st = midiSide->state();
    const juce::ScopedLock mapLock (st.midiMapLock);

    for (const auto& d : st.midiSourceDescriptors)
        if (normalizeMidiSourceId ("midi:" + d.identifier) == wanted)
            return d.name;

    return {};
}

juce::String MainComponent::resolverSourceId (const juce::String& sourceId, const juce::String& sourceName)
{
    auto& st = midiSide->state();
    // Held until the lookup has finished, because refreshMidiInputs() may replace the descriptors
    // being searched.
    const juce::ScopedLock mapLock (st.midiMapLock);
    return BelvarionMidiMapping::resolveUniqueMidiSourceId (sourceId, sourceName, st.midiSourceDescriptors);
}
