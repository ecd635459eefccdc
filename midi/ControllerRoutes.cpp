/*
 * Carries learned controller values from the route table to the parameters they are mapped to. A
 * rebuild copies the controller map into table slots and into descriptors under the same index; a
 * drain takes events out, proves each against its descriptor and the live map, and hands the value
 * to applyCCTarget. That method finds the processor for the target's slot and writes only after
 * pickup, where pickup applies. The mapping generation ties the stages together: an event stamped
 * with a generation other than the current one is discarded.
 */
#include "midi/ControllerRoutes.h"

#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"

#include <cmath>

namespace BelvarionMidiMapping
{

ControllerRoutes::ControllerRoutes (MidiSide& s) : side (s) {}

// Without force, a call also does nothing while a routing transaction is active, so a half-changed
// map is not published; routesBuiltGeneration stays behind and a later call still sees the
// difference.
void ControllerRoutes::rebuildControllerRoutesIfNeeded (bool force)
{
    auto& st = side.state();

    if (! force
        && (st.midiMapRoutingTransactionActive.load() || st.midiMappingGeneration.load() == routesBuiltGeneration))
        return;

    // The callback lock keeps MIDI threads from matching while the plain, non-atomic slot fields
    // are rewritten. It is taken before the map lock; code needing both must keep that order.
    const juce::ScopedLock callbackLock (st.midiCallbackLock);
    table.setGeneration (0);

    uint64_t g = 0;
    size_t n = 0, a = 0;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        // Read under the same lock as the entries, so the number describes exactly the map copied
        // below.
        g = st.midiMappingGeneration.load();
        n = st.controllerMap.size();

        for (auto& d : descriptors)
            d = ControllerRouteDescriptor();

        for (const auto& [key, target] : st.controllerMap)
        {
            if (a >= table.capacity())
                break;

            const auto utf8 = key.source.toUTF8();
            // sizeInBytes counts the terminating zero, hence the minus one. The matching side must
            // pass the length without it too, since length takes part in the comparison.
            const auto id = table.publishRoute (a, utf8.getAddress(), utf8.sizeInBytes() - 1, key.channel, key.number,
                                                key.isNote);

            if (id != 0)
            {
                // The index advances only on success, so a refused entry leaves no gap: if the
                // second of three is refused, the third lands in slot 1.
                descriptors[a] = { key, target, id, true };
                ++a;
            }
        }
    }

    table.deactivateFrom (a);

    // True for 130 mappings on 128 slots, and also when publishRoute refused an entry, as either
    // leaves fewer routes than mappings.
    const bool overflow = a < n || n > table.capacity();

    // The exchange counts only the change into overflow; repeated rebuilds that still overflow add
    // nothing.
    if (overflow && ! overflowed.exchange (true))
        overflowEventCount.fetch_add (1);
    else if (! overflow)
        overflowed.store (false);

    // Opened last, once leftover slots are inactive, because tryPublish accepts values as soon as
    // the generations match.
    table.setGeneration (g);
    routesBuiltGeneration = g;

    if (overflow && ! overflowLogged)
    {
        overflowLogged = true;
        side.host().log ("MIDI MAP: capacidade fixa de 128 rotas excedida; rotas excedentes seguem fail-open");
    }
    else if (! overflow)
    {
        overflowLogged = false;
    }
}

void ControllerRoutes::consumeControllerRouteEvents()
{
    auto& st = side.state();

    for (int i = 0; i < maxEventsPerTurn; ++i)
    {
        ControllerRouteEvent event;

        if (! table.tryConsumeNext (event))
            break;

        PersistedCCTarget target;
        ControllerKey key;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);

            if (event.slotIndex > 127)
                continue;

            const auto& d = descriptors[event.slotIndex];

            // The slot may have been republished after the event was posted. The route id reveals
            // that, and the generation reveals a map changed since.
            if (! d.active || d.routeId != event.routeId || st.midiMappingGeneration.load() != event.generation)
                continue;

            const auto found = st.controllerMap.find (d.key);

            if (found == st.controllerMap.end() || ! found->first.exactlyEqual (d.key)
                || ! persistedTargetsExactlyEqual (found->second, d.target))
                continue;

            // Copied so the map lock is released before applyCCTarget calls into processors and
            // the host.
            target = d.target;
            key = d.key;
        }

        if (st.midiMappingGeneration.load() == event.generation && ! st.midiMapRoutingTransactionActive.load())
            applyCCTarget (target, (float) event.value / 127.0f, key);
    }

    // tryConsumeNext also returns false when a slot is merely busy, so an ended loop does not
    // prove the table empty. Without this check a control's final value could stay unapplied.
    if (table.anyPendingOrBusy())
        side.triggerUpdate();
}

// Once a key has picked up it stays so until clearPickups, even if the parameter is moved by other
// means. With the parameter at 0.50, a first value of 0.30 waits; a following 0.60 has crossed
// 0.50 and takes over.
bool ControllerRoutes::ccHasPickedUp (const ControllerKey& key, float incoming, float current)
{
    auto& record = ccPickups[key];

    if (record.pickedUp)
        return true;

    bool crossedDown = false;

    if (record.hasLast)
    {
        const auto last = record.lastValue;

        if (last <= current && current <= incoming)
        {
            record.lastValue = incoming;
            record.pickedUp = true;
            return true;
        }

        crossedDown = incoming <= current && current <= last;
    }

    record.lastValue = incoming;
    record.hasLast = true;

    // The tolerance is about two and a half controller steps of 1/127, letting a control that
    // starts close take over without crossing.
    if (std::abs (incoming - current) <= 0.02f || crossedDown)
    {
        record.pickedUp = true;
        return true;
    }

    return false;
}

ControllerRoutes::Outcome ControllerRoutes::applyToProcessorParameter (juce::AudioProcessor& processor,
                                                                       const PersistedCCTarget& target, float value,
                                                                       const ControllerKey& key)
{
    const auto& parameters = processor.getParameters();
    const auto index = resolveParameterIndex (parameters, target.id, target.name);

    if (index < 0 || index >= parameters.size() || parameters[index] == nullptr)
        return Outcome::absent;

    auto* parameter = parameters[index];
    const auto current = parameter->getValue();
    // Switch-like parameters skip pickup, since a button jumping between its ends has no position
    // to match. An invalid key skips it as well.
    const bool discrete = parameter->isDiscrete() || parameter->getNumSteps() < 3;

    if (key.isValid() && ! discrete && ! ccHasPickedUp (key, value, current))
        return Outcome::waiting;

    parameter->setValueNotifyingHost (value);
    return Outcome::applied;
}

// A value arriving when no lease can be had is dropped, not queued.
void ControllerRoutes::applyCCTarget (const PersistedCCTarget& target, float value, const ControllerKey& key)
{
    DeferredOwnerTeardownGate::Lease lease (side.teardownGate());

    if (! lease.held())
        return;

    auto& host = side.host();
    auto& directory = side.targets();
    const auto now = juce::Time::getMillisecondCounter();

    // Both are set before any parameter is written, so that code reacting to the change can tell
    // it from a user's touch.
    learnTouchHoldOff.store (now + 600);
    applyingMappedController.store (true);

    const auto description = host.describeCCTarget (target);
    auto outcome = Outcome::absent;

    try
    {
        if (target.slot == targetSlotMaster)
        {
            double current = 0.0;

            if (target.pluginId == masterProcessorIdentity() && directory.masterProcessor() != nullptr
                && host.masterSliderProportion (current))
            {
                if (key.isValid() && ! ccHasPickedUp (key, value, (float) current))
                {
                    outcome = Outcome::waiting;
                }
                else
                {
                    host.setMasterSliderFromProportion (value);
                    outcome = Outcome::applied;
                }
            }
        }
        else if (target.slot == targetSlotContinuousPad)
        {
            if (auto* pad = directory.continuousPadProcessor(); pad != nullptr && target.pluginId == continuousPadIdentity())
            {
                outcome = applyToProcessorParameter (*pad, target, value, key);

                if (outcome == Outcome::applied)
                    host.padPanelRefreshFromProcessor();
            }
        }
        else if (target.slot == targetSlotPadSynth)
        {
            if (auto* synth = directory.padSynthProcessor(); synth != nullptr && target.pluginId == padSynthIdentity())
            {
                const auto& parameters = synth->getParameters();
                const auto index = resolveParameterIndex (parameters, target.id, target.name);

                if (index >= 0 && index < parameters.size() && stableParameterId (parameters[index]) == "padEngineEnabled")
                {
                    // This control can only switch the pad synthesizer off, whatever it sends.
                    host.padSynthSetEngineEnabled (false);
                    // This return bypasses the reset after the catch block, so the flag has to be
                    // cleared here or it would stay set.
                    applyingMappedController.store (false);
                    return;
                }

                outcome = applyToProcessorParameter (*synth, target, value, key);

                if (outcome == Outcome::applied)
                    host.padEditorRefreshFromProcessor();
            }
        }
        else if (target.slot >= 0 && target.slot < MappingTargetDirectory::numSlots)
        {
            juce::AudioProcessor* processor = nullptr;
            juce::String identity;
            LayerEngineAccess* leasedEngine = nullptr;

            // A negative insert addresses the slot's own processor. Otherwise the insert is
            // acquired from the engine, and only if that engine's processor is still the one the
            // directory lists for the slot.
            if (target.insert < 0)
            {
                processor = directory.resolveCurrentMidiMappingProcessor (target.slot, -1, identity);
            }
            else if (auto* engine = directory.slotEngine (target.slot);
                     engine != nullptr && &engine->processor() == directory.slotProcessor (target.slot)
                     && target.insert < MappingTargetDirectory::numInserts)
            {
                processor = engine->acquireInsertForMidiMapping (target.insert);

                if (processor != nullptr)
                {
                    leasedEngine = engine;
                    identity = directory.cachedProcessorMappingIdentity (target.slot, target.insert, processor);
                }
            }

            // Releases the insert on every way out of this block, including a plug-in throwing. It
            // does nothing when no insert was acquired.
            const juce::ScopeGuard releaseInsert { [&]
            {
                if (leasedEngine != nullptr)
                    leasedEngine->releaseInsertForMidiMapping (target.insert, processor);
            } };

            // The emptiness checks matter because two empty identities would compare equal.
            if (processor != nullptr && identity.isNotEmpty() && target.pluginId.isNotEmpty() && target.pluginId == identity)
                outcome = applyToProcessorParameter (*processor, target, value, key);
        }
    }
    catch (...)
    {
        // A plug-in that throws from a parameter write is reported as a missing target; the road carries on.
        outcome = Outcome::absent;
    }

    applyingMappedController.store (false);

    if (key.isValid())
        logOutcome (target, description, value, key, outcome);

    if (! controllerActivityShown)
    {
        controllerActivityShown = true;
        host.markControllerActivity();
    }

    auto& st = side.state();

    // Panels stay untouched for 800 ms after a learn event, so activity does not replace what that
    // event put there.
    if (st.midiLearnModeActive.load() && now - st.lastMidiLearnEventMs.load() >= 800)
    {
        const auto v = (int) std::lround (127.0f * value);

        if (outcome == Outcome::applied)
        {
            host.learnPanelShowActivity (description, key.number, v);

            if (host.mappingPageVisible())
                host.mappingPageShowActivity (description, key.channel, key.number, v);
        }
        else if (outcome == Outcome::waiting)
        {
            host.learnPanelShowPickup (description, key.number);

            if (host.mappingPageVisible())
                host.mappingPageShowPickup (description, key.channel, key.number);
        }
    }
}

void ControllerRoutes::logOutcome (const PersistedCCTarget&, const juce::String& description, float value,
                                   const ControllerKey& key, Outcome outcome)
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto code = (int) outcome;

    // Repeats from the same control with the same outcome are muted for 1500 ms from the last
    // written line, even if the value differs. A change from waiting to applied is written at
    // once.
    if (hasLoggedCC && key.number == lastCCLogNumber && key.channel == lastCCLogChannel && key.source == lastCCLogSource
        && code == lastCCLogOutcome && now - lastCCLogMs < 1500)
        return;

    hasLoggedCC = true;
    lastCCLogNumber = key.number;
    lastCCLogChannel = key.channel;
    lastCCLogSource = key.source;
    lastCCLogOutcome = code;
    lastCCLogMs = now;

    const auto suffix = outcome == Outcome::applied ? "  APLICADO"
                      : outcome == Outcome::waiting ? "  aguardando PICKUP"
                                                    : "  ALVO AUSENTE";

    side.host().log ("MIDI MAP: CC " + juce::String (key.number) + " canal " + juce::String (key.channel) + " de "
                     + key.source + " -> "
                     + (description.isNotEmpty() ? description : juce::String::fromUTF8 ("alvo inválido"))
                     + "  valor=" + juce::String ((int) std::lround (127.0f * value)) + suffix);
}

} // namespace BelvarionMidiMapping
