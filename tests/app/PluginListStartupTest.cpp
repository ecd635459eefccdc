// The plug-in roles and system Audio Unit rules, and the known-plug-in list's start-up: restore, cleaning,
// quarantine of crashed plug-ins and the one-time migration, with their files and log lines.

#include "app/PluginListStartup.h"
#include "plugins/PluginRoles.h"
#include "tests/audio/host/HostTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::host;
using namespace BelvarionPluginScan;

// A keyword counts only when it fills a whole part between separators. "Fx|Instrument " passes
// despite its trailing space, while "Instrument Effect", "Sampler Fx" and "Synthesizer" merely
// contain one and fail, as does a quoted 'Synth'.
TEST (PluginRoles, CategoriesThatDeclareAnInstrument)
{
    const std::pair<const char*, bool> cases[] = {
        { "Fx|Instrument", true }, { "Fx|Instrument ", true }, { "Synth/Sampler", true }, { "Fx;Synths", true },
        { "Music Device", true }, { "VSTi", true }, { "Instrument Effect", false }, { "Synthesizer", false },
        { "'Synth'", false }, { "Drum Machine", false }, { "", false }, { "Sampler Fx", false },
    };

    for (auto [category, expected] : cases)
        EXPECT_EQ (categoriaDeclaraInstrumento (category), expected) << category;
}

TEST (PluginRoles, SystemAudioUnits)
{
    // Both the type and the maker decide. Apple's mixers, generators and panners (maker code appl)
    // are system units, its effects and synths are not, and the same mixer under ACME is not. The
    // second row shows that letter case in the prefix does not matter.
    const std::pair<const char*, bool> cases[] = {
        { "AudioUnit:Mixers/aumx,mcmx,appl", true },
        { "audiounit:generators/augn,afpl,appl", true },
        { "AudioUnit:Panners/aupn,sphr,appl", true },
        { "AudioUnit:Effects/aufx,rvb2,appl", false },
        { "AudioUnit:Synths/aumu,samp,appl", false },
        { "AudioUnit:Mixers/aumx,mcmx,ACME", false },
        { "/opt/vst3/Mixer.vst3", false },
    };

    for (auto [id, expected] : cases)
        EXPECT_EQ (ehAudioUnitDeSistema (id), expected) << id;
}

TEST (PluginRoles, TheDeadMansPedalFileLosesSystemUnitsBlanksAndRepeats)
{
    const auto folder = freshFolder ("deadman");
    const auto file = folder.getChildFile ("PluginsComProblema.txt");
    // Nothing has written the file yet, so a missing list has to count as nothing removed.
    EXPECT_EQ (removerAudioUnitsDeSistemaDoDeadMansPedal (file), 0);

    ASSERT_TRUE (file.replaceWithText ("\n  \n"));
    const auto blanks = file.loadFileAsString();
    EXPECT_EQ (removerAudioUnitsDeSistemaDoDeadMansPedal (file), 0);
    EXPECT_EQ (file.loadFileAsString(), blanks) << "only blank lines: not rewritten";

    ASSERT_TRUE (file.replaceWithText ("AudioUnit:Mixers/aumx,mcmx,appl\n/opt/vst3/A.vst3\n/opt/vst3/A.vst3\n"));
    // The result counts removed lines of both kinds: one system mixer and one repeat of A.vst3,
    // which leaves one of the three lines.
    EXPECT_EQ (removerAudioUnitsDeSistemaDoDeadMansPedal (file), 2);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const uint8_t expected[] = { 0xff, 0xfe, '/', 0, 'o', 0, 'p', 0, 't', 0 };
    // This has to stop the test on a short file, because the memcmp below reads all ten expected
    // bytes without checking the size again.
    ASSERT_GE (bytes.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, sizeof (expected)), 0) << "UTF-16 with its byte-order mark";
    // The entry comes back without a line end, so the rewritten list puts none after its last
    // line.
    EXPECT_EQ (file.loadFileAsString(), "/opt/vst3/A.vst3");
}

TEST (PluginListStartup, AFreshInstallationMigratesAtOnceWithoutBackups)
{
    ScratchSettings s;
    LogCapture log;
    juce::KnownPluginList list;
    juce::StringArray quarantine;
    belvarionRestorePluginList (list, *s.properties, quarantine, s.file);

    // The test stores no version beforehand, so the 3 read here was written by the start-up
    // itself.
    EXPECT_EQ (s.properties->getIntValue ("pluginBlacklistSemanticsVersion"), 3);
    // The defaults passed here and on the next line are the opposite of what is expected, so a key
    // that was never stored fails the test instead of passing unnoticed.
    EXPECT_FALSE (s.properties->getBoolValue ("pluginBlacklistMigrationPending", true));
    EXPECT_TRUE (s.properties->getBoolValue ("pluginBlacklistMigrationBackupsReady", false));
    EXPECT_TRUE (quarantine.isEmpty());
    EXPECT_EQ (log.count ("PLUGIN_SCAN"), 0);
    EXPECT_EQ (s.folder.findChildFiles (juce::File::findFiles, false, "*.txt").size(), 0);
}

TEST (PluginListStartup, APlugInThatCrashedAScanIsBlacklistedQuarantinedAndBackedUp)
{
    ScratchSettings s;
    // With version 3 already stored the one-time migration is out of the way, and what follows
    // comes from the crash handling alone.
    s.properties->setValue ("pluginBlacklistSemanticsVersion", 3);
    // Four lines go in and one entry should survive: the system mixer and the blank line are
    // dropped, and the two spellings of Trava count as one plug-in, kept as first written.
    ASSERT_TRUE (s.folder.getChildFile ("PluginsComProblema.txt")
                     .replaceWithText ("AudioUnit:Mixers/aumx,mcmx,appl\n\n/opt/vst3/Trava.vst3\n/OPT/VST3/TRAVA.vst3\n"));

    LogCapture log;
    juce::KnownPluginList list;
    // A system unit already on the blacklist must be taken off it again, which is why the list
    // expected below holds Trava alone.
    list.addToBlacklist ("AudioUnit:Panners/aupn,sphr,appl");
    juce::StringArray quarantine;
    belvarionRestorePluginList (list, *s.properties, quarantine, s.file);

    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ({ "/opt/vst3/Trava.vst3" }));
    EXPECT_EQ (quarantine, juce::StringArray ({ "/opt/vst3/Trava.vst3" }));
    EXPECT_TRUE (s.properties->getBoolValue ("pluginBlacklistMigrationPending", false));
    // The backup holds the cleaned entries, not the four lines the file began with.
    EXPECT_EQ (s.folder.getChildFile ("PluginsComProblema-crash-backup.txt").loadFileAsString(), "/opt/vst3/Trava.vst3");
    EXPECT_TRUE (log.has ("PLUGIN_SCAN startup_dead_man_quarantined count=1 read_ok=1"));
    // The two policy counts come from different places: policy_blacklist=1 is the panner put on
    // the list above, policy_dead_mans=1 the mixer line in the file.
    EXPECT_TRUE (log.has ("PLUGIN_SCAN legacy_blacklist_pending retry=0 legacy_dead_mans=0 policy_blacklist=1 "
                          "policy_dead_mans=1 role_migrations=0"));

    // The list is stored with its blacklist, and comes back from the settings.
    juce::KnownPluginList again;
    juce::StringArray quarantineAgain;
    belvarionRestorePluginList (again, *s.properties, quarantineAgain, s.file);
    EXPECT_TRUE (again.getBlacklistedFiles().contains ("/opt/vst3/Trava.vst3"));
}

TEST (PluginListStartup, AHugeProblemListIsReadByABoundedHeadAndLeftAsItIs)
{
    // Lists the scanner could never have written, as it writes them (UTF-16): 50,000 short entries, where the
    // entry bound cuts; and 5,000 long ones, where the byte bound cuts. Every tenth entry repeats the one before it
    // in other letters' case.
    const struct { int entries; int nameLength; } cases[] = { { 50000, 0 }, { 5000, 600 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        ScratchSettings s;
        s.properties->setValue ("pluginBlacklistSemanticsVersion", 3);
        const auto file = s.folder.getChildFile ("PluginsComProblema.txt");
        // The padding decides which bound cuts first. Unpadded, a line with a four-digit number is
        // 20 characters or 44 bytes, so 2048 of them take about 90 KB of the 1 MB. With 600 more
        // characters a line takes about 1242 bytes, and the byte bound cuts after some 840 lines.
        const auto padding = juce::String::repeatedString ("x", c.nameLength);
        juce::StringArray lines;

        for (int i = 0; i < c.entries; ++i)
            lines.add (i % 10 == 9 ? "/OPT/VST3/P" + juce::String (i - 1) + padding.toUpperCase() + ".VST3"
                                   : "/opt/vst3/P" + juce::String (i) + padding + ".vst3");

        ASSERT_TRUE (escreverListaUtf16 (file, lines));
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        // What the head holds: the lines whose line end lies within the byte bound (after the 2-byte mark, each
        // line is 2 bytes a character and 4 for its CR LF), at most the entry bound of them.
        juce::int64 position = 2;
        int linesInHead = 0;

        for (auto& line : lines)
        {
            position += 2 * line.length() + 4;

            // The test comes before the count, so a line that ends past the byte bound is left out
            // whole, while one that ends exactly on it still belongs to the head.
            if (position > maxBytesDaListaDeProblemas || linesInHead == maxEntradasDaListaDeProblemas)
                break;

            ++linesInHead;
        }

        juce::StringArray expected;

        // The entry bound applies to lines before repeats are dropped. A head of 2048 lines holds
        // 204 repeats (9, 19, up to 2039), so 1844 entries are expected, not 2048.
        for (int i = 0; i < linesInHead; ++i)
            if (i % 10 != 9)
                expected.add (lines[i]);

        LogCapture log;
        juce::KnownPluginList list;
        juce::StringArray quarantine;
        belvarionRestorePluginList (list, *s.properties, quarantine, s.file);

        // StringArray equality compares order as well, so the entries must also keep the order
        // they have in the file.
        EXPECT_EQ (list.getBlacklistedFiles(), expected);
        EXPECT_EQ (quarantine, expected);
        // The kept figure is the number of entries left after repeats are dropped, not the number
        // of lines read.
        EXPECT_TRUE (log.has ("PLUGIN_SCAN startup_dead_man_truncated kept=" + juce::String (expected.size())
                              + " max_bytes=1048576 max_entries=2048"))
            << log.all().joinIntoString ("\n");
        EXPECT_TRUE (log.has ("PLUGIN_SCAN startup_dead_man_quarantined count=" + juce::String (expected.size()) + " read_ok=1"));

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before) << "a list beyond the bounds is never rewritten, so nothing in its tail is lost";
    }
}

TEST (PluginListStartup, RepeatsAreDroppedInOneLinearPass)
{
    juce::StringArray lines { "/a.vst3", "", "/B.vst3", "/A.VST3", "/b.vst3", "/c.vst3", "/a.vst3" };
    // The function changes the array it is given, so the first call works on a copy and the second
    // still sees all seven lines.
    auto exact = lines;
    // With false, letter case matters: only the empty line and the second "/a.vst3" go, leaving
    // five.
    removerVaziasERepetidas (exact, false);
    EXPECT_EQ (exact, juce::StringArray ({ "/a.vst3", "/B.vst3", "/A.VST3", "/b.vst3", "/c.vst3" }));
    // With true, "/A.VST3" and "/b.vst3" count as repeats too, leaving three. In both modes the
    // first spelling stays, in its original place.
    removerVaziasERepetidas (lines, true);
    EXPECT_EQ (lines, juce::StringArray ({ "/a.vst3", "/B.vst3", "/c.vst3" }));
}
