/*
 * Runs one write transaction over four files: capture takes the lock, settles any earlier journal,
 * reads the files into memory and writes them to the journal as pending, after which the caller
 * may write. commit, restore and closeWithoutMutation need that active capture and its lock, and
 * try to close the journal or to leave an abandon marker. Decisions compare the disk with the
 * captured states, so the states, the transaction id and the journal version must belong to the
 * same journal. A journal just written is read back before the code relies on it.
 */
#include "midi/MidiMapPairRollback.h"

#include "midi/MidiMapFiles.h"

namespace BelvarionMidiMapping
{

namespace
{
    // Fixes the order of the four slots: 0 is the CC map, 1 the note map, 2 the CC last-good copy
    // and 3 the note last-good copy. States, targets and the loops below share these indexes.
    const juce::String& expectedRootFor (int index)
    {
        return (index == 0 || index == 2) ? MapTags::ccRoot : MapTags::noteRoot;
    }
}

// Neither pointer is owned. The lock must outlive this object because the destructor may still use
// it; a null lock makes capture fail, while a null revision only skips the revision steps.
MidiMapPairRollback::MidiMapPairRollback (const juce::File& ccFile, const juce::File& noteFile,
                                          MidiMapPairFileLock* l, MidiMapPairRevision* r)
    : lock (l),
      revision (r),
      targets (midiMapPairTargets (ccFile, noteFile)),
      journalFile (midiMapPairJournalFile (ccFile))
{
    for (auto& s : states)
        s = State::absent();
}

MidiMapPairRollback::~MidiMapPairRollback()
{
    releaseTransactionLock();
}

void MidiMapPairRollback::releaseTransactionLock()
{
    if (! holdsTransactionLock)
        return;

    holdsTransactionLock = false;

    if (lock != nullptr)
        lock->endTransaction (lockedTransactionId);

    lockedTransactionId.clear();
}

void MidiMapPairRollback::invalidateRevision()
{
    if (revision != nullptr)
        revision->invalidate();
}

//==============================================================================
bool MidiMapPairRollback::captureState (int index)
{
    auto& s = states[(size_t) index];
    s = State::absent();
    const auto& target = targets[(size_t) index];

    switch (pathKindOf (target))
    {
        case PathKind::nothing:
            return true;

        case PathKind::regularFile:
        {
            juce::MemoryBlock data;

            if (! loadStableMidiMapFileData (target, data, mapFileMaxBytes))
                return false;

            s.existed = true;
            s.byteSize = (int64_t) data.getSize();
            // The size and hash are taken before swapWith, which moves the bytes out of data.
            s.sha256 = midiMapDataSha256 (data);
            s.contents.swapWith (data);
            return true;
        }

        case PathKind::other:
        case PathKind::error:
            break;
    }

    return false;
}

bool MidiMapPairRollback::capturedPairHasFutureSchema() const
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& s = states[(size_t) i];

        if (! s.existed)
            continue;

        if (auto doc = parseBoundedXmlData (s.contents, mapXmlLimits))
            if (hasFutureMidiMapSchema (*doc, expectedRootFor (i)))
                return true;
    }

    return false;
}

bool MidiMapPairRollback::targetMatchesCapturedState (int t, int s) const
{
    if (t < 0 || t > 3 || s < 0 || s > 3)
        return false;

    const auto& state = states[(size_t) s];
    const auto& target = targets[(size_t) t];
    const auto kind = pathKindOf (target);

    if (! state.existed)
        return kind == PathKind::nothing;

    if (kind != PathKind::regularFile || target.getSize() != state.byteSize)
        return false;

    juce::MemoryBlock data;

    return loadBoundedFileData (target, data, mapFileMaxBytes) && (int64_t) data.getSize() == state.byteSize
        && midiMapDataSha256 (data) == state.sha256 && data == state.contents;
}

bool MidiMapPairRollback::targetsUnchangedSinceCapture() const
{
    if (! active)
        return false;

    for (int i = 0; i < 4; ++i)
        if (! targetMatchesCapturedState (i, i))
            return false;

    return true;
}

// Decides whether a target was changed by someone else. It is taken as this transaction's own work
// when it still matches its capture, when a last-good copy equals the captured main file (slot 2
// equals state 0, slot 3 equals state 1), or when its XML carries this transaction's id. A file
// that has gone missing, does not parse or has a newer schema counts as foreign.
bool MidiMapPairRollback::currentTargetBelongsToExternalWriter (int i) const
{
    if (targetMatchesCapturedState (i, i))
        return false;

    // This transaction's own writers promote the old main file to its last-good copy.
    if ((i == 3 && targetMatchesCapturedState (3, 1)) || (i == 2 && targetMatchesCapturedState (2, 0)))
        return false;

    if (pathKindOf (targets[(size_t) i]) != PathKind::regularFile)
        return true;

    auto doc = loadBoundedXmlFile (targets[(size_t) i], mapXmlLimits);

    if (doc == nullptr)
        return true;

    if (tagIs (*doc, expectedRootFor (i)) && doc->getIntAttribute ("schema", 1) > 1)
        return true;

    // A version 1 journal skips the id comparison, so a file that parses and has no newer schema
    // passes as this transaction's own.
    if (journalVersion == 1)
        return false;

    const auto id = doc->getStringAttribute ("transactionId");
    return id.isEmpty() || id != transactionId;
}

bool MidiMapPairRollback::hasExternalTargetChanges() const
{
    for (int i = 0; i < 4; ++i)
        if (currentTargetBelongsToExternalWriter (i))
            return true;

    return false;
}

//==============================================================================
bool MidiMapPairRollback::writeJournal (const juce::String& state)
{
    return replaceFileWithTextAtomically (journalFile, journalText (state, transactionId, states));
}

// Reads the journal back from disk and compares state, version, id and all four captures, so a
// write counts only once its result can be decoded again.
bool MidiMapPairRollback::journalHasState (const juce::String& state) const
{
    DecodedJournal decoded;

    if (! readJournal (journalFile, decoded))
        return false;

    if (decoded.state != state || decoded.version != 3 || decoded.transactionId != transactionId)
        return false;

    for (size_t i = 0; i < 4; ++i)
        if (! (decoded.states[i] == states[i]))
            return false;

    return true;
}

bool MidiMapPairRollback::restoreState (int i)
{
    const auto& target = targets[(size_t) i];
    const auto& state = states[(size_t) i];

    // A target that is already absent still has its directory synced, so that an earlier removal
    // is made durable before the journal is closed.
    if (targetMatchesCapturedState (i, i))
        return state.existed ? true : syncMidiMapParentDirectory (target);

    if (currentTargetBelongsToExternalWriter (i))
        return false;

    if (! state.existed)
        return pathKindOf (target) == PathKind::nothing ? true : removeMidiMapFileDurably (target);

    return replaceFileWithDataAtomically (target, state.contents) && targetMatchesCapturedState (i, i);
}

bool MidiMapPairRollback::restoreAllStatesOrLeaveJournal()
{
    // All four targets are checked before the first one is written, so a foreign change found here
    // leaves every file untouched.
    if (hasExternalTargetChanges())
        return false;

    // Last-good copies go back before the main files. If the process stops halfway the journal is
    // still pending, and a second run passes over the targets that already match.
    for (int i : { 3, 2, 1, 0 })
    {
        if (! restoreState (i))
            return false;

        reportMidiMapWritePhase (i == 0 ? "rollback-cc" : "rollback-alvo");
    }

    for (int i = 0; i < 4; ++i)
        if (! targetMatchesCapturedState (i, i))
            return false;

    return true;
}

bool MidiMapPairRollback::recoverPendingJournal()
{
    switch (pathKindOf (journalFile))
    {
        case PathKind::nothing:     return true;
        case PathKind::regularFile: break;
        case PathKind::other:
        case PathKind::error:       return false;
    }

    if (journalFile.getSize() < 0 || journalFile.getSize() > journalMaxBytes)
        return false;

    DecodedJournal decoded;

    if (! readJournal (journalFile, decoded))
        return false;

    // From here the object works on the journal's states, not its own. The decoded version must
    // stay in force until the restore is over, because it selects the ownership rule for the
    // targets.
    states = std::move (decoded.states);
    transactionId = decoded.transactionId;
    journalVersion = decoded.version;

    if (decoded.state == "committed")
        return true;

    if (midiMapPairHasValidAbandonMarker (journalFile, transactionId))
        return true;

    if (! restoreAllStatesOrLeaveJournal())
        return false;

    if (transactionId.isEmpty())
        transactionId = juce::Uuid().toString();

    journalVersion = 3;
    return writeJournal ("committed") && journalHasState ("committed");
}

//==============================================================================
bool MidiMapPairRollback::capture (const juce::String&)
{
    captureAttempted = true;
    captureLockRefused = false;
    const auto id = juce::Uuid().toString();

    if (lock == nullptr || ! lock->beginTransaction (id, midiMapPairWaitMs (2000)))
    {
        // A null lock also fails the capture but is not reported as contention, since retrying
        // would not help.
        captureLockRefused = lock != nullptr;
        return false;
    }

    holdsTransactionLock = true;
    lockedTransactionId = id;

    if (! midiMapPairTargetsInspectable (targets))
    {
        targetsNotInspectable = true;
        releaseTransactionLock();
        return false;
    }

    // An unfinished journal is settled before the new capture, because writeJournal would replace
    // the record of its bytes.
    if (! recoverPendingJournal())
    {
        releaseTransactionLock();
        return false;
    }

    // Recovery may have loaded the id and version of an older journal, so both are set again for
    // this transaction.
    transactionId = id;
    journalVersion = 3;

    if (revision != nullptr && ! revision->matches (targets))
    {
        revisionMismatch = true;
        releaseTransactionLock();
        return false;
    }

    for (int i = 0; i < 4; ++i)
    {
        if (! captureState (i))
        {
            releaseTransactionLock();
            return false;
        }
    }

    if (capturedPairHasFutureSchema())
    {
        futureSchema = true;
        releaseTransactionLock();
        return false;
    }

    active = writeJournal ("pending") && journalHasState ("pending");

    if (! active)
    {
        releaseTransactionLock();
        return false;
    }

    reportMidiMapWritePhase ("journal-pending");
    return true;
}

// Once the journal says "committed": refreshes the revision and closes the pair when no other writer touched
// the targets meanwhile. A failure invalidates the revision and leaves the lock to the caller.
bool MidiMapPairRollback::closeCommitted()
{
    if (revision != nullptr && ! revision->refresh (targets))
    {
        invalidateRevision();
        return false;
    }

    if (journalHasState ("committed") && ! hasExternalTargetChanges())
    {
        active = false;
        releaseTransactionLock();
        return true;
    }

    invalidateRevision();
    return false;
}

bool MidiMapPairRollback::commit()
{
    if (! active || ! holdsTransactionLock)
        return false;

    // Checked before the journal is marked, so a foreign change leaves it pending and the caller
    // can still choose restore.
    if (hasExternalTargetChanges())
        return false;

    if (! writeJournal ("committed") || ! journalHasState ("committed"))
        return false;

    reportMidiMapWritePhase ("journal-committed");
    return closeCommitted();
}

bool MidiMapPairRollback::restore()
{
    if (! active || ! holdsTransactionLock)
        return false;

    // A commit that failed after marking the journal leaves it committed. It is turned back to
    // pending before any target is touched, otherwise a crash during the rollback would be taken
    // for a finished transaction.
    if (! journalHasState ("pending"))
    {
        if (! journalHasState ("committed") || ! writeJournal ("pending") || ! journalHasState ("pending"))
        {
            releaseTransactionLock();
            return false;
        }
    }

    if (hasExternalTargetChanges())
    {
        abandoned = true;
        const bool marked = writeMidiMapPairAbandonMarker (journalFile, transactionId);
        invalidateRevision();

        if (marked)
            active = false;

        releaseTransactionLock();
        return false;
    }

    if (! restoreAllStatesOrLeaveJournal())
    {
        releaseTransactionLock();
        return false;
    }

    if (transactionId.isEmpty())
        transactionId = juce::Uuid().toString();

    if (! writeJournal ("committed") || ! journalHasState ("committed"))
    {
        releaseTransactionLock();
        return false;
    }

    if (closeCommitted())
        return true;

    releaseTransactionLock();
    return false;
}

bool MidiMapPairRollback::closeWithoutMutation()
{
    if (! active || ! holdsTransactionLock)
        return false;

    // With nothing written, the normal commit closes the journal. If a target differs, nothing is
    // restored; the transaction is abandoned instead.
    if (targetsUnchangedSinceCapture())
        return commit();

    abandoned = true;
    const bool marked = writeMidiMapPairAbandonMarker (journalFile, transactionId);
    invalidateRevision();

    if (marked)
        active = false;

    releaseTransactionLock();
    return marked;
}

//==============================================================================
bool MidiMapPairRollback::recoverPendingTransaction (const juce::File& ccFile, const juce::File& noteFile,
                                                     MidiMapPairFileLock* lock)
{
    if (lock == nullptr)
        return false;

    // No transaction is begun here, so the destructor has no transaction lock to end; ScopedAccess
    // alone covers the recovery.
    MidiMapPairRollback rollback (ccFile, noteFile, lock, nullptr);
    MidiMapPairFileLock::ScopedAccess access (*lock, 5000);

    if (! access.isEntered())
        return false;

    if (! midiMapPairTargetsInspectable (rollback.targets))
        return false;

    return rollback.recoverPendingJournal();
}

} // namespace BelvarionMidiMapping
