#pragma once

// The two map files on disk: restored at start-up (and after an import), written after every change as one pair
// transaction, flushed at shutdown. It decides which copy is trusted when a file is damaged, missing, foreign or
// written by a newer version, what is copied aside, what is repaired, what must never be overwritten, and when an
// empty map may replace a file that cannot be read.
//
// Thread contract: message thread only. File work holds the pair lock (5000 ms for restores and start-up, 2000 ms
// for saves); the map lock is taken inside it, only around the in-memory maps.

#include "midi/MidiMapFiles.h"
#include "midi/MidiMapPairRollback.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace BelvarionMidiMapping
{

class MidiSide;

class MidiMapStore : private juce::Timer
{
public:
    MidiMapStore (MidiSide& side, const juce::File& settingsFile);
    ~MidiMapStore() override;

    juce::File arquivoDoMapaDeCCs() const;
    juce::File arquivoDoMapaDeNotas() const;

    /** The MIDI-map half of the main component's start-up: pair lock, pending transaction, newer schemas, both
        restores, the pair revision, conflicts and legacy migrations. */
    void runStartup();

    void restoreMidiMap();
    void restoreNoteMap();

    bool saveMidiMap (bool explicitClear, bool allowConflicts);
    bool saveNoteMap (bool explicitClear, bool allowConflicts);

    /** Both maps as one transaction inside a routing bracket. */
    bool saveMidiMapPair();

    /** The final save of both maps as the transaction "shutdown-flush"; true when it completed, or when the files
        already held what it would write (then nothing is written). */
    bool flushAtShutdown();

    /** Whether the final save has something to write: the pair was read at start-up and a map file does not hold
        what its map would be written as (its own transaction's id aside). */
    bool pairNeedsFlush();

    bool exigirQuartetoMidiInspecionavel (const juce::String& context);
    void bloquearQuartetoMidiDesconhecido (const juce::String& context);
    void finishMidiMapDirtyEpochsAfterPairCommit (uint64_t ccEpoch, bool ccSaved, uint64_t noteEpoch, bool noteSaved);

    /** Copies a damaged file aside under a ".corrupt-" name and logs it; the file itself stays. A content that
        already has such a copy gets no second one. Returns the name of the copy that holds its bytes (new or
        earlier), empty when none does (an empty file, or a failed copy). */
    juce::String guardarCopiaDeArquivoIlegivel (const juce::File& file, const juce::String& label);

    /** From the asynchronous update: a save that another change overtook runs again. */
    void runRequestedSave();

    MidiMapPairFileLock* pairLock() noexcept { return midiMapPairLock.get(); }
    MidiMapPairRevision& pairRevision() noexcept { return midiMapPairRevision; }

    // Flags (message thread).
    bool pairKnown = false;
    bool ccLoaded = false;
    bool noteLoaded = false;
    bool pairBlocked = false;
    bool pairSaveFailed = false;
    bool ccFutureProtected = false;
    bool noteFutureProtected = false;
    bool ccEmptyAutosaveBlocked = false;
    bool noteEmptyAutosaveBlocked = false;
    bool ccMigrationPending = false;
    bool noteMigrationPending = false;
    bool commonMapsSuspended = false;

    /** A map file that cannot be read at all (a folder, too large, unreadable) suspended the pair: its name and
        why, for the user's notice. Empty while every file can be read. */
    juce::String unreadableFile, unreadableReason;
    /** The name under which start-up set aside a pair journal it could not decode; empty when none was. */
    juce::String journalSetAsideAs;

    /** A map file the last restore of its map found damaged with no usable last-good copy, so that map started
        empty: the file's name and the name of the copy that keeps its bytes (empty when there was nothing to
        copy). */
    struct DamagedMap
    {
        bool isCC = true;
        juce::String file, keptAs;
    };
    std::vector<DamagedMap> damagedMaps;

    struct Alerta
    {
        juce::String titulo, texto;
    };
    /** The start-up notice about `damagedMaps` (Portuguese); an empty title when there is nothing to say. */
    Alerta alertaDeMapasDanificados() const;

    // Any thread.
    std::atomic<uint64_t> ccMapSavedEpoch { 0 };
    std::atomic<uint64_t> noteMapSavedEpoch { 0 };
    std::atomic<uint32_t> ccMapSaveRetries { 0 };
    std::atomic<uint32_t> noteMapSaveRetries { 0 };

    /** Message thread. A save refused because another writer held the pair will be tried again. */
    bool contentionRetryScheduled() const { return isTimerRunning(); }
    int contentionRetryDelayMs() const noexcept { return retryDelayMs; }

private:
    struct MapKind;

    void restoreMap (const MapKind& kind);
    bool saveMap (const MapKind& kind, bool explicitClear, bool allowConflicts);
    /** The single-line document a save of the map writes under `transactionId`, with its number of entries; none
        when an empty map may not replace its file. */
    std::optional<juce::String> mapDocument (const MapKind& kind, const juce::String& transactionId, bool explicitClear,
                                             int* entries = nullptr);
    bool mapOnDiskIsCurrent (const MapKind& kind);
    std::unique_ptr<juce::XmlElement> recoverMidiMapXml (const MapKind& kind);
    bool promoteValidMidiMapToLastGood (const MapKind& kind);
    void noteContention();
    bool setAsideUndecodableJournal();
    void timerCallback() override;
    bool mapsAreDirty() const;

    MidiSide& side;
    juce::File settingsFile;
    std::unique_ptr<MidiMapPairFileLock> midiMapPairLock;
    MidiMapPairRevision midiMapPairRevision;
    bool saveAgainRequested = false;
    int retryDelayMs = 0;

    JUCE_DECLARE_NON_COPYABLE (MidiMapStore)
};

} // namespace BelvarionMidiMapping
