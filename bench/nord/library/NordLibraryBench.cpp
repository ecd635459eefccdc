// The Nord library's speed: indexing a library of 5,000 sound files (the first scan after start-up) and a name
// lookup in it, and writing a backup (bytes per second through the writer, copied entries and plain files).

#include "nord/library/NordBackupWriter.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordSoundNames.h"
#include "tests/support/NordFiles.h"

#include <benchmark/benchmark.h>

namespace
{
    using belvarion::test::nordfiles::Bytes;

    // Measures the resolver and the backup writer against real files kept in named folders under
    // the system's temporary directory. Both resolver benchmarks scan the same synthetic library,
    // which is written on first use and found again by later runs. The backup benchmark writes its
    // source files anew, then has the writer produce one target over and over. File preparation
    // happens before the timed loops.
    juce::File benchFolder (const char* name)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-nord-library-bench").getChildFile (name);
        f.createDirectory();
        return f;
    }

    // Builds a header with no sound data behind it, which keeps 5,000 files small. The hash is
    // patched in at byte 24, little-endian, after the header has been laid out.
    Bytes benchHeader (const char* tag, uint16_t low, uint16_t high, uint32_t hash)
    {
        belvarion::test::nordfiles::CbinSpec spec;
        spec.tag = tag;
        spec.bank = low;
        spec.index = high;
        auto b = belvarion::test::nordfiles::cbinHeader (spec);
        belvarion::test::nordfiles::putLe32 (b, 24, hash);
        return b;
    }

    /** 5,000 loose files in 50 folders: pianos and samples with editions, versions and number prefixes. */
    juce::File syntheticLibrary()
    {
        const auto root = benchFolder ("library-5000");

        // Only the folders are counted, so after a change to the names or headers written below,
        // the old folder must be deleted for the change to show.
        if (root.findChildFiles (juce::File::findDirectories, false, "*").size() == 50)
            return root;

        for (int folder = 0; folder < 50; ++folder)
        {
            const auto dir = root.getChildFile ("Pack " + juce::String (folder));
            dir.createDirectory();

            for (int i = 0; i < 100; ++i)
            {
                const int n = folder * 100 + i;
                const bool piano = n % 3 == 0;
                // For n = 5 the name is "05__Sound 5 Lrg v5.3.nsmp4"; for n = 6 it is "06__Sound
                // 6_XL_6.0.npno".
                const auto name = juce::String (n % 97).paddedLeft ('0', 2) + "__Sound " + juce::String (n)
                                  + (n % 2 == 0 ? "_XL_6.0" : " Lrg v5.3") + (piano ? ".npno" : ".nsmp4");
                // The hash product wraps at 32 bits, but the multiplier is odd, so different n
                // still give different hashes.
                const auto bytes = benchHeader (piano ? "npno" : "nsmp", (uint16_t) (n % 6), (uint16_t) (n % 50), 0x9E3779B9u * (uint32_t) (n + 1));
                dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
            }
        }

        return root;
    }

    void indexFiveThousandFiles (benchmark::State& state)
    {
        const auto root = syntheticLibrary();

        for (auto _ : state)
        {
            // A new resolver in each pass makes the scan start from an empty index; building and
            // destroying it is timed as well.
            belvarion::nord::NordLibraryResolver resolver;
            resolver.scanDirectory (root, 3);
            benchmark::DoNotOptimize (resolver.locationCount());
        }

        state.SetItemsProcessed (state.iterations() * 5000);
    }

    void lookUpByNameAmongFiveThousand (benchmark::State& state)
    {
        belvarion::nord::NordLibraryResolver resolver;
        resolver.scanDirectory (syntheticLibrary(), 3);
        const auto hash = belvarion::nord::nordSoundNameHash ("Sound 4242 Lrg");
        uint32_t salt = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (resolver.resolveSampleByHash (hash, 0));
            // The salt flips the lowest hash bit on alternate passes, so the piano lookup never
            // gets the same hash twice in a row. The reported time covers both lookups.
            benchmark::DoNotOptimize (resolver.resolvePianoByHash (hash ^ (++salt & 1), 2));
        }
    }

    void writeBackup (benchmark::State& state)
    {
        const auto folder = benchFolder ("backup-write");
        const Bytes sample ((size_t) 8 * 1024 * 1024, 0x5a);
        belvarion::nord::NordBackupWriter writer;

        for (int i = 0; i < 6; ++i)
        {
            const auto file = folder.getChildFile ("Sample " + juce::String (i) + ".nsmp4");
            file.replaceWithData (sample.data(), sample.size());
            belvarion::nord::NordBackupWriter::Item item;
            item.path = "Samp Lib/User/" + file.getFileName();
            // These items name a file on disk for the writer to read, while the 64 programs below
            // carry their 4096 zeroed bytes in memory.
            item.file = file;
            writer.items.push_back (item);
        }

        for (int i = 0; i < 64; ++i)
        {
            belvarion::nord::NordBackupWriter::Item item;
            item.path = "Program/Bank A/Program " + juce::String (i) + ".ns4p";
            item.data.setSize (4096, true);
            writer.items.push_back (item);
        }

        const auto target = folder.getChildFile ("Backup.ns4b");
        juce::String error;

        for (auto _ : state)
            if (! writer.writeTo (target, {}, error))
                state.SkipWithError (error.toRawUTF8());

        // Counts the payload, not the size of the finished backup: 6 x 8 MiB + 64 x 4 KiB =
        // 50,593,792 bytes a write.
        state.SetBytesProcessed (state.iterations() * (int64_t) (6 * sample.size() + 64 * 4096));
    }
}

BENCHMARK (indexFiveThousandFiles)->Unit (benchmark::kMillisecond);
BENCHMARK (lookUpByNameAmongFiveThousand);
BENCHMARK (writeBackup)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
