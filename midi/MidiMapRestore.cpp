// Restoring the two map files at start-up, and the start-up of the pair itself.

#include "midi/MidiMapStoreKinds.h"

#include "midi/MidiMapRekey.h"
#include "midi/MidiSide.h"

#include <algorithm>

namespace BelvarionMidiMapping
{

namespace
{
    // The accented literals are UTF-8 bytes, while the plain juce::String constructor from char*
    // expects ASCII, so they are decoded here explicitly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// Gathers what differs between the two maps (tags, files, flags, texts), so that restoreMap can
// serve both with one body. The struct is filled anew on each call; the flags it names live in the
// store.
MidiMapStore::MapKind MidiMapStore::MapKind::cc (MidiMapStore& store)
{
    MapKind k;
    k.isCC = true;
    k.rootTag = MapTags::ccRoot;
    k.entryTag = MapTags::ccEntry;
    // CC documents may hold a second kind of entry, the CC actions; the note kind leaves this tag
    // unset.
    k.alternativeTag = MapTags::ccActionEntry;
    k.file = store.arquivoDoMapaDeCCs();
    k.lastGood = lastGoodCopyOf (k.file);
    // Pointers to members, not copies: writing through this->*kind.futureFlag changes the flag of
    // the store that runs the restore.
    k.futureFlag = &MidiMapStore::ccFutureProtected;
    k.emptyFlag = &MidiMapStore::ccEmptyAutosaveBlocked;
    k.migrationFlag = &MidiMapStore::ccMigrationPending;
    // The settings key from which a map is read when neither file gives one. runStartup removes
    // the same literal after a migration, so both places must change together.
    k.legacyKey = "midiMap";
    k.restoreContext = "restore de CCs";
    k.readMainContext = "leitura exata do mapa de CCs";
    k.readLastGoodContext = "leitura exata do last-good de CCs";
    k.mainFutureLog = "MIDI MAP: CCs de schema futuro protegidos";
    k.lastGoodFutureLog = "MIDI MAP: last-good de CCs pertence a schema futuro; arquivos protegidos";
    k.mainLabel = "MIDI MAP (CCs)";
    k.lastGoodLabel = "MIDI MAP (last-good de CCs invalido)";
    k.recoveredLog = "MIDI MAP: CCs restaurados do last-good; principal reparado quando permitido";
    k.legacyInvalidLog = "MIDI MAP: chave antiga de CCs invalida/desconhecida; mantida intacta";
    k.newerVersionLogPrefix = "MIDI MAP: arquivo de CCs e de uma versao mais nova (schema ";
    k.migrationLog = "MIDI MAP: migracao de CCs agendada apos ambos restores";
    k.startedEmptyLog = "MIDI MAP: CCs ilegiveis e sem last-good valido; mapeamentos de CCs iniciados vazios";
    k.blockedLog = "MIDI MAP: CCs nao gravados porque a recuperacao do par esta bloqueada";
    k.busyLog = "MIDI MAP: CCs nao gravados porque outra instancia esta escrevendo";
    k.saveContext = "save de CCs";
    k.journalLog = "MIDI MAP: CCs nao gravados; outra instancia alterou o par ou deixou transacao pendente";
    k.conflictLog = "MIDI MAP: CCs nao gravados enquanto existe conflito corrigivel; use Limpar ou Importar";
    k.futureLog = "MIDI MAP: gravacao de CCs ignorada, o arquivo em disco e de uma versao mais nova";
    k.emptyLog = utf8 ("MIDI MAP: autosave vazio de CCs bloqueado após falha de leitura");
    k.limitsLog = "MIDI MAP: CCs nao gravados; snapshot final excede os limites seguros";
    k.beforeWriteContext = "save de CCs antes da primeira escrita";
    k.futureDuringWriteLog = "MIDI MAP: schema futuro de CCs apareceu durante a gravacao; snapshot preservado";
    k.invalidMainLabel = utf8 ("MIDI MAP (CC principal inválido)");
    k.lastGoodNotUpdatedLog = "MIDI MAP: CCs salvos, mas last-good nao foi atualizado";
    k.phaseLastGoodBefore = "cc-last-good-anterior";
    k.phaseWritten = "cc-gravado";
    k.phaseLastGood = "cc-last-good";
    return k;
}

MidiMapStore::MapKind MidiMapStore::MapKind::notes (MidiMapStore& store)
{
    MapKind k;
    k.isCC = false;
    k.rootTag = MapTags::noteRoot;
    k.entryTag = MapTags::noteEntry;
    k.file = store.arquivoDoMapaDeNotas();
    k.lastGood = lastGoodCopyOf (k.file);
    k.futureFlag = &MidiMapStore::noteFutureProtected;
    k.emptyFlag = &MidiMapStore::noteEmptyAutosaveBlocked;
    k.migrationFlag = &MidiMapStore::noteMigrationPending;
    k.legacyKey = "midiNoteMap";
    k.restoreContext = "restore de notas";
    k.readMainContext = "leitura exata do mapa de notas";
    k.readLastGoodContext = "leitura exata do last-good de notas";
    k.mainFutureLog = "MIDI MAP: notas de schema futuro protegidas";
    k.lastGoodFutureLog = "MIDI MAP: last-good de notas pertence a schema futuro; arquivos protegidos";
    k.mainLabel = "MIDI MAP (notas)";
    k.lastGoodLabel = "MIDI MAP (last-good de notas invalido)";
    k.recoveredLog = "MIDI MAP: notas restauradas do last-good; principal reparado quando permitido";
    k.legacyInvalidLog = "MIDI MAP: chave antiga de notas invalida/desconhecida; mantida intacta";
    k.newerVersionLogPrefix = "MIDI MAP: arquivo de notas e de uma versao mais nova (schema ";
    k.migrationLog = "MIDI MAP: migracao de notas agendada apos ambos restores";
    k.startedEmptyLog = "MIDI MAP: notas ilegiveis e sem last-good valido; mapeamentos de notas iniciados vazios";
    k.blockedLog = "MIDI MAP: notas nao gravadas porque a recuperacao do par esta bloqueada";
    k.busyLog = "MIDI MAP: notas nao gravadas porque outra instancia esta escrevendo";
    k.saveContext = "save de notas";
    k.journalLog = "MIDI MAP: notas nao gravadas; outra instancia alterou o par ou deixou transacao pendente";
    k.conflictLog = "MIDI MAP: notas nao gravadas enquanto existe conflito corrigivel; use Limpar ou Importar";
    k.futureLog = "MIDI MAP: gravacao ignorada, o arquivo em disco e de uma versao mais nova";
    k.emptyLog = utf8 ("MIDI MAP: autosave vazio de notas bloqueado após falha de leitura");
    k.limitsLog = "MIDI MAP: notas nao gravadas; snapshot final excede os limites seguros";
    k.beforeWriteContext = "save de notas antes da primeira escrita";
    k.futureDuringWriteLog = "MIDI MAP: schema futuro de notas apareceu durante a gravacao; snapshot preservado";
    k.invalidMainLabel = utf8 ("MIDI MAP (notas principal inválido)");
    k.lastGoodNotUpdatedLog = "MIDI MAP: notas salvas, mas last-good nao foi atualizado";
    k.phaseLastGoodBefore = "notas-last-good-anterior";
    k.phaseWritten = "notas-gravado";
    k.phaseLastGood = "notas-last-good";
    return k;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MidiMapStore::recoverMidiMapXml (const MapKind& kind)
{
    // Returns the main document when it is valid, otherwise the last-good one after copying it
    // over the main file, and null when neither can be used.
    juce::MemoryBlock mainBytes;
    const auto main = inspectMidiMapTarget (kind.file, mainBytes);

    // A main file that cannot be examined ends the recovery, since the repair below would
    // overwrite something whose contents are unknown.
    if (main == TargetInspection::notInspectable)
        return nullptr;

    if (main == TargetInspection::readable)
        if (auto doc = parseBoundedXmlData (mainBytes, mapXmlLimits))
            if (isMidiMapXmlValid (*doc, kind.rootTag, kind.entryTag, kind.alternativeTag))
                return doc;

    juce::MemoryBlock lastGoodBytes;

    if (inspectMidiMapTarget (kind.lastGood, lastGoodBytes) != TargetInspection::readable)
        return nullptr;

    auto doc = parseBoundedXmlData (lastGoodBytes, mapXmlLimits);

    // The last-good copy has to pass the full check before its bytes replace the main file,
    // otherwise one damaged file would overwrite another.
    if (doc == nullptr || ! isMidiMapXmlValid (*doc, kind.rootTag, kind.entryTag, kind.alternativeTag))
        return nullptr;

    replaceFileWithDataAtomically (kind.file, lastGoodBytes);   // a failed repair leaves the main file to the next save
    return doc;
}

void MidiMapStore::restoreMidiMap() { restoreMap (MapKind::cc (*this)); }
void MidiMapStore::restoreNoteMap() { restoreMap (MapKind::notes (*this)); }

// Tries the main file, then the last-good copy, then the old settings value, and loads the first
// usable one. The early returns for a busy lock, an uninspectable file or a newer schema come
// before the in-memory map is cleared, so those cases leave it as it was.
void MidiMapStore::restoreMap (const MapKind& kind)
{
    const auto forgetDamage = [this, &kind]
    {
        damagedMaps.erase (std::remove_if (damagedMaps.begin(), damagedMaps.end(),
                                           [&kind] (const DamagedMap& d) { return d.isCC == kind.isCC; }),
                           damagedMaps.end());
    };

    // Dropped first, so restoring again does not report old damage or list the same map twice.
    // Records of the other map stay.
    forgetDamage();

    if (midiMapPairLock == nullptr)
        return;

    MidiMapPairFileLock::ScopedAccess access (*midiMapPairLock, 5000);

    // Without the lock another process could be halfway through a pair save, so nothing is read
    // and the pair is marked blocked.
    if (! access.isEntered())
    {
        pairBlocked = true;
        return;
    }

    if (! exigirQuartetoMidiInspecionavel (kind.restoreContext))
        return;

    auto& host = side.host();
    auto& st = side.state();

    juce::MemoryBlock mainBytes;
    std::unique_ptr<juce::XmlElement> mainDoc;

    switch (inspectMidiMapTarget (kind.file, mainBytes))
    {
        case TargetInspection::notInspectable:
            bloquearQuartetoMidiDesconhecido (kind.readMainContext);
            return;

        case TargetInspection::readable:
            mainDoc = parseBoundedXmlData (mainBytes, mapXmlLimits);

            // The newer-schema test comes before the readability test, so a file this code cannot
            // interpret is protected and not treated as damaged and replaced.
            if (mainDoc != nullptr && hasFutureMidiMapSchema (*mainDoc, kind.rootTag))
            {
                this->*kind.futureFlag = true;
                host.log (kind.mainFutureLog);
                return;
            }
            break;

        case TargetInspection::absent:
            break;
    }

    juce::MemoryBlock lastGoodBytes;

    switch (inspectMidiMapTarget (kind.lastGood, lastGoodBytes))
    {
        case TargetInspection::notInspectable:
            bloquearQuartetoMidiDesconhecido (kind.readLastGoodContext);
            return;

        case TargetInspection::readable:
            // The last-good copy is examined even when the main file is good. A newer schema in
            // either file protects the map.
            if (auto lastGoodDoc = parseBoundedXmlData (lastGoodBytes, mapXmlLimits);
                lastGoodDoc != nullptr && hasFutureMidiMapSchema (*lastGoodDoc, kind.rootTag))
            {
                this->*kind.futureFlag = true;
                host.log (kind.lastGoodFutureLog);
                return;
            }
            break;

        case TargetInspection::absent:
            break;
    }

    std::unique_ptr<juce::XmlElement> document;
    bool migration = false;

    if (mainDoc != nullptr && isMidiMapXmlReadable (*mainDoc, kind.rootTag, kind.entryTag, kind.alternativeTag))
    {
        document = std::move (mainDoc);
    }
    else
    {
        juce::String mainCopy;

        // The copy has to be taken before recoverMidiMapXml, which may overwrite the unreadable
        // main file with the last-good bytes.
        if (kind.file.existsAsFile())
            mainCopy = guardarCopiaDeArquivoIlegivel (kind.file, kind.mainLabel);

        if ((document = recoverMidiMapXml (kind)) != nullptr)
        {
            this->*kind.emptyFlag = false;
            host.log (kind.recoveredLog);
        }
        else
        {
            juce::String lastGoodCopy;

            if (kind.lastGood.existsAsFile())
                lastGoodCopy = guardarCopiaDeArquivoIlegivel (kind.lastGood, kind.lastGoodLabel);

            // With neither file on disk there was nothing to lose, so an empty map is normal and
            // the flag becomes false. With either one present, the flag records that the map is
            // empty because reading failed.
            this->*kind.emptyFlag = kind.file.existsAsFile() || kind.lastGood.existsAsFile();

            // The user's mappings were in a file that cannot be used: the map starts empty, and the user is told
            // where its bytes are kept.
            if (this->*kind.emptyFlag)
            {
                const bool mainExists = kind.file.existsAsFile();
                const auto keptAs = mainCopy.isNotEmpty() ? mainCopy : lastGoodCopy;
                damagedMaps.push_back ({ kind.isCC, (mainExists ? kind.file : kind.lastGood).getFileName(), keptAs });
                host.log (kind.startedEmptyLog + (keptAs.isNotEmpty() ? "; copia em " + keptAs : juce::String ("; nada a copiar")));
            }
        }
    }

    if (document == nullptr || ! tagIs (*document, kind.rootTag))
    {
        document.reset();

        if (kind.file.existsAsFile())
            guardarCopiaDeArquivoIlegivel (kind.file, kind.mainLabel);

        auto* settings = host.userSettings();
        const auto legacyText = settings != nullptr ? settings->getValue (kind.legacyKey) : juce::String();

        if (legacyText.isEmpty())
        {
            if (kind.isCC)
            {
                this->*kind.futureFlag = false;
                st.reconstruirMascaraDeCCsDeAcao();
                side.actions().atualizarBotoesDeCCDoPad();
                host.log ("MIDI MAP: 0 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)");
            }

            return;
        }

        // The legacy value passes the same bounded reader as the files.
        const auto legacyUtf8 = legacyText.toUTF8();
        // sizeInBytes counts the terminating null, so one is subtracted: the text abc gives 4, and
        // 3 bytes are parsed. legacyText must stay alive here, because toUTF8 points into it.
        auto legacy = parseBoundedXmlData (legacyUtf8.getAddress(), legacyUtf8.sizeInBytes() - 1, mapXmlLimits);

        if (legacy != nullptr && isMidiMapXmlReadable (*legacy, kind.rootTag, kind.entryTag, kind.alternativeTag))
        {
            this->*kind.emptyFlag = false;
            // These mappings came from the settings and are not in the map files yet; the save
            // that puts them there is left to runStartup.
            migration = true;
            document = std::move (legacy);
            forgetDamage();   // the older mappings of the settings file are loaded instead
        }
        else
        {
            if (legacy != nullptr && hasFutureMidiMapSchema (*legacy, kind.rootTag))
                this->*kind.futureFlag = true;
            else
                this->*kind.emptyFlag = true;

            host.log (kind.legacyInvalidLog);
            return;
        }
    }

    // A missing schema attribute counts as 1 and is loaded; 2 or more sets the future flag and
    // returns before the maps are touched.
    if (document->getIntAttribute ("schema", 1) >= 2)
    {
        this->*kind.futureFlag = true;
        host.log (kind.newerVersionLogPrefix + document->getStringAttribute ("schema") + "); leitura e gravacao suspensas");
        return;
    }

    this->*kind.futureFlag = false;

    int restored = 0, discarded = 0;
    const auto now = juce::Time::getMillisecondCounter();

    // Checks a stored action and its argument, and writes out only on success. Actions without an
    // argument have it forced to -1, so an actionPanic stored with 7 loads as -1, while
    // actionScene accepts 0 to 9 and refuses 10. Unknown kinds are refused.
    auto actionFromFile = [] (int kindValue, int arg, NoteAction& out)
    {
        switch (kindValue)
        {
            case actionPadTone:         if (arg < 0 || arg > 11) return false; break;
            case actionScene:           if (arg < 0 || arg > 9) return false; break;
            case actionPadSynthProgram: if (arg < 0 || arg > 15) return false; break;
            case actionNordPanel:       if (! isValidNordPanelActionArg (arg)) return false; break;
            case actionMixer:           if (! isValidMixerButtonArg (arg)) return false; break;
            case actionPadStop: case actionPanic: case actionNextScene: case actionPreviousScene:
            case actionTapTempo: case actionGlobalSustain: case actionPadSynthOff:
                arg = -1;
                break;
            default:
                return false;
        }

        out = { kindValue, arg };
        return true;
    };

    {
        // Held from clearing to rekeying, so code taking the same lock sees the old map or the
        // complete new one, never a half-filled one.
        const juce::ScopedLock mapLock (st.midiMapLock);

        if (kind.isCC)
        {
            st.controllerMap.clear();
            st.controllerActionMap.clear();

            for (auto* e = document->getFirstChildElement(); e != nullptr; e = e->getNextElement())
            {
                PersistedCCMapping mapping;

                if (readPersistedCCMapping (*e, mapping))
                {
                    const auto& k = mapping.key;
                    const bool acceptable = k.isValid() && (k.isNote || isMappableController (k.number))
                                            && isSafeStoredTarget (mapping.target.slot, mapping.target.id, mapping.target.name);

                    // emplace does not overwrite, so the first entry for a key wins and a later
                    // duplicate is counted as discarded: three acceptable entries, two of them
                    // with one key, give restored 2 and discarded 1.
                    if (acceptable && st.controllerMap.emplace (k, mapping.target).second)
                        ++restored;
                    else
                        ++discarded;

                    continue;
                }

                if (! tagIs (*e, MapTags::ccActionEntry))
                    continue;

                ControllerKey key;
                key.source = normalizeMidiSourceId (e->getStringAttribute ("source"));
                key.channel = e->getIntAttribute ("channel", 0);
                key.number = e->getIntAttribute ("cc", -1);
                key.sourceName = e->getStringAttribute ("sourceName");

                // Absent attributes become channel 0 and number -1, which fail this test. Numbers
                // from 120 up are excluded because MIDI reserves 120 to 127 for channel mode
                // messages. Entries dropped here are not counted as discarded.
                if (key.source.isEmpty() || key.channel < 1 || key.channel > 16 || key.number < 0 || key.number >= 120
                    || ! isMappableAction (key.number))
                    continue;

                AcaoDeCC entry;

                if (! actionFromFile (e->getIntAttribute ("action", 0), e->getIntAttribute ("arg", -1), entry.action))
                    continue;

                // Only the value 1 selects modoSeguirNivel; a missing or unknown value falls back
                // to modoAlternar.
                entry.mode = e->getIntAttribute ("modo", 0) == 1 ? modoSeguirNivel : modoAlternar;
                entry.state = EstadoDeBotaoCC::afterRestore (now);

                if (st.controllerActionMap.emplace (key, entry).second)
                    ++restored;
                else
                    ++discarded;
            }

            // Rekeying needs the complete map, since it counts competing entries, and so runs
            // after the loop. It changes memory only; the file keeps the old ids until a save.
            rekeyMidiMapByUniqueSourceName (st.controllerMap, st.midiSourceDescriptors);
            rekeyMidiMapByUniqueSourceName (st.controllerActionMap, st.midiSourceDescriptors);
        }
        else
        {
            st.noteActionMap.clear();

            for (auto* e = document->getFirstChildElement(); e != nullptr; e = e->getNextElement())
            {
                PersistedNoteMapping mapping;
                NoteAction action;

                if (readPersistedNoteMapping (*e, mapping) && mapping.key.isValid()
                    && actionFromFile (mapping.kind, mapping.arg, action))
                    st.noteActionMap.emplace (mapping.key, action);
            }

            rekeyMidiMapByUniqueSourceName (st.noteActionMap, st.midiSourceDescriptors);
        }

        st.bumpGeneration();
    }

    if (kind.isCC)
    {
        st.reconstruirMascaraDeCCsDeAcao();
        side.actions().atualizarBotoesDeCCDoPad();
        host.log ("MIDI MAP: " + juce::String (restored) + " mapeamento(s) restaurado(s), " + juce::String (discarded)
                  + " legado(s) ambiguo(s) descartado(s)");
    }
    else
    {
        st.reconstruirMascaraDeNotas();
        host.atualizarEtiquetasDoPad();
    }

    if (migration)
    {
        // Only noted here: at start-up the CC map is restored first, and a save at this point
        // would run before the notes are loaded.
        this->*kind.migrationFlag = true;
        host.log (kind.migrationLog);
    }
    else if (kind.isCC && discarded > 0 && pairKnown)
    {
        // Writes the map without the discarded entries. It waits for pairKnown, which runStartup
        // sets only after both restores, when the revision has been recorded.
        saveMidiMap (false, false);
    }
}

MidiMapStore::Alerta MidiMapStore::alertaDeMapasDanificados() const
{
    if (damagedMaps.empty())
        return {};

    juce::String texto;

    // One paragraph for each damaged map, with the name of its kept copy when there is one.
    for (const auto& d : damagedMaps)
    {
        const auto which = utf8 (d.isCC ? "knobs e faders" : "teclas");
        texto << utf8 ("O arquivo de mapeamentos de ") << which << " \"" << d.file
              << utf8 ("\" está danificado e não havia uma cópia boa para recuperá-lo. ")
              << (d.keptAs.isNotEmpty() ? utf8 ("Ele foi guardado como \"") + d.keptAs + utf8 ("\", na mesma pasta, e nada foi apagado.")
                                        : utf8 ("Ele estava vazio; não havia nada para guardar."))
              << "\n\n";
    }

    texto << utf8 ("Esses mapeamentos começaram vazios: refaça-os ou importe um backup. O arquivo danificado só será "
                   "substituído quando você mapear algo de novo, usar Limpar ou Importar.");
    return { utf8 ("Mapeamentos MIDI não puderam ser lidos"), texto };
}

//==============================================================================
bool MidiMapStore::setAsideUndecodableJournal()
{
    const auto journal = midiMapPairJournalFile (arquivoDoMapaDeCCs());
    MidiMapPairRollback::DecodedJournal decoded;

    // A journal that decodes is left alone, because it may still hold bytes to roll back; the same
    // goes for a path that is not a regular file. On false the caller keeps the pair blocked.
    if (pathKindOf (journal) != PathKind::regularFile || MidiMapPairRollback::readJournal (journal, decoded))
        return false;

    const auto aside = uniqueCorruptCopyTarget (journal);

    // The old path is checked again after the move, since a journal still found there would stop
    // the next recovery attempt as before.
    if (! journal.moveFileTo (aside) || journal.exists())
    {
        side.host().log ("MIDI MAP: journal do par ilegivel e nao pode ser guardado a parte");
        return false;
    }

    syncMidiMapParentDirectory (aside);
    journalSetAsideAs = aside.getFileName();
    side.host().log ("MIDI MAP: journal do par ilegivel guardado em " + journalSetAsideAs
                     + "; mapas restaurados dos proprios arquivos");
    return true;
}

// Runs in a fixed order under one lock: settle the journal, look for newer schemas, restore CCs,
// restore notes, record the revision. A step that blocks the pair stops the later ones. The
// conflict test and the migration saves come after the lock is released.
void MidiMapStore::runStartup()
{
    auto& host = side.host();
    auto& st = side.state();

    midiMapPairLock = std::make_unique<MidiMapPairFileLock> (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas());

    // The recovery and both restores enter the same lock again inside this one, so it must allow
    // nested entry.
    if (! midiMapPairLock->enter (5000))
    {
        pairBlocked = true;
        host.log ("MIDI MAP: nao foi possivel obter snapshot exclusivo de inicializacao");
    }
    else
    {
        if (exigirQuartetoMidiInspecionavel ("startup antes do journal"))
        {
            // If this fails on an undecodable journal, a second attempt follows once that journal
            // has been moved away; recovery then finds no journal and has nothing to undo.
            pairBlocked = ! MidiMapPairRollback::recoverPendingTransaction (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas(),
                                                                             midiMapPairLock.get());

            // A journal that cannot even be decoded holds nothing to roll back: it is set aside, and the maps are
            // read from their own files (each one written whole, and checked on reading).
            if (pairBlocked && setAsideUndecodableJournal())
                pairBlocked = ! MidiMapPairRollback::recoverPendingTransaction (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas(),
                                                                                 midiMapPairLock.get());
        }

        // The files are inspected again because a rollback may just have rewritten them.
        // pairBlocked is read a second time after that call, so a block raised by it also counts.
        if (! pairBlocked && exigirQuartetoMidiInspecionavel ("startup depois do journal") && ! pairBlocked
            && midiMapPairHasFutureSchema (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas()))
        {
            ccFutureProtected = noteFutureProtected = pairBlocked = true;
            host.log ("MIDI MAP: schema futuro detectado no par; ambos restores bloqueados");
        }

        if (! pairBlocked)
        {
            restoreMidiMap();

            if (! pairBlocked)
            {
                // Set when the restore ended without blocking the pair, which does not mean that
                // it found mappings.
                ccLoaded = true;
                restoreNoteMap();

                if (! pairBlocked)
                {
                    noteLoaded = true;

                    // Recorded last, because recoverMidiMapXml may have rewritten a main file and
                    // an earlier record would describe the old contents.
                    if (midiMapPairRevision.refresh (midiMapPairTargets (arquivoDoMapaDeCCs(), arquivoDoMapaDeNotas())))
                        pairKnown = true;
                    else
                        pairBlocked = true;
                }
            }
        }

        // enter and exit are paired by hand, so no path in this branch may return early.
        midiMapPairLock->exit();
    }

    if (pairBlocked)
    {
        pairSaveFailed = true;
        host.log ("MIDI MAP: snapshot/journal do par invalido; gravacao suspensa para proteger os mapas");
    }

    {
        // Conflicts can lie between notes and CCs, so they are looked for only after both restores
        // have had their turn. The maps stay loaded even when one is found.
        const juce::ScopedLock mapLock (st.midiMapLock);

        if (midiMapsHaveConflicts (st.controllerMap, st.noteActionMap, st.controllerActionMap))
        {
            commonMapsSuspended = true;
            host.log ("MIDI MAP: conflito nota/comando detectado; mapas comuns suspensos, mas Limpar/Importar "
                      "continuam disponiveis para reparar");
        }
    }

    auto* settings = host.userSettings();

    // The old settings value goes only after the save succeeded. If it fails, both the value and
    // the flag remain, and the next start can migrate again.
    if (ccMigrationPending && saveMidiMap (false, false))
    {
        if (settings != nullptr)
            settings->removeValue ("midiMap");

        ccMigrationPending = false;
    }

    // Handled apart from the CCs, so a failure there does not keep the notes from migrating.
    if (noteMigrationPending && saveNoteMap (false, false))
    {
        if (settings != nullptr)
            settings->removeValue ("midiNoteMap");

        noteMigrationPending = false;
    }
}

} // namespace BelvarionMidiMapping
