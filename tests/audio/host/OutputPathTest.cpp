// The device callback's output path driven by the fake device: input gating, the output guard, the test tone,
// the last-audible time, the block times, the dropouts and the device thread's scheduling.

#include "dsp/BlockTimeRecorder.h"
#include "audio/host/AudioActivity.h"
#include "audio/host/AudioThreadPriority.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "audio/host/DeviceOutputPath.h"
#include "audio/host/GraphPlayer.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/FakeAudioDevice.h"

#include <cmath>
#include <sched.h>
#include <thread>

using namespace belvarion::test;
using belvarion::audiohost::DeviceOutputPath;

namespace
{
    struct Forwarder : juce::AudioIODeviceCallback
    {
        explicit Forwarder (DeviceOutputPath& p) : path (p) {}

        void audioDeviceIOCallbackWithContext (const float* const* in, int ins, float* const* out, int outs, int n,
                                               const juce::AudioIODeviceCallbackContext& c) override
        {
            path.process (in, ins, out, outs, n, c);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* d) override { path.aboutToStart (d); }
        void audioDeviceStopped() override { path.stopped(); }

        DeviceOutputPath& path;
    };

    /** A device manager on the fake device, a graph with input → probe → output, and the output path between. */
    struct OutputRig
    {
        explicit OutputRig (FakeDeviceSpec spec, int inputsWanted = 2) : world ({ spec })
        {
            world.install();
            manager = std::make_unique<belvarion::audiohost::BelvarionAudioDeviceManager>();
            EXPECT_EQ (manager->initialise (inputsWanted, spec.outputChannels, nullptr, true), juce::String());
            player.setProcessor (&graph);
            manager->addAudioCallback (&forwarder);

            using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
            auto in = graph.addNode (std::make_unique<IO> (IO::audioInputNode));
            auto out = graph.addNode (std::make_unique<IO> (IO::audioOutputNode));
            auto probeNode = graph.addNode (std::make_unique<host::ProbeProcessor> (2, 2));
            probe = static_cast<host::ProbeProcessor*> (probeNode->getProcessor());

            for (int ch = 0; ch < 2; ++ch)
            {
                graph.addConnection ({ { in->nodeID, ch }, { probeNode->nodeID, ch } });
                graph.addConnection ({ { probeNode->nodeID, ch }, { out->nodeID, ch } });
            }
        }

        ~OutputRig()
        {
            manager->removeAudioCallback (&forwarder);
            player.setProcessor (nullptr);
            manager.reset();
        }

        FakeAudioDevice& device() { return *world.openDevice(); }

        FakeAudioWorld world;
        std::unique_ptr<belvarion::audiohost::BelvarionAudioDeviceManager> manager;
        juce::AudioProcessorGraph graph;
        belvarion::audiohost::GraphPlayer player;
        DeviceOutputPath path { player };
        Forwarder forwarder { path };
        host::ProbeProcessor* probe = nullptr;
    };
}

TEST (DeviceOutputPath, InputReachesTheGraphOnlyWhileAuthorisedAndWithheldBlocksAreCounted)
{
    OutputRig rig (FakeDeviceSpec {});
    ASSERT_NE (rig.world.openDevice(), nullptr);
    ASSERT_EQ (rig.device().getActiveInputChannels().countNumberOfSetBits(), 2);

    ASSERT_TRUE (rig.device().runBlocks (100, 0.5f));
    EXPECT_EQ (rig.probe->inputPeak, 0.0f) << "the graph sees no input while it is not authorised";
    EXPECT_EQ (rig.path.blockedInputCallbacks.load(), 100u);
    EXPECT_EQ (rig.path.maxBlockedInputChannels.load(), 2);

    rig.path.audioInputAuthorised.store (true);
    rig.path.blockedInputCallbacks.store (0);
    rig.device().runBlocks (10, 0.5f);
    EXPECT_FLOAT_EQ (rig.probe->inputPeak, 0.5f);
    EXPECT_EQ (rig.path.blockedInputCallbacks.load(), 0u);

    // A device restart clears both counters.
    rig.path.audioInputAuthorised.store (false);
    rig.device().runBlocks (3, 0.5f);
    rig.manager->closeAudioDevice();
    rig.manager->restartLastAudioDevice();
    ASSERT_NE (rig.world.openDevice(), nullptr);
    EXPECT_EQ (rig.path.blockedInputCallbacks.load(), 0u);
    EXPECT_EQ (rig.path.maxBlockedInputChannels.load(), 0);
}

TEST (DeviceOutputPath, TheOutputGuardLimitsAndSilencesWhatItCannotGuard)
{
    {
        OutputRig rig (FakeDeviceSpec {});
        rig.probe->outputValue = 3.0f;
        rig.device().runBlocks (200);
        const auto& out = rig.device().lastOutput();
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.5f);
        EXPECT_LE (rig.device().peakSinceReset(), 0.8913f) << "never above -1 dBFS";

        rig.probe->outputValue = std::numeric_limits<float>::quiet_NaN();
        rig.device().resetPeak();
        rig.device().runBlocks (50);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
    }

    // A device at 4 kHz: the guard refuses to prepare and the output stays silent.
    FakeDeviceSpec slow;
    slow.sampleRates = { 4000.0 };
    OutputRig rig (slow);
    EXPECT_EQ (rig.path.testTone.rate, 44100.0);
    rig.probe->outputValue = 0.5f;
    rig.path.testTone.request.store (1);
    rig.device().runBlocks (20);
    EXPECT_EQ (rig.device().peakSinceReset(), 0.0f);
}

// A device the output guard cannot work with: its start says so in the log once, and a log that fails (memory runs
// short) throws nothing into the device-start callback.
TEST (DeviceOutputPath, AGuardThatCannotPrepareIsLoggedOnceAndNothingEscapesTheStart)
{
    const auto reason = "AUDIO: " + juce::String::fromUTF8 ("Parâmetros do dispositivo de áudio inválidos");
    FakeDeviceSpec slow;
    slow.sampleRates = { 4000.0 };

    host::LogCapture log;
    OutputRig rig (slow);
    EXPECT_EQ (log.count (reason), 1) << log.all().joinIntoString ("\n");

    struct FailingLog : juce::Logger
    {
        FailingLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~FailingLog() override { juce::Logger::setCurrentLogger (previous); }

        void logMessage (const juce::String& message) override
        {
            lines.add (message);
            throw std::bad_alloc();
        }

        juce::Logger* previous;
        juce::StringArray lines;
    };

    FailingLog failing;
    EXPECT_NO_THROW (rig.path.aboutToStart (&rig.device()));
    EXPECT_EQ (failing.lines, juce::StringArray (reason + juce::String::fromUTF8 (" para a proteção final de saída.")));
}

TEST (DeviceOutputPath, TheTestToneReachesEveryOutputChannel)
{
    FakeDeviceSpec eight;
    eight.outputChannels = 8;
    OutputRig rig (eight);
    ASSERT_EQ (rig.device().getActiveOutputChannels().countNumberOfSetBits(), 8);

    rig.path.testTone.request.store (1);
    rig.device().runBlocks (100);   // 100 × 256 samples at 44.1 kHz: inside the steady part
    const auto& out = rig.device().lastOutput();

    for (int ch = 0; ch < 8; ++ch)
        EXPECT_NEAR (out.getMagnitude (ch, 0, out.getNumSamples()), 0.5f, 0.01f) << ch;
}

TEST (DeviceOutputPath, TheLastAudibleTimeMovesOnlyAboveTheThreshold)
{
    OutputRig rig (FakeDeviceSpec {});

    rig.probe->outputValue = 0.00001f;
    BelvarionAudioActivity::lastAudibleMs.store (0);
    rig.device().runBlocks (40);
    EXPECT_EQ (BelvarionAudioActivity::lastAudibleMs.load(), 0);

    rig.probe->outputValue = 0.0000101f;
    const auto before = juce::Time::currentTimeMillis();
    rig.device().runBlocks (40);
    EXPECT_GE (BelvarionAudioActivity::lastAudibleMs.load(), before);

    float quiet[4] = { 0.0f, -0.00001f, 0.00001f, 0.0f };
    float loud[5] = { 0.0f, 0.0f, 0.0f, 0.0f, -0.25f };
    const float* channels[3] = { quiet, nullptr, loud };
    EXPECT_FLOAT_EQ (DeviceOutputPath::peakOf (channels, 1, 4), 0.00001f);
    EXPECT_FLOAT_EQ (DeviceOutputPath::peakOf (channels, 3, 4), 0.00001f) << "only the block's samples count";
    const float* tail[1] = { loud };
    EXPECT_FLOAT_EQ (DeviceOutputPath::peakOf (tail, 1, 5), 0.25f) << "the remainder after groups of four";
}

TEST (DeviceOutputPath, TheBlockPathAllocatesNothing)
{
    OutputRig rig (FakeDeviceSpec {});
    rig.probe->outputValue = 0.3f;
    rig.path.testTone.request.store (1);
    rig.device().runBlocks (20);   // the graph's first blocks settle its buffers

    belvarion::test::AllocationTrap trap;
    rig.device().runBlocks (200, 0.1f);
    EXPECT_EQ (trap.count(), 0);
}

TEST (DeviceOutputPath, TheStudioTapReceivesTheGuardedOutputAndRestartsWithTheDevice)
{
    OutputRig rig (FakeDeviceSpec {});
    rig.probe->outputValue = 4.0f;   // far above what the guard lets out
    rig.device().runBlocks (20);

    auto& tap = *rig.path.sessionAudioTap;
    const auto generation = tap.currentGeneration();
    tap.armed = true;
    ASSERT_TRUE (rig.device().runBlocks (1));

    float tapped = 0.0f, sent = rig.device().lastOutput().getSample (0, 100);
    int blocks = 0;

    while (tap.takeBlock ([&] (const solmeastudio::AudioTap::Block& b) { tapped = b.left[100]; ++blocks; }))
    {
    }

    EXPECT_EQ (blocks, 1);
    EXPECT_EQ (tapped, sent) << "the tap sees exactly what leaves the computer";
    EXPECT_LE (std::abs (tapped), 0.8913f);

    // A device restart: the tap's timeline takes the new rate and generation.
    tap.armed = false;
    auto setup = rig.manager->getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    ASSERT_EQ (rig.manager->setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (tap.currentSampleRate(), 48000.0);
    EXPECT_GT (tap.currentGeneration(), generation);
}

TEST (DeviceOutputPath, TheBlockPathWithTheStudioTapArmedAllocatesNothing)
{
    OutputRig rig (FakeDeviceSpec {});
    rig.probe->outputValue = 0.3f;
    rig.device().runBlocks (20);
    rig.path.sessionAudioTap->armed = true;

    {
        belvarion::test::AllocationTrap trap;
        rig.device().runBlocks (200, 0.1f);   // more than the queue holds: the drops are on the path too
        EXPECT_EQ (trap.count(), 0);
    }

    EXPECT_GT (rig.path.sessionAudioTap->droppedBlocks.load(), 0u);

    // The tap itself takes no lock either, storing or dropping, armed or metering.
    solmeastudio::AudioTap tap;
    std::vector<float> left (5000, 0.2f), right (5000, -0.2f);
    const float* channels[] = { left.data(), right.data() };

    // The first arming makes the queue, as the recorder does before any push; it is not on the pushing thread.
    tap.armed = true;
    tap.armed = false;
    belvarion::test::AllocationTrap trap;

    for (const bool armed : { true, false })
    {
        tap.armed = armed;
        tap.metering = ! armed;

        for (int i = 0; i < 60; ++i)
            tap.push (channels, 2, 5000);
    }

    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
    EXPECT_GT (tap.droppedBlocks.load(), 0u);
}

TEST (DeviceOutputPath, EveryDeviceBlockIsTimedAndTheFirstAfterAStartSaysSo)
{
    using belvarion::realtime::BlockTimeRecorder;
    auto& blockTimes = BlockTimeRecorder::program();

    OutputRig rig (FakeDeviceSpec {});
    const auto before = blockTimes.figures().blocks;

    ASSERT_TRUE (rig.device().runBlocks (1));
    EXPECT_NE (blockTimes.causesOfLastBlock() & BlockTimeRecorder::deviceStart, 0u);
    ASSERT_TRUE (rig.device().runBlocks (9));
    EXPECT_EQ (blockTimes.causesOfLastBlock() & BlockTimeRecorder::deviceStart, 0u);
    EXPECT_EQ (blockTimes.figures().blocks, before + 10);

    // A restart of the device marks its first block again.
    rig.manager->closeAudioDevice();
    rig.manager->restartLastAudioDevice();
    ASSERT_TRUE (rig.device().runBlocks (1));
    EXPECT_NE (blockTimes.causesOfLastBlock() & BlockTimeRecorder::deviceStart, 0u);
}

TEST (DeviceOutputPath, TheDeviceThreadRunsInRealTimeOnlyWhenTheProgramAsks)
{
    using belvarion::audiohost::AudioThreadScheduling;
    OutputRig rig (FakeDeviceSpec {});

    // Blocks on a thread of their own, as a device plays them; the thread's policy after them.
    auto playOnDeviceThread = [&rig]
    {
        int policy = -1;
        std::thread device ([&] { rig.device().runBlocks (2); policy = sched_getscheduler (0); });
        device.join();
        return policy;
    };

    EXPECT_EQ (rig.path.scheduling.load(), AudioThreadScheduling::unknown);
    EXPECT_EQ (playOnDeviceThread(), SCHED_OTHER);
    EXPECT_EQ (rig.path.scheduling.load(), AudioThreadScheduling::leftAsItIs) << "a test's thread stays as it is";

    // The program asks; the next device start lifts the thread, where the system allows it.
    belvarion::audiohost::setLiftDeviceThreads (true);
    rig.manager->closeAudioDevice();
    rig.manager->restartLastAudioDevice();
    EXPECT_EQ (rig.path.scheduling.load(), AudioThreadScheduling::unknown);

    const auto policy = playOnDeviceThread();
    const auto scheduling = rig.path.scheduling.load();
    belvarion::audiohost::setLiftDeviceThreads (false);

    if (scheduling == AudioThreadScheduling::raised)
        EXPECT_EQ (policy, SCHED_RR);
    else
        EXPECT_EQ (scheduling, AudioThreadScheduling::refused) << "without real-time rights the system refuses";

    EXPECT_TRUE (belvarion::audiohost::audioThreadSchedulingLine (scheduling).startsWith ("AUDIO: thread do dispositivo"));
    EXPECT_TRUE (belvarion::audiohost::audioThreadSchedulingLine (AudioThreadScheduling::leftAsItIs).isEmpty());
}

// A block made late in the graph and the driver's xrun for it, raised as the driver's thread raises it a couple of
// blocks later: one dropout.
TEST (DeviceOutputPath, ALateBlockThatTheDriverAlsoCountedIsOneDropout)
{
    OutputRig rig (FakeDeviceSpec {});
    ASSERT_TRUE (rig.device().runBlocks (3));
    const int before = rig.path.dropouts.dropouts();   // a block this machine happened to make late

    // A block of 5.8 ms that takes 20, asleep: the worst block since it was last taken says so with what it
    // carried, and is taken once.
    rig.path.takeWorstBlock();
    rig.probe->lateByMs.store (20);
    ASSERT_TRUE (rig.device().runBlocks (1));
    rig.probe->lateByMs.store (0);
    const auto late = rig.path.takeWorstBlock();
    EXPECT_GT (late.load, 1.0f);
    EXPECT_NE (late.causes & belvarion::realtime::BlockTimeRecorder::lockWait, 0u) << "the block slept";
    EXPECT_EQ (rig.path.takeWorstBlock().load, 0.0f);
    rig.device().runBlocks (2);
    rig.device().driverXruns.fetch_add (1);
    rig.device().runBlocks (1);

    EXPECT_EQ (rig.path.dropouts.dropouts() - before, 1) << "one dropout, told of twice";
    EXPECT_EQ (rig.path.dropouts.driverXruns(), 1);
    EXPECT_GE (rig.path.dropouts.callbackOverruns(), 1);
    EXPECT_GE (rig.manager->getXRunCount(), 2) << "the framework's own sum has it twice";

    // A device start counts again from nothing.
    rig.manager->closeAudioDevice();
    rig.manager->restartLastAudioDevice();
    EXPECT_EQ (rig.path.dropouts.dropouts(), 0);
    EXPECT_EQ (rig.path.dropouts.driverXruns(), 0);
}
