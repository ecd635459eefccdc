// Speed of the Nord synth engine:
// - `renderBlock` with a full pool (46 notes of four unison voices) per oscillator bank through the "LP M" filter,
//   at 48 and 96 kHz in blocks of 128 samples; "realtime_factor" is work time divided by the audio time produced
//   (below 1 is faster than real time) and the "allocations" counter must stay 0;
// - building one wavetable band (the whole bank is 46 x 8 of them, built once per process);
// - scanning a 96 MiB update file that holds no section header (the worst case of the header search).

#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/NordSynthEngine.h"
#include "nord/synth/NordWavetableBank.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>


namespace
{
    constexpr int synthBenchBlock = 128;

    /** Bank, category, wave of each measured oscillator. */
    constexpr int synthBenchOscillators[][3] = { { 0, 0, 0 }, { 1, 0, 2 }, { 1, 6, 0 }, { 2, 1, 5 }, { 3, 4, 20 }, { 4, 3, 7 } };

    std::shared_ptr<const belvarion::nord::NsmpBank> benchSampleBank()
    {
        auto bank = std::make_shared<belvarion::nord::NsmpBank>();
        bank->loaded = true;
        belvarion::nord::NsmpDecodedSample s;
        s.sampleRate = 48000.0;
        s.numChannels = 2;
        s.numFrames = 48000;
        s.loopStart = 24000;
        s.loopLength = 24000;
        s.audio.setSize (2, s.numFrames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.numFrames; ++i)
                s.audio.setSample (ch, i, 0.5f * (float) std::sin (0.0573 * i * (ch + 1)));
        bank->samples.push_back (std::move (s));
        belvarion::nord::NsmpZoneDesc zone;
        zone.sampleIndex = 0;
        bank->zones.push_back (zone);
        return bank;
    }

    void synthFullPool (benchmark::State& state)
    {
        const auto& osc = synthBenchOscillators[state.range (0)];
        const double rate = (double) state.range (1);

        belvarion::nord::NordSynthParams p;
        p.oscBank = osc[0];
        p.oscCategory = osc[1];
        p.oscWave = osc[2];
        p.unison = 3;
        p.filterOn = true;
        p.filterType = 2;   // "LP M"
        p.filterCutoffHz = 2500.0f;
        p.filterResonance = 0.4f;

        auto engine = std::make_unique<belvarion::nord::NordSynthEngine>();
        engine->prepare (rate, synthBenchBlock);
        engine->setSampleBank (benchSampleBank());
        engine->setParams (p);
        for (int n = 0; n < belvarion::nord::NordSynthEngine::maxPoolNotes; ++n)
            engine->noteOn (30 + n, 0.8f, 1.0f);

        std::vector<float> left (synthBenchBlock), right (synthBenchBlock);
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            engine->renderBlock (left.data(), right.data(), synthBenchBlock);
            benchmark::DoNotOptimize (left.data());
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        state.counters["voices"] = (double) engine->getActiveVoiceCount();
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * synthBenchBlock / rate,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK (synthFullPool)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 48000, 96000 } })->Unit (benchmark::kMicrosecond);

    void wavetableBandBuild (benchmark::State& state)
    {
        std::vector<float> band (belvarion::nord::NordWavetableBank::tableSize);
        for (auto _ : state)
        {
            belvarion::nord::NordWavetableBank::buildBand (33, (int) state.range (0), band.data());
            benchmark::DoNotOptimize (band.data());
        }
    }
    BENCHMARK (wavetableBandBuild)->Arg (0)->Arg (7)->Unit (benchmark::kMillisecond);

    void updateFileScan (benchmark::State& state)
    {
        std::vector<uint8_t> file (belvarion::nord::NordFirmwareWaves::maxFileSize);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = (uint8_t) (i * 2654435761u >> 24);

        for (auto _ : state)
            benchmark::DoNotOptimize (belvarion::nord::NordFirmwareWaves::fromUpdateData (file.data(), file.size()));

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) file.size());
    }
    BENCHMARK (updateFileScan)->Unit (benchmark::kMillisecond)->Iterations (3);
}

BENCHMARK_MAIN();
