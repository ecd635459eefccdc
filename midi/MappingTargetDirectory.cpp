/*
 * Keeps track of which live processor and mapping identity each of the four slots and their insert
 * positions hold now, and answers lookups about them. Pointers are atomics that can be read
 * without a lock, while identity strings and the insert cache are guarded by midiMapLock. setSlot
 * and clearSlot publish the slot record first and then rebuild its insert entries, so the refresh
 * works from the new pointers. Insert entries carry the generation they were read under, which
 * lets later lookups and parameter callbacks tell current data from outdated data.
 */
#include "midi/MappingTargetDirectory.h"

#include "midi/TargetIdentity.h"

namespace BelvarionMidiMapping
{

MappingTargetDirectory::MappingTargetDirectory (MidiMappingState& s, MidiSideHost& h) : state (s), host (h) {}

void MappingTargetDirectory::setFixedProcessors (juce::AudioProcessor* m, juce::AudioProcessor* p,
                                                 juce::AudioProcessor* ps) noexcept
{
    master.store (m, std::memory_order_release);
    pad.store (p, std::memory_order_release);
    padSynth.store (ps, std::memory_order_release);
}

void MappingTargetDirectory::setSlot (int slot, juce::AudioProcessor* processor, LayerEngineAccess* engine,
                                      const juce::String& identity, bool hostedPlugin, int transposeParameterIndex)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto& r = slots[(size_t) slot];
    // The three stores are separate, so the record does not change as one unit. Code that needs
    // both pointers compares engine->processor() with the processor before using them.
    r.processor.store (processor, std::memory_order_release);
    r.engine.store (engine, std::memory_order_release);
    r.transposeIndex.store (transposeParameterIndex, std::memory_order_release);

    {
        // A string cannot be swapped atomically, so it is written under the same lock that
        // cachedProcessorMappingIdentity holds while copying it.
        const juce::ScopedLock sl (state.midiMapLock);
        r.identity = identity;
    }

    // The bump has to come before the refresh: the refresh stamps insert entries with the
    // generation it finds, and entries stamped earlier would be outdated at once. Loading an
    // internal engine leaves the generation alone.
    if (hostedPlugin)
        bumpTopologyGeneration();

    refreshInsertMappingIdentityCacheForSlot (slot);
}

void MappingTargetDirectory::clearSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto& r = slots[(size_t) slot];
    // With both pointers null, the refresh at the end takes its empty branch and blanks all insert
    // entries of this slot.
    r.processor.store (nullptr, std::memory_order_release);
    r.engine.store (nullptr, std::memory_order_release);
    r.transposeIndex.store (-1, std::memory_order_release);

    {
        const juce::ScopedLock sl (state.midiMapLock);
        r.identity.clear();
    }

    bumpTopologyGeneration();
    refreshInsertMappingIdentityCacheForSlot (slot);
}

juce::AudioProcessor* MappingTargetDirectory::slotProcessor (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? slots[(size_t) slot].processor.load (std::memory_order_acquire) : nullptr;
}

LayerEngineAccess* MappingTargetDirectory::slotEngine (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? slots[(size_t) slot].engine.load (std::memory_order_acquire) : nullptr;
}

int MappingTargetDirectory::slotTransposeParameterIndex (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? slots[(size_t) slot].transposeIndex.load (std::memory_order_acquire) : -1;
}

LayerEngineAccess* MappingTargetDirectory::liveEngine() const noexcept
{
    // Slot order decides: with engines in slots 1 and 3, slot 1 is returned.
    for (const auto& r : slots)
        if (auto* e = r.engine.load (std::memory_order_acquire))
            return e;

    return nullptr;
}

//==============================================================================
juce::String MappingTargetDirectory::cachedProcessorMappingIdentity (int slot, int insert,
                                                                    const juce::AudioProcessor* processor) const
{
    // The fixed nodes have no slot record, so they are answered before the range check, and insert
    // and processor are ignored for them.
    switch (slot)
    {
        case targetSlotMaster:        return masterProcessorIdentity();
        case targetSlotContinuousPad: return continuousPadIdentity();
        case targetSlotPadSynth:      return padSynthIdentity();
        default: break;
    }

    if (slot < 0 || slot >= numSlots)
        return {};

    const juce::ScopedLock sl (state.midiMapLock);
    const auto& r = slots[(size_t) slot];

    if (insert < 0)
    {
        // A null processor accepts whatever the slot holds. A non-null one must still be the
        // slot's processor, or the caller would get the identity of a different one.
        if (processor != nullptr && processor != r.processor.load (std::memory_order_acquire))
            return {};

        return r.identity;
    }

    if (insert >= numInserts)
        return {};

    const auto& entry = insertCache[(size_t) slot][(size_t) insert];

    // An entry stamped 5 yields an empty identity once the counter reads 6, even if the same
    // plug-in is still there, until the slot is refreshed.
    if (entry.generation != generation.load (std::memory_order_acquire))
        return {};

    if (processor == nullptr || processor == entry.processor)
        return entry.identity;

    return {};
}

juce::AudioProcessor* MappingTargetDirectory::resolveCurrentMidiMappingProcessor (int slot, int insert,
                                                                                  juce::String& identityOut) const
{
    identityOut.clear();

    if (insert < 0)
    {
        switch (slot)
        {
            case targetSlotMaster:        identityOut = masterProcessorIdentity(); return masterProcessor();
            case targetSlotContinuousPad: identityOut = continuousPadIdentity();   return continuousPadProcessor();
            case targetSlotPadSynth:      identityOut = padSynthIdentity();        return padSynthProcessor();
            default: break;
        }
    }

    if (slot < 0 || slot >= numSlots)
        return nullptr;

    auto* processor = slotProcessor (slot);

    if (insert < 0)
    {
        identityOut = cachedProcessorMappingIdentity (slot, -1, processor);
        return processor;
    }

    auto* engine = slotEngine (slot);

    // An engine that does not belong to the slot's processor is not asked for its inserts; the
    // caller gets null and an empty identity.
    if (processor == nullptr || engine == nullptr || &engine->processor() != processor || insert >= numInserts)
        return nullptr;

    juce::AudioProcessor* plugin = nullptr;
    // This reads the engine itself rather than insertCache, so the answer does not depend on the
    // generation stamp.
    engine->readInsert (insert, plugin, identityOut);
    return plugin;
}

void MappingTargetDirectory::writeListenerEntry (ListenerEntry& e, juce::AudioProcessor* p, uint64_t g) noexcept
{
    // Passing through null keeps a lock-free reader from pairing the old pointer with the new
    // generation: its second pointer read no longer matches and it drops the entry.
    e.processor.store (nullptr, std::memory_order_release);
    e.generation.store (g, std::memory_order_release);
    e.processor.store (p, std::memory_order_release);
}

void MappingTargetDirectory::refreshInsertMappingIdentityCacheForSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    auto* processor = slotProcessor (slot);
    auto* engine = slotEngine (slot);
    auto* listener = host.insertParameterListener();
    auto& cache = insertCache[(size_t) slot];
    auto& table = listenerTable[(size_t) slot];

    if (processor != nullptr && engine != nullptr && &engine->processor() == processor)
    {
        for (int i = 0; i < numInserts; ++i)
        {
            // The generation is sampled on both sides of the read. If it moved in between, plug-in
            // and identity may belong to the old topology, so both are discarded and the insert is
            // recorded as empty.
            const auto g0 = generation.load (std::memory_order_acquire);
            juce::AudioProcessor* plugin = nullptr;
            juce::String identity;
            engine->readInsert (i, plugin, identity);
            const auto g1 = generation.load (std::memory_order_acquire);

            if (g0 != g1)
            {
                plugin = nullptr;
                identity.clear();
            }

            {
                const juce::ScopedLock sl (state.midiMapLock);
                cache[(size_t) i] = { plugin, identity, g1 };
            }

            if (plugin != nullptr)
            {
                // The entry is published before the listener is attached, so a parameter change
                // arriving right afterwards is already found in the table. JUCE ignores a listener
                // that is already registered, so repeated refreshes do not double the callbacks.
                writeListenerEntry (table[(size_t) i], plugin, g1);

                if (listener != nullptr)
                    plugin->addListener (listener);
            }
            else
            {
                table[(size_t) i].processor.store (nullptr, std::memory_order_release);
            }
        }

        return;
    }

    const auto g = generation.load (std::memory_order_acquire);

    {
        const juce::ScopedLock sl (state.midiMapLock);

        for (auto& entry : cache)
            entry = { nullptr, {}, g };
    }

    for (auto& entry : table)
        entry.processor.store (nullptr, std::memory_order_release);
}

// The plug-in must still be alive, since its listener is removed through the pointer. A null
// engine searches every slot; otherwise only slots holding that engine are touched.
void MappingTargetDirectory::retireInsertParameterListener (LayerEngineAccess* engine, int insert,
                                                           juce::AudioProcessor* plugin)
{
    if (insert < 0 || insert >= numInserts || plugin == nullptr)
        return;

    bool cleared = false;

    for (int s = 0; s < numSlots; ++s)
    {
        if (engine != nullptr && slotEngine (s) != engine)
            continue;

        auto& entry = listenerTable[(size_t) s][(size_t) insert];

        if (entry.processor.load (std::memory_order_acquire) != plugin)
            continue;

        // Clearing the table first makes callbacks still in flight fail the table lookup before
        // the listener is removed.
        entry.processor.store (nullptr, std::memory_order_release);

        {
            const juce::ScopedLock sl (state.midiMapLock);
            // Generation 0 never matches, because the counter starts at 1 and only goes up.
            insertCache[(size_t) s][(size_t) insert] = { nullptr, {}, 0 };
        }

        cleared = true;
    }

    if (cleared)
        if (auto* listener = host.insertParameterListener())
            plugin->removeListener (listener);
}

// The processor is only compared, never dereferenced, so an outdated pointer can be passed. Fixed
// and slot processors report the current generation, while inserts report the one stamped when
// they were read.
bool MappingTargetDirectory::validatedCallbackTopologyGeneration (const juce::AudioProcessor* processor,
                                                                  uint64_t& generationOut) const noexcept
{
    if (processor == nullptr)
        return false;

    if (processor == masterProcessor() || processor == continuousPadProcessor() || processor == padSynthProcessor())
    {
        generationOut = generation.load (std::memory_order_acquire);
        return true;
    }

    for (int s = 0; s < numSlots; ++s)
    {
        if (slotProcessor (s) == processor)
        {
            generationOut = generation.load (std::memory_order_acquire);
            return true;
        }
    }

    for (const auto& slotTable : listenerTable)
    {
        for (const auto& entry : slotTable)
        {
            if (entry.processor.load (std::memory_order_acquire) != processor)
                continue;

            const auto g = entry.generation.load (std::memory_order_acquire);

            // The second pointer read confirms that the generation belongs to this processor and
            // not to an entry being rewritten meanwhile.
            if (entry.processor.load (std::memory_order_acquire) == processor)
            {
                generationOut = g;
                return true;
            }
        }
    }

    return false;
}

} // namespace BelvarionMidiMapping
