// The picker's rows under its filters and search, selection stepping and activation, clicks (star area, remote and
// import rows), favourites, categories and download states.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/picker/TimbrePicker.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;

namespace
{
    // Builds picker items by hand, feeds them to a TimbrePicker and checks what its rows,
    // selection and hooks do. Tests mostly go through PickerRig, which owns the picker and records
    // what its hooks report, so a test acts on the picker and then reads the rig's lists. Rows are
    // addressed by position, and positions shift when a filter or search rebuilds them, so tests
    // look an entry up again by id after such a change. Handlers are called directly and act at
    // once, while typed text needs the message loop to run first.
    TimbrePicker::Item pickerTestItem (int id, const char* name, const char* section, const char* category,
                                       bool remote = false, bool import = false)
    {
        TimbrePicker::Item i;
        i.comboId = id;
        i.name = name;
        i.section = section;
        i.category = category;
        i.glyphKind = 1;
        i.remote = remote;
        i.importAction = import;

        // The download id is built from the name, so "Remote Bells" becomes "timbre:Remote Bells",
        // the string the download tests must pass and expect back.
        if (remote)
        {
            i.downloadId = juce::String ("timbre:") + name;
            i.actionText = "Baixar";
        }

        return i;
    }

    /** A catalogue shaped like the console's: empty channel, organs, Nord import, SoundFonts, a library, downloads. */
    juce::Array<TimbrePicker::Item> pickerTestCatalogue()
    {
        // Array order is row order, so moving an entry changes the neighbours that the stepping
        // tests rely on. The organ has to stay the first visible entry and the remote one the
        // last.
        return {
            pickerTestItem (1, "Canal vazio / remover instrumento", "CANAL", ""),
            pickerTestItem (400000, "Tonewheel Organ", "SOLMEA ORGAN ENGINE", "ORGAOS"),
            pickerTestItem (469999, "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...", "NORD STAGE / LIBRARY", "OUTROS", false, true),
            pickerTestItem (450000, "Piano SF", "SOUNDFONTS", "OUTROS"),
            pickerTestItem (459999, "Importar arquivo .sf2...", "SOUNDFONTS", "OUTROS", false, true),
            pickerTestItem (2, "Grand Piano", "SOLMEA LIVE", "PIANOS"),
            pickerTestItem (3, "Warm Pad", "SOLMEA LIVE", "PADS"),
            pickerTestItem (500000, "Synth Plug", "PLUGINS / KONTAKT", "PLUGINS"),
            pickerTestItem (800000, "Remote Bells", "Vedizur para baixar", "BELLS", true),
        };
    }

    // The hooks capture this, so a rig must stay where it was built and not be copied or moved.
    struct PickerRig
    {
        // Id 2 is "Grand Piano", so a default rig opens with a loaded channel and that row
        // selected.
        explicit PickerRig (int current = 2, juce::StringArray favs = {}, juce::StringArray recents = {})
            : picker (pickerTestCatalogue(), current, favs, recents)
        {
            // The picker needs a real size before any click test, because the star area is
            // measured from the list's right edge.
            picker.setSize (1280, 800);
            picker.onChoose = [this] (int id) { chosen.add (id); };
            picker.onDownload = [this] (const juce::String& id) { downloads.add (id); };
            // The sign keeps the key and the new state in one string: "SOLMEA LIVE|Warm Pad+"
            // means added, and a final minus means removed.
            picker.onFavoriteChanged = [this] (const juce::String& key, bool on) { favourites.add (key + (on ? "+" : "-")); };
        }

        /** Text changes reach the picker through the editor's posted message. */
        void type (const juce::String& text)
        {
            picker.searchBox.setText (text, true);
            belvarion::test::pumpMessages (20);
        }

        // The "# " prefix lets one list comparison check order, text and which rows are headers.
        juce::StringArray titles() const
        {
            juce::StringArray t;
            for (auto& r : picker.rows)
                t.add ((r.header ? "# " : "") + r.title);
            return t;
        }

        // Returns -1 for an entry that the present filters hide. Headers are passed over so that
        // an id can match a real entry alone.
        int rowOf (int id) const
        {
            for (int i = 0; i < picker.rows.size(); ++i)
                if (! picker.rows[i].header && picker.rows[i].comboId == id)
                    return i;
            return -1;
        }

        // Only x varies, since the star area is a matter of horizontal distance. The list is the
        // event's component, so x counts from the list's left edge.
        juce::MouseEvent clickAt (int x)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> ((float) x, 10.0f),
                     juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &picker.list, &picker.list, now,
                     juce::Point<float> ((float) x, 10.0f), now, 1, false };
        }

        TimbrePicker picker;
        juce::Array<int> chosen;
        juce::StringArray downloads, favourites;
    };
}

TEST (TimbrePickerModel, HeadersShowOnlyForTheWholeListAndIdOneNeverShows)
{
    PickerRig rig;
    const auto all = rig.titles();
    EXPECT_FALSE (all.contains ("Canal vazio / remover instrumento"));
    // The section key "SOLMEA ORGAN ENGINE" is shown under a translated heading. It comes first
    // because the empty channel, although first in the catalogue, produces neither a row nor a
    // header.
    EXPECT_EQ (all[0], utf8 ("# \xc3\x93rg\xc3\xa3os de igreja"));
    EXPECT_TRUE (all.contains ("# SoundFonts (SF2)"));
    EXPECT_TRUE (all.contains ("# Biblioteca Solmea Live"));
    EXPECT_TRUE (all.contains ("# Plugins externos"));
    EXPECT_TRUE (all.contains ("# Vedizur para baixar")) << "an unknown section key is shown as it is";

    // Typing hides every header; clearing the text brings them back.
    rig.type ("piano");
    // Matches keep catalogue order and are not ranked, so "Piano SF" stays ahead of "Grand Piano".
    EXPECT_EQ (rig.titles(), (juce::StringArray { "Piano SF", "Grand Piano" }));
    rig.type ({});
    EXPECT_EQ (rig.titles(), all);

    // The search looks at sections, categories and subtitles too, ignoring case.
    rig.type ("  plugins  ");
    // The title "Synth Plug" does not contain "plugins", so the match has to come from its section
    // or category. The spaces around the text are trimmed first.
    EXPECT_EQ (rig.titles(), (juce::StringArray { "Synth Plug" }));
}

TEST (TimbrePickerModel, ListAndCategoryFiltersTable)
{
    // For list, 0 is the whole catalogue, 1 favourites and 2 recents. For category, -1 means no
    // family, and the other numbers are the index of the family's filter button.
    struct Case { const char* what; int list; int category; bool installed; juce::StringArray expected; };
    // The Nord import has category "OUTROS", yet it stays visible under pianos and bells. The .sf2
    // import has the same category and is filtered out there, so the exception is not a matter of
    // category.
    const Case cases[] {
        { "favourites hide imports", 1, -1, false, { "Grand Piano" } },
        { "recents", 2, -1, false, { "Warm Pad" } },
        { "pianos keep the Nord import", 0, 3, false,
          { "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...", "Grand Piano" } },
        { "plugins drop the Nord import", 0, 9, false, { "Synth Plug" } },
        { "bells show the remote entry", 0, 6, false, { "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...", "Remote Bells" } },
        { "installed only drops remote", 0, 6, true, { "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)..." } },
    };

    for (auto& c : cases)
    {
        // The second favourite is the stored key of an import row. It proves that imports are left
        // out of favourites even when their key is in the list.
        PickerRig rig (2, { "SOLMEA LIVE|Grand Piano", "SOUNDFONTS|Importar arquivo .sf2..." }, { "SOLMEA LIVE|Warm Pad" });
        rig.picker.listFilter = c.list;
        rig.picker.categoryFilter = c.category;
        rig.picker.installedOnly = c.installed;
        // The filters are set here as plain fields, so the rows follow them only once rebuildRows
        // has run.
        rig.picker.rebuildRows();
        EXPECT_EQ (rig.titles(), c.expected) << c.what;
    }
}

TEST (TimbrePickerModel, FilterButtonsAndSelectCategory)
{
    PickerRig rig;
    auto& p = rig.picker;

    // List and family buttons share one index range: 0 and 1 act on listFilter, 4 acts on
    // categoryFilter. The two filters are independent, so they combine.
    p.filterButtons[4]->onClick();
    EXPECT_EQ (p.categoryFilter, 4);
    p.filterButtons[0]->onClick();
    EXPECT_EQ (p.categoryFilter, 4) << "Todos does not clear the family";
    p.filterButtons[1]->onClick();
    EXPECT_EQ (p.listFilter, 1);
    EXPECT_TRUE (p.filterButtons[1]->getToggleState());
    EXPECT_TRUE (p.filterButtons[4]->getToggleState()) << "one list and one family button lit together";
    p.filterButtons[4]->onClick();
    EXPECT_EQ (p.categoryFilter, -1) << "the lit family pressed again clears it";

    rig.type ("grand");
    // 42 is limited to 9, the last family. The list filter was 1 and the search held "grand", so
    // the next checks show that choosing a family resets both.
    p.selectCategory (42);
    EXPECT_EQ (p.categoryFilter, 9);
    EXPECT_EQ (p.listFilter, 0);
    EXPECT_TRUE (p.searchBox.getText().isEmpty());
    // -5 is limited to 0, which is a list index, so the family chosen just before survives.
    p.selectCategory (-5);
    EXPECT_EQ (p.listFilter, 0);
    EXPECT_EQ (p.categoryFilter, 9) << "a list index leaves the family";
}

TEST (TimbrePickerModel, SelectionFollowsTheCurrentEntryAndStepsWithoutWrapping)
{
    PickerRig rig (3);
    auto& p = rig.picker;
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (3)) << "the channel's entry is selected";

    // Filtered out: the first item row.
    p.selectCategory (4);
    EXPECT_EQ (p.list.getSelectedRow(), 0);
    EXPECT_EQ (p.rows[0].title, "Tonewheel Organ");

    // Index 0 resets the list but leaves family 4 on, so its button has to be pressed as well to
    // get the whole catalogue back.
    p.selectCategory (0);
    p.filterButtons[4]->onClick(); // clear the family again
    p.list.selectRow (rig.rowOf (400000));
    // The organ is on row 1 with its header on row 0. There is no item above it, so the selection
    // must not land on the header.
    p.stepSelection (-1);
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (400000)) << "up on the first item does nothing";

    // A header between two items is skipped.
    p.stepSelection (1);
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (469999));

    p.list.selectRow (rig.rowOf (800000));
    p.stepSelection (1);
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (800000)) << "down on the last does nothing";

    // The empty list: no rows, no selection, a count of zero.
    TimbrePicker empty ({}, 0, {}, {});
    EXPECT_EQ (empty.getNumRows(), 0);
    EXPECT_EQ (empty.list.getSelectedRow(), -1);
    EXPECT_EQ (empty.countText(), "0 timbres");
}

TEST (TimbrePickerModel, ClicksActivationAndTheStarArea)
{
    PickerRig rig;
    auto& p = rig.picker;
    const int listWidth = p.list.getWidth();
    // The clicks below subtract up to 59 pixels from this width, so a list without a layout would
    // make them meaningless.
    ASSERT_GT (listWidth, 100);

    // The star area toggles the favourite and keeps the selection.
    const int before = p.list.getSelectedRow();
    const int pad = rig.rowOf (3);
    p.listBoxItemClicked (pad, rig.clickAt (listWidth - 20));
    EXPECT_EQ (p.list.getSelectedRow(), before);
    EXPECT_EQ (rig.favourites, juce::StringArray { "SOLMEA LIVE|Warm Pad+" });

    // 58 px from the edge is the star; 59 only selects.
    p.listBoxItemClicked (pad, rig.clickAt (listWidth - 58));
    EXPECT_EQ (rig.favourites[1], "SOLMEA LIVE|Warm Pad-");
    p.listBoxItemClicked (pad, rig.clickAt (listWidth - 59));
    EXPECT_EQ (rig.favourites.size(), 2);
    EXPECT_EQ (p.list.getSelectedRow(), pad);
    EXPECT_TRUE (rig.chosen.isEmpty());

    // Import commands act on one click; a remote row downloads on one click while its download is available.
    p.listBoxItemClicked (rig.rowOf (459999), rig.clickAt (10));
    EXPECT_EQ (rig.chosen, juce::Array<int> { 459999 });
    // The progress value and the label are separate arguments. The last argument, not the
    // progress, decides whether a click may start the download.
    p.updateDownloadState ("timbre:Remote Bells", 0.5f, "45%", false);
    p.listBoxItemClicked (rig.rowOf (800000), rig.clickAt (10));
    EXPECT_TRUE (rig.downloads.isEmpty()) << "an unavailable download only selects";
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (800000));
    p.updateDownloadState ("timbre:Remote Bells", -1.0f, "Baixar", true);
    p.listBoxItemClicked (rig.rowOf (800000), rig.clickAt (10));
    EXPECT_EQ (rig.downloads, juce::StringArray { "timbre:Remote Bells" });

    // Double click and Return choose an installed row; a header does nothing.
    p.listBoxItemDoubleClicked (rig.rowOf (2), rig.clickAt (10));
    p.returnKeyPressed (rig.rowOf (400000));
    // Row 0 is a header and -1 is JUCE's value for no selected row. Both must leave the chosen
    // list as it was.
    p.returnKeyPressed (0);
    p.returnKeyPressed (-1);
    EXPECT_EQ (rig.chosen, (juce::Array<int> { 459999, 2, 400000 }));

    // The remove button chooses the empty channel.
    p.removeButton.onClick();
    // Id 1 has no row of its own, so this button is how the test reaches the empty channel.
    EXPECT_EQ (rig.chosen.getLast(), 1);
}

TEST (TimbrePickerModel, FavouritesViewDropsARemovedRowAtOnce)
{
    PickerRig rig (2, { "SOLMEA LIVE|Grand Piano", "SOLMEA LIVE|Warm Pad" });
    rig.picker.selectCategory (1);
    ASSERT_EQ (rig.titles(), (juce::StringArray { "Grand Piano", "Warm Pad" }));
    // The argument is a row position, not an id: "Warm Pad" is row 1 because the favourites view
    // has no headers.
    rig.picker.toggleFavorite (1);
    EXPECT_EQ (rig.titles(), juce::StringArray { "Grand Piano" });
    EXPECT_EQ (rig.picker.countText(), "1 favoritos");

    // Imports, remote rows and headers have no favourite.
    rig.picker.selectCategory (0);
    for (int id : { 459999, 800000 })
        rig.picker.toggleFavorite (rig.rowOf (id));
    rig.picker.toggleFavorite (0);
    // The one report is the removal of "Warm Pad", so none of the three calls above reached the
    // hook.
    EXPECT_EQ (rig.favourites.size(), 1);
}

TEST (TimbrePickerModel, RepeatedSectionsAndDownloadStates)
{
    juce::Array<TimbrePicker::Item> items {
        pickerTestItem (2, "A", "LIB", "PIANOS"), pickerTestItem (3, "B", "OTHER", "PIANOS"), pickerTestItem (4, "C", "LIB", "PIANOS"),
        pickerTestItem (800001, "R", "LIB", "PIANOS", true),
    };
    TimbrePicker p (items, 0, {}, {});
    juce::StringArray titles;
    for (auto& r : p.rows)
        titles.add ((r.header ? "# " : "") + r.title);
    // A header is added whenever the section differs from the previous item's, without grouping,
    // so "LIB" appears twice. "R" follows "C" in the same section and gets none, which puts it on
    // row 6.
    EXPECT_EQ (titles, (juce::StringArray { "# LIB", "A", "# OTHER", "B", "# LIB", "C", "R" }));

    p.updateDownloadState ("timbre:nothing", 0.3f, "30%", false);
    EXPECT_EQ (p.rows[6].progress, -1.0f);
    p.updateDownloadState ("timbre:R", 0.3f, "30%", false);
    EXPECT_EQ (p.rows[6].progress, 0.3f);
    // The state is written to the item as well as to its row, so a later rebuild of the rows can
    // keep it.
    EXPECT_EQ (p.items[3].actionText, "30%");
    EXPECT_FALSE (p.rows[6].downloadAvailable);

    // Replacing the items keeps the state rules: keys filled, remove button only for a loaded channel.
    EXPECT_FALSE (p.removeButton.isVisible());
    // The second argument is the channel's current id. It was 0, which hides the remove button,
    // and 3 now selects "B", which also happens to be on row 3.
    p.replaceItems (items, 3);
    EXPECT_TRUE (p.removeButton.isVisible());
    EXPECT_EQ (p.items[0].key, "LIB|A");
    EXPECT_EQ (p.list.getSelectedRow(), 3);
}

TEST (TimbrePickerModel, KeysInTheSearchFieldAndTheList)
{
    PickerRig rig;
    auto& p = rig.picker;
    int closes = 0;
    p.onClose = [&closes] { ++closes; };

    p.list.selectRow (rig.rowOf (400000));
    // The down key in the search field moves the list's selection, so the user can type and step
    // without changing focus.
    EXPECT_TRUE (p.searchBox.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (469999));
    EXPECT_TRUE (p.list.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.list.getSelectedRow(), rig.rowOf (400000));
    EXPECT_TRUE (p.list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (rig.chosen, juce::Array<int> { 400000 });
    EXPECT_TRUE (p.list.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape closes once from the list and once from the picker itself, without one press being
    // reported twice.
    EXPECT_EQ (closes, 2);

    // A printable key in the list goes to the search field.
    EXPECT_TRUE (p.list.keyPressed (juce::KeyPress ('w', {}, 'w')));
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (p.searchBox.getText(), "w");
    // "Tonewheel Organ" matches through the w inside the word, so the search finds text anywhere
    // and not just at the start.
    EXPECT_EQ (rig.titles(), (juce::StringArray { "Tonewheel Organ", "Warm Pad" }));
    EXPECT_TRUE (p.clearSearchButton.isVisible());
}
