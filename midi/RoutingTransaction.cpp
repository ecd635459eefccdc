/*
 * Copies the button, note and pedal state the MIDI thread needs while the maps are being edited,
 * then merges the button state back into the edited maps. The copies live in the shared mapping
 * state and are written with the callback lock taken before the map lock. Button decisions
 * collected meanwhile are copied out under those locks and carried out after both are released.
 */
#include "midi/RoutingTransaction.h"

#include "midi/MidiSide.h"

namespace BelvarionMidiMapping
{

RoutingTransaction::RoutingTransaction (MidiSide& s) : side (s) {}

void RoutingTransaction::begin()
{
    if (depth++ > 0)
        return;

    takeSnapshots();
}

void RoutingTransaction::finish()
{
    if (depth == 0)
    {
        jassertfalse;   // a finish without its begin
        return;
    }

    if (--depth > 0)
        return;

    reconcile();
}

void RoutingTransaction::takeSnapshots()
{
    auto& st = side.state();
    const juce::ScopedLock callbackLock (st.midiCallbackLock);
    // Raised before the snapshots are filled; the callback lock taken above is held until they are
    // complete.
    st.midiMapRoutingTransactionActive.store (true);

    side.host().discardLearnEventsForRoutingTransaction();

    const juce::ScopedLock mapLock (st.midiMapLock);
    st.transactionControllerActions = st.controllerActionMap;
    st.transactionNoteKeys.clear();
    st.deferredButtonDecisions.clear();

    for (const auto& [key, action] : st.noteActionMap)
    {
        // The note flag is cleared so that keys from both maps enter the set in one form; a lookup
        // must clear it too.
        auto k = key;
        k.isNote = false;
        st.transactionNoteKeys.insert (k);
    }

    for (const auto& [key, target] : st.controllerMap)
    {
        if (key.isNote)
        {
            auto k = key;
            k.isNote = false;
            st.transactionNoteKeys.insert (k);
        }
    }

    st.transactionGestureLatch = st.rawCCGestureLatch;
    st.sustainState.keys.forEach ([&st] (const ControllerKey& k)
                                  {
                                      // Controllers 64 to 69 are the MIDI pedal and hold switches;
                                      // other held keys in the sustain state are not latched here.
                                      if (k.number >= 64 && k.number <= 69)
                                          st.transactionGestureLatch.insert (k);
                                  });

    // An overflowed key list is incomplete, so the mark is carried over rather than letting the
    // latch pass for a full record.
    if (st.sustainState.overflowed)
        st.transactionGestureLatch.overflowed = true;

    st.transactionGestureBarrier.store (! st.transactionGestureLatch.emptyAndClean());
}

void RoutingTransaction::reconcile()
{
    auto& st = side.state();
    DeferredButtonDecisions deferred;

    {
        const juce::ScopedLock callbackLock (st.midiCallbackLock);
        const juce::ScopedLock mapLock (st.midiMapLock);

        for (auto& [key, entry] : st.controllerActionMap)
        {
            for (const auto& [snapshotKey, snapshot] : st.transactionControllerActions)
            {
                // Matching by physical control rather than by equal key lets a button keep its
                // state when its source id was rewritten during the edit. The first matching
                // snapshot wins, and a button with no match keeps the state it has.
                if (samePhysicalMidiControl (key, snapshotKey, st.midiSourceDescriptors, true))
                {
                    entry.state = snapshot.state;
                    break;
                }
            }
        }

        deferred = st.deferredButtonDecisions;
        st.deferredButtonDecisions.clear();

        st.reconstruirMascaraDeNotasUnderMapLock();
        st.reconstruirMascaraDeCCsDeAcaoUnderMapLock();

        st.transactionControllerActions.clear();
        st.transactionNoteKeys.clear();

        // Routes are rebuilt only if the map generation moved since the last build, and before the
        // active flag drops, so normal routing does not resume on old routes.
        if (st.midiMappingGeneration.load() != side.routes().builtGeneration())
            side.routes().rebuildControllerRoutesIfNeeded (true);

        st.midiMapRoutingTransactionActive.store (false);
    }

    side.triggerUpdate();

    auto& host = side.host();

    if (host.teardownBegun())
        return;

    // With an overflow some decisions are lost, so none of the list is applied; the pad is reset
    // and the transport state cleared instead.
    if (deferred.overflowed)
    {
        host.log ("MIDI MAP: overflow ao reconciliar botoes; PANIC seguro aplicado");
        host.setPadRequestedTone (-1);
        host.wakePadLoader();
        host.padPanelRefreshState();
        host.padSynthRequestPanic();
        side.actions().resetMidiTransportState (false);
        return;
    }

    for (int i = 0; i < deferred.count; ++i)
        side.actions().aplicarDecisaoDeBotaoNoTom (deferred.entries[(size_t) i].action,
                                                     deferred.entries[(size_t) i].decision);
}

} // namespace BelvarionMidiMapping
