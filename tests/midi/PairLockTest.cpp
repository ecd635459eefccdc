// The pair lock (threads and processes), file revisions and durable file operations.

#include "midi/MidiMapDurableFiles.h"
#include "midi/MidiMapPairLock.h"
#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/ChildRunner.h"

#include <csignal>
#include <future>

namespace belvarion::test::midi
{

namespace
{
    // The lock is re-entrant on the thread that holds it, so a probe from the test's own thread
    // would succeed. launch::async forces a separate thread, and get() waits for it, so the
    // captured reference to the lock cannot outlive the call.
    bool enterFromAnotherThread (MidiMapPairFileLock& lock, int timeoutMs)
    {
        return std::async (std::launch::async, [&lock, timeoutMs]
        {
            const bool entered = lock.enter (timeoutMs);

            // A successful probe gives its hold back on the same thread that took it, so the
            // caller's next check starts from an unchanged state.
            if (entered)
                lock.exit();

            return entered;
        }).get();
    }

    // The members initialise in declaration order, so folder has to stay first: the three paths
    // below are built from it.
    struct Pair
    {
        juce::File folder = freshFolder ("pair");
        juce::File settings = folder.getChildFile ("Belvarion.settings");
        juce::File cc = folder.getChildFile ("midi-cc-map.xml");
        juce::File notes = folder.getChildFile ("midi-note-map.xml");
    };
}

TEST (PairLock, NamesAndTheSharedInProcessLock)
{
    Pair p;
    EXPECT_TRUE (midiMapPairLockName (p.cc, p.notes).startsWith ("Belvarion-MidiMapPair-"));
    // The name depends on the order of the two paths. Callers that swap them get different names
    // and would not exclude each other.
    EXPECT_NE (midiMapPairLockName (p.cc, p.notes), midiMapPairLockName (p.notes, p.cc));

    MidiMapPairFileLock a (p.cc, p.notes), b (p.cc, p.notes);
    EXPECT_EQ (a.getName(), b.getName());
    EXPECT_EQ (sharedMidiMapIntraProcessLock (a.getName()).get(), sharedMidiMapIntraProcessLock (b.getName()).get());

    // Two enters need two exits: the holds go 1, 2, 1, 0, and the other thread gets in just at the
    // last step.
    ASSERT_TRUE (a.enter (0));
    EXPECT_TRUE (a.enter (0));                       // re-entrant on this thread
    EXPECT_FALSE (enterFromAnotherThread (b, 0));    // the other object shares the in-process lock
    EXPECT_FALSE (enterFromAnotherThread (b, 50));
    a.exit();
    EXPECT_FALSE (enterFromAnotherThread (b, 0));
    a.exit();
    EXPECT_TRUE (enterFromAnotherThread (b, 0));
}

TEST (PairLock, ATestsShorterWaitIsReadOnlyWithinTheProductsOwn)
{
    // A plain number from 0 to 2000 is taken, with spaces around it ignored. "-5" gives 2000
    // rather than 0, so bad input falls back to the default, and "150ms" is refused as a whole
    // rather than read as 150.
    const std::pair<const char*, int> cases[] = {
        { "", 2000 }, { "150", 150 }, { " 0 ", 0 }, { "2000", 2000 }, { "2001", 2000 }, { "9999999", 2000 },
        { "-5", 2000 }, { "150ms", 2000 }, { "abc", 2000 },
    };

    for (auto& [value, ms] : cases)
        EXPECT_EQ (midiMapPairWaitMsFrom (value, 2000), ms) << "\"" << value << "\"";
}

TEST (PairLock, ASecondTransactionOfTheProcessIsRefusedAndCountsStayBalanced)
{
    Pair p;
    MidiMapPairFileLock lock (p.cc, p.notes);

    ASSERT_TRUE (lock.beginTransaction ("t1", 0));
    // This runs on the thread that already holds the lock, where a plain enter would succeed, so
    // it is the active transaction that causes the refusal.
    EXPECT_FALSE (lock.beginTransaction ("t2", 0));
    EXPECT_FALSE (lock.beginTransaction ({}, 0));
    EXPECT_EQ (lock.getActiveTransactionId(), "t1");
    EXPECT_FALSE (enterFromAnotherThread (lock, 0));

    lock.endTransaction ("t1");
    EXPECT_TRUE (lock.getActiveTransactionId().isEmpty());
    // Had either refused begin kept a hold, ending t1 would still leave the other thread shut out.
    EXPECT_TRUE (enterFromAnotherThread (lock, 0));
}

TEST (PairLock, AnotherProcessHoldingThePairKeepsThisOneOut)
{
    Pair p;
    ChildRunner child;
    ASSERT_TRUE (child.start ({ BELVARION_MIDI_PAIR_HELPER, "hold", p.settings.getFullPathName() }));
    // Without this wait the test could reach the lock before the helper does, and the refusals
    // below would fail at random.
    ASSERT_TRUE (child.waitForLineContaining ("LOCKED", waitBoundMs));

    MidiMapPairFileLock lock (p.cc, p.notes);
    EXPECT_FALSE (lock.enter (0));
    EXPECT_FALSE (lock.enter (200));

    // SIGKILL cannot be caught, so the helper runs no cleanup and its hold has to end with the
    // process. The exit is awaited because enter (0) allows no time for it.
    child.sendSignal (SIGKILL);
    ASSERT_TRUE (child.waitForExit (waitBoundMs));

    ASSERT_TRUE (lock.enter (0));
    lock.exit();
}

TEST (PairRevision, RevisionsOfAbsentAndPresentTargets)
{
    Pair p;
    const auto targets = midiMapPairTargets (p.cc, p.notes);
    EXPECT_EQ (targets[2].getFileName(), "midi-cc-map.xml.last-good");
    EXPECT_EQ (targets[3].getFileName(), "midi-note-map.xml.last-good");

    MidiMapFileRevision r;
    // An absent file is a successful reading, not an error: it has size 0 and still carries a
    // digest.
    ASSERT_TRUE (readStableMidiMapFileRevision (p.cc, r));
    EXPECT_FALSE (r.exists);
    EXPECT_EQ (r.byteSize, 0);
    EXPECT_EQ (r.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    MidiMapPairRevision revision;
    // A revision that was never refreshed matches nothing, even though all four targets are absent
    // here.
    EXPECT_FALSE (revision.matches (targets));
    ASSERT_TRUE (revision.refresh (targets));
    EXPECT_TRUE (revision.matches (targets));

    p.notes.replaceWithText ("<NOTEMAP/>");
    EXPECT_FALSE (revision.matches (targets));
    ASSERT_TRUE (revision.refresh (targets));
    EXPECT_TRUE (revision.matches (targets));
    EXPECT_EQ (revision[1].byteSize, 10);

    // A folder in place of a target makes refresh fail, and the revision refreshed earlier no
    // longer matches either.
    p.cc.createDirectory();
    EXPECT_FALSE (revision.refresh (targets));
    EXPECT_FALSE (revision.matches (targets));
    EXPECT_FALSE (midiMapPairTargetsInspectable (targets));
}

TEST (DurableFiles, ReplaceAndRemove)
{
    Pair p;
    ASSERT_TRUE (replaceFileWithDataAtomically (p.cc, juce::MemoryBlock()));
    EXPECT_TRUE (p.cc.existsAsFile());
    EXPECT_EQ (p.cc.getSize(), 0);

    ASSERT_TRUE (replaceFileWithTextAtomically (p.cc, juce::String::fromUTF8 ("<MIDIMAP name=\"ção\"/>")));
    juce::MemoryBlock bytes;
    // The limit counts bytes: the text has 21 characters but takes 23 bytes in UTF-8, well under
    // 100.
    ASSERT_TRUE (loadBoundedFileData (p.cc, bytes, 100));
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("<MIDIMAP name=\"ção\"/>"));

    const auto deep = p.folder.getChildFile ("novo/sub/arquivo.xml");
    EXPECT_TRUE (replaceFileWithTextAtomically (deep, "x"));

    EXPECT_TRUE (removeMidiMapFileDurably (p.cc));
    EXPECT_FALSE (p.cc.exists());
    // Removing a file that is already gone counts as success, so a removal can be repeated; a
    // folder is refused.
    EXPECT_TRUE (removeMidiMapFileDurably (p.cc));
    EXPECT_FALSE (removeMidiMapFileDurably (p.folder.getChildFile ("novo")));

    // Nothing but the settings-free folder's own files: no temporary or moved-aside file is left.
    juce::StringArray left;

    // The search does not descend, so the file under novo/sub is not listed, and the map file was
    // removed above. Anything found is a leftover.
    for (const auto& f : p.folder.findChildFiles (juce::File::findFiles, false))
        left.add (f.getFileName());

    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (",");
}

} // namespace belvarion::test::midi
