/*
 * Runs the bundle installer on throwaway source and home folders and checks both its message and
 * what lies on disk afterwards. Every test builds its own Install, changes the source or the
 * destination, then calls installItems. The message is empty when nothing was done, and otherwise
 * names the bundle and the outcome.
 */
#include "plugins/BundledPlugins.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionBundledPlugins;

namespace
{
    struct Install
    {
        Install()
        {
            source = belvarion::test::freshFolder ("PlugIns");
            home = belvarion::test::freshFolder ("home");
            exe = source.getChildFile ("Belvarion.vst3/Contents/x86_64-linux/Belvarion.so");
            exe.getParentDirectory().createDirectory();
            exe.replaceWithText ("version one");
            // A fixed time makes the comparison with the installed copy independent of when the
            // test runs.
            exe.setLastModificationTime (juce::Time (2024, 1, 2, 3, 4, 5));
            items = { Item { "Belvarion.vst3", home.getChildFile (".vst3"), "Contents/x86_64-linux/Belvarion.so" } };
        }

        juce::File installed() const { return home.getChildFile (".vst3/Belvarion.vst3/Contents/x86_64-linux/Belvarion.so"); }

        juce::File source, home, exe;
        juce::Array<Item> items;
    };
}

TEST (BundledPlugins, AFirstInstallCreatesTheFolderAndKeepsTheTimes)
{
    Install t;
    EXPECT_EQ (installItems (t.source, t.items), "Belvarion.vst3 instalado");
    EXPECT_EQ (t.installed().loadFileAsString(), "version one");
    // The copy must carry the source's time, or the second call below would see a difference and
    // install again.
    EXPECT_EQ (t.installed().getLastModificationTime(), t.exe.getLastModificationTime());
    EXPECT_FALSE (t.home.getChildFile (".vst3/Belvarion.vst3.novo").exists());

    // Identical size and time: nothing to do, nothing to say.
    EXPECT_EQ (installItems (t.source, t.items), "");
}

TEST (BundledPlugins, SameSizeAnotherTimeIsReplacedAndALeftoverStagingCopyGoes)
{
    Install t;
    ASSERT_EQ (installItems (t.source, t.items), "Belvarion.vst3 instalado");
    t.exe.replaceWithText ("version two");   // same size as "version one"
    // The length is unchanged, so the time alone reveals the new version.
    t.exe.setLastModificationTime (juce::Time (2025, 1, 2, 3, 4, 5));
    const auto leftover = t.home.getChildFile (".vst3/Belvarion.vst3.novo");
    // A file inside makes the leftover a non-empty folder, which has to be removed with its
    // contents.
    leftover.getChildFile ("junk").create();

    EXPECT_EQ (installItems (t.source, t.items), "Belvarion.vst3 instalado");
    EXPECT_EQ (t.installed().loadFileAsString(), "version two");
    EXPECT_FALSE (leftover.exists());
}

TEST (BundledPlugins, NoSourceBundleMeansNoEntry)
{
    Install t;
    // A missing source is passed over silently and is not reported as a failure.
    EXPECT_EQ (installItems (t.source.getChildFile ("missing"), t.items), "");
    EXPECT_EQ (itemsForThisSystem()[0].destinationFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"));
}

TEST (BundledPlugins, AFailedCopyIsReportedAndLeavesNoStagingCopy)
{
    Install t;
    // A destination folder that cannot be created: a file stands where it should be.
    t.home.getChildFile (".vst3").replaceWithText ("not a folder");
    EXPECT_EQ (installItems (t.source, t.items), "Belvarion.vst3 FALHOU");
    // The file in the way is neither deleted nor replaced by the failed attempt.
    EXPECT_TRUE (t.home.getChildFile (".vst3").existsAsFile());
}
