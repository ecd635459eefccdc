// The picker's layout: panel sizes, the search row and its installed filter pair, the side column, the action
// controls for the selected row, the safety slot, and what it draws for a few rows.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/TimbrePicker.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;

namespace
{
    // All items share one section and one category, so they stand under a single header. Remote
    // items also share the download id "pack", which is the key the tests pass to
    // updateDownloadState.
    TimbrePicker::Item layoutTestItem (int id, const char* name, bool remote = false, bool import = false)
    {
        TimbrePicker::Item i;
        i.comboId = id;
        i.name = name;
        i.section = "LIB";
        i.category = "PIANOS";
        i.remote = remote;
        i.importAction = import;
        i.downloadId = remote ? "pack" : "";
        i.actionText = remote ? "Baixar" : "";
        return i;
    }

    // With the header as row 0, the list rows are 1 Grand, 2 Upright, 3 the import command and 4
    // the remote entry, five in all. The tests below address rows by these numbers, so adding or
    // reordering items here shifts them.
    juce::Array<TimbrePicker::Item> layoutTestItems()
    {
        return { layoutTestItem (2, "Grand"), layoutTestItem (3, "Upright"), layoutTestItem (459999, "Importar arquivo .sf2...", false, true),
                 layoutTestItem (800000, "Far Away", true) };
    }
}

TEST (TimbrePickerLayout, PanelSizesTable)
{
    // The panel leaves 18 px at each side and 14 px above and below: 640 × 520 gives 604 × 492. At
    // 3000 × 600 the height is 572, so the width stops at 572 × 1.5 = 858. The smallest case gets
    // 356 - 36 = 320 by 308 - 28 = 280, still centred on the real window, so its origin is
    // negative.
    struct Case { int w, h; juce::Rectangle<int> panel; };
    const Case cases[] {
        { 640, 520, { 18, 14, 604, 492 } },
        { 3000, 600, { 1500 - 429, 14, 858, 572 } },     // never wider than 1.5 × its height
        { 3000, 1200, { 1500 - 675, 150, 1350, 900 } },  // nor taller than 900
        { 200, 100, { 100 - 160, 50 - 140, 320, 280 } },  // tiny windows count as 356 × 308
    };

    for (auto& c : cases)
        EXPECT_EQ (TimbrePicker::panelBounds (c.w, c.h), c.panel) << c.w << " x " << c.h;

    TimbrePicker p (layoutTestItems(), 2, {}, {});
    p.setSize (640, 520);
    // 622 is the panel's right edge, 18 + 604. The 40 px button starts 54 px before it, which
    // leaves 14 px to its right, and its top lies 18 px below the panel's.
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (622 - 54, 32, 40, 40));
}

TEST (TimbrePickerLayout, SearchRowDropsTheInstalledPairBelow416)
{
    TimbrePicker p (layoutTestItems(), 2, {}, {});
    p.setSize (1320, 860);
    // Empty bounds are how the layout drops the pair, so the measurements below mean something
    // only once this holds.
    ASSERT_FALSE (p.allButton.getBounds().isEmpty());
    EXPECT_EQ (p.allButton.getWidth(), 96);
    EXPECT_EQ (p.installedButton.getX() - p.allButton.getRight(), 4);
    EXPECT_EQ (p.installedButton.getRight(), p.list.getRight());
    EXPECT_EQ (p.searchBox.getRight(), p.allButton.getX() - 12);
    EXPECT_EQ (p.clearSearchButton.getBounds(), juce::Rectangle<int> (p.searchBox.getRight() - 34, p.searchBox.getY() + 6, 28, 32));

    // The handler is called directly, without a mouse event, and must have refiltered the rows by
    // the time it returns: the header and three local entries remain.
    p.installedButton.onClick();
    EXPECT_TRUE (p.installedOnly);
    EXPECT_EQ (p.getNumRows(), 4) << "the remote row left";

    // At 640 × 520 the list column is narrower than 196 + 220: the pair goes and the filter switches off.
    p.setSize (640, 520);
    EXPECT_TRUE (p.allButton.getBounds().isEmpty());
    // Leaving the filter on would hide remote entries with no button in sight to bring them back.
    // Both the flag and the toggle state have to return to "all", and the row count goes back to
    // five.
    EXPECT_FALSE (p.installedOnly);
    EXPECT_TRUE (p.allButton.getToggleState());
    EXPECT_EQ (p.getNumRows(), 5);
}

TEST (TimbrePickerLayout, SideColumnUsesTheRemoveButtonRoomOnlyWhenShown)
{
    TimbrePicker loaded (layoutTestItems(), 2, {}, {});
    // Id 1 matches none of the items, while id 2 is Grand. Both pickers get the same items and
    // size, so the differences below come from the remove button alone.
    TimbrePicker empty (layoutTestItems(), 1, {}, {});

    for (auto* p : { &loaded, &empty })
        p->setSize (900, 560);

    ASSERT_TRUE (loaded.removeButton.isVisible());
    ASSERT_FALSE (empty.removeButton.isVisible());
    EXPECT_EQ (loaded.removeButton.getHeight(), 36);
    EXPECT_EQ (loaded.removeButton.getWidth(), loaded.filterButtons[0]->getWidth());
    // The height the hidden remove button gives up goes to the filter buttons, so they are taller
    // in this picker.
    EXPECT_GT (empty.filterButtons[0]->getHeight(), loaded.filterButtons[0]->getHeight());
    EXPECT_EQ (empty.filterButtons[3]->getY() - empty.filterButtons[2]->getBottom(), 4 + 26) << "the CATEGORIAS band";
}

TEST (TimbrePickerLayout, ActionControlsFollowTheSelectedRow)
{
    TimbrePicker p (layoutTestItems(), 2, {}, {});
    p.channelName = "Canal 3";
    p.setSize (1320, 860);
    // Only id 3, Upright in row 2, can be auditioned. It is therefore the one case that shows the
    // text from auditionStatus; the others show a hint of their own.
    p.canAudition = [] (int id) { return id == 3; };
    p.auditionStatus = [] { return juce::String ("status!"); };

    // Row 1 is the entry already on the channel, so it cannot be loaded again but can still be a
    // favourite. The import command and the remote entry keep the load button enabled under
    // another text and refuse favourites. With no selection, the button keeps the channel's text
    // but is disabled.
    struct Case { int row; const char* load; bool loadEnabled; bool favouriteEnabled; bool previewEnabled; const char* status; };
    const Case cases[] {
        { 1, "No canal", false, true, false, "Pr\xc3\xa9-escuta dispon\xc3\xadvel para timbres com amostras locais" },
        { 2, "Carregar no canal 3", true, true, true, "status!" },
        { 3, "Importar arquivo", true, false, false, "Escolha um arquivo SoundFont (.sf2)." },
        { 4, "Baixar", true, false, false, "Instale a biblioteca para ouvir suas amostras" },
        { -1, "Carregar no canal 3", false, false, false, "Pr\xc3\xa9-escuta dispon\xc3\xadvel para timbres com amostras locais" },
    };

    for (auto& c : cases)
    {
        if (c.row < 0)
            p.list.deselectAllRows();
        else
            p.list.selectRow (c.row);

        // The explicit call brings the buttons and the status into line with the selection just
        // made, so the checks do not rely on the list's own notification.
        p.syncSelectionControls();
        // The expected texts contain UTF-8 byte escapes, which juce::String's plain char
        // constructor does not decode, hence the helper.
        EXPECT_EQ (p.loadButton.getButtonText(), utf8 (c.load)) << c.row;
        EXPECT_EQ (p.loadButton.isEnabled(), c.loadEnabled) << c.row;
        EXPECT_EQ (p.favoriteButton.isEnabled(), c.favouriteEnabled) << c.row;
        EXPECT_EQ (p.previewButton.isEnabled(), c.previewEnabled) << c.row;
        EXPECT_EQ (p.statusLabel.getText(), utf8 (c.status)) << c.row;
        EXPECT_EQ (p.loadButton.findColour (juce::TextButton::buttonColourId).getARGB(), c.loadEnabled ? 0xffd92b40u : 0xff1c1c24u);
    }

    // A running download: "Baixar", disabled.
    p.updateDownloadState ("pack", 0.2f, "20%", false);
    // The table's last case cleared the selection, so the remote row is picked again. The text
    // matches its earlier case; only the enabled state tells that the download is under way.
    p.list.selectRow (4);
    p.syncSelectionControls();
    EXPECT_EQ (p.loadButton.getButtonText(), "Baixar");
    EXPECT_FALSE (p.loadButton.isEnabled());
}

TEST (TimbrePickerLayout, SafetySlotShrinksToFortyEightAndGrowsToEightyEight)
{
    TimbrePicker p (layoutTestItems(), 2, {}, {});
    p.setSize (1320, 860);
    // At 1320 × 860 the height is 860 - 28 = 832 and the width 832 × 1.5 = 1248, so the panel's
    // top is 14 and the slot's is 24.
    const auto panel = TimbrePicker::panelBounds (1320, 860);

    struct Case { juce::String channel; int width; };
    const Case cases[] { { "Canal 3", 88 }, { juce::String::repeatedString ("Canal comprido ", 15), 48 } };

    for (auto& c : cases)
    {
        // The slot is worked out when asked for, so a new channel name counts without another
        // resize. The long name has 225 characters and squeezes the slot to 48 px; its top and
        // height stay the same.
        p.channelName = c.channel;
        const auto slot = p.getSafetySlot();
        EXPECT_EQ (slot.getWidth(), c.width) << c.channel;
        EXPECT_EQ (slot.getY(), panel.getY() + 10);
        EXPECT_EQ (slot.getHeight(), 44);
    }
}

TEST (TimbrePickerLayout, RowsDrawTheirStates)
{
    // A favourite is keyed by section and name joined with a bar, here Upright in row 2.
    TimbrePicker p (layoutTestItems(), 2, { "LIB|Upright" }, {});
    p.setSize (1320, 860);
    const int w = p.list.getWidth();

    // Paints one row alone on a transparent image, so a pixel with alpha 0 was never touched. The
    // Graphics ends as the lambda returns, before the caller samples the image, and the returned
    // handle shares the same pixels.
    auto drawRow = [&p, w] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, w, 56, true);
        juce::Graphics g (image);
        p.paintListBoxItem (row, g, w, 56, selected);
        return image;
    };

    // The current entry's accent bar is green; a selected row's is red, whether current or not.
    EXPECT_EQ (drawRow (1, false).getPixelAt (6, 28).getARGB(), 0xff3ddc84u);
    EXPECT_EQ (drawRow (1, true).getPixelAt (6, 28).getARGB(), 0xffff5a6eu);
    EXPECT_EQ (drawRow (2, false).getPixelAt (6, 28).getAlpha(), 0) << "neither current nor selected: no card";

    // The remote pill: red while its download can start, grey otherwise.
    const auto pillPoint = juce::Point<int> (w - 14, 28);
    // The sample lies 14 px in from the right edge at half the row's height, inside the pill. The
    // open state is checked by colour ranges, the busy one by its exact grey.
    const auto open = drawRow (4, false).getPixelAt (pillPoint.x, pillPoint.y);
    EXPECT_GT (open.getAlpha(), 200);
    EXPECT_GT (open.getRed(), 200);
    EXPECT_LT (open.getGreen(), 70);
    p.updateDownloadState ("pack", 0.5f, "50%", false);
    const auto busy = drawRow (4, false);
    EXPECT_EQ (busy.getPixelAt (pillPoint.x, pillPoint.y - 2).getARGB(), 0xff2d2d39u);

    // Out of range draws nothing.
    const auto none = drawRow (9, false);
    // JUCE may ask a list model to paint row numbers past the end, so row 9 of a five-row list has
    // to be ignored, not looked up.
    EXPECT_EQ (none.getPixelAt (w / 2, 28).getAlpha(), 0);
}

namespace
{
    /** The words of a text, without the spaces and line breaks between them. */
    juce::String pickerWords (const juce::String& text) { return text.removeCharacters (" \n"); }
}

TEST (TimbrePickerLayout, EveryEntryShowsItsWholeTitleAndSubtitleAtEverySize)
{
    // The console's own entries, the long commands among them, and a long timbre name.
    juce::Array<TimbrePicker::Item> items;
    // These entries come from the picker's own catalogue functions, so a longer title or subtitle
    // there is tested here without touching this list.
    belvarion::picker::appendEmptyChannelEntry (items);
    belvarion::picker::appendOrganEntries (items);
    belvarion::picker::appendNordImportCommand (items);
    belvarion::picker::appendSoundFontEntries (items, { juce::File ("/sons/GeneralUser GS FluidSynth v1.44.sf2") });
    belvarion::picker::appendSoundFontImportCommand (items);
    items.add (layoutTestItem (2, "Grand Piano Worship Edition"));
    items.add (layoutTestItem (800000, "Remote Strings Ensemble", true));

    // The pickers of the 960 × 600 and 1280 × 720 windows (their height the picker's floor of 520), of a taller one
    // and of the largest windows.
    struct Size { int w, h; };

    for (const auto size : { Size { 950, 520 }, Size { 1196, 520 }, Size { 1196, 600 }, Size { 1280, 800 }, Size { 1860, 1000 } })
    {
        TimbrePicker p (items, 2, {}, {});
        p.setSize (size.w, size.h);
        // The rows as wide as the list draws them with its scroll bar showing.
        const int w = p.list.getWidth() - p.list.getViewport()->getScrollBarThickness(), h = p.list.getRowHeight();

        for (const auto& row : p.rows)
        {
            if (row.header)
                continue;

            // Selection is an input to the line layout, so each entry has to fit in both states.
            for (const bool selected : { false, true })
            {
                SCOPED_TRACE (row.title + " at " + juce::String (size.w) + "x" + juce::String (size.h) + (selected ? " selected" : ""));
                const auto lines = TimbrePicker::rowTextLines (row, w, h, selected);
                juce::String shown;

                for (const auto& line : lines)
                {
                    // Each line's text is measured in the font it carries, so a box that is too
                    // narrow fails here even if the picker would shorten the text while painting.
                    EXPECT_LE (line.font.getStringWidthFloat (line.text), line.box.getWidth()) << "\"" << line.text << "\" is cut";
                    EXPECT_GE (line.box.getHeight(), line.font.getHeight()) << line.text;
                    EXPECT_GE (line.box.getY(), 0.0f) << line.text;
                    EXPECT_LE (line.box.getBottom(), (float) h) << line.text;
                    EXPECT_LE (line.box.getRight(), (float) w) << line.text;
                    EXPECT_GE (line.font.getHeight(), 11.0f) << line.text << " is too small to read";
                    // The lines are joined and then compared without spaces or breaks, so where a
                    // title wraps does not matter: "Grand Piano" over "Worship Edition" equals the
                    // title on one line. A missing, repeated or reordered word still fails.
                    shown << line.text << " ";
                }

                // Every word of the title and the subtitle, in order: nothing cut, nothing left out.
                EXPECT_EQ (pickerWords (shown), pickerWords (row.title + row.subtitle));
            }
        }

        // The detail column names the entry picked in the list the same way.
        for (int i = 0; i < p.rows.size(); ++i)
        {
            if (p.rows[i].header)
                continue;

            // The detail lines follow the list's selection, so the row is selected before they are
            // asked for. The index counts headers too, which makes it the list's own row number.
            p.list.selectRow (i);
            const auto& row = p.rows.getReference (i);
            SCOPED_TRACE ("the detail of " + row.title + " at " + juce::String (size.w) + "x" + juce::String (size.h));
            juce::String shown;

            for (const auto& line : p.detailTextLines())
            {
                EXPECT_LE (line.font.getStringWidthFloat (line.text), line.box.getWidth()) << "\"" << line.text << "\" is cut";
                EXPECT_GE (line.box.getHeight(), line.font.getHeight()) << line.text;
                EXPECT_TRUE (p.detailInfoArea.toFloat().contains (line.box)) << line.text << " " << line.box.toString()
                                                                              << " leaves " << p.detailInfoArea.toString();
                shown << line.text << " ";
            }

            // The title has to come first, while the subtitle may stand anywhere after it, because
            // the detail column may show other text as well.
            EXPECT_TRUE (pickerWords (shown).startsWith (pickerWords (row.title))) << shown;
            EXPECT_TRUE (pickerWords (shown).contains (pickerWords (row.subtitle))) << shown;
        }
    }
}
