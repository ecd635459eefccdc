#include "tests/support/ChildRunner.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace belvarion::test
{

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

bool ChildRunner::start (const juce::StringArray& arguments)
{
    int fds[2];

    if (arguments.isEmpty() || ::pipe (fds) != 0)
        return false;

    std::vector<std::string> storage;
    for (auto& a : arguments)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addclose (&actions, fds[1]);

    const int rc = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (rc != 0)
    {
        ::close (fds[0]);
        child = -1;
        return false;
    }

    outFd = fds[0];
    return true;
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
            if (eof && ! buffer.empty())
            {
                line = juce::String::fromUTF8 (buffer.data(), (int) buffer.size());
                buffer.clear();
                return true;
            }

            if (eof || juce::Time::getMillisecondCounter() >= end)
                return false;
        }
    }
}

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
