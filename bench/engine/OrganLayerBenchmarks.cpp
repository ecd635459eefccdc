// Real-time factor of the layer engine's block with the built-in organ in a layer, at 48 kHz: render time / audio
// time (the "rtf" counter; below 1 is faster than real time). The tonewheel as the picker loads it (standard
// quality), every drawbar out, the rotary fast, with 10, 30 or 61 keys held on the upper manual; and one organ
// layer of each family side by side.

#include "engine/state/VedizurProcessor.h"
#include "organ/OrganParameters.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    void reportRealTimeFactor (benchmark::State& state, int blockSize)
    {
        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void fullDrawbarsRotaryFast (VedizurProcessor& e, int layer)
    {
        auto* organ = e.organProcessors[(size_t) layer].get();

        for (int id = solmeaorgan::OrganParam::upper16; id <= solmeaorgan::OrganParam::pedal8; ++id)
            organ->setParameterPlain (id, 8.0f);

        *e.layers[(size_t) layer].rotMode = 2;
        *e.layers[(size_t) layer].rotAmt = 1.0f;
    }

    void runHeld (benchmark::State& state, VedizurProcessor& e, int blockSize, const juce::MidiBuffer& firstBlock)
    {
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi (firstBlock);
        e.processBlock (out, midi);

        // Past the rotors' spin-up.
        for (int b = 0; b < 400; ++b)
        {
            midi.clear();
            e.processBlock (out, midi);
        }

        for (auto _ : state)
        {
            midi.clear();
            e.processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    void tonewheelLayerHeldKeys (benchmark::State& state)
    {
        const int keys = (int) state.range (0);
        const int blockSize = 128;
        auto e = std::make_unique<VedizurProcessor>();
        e->prepareToPlay (sampleRate, blockSize);
        e->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true);
        fullDrawbarsRotaryFast (*e, 0);

        juce::MidiBuffer notes;

        for (int k = 0; k < keys; ++k)
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + k, (juce::uint8) 100), 0);

        runHeld (state, *e, blockSize, notes);
    }

    void oneLayerPerFamily (benchmark::State& state)
    {
        const int blockSize = 128;
        auto e = std::make_unique<VedizurProcessor>();
        e->prepareToPlay (sampleRate, blockSize);

        for (int f = 0; f < 4; ++f)
        {
            e->loadSolmeaOrganIntoLayer (f, (solmeaorgan::SolmeaOrganFamily) f, nullptr, true);
            fullDrawbarsRotaryFast (*e, f);
        }

        juce::MidiBuffer notes;

        for (int k : { 48, 55, 60, 64, 67, 72 })
            notes.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) 100), 0);

        notes.addEvent (juce::MidiMessage::noteOn (3, 36, (juce::uint8) 100), 0);
        runHeld (state, *e, blockSize, notes);
    }
}

BENCHMARK (tonewheelLayerHeldKeys)->Arg (10)->Arg (30)->Arg (61);
BENCHMARK (oneLayerPerFamily);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
