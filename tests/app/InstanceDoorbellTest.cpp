// The running workstation's door for a second start: a ring reaches the message thread with the command line, an
// absent workstation leaves the ring unanswered, and what is not a ring (foreign bytes, an endless line, text
// that is not UTF-8) is dropped without a call.

#include "app/InstanceDoorbell.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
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
    EXPECT_FALSE (InstanceDoorbell::ring ("--ninguem", 500)) << "nobody listens yet";

    juce::StringArray rings;
    InstanceDoorbell door ([&] (const juce::String& line) { rings.add (line); });
    ASSERT_TRUE (door.isListening());

    // A second door under the same name cannot open: the first workstation keeps it.
    InstanceDoorbell other ([] (const juce::String&) {});
    EXPECT_FALSE (other.isListening());

    bool answered = false;
    std::thread ringer ([&] { answered = InstanceDoorbell::ring ("--belvarion-safe-mode\n\x1b[2J", 3000); });
    ASSERT_TRUE (pumpUntil ([&] { return rings.size() == 1; }, 5000));
    ringer.join();
    EXPECT_TRUE (answered);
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
    std::thread again ([&] { answered = InstanceDoorbell::ring ("", 3000); });
    ASSERT_TRUE (pumpUntil ([&] { return rings.size() == 2; }, 5000));
    again.join();
    EXPECT_TRUE (answered);
    EXPECT_EQ (rings[1], "");
    pumpMessages (100);
    EXPECT_EQ (rings.size(), 2);
}
