// Real-time factor of one device block of the audio host at 48 kHz: render time / audio time (the "rtf" counter;
// below 1 is faster than real time). The graph holds the fixed nodes and the built-in layer engine in slot 0,
// wired as the main component wires it; the output path adds the stems, the test tone and the output guard.
//
// "Idle" renders the graph with nothing loaded. "WithChords" plays: the benchmark instrument (one stereo zone every
// 3 semitones, from memory) in the engine's layer 0 and the pad synthesizer switched on, both hearing a four-note
// chord struck and released every 64 blocks.

#include "bench/audio/host/BenchHostGraph.h"
#include "bench/engine/BenchLayerEngine.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace belvarion::bench;
    constexpr double sampleRate = hostSampleRate;

    void reportRealTimeFactor (benchmark::State& state, int blockSize)
    {
        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void deviceBlock (benchmark::State& state, bool withChord)
    {
        const int blockSize = (int) state.range (0);
        BenchHost host (blockSize);

        if (withChord)
        {
            loadInstrumentLayers (*host.engine, 1, false, false, sampleRate);
            host.startPadSynth (0);
        }

        for (int i = 0; i < 50; ++i)
            host.process();

        int counter = 0;

        for (auto _ : state)
        {
            if (withChord && (counter++ % 64) == 0)
                for (int note : { 48, 55, 60, 64 })
                    host.send (juce::MidiMessage::noteOn (1, note, (juce::uint8) ((counter / 64) % 2 == 0 ? 100 : 0)));

            host.process();
            benchmark::DoNotOptimize (host.out.getReadPointer (0));
        }

        if (withChord)
            state.counters["sample_voices"] = soundingSampleVoices (*host.engine);

        reportRealTimeFactor (state, blockSize);
    }

    void deviceBlockIdle (benchmark::State& state) { deviceBlock (state, false); }
    void deviceBlockWithChords (benchmark::State& state) { deviceBlock (state, true); }

    void outputPathPeakScan (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        juce::AudioBuffer<float> out (8, blockSize);
        juce::Random random (7);

        for (int c = 0; c < 8; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.setSample (c, i, random.nextFloat() - 0.5f);

        for (auto _ : state)
            benchmark::DoNotOptimize (belvarion::audiohost::DeviceOutputPath::peakOf (out.getArrayOfReadPointers(), 8, blockSize));

        reportRealTimeFactor (state, blockSize);
    }
}

BENCHMARK (deviceBlockIdle)->Arg (64)->Arg (256);
BENCHMARK (deviceBlockWithChords)->Arg (64)->Arg (256);
BENCHMARK (outputPathPeakScan)->Arg (256);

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
