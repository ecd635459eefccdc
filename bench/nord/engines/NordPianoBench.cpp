// Speed of the Nord piano engine at 48 kHz in blocks of 128 samples with 16, 64 and 114 sounding voices (stroke
// pairs of a grand with string resonance: two voices a strike), through the voicing equaliser, the 2x up-sampler
// and the rate bridge; and of a whole piano layer instance with the same load.
// "realtime_factor" is work time divided by the audio time it produced (below 1 is faster than real time); the
// "allocations" counter must stay 0.

#include "nord/engines/NordLayerInstance.h"
#include "nord/engines/NordPianoEngine.h"
#include "tests/nord/engines/PianoTestBank.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>


namespace
{
    constexpr double pianoBenchRate = 48000.0;
    constexpr int pianoBenchBlock = 128;

    belvarion::nord::NordPianoParams pianoBenchParams()
    {
        belvarion::nord::NordPianoParams p;
        p.kbTouch = 1;
        p.stringResonance = true;
        p.stringResonanceAmount = 0.45f;
        p.sustainPedal = true;
        p.flag9 = true;
        p.voicing = 1;   // a voiced grand: the equaliser runs its cascade
        p.gain = 1.0f;
        return p;
    }

    std::shared_ptr<const belvarion::nord::NpnoBank> pianoBenchBank()
    {
        belvarion::test::pianofixture::PianoBankOptions o;
        o.attackFrames = 40000;   // long looped strokes: every voice keeps sounding while measured
        o.channels = 2;
        return belvarion::test::pianofixture::pianoTestBank (o);
    }

    void reportPianoRealTimeFactor (benchmark::State& state, long allocationsBefore)
    {
        const auto allocations = (double) (belvarion::bench::heapAllocations.load() - allocationsBefore);
        state.counters["allocations"] = allocations;
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * pianoBenchBlock / pianoBenchRate,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void pianoEngineVoices (benchmark::State& state)
    {
        belvarion::nord::NordPianoEngine engine;
        engine.prepare (pianoBenchRate, pianoBenchBlock);
        engine.setBank (pianoBenchBank());
        engine.setParams (pianoBenchParams());
        const auto strikes = (int) state.range (0) / 2;

        for (int i = 0; i < strikes; ++i)
            engine.noteOn (24 + (i * 7) % 84, 0.4f + 0.5f * (float) (i % 5) / 5.0f, 1.0f);

        std::vector<float> l (pianoBenchBlock), r (pianoBenchBlock);
        engine.renderBlock (l.data(), r.data(), pianoBenchBlock);
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            engine.renderBlock (l.data(), r.data(), pianoBenchBlock);
            benchmark::DoNotOptimize (l.data());
        }

        reportPianoRealTimeFactor (state, before);
        state.counters["voices"] = (double) engine.getActiveVoiceCount();
    }
    BENCHMARK (pianoEngineVoices)->Arg (16)->Arg (64)->Arg (114);

    void pianoLayerInstance (benchmark::State& state)
    {
        auto layer = belvarion::nord::NordLayerInstance::createPiano (pianoBenchBank(), pianoBenchParams(), pianoBenchRate,
                                                                      pianoBenchBlock, "bench.npno", "Bench");
        layer->configureMorphs ({ 30, 0, 0 }, {}, {}, {});
        const auto strikes = (int) state.range (0) / 2;

        for (int i = 0; i < strikes; ++i)
            layer->noteOn (24 + (i * 7) % 84, 0.7f, -1);

        std::vector<float> l (pianoBenchBlock), r (pianoBenchBlock);
        const auto before = belvarion::bench::heapAllocations.load();
        int block = 0;

        for (auto _ : state)
        {
            // A morph source moves every block, so each block reconciles the parameters too.
            layer->setModWheel (block++ & 127);
            layer->renderAdd (l.data(), r.data(), pianoBenchBlock);
            benchmark::DoNotOptimize (l.data());
        }

        reportPianoRealTimeFactor (state, before);
        state.counters["voices"] = (double) layer->getActiveVoices();
    }
    BENCHMARK (pianoLayerInstance)->Arg (114);
} // namespace

BENCHMARK_MAIN();
