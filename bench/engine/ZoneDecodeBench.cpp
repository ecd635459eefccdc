// Loading a 200-file timbre: the decode of its files into zones (the first 0.75 s of each file read, the lead-in
// trimmed, the level measured, ranges, sidecar and level matching), read one file after the other on the job's
// thread against spread over the decoder threads (half the processors, at most four). The files are 2 s stereo
// 16-bit WAV files at 44.1 kHz in a temporary folder; the file system's cache is warm after the first iteration, so
// the figures are the decode's own cost.
//
// Counter: threads  decoder threads used

#include "bench/engine/BenchInstrument.h"
#include "engine/content/TimbreZone.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
    constexpr int fileCount = 200;

    const std::vector<juce::File>& timbreFiles()
    {
        static const std::vector<juce::File> files = []
        {
            auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-decode-bench");
            folder.createDirectory();
            std::vector<juce::File> list;
            constexpr double rate = 44100.0;
            const int frames = (int) (2.0 * rate);

            for (int i = 0; i < fileCount; ++i)
            {
                // Ten velocity layers of twenty roots, named as the library's files are.
                const int root = 36 + (i % 20) * 3, velocity = 12 * (i / 20 + 1) + 7;
                auto file = folder.getChildFile ("Bench-" + juce::MidiMessage::getMidiNoteName (root, true, true, 3)
                                                 + "-V" + juce::String (velocity) + "-1.wav");
                list.push_back (file);

                if (file.existsAsFile() && file.getSize() > frames * 4)
                    continue;

                juce::AudioBuffer<float> tone (2, frames);
                const double hz = 440.0 * std::pow (2.0, (root - 69) / 12.0);

                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < frames; ++s)
                        tone.setSample (c, s, (float) (velocity / 140.0 * std::sin (2.0 * M_PI * hz * s / rate + c)));

                belvarion::bench::writeWav16 (file, tone, rate);
            }

            return list;
        }();

        return files;
    }

    void decode (benchmark::State& state, int processors)
    {
        const auto& files = timbreFiles();
        const int cpus = processors > 0 ? processors : (int) std::thread::hardware_concurrency();

        for (auto _ : state)
        {
            auto zones = VedizurTimbreLibrary::decodeZones (files, nullptr, nullptr, cpus);

            if (zones.size() != files.size())
                state.SkipWithError ("not every file decoded");

            benchmark::DoNotOptimize (zones.data());
        }

        state.counters["threads"] = VedizurTimbreLibrary::decoderThreadsFor (cpus, (int) files.size());
    }

    void serial (benchmark::State& s)         { decode (s, 1); }
    void decoderThreads (benchmark::State& s) { decode (s, 0); }
}

BENCHMARK (serial)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (decoderThreads)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
