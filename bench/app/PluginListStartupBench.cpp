// The start-up read of the plug-in problem list, for lists of growing length: the cost stays bounded (the list is
// read by a bounded head, its repeats dropped in one pass) instead of growing with the square of the list.

#include "app/PluginListStartup.h"
#include "plugins/PluginRoles.h"

#include <benchmark/benchmark.h>

namespace
{
    void restoreWithProblemList (benchmark::State& state)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("belvarion-bench-plugin-list-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        const auto settingsFile = folder.getChildFile ("Belvarion.settings");
        juce::StringArray lines;

        for (int i = 0; i < (int) state.range (0); ++i)
            lines.add ("/opt/vst3/Plugin" + juce::String (i) + ".vst3");

        BelvarionPluginScan::escreverListaUtf16 (folder.getChildFile ("PluginsComProblema.txt"), lines);
        juce::PropertiesFile::Options options;
        options.applicationName = "Belvarion";
        options.filenameSuffix = "settings";

        for (auto _ : state)
        {
            state.PauseTiming();
            settingsFile.deleteFile();
            juce::PropertiesFile settings (settingsFile, options);
            settings.setValue ("pluginBlacklistSemanticsVersion", 3);
            juce::KnownPluginList list;
            juce::StringArray quarantine;
            state.ResumeTiming();

            belvarionRestorePluginList (list, settings, quarantine, settingsFile);
            benchmark::DoNotOptimize (quarantine.size());
        }

        folder.deleteRecursively();
        state.SetComplexityN (state.range (0));
    }
}

BENCHMARK (restoreWithProblemList)->Arg (500)->Arg (5000)->Arg (50000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
