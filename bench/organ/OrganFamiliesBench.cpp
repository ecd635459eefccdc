// Real-time factor of the organ layer playing the transistor, pipe and worship hybrid families: 48 kHz, blocks of
// 128 samples, through the layer processor, after the attacks have settled.
// - pipe: every rank of all three manuals drawn, manual 0 coupled to manuals 1 and 2, 60 keys held on manual 0
//   (180 live note slots, 1980 pipes) at quality 0, 1 and 2, and 10 keys (330 pipes) at quality 1 for scale;
// - transistor: all eight tabs, vibrato on, with 47 notes (summed per note) and 48 notes (summed per tap);
// - worship hybrid: quality 2 (48 worship voices), intensity 1 (all seven layers), full drawbars, 48 keys held.
// - pipe onset and release: the same full organ struck from silence at once, 0.25 s of onset (attacks, bright
//   onsets, chiffs), then released for 0.5 s (every pipe releasing), over and over: the renderer's busiest stretches;
// RTF = render time / audio time (below 1 is faster than real time).

#include "organ/SolmeaOrganLayerProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace solmeaorgan;

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 128;

    std::unique_ptr<SolmeaOrganLayerProcessor> preparedOrgan (SolmeaOrganFamily family, std::uint8_t quality)
    {
        auto organ = std::make_unique<SolmeaOrganLayerProcessor>();
        SolmeaOrganLayerPrepareSpec spec;
        spec.sampleRate = benchRate;
        spec.maximumBlock = 8192;
        spec.quality = quality;
        spec.family = family;
        return organ->prepare (spec) ? std::move (organ) : nullptr;
    }

    /** Holds the notes, lets the attacks settle, then times blocks of 128 samples. */
    void run (benchmark::State& state, SolmeaOrganLayerProcessor& organ, int channel, int firstNote, int count)
    {
        juce::AudioBuffer<float> buffer (2, benchBlock), aux (2, benchBlock);
        juce::MidiBuffer notes, none;

        for (int i = 0; i < count; ++i)
            notes.addEvent (juce::MidiMessage::noteOn (channel, firstNote + i, static_cast<juce::uint8> (100)), 0);

        organ.processBlock (buffer, notes, &aux);

        for (int i = 0; i < 750; ++i) // two seconds: onsets, chiffs, swells and smoothers settled
            organ.processBlock (buffer, none, &aux);

        for (auto _ : state)
        {
            organ.processBlock (buffer, none, &aux);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["RTF"] = benchmark::Counter (static_cast<double> (state.iterations()) * benchBlock / benchRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["voices"] = static_cast<double> (organ.diagnostics().activeVoices);
    }

    void pipeFullRegistration (benchmark::State& state)
    {
        auto organ = preparedOrgan (SolmeaOrganFamily::pipe, static_cast<std::uint8_t> (state.range (0)));

        if (organ == nullptr)
            return state.SkipWithError ("prepare failed");

        for (int m = 0; m < pipeManualCount; ++m)
            for (int r = 0; r < pipeRankCount; ++r)
                organ->setPipeRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r), 1.0f);

        organ->setPipeCoupler (0, 1, true);
        organ->setPipeCoupler (0, 2, true);
        run (state, *organ, 1, 36, static_cast<int> (state.range (1)));
        state.counters["pipes"] = static_cast<double> (organ->pipeEngine().diagnostics().peakSoundingPipes);
    }

    void pipeOnsetAndRelease (benchmark::State& state)
    {
        auto organ = preparedOrgan (SolmeaOrganFamily::pipe, static_cast<std::uint8_t> (state.range (0)));

        if (organ == nullptr)
            return state.SkipWithError ("prepare failed");

        for (int m = 0; m < pipeManualCount; ++m)
            for (int r = 0; r < pipeRankCount; ++r)
                organ->setPipeRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r), 1.0f);

        organ->setPipeCoupler (0, 1, true);
        organ->setPipeCoupler (0, 2, true);

        juce::AudioBuffer<float> buffer (2, benchBlock), aux (2, benchBlock);
        juce::MidiBuffer on, off, none;

        for (int i = 0; i < 60; ++i)
        {
            on.addEvent (juce::MidiMessage::noteOn (1, 36 + i, static_cast<juce::uint8> (100)), 0);
            off.addEvent (juce::MidiMessage::noteOff (1, 36 + i), 0);
        }

        constexpr int onsetBlocks = 94, releaseBlocks = 188; // 0.25 s and 0.5 s
        std::int64_t blocks = 0;
        std::uint32_t pipes = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            organ->setProcessingSuspended (true);
            organ->reset();
            organ->setProcessingSuspended (false);
            state.ResumeTiming();

            organ->processBlock (buffer, on, &aux);

            for (int b = 1; b < onsetBlocks; ++b)
                organ->processBlock (buffer, none, &aux);

            pipes = organ->pipeEngine().diagnostics().peakSoundingPipes;
            organ->processBlock (buffer, off, &aux);

            for (int b = 1; b < releaseBlocks; ++b)
                organ->processBlock (buffer, none, &aux);

            blocks += onsetBlocks + releaseBlocks;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["RTF"] = benchmark::Counter (static_cast<double> (blocks) * benchBlock / benchRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["pipes"] = static_cast<double> (pipes);
    }

    void transistorNotes (benchmark::State& state)
    {
        auto organ = preparedOrgan (SolmeaOrganFamily::transistor, 1);

        if (organ == nullptr)
            return state.SkipWithError ("prepare failed");

        for (int t = 0; t < transistorTabCount; ++t)
            organ->setTransistorTabLevel (static_cast<TransistorOrganTab> (t), 0.8f);

        organ->setTransistorVibrato (true, 0.6f);
        run (state, *organ, 1, 36, static_cast<int> (state.range (0)));
    }

    void hybridVoices (benchmark::State& state)
    {
        auto organ = preparedOrgan (SolmeaOrganFamily::worshipHybrid, 2);

        if (organ == nullptr)
            return state.SkipWithError ("prepare failed");

        for (int id = OrganParam::upper16; id <= OrganParam::upper1; ++id)
            organ->setParameterPlain (id, 8.0f);

        organ->setParameterPlain (OrganParam::worshipIntensity, 1.0f);
        organ->setParameterPlain (OrganParam::worshipAttack, 20.0f);
        organ->setParameterPlain (OrganParam::rotaryMode, 2.0f);
        run (state, *organ, 1, 40, static_cast<int> (state.range (0)));
        state.counters["worship"] = static_cast<double> (organ->worshipHybridEngine().diagnostics().heldWorshipVoices);
    }
}

BENCHMARK (pipeFullRegistration)->Args ({ 0, 60 })->Args ({ 1, 60 })->Args ({ 2, 60 })->Args ({ 1, 10 })->Unit (benchmark::kMicrosecond);
BENCHMARK (pipeOnsetAndRelease)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (transistorNotes)->Arg (47)->Arg (48)->Unit (benchmark::kMicrosecond);
BENCHMARK (hybridVoices)->Arg (48)->Unit (benchmark::kMicrosecond);
