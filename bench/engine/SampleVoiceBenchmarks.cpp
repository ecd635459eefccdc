// The sample voice stage at 48 kHz / 128 samples with 64, 256 and 616 sounding voices, read from memory or
// streamed from disk, with and without the sample filter.
//
// Counters:
//   rtf                 render time / audio time (below 1 is faster than real time)
//   voices_per_second   voice-seconds rendered per second of render time; on one thread that is the voices one
//                       core renders per second ("voices per core-second")
//   misses              stream windows that were not ready (streamed runs; 0 expected)
//
// The content is a multisampled instrument: one stereo 48 kHz zone every 3 semitones, each covering its root and
// the keys on either side, so a third of the voices read at the source rate, a third slower (cubic
// interpolation) and a third faster (anti-aliased). Every voice holds its key; memory zones loop their last
// 2 seconds. Streamed zones keep a 0.5 s head in memory and read the rest from 16-bit WAV files in the temporary
// folder; between blocks the benchmark lets the disk thread finish its requests outside the timed region, so the
// figures are the render cost with streaming, not the speed of the disk.

#include "bench/engine/BenchInstrument.h"
#include "engine/realtime/SampleVoiceStage.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
    using belvarion::bench::instrumentTone;
    using belvarion::bench::writeWav16;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int firstRoot = 12, rootStep = 3, zoneCount = 36;

    juce::File benchFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-voice-bench");
        folder.createDirectory();
        return folder;
    }

    /** One engine's sample voices: pool, streamer, worker 0, stage and the 14 layer and worker buffers. */
    struct Engine
    {
        /** `offset`: the played key relative to its zone's root for every voice (−1, 0 or +1), or 2 for the mix. */
        Engine (int voiceCount, bool streamed, bool filtered, bool split, int offset = 2)
        {
            streamer.prepare (SampleVoicePool::numVoices);
            pool.prepare (sampleRate);
            stage.prepare (blockSize);

            if (split)
                worker.start (sampleRate, blockSize);

            parallel = split;
            buildZones (streamed);

            for (int layer = 0; layer < 14; ++layer)
            {
                // Storage for long blocks, but only this block's frames in use (cleared per block), as in the engine.
                layerBuffers[(size_t) layer].setSize (2, 8192);
                workerBuffers[(size_t) layer].setSize (2, 8192);
                layerBuffers[(size_t) layer].setSize (2, blockSize, false, false, true);
                workerBuffers[(size_t) layer].setSize (2, blockSize, false, false, true);
                outputs.layerBuffers[(size_t) layer] = &layerBuffers[(size_t) layer];
                outputs.workerBuffers[(size_t) layer] = &workerBuffers[(size_t) layer];
                auto& s = pool.layers[(size_t) layer];
                s.on = true;
                s.zones = &index;
                s.velocityGain = velocityGain.data();
                s.listenChannel = layer + 1;
                s.release = 0.55f;

                if (filtered)
                {
                    // As the engine sets a filtered layer: these five chosen, the rest at the engine's defaults
                    // (the envelope decays over 10 s, so the cutoff moves while the notes are held).
                    s.filter.on = 1.0f;
                    s.filter.type = 1.0f;
                    s.filter.cutoff = 2500.0f;
                    s.filter.resonance = 0.3f;
                    s.filter.keyTrack = 2.0f;
                    s.filter.envAmount = 0.4f;
                    s.filter.envAttack = 0.001f;
                    s.filter.envDecay = 10.0f;
                    s.filter.envRelease = 0.55f;
                    s.filter.drive = 0.0f;
                    s.filter.velocity = 0.0f;
                    s.filter.bright = 0.0f;
                }
            }

            outputs.layerSounding = &sounding;
            velocityGain.fill (1.0f);

            // Layer 0 takes up to its 96 voices, then 40 per layer.
            juce::MidiBuffer midi;

            for (int k = 0, layer = 0, onLayer = 0; k < voiceCount; ++k, ++onLayer)
            {
                if (onLayer == (layer == 0 ? 96 : 40))
                {
                    ++layer;
                    onLayer = 0;
                }

                // With a fixed offset every key is moved onto its zone's root ± offset.
                const int key = offset == 2 ? 21 + onLayer : firstRoot + rootStep * (3 + onLayer % 30) + offset;
                midi.addEvent (juce::MidiMessage::noteOn (layer + 1, key, (juce::uint8) 100), 0);
            }

            renderBlock (midi);

            // Half a second in: past the attacks (and, streamed, into the windows).
            for (int i = 0; i < (int) (sampleRate / blockSize); ++i)
            {
                waitForStreams();
                renderBlock ({});
            }

            sounding.fill (false);
        }

        ~Engine()
        {
            worker.stopWhenIdle();
            streamer.stopThread (-1);
        }

        void buildZones (bool streamed)
        {
            const int frames = streamed ? (int) (sampleRate * 40) : (int) (sampleRate * 3);

            for (int z = 0; z < zoneCount; ++z)
            {
                const int root = firstRoot + z * rootStep;
                auto zone = std::make_unique<SampleZone>();
                zone->sampleRate = sampleRate;
                zone->rootNote = root;
                if (streamed)
                {
                    const auto file = benchFolder().getChildFile ("zone" + juce::String (root) + ".wav");
                    // The files are written once and kept in the temporary folder for later runs.
                    auto tone = instrumentTone (root, file.existsAsFile() ? (int) (sampleRate / 2) : frames, sampleRate);

                    if (! file.existsAsFile())
                        writeWav16 (file, tone, sampleRate);

                    zone->head.setSize (2, (int) (sampleRate / 2));

                    for (int c = 0; c < 2; ++c)
                        zone->head.copyFrom (c, 0, tone, c, 0, zone->head.getNumSamples());

                    zone->source->file = file;
                    zone->source->length = frames;
                    zone->totalFrames = frames;
                    zone->streams = true;
                }
                else
                {
                    zone->head = instrumentTone (root, (int) (sampleRate * 3), sampleRate);
                    zone->hasLoop = true;
                    zone->loopStart = (int) sampleRate;
                    zone->loopEnd = (int) (sampleRate * 3) - 4;
                }

                for (int n = root - 1; n <= root + 1; ++n)
                    if (n >= 0 && n < 128)
                        index.byNote[(size_t) n].push_back (zone.get());

                zones.push_back (std::move (zone));
            }

            index.zoneCount = zoneCount;
        }

        void renderBlock (const juce::MidiBuffer& midi)
        {
            juce::ScopedNoDenormals noDenormals; // as in the engine's block
            pool.beginBlock();

            for (int layer = 0; layer < 14; ++layer)
            {
                layerBuffers[(size_t) layer].clear();
                workerBuffers[(size_t) layer].clear();
            }

            stage.render (midi, blockSize, outputs, parallel);
            pool.updateIdleEpoch();
        }

        void waitForStreams()
        {
            for (int i = 0; i < streamer.getNumStreams(); ++i)
                while (streamer.getStream (i).hasPendingRequest())
                {
                    streamer.notify();
                    std::this_thread::yield();
                }
        }

        SampleStreamer streamer;
        SampleVoicePool pool { streamer };
        BelvarionVoiceRenderWorker worker;
        SampleVoiceStage stage { pool, streamer, worker };
        bool parallel = false;
        std::array<juce::AudioBuffer<float>, 14> layerBuffers, workerBuffers;
        std::array<bool, 14> sounding {};
        SampleVoiceStage::Outputs outputs;
        std::vector<std::unique_ptr<SampleZone>> zones;
        SampleZoneIndex index;
        std::array<float, 128> velocityGain {};
    };

    void voices (benchmark::State& state, bool streamed, bool filtered, bool split, int offset = 2)
    {
        const int voiceCount = (int) state.range (0);
        Engine engine (voiceCount, streamed, filtered, split, offset);
        int sounding = 0;

        for (const auto& v : engine.pool.voices)
            sounding += v.active ? 1 : 0;

        const juce::MidiBuffer none;
        const auto missesBefore = engine.pool.streamMisses.load();

        for (auto _ : state)
        {
            if (streamed)
                engine.waitForStreams();

            const auto start = std::chrono::steady_clock::now();
            engine.renderBlock (none);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (engine.layerBuffers[0].getReadPointer (0));
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        }

        const double audioSeconds = blockSize / sampleRate;
        state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["voices_per_second"] = benchmark::Counter (sounding * audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["sounding"] = sounding;

        if (streamed)
            state.counters["misses"] = (double) (engine.pool.streamMisses.load() - missesBefore);
    }

    void memory (benchmark::State& s)                { voices (s, false, false, false); }
    void memoryFiltered (benchmark::State& s)        { voices (s, false, true, false); }
    void streamed (benchmark::State& s)              { voices (s, true, false, false); }
    void streamedFiltered (benchmark::State& s)      { voices (s, true, true, false); }
    void memorySplit (benchmark::State& s)           { voices (s, false, false, true); }
    void memoryFilteredSplit (benchmark::State& s)   { voices (s, false, true, true); }
    void streamedSplit (benchmark::State& s)         { voices (s, true, false, true); }
    void streamedFilteredSplit (benchmark::State& s) { voices (s, true, true, true); }

    // One read mode at a time (616 voices from memory, one thread): at the source rate, slower (cubic
    // interpolation), faster (anti-aliased).
    void atSourceRate (benchmark::State& s)          { voices (s, false, false, false, 0); }
    void slowerThanSource (benchmark::State& s)      { voices (s, false, false, false, -1); }
    void fasterThanSource (benchmark::State& s)      { voices (s, false, false, false, 1); }
}

// One thread: the kernel's own cost (voices per core-second).
BENCHMARK (memory)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (memoryFiltered)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (streamed)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (streamedFiltered)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);

BENCHMARK (atSourceRate)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (slowerThanSource)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (fasterThanSource)->Arg (616)->UseManualTime()->Iterations (4000);

// The engine as it runs: the audio thread with render worker 0.
BENCHMARK (memorySplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (memoryFilteredSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (streamedSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);
BENCHMARK (streamedFilteredSplit)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (4000);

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
