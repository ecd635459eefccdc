// A two-part library pack installed from a local server: download with range-capable answers, SHA-256 of each part,
// archive checks, extraction through temporary files, staging inspection, marker and journalled activation. Reports
// the pack's bytes per second (the "pack_bytes_per_second" counter) over the whole install.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace BelvarionServices;
    using belvarion::test::LocalHttpServer;

    /** A ZIP of stored files (sample data hardly compresses; stored entries keep the archive as large as it). */
    std::string storedZip (const std::vector<std::pair<std::string, std::string>>& files)
    {
        juce::MemoryOutputStream out;
        juce::ZipFile::Builder builder;

        for (auto& [name, data] : files)
            builder.addEntry (new juce::MemoryInputStream (data.data(), data.size(), true), 0, name, juce::Time());

        builder.writeToStream (out, nullptr);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    std::string noise (size_t bytes, juce::int64 seed)
    {
        juce::Random random (seed);
        std::string data (bytes, '\0');

        for (auto& c : data)
            c = (char) random.nextInt (256);

        return data;
    }

    void twoPartPackFromLocalServer (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto fileBytes = (size_t) state.range (0);

        LocalHttpServer server;
        server.start();
        belvarion::test::DistributionRedirect redirect (server);

        LibraryPack pack;
        pack.id = "bench-pack";
        pack.name = "Bench";
        pack.installFolder = "bench-pack";
        pack.version = 1;

        for (int part = 0; part < 2; ++part)
        {
            std::vector<std::pair<std::string, std::string>> files;

            for (int f = 0; f < 4; ++f)
            {
                files.push_back ({ "Sons/p" + std::to_string (part) + "-" + std::to_string (f) + ".wav",
                                   noise (fileBytes, part * 10 + f) });
                pack.installedBytes += (juce::int64) fileBytes;
            }

            const auto zip = storedZip (files);
            const auto target = "/api/v1/library/files/bench-" + std::to_string (part + 1) + ".zip";
            server.setHandler (target, [zip] (const LocalHttpServer::Request& r) { return LocalHttpServer::rangedContent (r, zip); });
            pack.parts.push_back ({ redirect.url (target), sha256Hex (zip.data(), zip.size()), (juce::int64) zip.size() });
            pack.downloadBytes += (juce::int64) zip.size();
        }

        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("belvarion-install-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        for (auto _ : state)
        {
            state.PauseTiming();
            root.deleteRecursively();
            root.createDirectory();
            DistributionPlaces places;
            places.managedDataFolder = [root] { return root; };
            setDistributionPlaces (places);
            state.ResumeTiming();

            LibraryInstaller installer (pack, nullptr, nullptr);
            const auto result = installer.install();

            if (result.failed())
            {
                state.SkipWithError (result.getErrorMessage().toRawUTF8());
                break;
            }
        }

        root.deleteRecursively();
        setDistributionPlaces ({});
        state.counters["pack_bytes_per_second"] = benchmark::Counter ((double) state.iterations() * (double) pack.downloadBytes,
                                                                      benchmark::Counter::kIsRate);
    }
}

BENCHMARK (twoPartPackFromLocalServer)->Arg (1 << 20)->Arg (8 << 20)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
