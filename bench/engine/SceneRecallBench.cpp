// The layer engine's device blocks while a scene is recalled, against its plain blocks, at 48 kHz / 256 samples.
//
// A device thread calls the engine's block at the device's pace, the way the processor graph does (under the
// engine's callback lock, a suspended engine cleared), with three organs playing a held chord. Each iteration
// recalls the other of two scenes (their layers: a transistor and a worship hybrid organ; a tonewheel, a worship
// hybrid and a pipe organ) as the live scenes drive the engine: the stop of a scene change, then the scene's saved
// state. The recall's blocks run from the moment the recall begins until twenty blocks after it ended (the cold
// blocks after the change included); the plain blocks are the forty before the next recall.
//
// Counters (milliseconds unless said otherwise; the iteration time is the recall's own on the calling thread):
//   block_ms                 how long a block lasts at the device's rate: a block that takes longer overruns
//   plain_mean_ms            a plain block, on average
//   plain_worst_ms           the slowest plain block
//   recall_worst_ms          the slowest block of a recall
//   recall_worst_vs_plain    the slowest block of a recall over an average plain block
//   recall_lock_wait_ms      the longest the device waited for the engine's callback lock during a recall
//   recall_overruns          blocks of the recalls that took longer than they last (a count)

#include "engine/state/VedizurProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr double recallRate = 48000.0;
    constexpr int recallBlock = 256;

    using Clock = std::chrono::steady_clock;

    double millisecondsBetween (Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli> (b - a).count();
    }

    /** The device: one block of the engine per period, timed from before the callback lock to the block's end. */
    class PacedDevice
    {
    public:
        explicit PacedDevice (VedizurProcessor& e) : engine (e) {}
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

        void waitForBlocks (int n) const
        {
            const int target = blocks() + n;

            while (blocks() < target)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        struct Stretch
        {
            double worst = 0.0, sum = 0.0, worstWait = 0.0;
            int blocks = 0, overruns = 0;
        };

        /** Read after `stop`. */
        Stretch plain, recall;

    private:
        void run()
        {
            const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * recallBlock / recallRate));
            const double blockMs = 1000.0 * recallBlock / recallRate;
            juce::AudioBuffer<float> out (2, recallBlock);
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
                    ++s.blocks;
                }

                played.fetch_add (1);
            }
        }

        VedizurProcessor& engine;
        std::thread thread;
        std::atomic<bool> running { false };
        std::atomic<int> counting { 0 }, played { 0 };
    };

    void holdChord (VedizurProcessor& engine)
    {
        for (int note : { 60, 64, 67 })
            engine.injectLiveMidiMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    }

    void sceneRecallBlocksAgainstPlainBlocks (benchmark::State& state)
    {
        using solmeaorgan::SolmeaOrganFamily;
        auto engine = std::make_unique<VedizurProcessor>();
        engine->prepareToPlay (recallRate, recallBlock);

        juce::MemoryBlock scenes[2];
        engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::transistor, nullptr, true);
        engine->loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::worshipHybrid, nullptr, true);
        engine->getStateInformation (scenes[0]);
        engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::tonewheel, nullptr, true);
        engine->loadSolmeaOrganIntoLayer (2, SolmeaOrganFamily::pipe, nullptr, true);
        engine->getStateInformation (scenes[1]);

        PacedDevice device (*engine);
        device.start();
        int recalls = 0;

        for (auto _ : state)
        {
            holdChord (*engine);
            device.waitForBlocks (10);
            device.count (1);
            device.waitForBlocks (40);

            device.count (2);
            const auto begun = Clock::now();
            engine->stopForSceneChange();
            const auto& page = scenes[(size_t) (recalls++ % 2)];
            engine->setStateInformation (page.getData(), (int) page.getSize());
            state.SetIterationTime (millisecondsBetween (begun, Clock::now()) / 1000.0);
            device.waitForBlocks (20);
            device.count (0);
        }

        device.stop();
        const auto& p = device.plain;
        const auto& r = device.recall;
        const double plainMean = p.blocks > 0 ? p.sum / p.blocks : 0.0;
        state.counters["block_ms"] = 1000.0 * recallBlock / recallRate;
        state.counters["plain_mean_ms"] = plainMean;
        state.counters["plain_worst_ms"] = p.worst;
        state.counters["recall_worst_ms"] = r.worst;
        state.counters["recall_worst_vs_plain"] = plainMean > 0.0 ? r.worst / plainMean : 0.0;
        state.counters["recall_lock_wait_ms"] = r.worstWait;
        state.counters["recall_overruns"] = r.overruns;
    }
}

BENCHMARK (sceneRecallBlocksAgainstPlainBlocks)->Iterations (30)->UseManualTime()->Unit (benchmark::kMillisecond);
