// The Nord entries of the layer catalogue built from fixture files: one row per piano model (the larger or newer
// file wins), the curated model order, sections and subtitles of every file kind, bundle sounds, programs the
// program memory removed, program details (location, organ-only programs, pianos with a picture) and the cap.

#include "nord/library/NordPaths.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/support/NordFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerNordCatalogue.h"

#include <gtest/gtest.h>

using namespace belvarion::picker;
using belvarion::nord::NordPaths;
using belvarion::test::utf8;
namespace nf = belvarion::test::nordfiles;

namespace
{
    /** A header-only piano file: enough for its header summary. */
    juce::File writePiano (const juce::File& folder, const char* fileName, const std::string& nameField, uint8_t typeCode,
                           uint16_t version = 1212, uint8_t subtype = 0)
    {
        // The fields left unset keep the defaults of PianoSpec. The name field may hold two names
        // split by '#': in the tests below the part before it names the row, and the part after it
        // carries the edition, such as "Lrg" or "XL".
        nf::PianoSpec spec;
        spec.nameField = nameField;
        spec.typeCode = typeCode;
        spec.containerVersion = version;
        spec.subtypeCode = subtype;
        const auto file = folder.getChildFile (fileName);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one. A failed write is reported, and the test goes on
        // with the file's path.
        EXPECT_TRUE (nf::writeBytes (file, nf::pianoFile (spec)));
        return file;
    }

    nf::Bytes headerBytes (const char* tag, uint16_t bank, uint16_t slot)
    {
        // Bank and slot count from zero, as the location test shows: bank 2 with slot 13 is
        // displayed as "C:26".
        nf::CbinSpec spec;
        spec.tag = tag;
        spec.bank = bank;
        spec.index = slot;
        return nf::cbinHeader (spec);
    }

    juce::File writeZip (const juce::File& file, const std::vector<std::pair<std::string, nf::Bytes>>& entries)
    {
        // The pairs are path inside the archive and content. The folders in those paths are part
        // of the key under which the program memory finds an entry, so a test must repeat them
        // exactly.
        EXPECT_TRUE (nf::writeBytes (file, nf::zipOf (entries)));
        return file;
    }

    NordCatalogue build (const juce::Array<juce::File>& files, const NordPaths::ProgramMemory& memory = {},
                         NordPianoNamer namer = {})
    {
        // With the defaults the memory removes nothing and has no source list, and the namer is an
        // empty function, so tests about files alone need to pass nothing else.
        return buildNordCatalogue (files, memory, namer);
    }

    juce::Array<TimbrePicker::Item> allItems (const NordCatalogue& c)
    {
        // Curated rows first, then library rows. This order matters: item i of the joined list has
        // the id firstNordId + i and belongs to entries[i], which the library test checks index by
        // index.
        auto items = c.curatedItems;
        items.addArray (c.libraryItems);
        return items;
    }

    const TimbrePicker::Item* itemNamed (const juce::Array<TimbrePicker::Item>& items, const juce::String& name)
    {
        // The first match wins, so with two rows of one name the caller sees the earlier one. The
        // pointer returned leads into the caller's array and is valid only while that array lives
        // unchanged.
        for (auto& item : items)
            if (item.name == name)
                return &item;

        return nullptr;
    }
}

TEST (PickerNordCatalogue, CuratedRankTakesTheFirstKeywordOfTheOrder)
{
    // A specific keyword has to win over a general one: "Zezer Irero Grand" gives 1 although it
    // also contains "Grand". Upper case makes no difference ("STUDIO GRAND 2" gives 4), two
    // keywords may share a rank (both Stockholm names give 41), and a name without a keyword, the
    // empty one included, gets 200.
    const struct { const char* name; int rank; } cases[] = {
        { "Zezer Irero Grand", 1 }, { "Concert Grand XL", 12 }, { "STUDIO GRAND 2", 4 }, { "Grand Upright", 23 },
        { "EP9 Stockholm", 41 }, { "Stockholm Tines", 41 }, { "Sparkletop Mk I", 43 }, { "Wurlitzer 200A", 55 },
        { "Electric Grand CP", 60 }, { "MKS-20 Piano", 66 }, { "DX Tines", 68 }, { "My Own Piano", 200 }, { "", 200 } };

    for (const auto& c : cases)
        EXPECT_EQ (curatedPianoRank (c.name), c.rank) << c.name;
}

TEST (PickerNordCatalogue, PianoFilesGiveOneSortedRowPerModel)
{
    // The folder starts fresh, so no file of an earlier run can take part. The number passed last
    // to writePiano is the type code, which decides the section: 5 gives grand, 6 upright, 1
    // electric and digital, 4 and 16 clav and harpsi.
    const auto folder = belvarion::test::freshFolder ("nord-curated");
    const auto concert = writePiano (folder, "Concert.npno", "Concert Grand#Concert Grand XL", 5);
    const auto zezer = writePiano (folder, "Zezer.npno", "Zezer Irero Grand#Zezer Irero Lrg", 5);
    const auto plain = writePiano (folder, "Plain.npno", "Plain Grand", 5);
    const auto velvetLarge = writePiano (folder, "Velvet Lrg.npno", "Velvet Grand#Velvet Grand Lrg", 5);
    const auto velvetXl = writePiano (folder, "Velvet XL.npno", "Velvet Grand#Velvet Grand XL", 5);
    const auto felt = writePiano (folder, "Felt.npno", "Felt Upright", 6);
    // The name field is empty here, so the row has to take its name from the file name without the
    // extension.
    const auto nameless = writePiano (folder, "Mystery Keys.npno", "", 1);
    const auto clav = writePiano (folder, "Clav.npno", "Clavinet D6", 4);
    const auto mallet = writePiano (folder, "Mallet.npno", "Marimba", 16);

    // The files are given in another order than the one expected, and the two Velvet files stand
    // apart. The result therefore depends on sorting and on matching over the whole list, not on
    // neighbours.
    const auto c = build ({ concert, zezer, velvetLarge, plain, felt, nameless, velvetXl, clav, mallet });

    // A grand named "zezer irero" comes before "concert grand" though it follows it alphabetically; a grand
    // without a keyword (rank 200) after every curated grand and before the uprights.
    juce::StringArray names;
    for (auto& item : c.curatedItems)
        names.add (item.name);
    // Comparing one joined string checks names, order and count together, and a failure prints the
    // whole list.
    EXPECT_EQ (names.joinIntoString ("|"),
               "Zezer Irero Grand|Velvet Grand|Concert Grand|Plain Grand|Felt Upright|Mystery Keys|Clavinet D6|Marimba");
    EXPECT_TRUE (c.libraryItems.isEmpty());

    // The "Lrg" and "XL" copies give one row, for the "XL" file.
    ASSERT_EQ (c.entries.size(), 8u);
    // The entries run parallel to the rows: index 1 is the second row, Velvet Grand, and index 5
    // the sixth, Mystery Keys. The size is asserted first because these two lines index into the
    // vector.
    EXPECT_EQ (c.entries[1].file, velvetXl);
    EXPECT_EQ (c.entries[5].file, nameless);

    // The clavinet and the marimba share section and category but differ in glyph kind, 1 against
    // 7, so the kind cannot be derived from the section.
    struct Expected { const char* name; const char* section; const char* category; int kind; };
    const Expected expected[] = {
        { "Velvet Grand", "NORD PIANO \xc2\xb7 GRAND", "PIANOS", 9 },
        { "Felt Upright", "NORD PIANO \xc2\xb7 UPRIGHT", "PIANOS", 9 },
        { "Mystery Keys", "NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL", "PIANOS", 9 },
        { "Clavinet D6", "NORD PIANO \xc2\xb7 CLAV & HARPSI", "EP & TECLAS", 1 },
        { "Marimba", "NORD PIANO \xc2\xb7 CLAV & HARPSI", "EP & TECLAS", 7 } };

    for (const auto& e : expected)
    {
        const auto* item = itemNamed (c.curatedItems, e.name);
        ASSERT_NE (item, nullptr) << e.name;
        // The section holds a middle dot as UTF-8 bytes. It goes through utf8() because a
        // juce::String built straight from a char pointer expects plain ASCII.
        EXPECT_EQ (item->section, utf8 (e.section)) << e.name;
        EXPECT_EQ (item->category, e.category) << e.name;
        EXPECT_EQ (item->glyphKind, e.kind) << e.name;
        EXPECT_TRUE (item->subtitle.isNotEmpty()) << e.name;
    }

    // Ids are handed out after sorting, without gaps, so a row's position can be recovered as
    // comboId - firstNordId.
    for (int i = 0; i < c.curatedItems.size(); ++i)
        EXPECT_EQ (c.curatedItems[i].comboId, firstNordId + i);
}

TEST (PickerNordCatalogue, SameNamedPianosKeepTheLargerThenNewerFile)
{
    const auto folder = belvarion::test::freshFolder ("nord-duplicates");

    struct Copy { const char* edition; uint16_t version; uint8_t subtype; };
    // The criteria apply in this order: edition, version, subtype. An XL of version 1000 beats a
    // Lrg of 1212, and a Lrg of 2000 still loses to an XL of 1212. The version counts only between
    // equal editions, the subtype only between equal versions, and on a full tie the file given
    // first stays.
    const struct { Copy first, second; bool secondWins; } cases[] = {
        { { "Lrg", 1212, 0 }, { "XL", 1000, 0 }, true },
        { { "XL", 1212, 0 }, { "Lrg", 2000, 0 }, false },
        { { "XL", 1000, 0 }, { "XL", 1212, 0 }, true },
        { { "XL", 1212, 0 }, { "XL", 65535, 0 }, false },   // 65535 is an unset word, not the newest
        { { "XL", 1212, 1 }, { "XL", 1212, 2 }, true },
        { { "XL", 1212, 2 }, { "XL", 1212, 2 }, false } };

    int n = 0;

    for (const auto& c : cases)
    {
        // Each case gets its own subfolder because all of them write a.npno and b.npno. The
        // counter has already moved on when it is printed, so failure messages number the cases
        // from one.
        const auto sub = folder.getChildFile (juce::String (n++));
        sub.createDirectory();
        const auto a = writePiano (sub, "a.npno", std::string ("Silver Grand#Silver Grand ") + c.first.edition, 5, c.first.version, c.first.subtype);
        // The second file spells the model in capitals. Both must still count as one model, so
        // names are matched without regard to case.
        const auto b = writePiano (sub, "b.npno", std::string ("SILVER GRAND#Silver Grand ") + c.second.edition, 5, c.second.version, c.second.subtype);
        const auto catalogue = build ({ a, b });
        ASSERT_EQ (catalogue.entries.size(), 1u) << n;
        EXPECT_EQ (catalogue.entries[0].file, c.secondWins ? b : a) << n;
    }
}

TEST (PickerNordCatalogue, LibraryFilesAndBundleSoundsWithTheirSubtitles)
{
    const auto folder = belvarion::test::freshFolder ("nord-library");
    // The bundle below holds "Royal Grand XL.npno", which equals the part after '#' here. That
    // match is what keeps the bundle's copy out of the list.
    const auto listedPiano = writePiano (folder, "Royal.npno", "Royal Grand#Royal Grand XL", 5);

    auto program = belvarion::test::stage4::ProgramBuilder();
    // The location shown comes from these two fields: bank 2 becomes the letter C, and slot 13 is
    // 1 * 8 + 5, which counted from one in both digits reads 26.
    program.header.bank = 2;
    program.header.index = 13;
    const auto programFile = folder.getChildFile ("Domingo.ns4p");
    ASSERT_TRUE (nf::writeBytes (programFile, program.bytes()));

    const auto sample = folder.getChildFile ("Choir Pad.nsmp3");
    const auto organ = folder.getChildFile ("Gospel B3.ns4o");
    const auto pianoPreset = folder.getChildFile ("Bright.ns4n");
    // A bare header is enough for these kinds. The sample carries the tag "nsmp" but is expected
    // as NSMP3, so the format in the subtitle comes from the file extension and not from the tag.
    ASSERT_TRUE (nf::writeBytes (sample, headerBytes ("nsmp", 0, 0)) && nf::writeBytes (organ, headerBytes ("ns4o", 0, 0))
                 && nf::writeBytes (pianoPreset, headerBytes ("ns4n", 0, 0)));

    // The program stored here has the same bytes as the loose file, bank and slot included, so a
    // location missing from its row is due to its place in a bundle and not to its content.
    const auto bundle = writeZip (folder.getChildFile ("Culto.ns4b"), {
        { "Piano/Royal Grand XL.npno", headerBytes ("npno", 0, 0) },     // listed as a file already
        { "Piano/Wurly 200.npno", headerBytes ("npno", 0, 0) },
        { "Samples/Strings.nsmp4", headerBytes ("nsmp", 0, 0) },
        { "Program/Bank A/Domingo.ns4p", program.bytes() },
        { "Program/Bank A/Removed.ns4p", headerBytes ("ns4p", 0, 5) } });

    // Its single program is removed below, so this bundle yields no sound of its own. It then
    // appears as one row for the whole bundle, named after the file.
    const auto onlyRemoved = writeZip (folder.getChildFile ("Velho.ns4pb"), {
        { "Program/Bank B/Old.ns4p", headerBytes ("ns4p", 1, 0) } });

    NordPaths::ProgramMemory memory;
    // A removal is keyed by bundle and entry path together, so removing a program from one bundle
    // does not touch an entry of the same path in another.
    memory.removed.insert (NordPaths::programMemoryKey (bundle, "Program/Bank A/Removed.ns4p"));
    memory.removed.insert (NordPaths::programMemoryKey (onlyRemoved, "Program/Bank B/Old.ns4p"));

    const auto c = build ({ listedPiano, programFile, sample, organ, pianoPreset, bundle, onlyRemoved }, memory);
    const auto items = allItems (c);
    const auto dot = utf8 (" \xc2\xb7 ");

    const struct { const char* name; juce::String subtitle; } expected[] = {
        { "Domingo", "C:26" + dot + "Nord Stage 4" },
        { "Choir Pad", "Nord Sample/Pad" + dot + "NSMP3" },
        { "Gospel B3", "Nord Organ" + dot + "NS4O" },
        { "Bright", "Nord Piano" + dot + "NS4N" },
        { "Wurly 200", "Nord Piano" + dot + "NPNO" + dot + "Culto" },
        { "Strings", "Nord Sample/Pad" + dot + "NSMP4" + dot + "Culto" },
        { "Velho", "Nord Bundle" + dot + "NS4PB" } };

    for (const auto& e : expected)
    {
        // "Domingo" occurs twice in the library, so its expected subtitle also requires the loose
        // file's row to come before the bundle's row.
        const auto* item = itemNamed (c.libraryItems, e.name);
        ASSERT_NE (item, nullptr) << e.name;
        EXPECT_EQ (item->subtitle, e.subtitle) << e.name;
        EXPECT_EQ (item->section, "NORD STAGE / LIBRARY") << e.name;
    }

    // The program inside the bundle has no location; the removed one and the already listed piano are not offered.
    juce::StringArray domingos;
    for (auto& item : items)
        if (item.name == "Domingo")
            domingos.add (item.subtitle);
    // StringArray equality respects order, so this fixes both the two subtitles and their
    // sequence. The row from the bundle ends with the bundle's name where the loose file's row
    // begins with the location.
    EXPECT_EQ (domingos, juce::StringArray ("C:26" + dot + "Nord Stage 4", "Nord Stage 4" + dot + "Culto"));
    EXPECT_EQ (c.libraryItems.getLast().name, "Velho");
    EXPECT_EQ (itemNamed (items, "Removed"), nullptr);
    EXPECT_EQ (itemNamed (c.libraryItems, "Royal Grand XL"), nullptr);
    EXPECT_EQ (itemNamed (items, "Culto"), nullptr);   // a bundle that gave sounds is not listed as a whole

    // Every item's id names the entry it loads.
    ASSERT_EQ (items.size(), (int) c.entries.size());
    // Rows and entries must stay in step, because the id chosen in the picker is the index of the
    // entry to load. A row added without its entry would shift every later id to the wrong sound.
    for (int i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].comboId, firstNordId + i);

        // The rows ending in "Culto" are the sounds taken out of that bundle. Their entry needs
        // both the archive and the path inside it, since the archive alone would not say which
        // sound to load.
        if (items[i].subtitle.endsWith ("Culto"))
        {
            EXPECT_EQ (c.entries[(size_t) i].file, bundle);
            EXPECT_TRUE (c.entries[(size_t) i].entryPath.isNotEmpty());
        }
    }
}

TEST (PickerNordCatalogue, ProgramMemoryDecidesWhichProgramsAndBundlesShow)
{
    const auto folder = belvarion::test::freshFolder ("nord-memory");
    // The stored program is only a header, which suffices because a bundle program is listed by
    // its entry name.
    const auto bundle = writeZip (folder.getChildFile ("Backup.ns4b"), {
        { "Program/Bank A/Hino.ns4p", headerBytes ("ns4p", 0, 1) } });
    const auto shown = folder.getChildFile ("Shown.ns4p");
    const auto hidden = folder.getChildFile ("Hidden.ns4p");
    ASSERT_TRUE (nf::writeBytes (shown, belvarion::test::stage4::ProgramBuilder().bytes()));
    ASSERT_TRUE (nf::writeBytes (hidden, belvarion::test::stage4::ProgramBuilder().bytes()));

    // A memory with its own source list shows only its sources: the other program file and the bundle's
    // programs stay out, and a bundle that is no source is not listed as a whole either.
    NordPaths::ProgramMemory memory;
    // This flag turns the memory from a list of removals into a list of what may be shown. Sources
    // are matched by file, and a bundle counts as one source for the programs inside it.
    memory.hasList = true;
    memory.sources.add (shown);
    auto c = build ({ shown, hidden, bundle }, memory);
    ASSERT_EQ (c.libraryItems.size(), 1);
    EXPECT_EQ (c.libraryItems[0].name, "Shown");

    // Once the bundle is a source its program "Hino" appears under its own name. The hidden file
    // is still no source, so the count is 2 and not 3.
    memory.sources.add (bundle);
    c = build ({ shown, hidden, bundle }, memory);
    ASSERT_EQ (c.libraryItems.size(), 2);
    EXPECT_EQ (c.libraryItems[1].name, "Hino");
}

TEST (PickerNordCatalogue, ProgramDetailsGiveOrganAndPianoLooks)
{
    const auto folder = belvarion::test::freshFolder ("nord-program-details");

    // Organ on in scene 1 (its layer A follows), nothing else.
    auto organOnly = belvarion::test::stage4::ProgramBuilder().put (0, 276, 1, 1);
    const auto organFile = folder.getChildFile ("Culto Domingo.ns4p");
    ASSERT_TRUE (nf::writeBytes (organFile, organOnly.bytes()));

    // Piano on in scene 1 with layer A on a piano the library names.
    auto withPiano = belvarion::test::stage4::ProgramBuilder().put (0, 277, 1, 1).put (10, 10, 3, 0).put (10, 20, 32, 0x1234u);
    const auto pianoFile = folder.getChildFile ("Louvor.ns4p");
    ASSERT_TRUE (nf::writeBytes (pianoFile, withPiano.bytes()));

    // Too short to be a program: listed without details.
    const auto stub = folder.getChildFile ("Stub.ns4p");
    ASSERT_TRUE (nf::writeBytes (stub, headerBytes ("ns4p", 3, 3)));

    // Collects the hashes the namer is asked about. The lambda holds a reference to it, so it has
    // to be declared before the build and outlive it.
    juce::Array<uint32_t> asked;
    const auto c = build ({ organFile, pianoFile, stub }, {}, [&asked] (uint32_t hash, int) {
        asked.add (hash);
        // The same answer for any hash: what is tested is where the name ends up, while the
        // recorded list checks which hash was asked for.
        return juce::String ("Clavinet D6");
    });

    const auto* organ = itemNamed (c.libraryItems, "Culto Domingo");
    ASSERT_NE (organ, nullptr);
    // With the organ alone in use the program takes the organ glyph and category. No piano is
    // involved, so it has no picture name either.
    EXPECT_EQ (organ->glyphKind, 2);
    EXPECT_EQ (organ->category, "ORGAOS");
    EXPECT_TRUE (organ->artworkName.isEmpty());

    const auto* piano = itemNamed (c.libraryItems, "Louvor");
    ASSERT_NE (piano, nullptr);
    // The glyph kind stays 9 although the name is "Clavinet D6", which as a piano file of type 4
    // got kind 1. A program's glyph is therefore not derived from the name the namer returns.
    EXPECT_EQ (piano->glyphKind, 9);
    EXPECT_EQ (piano->artworkName, "Clavinet D6");
    EXPECT_TRUE (piano->subtitle.endsWith (utf8 ("Nord Stage 4 \xc2\xb7 Clavinet D6"))) << piano->subtitle;
    // Exactly one question in three programs: neither the program with only the organ on nor the
    // unreadable stub may ask for a piano name.
    EXPECT_EQ (asked, juce::Array<uint32_t> { 0x1234u });

    const auto* shortFile = itemNamed (c.libraryItems, "Stub");
    ASSERT_NE (shortFile, nullptr);
    // The header does hold bank 3 and slot 3, yet no location is expected: when the program cannot
    // be read, its subtitle falls back to the plain kind.
    EXPECT_EQ (shortFile->subtitle, "Nord Stage 4");
}

TEST (PickerNordCatalogue, NoMoreThanSixThousandEntries)
{
    // Sample files are listed by name alone, so the files need not exist.
    juce::Array<juce::File> files;
    const auto folder = belvarion::test::freshFolder ("nord-cap");

    for (int i = 0; i < 6100; ++i)
        files.add (folder.getChildFile ("Pad " + juce::String (i) + ".nsmp"));

    // The bundle comes last, when the cap is already used up, so the sounds inside an archive have
    // to respect the same limit as loose files.
    files.add (writeZip (folder.getChildFile ("Late.ns4b"), { { "Samples/Late.nsmp", headerBytes ("nsmp", 0, 0) } }));

    const auto c = build (files);
    EXPECT_EQ (c.entries.size(), (size_t) maximumNordEntries);
    ASSERT_EQ (c.libraryItems.size(), maximumNordEntries);
    EXPECT_EQ (c.libraryItems.getLast().comboId, firstNordId + maximumNordEntries - 1);
    // Numbering starts at "Pad 0", so "Pad 5999" is the 6000th file given: what comes first is
    // kept and the rest is dropped.
    EXPECT_EQ (c.libraryItems.getLast().name, "Pad 5999");
    // Ids grow with the number of entries, and the cap is what keeps the largest one below
    // nordImportId. Raising the cap past that gap would make a sound's id collide with the import
    // command.
    EXPECT_LT (c.libraryItems.getLast().comboId, nordImportId);
}
