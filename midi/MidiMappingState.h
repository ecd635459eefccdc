#pragma once

// The MIDI-side state that the main component holds: the locks, the three maps and their masks, the real-time
// structures of the input road, the routing-transaction snapshots and the action-learn mailboxes. It is described
// once here; the road, the routes, the actions, the transactions and the map store name its members.
//
// Locks: midiCallbackLock (held by the MIDI input callback for its whole run; taken by the routing transaction,
// the route rebuild and the learn reset), then midiMapLock (the maps, the masks' rebuilds, the ledger, the sustain
// state, the latches, the transaction snapshots, the learn mailboxes). midiMapLock is released before
// liveHandshakeLock is taken. No code takes midiCallbackLock while holding midiMapLock.

#include "midi/FixedKeySets.h"

#include <array>
#include <atomic>
#include <memory>
#include <set>

namespace BelvarionMidiMapping
{

/** The one process-wide lock held while the MIDI callback reads the live layer engine and while slot loading,
    unloading, the main timer and the teardown change it. */
juce::CriticalSection& liveHandshakeLock();

/** 128 bits read without a lock by MIDI threads; single bits are added by atomic OR, whole rebuilds store all four
    words. A set bit always leads to a lookup under the map lock, so it is only a fast pre-filter. */
class AtomicMask128
{
public:
    bool test (int n) const noexcept
    {
        return (unsigned) n < 128u && ((words[(size_t) n >> 5].load (std::memory_order_acquire) >> (n & 31)) & 1u) != 0;
    }

    void set (int n) noexcept
    {
        if ((unsigned) n < 128u)
            words[(size_t) n >> 5].fetch_or (1u << (n & 31), std::memory_order_acq_rel);
    }

    void store (const std::array<uint32_t, 4>& w) noexcept
    {
        for (size_t i = 0; i < 4; ++i)
            words[i].store (w[i], std::memory_order_release);
    }

    std::array<uint32_t, 4> snapshot() const noexcept
    {
        return { words[0].load(), words[1].load(), words[2].load(), words[3].load() };
    }

    static void setBit (std::array<uint32_t, 4>& w, int n) noexcept
    {
        if ((unsigned) n < 128u)
            w[(size_t) n >> 5] |= 1u << (n & 31);
    }

private:
    std::array<std::atomic<uint32_t>, 4> words {};
};

struct DeferredButtonDecision
{
    NoteAction action;
    DecisaoDeBotaoCC decision = decisaoNada;
    uint64_t sequence = 0;
};

/** Button decisions taken while a routing transaction runs, applied in order when it ends. */
struct DeferredButtonDecisions
{
    static constexpr int capacity = 64;

    std::array<DeferredButtonDecision, capacity> entries {};
    int count = 0;
    uint64_t runningSequence = 0;
    bool overflowed = false;

    void append (NoteAction action, DecisaoDeBotaoCC decision)
    {
        if (count >= capacity)
        {
            overflowed = true;
            return;
        }

        entries[(size_t) count++] = { action, decision, ++runningSequence };
    }

    void clear()
    {
        count = 0;
        runningSequence = 0;
        overflowed = false;
    }
};

class MidiMappingState
{
public:
    MidiMappingState() = default;

    juce::CriticalSection midiCallbackLock;
    juce::CriticalSection midiMapLock;

    // The maps (midiMapLock).
    ControllerTargetMap controllerMap;
    NoteActionMap noteActionMap;
    ControllerActionMap controllerActionMap;

    AtomicMask128 mascaraDeNotas;
    AtomicMask128 mascaraDeCCsDeAcao;
    AtomicMask128 mascaraDeSuprimidas;

    // Any thread: bumped when the maps of a file change and the change must be saved.
    std::atomic<uint64_t> ccMapDirtyEpoch { 0 };
    std::atomic<uint64_t> noteMapDirtyEpoch { 0 };

    // Any thread: bumped by every change of any map; routes are rebuilt and posted actions dropped when it moves.
    std::atomic<uint64_t> midiMappingGeneration { 1 };

    // Real-time structures of the input road (midiMapLock).
    SuppressedNotes suppressedNotes;
    SourceAwareSustainState sustainState;
    RawCCTransactionGestureLatch rawCCGestureLatch;

    /** Channels to which a merged sustain press went out and that have not received its release (midiMapLock). A
        merged release goes to every one of them, so a keyboard on another channel never keeps sustaining. */
    uint16_t sustainPressedChannels = 0;

    // Any thread: time of the last note and of the last control offered to learn or the routes.
    std::atomic<uint32_t> lastMidiActivityMs { 0 };

    // True from construction until teardown begins; posted actions check it first.
    std::shared_ptr<std::atomic<bool>> lifetimeToken { std::make_shared<std::atomic<bool>> (true) };

    // Routing transaction. The flag and the barrier are read by MIDI threads on their fast paths.
    std::atomic<bool> midiMapRoutingTransactionActive { false };
    std::set<ControllerKey> transactionNoteKeys;                 // midiMapLock
    ControllerActionMap transactionControllerActions;            // midiMapLock
    RawCCTransactionGestureLatch transactionGestureLatch;        // midiMapLock
    std::atomic<bool> transactionGestureBarrier { false };       // written under midiMapLock
    DeferredButtonDecisions deferredButtonDecisions;             // midiMapLock

    // Action learn: the input road writes, the asynchronous update reads.
    std::atomic<bool> midiLearnModeActive { false };
    std::atomic<int> pendingLearnTargetSlot { targetSlotNone };  // -2 when no parameter target is armed
    NoteAction pendingLearnAction;                               // midiMapLock
    std::atomic<int> learnedNoteNumber { -1 };
    ControllerKey lastLearnedNoteKey;                            // midiMapLock
    NoteAction lastLearnedNoteAction;                            // midiMapLock
    std::atomic<int> refusedNoteNumber { -1 };
    juce::String refusedNoteOwner;                               // midiMapLock
    std::atomic<int> learnedActionControllerNumber { -1 };
    ControllerKey lastLearnedActionKey;                          // midiMapLock
    NoteAction lastLearnedControllerAction;                      // midiMapLock
    std::atomic<int> refusedPadButtonNumber { -1 };
    juce::String refusedPadButtonText;                           // midiMapLock
    std::atomic<int> releasedPadButtonNumber { -1 };
    std::atomic<uint32_t> lastMidiLearnEventMs { 0 };

    // The connected inputs (midiMapLock).
    MidiSourceDescriptors midiSourceDescriptors;

    //==============================================================================
    void reconstruirMascaraDeNotas();
    void reconstruirMascaraDeCCsDeAcao();
    void reconstruirMascaraDeNotasUnderMapLock();
    void reconstruirMascaraDeCCsDeAcaoUnderMapLock();
    void reconstruirMascaraDeSuprimidas();   // caller holds midiMapLock

    /** Any thread. midiMappingGeneration += 1; returns the new value. */
    uint64_t bumpGeneration() noexcept { return midiMappingGeneration.fetch_add (1, std::memory_order_acq_rel) + 1; }

    /** midiMapLock held. Entries of the three maps that count as mappings (actions of kind 0 do not). */
    int mappingCountUnderMapLock() const;

    JUCE_DECLARE_NON_COPYABLE (MidiMappingState)
};

} // namespace BelvarionMidiMapping
