// Speed of one synth-pad letter of the continuous pad: the offline render of an analog layer made into a pad, a
// four-note chord at 48 kHz with an 8 s loop (pre-roll, loop and seam: 463,200 samples). It runs on the pad's
// loader thread; "realtime_factor" is work time divided by the 8 s of loop produced.

#include "nord/synth/NordSynthPad.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    void synthPadLetter (benchmark::State& state)
    {
        belvarion::nord::NordSynthParams params;
        params.oscBank = belvarion::nord::analogBank;
        params.oscCategory = 0;
        params.oscWave = 3;
        params.ampAttack = 0.3f;
        params.ampDecayHold = true;
        params.ampSustain = 1.0f;
        params.filterOn = true;
        params.filterCutoffHz = 4000.0f;
        params.unison = 2;

        double seconds = 0.0;
        int64_t letters = 0;

        for (auto _ : state)
        {
            juce::AudioBuffer<float> out;
            const auto start = std::chrono::steady_clock::now();
            const auto ok = belvarion::nord::renderSynthContinuousPadBuffer (params, nullptr, out, 48000.0, 8.0, 57);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (ok);
            ++letters;
        }

        state.counters["realtime_factor"] = letters > 0 ? seconds / (8.0 * (double) letters) : 0.0;
    }
}

BENCHMARK (synthPadLetter)->Unit (benchmark::kMillisecond);
