// The timbre catalogue on a start: a scan that walks every library folder (no usable index cache) against one
// answered from the index cache. The library is generated in a temporary folder: 480 timbre folders of 12 files
// under 8 category folders, plus an "Imported" folder of 240 files grouped by name. The application data folder
// is moved into the temporary folder too, so the real user's cache is never touched. (The file system's own
// caches are warm after the first iteration: "cold" means without the index cache.)

#include "engine/content/TimbreLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    juce::File benchRoot;

    void touch (const juce::File& file)
    {
        file.replaceWithText ("x");
    }

    void buildLibrary (const juce::File& library)
    {
        const char* categories[] = { "Pianos", "Pads", "Strings", "Bells", "Organs", "Synths", "Keys", "Choirs" };

        for (int c = 0; c < 8; ++c)
        {
            for (int t = 0; t < 60; ++t)
            {
                auto folder = library.getChildFile (categories[c]).getChildFile ("Timbre " + juce::String (t));
                folder.createDirectory();

                for (int n = 0; n < 12; ++n)
                    touch (folder.getChildFile ("T" + juce::String (t) + "-" + juce::MidiMessage::getMidiNoteName (36 + n * 4, true, true, 3)
                                                + "-V100-1.wav"));
            }
        }

        auto imported = library.getChildFile ("Imported");
        imported.createDirectory();

        for (int n = 0; n < 240; ++n)
            touch (imported.getChildFile ("Set " + juce::String (n % 6) + " " + juce::String (24 + n / 6) + " 100.wav"));
    }

    void installPlaces (const juce::File& app)
    {
        VedizurTimbreLibrary::LibraryPlaces places;
        places.appFolder = [app] { return app; };
        VedizurTimbreLibrary::setLibraryPlaces (places);
    }

    void coldScan (benchmark::State& state)
    {
        size_t found = 0;

        for (auto _ : state)
        {
            const auto entries = VedizurTimbreLibrary::scanAllLibraries (nullptr, false);
            found = (size_t) entries.size();
            benchmark::DoNotOptimize (entries.size());
        }

        state.counters["timbres"] = (double) found;
    }

    void cacheHit (benchmark::State& state)
    {
        VedizurTimbreLibrary::scanAllLibraries (nullptr, false); // writes the cache
        size_t found = 0;

        for (auto _ : state)
        {
            const auto entries = VedizurTimbreLibrary::scanAllLibraries (nullptr, true);
            found = (size_t) entries.size();
            benchmark::DoNotOptimize (entries.size());
        }

        state.counters["timbres"] = (double) found;
    }
}

BENCHMARK (coldScan)->Unit (benchmark::kMillisecond);
BENCHMARK (cacheHit)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/belvarion-bench-XXXXXX";

    if (::mkdtemp (pattern) == nullptr)
        return 2;

    benchRoot = juce::File (juce::String (pattern));
    const auto home = benchRoot.getChildFile ("home");
    home.getChildFile (".config").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    const auto app = benchRoot.getChildFile ("app");
    buildLibrary (app.getChildFile ("Library"));
    installPlaces (app);

    // The log lines of the scan would drown the table.
    struct Quiet : juce::Logger { void logMessage (const juce::String&) override {} } quiet;
    juce::Logger::setCurrentLogger (&quiet);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    juce::Logger::setCurrentLogger (nullptr);
    benchRoot.deleteRecursively();
    return 0;
}
