// What a scene change sounds like on the real layer engine and the real continuous pad, while a device thread
// plays them the way the processor graph does (each block under its processor's callback lock, a suspended one
// cleared): a held organ note falls silent over a ramp instead of a step, the pad that both scenes keep never drops
// out, the device's blocks never wait for the recall's work (a block of the graph completes while the recall
// resets the engine's inserts; the same for the player's PANIC), the recall's blocks do no heap or lock work of
// their own, and what is played after the change sounds.

#include "pads/PadProcessor.h"
#include "scenes/LiveScenes.h"
#include "scenes/SceneTargetAdapters.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace belvarion::scenes;
using BelvarionLive::Resultado;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    /** About twenty seconds of the device's sound: more than any case plays. */
    constexpr int recordedBlocks = 4000;

    /** The blocks of the engine and of the pad, one after the other, as the graph runs them, kept block by block
        with what the real-time trap counted on the device thread so far. The blocks come about one a millisecond:
        faster than the device would call them, and often enough for the engine to know a device plays it. */
    class Device
    {
    public:
        Device (VedizurProcessor& e, PadProcessor& p) : engine (e), pad (p)
        {
            engineOut.setSize (2, recordedBlocks * blockSize);
            padOut.setSize (2, recordedBlocks * blockSize);
            engineOut.clear();
            padOut.clear();
            heapSoFar.resize ((size_t) recordedBlocks + 1, 0);
            locksSoFar.resize ((size_t) recordedBlocks + 1, 0);
        }

        ~Device() { stop(); }

        void start()
        {
            running = true;
            thread = std::thread ([this] { run(); });
        }

        void stop()
        {
            running = false;

            if (thread.joinable())
                thread.join();
        }

        /** Blocks played so far. Any thread. */
        int blocks() const { return played.load(); }

        /** Waits until `count` more blocks were played; false after five seconds without them. */
        bool waitForBlocks (int count) const
        {
            const int target = blocks() + count;
            return belvarion::test::pumpUntil ([&] { return blocks() >= target || blocks() >= recordedBlocks; }, 5000)
                   && blocks() >= target;
        }

        /** The loudest sample and the largest step from one sample to the next over blocks [from, to). */
        static float peak (const juce::AudioBuffer<float>& b, int from, int to)
        {
            return std::max (b.getMagnitude (0, from * blockSize, (to - from) * blockSize),
                             b.getMagnitude (1, from * blockSize, (to - from) * blockSize));
        }

        static float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
        {
            return std::max (belvarion::test::pads::largestStep (b, 0, from * blockSize, (to - from) * blockSize),
                             belvarion::test::pads::largestStep (b, 1, from * blockSize, (to - from) * blockSize));
        }

        /** The quietest block's loudest sample over blocks [from, to). */
        static float quietestBlock (const juce::AudioBuffer<float>& b, int from, int to)
        {
            float quietest = 1.0e9f;

            for (int k = from; k < to; ++k)
                quietest = std::min (quietest, peak (b, k, k + 1));

            return quietest;
        }

        juce::AudioBuffer<float> engineOut, padOut;
        /** Heap calls and locks the trap had counted when block k began (index k). */
        std::vector<int> heapSoFar, locksSoFar;

    private:
        void run()
        {
            const belvarion::test::AllocationTrap trap;
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);

            while (running && played.load() < recordedBlocks)
            {
                const auto k = played.load();
                heapSoFar[(size_t) k] = trap.count();
                locksSoFar[(size_t) k] = trap.locks();

                for (auto* p : { static_cast<juce::AudioProcessor*> (&engine), static_cast<juce::AudioProcessor*> (&pad) })
                {
                    const juce::ScopedLock lock (p->getCallbackLock());
                    midi.clear();

                    if (p->isSuspended())
                        block.clear();
                    else
                        p->processBlock (block, midi);

                    auto& out = p == &engine ? engineOut : padOut;

                    for (int c = 0; c < 2; ++c)
                        out.copyFrom (c, k * blockSize, block, c, 0, blockSize);
                }

                heapSoFar[(size_t) k + 1] = trap.count();
                locksSoFar[(size_t) k + 1] = trap.locks();
                played.store (k + 1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        VedizurProcessor& engine;
        PadProcessor& pad;
        std::thread thread;
        std::atomic<bool> running { false };
        std::atomic<int> played { 0 };
    };

    /** An insert that, when the engine resets it, waits for the device to play two more blocks. Were the callback
        lock held meanwhile, the device could not play them, and neither could the graph's other processors. What
        it saw stays with the test: the recall's page has no insert in its slot, so the probe leaves with it. */
    class ResetProbe final : public belvarion::test::StubProcessor<juce::AudioPluginInstance>
    {
    public:
        struct Seen
        {
            int resets = 0;
            bool blocksPlayedMeanwhile = false;
        };

        ResetProbe (const Device& d, Seen& s)
            : StubProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                              .withOutput ("out", juce::AudioChannelSet::stereo())),
              device (d), seen (s) {}

        void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Sonda"; }
        const juce::String getName() const override { return "Sonda"; }

        void reset() override
        {
            ++seen.resets;
            seen.blocksPlayedMeanwhile = device.waitForBlocks (2);
        }

    private:
        const Device& device;
        Seen& seen;
    };

    /** The scenes' host over the real engine and pad. */
    struct RealTargetsHost : belvarion::test::scenes::FakeSceneHost
    {
        VedizurSceneEngine* realEngine = nullptr;
        PadSceneTarget* realPad = nullptr;

        SceneEngine* sceneEngine() override { return realEngine; }
        ScenePad* scenePad() override { return realPad; }
    };

    struct SceneChangeRig
    {
        SceneChangeRig()
        {
            belvarion::test::pads::installServices (belvarion::test::freshFolder ("scene-change-no-pads"));
            pad.stopThread (10000);
            engine.prepareToPlay (rate, blockSize);
            pad.prepareToPlay (rate, blockSize);
            host.realEngine = &engineTarget;
            host.realPad = &padTarget;

            // The pad's C: a steady sine, its whole length a loop.
            juce::AudioBuffer<float> tone (2, 96000);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < tone.getNumSamples(); ++i)
                    tone.setSample (c, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));

            pad.publishPreparedCacheEntry ('C', std::make_shared<juce::AudioBuffer<float>> (tone), rate, 0,
                                           tone.getNumSamples(), PadProcessorInspector::generation (pad));
        }

        /** Records the engine's sound and the pad on C into a slot, with no glide. */
        void record (int slot)
        {
            ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return ! engine.isBusyLoading(); }, 20000));
            padTarget.setKey (0, true);
            scenes.cenas[(size_t) slot].transition = 0.0;
            ASSERT_EQ (scenes.capturarCena (slot), Resultado::Ok);
            host.settle();
        }

        juce::File folder = belvarion::test::freshFolder ("scene-change-sound");
        VedizurProcessor engine;
        PadProcessor pad;
        VedizurSceneEngine engineTarget { engine };
        PadSceneTarget padTarget { pad };
        RealTargetsHost host;
        LiveScenes scenes { host, folder.getChildFile ("live-scenes.xml"), folder.getChildFile ("live-scene-pages") };
    };
}

namespace
{
    /** Scenes 1 (a tonewheel organ) and 2 (a pipe organ), both with the pad on C; scene 1 on air, the device
        playing, the organ's note held until it rings steadily. */
    struct HeldOrgan
    {
        void start()
        {
            ASSERT_TRUE (rig.engine.loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
            rig.record (0);
            ASSERT_TRUE (rig.engine.loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));
            rig.record (1);
            ASSERT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
            rig.host.settle();

            device.start();

            // The pad sounds, then the organ's note is held (a key of the drawn keyboard) and rings steadily.
            ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return lastBlockPeak (device.padOut) > 0.2f; }, 5000));
            rig.engine.injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
            ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return lastBlockPeak (device.engineOut) > 0.01f; }, 5000))
                << "the held organ note sounds";
            ASSERT_TRUE (device.waitForBlocks (100));

            heldFrom = device.blocks() - 80;
            stopFrom = device.blocks();
            organStep = Device::largestStep (device.engineOut, heldFrom, stopFrom);
            organPeak = Device::peak (device.engineOut, heldFrom, stopFrom);
            padLevel = Device::quietestBlock (device.padOut, heldFrom, stopFrom);
            ASSERT_GT (organPeak, 0.01f);
            ASSERT_GT (padLevel, 0.2f);
            rig.engine.insertPlugins[57] = std::make_unique<ResetProbe> (device, probe);
        }

        float lastBlockPeak (const juce::AudioBuffer<float>& out) const
        {
            const int k = device.blocks();
            return k > 0 ? Device::peak (out, k - 1, k) : 0.0f;
        }

        SceneChangeRig rig;
        Device device { rig.engine, rig.pad };
        ResetProbe::Seen probe;
        int heldFrom = 0, stopFrom = 0;
        float organStep = 0.0f, organPeak = 0.0f, padLevel = 0.0f;
    };
}

TEST (SceneChangeSound, AHeldOrganFallsSilentOverARampWhileThePadPlaysOnAndTheDeviceNeverWaits)
{
    HeldOrgan held;
    held.start();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    auto& rig = held.rig;
    auto& device = held.device;
    const int changeStart = held.stopFrom;

    ASSERT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Ok);
    rig.host.settle();
    const int changeEnd = device.blocks();
    ASSERT_TRUE (device.waitForBlocks (60));
    const int after = device.blocks();

    // While the recall stopped everything (and reset the inserts), the device played on.
    EXPECT_EQ (held.probe.resets, 1);
    EXPECT_TRUE (held.probe.blocksPlayedMeanwhile) << "the device waited for the recall's work";

    // The organ's last sound falls away without a step larger than the organ's own while it rang, and then is
    // gone: the note stopped.
    const float changeStep = Device::largestStep (device.engineOut, changeStart, after);
    EXPECT_LE (changeStep, 2.0f * held.organStep) << "organ step " << held.organStep << ", peak " << held.organPeak;
    EXPECT_LT (Device::peak (device.engineOut, after - 20, after), 0.001f) << "the held note still sounds after the change";

    // The pad both scenes keep plays through every block of the change.
    EXPECT_GT (Device::quietestBlock (device.padOut, changeStart, after), 0.5f * held.padLevel);

    // The device's blocks of the change did no heap work and took no lock but the callback locks it took itself,
    // one for each of its two processors.
    EXPECT_GT (changeEnd - changeStart, 2) << "the recall took blocks of its own";
    EXPECT_EQ (device.heapSoFar[(size_t) after] - device.heapSoFar[(size_t) changeStart], 0);
    EXPECT_EQ (device.locksSoFar[(size_t) after] - device.locksSoFar[(size_t) changeStart], 2 * (after - changeStart));

    // What is played next sounds.
    rig.engine.injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return held.lastBlockPeak (device.engineOut) > 0.01f; }, 5000))
        << "the output came back after the change";
    device.stop();
}

TEST (SceneChangeSound, ThePlayersPanicStopsEverythingWhileTheDevicePlaysOn)
{
    HeldOrgan held;
    held.start();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    auto& device = held.device;

    // PANIC (and the emergency piano, which starts with it) clears the same as a recall, at once: the device's
    // blocks, and the pad in them, go on meanwhile.
    held.rig.engine.panic();
    EXPECT_EQ (held.probe.resets, 1);
    EXPECT_TRUE (held.probe.blocksPlayedMeanwhile) << "the device waited for the PANIC's work";
    ASSERT_TRUE (device.waitForBlocks (20));
    EXPECT_GT (Device::quietestBlock (device.padOut, held.stopFrom, device.blocks()), 0.5f * held.padLevel);
    device.stop();
}
