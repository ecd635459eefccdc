// Real-time factor of the organ layer playing the tonewheel family at quality 2 (Ultra): 48 kHz, blocks of 128
// samples, full drawbars on the upper manual, rotary cabinet fast, with 10, 30 or 61 held notes.
// RTF = render time / audio time (below 1 is faster than real time).

#include "organ/SolmeaOrganLayerProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace solmeaorgan;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    void tonewheelHeldNotes (benchmark::State& state)
    {
        const auto heldNotes = static_cast<int> (state.range (0));
        auto organ = std::make_unique<SolmeaOrganLayerProcessor>();

        SolmeaOrganLayerPrepareSpec spec;
        spec.sampleRate = sampleRate;
        spec.maximumBlock = 8192;
        spec.quality = 2;
        spec.family = SolmeaOrganFamily::tonewheel;

        if (! organ->prepare (spec))
        {
            state.SkipWithError ("prepare failed");
            return;
        }

        for (int id = OrganParam::upper16; id <= OrganParam::upper1; ++id)
            organ->setParameterPlain (id, 8.0f);

        organ->setParameterPlain (OrganParam::rotaryMode, 2.0f);
        organ->setParameterPlain (OrganParam::scannerMode, 6.0f);
        organ->setParameterPlain (OrganParam::percussionEnabled, 1.0f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer notes, none;

        for (int i = 0; i < heldNotes; ++i)
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + i, static_cast<juce::uint8> (100)), 0);

        organ->processBlock (buffer, notes, nullptr);

        for (int i = 0; i < 400; ++i) // contacts closed, rotors at speed, smoothers settled
            organ->processBlock (buffer, none, nullptr);

        for (auto _ : state)
        {
            organ->processBlock (buffer, none, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["RTF"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["voices"] = static_cast<double> (organ->diagnostics().activeVoices);
    }
}

BENCHMARK (tonewheelHeldNotes)->Arg (10)->Arg (30)->Arg (61)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
