/*
 * Starts a program with its output on a pipe or a pseudo-terminal, collects that output in a
 * buffer and hands it out line by line, and signals or reaps the process. Both ways of starting go
 * through spawn and leave the descriptor to read from in outFd. The line readers all draw on
 * readLine, which takes from the shared buffer and has fillBuffer add to it. Reading and waiting
 * are separate: the end of the output sets eof, while only waitForExit sets exited.
 */
#include "tests/support/ChildRunner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace belvarion::test
{

// Kills and reaps a child that waitForExit has not yet collected, so no process outlives its
// runner or stays a zombie. Once exited is set the process id is no longer used, as the system may
// have given it to another process.
ChildRunner::~ChildRunner()
{
    if (child > 0 && ! exited)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }

    if (outFd >= 0)
        ::close (outFd);
}

bool ChildRunner::spawn (const juce::StringArray& arguments, posix_spawn_file_actions_t& actions,
                         const posix_spawnattr_t* attributes)
{
    std::vector<std::string> storage;
    for (auto& a : arguments)
        storage.push_back (a.toStdString());

    // Pointers are taken only once storage is complete: a growing vector moves its strings, and a
    // short string keeps its text inside itself.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    const int rc = ::posix_spawn (&child, argv[0], &actions, attributes, argv.data(), environ);

    if (rc != 0)
        child = -1;

    return rc == 0;
}

// Only standard output goes to the pipe; the child's standard error stays the parent's.
bool ChildRunner::start (const juce::StringArray& arguments)
{
    int fds[2];

    if (arguments.isEmpty() || ::pipe (fds) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addclose (&actions, fds[1]);

    const bool started = spawn (arguments, actions, nullptr);
    // The parent's write end has to be closed as well, or reading would never reach the end of the
    // output.
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (! started)
    {
        ::close (fds[0]);
        return false;
    }

    outFd = fds[0];
    return true;
}

bool ChildRunner::startOnTerminal (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    const int master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (master < 0 || ::grantpt (master) != 0 || ::unlockpt (master) != 0)
    {
        if (master >= 0)
            ::close (master);
        return false;
    }

    // Copied, because ptsname returns a buffer that a later call overwrites.
    const std::string slaveName = ::ptsname (master);

    // Raw: the bytes the child writes arrive as they are, without a carriage return added to each line.
    if (const int slave = ::open (slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); slave >= 0)
    {
        termios modes {};

        if (::tcgetattr (slave, &modes) == 0)
        {
            ::cfmakeraw (&modes);
            ::tcsetattr (slave, TCSANOW, &modes);
        }

        ::close (slave);
    }

    // The new session's leader opens the terminal first after setsid, which makes it its controlling terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, slaveName.c_str(), O_RDWR, 0);
    // Standard error joins standard output here, so lines from both arrive in one stream.
    posix_spawn_file_actions_adddup2 (&actions, 0, 1);
    posix_spawn_file_actions_adddup2 (&actions, 0, 2);

    const bool started = spawn (arguments, actions, &attributes);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (! started)
    {
        ::close (master);
        return false;
    }

    outFd = master;
    return true;
}

void ChildRunner::closeOutput()
{
    if (outFd >= 0)
        ::close (outFd);

    outFd = -1;
    // Later reads then return at once instead of polling a closed descriptor; lines already
    // buffered can still be read.
    eof = true;
}

bool ChildRunner::fillBuffer (int timeoutMs)
{
    if (eof)
        return false;

    pollfd p { outFd, POLLIN, 0 };

    if (::poll (&p, 1, timeoutMs) <= 0)
        return false;

    char chunk[4096];
    const auto n = ::read (outFd, chunk, sizeof (chunk));

    // A finished pipe reads as 0, but a terminal whose other side has closed gives an error on
    // Linux, so both count as the end.
    if (n <= 0)
    {
        eof = true;
        return false;
    }

    buffer.append (chunk, (size_t) n);
    return true;
}

bool ChildRunner::readLine (juce::String& line, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        // The buffer is searched before the clock is checked, so a line already received is
        // returned even with a timeout of 0.
        const auto nl = buffer.find ('\n');

        if (nl != std::string::npos)
        {
            line = juce::String::fromUTF8 (buffer.data(), (int) nl);
            buffer.erase (0, nl + 1);
            return true;
        }

        const auto now = juce::Time::getMillisecondCounter();

        if (now >= end || ! fillBuffer ((int) (end - now)))
        {
            // Text after the last newline counts as a line once the output has ended: "a\nb" gives
            // "a", then "b", then false.
            if (eof && ! buffer.empty())
            {
                line = juce::String::fromUTF8 (buffer.data(), (int) buffer.size());
                buffer.clear();
                return true;
            }

            // A poll that ended early, by a signal for instance, leaves time over, and the loop
            // tries again.
            if (eof || juce::Time::getMillisecondCounter() >= end)
                return false;
        }
    }
}

// Lines read on the way are consumed, the matching one too; pass seen to keep them.
bool ChildRunner::waitForLineContaining (const juce::String& text, int timeoutMs, juce::StringArray* seen)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::String line;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (! readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
            return false;

        if (seen != nullptr)
            seen->add (line);

        if (line.contains (text))
            return true;
    }

    return false;
}

juce::StringArray ChildRunner::readRemainingLines (int timeoutMs)
{
    juce::StringArray lines;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::String line;

    while (juce::Time::getMillisecondCounter() < end && readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
        lines.add (line);

    return lines;
}

void ChildRunner::sendSignal (int signal)
{
    if (child > 0 && ! exited)
        ::kill (child, signal);
}

bool ChildRunner::waitForExit (int timeoutMs)
{
    if (child <= 0)
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! exited)
    {
        int status = 0;
        const auto r = ::waitpid (child, &status, WNOHANG);

        if (r == child)
        {
            exited = true;
            signalled = WIFSIGNALED (status);
            // A child ended by SIGKILL gives signalled true and code 9; one that returns 3 gives
            // false and 3.
            code = signalled ? WTERMSIG (status) : WEXITSTATUS (status);
            break;
        }

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        ::usleep (5000);
    }

    return true;
}

} // namespace belvarion::test
