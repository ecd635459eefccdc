#pragma once

// What the install benchmarks share: archives of incompressible sample data.

#include "services/DistributionConfig.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace belvarion::bench
{

/** A ZIP of stored files (sample data hardly compresses; stored entries keep the archive as large as it). */
inline std::string storedZip (const std::vector<std::pair<std::string, std::string>>& files)
{
    juce::MemoryOutputStream out;
    juce::ZipFile::Builder builder;

    for (auto& [name, data] : files)
        builder.addEntry (new juce::MemoryInputStream (data.data(), data.size(), true), 0, name, juce::Time());

    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

inline std::string noise (size_t bytes, juce::int64 seed)
{
    juce::Random random (seed);
    std::string data (bytes, '\0');

    for (auto& c : data)
        c = (char) random.nextInt (256);

    return data;
}

/** Runs `install` once per iteration, each time into a fresh managed data folder (its clearing not timed), and
    reports `bytesPerInstall` per iteration as the rate counter `counter`. */
inline void runInstallIterations (benchmark::State& state, const juce::String& folderName, juce::int64 bytesPerInstall,
                                  const char* counter, const std::function<juce::Result()>& install)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (folderName + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

    for (auto _ : state)
    {
        state.PauseTiming();
        root.deleteRecursively();
        root.createDirectory();
        BelvarionServices::DistributionPlaces places;
        places.managedDataFolder = [root] { return root; };
        BelvarionServices::setDistributionPlaces (places);
        state.ResumeTiming();

        const auto result = install();

        if (result.failed())
        {
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
            break;
        }
    }

    root.deleteRecursively();
    BelvarionServices::setDistributionPlaces ({});
    state.counters[counter] = benchmark::Counter ((double) state.iterations() * (double) bytesPerInstall,
                                                  benchmark::Counter::kIsRate);
}

} // namespace belvarion::bench
