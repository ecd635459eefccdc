// Real-time factors of the two pad engines at 48 kHz with 128-sample blocks: render time divided by audio time
// (the "realtime_factor" counter; below 1 is faster than real time).

#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    void reportRealTimeFactor (benchmark::State& state, double audioSecondsPerIteration)
    {
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void setActual (PadSynthProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getParameterById (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // All 96 voices sounding: 24 held notes (hold is on by default) through all four layers and every effect.
    void padSynthAllVoices (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        PadSynthProcessor p;
        setActual (p, "padEngineEnabled", 1);

        for (int layer = 0; layer < 4; ++layer)
            setActual (p, PadSynthProcessor::layerId (layer, "Enabled"), 1);

        p.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer notes, none;

        for (int i = 0; i < 24; ++i)
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + i * 2, (juce::uint8) 100), i);

        p.processBlock (buffer, notes);

        for (int i = 0; i < (int) (2.0 * sampleRate / blockSize); ++i)
            p.processBlock (buffer, none);

        if (p.getEngine().getActiveVoiceCount() != 24)
            state.SkipWithError ("not every voice sounds");

        for (auto _ : state)
        {
            p.processBlock (buffer, none);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize / sampleRate);
    }

    juce::AudioBuffer<float> chord (int n, double rate, double hz)
    {
        juce::AudioBuffer<float> b (2, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.3f * (float) (std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)
                                                     + std::sin (juce::MathConstants<double>::twoPi * hz * 1.5 * i / rate + ch)));

        return b;
    }

    // Four overlapping voices, all reading 96 kHz buffers faster than one source sample per output sample, so each
    // one goes through the windowed-sinc kernel.
    void continuousPadFourResampledVoices (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        PadProcessor p;
        const auto sourceRate = 96000.0;
        const auto n = (int) (8 * sourceRate);
        p.publishPreparedCacheEntry ('C', std::make_shared<juce::AudioBuffer<float>> (chord (n, sourceRate, 130.81)), sourceRate, 0, n, 0);
        p.publishPreparedCacheEntry ('D', std::make_shared<juce::AudioBuffer<float>> (chord (n, sourceRate, 146.83)), sourceRate, 0, n, 0);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        const auto run = [&] (double seconds)
        {
            for (int i = 0; i < (int) (seconds * sampleRate / blockSize); ++i)
                p.processBlock (buffer, none);
        };

        // Each key is held for less time than the one before, so that all four are still fading when measured.
        const auto setUp = [&]
        {
            p.prepareToPlay (sampleRate, blockSize);
            const double holds[] { 2.0, 0.6, 0.3, 0.1 };

            for (int key = 0; key < 4; ++key)
            {
                p.selectedKey.store (key);
                run (holds[key]);
            }
        };

        constexpr int blocksPerRound = 32;   // 85 ms, while all four voices still sound
        setUp();

        if (p.getActiveVoiceCount() != 4)
            state.SkipWithError ("four voices expected");

        for (auto _ : state)
        {
            state.PauseTiming();
            setUp();
            state.ResumeTiming();

            for (int i = 0; i < blocksPerRound; ++i)
                p.processBlock (buffer, none);

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportRealTimeFactor (state, blocksPerRound * blockSize / sampleRate);
    }
}

BENCHMARK (padSynthAllVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (continuousPadFourResampledVoices)->Unit (benchmark::kMicrosecond)->Iterations (300);

BENCHMARK_MAIN();
