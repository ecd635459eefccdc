#pragma once

// One pair transaction over the four map files. Before anything is written the exact bytes of all four targets are
// captured into a journal beside the CC map, marked "pending"; the caller writes the new files; the transaction is
// closed by marking the journal "committed". A process that dies in between leaves a "pending" journal that the
// next start (or the next capture) rolls back byte for byte. A target that another writer changed since the
// capture is never overwritten: the transaction is abandoned and an abandon marker records that decision.
//
// Thread contract: message thread only. The object lives on the caller's stack for one transaction and holds the
// pair lock from a successful capture until it is closed (or destroyed).

#include "midi/BoundedXml.h"
#include "midi/MidiMapDurableFiles.h"
#include "midi/MidiMapPairLock.h"

#include <array>

namespace BelvarionMidiMapping
{

constexpr int64_t journalMaxBytes = 50331648;
constexpr int64_t journalTotalContentBytes = 33554432;

constexpr BoundedXmlLimits journalXmlLimits { journalMaxBytes, 8, 16, 64, 4096, journalMaxBytes };
constexpr BoundedXmlLimits abandonMarkerXmlLimits { 65536, 4, 4, 16, 4096, 4096 };

/** The journal beside the CC map: its file name followed by ".pair-transaction". */
juce::File midiMapPairJournalFile (const juce::File& ccFile);

juce::File midiMapPairAbandonMarkerFile (const juce::File& journalFile, const juce::String& transactionId);
bool writeMidiMapPairAbandonMarker (const juce::File& journalFile, const juce::String& transactionId);
bool midiMapPairHasValidAbandonMarker (const juce::File& journalFile, const juce::String& transactionId);

/** Whether a single-file writer may write now: inside the transaction `activeTransactionId` only when the journal
    is that transaction's "pending" one; outside any transaction only when the journal is settled. */
bool midiMapPairJournalAllowsWrite (const juce::File& ccFile, const juce::String& activeTransactionId);

/** Diagnostics hook: called with a short phase name at each durable step of a pair save ("journal-pending",
    "cc-gravado", "notas-gravado", "journal-committed"...). Crash tests use it to stop a child process at a
    chosen step. Message thread; null by default. */
using MidiMapWritePhaseProbe = void (*) (const char* phase);
void setMidiMapWritePhaseProbe (MidiMapWritePhaseProbe probe) noexcept;
void reportMidiMapWritePhase (const char* phase);

class MidiMapPairRollback
{
public:
    struct State
    {
        bool existed = false;
        int64_t byteSize = 0;
        juce::String sha256;
        juce::MemoryBlock contents;

        bool operator== (const State& o) const
        {
            return existed == o.existed && byteSize == o.byteSize && sha256 == o.sha256 && contents == o.contents;
        }

        static State absent();
    };

    MidiMapPairRollback (const juce::File& ccFile, const juce::File& noteFile, MidiMapPairFileLock* lock,
                         MidiMapPairRevision* revision);
    ~MidiMapPairRollback();

    bool capture (const juce::String& purpose);

    bool targetMatchesCapturedState (int targetIndex, int stateIndex) const;
    bool targetsUnchangedSinceCapture() const;

    bool commit();
    bool restore();
    bool closeWithoutMutation();

    bool hasExternalTargetChanges() const;
    void releaseTransactionLock();

    bool isActive() const noexcept { return active; }
    bool wasAbandoned() const noexcept { return abandoned; }
    bool hadRevisionMismatch() const noexcept { return revisionMismatch; }
    bool hadFutureSchema() const noexcept { return futureSchema; }
    bool hadTargetsNotInspectable() const noexcept { return targetsNotInspectable; }
    bool holdsLock() const noexcept { return holdsTransactionLock; }

    /** A capture refused only because the lock was busy (another transaction of this process, or another process
        holding the pair): no reason flag is set and the caller may simply try again later. */
    bool failedOnlyForContention() const noexcept { return captureAttempted && captureLockRefused; }

    const juce::String& getTransactionId() const noexcept { return transactionId; }
    const MidiMapPairTargets& getTargets() const noexcept { return targets; }
    const juce::File& getJournalFile() const noexcept { return journalFile; }

    /** Start-up: enters the pair lock (5000 ms) and rolls back a pending journal when the targets are
        inspectable. */
    static bool recoverPendingTransaction (const juce::File& ccFile, const juce::File& noteFile,
                                           MidiMapPairFileLock* lock);

    static bool journalAllowsWrite (const juce::File& journalFile, const juce::String& activeTransactionId);

    /** A decoded journal: its version, state, id and four captured targets. */
    struct DecodedJournal
    {
        int version = 0;
        juce::String state;
        juce::String transactionId;
        std::array<State, 4> states;
    };

    /** Reads, parses and decodes a journal file under the journal limits. */
    static bool readJournal (const juce::File& journalFile, DecodedJournal& out);
    static bool decodeStatesFromJournal (const juce::XmlElement& root, DecodedJournal& out);
    static bool decodeBoundedBase64 (const juce::String& text, int64_t expectedSize, juce::MemoryBlock& out);
    static bool parseNonNegativeInt64Attribute (const juce::XmlElement& element, const juce::String& name,
                                                int64_t& out);

    /** The journal document of these states, single-line. */
    static juce::String journalText (const juce::String& state, const juce::String& transactionId,
                                     const std::array<State, 4>& states);

private:
    bool captureState (int index);
    bool capturedPairHasFutureSchema() const;
    bool writeJournal (const juce::String& state);
    bool journalHasState (const juce::String& state) const;
    bool recoverPendingJournal();
    bool restoreAllStatesOrLeaveJournal();
    bool restoreState (int index);
    bool currentTargetBelongsToExternalWriter (int index) const;
    void invalidateRevision();
    bool closeCommitted();

    MidiMapPairFileLock* lock;
    MidiMapPairRevision* revision;
    MidiMapPairTargets targets;
    std::array<State, 4> states;
    juce::File journalFile;
    juce::String transactionId;
    juce::String lockedTransactionId;
    int journalVersion = 3;
    bool active = false;
    bool holdsTransactionLock = false;
    bool revisionMismatch = false;
    bool abandoned = false;
    bool futureSchema = false;
    bool targetsNotInspectable = false;
    bool captureAttempted = false;
    bool captureLockRefused = false;

    JUCE_DECLARE_NON_COPYABLE (MidiMapPairRollback)
};

} // namespace BelvarionMidiMapping
