// Speed of the Nord engines' audio paths at 48 kHz in blocks of 128 samples:
// - the rate bridge alone (an identity stage at the engine rate, and the output half the piano uses),
// - the piano voicing equaliser in its longest cascade and during crossfades.
// "realtime_factor" is work time divided by the audio time it produced (below 1 is faster than real time); the
// "allocations" counter must stay 0.

#include "nord/engines/NordRateBridge.h"
#include "nord/engines/PianoVoicingEq.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>


namespace
{
    constexpr double benchHostRate = 48000.0;
    constexpr int benchBlock = 128;

    void reportEnginesRealTimeFactor (benchmark::State& state, double audioSecondsPerIteration)
    {
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void bridgeWithStage (benchmark::State& state)
    {
        belvarion::nord::NordRateBridge bridge;
        bridge.prepare (benchHostRate, state.range (0) == 0 ? belvarion::nord::kNordEngineRate
                                                            : belvarion::nord::kNordVoiceRate);
        std::vector<float> in (benchBlock), outL (benchBlock), outR (benchBlock);
        for (int n = 0; n < benchBlock; ++n)
            in[(size_t) n] = 0.3f * (float) std::sin (0.07 * n);
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            for (int n = 0; n < benchBlock; ++n)
                bridge.process (in[(size_t) n], in[(size_t) n], outL[(size_t) n], outR[(size_t) n],
                                [] (float a, float b, float& x, float& y) { x = a; y = b; });
            benchmark::DoNotOptimize (outL.data());
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportEnginesRealTimeFactor (state, benchBlock / benchHostRate);
    }
    BENCHMARK (bridgeWithStage)->Arg (0)->Arg (1);

    void bridgeOutputHalf (benchmark::State& state)
    {
        belvarion::nord::NordRateBridge bridge;
        bridge.prepare (benchHostRate, belvarion::nord::kNordEngineRate);
        std::vector<float> outL (benchBlock), outR (benchBlock);
        float value = 0.1f;
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            for (int n = 0; n < benchBlock; ++n)
                bridge.processOutput (outL[(size_t) n], outR[(size_t) n], [&] (float& x, float& y) {
                    value = -value;
                    x = y = value;
                });
            benchmark::DoNotOptimize (outL.data());
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportEnginesRealTimeFactor (state, benchBlock / benchHostRate);
    }
    BENCHMARK (bridgeOutputHalf);

    void voicingEqualiser (benchmark::State& state)
    {
        belvarion::nord::PianoVoicingEq eq;
        eq.prepare (belvarion::nord::kNordVoiceRate);
        eq.setMode (belvarion::nord::PianoVoicingMode::dyno1, true, false, 0, 0);
        std::vector<float> l (benchBlock, 0.1f), r (benchBlock, 0.1f);
        int block = 0;
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            // Every eighth block changes the voicing, so crossfades are part of the measure.
            if (state.range (0) != 0 && (++block & 7) == 0)
                eq.setMode ((block & 8) ? belvarion::nord::PianoVoicingMode::dyno1
                                        : belvarion::nord::PianoVoicingMode::dyno2, true, false, 0, 0);
            eq.processStereo (l.data(), r.data(), benchBlock);
            benchmark::DoNotOptimize (l.data());
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportEnginesRealTimeFactor (state, benchBlock / belvarion::nord::kNordVoiceRate);
    }
    BENCHMARK (voicingEqualiser)->Arg (0)->Arg (1);
} // namespace

BENCHMARK_MAIN();
