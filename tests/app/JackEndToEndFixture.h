#pragma once

// What the end-to-end tests on the JACK device share: the fixture that takes the end-to-end turn, a private X server
// and a JACK server with its dummy driver, and the checks of what the started program shows and feeds.

#include "tests/app/EndToEndSupport.h"
#include "tests/app/JackServer.h"
#include "tests/app/RealPointer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

namespace jackEndToEnd
{
    using namespace belvarion::test;

    inline constexpr int startTimeoutMs = waitBoundMs;

    inline bool contains (const juce::StringArray& lines, const juce::String& prefix)
    {
        for (auto& l : lines)
            if (l.startsWith (prefix))
                return true;

        return false;
    }

    /** The server holds the program's two outputs, under its own name as a patchbay shows it, both connected to the
        playback ports. */
    inline void expectProgramFeedsThePlayback()
    {
        jack_status_t status {};
        auto* probe = jack_client_open ("belvarion-e2e-olhar", JackNoStartServer, &status);
        ASSERT_NE (probe, nullptr);
        int connected = 0;
        juce::StringArray programPorts;

        if (const char** ports = jack_get_ports (probe, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                if (! juce::String (ports[i]).startsWith ("system:"))
                {
                    programPorts.add (ports[i]);

                    if (auto* port = jack_port_by_name (probe, ports[i]); port != nullptr && jack_port_connected (port) > 0)
                        ++connected;
                }

            jack_free (ports);
        }

        jack_client_close (probe);
        EXPECT_EQ (connected, 2) << "the program's two outputs feed the playback";
        ASSERT_EQ (programPorts.size(), 2) << programPorts.joinIntoString (" ");

        for (const auto& name : programPorts)
            EXPECT_TRUE (name.startsWith ("Belvarion:")) << name;
    }


    /** The end-to-end turn, a private X server kept off the internet, and a JACK server running when the test
        starts; the test's shortened ticks are undone and the server stopped when it ends. */
    class JackEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (turn.take());
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            keepWorkstationOffTheInternet();
            ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
            startServer();
        }

        void TearDown() override
        {
            setEnv ("BELVARION_QA_HOUSEKEEPING_TICK_MS", {});
            setEnv ("BELVARION_QA_AUDIO_PROMOTE_SECONDS", {});
            setEnv ("BELVARION_QA_AUDIO_STALL_TICKS", {});
            stopServer();
        }

        void startServer() { ASSERT_TRUE (jack.start()) << "the JACK server did not come up"; }
        void stopServer() { jack.stop(); }
        static void saveJackSetup() { saveJackAudioSetup(); }

        DummyJackServer jack;
        EndToEndTurn turn;
    };
} // namespace jackEndToEnd
