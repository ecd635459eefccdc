// Real-time factor of one device block of a worship set at 48 kHz / 128 samples, on the calling thread: render
// time / audio time (the "rtf" counter; below 1 is faster than real time).
//
// The set, through the host's graph as the main component wires it:
//   - the layer engine's fourteen layers all busy: thirteen with the benchmark instrument (BenchLayerEngine.h,
//     from memory) under the sample filter at the engine's defaults (24 dB low-pass, its envelope decaying over
//     10 s), 256 held notes spread over them; the fourteenth with the tonewheel organ as the picker loads it,
//     holding a ten-key chord with the rotary turning fast;
//   - every layer sending to the engine's reverb bus, which is on;
//   - the pad synthesizer on, holding a four-note chord (its own MIDI channel);
//   - the master chain and the output path.
// A layer holds one source, so the organ takes the fourteenth layer's place; the voices the notes start are
// counted in "sample_voices".
//
// Every voice is rendered on the calling thread (the voice split is off), so the figure is the share of one core.

#include "bench/audio/host/BenchHostGraph.h"
#include "bench/engine/BenchLayerEngine.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace belvarion::bench;

    constexpr int blockSize = 128;
    constexpr int sampleLayers = 13, organLayer = 13, padChannel = 16;

    void worshipSet (benchmark::State& state)
    {
        const int notes = (int) state.range (0);
        BenchHost host (blockSize);
        auto& engine = *host.engine;
        engine.sampleVoices.stage.processorCount = 1;

        loadInstrumentLayers (engine, sampleLayers, false, true, hostSampleRate);

        if (! engine.loadSolmeaOrganIntoLayer (organLayer, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true))
        {
            state.SkipWithError ("the organ could not be loaded");
            return;
        }

        engine.setLayerMidiListenChannel (organLayer, organLayer + 1);
        *engine.layers[(size_t) organLayer].rotMode = 2;
        *engine.layers[(size_t) organLayer].rotAmt = 1.0f;

        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
            *engine.layers[(size_t) l].rvb = 0.3f;

        *engine.rvbon = true;
        host.startPadSynth (padChannel);

        // The organ's and the pad's chords in a block of their own (the pad synthesizer takes a bounded number of
        // events a block), then the held notes: layer by layer in turn, each layer's keys rising in thirds from C2.
        for (int key : { 48, 52, 55, 60, 64, 67, 72, 76, 79, 84 })
            host.send (juce::MidiMessage::noteOn (organLayer + 1, key, (juce::uint8) 100));

        for (int key : { 48, 55, 60, 64 })
            host.send (juce::MidiMessage::noteOn (padChannel, key, (juce::uint8) 90));

        host.process();

        for (int k = 0; k < notes; ++k)
            host.send (juce::MidiMessage::noteOn (k % sampleLayers + 1, 36 + 3 * (k / sampleLayers), (juce::uint8) (70 + k % 50)));

        // Two seconds in: past the attacks and the rotors' spin-up.
        for (int b = 0; b < (int) (2.0 * hostSampleRate / blockSize); ++b)
            host.process();

        for (auto _ : state)
        {
            host.process();
            benchmark::DoNotOptimize (host.out.getReadPointer (0));
        }

        state.counters["rtf"] = benchmark::Counter (blockSize / hostSampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["sample_voices"] = soundingSampleVoices (engine);
        state.counters["pad_voices"] = host.padSynth->getEngine().getActiveVoiceCount();
    }
}

BENCHMARK (worshipSet)->Arg (256)->Iterations (6000);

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
