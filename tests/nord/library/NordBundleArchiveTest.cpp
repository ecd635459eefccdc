// Nord bundles: which entries are listed with which header facts, the description, the summary cache, archives
// in memory, extraction and the size bounds of what is read whole.

#include "nord/library/NordBundleArchive.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordBundleArchive;
using belvarion::nord::NordFormatKind;

namespace
{
    // The order of this list matters, because tests compare the listing by position and take
    // entries[0] to be the 48-byte piano header. Of the eleven members five are listed; the zip,
    // the __MACOSX copy, the folder, the text file and the unrecognised program are left out, and
    // meta.xml is read as the description instead.
    std::vector<std::pair<std::string, Bytes>> mixedBundle()
    {
        // Sixty bytes is more than a 48-byte header, so being too short cannot be the reason this
        // entry is left out.
        Bytes unknownProgram (60, 0x41);
        return { { "Piano/Grand/07__Soft Grand.npno", headerOnly ("npno", 2, 9, 0xCAFE0001u) },
                 { "Samp Lib/Bells.nsmp", headerOnly ("nsmp", 3, 5, 0xCAFE0002u, 0) },
                 { "Program/Bank A/Song.ns4p", headerOnly ("ns4p", 4, 17, 0xCAFE0003u) },
                 { "Inner.zip", textBytes ("zip inside") },
                 { "Nested.ns4pb", textBytes ("nested") },
                 { "__MACOSX/Piano/._Grand.npno", headerOnly ("npno", 0, 0, 1) },
                 { "Folder/", {} },
                 { "Docs/readme.txt", textBytes ("hello") },
                 { "Other/known.np6p", headerOnly ("npno", 1, 1, 0xCAFE0004u) },
                 { "Other/unknown.np6p", unknownProgram },
                 { "Deep/meta.xml", textBytes ("<backup product_id=\"46\"><file name=\"Bells.nsmp\" hash=\"0x1F\"/></backup>") } };
    }
}

TEST (NordBundleArchive, EntriesKindsAndHeaderFacts)
{
    const auto file = writeZip (freshFolder ("bundles").getChildFile ("Mixed Pack.ns4pbundle"), mixedBundle());
    NordBundleArchive archive;
    juce::String error;
    ASSERT_TRUE (archive.openFromFile (file, &error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (archive.displayName, "Mixed Pack");

    struct Expected { const char* path; const char* name; NordFormatKind kind; uint32_t hash; uint16_t version; int low, high; };
    // The kind follows the header where there is one: known.np6p carries an npno header and is
    // listed as a piano file. Song.ns4p has 0xCAFE0003 in its header but reports hash 0, since its
    // kind takes no identity from there. Nested.ns4pb holds six bytes of text and so no header,
    // which gives -1 for both location values.
    const Expected expected[] = {
        { "Piano/Grand/07__Soft Grand.npno", "07__Soft Grand", NordFormatKind::PianoFile, 0xCAFE0001u, 0, 2, 9 },
        { "Samp Lib/Bells.nsmp", "Bells", NordFormatKind::SampleV2, 0xCAFE0002u, 305, 3, 5 },
        { "Program/Bank A/Song.ns4p", "Song", NordFormatKind::Stage4Program, 0, 0, 4, 17 },
        { "Nested.ns4pb", "Nested", NordFormatKind::Bundle, 0, 0, -1, -1 },
        { "Other/known.np6p", "known", NordFormatKind::PianoFile, 0xCAFE0004u, 0, 1, 1 } };

    // This has to stop the test on a mismatch, because the loop below indexes `expected` by the
    // position in `entries` and a longer listing would read past the array.
    ASSERT_EQ (archive.entries.size(), std::size (expected));

    for (size_t i = 0; i < archive.entries.size(); ++i)
    {
        const auto& e = archive.entries[i];
        const auto& x = expected[i];
        SCOPED_TRACE (x.path);
        EXPECT_EQ (e.path, x.path);
        EXPECT_EQ (e.name, x.name);
        EXPECT_EQ (e.kind, x.kind);
        EXPECT_EQ (e.hash, x.hash);
        EXPECT_EQ (e.versionCode, x.version);
        EXPECT_EQ (e.headerLow, x.low);
        EXPECT_EQ (e.headerHigh, x.high);
    }

    EXPECT_EQ (archive.entries[0].size, 48);
    EXPECT_TRUE (archive.meta.valid);
    ASSERT_EQ (archive.meta.entries.size(), 1u);
    // The description's own hash attribute, 0x1F = 31, is kept as written and does not have to
    // agree with the 0xCAFE0002 in the sample's header.
    EXPECT_EQ (archive.meta.entries[0].hash, 31u);
    EXPECT_EQ (archive.getSampleEntries().size(), 1u);
    // Two, because known.np6p counts as a piano by its header despite its extension.
    EXPECT_EQ (archive.getEntriesByKind (NordFormatKind::PianoFile).size(), 2u);

    juce::MemoryBlock bytes;
    // Lookup by path ignores case and takes a backslash for a slash, so this finds "Samp
    // Lib/Bells.nsmp".
    ASSERT_TRUE (archive.extractEntryByPath ("samp lib\\BELLS.NSMP", bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock (headerOnly ("nsmp", 3, 5, 0xCAFE0002u, 0).data(), 48));
    EXPECT_FALSE (archive.extractEntryByPath ("Samp Lib/Missing.nsmp", bytes));
    // An index past the end or below zero is answered with false rather than read.
    EXPECT_FALSE (archive.extractEntryBytes (999, bytes));
    EXPECT_FALSE (archive.extractEntryBytes (-1, bytes));
}

TEST (NordBundleArchive, OpenFailuresAndAMetaOnlyArchive)
{
    const auto folder = freshFolder ("bundle-failures");
    NordBundleArchive archive;
    juce::String error;

    EXPECT_FALSE (archive.openFromFile (folder.getChildFile ("missing.ns4b"), &error));
    EXPECT_EQ (error, "Bundle file does not exist: " + folder.getChildFile ("missing.ns4b").getFullPathName());

    const auto notZip = writeFileBytes (folder.getChildFile ("text.ns4b"), textBytes ("not a zip at all"));
    EXPECT_FALSE (archive.openFromFile (notZip, &error));
    EXPECT_EQ (error, "Invalid or empty .ns4b PKZIP archive: " + notZip.getFullPathName());

    // Cleared so that the message left by the previous failure cannot hide what the next call
    // does: a sound zip with nothing to list fails without writing a message.
    error.clear();
    const auto nothing = writeZip (folder.getChildFile ("nothing.ns4b"), { { "readme.txt", textBytes ("x") } });
    EXPECT_FALSE (archive.openFromFile (nothing, &error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FALSE (archive.isOpen);

    const auto metaOnly = writeZip (folder.getChildFile ("meta.ns4b"), { { "meta.xml", textBytes ("<bundle/>") } });
    // A description alone is enough to open an archive, even with no listed entries, so callers
    // must not take entries[0] for granted after a successful open.
    EXPECT_TRUE (archive.openFromFile (metaOnly));
    EXPECT_TRUE (archive.entries.empty());

    EXPECT_FALSE (archive.openFromMemory (nullptr, 10, {}, &error));
    EXPECT_EQ (error, "Empty bundle memory buffer");
    // Three bytes that start like a zip signature are still too few, and get the same message as a
    // null pointer. The 16 bytes of plain text below pass that length check and fail on their
    // content.
    EXPECT_FALSE (archive.openFromMemory ("PK\3", 3, {}, &error));
    EXPECT_EQ (error, "Empty bundle memory buffer");
    EXPECT_FALSE (archive.openFromMemory ("plain words here", 16, {}, &error));
    EXPECT_EQ (error, "Invalid PKZIP archive in memory");
}

TEST (NordBundleArchive, InMemoryArchivesExtractWithoutAFile)
{
    // Declared before the archive, the buffer outlives it, so the extraction below holds whether
    // or not the archive keeps its own copy.
    const auto zip = nordfiles::zipOf (mixedBundle());
    NordBundleArchive archive;
    ASSERT_TRUE (archive.openFromMemory (zip.data(), zip.size(), {}));
    // An empty name argument gives the fallback name "Bundle", and no source file is recorded.
    EXPECT_EQ (archive.displayName, "Bundle");
    EXPECT_EQ (archive.sourceFile, juce::File());

    juce::MemoryBlock bytes;
    // Extraction takes the entry's zipIndex, not its place in `entries`; the two need not agree
    // once unlisted members are skipped.
    ASSERT_TRUE (archive.extractEntryBytes (archive.entries[0].zipIndex, bytes));
    EXPECT_EQ (bytes.getSize(), 48u);
}

TEST (NordBundleArchive, SummaryCacheByPathSizeAndTimeHoldsAtMost32)
{
    const auto folder = freshFolder ("bundle-cache");
    const auto file = writeZip (folder.getChildFile ("Cached.ns4b"), mixedBundle());

    const auto first = NordBundleArchive::getCachedSummary (file);
    ASSERT_NE (first, nullptr);
    // Equal pointers show that the second call returned the cached object and did not parse the
    // file again.
    EXPECT_EQ (NordBundleArchive::getCachedSummary (file), first);

    // Path, size and content stay the same, so only the time can cause the miss. Ten seconds is
    // well beyond the resolution of coarse file system timestamps.
    file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (10));
    const auto touched = NordBundleArchive::getCachedSummary (file);
    ASSERT_NE (touched, nullptr);
    // `first` is still held here, so the new summary cannot reuse its address and the comparison
    // is sound.
    EXPECT_NE (touched, first);
    EXPECT_EQ (touched->entries.size(), first->entries.size());

    bool sawClearing = false;

    // Other tests in the process may already have filled part of the cache. From s entries, 32 - s
    // new files fill it and the next one clears it, which takes at most 33 rounds, so 40 reach the
    // clearing from any start.
    for (int i = 0; i < 40; ++i)
    {
        const auto before = NordBundleArchive::summaryCacheSize();
        const auto other = writeZip (folder.getChildFile ("b" + juce::String (i) + ".ns4b"), { { "p.npno", headerOnly ("npno", 0, 0, 1) } });
        ASSERT_NE (NordBundleArchive::getCachedSummary (other), nullptr);
        const auto after = NordBundleArchive::summaryCacheSize();
        EXPECT_LE (after, 32u);

        if (before == 32)
        {
            // A full cache is emptied as a whole, not trimmed by one entry, so only the summary
            // just added remains.
            EXPECT_EQ (after, 1u);
            sawClearing = true;
        }
    }

    EXPECT_TRUE (sawClearing);
    EXPECT_EQ (first->entries.size(), 5u);   // a held summary stays whole after clearing
}

TEST (NordBundleArchive, OversizeDescriptionsAndEntriesAreNeverReadWhole)
{
    const auto folder = freshFolder ("bundle-bounds");
    // The filler sits inside an XML comment, so the text is well formed and would give a valid
    // description if it were read. Its wrapper takes it past maxTextBytes, which leaves size as
    // the only reason for rejection.
    std::string big = "<backup product_id=\"46\"><!--";
    big.append ((size_t) belvarion::nord::NordBundleMeta::maxTextBytes, 'x');
    big += "--></backup>";
    const auto file = writeZip (folder.getChildFile ("Big.ns4b"), { { "meta.xml", textBytes (big) }, { "p.npno", headerOnly ("npno", 0, 0, 7) } });

    NordBundleArchive archive;
    ASSERT_TRUE (archive.openFromFile (file));
    // An oversize description does not fail the open; the archive just has no valid meta and still
    // lists its piano.
    EXPECT_FALSE (archive.meta.valid);
    EXPECT_EQ (archive.entries.size(), 1u);

    // An entry whose directory record claims more than any Nord file is refused before it is inflated.
    auto zip = nordfiles::zipOf ({ { "p.npno", headerOnly ("npno", 0, 0, 7) } });

    // Finds the central directory record by its signature PK\1\2 and overwrites the uncompressed
    // size, which the ZIP format keeps at offset 24. The value is the largest a signed 32-bit
    // integer holds, so it stays positive however it is read.
    for (size_t at = 0; at + 4 <= zip.size(); ++at)
        if (zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 1 && zip[at + 3] == 2)
            nordfiles::putLe32 (zip, at + 24, 0x7fffffffu);

    // Opening still succeeds, because the claimed size is judged at extraction, which must fail
    // and leave the output block empty.
    ASSERT_TRUE (archive.openFromMemory (zip.data(), zip.size(), "Claims.ns4b"));
    juce::MemoryBlock bytes;
    EXPECT_FALSE (archive.extractEntryBytes (archive.entries[0].zipIndex, bytes));
    EXPECT_TRUE (bytes.isEmpty());
}
