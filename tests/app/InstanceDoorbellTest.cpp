// The running workstation's door for a second start: a ring reaches the message thread with the command line and is
// answered with the workstation's folders, an absent workstation leaves the ring unanswered, and what is not a ring
// (foreign bytes, an endless line, text that is not UTF-8) is dropped without a call. A second start with other
// folders finds the workstation by the process that holds the instance lock, and says which folders it has.

#include "app/InstanceDoorbell.h"
#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

using namespace belvarion::test;

namespace
{
    /** Sends raw bytes to the doorbell as any local program could, and closes. */
    void sendRaw (const std::string& bytes)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto name = InstanceDoorbell::socketName();
        std::memcpy (address.sun_path + 1, name.toRawUTF8(), (size_t) name.getNumBytesAsUTF8());
        const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.getNumBytesAsUTF8());
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), length), 0);
        [[maybe_unused]] const auto sent = ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close (fd);
    }
}

TEST (InstanceDoorbell, ARingReachesTheRunningWorkstationAndNothingElseDoes)
{
    EXPECT_FALSE (InstanceDoorbell::ring ("--ninguem", 500).answered) << "nobody listens yet";

    juce::StringArray rings;
    InstanceDoorbell door ([&] (const juce::String& line) { rings.add (line); });
    ASSERT_TRUE (door.isListening());

    // A second door under the same name cannot open: the first workstation keeps it.
    InstanceDoorbell other ([] (const juce::String&) {});
    EXPECT_FALSE (other.isListening());

    InstanceDoorbell::Answer answer;
    std::thread ringer ([&] { answer = InstanceDoorbell::ring ("--belvarion-safe-mode\n\x1b[2J", 3000); });
    ASSERT_TRUE (pumpUntil ([&] { return rings.size() == 1; }, 5000));
    ringer.join();
    EXPECT_TRUE (answer.answered);
    EXPECT_EQ (answer.settingsFolder, belvarionSettingsFile().getParentDirectory().getFullPathName());
    EXPECT_EQ (answer.dataFolder, AppPaths::managedDataFolder().getFullPathName());
    EXPECT_EQ (rings[0], "--belvarion-safe-mode  [2J") << "line breaks and control characters are blanked";

    struct Case
    {
        const char* name;
        std::string bytes;
    };

    const Case refused[] = {
        { "not a ring", "GET / HTTP/1.0\n" },
        { "a ring without its line end", "BELVARION-ABRIR --x" },
        { "a line longer than any ring", "BELVARION-ABRIR " + std::string (InstanceDoorbell::maxMessageBytes + 10, 'a') + "\n" },
        { "text that is not UTF-8", "BELVARION-ABRIR \xff\xfe\n" },
        { "a zero byte", std::string ("BELVARION-ABRIR a\0b\n", 20) },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        sendRaw (c.bytes);
    }

    // The door still answers afterwards, and only that ring came through.
    std::thread again ([&] { answer = InstanceDoorbell::ring ("", 3000); });
    ASSERT_TRUE (pumpUntil ([&] { return rings.size() == 2; }, 5000));
    again.join();
    EXPECT_TRUE (answer.answered);
    EXPECT_EQ (rings[1], "");
    pumpMessages (100);
    EXPECT_EQ (rings.size(), 2);
}

// The framework refuses any second start on the machine, but a workstation with another settings folder listens under
// another name: the refused start finds it as the process holding the instance lock and rings it by its number.
TEST (InstanceDoorbell, AStartWithOtherFoldersRingsTheProcessHoldingTheLockAndLearnsItsFolders)
{
    juce::StringArray rings;
    InstanceDoorbell door ([&] (const juce::String& line) { rings.add (line); });
    ASSERT_TRUE (door.isListening());

    InstanceDoorbell::Answer answer;
    std::thread ringer ([&] { answer = InstanceDoorbell::ringProcess ((int) ::getpid(), "--outra", 3000); });
    ASSERT_TRUE (pumpUntil ([&] { return rings.size() == 1; }, 5000));
    ringer.join();
    EXPECT_EQ (rings[0], "--outra");
    EXPECT_TRUE (answer.answered);
    EXPECT_EQ (answer.settingsFolder, belvarionSettingsFile().getParentDirectory().getFullPathName());
    EXPECT_FALSE (InstanceDoorbell::ringProcess ((int) ::getpid() + 100000, "", 500).answered) << "no such workstation";

    // Another process holds a write lock on the whole file, as the framework's instance lock does.
    const auto lockFile = freshFolder ("instance-lock").getChildFile ("juceAppLock_Belvarion");
    ASSERT_TRUE (lockFile.create().wasOk());
    EXPECT_EQ (InstanceDoorbell::lockHolder (lockFile), 0) << "nobody holds it yet";

    int ready[2] {};
    ASSERT_EQ (::pipe (ready), 0);
    const std::string lockPath (lockFile.getFullPathName().toRawUTF8());
    const auto holder = ::fork();
    ASSERT_GE (holder, 0);

    if (holder == 0)
    {
        const int fd = ::open (lockPath.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char took = fd >= 0 && ::fcntl (fd, F_SETLK, &lock) == 0 ? 1 : 0;
        [[maybe_unused]] const auto written = ::write (ready[1], &took, 1);

        for (;;)
            ::pause();
    }

    char took = 0;
    ASSERT_EQ (::read (ready[0], &took, 1), 1);
    EXPECT_EQ (took, 1);
    EXPECT_EQ (InstanceDoorbell::lockHolder (lockFile), (int) holder);
    ::kill (holder, SIGKILL);
    ::waitpid (holder, nullptr, 0);
    ::close (ready[0]);
    ::close (ready[1]);
    EXPECT_EQ (InstanceDoorbell::lockHolder (lockFile), 0) << "the lock goes with its process";

    // Anything but a regular file at the lock's path is not opened, so nothing can make the start wait on it.
    const auto fifo = makeFifo (freshFolder ("instance-lock-fifo").getChildFile ("juceAppLock_Belvarion"));
    FifoTripwire tripwire { fifo };
    EXPECT_EQ (InstanceDoorbell::lockHolder (fifo), 0);
    EXPECT_TRUE (tripwire.opened().isEmpty());

    EXPECT_EQ (InstanceDoorbell::instanceLockFile ("Belvarion").getFileName(), "juceAppLock_Belvarion");
}

TEST (InstanceDoorbell, TheRefusedStartSaysWhatTheRunningWorkstationAnswered)
{
    const juce::File settings ("/home/culto/.config/Belvarion"), data ("/home/culto/Belvarion");
    const auto front = utf8 ("Belvarion já está aberto: a janela aberta foi chamada para a frente.");

    const struct { const char* what; InstanceDoorbell::Answer answer; juce::String line; } cases[] = {
        { "no answer", {}, utf8 ("Belvarion já está aberto, mas a janela aberta não respondeu.") },
        { "the same folders", { true, settings.getFullPathName(), data.getFullPathName() }, front },
        { "a workstation that does not say its folders", { true, {}, {} }, front },
        { "another settings folder", { true, "/tmp/qa/config", data.getFullPathName() },
          utf8 ("Belvarion já está aberto com outras pastas (configurações em /tmp/qa/config): a janela aberta foi chamada "
                "para a frente.") },
        { "other folders", { true, "/tmp/qa/config", "/tmp/qa/dados" },
          utf8 ("Belvarion já está aberto com outras pastas (configurações em /tmp/qa/config; dados em /tmp/qa/dados): a "
                "janela aberta foi chamada para a frente.") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InstanceDoorbell::refusedStartMessage (c.answer, settings, data), c.line) << c.what;
}
