/*
 * Binds a hardware control to a processor parameter in two steps: a parameter becomes the pending
 * target, by armParameter or by a touch taken from the mailbox, and the next controller event for
 * it becomes an entry in controllerMap. Queued events and touches carry generation numbers, and
 * the consumers drop those that no longer match. The pending target, the pending action and the
 * controller map are changed under midiMapLock. Outcomes wait as atomic control numbers, with -1
 * for none, until showParameterLearnReceipts saves the map and reports them.
 */
#include "midi/MidiLearnSession.h"

#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"

namespace BelvarionMidiMapping
{

namespace
{
    // The reason texts are function-local statics, built on the first call and then returned by
    // reference, so they do not depend on the order of static initialisation.
    const juce::String& learnPluginChangedReason()
    {
        static const juce::String text ("O plugin mudou depois que o alvo foi selecionado");
        return text;
    }

    const juce::String& learnDuplicateIdentityReason()
    {
        // The accented text needs fromUTF8, because juce::String's plain char pointer constructor
        // expects ASCII.
        static const juce::String text (juce::String::fromUTF8 ("O plugin publicou um identificador duplicado ou inválido"));
        return text;
    }

    const juce::String& learnNoteTakenReason()
    {
        static const juce::String text (juce::String::fromUTF8 ("essa nota já controla outro comando"));
        return text;
    }

    /** A hold-off of 0 is none; otherwise the counter's wrap-around difference decides. */
    bool learnClockBefore (uint32_t now, uint32_t until) noexcept
    {
        // The unsigned subtraction survives the millisecond counter's wrap: with now = 0xFFFFFFF0
        // and until = 0x10 the difference is 32, so the hold-off still runs, although until is the
        // smaller number. At now == until the difference is 0 and the hold-off has ended.
        return until != 0 && (int32_t) (until - now) > 0;
    }
}

MidiLearnSession::MidiLearnSession (MidiSide& s) : side (s) {}

bool MidiLearnSession::publish (const LearnControlEvent& e) noexcept
{
    return controlQueue.tryPublish (e.sourceBytes, e.sourceLength, e.nameBytes, e.nameLength, e.channel, e.number,
                                    e.value, e.isNote, e.releaseOnly, e.targetGeneration);
}

void MidiLearnSession::parameterTouched (juce::AudioProcessor* processor, int parameterIndex) noexcept
{
    auto& st = side.state();

    // Changes made while a mapped controller is being applied come from MIDI, not from the user
    // picking a parameter, so they must not become the learn target. The acquire load of the learn
    // flag pairs with the release stores in reset.
    if (processor == nullptr || parameterIndex < 0 || ! st.midiLearnModeActive.load (std::memory_order_acquire)
        || st.midiMapRoutingTransactionActive.load (std::memory_order_acquire)
        || side.routes().isApplyingMappedController())
        return;

    uint64_t topology = 0;

    // A touch whose processor cannot be tied to a topology generation is dropped here, since the
    // consumer would have nothing to compare it with.
    if (! side.targets().validatedCallbackTopologyGeneration (processor, topology))
        return;

    // Both generations travel with the raw processor pointer. consumeParameterMailbox compares
    // them with the current ones before it resolves the pointer to a slot.
    touchMailbox.tryPost (processor, parameterIndex, learnGeneration(), topology);
}

bool MidiLearnSession::isLearning() const noexcept
{
    return side.state().midiLearnModeActive.load (std::memory_order_acquire);
}

void MidiLearnSession::discardForRoutingTransaction()
{
    // The mailbox is not emptied here: touches already posted hold the old learn generation and
    // are dropped when taken. The pending target itself stays.
    midiLearnGeneration.fetch_add (1, std::memory_order_acq_rel);
    midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
    controlQueue.discardAll();
}

void MidiLearnSession::reset (bool learning)
{
    auto& st = side.state();

    {
        const juce::ScopedLock callbackLock (st.midiCallbackLock);
        // The flag goes down first because parameterTouched reads it without this lock; touches
        // then stop arriving while the state is cleared.
        st.midiLearnModeActive.store (false, std::memory_order_release);
        midiLearnGeneration.fetch_add (1, std::memory_order_acq_rel);
        controlQueue.discardAll();

        {
            // Lock order is the callback lock first, then the map lock. Taking them the other way
            // round elsewhere could deadlock.
            const juce::ScopedLock mapLock (st.midiMapLock);
            pending = {};
            st.pendingLearnTargetSlot.store (targetSlotNone);
            st.pendingLearnAction = NoteAction::none();
        }

        // Learn is switched on only after the old target, action and queued events are gone, so a
        // new session cannot start with leftovers.
        st.midiLearnModeActive.store (learning, std::memory_order_release);
    }

    // Called after both locks are released, so the listener may take either lock or do slow work.
    if (onLearningChanged)
        onLearningChanged (learning);
}

// The pending target and the slot number in the shared state must change together. Code that only
// needs to know whether a target waits can read the atomic slot.
void MidiLearnSession::setPendingTargetUnderMapLock (const PendingLearnTarget& target)
{
    pending = target;
    side.state().pendingLearnTargetSlot.store (target.slotIndex);
}

// Moving the generation makes one gesture bind once. If a knob queues three events at target
// generation 7, the first is learned and moves it to 8, and the other two are skipped as stale.
void MidiLearnSession::clearParameterTargetUnderMapLock()
{
    setPendingTargetUnderMapLock ({});
    midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
}

// Returns a copy, so the caller can keep using it after the lock is released.
PendingLearnTarget MidiLearnSession::pendingTarget() const
{
    const juce::ScopedLock mapLock (side.state().midiMapLock);
    return pending;
}

NoteAction MidiLearnSession::pendingAction() const
{
    const juce::ScopedLock mapLock (side.state().midiMapLock);
    return side.state().pendingLearnAction;
}

bool MidiLearnSession::armParameter (juce::AudioProcessor* processor, int parameterIndex, const juce::String& displayName,
                                     juce::String& nameOut, int& slotOut)
{
    if (processor == nullptr || ! isLearning())
        return false;

    auto& targets = side.targets();
    PendingLearnTarget target;

    // The three fixed processors are tested before the slots. Each has its own slot constant and a
    // fixed identity instead of a cached one.
    if (processor == targets.masterProcessor())
    {
        target.slotIndex = targetSlotMaster;
        target.processorIdentity = masterProcessorIdentity();
    }
    else if (processor == targets.continuousPadProcessor())
    {
        target.slotIndex = targetSlotContinuousPad;
        target.processorIdentity = continuousPadIdentity();
    }
    else if (processor == targets.padSynthProcessor())
    {
        target.slotIndex = targetSlotPadSynth;
        target.processorIdentity = padSynthIdentity();
    }
    else
    {
        for (int s = 0; s < MappingTargetDirectory::numSlots && target.slotIndex == targetSlotNone; ++s)
        {
            if (targets.slotProcessor (s) == processor)
            {
                target.slotIndex = s;
                // An insert index of -1 asks for the identity of the slot's own processor rather
                // than one of its inserts.
                target.processorIdentity = targets.cachedProcessorMappingIdentity (s, -1, processor);
            }
        }

        if (target.slotIndex == targetSlotNone)
        {
            // Reached when no slot holds the processor. The live engine's own processor and its
            // inserts are recorded under slot 0.
            if (auto* live = targets.liveEngine())
            {
                if (&live->processor() == processor)
                {
                    target.slotIndex = 0;
                    target.processorIdentity = targets.cachedProcessorMappingIdentity (0, -1, processor);
                }
                else
                {
                    // Clicks search the first four insert positions; touches reach every one.
                    for (int i = 0; i < 4; ++i)
                    {
                        juce::AudioProcessor* plugin = nullptr;
                        juce::String identity;
                        live->readInsert (i, plugin, identity);

                        // An insert without an identity is passed over, because
                        // consumeControlEvents refuses a target whose identity is empty.
                        if (plugin == processor && identity.isNotEmpty())
                        {
                            target.slotIndex = 0;
                            target.insertIndex = i;
                            target.processorIdentity = identity;
                            break;
                        }
                    }
                }
            }
        }
    }

    if (target.slotIndex == targetSlotNone)
        return false;

    const auto& parameters = processor->getParameters();

    // The range check also applies to the master target, although its index is replaced by -1
    // further down.
    if (! juce::isPositiveAndBelow (parameterIndex, parameters.size()) || parameters[parameterIndex] == nullptr)
        return false;

    auto* parameter = parameters[parameterIndex];
    // The caller's name wins; otherwise the parameter's own name is used, cut to 32 characters.
    target.displayName = displayName.isNotEmpty() ? displayName : parameter->getName (32);
    target.parameterId = stableParameterId (parameter);
    target.parameterIndex = parameterIndex;

    if (target.slotIndex == targetSlotMaster)
    {
        // The master target is known by the fixed id "master" and not by a parameter index, so its
        // uniqueness needs no test.
        target.displayName = "Master Volume";
        target.parameterId = "master";
        target.parameterIndex = -1;
        target.identityUnique = true;
    }
    else
    {
        // A parameter with an ambiguous identity is still armed. The refusal comes when a control
        // arrives, so that the user gets a reason.
        target.identityUnique = parameterIdentityIsUnique (parameters, parameterIndex);
    }

    // This stamp ties the target to the current set of plugins; consumeControlEvents refuses it if
    // the topology has moved by then.
    target.topologyGeneration = targets.topologyGeneration().load (std::memory_order_acquire);

    {
        // Target, action and generation change under one lock. The consumer rechecks the
        // generation under the same lock, so an event meant for the previous target cannot be
        // paired with this one.
        auto& st = side.state();
        const juce::ScopedLock mapLock (st.midiMapLock);
        setPendingTargetUnderMapLock (target);
        st.pendingLearnAction = NoteAction::none();
        midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
    }

    nameOut = target.displayName;
    slotOut = target.slotIndex;
    return true;
}

// Nothing is checked here. The caller must fill in the current topology generation, a non-empty
// identity and the uniqueness flag, or the next control will be refused.
void MidiLearnSession::armValidatedParameter (const PendingLearnTarget& target)
{
    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);
    setPendingTargetUnderMapLock (target);
    st.pendingLearnAction = NoteAction::none();
    midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
}

// A default target together with NoteAction::none() drops both pending items; other values put
// back a saved pair.
void MidiLearnSession::restorePending (const PendingLearnTarget& target, NoteAction action)
{
    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);
    setPendingTargetUnderMapLock (target);
    st.pendingLearnAction = action;
    midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
}

// The reject reason can stay behind, because showParameterLearnReceipts uses it only when a
// rejected number of 0 or more is present.
void MidiLearnSession::forgetPendingReceipts() noexcept
{
    learnedControlNumber.exchange (-1);
    rejectedControlNumber.exchange (-1);
}

bool MidiLearnSession::armAction (int kind, int arg)
{
    // An invalid kind returns before the lock, leaving the pending target, action and generation
    // as they were.
    if (kind <= 0)
        return false;

    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);
    setPendingTargetUnderMapLock ({});
    st.pendingLearnAction = { kind, arg };
    midiLearnTargetGeneration.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

// As the generation does not move, events already queued for the parameter target remain valid.
void MidiLearnSession::setPendingActionOnly (int kind, int arg)
{
    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);
    st.pendingLearnAction = { kind, arg };
}

// Gives the value of the latest accepted event, or -1 once a different control has moved since.
int MidiLearnSession::lastEventValueFor (const ControllerKey& key) const
{
    return key.sameKey (lastLearnEventKey) ? lastLearnEventValue : -1;
}

bool MidiLearnSession::holdOffActive (uint32_t now) const noexcept
{
    return learnClockBefore (now, midiLearnTouchHoldOffUntilMs.load (std::memory_order_acquire))
           || learnClockBefore (now, side.routes().learnTouchHoldOffUntilMs());
}

//==============================================================================
void MidiLearnSession::consumeControlEvents()
{
    auto& st = side.state();
    auto& host = side.host();
    auto& targets = side.targets();

    if (host.teardownBegun() || ! st.lifetimeToken->load())
        return;

    // Compared again after the loop, so that a drain which stores several mappings rebuilds the
    // routes once.
    const auto generationAtStart = st.midiMappingGeneration.load();
    MidiLearnControlQueue::Event e;

    while (controlQueue.tryTake (e))
    {
        const auto generation = e.targetGeneration;

        // Skipping instead of stopping keeps the queue draining, and stale events do not block
        // newer ones behind them.
        if (! isLearning() || generation != targetGeneration())
            continue;

        ControllerKey key;
        // Events carry fixed byte buffers; the strings are built here because creating them may
        // allocate, which publishers must not do.
        key.source = juce::String::fromUTF8 (e.source.data(), e.sourceLength);
        key.channel = e.channel;
        key.number = e.number;
        key.isNote = e.isNote;
        key.sourceName = juce::String::fromUTF8 (e.device.data(), e.deviceLength);

        // Channels are 1 to 16 and numbers reach at most 127; anything else, or an empty source,
        // is not a usable key.
        if (key.source.isEmpty() || key.channel < 1 || key.channel > 16 || key.number > 127)
            continue;

        // Recorded before the outcome is known, so the receipt can show the value that came with
        // the control.
        lastLearnEventKey = key;
        lastLearnEventValue = e.value;
        const auto now = juce::Time::getMillisecondCounter();

        // A release-only event removes the control's mapping and never learns one. The pending
        // target and its generation are left alone, so the target goes on waiting.
        if (e.releaseOnly)
        {
            bool released = false;

            {
                const juce::ScopedLock mapLock (st.midiMapLock);

                if (generation == targetGeneration())
                {
                    if (const auto found = st.controllerMap.find (key); found != st.controllerMap.end())
                    {
                        st.controllerMap.erase (found);
                        st.ccMapDirtyEpoch.fetch_add (1);
                        lastLearnedKey = key;
                        // Removals share this number with learned controls. The receipt tells them
                        // apart by looking up lastLearnedKey: an absent key means the mapping was
                        // removed.
                        learnedControlNumber.store (key.number);
                        st.bumpGeneration();
                        side.triggerUpdate();
                        released = true;
                    }
                }
            }

            if (released)
            {
                midiLearnNotifiedNumber.store (key.number);
                st.lastMidiLearnEventMs.store (now);
            }

            continue;
        }

        PendingLearnTarget snapshot;

        {
            // Copied out so that the map lock is not held while the processor is resolved and
            // compared. If the generation has moved, the snapshot stays empty and the event is
            // dropped.
            const juce::ScopedLock mapLock (st.midiMapLock);

            if (generation == targetGeneration())
                snapshot = pending;
        }

        if (snapshot.slotIndex == targetSlotNone)
            continue;

        juce::String currentIdentity;
        auto* processor = targets.resolveCurrentMidiMappingProcessor (snapshot.slotIndex, snapshot.insertIndex, currentIdentity);
        const auto topology = targets.topologyGeneration().load (std::memory_order_acquire);
        juce::String reason;

        // The topology is loaded again as the last test, to catch a plugin change that happened
        // while the processor and identity were being resolved. A generation of 0 counts as no
        // valid topology.
        if (snapshot.topologyGeneration != topology || topology == 0 || processor == nullptr
            || snapshot.processorIdentity.isEmpty() || snapshot.processorIdentity != currentIdentity
            || targets.topologyGeneration().load (std::memory_order_acquire) != topology)
        {
            reason = learnPluginChangedReason();
        }
        else if (snapshot.parameterId.isEmpty() && isPitchTarget (snapshot.parameterId, snapshot.displayName))
        {
            host.log ("MIDI MAP: aprendizado bloqueado para alvo protegido (" + snapshot.displayName + ")");
            const juce::ScopedLock mapLock (st.midiMapLock);

            if (generation == targetGeneration())
                clearParameterTargetUnderMapLock();

            continue;
        }
        else if (! snapshot.identityUnique)
        {
            reason = learnDuplicateIdentityReason();
        }

        // Reason and number are written under one lock, so the receipt cannot pair a number with
        // another refusal's text. The target is cleared only if the generation still matches,
        // which spares one armed in the meantime.
        auto refuse = [&] (const juce::String& why)
        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            midiLearnRejectReason = why;
            rejectedControlNumber.store (key.number);

            if (generation == targetGeneration())
                clearParameterTargetUnderMapLock();
        };

        if (reason.isNotEmpty())
        {
            refuse (reason);
            continue;
        }

        PersistedCCTarget target { snapshot.slotIndex, snapshot.parameterIndex, snapshot.insertIndex,
                                   snapshot.displayName, snapshot.parameterId, snapshot.processorIdentity };

        // The stored name is the same however the target was armed; armParameter shows "Master
        // Volume", but the map keeps "Master".
        if (snapshot.slotIndex == targetSlotMaster)
        {
            target.name = "Master";
            target.id = "master";
        }

        bool learned = false, refused = false;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);

            // Both generations may have moved since the snapshot. In that case the event is
            // neither learned nor refused, and no receipt appears.
            if (generation == targetGeneration() && targets.topologyGeneration().load() == topology)
            {
                if (key.isNote)
                {
                    // Only this copy loses its note flag, for the comparison with the note action
                    // keys. The mapping itself is stored under the original key, still marked as a
                    // note.
                    auto plain = key;
                    plain.isNote = false;

                    for (const auto& [noteKey, action] : st.noteActionMap)
                        refused = refused || samePhysicalMidiControl (noteKey, plain, st.midiSourceDescriptors, true);
                }

                if (! refused)
                {
                    // emplace does nothing when the key exists, so the old entry is erased first.
                    // This also replaces the stored key object, not just its target.
                    st.controllerMap.erase (key);
                    st.controllerMap.emplace (key, target);
                    st.ccMapDirtyEpoch.fetch_add (1);
                    lastLearnedKey = key;
                    learnedControlNumber.store (key.number);
                    st.bumpGeneration();
                    side.triggerUpdate();
                    clearParameterTargetUnderMapLock();
                    learned = true;
                }
            }
        }

        // Handled after the locked block because refuse takes the map lock itself.
        if (refused)
        {
            refuse (learnNoteTakenReason());
            continue;
        }

        if (learned)
        {
            midiLearnNotifiedNumber.store (key.number);
            st.lastMidiLearnEventMs.store (now);
            // Touches taken during the next 800 ms are discarded, so the parameter's own movement
            // does not arm it again. If learned at 10000, a touch handled at 10799 is dropped and
            // one at 10800 is accepted.
            midiLearnTouchHoldOffUntilMs.store (now + 800);
            host.log ("MIDI MAP: aprendido controle " + juce::String (key.number) + " canal " + juce::String (key.channel)
                      + " de " + key.source + " -> " + (target.name.isNotEmpty() ? target.name : juce::String ("parametro")));
        }
    }

    if (controlQueue.overflowed())
    {
        // A lasting overflow is logged once. The flag is cleared on a drain that finds no
        // overflow, so the next one is logged again.
        if (! controlQueue.overflowLogged)
        {
            controlQueue.overflowLogged = true;
            host.log ("MIDI MAP: FIFO fixa de Learn cheia; gesto excedente seguiu fail-open");
        }
    }
    else
    {
        controlQueue.overflowLogged = false;
    }

    if (st.midiMappingGeneration.load() != generationAtStart)
        side.routes().rebuildControllerRoutesIfNeeded (true);
}

//==============================================================================
bool MidiLearnSession::consumeParameterMailbox (uint32_t now)
{
    auto& st = side.state();
    auto& host = side.host();
    auto& targets = side.targets();
    // The lease lives until the function returns, covering every use of the processors below. With
    // a gate that does not grant it, the touches stay in the mailbox; with no gate at all the work
    // goes on.
    DeferredOwnerTeardownGate::Lease lease (side.teardownGate());

    if (side.teardownGate() != nullptr && ! lease.held())
        return false;

    if (! isLearning() || host.teardownBegun())
        return false;

    // The dropped count is a running total, so it is logged only when it has changed since the
    // last report.
    if (const auto dropped = touchMailbox.dropped(); dropped != reportedDroppedTouches)
    {
        reportedDroppedTouches = dropped;
        host.log ("MIDI MAP: mailbox de toques de parametro cheio; gesto seguiu fail-open (total "
                  + juce::String ((juce::int64) dropped) + ")");
    }

    bool stored = false;
    ParameterTouchMailbox<32>::Touch touch;

    while (touchMailbox.tryTake (touch))
    {
        // A touch during a hold-off is thrown away, not postponed, and will not arm anything when
        // the hold-off ends.
        if (holdOffActive (now) || touch.processor == nullptr || touch.parameterIndex < 0
            || touch.learnGeneration != learnGeneration()
            || touch.topologyGeneration != targets.topologyGeneration().load (std::memory_order_acquire))
            continue;

        PendingLearnTarget target;
        // Remembers the one insert still held after the search; releaseLease must run on every
        // path that leaves this iteration.
        LayerEngineAccess* leasedEngine = nullptr;
        int leasedInsert = -1;

        if (touch.processor == targets.masterProcessor())
        {
            target.slotIndex = targetSlotMaster;
            target.processorIdentity = masterProcessorIdentity();
        }
        else if (touch.processor == targets.continuousPadProcessor())
        {
            target.slotIndex = targetSlotContinuousPad;
            target.processorIdentity = continuousPadIdentity();
        }
        else if (touch.processor == targets.padSynthProcessor())
        {
            target.slotIndex = targetSlotPadSynth;
            target.processorIdentity = padSynthIdentity();
        }
        else
        {
            for (int s = 0; s < MappingTargetDirectory::numSlots && target.slotIndex == targetSlotNone; ++s)
            {
                if (targets.slotProcessor (s) == touch.processor)
                {
                    target.slotIndex = s;
                    target.processorIdentity = targets.cachedProcessorMappingIdentity (s, -1, touch.processor);
                    break;
                }

                auto* engine = targets.slotEngine (s);

                if (engine == nullptr)
                    continue;

                // Each insert is acquired before its pointer is compared. A mismatch is released
                // at once, while the match stays acquired until the target has been stored.
                for (int i = 0; i < MappingTargetDirectory::numInserts; ++i)
                {
                    auto* plugin = engine->acquireInsertForMidiMapping (i);

                    if (plugin == nullptr)
                        continue;

                    if (plugin == touch.processor)
                    {
                        leasedEngine = engine;
                        leasedInsert = i;
                        target.slotIndex = s;
                        target.insertIndex = i;
                        target.processorIdentity = targets.cachedProcessorMappingIdentity (s, i, plugin);
                        break;
                    }

                    engine->releaseInsertForMidiMapping (i, plugin);
                }
            }
        }

        auto releaseLease = [&]
        {
            if (leasedEngine != nullptr)
                leasedEngine->releaseInsertForMidiMapping (leasedInsert, touch.processor);

            // Clearing the pointer makes a second call do nothing, so the insert is not released
            // twice.
            leasedEngine = nullptr;
        };

        const auto& parameters = touch.processor->getParameters();
        auto* slotEngine = target.slotIndex >= 0 ? targets.slotEngine (target.slotIndex) : nullptr;

        // A parameter moved by the engine's own programmatic update is not a user gesture. Both
        // generations are compared again because the search above takes time.
        if (target.slotIndex == targetSlotNone || target.processorIdentity.isEmpty()
            || (slotEngine != nullptr && slotEngine->inProgrammaticUpdate())
            || touch.learnGeneration != learnGeneration()
            || touch.topologyGeneration != targets.topologyGeneration().load (std::memory_order_acquire)
            || ! juce::isPositiveAndBelow (touch.parameterIndex, parameters.size()))
        {
            releaseLease();
            continue;
        }

        auto* parameter = parameters[touch.parameterIndex];
        // Keeps the topology seen when the touch happened, so a later plugin change is still
        // noticed when a control arrives.
        target.topologyGeneration = touch.topologyGeneration;
        target.parameterIndex = touch.parameterIndex;

        if (target.slotIndex == targetSlotMaster)
        {
            target.displayName = "Master";
            target.parameterId = "master";
            target.parameterIndex = -1;
            target.identityUnique = true;
        }
        else
        {
            target.displayName = parameter->getName (32);
            target.parameterId = stableParameterId (parameter);
            target.identityUnique = parameterIdentityIsUnique (parameters, touch.parameterIndex);
        }

        {
            const juce::ScopedLock mapLock (st.midiMapLock);

            // Last check, now under the map lock: a transaction, a reset or a topology change may
            // have begun since the touch was taken.
            if (! st.midiMapRoutingTransactionActive.load() && isLearning() && ! side.routes().isApplyingMappedController()
                && touch.learnGeneration == learnGeneration()
                && touch.topologyGeneration == targets.topologyGeneration().load (std::memory_order_acquire))
            {
                // Later touches overwrite earlier ones, so if A, B and C are waiting and all pass,
                // C ends up as the pending target.
                setPendingTargetUnderMapLock (target);
                stored = true;
            }
        }

        releaseLease();
    }

    // One update is requested per drain, however many touches were stored.
    if (stored)
        side.triggerUpdate();

    return stored;
}

//==============================================================================
void MidiLearnSession::showParameterLearnReceipts (bool somethingShown)
{
    auto& st = side.state();
    auto& host = side.host();
    auto& store = side.store();

    {
        juce::String reason;
        int n = -1;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            // The exchange consumes the receipt, so it is shown once. If several controls were
            // refused since the last update, only the latest is reported.
            n = rejectedControlNumber.exchange (-1);
            reason = midiLearnRejectReason;
        }

        // Control number 0 is valid, so the empty state is -1 and the test has to include 0.
        if (n >= 0)
        {
            somethingShown = true;
            host.learnPanelShowAviso ("Controle " + juce::String (n) + juce::String::fromUTF8 (" não foi mapeado"), reason);

            if (host.mappingPageVisible())
                host.mappingPageSetStatus (reason, MappingStatusKind::warning);

            host.log ("MIDI MAP: controle " + juce::String (n) + " recusado: " + reason);
        }
    }

    {
        int n = -1;
        ControllerKey key;
        PersistedCCTarget target;
        bool found = false;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            n = learnedControlNumber.exchange (-1);
            key = lastLearnedKey;

            // The target is copied under the lock, so the save and the panel calls below run
            // without holding it.
            if (n >= 0)
            {
                if (const auto it = st.controllerMap.find (key); it != st.controllerMap.end())
                {
                    target = it->second;
                    found = true;
                }
            }
        }

        if (n >= 0)
        {
            somethingShown = true;
            // Saving comes before the messages because they report whether it succeeded.
            const bool saved = store.saveMidiMap (false, false);
            auto label = host.describeCCTarget (target);

            if (label.isEmpty())
                label = "controle";

            int count = 0;

            {
                const juce::ScopedLock mapLock (st.midiMapLock);
                count = juce::jmax (0, st.mappingCountUnderMapLock());
            }

            host.setMappingCount (count);

            if (found)
            {
                // For a target labelled "Cutoff" learned on CC 74 this gives "Cutoff / CC 74", and
                // the overlay adds " / salvo" after a successful save.
                const auto text = label + (key.isNote ? " / Nota " : " / CC ") + juce::String (n);
                host.learnPanelShowReceipt (label, key.sourceName, key.channel, n, key.isNote, saved, lastEventValueFor (key));
                host.overlayReceipt (text + (saved ? juce::String (" / salvo") : juce::String::fromUTF8 (" / não salvo")), saved);
                host.noteMidiLearnMapped (text);

                if (host.mappingPageVisible())
                {
                    host.refreshMidiMappingPanel();
                    host.mappingPageShowMapped (label, key.channel, n, saved, key.isNote);
                }
            }
            else if (host.mappingPageVisible())
            {
                host.refreshMidiMappingPanel();
                host.mappingPageSetStatus (saved ? juce::String ("Mapeamento removido e salvo automaticamente")
                                                 : juce::String::fromUTF8 ("Mapeamento removido apenas nesta sessão"),
                                           saved ? MappingStatusKind::success : MappingStatusKind::warning);
            }
        }
    }

    // Receipts above are shown even after learn has been switched off; the prompt below makes
    // sense only while it is on.
    if (! isLearning())
        return;

    PendingLearnTarget target;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        target = pending;
    }

    // A receipt just shown stays unless a target is waiting for its control; a waiting target is prompted again.
    juce::ignoreUnused (somethingShown);

    if (target.slotIndex == targetSlotNone)
        return;

    juce::String text = target.displayName;

    if (target.slotIndex == targetSlotMaster)
    {
        text = "Master";
    }
    else if (target.slotIndex == targetSlotContinuousPad)
    {
        // A name such as "Volume" becomes "Pad  Volume", while one that already begins with "Pad"
        // in any letter case is kept.
        if (text.isNotEmpty() && ! text.startsWithIgnoreCase ("Pad"))
            text = "Pad  " + text;
    }
    else if (target.slotIndex >= 0 && target.insertIndex >= 0)
    {
        juce::String identity;

        // The plugin's name goes in front because parameter names repeat between plugins. If the
        // insert can no longer be resolved, the parameter name stands alone.
        if (auto* processor = side.targets().resolveCurrentMidiMappingProcessor (target.slotIndex, target.insertIndex, identity))
            text = processor->getName() + " " + text;
    }

    // Calling an empty std::function would throw, so the prompt is skipped when no handler is set.
    if (text.isNotEmpty() && showMoveHardware)
        showMoveHardware (text);
}

} // namespace BelvarionMidiMapping
