// A four-part timbre installed from a local server: each part downloaded with range-capable answers and checked
// against its SHA-256, the parts assembled into one archive, the whole archive checked, extracted flat into the
// staging folder and committed into the shared folder through the journal, with its receipt. Reports the archive's
// bytes per second (the "timbre_bytes_per_second" counter) over the whole install.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/TimbreInstaller.h"
#include "bench/services/InstallBenchSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace BelvarionTimbreCatalog;
    using belvarion::test::LocalHttpServer;

    void fourPartTimbreFromLocalServer (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto fileBytes = (size_t) state.range (0);
        constexpr int partCount = 4;

        LocalHttpServer server;
        server.start();
        belvarion::test::DistributionRedirect redirect (server);

        std::vector<std::pair<std::string, std::string>> files;

        for (int f = 0; f < 6; ++f)
            files.push_back ({ "Coro/Coro Bench " + std::to_string (f) + ".wav", belvarion::bench::noise (fileBytes, f + 1) });

        const auto archive = belvarion::bench::storedZip (files);

        Instrument instrument;
        instrument.id = "coro-bench";
        instrument.name = "Coro Bench";
        instrument.sha256 = BelvarionServices::sha256Hex (archive.data(), archive.size());
        instrument.download_bytes = (juce::int64) archive.size();
        instrument.installed_bytes = (juce::int64) (fileBytes * files.size());
        instrument.file_count = (int) files.size();
        instrument.ready = true;

        for (int i = 0; i < partCount; ++i)
        {
            const auto from = archive.size() * (size_t) i / partCount, to = archive.size() * (size_t) (i + 1) / partCount;
            const auto piece = archive.substr (from, to - from);
            const auto target = "/app/android/vedizur/coro-bench.zip.part0" + std::to_string (i + 1);
            server.setHandler (target, [piece] (const LocalHttpServer::Request& r) { return LocalHttpServer::rangedContent (r, piece); });
            instrument.parts.push_back ({ redirect.url (target), BelvarionServices::sha256Hex (piece.data(), piece.size()),
                                          (juce::int64) piece.size() });
        }

        belvarion::bench::runInstallIterations (state, "belvarion-timbre-bench", instrument.download_bytes,
                                                "timbre_bytes_per_second",
                                                [&instrument] { return Installer (instrument, nullptr, nullptr).install(); });
    }
}

BENCHMARK (fourPartTimbreFromLocalServer)->Arg (1 << 20)->Arg (8 << 20)->Unit (benchmark::kMillisecond)->UseRealTime();
