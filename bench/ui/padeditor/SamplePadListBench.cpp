// What one refresh of the sample-pad editor's Nord rows costs the message thread over a Nord folder of 9,900 files
// (the most the list walks): the folder walk three levels deep, each file's kind from its first bytes, and a row
// per file. Milliseconds per refresh.

#include "nord/library/NordPaths.h"
#include "ui/padeditor/SamplePadEditorPanel.h"

#include <benchmark/benchmark.h>

namespace
{
    /** 9,900 small sample files in 99 folders of a temporary Nord folder, removed afterwards. */
    struct NordFolderOf9900
    {
        NordFolderOf9900()
        {
            folder.createDirectory();
            juce::MemoryBlock header (64, true);
            auto* b = static_cast<char*> (header.getData());
            std::memcpy (b, "CBIN", 4);
            std::memcpy (b + 8, "nsmp", 4);

            for (int f = 0; f < 99; ++f)
            {
                const auto sub = folder.getChildFile ("Pads " + juce::String (f));
                sub.createDirectory();

                for (int i = 0; i < 100; ++i)
                    sub.getChildFile ("Pad " + juce::String (i) + ".nsmp4").replaceWithData (header.getData(), header.getSize());
            }

            belvarion::nord::NordPaths::setTestFolderOverride (folder);
        }

        ~NordFolderOf9900()
        {
            belvarion::nord::NordPaths::setTestFolderOverride ({});
            folder.deleteRecursively();
        }

        juce::File folder { juce::File::createTempFile ("belvarion-nord-list") };
    };

    void nordPadListRefresh (benchmark::State& state)
    {
        NordFolderOf9900 nord;
        size_t rows = 0;

        for (auto _ : state)
        {
            juce::Array<SamplePadEditorPanel::TimbreEntry> entries;
            juce::StringArray subpaths;
            std::set<juce::String> keys;
            SamplePadEditorPanel::appendNordRows (entries, subpaths, keys);
            rows = (size_t) entries.size();
            benchmark::DoNotOptimize (entries);
        }

        state.counters["rows"] = (double) rows;
    }
}

BENCHMARK (nordPadListRefresh)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_MAIN();
