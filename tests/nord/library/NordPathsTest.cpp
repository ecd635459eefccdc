// The Nord folders: extensions, folder names, the search list, library roots, the user-folder list and the
// bounded finder.

#include "tests/nord/library/NordLibraryTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordPaths;

TEST (NordPathsNames, ExtensionsFolderNamesAndPathExtensions)
{
    // The two answers are independent: .zip is a bundle without being a supported extension, .npdl
    // is the reverse, and .ns4pbundle is both. Letter case is ignored, but the leading dot is
    // required, so "ns4p" fails both.
    struct ExtensionCase { const char* ext; bool supported, bundle; };

    for (const auto& c : { ExtensionCase { ".zip", false, true }, ExtensionCase { ".ZIP", false, true },
                           ExtensionCase { ".NS4P", true, false }, ExtensionCase { ".ns4pbundle", true, true },
                           ExtensionCase { ".ng2pbundle", true, true }, ExtensionCase { ".npdl", true, false },
                           ExtensionCase { ".ns4x", false, false }, ExtensionCase { "ns4p", false, false },
                           ExtensionCase { "", false, false } })
    {
        SCOPED_TRACE (c.ext);
        EXPECT_EQ (belvarion::nord::isSupportedNordExtension (c.ext), c.supported);
        EXPECT_EQ (belvarion::nord::isNordBundleExtension (c.ext), c.bundle);
    }

    // The extension is looked for in the last path part, with either slash as separator, so the
    // dot in "a.b" doesn't count. Of "p.tar.ns4p" the last piece is taken, letter case is kept,
    // and a name such as ".hidden" is all extension.
    struct PathCase { const char* path; const char* ext; };

    for (const auto& c : { PathCase { "/a.b/Folder/File", "" }, PathCase { "C:\\x.y\\Grand.NPNO", ".NPNO" },
                           PathCase { "Bank A/p.tar.ns4p", ".ns4p" }, PathCase { "", "" }, PathCase { "dir/.hidden", ".hidden" } })
        EXPECT_EQ (belvarion::nord::nordPathExtension (c.path), juce::String (c.ext)) << c.path;

    // Names are compared whole, after trimming and without regard to case, so "Pianoforte" is no
    // section. A bank folder needs exactly one letter from A to H: "bank h" passes, "Bank I" and
    // "Bank CC" don't.
    struct NameCase { const char* name; bool section, bank; };

    for (const auto& c : { NameCase { " piano ", true, false }, NameCase { "SAMP LIB", true, false }, NameCase { "Live Preset", true, false },
                           NameCase { "Bank C", false, true }, NameCase { "bank h", false, true }, NameCase { "Bank I", false, false },
                           NameCase { "Bank CC", false, false }, NameCase { "Banks", false, false }, NameCase { "Pianoforte", false, false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (NordPaths::isNordSectionFolderName (c.name), c.section);
        EXPECT_EQ (NordPaths::isNordBankFolderName (c.name), c.bank);
    }
}

// The order is part of the contract: a lookup that takes the first match, as in
// MovedFilesAndChooserResults, prefers the Nord folder over a user folder.
TEST (NordPathsFolders, SearchListHoldsTheNordFolderFirstThenTheExistingPlacesInOrder)
{
    ScopedNordPlaces places;
    // None of the other places exists yet, so they are left out rather than listed as missing
    // folders.
    EXPECT_EQ (NordPaths::searchDirectories(), juce::Array<juce::File> { places.nordFolder() });
    EXPECT_TRUE (places.nordFolder().isDirectory());

    // These folders are made after the first call, so the second call passes only if the list is
    // built anew from the disk.
    const auto shared = makeFolder (places.shared.getChildFile ("Nord"));
    const auto app = makeFolder (places.app.getChildFile ("Nord"));
    const auto libraries = makeFolder (places.data.getChildFile ("Libraries/Nord"));
    const auto user = makeFolder (freshFolder ("user-lib"));
    writeTextFile (places.nordFile ("nord_user_folders.txt"), user.getFullPathName());

    EXPECT_EQ (NordPaths::searchDirectories(), (juce::Array<juce::File> { places.nordFolder(), shared, app, libraries, user }));
}

// Library roots are left out while BELVARION_QA_DATA_DIR is set and join the list once it is
// cleared.
TEST (NordPathsFolders, LibraryRootsCountOnlyWithoutTheQaDataFolder)
{
    ScopedNordPlaces places;
    const auto library = freshFolder ("rooted");
    makeFolder (library.getChildFile ("Program"));
    makeFolder (library.getChildFile ("Piano"));
    // The root handed in is the Program folder, yet the list is expected to hold its parent: with
    // Piano beside it, the library folder is the inferred root.
    places.roots.add (library.getChildFile ("Program"));

    EXPECT_FALSE (NordPaths::searchDirectories().contains (library));

    // The environment belongs to the whole process, so the variable is cleared for a single call
    // and put back before the result is checked.
    const auto qa = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {});
    setEnv ("BELVARION_QA_DATA_DIR", {});
    const auto withRoots = NordPaths::searchDirectories();
    setEnv ("BELVARION_QA_DATA_DIR", qa);

    EXPECT_EQ (withRoots, (juce::Array<juce::File> { places.nordFolder(), library }));
}

// The root is the parent of the section folder around the item when that parent holds a second
// section. With a single section the section folder itself is the root, and with none it is the
// folder the file lies in.
TEST (NordPathsFolders, LibraryRootOfAChosenItem)
{
    ScopedNordPlaces places;
    const auto full = freshFolder ("full-lib");
    const auto program = writeTextFile (full.getChildFile ("Program/Bank A/song.ns4p"), "x");
    makeFolder (full.getChildFile ("Piano"));

    const auto lonely = freshFolder ("lonely-lib");
    const auto lonelyProgram = writeTextFile (lonely.getChildFile ("Program/Bank B/song.ns4p"), "x");

    const auto plain = freshFolder ("plain");
    const auto plainFile = writeTextFile (plain.getChildFile ("Grand.npno"), "x");

    // A section folder right inside the home folder never makes home a library root.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto homeProgram = writeTextFile (home.getChildFile ("Program/p.ns4p"), "x");
    makeFolder (home.getChildFile ("Piano"));

    // Traced: full-lib/Program/Bank A/song.ns4p climbs to Program, finds Piano beside it and gives
    // full-lib, while the same layout without Piano gives lonely-lib/Program. A missing or empty
    // item comes back unchanged.
    struct RootCase { const char* what; juce::File item, root; };

    for (const auto& c : { RootCase { "library with two sections", program, full },
                           RootCase { "only a Program folder", lonelyProgram, lonely.getChildFile ("Program") },
                           RootCase { "no section around it", plainFile, plain },
                           RootCase { "a folder given directly", full.getChildFile ("Piano"), full },
                           RootCase { "section in the home folder", homeProgram, home.getChildFile ("Program") },
                           RootCase { "missing item", juce::File ("/no/such/thing"), juce::File ("/no/such/thing") },
                           RootCase { "empty item", juce::File(), juce::File() } })
        EXPECT_EQ (NordPaths::inferLibraryRoot (c.item), c.root) << c.what;

    home.getChildFile ("Program").deleteRecursively();
    home.getChildFile ("Piano").deleteRecursively();
}

TEST (NordPathsUserFolders, ReadingSkipsCommentsRelativePathsDuplicatesAndTheNordFolder)
{
    ScopedNordPlaces places;
    const auto a = freshFolder ("ua");
    const auto b = freshFolder ("ub");
    const auto inside = makeFolder (places.nordFolder().getChildFile ("Inside"));
    // Mixes CRLF and LF endings, padding spaces, a blank line, a comment and a repeated path, and
    // leaves the last line without an ending, so that each reading rule is met once.
    writeTextFile (places.nordFile ("nord_user_folders.txt"),
                   "# comment\r\n\r\n" + a.getFullPathName() + "\r\nrelative/path\n  " + b.getFullPathName() + "  \n"
                       + a.getFullPathName() + "\n" + inside.getFullPathName() + "\n/no/such/folder");

    // The persisted strings keep each distinct absolute path, even one that doesn't exist or lies
    // inside the Nord folder, so a folder that is away for now isn't lost from the list.
    EXPECT_EQ (NordPaths::persistedUserFolderStrings(),
               (juce::StringArray { a.getFullPathName(), b.getFullPathName(), inside.getFullPathName(), "/no/such/folder" }));
    // The usable folders are narrower: the missing one drops out, and so does Inside, which the
    // search of the Nord folder already covers.
    EXPECT_EQ (NordPaths::userFolders(), (juce::Array<juce::File> { a, b }));
}

TEST (NordPathsUserFolders, AddingWritesTheRootOnceAndRefusesTheNordFolder)
{
    ScopedNordPlaces places;
    const auto list = places.nordFile ("nord_user_folders.txt");
    // A file inside the Nord folder is refused because that folder is searched anyway. Neither
    // this refusal nor the one for an empty file may create the list.
    EXPECT_FALSE (NordPaths::addUserFolder (writeTextFile (places.nordFolder().getChildFile ("Piano/x.npno"), "x")));
    EXPECT_FALSE (NordPaths::addUserFolder ({}));
    EXPECT_FALSE (list.exists());

    const auto library = freshFolder ("added");
    const auto piano = writeTextFile (library.getChildFile ("Piano/Grand.npno"), "x");
    // Must exist before the first add: with Piano and Samp Lib side by side, both items below lead
    // to the same root.
    makeFolder (library.getChildFile ("Samp Lib"));
    const auto other = freshFolder ("added-too");

    EXPECT_TRUE (NordPaths::addUserFolder (piano));
    // Answers true although nothing new is written, since the root is already listed. A caller
    // can't tell from the answer whether the list grew.
    EXPECT_TRUE (NordPaths::addUserFolder (library.getChildFile ("Samp Lib")));
    EXPECT_TRUE (NordPaths::addUserFolder (other));
    // Whole-text comparison: the paths stand in the order they were added, joined by a line feed
    // with none after the last.
    EXPECT_EQ (fileText (list), library.getFullPathName() + "\n" + other.getFullPathName());
}

TEST (NordPathsUserFolders, AFailedWriteIsAFailedAnswerAndKeepsTheOldList)
{
    ScopedNordPlaces places;
    const auto list = places.nordFile ("nord_user_folders.txt");
    const auto first = freshFolder ("kept");
    ASSERT_TRUE (NordPaths::addUserFolder (first));

    // Set after the first add, which needs a real write. From here on, writes to this one path are
    // made to fail.
    belvarion::nord::CheckedFileWrite::failWritesToForTests (list);
    EXPECT_FALSE (NordPaths::addUserFolder (freshFolder ("lost")));
    EXPECT_EQ (fileText (list), first.getFullPathName());
    // JUCE's temporary files carry "_temp" in their names, so this shows that the failed write
    // left none beside the list.
    EXPECT_EQ (list.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);
}

TEST (NordPathsFinder, DepthCountSkipRulesAndNaturalOrder)
{
    const auto top = freshFolder ("finder");

    // Each path stands for a rule. Skipped with their contents are .git, repo (it holds a .git),
    // cm (it holds a CMakeLists.txt), build-x and node_modules. The hidden file at the top is
    // still found, and notes.txt fails the pattern.
    for (const auto* path : { "p10.ns4p", "p9.ns4p", "P2.NS4P", "notes.txt", "sub/deep.ns4p", "sub/deeper/x.ns4p",
                              ".git/h.ns4p", "repo/.git/HEAD", "repo/r.ns4p", "cm/CMakeLists.txt", "cm/c.ns4p",
                              "build-x/b.ns4p", "node_modules/n.ns4p", ".hidden.ns4p" })
        writeTextFile (top.getChildFile (path), "x");

    // Gives paths relative to the top folder, in the order the finder returned them, so the
    // comparisons below check the order as well as the matches.
    const auto names = [&top] (int depth, int max)
    {
        juce::StringArray found;

        for (const auto& f : NordPaths::findNordFilesInDirectories ({ top }, "*.ns4p;*.NS4P", depth, max))
            found.add (f.getRelativePathFrom (top));

        return found;
    };

    // A maximum of 0 means no results, not an unlimited search.
    EXPECT_EQ (names (3, 0), juce::StringArray());
    auto expectedTop = juce::StringArray { ".hidden.ns4p", "P2.NS4P", "p9.ns4p", "p10.ns4p" };
    // Natural order compares digit runs as numbers, so p9 comes before p10. The expected list is
    // sorted by the same JUCE call instead of fixing by hand where the dot name falls.
    expectedTop.sortNatural();
    auto topLevel = names (0, 100);
    EXPECT_EQ (topLevel, expectedTop);

    // Depth counts the levels below the start folder: 0 is its own files, sub/deep.ns4p needs 1
    // and sub/deeper/x.ns4p needs 2. Depth 3 therefore gives all six matches, and depth 1 leaves
    // out the deepest.
    auto all = names (3, 100);
    auto expectedAll = expectedTop;
    expectedAll.addArray ({ "sub/deep.ns4p", "sub/deeper/x.ns4p" });
    expectedAll.sortNatural();
    EXPECT_EQ (all, expectedAll);
    EXPECT_EQ (names (1, 100).contains ("sub/deeper/x.ns4p"), false);
    EXPECT_EQ (names (3, 2).size(), 2);

    // A search folder that is itself a repository is still searched at its own level.
    const auto repo = top.getChildFile ("repo");
    EXPECT_EQ (NordPaths::findNordFilesInDirectories ({ repo }, "*.ns4p", 3, 10), juce::Array<juce::File> { repo.getChildFile ("r.ns4p") });
}

TEST (NordPathsFinder, MovedFilesAndChooserResults)
{
    ScopedNordPlaces places;
    // The same name exists in two search places. This one is nested deeper, but its place comes
    // first in the search list, so it has to win.
    const auto early = writeTextFile (places.nordFolder().getChildFile ("Piano/deep/Grand.npno"), "a");
    const auto user = freshFolder ("moved-user");
    writeTextFile (user.getChildFile ("Grand.npno"), "b");
    writeTextFile (places.nordFile ("nord_user_folders.txt"), user.getFullPathName());

    EXPECT_EQ (NordPaths::resolveMovedNordFile (juce::File ("/gone/away/Grand.npno")), early);
    // When nothing is found the given path comes back as it was, so the caller still holds the
    // path it asked about.
    EXPECT_EQ (NordPaths::resolveMovedNordFile (juce::File ("/gone/away/Nothing.npno")), juce::File ("/gone/away/Nothing.npno"));
    // A file that still exists is returned as it is, even though another Grand.npno comes earlier
    // in the search order.
    EXPECT_EQ (NordPaths::resolveMovedNordFile (user.getChildFile ("Grand.npno")), user.getChildFile ("Grand.npno"));
    EXPECT_EQ (NordPaths::resolveMovedNordFile ({}), juce::File());

    juce::Array<juce::File> received;
    // The results are compared without running the message loop, so in these cases the callback
    // has to be called before resolveChosenSelectionAsync returns.
    const auto keep = [&received] (const juce::File& f) { received.add (f); };
    NordPaths::resolveChosenSelectionAsync (early, {}, {}, ".npno", keep);
    // A folder is not accepted as an .npno file, although it holds one: the callback gets an empty
    // file. The call after it passes no callback at all, which must be harmless and adds nothing
    // to the results.
    NordPaths::resolveChosenSelectionAsync (user, {}, {}, ".npno", keep);
    NordPaths::resolveChosenSelectionAsync (early, {}, {}, ".npno", {});
    EXPECT_EQ (received, (juce::Array<juce::File> { early, juce::File() }));
}

TEST (NordPathsFinder, CompanionSourcesBesideAProgram)
{
    const auto library = freshFolder ("companions");
    const auto program = writeTextFile (library.getChildFile ("Program/Bank A/p.ns4p"), "x");
    const auto bundle = writeTextFile (library.getChildFile ("Program/Pack.ns4pb"), "x");
    const auto piano = writeTextFile (library.getChildFile ("Grand.npno"), "x");
    writeTextFile (library.getChildFile ("readme.txt"), "x");
    const auto samples = makeFolder (library.getChildFile ("Samp Lib"));
    makeFolder (library.getChildFile ("Other"));

    juce::Array<juce::File> files, folders;
    NordPaths::collectCompanionSoundSources (program, files, folders);
    // The search starts from the library root, not from the program's own folder: the bundle lies
    // one level up in Program and the piano at the root. The program itself and readme.txt are
    // left out.
    EXPECT_EQ (files, (juce::Array<juce::File> { bundle, piano }));
    // Folders count by section name, so Program and Samp Lib are taken and Other is not.
    EXPECT_EQ (folders.size(), 2);
    EXPECT_TRUE (folders.contains (library.getChildFile ("Program")) && folders.contains (samples));

    auto together = folders;
    together.addArray (files);
    // The one-argument form returns the same sources in one array, folders first and then files.
    EXPECT_EQ (NordPaths::collectCompanionSoundSources (program), together);
    EXPECT_TRUE (NordPaths::collectCompanionSoundSources (juce::File()).isEmpty());
}
