/*
 * Checks the crash capture from the outside. Three tests start the worker program as a child, let
 * its self-test crash, and read both the wait status and what was left in the report folder. The
 * child learns that folder from an environment variable, so it has to be set before the spawn. The
 * fourth test stays in this process and checks how the same variable is turned into a folder.
 */
#include "plugins/scan/CrashCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

using namespace BelvarionPluginScan;

namespace
{
    /** Runs the test worker's crash check in a fresh process and returns its raw wait status. */
    int runSelfTest (const char* what)
    {
        // posix_spawn takes the program path as it stands, without a PATH search, and needs the
        // closing null.
        const char* argv[] = { BELVARION_SCAN_TEST_WORKER, "crash-self-test", what, nullptr };
        pid_t pid = 0;

        // On failure -1 reads as neither exited nor signalled, so the first ASSERT of each caller
        // fails. Passing environ hands the child the variables as they are at this moment.
        if (::posix_spawn (&pid, argv[0], nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
            return -1;

        // Waiting also reaps the child, so no zombie is left for later tests.
        int status = 0;
        ::waitpid (pid, &status, 0);
        return status;
    }
}

TEST (CrashCapture, AFatalSignalLeavesAPrivateCrashFileAndKillsTheWorkerWithItsSignal)
{
    const auto folder = belvarion::test::freshFolder ("crash");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", folder.getFullPathName());
    const auto file = folder.getChildFile ("selftest.crash.txt");
    // An old, longer-lived file with mode 0644 makes the test stricter: creating with mode 0600
    // has no effect on the mode of a file that already exists, and old text stays unless the file
    // is truncated.
    file.replaceWithText ("stale content that must go");
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);

    const auto status = runSelfTest ("with-target");
    // Reset before the first ASSERT, because a failed ASSERT returns at once and would leave the
    // variable set for later tests.
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("signal=11\nstage=activate\ncall=VST3 IComponent::setActive(true)\nstack:\n")) << text;
    // A final newline counts as one more, empty line, so a single frame such as "frame\n" already
    // gives 2.
    EXPECT_GE (juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("stack:\n", false, false)).size(), 2);
    EXPECT_FALSE (text.contains ("stale"));

    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (CrashCapture, ACrashBeforeAnyRequestWritesNothingAndStillDies)
{
    const auto folder = belvarion::test::freshFolder ("crash-early");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", folder.getFullPathName());
    const auto status = runSelfTest ("no-target");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);
    // Directories are counted too, so not even an empty subfolder may appear.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (CrashCapture, ASecondSignalDuringTheHandlerExitsWith128PlusTheSignal)
{
    const auto status = runSelfTest ("second");
    ASSERT_TRUE (WIFEXITED (status));
    // SIGSEGV is 11 on Linux, so the code is 139. This is a normal exit, unlike the death by
    // signal in the tests above.
    EXPECT_EQ (WEXITSTATUS (status), 128 + SIGSEGV);
}

TEST (CrashCapture, TheReportFolderVariableIsTrimmedUnquotedAndRelativeToTheWorkingFolder)
{
    const auto base = belvarion::test::freshFolder ("reportdir");
    const auto previous = juce::File::getCurrentWorkingDirectory();
    base.setAsCurrentWorkingDirectory();

    struct Case { juce::String value; juce::File expected; };
    const Case cases[] = {
        { "  \"" + base.getChildFile ("quoted").getFullPathName() + "\"  ", base.getChildFile ("quoted") },
        { "'" + base.getChildFile ("single").getFullPathName() + "'", base.getChildFile ("single") },
        { "relative/folder", base.getChildFile ("relative/folder") },
        { "", juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Belvarion/PluginScan") },
    };

    for (auto& c : cases)
    {
        belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", c.value);
        const auto folder = getReportDirectory();
        EXPECT_EQ (folder, c.expected) << c.value;
        // The test creates none of these folders, so getReportDirectory has to do it.
        EXPECT_TRUE (folder.isDirectory()) << c.value;
    }

    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
    // The working folder belongs to the whole process. The loop uses EXPECT rather than ASSERT, so
    // a failed case still gets here.
    previous.setAsCurrentWorkingDirectory();
}
