// Real-time factor of the studio's session-audio tap at 48 kHz / 128 samples: render time / audio time (the "rtf"
// counter; below 1 is faster than real time). "push" is the tap alone, armed, with a reader thread draining it as
// the recorder does; "deviceBlock" is the whole device block of the host graph with the tap armed and drained.

#include "bench/audio/host/BenchHostGraph.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace
{
    using namespace belvarion::bench;
    constexpr int tapBlock = 128;

    void reportTapRealTimeFactor (benchmark::State& state)
    {
        state.counters["rtf"] = benchmark::Counter (tapBlock / hostSampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    /** Empties a tap on its own thread, the recorder's part. */
    struct TapDrainer
    {
        explicit TapDrainer (solmeastudio::AudioTap& t) : tap (t)
        {
            thread = std::thread ([this]
            {
                while (running)
                {
                    tap.discardQueued();
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
        }

        ~TapDrainer()
        {
            running = false;
            thread.join();
        }

        solmeastudio::AudioTap& tap;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    void studioTapPush (benchmark::State& state)
    {
        solmeastudio::AudioTap tap;
        tap.resetForDeviceStart (hostSampleRate);
        tap.armed = true;
        TapDrainer drainer (tap);
        juce::AudioBuffer<float> block (2, tapBlock);
        juce::Random random (3);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tapBlock; ++i)
                block.setSample (c, i, random.nextFloat() - 0.5f);

        for (auto _ : state)
        {
            tap.push (block.getArrayOfReadPointers(), 2, tapBlock);
            benchmark::ClobberMemory();
        }

        state.counters["dropped"] = (double) tap.droppedBlocks.load();
        reportTapRealTimeFactor (state);
    }

    void studioTapDeviceBlock (benchmark::State& state)
    {
        BenchHost host (tapBlock);
        auto& tap = *host.path.sessionAudioTap;
        tap.armed = true;
        TapDrainer drainer (tap);

        for (int i = 0; i < 50; ++i)
            host.process();

        for (auto _ : state)
        {
            host.process();
            benchmark::DoNotOptimize (host.out.getReadPointer (0));
        }

        reportTapRealTimeFactor (state);
    }
}

BENCHMARK (studioTapPush);
BENCHMARK (studioTapDeviceBlock);
BENCHMARK_MAIN();
