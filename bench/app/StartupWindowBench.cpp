// The time from spawning the real program to its main window ("WINDOW:" on standard output), with the update
// server's address on a local server that refuses connections, accepts and stays silent, or trickles its answer a
// byte every 0.4 s. The update check must never hold the window: each figure must stay within 0.4 s. The program
// runs under a private X server in self-test mode, with private settings and data folders, one at a time with the
// end-to-end tests (their lock file).

#include "app/BootRecovery.h"
#include "services/DistributionConfig.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SlowTcpServer.h"
#include "tests/support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using belvarion::test::ChildRunner;
using belvarion::test::LocalHttpServer;
using belvarion::test::SlowTcpServer;

namespace
{
    constexpr double windowTargetMs = 400.0;
    constexpr int windowWaitMs = 60000;
    constexpr int exitWaitMs = 15000;

    enum UpdateServer { refusing, silent, trickling };

    bool overTarget = false;

    const char* nameOf (int kind)
    {
        return kind == refusing ? "refusing" : kind == silent ? "silent" : "trickling";
    }

    void putEnv (const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }

    /** Private folders for the program's settings and data, made before the framework resolves any location. */
    bool useFreshFolders()
    {
        char pattern[] = "/tmp/belvarion-bench-XXXXXX";
        const char* made = ::mkdtemp (pattern);

        if (made == nullptr)
            return false;

        const juce::File root { juce::String (made) };

        for (auto* sub : { "settings", "data", "home", "home/.config" })
            root.getChildFile (sub).createDirectory();

        putEnv ("BELVARION_QA_SETTINGS_DIR", root.getChildFile ("settings").getFullPathName());
        putEnv ("BELVARION_QA_DATA_DIR", root.getChildFile ("data").getFullPathName());
        putEnv ("HOME", root.getChildFile ("home").getFullPathName());
        putEnv ("XDG_CONFIG_HOME", root.getChildFile ("home/.config").getFullPathName());
        putEnv ("BELVARION_SELFTEST", "1");

        // Only the update server's own address is reached directly; any other https request of the program goes
        // to a closed local port.
        const auto closed = "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort());
        putEnv ("https_proxy", closed);
        putEnv ("HTTPS_PROXY", closed);
        putEnv ("no_proxy", "127.0.0.1");
        putEnv ("NO_PROXY", "127.0.0.1");
        return true;
    }

    bool pointUpdateServerAt (int port)
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        store.setValue (BelvarionServices::distributionBaseUrlSettingKey, "https://127.0.0.1:" + juce::String (port));
        return store.save();
    }

    /** One start: milliseconds from spawn to the window line, or a negative value when it did not come. The
        program is then asked to quit and must end. */
    double startOnce (juce::String& failure)
    {
        ChildRunner app;
        const auto spawned = juce::Time::getMillisecondCounterHiRes();

        if (! app.start ({ BELVARION_EXECUTABLE }))
        {
            failure = "the program could not be started";
            return -1.0;
        }

        juce::StringArray lines;
        const bool shown = app.waitForLineContaining ("WINDOW: outer=", windowWaitMs, &lines);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - spawned;

        app.sendSignal (SIGTERM);

        if (! app.waitForExit (exitWaitMs))
            failure = "the program did not end after SIGTERM";

        if (! shown)
        {
            failure = "no main window: " + lines.joinIntoString (" | ");
            return -1.0;
        }

        return elapsed;
    }

    void spawnToWindow (benchmark::State& state)
    {
        const auto kind = (int) state.range (0);
        state.SetLabel (nameOf (kind));

        SlowTcpServer server;
        int port = LocalHttpServer::closedPort();

        if (kind != refusing)
        {
            if (! server.start (kind == silent ? SlowTcpServer::Behaviour {} : SlowTcpServer::tlsTrickle (400)))
            {
                state.SkipWithError ("no local server");
                return;
            }

            port = server.port();
        }

        if (! pointUpdateServerAt (port))
        {
            state.SkipWithError ("the settings could not be written");
            return;
        }

        std::vector<double> times;
        juce::String failure;

        for (auto _ : state)
        {
            const auto ms = startOnce (failure);

            if (ms < 0.0 || failure.isNotEmpty())
            {
                state.SkipWithError (failure.toRawUTF8());
                break;
            }

            times.push_back (ms);
            state.SetIterationTime (ms / 1000.0);
        }

        if (times.empty())
            return;

        std::sort (times.begin(), times.end());
        const auto median = times[times.size() / 2];
        state.counters["median_ms"] = median;
        state.counters["max_ms"] = times.back();
        state.counters["within_target"] = median <= windowTargetMs ? 1.0 : 0.0;

        if (median > windowTargetMs)
        {
            overTarget = true;
            std::fprintf (stderr, "OVER TARGET: %s: spawn to window %.0f ms (median), target %.0f ms\n",
                          nameOf (kind), median, windowTargetMs);
        }
    }
}

BENCHMARK (spawnToWindow)->Arg (refusing)->Arg (silent)->Arg (trickling)->Iterations (7)->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (! useFreshFolders() || ! belvarion::test::ensureDisplay())
    {
        std::fprintf (stderr, "no private folders or no X server\n");
        return 2;
    }

    // One program at a time on the machine, shared with the end-to-end tests.
    const int lockFd = ::open ("/tmp/belvarion-e2e.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);

    if (lockFd < 0 || ::flock (lockFd, LOCK_EX) != 0)
        return 2;

    // A first start, not measured, fills the caches a fresh machine would fill anyway.
    pointUpdateServerAt (LocalHttpServer::closedPort());
    juce::String failure;
    startOnce (failure);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close (lockFd);
    return overTarget ? 1 : 0;
}
