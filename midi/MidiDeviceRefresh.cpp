/*
 * Picks the MIDI inputs to keep open, moves stored map entries to the identifiers of devices now
 * connected, and adds starter mappings for recognised controllers. The planning and matching
 * helpers work only from their arguments, while the re-key and the automatic profile change the
 * shared maps under `midiMapLock` and write through the store. Both hold a routing transaction
 * around their edits, then bump the generation and trigger an update once maps were touched. The
 * re-key also sets `commonMapsSuspended`, and the profile stays out while that flag is up.
 */
#include "midi/MidiDeviceRefresh.h"

#include "midi/MidiSide.h"

namespace BelvarionMidiMapping
{

MidiSourceDescriptors midiSourceDescriptorsFor (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    MidiSourceDescriptors result;
    result.reserve ((size_t) devices.size());

    for (const auto& d : devices)
        result.push_back ({ d.identifier, d.name });

    return result;
}

// Counts the DAW ports first, because whether to filter depends on the total. With three devices,
// one of them a DAW port, and surface mapping on, 0 < 1 < 3 turns the filter on and two are kept.
// With a single device that is a DAW port, 1 < 1 fails, so it is kept and `everyPortIsDaw` is set
// instead.
MidiInputRefreshPlan planMidiInputRefresh (const juce::Array<juce::MidiDeviceInfo>& devices,
                                           const juce::StringArray& enabledBefore, bool surfaceMappingOn,
                                           const std::function<bool (const juce::String&)>& isDawPort)
{
    MidiInputRefreshPlan plan;
    std::vector<bool> daw;

    for (const auto& d : devices)
    {
        // Without a predicate no port counts as DAW, so the filter stays off and every device is
        // kept.
        daw.push_back (isDawPort != nullptr && isDawPort (d.name));

        if (daw.back())
            ++plan.dawPorts;
    }

    const int count = devices.size();
    plan.filterApplies = surfaceMappingOn && plan.dawPorts > 0 && plan.dawPorts < count;
    plan.everyPortIsDaw = surfaceMappingOn && count > 0 && plan.dawPorts == count;

    for (int i = 0; i < count; ++i)
    {
        // One flag is stored per device, filtered or not, so `disabledByFilter` can be indexed
        // like `devices`.
        const bool filtered = plan.filterApplies && daw[(size_t) i];
        plan.disabledByFilter.push_back (filtered);

        if (! filtered)
            plan.kept.add (devices.getReference (i).identifier);
    }

    // An unplugged device also lands in `closed`, since `kept` holds only devices present now.
    for (const auto& id : enabledBefore)
        if (! plan.kept.contains (id))
            plan.closed.add (id);

    return plan;
}

juce::String midiInputRefreshLine (const juce::MidiDeviceInfo& device, bool disabledByFilter)
{
    return "MIDI IN: \"" + device.name + "\"  id=" + device.identifier
           + (disabledByFilter ? "  -> DAW (desligada)" : "  -> LIGADA");
}

//==============================================================================
namespace
{
    // The caller holds `midiMapLock` and has already re-keyed the maps, so this judges the result
    // of the move. It covers controller against note entries first, then CC targets against CC
    // actions.
    bool reindexFindsConflict (const MidiMappingState& st)
    {
        if (midiMapCollectionsHaveConflictingNoteControls (st.controllerMap, st.noteActionMap))
            return true;

        for (const auto& [ccKey, target] : st.controllerMap)
        {
            if (ccKey.isNote)
                continue;

            const auto source = normalizeMidiSourceId (ccKey.source);

            // An action of kind 0 is an unbound entry and cannot conflict. Sources are compared in
            // normalised form, so two spellings of one id still meet.
            for (const auto& [actionKey, entry] : st.controllerActionMap)
                if (entry.action.kind != 0 && ! actionKey.isNote && actionKey.channel == ccKey.channel
                    && actionKey.number == ccKey.number && normalizeMidiSourceId (actionKey.source) == source)
                    return true;
        }

        return false;
    }

    // The last-good copies are checked as well as the live files: a newer schema in any of the
    // four stops the re-key.
    bool reindexSeesFutureSchema (MidiMapStore& store)
    {
        auto lastGood = [] (const juce::File& f) { return f.getSiblingFile (f.getFileName() + ".last-good"); };
        const auto cc = store.arquivoDoMapaDeCCs();
        const auto notes = store.arquivoDoMapaDeNotas();
        return fileDeclaresFutureMidiMapSchema (cc, "MIDIMAP") || fileDeclaresFutureMidiMapSchema (lastGood (cc), "MIDIMAP")
               || fileDeclaresFutureMidiMapSchema (notes, "NOTEMAP")
               || fileDeclaresFutureMidiMapSchema (lastGood (notes), "NOTEMAP");
    }

    // The masks and pad labels are refreshed from the state's maps, so this runs after the maps
    // have settled, whether saved or restored.
    void reindexRebuildMasksAndPad (MidiSide& side)
    {
        side.state().reconstruirMascaraDeNotas();
        side.state().reconstruirMascaraDeCCsDeAcao();
        side.host().atualizarEtiquetasDoPad();
        side.actions().atualizarBotoesDeCCDoPad();
    }
}

// Order matters here: the files are captured before the maps change, both files are saved before
// the commit, and a failure puts back files and memory together. Every return after
// `routing.begin()` must be preceded by `routing.finish()`.
MidiReindexOutcome reindexMidiMappingsAfterRefresh (MidiSide& side, const MidiSourceDescriptors& descriptors)
{
    auto& store = side.store();
    auto& st = side.state();
    auto& host = side.host();

    if (! store.pairKnown || store.pairBlocked)
        return MidiReindexOutcome::skipped;

    // Kept for the failure path, because the flag is overwritten before the save is tried.
    const bool suspendedBefore = store.commonMapsSuspended;
    MidiMapPairRollback rollback (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas(), store.pairLock(),
                                  &store.pairRevision());
    auto& routing = side.routing();
    routing.begin();

    const bool captured = rollback.capture ("before-android-reindex");
    const bool futureSchema = reindexSeesFutureSchema (store);

    if (! captured)
    {
        routing.finish();

        // A writer that holds the pair for a moment changes nothing: the re-key is simply tried again. Only a
        // pair that cannot be inspected, or a transaction left open or abandoned, blocks the writes of the run.
        if (rollback.failedOnlyForContention())
        {
            host.log ("MIDI MAP: rekey Android adiado; par ocupado por outra gravacao");
            return MidiReindexOutcome::contention;
        }

        if (rollback.hadTargetsNotInspectable())
            store.bloquearQuartetoMidiDesconhecido ("checkpoint do reindex MIDI");

        store.pairBlocked = true;
        host.log (futureSchema ? "MIDI MAP: rekey Android ignorado para preservar schema futuro"
                               : "MIDI MAP: rekey Android cancelado porque os arquivos mudaram");
        return MidiReindexOutcome::blocked;
    }

    // Nothing has been changed yet, so the transaction is closed without a restore. If even that
    // close fails or the transaction was abandoned, the pair is blocked.
    if (! rollback.isActive() || ! rollback.targetsUnchangedSinceCapture() || futureSchema)
    {
        if (! rollback.closeWithoutMutation() || rollback.wasAbandoned())
            store.pairBlocked = true;

        routing.finish();
        host.log (futureSchema ? "MIDI MAP: rekey Android ignorado para preservar schema futuro"
                               : "MIDI MAP: rekey Android cancelado porque os arquivos mudaram");
        return MidiReindexOutcome::filesChanged;
    }

    ControllerTargetMap ccCopy;
    ControllerActionMap actionCopy;
    NoteActionMap noteCopy;
    MidiRekeyResult cc, actions, notes;
    bool conflict = false, unresolved = false;

    {
        // Copying, re-keying, the conflict check and the undo share one hold of the lock, so no
        // other holder sees half-moved or conflicting maps.
        const juce::ScopedLock mapLock (st.midiMapLock);
        ccCopy = st.controllerMap;
        actionCopy = st.controllerActionMap;
        noteCopy = st.noteActionMap;

        cc = rekeyMidiMapByUniqueSourceName (st.controllerMap, descriptors);
        actions = rekeyMidiMapByUniqueSourceName (st.controllerActionMap, descriptors);
        notes = rekeyMidiMapByUniqueSourceName (st.noteActionMap, descriptors);
        // Example: a CC target for channel 1, number 7 moves to a source where an action already
        // sits on channel 1, number 7. One control would then answer twice, so all three maps go
        // back to their copies.
        conflict = reindexFindsConflict (st);

        if (conflict)
        {
            st.controllerMap = ccCopy;
            st.controllerActionMap = actionCopy;
            st.noteActionMap = noteCopy;
            cc.rekeyed = actions.rekeyed = notes.rekeyed = 0;
        }

        unresolved = hasUnresolvedUnnamedMidiSource (st.controllerMap, descriptors)
                     || hasUnresolvedUnnamedMidiSource (st.controllerActionMap, descriptors)
                     || hasUnresolvedUnnamedMidiSource (st.noteActionMap, descriptors);
    }

    if (conflict)
    {
        store.commonMapsSuspended = true;

        if (! rollback.closeWithoutMutation())
            store.pairBlocked = true;

        routing.finish();
        host.log ("MIDI MAP: rekey Android cancelado porque criaria conflito entre controles");
        return MidiReindexOutcome::conflict;
    }

    // This also lifts an earlier suspension once no unnamed source is left unresolved.
    store.commonMapsSuspended = unresolved;

    // Nothing is written when no entry moved, even if duplicate names or collisions were counted;
    // those are logged only when something did move.
    if (cc.rekeyed + actions.rekeyed + notes.rekeyed == 0)
    {
        if (! rollback.closeWithoutMutation())
            store.pairBlocked = true;

        routing.finish();
        return MidiReindexOutcome::nothingToMove;
    }

    // CC targets and CC actions share one dirty epoch; notes have their own.
    if (cc.rekeyed + actions.rekeyed > 0)
        st.ccMapDirtyEpoch.fetch_add (1);

    if (notes.rekeyed > 0)
        st.noteMapDirtyEpoch.fetch_add (1);

    if (cc.duplicateNames + actions.duplicateNames + notes.duplicateNames > 0)
        host.log ("MIDI MAP: nomes duplicados mantiveram entradas stale");

    if (cc.collisions + actions.collisions + notes.collisions > 0)
        host.log (juce::String::fromUTF8 ("MIDI MAP: colisões preservadas durante rekey"));

    // Read before saving, so the values passed on after the commit describe the maps being written
    // and not a later edit.
    const auto ccEpoch = st.ccMapDirtyEpoch.load();
    const auto noteEpoch = st.noteMapDirtyEpoch.load();
    bool succeeded = false, closedSafely = false;

    // The chain stops at the first failure: the note map is not saved if the CC map failed, and
    // the commit needs both.
    if (store.saveMidiMap (false, false) && store.saveNoteMap (false, false) && rollback.commit())
    {
        store.ccEmptyAutosaveBlocked = false;
        store.noteEmptyAutosaveBlocked = false;
        store.finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);
        succeeded = closedSafely = true;
    }
    else
    {
        // The files are restored first, then the maps and the suspension flag, so memory matches
        // the previous pair again.
        closedSafely = rollback.restore();
        const juce::ScopedLock mapLock (st.midiMapLock);
        st.controllerMap = ccCopy;
        st.controllerActionMap = actionCopy;
        st.noteActionMap = noteCopy;
        store.commonMapsSuspended = suspendedBefore;
    }

    // Needed after a restore too, since the re-keyed maps were in place while the save ran.
    st.bumpGeneration();
    side.triggerUpdate();
    routing.finish();

    if (! closedSafely || rollback.wasAbandoned())
        store.pairBlocked = true;

    reindexRebuildMasksAndPad (side);

    if (succeeded)
    {
        host.log ("MIDI MAP: reindex Android salvo como transacao completa");
        return MidiReindexOutcome::saved;
    }

    if (closedSafely)
    {
        host.log ("MIDI MAP: reindex Android falhou; par anterior restaurado");
        return MidiReindexOutcome::failedRestored;
    }

    host.log ("MIDI MAP: reindex Android falhou e o rollback ficou bloqueado");
    return MidiReindexOutcome::failedBlocked;
}

//==============================================================================
bool shouldAddAutomaticMapping (const ControllerTargetMap& ccTargetMap, const ControllerActionMap& ccActionMap,
                                const juce::String& sourceId, const juce::String& sourceName, int channel, int number,
                                bool isNote)
{
    const auto source = normalizeMidiSourceId (sourceId);
    const auto name = sourceName.trim();

    // The control must match on channel, number and kind; then either the id or the name is
    // enough. A stored "Keys A" entry for channel 1, CC 7 under an old id therefore blocks an
    // offer from "keys a" under a new id.
    auto taken = [&] (const ControllerKey& key)
    {
        if (key.channel != channel || key.number != number || key.isNote != isNote)
            return false;

        if (normalizeMidiSourceId (key.source) == source)
            return true;

        const auto stored = key.sourceName.trim();
        // Empty names never match, or two unnamed devices would pass for the same one.
        return name.isNotEmpty() && stored.isNotEmpty() && stored.equalsIgnoreCase (name);
    };

    for (const auto& [key, target] : ccTargetMap)
        if (taken (key))
            return false;

    for (const auto& [key, entry] : ccActionMap)
        if (taken (key))
            return false;

    return true;
}

juce::String automaticProfileBrand (const juce::String& deviceName)
{
    const auto name = deviceName.toLowerCase();

    if (name.contains ("arturia"))
        return "Arturia";

    if (name.contains ("m-audio") || name.contains ("m audio"))
        return "M-Audio";

    if (name.contains ("studiologic") || name.contains ("n-key"))
        return "Studiologic";

    if (name.contains ("native instruments") || name.contains ("komplete"))
        return "Native Instruments";

    return {};
}

void applyAutomaticControllerProfile (MidiSide& side, const juce::MidiDeviceInfo& device, bool isDawPort,
                                      const AutomaticProfileTargets& targets, std::set<juce::String>& profiled)
{
    auto& store = side.store();
    auto& st = side.state();
    auto& host = side.host();

    if (isDawPort)
        return;

    const auto brand = automaticProfileBrand (device.name);

    if (brand.isEmpty() || ! store.pairKnown)
        return;

    const auto source = normalizeMidiSourceId ("midi:" + device.identifier);

    if (profiled.count (source) != 0)
        return;

    // The source is not added to `profiled` here, so a later call can try again once the maps are
    // usable.
    if (store.ccFutureProtected || store.ccEmptyAutosaveBlocked || store.commonMapsSuspended)
    {
        host.log ("MIDI_PROFILE: perfil automatico suspenso para preservar mapa existente");
        return;
    }

    // Declared at function level so that the edit, the save and the update fall within one
    // bracket.
    RoutingTransaction::Scope bracket (side.routing());
    std::vector<ControllerKey> added;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        auto offer = [&] (int number, const PersistedCCTarget& target)
        {
            if (target.slot == targetSlotNone)
                return;

            const ControllerKey key { source, 1, number, false, device.name };

            if (! shouldAddAutomaticMapping (st.controllerMap, st.controllerActionMap, source, device.name, 1, number, false)
                || st.controllerMap.count (key) != 0)
                return;

            st.controllerMap[key] = target;
            // Only keys inserted here are recorded, so a failed save removes these and leaves the
            // user's entries alone.
            added.push_back (key);
        };

        offer (7, targets.master);
        offer (1, targets.reverbSend);
    }

    // Existing mappings cover whatever was offered, or no target was set. The source counts as
    // handled and is not offered again this run.
    if (added.empty())
    {
        profiled.insert (source);
        host.log ("MIDI_PROFILE: " + brand + " detectado; mapas existentes preservados");
        return;
    }

    st.ccMapDirtyEpoch.fetch_add (1);
    const bool saved = store.saveMidiMap (false, false);

    if (saved)
    {
        profiled.insert (source);
    }
    else
    {
        // The new keys come out again and the source stays out of `profiled`, so the next call
        // retries.
        const juce::ScopedLock mapLock (st.midiMapLock);

        for (const auto& key : added)
            st.controllerMap.erase (key);
    }

    st.bumpGeneration();
    side.triggerUpdate();
    host.refreshMidiMappingPanel();
    host.log ("MIDI_PROFILE: " + brand + " aplicado a " + device.name
              + (saved ? " e salvo" : " (nao foi possivel salvar)"));
}

} // namespace BelvarionMidiMapping
