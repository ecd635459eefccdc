// What a press of "PIANO SEGURO" or "AUTO PATCH" spends looking at a player's SoundFonts folder of growing size:
// every file's preset headers are read (the samples, most of a real file, are skipped). The look is bounded by
// time (`soundFontLookMs`); this shows how many files fit in it on this machine's disk, the files in the system's
// cache as after the first press.

#include "app/StagePatchPlan.h"
#include "tests/support/SoundFontBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
    void lookAtAFolder (benchmark::State& state)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("belvarion-bench-soundfonts-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();

        belvarion::test::SoundFontBuilder builder;
        builder.addPreset ("Choir Aahs", 0, 52, builder.addInstrument ("choir", { { builder.addSineSample ("choir", 100, 40, 44100, 60) } }));
        const auto bytes = builder.build();
        juce::Array<juce::File> files;

        for (int i = 0; i < (int) state.range (0); ++i)
        {
            files.add (folder.getChildFile ("Banco " + juce::String (i) + ".sf2"));
            files.getLast().replaceWithData (bytes.getData(), bytes.getSize());
        }

        for (auto _ : state)
        {
            belvarion::stage::InstalledSounds installed;
            belvarion::stage::lookAtSoundFonts (installed, files, 60000);
            benchmark::DoNotOptimize (installed.soundFonts.size());

            if (installed.soundFontFilesLookedAt != files.size())
                state.SkipWithError ("not every file was looked at");
        }

        folder.deleteRecursively();
        state.SetComplexityN (state.range (0));
        // Files looked at per second of the look: within `soundFontLookMs`, this many times its seconds.
        state.counters["files_per_s"] = benchmark::Counter ((double) state.range (0) * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);
    }
}

BENCHMARK (lookAtAFolder)->Arg (64)->Arg (300)->Arg (3000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
