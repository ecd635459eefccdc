#pragma once

// Where the processors a stored target names live now: the four graph slots with their mapping identities, the
// fixed master and pad nodes, the per-slot caches of insert identities and the lock-free listener table, all
// invalidated by the callback topology generation. Anything captured with a generation is dropped once the
// generation moved; no pointer obtained earlier is dereferenced without that check.

#include "midi/MidiMappingState.h"
#include "midi/MidiSideHost.h"

#include <array>
#include <atomic>

namespace BelvarionMidiMapping
{

class MappingTargetDirectory
{
public:
    static constexpr int numSlots = 4;
    static constexpr int numInserts = 58;

    MappingTargetDirectory (MidiMappingState& state, MidiSideHost& host);

    /** Message thread, at construction: the fixed graph nodes (the graph owns them); any may be null. */
    void setFixedProcessors (juce::AudioProcessor* master, juce::AudioProcessor* continuousPad,
                             juce::AudioProcessor* padSynth) noexcept;

    /** Message thread, with liveHandshakeLock held by the caller: a slot received a processor. `engine` is set when
        it is a layer engine; `identity` is "internal:v1:slot:<engine>" or the hosted plug-in's identity. Loading a
        hosted plug-in moves the topology generation. */
    void setSlot (int slot, juce::AudioProcessor* processor, LayerEngineAccess* engine, const juce::String& identity,
                  bool hostedPlugin, int transposeParameterIndex = -1);

    /** Message thread, with liveHandshakeLock held: the slot was unloaded; moves the topology generation. */
    void clearSlot (int slot);

    /** Any thread. */
    juce::AudioProcessor* slotProcessor (int slot) const noexcept;
    LayerEngineAccess* slotEngine (int slot) const noexcept;
    int slotTransposeParameterIndex (int slot) const noexcept;

    /** Any thread; MIDI threads call it holding liveHandshakeLock. The layer engine of the first slot that holds
        one, slot 0 first, or null. */
    LayerEngineAccess* liveEngine() const noexcept;

    juce::AudioProcessor* masterProcessor() const noexcept { return master.load (std::memory_order_acquire); }
    juce::AudioProcessor* continuousPadProcessor() const noexcept { return pad.load (std::memory_order_acquire); }
    juce::AudioProcessor* padSynthProcessor() const noexcept { return padSynth.load (std::memory_order_acquire); }

    /** Any thread. The callback topology generation; a new layer engine is given its address. */
    std::atomic<uint64_t>& topologyGeneration() noexcept { return generation; }
    void bumpTopologyGeneration() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

    /** Message thread. */
    juce::String cachedProcessorMappingIdentity (int slot, int insert, const juce::AudioProcessor* processor) const;
    juce::AudioProcessor* resolveCurrentMidiMappingProcessor (int slot, int insert, juce::String& identityOut) const;
    void refreshInsertMappingIdentityCacheForSlot (int slot);
    void retireInsertParameterListener (LayerEngineAccess* engine, int insert, juce::AudioProcessor* plugin);

    /** Any thread, lock-free: whether a parameter change of this processor belongs to the current topology, and
        the generation it was seen under. */
    bool validatedCallbackTopologyGeneration (const juce::AudioProcessor* processor, uint64_t& generationOut) const noexcept;

private:
    struct SlotRecord
    {
        std::atomic<juce::AudioProcessor*> processor { nullptr };
        std::atomic<LayerEngineAccess*> engine { nullptr };
        std::atomic<int> transposeIndex { -1 };
        juce::String identity;   // midiMapLock
    };

    struct CacheEntry
    {
        juce::AudioProcessor* processor = nullptr;
        juce::String identity;
        uint64_t generation = 0;
    };

    /** Written in the order null, generation, pointer; read pointer, generation, pointer. */
    struct ListenerEntry
    {
        std::atomic<juce::AudioProcessor*> processor { nullptr };
        std::atomic<uint64_t> generation { 0 };
    };

    void writeListenerEntry (ListenerEntry& e, juce::AudioProcessor* p, uint64_t g) noexcept;

    MidiMappingState& state;
    MidiSideHost& host;
    std::array<SlotRecord, numSlots> slots;
    std::atomic<juce::AudioProcessor*> master { nullptr }, pad { nullptr }, padSynth { nullptr };
    std::atomic<uint64_t> generation { 1 };
    std::array<std::array<CacheEntry, numInserts>, numSlots> insertCache;             // midiMapLock
    std::array<std::array<ListenerEntry, numInserts>, numSlots> listenerTable;

    JUCE_DECLARE_NON_COPYABLE (MappingTargetDirectory)
};

} // namespace BelvarionMidiMapping
