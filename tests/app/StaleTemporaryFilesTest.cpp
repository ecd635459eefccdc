// The leftovers of interrupted saves: which names are the framework's temporaries of the program's own files, and
// that start-up removes those, old enough, and nothing else.

#include "app/BootRecovery.h"
#include "app/StaleTemporaryFiles.h"
#include "engine/content/TimbreLibrary.h"
#include "scenes/LiveScenesFile.h"
#include "ui/picker/PickerPreferences.h"
#include "tests/audio/host/HostTestSupport.h"

#include <iterator>
#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::test::host;

// Checks start-up's clean-up on real files at three levels: the parsing of a temporary name back
// to its target, the sweep of one folder, and the sweep at start over the folders the program's
// own path functions give. A leftover goes when its name leads back to one of the program's files
// and it is older than a cut-off, so the sweep cases age files by an hour and keep some
// look-alikes beside them. Files set aside by a deletion follow a stricter rule, tested last: an
// exact name instead of a target. Removals are checked both by what is left on the disk and by the
// count returned.
TEST (StaleTemporaryFiles, TheFrameworksTemporaryNamesLeadBackToTheirTargets)
{
    // The names the framework really gives, hidden or not, for targets with one, two or no dots.
    const auto folder = freshFolder ("temporary-names");

    for (auto* target : { "Belvarion.settings", "midi-cc-map.xml.last-good", "boot-recovery.flag", "semextensao" })
    {
        // The hidden option puts a dot in front of the temporary name. The target has to come back
        // without it, so both options expect the same answer.
        for (const int options : { 0, (int) juce::TemporaryFile::useHiddenFile })
        {
            // Constructing this only picks a name beside the target. Nothing is written, so the
            // case tests names and leaves no files behind.
            const juce::TemporaryFile temporary (folder.getChildFile (target), options);
            // The name holds a random number, so a failure could not be repeated without printing
            // it.
            EXPECT_EQ (belvarionTemporaryFileTarget (temporary.getFile().getFileName()), target)
                << temporary.getFile().getFileName();
        }
    }

    // Fixed names for what the loop above cannot be sure to meet. In "midi-note-map_temp1a2_2.xml"
    // the "_2" is the number added when the first name is taken, and it goes with the rest. The
    // last rows are near misses: the "o" of "_tempo" is no hexadecimal digit, "_temp" alone has no
    // number, and "_temp12.settings" has nothing before the mark.
    const std::pair<const char*, const char*> cases[] = {
        { "Belvarion_temp3f2a9c1b.settings", "Belvarion.settings" },
        { ".PluginsComProblema_tempffffff85.txt", "PluginsComProblema.txt" },
        { "midi-note-map_temp1a2_2.xml", "midi-note-map.xml" },
        { "audioSetup.recovered-20260101-120000_temp7.xml", "audioSetup.recovered-20260101-120000.xml" },
        { "Belvarion.settings", "" },
        { "Belvarion_tempo.settings", "" },
        { "Belvarion_temp.settings", "" },
        { "_temp12.settings", "" },
    };

    for (auto [name, target] : cases)
        EXPECT_EQ (belvarionTemporaryFileTarget (name), target) << name;
}

TEST (StaleTemporaryFiles, OnlyOldTemporariesOfTheProgramsOwnFilesAreRemoved)
{
    const auto folder = freshFolder ("stale");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);

    // The three lists are matched against the target, not the temporary's own name.
    // "midi-cc-map.xml_tempdeadbeef.last-good" leads to "midi-cc-map.xml.last-good", which is not
    // among the names but starts with the prefix "midi-cc-map.xml."; a page, whose name varies, is
    // known by its suffix.
    OwnFileNames own;
    own.names = { "Belvarion.settings", "midi-cc-map.xml", "PluginsComProblema.txt" };
    own.prefixes = { "midi-cc-map.xml.", "chain.recovered-" };
    own.suffixes = { ".solmeascene" };

    // A row is removed when three things hold together: a temporary name, a target of the
    // program's, and age. The rows that stay each fail at least one of them.
    const struct { const char* name; bool isOld; bool removed; } cases[] = {
        { "Belvarion_temp3f2a9c1b.settings", true, true },
        { ".Belvarion_temp00ab.settings", true, true },
        { "midi-cc-map_temp1a2b.xml", true, true },
        { "midi-cc-map.xml_tempdeadbeef.last-good", true, true },
        { "midi-cc-map.xml_temp12ab.pair-transaction", true, true },
        { ".PluginsComProblema_temp0f.txt", true, true },
        { "chain.recovered-20260101-120000_temp99.xml", true, true },
        { "0123abcd_temp5e.solmeascene", true, true },
        { "0123abcd.solmeascene", true, false },
        { "Belvarion.settings", true, false },               // the file itself
        { "midi-cc-map_temp1a2c.xml", false, false },        // written just now
        { "OutroPrograma_temp12.settings", true, false },    // not the program's
        { "midi-cc-map.xml.last-good", true, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("meio gravado"));

        if (c.isOld)
        {
            // Has to follow the write, which sets the modification time to now.
            ASSERT_TRUE (file.setLastModificationTime (old));
        }
    }

    // Not plain files: a folder and a link with temporary names, both old.
    const auto folderNamed = folder.getChildFile ("Belvarion_temp77.settings");
    ASSERT_TRUE (folderNamed.createDirectory());
    const auto elsewhere = freshFolder ("stale-elsewhere").getChildFile ("alvo.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("alvo"));
    const auto link = folder.getChildFile ("Belvarion_temp78.settings");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    host::LogCapture log;
    // The cut-off lies five seconds back, so a file written a moment ago counts as one of the
    // running program's saves, while the hour-old ones fall well before it.
    const auto startedAt = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0);
    const int removed = belvarionRemoveStaleTemporaryFiles (folder, own, startedAt);

    // Counted from the table, so a new row needs no number changed here; the rows above give 8.
    int expected = 0;

    for (const auto& c : cases)
    {
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.name;

        if (c.removed)
            ++expected;
    }

    EXPECT_EQ (removed, expected);
    EXPECT_TRUE (folderNamed.isDirectory());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "alvo");
    ASSERT_EQ (log.count ("LIMPEZA: "), 1);
    // Only the start of the line is compared, up to the colon after the folder. What follows it is
    // left open.
    EXPECT_TRUE (log.first ("LIMPEZA: ").startsWith ("LIMPEZA: " + juce::String (expected)
                                                     + " temporario(s) de gravacao interrompida removido(s) em "
                                                     + folder.getFullPathName() + ": "));

    // Nothing left to do: no line.
    EXPECT_EQ (belvarionRemoveStaleTemporaryFiles (folder, own, startedAt), 0);
    // The capture still holds the first sweep's line, so a count of 1 means the second added none.
    EXPECT_EQ (log.count ("LIMPEZA: "), 1);
}

TEST (StaleTemporaryFiles, StartUpLooksInEveryFolderTheProgramWritesTo)
{
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const auto pages = belvarion::scenes::pastaDePaginasAoLadoDe (belvarionSettingsFile());
    // The places come from the program's own path functions, so the case follows them if a file
    // moves.
    const juce::File leftovers[] = {
        belvarionSettingsFile().getSiblingFile ("Belvarion_temp1.settings"),
        belvarionSettingsFile().getSiblingFile ("midi-note-map.xml_temp2.last-good"),
        belvarionBootMarkerFile().getSiblingFile (".boot-recovery_temp3.strikes"),
        VedizurTimbreLibrary::entriesCacheFile().getSiblingFile (".timbre-index-v3_temp4.bin"),
        // The scenes file, the copy kept of a damaged one, a page, and the picker's favourites and recents.
        belvarionSettingsFile().getSiblingFile ("live-scenes_temp6.xml"),
        belvarionSettingsFile().getSiblingFile ("live-scenes.xml_temp7.corrupt-12345"),
        pages.getChildFile (juce::String::repeatedString ("ab", 32) + "_temp8.solmeascene"),
        belvarion::picker::PickerPreferences::defaultFile().getSiblingFile (".timbre-picker-preferences_temp9.bin"),
        // The service session import's journal, and a map file and a page a kill caught between the rename that
        // sets them aside and the deletion.
        belvarionSettingsFile().getSiblingFile ("session-import_temp11.journal"),
        belvarionSettingsFile().getSiblingFile (".belvarion-delete-" + juce::String::repeatedString ("0f", 16)),
        pages.getChildFile (".belvarion-delete-" + juce::String::repeatedString ("a1", 16)),
    };

    for (const auto& file : leftovers)
    {
        // The folders may not exist yet. The strangers below are written without this step because
        // they lie in folders made here.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (file.setLastModificationTime (old));
    }

    // Old like the leftovers, and in the same folders, so only their names can save them. The last
    // has the deletion prefix but no hexadecimal number after it.
    const juce::File strangers[] = { belvarionSettingsFile().getSiblingFile ("Estranho_temp5.txt"),
                                     pages.getChildFile ("notas_temp10.txt"),
                                     pages.getChildFile (".belvarion-delete-notas") };

    for (const auto& stranger : strangers)
    {
        ASSERT_TRUE (stranger.replaceWithText ("x"));
        ASSERT_TRUE (stranger.setLastModificationTime (old));
    }

    // An exact count: any other old leftover in those folders would raise it and fail the case.
    EXPECT_EQ (belvarionRemoveStaleTemporaryFilesAtStart(), (int) std::size (leftovers));

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    for (const auto& stranger : strangers)
        EXPECT_TRUE (stranger.exists()) << stranger.getFullPathName();
}

TEST (StaleTemporaryFiles, AFileSetAsideForDeletionGoesOnlyUnderItsExactNameOnceOld)
{
    const auto folder = freshFolder ("abandoned-deletions");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    // Sixteen times two digits makes 32, the length of a Uuid written as text without dashes.
    const auto hex = juce::String::repeatedString ("3c", 16);

    // Each Uuid is new at every call, so the table keeps the names for the later loops to find the
    // same files. The old near misses have 31 digits, capital letters, an extension, or no leading
    // dot.
    const struct { juce::String name; bool isOld; bool removed; } cases[] = {
        { ".belvarion-delete-" + hex, true, true },
        { ".belvarion-delete-" + juce::Uuid().toString(), true, true },       // the name the durable delete gives
        { ".belvarion-delete-" + juce::Uuid().toString(), false, false },     // a deletion under way
        { ".belvarion-delete-" + hex.dropLastCharacters (1), true, false },
        { ".belvarion-delete-" + hex.toUpperCase(), true, false },
        { ".belvarion-delete-" + hex + ".xml", true, false },
        { "belvarion-delete-" + hex, true, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("meio apagado"));

        if (c.isOld)
        {
            ASSERT_TRUE (file.setLastModificationTime (old));
        }
    }

    // A folder and a link of that name are never what the durable delete leaves.
    const auto named = folder.getChildFile (".belvarion-delete-" + juce::String::repeatedString ("7d", 16));
    ASSERT_TRUE (named.createDirectory());
    const auto elsewhere = freshFolder ("abandoned-elsewhere").getChildFile ("alvo.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("alvo"));
    const auto link = folder.getChildFile (".belvarion-delete-" + juce::String::repeatedString ("8e", 16));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // Two are the first rows of the table. The third has a proper name too, but was written after
    // the cut-off and stays.
    EXPECT_EQ (belvarionRemoveAbandonedDeletions (folder, juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0)), 2);

    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.name;

    EXPECT_TRUE (named.isDirectory());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "alvo");
}
