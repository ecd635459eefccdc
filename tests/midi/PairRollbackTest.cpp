// The pair transaction: capture, commit, roll-back, recovery of a pending journal, other writers, abandon markers
// and the journal's validation.

#include "midi/MidiMapPairRollback.h"
#include "tests/midi/MidiTestFixtures.h"

#include <future>

namespace belvarion::test::midi
{

namespace
{
    // The lock is built from cc and notes, so both must be declared before it. The targets hold
    // the two main files at 0 and 1 and their last-good copies at 2 and 3.
    struct PairFiles
    {
        PairFiles()
        {
            targets = midiMapPairTargets (cc, notes);
        }

        // The note map gets no last-good copy, so existing() gives true, true, true, false and the
        // tests cover a target that was absent at capture.
        void writeInitial()
        {
            cc.replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>");
            notes.replaceWithText ("<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>");
            targets[2].replaceWithText (cc.loadFileAsString());
        }

        // An absent file and an empty one both give an empty block here, which is why tests that
        // care about the difference also compare existing().
        std::array<juce::MemoryBlock, 4> snapshot() const
        {
            std::array<juce::MemoryBlock, 4> bytes;

            for (size_t i = 0; i < 4; ++i)
                if (targets[i].existsAsFile())
                    targets[i].loadFileAsData (bytes[i]);

            return bytes;
        }

        std::array<bool, 4> existing() const
        {
            return { targets[0].existsAsFile(), targets[1].existsAsFile(), targets[2].existsAsFile(), targets[3].existsAsFile() };
        }

        // An unreadable journal gives a word that equals neither "pending" nor "committed", so a
        // comparison with either state fails visibly.
        juce::String journalState() const
        {
            MidiMapPairRollback::DecodedJournal j;
            return MidiMapPairRollback::readJournal (midiMapPairJournalFile (cc), j) ? j.state : juce::String ("ilegivel");
        }

        juce::File folder = freshFolder ("rollback");
        juce::File cc = folder.getChildFile ("midi-cc-map.xml");
        juce::File notes = folder.getChildFile ("midi-note-map.xml");
        MidiMapPairTargets targets;
        MidiMapPairFileLock lock { cc, notes };
        MidiMapPairRevision revision;
    };

    // The id alone decides whose write this looks like: given the rollback's own id the map counts
    // as the transaction's work, given another id it counts as another writer's.
    juce::String foreignCcMap (const juce::String& id)
    {
        return "<MIDIMAP schema=\"1\" complete=\"1\" transactionId=\"" + id
               + "\" entryCount=\"1\" explicitEmpty=\"0\"><MAP source=\"midi:x\" channel=\"1\" cc=\"7\" slot=\"-1\"/></MIDIMAP>";
    }
}

TEST (PairRollback, CaptureThenCommitLeavesACommittedJournal)
{
    PairFiles p;
    p.writeInitial();
    ASSERT_TRUE (p.revision.refresh (p.targets));

    MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, &p.revision);
    // Capture does two things before any target may change: it opens a transaction on the lock
    // under its own id and stores the old state of the four targets in a pending journal.
    ASSERT_TRUE (rollback.capture ("teste"));
    EXPECT_TRUE (rollback.isActive());
    EXPECT_EQ (p.lock.getActiveTransactionId(), rollback.getTransactionId());
    EXPECT_EQ (p.journalState(), "pending");

    MidiMapPairRollback::DecodedJournal journal;
    ASSERT_TRUE (MidiMapPairRollback::readJournal (midiMapPairJournalFile (p.cc), journal));
    EXPECT_EQ (journal.version, 3);
    EXPECT_TRUE (journal.states[0].existed);
    // Absence is recorded as such, so a roll-back can delete a file that appeared later instead of
    // leaving an empty one.
    EXPECT_FALSE (journal.states[3].existed);
    juce::MemoryBlock ccBytes;
    p.cc.loadFileAsData (ccBytes);
    EXPECT_EQ (journal.states[0].contents, ccBytes);

    // The transaction's own write carries its id; the old main file becomes the last-good copy.
    p.cc.replaceWithText (foreignCcMap (rollback.getTransactionId()));
    // Commit accepts the changed main file because it carries this transaction's id. It also
    // brings the caller's revision up to date and ends the transaction on the lock, which the
    // checks below confirm.
    ASSERT_TRUE (rollback.commit());
    EXPECT_FALSE (rollback.isActive());
    EXPECT_EQ (p.journalState(), "committed");
    EXPECT_TRUE (p.revision.matches (p.targets));
    EXPECT_TRUE (p.lock.getActiveTransactionId().isEmpty());
    // An empty id stands for a writer outside any transaction; it may write again once the journal
    // is committed.
    EXPECT_TRUE (MidiMapPairRollback::journalAllowsWrite (midiMapPairJournalFile (p.cc), {}));
}

TEST (PairRollback, APendingJournalIsRolledBackByteForByte)
{
    PairFiles p;
    p.writeInitial();
    const auto before = p.snapshot();
    const auto existedBefore = p.existing();

    {
        // Leaving this scope destroys the object with neither commit nor restore, as if the save
        // had been cut short. The journal must stay pending on disk, or recovery would have
        // nothing to act on.
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        ASSERT_TRUE (rollback.capture ("teste"));
        // What a save does before it dies: the old main file becomes the last-good copy, then the new main file
        // (carrying this transaction's id) replaces it; the note map is never reached.
        p.targets[2].replaceWithText (p.cc.loadFileAsString());
        p.cc.replaceWithText (foreignCcMap (rollback.getTransactionId()));
        // This target was absent at capture, so recovery has to delete it. Emptying it would give
        // the same snapshot, and just the comparison of existing() would notice.
        p.targets[3].replaceWithText (p.notes.loadFileAsString());
    }

    EXPECT_EQ (p.journalState(), "pending");
    EXPECT_FALSE (MidiMapPairRollback::journalAllowsWrite (midiMapPairJournalFile (p.cc), {}));

    // Recovery works from the journal on disk alone; the object that captured the state is already
    // gone.
    ASSERT_TRUE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));
    EXPECT_EQ (p.snapshot(), before);
    EXPECT_EQ (p.existing(), existedBefore);
    EXPECT_EQ (p.journalState(), "committed");
}

TEST (PairRollback, RestoreAfterAFailedSavePutsEverythingBack)
{
    PairFiles p;
    p.writeInitial();
    const auto before = p.snapshot();
    // Capture compares the targets with this revision and refuses on a difference, so it must be
    // refreshed after the initial files are written.
    ASSERT_TRUE (p.revision.refresh (p.targets));

    MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, &p.revision);
    ASSERT_TRUE (rollback.capture ("teste"));
    p.targets[2].replaceWithText (p.cc.loadFileAsString());   // the writer's own promotion
    p.cc.replaceWithText (foreignCcMap (rollback.getTransactionId()));

    // A complete restore also closes the journal as "committed": that state means nothing is left
    // to recover, not that the new contents were kept. The revision is refreshed too, so the
    // caller can start another save.
    ASSERT_TRUE (rollback.restore());
    EXPECT_FALSE (rollback.wasAbandoned());
    EXPECT_EQ (p.snapshot(), before);
    EXPECT_EQ (p.journalState(), "committed");
    EXPECT_TRUE (p.revision.matches (p.targets));
}

TEST (PairRollback, AnotherWritersFileIsNeverOverwritten)
{
    PairFiles p;
    p.writeInitial();

    MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
    ASSERT_TRUE (rollback.capture ("teste"));
    // This id differs from the one the rollback made for itself, so the file can't be mistaken for
    // the transaction's own write.
    const auto foreign = foreignCcMap ("outra-instancia");
    p.cc.replaceWithText (foreign);

    EXPECT_TRUE (rollback.hasExternalTargetChanges());
    // A refused commit does not finish the transaction; the caller is still expected to call
    // restore, which settles it.
    EXPECT_FALSE (rollback.commit());
    // Restoring would destroy the other writer's file, so restore returns false, leaves the bytes
    // alone and writes an abandon marker for this transaction id.
    EXPECT_FALSE (rollback.restore());
    EXPECT_TRUE (rollback.wasAbandoned());
    EXPECT_EQ (p.cc.loadFileAsString(), foreign);

    const auto journal = midiMapPairJournalFile (p.cc);
    EXPECT_TRUE (midiMapPairHasValidAbandonMarker (journal, rollback.getTransactionId()));
    EXPECT_TRUE (midiMapPairAbandonMarkerFile (journal, rollback.getTransactionId()).getFileName()
                     .startsWith ("midi-cc-map.xml.pair-transaction.abandoned-"));

    // The abandoned journal counts as settled: recovery and single-file writers go on.
    EXPECT_TRUE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));
    EXPECT_TRUE (MidiMapPairRollback::journalAllowsWrite (journal, {}));
    EXPECT_EQ (p.cc.loadFileAsString(), foreign);
}

TEST (PairRollback, APendingJournalOverAnotherWritersFilesStaysBlockedWithoutAMarker)
{
    PairFiles p;
    p.writeInitial();
    juce::String id;

    {
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        ASSERT_TRUE (rollback.capture ("teste"));
        // The id is copied out because the rollback is gone by the time the marker is written by
        // hand below.
        id = rollback.getTransactionId();
    }

    p.notes.replaceWithText ("<NOTEMAP schema=\"1\" transactionId=\"de-outro\"/>");
    // Unlike restore on a live rollback, recovery writes no marker of its own here. The second
    // call proves it: had the first one left a marker, the second would have succeeded.
    EXPECT_FALSE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));
    EXPECT_FALSE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));
    EXPECT_EQ (p.journalState(), "pending");

    ASSERT_TRUE (writeMidiMapPairAbandonMarker (midiMapPairJournalFile (p.cc), id));
    EXPECT_TRUE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));

    // A marker covers one exact journal: once the journal changes it no longer applies.
    midiMapPairJournalFile (p.cc).replaceWithText (midiMapPairJournalFile (p.cc).loadFileAsString() + " ");
    // The id is unchanged and just one space was added, so a marker is checked against the
    // journal's contents as well as its id.
    EXPECT_FALSE (midiMapPairHasValidAbandonMarker (midiMapPairJournalFile (p.cc), id));
}

TEST (PairRollback, CloseWithoutMutation)
{
    PairFiles p;
    p.writeInitial();

    {
        // The scope ends this rollback before the next one captures through the same lock, which
        // accepts one transaction at a time.
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        ASSERT_TRUE (rollback.capture ("teste"));
        EXPECT_TRUE (rollback.closeWithoutMutation());
        EXPECT_FALSE (rollback.wasAbandoned());
        EXPECT_EQ (p.journalState(), "committed");
    }

    MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
    ASSERT_TRUE (rollback.capture ("teste"));
    // This change comes after capture, so the targets no longer equal the captured state and the
    // journal cannot simply be closed as committed.
    p.notes.replaceWithText ("<NOTEMAP schema=\"1\" transactionId=\"de-outro\"/>");
    EXPECT_TRUE (rollback.closeWithoutMutation());   // the marker was written
    // Closing returns true in both cases, so a caller that needs to know whether another writer
    // stepped in has to ask wasAbandoned().
    EXPECT_TRUE (rollback.wasAbandoned());
    EXPECT_FALSE (rollback.isActive());
}

TEST (PairRollback, CaptureRefusals)
{
    PairFiles p;
    p.writeInitial();
    ASSERT_TRUE (p.revision.refresh (p.targets));

    {
        // The revision was refreshed before this write, so it now describes an older note map and
        // capture must refuse.
        p.notes.replaceWithText ("<NOTEMAP schema=\"1\"/>");
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, &p.revision);
        EXPECT_FALSE (rollback.capture ("teste"));
        EXPECT_TRUE (rollback.hadRevisionMismatch());
        EXPECT_FALSE (rollback.failedOnlyForContention());
        // A refused capture has to end its transaction on the lock, or each later capture in this
        // test would fail for contention instead of its own reason.
        EXPECT_TRUE (p.lock.getActiveTransactionId().isEmpty());
    }

    {
        // A newer schema in one last-good copy is enough to refuse, even with both main files at
        // schema 1. The file is deleted at the end of the block so that it can't cause the later
        // refusals.
        p.targets[3].replaceWithText ("<NOTEMAP schema=\"2\"/>");
        // No revision is passed from here on: it is still out of date from the first block and
        // would be a second reason to refuse.
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        EXPECT_FALSE (rollback.capture ("teste"));
        EXPECT_TRUE (rollback.hadFutureSchema());
        p.targets[3].deleteFile();
    }

    {
        p.targets[2].deleteFile();
        // A folder at a target's path can be neither captured as bytes nor restored, so it gets a
        // flag of its own.
        p.targets[2].createDirectory();
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        EXPECT_FALSE (rollback.capture ("teste"));
        EXPECT_TRUE (rollback.hadTargetsNotInspectable());
        p.targets[2].deleteRecursively();
    }

    {
        // Without a lock no transaction can begin. This does not count as contention, since trying
        // again would not help.
        MidiMapPairRollback rollback (p.cc, p.notes, nullptr, nullptr);
        EXPECT_FALSE (rollback.capture ("teste"));
        EXPECT_FALSE (rollback.failedOnlyForContention());
    }

    {
        // Lock contention sets no reason flag: the caller may simply try again.
        ASSERT_TRUE (p.lock.beginTransaction ("outra", 0));
        MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
        EXPECT_FALSE (rollback.capture ("teste"));
        EXPECT_TRUE (rollback.failedOnlyForContention());
        EXPECT_FALSE (rollback.hadRevisionMismatch() || rollback.hadFutureSchema() || rollback.hadTargetsNotInspectable());
        p.lock.endTransaction ("outra");
    }
}

TEST (PairJournal, MalformedJournalsAreRejectedAsAWhole)
{
    std::array<MidiMapPairRollback::State, 4> states;

    for (auto& s : states)
        s = MidiMapPairRollback::State::absent();

    const juce::String content ("<MIDIMAP/>");
    states[0].existed = true;
    // The character count serves as the byte count because the text is plain ASCII: "<MIDIMAP/>"
    // is 10 of each, the figure the byteSize cases below rely on.
    states[0].contents.append (content.toRawUTF8(), (size_t) content.length());
    states[0].byteSize = content.length();
    states[0].sha256 = midiMapDataSha256 (states[0].contents);

    // The variants below are made by replacing pieces of this text, so they depend on its exact
    // attribute order and spacing.
    const auto valid = MidiMapPairRollback::journalText ("pending", "id-1", states);

    auto decodes = [] (const juce::String& text)
    {
        // Text that does not parse as XML also gives false, so a variant must stay well formed to
        // exercise the decoder and not the parser.
        auto root = juce::parseXML (text);
        MidiMapPairRollback::DecodedJournal out;
        return root != nullptr && MidiMapPairRollback::decodeStatesFromJournal (*root, out);
    };

    ASSERT_TRUE (decodes (valid));

    // Both cuts include their marker, so this is one complete FILE element, ready to be appended
    // as a fifth.
    const auto firstFile = valid.fromFirstOccurrenceOf ("<FILE", true, false).upToFirstOccurrenceOf ("</FILE>", true, false);
    const auto sha = states[0].sha256;

    // Each variant changes the valid journal in one place. "+10" and the zero-padded size both
    // equal 10 as numbers and are refused for their form; 8388609 is 8 * 1024 * 1024 + 1, one byte
    // over the limit. The repeated index keeps four elements but leaves 1 missing, and the wrong
    // digest keeps its length. In the last case the size and the contents agree on one byte, so
    // they do not contradict each other, just the claim that the file was absent.
    const std::vector<std::pair<const char*, juce::String>> broken {
        { "cinco FILE", valid.replace ("</BELVARION_MIDI_MAP_PAIR_TRANSACTION>", firstFile + "</BELVARION_MIDI_MAP_PAIR_TRANSACTION>") },
        { "indice repetido", valid.replace ("index=\"1\"", "index=\"0\"") },
        { "existed 2", valid.replace ("index=\"1\" existed=\"0\"", "index=\"1\" existed=\"2\"") },
        { "byteSize com sinal", valid.replace ("byteSize=\"10\"", "byteSize=\"+10\"") },
        { "byteSize de 19 digitos", valid.replace ("byteSize=\"10\"", "byteSize=\"0000000000000000010\"") },
        { "byteSize acima de 8 MiB", valid.replace ("byteSize=\"10\"", "byteSize=\"8388609\"") },
        { "sha de 63", valid.replace (sha, sha.dropLastCharacters (1)) },
        { "sha errado", valid.replace (sha, sha.replaceCharacter (sha[0], sha[0] == 'a' ? 'b' : 'a')) },
        { "sem transactionId", valid.replace ("transactionId=\"id-1\"", "") },
        { "versao 4", valid.replace ("version=\"3\"", "version=\"4\"") },
        { "estado estranho", valid.replace ("state=\"pending\"", "state=\"meio\"") },
        { "alvo ausente com um byte",
          valid.replace ("index=\"3\" existed=\"0\" byteSize=\"0\"", "index=\"3\" existed=\"0\" byteSize=\"1\"")
              .replace ("<CONTENTS>0.</CONTENTS></FILE></BELVARION", "<CONTENTS>1.aA</CONTENTS></FILE></BELVARION") },
    };

    for (const auto& [what, text] : broken)
    {
        // A replacement that finds nothing returns the text unchanged; this check stops such a
        // case from passing for a broken journal.
        EXPECT_NE (text, valid) << what;
        EXPECT_FALSE (decodes (text)) << what;
    }

    juce::MemoryBlock out;
    // JUCE writes the byte count and a dot before the encoded data, here "10.". A limit of exactly
    // 10 is accepted and 9 is refused.
    EXPECT_TRUE (MidiMapPairRollback::decodeBoundedBase64 (states[0].contents.toBase64Encoding(), 10, out));
    EXPECT_EQ (out, states[0].contents);
    EXPECT_FALSE (MidiMapPairRollback::decodeBoundedBase64 (states[0].contents.toBase64Encoding(), 9, out));
    // One character too many no longer fits the announced count, so it is refused rather than
    // ignored.
    EXPECT_FALSE (MidiMapPairRollback::decodeBoundedBase64 (states[0].contents.toBase64Encoding() + "A", 10, out));
    // The cut keeps the dot, so the text announces 9 bytes but carries the characters for 10. The
    // limit of 10 is not exceeded; the mismatch alone refuses it.
    EXPECT_FALSE (MidiMapPairRollback::decodeBoundedBase64 ("9" + states[0].contents.toBase64Encoding().fromFirstOccurrenceOf (".", true, false), 10, out));
    // A missing count is refused, while "0." is the valid form of an empty block, as the journal
    // stores for absent targets.
    EXPECT_FALSE (MidiMapPairRollback::decodeBoundedBase64 (".", 0, out));
    EXPECT_TRUE (MidiMapPairRollback::decodeBoundedBase64 ("0.", 0, out));
}

TEST (PairJournal, VersionOneJournalsAreStillRolledBack)
{
    PairFiles p;
    p.writeInitial();
    const auto before = p.snapshot();
    const auto existedBefore = p.existing();

    // The journal is built by hand because journalText writes the newer form. This one has no
    // transaction id, sizes or digests, and its contents are plain text instead of base64.
    juce::XmlElement root ("BELVARION_MIDI_MAP_PAIR_TRANSACTION");
    root.setAttribute ("version", 1);
    root.setAttribute ("state", "pending");

    for (int i = 0; i < 4; ++i)
    {
        auto* f = root.createNewChildElement ("FILE");
        f->setAttribute ("index", i);
        f->setAttribute ("existed", existedBefore[(size_t) i] ? 1 : 0);
        f->createNewChildElement ("CONTENTS")->addTextElement (before[(size_t) i].toString());
    }

    const auto journal = midiMapPairJournalFile (p.cc);
    ASSERT_TRUE (journal.replaceWithText (root.toString()));

    // Without ids, a version 1 journal cannot tell its own writes from others': any parsable map is restored.
    p.cc.replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\" transactionId=\"qualquer\"/>");
    p.notes.replaceWithText ("<NOTEMAP schema=\"1\"/>");

    ASSERT_TRUE (MidiMapPairRollback::recoverPendingTransaction (p.cc, p.notes, &p.lock));
    EXPECT_EQ (p.snapshot(), before);

    MidiMapPairRollback::DecodedJournal decoded;
    ASSERT_TRUE (MidiMapPairRollback::readJournal (journal, decoded));
    // Recovery rewrites the journal in the current version. The old one had no id, so a new one
    // has to be made for it.
    EXPECT_EQ (decoded.version, 3);
    EXPECT_EQ (decoded.state, "committed");
    EXPECT_TRUE (decoded.transactionId.isNotEmpty());
}

TEST (PairJournal, WhenSingleFileWritersMayWrite)
{
    PairFiles p;
    const auto journal = midiMapPairJournalFile (p.cc);
    // No journal exists yet, and that is no obstacle to a writer outside a transaction.
    EXPECT_TRUE (MidiMapPairRollback::journalAllowsWrite (journal, {}));

    p.writeInitial();
    MidiMapPairRollback rollback (p.cc, p.notes, &p.lock, nullptr);
    ASSERT_TRUE (rollback.capture ("teste"));

    // While the journal is pending, its own transaction id is the key: another id and an empty one
    // are both refused.
    EXPECT_TRUE (midiMapPairJournalAllowsWrite (p.cc, rollback.getTransactionId()));
    EXPECT_FALSE (midiMapPairJournalAllowsWrite (p.cc, "outra"));
    EXPECT_FALSE (midiMapPairJournalAllowsWrite (p.cc, {}));

    ASSERT_TRUE (rollback.closeWithoutMutation());
    EXPECT_TRUE (midiMapPairJournalAllowsWrite (p.cc, {}));
    // Once the journal is settled the rule turns round: the empty id passes and the finished
    // transaction's id is refused, so a late write from that transaction cannot slip through.
    EXPECT_FALSE (midiMapPairJournalAllowsWrite (p.cc, rollback.getTransactionId()));

    // This parses as XML and has the current version, but no state, id or files. A journal that is
    // present but unreadable blocks writing, unlike an absent one.
    journal.replaceWithText ("<BELVARION_MIDI_MAP_PAIR_TRANSACTION version=\"3\"/>");
    EXPECT_FALSE (midiMapPairJournalAllowsWrite (p.cc, {}));
    journal.deleteFile();
    // The file has to go first, since a folder cannot be created over it. A folder at the
    // journal's path must not be taken for a missing journal.
    journal.createDirectory();
    EXPECT_FALSE (midiMapPairJournalAllowsWrite (p.cc, {}));
}

} // namespace belvarion::test::midi
