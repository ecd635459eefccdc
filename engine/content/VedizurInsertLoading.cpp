// Effect plug-ins in the 58 insert slots: loading one while the audio keeps running, taking it out again, the
// slot's route, and the reader cells through which the MIDI mapping writes a plug-in's parameters from its own
// thread without a lock. A plug-in that leaves a slot retires with its cell and is deleted only once no reader
// holds it; a slot has eight cells, so at most eight of its plug-ins (one installed, the others retiring or being
// installed) exist at a time.

#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using belvarion::engine::InsertReaderCell;
    using belvarion::engine::SuspendScope;

    // Hands a cell back to its slot. The pointer is cleared before `inUse`, so a cell offered
    // again no longer carries the address that releaseInsertForMidiMapping searches for. Null is
    // accepted because a slot that held no plug-in has no cell to return.
    void freeReaderCell (InsertReaderCell* cell) noexcept
    {
        if (cell == nullptr)
            return;

        cell->instance.store (nullptr, std::memory_order_release);
        cell->inUse = false;
    }
}

//==============================================================================
bool VedizurProcessor::loadInsert (int slot, const juce::PluginDescription& d, const juce::MemoryBlock* state,
                                   PluginLoadCompletion completion, bool restoring)
{
    // A refusal here changes nothing: no generation is advanced, no pending field is written and
    // the completion is not called, so the caller learns of it from the false alone.
    if (! isInsertSlot (slot) || hostHooks.pluginFormatManager() == nullptr || isHostedPluginBlocked (d))
        return false;

    const auto s = (size_t) slot;
    // Stays 0 if something throws before the request takes a generation; failInsertLoad likewise
    // treats 0 as no request.
    uint64_t g = 0;

    try
    {
        // The instance arrives after this call has returned, when the caller's `state` pointer may
        // be gone, so the callback carries its own copy.
        juce::MemoryBlock stateCopy;

        if (state != nullptr && state->getSize() > 0)
            stateCopy = *state;

        // Both strings are built before the callback lock is taken, because the device callback
        // waits on that lock and encoding a large state takes time.
        const auto id = d.createIdentifierString();
        const auto stateText = stateCopy.getSize() > 0 ? stateCopy.toBase64Encoding() : juce::String();

        // From here an earlier load of this slot is overtaken: when its result arrives,
        // finishInsertPluginLoad finds its generation out of date and drops the instance without
        // calling its completion.
        g = insertRequestGeneration[s].advance();

        {
            const juce::ScopedLock callback (getCallbackLock());
            pendingInsertId[s] = id;
            pendingInsertState[s] = stateText;
            pendingInsertDescription[s] = d;
            hasPendingInsertDescription[s] = true;
            insertLoadPending[s] = true;

            // The user's choice ends a restore the slot was waiting for.
            if (! restoring)
                insertRestorePending[s].store (false);
        }

        // The callback captures values and receives the engine as an argument, so it does not hold
        // on to `this`. The generation `g` is what ties the late result to this request.
        createHostedInstanceAsync (d, [slot, g, restoring, stateCopy, completion]
                                      (VedizurProcessor& engine, std::unique_ptr<juce::AudioPluginInstance> instance,
                                       const juce::String& error)
        {
            engine.finishInsertPluginLoad (slot, g, std::move (instance), error, stateCopy, completion, restoring);
        });

        return true;
    }
    catch (...)
    {
    }

    // Reached when something above threw. The pending marks are undone for this request and not
    // for a newer one. A restore keeps its pending id, state and description, so the slot still
    // knows which plug-in it was meant to hold.
    const juce::ScopedLock callback (getCallbackLock());

    insertRequestGeneration[s].commitIfCurrent (g, [&]
    {
        insertLoadPending[s] = false;

        if (! restoring)
        {
            pendingInsertId[s] = {};
            pendingInsertState[s] = {};
            hasPendingInsertDescription[s] = false;
            insertRestorePending[s].store (false);
        }
    });

    return false;
}

// Judges the description now pending for the slot, so a slot with nothing pending is refused too.
// The answer can change while a plug-in is being created or prepared, which is why
// finishInsertPluginLoad asks twice.
bool VedizurProcessor::insertLoadAllowed (int slot)
{
    juce::PluginDescription d;
    return getPendingInsertDescription (slot, d) && ! isHostedPluginBlocked (d);
}

//==============================================================================
void VedizurProcessor::finishInsertPluginLoad (int slot, uint64_t g, std::unique_ptr<juce::AudioPluginInstance> instance,
                                               const juce::String& error, juce::MemoryBlock state,
                                               PluginLoadCompletion completion, bool restoring)
{
    // A late result of an overtaken request ends here: `instance` is deleted with the parameter
    // and the completion is not called.
    if (! isInsertSlot (slot) || ! insertRequestGeneration[(size_t) slot].isCurrent (g))
        return;

    const auto s = (size_t) slot;
    auto& generation = insertRequestGeneration[s];

    // While deferrals are counted the result is set aside instead of installed. Each slot keeps
    // one parked result, the latest.
    if (hostedPluginFinishDeferrals.load() > 0)
    {
        struct Parked
        {
            juce::MemoryBlock state;
            std::unique_ptr<juce::AudioPluginInstance> instance;
            juce::String error;
            PluginLoadCompletion completion;
        };

        // std::function needs a callable that can be copied, and a captured unique_ptr would
        // prevent that, so the move-only parts sit behind a shared pointer.
        auto parked = std::make_shared<Parked>();
        parked->state = std::move (state);
        parked->instance = std::move (instance);
        parked->error = error;
        parked->completion = std::move (completion);

        juce::WeakReference<VedizurProcessor> weak (this);
        // The rerun starts again from the top, so the generation, the deferral count and the
        // quarantine are all checked anew. It moves the parked contents out and can therefore
        // deliver them once.
        std::function<void()> rerun = [weak, slot, g, restoring, parked]
        {
            if (auto* engine = weak.get())
                engine->finishInsertPluginLoad (slot, g, std::move (parked->instance), parked->error,
                                                std::move (parked->state), std::move (parked->completion), restoring);
        };

        {
            // After the swap `rerun` holds the older parked result. It is declared outside this
            // block, so an older plug-in is deleted after the lock has been released.
            const juce::ScopedLock sl (deferredFinishLock);
            std::swap (deferredInsertFinishes[s], rerun);
        }

        return; // an older parked result of this slot goes with `rerun` here, without its completion
    }

    const auto fail = [&] (const juce::String& message) { failInsertLoad (slot, g, restoring, completion, message); };

    if (! insertLoadAllowed (slot))
    {
        juce::Logger::writeToLog ("PLUGIN: insert bloqueado durante carga assincrona");
        fail ("Plugin foi colocado em quarentena durante a carga");
        return;
    }

    if (instance == nullptr)
    {
        juce::Logger::writeToLog ("PLUGIN: falha ao criar insert " + juce::String (slot + 1) + ": " + error);
        fail (error);
        return;
    }

    // Declared before the guard so that both still exist when it runs. A successful install leaves
    // `instance` and `reserved` null, and the guard then has nothing to do.
    bool prepared = false;
    InsertReaderCell* reserved = nullptr;

    // Whatever leaves here without being installed is released (when prepared) and deleted, and its cell freed.
    const juce::ScopeGuard dropUninstalled { [&]
    {
        if (instance != nullptr && prepared)
            releasePluginResourcesNoThrow (instance.get());

        // The plug-in goes before its cell, as in reclaimRetiredInsertProcessors, so the cell is
        // not offered to another load while its plug-in still exists.
        instance.reset();
        freeReaderCell (reserved);
    } };

    try
    {
        // Set before the calls rather than after them, so a plug-in that throws halfway through
        // preparing is still released by the guard.
        prepared = true;
        // The block size has a floor of 64: an engine maximum of 32 prepares the plug-in for 64,
        // one of 512 for 512.
        instance->setRateAndBufferSizeDetails (engineSampleRate, std::max (64, engineMaximumBlock));
        instance->prepareToPlay (engineSampleRate, std::max (64, engineMaximumBlock));

        if (state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());
    }
    catch (...)
    {
        fail ("Plugin falhou durante prepare/restore");
        return;
    }

    // What the plug-in reports of itself from here on is its own change, not its load's.
    instance->addListener (&hostedPluginChanges);

    // A retired plug-in that a reader still holds keeps its cell, so quick successive swaps can
    // use up all the cells of the slot.
    for (auto& cell : insertReaderCells[s])
    {
        if (cell.isFree())
        {
            reserved = &cell;
            break;
        }
    }

    // Without a cell the plug-in could not be tracked by readers, so the load fails instead of
    // taking a cell from a retiring one. For a user's load the plug-in now in the slot stays in
    // place.
    if (reserved == nullptr)
    {
        fail ("Muitas trocas de insert ainda estao em uso; tente novamente");
        return;
    }

    // Filling the cell does not yet expose it: readers reach cells through `mappingInsertCell`,
    // which still points at the outgoing plug-in's cell until the commit below.
    reserved->inUse = true;
    reserved->instance.store (instance.get(), std::memory_order_release);

    // Told while the outgoing plug-in is still installed, and before the engine is suspended or
    // the callback lock taken. The pointer is null when the slot was empty.
    notifyHostedPluginWillRetire (HostedPluginLocation::insert, slot, insertPlugins[s].get());

    // Asked again because preparing the plug-in and giving the notice above ran without the
    // callback lock, and the plug-in may have been blocked meanwhile.
    if (! insertLoadAllowed (slot))
    {
        fail ("Plugin foi colocado em quarentena antes do commit");
        return;
    }

    bool installed = false;

    {
        // Suspension comes first and the callback lock second, the order used wherever this code
        // holds both. Code that adds a path must keep it, or two threads could wait on each other.
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        // The whole swap depends on `g` still being the slot's latest request. If it is not,
        // `installed` stays false, the old plug-in is untouched and the guard deletes the new one.
        installed = generation.commitIfCurrent (g, [&]
        {
            // The old flag travels with the outgoing plug-in, so its resources are released later
            // just when it had been prepared.
            const bool releaseNeeded = insertPrepared[s].exchange (false);
            auto old = std::move (insertPlugins[s]);
            auto* oldCell = liveInsertCell[s];

            // The wider side counts: 2 inputs and 6 outputs need 6 channels. A 2-channel scratch
            // then grows to 6, with at least 8192 samples, while one that already has 8 channels
            // is left alone.
            const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());

            // The audio path's scratch for wide plug-ins only ever grows, so it never reallocates while playing.
            if (channels > insertScratch.getNumChannels())
                insertScratch.setSize (channels, std::max ({ 8192, insertScratch.getNumSamples(), engineMaximumBlock }),
                                       false, true, true);

            // Must precede the move on the next line, which leaves `instance` null.
            insertIdentities[s] = hostHooks.pluginMappingIdentity (instance->getPluginDescription());
            insertPlugins[s] = std::move (instance);
            liveInsertCell[s] = reserved;
            // The release store publishes the filled cell; a reader's acquire load then sees the
            // instance pointer stored in it. Readers still holding the old cell are unaffected,
            // since their count lives in that cell.
            mappingInsertCell[s].store (reserved, std::memory_order_release);
            // The cell now belongs to the slot. Left set, the guard would free it under the
            // plug-in just installed.
            reserved = nullptr;
            hostHooks.bumpMappingRevision();
            insertPrepared[s].store (true);

            pendingInsertId[s] = {};
            pendingInsertState[s] = {};
            hasPendingInsertDescription[s] = false;
            insertLoadPending[s] = false;
            insertRestorePending[s].store (false);

            // The old plug-in is moved to the retired list and not deleted here, because the MIDI
            // mapping may be writing to it at this moment.
            retireInsertWhileLocked (slot, std::move (old), oldCell, releaseNeeded);
        });

        if (installed)
        {
            try
            {
                // Runs while the engine is still suspended, since the reverb bus may change hands.
                // Passing `slot` says that its plug-in was replaced, so a mix saved from the old
                // one is not written into the new one. A throw is logged only: the plug-in is
                // already installed and the load still counts as a success.
                refreshExternalReverbSlot (slot);
                forceExternalReverbWet (externalReverbSlot.load());
            }
            catch (...)
            {
                juce::Logger::writeToLog ("PLUGIN: insert instalado; atualizacao do roteamento de reverb falhou");
            }
        }
    }

    if (! installed)
        return;

    // Called after the suspension has ended, so releasing and deleting old plug-ins does not
    // lengthen the silence.
    reclaimRetiredInsertProcessors (false);
    sendChangeMessage();

    // If a newer request has taken the slot since the commit, this completion is dropped, as for
    // other overtaken loads.
    if (generation.isCurrent (g))
        invokePluginLoadCompletionNoThrow (completion, true, {});
}

// Takes ownership of the outgoing plug-in and files it with its cell;
// reclaimRetiredInsertProcessors deletes it later. The callers hold the suspension and the
// callback lock, which keeps the lists stable here. With no outgoing plug-in there is nothing to
// wait for, and the cell is freed at once.
void VedizurProcessor::retireInsertWhileLocked (int slot, std::unique_ptr<juce::AudioPluginInstance> old,
                                                InsertReaderCell* oldCell, bool releaseNeeded)
{
    if (old == nullptr)
    {
        freeReaderCell (oldCell);
        return;
    }

    for (auto& entry : retiredInserts[(size_t) slot])
    {
        if (entry.instance == nullptr)
        {
            entry.instance = std::move (old);
            entry.cell = oldCell;
            entry.releaseNeeded = releaseNeeded;
            return;
        }
    }

    // Every retired plug-in keeps a cell and the slot has as many entries as cells, so there is always room. Were
    // there none, a reader might still hold the plug-in: it is left alive rather than deleted under that reader.
    jassertfalse;
    (void) old.release();
}

// Ends a failed load in one of two ways. A restore the slot is still waiting for empties the slot
// but keeps the saved identity; any other failure leaves the installed plug-in alone and withdraws
// the request. An overtaken request changes nothing and stays silent.
void VedizurProcessor::failInsertLoad (int slot, uint64_t g, bool restoring, const PluginLoadCompletion& completion,
                                       const juce::String& message)
{
    const auto s = (size_t) slot;
    auto& generation = insertRequestGeneration[s];

    if (restoring && insertRestorePending[s].load())
    {
        if (finishFailedInsertStateRestore (slot, g) && generation.isCurrent (g))
            invokePluginLoadCompletionNoThrow (completion, false, message);

        return;
    }

    {
        // The callback lock is taken before the generation's lock, the same order as in
        // finishFailedInsertStateRestore. Both are let go before the completion runs, so it may
        // start another load.
        const juce::ScopedLock callback (getCallbackLock());
        const std::lock_guard<std::mutex> guard (generation.lock());

        if (g == 0 || generation.value() != g)
            return;

        insertLoadPending[s] = false;
        insertRestorePending[s].store (false);

        if (! restoring)
        {
            pendingInsertId[s] = {};
            pendingInsertState[s] = {};
            hasPendingInsertDescription[s] = false;
        }
    }

    sendChangeMessage();
    invokePluginLoadCompletionNoThrow (completion, false, message);
}

// Empties a slot whose saved plug-in could not be loaded. The pending id, state and description
// are left as they are and the restore stays marked as waiting. Returns true when this request was
// still current and the slot was changed, which tells failInsertLoad whether to call the
// completion.
bool VedizurProcessor::finishFailedInsertStateRestore (int slot, uint64_t g)
{
    if (! isInsertSlot (slot) || ! insertRequestGeneration[(size_t) slot].isCurrent (g))
        return false;

    const auto s = (size_t) slot;
    auto& generation = insertRequestGeneration[s];

    notifyHostedPluginWillRetire (HostedPluginLocation::insert, slot, insertPlugins[s].get());

    bool acted = false;

    {
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        {
            const std::lock_guard<std::mutex> guard (generation.lock());

            // Compared again under the lock, because the notice above ran without it and a newer
            // request may have come in.
            if (generation.value() == g)
            {
                acted = true;
                const bool releaseNeeded = insertPrepared[s].exchange (false);
                auto detached = std::move (insertPlugins[s]);
                mappingInsertCell[s].store (nullptr, std::memory_order_release);
                auto* oldCell = std::exchange (liveInsertCell[s], nullptr);
                insertIdentities[s] = {};
                hostHooks.bumpMappingRevision();
                insertLoadPending[s] = false;
                // The load is over but the restore is not: the slot stays marked as owing its
                // saved plug-in until another load, a user's choice or an unload settles it.
                insertRestorePending[s].store (true);
                retireInsertWhileLocked (slot, std::move (detached), oldCell, releaseNeeded);
            }
        }

        if (acted)
        {
            try
            {
                refreshExternalReverbSlot (slot);
                forceExternalReverbWet (externalReverbSlot.load());
            }
            catch (...)
            {
            }
        }
    }

    if (! acted)
        return false;

    reclaimRetiredInsertProcessors (false);
    sendChangeMessage();
    return true;
}

//==============================================================================
void VedizurProcessor::unloadInsert (int slot)
{
    if (! isInsertSlot (slot))
        return;

    const auto s = (size_t) slot;

    // A slot that holds nothing has nothing a block could see: it is cleared without suspending the engine or
    // taking the callback lock, either of which the device callback waits on (a recall unloads every slot its scene
    // leaves out).
    if (insertPlugins[s] == nullptr && liveInsertCell[s] == nullptr && mappingInsertCell[s].load() == nullptr
        && ! insertPrepared[s].load() && ! insertLoadPending[s] && pendingInsertId[s].isEmpty()
        && pendingInsertState[s].isEmpty() && ! hasPendingInsertDescription[s] && insertIdentities[s].isEmpty())
    {
        // Even for an empty slot the generation moves on, so a result from any earlier request can
        // no longer be installed.
        insertRequestGeneration[s].advance();
        insertRestorePending[s].store (false);
        insertBypass[s].store (false);
        sendChangeMessage();
        return;
    }

    notifyHostedPluginWillRetire (HostedPluginLocation::insert, slot, insertPlugins[s].get());
    // Advanced before the plug-in is detached, so a load that finishes from here on finds itself
    // overtaken and cannot refill the slot.
    insertRequestGeneration[s].advance();

    {
        const juce::ScopedLock callback (getCallbackLock());
        insertLoadPending[s] = false;
    }

    insertRestorePending[s].store (false);
    // The bypass belonged to the plug-in that leaves; the next one in this slot does not inherit
    // it.
    insertBypass[s].store (false);

    {
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        const bool releaseNeeded = insertPrepared[s].exchange (false);
        auto detached = std::move (insertPlugins[s]);

        // From here on no reader can acquire it; a reader that already holds it keeps it alive.
        mappingInsertCell[s].store (nullptr, std::memory_order_release);
        auto* oldCell = std::exchange (liveInsertCell[s], nullptr);
        insertIdentities[s] = {};
        hostHooks.bumpMappingRevision();

        // Must follow the detaching, so that the slot is seen as empty and the reverb role can
        // pass to the other global slot or back to the built-in reverb. Passing `slot` discards
        // its saved mix, as there is no plug-in left to give it to.
        refreshExternalReverbSlot (slot);
        forceExternalReverbWet (externalReverbSlot.load());
        retireInsertWhileLocked (slot, std::move (detached), oldCell, releaseNeeded);
    }

    {
        const juce::ScopedLock callback (getCallbackLock());
        pendingInsertId[s] = {};
        pendingInsertState[s] = {};
        hasPendingInsertDescription[s] = false;
    }

    reclaimRetiredInsertProcessors (false);
    sendChangeMessage();
}

void VedizurProcessor::setInsertRoute (int slot, int route)
{
    if (! isInsertSlot (slot))
        return;

    // Values other than 1 and -1 become 0, so 5 is stored as 0. In refreshExternalReverbSlot 0
    // rules the slot out as reverb, 1 makes it eligible and -1 leaves it to the plug-in's name.
    const int normalised = route == 1 || route == -1 ? route : 0;

    if (insertRoute[(size_t) slot].exchange (normalised) == normalised)
        return;

    {
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());
        // The -1 says that no slot changed its plug-in, so one that loses the role through the new
        // route gets its saved mix back.
        refreshExternalReverbSlot (-1);
        forceExternalReverbWet (externalReverbSlot.load());
    }

    sendChangeMessage();
}

bool VedizurProcessor::getPendingInsertDescription (int slot, juce::PluginDescription& out) const
{
    if (! isInsertSlot (slot))
        return false;

    const juce::ScopedLock callback (getCallbackLock());

    // `out` is left untouched when nothing is pending, so callers must go by the return value.
    if (hasPendingInsertDescription[(size_t) slot])
        out = pendingInsertDescription[(size_t) slot];

    return hasPendingInsertDescription[(size_t) slot];
}

//==============================================================================
juce::AudioPluginInstance* VedizurProcessor::acquireInsertForMidiMapping (int slot) noexcept
{
    if (! isInsertSlot (slot))
        return nullptr;

    auto& published = mappingInsertCell[(size_t) slot];

    // Every loop here is bounded, four passes of up to eight attempts, so the MIDI thread gives up
    // with null instead of waiting. A plug-in returned from here carries one hold, which must be
    // given back through releaseInsertForMidiMapping or it can never be reclaimed.
    for (int pass = 0; pass < 4; ++pass)
    {
        auto* cell = published.load (std::memory_order_acquire);

        if (cell == nullptr)
            return nullptr;

        bool held = false;
        int32_t seen = cell->readers.load (std::memory_order_acquire);

        for (int attempt = 0; attempt < 8 && ! held; ++attempt)
        {
            if (seen == -1)
                return nullptr;

            // A failed exchange writes the current count into `seen`, so the next attempt needs no
            // reload. If two readers both see 1, one makes it 2; the other fails, now sees 2 and
            // makes it 3. The weak form may also fail for no reason, which the loop absorbs.
            held = cell->readers.compare_exchange_weak (seen, seen + 1, std::memory_order_acq_rel);
        }

        if (! held)
            return nullptr;

        // The slot may have moved on between reading the cell and holding it: then the hold is given back.
        if (published.load (std::memory_order_acquire) == cell)
            if (auto* instance = cell->instance.load (std::memory_order_acquire))
                return instance;

        // Without this the count of a cell the slot has left would stay above zero and its plug-in
        // would never be deleted.
        cell->readers.fetch_sub (1, std::memory_order_acq_rel);
    }

    return nullptr;
}

void VedizurProcessor::releaseInsertForMidiMapping (int slot, const juce::AudioProcessor* plugin) noexcept
{
    if (! isInsertSlot (slot) || plugin == nullptr)
        return;

    // Searches all cells of the slot by plug-in address rather than using the published cell,
    // because the plug-in may have retired since it was acquired. Its cell keeps the pointer until
    // it is freed.
    for (auto& cell : insertReaderCells[(size_t) slot])
    {
        if (cell.instance.load (std::memory_order_acquire) == plugin)
        {
            // A release without a matching hold must never take the count below zero.
            if (cell.readers.fetch_sub (1, std::memory_order_acq_rel) <= 0)
                cell.readers.fetch_add (1, std::memory_order_acq_rel);

            return;
        }
    }
}

bool VedizurProcessor::canDestroyWithoutBlockingOnMidiMapping() const noexcept
{
    if (! hostHooks.mappingReadersIdle())
        return false;

    // Covers the cells of retired plug-ins as well as installed ones. It asks once and does not
    // wait, so a false means try again later.
    for (const auto& cells : insertReaderCells)
        for (const auto& cell : cells)
            if (cell.readers.load (std::memory_order_acquire) != 0)
                return false;

    return true;
}

// Deletes the retired plug-ins that no reader holds; the rest stay listed for a later call. With
// `ignoreGate` true the mapping's idle check is skipped, but a cell's own reader count is still
// respected.
void VedizurProcessor::reclaimRetiredInsertProcessors (bool ignoreGate)
{
    for (auto& entries : retiredInserts)
    {
        for (auto& entry : entries)
        {
            if (entry.instance == nullptr || (entry.cell != nullptr && entry.cell->readers.load (std::memory_order_acquire) != 0))
                continue;

            // A mapping that is not idle ends the whole pass and not just this entry. Nothing has
            // been taken out of the entry yet, so it remains complete for the next call.
            if (! ignoreGate && ! hostHooks.mappingReadersIdle())
                return;

            // The entry is emptied before the plug-in is released and deleted, so the list no
            // longer refers to it while its own code runs.
            auto instance = std::move (entry.instance);
            auto* cell = std::exchange (entry.cell, nullptr);
            const bool releaseNeeded = std::exchange (entry.releaseNeeded, false);

            if (releaseNeeded)
                releasePluginResourcesNoThrow (instance.get());

            instance.reset();
            freeReaderCell (cell);
        }
    }
}
