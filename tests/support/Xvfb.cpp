#include "tests/support/Xvfb.h"
#include "tests/support/TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace belvarion::test
{

namespace
{
    pid_t serverPid = -1;
    bool serverHasOpenGL = false;

    void stopServer()
    {
        if (serverPid > 0)
        {
            ::kill (serverPid, SIGTERM);
            ::waitpid (serverPid, nullptr, 0);
            serverPid = -1;
        }
    }

    /** Starts an Xvfb that picks a free display number itself; its process and number, or -1 and empty. */
    pid_t spawnServer (bool openGL, std::string& number)
    {
        number.clear();
        int fds[2];

        if (::pipe (fds) != 0)
            return -1;

        // Xvfb picks a free display number itself and writes it to the descriptor we give it.
        const auto fdText = std::to_string (fds[1]);
        std::vector<const char*> args { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1920x1080x24",
                                        "-nolisten", "tcp", "-noreset" };

        if (! openGL)
            args.insert (args.end(), { "-extension", "GLX" });

        args.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        // None of the test's own descriptors: a server left behind by a test that crashed must not hold the output
        // pipe the test runner waits on.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid = -1;
        const int rc = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (args.data()), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (rc != 0)
        {
            ::close (fds[0]);
            return -1;
        }

        pollfd p { fds[0], POLLIN, 0 };

        while (::poll (&p, 1, waitBoundMs) > 0)
        {
            char c;

            if (::read (fds[0], &c, 1) != 1 || c == '\n')
                break;

            number += c;
        }

        ::close (fds[0]);
        return pid;
    }
}

bool ensureDisplay (DisplayNeeds needs)
{
    const bool openGL = needs == DisplayNeeds::openGL;

    if (serverPid > 0 && openGL && ! serverHasOpenGL)
    {
        std::fprintf (stderr, "this process started its X server without OpenGL for an earlier test: run the tests "
                              "that draw through OpenGL in a process of their own\n");
        return false;
    }

    // A server of the developer's own, or the one this process started.
    if (const char* d = std::getenv ("DISPLAY"); d != nullptr && *d != 0 && std::strcmp (d, headlessDisplay) != 0)
        return true;

    std::string number;
    const auto pid = spawnServer (openGL, number);

    if (pid <= 0)
        return false;

    serverPid = pid;
    serverHasOpenGL = openGL;
    std::atexit (stopServer);

    if (number.empty())
        return false;

    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

OwnXServer::OwnXServer()
{
    std::string number;
    pid = spawnServer (false, number);

    if (pid > 0 && ! number.empty())
        name = juce::String (":") + number;
}

OwnXServer::~OwnXServer()
{
    end (SIGTERM);
}

void OwnXServer::end (int signal)
{
    if (pid <= 0)
        return;

    ::kill (pid, signal);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
}

} // namespace belvarion::test
