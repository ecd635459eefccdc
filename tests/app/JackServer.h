#pragma once

// The real device of the end-to-end tests that need one: a JACK server with its dummy driver under a name private
// to the test process (so parallel runs never meet), the saved setup that sends the workstation to it, and a client
// of the test's own that takes the workstation's outputs and keeps what they carried, block by block.

#include "app/BootRecovery.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace belvarion::test
{

inline juce::String executableOnPath (const juce::String& name)
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});

    for (auto& folder : folders)
        if (auto f = juce::File (folder).getChildFile (name); f.existsAsFile())
            return f.getFullPathName();

    return {};
}

/** Waits until a client can join the server named by JACK_DEFAULT_SERVER. */
inline bool jackServerAnswers (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        jack_status_t status {};

        if (auto* client = jack_client_open ("belvarion-e2e-sonda", JackNoStartServer, &status))
        {
            jack_client_close (client);
            return true;
        }

        // A try costs next to nothing while the server is not up yet; it is up within a few tenths of a second.
        juce::Thread::sleep (20);
    }

    return false;
}

/** Whether this process may run a thread in real time (first in, first out): tried on a thread of its own. */
inline bool realTimeThreadsAllowed()
{
    bool allowed = false;
    std::thread probe ([&allowed]
    {
        sched_param priority {};
        priority.sched_priority = 1;
        allowed = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
    });
    probe.join();
    return allowed;
}

/** A JACK server with its dummy driver at 48 kHz in blocks of 256 (or at the rate and frames `start` is given);
    JACK_DEFAULT_SERVER names it for the workstation started meanwhile. */
class DummyJackServer
{
public:
    DummyJackServer() : jackd (executableOnPath ("jackd"))
    {
        setEnv ("JACK_DEFAULT_SERVER", "belvarion-e2e-" + juce::String ((int) ::getpid()));
    }

    ~DummyJackServer() { stop(); }

    /** jackd (Debian package jackd2) is installed. */
    bool installed() const { return jackd.isNotEmpty(); }

    /** Starts it with blocks of `frames` at `rate`; false when it did not come up. It runs without real-time
        rights, unless `realTime` asks for them and this process has them: then its cycles and its clients' (the
        workstation's, a recorder's) run in real time, as a stage machine's do, and a busy machine does not hold
        them up. */
    bool start (int frames = 256, bool realTime = false, int rate = 48000)
    {
        server = std::make_unique<ChildRunner>();
        realTimeCycles = realTime && realTimeThreadsAllowed();
        const auto scheduling = realTimeCycles ? "-R" : "-r";
        // The server's own chatter (an xrun line now and then) goes nowhere, so a full pipe never stalls it; "exec"
        // keeps the server at the shell's process id, so the signals below reach it.
        return server->start ({ "/bin/sh", "-c", "exec \"" + jackd + "\" " + scheduling + " -d dummy -r " + juce::String (rate) + " -p "
                                                     + juce::String (frames) + " >/dev/null 2>&1" })
               && jackServerAnswers (waitBoundMs);
    }

    /** Its cycles and its clients' run in real time (the last `start` asked for it and got it). */
    bool inRealTime() const { return realTimeCycles; }

    void stop()
    {
        if (server == nullptr || server->pid() <= 0)
            return;

        server->sendSignal (SIGTERM);

        if (! server->waitForExit (waitBoundMs))
        {
            server->sendSignal (SIGKILL);
            server->waitForExit (waitBoundMs);
        }

        server.reset();
    }

private:
    juce::String jackd;
    std::unique_ptr<ChildRunner> server;
    bool realTimeCycles = false;
};

/** The saved audio setup names the JACK device (the first run has none of its own), in blocks of `frames`. */
inline void saveJackAudioSetup (int frames = 256)
{
    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    store.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                  "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\""
                                  + juce::String (frames) + "\"/>");
    ASSERT_TRUE (store.save());
}

/** A client of the test's own whose two inputs take the outputs of another client (the workstation, "Belvarion"):
    every block's loudest sample and its largest step from one sample to the next (the step into the block from the
    block before included) are kept with the time it came, on JACK's own clock (`now`, microseconds), and with the
    server's frame count at the start of its cycle, for the test to read while the recording goes on. Its process
    callback only stores into a fixed table. */
class JackOutputRecorder
{
public:
    ~JackOutputRecorder()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    /** Joins the server and connects the other client's outputs to its inputs once they show (within
        `timeoutMs`); false when they did not. */
    bool connect (const juce::String& clientName, int timeoutMs)
    {
        jack_status_t status {};
        client = jack_client_open ("belvarion-e2e-escuta", JackNoStartServer, &status);

        if (client == nullptr)
            return false;

        inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        if (inputs[0] == nullptr || inputs[1] == nullptr || jack_set_process_callback (client, process, this) != 0
            || jack_activate (client) != 0)
            return false;

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        do
        {
            int connected = 0;

            if (const char** ports = jack_get_ports (client, ("^" + clientName + ":").toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
            {
                for (int i = 0; ports[i] != nullptr && connected < 2; ++i)
                    if (jack_connect (client, ports[i], jack_port_name (inputs[(size_t) connected])) == 0
                        || jack_port_connected_to (inputs[(size_t) connected], ports[i]))
                        ++connected;

                jack_free (ports);
            }

            if (connected == 2)
                return true;

            juce::Thread::sleep (20);
        }
        while (juce::Time::getMillisecondCounter() < end);

        return false;
    }

    static jack_time_t now() { return jack_get_time(); }

    /** The loudest sample of the blocks that came since `since`. */
    float peakSince (jack_time_t since) const
    {
        float peak = 0.0f;
        forEachSince (since, [&peak] (const Block& b) { peak = std::max (peak, b.peak); });
        return peak;
    }

    /** When the first block since `since` with a sample at or above `threshold` came; 0 when none did. */
    jack_time_t firstAbove (float threshold, jack_time_t since) const
    {
        jack_time_t first = 0;
        forEachSince (since, [&] (const Block& b) { if (first == 0 && b.peak >= threshold) first = b.at; });
        return first;
    }

    /** Blocks have come since `since`. */
    bool blocksSince (jack_time_t since) const
    {
        bool any = false;
        forEachSince (since, [&any] (const Block&) { any = true; });
        return any;
    }

    /** The largest step from one sample to the next in the blocks that came since `since`. */
    float largestStepSince (jack_time_t since) const
    {
        float step = 0.0f;
        forEachSince (since, [&step] (const Block& b) { step = std::max (step, b.step); });
        return step;
    }

    /** The blocks from `from` until `until` that did not come one block after the one before them on the server's
        frame count: cycles the server lost (its driver fell behind and skipped them) or delivered late and out of
        turn (a client had not finished in time). Every other block came in its own cycle, carrying what the
        workstation gave for it. */
    int cyclesOutOfStepBetween (jack_time_t from, jack_time_t until) const
    {
        int outOfStep = 0;
        const Block* previous = nullptr;
        forEachSince (0, [&] (const Block& b)
        {
            if (previous != nullptr && b.at >= from && b.at <= until && b.frame != previous->frame + previous->frames)
                ++outOfStep;

            previous = &b;
        });
        return outOfStep;
    }

    /** The quietest block's loudest sample among the blocks that came from `from` until `until`; -1 when none
        came. */
    float quietestBlockBetween (jack_time_t from, jack_time_t until) const
    {
        float quietest = -1.0f;
        forEachSince (from, [&] (const Block& b)
        {
            if (b.at <= until)
                quietest = quietest < 0.0f ? b.peak : std::min (quietest, b.peak);
        });
        return quietest;
    }

private:
    struct Block
    {
        jack_time_t at = 0;
        float peak = 0.0f, step = 0.0f;
        jack_nframes_t frame = 0, frames = 0;
    };

    /** About six minutes of blocks of 256 at 48 kHz (a minute and a half of blocks of 64); older ones are written
        over. */
    static constexpr size_t capacity = 65536;

    static int process (jack_nframes_t frames, void* self)
    {
        auto& r = *static_cast<JackOutputRecorder*> (self);
        float peak = 0.0f, step = 0.0f;

        for (size_t c = 0; c < r.inputs.size(); ++c)
        {
            if (auto* data = static_cast<const float*> (jack_port_get_buffer (r.inputs[c], frames)))
            {
                float previous = r.lastSample[c];

                for (jack_nframes_t i = 0; i < frames; ++i)
                {
                    peak = std::max (peak, std::abs (data[i]));
                    step = std::max (step, std::abs (data[i] - previous));
                    previous = data[i];
                }

                r.lastSample[c] = previous;
            }
        }

        const auto n = r.written.load (std::memory_order_relaxed);
        r.blocks[n % capacity] = { jack_get_time(), peak, step, jack_last_frame_time (r.client), frames };
        r.written.store (n + 1, std::memory_order_release);
        return 0;
    }

    template <typename Visit>
    void forEachSince (jack_time_t since, Visit&& visit) const
    {
        const auto n = written.load (std::memory_order_acquire);

        for (size_t i = n > capacity ? n - capacity : 0; i < n; ++i)
            if (const auto& b = blocks[i % capacity]; b.at >= since)
                visit (b);
    }

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> inputs {};
    std::array<float, 2> lastSample {};   // the process callback's own
    std::array<Block, capacity> blocks {};
    std::atomic<size_t> written { 0 };
};

} // namespace belvarion::test
