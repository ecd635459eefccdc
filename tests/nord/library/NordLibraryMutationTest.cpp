// The Nord library's readers fed damaged copies of good bundles, descriptions and backups: none may crash, hang,
// exhaust memory or hand on impossible facts; the checks are those of the fuzz entry points.

#include "nord/library/NordBackupWriter.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/fuzz/NordLibraryFuzzTargets.h"
#include "tests/support/Mutation.h"

#include <cstdlib>

using namespace belvarion::test;
using namespace belvarion::test::nordlib;

namespace
{
    using LibraryTarget = std::function<juce::String (const uint8_t*, size_t)>;

    /** With BELVARION_NORD_FUZZ_SEEDS set to a folder, the fixtures are also written there as the libFuzzer corpus. */
    void keepLibrarySeed (const char* reader, const char* name, const Bytes& bytes)
    {
        // An unset variable gives a null pointer, so an ordinary run writes nothing. Each reader
        // gets a subfolder of its own, for example bundle_scan.
        if (const char* folder = std::getenv ("BELVARION_NORD_FUZZ_SEEDS"))
        {
            const auto dir = juce::File (juce::String::fromUTF8 (folder)).getChildFile (reader);
            dir.createDirectory();
            dir.getChildFile (juce::File::createLegalFileName (name)).replaceWithData (bytes.data(), bytes.size());
        }
    }

    // A target answers with an empty string when its checks hold and with the problem otherwise.
    // Each fixture is replayed unchanged, then as the given number of damaged copies. A failed
    // ASSERT returns from this helper, so the first problem also ends the run for the fixtures
    // after it.
    void replayAndMutateLibrary (const char* reader, const LibraryTarget& target,
                                 const std::vector<std::pair<const char*, Bytes>>& fixtures, juce::int64 seed, int inputs)
    {
        for (const auto& [name, bytes] : fixtures)
        {
            SCOPED_TRACE (name);
            keepLibrarySeed (reader, name, bytes);
            // The undamaged bytes must pass first; otherwise a problem reported for a damaged copy
            // would say nothing about the damage.
            ASSERT_EQ (target (bytes.data(), bytes.size()), juce::String()) << "the fixture itself";

            const juce::MemoryBlock original (bytes.data(), bytes.size());
            // Each fixture has its own Mutator and the next seed: the bundle scans use 35001 for
            // the stored bundle and 35002 for the deflated one.
            Mutator mutator (seed++);

            for (int i = 0; i < inputs; ++i)
            {
                juce::String kind;
                // Damage is applied to the original each time, not piled onto the previous copy;
                // kind goes into the failure message.
                const auto damaged = mutator.next (original, kind);
                const auto problem = target (static_cast<const uint8_t*> (damaged.getData()), damaged.getSize());
                ASSERT_EQ (problem, juce::String()) << "input " << i << ": " << kind;
            }
        }
    }

    // Mixes the accepted spellings on purpose: name and path attributes, hexadecimal and plain
    // numbers, a dependency given as a hash and one as a file name, and a file nested in a group.
    const std::string fixtureMeta = "<?xml version=\"1.0\"?>\n<backup file_version=\"2\" product_id=\"46\">"
                                    "<file name=\"Piano/Grand/Soft Grand.npno\" crc=\"0x1F\" depCnt=\"2\" dep0=\"0x10\" dep1=\"Bells.nsmp\"/>"
                                    "<group><file path=\"Samp Lib/01__Pad.nsmp\" hash=\"77\"/></group></backup>";

    Bytes fixtureBundle (int level)
    {
        juce::ZipFile::Builder builder;
        // The np6p entry carries an nsmp header, so the extension and the content disagree even
        // before any damage.
        const std::vector<std::pair<std::string, Bytes>> entries {
            { "Piano/Grand/Soft Grand.npno", headerOnly ("npno", 1, 2, 0xAABBCCDDu) },
            { "Samp Lib/01__Pad.nsmp", headerOnly ("nsmp", 3, 4, 0x11223344u, 0) },
            { "Program/Bank B/Song.ns4p", headerOnly ("ns4p", 1, 5, 9) },
            { "Other/x.np6p", headerOnly ("nsmp", 1, 1, 5) },
            { "meta.xml", textBytes (fixtureMeta) } };

        // The builder owns the streams and reads them in writeToStream. The fixed time (months
        // count from zero, so 3 March) keeps the clock out of the fixture's bytes.
        for (const auto& e : entries)
            builder.addEntry (new juce::MemoryInputStream (e.second.data(), e.second.size(), true), level, e.first, juce::Time (2024, 2, 3, 4, 5));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        const auto* p = static_cast<const uint8_t*> (out.getData());
        return Bytes (p, p + out.getDataSize());
    }

    // Goes through the real writer and a file on disk. Each item's content is just its own path,
    // so meta.xml holds the eight characters of its name and no XML.
    Bytes writtenBackup()
    {
        belvarion::nord::NordBackupWriter writer;

        for (const auto* path : { "Program/Bank A/Um.ns4p", "Piano/Grand/Dois.npno", "meta.xml" })
        {
            belvarion::nord::NordBackupWriter::Item item;
            item.path = juce::String::fromUTF8 (path);
            item.data.append (path, std::strlen (path));
            writer.items.push_back (item);
        }

        const auto target = freshFolder ("mutation-backup").getChildFile ("Backup.ns4b");
        juce::String error;
        writer.writeTo (target, {}, error);
        juce::MemoryBlock b;
        target.loadFileAsData (b);
        const auto* p = static_cast<const uint8_t*> (b.getData());
        return Bytes (p, p + b.getSize());
    }
}

TEST (NordLibraryMutation, BundleScans)
{
    replayAndMutateLibrary ("bundle_scan", nordfuzz::bundleScan,
                            { { "stored bundle", fixtureBundle (0) }, { "deflated bundle", fixtureBundle (9) } }, 35001, mutationInputs (400));
}

TEST (NordLibraryMutation, BundleDescriptions)
{
    replayAndMutateLibrary ("bundle_meta", nordfuzz::bundleMeta, { { "backup description", textBytes (fixtureMeta) } }, 35101,
                            mutationInputs (1000));
}

TEST (NordLibraryMutation, ZipDirectories)
{
    // Two ZIP producers are used, so the directory reader meets the layout of NordBackupWriter as
    // well as that of JUCE's builder.
    replayAndMutateLibrary ("zip_directory", nordfuzz::zipDirectory,
                            { { "written backup", writtenBackup() }, { "framework bundle", fixtureBundle (9) } }, 35201,
                            mutationInputs (1000));
}
