// What the plug-in manager spends on one keystroke of its search: the collection rebuilt from 1000 known
// descriptions (products in two formats, favourites, disabled files), filtered and sorted, and on the page the same
// rebuild with its cards recreated. Message-thread work, reported as microseconds per rebuild.

#include "ui/plugins/PluginListHolder.h"

#include <benchmark/benchmark.h>

namespace
{
    struct Library
    {
        Library()
        {
            for (int i = 0; i < 1000; ++i)
            {
                juce::PluginDescription d;
                const int product = i / 2;   // every product in a VST3 and an Audio Unit
                const bool unit = (i % 2) == 1;
                d.name = "Plugin " + juce::String (product) + (unit ? " (AU)" : "");
                d.descriptiveName = d.name;
                d.manufacturerName = "Maker " + juce::String (product % 37);
                d.pluginFormatName = unit ? "AudioUnit" : "VST3";
                d.fileOrIdentifier = unit ? "AudioUnit:Effects/aufx," + juce::String (product) + ",mkr"
                                          : "/usr/lib/vst3/Plugin " + juce::String (product) + ".vst3";
                d.isInstrument = product % 5 == 0;
                d.category = d.isInstrument ? "Instrument|Synth" : "Fx|Delay";
                d.uniqueId = d.deprecatedUid = i + 1;
                known.addType (d);

                if (product % 10 == 0)
                    favourites.add (d.createIdentifierString());
            }

            for (int i = 0; i < 40; ++i)
                quarantine.add ("/usr/lib/vst3/Broken " + juce::String (i) + ".vst3");
        }

        juce::KnownPluginList known;
        juce::StringArray favourites, quarantine;
    };

    void rebuildCollection (benchmark::State& state)
    {
        Library library;
        BelvarionPluginCollection::CollectionSources sources;
        sources.types = library.known.getTypes();
        sources.favourites = library.favourites;
        sources.quarantine = library.quarantine;
        const juce::String search ("plugin 1");

        for (auto _ : state)
        {
            const auto all = BelvarionPluginCollection::buildCollection (sources);
            int visible = 0;

            for (auto& item : all)
                visible += BelvarionPluginCollection::matchesSearch (item, search) ? 1 : 0;

            benchmark::DoNotOptimize (visible);
        }

        state.SetItemsProcessed (state.iterations() * sources.types.size());
    }

    void rebuildPageRows (benchmark::State& state)
    {
        // Started once for both arguments and never shut down: a second start after a shutdown cannot reopen the
        // display, and a shutdown from the exit handlers runs after the framework's own statics are gone.
        static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
        Library library;
        juce::AudioPluginFormatManager formats;
        PluginListHolder page (formats, library.known, {}, nullptr, library.quarantine, nullptr);
        page.searchEditor.setText (state.range (0) != 0 ? "plugin 1" : "", false);

        for (auto _ : state)
            page.rebuildPluginRows();

        state.counters["cards"] = (double) page.getPluginRows().size();
    }
}

BENCHMARK (rebuildCollection)->Unit (benchmark::kMicrosecond);
BENCHMARK (rebuildPageRows)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
