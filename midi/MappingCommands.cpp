// The mapping page's changes as pair transactions, and the bundle of both map files.

#include "midi/MappingCommands.h"

#include "midi/MidiLearnSession.h"
#include "midi/MidiMapRekey.h"

namespace BelvarionMidiMapping
{

namespace
{
    // Needed for literals with accented letters: the juce::String constructor that takes a plain
    // char pointer expects ASCII, so UTF-8 bytes have to go through fromUTF8. Messages in this
    // file without accents are passed directly.
    juce::String commandsUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    bool isMasterTarget (const PersistedCCTarget& t) noexcept { return t.slot == targetSlotMaster && t.insert < 0; }

    // Compares only the parameter, not where it lives. Both callers have already checked that slot
    // and insert agree, which is why testing a alone for the master target is enough.
    bool sameParameterOfSamePlace (const PersistedCCTarget& a, const PersistedCCTarget& b)
    {
        if (isMasterTarget (a))
            return true;

        // Ids outrank names: with ids "7" and "9" the answer is false even if both are named
        // "Cutoff". Names are compared only when at least one side has no id, and two targets that
        // share neither kind of label do not match.
        if (a.id.isNotEmpty() && b.id.isNotEmpty())
            return a.id == b.id;

        if (a.name.isNotEmpty() && b.name.isNotEmpty())
            return a.name == b.name;

        return false;
    }

    /** The three maps copied for a rollback. */
    struct MapsCopy
    {
        ControllerTargetMap cc;
        NoteActionMap notes;
        ControllerActionMap actions;

        // Reads the three maps without locking, as putBack writes them without locking, so the
        // caller must hold midiMapLock around either call. Taking all three under one lock keeps
        // the copy consistent across maps.
        void take (MidiMappingState& st)
        {
            cc = st.controllerMap;
            notes = st.noteActionMap;
            actions = st.controllerActionMap;
        }

        void putBack (MidiMappingState& st) const
        {
            st.controllerMap = cc;
            st.noteActionMap = notes;
            st.controllerActionMap = actions;
        }
    };

    // Works from the maps as they stand, so it has to run after they hold their final contents,
    // whether that is the new mapping or the copy put back after a failure. The commands call it
    // after releasing midiMapLock and finishing the routing change.
    void rebuildMasksAndPad (MidiSide& side)
    {
        side.state().reconstruirMascaraDeNotas();
        side.state().reconstruirMascaraDeCCsDeAcao();
        side.host().atualizarEtiquetasDoPad();
        side.actions().atualizarBotoesDeCCDoPad();
        side.routes().clearPickups();
    }

    // Run only after a successful commit, so numbers noted under the previous maps are not picked
    // up afterwards. A null session is allowed; then only the five fields in the state are reset
    // to -1.
    void forgetReceipts (MidiSide& side, MidiLearnSession* session)
    {
        auto& st = side.state();

        for (auto* n : { &st.learnedNoteNumber, &st.learnedActionControllerNumber, &st.refusedPadButtonNumber,
                         &st.releasedPadButtonNumber, &st.refusedNoteNumber })
            n->exchange (-1);

        if (session != nullptr)
            session->forgetPendingReceipts();
    }

    /** A change that took effect: routes rebuilt, and no stale update of the old maps left pending. */
    void settleAfterChange (MidiSide& side)
    {
        side.state().bumpGeneration();
        side.triggerUpdate();
        side.cancelPendingUpdate();
    }

    // Reports restored only when the rollback both closed properly and was not abandoned; either
    // problem alone gives failedBlocked. Callers use it for attempts that did not take effect.
    MappingChangeOutcome closedOutcome (bool closed, const MidiMapPairRollback& rollback)
    {
        return closed && ! rollback.wasAbandoned() ? MappingChangeOutcome::restored : MappingChangeOutcome::failedBlocked;
    }

    /** After a failed capture: contention changes and blocks nothing; an uninspectable pair is suspended. */
    MappingChangeOutcome failedCaptureOutcome (MidiMapStore& store, const MidiMapPairRollback& rollback,
                                               const juce::String& checkpoint)
    {
        // Must come first: returning here skips the pairBlocked assignment below, so a capture
        // that merely lost the race for the pair can be tried again.
        if (rollback.failedOnlyForContention())
            return MappingChangeOutcome::busy;

        if (rollback.hadTargetsNotInspectable())
            store.bloquearQuartetoMidiDesconhecido (checkpoint);

        store.pairBlocked = true;
        return MappingChangeOutcome::failedBlocked;
    }

    // Adds note clashes and CC clashes into one number, so that deletion can compare the maps
    // before and after. One note clash and two CC clashes give 3. The maps are passed in, which
    // lets the same count run on live maps and on a MapsCopy.
    int mapConflictCount (const ControllerTargetMap& cc, const NoteActionMap& notes, const ControllerActionMap& actions)
    {
        return midiMapCollectionNoteConflictCount (cc, notes) + midiMapCollectionCCConflictCount (cc, actions, actionIsActive);
    }

    // True when a parameter and an active action use the same channel, number and normalized
    // source. Actions of kind 0 do not count as a clash. When called on the live maps it needs
    // midiMapLock, because it walks both of them.
    bool controllerMapsShareAControl (const ControllerTargetMap& cc, const ControllerActionMap& actions)
    {
        for (const auto& [ck, target] : cc)
        {
            // The parameter map holds notes and CCs side by side, told apart by isNote. Without
            // this skip, note 20 could be taken for CC 20.
            if (ck.isNote)
                continue;

            for (const auto& [ak, entry] : actions)
                if (! ak.isNote && entry.action.kind != 0 && ak.channel == ck.channel && ak.number == ck.number
                    && normalizeMidiSourceId (ak.source) == normalizeMidiSourceId (ck.source))
                    return true;
        }

        return false;
    }
}

//==============================================================================
bool MidiTargetIdentityPolicy::sameTarget (const PersistedCCTarget& a, const PersistedCCTarget& b)
{
    // An empty plugin id never matches, not even another empty one, so two targets with no plugin
    // are not treated as the same. Plugin, slot and insert must all agree before the parameter is
    // compared.
    if (a.pluginId.isEmpty() || a.pluginId != b.pluginId || a.slot != b.slot || a.insert != b.insert)
        return false;

    return sameParameterOfSamePlace (a, b);
}

// The counterpart of sameTarget: same slot, insert and parameter, but a different plugin. The two
// can't both be true for one pair, because this one demands different plugin ids and the other
// equal ones. The stored plugin id may be empty, the current one may not.
bool MidiTargetIdentityPolicy::mayExplicitlyRelink (const PersistedCCTarget& stored, const PersistedCCTarget& current)
{
    if (current.pluginId.isEmpty() || current.pluginId == stored.pluginId || stored.slot != current.slot
        || stored.insert != current.insert)
        return false;

    return sameParameterOfSamePlace (stored, current);
}

// Returns 0 when the selection still holds, otherwise the number of the first check that failed.
// The order matters, since the code picks the message: if the plugin and the map have both
// changed, the result is 1 and the user is told about the plugin.
int validateParameterCommandSnapshot (const ParameterCommandSnapshot& s, const ParameterCommandObservation& o)
{
    if (s.pluginId.isEmpty() || s.pluginId != o.pluginId)
        return 1;

    if (! persistedTargetsExactlyEqual (s.target, o.target))
        return 2;

    // Catches changes in both directions: a mapping that was there and is gone, and one that has
    // appeared since the selection was made.
    if (s.hasStoredMapping != o.hasStoredMapping)
        return 3;

    // Key and target are compared only if the snapshot had a mapping; without one, the stored
    // fields carry nothing to compare.
    if (s.hasStoredMapping && (! s.storedKey.exactlyEqual (o.storedKey) || ! persistedTargetsExactlyEqual (s.storedTarget, o.storedTarget)))
        return 4;

    return 0;
}

// Folds the four failure codes into two messages, 1 and 2 for the plugin or parameter, 3 and 4 for
// the map. Code 0, like an unknown code, gives an empty string.
juce::String parameterCommandValidationText (int code)
{
    if (code == 1 || code == 2)
        return commandsUtf8 ("O plugin ou parâmetro mudou desde a seleção");

    if (code == 3 || code == 4)
        return commandsUtf8 ("O mapa mudou desde a seleção");

    return {};
}

// Fills the stored half of the observation that validateParameterCommandSnapshot later compares.
// When the snapshot has no mapping the search uses o.target, so the caller must set that first.
// storedKey and storedTarget are written only on a hit; otherwise only hasStoredMapping, set to
// false, is meaningful.
void observeStoredMapping (MidiMappingState& st, const ParameterCommandSnapshot& snapshot, ParameterCommandObservation& o)
{
    const juce::ScopedLock mapLock (st.midiMapLock);
    o.hasStoredMapping = false;

    if (snapshot.hasStoredMapping)
    {
        const auto it = st.controllerMap.find (snapshot.storedKey);

        // find goes by the map's own key comparison, so the key it returns is also checked with
        // exactlyEqual. A key that is equivalent but not identical counts as not found.
        if (it != st.controllerMap.end() && it->first.exactlyEqual (snapshot.storedKey))
        {
            o.hasStoredMapping = true;
            o.storedKey = it->first;
            o.storedTarget = it->second;
        }

        // No fallback to a search by target: if the remembered key is gone, the observation
        // reports no mapping even when the same parameter now sits on another control. Validation
        // then yields 3 and the command is treated as outdated.
        return;
    }

    for (const auto& [key, target] : st.controllerMap)
    {
        if (MidiTargetIdentityPolicy::sameTarget (target, o.target))
        {
            o.hasStoredMapping = true;
            o.storedKey = key;
            o.storedTarget = target;
            return;
        }
    }
}

// Turns a row kind and its value into an action, so kind 16 with v = 3 becomes { actionMixer, 3 }.
// Kinds that need no value get -1. An unknown kind returns false and leaves action untouched. The
// range of v is not checked here, so callers have to supply a suitable one.
bool mappingRowAction (int kind, int v, NoteAction& action)
{
    switch (kind)
    {
        case 7: action = { actionPanic, -1 }; return true;
        case 8: action = { actionNextScene, -1 }; return true;
        case 9: action = { actionPreviousScene, -1 }; return true;
        case 10: action = { actionScene, v }; return true;
        case 11: action = { actionPadSynthProgram, v }; return true;
        case 12: action = { actionTapTempo, -1 }; return true;
        case 13: action = { actionGlobalSustain, -1 }; return true;
        case 14: action = { actionPadSynthOff, -1 }; return true;
        case 15: action = { actionNordPanel, v }; return true;
        case 16: action = { actionMixer, v }; return true;
        default: break;
    }

    return false;
}

// Decides whether two actions are the same command, which drives both conflict checks and removal.
// The argument counts only for the kinds listed: { actionMixer, 2 } and { actionMixer, 3 } differ,
// while two actionPanic entries match whatever their arguments. A new kind that uses its argument
// must be added to the list, or all its values will be treated as one command.
bool mappingActionsMatch (NoteAction a, NoteAction b) noexcept
{
    if (a.kind != b.kind)
        return false;

    switch (a.kind)
    {
        case actionPadTone: case actionScene: case actionPadSynthProgram: case actionNordPanel: case actionMixer:
            return a.arg == b.arg;
        default:
            return true;
    }
}

// An empty string means the number is accepted. Notes are never refused; CCs go through a
// different test for parameters than for actions, so a number may be allowed for one and refused
// for the other.
juce::String reservedNumberRefusal (bool isNote, bool parameterTarget, int number)
{
    if (isNote)
        return {};

    if (parameterTarget && ! isMappableController (number))
        return "Esse CC e reservado para pedais ou controle de sistema";

    if (! parameterTarget && ! isMappableAction (number))
        return commandsUtf8 ("Esse CC é reservado pelo protocolo e não pode ser usado como botão");

    return {};
}

//==============================================================================
MappingChangeResult saveMappingCommand (MidiSide& side, MidiLearnSession* session, const MappingSaveRequest& request)
{
    auto& st = side.state();
    auto& store = side.store();
    MappingChangeResult result;

    MidiMapPairRollback rollback (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas(), store.pairLock(),
                                  &store.pairRevision());
    // Remembered before anything is attempted, so that a failed write can put these flags back
    // along with the maps.
    const bool ccBlockedBefore = store.ccEmptyAutosaveBlocked, noteBlockedBefore = store.noteEmptyAutosaveBlocked;
    const bool suspendedBefore = store.commonMapsSuspended;
    // There is no guard object, so each return after this point has to call finish itself. A new
    // early return must do the same.
    side.routing().begin();

    if (request.hasTarget && request.revalidate)
    {
        juce::String error;

        // Runs inside the routing change but before the capture, so an outdated selection ends
        // here with its own message and with neither files nor maps touched.
        if (! request.revalidate (error))
        {
            side.routing().finish();
            return { MappingChangeOutcome::stale, error };
        }
    }

    if (! rollback.capture ("before-command"))
    {
        side.routing().finish();
        result.outcome = failedCaptureOutcome (store, rollback, "checkpoint do mapeamento MIDI");
        rebuildMasksAndPad (side);
        return result;
    }

    // The action maps are keyed with isNote false, even the note one, since each map already says
    // which kind of control it holds. The parameter map mixes both kinds and uses the key with its
    // flag intact.
    const auto plainKey = [&] { auto k = request.newKey; k.isNote = false; return k; }();
    const auto& descriptors = st.midiSourceDescriptors;
    MapsCopy copy;
    juce::String conflictText;
    bool conflict = false;

    {
        // One lock covers the copy, the conflict search and the edit. Releasing it in between
        // would let the maps change after they were checked, and the copy would no longer match
        // what gets edited.
        const juce::ScopedLock mapLock (st.midiMapLock);
        copy.take (st);

        auto same = [&] (const ControllerKey& a, const ControllerKey& b) { return samePhysicalMidiControl (a, b, descriptors, true); };
        auto hit = [&] (const juce::String& text) { conflict = true; conflictText = text; };

        if (request.hasTarget)
        {
            for (const auto& [key, target] : st.controllerMap)
            {
                // The row being relinked still points at the old plugin, so sameTarget fails for
                // it and it would be reported as a conflict with itself. Key and target must both
                // match exactly for the exemption, so other rows on that control still conflict.
                const bool beingRelinked = request.relink && key.exactlyEqual (request.storedKey)
                                           && persistedTargetsExactlyEqual (target, request.storedTarget);

                // Saving a parameter again on the control it already uses is not a conflict.
                if (same (key, request.newKey) && ! MidiTargetIdentityPolicy::sameTarget (target, request.target) && ! beingRelinked)
                {
                    hit (side.host().describeCCTarget (target));
                    break;
                }
            }

            if (request.newKey.isNote)
            {
                for (const auto& [key, action] : st.noteActionMap)
                    if (same (key, plainKey)) { hit ("outro comando por nota"); break; }
            }
            else
            {
                // Entries of kind 0 hold no active command and do not stop a parameter from taking
                // the control. Should one remain on the same control, it is left in place.
                for (const auto& [key, entry] : st.controllerActionMap)
                    if (entry.action.kind != 0 && same (key, plainKey)) { hit ("outro comando por CC"); break; }
            }
        }
        else if (request.newKey.isNote)
        {
            for (const auto& [key, action] : st.noteActionMap)
                if (same (key, plainKey) && ! mappingActionsMatch (action, request.action)) { hit ("outro comando por nota"); break; }

            // Parameters can be driven by notes too, so the flag is set again to search the
            // parameter map for this same note.
            auto noteKey = plainKey;
            noteKey.isNote = true;

            for (const auto& [key, target] : st.controllerMap)
                if (same (key, noteKey)) { hit (side.host().describeCCTarget (target)); break; }
        }
        else
        {
            for (const auto& [key, entry] : st.controllerActionMap)
                if (same (key, plainKey) && ! mappingActionsMatch (entry.action, request.action)) { hit ("outro comando por CC"); break; }

            for (const auto& [key, target] : st.controllerMap)
                if (same (key, request.newKey)) { hit (side.host().describeCCTarget (target)); break; }
        }

        if (! conflict)
        {
            // An action keeps a single control across both action maps. Its old entries are erased
            // from each before the new one is added, so moving a command from note 60 to CC 20
            // leaves nothing on note 60.
            if (request.hasAction)
            {
                for (auto it = st.noteActionMap.begin(); it != st.noteActionMap.end();)
                    it = mappingActionsMatch (it->second, request.action) ? st.noteActionMap.erase (it) : std::next (it);

                for (auto it = st.controllerActionMap.begin(); it != st.controllerActionMap.end();)
                    it = mappingActionsMatch (it->second.action, request.action) ? st.controllerActionMap.erase (it) : std::next (it);

                if (request.newKey.isNote)
                {
                    // Erasing first matters because operator[] keeps a key that is already present
                    // and replaces only the value. The stored key would then stay the old one, and
                    // later exactlyEqual checks against the new key could fail.
                    st.noteActionMap.erase (plainKey);
                    st.noteActionMap[plainKey] = request.action;
                }
                else
                {
                    AcaoDeCC entry;
                    entry.action = request.action;
                    // Row mode 4 selects modoSeguirNivel; any other value falls to modoAlternar.
                    entry.mode = request.rowMode == 4 ? modoSeguirNivel : modoAlternar;
                    st.controllerActionMap.erase (plainKey);
                    st.controllerActionMap[plainKey] = entry;
                }
            }
            else if (! request.relink)
            {
                // A parameter likewise keeps one control: each row that targets it goes before the
                // new one is written.
                for (auto it = st.controllerMap.begin(); it != st.controllerMap.end();)
                    it = MidiTargetIdentityPolicy::sameTarget (it->second, request.target) ? st.controllerMap.erase (it) : std::next (it);

                st.controllerMap.erase (request.newKey);
                st.controllerMap[request.newKey] = request.target;
            }
            else
            {
                // The stored row is looked up again under the lock, because it may have changed
                // since the request was built. On a mismatch nothing has been edited yet, so
                // reporting a conflict here still allows the rollback to close without a mutation.
                const auto it = st.controllerMap.find (request.storedKey);

                if (it != st.controllerMap.end() && it->first.exactlyEqual (request.storedKey)
                    && persistedTargetsExactlyEqual (it->second, request.storedTarget))
                {
                    st.controllerMap.erase (it);
                    st.controllerMap.erase (request.newKey);
                    st.controllerMap[request.newKey] = request.target;
                }
                else
                {
                    hit ("mapa alterado enquanto era revalidado");
                }
            }
        }
    }

    bool closed = false;

    if (conflict)
    {
        closed = rollback.closeWithoutMutation();
        result = { MappingChangeOutcome::conflict, conflictText };
    }
    else
    {
        // fetch_add returns the value before the increment, so + 1 gives the epoch of this very
        // change: from 5 the field becomes 6 and ccEpoch is 6. These values are handed over after
        // the commit to identify which changes were written.
        const auto ccEpoch = st.ccMapDirtyEpoch.fetch_add (1) + 1;
        const auto noteEpoch = st.noteMapDirtyEpoch.fetch_add (1) + 1;
        bool saved = false;

        // Last check before writing: if the files no longer match the capture, or hold a newer
        // schema, they are left alone and only the maps in memory are put back.
        if (rollback.targetsUnchangedSinceCapture()
            && ! midiMapPairHasFutureSchema (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas()))
        {
            // The chain stops at the first failure, so the commit is reached only when both maps
            // were saved. If the second save fails the first file may already be new, which is why
            // the other branch restores the pair rather than just closing it.
            if (store.saveMidiMap (false, false) && store.saveNoteMap (false, false) && rollback.commit())
            {
                store.finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);
                settleAfterChange (side);
                forgetReceipts (side, session);
                saved = closed = true;
            }
            else
            {
                closed = rollback.restore();
            }
        }
        else
        {
            closed = rollback.closeWithoutMutation();
        }

        // Covers both a failed write and files that were not written at all, since the maps were
        // already edited in either case. The generation is bumped again because the contents have
        // changed back.
        if (! saved)
        {
            {
                const juce::ScopedLock mapLock (st.midiMapLock);
                copy.putBack (st);
            }

            store.ccEmptyAutosaveBlocked = ccBlockedBefore;
            store.noteEmptyAutosaveBlocked = noteBlockedBefore;
            store.commonMapsSuspended = suspendedBefore;
            st.bumpGeneration();
            side.triggerUpdate();
        }

        result.outcome = saved ? MappingChangeOutcome::done : closedOutcome (closed, rollback);
    }

    side.routing().finish();

    if (! closed || rollback.wasAbandoned())
    {
        store.pairBlocked = true;

        // A conflict keeps its outcome and text, so the user still learns what occupies the
        // control, although the pair is now blocked.
        if (result.outcome != MappingChangeOutcome::conflict)
            result.outcome = MappingChangeOutcome::failedBlocked;
    }

    rebuildMasksAndPad (side);
    return result;
}

//==============================================================================
MappingChangeResult deleteMappingCommand (MidiSide& side, const MappingDeleteRequest& request)
{
    auto& st = side.state();
    auto& store = side.store();
    MidiMapPairRollback rollback (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas(), store.pairLock(),
                                  &store.pairRevision());
    const bool ccBlockedBefore = store.ccEmptyAutosaveBlocked, noteBlockedBefore = store.noteEmptyAutosaveBlocked;
    const bool suspendedBefore = store.commonMapsSuspended;
    side.routing().begin();
    const bool captured = rollback.capture ("before-delete");

    bool unchanged = captured;

    // Compares the four captured targets one by one and stops at the first difference. If the
    // capture failed, the loop does not run and unchanged stays false.
    for (int i = 0; i < 4 && unchanged; ++i)
        unchanged = rollback.targetMatchesCapturedState (i, i);

    if (! unchanged)
    {
        const bool closed = captured && rollback.closeWithoutMutation();
        side.routing().finish();

        // Contention returns before pairBlocked can be set. Without this early exit, closed would
        // be false for lack of a capture and a brief clash would block the pair.
        if (! captured && rollback.failedOnlyForContention())
            return { MappingChangeOutcome::busy, {} };

        if (! captured && rollback.hadTargetsNotInspectable())
            store.bloquearQuartetoMidiDesconhecido ("checkpoint de remocao MIDI");

        if (! closed || rollback.wasAbandoned())
            store.pairBlocked = true;

        return { MappingChangeOutcome::notStarted, {} };
    }

    MapsCopy copy;
    bool removedCC = false, removedNote = false;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        copy.take (st);

        if (request.hasStored)
        {
            const auto it = st.controllerMap.find (request.storedKey);

            // Key and target must both still be what the user saw. If the control was given to
            // another parameter meanwhile, nothing is erased and the result is nothingToDo.
            if (it != st.controllerMap.end() && it->first.exactlyEqual (request.storedKey)
                && persistedTargetsExactlyEqual (it->second, request.storedTarget))
            {
                st.controllerMap.erase (it);
                removedCC = true;
            }
        }
        else if (request.hasAction)
        {
            for (auto it = st.noteActionMap.begin(); it != st.noteActionMap.end();)
            {
                if (mappingActionsMatch (it->second, request.action)) { it = st.noteActionMap.erase (it); removedNote = true; }
                else ++it;
            }

            // Action CCs count as a change to the CC side, so they set removedCC just as a
            // parameter row does. An action present in both maps sets both flags.
            for (auto it = st.controllerActionMap.begin(); it != st.controllerActionMap.end();)
            {
                if (mappingActionsMatch (it->second.action, request.action)) { it = st.controllerActionMap.erase (it); removedCC = true; }
                else ++it;
            }
        }
    }

    if (! removedCC && ! removedNote)
    {
        const bool closed = rollback.closeWithoutMutation();
        side.routing().finish();

        if (! closed)
            store.pairBlocked = true;

        return { MappingChangeOutcome::nothingToDo, {} };
    }

    // Only the side that lost an entry gets a new epoch; the other keeps its current value, as its
    // contents are the same.
    const auto ccEpoch = removedCC ? st.ccMapDirtyEpoch.fetch_add (1) + 1 : st.ccMapDirtyEpoch.load();
    const auto noteEpoch = removedNote ? st.noteMapDirtyEpoch.fetch_add (1) + 1 : st.noteMapDirtyEpoch.load();
    bool allowConflicts = false;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        // A deletion may be saved with clashes remaining as long as it lowers their number: from 3
        // to 2 is allowed, from 2 to 2 is not. This lets the user clear up a conflicting map one
        // row at a time.
        allowConflicts = mapConflictCount (st.controllerMap, st.noteActionMap, st.controllerActionMap)
                         < mapConflictCount (copy.cc, copy.notes, copy.actions);
    }

    bool deleted = false, closed = false;

    if (store.saveMidiMap (false, allowConflicts) && store.saveNoteMap (false, allowConflicts) && rollback.commit())
    {
        store.ccEmptyAutosaveBlocked = false;
        store.noteEmptyAutosaveBlocked = false;
        store.finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            // Worked out afresh from the remaining maps, since the deletion may have removed the
            // last reason for the suspension. A single remaining clash or unresolved source is
            // enough to keep it. The lock is needed because all three maps are read.
            store.commonMapsSuspended = midiMapCollectionsHaveConflictingNoteControls (st.controllerMap, st.noteActionMap)
                                        || controllerMapsShareAControl (st.controllerMap, st.controllerActionMap)
                                        || hasUnresolvedUnnamedMidiSource (st.controllerMap, st.midiSourceDescriptors)
                                        || hasUnresolvedUnnamedMidiSource (st.noteActionMap, st.midiSourceDescriptors)
                                        || hasUnresolvedUnnamedMidiSource (st.controllerActionMap, st.midiSourceDescriptors);
        }

        st.bumpGeneration();
        side.triggerUpdate();
        deleted = closed = true;
    }
    else
    {
        closed = rollback.restore();

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            // The files were restored just above; putting the copy back makes memory agree with
            // the state before the deletion, even if restoring the files failed.
            copy.putBack (st);
        }

        store.ccEmptyAutosaveBlocked = ccBlockedBefore;
        store.noteEmptyAutosaveBlocked = noteBlockedBefore;
        store.commonMapsSuspended = suspendedBefore;
        st.bumpGeneration();
        side.triggerUpdate();
    }

    side.routing().finish();

    if (! closed || rollback.wasAbandoned())
        store.pairBlocked = true;

    rebuildMasksAndPad (side);

    if (deleted)
        return { MappingChangeOutcome::done, {} };

    return { closedOutcome (closed, rollback), {} };
}

//==============================================================================
MappingChangeResult clearAllMidiMappings (MidiSide& side, MidiLearnSession* session)
{
    auto& st = side.state();
    auto& store = side.store();
    MidiMapPairRollback rollback (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas(), store.pairLock(),
                                  &store.pairRevision());
    const bool ccFuture = store.ccFutureProtected, ccBlocked = store.ccEmptyAutosaveBlocked;
    const bool noteFuture = store.noteFutureProtected, noteBlocked = store.noteEmptyAutosaveBlocked;
    const bool suspended = store.commonMapsSuspended;

    side.routing().begin();
    const bool captured = rollback.capture ("before-clear");
    bool unchanged = captured;

    for (int i = 0; i < 4 && unchanged; ++i)
        unchanged = rollback.targetMatchesCapturedState (i, i);

    MappingChangeResult result;
    bool closed = false;

    if (unchanged)
    {
        MapsCopy copy;
        // Kept because the pending learn is reset before the outcome of the write is known; a
        // failed clear gives it back, so the user can go on learning.
        const auto pendingTarget = session != nullptr ? session->pendingTarget() : PendingLearnTarget {};
        NoteAction pendingAction;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            copy.take (st);
            pendingAction = st.pendingLearnAction;
            st.controllerMap.clear();
            st.noteActionMap.clear();
            st.controllerActionMap.clear();
        }

        if (session != nullptr)
            session->restorePending ({}, NoteAction::none());

        const auto ccEpoch = st.ccMapDirtyEpoch.fetch_add (1) + 1;
        const auto noteEpoch = st.noteMapDirtyEpoch.fetch_add (1) + 1;

        if (store.saveMidiMap (true, false) && store.saveNoteMap (true, false) && rollback.commit())
        {
            store.commonMapsSuspended = false;
            store.ccEmptyAutosaveBlocked = false;
            store.noteEmptyAutosaveBlocked = false;
            store.finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);
            settleAfterChange (side);
            forgetReceipts (side, session);
            closed = true;
            result.outcome = MappingChangeOutcome::done;
        }
        else
        {
            closed = rollback.restore();

            {
                const juce::ScopedLock mapLock (st.midiMapLock);
                copy.putBack (st);
            }

            // With a session, the target and action go back together through it. Without one there
            // is no pending target to return, so only the action in the state is written, under
            // the lock.
            if (session != nullptr)
                session->restorePending (pendingTarget, pendingAction);
            else
            {
                const juce::ScopedLock mapLock (st.midiMapLock);
                st.pendingLearnAction = pendingAction;
            }

            store.ccFutureProtected = ccFuture;
            store.ccEmptyAutosaveBlocked = ccBlocked;
            store.noteFutureProtected = noteFuture;
            store.noteEmptyAutosaveBlocked = noteBlocked;
            store.commonMapsSuspended = suspended;
            st.bumpGeneration();
            side.triggerUpdate();
            result.outcome = closedOutcome (closed, rollback);
        }
    }
    else if (captured)
    {
        closed = rollback.closeWithoutMutation();
        result.outcome = closedOutcome (closed, rollback);
    }

    side.routing().finish();

    // A failed capture is handled apart from the other failures so that contention can come out as
    // busy without blocking the pair.
    if (! captured)
    {
        result.outcome = failedCaptureOutcome (store, rollback, "checkpoint de Limpar mapas");
    }
    else if (! closed || rollback.wasAbandoned())
    {
        store.pairBlocked = true;
        // Once the commit has succeeded the maps really are empty, so done is kept even when the
        // rollback counts as abandoned; pairBlocked alone records the problem.
        result.outcome = result.outcome == MappingChangeOutcome::done ? MappingChangeOutcome::done
                                                                      : MappingChangeOutcome::failedBlocked;
    }

    rebuildMasksAndPad (side);
    return result;
}

} // namespace BelvarionMidiMapping
