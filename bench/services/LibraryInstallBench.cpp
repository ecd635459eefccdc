// A two-part library pack installed from a local server: download with range-capable answers, SHA-256 of each part,
// archive checks, extraction through temporary files, staging inspection, marker and journalled activation. Reports
// the pack's bytes per second (the "pack_bytes_per_second" counter) over the whole install.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "bench/services/InstallBenchSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace BelvarionServices;
    using belvarion::test::LocalHttpServer;
    using belvarion::bench::noise;
    using belvarion::bench::storedZip;

    // The argument is the size of one file. Two parts of four files make eight, so 1 << 20 gives 8
    // MiB of sample data and 8 << 20 gives 64 MiB.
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
            // The handler holds its own copy of the archive, because the local one ends with this
            // pass and the requests come later.
            server.setHandler (target, [zip] (const LocalHttpServer::Request& r) { return LocalHttpServer::rangedContent (r, zip); });
            // Digest and size are taken from the very bytes the server hands out, so they match
            // the download.
            pack.parts.push_back ({ redirect.url (target), sha256Hex (zip.data(), zip.size()), (juce::int64) zip.size() });
            pack.downloadBytes += (juce::int64) zip.size();
        }

        // The rate counts archive bytes, headers included, not the installed bytes. Each iteration
        // builds a new installer; the pack is captured by reference and outlives the call.
        belvarion::bench::runInstallIterations (state, "belvarion-install-bench", pack.downloadBytes, "pack_bytes_per_second",
                                                [&pack] { return LibraryInstaller (pack, nullptr, nullptr).install(); });
    }
}

// Wall-clock time, since an install also waits for the server and the disk, which processor time
// would leave out.
BENCHMARK (twoPartPackFromLocalServer)->Arg (1 << 20)->Arg (8 << 20)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
