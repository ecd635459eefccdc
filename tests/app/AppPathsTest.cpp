/*
 * Checks how AppPaths resolves the data folders, the library roots file and the searches built on
 * it. The tests work on real files inside the test's private folders: most write a roots file
 * through writeRoots and then ask AppPaths what it makes of it. The roots file and the environment
 * are shared by all cases in a process, so each case sets up what it depends on.
 */
#include "app/AppPaths.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    juce::File userData() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

    void writeRoots (const juce::String& text)
    {
        // ASSERT_TRUE leaves only this helper, so a test whose write failed still runs on to its
        // own checks.
        auto f = AppPaths::settingsFile();
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }
}

TEST (AppPaths, UserDataIsInsideTheTestHome)
{
    // Every path below must resolve inside the test's private folders, never the real user's.
    EXPECT_TRUE (userData().isAChildOf (qaRoot()));
    EXPECT_EQ (AppPaths::managedDataFolder(), qaDataDir());
    EXPECT_EQ (AppPaths::bootRecoveryFolder(), qaSettingsDir());
}

TEST (AppPaths, RelativeEnvironmentValuesAreIgnored)
{
    // Put back at the end, because later cases in the same process resolve their paths through
    // this variable. The checks in between are EXPECTs, so a failure does not skip that.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {});
    setEnv ("BELVARION_QA_DATA_DIR", "relative/folder");
    // A relative value falls back to the default folder under the user data; the padded absolute
    // one below is trimmed and accepted.
    EXPECT_EQ (AppPaths::managedDataFolder(), userData().getChildFile ("Belvarion"));
    setEnv ("BELVARION_QA_DATA_DIR", "   " + qaDataDir().getFullPathName() + "  ");
    EXPECT_EQ (AppPaths::managedDataFolder(), qaDataDir());
    setEnv ("BELVARION_QA_DATA_DIR", saved);
}

TEST (AppPaths, LibraryRootsFileKeepsOnlyExistingFolders)
{
    auto root = freshFolder ("RootA");
    // One usable line among four kinds to skip or clean: padding and a carriage return around the
    // root, an empty line, the same root commented out, and a folder that does not exist.
    writeRoots ("   " + root.getFullPathName() + "   \r\n\n# " + root.getFullPathName() + "\n/does/not/exist\n");

    auto roots = AppPaths::userLibraryRoots();
    ASSERT_EQ (roots.size(), 1);
    EXPECT_EQ (roots[0], root);
    EXPECT_EQ (AppPaths::userLibraryRoot(), root);
}

TEST (AppPaths, NoRootsFileMeansNoRoots)
{
    // A missing file gives an empty list, and the single-root call then gives a default File.
    AppPaths::settingsFile().deleteFile();
    EXPECT_TRUE (AppPaths::userLibraryRoots().isEmpty());
    EXPECT_EQ (AppPaths::userLibraryRoot(), juce::File());
}

TEST (AppPaths, FindLibraryMatchesRootNameIgnoringCaseThenChildren)
{
    auto first = freshFolder ("SolmeaPianos");
    auto second = freshFolder ("Other");
    second.getChildFile ("Cordas").createDirectory();
    writeRoots (first.getFullPathName() + "\n" + second.getFullPathName());

    // The root's own name is compared without case, even when it has no child of that name.
    EXPECT_EQ (AppPaths::findLibrary ({ "solmeapianos" }), first);
    // A name without a match does not end the search: "Nada" finds nothing, then "Cordas" is found
    // as a child of the second root.
    EXPECT_EQ (AppPaths::findLibrary ({ "Nada", "Cordas" }), second.getChildFile ("Cordas"));
    EXPECT_EQ (AppPaths::findLibrary ({ "Nada" }), juce::File());
}

TEST (AppPaths, ExecutableOutsideABundleIsItsOwnApplicationFolder)
{
    auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    EXPECT_EQ (AppPaths::appFolder(), exeFolder);

    // With a Resources folder beside the executable's folder the resources may resolve elsewhere,
    // so the check is skipped there.
    if (! exeFolder.getSiblingFile ("Resources").isDirectory())
    {
        EXPECT_EQ (AppPaths::resourcesFolder(), exeFolder);
    }
}

TEST (AppPaths, DeepSearchFindsNestedFolderAndRespectsDepth)
{
    auto root = freshFolder ("DeepRoot");
    root.getChildFile ("a/b/Alvo").createDirectory();
    writeRoots (root.getFullPathName());

    // The target lies three levels below the root (a is 1, b is 2, Alvo is 3), so depths 0 and 2
    // must miss it and 3 is the smallest that reaches it.
    EXPECT_EQ (AppPaths::findLibraryDeep ({ "alvo" }, 0), juce::File());
    EXPECT_EQ (AppPaths::findLibraryDeep ({ "alvo" }, 2), juce::File());
    EXPECT_EQ (AppPaths::findLibraryDeep ({ "alvo" }, 3), root.getChildFile ("a/b/Alvo"));
}

TEST (AppPaths, DeepSearchSurvivesSymbolicLinkLoops)
{
    auto root = freshFolder ("LoopRoot");
    root.getChildFile ("a").createDirectory();
    // Creates a/back pointing to the root, so that root/a/back/a/back and so on are all valid
    // paths.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("a/back"), true));
    writeRoots (root.getFullPathName());

    // A loop back to the root must not grow the search: with a huge depth it still ends, finding nothing.
    EXPECT_EQ (AppPaths::findLibraryDeep ({ "Inexistente" }, 1000), juce::File());
}

TEST (AppPaths, OnlyTheBoundedHeadOfAHugeRootsFileIsRead)
{
    auto early = freshFolder ("EarlyRoot");
    auto late = freshFolder ("LateRoot");

    juce::String text = early.getFullPathName() + "\n";
    const juce::String comment = "# " + juce::String::repeatedString ("x", 1000) + "\n";

    // Runs until the text is longer than the limit, so the late root's line starts beyond the part
    // that is read.
    while (text.getNumBytesAsUTF8() <= (size_t) AppPaths::maxLibraryRootsFileBytes)
        text << comment;

    writeRoots (text + late.getFullPathName() + "\n");

    auto roots = AppPaths::userLibraryRoots();
    ASSERT_EQ (roots.size(), 1);
    EXPECT_EQ (roots[0], early);
}
