// The resolver: what it files under which keys, lookups by hash, catalogue name, bank and sample id, shown names
// and lists, the shared banks, and lookups while another thread indexes.

#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordSoundNames.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordFormatKind;
using belvarion::nord::NordLibraryResolver;
using belvarion::nord::NordSoundCatalog;
using belvarion::nord::nordSoundNameHash;

namespace
{
    // These hashes repeat the ones in the text of syntheticCatalog; change both together.
    constexpr uint32_t catalogSoftGrand = 0x10000001u;
    constexpr uint32_t catalogMissingGrand = 0x20000002u;
    constexpr uint32_t catalogBells = 0x30000003u;

    /** A small synthetic catalogue: one piano family that is on hand, one that is not, one sample family. */
    std::shared_ptr<const NordSoundCatalog> syntheticCatalog()
    {
        // Seven lines give three rows. The comment, the line without a hash, the zero hash and the
        // second row for 0x20000002 are dropped. The rows are out of order and one uses a space
        // instead of a tab, so sorting and both separators are exercised.
        return std::make_shared<const NordSoundCatalog> (NordSoundCatalog::fromText (
            "# test rows\n0x30000003\tglass bells\n0x10000001\tsoft grand\n0x20000002 bright grand\n0x20000002\tignored twice\n"
            "bad line\n0\tzero hash\n"));
    }

    juce::File looseFile (const juce::File& folder, const char* name, const Bytes& bytes)
    {
        return writeFileBytes (folder.getChildFile (name), bytes);
    }
}

TEST (NordSoundCatalogTable, RowsSortedDistinctAndFoundByHash)
{
    const auto catalog = syntheticCatalog();
    ASSERT_EQ (catalog->rows().size(), 3u);
    EXPECT_EQ (catalog->rows()[0].hash, catalogSoftGrand);
    ASSERT_NE (catalog->find (catalogMissingGrand), nullptr);
    // Of two rows with the same hash, the first one stays.
    EXPECT_EQ (catalog->find (catalogMissingGrand)->name, "bright grand");
    // One above an existing hash: find needs an exact match and does not return a neighbour.
    EXPECT_EQ (catalog->find (0x10000002u), nullptr);
    // Zero stands for "no hash" in the lookups below, so it must not find a row.
    EXPECT_EQ (catalog->find (0), nullptr);

    // The application's own table reads, and every row is a family key.
    const auto builtIn = NordSoundCatalog::builtIn();
    ASSERT_FALSE (builtIn->rows().empty());

    for (size_t i = 0; i < builtIn->rows().size(); ++i)
    {
        const auto name = juce::String::fromUTF8 (builtIn->rows()[i].name.c_str());
        // Normalizing a row's name must leave it unchanged, which means the table already stores
        // names in the form of a family key.
        EXPECT_EQ (belvarion::nord::normalizeNordFamilyKey (name), name);

        if (i > 0)
        {
            // Strictly less proves two things at once: the rows are sorted and no hash occurs
            // twice.
            EXPECT_LT (builtIn->rows()[i - 1].hash, builtIn->rows()[i].hash);
        }
    }
}

TEST (NordResolverIndex, LooseFilesAreFiledOnceUnderStemsHeadersAndFamilies)
{
    const auto folder = freshFolder ("resolver-loose");
    NordLibraryResolver resolver (syntheticCatalog());

    const auto abcd = looseFile (folder, "abcd.npno", headerOnly ("npno", 0, 0, 0xAB000001u));
    resolver.indexSingleFile (abcd);
    // Indexing an unchanged file again adds no location.
    resolver.indexSingleFile (abcd);
    EXPECT_EQ (resolver.locationCount(), 1u);

    // The hash of the stem "abcd" is written out here instead of being computed with
    // nordSoundNameHash, so a change to the hash function fails this test rather than shifting
    // both sides together.
    auto found = resolver.resolvePianoByHash (0xA71AB2C5u, -1);
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->file, abcd);
    EXPECT_EQ (found->nameHash, 0xA71AB2C5u);
    EXPECT_EQ (found->headerHash, 0xAB000001u);
    EXPECT_EQ (found->pianoBank, 0);

    // A new modification time makes the same path count as another location, and the earlier one
    // stays: one becomes two.
    abcd.setLastModificationTime (abcd.getLastModificationTime() + juce::RelativeTime::seconds (5));
    resolver.indexSingleFile (abcd);
    EXPECT_EQ (resolver.locationCount(), 2u);

    const auto sample = looseFile (folder, "Choir.nsmp", headerOnly ("nsmp", 3, 7, 0xAB000002u));
    const auto clav = looseFile (folder, "Keys.npno", headerOnly ("npno", 3, 7, 0xAB000003u));
    const auto bigBank = looseFile (folder, "Upright Old.npno", headerOnly ("npno", 9, 0, 0xAB000004u));
    const auto program = looseFile (folder, "Song.ns4p", headerOnly ("ns4p", 0, 0, 0xAB000005u));

    for (const auto& f : { sample, clav, bigBank, program })
        resolver.indexSingleFile (f);

    // The sample id is the first header number times 100 plus the second: 3 and 7 give 307.
    EXPECT_EQ (resolver.resolveSampleByHash (0xAB000002u, 0)->sampleId, 307);
    EXPECT_EQ (resolver.resolvePianoByHash (0xAB000003u, -1)->pianoBank, 3);
    // The header says bank 9, which is not taken over.
    EXPECT_EQ (resolver.resolvePianoByHash (0xAB000004u, -1)->pianoBank, 1);   // from "Upright" in the path
    // Two locations for abcd.npno plus the four files just indexed. The program is counted too,
    // but the next two checks show that neither its name nor its header hash answers a piano or
    // sample lookup.
    EXPECT_EQ (resolver.locationCount(), 6u);
    EXPECT_FALSE (resolver.resolvePianoByHash (nordSoundNameHash ("Song"), -1).has_value());
    EXPECT_FALSE (resolver.resolveSampleByHash (0xAB000005u, 0).has_value());
}

TEST (NordResolverIndex, TieBreaksBetweenCopiesAndInMemoryBundles)
{
    const auto a = freshFolder ("resolver-a");
    const auto b = freshFolder ("resolver-b");
    NordLibraryResolver resolver (syntheticCatalog());

    const auto first = looseFile (a, "Soft Grand XL.npno", headerOnly ("npno", 0, 0, 0xA0000001u));
    const auto second = looseFile (b, "Soft Grand XL.npno", headerOnly ("npno", 0, 0, 0xA0000002u));
    resolver.indexSingleFile (first);
    resolver.indexSingleFile (second);

    // The two files share a stem, and the copy indexed last answers for the full name. The family
    // name "Soft Grand", which leaves off the size "XL", stays with the copy indexed first.
    EXPECT_EQ (resolver.resolvePianoByHash (nordSoundNameHash ("Soft Grand XL"), -1)->file, second);
    EXPECT_EQ (resolver.resolvePianoByHash (nordSoundNameHash ("Soft Grand"), -1)->file, first);
    // The catalogue hash belongs to neither file. It is turned into the name "soft grand" and then
    // found through the family, so it gives the first copy as well.
    EXPECT_EQ (resolver.resolvePianoByHash (catalogSoftGrand, -1)->file, first);
    EXPECT_EQ (resolver.resolvePianoByHash (0xA0000001u, -1)->file, first);
    EXPECT_EQ (resolver.resolvePianoByHash (0xA0000002u, -1)->file, second);

    auto bundle = std::make_shared<belvarion::nord::NordBundleArchive>();
    const auto zip = nordfiles::zipOf ({ { "Piano/Soft Grand XL.npno", headerOnly ("npno", 0, 0, 0xA0000001u) } });
    ASSERT_TRUE (bundle->openFromMemory (zip.data(), zip.size(), "Mem.ns4pb"));
    resolver.indexInMemoryBundle (bundle);

    // The bundle was indexed last, so it takes over the full name. Its location has no bundle
    // file; the entry path carries the slot number before the colon instead.
    const auto fromMemory = resolver.resolvePianoByHash (nordSoundNameHash ("Soft Grand XL"), -1);
    ASSERT_TRUE (fromMemory.has_value());
    EXPECT_EQ (fromMemory->entryPath, "__MEMBUNDLE__0:Piano/Soft Grand XL.npno");
    EXPECT_EQ (fromMemory->bundleFile, juce::File());
    // The bundle's entry has the same header hash as the first loose file, yet the loose file
    // keeps it: for header hashes the earlier location wins, unlike for full names.
    EXPECT_EQ (resolver.resolvePianoByHash (0xA0000001u, -1)->file, first);

    // The same bundle loaded again is indexed once, however many copies of its bytes come; another one is not.
    const auto indexed = resolver.locationCount();
    // A separate archive object with equal bytes, so the repeat cannot be recognised by comparing
    // pointers.
    auto again = std::make_shared<belvarion::nord::NordBundleArchive>();
    ASSERT_TRUE (again->openFromMemory (zip.data(), zip.size(), "Mem.ns4pb"));
    resolver.indexInMemoryBundle (again);
    EXPECT_EQ (resolver.locationCount(), indexed);
    EXPECT_EQ (resolver.resolvePianoByHash (nordSoundNameHash ("Soft Grand XL"), -1)->entryPath, "__MEMBUNDLE__0:Piano/Soft Grand XL.npno");

    auto other = std::make_shared<belvarion::nord::NordBundleArchive>();
    const auto otherZip = nordfiles::zipOf ({ { "Piano/Other Grand.npno", headerOnly ("npno", 0, 0, 0xA0000003u) } });
    // The name is the same as before but the content differs, so the name alone must not mark a
    // bundle as already indexed.
    ASSERT_TRUE (other->openFromMemory (otherZip.data(), otherZip.size(), "Mem.ns4pb"));
    resolver.indexInMemoryBundle (other);
    EXPECT_GT (resolver.locationCount(), indexed);
    // Slot 1 comes directly after 0, which shows that the repeated bundle did not use up a slot.
    EXPECT_EQ (resolver.resolvePianoByHash (nordSoundNameHash ("Other Grand"), -1)->entryPath, "__MEMBUNDLE__1:Piano/Other Grand.npno");
}

TEST (NordResolverIndex, BundleFilesFolderScansAndMetaHashes)
{
    const auto folder = freshFolder ("resolver-scan");
    NordLibraryResolver resolver (syntheticCatalog());

    // Stage and Pad have no header hash and take theirs from meta.xml, although the description
    // differs in case, uses a backslash, or gives just the file name. Other has a header hash of
    // its own, so the one in the description is not used for it.
    writeZip (folder.getChildFile ("Lib/Pack.ns4pb"),
              { { "Piano/Electric/Stage.npno", headerOnly ("npno", 4, 0, 0) },
                { "Samp Lib/Pad.nsmp", headerOnly ("nsmp", 2, 1, 0, 0) },
                { "Samp Lib/Other.nsmp", headerOnly ("nsmp", 2, 2, 0xB0000009u, 0) },
                { "meta.xml", textBytes ("<backup><f path=\"Samp Lib\\pad.nsmp\" hash=\"0xB0000001\"/>"
                                         "<f name=\"Other.nsmp\" hash=\"0xB0000002\"/><f name=\"stage.npno\" hash=\"0xB0000003\"/></backup>") } });
    writeZip (folder.getChildFile ("Lib/Loose.zip"), { { "Z.nsmp", headerOnly ("nsmp", 1, 1, 0xB0000004u, 0) } });
    looseFile (folder, "Lib/deep/er/est/Far.npno", headerOnly ("npno", 1, 0, 0xB0000005u));

    // A negative depth indexes nothing, and neither does a path that is a file instead of a
    // folder.
    resolver.scanDirectory (folder, -1);
    resolver.scanDirectory (folder.getChildFile ("Lib/Pack.ns4pb"), 3);
    EXPECT_EQ (resolver.locationCount(), 0u);

    resolver.scanDirectory (folder, 3);
    // The three locations are the sounds inside Pack.ns4pb; its meta.xml is not counted.
    EXPECT_EQ (resolver.locationCount(), 3u);   // the ZIP file and the file four levels down are not scanned

    const auto stage = resolver.resolvePianoByHash (0xB0000003u, -1);
    ASSERT_TRUE (stage.has_value());
    EXPECT_EQ (stage->pianoBank, 2);           // "electric" in the entry path wins over the header's 4
    EXPECT_EQ (stage->bundleFile, folder.getChildFile ("Lib/Pack.ns4pb"));
    EXPECT_EQ (resolver.resolveSampleByHash (0xB0000001u, 0)->entryPath, "Samp Lib/Pad.nsmp");
    EXPECT_EQ (resolver.resolveSampleByHash (0xB0000009u, 0)->entryName, "Other");   // the header's own hash stays
    EXPECT_FALSE (resolver.resolveSampleByHash (0xB0000002u, 0).has_value());
    // With a hash of zero the sample id decides: Pad's header numbers 2 and 1 give 201.
    EXPECT_EQ (resolver.resolveSampleByHash (0, 201)->entryName, "Pad");

    // A ZIP file passed over by the folder scan is still opened when it is named directly.
    resolver.indexSingleFile (folder.getChildFile ("Lib/Loose.zip"));
    EXPECT_TRUE (resolver.resolveSampleByHash (0xB0000004u, 0).has_value());
}

TEST (NordResolverLookups, BanksCatalogueStandInsAndShownNames)
{
    const auto folder = freshFolder ("resolver-lookups");
    NordLibraryResolver resolver (syntheticCatalog());

    // With nothing indexed, names come from fallbacks. A catalogue name wins over the bank's name,
    // as with "Bright Grand" for bank 3, and is shown with capitals although the table stores it
    // in lower case. Bank -1 and the unknown bank 7 both give the general name.
    EXPECT_EQ (resolver.resolvePianoDisplayName (0, -1), "Nord Grand");
    EXPECT_EQ (resolver.resolvePianoDisplayName (0, 7), "Nord Grand");
    EXPECT_EQ (resolver.resolvePianoDisplayName (0, 3), "Clavinet D6");
    EXPECT_EQ (resolver.resolvePianoDisplayName (catalogMissingGrand, 3), "Bright Grand");
    EXPECT_EQ (resolver.resolveSampleDisplayName (0, 0), "Nord Sample");
    EXPECT_EQ (resolver.resolveSampleDisplayName (0, 512), "Sample #512");
    EXPECT_EQ (resolver.resolveSampleDisplayName (catalogBells, 0), "Glass Bells");

    // A result with an empty standInName means that the catalogue knows the sound but nothing on
    // hand can replace it. Callers must tell this apart from no result at all.
    auto standIn = resolver.findPianoStandIn (catalogMissingGrand, 2);
    ASSERT_TRUE (standIn.has_value());
    EXPECT_EQ (standIn->missingName, "Bright Grand");
    EXPECT_EQ (standIn->standInName, juce::String());

    // All header hashes are zero, so these files can be found just by name, family, bank or sample
    // id.
    looseFile (folder, "07__Soft Grand XL.npno", headerOnly ("npno", 0, 0, 0));
    looseFile (folder, "Soft Grand Lrg.npno", headerOnly ("npno", 0, 0, 0));
    looseFile (folder, "Tines EP1.npno", headerOnly ("npno", 2, 0, 0));
    looseFile (folder, "Tines EP2.npno", headerOnly ("npno", 2, 0, 0));
    looseFile (folder, "Mystery.nsmp", headerOnly ("nsmp", 5, 12, 0, 0));
    looseFile (folder, "Glass Bells Med.nsmp", headerOnly ("nsmp", 5, 13, 0, 0));
    resolver.scanDirectory (folder, 0);

    // Without a hash the bank decides, and EP1 is chosen of the two pianos in bank 2. With neither
    // a hash nor a bank there is nothing to go by, so the lookup stays empty.
    EXPECT_EQ (resolver.resolvePianoByHash (0, 2)->entryName, "Tines EP1");
    EXPECT_FALSE (resolver.resolvePianoByHash (0, -1).has_value());
    EXPECT_EQ (resolver.resolvePianoDisplayName (catalogSoftGrand, -1), "Soft Grand XL");
    EXPECT_FALSE (resolver.findPianoStandIn (catalogSoftGrand, 2).has_value());
    EXPECT_FALSE (resolver.findPianoStandIn (0x12345678u, 2).has_value());

    // The same question as before the scan now has an answer, because bank 2 is no longer empty.
    standIn = resolver.findPianoStandIn (catalogMissingGrand, 2);
    ASSERT_TRUE (standIn.has_value());
    EXPECT_EQ (standIn->standInName, "Tines EP1");

    // The catalogue says "glass bells" and the file is called "Glass Bells Med"; the size word
    // does not prevent the match.
    EXPECT_EQ (resolver.resolveSampleByHash (catalogBells, 0)->entryName, "Glass Bells Med");
    // Header numbers 5 and 12 give id 512, so the file's name replaces "Sample #512". Nothing has
    // the id 999, which keeps its numbered name.
    EXPECT_EQ (resolver.resolveSampleDisplayName (0, 512), "Mystery");
    EXPECT_EQ (resolver.resolveSampleDisplayName (0, 999), "Sample #999");

    juce::StringArray pianos;

    for (const auto& loc : resolver.getAvailablePianos (-1))
        pianos.add (loc.entryName);

    // Four piano files give three rows. XL and Lrg are sizes of one family and are merged, while
    // EP1 and EP2 are different sounds and both stay.
    EXPECT_EQ (pianos.size(), 3);                    // one Soft Grand, two Tines
    EXPECT_EQ (resolver.getAvailablePianos (2).size(), 2u);
    EXPECT_EQ (resolver.getAvailablePianos (0).size(), 1u);
    EXPECT_EQ (resolver.getAvailableSamples().size(), 2u);
}

TEST (NordResolverLookups, ShownNameDropsTheNumberPrefix)
{
    const auto folder = freshFolder ("resolver-shown");
    NordLibraryResolver resolver (syntheticCatalog());
    resolver.indexSingleFile (looseFile (folder, "07__Soft Grand XL.npno", headerOnly ("npno", 0, 0, 0xC0000001u)));
    EXPECT_EQ (resolver.resolvePianoDisplayName (0xC0000001u, -1), "Soft Grand XL");
    // A piano indexed in bank 0 takes precedence over the fallback name "Nord Grand".
    EXPECT_EQ (resolver.resolvePianoDisplayName (0, 0), "Soft Grand XL");
}

TEST (NordResolverBanks, LoadedOnceSharedAndNeverFromALostSlot)
{
    const auto folder = freshFolder ("resolver-banks");
    NordLibraryResolver resolver (syntheticCatalog());
    const auto pianoFile = looseFile (folder, "Playable.npno", playablePiano());
    const auto sampleFile = looseFile (folder, "Playable.nsmp4", playableSample());

    const auto piano = resolver.loadPianoFromFile (pianoFile);
    ASSERT_NE (piano, nullptr);
    // The second load must return the very same object, not an equal copy; the sample check below
    // asks for the same.
    EXPECT_EQ (resolver.loadPianoFromFile (pianoFile), piano);

    const auto sample = resolver.loadSampleFromFile (sampleFile);
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (resolver.loadSampleFromFile (sampleFile), sample);
    EXPECT_EQ (resolver.loadPianoFromFile (folder.getChildFile ("missing.npno")), nullptr);

    const auto zip = nordfiles::zipOf ({ { "Piano/Playable.npno", playablePiano() } });
    auto bundle = std::make_shared<belvarion::nord::NordBundleArchive>();
    ASSERT_TRUE (bundle->openFromMemory (zip.data(), zip.size(), "Mem.ns4pb"));
    resolver.indexInMemoryBundle (bundle);
    const auto entry = resolver.resolvePianoByHash (nordSoundNameHash ("Playable"), -1);
    ASSERT_TRUE (entry.has_value());
    ASSERT_NE (resolver.loadPianoBank (*entry), nullptr);

    // Three broken references to memory bundles: no colon after the slot number, slot 5 although
    // just slot 0 is in use, and no slot number at all.
    for (const auto* path : { "__MEMBUNDLE__0Piano/Playable.npno", "__MEMBUNDLE__5:Piano/Playable.npno", "__MEMBUNDLE__:x" })
    {
        // Apart from the path, this is a copy of a location that has just loaded, so a cached bank
        // must not be returned on the strength of the other fields.
        auto lost = *entry;
        lost.entryPath = path;
        EXPECT_EQ (resolver.loadPianoBank (lost), nullptr) << path;
    }

    // A bank outlives the resolver's caches while an engine holds it.
    resolver.clear();
    EXPECT_TRUE (piano->loaded);
    EXPECT_EQ (resolver.locationCount(), 0u);
}

TEST (NordResolverLookups, AnswersStayWholeWhileAnotherThreadIndexes)
{
    const auto folder = freshFolder ("resolver-threads");
    NordLibraryResolver resolver (syntheticCatalog());
    // The anchor is indexed before the thread starts, so every lookup below must find it however
    // far the scan has got.
    resolver.indexSingleFile (looseFile (folder, "Anchor Grand.npno", headerOnly ("npno", 0, 0, 0xD0000001u)));

    // All the files exist before the scan begins. They are in bank 1 and the anchor is in bank 0,
    // so a list of bank 1 must not contain the anchor.
    for (int i = 0; i < 400; ++i)
        looseFile (folder.getChildFile ("many"), ("Piano " + juce::String (i) + ".npno").toRawUTF8(), headerOnly ("npno", 1, 0, 0xE0000000u + (uint32_t) i));

    std::thread indexer ([&] { resolver.scanDirectory (folder.getChildFile ("many"), 0); });
    int checks = 0;

    // The anchor and 400 files make 401 locations. The limit on checks ends the loop even if the
    // scan never reaches that count.
    while (resolver.locationCount() < 401 && checks < 1000000)
    {
        const auto anchor = resolver.resolvePianoByHash (0xD0000001u, -1);
        ASSERT_TRUE (anchor.has_value());
        ASSERT_EQ (anchor->entryName, "Anchor Grand");
        ASSERT_EQ (anchor->headerHash, 0xD0000001u);

        // The list may have any length while the scan runs, but each location in it must already
        // be complete.
        for (const auto& loc : resolver.getAvailablePianos (1))
            ASSERT_TRUE (loc.entryName.startsWith ("Piano "));

        ++checks;
    }

    // Joining first makes the final count dependable even when the loop stopped at its limit.
    indexer.join();
    EXPECT_EQ (resolver.locationCount(), 401u);
    EXPECT_EQ (resolver.resolvePianoByHash (0xE0000000u + 399, -1)->entryName, "Piano 399");
}
