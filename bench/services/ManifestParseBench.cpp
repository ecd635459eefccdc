// Reading a manifest at its 2 MiB limit: digest check, strict JSON and every pack's rules, as the start-up check
// thread and the library page do on each refresh.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/RemoteManifest.h"

#include <benchmark/benchmark.h>

namespace
{
    // Each pack has its own id, and its 20 parts of 1000 bytes add up to the 20000 it declares. A
    // change to either number must keep the two in step.
    juce::String bigManifest()
    {
        const juce::String base (BelvarionServices::defaultDistributionBaseUrl);
        // 64 hexadecimal digits, the length of a SHA-256 digest in text.
        const auto digest = juce::String::repeatedString ("5e", 32);
        juce::String libraries;

        // Packs of 20 parts each until the text nears the limit.
        for (int p = 0; libraries.length() < BelvarionServices::manifestByteLimit - 40000; ++p)
        {
            const auto id = "pack-" + juce::String (p);
            juce::String parts;

            for (int k = 0; k < 20; ++k)
                parts << (k > 0 ? "," : "") << "{\"download_url\":\"" << base << "/api/v1/library/files/" << id << "-"
                      << k << ".zip\",\"sha256\":\"" << digest << "\",\"download_bytes\":1000}";

            libraries << (p > 0 ? ",\n" : "") << "{\"id\":\"" << id << "\",\"name\":\"Biblioteca " << p
                      << "\",\"description\":\"Pianos, cordas e pads para o culto\",\"version_name\":\"1.0\","
                      << "\"install_folder\":\"" << id << "\",\"version\":3,\"download_bytes\":20000,"
                      << "\"installed_bytes\":50000,\"included\":true,\"featured\":false,\"parts\":[" << parts << "]}";
        }

        return "{\"schema_version\":1,\"latest_version_code\":10700,\"minimum_version_code\":5,"
               "\"latest_version_name\":\"1.7.0\",\"update_message\":\"\",\"play_store_url\":\""
               + juce::String (BelvarionServices::builtInStorePageLink) + "\",\"package_id\":\""
               + BelvarionServices::applicationPackageIdentifier + "\",\"libraries\":[" + libraries + "]}";
    }

    void manifestParse2MiB (benchmark::State& state)
    {
        const auto text = bigManifest();
        // Computed once, outside the timing, from the same text, so that the digest check inside
        // the parse passes and the work goes on to the JSON and the packs.
        const auto digest = BelvarionServices::sha256HexOfUtf8 (text);
        size_t packs = 0;

        for (auto _ : state)
        {
            juce::String error;
            const auto manifest = BelvarionServices::parseManifest (text, error, digest);

            if (! manifest.ok)
                state.SkipWithError (error.toRawUTF8());

            // The manifest ends with its iteration, so the count is kept for the counter below.
            packs = manifest.packs.size();
            benchmark::DoNotOptimize (manifest);
        }

        state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
        state.counters["packs"] = (double) packs;
        // Gives the throughput in UTF-8 bytes, the form the byte limit applies to, not in
        // characters.
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
}

BENCHMARK (manifestParse2MiB)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
