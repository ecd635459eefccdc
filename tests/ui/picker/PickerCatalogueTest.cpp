// The catalogue of layer content and the strips' combos built from it: fixed entries and their order, library and
// category grouping, hidden organ and legacy piano samples, plug-in subtitles, SoundFont listing, the combo's
// contents, and the file a timbre is previewed with.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/picker/PickerCatalogue.h"

#include <gtest/gtest.h>

using namespace belvarion::picker;
using belvarion::test::utf8;

namespace
{
    // Sets just the fields that naming and grouping read. The file list stays empty, so the
    // catalogue tests need no samples on disk.
    TimbreEntry catalogueTestEntry (const char* name, const char* category, const char* library)
    {
        TimbreEntry e;
        e.name = name;
        e.category = category;
        e.library = library;
        return e;
    }

    // Reduces a catalogue to its ids in list order, so one comparison checks membership, order and
    // duplicates together.
    juce::Array<int> idsOf (const juce::Array<TimbrePicker::Item>& items)
    {
        juce::Array<int> ids;

        for (auto& i : items)
            ids.add (i.comboId);

        return ids;
    }

    // The strings go in exactly as given, so a test can pass an empty or space-padded format or
    // maker and see how the entry is cleaned up.
    juce::PluginDescription catalogueTestPlugin (const char* name, const char* format, const char* maker)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.manufacturerName = maker;
        d.fileOrIdentifier = juce::String ("/plugins/") + name;
        d.isInstrument = true;
        return d;
    }
}

TEST (PickerCatalogue, WithoutTimbresTheFixedEntriesStandInOrder)
{
    // With no timbres, plug-ins or SoundFonts, what is left is the empty channel, four fixed
    // instruments and two import actions. The ids are no sort key: 469999 stands before 459999.
    const auto items = buildLocalCatalogue ({}, false, {}, {});
    EXPECT_EQ (idsOf (items), (juce::Array<int> { 1, 400000, 400001, 400002, 400003, 469999, 459999 }));

    EXPECT_EQ (items[0].name, "Canal vazio / remover instrumento");
    EXPECT_EQ (items[0].section, "CANAL");
    EXPECT_EQ (items[0].glyphKind, 8);
    EXPECT_EQ (items[4].name, "Vavazoz Hybrid");
    EXPECT_EQ (items[4].glyphKind, 5);
    // The UTF-8 bytes are spelled as escapes: c2 b7 is the middle dot between the two halves of a
    // subtitle.
    EXPECT_EQ (items[4].subtitle, utf8 ("Camadas & Pad \xc2\xb7 Motor dedicado"));
    EXPECT_EQ (items[1].subtitle, utf8 ("\xc3\x93rg\xc3\xa3o \xc2\xb7 Motor dedicado"));
    EXPECT_TRUE (items[5].importAction);
    EXPECT_TRUE (items[6].importAction);
    EXPECT_EQ (items[6].section, "SOUNDFONTS");
}

TEST (PickerCatalogue, TimbresGroupByLibraryThenCategoryAndHideOrgans)
{
    const juce::Array<TimbreEntry> entries {
        catalogueTestEntry ("Warm Pad", "", "Worship"),          // 0: PADS by name
        catalogueTestEntry ("Concert Grand", "PIANOS", ""),      // 1: empty label
        catalogueTestEntry ("Rhodes Mk1", "EP & TECLAS", "Worship"), // 2
        catalogueTestEntry ("Hammond B3", "", "Worship"),        // 3: organ-like, never listed
        catalogueTestEntry ("Felt Piano", "PIANOS", "Worship"),  // 4
        catalogueTestEntry ("Odd", "ZZZ", "Worship"),            // 5: category outside the order
        catalogueTestEntry ("Bright Piano", "PIANOS", "Worship"),// 6
    };

    juce::Array<TimbrePicker::Item> items;
    // An id is 2 plus the entry's index in the input, not its place in the list: Felt Piano at
    // index 4 gets 6 and Bright Piano at index 6 gets 8. The skipped entries 3 and 5 leave gaps at
    // 5 and 7, so the id still leads back to the right entry.
    appendSampleTimbreEntries (items, entries, false);
    // Worship first (first seen), pianos in engine order, then EP, then pads; then the empty label.
    EXPECT_EQ (idsOf (items), (juce::Array<int> { 6, 8, 4, 2, 3 }));
    // The section is the library label in capitals, while the subtitle keeps the label as written.
    EXPECT_EQ (items[0].section, "WORSHIP");
    EXPECT_EQ (items[0].subtitle, utf8 ("Piano ac\xc3\xbastico \xc2\xb7 Worship"));
    // Warm Pad came in without a category, so PADS was derived from its name.
    EXPECT_EQ (items[3].category, "PADS");
    EXPECT_EQ (items[4].section, "BIBLIOTECA");
    EXPECT_TRUE (items[4].subtitle.endsWith (utf8 (" \xc2\xb7 Biblioteca")));

    // Once a stage-piano library exists, the sample pianos and electric pianos go.
    juce::Array<TimbrePicker::Item> withNord;
    // Only Warm Pad remains. Concert Grand goes too, although it belongs to no library, and Warm
    // Pad keeps id 2 because the index still counts the hidden entries.
    appendSampleTimbreEntries (withNord, entries, true);
    EXPECT_EQ (idsOf (withNord), (juce::Array<int> { 2 }));
}

TEST (PickerCatalogue, PluginEntriesNameKindAndSubtitle)
{
    const juce::Array<juce::PluginDescription> plugins {
        catalogueTestPlugin ("Kontakt 7", "VST3", "Maker"),
        catalogueTestPlugin ("Bare", "", ""),
        catalogueTestPlugin ("Synth One", " VST3 ", " "),
    };

    juce::Array<TimbrePicker::Item> items;
    // Plug-in ids are 500000 plus the index in the input array, so the order of that array must
    // not change between listing and lookup.
    appendInstrumentPluginEntries (items, plugins);
    ASSERT_EQ (items.size(), 3);

    struct Case { int id; int kind; const char* subtitle; };
    // Format and maker are trimmed, and the dot appears only when both have text: " VST3 " with a
    // blank maker gives "VST3". With neither, a fixed text stands in. The row named Kontakt 7 has
    // its own kind, 10.
    const Case cases[] { { 500000, 10, "VST3 \xc2\xb7 Maker" }, { 500001, 11, "Plugin externo" }, { 500002, 11, "VST3" } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (items[i].comboId, cases[i].id);
        EXPECT_EQ (items[i].glyphKind, cases[i].kind);
        EXPECT_EQ (items[i].subtitle, utf8 (cases[i].subtitle));
        EXPECT_EQ (items[i].category, "PLUGINS");
        EXPECT_EQ (items[i].section, "PLUGINS / KONTAKT");
    }
}

TEST (PickerCatalogue, SoundFontsAreListedOnceInNaturalOrder)
{
    const auto folder = belvarion::test::freshFolder ("soundfonts");
    // Each file holds a single letter, so a listing that checked for real SoundFont data would
    // come back empty. The extension decides, in either letter case.
    for (auto* name : { "Piano 10.sf2", "Piano 9.SF2", "notes.txt", "Strings.sf2" })
        folder.getChildFile (name).replaceWithText ("x");
    folder.getChildFile ("sub").createDirectory();
    // A matching file one level down must stay out, since the listing does not descend into
    // subfolders.
    folder.getChildFile ("sub/Deep.sf2").replaceWithText ("x");

    const auto files = listSoundFontFiles (folder);
    // Natural order compares digit runs as numbers, so 9 comes before 10. A plain text sort would
    // put "Piano 10" first, because 1 sorts before 9.
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0].getFileName(), "Piano 9.SF2");
    EXPECT_EQ (files[1].getFileName(), "Piano 10.sf2");
    EXPECT_EQ (files[2].getFileName(), "Strings.sf2");

    juce::Array<TimbrePicker::Item> items;
    appendSoundFontEntries (items, files);
    // Ids are 450000 plus the index in the sorted file list, so index 1 is "Piano 10", named
    // without its extension.
    EXPECT_EQ (items[1].comboId, 450001);
    EXPECT_EQ (items[1].name, "Piano 10");
    EXPECT_EQ (items[1].glyphKind, 1);
    EXPECT_EQ (items[2].subtitle, utf8 ("SoundFont \xc2\xb7 SF2"));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE (listSoundFontFiles (folder.getChildFile ("missing")).isEmpty());
}

TEST (PickerCatalogue, ComboStartsEmptyUnderSectionsWithoutRemoteEntries)
{
    auto items = buildLocalCatalogue ({ catalogueTestEntry ("Grand", "PIANOS", "Lib") }, false, {}, {});
    TimbrePicker::Item remote;
    remote.comboId = 800000;
    remote.name = "Baixavel";
    remote.section = "Vedizur para baixar";
    remote.remote = true;
    items.add (remote);

    juce::ComboBox combo;
    // An item from an earlier fill, which must be gone afterwards: filling replaces the contents
    // rather than adding to them.
    combo.addItem ("stale", 77);
    fillInstrumentCombo (combo, items);

    // The combo shows its own short text for id 1 instead of the catalogue's longer name for the
    // same entry.
    EXPECT_EQ (combo.getItemText (0), "(vazio)");
    EXPECT_EQ (combo.getItemId (0), 1);
    EXPECT_EQ (combo.indexOfItemId (77), -1);
    EXPECT_EQ (combo.indexOfItemId (800000), -1) << "remote entries are never in a combo";
    // Eight in all: the empty entry, four fixed instruments, two import actions and one timbre.
    // JUCE leaves section headings out of this count.
    EXPECT_EQ (combo.getNumItems(), 1 + 4 + 1 + 1 + 1);

    // The sections stand as headings of the combo's menu, in catalogue order.
    juce::StringArray headings;
    // Headings carry no item id, so they can be reached only by walking the menu itself. The empty
    // entry's section "CANAL" gets no heading.
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    EXPECT_EQ (headings, (juce::StringArray { "SOLMEA ORGAN ENGINE", "NORD STAGE / LIBRARY", "SOUNDFONTS", "LIB" }));
}

TEST (PickerCatalogue, PreviewFileIsTheFirstC3OrC4ElseTheMiddleOne)
{
    // The paths are only put together and no file is created, so the choice must rest on the names
    // and their order.
    auto entryWith = [] (std::initializer_list<const char*> names)
    {
        TimbreEntry e;
        for (auto* n : names)
            e.files.add (juce::File ("/lib/t").getChildFile (n));
        return e;
    };

    // An initializer_list does not own its elements. Here the braces initialise the struct
    // directly, which keeps the underlying arrays alive as long as the table; copying a list out
    // of a temporary would not.
    struct Case { std::initializer_list<const char*> files; const char* expected; };
    // The name match comes first and the format check after it: "a_C3.sf2" is chosen and then
    // refused, with no fallback to "b.wav". For the middle, four files give index 2, the third
    // file, and a single file gives index 0.
    const Case cases[] {
        { { "a.wav", "Grand_C3.wav", "Grand_c4.wav" }, "Grand_C3.wav" },   // the first of either word
        { { "x_C4.flac", "y_c3.flac" }, "x_C4.flac" },
        { { "1.wav", "2.wav", "3.wav", "4.wav" }, "3.wav" },               // the middle: index count / 2
        { { "a_C3.sf2", "b.wav" }, "" },                                   // a format outside the list: no preview
        { { "only.mp3" }, "only.mp3" },
        { {}, "" },
    };

    for (auto& c : cases)
    {
        const auto f = previewFileFor (entryWith (c.files));
        // An empty File means no preview, and it is mapped to an empty string so that the table
        // can express it.
        EXPECT_EQ (f == juce::File() ? juce::String() : f.getFileName(), juce::String (c.expected));
    }
}
