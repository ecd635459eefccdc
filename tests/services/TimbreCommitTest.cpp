// The staged commit of a timbre: staging refusals that touch nothing, a commit into a shared folder that replaces a
// file and leaves only its receipt behind, in-process failures that put the folder back byte for byte, and the
// recovery of journals (refused paths, older markers, rollback and roll-forward).

#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/TimbreCommit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionTimbreCatalog;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    // 64 hex digits again, here compared as they stand with the digest written into the receipt.
    const juce::String commitDigest = juce::String::repeatedString ("c0", 32);

    // Holds the two ends of a commit: a staging folder with the unpacked files, and the import
    // folder shared with other timbres. Neither is created here, so a test can tell whether a
    // refused commit has touched the target.
    struct CommitFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        juce::File folder = places.libraries().getChildFile ("solmea-live/Imported");
        juce::File staging = places.managed.getChildFile ("Downloads/vedizur/pad-staging");

        // Library and folder keep their defaults, which lead to the folder above. The count is
        // what the commit compares with the samples found in staging.
        Instrument pad (int fileCount) const
        {
            Instrument i;
            i.id = "pad";
            i.name = "Pad Quente";
            i.sha256 = commitDigest;
            i.download_bytes = 1234;
            i.file_count = fileCount;
            return i;
        }

        // Starts from an empty staging each time, so files from an earlier row do not mix in. The
        // folder is created even for an empty list, because an empty staging and a missing one
        // give different messages.
        void stage (const TimbreFiles& files)
        {
            staging.deleteRecursively();
            staging.createDirectory();

            for (auto& [name, data] : files)
                writeBytes (staging.getChildFile (name), data);
        }

        // The name may hold a sub-folder: putting "B.wav/keep.txt" makes B.wav a folder, which is
        // how tests block a target.
        void put (const juce::String& name, const std::string& data) const { writeBytes (folder.getChildFile (name), data); }

        // Without a cancel function an empty one is handed on, and without a list the progress
        // reports are dropped.
        CommitOutcome commit (const Instrument& i, std::function<bool()> cancel = {}, std::vector<std::pair<int, int>>* steps = nullptr)
        {
            return commitStagingTransaction (i, staging, folder, cancel, [steps] (int done, int total)
            {
                if (steps != nullptr)
                    steps->push_back ({ done, total });
            });
        }

        juce::Result recover (const Instrument& i)
        {
            // The recovery is called with the installer's mutex held, as its name asks; the helper
            // takes it here so that each test need not. commit() is called without holding it.
            const std::lock_guard<std::mutex> lock (installerCommitMutex());
            return recoverInterruptedInstallUnlocked (i, folder);
        }

        juce::StringArray workFilesOfPad() const
        {
            juce::StringArray found;

            for (auto& name : childNames (folder))
                if (name.startsWith (".installing-pad-") || name.startsWith (".backup-pad-") || name.endsWith (".installing"))
                    found.add (name);

            return found;
        }
    };

    /** The receipt with its time stamp taken out (it must lie between `from` and `to`). */
    std::string receiptWithoutTime (const std::string& receipt, juce::int64 from, juce::int64 to)
    {
        const std::string key = "\"installed_at_ms\":";
        const auto start = receipt.find (key);

        // Without a time stamp the receipt goes back unchanged, and the comparison in the test
        // then fails with the full text.
        if (start == std::string::npos)
            return receipt;

        // The number ends at the next comma, so this relies on another field following the time
        // stamp, as the file list does.
        const auto end = receipt.find (',', start);
        const auto stamp = std::stoll (receipt.substr (start + key.size(), end - start - key.size()));
        EXPECT_GE (stamp, from);
        EXPECT_LE (stamp, to);
        return receipt.substr (0, start + key.size()) + "T" + receipt.substr (end);
    }
}

TEST_F (CommitFixture, AStagingThatCannotBeTrustedIsRefusedBeforeTheFolderIsTouched)
{
    struct Case
    {
        const char* what;
        TimbreFiles files;
        int fileCount;
        const char* message;
    };

    TimbreFiles eleven;

    for (int n = 0; n < 11; ++n)
        eleven.push_back ({ "S" + std::to_string (n) + ".wav", "x" });

    // Two names that differ in case would land on one file where the file system ignores case.
    // Receipts and backup names are reserved for the installer, so staging may not bring them
    // along. A declared count of 0 does not waive the need for a sample, hence 0/0 for the folder
    // with a text file alone.
    const std::vector<Case> cases {
        { "one name in two cases", { { "Piano.wav", "a" }, { "piano.wav", "b" } }, 2, "Staging contem arquivo invalido ou duplicado" },
        { "another timbre's receipt", { { "A.wav", "a" }, { ".belvarion-timbre-other.json", "{}" } }, 1, "Staging contem arquivo invalido ou duplicado" },
        { "a backup name", { { "A.wav", "a" }, { ".backup-pad-1.wav", "b" } }, 1, "Staging contem arquivo invalido ou duplicado" },
        { "eleven of twelve samples", eleven, 12, "Staging divergente: 11/12 samples" },
        { "no sample at all", { { "info.txt", "x" } }, 0, "Staging divergente: 0/0 samples" },
        { "nothing staged", {}, 0, "Nenhum arquivo extraido para instalar" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stage (c.files);
        const auto outcome = commit (pad (c.fileCount));
        EXPECT_EQ (outcome.result.getErrorMessage(), c.message);
        // The folder has not been created by anything in this test, so its mere existence would
        // show that the commit went too far.
        EXPECT_FALSE (folder.exists());
    }

    staging.deleteRecursively();
    EXPECT_EQ (commit (pad (1)).result.getErrorMessage(), "Staging de instalacao ausente");
}

TEST_F (CommitFixture, ACommitReplacesItsOwnFilesWritesTheReceiptAndLeavesOnlyThat)
{
    put ("B.wav", "old B");
    put ("Other.wav", "another timbre");
    put (".belvarion-timbre-other.json", "{}");
    // Shares its beginning with the work files of "pad" up to the digit. The sweep has to match
    // the id together with the hyphen after it, or it would delete the work of another timbre.
    put (".installing-pad2-0123", "work of pad2");
    put (".installing-pad-stray", "left by a crash"); // swept by the commit's recovery

    // The sizes 3000 and 500 come back in the receipt below, and the differing contents show that
    // each file landed under its own name.
    const auto a = sampleBytes (3000, 1), b = sampleBytes (500, 2);
    stage ({ { "A.wav", a }, { "B.wav", b }, { "info.txt", "texto" } });

    std::vector<std::pair<int, int>> steps;
    // The two readings enclose the commit, so the time stamp in the receipt must lie between them.
    const auto before = juce::Time::currentTimeMillis();
    const auto outcome = commit (pad (2), {}, &steps);
    const auto after = juce::Time::currentTimeMillis();
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();

    EXPECT_EQ (outcome.audioFileCount, 2);
    ASSERT_EQ (outcome.files.size(), 3u);
    EXPECT_EQ (outcome.files[2].name, "info.txt");
    EXPECT_EQ (outcome.files[2].bytes, 5);
    // One report for each staged file, the text file included. Writing the receipt is not a step
    // of its own.
    EXPECT_EQ (steps, (std::vector<std::pair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));

    auto files = folderSnapshot (folder);
    // The receipt is taken out because its time stamp changes with every run; it is compared
    // separately below.
    const auto receipt = files[".belvarion-timbre-pad.json"];
    files.erase (".belvarion-timbre-pad.json");
    // The whole folder is compared, so a journal, temporary or backup left behind would fail here.
    // The stray file of "pad" is gone, and the files of the other timbres are as before.
    EXPECT_EQ (files, (std::map<std::string, std::string> { { ".belvarion-timbre-other.json", "{}" },
                                                            { ".installing-pad2-0123", "work of pad2" },
                                                            { "A.wav", a },
                                                            { "B.wav", b },
                                                            { "Other.wav", "another timbre" },
                                                            { "info.txt", "texto" } }));
    EXPECT_EQ (receiptWithoutTime (receipt, before, after),
               "{\"schema_version\":2,\"id\":\"pad\",\"name\":\"Pad Quente\",\"sha256\":\"" + commitDigest.toStdString()
                   + "\",\"download_bytes\":1234,\"audio_file_count\":2,\"installed_at_ms\":T,\"files\":["
                     "{\"name\":\"A.wav\",\"bytes\":3000},{\"name\":\"B.wav\",\"bytes\":500},{\"name\":\"info.txt\",\"bytes\":5}]}");
    EXPECT_TRUE (pad (2).isInstalledInFolder (folder));
    // The staged files have been moved out and not copied, so nothing is left in staging after a
    // successful commit.
    EXPECT_TRUE (childNames (staging).isEmpty());
}

TEST_F (CommitFixture, AFailureInsideTheTransactionPutsTheFolderBackByteForByte)
{
    struct Case
    {
        const char* what;
        std::function<void (CommitFixture&)> arrange;
        bool cancelAtTheSecondFile;
        const char* message;
    };

    // The rows stop the commit at different points: at a target that is a non-empty folder,
    // between two files, and at the receipt, when the samples have had their turn. The later the
    // stop, the more there is to undo.
    const std::vector<Case> cases {
        { "the second target is a folder", [] (CommitFixture& f) { f.put ("B.wav/keep.txt", "kept"); }, false, "Falha ao instalar B.wav" },
        { "cancelled before the second file", [] (CommitFixture&) {}, true, "Cancelado" },
        { "the receipt cannot be placed", [] (CommitFixture& f) { f.put (".belvarion-timbre-pad.json/keep", "kept"); }, false,
          "Falha ao registrar o timbre instalado" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        put ("A.wav", "old A");
        put ("C.wav", "old C");
        put ("Other.wav", "another timbre");
        c.arrange (*this);
        // Taken after the row's own arrangement, so that the blocking folders belong to the state
        // that must come back.
        const auto before = folderSnapshot (folder);
        const auto namesBefore = childNames (folder);

        stage ({ { "A.wav", "new A" }, { "B.wav", "new B" }, { "C.wav", "new C" } });
        int asked = 0;
        // The count goes up only in the row that cancels, as the && skips the rest otherwise. The
        // first question gets a no and the second a yes, so one file has been dealt with by then.
        const auto outcome = commit (pad (3), [&] { return c.cancelAtTheSecondFile && ++asked == 2; });

        EXPECT_EQ (outcome.result.getErrorMessage(), c.message);
        // Putting back means two things: A and C have their old content again, and where B did not
        // exist before it must be gone, not left as a new file.
        EXPECT_EQ (folderSnapshot (folder), before);
        EXPECT_EQ (childNames (folder), namesBefore);
        EXPECT_FALSE (pad (3).isInstalledInFolder (folder));
    }
}

TEST_F (CommitFixture, AJournalNamingAnythingButThisTimbresWorkFilesIsRefusedAndNothingIsDeleted)
{
    // The texts go into the JSON unescaped, so a backslash has to be doubled by the caller: four
    // in the source give two in the journal and one in the name that is read.
    const auto entry = [] (const juce::String& name, const juce::String& temporary, const juce::String& backup)
    {
        return "{\"name\":\"" + name + "\",\"bytes\":1,\"temporary\":\"" + temporary + "\",\"backup\":\"" + backup
               + "\",\"had_target\":false}";
    };
    const auto journal = [] (const juce::String& id, const juce::String& entries)
    {
        return "{\"schema_version\":2,\"id\":\"" + id + "\",\"phase\":\"committing\",\"entries\":" + entries + "}";
    };
    // An entry that passes the path rules. In the rows that use it the refusal must come from the
    // id or from the entry beside it.
    const auto good = entry ("A.wav", ".installing-pad-1", ".backup-pad-1");

    // Target, temporary and backup must each be a plain name in the folder, and the work files
    // must carry this timbre's id: ".installing-pad2-1" is refused for "pad". In the last row a
    // good entry comes first, so the entries have to be checked as a whole before the first one is
    // acted on.
    const std::vector<std::tuple<const char*, juce::String, const char*>> cases {
        { "a slash in the temporary", journal ("pad", "[" + entry ("A.wav", ".installing-pad-1/../../A.wav", ".backup-pad-1") + "]"),
          "Journal contem caminho transacional invalido" },
        { "a backslash in the backup", journal ("pad", "[" + entry ("A.wav", ".installing-pad-1", ".backup-pad-1\\\\x") + "]"),
          "Journal contem caminho transacional invalido" },
        { "another timbre's temporary", journal ("pad", "[" + entry ("A.wav", ".installing-pad2-1", ".backup-pad-1") + "]"),
          "Journal contem caminho transacional invalido" },
        { "a target in another folder", journal ("pad", "[" + entry ("x/A.wav", ".installing-pad-1", ".backup-pad-1") + "]"),
          "Journal contem caminho transacional invalido" },
        { "the parent as target", journal ("pad", "[" + entry ("..", ".installing-pad-1", ".backup-pad-1") + "]"),
          "Journal contem caminho transacional invalido" },
        { "another timbre's journal", journal ("pad2", "[" + good + "]"), "Journal pertence a outro timbre" },
        { "no entries", journal ("pad", "[]"), "Journal de instalacao invalido" },
        { "entries not a list", journal ("pad", "{}"), "Journal de instalacao invalido" },
        { "an entry that is no object", journal ("pad", "[" + good + ",3]"), "Entrada invalida no journal" },
    };

    for (auto& [what, text, message] : cases)
    {
        SCOPED_TRACE (what);
        folder.deleteRecursively();
        // Files that a rollback would really change: obeying the good entry would affect A.wav,
        // its temporary and its backup, so acting too early shows in the snapshot.
        put ("A.wav", "new A");
        put (".installing-pad-1", "temporary");
        put (".backup-pad-1", "old A");
        put (".belvarion-timbre-pad.installing", text.toStdString());
        const auto before = folderSnapshot (folder);

        EXPECT_EQ (recover (pad (1)).getErrorMessage(), message);
        // The journal itself is part of the snapshot, so a refused one stays where it is.
        EXPECT_EQ (folderSnapshot (folder), before);
    }
}

TEST_F (CommitFixture, AnOlderPlainMarkerSweepsOnlyThisTimbresTemporaries)
{
    // An empty marker, one with an older schema and one that is no JSON have in common that they
    // list no files. The recovery then goes by the name prefix of this timbre.
    for (auto* marker : { "", "{\"schema_version\":1,\"id\":\"pad\"}", "interrupted" })
    {
        SCOPED_TRACE (marker);
        folder.deleteRecursively();
        put ("A.wav", "a");
        put (".installing-pad-1", "t");
        put (".installing-pad-2", "t");
        put (".installing-pad2-1", "other timbre");
        put (".backup-pad-1", "b");
        put (".belvarion-timbre-pad.installing", marker);

        EXPECT_TRUE (recover (pad (1)).wasOk());
        // The marker and both temporaries of "pad" are gone. The backup stays, since it may be the
        // last copy of an old file and the marker does not say which.
        EXPECT_EQ (childNames (folder), juce::StringArray ({ ".backup-pad-1", ".installing-pad2-1", "A.wav" }));
    }

    // Works on what the last round left. The kind selects the prefix, so the backup of "pad" goes
    // and the temporary of "pad2" stays.
    EXPECT_TRUE (removeNamespacedInstallerArtifacts (pad (1), folder, "backup").wasOk());
    EXPECT_EQ (childNames (folder), juce::StringArray ({ ".installing-pad2-1", "A.wav" }));
    // A folder that does not exist has nothing to remove and counts as success.
    EXPECT_TRUE (removeNamespacedInstallerArtifacts (pad (1), folder.getChildFile ("missing"), "backup").wasOk());
}

TEST_F (CommitFixture, AJournalIsRolledBackUnlessItSaysCommittedThenRolledForward)
{
    // A crash while the second of three files was being placed: A replaced (its old copy in a backup), B new and in
    // place, C's new copy still under its temporary name, the receipt not reached.
    const auto arrange = [this] (const char* phase)
    {
        folder.deleteRecursively();
        put ("A.wav", "new A");
        put (".backup-pad-a", "old A");
        put ("B.wav", "new B");
        put ("C.wav", "old C");
        put (".installing-pad-c", "new C");
        put ("Other.wav", "another timbre");
        // The journal names the receipt as its last entry, treated like any other file.
        // "had_target" tells the rollback whether a file stood there before: for A it can put the
        // backup in place, for B it has to delete the new file.
        put (".belvarion-timbre-pad.installing",
             std::string ("{\"schema_version\":2,\"id\":\"pad\",\"phase\":\"") + phase + "\",\"entries\":["
                 "{\"name\":\"A.wav\",\"bytes\":5,\"temporary\":\".installing-pad-1\",\"backup\":\".backup-pad-a\",\"had_target\":true},"
                 "{\"name\":\"B.wav\",\"bytes\":5,\"temporary\":\".installing-pad-2\",\"backup\":\".backup-pad-b\",\"had_target\":false},"
                 "{\"name\":\"C.wav\",\"bytes\":5,\"temporary\":\".installing-pad-c\",\"backup\":\".backup-pad-c\",\"had_target\":true},"
                 "{\"name\":\".belvarion-timbre-pad.json\",\"bytes\":0,\"temporary\":\".installing-pad-r\",\"backup\":\".backup-pad-r\",\"had_target\":false}]}");
    };

    arrange ("committing");
    ASSERT_TRUE (recover (pad (3)).wasOk());
    // A comes back from its backup and B, which had no predecessor, is deleted. C has a target but
    // no backup yet, which means its old file was never moved away, so it is kept and only its
    // temporary goes.
    EXPECT_EQ (folderSnapshot (folder), (std::map<std::string, std::string> {
                                            { "A.wav", "old A" }, { "C.wav", "old C" }, { "Other.wav", "another timbre" } }));

    // Run again on what is left: nothing more to do.
    EXPECT_TRUE (recover (pad (3)).wasOk());

    arrange ("committed");
    ASSERT_TRUE (recover (pad (3)).wasOk());
    // With "committed" the files in place are final: the backup of A is deleted and not put back.
    // C stays old because the recovery clears work files and does not place a temporary that was
    // left over.
    EXPECT_EQ (folderSnapshot (folder), (std::map<std::string, std::string> {
                                            { "A.wav", "new A" }, { "B.wav", "new B" }, { "C.wav", "old C" },
                                            { "Other.wav", "another timbre" } }));
}

TEST (TimbreFileMoves, MovesReplaceTheirDestinationAndDeletesReportWhatStays)
{
    const auto folder = freshFolder ("moves");
    const auto a = folder.getChildFile ("a"), b = folder.getChildFile ("b");
    writeBytes (a, "new");
    writeBytes (b, "old");

    EXPECT_TRUE (safeMoveFileWithRetry (a, b, 2, 1));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (readBytes (b), "new");
    // The source is gone after the first move, so the second one fails.
    EXPECT_FALSE (safeMoveFileWithRetry (a, b, 2, 1));
    // Moving a file onto itself counts as done.
    EXPECT_TRUE (safeMoveFileWithRetry (b, b, 2, 1));

    // The file was already moved away; a delete succeeds when nothing is there afterwards, whoever
    // removed it.
    EXPECT_TRUE (safeDeleteFileWithRetry (a, 2, 1));
    EXPECT_TRUE (safeDeleteFileWithRetry (b, 2, 1));
    EXPECT_FALSE (b.exists());

    const auto full = folder.getChildFile ("full");
    writeBytes (full.getChildFile ("x"), "x");
    // A folder with content is not emptied on the way: the delete reports failure.
    EXPECT_FALSE (safeDeleteFileWithRetry (full, 2, 1));
    writeBytes (a, "a");
    // The destination cannot be replaced, and the source must survive the failed move with its
    // content, or the only copy would be lost.
    EXPECT_FALSE (safeMoveFileWithRetry (a, full, 2, 1));
    EXPECT_EQ (readBytes (a), "a");
}
