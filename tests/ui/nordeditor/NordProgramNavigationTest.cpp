// Moving through the Nord editor's lists: stepping with wrap-around, the PROGRAMA 1–8 page slots, the current quick
// preset, the quick-preset list of a synth channel that last loaded from a bundle, and the PROGRAMAS menu.

#include "ui/nordeditor/NordProgramNavigation.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;
using belvarion::nord::QuickPresetEntry;
using belvarion::nord::Stage4ProgramItem;

namespace
{
    // Feeds hand-built lists, small fixture folders and menu inputs to the navigation functions
    // and compares the index, list or menu that comes back. The index functions work on the
    // position of an item in the list they are given, so the order in which a test builds its list
    // decides the expected numbers. An answer of -1 means that there is nothing to go to. Menus
    // are flattened to one string per item, one level at a time, and submenus are looked up by the
    // start of their title and flattened in turn.
    std::vector<Stage4ProgramItem> programsAt (std::initializer_list<std::pair<int, int>> places)
    {
        std::vector<Stage4ProgramItem> list;

        // The name carries bank * 64 + slot, so bank 0, slot 1 becomes "P1" and bank 2, slot 9
        // becomes "P137". The location text is left empty, and a test that shows it must fill it
        // in.
        for (auto [bank, slot] : places)
            list.push_back ({ juce::File ("/p/" + juce::String (bank) + "-" + juce::String (slot) + ".ns4p"), {},
                              "P" + juce::String (bank * 64 + slot), {}, bank, slot });

        return list;
    }

    /** "text|enabled|ticked" of every item of a menu level, submenus as "text>" and headers as "#text". */
    std::vector<std::string> describeMenu (const juce::PopupMenu& menu)
    {
        std::vector<std::string> out;

        // The iterator stays on this level and does not enter submenus, which is why a submenu
        // shows up here as a single line ending in ">".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Separators and headers are handled first, as they get no state marks. For other
            // items just the unusual states are written: text with no mark means enabled and not
            // ticked.
            if (item.isSeparator)
                out.push_back ("---");
            else if (item.isSectionHeader)
                out.push_back (("#" + item.text).toStdString());
            else
                out.push_back ((item.text + (item.subMenu != nullptr ? ">" : "") + (item.isEnabled ? "" : "|off")
                                + (item.isTicked ? "|ticked" : "")).toStdString());
        }

        return out;
    }

    // Finds the first submenu whose title starts with the prefix, as titles may carry a count,
    // such as "Banco A  (2)". The result points into the given menu, which must outlive it, and is
    // null when nothing matches.
    const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& prefix)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text.startsWith (prefix))
                return it.getItem().subMenu.get();

        return nullptr;
    }
}

TEST (NordProgramNavigation, SteppingWrapsAtBothEnds)
{
    // The sum is wrapped into 0..count-1: 60 + 8 = 68 gives 4 of 64, and 3 - 8 = -5 gives 59. With
    // no current item (-1) a step in either direction lands on 0, and an empty list gives -1.
    struct Case { int current, delta, count, expected; };

    for (const auto& c : { Case { 0, -1, 5, 4 }, Case { 4, 1, 5, 0 }, Case { -1, 1, 5, 0 }, Case { -1, -1, 5, 0 },
                           Case { 60, 8, 64, 4 }, Case { 3, -8, 64, 59 }, Case { 2, 13, 5, 0 }, Case { 0, 1, 0, -1 } })
        EXPECT_EQ (belvarion::nord::wrappedListIndex (c.current, c.delta, c.count), c.expected)
            << c.current << " + " << c.delta << " of " << c.count;

    // The dial steps quick presets when no program is listed, or without a session while presets exist.
    struct Choice { bool programsEmpty, session, presetsEmpty, presets; };

    // An empty program list leads to the presets even when there are none. With programs listed,
    // that takes both no session and at least one preset.
    for (const auto& c : { Choice { true, true, true, true }, Choice { false, false, false, true },
                           Choice { false, false, true, false }, Choice { false, true, false, false } })
        EXPECT_EQ (belvarion::nord::programStepGoesToPresets (c.programsEmpty, c.session, c.presetsEmpty), c.presets);
}

TEST (NordProgramNavigation, PageSlotsOfTheCurrentProgram)
{
    // Bank A slots 16, 17, 19; bank B slot 3; bank C slot 63.
    const auto programs = programsAt ({ { 0, 16 }, { 0, 17 }, { 0, 19 }, { 1, 3 }, { 2, 63 } });

    // A page is eight slots. The current program at index 1 has slot 17, so its page starts at 16
    // and position 3 means slot 19, index 2. Position 5 means slot 21, which holds nothing, and
    // gives -1.
    struct Case { const char* label; int current; bool session; int storedBank, storedSlot, position, expected; };
    // Without a listed current program the page comes from the session's stored place, or is page
    // 1 of bank A without a session. Stored slot 60 lies on the page starting at 56, so position 7
    // is slot 63. If that place is empty, the position itself is used as a list index, limited to
    // the last item: 7 becomes 4 here.
    const Case cases[] = {
        { "current A:32, position 3 → A slot 19", 1, true, 0, 0, 3, 2 },
        { "current A:32, empty position → nothing", 1, true, 0, 0, 5, -1 },
        { "position clamped into 0..7", 1, true, 0, 0, 12, -1 },
        { "not listed, session stores B:14", -1, true, 1, 3, 3, 3 },
        { "not listed, stored slot 60 is page 7", -1, true, 2, 60, 7, 4 },
        { "not listed, stored slot above 63 is page 7", -1, true, 2, 200, 7, 4 },
        { "stored bank above 7 counts as H: no match, list index", -1, true, 9, 0, 3, 3 },
        { "no session: A page 1, no match, list index 3", -1, false, 0, 0, 3, 3 },
        { "no session, index past the list: the last", -1, false, 0, 0, 7, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::nord::stage4SlotTargetIndex (programs, c.current, c.session, c.storedBank, c.storedSlot,
                                                           c.position),
                   c.expected)
            << c.label;

    // The fallback to a list index must not invent an item when there are no programs.
    EXPECT_EQ (belvarion::nord::stage4SlotTargetIndex ({}, -1, false, 0, 0, 0), -1);
}

TEST (NordProgramNavigation, CurrentQuickPreset)
{
    const juce::File bundle ("/n/Sunday.ns4b"), piano ("/n/Grand.npno");
    // The same piano is present inside the bundle and as a plain file, so file and entry path
    // together have to tell them apart.
    const std::vector<QuickPresetEntry> presets {
        { bundle, "Pianos/Grand.npno", "Grand (bundle)", {}, "BUNDLE PIANOS", 1, 0 },
        { piano, {}, "Grand", {}, "GRAND", 10, 0 },
        { juce::File ("/n/Upright.npno"), {}, "Upright", {}, "UPRIGHT", 11, 0 },
    };

    struct Case { juce::File file; const char* entry; const char* programText; int expected; };
    // The shown name is a fallback for an empty entry path. In the fourth row "Upright" would
    // match, but an entry path is given and not found, so the answer is -1. Empty file and texts
    // match nothing.
    const Case cases[] = {
        { bundle, "pianos/grand.npno#layer=1", "", 0 },      // the entry up to "#", case ignored
        { piano, "", "whatever", 1 },                        // by file
        { juce::File ("/elsewhere/x.npno"), "", "UPRIGHT", 2 },   // by the shown name when there is no entry
        { juce::File ("/elsewhere/x.npno"), "Pianos/Other.npno", "Upright", -1 },
        { juce::File(), "", "", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::nord::findQuickPresetIndex (presets, c.file, c.entry, c.programText), c.expected)
            << c.entry << " / " << c.programText;
}

TEST (NordProgramNavigation, SynthChannelListsItsBundleFirstThenSamples)
{
    nordlib::ScopedNordPlaces places;
    // The bundle holds a program and a sample, and the two end up in separate groups of the list,
    // programs first.
    const auto bundle = writeBundle (places.nordFile ("Culto.ns4b"),
                                     { { "Bank A/Hino.ns4p", storedAt ("ns4p", 0, 0) },
                                       { "Synth/Pad.ns4y", parseablePreset ("ns4y", 0, 1) } });
    // Written before Bell but expected after it: the order comes from the names. A single byte of
    // content is enough for the file to be listed.
    writeNordFile (places.nordFile ("Samples/Strings.nsmp3"), { 'x' });
    writeNordFile (places.nordFile ("Samples/Bell.ns4y"), parseablePreset ("ns4y", 0, 2));
    writeNordFile (places.nordFile ("Other.ns4b"), { 'x' });   // a bundle the sample patterns find: not an entry

    const auto list = belvarion::nord::collectQuickPresets (true, bundle);
    std::vector<std::string> described;

    for (const auto& e : list)
        described.push_back ((e.group + ": " + e.displayName + " (" + e.detail + ")").toStdString());

    // The comparison covers order as well as content, so it also shows that neither bundle file
    // appears as an entry of its own.
    EXPECT_EQ (described, (std::vector<std::string> { "BUNDLE PROGRAMS: Hino (NS4P)", "BUNDLE SAMPLES: Pad (NS4Y)",
                                                      "NORD SAMPLES / PADS: Bell (NS4Y)",
                                                      "NORD SAMPLES / PADS: Strings (NSMP3)" }));

    // A piano channel without a bundle lists no samples.
    EXPECT_TRUE (belvarion::nord::collectQuickPresets (false, {}).empty());
}

TEST (NordProgramNavigation, ProgramsMenuComposition)
{
    using belvarion::nord::ProgramMenuInputs;

    // Empty memory and no list file.
    ProgramMenuInputs empty;
    // With nothing to show, the banks and the catalogue stay visible but disabled, while the Live
    // submenu is left out altogether. Non-ASCII labels go through utf8 so that they are compared
    // as the same characters.
    EXPECT_EQ (describeMenu (belvarion::nord::buildStage4ProgramMenu (empty)),
               (std::vector<std::string> { "#PROGRAMAS", utf8 ("Bancos A–H  (memória vazia)>|off").toStdString(),
                                           utf8 ("Catálogo Nord>|off").toStdString(), "---",
                                           utf8 ("#MEMÓRIA").toStdString(),
                                           utf8 ("Programas da memória e backup…|off").toStdString() }));

    // Programs in banks A and C, a Live set, a curated list, an import hook.
    auto programs = programsAt ({ { 0, 0 }, { 2, 9 }, { 0, 1 } });
    // The locations are set by hand because they form the start of each program's menu text. Slot
    // 9 is page 2, position 2, hence C:22.
    programs[0].location = "A:11";
    programs[1].location = "C:22";
    programs[2].location = "A:12";
    const auto live = programsAt ({ { 0, 3 } });
    const std::vector<QuickPresetEntry> presets { { {}, {}, "Grand", "XL", "GRAND", 10, 0 } };
    // The inputs hold addresses of the local lists, which must stay alive while the menu is built.
    // The last two values are the current program's and the current preset's list indices, and
    // they decide the ticks.
    ProgramMenuInputs full { &programs, &live, &presets, true, true, 2, 0 };
    const auto menu = belvarion::nord::buildStage4ProgramMenu (full);

    EXPECT_EQ (describeMenu (menu),
               (std::vector<std::string> { "#PROGRAMAS", utf8 ("Bancos A–H>").toStdString(), "Live>",
                                           utf8 ("Catálogo Nord>").toStdString(), "---", utf8 ("#MEMÓRIA").toStdString(),
                                           utf8 ("Programas da memória e backup…").toStdString(),
                                           utf8 ("Importar backup…").toStdString(), utf8 ("Esvaziar memória…").toStdString(),
                                           "Mostrar todos os programas das pastas" }));

    const auto* banks = subMenuNamed (menu, "Bancos");
    // Stops the test here if the submenu is absent, since the next lines dereference the pointer.
    ASSERT_NE (banks, nullptr);
    // Banks without programs get no submenu, so B is skipped between A and C.
    EXPECT_EQ (describeMenu (*banks), (std::vector<std::string> { "Banco A  (2)>", "Banco C  (1)>" }));
    // The tick follows the index in the whole list: index 2 is A:12, although it is the second
    // item within its bank.
    EXPECT_EQ (describeMenu (*subMenuNamed (*banks, "Banco A")), (std::vector<std::string> { "A:11   P0", "A:12   P1|ticked" }));
    EXPECT_EQ (describeMenu (*subMenuNamed (menu, utf8 ("Catálogo"))), (std::vector<std::string> { "#GRAND", "Grand  (XL)|ticked" }));
}
