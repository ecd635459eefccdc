// Writing the two map files: the single-file saves, the pair save, the shutdown flush and their bookkeeping.

#include "midi/MidiMapStoreKinds.h"
#include "files/RegularFiles.h"

#include "midi/MidiSide.h"

#include <cstring>

namespace BelvarionMidiMapping
{

namespace
{
    constexpr int firstRetryDelayMs = 1000;
    // The wait doubles on each contention and stops here: 1000, 2000, 4000, 8000, 16000, then
    // 30000 ms, because 32000 would pass the limit.
    constexpr int longestRetryDelayMs = 30000;
}

MidiMapStore::MidiMapStore (MidiSide& s, const juce::File& settings) : side (s), settingsFile (settings) {}

MidiMapStore::~MidiMapStore()
{
    // A pending retry calls back into this object, so it is stopped before the members that the
    // callback uses are destroyed.
    stopTimer();
}

juce::File MidiMapStore::arquivoDoMapaDeCCs() const { return settingsFile.getSiblingFile ("midi-cc-map.xml"); }
juce::File MidiMapStore::arquivoDoMapaDeNotas() const { return settingsFile.getSiblingFile ("midi-note-map.xml"); }

// Looks at every target of the pair, not only the file about to be written. A false result has a
// lasting effect: the pair is already blocked on return, so later saves are refused too.
bool MidiMapStore::exigirQuartetoMidiInspecionavel (const juce::String& context)
{
    if (midiMapPairTargetsInspectable (midiMapPairTargets (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas())))
        return true;

    bloquearQuartetoMidiDesconhecido (context);
    return false;
}

void MidiMapStore::bloquearQuartetoMidiDesconhecido (const juce::String& context)
{
    pairBlocked = pairSaveFailed = true;

    // The user is told which file and why: not a file of a newer version, but one that cannot be read at all.
    for (const auto& target : midiMapPairTargets (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas()))
    {
        const auto reason = describeUninspectableMidiMapTarget (target);

        // Only the first unreadable target is kept for the notice; later ones, or a second call,
        // leave the stored name and reason as they are.
        if (reason.isNotEmpty() && unreadableFile.isEmpty())
        {
            unreadableFile = target.getFileName();
            unreadableReason = reason;
        }
    }

    side.host().log ("MIDI MAP: quarteto nao inspecionavel em " + context + "; leitura, reparo e gravacao do par suspensos");
}

// Callers that are about to overwrite a file rely on this to keep its old bytes, so it has to run
// before the write.
juce::String MidiMapStore::guardarCopiaDeArquivoIlegivel (const juce::File& file, const juce::String& label)
{
    if (! file.exists())
        return {};

    // One copy per distinct content: a file that stays damaged across starts, or is met twice in one restore,
    // is kept once.
    int looked = 0;

    for (const auto& earlier : file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                        file.getFileName() + ".corrupt-*"))
    {
        // Bounds the work in a folder full of copies: at most 256 candidates are compared, and
        // after that the content is treated as not yet kept.
        if (++looked > 256)
            break;

        // The suffix must consist of digits and underscores, so a name such as ".corrupt-old" is
        // not taken for a kept copy. Comparing sizes first avoids reading contents that cannot
        // match.
        if (earlier.getFileName().fromFirstOccurrenceOf (file.getFileName() + ".corrupt-", false, false).containsOnly ("0123456789_")
            && earlier.getSize() == file.getSize() && belvarion::files::sameRegularContent (earlier, file))
        {
            side.host().log (label + ": arquivo ILEGIVEL; copia identica ja guardada em " + earlier.getFileName());
            return earlier.getFileName();
        }
    }

    const auto copy = uniqueCorruptCopyTarget (file);

    // An empty file has no bytes to keep, so it takes the same path as a failed copy and the
    // caller gets an empty name.
    if (file.getSize() > 0 && atomicCopyFile (file, copy))
    {
        side.host().log (label + ": arquivo ILEGIVEL; copia em " + copy.getFileName());
        return copy.getFileName();
    }

    side.host().log (label + ": arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)");
    return {};
}

// The main file is read once, and the bytes that pass validation are the very bytes written to the
// last-good copy. On any failure before that write the last-good copy is untouched.
bool MidiMapStore::promoteValidMidiMapToLastGood (const MapKind& kind)
{
    juce::MemoryBlock bytes;

    if (! loadStableMidiMapFileData (kind.file, bytes, mapFileMaxBytes))
        return false;

    auto doc = parseBoundedXmlData (bytes, mapXmlLimits);

    if (doc == nullptr || ! isMidiMapXmlValid (*doc, kind.rootTag, kind.entryTag, kind.alternativeTag))
        return false;

    return replaceFileWithDataAtomically (kind.lastGood, bytes);
}

// Builds the text from the in-memory map and touches no file, so it serves both a save and the
// comparison with what is on disk. The entry count is delivered only when a document is produced.
std::optional<juce::String> MidiMapStore::mapDocument (const MapKind& kind, const juce::String& transactionId,
                                                       bool explicitClear, int* entries)
{
    auto& st = side.state();
    juce::XmlElement root (kind.rootTag);
    root.setAttribute ("schema", 1);
    root.setAttribute ("complete", 1);
    root.setAttribute ("transactionId", transactionId);

    {
        // Held from the count to the last appended entry, so that entryCount always agrees with
        // the entries that follow. The conversion to text needs only the local tree and runs after
        // the lock is released.
        const juce::ScopedLock mapLock (st.midiMapLock);
        int count = 0;

        if (kind.isCC)
        {
            count = (int) st.controllerMap.size();

            // Actions of kind 0 are left out here and again when the entries are appended; both
            // filters must stay the same. With 3 controller mappings and 2 actions, one of them of
            // kind 0, the count is 4.
            for (const auto& [key, entry] : st.controllerActionMap)
                if (entry.action.kind != 0)
                    ++count;
        }
        else
        {
            count = (int) st.noteActionMap.size();
        }

        // The flag named by the kind guards a file against being replaced by an empty map. An
        // explicit clear overrides it, and a map with at least one entry is never held back.
        if (count == 0 && ! explicitClear && this->*kind.emptyFlag)
            return std::nullopt;

        if (entries != nullptr)
            *entries = count;

        root.setAttribute ("entryCount", count);
        // Depends on the count alone: an empty document carries 1 even when explicitClear is
        // false.
        root.setAttribute ("explicitEmpty", count == 0 ? 1 : 0);

        auto nameOf = [&st] (const ControllerKey& key)
        {
            return sourceNameForPersistence (key.sourceName, currentDeviceNameFor (key, st.midiSourceDescriptors));
        };

        if (kind.isCC)
        {
            for (const auto& [key, target] : st.controllerMap)
                appendPersistedCCMapping (root, key, target, nameOf (key));

            for (const auto& [key, entry] : st.controllerActionMap)
                if (entry.action.kind != 0)
                    appendPersistedControllerAction (root, key, entry, nameOf (key));
        }
        else
        {
            for (const auto& [key, action] : st.noteActionMap)
                appendPersistedNoteMapping (root, key, action.kind, action.arg, nameOf (key));
        }
    }

    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

bool MidiMapStore::mapOnDiskIsCurrent (const MapKind& kind)
{
    juce::MemoryBlock bytes;

    switch (inspectMidiMapTarget (kind.file, bytes))
    {
        case TargetInspection::absent:
        {
            // No file and no entry: the next start reads an empty map either way.
            int entries = -1;
            // When an empty map may not be written, mapDocument returns nothing and entries stays
            // at -1, so the answer is false.
            return mapDocument (kind, {}, false, &entries).has_value() && entries == 0;
        }

        case TargetInspection::readable:
            break;

        case TargetInspection::notInspectable:
            return false;
    }

    // The file written for this content carries the transaction that wrote it: the same document under that
    // transaction's id is the same file, byte for byte.
    const auto onDisk = parseBoundedXmlData (bytes, mapXmlLimits);

    if (onDisk == nullptr || ! isMidiMapXmlValid (*onDisk, kind.rootTag, kind.entryTag, kind.alternativeTag))
        return false;

    // Built with the id found on disk, because a fresh id would make the texts differ even when
    // the mappings are equal.
    const auto document = mapDocument (kind, onDisk->getStringAttribute ("transactionId"), false);

    if (! document.has_value())
        return false;

    const auto utf8 = document->toUTF8();
    // sizeInBytes counts the terminating zero, which the file does not hold, so one byte is taken
    // off: a text of 500 bytes reports 501. Sizes are compared first, which keeps memcmp within
    // both buffers.
    return bytes.getSize() == utf8.sizeInBytes() - 1 && std::memcmp (bytes.getData(), utf8.getAddress(), bytes.getSize()) == 0;
}

bool MidiMapStore::pairNeedsFlush()
{
    // The notes file is not examined once the CC file is found to differ, since one difference
    // already calls for writing the pair.
    return pairKnown && ! (mapOnDiskIsCurrent (MapKind::cc (*this)) && mapOnDiskIsCurrent (MapKind::notes (*this)));
}

bool MidiMapStore::saveMidiMap (bool explicitClear, bool allowConflicts)
{
    return saveMap (MapKind::cc (*this), explicitClear, allowConflicts);
}

bool MidiMapStore::saveNoteMap (bool explicitClear, bool allowConflicts)
{
    return saveMap (MapKind::notes (*this), explicitClear, allowConflicts);
}

bool MidiMapStore::saveMap (const MapKind& kind, bool explicitClear, bool allowConflicts)
{
    auto& host = side.host();
    auto& st = side.state();

    // Both maps must have been loaded even to write one file, because the save may turn into a
    // save of the pair and the conflict check reads both.
    if (! ccLoaded || ! noteLoaded)
        return false;

    if (pairBlocked)
    {
        host.log (kind.blockedLog);
        return false;
    }

    if (midiMapPairLock == nullptr)
        return false;

    MidiMapPairFileLock::ScopedAccess access (*midiMapPairLock, midiMapPairWaitMs (2000));

    if (! access.isEntered())
    {
        host.log (kind.busyLog);
        noteContention();
        return false;
    }

    if (! exigirQuartetoMidiInspecionavel (kind.saveContext))
        return false;

    const auto transactionId = midiMapPairLock->getActiveTransactionId();

    // Without an active transaction the request becomes a pair save, which opens one and calls
    // back into this method for each map. Those inner calls rely on an id being active by then;
    // they take the branch below and write. The pair lock is entered again on that path while this
    // scope still holds it.
    if (transactionId.isEmpty())
        return saveMidiMapPair();

    const auto ccFile = arquivoDoMapaDeCCs();
    const auto noteFile = arquivoDoMapaDeNotas();

    // The journal must agree that this transaction may write. A refusal blocks the pair rather
    // than only this save, so no later attempt writes over a state the journal does not cover.
    if (! midiMapPairJournalAllowsWrite (ccFile, transactionId))
    {
        pairBlocked = true;
        host.log (kind.journalLog);
        return false;
    }

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        if (! allowConflicts && midiMapsHaveConflicts (st.controllerMap, st.noteActionMap, st.controllerActionMap))
        {
            host.log (kind.conflictLog);
            return false;
        }
    }

    // A newer schema in either file protects both maps, since writing just one of them would split
    // the pair.
    if (ccFutureProtected || noteFutureProtected || midiMapPairHasFutureSchema (ccFile, noteFile))
    {
        ccFutureProtected = noteFutureProtected = true;
        host.log (kind.futureLog);
        return false;
    }

    const auto document = mapDocument (kind, transactionId, explicitClear);

    if (! document.has_value())
    {
        host.log (kind.emptyLog);
        return false;
    }

    const auto& text = *document;

    if (! serializedXmlPayloadFitsSafetyLimits (text, mapXmlLimits))
    {
        host.log (kind.limitsLog);
        return false;
    }

    kind.file.getParentDirectory().createDirectory();

    // Both examinations are repeated right before the first write, because the files may have
    // changed while the document was being built.
    if (! exigirQuartetoMidiInspecionavel (kind.beforeWriteContext))
        return false;

    if (midiMapPairHasFutureSchema (ccFile, noteFile))
    {
        ccFutureProtected = noteFutureProtected = true;
        host.log (kind.futureDuringWriteLog);
        return false;
    }

    // The promotion below overwrites the last-good file, so a damaged one is copied aside first.
    if (kind.lastGood.existsAsFile())
    {
        auto lastGood = loadBoundedXmlFile (kind.lastGood, mapXmlLimits);

        if (lastGood == nullptr || ! isMidiMapXmlValid (*lastGood, kind.rootTag, kind.entryTag, kind.alternativeTag))
            guardarCopiaDeArquivoIlegivel (kind.lastGood, kind.lastGoodLabel);
    }

    // The current main file becomes the last-good copy before it is replaced. If it is invalid or
    // the promotion fails, its bytes are set aside, as the write below would otherwise lose them.
    if (kind.file.existsAsFile() && ! promoteValidMidiMapToLastGood (kind))
        guardarCopiaDeArquivoIlegivel (kind.file, kind.invalidMainLabel);

    reportMidiMapWritePhase (kind.phaseLastGoodBefore);

    if (! replaceFileWithTextAtomically (kind.file, text))
    {
        host.log ("MIDI MAP: FALHA ao gravar " + kind.file.getFullPathName());
        return false;
    }

    reportMidiMapWritePhase (kind.phaseWritten);

    const auto expected = text.toUTF8();
    const juce::MemoryBlock expectedBytes (expected.getAddress(), expected.sizeInBytes() - 1);
    juce::MemoryBlock mainBack, lastGoodBack;

    // The promotion has to come first: it brings the new content into the last-good file, which is
    // then read back. Success means that both files hold exactly the bytes of this document. On
    // false the new main file is already in place, and undoing it is left to the caller's
    // rollback.
    const bool ok = promoteValidMidiMapToLastGood (kind)
                    && loadBoundedFileData (kind.file, mainBack, mapFileMaxBytes)
                    && loadBoundedFileData (kind.lastGood, lastGoodBack, mapFileMaxBytes)
                    && mainBack == expectedBytes && lastGoodBack == expectedBytes;

    reportMidiMapWritePhase (kind.phaseLastGood);

    if (! ok)
        host.log (kind.lastGoodNotUpdatedLog);

    return ok;
}

//==============================================================================
bool MidiMapStore::saveMidiMapPair()
{
    auto& host = side.host();
    auto& st = side.state();

    if (midiMapPairLock == nullptr || ! ccLoaded || ! noteLoaded || pairBlocked)
        return false;

    if (! exigirQuartetoMidiInspecionavel ("inicio do save do par"))
        return false;

    MidiMapPairRollback rollback (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas(), midiMapPairLock.get(),
                                  &midiMapPairRevision);
    bool captured = false, succeeded = false, closedSafely = false;

    {
        // The bracket ends with this block, so the failure handling below runs outside it.
        RoutingTransaction::Scope bracket (side.routing());
        captured = rollback.capture ("save-midi-map-pair");

        if (captured && rollback.isActive() && rollback.targetsUnchangedSinceCapture())
        {
            // Read before the maps are serialized. If the CC epoch is 12 here and an edit raises
            // it to 13 during the write, the mismatch shows that the file may lack that edit;
            // reading it afterwards would mark the edit as saved.
            const auto ccEpoch = st.ccMapDirtyEpoch.load();
            const auto noteEpoch = st.noteMapDirtyEpoch.load();

            if (saveMidiMap (false, false) && saveNoteMap (false, false) && rollback.commit())
            {
                finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);
                succeeded = closedSafely = true;
            }
            else
            {
                closedSafely = rollback.restore();
            }
        }
        else if (captured)
        {
            // The files changed after the capture, so nothing is written and the transaction is
            // closed without restoring anything over them.
            closedSafely = rollback.closeWithoutMutation();
        }
    }

    if (! captured)
    {
        if (rollback.hadRevisionMismatch())
            pairBlocked = true;

        if (rollback.hadFutureSchema())
            ccFutureProtected = noteFutureProtected = pairBlocked = true;

        if (rollback.hadTargetsNotInspectable())
            bloquearQuartetoMidiDesconhecido ("checkpoint do save do par");

        if (rollback.failedOnlyForContention())
        {
            // Another writer holds the pair for a moment: nothing changed, so the save is simply tried again.
            pairSaveFailed = true;
            host.log ("MIDI MAP: par ocupado por outra gravacao; nova tentativa agendada");
            noteContention();
            return false;
        }
    }

    // A transaction that was opened but did not close cleanly leaves the files in doubt, so
    // further saves are refused.
    if (captured && (! closedSafely || rollback.wasAbandoned()))
        pairBlocked = true;

    // Success resets the wait, so the next contention starts again at 1000 ms.
    if (! succeeded)
        host.log (closedSafely ? "MIDI MAP: save do par falhou; geracao anterior restaurada"
                               : "MIDI MAP: save do par nao fechou com seguranca");
    else
        retryDelayMs = 0;

    pairSaveFailed = ! succeeded;
    return succeeded;
}

void MidiMapStore::finishMidiMapDirtyEpochsAfterPairCommit (uint64_t ccEpoch, bool ccSaved, uint64_t noteEpoch,
                                                            bool noteSaved)
{
    auto& st = side.state();

    auto settle = [this] (bool saved, bool& emptyBlocked, std::atomic<uint64_t>& dirty, uint64_t epoch,
                          std::atomic<uint64_t>& savedEpoch, std::atomic<uint32_t>& retries)
    {
        if (! saved)
            return;

        // Cleared even if the map has moved on since, because the file now holds content saved
        // from this map and no longer needs guarding against an empty one.
        emptyBlocked = false;

        if (dirty.load() == epoch)
        {
            // Stores the epoch captured before the save, and a settled map gets its full allowance
            // of repeats back.
            savedEpoch.store (epoch);
            retries.store (0);
        }
        else if (retries.fetch_add (1) <= 7)
        {
            // The map changed while it was being saved: save once more (at most eight times in a row).
            saveAgainRequested = true;
            side.triggerUpdate();
        }
    };

    settle (ccSaved, ccEmptyAutosaveBlocked, st.ccMapDirtyEpoch, ccEpoch, ccMapSavedEpoch, ccMapSaveRetries);
    settle (noteSaved, noteEmptyAutosaveBlocked, st.noteMapDirtyEpoch, noteEpoch, noteMapSavedEpoch, noteMapSaveRetries);
}

void MidiMapStore::runRequestedSave()
{
    if (! saveAgainRequested)
        return;

    // Cleared before saving, because the save itself can set it again when another change
    // overtakes it.
    saveAgainRequested = false;

    // Another save may have settled both maps since the request, in which case there is nothing
    // left to write.
    if (mapsAreDirty())
        saveMidiMapPair();
}

bool MidiMapStore::mapsAreDirty() const
{
    auto& st = side.state();
    return st.ccMapDirtyEpoch.load() != ccMapSavedEpoch.load() || st.noteMapDirtyEpoch.load() != noteMapSavedEpoch.load();
}

void MidiMapStore::noteContention()
{
    retryDelayMs = retryDelayMs == 0 ? firstRetryDelayMs : juce::jmin (retryDelayMs * 2, longestRetryDelayMs);
    startTimer (retryDelayMs);
}

void MidiMapStore::timerCallback()
{
    // Makes the timer fire once per contention; a new refusal starts it again with a longer wait.
    stopTimer();

    if (side.host().teardownBegun() || pairBlocked || ! side.state().lifetimeToken->load())
        return;

    saveMidiMapPair();
}

//==============================================================================
bool MidiMapStore::flushAtShutdown()
{
    // The final save replaces any waiting retry, which must not start a second one later.
    stopTimer();

    if (! pairKnown)
        return false;

    // A pair whose files already hold what it would write is left as it is: the close writes only what changed.
    if (! pairNeedsFlush())
        return true;

    auto& host = side.host();
    auto& st = side.state();
    const juce::String notCompleted ("MIDI MAP: flush final do par CC/notas nao foi concluido");

    if (midiMapPairLock == nullptr)
    {
        host.log (notCompleted);
        pairBlocked = true;
        return false;
    }

    bool succeeded = false, kept = false;

    {
        // Follows the same steps as saveMidiMapPair but without a routing bracket or a scheduled
        // retry. The block makes the rollback end before the outcome is judged.
        MidiMapPairRollback rollback (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas(), midiMapPairLock.get(),
                                      &midiMapPairRevision);
        const bool captured = rollback.capture ("shutdown-flush");

        if (captured && rollback.isActive() && rollback.targetsUnchangedSinceCapture())
        {
            const auto ccEpoch = st.ccMapDirtyEpoch.load();
            const auto noteEpoch = st.noteMapDirtyEpoch.load();

            if (saveMidiMap (false, false) && saveNoteMap (false, false) && rollback.commit())
            {
                finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);
                succeeded = kept = true;
            }
            else
            {
                kept = rollback.restore();
            }
        }
        else if (captured)
        {
            kept = rollback.closeWithoutMutation();
        }

        if (rollback.wasAbandoned())
            pairBlocked = true;

        if (! captured && rollback.hadTargetsNotInspectable())
            bloquearQuartetoMidiDesconhecido ("checkpoint do flush de encerramento");
    }

    if (! succeeded)
        host.log (notCompleted);

    // Also reached when the capture failed, since kept is then still false: after an unsuccessful
    // close of this kind the pair accepts no more saves.
    if (! kept)
        pairBlocked = true;

    return succeeded;
}

} // namespace BelvarionMidiMapping
