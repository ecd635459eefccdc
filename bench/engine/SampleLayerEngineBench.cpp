// The layer engine's real-time factor at 48 kHz / 128 samples with 64, 256 and 616 sounding sample voices, read
// from memory or streamed from disk, with and without the sample filter: the whole block (MIDI conditioning, the
// voice stage, every layer's chain at its defaults, the reverb bus and the output guards), as `processBlock` runs
// it.
//
// Counters:
//   rtf       render time / audio time (below 1 is faster than real time)
//   sounding  sample voices sounding during the timed blocks
//   misses    stream windows that were not ready (streamed runs; 0 expected)
//
// The content is a multisampled instrument committed to layer 0 the way a finished load commits it: one stereo
// 48 kHz zone every 3 semitones from A0, each covering its root and the keys on either side. The other layers play
// the same zones. Layer l listens on MIDI channel l + 1; layer 0 takes up to its 96 voices, then 40 per layer. Memory
// zones are 3 s heads looping their last 2 s; streamed zones are decoded from 16-bit WAV files (a 0.75 s head,
// the rest from disk). Between blocks the benchmark lets the disk thread finish its requests outside the timed
// region, so the figures are the render cost with streaming, not the speed of the disk.
//
// "Split" runs are the engine as it runs on a machine of four or more processors: the audio thread with render
// worker 0. "OneThread" runs keep every voice on the audio thread.

#include "bench/engine/BenchLayerEngine.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
    using namespace belvarion::bench;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;

    struct Bench
    {
        Bench (int voiceCount, bool streamed, bool filtered, bool split)
        {
            engine = std::make_unique<VedizurProcessor>();
            engine->prepareToPlay (sampleRate, blockSize);
            engine->sampleVoices.stage.processorCount = split ? 4 : 1;
            loadInstrumentLayers (*engine, VedizurProcessor::numLayers, streamed, filtered, sampleRate);
            auto midi = noteOns (heldNoteLayout (voiceCount));

            // Half a second in: past the attacks and, streamed, into the windows.
            for (int b = 0; b < (int) (0.5 * sampleRate / blockSize); ++b)
            {
                out.setSize (2, blockSize, false, false, true);
                engine->processBlock (out, b == 0 ? midi : none);
                waitForStreams();
            }
        }

        void waitForStreams() { belvarion::bench::waitForStreams (*engine); }
        int sounding() const { return soundingSampleVoices (*engine); }

        std::unique_ptr<VedizurProcessor> engine;
        juce::AudioBuffer<float> out { 2, blockSize };
        juce::MidiBuffer none;
    };

    void engineBlock (benchmark::State& state, bool streamed, bool filtered, bool split)
    {
        Bench bench ((int) state.range (0), streamed, filtered, split);
        const auto missesBefore = bench.engine->sampleVoices.pool.streamMisses.load();
        const int sounding = bench.sounding();

        for (auto _ : state)
        {
            if (streamed)
                bench.waitForStreams();

            const auto start = std::chrono::steady_clock::now();
            bench.engine->processBlock (bench.out, bench.none);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (bench.out.getReadPointer (0));
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        }

        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["sounding"] = sounding;

        if (streamed)
            state.counters["misses"] = (double) (bench.engine->sampleVoices.pool.streamMisses.load() - missesBefore);
    }

    void memorySplit (benchmark::State& s)               { engineBlock (s, false, false, true); }
    void memoryFilteredSplit (benchmark::State& s)       { engineBlock (s, false, true, true); }
    void streamedSplit (benchmark::State& s)             { engineBlock (s, true, false, true); }
    void streamedFilteredSplit (benchmark::State& s)     { engineBlock (s, true, true, true); }
    void memoryOneThread (benchmark::State& s)           { engineBlock (s, false, false, false); }
    void memoryFilteredOneThread (benchmark::State& s)   { engineBlock (s, false, true, false); }
    void streamedOneThread (benchmark::State& s)         { engineBlock (s, true, false, false); }
    void streamedFilteredOneThread (benchmark::State& s) { engineBlock (s, true, true, false); }
}

BENCHMARK (memorySplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (memoryFilteredSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (streamedSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (streamedFilteredSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (memoryOneThread)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (memoryFilteredOneThread)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (streamedOneThread)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);
BENCHMARK (streamedFilteredOneThread)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);

int main (int argc, char** argv)
{
    // The engine's change messages and its library jobs need the framework's message manager.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
