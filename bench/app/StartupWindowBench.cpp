// The time from spawning the real program to its main window (the "WINDOW:" line), with the distribution service's
// address on a local server that refuses connections, accepts and stays silent, or trickles its answer a byte every
// 0.4 s. Neither the update check nor the catalogue may hold the window: each figure must stay within 0.4 s. The
// program starts in self-test mode (the line on standard output, no start-up window) and as a player starts it, with
// a library installed or with the first-run choice made before (the line in its log file). It runs under a private
// X server with private settings and data folders, one at a time with the end-to-end tests (their lock file).

#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "services/LibraryMarker.h"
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

    // How the program is started: self-test mode, or a player's start that has nothing to offer.
    enum StartKind { selfTest, libraryInstalled, choiceMade };

    bool overTarget = false;

    const char* nameOf (int kind)
    {
        return kind == refusing ? "refusing" : kind == silent ? "silent" : "trickling";
    }

    const char* startNameOf (int start)
    {
        return start == selfTest ? "self-test" : start == libraryInstalled ? "library installed" : "choice made";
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

    juce::File libraryFolder() { return AppPaths::managedDataFolder().getChildFile ("Libraries/banco-culto"); }
    juce::File choiceFile() { return AppPaths::managedDataFolder().getChildFile ("Services/starter-choice-completed"); }

    /** A small installed library: one short WAV and its marker. */
    bool installLibrary()
    {
        const auto wav = libraryFolder().getChildFile ("Sons/a4.wav");

        if (! wav.getParentDirectory().createDirectory())
            return false;

        {
            juce::AudioBuffer<float> tone (1, 4800);

            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f));

            wav.deleteFile();
            std::unique_ptr<juce::OutputStream> out (wav.createOutputStream());
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                out != nullptr ? format.createWriterFor (out.get(), 48000.0, 1, 16, {}, 0) : nullptr);

            if (writer == nullptr)
                return false;

            out.release();

            if (! writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()))
                return false;
        }

        BelvarionServices::LibraryPack pack;
        pack.id = "banco-culto";
        pack.name = "Banco do culto";
        pack.version = 1;
        return BelvarionServices::writeLibraryMarker (libraryFolder(), pack, wav.getSize(), 1);
    }

    /** The folders and the environment for one kind of start; false when they could not be made. */
    bool prepareStart (int start)
    {
        putEnv ("BELVARION_SELFTEST", start == selfTest ? "1" : "");
        libraryFolder().deleteRecursively();
        choiceFile().deleteFile();

        if (start == libraryInstalled)
            return installLibrary();

        if (start == choiceMade)
            return choiceFile().getParentDirectory().createDirectory() && choiceFile().replaceWithText ("1");

        return true;
    }

    juce::File logFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Belvarion/Belvarion.log");
    }

    /** Polls the log file for `text` written after `offset` bytes. */
    bool waitForLogLine (const juce::String& text, juce::int64 offset, int timeoutMs, juce::String& seen)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            juce::FileInputStream in (logFile());

            if (in.openedOk() && in.getTotalLength() > offset && in.setPosition (offset))
            {
                seen = in.readEntireStreamAsString();

                if (seen.contains (text))
                    return true;
            }

            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::Thread::sleep (1);
        }
    }

    /** One start: milliseconds from spawn to the window line, or a negative value when it did not come. The
        program is then asked to quit and must end. */
    double startOnce (int start, juce::String& failure)
    {
        ChildRunner app;
        const auto offset = logFile().existsAsFile() ? logFile().getSize() : (juce::int64) 0;
        const auto spawned = juce::Time::getMillisecondCounterHiRes();

        if (! app.start ({ BELVARION_EXECUTABLE }))
        {
            failure = "the program could not be started";
            return -1.0;
        }

        juce::StringArray lines;
        juce::String logged;
        const bool shown = start == selfTest ? app.waitForLineContaining ("WINDOW: outer=", windowWaitMs, &lines)
                                             : waitForLogLine ("WINDOW: outer=", offset, windowWaitMs, logged);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - spawned;

        app.sendSignal (SIGTERM);

        if (! app.waitForExit (exitWaitMs))
            failure = "the program did not end after SIGTERM";

        if (! shown)
        {
            failure = "no main window: " + (start == selfTest ? lines.joinIntoString (" | ") : logged);
            return -1.0;
        }

        return elapsed;
    }

    void spawnToWindow (benchmark::State& state)
    {
        const auto kind = (int) state.range (0);
        const auto start = (int) state.range (1);
        state.SetLabel ((juce::String (nameOf (kind)) + ", " + startNameOf (start)).toStdString());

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

        if (! pointUpdateServerAt (port) || ! prepareStart (start))
        {
            state.SkipWithError ("the settings or the private folders could not be written");
            return;
        }

        std::vector<double> times;
        juce::String failure;

        for (auto _ : state)
        {
            const auto ms = startOnce (start, failure);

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
            std::fprintf (stderr, "OVER TARGET: %s, %s: spawn to window %.0f ms (median), target %.0f ms\n",
                          nameOf (kind), startNameOf (start), median, windowTargetMs);
        }
    }
}

BENCHMARK (spawnToWindow)
    ->ArgsProduct ({ { refusing, silent, trickling }, { selfTest, libraryInstalled, choiceMade } })
    ->Iterations (7)
    ->UseManualTime()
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
    prepareStart (selfTest);
    juce::String failure;
    startOnce (selfTest, failure);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close (lockFd);
    return overTarget ? 1 : 0;
}
