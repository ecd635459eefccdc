// The guarded delete, the preparation sweeps (which must never take another pack's work folders for this pack's),
// the legacy backup, and the settling of transaction journals by what the folders hold.

#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "services/LibraryTransactions.h"
#include "services/LibraryWorkFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    // Each test works in a managed folder of its own to which the services are redirected, so
    // recoverLibraryTransactions() needs no path. `places` must stay declared above `libraries`,
    // whose initialiser reads it.
    struct TransactionFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        juce::File libraries = places.libraries();

        void SetUp() override { libraries.createDirectory(); }

        juce::File at (const juce::String& name) const { return libraries.getChildFile (name); }

        /** A transaction journal of pack "pk" into folder "pk" at version `tv`. */
        LibraryTransactionState journalOf (int tv, bool previousWasValid, const juce::String& phase = "prepared")
        {
            LibraryTransactionState t;
            t.id = "pk";
            t.installFolder = "pk";
            // The suffixes are fixed so that a test can lay out the very folders the journal
            // names, .installing-pk-a1 and .backup-pk-b2. Change them here and the recovery tests
            // must follow.
            t.stagingName = ".installing-pk-a1";
            t.backupName = ".backup-pk-b2";
            t.targetVersion = tv;
            t.previousWasValid = previousWasValid;
            EXPECT_TRUE (writeLibraryTransaction (libraries, t, phase));
            return t;
        }
    };
}

// Lays out a pack, work folders and links, runs the delete on each path in turn and compares both
// its answer and what is left on disk. A refusal must report false and leave the path in place; a
// path already absent counts as success.
TEST_F (TransactionFixture, TheGuardedDeleteRemovesOnlyWorkFoldersBelowTheRoot)
{
    const auto outside = freshFolder ("outside");
    writeBytes (outside.getChildFile ("keep.wav"), "x");
    writeLibraryFolder (at ("pack-a"), "pack-a", 1);
    writeBytes (at ("backup-pack-a/a.wav"), "x");
    writeBytes (at ("Installing-x/a.wav"), "x");
    writeBytes (at (".installing-pack-a-1/deep/a.wav"), "x");
    writeBytes (at ("pack-a/.cache/a.wav"), "x");
    ASSERT_TRUE (outside.createSymbolicLink (at (".link"), true));
    ASSERT_TRUE (outside.createSymbolicLink (at ("linked"), true));
    at (".installing-pack-a-2").createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (at (".installing-pack-a-2/inner"), true));

    struct Case
    {
        const char* what;
        juce::File path;
        bool result;
        bool goneAfterwards;
    };

    // What decides is the path's own name and whether it really lies below the root. So
    // backup-pack-a goes although it has no dot, Installing-x goes in spite of its capital, and
    // pack-a/.cache goes while pack-a around it stays.
    const std::vector<Case> cases {
        { "nothing there", at (".installing-none-1"), true, true },
        { "a real pack folder", at ("pack-a"), false, false },
        { "its work folder", at ("backup-pack-a"), true, true },
        { "letter case of the work prefix", at ("Installing-x"), true, true },
        { "a hidden staging with content", at (".installing-pack-a-1"), true, true },
        { "a hidden folder inside a pack", at ("pack-a/.cache"), true, true },
        { "the root itself", libraries, false, false },
        { "outside the root", outside, false, false },
        { "a hidden name reached through a link", at ("linked/.x"), false, false },
        { "a link with a work name", at (".link"), true, true },
        { "a folder holding a link", at (".installing-pack-a-2"), true, true },
    };

    // Makes linked/.x exist: it looks like a hidden path below the root but lies in the outside
    // folder. Without this file the path would be absent, and the row expecting it to remain would
    // fail whatever the delete did.
    writeBytes (outside.getChildFile (".x"), "x");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (removeInternalPath (libraries, c.path), c.result);
        EXPECT_EQ (! pathExists (c.path), c.goneAfterwards);
    }

    // Links were removed, never followed.
    EXPECT_TRUE (outside.getChildFile ("keep.wav").existsAsFile());
    EXPECT_TRUE (outside.getChildFile (".x").existsAsFile());
    EXPECT_EQ (versionOf (at ("pack-a"), "pack-a"), 1);
}

// The danger is in the prefixes: .installing-dezav-offline- also begins the staging names of
// dezav-offline-v1. Both packs get leftovers, then the shorter id is cleaned up, prepared and
// installed, and the longer one's staging, part file and journal must survive each step.
TEST_F (TransactionFixture, CleaningUpAPackNeverTouchesThePackWhoseIdExtendsIt)
{
    // "dezav-offline-v1" is being installed (or can resume) while "dezav-offline" starts clean.
    PackServer served;
    const auto longer = served.addPack ("dezav-offline-v1", "dezav-offline-v1", 1, { { { "a.wav", toneWav (100, 1) } },
                                                                                    { { "b.wav", toneWav (100, 2) } } });
    const auto shorter = served.addPack ("dezav-offline", "dezav-offline", 1, { { { "a.wav", toneWav (100, 3) } } });

    LibraryInstaller other (longer.pack, nullptr, nullptr);
    LibraryInstallResumeState otherState;
    juce::File otherStaging;
    ASSERT_TRUE (other.prepareOrResumeInstall (libraries, downloadPartsFor (longer.pack), otherState, otherStaging).wasOk());
    writeBytes (otherStaging.getChildFile ("a.wav"), "partial work");
    writeBytes (at (".dezav-offline-v1.part-2.download.part"), "partial part");

    // Leftovers of the shorter id's own earlier attempts.
    writeBytes (at (".installing-dezav-offline-77/a.wav"), "old");
    writeBytes (at (".dezav-offline.download.part"), "old");
    writeBytes (at (".dezav-offline.part-3.download.part"), "old");

    const auto before = childNames (libraries);
    LibraryInstaller installer (shorter.pack, nullptr, nullptr);
    ASSERT_TRUE (installer.discardResumeArtifacts (libraries, nullptr).wasOk());

    // The expected names stand in the sorted order childNames gives: .install-resume comes before
    // .installing because '-' sorts before 'i'. Nothing of the shorter id may remain.
    EXPECT_EQ (childNames (libraries), juce::StringArray (".dezav-offline-v1.part-2.download.part",
                                                          ".install-resume-dezav-offline-v1.json",
                                                          otherStaging.getFileName()));
    EXPECT_EQ (readBytes (otherStaging.getChildFile ("a.wav")), "partial work");

    // Its own fresh preparation, a resumed preparation and a finished install leave the other pack alone too.
    LibraryInstallResumeState state;
    juce::File staging;
    ASSERT_TRUE (installer.prepareOrResumeInstall (libraries, downloadPartsFor (shorter.pack), state, staging).wasOk());
    // The call before this one prepared afresh after the discard; this one finds the journal it
    // wrote and resumes, which is another sweep where the two ids could be mixed up.
    ASSERT_TRUE (installer.prepareOrResumeInstall (libraries, downloadPartsFor (shorter.pack), state, staging).wasOk());
    const auto outcome = installAndWait (shorter.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();

    EXPECT_EQ (readBytes (otherStaging.getChildFile ("a.wav")), "partial work");
    EXPECT_TRUE (at (".dezav-offline-v1.part-2.download.part").existsAsFile());
    LibraryInstallResumeState saved;
    EXPECT_TRUE (readLibraryInstallResumeState (libraryInstallResumeJournal (libraries, "dezav-offline-v1"), saved));
    EXPECT_EQ (saved.stagingName, otherStaging.getFileName());
    EXPECT_EQ (versionOf (at ("dezav-offline"), "dezav-offline"), 1);
    juce::ignoreUnused (before);
}

// Prepares a two-part pack, scatters part files around it and prepares again, so that the second
// call resumes. Only files that are this pack's by name and match none of its current parts may
// go.
TEST_F (TransactionFixture, AResumeDeletesOrphanedPartFilesAndKeepsItsOwn)
{
    PackServer served;
    const auto two = served.addPack ("x", "x", 1, { { { "a.wav", toneWav (100, 1) } }, { { "b.wav", toneWav (100, 2) } } });
    LibraryInstaller installer (two.pack, nullptr, nullptr);
    LibraryInstallResumeState state;
    juce::File staging;
    ASSERT_TRUE (installer.prepareOrResumeInstall (libraries, downloadPartsFor (two.pack), state, staging).wasOk());

    // For id x with two parts, the unnumbered name and part-3 match no current part and are
    // deleted, while part-1 and part-2 are kept. part-1x has no proper number and .xy has another
    // id, so neither counts as this pack's and both stay.
    for (auto* name : { ".x.download.part", ".x.part-1.download.part", ".x.part-2.download.part",
                        ".x.part-3.download.part", ".x.part-1x.download.part", ".xy.part-1.download.part" })
        writeBytes (at (name), "bytes");

    ASSERT_TRUE (installer.prepareOrResumeInstall (libraries, downloadPartsFor (two.pack), state, staging).wasOk());
    EXPECT_EQ (childNames (libraries), juce::StringArray (".install-resume-x.json", staging.getFileName(),
                                                          ".x.part-1.download.part", ".x.part-1x.download.part",
                                                          ".x.part-2.download.part", ".xy.part-1.download.part"));

    // A part the journal marks as extracted gives its file up at the next preparation.
    writeBytes (staging.getChildFile ("a.wav"), "12345");
    // The closing 5 is the size of "12345" in a.wav. The record has to agree with the staging,
    // otherwise the next preparation would discard the whole resume instead of dropping just the
    // first part's file.
    state.parts[0] = { state.parts[0].downloadUrl, state.parts[0].sha256, state.parts[0].downloadBytes, true, 1, 1, 5 };
    ASSERT_TRUE (writeLibraryInstallResumeState (libraries, state));
    ASSERT_TRUE (installer.prepareOrResumeInstall (libraries, downloadPartsFor (two.pack), state, staging).wasOk());
    EXPECT_FALSE (at (".x.part-1.download.part").exists());
    EXPECT_TRUE (at (".x.part-2.download.part").exists());
}

// Each case saves a good resume of version 3, changes one thing and prepares again with a second
// installer. That call must fail with the given message and still clear the folder, so that the
// next one can start from nothing.
TEST_F (TransactionFixture, ASavedResumeThatNoLongerFitsIsDiscardedWithItsFiles)
{
    PackServer served;
    auto v3 = served.addPack ("pk", "pk", 3, { { { "a.wav", toneWav (100, 1) } } });

    struct Case
    {
        const char* what;
        std::function<void (LibraryInstallResumeState&, juce::File&)> damage;
        int offeredVersion;
        const char* message;
    };

    // The first row damages nothing: the journal says 3 and the pack offered is 4. An unreadable
    // journal ends in the same message, while a missing staging and an altered one each have their
    // own.
    const std::vector<Case> cases {
        { "a newer pack version", [] (LibraryInstallResumeState&, juce::File&) {}, 4,
          "A retomada salva nao pertence a esta versao do pack. Ela foi descartada com seguranca; tente novamente." },
        { "staging deleted by the user", [] (LibraryInstallResumeState&, juce::File& s) { s.deleteRecursively(); }, 3,
          "O staging da retomada estava ausente ou invalido. Ele foi descartado; tente novamente." },
        { "a file added to the staging", [] (LibraryInstallResumeState&, juce::File& s) { writeBytes (s.getChildFile ("x.wav"), "x"); }, 3,
          "O staging salvo nao corresponde ao journal. A retomada foi descartada; tente novamente." },
        { "an unreadable journal",
          [this] (LibraryInstallResumeState&, juce::File&) { writeBytes (libraryInstallResumeJournal (libraries, "pk"), "{"); }, 3,
          "A retomada salva nao pertence a esta versao do pack. Ela foi descartada com seguranca; tente novamente." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        libraries.deleteRecursively();
        libraries.createDirectory();

        LibraryInstaller first (v3.pack, nullptr, nullptr);
        LibraryInstallResumeState state;
        juce::File staging;
        ASSERT_TRUE (first.prepareOrResumeInstall (libraries, downloadPartsFor (v3.pack), state, staging).wasOk());
        writeBytes (at (".pk.download.part"), "partial");
        c.damage (state, staging);

        auto offered = v3.pack;
        offered.version = c.offeredVersion;
        LibraryInstaller second (offered, nullptr, nullptr);
        EXPECT_EQ (second.prepareOrResumeInstall (libraries, downloadPartsFor (offered), state, staging).getErrorMessage(),
                   c.message);
        EXPECT_TRUE (childNames (libraries).isEmpty()) << childNames (libraries).joinIntoString (", ");

        // And the attempt after it starts clean.
        ASSERT_TRUE (second.prepareOrResumeInstall (libraries, downloadPartsFor (offered), state, staging).wasOk());
        EXPECT_EQ (state.targetVersion, c.offeredVersion);
    }
}

// The legacy backup is .backup-pk with no suffix, unlike the .backup-pk-b2 form that journals
// name. The preparation decides by the folders alone: a valid backup is put back when pk is
// missing and dropped when pk holds a library.
TEST_F (TransactionFixture, ALegacyBackupIsRestoredWhenTheLibraryIsMissingAndDroppedOtherwise)
{
    const auto pack = offlinePack ("pk", 1, 10, 10);
    LibraryInstaller installer (pack, nullptr, nullptr);

    writeLibraryFolder (at (".backup-pk"), "pk", 2);
    ASSERT_TRUE (installer.prepareTransactionArea (libraries).wasOk());
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_FALSE (at (".backup-pk").exists());

    writeLibraryFolder (at (".backup-pk"), "pk", 1);
    ASSERT_TRUE (installer.prepareTransactionArea (libraries).wasOk());
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_FALSE (at (".backup-pk").exists());

    // One that is no library of this pack is only removed.
    at ("pk").deleteRecursively();
    writeBytes (at (".backup-pk/a.txt"), "x");
    ASSERT_TRUE (installer.prepareTransactionArea (libraries).wasOk());
    EXPECT_TRUE (childNames (libraries).isEmpty());
}

// Builds each row's folders, writes a journal for version 2 and lets recovery settle it. The phase
// is "prepared" in every row, even where the folders are already past that point, so the outcome
// can only come from the folders and previousWasValid.
TEST_F (TransactionFixture, RecoveryDecidesByWhatTheFoldersHold)
{
    struct Case
    {
        const char* what;
        int target, staging, backup; // version each folder reads as; -1: absent, 0: present but not a library
        bool previousWasValid;
        bool settled;
        int targetAfter; // version of the target afterwards (-1: absent)
    };

    // Read a row as target, staging, backup. With -1, 2, 1 the old library was moved away and the
    // new one is not yet in, so the staging becomes the target: 2. With -1, 0, 1 the staging is
    // unusable and the backup returns: 1. With 1, 2, 1 the old library is in two places, and with
    // -1, 2, -1 and previousWasValid it is in none; neither is settled, although the staging is
    // good.
    const std::vector<Case> cases {
        { "new version already in place", 2, -1, 1, true, true, 2 },
        { "first install after prepared", -1, 2, -1, false, true, 2 },
        { "update after prepared", 1, 2, -1, true, true, 2 },
        { "update after the backup move", -1, 2, 1, true, true, 2 },
        { "damaged staging with the old library in the backup", -1, 0, 1, true, true, 1 },
        { "damaged staging, the target holding a broken copy", 0, 0, 1, true, true, 1 },
        { "damaged staging, old library still in place", 1, 0, -1, true, true, 1 },
        { "damaged staging of a first install", -1, 0, -1, false, true, -1 },
        { "target and backup both present", 1, 2, 1, true, false, 1 },
        { "previous library lost", -1, 2, -1, true, false, -1 },
        { "backup of the previous library is not one", -1, 2, 0, true, false, -1 },
    };

    // Turns a table number into a folder: below 0 makes nothing, 0 a folder with a text file and
    // no marker, and anything higher a library of that version.
    const auto make = [this] (const juce::String& name, int version, int seed)
    {
        if (version < 0)
            return;

        if (version == 0)
            writeBytes (at (name + "/a.txt"), "x");
        else
            writeLibraryFolder (at (name), "pk", version, seed);
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        libraries.deleteRecursively();
        libraries.createDirectory();
        make ("pk", c.target, 1);
        make (".installing-pk-a1", c.staging, 2);
        make (".backup-pk-b2", c.backup, 3);
        // A settled transaction has to take the saved resume along too, since the check below lets
        // only pk remain.
        writeBytes (libraryInstallResumeJournal (libraries, "pk"), "{}");
        journalOf (2, c.previousWasValid);

        const auto before = childNames (libraries);
        EXPECT_EQ (recoverLibraryTransactions(), c.settled);
        // versionOf gives 0 for a missing folder, so the table's -1 is raised to 0 before
        // comparing.
        EXPECT_EQ (versionOf (at ("pk"), "pk"), juce::jmax (0, c.targetAfter));

        if (c.settled)
            EXPECT_EQ (childNames (libraries), c.targetAfter >= 0 ? juce::StringArray ("pk") : juce::StringArray());
        else
            EXPECT_EQ (childNames (libraries), before); // a journal it cannot settle leaves everything as it was
    }
}

// One bad journal makes recovery answer false, but must not keep the good one of pk from being
// settled. While the bad one is there, even the install of an unrelated pack is refused, and
// before its first request to the server.
TEST_F (TransactionFixture, AnUnreadableJournalBlocksInstallsWhileTheOthersAreSettled)
{
    writeLibraryFolder (at (".installing-pk-a1"), "pk", 2);
    journalOf (2, false);
    writeBytes (libraryTransactionJournal (libraries, "broken"), "{\"schema_version\":1");

    EXPECT_FALSE (recoverLibraryTransactions());
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_FALSE (libraryTransactionJournal (libraries, "pk").exists());
    EXPECT_TRUE (libraryTransactionJournal (libraries, "broken").exists());

    PackServer served;
    const auto other = served.addPack ("other", "other", 1, { { { "a.wav", toneWav (100, 1) } } });
    EXPECT_EQ (installAndWait (other.pack)->message(), "Uma instalacao anterior precisa ser recuperada antes de continuar");
    EXPECT_EQ (served.server.requests().size(), 0u);

    // A journal naming another pack's staging is one that cannot be read: that staging is never touched.
    libraryTransactionJournal (libraries, "broken").deleteFile();
    // This name begins with .installing-pk- and could pass for a staging of pk with the suffix
    // v1-c3. It belongs to pk-v1, so a journal of pk that names it must not be accepted.
    writeLibraryFolder (at (".installing-pk-v1-c3"), "pk-v1", 1);
    writeBytes (libraryTransactionJournal (libraries, "pk"),
                "{\"schema_version\":1,\"id\":\"pk\",\"install_folder\":\"pk\",\"target_version\":5,"
                "\"previous_was_valid\":true,\"staging_name\":\".installing-pk-v1-c3\",\"backup_name\":\".backup-pk-d4\","
                "\"phase\":\"prepared\"}");
    EXPECT_FALSE (recoverLibraryTransactions());
    EXPECT_EQ (versionOf (at (".installing-pk-v1-c3"), "pk-v1"), 1);
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
}

// Calls activateStaging on folders made by hand, first with a good staging and then with one that
// has no marker. The second half shows activation and recovery working together: what the failed
// call leaves behind is settled from its journal.
TEST_F (TransactionFixture, ActivationSwapsInTheNewLibraryAndCleansUp)
{
    auto pack = offlinePack ("pk", 1, 10, 10, 2);
    LibraryInstaller installer (pack, nullptr, nullptr);
    writeLibraryFolder (at ("pk"), "pk", 1, 1);
    writeLibraryFolder (at (".installing-pk-a1"), "pk", 2, 2);

    ASSERT_TRUE (installer.activateStaging (libraries, at (".installing-pk-a1")).wasOk());
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_EQ (childNames (libraries), juce::StringArray ("pk"));

    // A staging folder that does not read as the pack's version is refused and the previous library stays.
    writeBytes (at (".installing-pk-b2/a.txt"), "x");
    pack.version = 3;
    LibraryInstaller newer (pack, nullptr, nullptr);
    EXPECT_EQ (newer.activateStaging (libraries, at (".installing-pk-b2")).getErrorMessage(),
               "Nao foi possivel ativar a biblioteca");
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_TRUE (at (".installing-pk-b2/a.txt").existsAsFile());

    // Its journal stays for recovery, which puts the same library back in place and removes the rest.
    EXPECT_TRUE (libraryTransactionJournal (libraries, "pk").existsAsFile());
    // The staging still does not read as version 3, so recovery falls back to version 2 and clears
    // the refused folder and the journal. That counts as settled, hence true.
    EXPECT_TRUE (recoverLibraryTransactions());
    EXPECT_EQ (versionOf (at ("pk"), "pk"), 2);
    EXPECT_EQ (childNames (libraries), juce::StringArray ("pk"));
}
