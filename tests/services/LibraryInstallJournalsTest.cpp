// The resume and transaction journals: their exact bytes, the reading rules and limits one step either side, the
// name check, the comparison with the pack, and the generated work-folder names.

#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    // Two characters repeated 32 times give the 64 hex digits of a SHA-256. The letters matter:
    // they make the upper-case form differ from this one, which the case tests below rely on.
    const juce::String digestA = juce::String::repeatedString ("a1", 32);
    const juce::String digestB = juce::String::repeatedString ("b2", 32);

    // The base is asked for at each call, so the URLs follow the base in force while the test
    // runs. The reader refuses URLs of another host.
    juce::String urlOf (const juce::String& name) { return distributionBaseUrl() + "/api/v1/library/files/" + name; }

    // One part is finished and one is untouched, so both forms of a part are covered. The second
    // part leaves out its last four values and relies on their defaults, which must be false and
    // zeros. The finished part's 4000 expanded bytes stay within the 5000 installed bytes, as a
    // valid state requires.
    LibraryInstallResumeState twoPartState()
    {
        LibraryInstallResumeState s;
        s.id = "dezav-offline";
        s.installFolder = "dezav-offline";
        s.stagingName = ".installing-dezav-offline-1f3a";
        s.targetVersion = 3;
        s.installedBytes = 5000;
        s.parts.push_back ({ urlOf ("a.zip"), digestA, 1200, true, 3, 2, 4000 });
        s.parts.push_back ({ urlOf ("b.zip"), digestB, 800 });
        return s;
    }

    // This must be kept in step with twoPartState(). The cases below edit it by searching for
    // exact pieces of text; if a piece is no longer found, the text stays as it was and a case
    // meant to be refused is accepted.
    juce::String exactResumeText()
    {
        return "{\"schema_version\":2,\"id\":\"dezav-offline\",\"install_folder\":\"dezav-offline\",\"target_version\":3,"
               "\"installed_bytes\":5000,\"staging_name\":\".installing-dezav-offline-1f3a\",\"parts\":["
               "{\"index\":0,\"download_url\":\"" + urlOf ("a.zip") + "\",\"sha256\":\"" + digestA
               + "\",\"download_bytes\":1200,\"extracted\":true,\"entry_count\":3,\"file_count\":2,\"expanded_bytes\":4000},"
                 "{\"index\":1,\"download_url\":\"" + urlOf ("b.zip") + "\",\"sha256\":\"" + digestB
               + "\",\"download_bytes\":800,\"extracted\":false,\"entry_count\":0,\"file_count\":0,\"expanded_bytes\":0}]}";
    }

    struct JournalFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        juce::File libraries = places.libraries();

        // The folder must exist before a test puts journals in it by hand, as readsBack() does.
        void SetUp() override { libraries.createDirectory(); }

        juce::File resumeFile() const { return libraryInstallResumeJournal (libraries, "dezav-offline"); }

        // The text is written as plain UTF-8 with no byte-order mark and its line endings
        // untouched, so the reader meets exactly the bytes of the case. The file has the pack's
        // own journal name, because the name is checked as well.
        bool readsBack (const juce::String& text, LibraryInstallResumeState& state) const
        {
            resumeFile().replaceWithText (text, false, false, nullptr);
            return readLibraryInstallResumeState (resumeFile(), state);
        }
    };
}

TEST_F (JournalFixture, TheResumeJournalIsOneLineOfJsonInItsFixedOrder)
{
    ASSERT_TRUE (writeLibraryInstallResumeState (libraries, twoPartState()));
    // Comparing bytes and not parsed values also fixes the key order, the absence of spaces and
    // the absence of a final line break.
    EXPECT_EQ (readBytes (resumeFile()), exactResumeText().toStdString());

    LibraryInstallResumeState read;
    ASSERT_TRUE (readLibraryInstallResumeState (resumeFile(), read));
    // ASSERT, because the lines below index both parts.
    ASSERT_EQ (read.parts.size(), 2u);
    EXPECT_EQ (read.stagingName, ".installing-dezav-offline-1f3a");
    EXPECT_TRUE (read.parts[0].extracted);
    EXPECT_EQ (read.parts[0].expandedBytes, 4000);
    EXPECT_FALSE (read.parts[1].extracted);

    // Nothing but the temporary-then-replace write leaves the folder.
    EXPECT_EQ (childNames (libraries), juce::StringArray (".install-resume-dezav-offline.json"));
}

TEST_F (JournalFixture, AnInvalidStateIsNeverWritten)
{
    auto s = twoPartState();
    // The part is still marked as not extracted, and such a part must have zero counts. The writer
    // checks the state before it touches the disk, so no file appears at all.
    s.parts[1].fileCount = 1; // not extracted yet counted
    EXPECT_FALSE (writeLibraryInstallResumeState (libraries, s));
    EXPECT_FALSE (resumeFile().exists());
}

TEST_F (JournalFixture, ResumeJournalReadingRulesAndLimits)
{
    const auto base = exactResumeText();

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // Replaces every match, so it suits text that occurs once or must change everywhere.
    const auto with = [&] (const juce::String& from, const juce::String& to) { return base.replace (from, to); };
    // Changes the first match at or after the start of part 0. Keys such as "download_bytes" occur
    // in both parts, and part 1 must stay valid so that the verdict rests on part 0 alone.
    const auto part0 = [&] (const juce::String& from, const juce::String& to)
    {
        const auto at = base.indexOf ("{\"index\":0");
        return base.substring (0, at) + base.substring (at).replaceFirstOccurrenceOf (from, to);
    };

    // Most refused rows spoil one thing in a text that is otherwise accepted, and a limit has one
    // row on it and one just past it. The index swap goes through 9, since changing 0 to 1
    // directly would leave two equal indexes that the next replacement could not tell apart. 3999
    // installed bytes fail against the 4000 expanded ones, and 4 files fail against 3 entries. The
    // largest part size, 4089446400, does not fit in a signed 32-bit integer, so sizes must be
    // read as 64-bit values.
    const std::vector<Case> cases {
        { "as written", base, true },
        { "schema 2.0 is the whole number 2", with ("\"schema_version\":2", "\"schema_version\":2.0"), true },
        { "schema 1", with ("\"schema_version\":2", "\"schema_version\":1"), false },
        { "schema as text", with ("\"schema_version\":2", "\"schema_version\":\"2\""), false },
        { "parts listed out of order", with ("\"index\":0", "\"index\":9").replace ("\"index\":1", "\"index\":0")
                                           .replace ("\"index\":9", "\"index\":1"), false },
        { "not extracted but a file counted", with ("\"extracted\":false,\"entry_count\":0,\"file_count\":0",
                                                    "\"extracted\":false,\"entry_count\":1,\"file_count\":1"), false },
        { "extracted written as 1", part0 ("\"extracted\":true", "\"extracted\":1"), false },
        { "extracted written as text", part0 ("\"extracted\":true", "\"extracted\":\"true\""), false },
        { "extracted without files", part0 ("\"file_count\":2", "\"file_count\":0"), false },
        { "more files than entries", part0 ("\"file_count\":2", "\"file_count\":4"), false },
        { "installed bytes at the limit", with ("\"installed_bytes\":5000", "\"installed_bytes\":85899345920"), true },
        { "installed bytes above the limit", with ("\"installed_bytes\":5000", "\"installed_bytes\":85899345921"), false },
        { "installed bytes below the expanded ones", with ("\"installed_bytes\":5000", "\"installed_bytes\":3999"), false },
        { "part size at the limit", part0 ("\"download_bytes\":1200", "\"download_bytes\":4089446400"), true },
        { "part size above the limit", part0 ("\"download_bytes\":1200", "\"download_bytes\":4089446401"), false },
        { "empty part", part0 ("\"download_bytes\":1200", "\"download_bytes\":0"), false },
        { "version at the limit", with ("\"target_version\":3", "\"target_version\":1000000000"), true },
        { "version above the limit", with ("\"target_version\":3", "\"target_version\":1000000001"), false },
        { "version 0", with ("\"target_version\":3", "\"target_version\":0"), false },
        { "version 2.5", with ("\"target_version\":3", "\"target_version\":2.5"), false },
        { "digest in upper case", part0 (digestA, digestA.toUpperCase()), true },
        { "digest one character short", part0 (digestA, digestA.dropLastCharacters (1)), false },
        { "URL of another host", part0 (urlOf ("a.zip"), "https://elsewhere.test/api/v1/library/files/a.zip"), false },
        { "staging of a pack whose id extends this one", with (".installing-dezav-offline-1f3a",
                                                               ".installing-dezav-offline-v1-1f3a"), false },
        { "staging without the generated suffix", with (".installing-dezav-offline-1f3a",
                                                        ".installing-dezav-offline-"), false },
        { "staging with a separator", with (".installing-dezav-offline-1f3a", ".installing-dezav-offline-1f3a/x"), false },
        { "unsafe id", with ("\"id\":\"dezav-offline\"", "\"id\":\"dezav offline\""), false },
        { "no parts", base.upToFirstOccurrenceOf ("\"parts\":[", true, false) + "]}", false },
        { "parts not an array", base.upToFirstOccurrenceOf ("\"parts\":", true, false) + "{}}", false },
        { "a repeated key", with ("\"id\":\"dezav-offline\"", "\"id\":\"dezav-offline\",\"id\":\"dezav-offline\""), false },
        { "not JSON", "{\"schema_version\":2,", false },
        { "empty file", "", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new state for each row, so nothing read earlier can carry over.
        LibraryInstallResumeState read;
        EXPECT_EQ (readsBack (c.text, read), c.accepted);
    }

    // An upper-case digest is not only accepted but comes back in lower case, so later code can
    // compare it with other lower-case digests directly.
    LibraryInstallResumeState read;
    ASSERT_TRUE (readsBack (part0 (digestA, digestA.toUpperCase()), read));
    EXPECT_EQ (read.parts[0].sha256, digestA);
}

TEST_F (JournalFixture, ResumeJournalEntryCountsSumToAtMost250000)
{
    // With 125000 entries in part 0 the totals are 250000, the last one allowed, and 250001.
    for (const int second : { 125000, 125001 })
    {
        SCOPED_TRACE (second);
        auto s = twoPartState();
        s.parts[0].entryCount = 125000;
        // The expanded sizes add up to 4000 + 1000 = 5000, exactly the installed bytes, so the
        // size rule holds in both rounds and only the entry total decides.
        s.parts[1] = { urlOf ("b.zip"), digestB, 800, true, second, 1, 1000 };
        EXPECT_EQ (s.isValid(), second == 125000);
    }
}

TEST_F (JournalFixture, ResumeJournalHoldsOneTo128Parts)
{
    // Only the upper bound is tried here; an empty list is the "no parts" row of the reading rules
    // above.
    for (const int count : { 128, 129 })
    {
        SCOPED_TRACE (count);
        auto s = twoPartState();
        s.parts.clear();

        // The parts have different URLs but share one digest, and 128 of them are valid, so equal
        // digests are no reason to refuse. None is extracted, so the default zero counts are
        // correct.
        for (int i = 0; i < count; ++i)
            s.parts.push_back ({ urlOf ("p" + juce::String (i) + ".zip"), digestA, 10 });

        EXPECT_EQ (s.isValid(), count == 128);
    }
}

TEST_F (JournalFixture, ResumeJournalSizeLimitIs512KiB)
{
    const auto base = exactResumeText();
    // The spaces go in after the opening brace, where JSON ignores them. The length is 1 + (total
    // - base) + (base - 1) = total, so the two texts below differ by a single space and only their
    // size can decide. 524288 is 512 * 1024.
    const auto padded = [&] (int total) { return "{" + juce::String::repeatedString (" ", total - base.length()) + base.substring (1); };

    LibraryInstallResumeState read;
    EXPECT_TRUE (readsBack (padded (524288), read));
    EXPECT_FALSE (readsBack (padded (524289), read));
}

TEST_F (JournalFixture, AResumeJournalUnderAnotherPacksNameIsRefused)
{
    ASSERT_TRUE (writeLibraryInstallResumeState (libraries, twoPartState()));
    // The copy has the right contents under the journal name of the pack "outro". The id inside
    // must agree with the file name, or one pack's progress could be taken for another's.
    const auto copy = libraryInstallResumeJournal (libraries, "outro");
    ASSERT_TRUE (resumeFile().copyFileTo (copy));

    LibraryInstallResumeState read;
    EXPECT_FALSE (readLibraryInstallResumeState (copy, read));
    // The original still reads, which shows that the copy was refused for its name and not for its
    // contents.
    EXPECT_TRUE (readLibraryInstallResumeState (resumeFile(), read));
}

TEST_F (JournalFixture, ASavedStateMatchesOnlyItsOwnPackVersionAndParts)
{
    LibraryPack pack;
    pack.id = "dezav-offline";
    pack.installFolder = "dezav-offline";
    pack.version = 3;
    pack.installedBytes = 5000;
    // The pack gives this digest in upper case while the state holds it in lower case, so the
    // first match below also shows that letter case does not count.
    pack.parts.push_back ({ urlOf ("a.zip"), digestA.toUpperCase(), 1200 });
    pack.parts.push_back ({ urlOf ("b.zip"), digestB, 800 });
    pack.downloadBytes = 2000;

    // The unchanged pack must match first; without that, the refusals below would prove nothing.
    const auto state = twoPartState();
    EXPECT_TRUE (libraryInstallResumeMatchesPack (state, pack));

    struct Change
    {
        const char* what;
        std::function<void (LibraryPack&)> apply;
    };

    // Each change leaves a plausible pack, so only the difference from the saved state can refuse
    // it. The size checks are exact: 5001 against 5000, or 801 against 800, is enough. Resuming
    // after such a change would mix files of two different packs in one staging folder.
    const std::vector<Change> changes {
        { "a new version", [] (LibraryPack& p) { p.version = 4; } },
        { "another declared size", [] (LibraryPack& p) { p.installedBytes = 5001; } },
        { "another folder", [] (LibraryPack& p) { p.installFolder = "dezav"; } },
        { "another digest", [] (LibraryPack& p) { p.parts[1].sha256 = digestA; } },
        { "another URL", [] (LibraryPack& p) { p.parts[1].downloadUrl = urlOf ("c.zip"); } },
        { "another part size", [] (LibraryPack& p) { p.parts[1].downloadBytes = 801; } },
        { "one part less", [] (LibraryPack& p) { p.parts.pop_back(); } },
    };

    for (auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // Every change is applied to a new copy, so the changes do not add up.
        auto changed = pack;
        c.apply (changed);
        EXPECT_FALSE (libraryInstallResumeMatchesPack (state, changed));
    }
}

TEST_F (JournalFixture, TheTransactionJournalIsOneLineAndReadStrictly)
{
    // The install folder "Dezav" differs from the id on purpose: the journal and the two work
    // folders are named after the id, not after the folder. `phase` is left unset because the
    // writer takes it as an argument.
    LibraryTransactionState t;
    t.id = "dezav-offline";
    t.installFolder = "Dezav";
    t.stagingName = ".installing-dezav-offline-ab12";
    t.backupName = ".backup-dezav-offline-9f";
    t.targetVersion = 7;
    t.previousWasValid = true;

    // The phase name is checked on writing too, so a word that the reader would refuse does not
    // reach the disk.
    EXPECT_FALSE (writeLibraryTransaction (libraries, t, "committed"));
    ASSERT_TRUE (writeLibraryTransaction (libraries, t, "backed_up"));

    const auto file = libraryTransactionJournal (libraries, "dezav-offline");
    // The order of the keys is part of the expected text. The cases below cut their pieces from
    // it, so a change here must be carried over to their `from` texts.
    const juce::String exact ("{\"schema_version\":1,\"id\":\"dezav-offline\",\"install_folder\":\"Dezav\",\"target_version\":7,"
                              "\"previous_was_valid\":true,\"staging_name\":\".installing-dezav-offline-ab12\","
                              "\"backup_name\":\".backup-dezav-offline-9f\",\"phase\":\"backed_up\"}");
    EXPECT_EQ (readBytes (file), exact.toStdString());

    LibraryTransactionState read;
    ASSERT_TRUE (readLibraryTransaction (file, read));
    EXPECT_EQ (read.phase, "backed_up");
    EXPECT_TRUE (read.previousWasValid);

    struct Case
    {
        const char* what;
        juce::String from, to;
        bool accepted;
    };

    // The flag must be a real JSON boolean; 1 and "true" are both refused. The two work folders
    // have separate prefixes and cannot stand in for each other. Spaces around the phase are
    // accepted, unlike an unknown word.
    const std::vector<Case> cases {
        { "previous_was_valid as the number 1", "\"previous_was_valid\":true", "\"previous_was_valid\":1", false },
        { "previous_was_valid as text", "\"previous_was_valid\":true", "\"previous_was_valid\":\"true\"", false },
        { "an unknown phase", "\"backed_up\"", "\"committed\"", false },
        { "schema 2", "\"schema_version\":1", "\"schema_version\":2", false },
        { "version above the limit", "\"target_version\":7", "\"target_version\":1000000001", false },
        { "version 1e9", "\"target_version\":7", "\"target_version\":1000000000", true },
        { "backup of a pack whose id extends this one", ".backup-dezav-offline-9f", ".backup-dezav-offline-v1-9f", false },
        { "staging named as a backup", ".installing-dezav-offline-ab12", ".backup-dezav-offline-ab12", false },
        { "phase with spaces around", "\"backed_up\"", "\" backed_up \"", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts again from the exact text, so one replacement is the only difference.
        file.replaceWithText (exact.replace (c.from, c.to), false, false, nullptr);
        EXPECT_EQ (readLibraryTransaction (file, read), c.accepted);
    }

    // Puts the unedited text back, so the copy can be refused only for its name.
    file.replaceWithText (exact, false, false, nullptr);
    const auto copy = libraryTransactionJournal (libraries, "outro");
    ASSERT_TRUE (file.copyFileTo (copy));
    EXPECT_FALSE (readLibraryTransaction (copy, read));
}

TEST (LibraryWorkNames, OnlyThisIdAndAGeneratedSuffixMatch)
{
    struct Case
    {
        const char* name;
        bool matches;
    };

    // The suffix must be 1 to 16 lower-case hex digits: sixteen f's match, and one digit more does
    // not. In "v1-1f3a" the "v" and the dash are not hex digits. This is what keeps the pack
    // "dezav-offline" from claiming the folders of "dezav-offline-v1", whose names begin with the
    // same text.
    const std::vector<Case> cases {
        { ".installing-dezav-offline-1f3a", true },
        { ".installing-dezav-offline-0", true },
        { ".installing-dezav-offline-ffffffffffffffff", true },
        { ".installing-dezav-offline-v1-1f3a", false },      // another pack's staging
        { ".installing-dezav-offline-1F3A", false },
        { ".installing-dezav-offline-", false },
        { ".installing-dezav-offline-1ffffffffffffffff", false },
        { ".installing-dezav-offline", false },
        { "installing-dezav-offline-1f3a", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isGeneratedWorkName (c.name, ".installing-", "dezav-offline"), c.matches);
    }

    // Ties the generator to the check: a suffix that the check refused would give a folder whose
    // name the journal reader refuses too.
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (isGeneratedWorkName (".backup-x-" + newWorkNameSuffix(), ".backup-", "x"));
}
