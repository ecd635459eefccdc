/*
 * Forks a child that installs the crash handler on a log already holding one line and raises
 * SIGSEGV; the parent reaps it, then checks the log line by line.
 */
#include "app/CrashHandler.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST (CrashHandler, FatalSignalWritesTheCrashLineAndBacktraceToTheLog)
{
    auto log = belvarion::test::freshFolder ("crash").getChildFile ("Belvarion.log");
    log.replaceWithText ("linha anterior\n");

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        belvarionInstallCrashHandler (log);
        ::raise (SIGSEGV);
        ::_exit (3); // not reached
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // A handler that swallowed the signal would let the child reach _exit (3), a normal exit, and
    // this would be false.
    EXPECT_TRUE (WIFSIGNALED (status)) << "the process still ends after the crash line";

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "linha anterior") << "the log is appended to, never replaced";
    EXPECT_EQ (lines[1], "CRASH: excecao nao tratada; pilha:");
    EXPECT_TRUE (lines[2].isNotEmpty()) << "a backtrace follows";
}
