// The layer engine's device blocks while a scene is recalled, against its plain blocks, at 48 kHz.
//
// A device thread calls the engine's block at the device's pace, the way the processor graph does (under the
// engine's callback lock, a suspended engine cleared), with a held chord sounding on every layer. Each iteration
// recalls the other of two scenes as the live scenes drive the engine: the stop of a scene change, then the scene's
// saved state, while the calling thread serves the posted calls the way the message thread does (what a recall
// retires is deleted there). The recall's blocks run from the moment the recall begins until twenty blocks after it
// ended (the cold blocks after the change included); the plain blocks are the forty before the next recall.
//
//   sceneRecallBlocksAgainstPlainBlocks   256 samples; organs only: a transistor and a worship hybrid organ, then a
//                                         tonewheel, a worship hybrid and a pipe organ
//   quickSetupSceneRecallBlocks/<block>   the quick setup's kind of scene (three SoundFont channels and an organ)
//                                         and a scene of two organs, recalled in turn, at 64, 128 and 256 samples
//
// Counters (milliseconds unless said otherwise; the iteration time is the recall's own on the calling thread):
//   block_ms                 how long a block lasts at the device's rate: a block that takes longer overruns
//   plain_mean_ms            a plain block, on average
//   plain_worst_ms           the slowest plain block
//   recall_worst_ms          the slowest block of a recall
//   recall_worst_vs_plain    the slowest block of a recall over an average plain block
//   recall_worst_vs_block    the slowest block of a recall over the block's length (above 1 is an overrun)
//   recall_lock_wait_ms      the longest the device waited for the engine's callback lock during a recall
//   recall_lock_waits        blocks of the recalls, per recall, that found the callback lock held (waited 5 µs or
//                            more): each is a block a preempted holder on the message thread could hold up
//   recall_overruns          blocks of the recalls that took longer than they last (a count)

#include "bench/engine/BenchSoundFont.h"
#include "engine/state/VedizurProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr double recallRate = 48000.0;

    using Clock = std::chrono::steady_clock;

    double millisecondsBetween (Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli> (b - a).count();
    }

    /** The device: one block of the engine per period, timed from before the callback lock to the block's end. */
    class PacedDevice
    {
    public:
        PacedDevice (VedizurProcessor& e, int samples) : engine (e), blockSize (samples) {}
        ~PacedDevice() { stop(); }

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

        /** Which stretch the blocks count for from now on: 0 none, 1 plain, 2 recall. */
        void count (int stretch) { counting.store (stretch); }

        int blocks() const { return played.load(); }

        /** Serves the posted calls meanwhile, as the message thread does. */
        void waitForBlocks (int n) const
        {
            const int target = blocks() + n;

            while (blocks() < target)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        double blockMilliseconds() const { return 1000.0 * blockSize / recallRate; }

        struct Stretch
        {
            double worst = 0.0, sum = 0.0, worstWait = 0.0;
            int blocks = 0, overruns = 0, waits = 0;
        };

        /** Read after `stop`. */
        Stretch plain, recall;

    private:
        void run()
        {
            const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / recallRate));
            const double blockMs = blockMilliseconds();
            juce::AudioBuffer<float> out (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            auto next = Clock::now();

            while (running)
            {
                std::this_thread::sleep_until (next);
                next += period;
                midi.clear();

                const auto begun = Clock::now();
                double waited = 0.0;

                {
                    const juce::ScopedLock lock (engine.getCallbackLock());
                    waited = millisecondsBetween (begun, Clock::now());

                    if (engine.isSuspended())
                        out.clear();
                    else
                        engine.processBlock (out, midi);
                }

                const double took = millisecondsBetween (begun, Clock::now());
                const int stretch = counting.load();

                if (stretch != 0)
                {
                    auto& s = stretch == 1 ? plain : recall;
                    s.worst = std::max (s.worst, took);
                    s.worstWait = std::max (s.worstWait, waited);
                    s.sum += took;
                    s.overruns += took > blockMs ? 1 : 0;
                    s.waits += waited >= 0.005 ? 1 : 0;
                    ++s.blocks;
                }

                played.fetch_add (1);
            }
        }

        VedizurProcessor& engine;
        const int blockSize;
        std::thread thread;
        std::atomic<bool> running { false };
        std::atomic<int> counting { 0 }, played { 0 };
    };

    void holdChord (VedizurProcessor& engine)
    {
        for (int note : { 60, 64, 67 })
            engine.injectLiveMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    }

    /** Recalls the two scenes in turn with the device playing at `blockSize`, and reports the blocks. */
    void recallInTurn (benchmark::State& state, VedizurProcessor& engine, const juce::MemoryBlock (&scenes)[2], int blockSize)
    {
        PacedDevice device (engine, blockSize);
        device.start();
        int recalls = 0;

        for (auto _ : state)
        {
            holdChord (engine);
            device.waitForBlocks (10);
            device.count (1);
            device.waitForBlocks (40);

            device.count (2);
            const auto begun = Clock::now();
            engine.stopForSceneChange();
            const auto& page = scenes[(size_t) (recalls++ % 2)];
            engine.setStateInformation (page.getData(), (int) page.getSize());
            state.SetIterationTime (millisecondsBetween (begun, Clock::now()) / 1000.0);
            device.waitForBlocks (20);
            device.count (0);
        }

        device.stop();
        const auto& p = device.plain;
        const auto& r = device.recall;
        const double plainMean = p.blocks > 0 ? p.sum / p.blocks : 0.0;
        state.counters["block_ms"] = device.blockMilliseconds();
        state.counters["plain_mean_ms"] = plainMean;
        state.counters["plain_worst_ms"] = p.worst;
        state.counters["recall_worst_ms"] = r.worst;
        state.counters["recall_worst_vs_plain"] = plainMean > 0.0 ? r.worst / plainMean : 0.0;
        state.counters["recall_worst_vs_block"] = r.worst / device.blockMilliseconds();
        state.counters["recall_lock_wait_ms"] = r.worstWait;
        state.counters["recall_overruns"] = r.overruns;
        state.counters["recall_lock_waits"] = recalls > 0 ? (double) r.waits / recalls : 0.0;
    }

    void sceneRecallBlocksAgainstPlainBlocks (benchmark::State& state)
    {
        using solmeaorgan::SolmeaOrganFamily;
        constexpr int blockSize = 256;
        auto engine = std::make_unique<VedizurProcessor>();
        engine->prepareToPlay (recallRate, blockSize);

        juce::MemoryBlock scenes[2];
        engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::transistor, nullptr, true);
        engine->loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::worshipHybrid, nullptr, true);
        engine->getStateInformation (scenes[0]);
        engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::tonewheel, nullptr, true);
        engine->loadSolmeaOrganIntoLayer (2, SolmeaOrganFamily::pipe, nullptr, true);
        engine->getStateInformation (scenes[1]);

        recallInTurn (state, *engine, scenes, blockSize);
    }

    /** A SoundFont folder of the engine's own in the temporary folder, for as long as it lives. */
    struct SoundFontFolder
    {
        SoundFontFolder()
        {
            previous = VedizurTimbreLibrary::libraryPlaces();
            auto places = previous;
            places.managedDataFolder = [d = data] { return d; };
            VedizurTimbreLibrary::setLibraryPlaces (places);
        }

        ~SoundFontFolder()
        {
            VedizurTimbreLibrary::setLibraryPlaces (previous);
            data.deleteRecursively();
        }

        juce::File data = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("belvarion-scene-recall", {}, false);
        VedizurTimbreLibrary::LibraryPlaces previous;
    };

    void quickSetupSceneRecallBlocks (benchmark::State& state)
    {
        using solmeaorgan::SolmeaOrganFamily;
        const int blockSize = (int) state.range (0);
        SoundFontFolder folder;
        const auto soundFont = VedizurProcessor::soundFontsFolder().getChildFile ("Banco.sf2");

        // A General MIDI bank's size of samples: sixteen stereo zones of three seconds.
        if (! belvarion::bench::writeInstrumentSoundFont (soundFont, 36, 3, 16, recallRate))
        {
            state.SkipWithError ("the SoundFont could not be written");
            return;
        }

        auto engine = std::make_unique<VedizurProcessor>();
        engine->prepareToPlay (recallRate, blockSize);

        // Piano, pad and strings from the SoundFont, and the built-in organ; then a scene of two organs.
        juce::MemoryBlock scenes[2];

        for (int layer = 0; layer < 3; ++layer)
            engine->loadSoundFontIntoLayer (layer, soundFont, 0, true);

        engine->loadSolmeaOrganIntoLayer (3, SolmeaOrganFamily::tonewheel, nullptr, true);
        engine->getStateInformation (scenes[0]);

        for (int layer = 0; layer < 4; ++layer)
            engine->clearLayer (layer);

        engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::transistor, nullptr, true);
        engine->loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::worshipHybrid, nullptr, true);
        engine->getStateInformation (scenes[1]);

        recallInTurn (state, *engine, scenes, blockSize);
        engine.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

BENCHMARK (sceneRecallBlocksAgainstPlainBlocks)->Iterations (30)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (quickSetupSceneRecallBlocks)->Arg (64)->Arg (128)->Arg (256)->Iterations (30)->UseManualTime()->Unit (benchmark::kMillisecond);
