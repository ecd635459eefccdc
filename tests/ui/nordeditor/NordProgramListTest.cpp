// The Stage 4 program list and Live list collected from fixture Nord folders and bundles: stored locations and
// their clamping, bank folders, the final order, plain files suppressing their bundle copies, program memory's
// curated list, removals and chosen banks, and the single bank of a bundle.

#include "ui/nordeditor/NordProgramList.h"
#include "nord/library/NordPaths.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;
using belvarion::nord::NordPaths;
using belvarion::nord::NordStage4ProgramLists;
using belvarion::nord::Stage4ProgramItem;

namespace
{
    // Runs the Stage 4 list code over Nord files and bundles written from chosen bytes, or over
    // hand-built items, and compares the outcome with expected values. Collection takes no folder
    // argument: what it finds depends on the scoped Nord places and on the program memory saved
    // through NordPaths. A collecting test therefore creates the places first, writes its files,
    // saves its memory settings and collects last. The two lists and the returned flag travel
    // together in one struct, and items are turned into short strings so that a whole list, order
    // included, is checked in one comparison.
    struct CollectedPrograms
    {
        std::vector<Stage4ProgramItem> programs, live;
        bool curated = false;
    };

    // Returns the flag beside the lists because empty lists alone are ambiguous: a curated memory
    // whose files are gone gives them, and so do folders without programs.
    CollectedPrograms collectPrograms()
    {
        CollectedPrograms c;
        c.curated = NordStage4ProgramLists::collectStage4Programs (c.programs, c.live);
        return c;
    }

    /** "location name [entry]" per item, the form the expectations are written in. */
    std::vector<std::string> describePrograms (const std::vector<Stage4ProgramItem>& items)
    {
        std::vector<std::string> out;

        // The bracketed part appears just for items inside a bundle, so "A:12 organ 1 [B/organ
        // 1.ns4p]" cannot be mistaken for a plain file of the same name and location.
        for (const auto& i : items)
            out.push_back ((i.location + " " + i.displayName + (i.entryPath.isNotEmpty() ? " [" + i.entryPath + "]" : juce::String()))
                               .toStdString());

        return out;
    }
}

TEST (NordProgramList, ProgramKeys)
{
    // The key is the lower-cased name, a bar and bank * 64 + slot. Bank 2, slot 2 gives 2 * 64 + 2
    // = 130, and the last place, bank 7 slot 63, gives 511. With 64 slots to a bank, no two places
    // share a number.
    struct KeyCase { const char* name; int bank, slot; const char* key; };

    for (const auto& c : { KeyCase { "Warm Pad", 2, 2, "warm pad|130" }, KeyCase { "ORGAN 1", 0, 0, "organ 1|0" },
                           KeyCase { "Hymn", 7, 63, "hymn|511" } })
        EXPECT_EQ (belvarion::nord::stage4ProgramKey (c.name, c.bank, c.slot), juce::String (c.key)) << c.name;
}

TEST (NordProgramList, StoredLocationIsReadFromTheFirstBytesAndClamped)
{
    const auto folder = freshFolder ("stored-locations");

    struct LocationCase { const char* label; Bytes bytes; int bank, slot; };
    // Bank 3 and slot 9 are both non-zero, so a result of 0/0 from the altered headers shows that
    // the header was rejected and not merely read.
    auto shortHeader = storedAt ("ns4p", 3, 9);
    shortHeader.resize (23);
    auto exactHeader = storedAt ("ns4p", 3, 9);
    exactHeader.resize (24);
    auto otherMagic = storedAt ("ns4p", 3, 9);
    otherMagic[0] = 'X';

    // Bank and slot are limited in different ways. The bank keeps its low three bits, so 13
    // (binary 1101) becomes 5 and 0x0102 becomes 2, while a slot above 63 becomes 63.
    const LocationCase cases[] = {
        { "plain", storedAt ("ns4p", 2, 9), 2, 9 },
        { "slot 200 reads as 63", storedAt ("ns4p", 0, 200), 0, 63 },
        { "bank 13 keeps its low bits", storedAt ("ns4p", 13, 4), 5, 4 },
        { "bank word 0x0102 and slot 0xFFFF", storedAt ("ns4p", 0x0102, 0xffff), 2, 63 },
        { "23 bytes are too short", shortHeader, 0, 0 },
        { "24 bytes are enough", exactHeader, 3, 9 },
        { "other magic", otherMagic, 0, 0 },
        { "empty file", Bytes {}, 0, 0 },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        // The running number gives every case its own file, so no case can read bytes left by the
        // one before.
        const auto file = folder.getChildFile ("p" + juce::String (n++) + ".ns4p");
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        const auto got = belvarion::nord::readStage4StoredLocation (file);
        EXPECT_EQ (got.bank, c.bank) << c.label;
        EXPECT_EQ (got.slot, c.slot) << c.label;
    }

    // A file that does not exist reads as bank 0, slot 0, the same answer as a program really
    // stored at A:11. Callers cannot tell the two apart from the location alone.
    const auto missing = belvarion::nord::readStage4StoredLocation (folder.getChildFile ("missing.ns4p"));
    EXPECT_EQ (missing.bank, 0);
    EXPECT_EQ (missing.slot, 0);
}

TEST (NordProgramList, FoldersAndBundlesGiveOneOrderedListAndTheLiveList)
{
    nordlib::ScopedNordPlaces places;
    const auto nord = places.nordFolder();

    // The folder name replaces the header's bank 0 with D, but the slot still comes from the
    // header. Slot 5 is the sixth position of page 1, hence D:16.
    writeNordFile (nord.getChildFile ("Bank D/Anthem.ns4p"), storedAt ("ns4p", 0, 5));
    // This file and the next share name and location, and both stay in the list: the duplicate
    // rule drops bundle entries, not plain files.
    writeNordFile (nord.getChildFile ("Organ 1.ns4p"), storedAt ("ns4p", 0, 0));
    writeNordFile (nord.getChildFile ("More/Organ 1.ns4p"), storedAt ("ns4p", 0, 0));
    // The upper-case extension checks that file matching ignores case.
    writeNordFile (nord.getChildFile ("Choir.NS4P"), storedAt ("ns4p", 1, 2));
    writeNordFile (nord.getChildFile ("organ 10.ns4p"), storedAt ("ns4p", 0, 1));
    writeNordFile (nord.getChildFile ("Organ 2.ns4p"), storedAt ("ns4p", 0, 1));
    // Four bytes are below the 24 a header needs, so the program is still listed, at the fallback
    // location A:11.
    writeNordFile (nord.getChildFile ("Broken.ns4p"), Bytes { 'C', 'B', 'I', 'N' });
    writeNordFile (nord.getChildFile ("Sunday.ns4l"), storedAt ("ns4l", 0, 3));

    const auto bundle = writeBundle (nord.getChildFile ("Sets/Choir.ns4pbundle"), {
        { "A/organ 1.ns4p", storedAt ("ns4p", 0, 0) },        // the plain Organ 1 at A:11: dropped
        { "B/organ 1.ns4p", storedAt ("ns4p", 0, 1) },        // another location: listed
        { "Bank G/Hymn.ns4p", storedAt ("ns4p", 0, 3) },      // the bank folder wins over the header
        { "Pad.ns4p", storedAt ("ns4p", 13, 200) },           // F:88
        { "Live/sunday.ns4l", storedAt ("ns4l", 0, 1) },      // a plain Live file's name: dropped
        { "Live/CHOIR.ns4l", storedAt ("ns4l", 0, 2) },       // a plain program's name: dropped
        { "Live/Encore.ns4l", storedAt ("ns4l", 2, 70) },     // kept, slot clamped, no location
        { "Piano.npno", storedAt ("npno", 0, 0) },            // not a program
    });

    // No program memory was written in this test, so the collector searches the folders and
    // answers false.
    const auto c = collectPrograms();
    EXPECT_FALSE (c.curated);

    const auto got = describePrograms (c.programs);
    // An ASSERT, because the fixed indices and begin() + 3 below would run past the end of a
    // shorter list.
    ASSERT_EQ (got.size(), 10u);
    EXPECT_EQ (got[0], "A:11 Broken");
    // The two plain Organ 1 files at A:11 sit next to each other in either order.
    EXPECT_EQ (got[1], "A:11 Organ 1");
    EXPECT_EQ (got[2], "A:11 Organ 1");
    // Both items print the same text, so the files are compared to show that one file was not
    // listed twice.
    EXPECT_NE (c.programs[1].file, c.programs[2].file);
    const std::vector<std::string> rest (got.begin() + 3, got.end());
    // Items are ordered by bank and slot, then by name with case ignored and digits compared as
    // numbers: at A:12 that gives 1, 2, 10, where plain text order would put 10 before 2.
    EXPECT_EQ (rest, (std::vector<std::string> { "A:12 organ 1 [B/organ 1.ns4p]", "A:12 Organ 2", "A:12 organ 10",
                                                 "B:13 Choir", "D:16 Anthem", "F:88 Pad [Pad.ns4p]",
                                                 "G:14 Hymn [Bank G/Hymn.ns4p]" }));

    // The plain Live file comes before the bundle's entry. Live items are kept apart from the
    // programs, so the count of ten above does not include them.
    ASSERT_EQ (c.live.size(), 2u);
    EXPECT_EQ (c.live[0].file, nord.getChildFile ("Sunday.ns4l"));
    EXPECT_EQ (c.live[0].location, "A:14");
    EXPECT_EQ (c.live[1].file, bundle);
    EXPECT_EQ (c.live[1].entryPath, "Live/Encore.ns4l");
    // A Live entry from a bundle has no location text and reports bank 0 although its header
    // stores 2. Its slot is still clamped, from 70 to 63.
    EXPECT_TRUE (c.live[1].location.isEmpty());
    EXPECT_EQ (c.live[1].bank, 0);
    EXPECT_EQ (c.live[1].slot, 63);
}

TEST (NordProgramList, ProgramMemoryCuratesHidesAndChoosesBanks)
{
    nordlib::ScopedNordPlaces places;
    const auto nord = places.nordFolder();

    const auto organ = writeNordFile (nord.getChildFile ("Organ 1.ns4p"), storedAt ("ns4p", 0, 0));
    const auto unlisted = writeNordFile (nord.getChildFile ("Unlisted.ns4p"), storedAt ("ns4p", 0, 4));
    const auto bundle = writeBundle (nord.getChildFile ("Backup.ns4b"), {
        { "organ 1.ns4p", storedAt ("ns4p", 0, 0) },      // the hidden plain file's location: still dropped
        { "organ 1 copy/organ 1.ns4p", storedAt ("ns4p", 0, 1) },
        { "Gone.ns4p", storedAt ("ns4p", 0, 2) },         // removed by the user
    });
    const auto chosen = writeBundle (nord.getChildFile ("Chosen.ns4b"), {
        { "Bank B/Kept.ns4p", storedAt ("ns4p", 0, 3) },  // the bank chosen for the bundle wins over its folder
    });
    const auto otherBundle = writeBundle (nord.getChildFile ("Other.ns4b"), { { "Elsewhere.ns4p", storedAt ("ns4p", 0, 0) } });
    (void) unlisted;
    (void) otherBundle;

    // Writing this list is what makes the memory curated. Unlisted.ns4p and Other.ns4b lie in the
    // same folder but are not named here, so they must not appear, and the path that does not
    // exist is skipped.
    ASSERT_TRUE (NordPaths::writeProgramMemory ({ organ, bundle, chosen, nord.getChildFile ("Missing.ns4p") }));
    // A plain file is keyed with an empty entry path and a bundle's program with its path inside
    // the bundle, so one program can be hidden while the rest of its bundle stays.
    ASSERT_TRUE (NordPaths::setProgramsRemoved ({ NordPaths::programMemoryKey (organ, {}),
                                                  NordPaths::programMemoryKey (bundle, "Gone.ns4p") }, true));
    // Bank 4 is E and overrides both the folder's B and the header's A. The stored slot 3 is kept,
    // so the program shows at E:14.
    ASSERT_TRUE (NordPaths::setProgramBank (chosen, 4));

    const auto c = collectPrograms();
    EXPECT_TRUE (c.curated);
    // From the first bundle just the copy at slot 1 is left: the entry at slot 0 matches the plain
    // Organ 1, and Gone.ns4p was removed. The folder "organ 1 copy" is no bank folder, so the
    // header's bank A stands.
    EXPECT_EQ (describePrograms (c.programs),
               (std::vector<std::string> { "A:12 organ 1 [organ 1 copy/organ 1.ns4p]", "E:14 Kept [Bank B/Kept.ns4p]" }));
    EXPECT_TRUE (c.live.empty());
}

TEST (NordProgramList, CuratedMemoryAnswersTrueEvenWhenEveryListedFileIsMissing)
{
    nordlib::ScopedNordPlaces places;
    writeNordFile (places.nordFile ("InFolder.ns4p"), storedAt ("ns4p", 0, 0));
    // Neither listed path exists. The collector must still answer true and must not fall back to
    // InFolder.ns4p, which is there on disk.
    ASSERT_TRUE (NordPaths::writeProgramMemory ({ places.nordFile ("Gone.ns4p"), places.nordFile ("Gone.ns4b") }));

    const auto c = collectPrograms();
    EXPECT_TRUE (c.curated);
    EXPECT_TRUE (c.programs.empty());
    EXPECT_TRUE (c.live.empty());

    // Filled vectors are emptied before anything is added.
    std::vector<Stage4ProgramItem> programs (3), live (2);
    // Ends the curated state, so the next collection searches the folders again, answers false and
    // finds InFolder.ns4p. Leftovers of the three and two default items would show up in the
    // comparisons.
    ASSERT_TRUE (NordPaths::showAllProgramsInFolders());
    EXPECT_FALSE (NordStage4ProgramLists::collectStage4Programs (programs, live));
    EXPECT_EQ (describePrograms (programs), (std::vector<std::string> { "A:11 InFolder" }));
    EXPECT_TRUE (live.empty());
}

TEST (NordProgramList, SingleBankOfBundle)
{
    nordlib::ScopedNordPlaces places;
    const auto folder = freshFolder ("single-bank");

    // A bank of -1 means that the bundle has no single bank: its programs disagree, or it holds
    // none.
    struct BankCase { const char* label; Entries entries; int bank; };
    // Banks are settled as in the collected list before they are compared. In the "Bank C" row the
    // folder turns header bank 1 into 2, which then agrees with the second program's own 2. A
    // stored 9 keeps its low bits and becomes 1.
    const BankCase cases[] = {
        { "two programs in B", { { "One.ns4p", storedAt ("ns4p", 1, 0) }, { "Two.ns4p", storedAt ("ns4p", 1, 9) } }, 1 },
        { "B and C", { { "One.ns4p", storedAt ("ns4p", 1, 0) }, { "Two.ns4p", storedAt ("ns4p", 2, 0) } }, -1 },
        { "only Live entries", { { "Set.ns4l", storedAt ("ns4l", 3, 0) } }, -1 },
        { "a Bank C folder over header B", { { "x/Bank C/One.ns4p", storedAt ("ns4p", 1, 0) }, { "Two.ns4p", storedAt ("ns4p", 2, 5) } }, 2 },
        { "stored bank 9 is B", { { "One.ns4p", storedAt ("ns4p", 9, 0) } }, 1 },
        { "Live entries in other banks do not count", { { "One.ns4p", storedAt ("ns4p", 6, 0) }, { "L.ns4l", storedAt ("ns4l", 2, 0) } }, 6 },
        { "no Nord entries", { { "readme.txt", nordlib::textBytes ("hello") } }, -1 },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        const auto bundle = writeBundle (folder.getChildFile ("b" + juce::String (n++) + ".ns4b"), c.entries);
        EXPECT_EQ (NordStage4ProgramLists::singleBankOfBundle (bundle), c.bank) << c.label;
    }

    // The bank chosen for the bundle in program memory is not what the bundle itself says.
    const auto chosen = writeBundle (folder.getChildFile ("chosen.ns4b"), { { "One.ns4p", storedAt ("ns4p", 3, 0) } });
    ASSERT_TRUE (NordPaths::setProgramBank (chosen, 6));
    // Answers the stored 3, not the chosen 6. This differs from the collected list, where the
    // chosen bank wins.
    EXPECT_EQ (NordStage4ProgramLists::singleBankOfBundle (chosen), 3);

    // A file that cannot be opened as a zip gives the same -1 as a bundle without programs, and so
    // does a path that does not exist.
    const auto garbage = writeNordFile (folder.getChildFile ("garbage.ns4b"), nordlib::textBytes ("not a zip"));
    EXPECT_EQ (NordStage4ProgramLists::singleBankOfBundle (garbage), -1);
    EXPECT_EQ (NordStage4ProgramLists::singleBankOfBundle (folder.getChildFile ("missing.ns4b")), -1);
}

TEST (NordProgramList, FindingTheCurrentProgram)
{
    const juce::File set ("/tmp/set.ns4b"), plain ("/tmp/plain.ns4p");
    // Hymn appears twice on purpose, once as a plain file and once in the bundle, so a search by
    // name has two candidates.
    const std::vector<Stage4ProgramItem> list { { plain, {}, "Hymn", "A:11", 0, 0 },
                                                { set, "Bank A/Hymn.ns4p", "Hymn", "A:12", 0, 1 },
                                                { set, "Bank A/Praise.ns4p", "Praise", "A:13", 0, 2 } };

    // The name counts just when byName is set: the "not listed" row passes "Hymn", which is in the
    // list, and still expects -1. With byName set, case is ignored and the first match wins, so
    // "HYMN" gives 0 and not 1.
    struct FindCase { const char* label; juce::File file; const char* entry; bool byName; const char* name; int index; };
    const FindCase cases[] = {
        { "plain file", plain, "", false, "", 0 },
        { "bundle entry, case ignored", set, "bank a/PRAISE.ns4p", false, "", 2 },
        { "not listed", set, "Other.ns4p", false, "Hymn", -1 },
        { "not listed, by name", set, "Other.ns4p", true, "praise", 2 },
        { "by name, first of two", juce::File ("/tmp/x.ns4p"), "", true, "HYMN", 0 },
        { "nothing matches", juce::File ("/tmp/x.ns4p"), "", true, "Other", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::nord::findStage4ProgramIndex (list, c.file, c.entry, c.byName, c.name), c.index) << c.label;
}
