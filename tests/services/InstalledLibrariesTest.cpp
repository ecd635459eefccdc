// What counts as an installed library: packs with a valid marker (never the installer's work folders), the Nord
// factory library in its places, and the first-run choice file.

#include "services/InstalledLibraries.h"
#include "services/LibraryMarker.h"
#include "tests/services/ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace BelvarionServices;
using belvarion::test::services::ScopedFreshPlaces;

namespace
{
    // An ASSERT in a void helper returns from the helper only, so after a failed write the calling
    // test still runs on to its own checks.
    void writeMarker (const juce::File& folder, const juce::String& json)
    {
        folder.createDirectory();
        ASSERT_TRUE (folder.getChildFile (libraryMarkerName).replaceWithText (json));
    }

    // The parent folder is created first because the default name lies in a subfolder. The eight
    // bytes only begin like a WAV and hold no audio, yet the "strings" pack below is listed with
    // them, so these tests do not need a playable sample.
    void addSample (const juce::File& folder, const char* name = "Sons/piano_C3.wav")
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("RIFF...."));
    }

    // `version` goes in without quotes, so "2.5" becomes a JSON number and not text. `extra`
    // follows the last field directly and must therefore bring its own leading comma, as in
    // ",\"installed_bytes\":12345".
    juce::String marker (const juce::String& id, const juce::String& version = "2", const juce::String& extra = {})
    {
        return "{\"schema_version\":1,\"id\":\"" + id + "\",\"name\":\"Cordas\",\"version\":" + version
               + ",\"version_name\":\"2.0\"" + extra + "}";
    }

    // The buffer is zero-filled and the first four bytes are then overwritten, so `size` must be
    // at least 4 and `magic` must have at least four characters.
    void writeNordPiano (const juce::File& file, int size = 200, const char* magic = "CBIN")
    {
        file.getParentDirectory().createDirectory();
        juce::MemoryBlock bytes ((size_t) size, true);
        std::memcpy (bytes.getData(), magic, 4);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
}

TEST (InstalledLibraries, MarkersDecideWhatIsListed)
{
    ScopedFreshPlaces places;
    const auto libraries = places.libraries();

    EXPECT_FALSE (hasAnyInstalledLibrary());
    EXPECT_TRUE (loadInstalledLibraryPacks().empty());

    // Most refused rows break one rule while the rest of the folder stays acceptable. "hugebytes"
    // is one byte above 85899345920, which is 80 * 1024^3. "zz-duplicate" has a sound marker and
    // sample, but its id "strings" is already taken by the folder "strings".
    const struct { const char* folder; juce::String markerText; bool sample; bool listed; } cases[] = {
        { "strings", marker ("strings", "2", ",\"installed_bytes\":12345"), true, true },
        { "installing-x", marker ("installing-x"), true, false },
        { ".tmp", marker ("tmp"), true, false },
        { "Backup-y", marker ("Backup-y"), true, false },
        { "spaced", marker (" spaced "), true, false },       // the id must match exactly
        { "upper", marker ("UPPER"), true, true },            // the folder's name need not be the id
        { "textonly", marker ("textonly"), false, false },    // no supported sample inside
        { "version0", marker ("version0", "0"), true, false },
        { "fraction", marker ("fraction", "2.5"), true, false },
        { "hugebytes", marker ("hugebytes", "1", ",\"installed_bytes\":85899345921"), true, false },
        { "zz-duplicate", marker ("strings"), true, false },  // same id as an earlier folder
        { "unsafe name!", marker ("unsafe name!"), true, false },
    };

    // All twelve folders are written before anything is loaded, because the duplicate rule shows
    // only when both "strings" markers are present.
    for (auto& c : cases)
    {
        const auto folder = libraries.getChildFile (c.folder);
        writeMarker (folder, c.markerText);

        if (c.sample)
            addSample (folder);
        else
            folder.getChildFile ("leia.txt").replaceWithText ("texto");
    }

    const auto packs = loadInstalledLibraryPacks();

    // Rows are looked up by folder and not by id: the id "strings" stands in two markers, so a
    // search by id would also find a pack for "zz-duplicate".
    for (auto& c : cases)
        EXPECT_EQ (std::any_of (packs.begin(), packs.end(), [&] (const LibraryPack& p) { return p.installFolder == c.folder; }),
                   c.listed) << c.folder;

    // ASSERT stops the test here if the count is wrong, since the lines below index packs[0] and
    // packs[1].
    ASSERT_EQ (packs.size(), 2u);
    EXPECT_EQ (packs[0].id, "strings");
    EXPECT_EQ (packs[0].name, "Cordas");
    EXPECT_EQ (packs[0].installFolder, "strings");
    EXPECT_EQ (packs[0].version, 2);
    EXPECT_EQ (packs[0].versionName, "2.0");
    EXPECT_EQ (packs[0].installedBytes, 12345);
    EXPECT_TRUE (packs[0].included);
    EXPECT_FALSE (packs[0].canDownload());
    EXPECT_EQ (packs[1].id, "UPPER");
    EXPECT_EQ (packs[1].installFolder, "upper");
    EXPECT_EQ (packs[0].description, "Instalada neste computador. O catalogo online sera atualizado quando a conexao voltar.");

    EXPECT_TRUE (hasAnyInstalledLibrary());
    // 0 means "no valid library" and cannot be confused with a real version, since a marker with
    // version 0 is refused above. The marker text in "textonly" is sound; the missing sample alone
    // brings the result to 0.
    EXPECT_EQ (validLibraryMarkerVersion (libraries.getChildFile ("textonly"), "textonly"), 0);
    EXPECT_EQ (validLibraryMarkerVersion (libraries.getChildFile ("upper"), "upper"), 0); // the id in other case
    EXPECT_EQ (validLibraryMarkerVersion (libraries.getChildFile ("upper"), "UPPER"), 2);
}

TEST (InstalledLibraries, OnlyWorkFoldersCountAsNone)
{
    ScopedFreshPlaces places;
    // The marker and sample would count in an ordinary folder, as "strings" does in the test
    // above, so the folder's name alone decides here.
    const auto folder = places.libraries().getChildFile (".installing-strings-1f");
    writeMarker (folder, marker ("strings"));
    addSample (folder);
    EXPECT_FALSE (hasAnyInstalledLibrary());
}

TEST (InstalledLibraries, NordPianoInItsPlaces)
{
    ScopedFreshPlaces places;
    const auto nord = places.data.getChildFile ("Nord");

    // The first three rows each miss one condition: 159 bytes against the 160 that pass, a wrong
    // fourth letter, and another extension. The last row has the smallest accepted size and lies
    // three folders down, so the search must descend.
    const struct { const char* name; int size; const char* magic; bool counts; } cases[] = {
        { "short.npno", 159, "CBIN", false },
        { "wrong.npno", 200, "CBIX", false },
        { "other.txt", 200, "CBIN", false },
        { "a/b/c/deep.npno", 160, "CBIN", true },
    };

    for (auto& c : cases)
    {
        // Emptying the folder each time ties both answers to the one file of this row.
        nord.deleteRecursively();
        writeNordPiano (nord.getChildFile (c.name), c.size, c.magic);
        EXPECT_EQ (containsValidNordPiano (nord), c.counts) << c.name;
        EXPECT_EQ (hasAnyInstalledLibrary(), c.counts) << c.name;
    }

    // The user's own folders: comments and relative paths are ignored.
    nord.deleteRecursively();
    // This file is valid throughout and lies outside "Nord", so only the text of the list file
    // changes the answer below.
    const auto userFolder = places.data.getChildFile ("elsewhere");
    writeNordPiano (userFolder.getChildFile ("p.npno"));
    nord.createDirectory();
    nord.getChildFile ("nord_user_folders.txt").replaceWithText ("# " + userFolder.getFullPathName() + "\nelsewhere\n");
    EXPECT_FALSE (hasInstalledNordFactoryLibrary());
    nord.getChildFile ("nord_user_folders.txt").replaceWithText ("  " + userFolder.getFullPathName() + "  \n");
    EXPECT_TRUE (hasInstalledNordFactoryLibrary());

    // Test runs never look at the application's own folders.
    nord.deleteRecursively();
    // Deleting "Nord" also removed the list file, so the valid piano in "elsewhere" no longer
    // counts and only this new one could.
    writeNordPiano (places.data.getChildFile ("app/Nord/p.npno"));
    EXPECT_FALSE (hasInstalledNordFactoryLibrary());
}

TEST (InstalledLibraries, ALinkLoopInANordFolderEnds)
{
    ScopedFreshPlaces places;
    const auto nord = places.data.getChildFile ("Nord");
    nord.getChildFile ("a/b").createDirectory();
    // "loop" leads back to the top by its full path, while "up" holds the relative target "..",
    // which is resolved from "a" and so also means "Nord". A search that followed both without a
    // limit would not return.
    ASSERT_EQ (::symlink (nord.getFullPathName().toRawUTF8(), nord.getChildFile ("a/b/loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", nord.getChildFile ("a/up").getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (containsValidNordPiano (nord));

    // The links are still there, so stopping at a loop must not make the search miss a real file
    // beside it.
    writeNordPiano (nord.getChildFile ("a/b/z.npno"));
    EXPECT_TRUE (containsValidNordPiano (nord));
}

TEST (InstalledLibraries, FirstRunChoiceFile)
{
    ScopedFreshPlaces places;
    EXPECT_EQ (starterChoiceCompletedFile(), places.services().getChildFile ("starter-choice-completed"));
    EXPECT_FALSE (starterChoiceCompletedFile().exists());
    EXPECT_TRUE (rememberStarterChoiceCompleted());

    // The raw bytes are compared, so a line break after the "1" would fail the test.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (starterChoiceCompletedFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "1");
}
