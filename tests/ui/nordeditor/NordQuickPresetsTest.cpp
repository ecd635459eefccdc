// The quick-preset menu's order, the one-piano-per-name rule, the menu's result handler, and the program chip's text.

#include "ui/nordeditor/NordProgramChip.h"
#include "ui/nordeditor/NordQuickPresets.h"

#include <gtest/gtest.h>

using belvarion::nord::NpnoHeaderSummary;
using belvarion::nord::QuickPresetEntry;

namespace
{
    // Fills only the fields that the sort test and the merge test look at. The file takes the
    // display name when none is passed, so quickEntry ("Aria", 11, 0) points to /tmp/quick/Aria;
    // the path is only a value and nothing is created on disk.
    QuickPresetEntry quickEntry (const char* name, int order, int tie, const char* file = "")
    {
        QuickPresetEntry e;
        e.displayName = name;
        e.order = order;
        e.orderTie = tie;
        e.file = juce::File ("/tmp/quick").getChildFile (juce::String (file).isEmpty() ? juce::String (name) : juce::String (file));
        return e;
    }

    // Joins name and tie, as in "grand/1", so one vector comparison checks the whole order and
    // still tells two entries apart whose names differ only in case.
    std::vector<std::string> namesOf (const std::vector<QuickPresetEntry>& list)
    {
        std::vector<std::string> out;

        for (const auto& e : list)
            out.push_back ((e.displayName + "/" + juce::String (e.orderTie)).toStdString());

        return out;
    }

    // headerCode lands in version and pianoCode in subtypeCode; the case labels of the merge test
    // use these parameter names, not the field names.
    NpnoHeaderSummary pianoSummary (const char* name, uint32_t sizeCode, uint16_t headerCode = 0, uint8_t pianoCode = 0)
    {
        NpnoHeaderSummary s;
        s.valid = true;
        s.name = name;
        s.category = "Grand";
        s.sizeCode = sizeCode;
        s.version = headerCode;
        s.subtypeCode = pianoCode;
        return s;
    }
}

TEST (NordQuickPresets, MenuOrder)
{
    // The order number decides first, then the name without regard to case, then the tie. "Grand"
    // with tie 3 is put in before "grand" with tie 1 and must come out after it, so the tie counts
    // and not the insertion. "Piano 2" before "piano 10" needs digits compared as numbers, since
    // as text "1" would sort before "2". Both pianos have tie 0 and still follow the two grands,
    // so the name outranks the tie.
    std::vector<QuickPresetEntry> list { quickEntry ("piano 10", 10, 0), quickEntry ("Grand", 10, 3), quickEntry ("Bells", 20, 0),
                                         quickEntry ("Song", 0, 0), quickEntry ("grand", 10, 1), quickEntry ("Piano 2", 10, 0),
                                         quickEntry ("Bundle Piano", 1, 0), quickEntry ("Aria", 11, 0) };
    belvarion::nord::sortQuickPresets (list);
    EXPECT_EQ (namesOf (list), (std::vector<std::string> { "Song/0", "Bundle Piano/0", "grand/1", "Grand/3", "Piano 2/0",
                                                           "piano 10/0", "Aria/0", "Bells/0" }));
}

TEST (NordQuickPresets, OnePianoPerNameKeepsTheBestFileAtTheFirstPosition)
{
    // secondWins holds only when the second file is strictly better: size rank first, then header
    // code, then piano code. A lower rank is not reached once a higher one differs, which is why
    // size 3 with codes 9 and 9 and size 2 with codes 0 and 0 are settled by size alone.
    struct MergeCase { const char* label; NpnoHeaderSummary first, second; bool secondWins; };
    // The header code is 16 bits wide. 0xFFFF is ranked as 0, so it loses to 5 and even to 1,
    // while 0x8000 is 32768 and beats 5; read as a signed number it would be -32768 and lose.
    const MergeCase cases[] = {
        { "larger size rank", pianoSummary ("Silver Grand", 2), pianoSummary ("Silver Grand", 3), true },
        { "smaller size rank", pianoSummary ("Silver Grand", 3, 9, 9), pianoSummary ("Silver Grand", 2), false },
        { "equal size, larger header code", pianoSummary ("Silver Grand", 2, 5), pianoSummary ("Silver Grand", 2, 7), true },
        { "0xFFFF counts as 0", pianoSummary ("Silver Grand", 2, 5), pianoSummary ("Silver Grand", 2, 0xffff), false },
        { "0xFFFF loses to 1", pianoSummary ("Silver Grand", 2, 0xffff), pianoSummary ("Silver Grand", 2, 1), true },
        { "header code compared unsigned", pianoSummary ("Silver Grand", 2, 5), pianoSummary ("Silver Grand", 2, 0x8000), true },
        { "equal codes, larger piano code", pianoSummary ("Silver Grand", 1, 4, 1), pianoSummary ("Silver Grand", 1, 4, 2), true },
        { "full tie keeps the first", pianoSummary ("Silver Grand", 1, 4, 2), pianoSummary ("Silver Grand", 1, 4, 2), false },
        { "names differ only in case", pianoSummary ("Silver Grand", 1), pianoSummary ("SILVER GRAND", 4), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The list already holds an entry that is no piano, so the first piano stands at index 1.
        // A merge that remembered positions by counting its own pianos would be off by one here.
        std::vector<QuickPresetEntry> list { quickEntry ("Bundle Song", 0, 0) };
        // The merge carries what it has seen from one add to the next, so it belongs to one list;
        // a new one per case keeps names of an earlier case from matching.
        belvarion::nord::QuickPresetPianoMerge merge;

        merge.add (list, belvarion::nord::quickPresetForPiano (juce::File ("/tmp/one.npno"), c.first), c.first);
        // Another piano goes between the two files of the same name. Replacing in place keeps
        // Silver Grand at index 1, whereas removing it and appending the winner would move it
        // behind Bright Upright.
        merge.add (list, belvarion::nord::quickPresetForPiano (juce::File ("/tmp/other.npno"), pianoSummary ("Bright Upright", 1)),
                   pianoSummary ("Bright Upright", 1));
        merge.add (list, belvarion::nord::quickPresetForPiano (juce::File ("/tmp/two.npno"), c.second), c.second);

        ASSERT_EQ (list.size(), 3u);
        EXPECT_EQ (list[1].file, juce::File (c.secondWins ? "/tmp/two.npno" : "/tmp/one.npno"));
        // The winner brings its own spelling along: in the case that differs only in case, the
        // entry ends up as "SILVER GRAND".
        EXPECT_EQ (list[1].displayName, (c.secondWins ? c.second : c.first).name);
        EXPECT_EQ ((uint32_t) list[1].orderTie, (c.secondWins ? c.second : c.first).sizeCode);
        EXPECT_EQ (list[2].displayName, "Bright Upright");
    }

    // A later third file is measured against the one that replaced the first.
    std::vector<QuickPresetEntry> list;
    belvarion::nord::QuickPresetPianoMerge merge;
    const juce::File files[] = { juce::File ("/tmp/a.npno"), juce::File ("/tmp/b.npno"), juce::File ("/tmp/c.npno") };
    // b (size 3) replaces a (size 1). c (size 2) would beat a but must lose to b, and its codes of
    // 99 do not help because size is compared first.
    const NpnoHeaderSummary summaries[] = { pianoSummary ("Grand", 1), pianoSummary ("Grand", 3), pianoSummary ("Grand", 2, 99, 99) };

    for (int i = 0; i < 3; ++i)
        merge.add (list, belvarion::nord::quickPresetForPiano (files[i], summaries[i]), summaries[i]);

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].file, files[1]);
}

TEST (NordQuickPresets, PianoEntryFields)
{
    struct FieldCase { const char* label; const char* name; const char* category; uint32_t categoryCode, sizeCode;
                       const char* file; const char* shownName; const char* group; int order, tie; };
    // The order is 10 plus the category code, so codes 0, 1, 3 and 7 give 10, 11, 13 and 17, and
    // the tie is the size code. The group is the category in capitals, or PIANO when it is empty;
    // an empty name falls back to the file name without its extension.
    const FieldCase cases[] = {
        { "grand XL", "Velvet Grand", "Grand", 0, 4, "/tmp/v.npno", "Velvet Grand", "GRAND", 10, 4 },
        { "electric, no size", "Suitcase", "EPiano", 3, 0, "/tmp/s.npno", "Suitcase", "EPIANO", 13, 0 },
        { "no category", "Odd", "", 7, 1, "/tmp/o.npno", "Odd", "PIANO", 17, 1 },
        { "no name in the header", "", "Upright", 1, 2, "/tmp/Baby Upright.npno", "Baby Upright", "UPRIGHT", 11, 2 },
    };

    for (const auto& c : cases)
    {
        NpnoHeaderSummary s;
        s.name = c.name;
        s.category = c.category;
        s.categoryCode = c.categoryCode;
        s.sizeCode = c.sizeCode;
        const auto e = belvarion::nord::quickPresetForPiano (juce::File (c.file), s);
        EXPECT_EQ (e.displayName, juce::String (c.shownName)) << c.label;
        EXPECT_EQ (e.group, juce::String (c.group)) << c.label;
        EXPECT_EQ (e.order, c.order) << c.label;
        EXPECT_EQ (e.orderTie, c.tie) << c.label;
        EXPECT_EQ (e.detail, s.buildStudioSubtitle()) << c.label;
        // An empty entry path marks a piano that is a file of its own; for an entry inside a
        // bundle this field holds the path within the bundle.
        EXPECT_TRUE (e.entryPath.isEmpty()) << c.label;
    }
}

TEST (NordQuickPresets, BundleAndSampleEntryFields)
{
    using belvarion::nord::NordFormatKind;
    const juce::File bundle ("/tmp/Sunday.ns4b");

    struct EntryCase { NordFormatKind kind; const char* path; bool listed; const char* group; int order; const char* detail; };
    // The kind decides whether an entry is listed and in which group. Programs get order 0, ahead
    // of pianos and samples at 1, and a synth preset counts as a sample. System settings and
    // unknown kinds give an empty optional.
    const EntryCase cases[] = {
        { NordFormatKind::Stage4Program, "Program/Bank A/Hymn.ns4p", true, "BUNDLE PROGRAMS", 0, "NS4P" },
        { NordFormatKind::Stage4Live, "Live/Set.ns4l", true, "BUNDLE PROGRAMS", 0, "NS4L" },
        { NordFormatKind::PianoFile, "Piano/Grand.npno", true, "BUNDLE PIANOS", 1, "NPNO" },
        { NordFormatKind::SampleV4, "Samp Lib/Bells.nsmp4", true, "BUNDLE SAMPLES", 1, "NSMP4" },
        { NordFormatKind::Stage4SynthPreset, "Synth/Lead.ns4y", true, "BUNDLE SAMPLES", 1, "NS4Y" },
        { NordFormatKind::Stage4SystemSettings, "System.ns4t", false, "", 0, "" },
        { NordFormatKind::Unknown, "odd.bin", false, "", 0, "" },
    };

    for (const auto& c : cases)
    {
        belvarion::nord::NordBundleEntryInfo info;
        info.kind = c.kind;
        info.path = c.path;
        // The name has nothing to do with the path, so a display name taken from the path by
        // mistake would show up.
        info.name = "Shown";
        const auto e = belvarion::nord::quickPresetForBundleEntry (bundle, info);
        ASSERT_EQ (e.has_value(), c.listed) << c.path;

        // Only the unlisted kinds get this far with an empty optional, and reading through it
        // below would be undefined.
        if (! e)
            continue;

        EXPECT_EQ (e->group, juce::String (c.group)) << c.path;
        EXPECT_EQ (e->order, c.order) << c.path;
        EXPECT_EQ (e->detail, juce::String (c.detail)) << c.path;
        EXPECT_EQ (e->entryPath, juce::String (c.path)) << c.path;
        EXPECT_EQ (e->displayName, "Shown") << c.path;
        EXPECT_EQ (e->file, bundle) << c.path;
    }

    const auto sample = belvarion::nord::quickPresetForSampleFile (juce::File ("/tmp/Warm Pad.ns4y"));
    EXPECT_EQ (sample.displayName, "Warm Pad");
    EXPECT_EQ (sample.detail, "NS4Y");
    EXPECT_EQ (sample.group, "NORD SAMPLES / PADS");
    // Loose samples at 20 sort behind the loose pianos, whose orders in the cases above reach 17.
    EXPECT_EQ (sample.order, 20);
}

namespace
{
    // Records the indices instead of loading anything. It is a Component that the test can delete
    // while the handler lives on.
    class QuickMenuOwner : public juce::Component
    {
    public:
        std::vector<size_t> loaded;
        void loadQuickPresetAt (size_t index) { loaded.push_back (index); }
    };
}

TEST (NordQuickPresets, MenuResultLoadsTheChosenItemWhileTheEditorExists)
{
    // The owner lives on the heap so that it can be destroyed before the handler, as when an
    // editor closes under an open menu.
    auto owner = std::make_unique<QuickMenuOwner>();
    auto handler = belvarion::nord::makeQuickPresetMenuHandler (*owner);

    // Menu results count from 1 and list indices from 0, so 1 loads item 0 and 7 loads item 6.
    // JUCE reports 0 for a menu that was dismissed; it and negative results load nothing.
    handler (1);
    handler (0);
    handler (-1);
    handler (7);
    EXPECT_EQ (owner->loaded, (std::vector<size_t> { 0, 6 }));

    owner.reset();
    handler (2);   // the editor closed while the menu was open: nothing happens
}

TEST (NordProgramChip, Text)
{
    // Each expected chip text ends with this suffix. fromUTF8 is needed because a plain
    // juce::String constructor expects ASCII.
    const auto triangle = juce::String::fromUTF8 ("  \xe2\x96\xbe");
    const juce::File set ("/tmp/set.ns4b"), plain ("/tmp/Hymn.ns4p");
    const std::vector<belvarion::nord::Stage4ProgramItem> list { { plain, {}, "Hymn", "B:13", 1, 2 },
                                                                 { set, "Bank A/Praise.ns4p", "Praise", "A:15", 0, 4 } };

    struct ChipCase { const char* label; belvarion::nord::ProgramChipSession session; const char* name; const char* text; };
    // A listed program shows the list's own location: the plain one says 7, 7 in its session and
    // still reads B:13. Only an unlisted one is worked out from bank and slot: bank 2 is C, and
    // slot 9 is 9 / 8 + 1 = 2 and 9 % 8 + 1 = 2, so C:22. Slot 200 is clamped to 63, which gives
    // 88. Without a session, bank and slot are ignored.
    const ChipCase cases[] = {
        { "no session, nothing shown yet", {}, "", "Programas" },
        { "no session, a name shown", { false, plain, {}, 5, 5 }, "Grand Solo", "Grand Solo" },
        { "listed plain program", { true, plain, {}, 7, 7 }, "Hymn", "B:13  Hymn" },
        { "listed bundle entry, case ignored", { true, set, "bank a/praise.NS4P", 0, 0 }, "Praise", "A:15  Praise" },
        { "not listed: the stored location", { true, set, "Other.ns4p", 2, 9 }, "Other", "C:22  Other" },
        { "stored slot above 63", { true, juce::File ("/tmp/x.ns4p"), {}, 0, 200 }, "", "A:88  Programas" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::nord::programChipText (list, c.session, c.name), juce::String (c.text) + triangle) << c.label;

    belvarion::nord::NordProgramChip chip;
    EXPECT_EQ (chip.getButtonText(), "Programas" + triangle);
    // The chip asks for the session through this hook when it is refreshed, so the text follows
    // the session of that moment; before the hook is set, the chip shows its default text.
    chip.readSession = [&] { return belvarion::nord::ProgramChipSession { true, set, "Bank A/Praise.ns4p", 0, 0 }; };
    chip.refreshChip (list, "Praise");
    EXPECT_EQ (chip.getButtonText(), "A:15  Praise" + triangle);
}
