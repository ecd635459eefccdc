// A second process saving the map pair: killed at each step of its pair transaction, writing while this process
// runs, and holding the pair while this process wants to save.

#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/ChildRunner.h"

#include <csignal>

namespace belvarion::test::midi
{

namespace
{
    // A byte-for-byte snapshot of the four files of the pair, in the order midiMapPairTargets
    // gives them.
    struct PairState
    {
        std::array<bool, 4> exists {};
        std::array<juce::MemoryBlock, 4> bytes;

        static PairState of (const juce::File& folder)
        {
            PairState s;
            const auto targets = midiMapPairTargets (folder.getChildFile ("midi-cc-map.xml"),
                                                     folder.getChildFile ("midi-note-map.xml"));

            // Existence is kept apart from the bytes, so a missing file and an empty one do not
            // compare as equal.
            for (size_t i = 0; i < 4; ++i)
                if ((s.exists[i] = targets[i].existsAsFile()))
                    targets[i].loadFileAsData (s.bytes[i]);

            return s;
        }

        bool operator== (const PairState& o) const { return exists == o.exists && bytes == o.bytes; }
    };

    // The state named in the pair's journal, or "ilegivel" when the journal cannot be read.
    juce::String journalStateIn (const juce::File& folder)
    {
        MidiMapPairRollback::DecodedJournal j;
        return MidiMapPairRollback::readJournal (folder.getChildFile ("midi-cc-map.xml.pair-transaction"), j)
                   ? j.state : juce::String ("ilegivel");
    }

    /** Runs the helper's save on `settings` and kills it when it reaches `phase`. */
    void killSaveAt (const juce::File& settings, const juce::String& phase, int cc)
    {
        ChildRunner child;
        ASSERT_TRUE (child.start ({ BELVARION_MIDI_PAIR_HELPER, "save", settings.getFullPathName(), phase, "1",
                                    juce::String (cc) }));
        juce::StringArray seen;
        // The helper prints this line and then pauses inside the save, so the kill lands on that
        // very step and not somewhere near it.
        ASSERT_TRUE (child.waitForLineContaining ("PHASE " + phase, waitBoundMs, &seen)) << seen.joinIntoString ("\n");
        // SIGKILL cannot be caught, so the child runs no destructor and no cleanup, as in a real
        // crash.
        child.sendSignal (SIGKILL);
        ASSERT_TRUE (child.waitForExit (waitBoundMs));
        EXPECT_EQ (child.terminatingSignal(), SIGKILL);
    }

    bool helperSave (const juce::File& settings, int cc)
    {
        ChildRunner child;

        if (! child.start ({ BELVARION_MIDI_PAIR_HELPER, "save", settings.getFullPathName(), "none", "1", juce::String (cc) }))
            return false;

        const bool done = child.waitForLineContaining ("DONE 1", waitBoundMs);
        child.waitForExit (waitBoundMs);
        // Needs both the printed result and a normal exit with code 0; a helper that dies after
        // printing does not count.
        return done && child.exitedNormally() && child.exitCode() == 0;
    }

    bool hasControllerMapping (MidiSide& side, int channel, int cc)
    {
        auto& st = side.state();
        const juce::ScopedLock l (st.midiMapLock);
        // The empty device name does no harm, because keys compare without it.
        return st.controllerMap.count ({ "midi:helper", channel, cc, false, "" }) > 0;
    }
}

struct PairCrashTest : public MidiSideFixture
{
    /** A pair saved once with one mapping (channel 1, CC 20), so that all four files exist. */
    void writeInitialPair()
    {
        ASSERT_TRUE (helperSave (settingsFile, 20));
        initial = PairState::of (folder);
        ASSERT_TRUE (initial.exists[0] && initial.exists[1] && initial.exists[2] && initial.exists[3]);
    }

    PairState initial;
};

TEST_F (PairCrashTest, AKilledSaveIsRolledBackByteForByteAtTheNextStart)
{
    // SetUp has not restored anything yet, so the helper can write the pair before this process
    // reads it.
    writeInitialPair();

    // In the order a save reaches them: the journal first, then the controller files, then the
    // note files.
    const juce::StringArray phasesBeforeCommit { "journal-pending",
                                                 "cc-last-good-anterior", "cc-gravado", "cc-last-good",
                                                 "notas-last-good-anterior", "notas-gravado", "notas-last-good" };

    for (const auto& phase : phasesBeforeCommit)
    {
        SCOPED_TRACE (phase);
        killSaveAt (settingsFile, phase, 21);

        // At the first two steps the four files may still equal the initial ones, so no difference
        // is asked for there.
        if (phase != "journal-pending" && phase != "cc-last-good-anterior")
        {
            EXPECT_FALSE (PairState::of (folder) == initial);   // the dead save did change files
        }

        // This mark tells the next start that the transaction must be undone.
        EXPECT_EQ (journalStateIn (folder), "pending");

        restartSide();
        EXPECT_TRUE (PairState::of (folder) == initial);
        // A finished rollback closes the journal as well, so the next phase in the loop begins
        // from the initial pair again.
        EXPECT_EQ (journalStateIn (folder), "committed");
        EXPECT_TRUE (side->store().pairKnown);
        EXPECT_FALSE (side->store().pairBlocked);
        EXPECT_TRUE (hasControllerMapping (*side, 1, 20));
        EXPECT_FALSE (hasControllerMapping (*side, 1, 21));
    }
}

TEST_F (PairCrashTest, ASaveKilledAfterItsCommitKeepsTheNewPair)
{
    writeInitialPair();
    // From this step on the new pair stands, and the next start keeps it instead of undoing it.
    // The helper had restored CC 20 before it added CC 21, so both are expected below.
    killSaveAt (settingsFile, "journal-committed", 21);
    EXPECT_EQ (journalStateIn (folder), "committed");

    restartSide();
    EXPECT_TRUE (side->store().pairKnown);
    EXPECT_TRUE (hasControllerMapping (*side, 1, 20));
    EXPECT_TRUE (hasControllerMapping (*side, 1, 21));
}

TEST_F (PairCrashTest, ARecoveryKilledHalfWayIsFinishedByTheNextOne)
{
    writeInitialPair();
    killSaveAt (settingsFile, "notas-gravado", 21);

    // The next start dies while it puts the targets back; the one after finishes the job.
    killSaveAt (settingsFile, "rollback-alvo", 22);
    // The journal may close just after all files are back. Still pending, it makes the next start
    // take up the rollback again.
    EXPECT_EQ (journalStateIn (folder), "pending");

    restartSide();
    EXPECT_TRUE (PairState::of (folder) == initial);
    EXPECT_EQ (journalStateIn (folder), "committed");
}

TEST_F (PairCrashTest, AnotherProcessesSaveIsNeverOverwritten)
{
    writeInitialPair();
    restartSide();
    ASSERT_TRUE (side->store().pairKnown);

    // The pair changes on disk after this side has read it, and that save was completed, so there
    // is nothing to roll back.
    ASSERT_TRUE (helperSave (settingsFile, 30));
    const auto theirs = PairState::of (folder);

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 40)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
    }

    // The files are no longer the ones this side knows, so the save is refused and the pair is
    // blocked. The flush at shutdown must not get around that.
    EXPECT_FALSE (side->store().saveMidiMapPair());
    EXPECT_TRUE (side->store().pairBlocked);
    EXPECT_FALSE (side->flushAtShutdown());
    EXPECT_TRUE (PairState::of (folder) == theirs);
}

TEST_F (PairCrashTest, APendingTransactionOfADeadProcessIsRolledBackBeforeThisSave)
{
    writeInitialPair();
    restartSide();
    ASSERT_TRUE (side->store().pairKnown);

    // This leaves a changed controller file too, but with a pending journal. The next save first
    // undoes the dead one, which brings back the files this side knows, and can then write CC 40.
    killSaveAt (settingsFile, "cc-gravado", 31);

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 40)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
    }

    EXPECT_TRUE (side->store().saveMidiMapPair());
    EXPECT_FALSE (side->store().pairBlocked);
    const auto cc = folder.getChildFile ("midi-cc-map.xml").loadFileAsString();
    EXPECT_TRUE (cc.contains ("cc=\"40\""));
    EXPECT_FALSE (cc.contains ("cc=\"31\""));
}

TEST_F (PairCrashTest, AnotherProcessHoldingThePairDelaysTheSaveWithoutBlockingIt)
{
    // What a busy pair leads to, not how long the save waits for it (two seconds in the product).
    struct ShortWait
    {
        // Shortens the wait to 150 ms; the destructor resets the variable even when an ASSERT
        // leaves the test early.
        ShortWait() { setEnv ("BELVARION_QA_MIDI_PAIR_WAIT_MS", "150"); }
        ~ShortWait() { setEnv ("BELVARION_QA_MIDI_PAIR_WAIT_MS", {}); }
    } shortWait;
    start();
    ChildRunner holder;
    ASSERT_TRUE (holder.start ({ BELVARION_MIDI_PAIR_HELPER, "hold", settingsFile.getFullPathName() }));
    // The helper prints this after it has the lock; saving earlier would be a race.
    ASSERT_TRUE (holder.waitForLineContaining ("LOCKED", waitBoundMs));

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 40)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
        st.ccMapDirtyEpoch.fetch_add (1);
    }

    EXPECT_FALSE (side->store().saveMidiMapPair());
    // A busy pair is a passing state, unlike foreign content: the save fails and a retry is
    // scheduled, but the pair is not blocked. No file appears, since the folder held no pair
    // before.
    EXPECT_FALSE (side->store().pairBlocked);
    EXPECT_TRUE (side->store().pairSaveFailed);
    EXPECT_TRUE (side->store().contentionRetryScheduled());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: par ocupado por outra gravacao; nova tentativa agendada"));
    EXPECT_FALSE (folder.getChildFile ("midi-cc-map.xml").exists());

    // The system releases a dead process's file lock, which clears the way for the retry.
    holder.sendSignal (SIGKILL);
    ASSERT_TRUE (holder.waitForExit (waitBoundMs));

    // The test does not save again itself; running the message loop lets the scheduled retry do
    // it.
    EXPECT_TRUE (pumpUntil ([this] { return ! side->store().pairSaveFailed; }, waitBoundMs));
    EXPECT_FALSE (side->store().pairBlocked);
    EXPECT_TRUE (folder.getChildFile ("midi-cc-map.xml").loadFileAsString().contains ("cc=\"40\""));
}

} // namespace belvarion::test::midi
