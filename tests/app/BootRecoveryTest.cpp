/*
 * Exercises what happens at the start after a run that did not end properly, and the promotion of
 * a working audio setup at the end of a run. The state lives in files in one settings folder: the
 * settings, the boot flag, the strike count, the audio-opening mark and the pending notices. A
 * typical case writes them, calls belvarionRunBootRecovery with a fixed stamp, then checks the
 * decision, the files on disk and the captured log. The fixed stamp makes the names of the files
 * moved aside predictable.
 */
#include "app/BootRecovery.h"
#include "app/SettingsFileGuard.h"
#include "tests/app/FileSizeLimit.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace belvarion::test;

namespace
{
    struct CapturingLogger : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& m) override { lines.add (m); }
        // Matches the start of a line only, so a test can leave out a variable ending.
        bool has (const juce::String& prefix) const
        {
            for (auto& l : lines)
                if (l.startsWith (prefix))
                    return true;
            return false;
        }
    };

    class BootRecovery : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Installed first, so whatever the recovery code logs during the case is captured.
            juce::Logger::setCurrentLogger (&log);
            settings = belvarionSettingsFile();
            settings.getParentDirectory().createDirectory();

            // Each case starts from an empty folder, also when the cases run in one process.
            for (const auto& f : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false))
                f.deleteFile();
        }

        // JUCE keeps a bare pointer to the current logger, and `log` is destroyed with the
        // fixture.
        void TearDown() override { juce::Logger::setCurrentLogger (nullptr); }

        // Adds to the settings on disk: the store loads the present file first, so keys not named
        // here keep their values. A test that needs a clean start must delete the file itself.
        void writeSettings (std::initializer_list<std::pair<const char*, juce::String>> values)
        {
            juce::PropertiesFile store (settings, belvarionSettingsOptions());
            for (auto& v : values)
                store.setValue (v.first, v.second);
            ASSERT_TRUE (store.save());
        }

        // Opens a new store for each read, so the answer comes from the disk and not from memory.
        // A missing key reads as an empty string.
        juce::String value (const char* key)
        {
            juce::PropertiesFile store (settings, belvarionSettingsOptions());
            return store.getValue (key);
        }

        // Tells a removed key from an empty one, which value() cannot.
        bool hasKey (const char* key)
        {
            juce::PropertiesFile store (settings, belvarionSettingsOptions());
            return store.containsKey (key);
        }

        // The name is the only content, so a test can tell by contains() which setup ended up
        // under which key.
        static juce::String setupXml (const char* name) { return "<DEVICESETUP deviceType=\"" + juce::String (name) + "\"/>"; }

        CapturingLogger log;
        juce::File settings;
    };
}

TEST_F (BootRecovery, SettingsFileLivesInTheQaFolder)
{
    EXPECT_EQ (settings, qaSettingsDir().getChildFile ("Belvarion.settings"));
    EXPECT_EQ (belvarionBootMarkerFile(), qaSettingsDir().getChildFile ("boot-recovery.flag"));
}

TEST_F (BootRecovery, StrikeFileIsReadFromLeadingDigitsAndClamped)
{
    // 37 is cut to 9 and -4 is raised to 0. Leading blanks are skipped and reading stops at the
    // first character that is no digit, so "1x" gives 1; text without a leading number gives 0.
    const std::pair<const char*, int> cases[] = { { "37", 9 }, { "-4", 0 }, { "abc", 0 }, { " 2 \n", 2 }, { "1x", 1 }, { "", 0 } };

    for (auto& [text, expected] : cases)
    {
        belvarionRecoveryStrikesFile().replaceWithText (text);
        EXPECT_EQ (belvarionReadRecoveryStrikes(), expected) << "strike file \"" << text << "\"";
    }

    // A count of zero is stored as no file at all; other counts are written as bare digits.
    belvarionSetRecoveryStrikes (0);
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());
    belvarionSetRecoveryStrikes (3);
    EXPECT_EQ (belvarionRecoveryStrikesFile().loadFileAsString(), "3");
}

TEST_F (BootRecovery, AHugeStrikeFileIsReadByItsHeadOnly)
{
    // 400 MB of a damaged file (sparse, so it costs no disk): the count is its first digit, and reading it must not
    // take the file into memory.
    const auto file = belvarionRecoveryStrikesFile();
    ASSERT_TRUE (file.replaceWithText ("2"));
    // Extends the one-byte file to 400 MiB; the added part reads as zero bytes, so the digit 2 is
    // followed by no other digit.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 400ll * 1024 * 1024), 0);

    auto peakKb = []
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        // The peak of the whole process so far, in KiB on Linux. It never goes down, so the value
        // taken before the read is a valid base and the difference is what the read added.
        return (long) usage.ru_maxrss;
    };

    const auto before = peakKb();
    EXPECT_EQ (belvarionReadRecoveryStrikes(), 2);
    // The allowance is 16 MiB, far below the 400 MiB that loading the whole file would take.
    EXPECT_LT (peakKb() - before, 16 * 1024) << "the peak memory grew by " << (peakKb() - before) << " KiB";
    EXPECT_EQ (file.getSize(), 400ll * 1024 * 1024) << "the file is read, never changed";

    // A folder in its place reads as no strikes.
    ASSERT_TRUE (file.deleteFile());
    // With a folder of that name the path exists but cannot be read as a file.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (belvarionReadRecoveryStrikes(), 0);
    ASSERT_TRUE (file.deleteRecursively());
}

TEST_F (BootRecovery, NoFlagMeansNoDecision)
{
    belvarionBootMarkerFile().deleteFile();
    // Without the flag the caller's safe mode comes back unchanged, here true, and nothing is
    // logged.
    auto d = belvarionRunBootRecovery (settings, true, "20260101-000000");
    EXPECT_TRUE (d.outcome.isEmpty());
    EXPECT_TRUE (d.safeMode);
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (BootRecovery, PendingSetupWithoutGoodOneIsDiscardedInSafeMode)
{
    // A setup still marked pending, with no audioSetupGood to go back to.
    writeSettings ({ { "audioSetupPending", "1" }, { "audioSetup", setupXml ("Novo") } });
    ASSERT_TRUE (belvarionWriteBootFlag());

    auto d = belvarionRunBootRecovery (settings, false, "20260101-101010");

    EXPECT_EQ (d.outcome, "descartada");
    EXPECT_TRUE (d.safeMode);
    // The setup is removed from the settings only together with a copy: the file checked below
    // still holds it, named after the key and the stamp.
    EXPECT_FALSE (hasKey ("audioSetup"));
    // The pending mark must be cleared too, or the next abnormal end would be judged as another
    // pending setup.
    EXPECT_EQ (value ("audioSetupPending"), "0");
    auto aside = settings.getSiblingFile ("audioSetup.recovered-20260101-101010.xml");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_TRUE (aside.loadFileAsString().contains ("Novo"));
    EXPECT_TRUE (log.has ("RECOVERY: setup de audio pendente descartado; sem configuracao boa conhecida"));
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists()) << "a pending setup leaves the strikes alone";
    EXPECT_EQ (belvarionRecoveryNoticeFor (d.outcome).title, juce::String::fromUTF8 ("Abrimos com o áudio padrão"));
}

TEST_F (BootRecovery, PendingSetupWithGoodOneRestoresItAndOverridesSafeMode)
{
    writeSettings ({ { "audioSetupPending", "1" }, { "audioSetup", setupXml ("Novo") }, { "audioSetupGood", setupXml ("Bom") } });
    belvarionWriteBootFlag();

    // Safe mode is passed in as true and must come back false: having a good setup to restore
    // outweighs the request.
    auto d = belvarionRunBootRecovery (settings, true, "20260101-111111");

    EXPECT_EQ (d.outcome, "restaurada");
    EXPECT_FALSE (d.safeMode);
    EXPECT_TRUE (value ("audioSetup").contains ("Bom"));
    EXPECT_TRUE (log.has ("RECOVERY: abrindo normalmente com a ultima configuracao boa (modo seguro desligado)"));
}

TEST_F (BootRecovery, TwoAbnormalEndsInARowQuarantineThenRestore)
{
    writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "audioSetupGood", setupXml ("Bom") }, { "chain", "<CHAIN/>" } });
    // Written once for both runs below. The second run reaches a decision, so the flag must still
    // be there after the first.
    belvarionWriteBootFlag();

    // First abnormal end: settings kept, no notice, count 1.
    auto first = belvarionRunBootRecovery (settings, false, "20260101-120000");
    EXPECT_TRUE (first.outcome.isEmpty());
    EXPECT_FALSE (first.safeMode);
    EXPECT_EQ (belvarionReadRecoveryStrikes(), 1);
    EXPECT_TRUE (log.has ("RECOVERY: fechamento anormal (1/2); abrindo com a configuracao salva, sem quarentena."));
    EXPECT_TRUE (hasKey ("chain"));

    // Second: audio setup and chain moved aside, last good restored, count back to 0.
    auto second = belvarionRunBootRecovery (settings, false, "20260101-120100");
    // The count goes from 1 to 2, which triggers the quarantine; the outcome is still "restaurada"
    // because a good setup took the place of the one moved aside.
    EXPECT_EQ (second.outcome, "restaurada");
    EXPECT_FALSE (second.safeMode);
    EXPECT_FALSE (hasKey ("chain"));
    EXPECT_TRUE (value ("audioSetup").contains ("Bom"));
    EXPECT_TRUE (settings.getSiblingFile ("chain.recovered-20260101-120100.xml").existsAsFile());
    // The setup moved aside is the one in use, not the good copy that replaces it.
    EXPECT_TRUE (settings.getSiblingFile ("audioSetup.recovered-20260101-120100.xml").loadFileAsString().contains ("Atual"));
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());
}

TEST_F (BootRecovery, SecondAbnormalEndWithoutGoodSetupIsQuarantine)
{
    writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "chain", "<CHAIN/>" } });
    belvarionWriteBootFlag();
    // Stands for an earlier abnormal end, so the single run below is the second in a row.
    belvarionSetRecoveryStrikes (1);

    auto d = belvarionRunBootRecovery (settings, false, "20260101-130000");

    EXPECT_EQ (d.outcome, "quarentena");
    EXPECT_TRUE (d.safeMode);
    EXPECT_FALSE (hasKey ("audioSetup"));
    EXPECT_FALSE (hasKey ("chain"));
    EXPECT_EQ (belvarionRecoveryNoticeFor (d.outcome).title, juce::String::fromUTF8 ("Abrimos em modo seguro"));
}

TEST_F (BootRecovery, MissingSettingsFileStillCountsStrikes)
{
    // There is nothing to move or restore, yet 1 + 1 still reaches the limit and safe mode is
    // chosen.
    settings.deleteFile();
    belvarionWriteBootFlag();
    belvarionSetRecoveryStrikes (1);

    auto d = belvarionRunBootRecovery (settings, false, "20260101-140000");
    EXPECT_EQ (d.outcome, "quarentena");
    EXPECT_TRUE (d.safeMode);
}

TEST_F (BootRecovery, ExistingAsideFileIsKeptAndTheNewCopyGoesBesideIt)
{
    writeSettings ({ { "audioSetup", setupXml ("Segundo") } });
    // The exact name the quarantine would pick for this key and stamp.
    auto taken = settings.getSiblingFile ("audioSetup.recovered-20260101-150000.xml");
    taken.replaceWithText ("<primeiro/>");

    auto name = belvarionQuarantineSetting (settings, "audioSetup", "20260101-150000");

    EXPECT_EQ (taken.loadFileAsString(), "<primeiro/>");
    // The number goes between the stamp and the extension, starting at 2, and the caller gets the
    // name really used.
    EXPECT_EQ (name, "audioSetup.recovered-20260101-150000-2.xml");
    EXPECT_TRUE (settings.getSiblingFile (name).loadFileAsString().contains ("Segundo"));
    EXPECT_FALSE (hasKey ("audioSetup"));
}

TEST_F (BootRecovery, ShutdownPromotesOnlyAHealthySetup)
{
    writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "audioSetupGood", setupXml ("Antigo") },
                     { "audioSetupHealthy", "0" }, { "audioSetupPending", "1" } });
    belvarionPromoteHealthyAudioSetup (settings);
    // Not healthy means no promotion: the earlier good setup stays, though a current one is there.
    EXPECT_TRUE (value ("audioSetupGood").contains ("Antigo"));
    EXPECT_FALSE (log.has ("AUDIO_GOOD:"));

    // Changes one key only; the pending mark is still "1" from the first write, so the "0" checked
    // below comes from the promotion.
    writeSettings ({ { "audioSetupHealthy", "1" } });
    belvarionPromoteHealthyAudioSetup (settings);
    EXPECT_TRUE (value ("audioSetupGood").contains ("Atual"));
    EXPECT_EQ (value ("audioSetupPending"), "0");
    EXPECT_TRUE (log.has ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"));
}

// The recovery at the start and the promotion at the end save the settings with no window to say it on: a save that
// cannot be written (a disk that fills up in the middle of it) leaves the file as it was, byte for byte, and the log
// says why, in the words the save control uses; the promotion does not claim it happened.
TEST_F (BootRecovery, ASaveThatCannotBeWrittenLeavesTheFileWholeAndTheLogSaysWhy)
{
    juce::String chain ("<CHAIN>");

    // Makes the chain at least 16 Ki characters long, so that the settings file is large and half
    // its size is a limit the save runs into midway.
    while (chain.length() < 16 * 1024)
        chain << "<SLOT index=\"" << chain.length() << "\" id=\"internal:timbres\"/>";

    // Both operations start from the same settings, which are marked healthy for the promotion and
    // pending for the recovery.
    const struct
    {
        const char* what;
        std::function<void()> run;
    } saves[] = {
        { "the promotion at the end", [this] { belvarionPromoteHealthyAudioSetup (settings); } },
        { "the recovery of a pending setup", [this] { belvarionRunBootRecovery (settings, false, "20260107-090000"); } },
    };

    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.what);
        // Called again by hand to empty the folder, so the second operation does not meet files
        // left by the first.
        SetUp();
        writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "audioSetupGood", setupXml ("Bom") },
                         { "audioSetupHealthy", "1" }, { "audioSetupPending", "1" }, { "chain", chain + "</CHAIN>" } });
        ASSERT_TRUE (belvarionWriteBootFlag());
        juce::MemoryBlock before;
        ASSERT_TRUE (settings.loadFileAsData (before));
        // Drops what the preparation logged; the checks below must see only the lines of the
        // failed save.
        log.lines.clear();

        {
            // Half the present size cannot hold the new file, which keeps the large chain. The
            // inner block ends the limit object's life before the file is read back and the next
            // round writes its own.
            FileSizeLimit limited ((rlim_t) before.getSize() / 2);
            ASSERT_TRUE (limited.ok);
            save.run();
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (settings.loadFileAsData (after));
        // Compared as raw bytes, so a partial write or a rewrite with the same values would both
        // show.
        EXPECT_TRUE (after == before) << after.getSize() << " of " << before.getSize() << " bytes";
        EXPECT_TRUE (log.has ("SETUP: configuracoes nao salvas: "
                              + juce::String::fromUTF8 ("o arquivo passou do tamanho que o sistema permite") + " ("
                              + settings.getFullPathName() + ")"))
            << log.lines.joinIntoString ("\n");
        EXPECT_FALSE (log.has ("AUDIO_GOOD:"));
        // JUCE writes a temporary sibling with "_temp" in its name before replacing a file; a
        // failed save must not leave one behind.
        EXPECT_EQ (settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);
    }
}

TEST_F (BootRecovery, BootFlagHoldsAnIsoTimestamp)
{
    ASSERT_TRUE (belvarionWriteBootFlag());
    auto text = belvarionBootMarkerFile().loadFileAsString();
    // Text that cannot be parsed gives a Time of 0, so a value above 0 proves a readable
    // timestamp. The dot checked next shows that it carries fractions of a second.
    EXPECT_TRUE (juce::Time::fromISO8601 (text).toMilliseconds() > 0) << text;
    EXPECT_TRUE (text.contains ("."));
}

TEST_F (BootRecovery, TheLogSaysOnlyTheSafeModeTheStartOpensInAndNamesTheFilesMovedAside)
{
    // `strikesBefore` is the count before the run, which adds its own abnormal end; `moved` lists
    // the expected files in the order the decision reports them, the audio setup before the chain.
    struct Case
    {
        const char* name;
        bool pending, withGood;
        int strikesBefore;
        bool safeMode;
        juce::StringArray moved;
    };

    // A pending setup moves only the audio setup, even at zero strikes. Without one, the first
    // abnormal end moves nothing and the second moves the chain as well. Safe mode follows in just
    // the two cases that have no good setup to fall back on.
    const Case cases[] = {
        { "a first abnormal end", false, true, 0, false, {} },
        { "a pending setup with a good one", true, true, 0, false, { "audioSetup.recovered-20260102-080000.xml" } },
        { "a pending setup without a good one", true, false, 0, true, { "audioSetup.recovered-20260102-080000.xml" } },
        { "a second abnormal end with a good setup", false, true, 1, false,
          { "audioSetup.recovered-20260102-080000.xml", "chain.recovered-20260102-080000.xml" } },
        { "a second abnormal end without one", false, false, 1, true,
          { "audioSetup.recovered-20260102-080000.xml", "chain.recovered-20260102-080000.xml" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // writeSettings merges into the present file, so a good setup from the case before would
        // otherwise carry over.
        settings.deleteFile();
        belvarionSetRecoveryStrikes (c.strikesBefore);

        // All cases share one stamp; a copy left from the case before would push the new one to a
        // "-2" name.
        for (const auto& f : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.recovered-*"))
            f.deleteFile();

        writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "chain", "<CHAIN/>" }, { "audioSetupPending", c.pending ? "1" : "0" } });

        if (c.withGood)
            writeSettings ({ { "audioSetupGood", setupXml ("Bom") } });

        ASSERT_TRUE (belvarionWriteBootFlag());
        // Only the lines of the recovery itself may count in the checks on wording.
        log.lines.clear();

        // The command line asked for safe mode: the decision overrides it either way.
        const auto d = belvarionRunBootRecovery (settings, true, "20260102-080000");

        // One account of the start: safe mode is named exactly when the start opens in it.
        const auto said = log.lines.joinIntoString ("\n");
        EXPECT_EQ (d.safeMode, c.safeMode);
        EXPECT_EQ (log.has ("RECOVERY: iniciando em MODO SEGURO"), c.safeMode) << said;
        // Searches the whole log and not just line starts, so a mention of safe mode inside some
        // other line is caught too.
        EXPECT_EQ (said.contains ("MODO SEGURO"), c.safeMode) << said;
        EXPECT_EQ (d.movedFiles, c.moved);
        // Filled in for each case, also for the first, where nothing was moved.
        EXPECT_EQ (d.asideFolder, settings.getParentDirectory());

        for (const auto& name : c.moved)
        {
            EXPECT_TRUE (d.asideFolder.getChildFile (name).existsAsFile()) << name;
            // The decision and the log must agree on the names, since the log may be what the user
            // looks at later.
            EXPECT_TRUE (log.lines.joinIntoString ("\n").contains (name)) << "the log names " << name;
        }
    }
}

TEST_F (BootRecovery, NoticesNotShownYetStayOnDiskAndNameWhatWasMovedAndWhere)
{
    const auto file = belvarionPendingRecoveryNoticeFile();
    EXPECT_EQ (file, qaSettingsDir().getChildFile ("boot-recovery.notice"));
    // No file yet reads as an empty list.
    EXPECT_TRUE (belvarionReadPendingRecoveryNotices (file).empty());

    const auto folder = settings.getParentDirectory();
    // Filled in the order outcome, stamp, folder, moved files.
    const PendingRecoveryNotice quarantine { "quarentena", "20260103-090000", folder,
                                             { "audioSetup.recovered-20260103-090000.xml", "chain.recovered-20260103-090000.xml" } };
    const PendingRecoveryNotice restored { "restaurada", "20260103-091500", folder, { "audioSetup.recovered-20260103-091500-2.xml" } };

    ASSERT_TRUE (belvarionWritePendingRecoveryNotices (file, { quarantine }));
    // A write replaces the whole list: the quarantine goes in twice, yet two notices come back and
    // not three.
    ASSERT_TRUE (belvarionWritePendingRecoveryNotices (file, { quarantine, restored }));
    const auto back = belvarionReadPendingRecoveryNotices (file);
    ASSERT_EQ (back.size(), 2u);
    EXPECT_TRUE (back[0] == quarantine);
    EXPECT_TRUE (back[1] == restored);

    // One box for both: the newest one's title, every file by its name and the folder they are in; no pattern.
    const auto notice = belvarionRecoveryNoticeFor (back);
    // The list runs from oldest to newest, so the last entry, the restored one, gives the title.
    EXPECT_EQ (notice.title, juce::String::fromUTF8 ("Abrimos com o seu áudio anterior"));

    for (const auto& name : { quarantine.movedFiles[0], quarantine.movedFiles[1], restored.movedFiles[0] })
        EXPECT_TRUE (notice.message.contains (name)) << name;

    EXPECT_TRUE (notice.message.contains (folder.getFullPathName()));
    EXPECT_TRUE (notice.message.contains ("cadeia de plugins"));
    EXPECT_FALSE (notice.message.contains ("*"));
    // indexOf gives -1 for a missing name, which would pass as "earlier"; the loop above has
    // already shown that both names are present.
    EXPECT_LT (notice.message.indexOf (restored.movedFiles[0]), notice.message.indexOf (quarantine.movedFiles[0]))
        << "the newest first";

    // A recovery that found nothing to move says so without naming a folder.
    const auto nothingMoved = belvarionRecoveryNoticeFor (std::vector<PendingRecoveryNotice> { { "quarentena", "20260103-100000", folder, {} } });
    EXPECT_EQ (nothingMoved.title, juce::String::fromUTF8 ("Abrimos em modo seguro"));
    EXPECT_FALSE (nothingMoved.message.contains (folder.getFullPathName()));

    // Only the newest few are kept; an empty list removes the file.
    std::vector<PendingRecoveryNotice> many;

    // Three more than the limit. Each has its own stamp, so the comparison below shows that the
    // last one survived and the surplus was not cut from the end.
    for (int i = 0; i < maxPendingRecoveryNotices + 3; ++i)
        many.push_back ({ "descartada", "2026010" + juce::String (i), folder, {} });

    ASSERT_TRUE (belvarionWritePendingRecoveryNotices (file, many));
    const auto kept = belvarionReadPendingRecoveryNotices (file);
    ASSERT_EQ ((int) kept.size(), maxPendingRecoveryNotices);
    EXPECT_TRUE (kept.back() == many.back());
    // An empty list succeeds by deleting the file, so no empty document stays behind.
    ASSERT_TRUE (belvarionWritePendingRecoveryNotices (file, {}));
    EXPECT_FALSE (file.exists());
}

TEST_F (BootRecovery, ADamagedOrNewerNoticeFileGivesNoNoticeAndANewerOneIsLeftAlone)
{
    const auto file = belvarionPendingRecoveryNoticeFile();
    // In order: a higher version number, markup cut off in the middle, plain text, and a relative
    // folder in an otherwise complete notice.
    const char* texts[] = {
        "<RECOVERYNOTICES version=\"2\"><NOTICE outcome=\"quarentena\"/></RECOVERYNOTICES>",
        "<RECOVERYNOTICES version=\"1\"><NOTICE outcome=\"quarentena\"",
        "isto nao e um aviso",
        "<RECOVERYNOTICES version=\"1\"><NOTICE outcome=\"restaurada\" folder=\"relativa\"/></RECOVERYNOTICES>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_TRUE (belvarionReadPendingRecoveryNotices (file).empty());
        // Reading must not repair or delete what it rejects; the text stays as written, which
        // matters for the file with the higher version.
        EXPECT_EQ (file.loadFileAsString(), text);
    }

    // A moved file's name never carries a folder of its own.
    ASSERT_TRUE (file.replaceWithText ("<RECOVERYNOTICES version=\"1\"><NOTICE outcome=\"restaurada\" folder=\"/tmp\">"
                                       "<MOVED file=\"../../etc/passwd\"/><MOVED file=\"chain.recovered-1.xml\"/></NOTICE></RECOVERYNOTICES>"));
    const auto read = belvarionReadPendingRecoveryNotices (file);
    ASSERT_EQ (read.size(), 1u);
    // The entry with a path is dropped as a whole and not shortened to its last part, while the
    // other entry and the notice itself stay.
    EXPECT_EQ (read[0].movedFiles, juce::StringArray ({ "chain.recovered-1.xml" }));

    // Larger than any list of four could be: not read at all.
    juce::String big ("<RECOVERYNOTICES version=\"1\">");
    // The text is plain ASCII, so its length in characters is also its size in bytes; the loop
    // stops just above the limit.
    while (big.length() <= maxPendingRecoveryNoticeFileBytes)
        big << "<NOTICE outcome=\"quarentena\" stamp=\"x\"/>";
    ASSERT_TRUE (file.replaceWithText (big + "</RECOVERYNOTICES>"));
    EXPECT_TRUE (belvarionReadPendingRecoveryNotices (file).empty());
    file.deleteFile();
}

TEST_F (BootRecovery, SettingsNestedPastTheStackAreNeverHandedToAStoreAndAreKeptAsideWhole)
{
    const auto deep = juce::String (nestedElements (stackBreakingDepth));
    // Past the values' depth limit: the store would parse it when asked for it as XML and at every save.
    const auto escapedDeep = juce::String::repeatedString ("&lt;d&gt;", 60) + juce::String::repeatedString ("&lt;/d&gt;", 60);
    // Gives each form a readable good setup ahead of the nested part, so that a reader which took
    // in only part of the file would have something to find.
    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"audioSetupGood\"><DEVICESETUP deviceType=\"Bom\"/></VALUE>\n");

    // `utf16` chooses the encoding on disk; the first and third forms hold the same text.
    struct Form
    {
        const char* name;
        juce::String text;
        bool utf16;
    };

    // The nesting in the file; in a value kept as text; the first form in UTF-16, which the store converts before
    // it parses.
    const Form forms[] = {
        { "nested in a value", head + "  <VALUE name=\"chain\">" + deep + "</VALUE>\n</PROPERTIES>\n", false },
        { "markup of a value kept as text", head + "  <VALUE name=\"chain\" val=\"" + escapedDeep + "\"/>\n</PROPERTIES>\n", false },
        { "nested in a UTF-16 file", head + "  <VALUE name=\"chain\">" + deep + "</VALUE>\n</PROPERTIES>\n", true },
    };

    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.name);

        for (const auto& f : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.recovered-*"))
            f.deleteFile();

        // The two flags ask for UTF-16 and for its byte order mark; the null line ending keeps the
        // text's own line breaks.
        ASSERT_TRUE (settings.replaceWithText (form.text, form.utf16, form.utf16, nullptr));
        juce::MemoryBlock written;
        // The bytes as written, encoding included, for the comparison with the copy set aside.
        ASSERT_TRUE (settings.loadFileAsData (written));
        EXPECT_FALSE (belvarionSettingsFileIsSafeToParse (settings));

        // A second abnormal end in a row: the recovery counts the file as unreadable and moves nothing out of it.
        belvarionSetRecoveryStrikes (1);
        ASSERT_TRUE (belvarionWriteBootFlag());
        const auto d = belvarionRunBootRecovery (settings, false, "20260105-070000");
        EXPECT_EQ (d.outcome, "quarentena");
        // Two strikes still give the quarantine outcome, but no setting is taken out of a file
        // that is not parsed. Copying a single setting from it is refused as well, though the good
        // setup stands near its top.
        EXPECT_TRUE (d.movedFiles.isEmpty());
        EXPECT_FALSE (belvarionCopySetting (settings, "audioSetupGood", "audioSetup"));

        // The store the main component would open on a file it could not move aside reads none of it.
        SettingsFileCheck stuck;
        // Filled in by hand to stand for a check that could not move the file away.
        stuck.outcome = SettingsFileCheck::Outcome::keptInPlace;
        const auto options = belvarionSettingsStoreOptions (stuck, settings);
        EXPECT_TRUE (options.doNotSave);
        // Another path together with doNotSave means the store neither reads the damaged file nor
        // writes over it.
        EXPECT_NE (options.getDefaultFile(), settings);
        EXPECT_EQ (juce::PropertiesFile (options).getAllProperties().size(), 0);

        // The start-up check keeps it aside, byte for byte, with the damaged settings' notice.
        const auto check = belvarionCheckSettingsFile (settings, "20260105-070000");
        // An ASSERT, because the lines after it need asideName to name a real file.
        ASSERT_EQ (check.outcome, SettingsFileCheck::Outcome::setAside);
        EXPECT_FALSE (settings.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (settings.getSiblingFile (check.asideName).loadFileAsData (kept));
        EXPECT_TRUE (kept == written);
        EXPECT_EQ (belvarionSettingsNoticeFor (check).title, juce::String::fromUTF8 ("Configurações não puderam ser lidas"));
        // Removed so that the next form, checked with the same stamp, does not find this copy.
        settings.getSiblingFile (check.asideName).deleteFile();
    }
}

TEST_F (BootRecovery, ANoticeBlamesTheDriverOnlyWhenTheRunThatEndedWasOpeningTheAudioDevice)
{
    // As in the log test, but the strikes and the presence of a good setup are here to produce
    // each outcome that can raise a notice.
    struct Case
    {
        const char* name;
        bool pending, withGood;
        int strikesBefore;
        const char* outcome;
    };

    const Case cases[] = {
        { "a pending setup with a good one", true, true, 0, "restaurada" },
        { "a pending setup without one", true, false, 0, "descartada" },
        { "a second abnormal end with a good setup", false, true, 1, "restaurada" },
        { "a second abnormal end without one", false, false, 1, "quarentena" },
    };

    for (const auto& c : cases)
    {
        // Each case runs twice with equal settings; only the audio-opening mark differs, so a
        // change in the wording comes from that mark.
        for (const bool inOpening : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (inOpening ? ", ended while the device opened" : ", ended elsewhere"));
            settings.deleteFile();
            // Notices add up in this file; one left from an earlier round would appear in `later`
            // but not in `now`.
            belvarionPendingRecoveryNoticeFile().deleteFile();
            writeSettings ({ { "audioSetup", setupXml ("Atual") }, { "chain", "<CHAIN/>" },
                             { "audioSetupPending", c.pending ? "1" : "0" } });

            if (c.withGood)
                writeSettings ({ { "audioSetupGood", setupXml ("Bom") } });

            belvarionSetRecoveryStrikes (c.strikesBefore);
            ASSERT_TRUE (belvarionWriteBootFlag());
            // Describes the run that ended, so it has to be set before the recovery reads it and
            // removes it.
            belvarionMarkAudioOpening (inOpening);

            const auto d = belvarionRunBootRecovery (settings, false, "20260105-080000");
            ASSERT_EQ (d.outcome, c.outcome);
            EXPECT_FALSE (belvarionAudioOpeningMarkerFile().exists()) << "the mark is the ended run's alone";

            // As shown at once, and as a later start shows it from the file.
            const auto now = belvarionRecoveryNoticeFor (belvarionRecoveryNoticesToShow (d));
            const auto later = belvarionRecoveryNoticeFor (belvarionReadPendingRecoveryNotices (belvarionPendingRecoveryNoticeFile()));

            for (const auto& notice : { now, later })
            {
                // The mark changes the message only; the title follows from the outcome.
                EXPECT_EQ (notice.title, belvarionRecoveryNoticeFor (c.outcome).title);
                // A quarantine does not blame the driver even when the run ended in the opening,
                // so its expected value is false in both rounds.
                EXPECT_EQ (notice.message.contains ("travou a abertura"), inOpening && juce::String (c.outcome) != "quarentena")
                    << notice.message;

                if (! inOpening)
                    EXPECT_TRUE (notice.message.contains (juce::String::fromUTF8 ("não enquanto abria o driver"))) << notice.message;
            }
        }
    }

    // A start with nothing to recover leaves no mark of an earlier run behind.
    belvarionBootMarkerFile().deleteFile();
    // A mark without the boot flag: no recovery takes place, yet the mark must go, or a later
    // abnormal end would be put down to the audio device.
    belvarionMarkAudioOpening (true);
    belvarionRunBootRecovery (settings, false, "20260105-081000");
    EXPECT_FALSE (belvarionAudioOpeningMarkerFile().exists());
}

TEST_F (BootRecovery, EveryCopyOnDiskIsNamedOnceAlsoWhenTwoStartsShareASecond)
{
    // A start killed after its moves, before its notice recorded them, and the next start of the same second.
    const auto folder = settings.getParentDirectory();
    const juce::String stamp ("20260107-100000");

    // Five files: two of the stamp without a number, one with "-2", one temporary of the same
    // stamp, and one from another start. Only the first three belong in the notices.
    for (const auto* name : { "audioSetup.recovered-20260107-100000.xml", "chain.recovered-20260107-100000.xml",
                              "audioSetup.recovered-20260107-100000-2.xml", "audioSetup.recovered-20260107-100000_temp1f.xml",
                              "chain.recovered-20260106-090000.xml" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<DEVICESETUP/>"));

    // The first start was cut short and recorded no files, so its copies have to be found on disk
    // by the stamp. The second did record its own.
    const std::vector<PendingRecoveryNotice> notices { { "interrompida", stamp, folder, {} },
                                                       { "restaurada", stamp, folder, { "audioSetup.recovered-20260107-100000-2.xml" } } };
    const auto copies = belvarionRecoveredCopiesOf (notices);
    ASSERT_EQ (copies.size(), 2u);
    // The "-2" file shares the stamp but is claimed by the second notice, so the first one does
    // not list it again.
    EXPECT_EQ (copies[0], juce::StringArray ({ "audioSetup.recovered-20260107-100000.xml", "chain.recovered-20260107-100000.xml" }));
    EXPECT_EQ (copies[1], juce::StringArray ({ "audioSetup.recovered-20260107-100000-2.xml" }));

    // In the box: each once, a temporary and another start's copy not at all.
    const auto message = belvarionRecoveryNoticeFor (notices).message;

    for (const auto* name : { "audioSetup.recovered-20260107-100000.xml", "chain.recovered-20260107-100000.xml",
                              "audioSetup.recovered-20260107-100000-2.xml" })
    {
        const juce::String line = juce::String::fromUTF8 ("• ") + name + " (";
        // First and last position agree when the line appears once, but also when it is missing
        // and both are -1; the next check rules that out.
        EXPECT_EQ (message.indexOf (line), message.lastIndexOf (line)) << name;
        EXPECT_TRUE (message.contains (line)) << name;
    }

    EXPECT_FALSE (message.contains ("_temp"));
    // The stamp of the other start must not show up, although its file lies in the same folder.
    EXPECT_FALSE (message.contains ("20260106-090000"));
}
