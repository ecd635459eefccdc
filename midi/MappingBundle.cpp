// The bundle that carries both map files to another computer: export reads the pair under its lock and refuses
// anything but one transaction's consistent output; import replaces every mapping inside the pair transaction
// "before-import" and puts files and maps back when anything fails.

#include "midi/MappingCommands.h"

#include "midi/MidiLearnSession.h"
#include "midi/MidiMapRekey.h"

namespace BelvarionMidiMapping
{

namespace
{
    // For messages with accented letters, whose bytes must be decoded as UTF-8; plain ASCII
    // messages are assigned directly.
    juce::String bundleUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Written by the export and required by the import, so changing it makes existing bundles
    // unreadable.
    const juce::String bundleRoot ("BELVARION_MIDI_MAP_BUNDLE");

    std::unique_ptr<juce::XmlElement> readMapDocument (const juce::File& file)
    {
        // Returns null both when the file cannot be loaded within the size limit and when its XML
        // is refused; the four document checks below accept null as a failure.
        juce::MemoryBlock data;

        if (! loadBoundedFileData (file, data, mapFileMaxBytes))
            return {};

        return parseBoundedXmlData (data, mapXmlLimits);
    }

    bool ccDocumentStrict (const juce::XmlElement* d)
    {
        // The strict form is demanded of what this program saved itself: the pair being exported,
        // and the final files of an import.
        return d != nullptr && isMidiMapXmlValid (*d, MapTags::ccRoot, MapTags::ccEntry, MapTags::ccActionEntry);
    }

    bool noteDocumentStrict (const juce::XmlElement* d)
    {
        return d != nullptr && isMidiMapXmlValid (*d, MapTags::noteRoot, MapTags::noteEntry, {});
    }

    bool ccDocumentReadable (const juce::XmlElement* d)
    {
        // The readable form is demanded of incoming sections and of the files just written from
        // them, before the store has saved them again.
        return d != nullptr && isMidiMapXmlReadable (*d, MapTags::ccRoot, MapTags::ccEntry, MapTags::ccActionEntry);
    }

    bool noteDocumentReadable (const juce::XmlElement* d)
    {
        return d != nullptr && isMidiMapXmlReadable (*d, MapTags::noteRoot, MapTags::noteEntry, {});
    }

    juce::String singleLine (const juce::XmlElement& e) { return e.toString (juce::XmlElement::TextFormat().singleLine()); }

    bool bytesEqualText (const juce::MemoryBlock& bytes, const juce::String& text)
    {
        // The size excludes the terminating zero and is compared first, so memcmp never reads past
        // the loaded bytes.
        const auto utf8 = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        return bytes.getSize() == size && std::memcmp (bytes.getData(), utf8, size) == 0;
    }

    bool anyFutureSchema (MidiMapStore& store)
    {
        // Asks both the store's flags and the files on disk, since the files may have changed
        // after the flags were set.
        return store.ccFutureProtected || store.noteFutureProtected
               || midiMapPairHasFutureSchema (store.arquivoDoMapaDeCCs(), store.arquivoDoMapaDeNotas());
    }
}

//==============================================================================
bool buildMidiMapBundleText (MidiSide& side, juce::String& bundle, juce::String& error)
{
    auto& store = side.store();
    const auto ccFile = store.arquivoDoMapaDeCCs(), noteFile = store.arquivoDoMapaDeNotas();

    // Saving first makes the files hold the current maps; the export then reads only the files,
    // never the live maps.
    if (! store.saveMidiMapPair())
    {
        error = bundleUtf8 ("Não foi possível preparar os mapas para exportação");
        return false;
    }

    auto* lock = store.pairLock();

    if (lock == nullptr)
    {
        error = "Protecao dos mapas MIDI indisponivel";
        return false;
    }

    const MidiMapPairFileLock::ScopedAccess access (*lock, 5000);
    const auto targets = midiMapPairTargets (ccFile, noteFile);
    MidiMapPairRevision fresh;

    // The save above ran before this lock was taken, so another writer may have come in between.
    // The files must still match the revision the store knows, and a fresh revision is taken for
    // the check after reading.
    if (! access.isEntered() || ! midiMapPairJournalAllowsWrite (ccFile, {}) || ! store.pairRevision().matches (targets)
        || ! fresh.refresh (targets))
    {
        error = bundleUtf8 ("Os mapas mudaram durante a exportação; tente novamente");
        return false;
    }

    juce::MemoryBlock ccBytes, noteBytes;
    std::unique_ptr<juce::XmlElement> cc, notes;

    // Matching again after both reads shows that neither file changed meanwhile. If it fails, both
    // documents stay null and the validation below reports the error.
    if (loadBoundedFileData (ccFile, ccBytes, mapFileMaxBytes) && loadBoundedFileData (noteFile, noteBytes, mapFileMaxBytes)
        && fresh.matches (targets))
    {
        cc = parseBoundedXmlData (ccBytes, mapXmlLimits);
        notes = parseBoundedXmlData (noteBytes, mapXmlLimits);
    }

    // The strict checks come first because they also reject null, which makes the dereferences
    // after them valid. The id must be present as well as equal: two files without one would
    // otherwise compare as the same transaction.
    if (! ccDocumentStrict (cc.get()) || ! noteDocumentStrict (notes.get())
        || midiMapPairHasConflictingNoteControls (*cc, *notes)
        || cc->getStringAttribute ("transactionId").isEmpty()
        || cc->getStringAttribute ("transactionId") != notes->getStringAttribute ("transactionId"))
    {
        error = bundleUtf8 ("Os arquivos MIDI não puderam ser validados");
        return false;
    }

    const auto ccText = singleLine (*cc), noteText = singleLine (*notes);

    // The import parses each section under these same limits, so a map that exceeds them is
    // refused here instead of producing a bundle that cannot be read back.
    if (! serializedXmlPayloadFitsSafetyLimits (ccText, mapXmlLimits) || ! serializedXmlPayloadFitsSafetyLimits (noteText, mapXmlLimits))
    {
        error = bundleUtf8 ("Os mapas excedem os limites seguros de exportação");
        return false;
    }

    juce::XmlElement root (bundleRoot);
    // The import accepts exactly this version number, so both places must change together.
    root.setAttribute ("version", 1);
    root.setAttribute ("exportedAt", juce::Time::getCurrentTime().toISO8601 (true));
    // Each map is embedded as escaped text, not as child elements, so the import can parse it
    // separately under the map limits.
    root.createNewChildElement ("CC_MAP")->addTextElement (ccText);
    root.createNewChildElement ("NOTE_MAP")->addTextElement (noteText);
    bundle = root.toString();

    // Escaping makes the embedded maps longer, so two maps that fit separately can still exceed
    // the bundle limit. The text is cleared on failure so that the caller holds no rejected
    // bundle.
    if (! serializedXmlPayloadFitsSafetyLimits (bundle, bundleXmlLimits))
    {
        error = bundleUtf8 ("O pacote MIDI excede o limite seguro de importação");
        bundle.clear();
        return false;
    }

    return true;
}

bool writeMidiMapBundleFile (const juce::File& file, const juce::String& bundle)
{
    // The temporary file sits in the target's own folder, so replacing the target needs no move
    // across volumes.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".tmp-" + juce::String (juce::Time::getMillisecondCounter()));

    if (! temporary.replaceWithText (bundle, false, false, "\r\n"))
        return false;

    // Until this call succeeds an existing target is untouched; on failure only the temporary file
    // has to go.
    if (! replaceDurablyPreparedFile (temporary, file))
    {
        temporary.deleteFile();
        return false;
    }

    juce::MemoryBlock back;
    // Rebuilds what the write with CRLF line endings should have produced. Existing CRLF is
    // reduced to LF first, otherwise it would turn into CR CR LF.
    const auto expected = bundle.replace ("\r\n", "\n").replace ("\n", "\r\n");

    // From here on the target has already been replaced: false means that the new file could not
    // be confirmed, not that the old one is still there.
    if (! loadBoundedFileData (file, back, bundleXmlLimits.maxBytes) || ! bytesEqualText (back, expected))
        return false;

    // Finally loads the file the way the import does, under the same limits.
    return loadBoundedXmlFile (file, bundleXmlLimits) != nullptr;
}

//==============================================================================
MidiMapImportOutcome importMidiMapBundle (MidiSide& side, MidiLearnSession* session, const juce::File& file)
{
    auto& st = side.state();
    auto& store = side.store();
    const auto ccFile = store.arquivoDoMapaDeCCs(), noteFile = store.arquivoDoMapaDeNotas();

    // Steps before anything is touched: the bundle must be one this version wrote.
    const auto root = loadBoundedXmlFile (file, bundleXmlLimits);
    std::unique_ptr<juce::XmlElement> cc, notes;
    int ccSections = 0, noteSections = 0;

    if (root != nullptr)
    {
        for (auto* child : root->getChildIterator())
        {
            // The counter goes up for each section but only the first is parsed. A second CC_MAP
            // raises it to 2, and the check below then refuses the bundle rather than choosing one
            // of them.
            if (tagIs (*child, "CC_MAP") && ++ccSections == 1)
                cc = parseBoundedXmlData (child->getAllSubText().toRawUTF8(), child->getAllSubText().getNumBytesAsUTF8(), mapXmlLimits);
            else if (tagIs (*child, "NOTE_MAP") && ++noteSections == 1)
                notes = parseBoundedXmlData (child->getAllSubText().toRawUTF8(), child->getAllSubText().getNumBytesAsUTF8(), mapXmlLimits);
        }
    }

    int version = 0;

    // The order matters: root is tested for null before it is used, and both documents are checked
    // before they are dereferenced for the conflict test. Requiring exactly two child elements
    // also refuses a bundle with unknown extra sections.
    if (root == nullptr || ! tagIs (*root, bundleRoot) || ! hasStrictIntegerAttribute (*root, "version")
        || ! parseStrictInteger (root->getStringAttribute ("version"), version) || version != 1 || ccSections != 1
        || noteSections != 1 || root->getNumChildElements() != 2 || ! ccDocumentReadable (cc.get())
        || ! noteDocumentReadable (notes.get()) || midiMapPairHasConflictingNoteControls (*cc, *notes))
        return MidiMapImportOutcome::invalid;

    // Nothing has been changed yet, so this and the refusal above can return without any cleanup.
    if (anyFutureSchema (store))
        return MidiMapImportOutcome::futureProtected;

    MidiMapPairRollback rollback (ccFile, noteFile, store.pairLock(), &store.pairRevision());
    // The store's flags are remembered here because a successful load resets them; the failure
    // branch puts them back with the maps.
    const bool ccFuture = store.ccFutureProtected, ccBlocked = store.ccEmptyAutosaveBlocked;
    const bool noteFuture = store.noteFutureProtected, noteBlocked = store.noteEmptyAutosaveBlocked;
    const bool suspended = store.commonMapsSuspended, ccMigration = store.ccMigrationPending;
    const bool noteMigration = store.noteMigrationPending;

    // Paired with finish() near the end. There is no return between the two, and a new one would
    // leave routing begun.
    side.routing().begin();
    const bool captured = rollback.capture ("before-import");
    // Asked again after the capture, since the files could have changed since the first test.
    const bool futureNow = anyFutureSchema (store);
    // intact turns false only when closing or restoring the rollback fails; imported turns true
    // only at the very end of the success path. Together they decide the outcome.
    bool intact = true, imported = false, wroteSomething = false;

    if (captured)
    {
        bool unchanged = true;

        // Each of the four targets must still equal its captured state, otherwise a rollback would
        // bring back something other than what the import replaced. The loop stops at the first
        // difference.
        for (int i = 0; i < 4 && unchanged; ++i)
            unchanged = rollback.targetMatchesCapturedState (i, i);

        if (! unchanged || futureNow || store.pairBlocked)
        {
            // No file has been written at this point, so the transaction is closed instead of
            // restored.
            intact = rollback.closeWithoutMutation();
        }
        else
        {
            // Both documents take the id of this import in place of the one they were exported
            // with; the checks below use it to recognise their own output.
            const auto transactionId = store.pairLock()->getActiveTransactionId();
            cc->setAttribute ("transactionId", transactionId);
            notes->setAttribute ("transactionId", transactionId);
            const auto ccText = singleLine (*cc), noteText = singleLine (*notes);

            ControllerTargetMap ccCopy;
            NoteActionMap noteCopy;
            ControllerActionMap actionCopy;
            NoteAction pendingAction;
            const auto pendingTarget = session != nullptr ? session->pendingTarget() : PendingLearnTarget {};

            {
                // The copies are made before any file or map changes, and the lock covers only the
                // copying, not the file work that follows.
                const juce::ScopedLock mapLock (st.midiMapLock);
                ccCopy = st.controllerMap;
                noteCopy = st.noteActionMap;
                actionCopy = st.controllerActionMap;
                pendingAction = st.pendingLearnAction;
            }

            // Checked again although the sections were parsed under these limits, because the new
            // id and the single-line form can change the length.
            if (! serializedXmlPayloadFitsSafetyLimits (ccText, mapXmlLimits)
                || ! serializedXmlPayloadFitsSafetyLimits (noteText, mapXmlLimits))
            {
                intact = rollback.closeWithoutMutation();
            }
            else
            {
                wroteSomething = true;
                // If the CC file fails, the note file is not attempted; written then keeps the
                // live maps from being touched and the failure branch restores the files.
                const bool written = replaceFileWithTextAtomically (ccFile, ccText)
                                     && replaceFileWithTextAtomically (noteFile, noteText);
                const auto ccBack = readMapDocument (ccFile), noteBack = readMapDocument (noteFile);
                bool verified = false;

                // The files are read back and validated before the live maps are cleared, so a bad
                // write never reaches the maps in use.
                if (written && ccDocumentReadable (ccBack.get()) && noteDocumentReadable (noteBack.get())
                    && ! midiMapPairHasConflictingNoteControls (*ccBack, *noteBack)
                    && ccBack->getStringAttribute ("transactionId") == transactionId
                    && noteBack->getStringAttribute ("transactionId") == transactionId)
                {
                    {
                        const juce::ScopedLock mapLock (st.midiMapLock);
                        // Emptied before loading, so that no old mapping can be counted as an
                        // imported one below.
                        st.controllerMap.clear();
                        st.noteActionMap.clear();
                        st.controllerActionMap.clear();
                    }

                    if (session != nullptr)
                        session->restorePending ({}, NoteAction::none());

                    // These flags described the replaced files and must not carry over to the new
                    // ones.
                    store.ccMigrationPending = store.noteMigrationPending = false;
                    store.ccFutureProtected = store.ccEmptyAutosaveBlocked = false;
                    store.noteFutureProtected = store.noteEmptyAutosaveBlocked = false;
                    store.restoreMidiMap();
                    store.restoreNoteMap();
                    // fetch_add returns the old value, so adding 1 gives the epoch of this change:
                    // 7 before, 8 both stored and remembered. The pair is passed on once the
                    // commit has succeeded.
                    const auto ccEpoch = st.ccMapDirtyEpoch.fetch_add (1) + 1;
                    const auto noteEpoch = st.noteMapDirtyEpoch.fetch_add (1) + 1;

                    bool countsMatch = false;

                    {
                        const juce::ScopedLock mapLock (st.midiMapLock);
                        // CC targets and CC actions share one document, so their sizes are added:
                        // 12 targets and 3 actions need 15 child elements. An element that did not
                        // become an entry of its own makes the sum fall short, and the import
                        // fails instead of losing a mapping silently.
                        countsMatch = (int) (st.controllerMap.size() + st.controllerActionMap.size()) == cc->getNumChildElements()
                                      && (int) st.noteActionMap.size() == notes->getNumChildElements()
                                      && ! midiMapsHaveConflicts (st.controllerMap, st.noteActionMap, st.controllerActionMap);
                    }

                    // Saving from the live maps replaces the text taken from the bundle, so the
                    // files can be held to the strict form afterwards. Nothing is saved when the
                    // counts differ.
                    const bool saved = countsMatch && store.saveMidiMap (false, false) && store.saveNoteMap (false, false);

                    if (saved)
                    {
                        juce::MemoryBlock ccBytes, noteBytes, ccGoodBytes, noteGoodBytes;
                        const auto ccGood = lastGoodCopyOf (ccFile), noteGood = lastGoodCopyOf (noteFile);
                        const auto ccNow = readMapDocument (ccFile), noteNow = readMapDocument (noteFile);
                        const auto ccGoodDoc = readMapDocument (ccGood), noteGoodDoc = readMapDocument (noteGood);

                        // Each file must be strict, free of conflicts and byte for byte equal to
                        // its last good copy, and both must carry this import's id. The strict
                        // checks precede the dereferences because any of these documents may be
                        // null.
                        verified = loadBoundedFileData (ccFile, ccBytes, mapFileMaxBytes)
                                   && loadBoundedFileData (noteFile, noteBytes, mapFileMaxBytes)
                                   && loadBoundedFileData (ccGood, ccGoodBytes, mapFileMaxBytes)
                                   && loadBoundedFileData (noteGood, noteGoodBytes, mapFileMaxBytes)
                                   && ccDocumentStrict (ccNow.get()) && noteDocumentStrict (noteNow.get())
                                   && ! midiMapPairHasConflictingNoteControls (*ccNow, *noteNow)
                                   && ccDocumentStrict (ccGoodDoc.get()) && noteDocumentStrict (noteGoodDoc.get())
                                   && ! midiMapPairHasConflictingNoteControls (*ccGoodDoc, *noteGoodDoc)
                                   && ccBytes == ccGoodBytes && noteBytes == noteGoodBytes
                                   && ccNow->getStringAttribute ("transactionId") == transactionId
                                   && noteNow->getStringAttribute ("transactionId") == transactionId;
                    }

                    // A failed commit leaves imported false, so it takes the same restore path as
                    // a failed verification.
                    if (verified && rollback.commit())
                    {
                        store.finishMidiMapDirtyEpochsAfterPairCommit (ccEpoch, true, noteEpoch, true);

                        {
                            const juce::ScopedLock mapLock (st.midiMapLock);
                            // Worked out anew from the imported maps: one unresolved unnamed
                            // source in any of the three is enough to suspend.
                            store.commonMapsSuspended = hasUnresolvedUnnamedMidiSource (st.controllerMap, st.midiSourceDescriptors)
                                                        || hasUnresolvedUnnamedMidiSource (st.noteActionMap, st.midiSourceDescriptors)
                                                        || hasUnresolvedUnnamedMidiSource (st.controllerActionMap, st.midiSourceDescriptors);
                        }

                        st.bumpGeneration();
                        side.triggerUpdate();
                        side.cancelPendingUpdate();

                        // Numbers noted under the old maps are dropped; -1 lies outside the MIDI
                        // range of 0 to 127.
                        for (auto* n : { &st.learnedNoteNumber, &st.learnedActionControllerNumber, &st.refusedPadButtonNumber,
                                         &st.releasedPadButtonNumber, &st.refusedNoteNumber })
                            n->exchange (-1);

                        if (session != nullptr)
                        {
                            session->forgetPendingReceipts();
                            session->restorePending ({}, NoteAction::none());
                        }

                        imported = true;
                    }
                }

                // Reached from any failure after writing began, whether the live maps were already
                // cleared or not, so everything is put back unconditionally: files first, then
                // maps, pending learn and flags.
                if (! imported)
                {
                    intact = rollback.restore();

                    {
                        const juce::ScopedLock mapLock (st.midiMapLock);
                        st.controllerMap = ccCopy;
                        st.noteActionMap = noteCopy;
                        st.controllerActionMap = actionCopy;
                    }

                    if (session != nullptr)
                        session->restorePending (pendingTarget, pendingAction);

                    store.ccFutureProtected = ccFuture;
                    store.ccEmptyAutosaveBlocked = ccBlocked;
                    store.noteFutureProtected = noteFuture;
                    store.noteEmptyAutosaveBlocked = noteBlocked;
                    store.commonMapsSuspended = suspended;
                    store.ccMigrationPending = ccMigration;
                    store.noteMigrationPending = noteMigration;
                    // The maps may have been emptied, loaded and put back since the last bump, so
                    // a failed import also counts as a change.
                    st.bumpGeneration();
                    side.triggerUpdate();
                }
            }
        }
    }

    side.routing().finish();

    // Without a capture nothing was written and intact is still true; the pair is blocked here
    // only when the targets could not be inspected.
    if (! captured && rollback.hadTargetsNotInspectable())
        store.bloquearQuartetoMidiDesconhecido ("checkpoint de importacao MIDI");

    // While this is set, a further import stops at the check before writing, so files in an
    // uncertain state are not overwritten.
    if (! intact || rollback.wasAbandoned())
        store.pairBlocked = true;

    juce::ignoreUnused (wroteSomething);
    // From here the derived state is rebuilt on success and failure alike, because the maps may be
    // new or put back and the masks, pickups and labels must agree with them.
    st.reconstruirMascaraDeNotas();
    st.reconstruirMascaraDeCCsDeAcao();
    side.routes().clearPickups();
    side.host().atualizarEtiquetasDoPad();
    side.actions().atualizarBotoesDeCCDoPad();

    if (imported)
    {
        side.host().log ("MIDI MAP: importacao transacional concluida");
        return MidiMapImportOutcome::imported;
    }

    // Also covers an import that was turned away before writing; in both cases the earlier maps
    // are in force.
    if (intact && ! rollback.wasAbandoned())
    {
        side.host().log ("MIDI MAP: importacao falhou; rollback concluido");
        return MidiMapImportOutcome::restored;
    }

    side.host().log ("MIDI MAP: ERRO GRAVE no rollback da importacao");
    return MidiMapImportOutcome::failedBlocked;
}

juce::String midiMapImportStatusText (MidiMapImportOutcome outcome)
{
    switch (outcome)
    {
        case MidiMapImportOutcome::imported: return "Mapeamentos MIDI importados, verificados e salvos";
        case MidiMapImportOutcome::invalid: return bundleUtf8 ("Arquivo inválido ou criado por uma versão mais nova");
        case MidiMapImportOutcome::futureProtected:
            return bundleUtf8 ("Existe um mapa de uma versão mais nova; importação cancelada para protegê-lo");
        case MidiMapImportOutcome::restored: return bundleUtf8 ("Falha na importação; os mapeamentos anteriores foram restaurados");
        case MidiMapImportOutcome::failedBlocked: return bundleUtf8 ("Falha grave ao restaurar a importação; preserve os backups");
    }

    // Reached only by a value outside the listed outcomes; the caller then gets an empty text.
    return {};
}

} // namespace BelvarionMidiMapping
