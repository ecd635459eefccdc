// The reader of the instrument's waves in an OS update file: header search, decompression, directory search,
// slot building, zip entries and the search for the file itself.

#include "tests/nord/synth/FirmwareTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include "nord/library/NordPaths.h"
#include "nord/synth/NordFirmwareWaves.h"

#include <gtest/gtest.h>

// Each test file of this executable keeps its helpers in a namespace of its own: the files are compiled together.
namespace belvarion::nord::firmware_wave_tests
{

using namespace belvarion::test::firmware;

// Builds small update files in memory from waves with known names, shifts, slots and samples,
// passes their bytes to the reader and compares what comes back with what went in. The usual path
// is wave specs, memory image, header with compressed stream, then this helper, where a null
// result means the file was refused. Later tests go through files on disk, the folder search and
// the published pointer. Those last two use state outside the test (a folder override, an
// environment variable, the shared slot), so the order of setting, reading and restoring matters
// there.
std::unique_ptr<NordFirmwareWaves> readUpdateBytes (const Bytes& file)
{
    return NordFirmwareWaves::fromUpdateData (file.data(), file.size());
}

TEST (NordFirmwareWaves, ReadsEveryWaveOfARawUpdateInDirectoryOrder)
{
    // The lengths run 64, 80 … 176, so a wave paired with a neighbour's samples fails on its size
    // as well as on its name.
    const auto waves = eightWaves();
    const auto result = readUpdateBytes (buildUpdate (buildImage (waves)));
    ASSERT_NE (result, nullptr);
    ASSERT_EQ (result->waves.size(), waves.size());

    for (size_t i = 0; i < waves.size(); ++i)
    {
        const auto& w = result->waves[i];
        EXPECT_EQ (w.name, juce::String (waves[i].name));
        EXPECT_EQ (w.octaveShift, 0);
        // All 128 slots start at 0: one chunk, shared, with its 12-sample guard copying its start.
        const auto length = (size_t) waves[i].samples.size();
        ASSERT_EQ (w.samples.size(), length + 12);
        for (size_t s = 0; s < length; ++s)
            ASSERT_EQ (w.samples[s], waves[i].samples[s]);
        for (size_t g = 0; g < 12; ++g)
            EXPECT_EQ (w.samples[length + g], waves[i].samples[g]);
        for (const auto& slot : w.pitchSlots)
            EXPECT_EQ (slot.offset, 0u);
    }
}

TEST (NordFirmwareWaves, DirectoryRunNeedsEightRecords)
{
    auto waves = eightWaves();
    EXPECT_NE (readUpdateBytes (buildUpdate (buildImage (waves))), nullptr);
    // Seven well-formed records remain, built just like the eight accepted above, so the run's
    // length is what separates the two results.
    waves.pop_back();
    EXPECT_EQ (readUpdateBytes (buildUpdate (buildImage (waves))), nullptr);
}

TEST (NordFirmwareWaves, RecordsWithBadNamesOrShiftsAreSkippedWhileTheOthersStay)
{
    struct Case { const char* what; std::string name; int16_t shift; bool kept; };
    // The hex escape in the first name ends at the W because W is no hex digit; a letter from A to
    // F there would be read into the escape and change the first byte.
    const Case cases[] = {
        { "non-printable first byte", std::string ("\x01Wave"), 0, false },
        { "shift above 0", "Up", 1, false },
        { "shift below -4", "Down", -5, false },
        { "shift -4", "Low", -4, true },
        { "name of 40 bytes is cut at 32", std::string (40, 'N'), 0, true },
    };

    for (const auto& c : cases)
    {
        auto waves = eightWaves();
        // The changed record sits inside the run. When it is refused seven waves remain and the
        // file is still accepted, so the minimum of eight counts the records of the directory and
        // not the waves kept from it.
        waves[3] = sineWave (c.name, 64, c.shift);
        const auto result = readUpdateBytes (buildUpdate (buildImage (waves)));
        ASSERT_NE (result, nullptr) << c.what;
        EXPECT_EQ (result->waves.size(), c.kept ? 8u : 7u) << c.what;
        if (c.kept)
        {
            // Index 3 is the changed wave only when it was kept; after a refusal W4 moves into its
            // place. The 40-byte name gives min(40, 32) = 32 characters, "Low" gives 3.
            EXPECT_EQ (result->waves[3].name.length(), std::min<int> ((int) c.name.size(), 32)) << c.what;
            EXPECT_EQ (result->waves[3].octaveShift, c.shift) << c.what;
        }
    }
}

TEST (NordFirmwareWaves, SlotLengthLimitAndSharedChunks)
{
    struct Case { uint32_t length; bool accepted; };
    for (const auto c : { Case { 16384, true }, Case { 16385, false } })
    {
        auto waves = eightWaves();
        // 16400 samples hold even the longer case, which ends at 8 + 16385 = 16393. The slot stays
        // inside the data, so the length limit alone decides.
        waves[0].samples.assign (16400, 100);
        waves[0].slots.assign (128, { 0u, 64u });
        waves[0].slots[5] = { 8u, c.length };
        const auto result = readUpdateBytes (buildUpdate (buildImage (waves)));
        ASSERT_NE (result, nullptr);
        // A refused wave drops out and W1 becomes the first, so the name at index 0 tells whether
        // W0 was accepted.
        EXPECT_EQ (result->waves[0].name == "W0", c.accepted) << c.length;
    }

    // Entries 127 … 64 share start 0, entries 63 … 0 share start 100: two chunks, each entry its own length, the
    // second chunk's odd length rounded up to even.
    auto waves = eightWaves();
    auto& w = waves[0];
    w.samples.assign (400, 0);
    // Each sample holds its own index, so a value read back names the place it was copied from.
    for (size_t i = 0; i < w.samples.size(); ++i)
        w.samples[i] = (int16_t) i;
    // Lengths fall from 100 at entry 127 to 37 at entry 64. The chunk has to take the length of
    // its highest entry, or the upper slots would run past its end.
    for (int e = 0; e < 128; ++e)
        w.slots[(size_t) e] = e >= 64 ? std::make_pair (0u, (uint32_t) e - 27u) : std::make_pair (100u, 33u);

    const auto result = readUpdateBytes (buildUpdate (buildImage (waves)));
    ASSERT_NE (result, nullptr);
    const auto& built = result->waves[0];
    const size_t firstChunk = 100;                               // entry 127: length 100
    EXPECT_EQ (built.samples.size(), firstChunk + 12 + 34 + 12); // entry 63: length 33, rounded to 34
    EXPECT_EQ (built.pitchSlots[127].offset, 0u);
    EXPECT_EQ (built.pitchSlots[64].offset, 0u);
    // A shared chunk does not level the lengths: entry 64 keeps 64 - 27 = 37 although its chunk
    // holds 100 samples.
    EXPECT_EQ (built.pitchSlots[64].length, 37);
    EXPECT_EQ (built.pitchSlots[63].offset, (uint32_t) (firstChunk + 12));
    // Rounding up to 34 affects the stored samples only; the slot still reports 33.
    EXPECT_EQ (built.pitchSlots[0].length, 33);
    EXPECT_EQ (built.samples[firstChunk + 12], 100);
}

TEST (NordFirmwareWaves, GuardsOfShortAndEmptyChunksArePaddedWithZeros)
{
    // A chunk of 4 samples at the very end of the data: the guard copies those 4 and pads with zeros instead of
    // reading past the chunk and the image.
    auto waves = eightWaves();
    auto& w = waves[0];
    w.samples = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Even entries take the last four samples (5 to 8), odd ones nothing. Neighbours never share a
    // start, so the two kinds of chunk stay apart.
    for (int e = 0; e < 128; ++e)
        w.slots[(size_t) e] = e % 2 == 0 ? std::make_pair (4u, 4u) : std::make_pair (0u, 0u);

    const auto result = readUpdateBytes (buildUpdate (buildImage (waves)));
    ASSERT_NE (result, nullptr);
    const auto& built = result->waves[0];
    // The offsets below belong to W0; had it been refused, they would be read from W1.
    ASSERT_EQ (built.name, "W0");
    const std::vector<int16_t> expectedChunk = { 5, 6, 7, 8, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0 };
    const std::vector<int16_t> expectedEmpty (12, 0);
    const auto at127 = built.pitchSlots[127].offset;   // entry 127 is odd: an empty chunk
    const auto at126 = built.pitchSlots[126].offset;
    EXPECT_EQ (std::vector<int16_t> (built.samples.begin() + at127, built.samples.begin() + at127 + 12), expectedEmpty);
    EXPECT_EQ (std::vector<int16_t> (built.samples.begin() + at126, built.samples.begin() + at126 + 16), expectedChunk);
}

TEST (NordFirmwareWaves, HeaderAndStreamRejections)
{
    const auto image = buildImage (eightWaves());

    struct Case { const char* what; Bytes file; };
    // With no trailing junk the file ends where the stream ends, so the three bytes cut off belong
    // to the stream.
    auto truncatedStream = buildUpdate (image, 37, 0);
    truncatedStream.resize (truncatedStream.size() - 3);
    // The braces give image size, address and compressed size. A 0 in the first and a -1 in the
    // last keep the real sizes, while a compressed size of 0 is written as it stands.
    const Case cases[] = {
        { "wrong load address", buildUpdate (image, 37, 19, { 0, 0xB0000000u, -1 }) },
        { "stated size one byte larger than the stream gives", buildUpdate (image, 37, 19, { (uint32_t) image.size() + 1, 0xC0000000u, -1 }) },
        { "stated size one byte smaller", buildUpdate (image, 37, 19, { (uint32_t) image.size() - 1, 0xC0000000u, -1 }) },
        { "compressed data runs past the end of the file", buildUpdate (image, 37, 0, { 0, 0xC0000000u, 1 << 20 }) },
        { "stream without its end marker", truncatedStream },
        { "zero compressed size", buildUpdate (image, 37, 19, { 0, 0xC0000000u, 0 }) },
        { "shorter than a header", Bytes (111, 0) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readUpdateBytes (c.file), nullptr) << c.what;
}

TEST (NordFirmwareWaves, ASpoiledHeaderBeforeTheRealOneIsSkipped)
{
    const auto image = buildImage (eightWaves());
    auto file = buildUpdate (image, 0, 0, { 0, 0xC0000000u, 1 << 24 });   // its data runs past the end
    const auto good = buildUpdate (image);
    // The good file brings its own 37 junk bytes, so the search has to go on past the refused
    // header and the stream behind it to reach the second one.
    file.insert (file.end(), good.begin(), good.end());
    const auto result = readUpdateBytes (file);
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->waves.size(), 8u);
}

TEST (NordFirmwareWaves, InflateNeedsTheExactSize)
{
    const auto image = buildImage (eightWaves());
    const auto packed = compress (image);
    // The buffer starts with seven 0xff bytes, so the result equals the image only if old contents
    // are replaced and not appended to.
    std::vector<uint8_t> out (7, 0xff);

    EXPECT_TRUE (NordFirmwareWaves::inflate (packed.data(), packed.size(), out, image.size()));
    EXPECT_EQ (out, image);
    EXPECT_FALSE (NordFirmwareWaves::inflate (packed.data(), packed.size(), out, image.size() + 1));
    EXPECT_FALSE (NordFirmwareWaves::inflate (packed.data(), packed.size(), out, image.size() - 1));
    // One byte short cuts into the marker that ends an LZO1X stream, so this is refused although
    // the expected size is right.
    EXPECT_FALSE (NordFirmwareWaves::inflate (packed.data(), packed.size() - 1, out, image.size()));
}

TEST (NordFirmwareWaves, UpdateFilesRawAndZipped)
{
    const auto folder = belvarion::test::freshFolder ("os-update-files");
    const auto update = buildUpdate (buildImage (eightWaves()));

    const auto raw = folder.getChildFile ("Nord Stage 4 OS v1.bin");
    writeBytes (raw, update);
    const auto fromRaw = NordFirmwareWaves::fromUpdateFile (raw);
    ASSERT_NE (fromRaw, nullptr);
    EXPECT_EQ (fromRaw->sourcePath, raw.getFullPathName());

    // A readme first, the update second: the waves come from the second entry and the path is the zip's own.
    const auto zip = folder.getChildFile ("Nord Stage 4 OS v1.zip");
    const std::string readme = "Read me first.";
    writeZip (zip, { { "readme.txt", Bytes (readme.begin(), readme.end()) }, { "update.bin", update } });
    const auto fromZip = NordFirmwareWaves::fromUpdateFile (zip);
    ASSERT_NE (fromZip, nullptr);
    EXPECT_EQ (fromZip->waves.size(), 8u);
    EXPECT_EQ (fromZip->sourcePath, zip.getFullPathName());

    // A stop request between entries gives up.
    EXPECT_EQ (NordFirmwareWaves::fromUpdateFile (zip, [] { return true; }), nullptr);
    EXPECT_EQ (NordFirmwareWaves::fromUpdateFile (raw, [] { return true; }), nullptr);
    EXPECT_EQ (NordFirmwareWaves::fromUpdateFile (folder.getChildFile ("absent.bin")), nullptr);
}

TEST (NordFirmwareWaves, FindsTheNewestUpdateFileAndSearchesDownloadsOnlyOutsideTests)
{
    const auto nordFolder = belvarion::test::freshFolder ("os-update-search");
    NordPaths::setTestFolderOverride (nordFolder);

    const auto older = nordFolder.getChildFile ("Nord Stage 4 OS v1.zip");
    const auto newer = nordFolder.getChildFile ("Nord Stage 4 OS v2.bin");
    const auto ignored = nordFolder.getChildFile ("Nord Stage 4 OS notes.txt");
    // One letter is no update, so the search is shown to go by name and time without reading the
    // contents.
    for (const auto& f : { older, newer, ignored })
        f.replaceWithText ("x");

    const auto base = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    older.setLastModificationTime (base);
    newer.setLastModificationTime (base + juce::RelativeTime::minutes (5));
    // The text file has the newest time and the same name prefix, so its extension is what keeps
    // it from being chosen.
    ignored.setLastModificationTime (base + juce::RelativeTime::minutes (10));
    EXPECT_EQ (NordPaths::findStage4OsUpdate(), newer);

    // Equal times: the first one listed stays.
    newer.setLastModificationTime (base);
    EXPECT_EQ (NordPaths::findStage4OsUpdate(), older);

    // Downloads: only without the override and without the test data folder.
    const auto downloads = belvarion::test::qaHomeDir().getChildFile ("Downloads").getChildFile ("Nord");
    downloads.createDirectory();
    const auto downloaded = downloads.getChildFile ("Nord Stage 4 OS v3.exe");
    downloaded.replaceWithText ("x");

    older.deleteFile();
    newer.deleteFile();
    EXPECT_EQ (NordPaths::findStage4OsUpdate(), juce::File());

    NordPaths::setTestFolderOverride ({});
    // The variable's value is kept because it must be put back. While it is set, the search leaves
    // Downloads alone even without the override, which the next check shows.
    const auto dataDir = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {});
    EXPECT_EQ (NordPaths::findStage4OsUpdate(), juce::File());
    belvarion::test::setEnv ("BELVARION_QA_DATA_DIR", {});
    const auto found = NordPaths::findStage4OsUpdate();
    // Restored before the result is checked, so a failed expectation cannot leave the changed
    // environment to the tests that follow.
    belvarion::test::setEnv ("BELVARION_QA_DATA_DIR", dataDir);
    EXPECT_EQ (found, downloaded);
    downloaded.deleteFile();
}

TEST (NordFirmwareWaves, PublishedSetsStayAliveAndAnswerTheWaveLookups)
{
    std::vector<WaveSpec> waves;
    // Eight names, the fewest a directory may have; the lookups below find a wave by name, so the
    // order does not matter.
    for (const char* name : { "Bell", "SawBright", "SqrBright", "FullOrganPlus", "Clav1", "AcPiano", "Ice1", "Ice2" })
        waves.push_back (sineWave (name, 128));

    auto first = readUpdateBytes (buildUpdate (buildImage (waves)));
    ASSERT_NE (first, nullptr);
    // Taken before the move, which leaves the unique_ptr empty; from then on this raw pointer is
    // the test's way to the first set.
    const auto* firstRaw = first.get();
    NordFirmwareWaves::publish (std::move (first));
    EXPECT_EQ (NordFirmwareWaves::slot().load(), firstRaw);

    NordSynthParams p;
    struct Case { int bank, category, wave; const char* expected; };
    const Case cases[] = {
        { waveBank, 0, 0, "Bell" },            // Bells/Tines, wavetable 0
        { waveBank, 2, 8, "SawBright" },       // Digital, wavetable 20
        { waveBank, 4, 7, "Clav1" },           // Keys, wavetable 43
        { analogBank, 6, 2, "FullOrganPlus" }, // the Super waves 2 … 4
        { analogBank, 6, 4, "SqrBright" },
        { waveBank, 1, 0, nullptr },           // Flute1 is not in the set
        { analogBank, 6, 1, nullptr },         // the Super square stack has no instrument wave
        { fmHarmonicBank, 0, 0, nullptr },
    };
    // The three fields are overwritten for each case, so one parameter object serves them all.
    for (const auto& c : cases)
    {
        p.oscBank = c.bank;
        p.oscCategory = c.category;
        p.oscWave = c.wave;
        const auto* w = firmwareWaveFor (p);
        if (c.expected == nullptr)
        {
            EXPECT_EQ (w, nullptr) << c.bank << "/" << c.category << "/" << c.wave;
        }
        else
        {
            ASSERT_NE (w, nullptr) << c.expected;
            EXPECT_EQ (w->name, juce::String (c.expected));
        }
    }

    // A later load replaces the pointer; the first set stays readable.
    NordFirmwareWaves::publish (readUpdateBytes (buildUpdate (buildImage (waves))));
    // The first set is still alive, so the second cannot have been given the same address and the
    // inequality proves the replacement.
    EXPECT_NE (NordFirmwareWaves::slot().load(), firstRaw);
    // Reading through the old pointer is valid only as long as publish keeps replaced sets;
    // freeing them would leave readers that loaded it earlier with a dangling pointer.
    EXPECT_EQ (firstRaw->waves[0].name, "Bell");
}

} // namespace belvarion::nord::firmware_wave_tests
