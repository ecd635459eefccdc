// The effect browser: search, kind chips and natural sorting; a row's details; adding by row; placing it over its
// dock.

#include "tests/ui/console/fx/DockTestSource.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

using namespace belvarion::test;
using namespace belvarion::test::fx;

namespace
{
    // Opens the browser of a bar dock over a fake channel with five effects. Members are destroyed
    // in reverse order, so the dock goes before the parent it sits in and the channel its hooks
    // come from.
    struct BrowserRig
    {
        BrowserRig()
        {
            // Plate 10 stands before Plate 2 on purpose: natural sorting has to swap them, and a
            // plain text sort would not.
            channel.plugins = { effectDescription ("Plate 10", "Reverb", "Casa"), effectDescription ("Plate 2", "Reverb", "Casa"),
                                effectDescription ("Tape Echo", "Fx", "Oficina"), effectDescription ("Comp One", "Dynamics", "Estudio"),
                                effectDescription ("Chorus", "Fx", "") };
            // Chorus loses its maker, so its details line has to start with the plug-in format
            // instead.
            channel.plugins.getReference (4).manufacturerName = {};
            dock.source = channel.source();
            parent.setSize (1200, 800);
            parent.addAndMakeVisible (dock);
            dock.setBounds (0, 724, 1200, 76);
            // The browser is placed from the dock's position in its parent, so both need their
            // bounds first.
            dock.toggleBrowser();
        }

        // Valid only once toggleBrowser has created the browser, which the constructor sees to.
        // Hiding it later does not destroy it.
        ChannelFxDock::Browser& browser() { return *dock.getBrowser(); }

        juce::StringArray shownNames()
        {
            juce::StringArray names;

            for (auto& d : browser().shown)
                names.add (d.name);

            return names;
        }

        FakeChannel channel;
        juce::Component parent;
        ChannelFxDock dock;
    };
}

TEST (ChannelFxBrowser, SearchChipsAndSorting)
{
    BrowserRig rig;
    EXPECT_EQ (rig.shownNames(), juce::StringArray ({ "Chorus", "Comp One", "Plate 2", "Plate 10", "Tape Echo" }));

    struct Case { const char* query; int chip; juce::StringArray names; };
    // Text and chip must both match, hence no rows for "plate" under chip 4. Each case sets both,
    // so none inherits a filter, and the last one shows that clearing them brings back all five
    // rows.
    const Case cases[] {
        { "  plate ", 0, { "Plate 2", "Plate 10" } },    // blanks around the text are ignored, case too
        { "oficina", 0, { "Tape Echo" } },              // the maker
        { "DYNAMICS", 0, { "Comp One" } },              // the category
        { "", 4, { "Tape Echo" } },                     // the "Delay" chip
        { "", 3, { "Plate 2", "Plate 10" } },
        { "plate", 4, {} },
        { "", 0, { "Chorus", "Comp One", "Plate 2", "Plate 10", "Tape Echo" } },
    };

    for (auto& c : cases)
    {
        // The chip notifies at once while the search text reports later, so the list is final only
        // after the messages have been pumped.
        rig.browser().kindChips[(size_t) c.chip].setToggleState (true, juce::sendNotificationSync);
        rig.browser().searchBox.setText (c.query, true);
        pumpMessages (20);   // the text change arrives as a message
        EXPECT_EQ (rig.browser().filterKind, c.chip) << c.query;
        EXPECT_EQ (rig.shownNames(), c.names) << c.query << " " << c.chip;
    }
}

TEST (ChannelFxBrowser, RowDetailsAndAdding)
{
    BrowserRig rig;
    // Slot index 2 is shown to the player as effect 3, counted from one.
    rig.channel.effects[2] = { "Tape Echo", false, false };
    auto& b = rig.browser();
    const auto dot = utf8 (" \xc2\xb7 ");

    EXPECT_EQ (b.detailsFor (rig.channel.plugins[2]), "Oficina" + dot + "Delay" + dot + utf8 ("já é o Efeito 3"));
    EXPECT_EQ (b.detailsFor (rig.channel.plugins[4]), "VST3" + dot + utf8 ("Modulação"));

    // The row counts in the sorted list, not in the channel's plug-in array, where Chorus is the
    // last entry. The recorded call reads channel 3, slot 0, name.
    b.addRow (0);   // "Chorus" into the first empty slot
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (rig.channel.calls, juce::StringArray ("load 3 0 Chorus"));
}

TEST (ChannelFxBrowser, PlacedAboveTheBarDockOrOverTheSheet)
{
    BrowserRig rig;
    auto& b = rig.browser();
    // Width 1200 − 32 limited to 580; height from the 724 px above the dock limited to 576, less 16.
    EXPECT_EQ (b.getWidth(), 580);
    EXPECT_EQ (b.getHeight(), 560);
    // The dock starts at y 724 and the browser ends 8 px above it. The dock's x is 0, so its slot
    // positions can be compared with the browser's directly.
    EXPECT_EQ (b.getBottom(), 724 - 8);
    EXPECT_EQ (b.getX(), rig.dock.slotAreas[0].getX() - 40);
    EXPECT_FALSE (b.list.getBounds().isEmpty());
    EXPECT_EQ (b.closeButton.getButtonText(), "Fechar");

    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (b.isVisible());

    FakeChannel channel;
    ChannelFxSheet sheet (channel.source());
    sheet.setSize (700, 500);
    sheet.dock.toggleBrowser();
    ASSERT_NE (sheet.dock.getBrowser(), nullptr);
    // In the sheet the browser covers everything but an 8 px margin: 700 − 16 by 500 − 16.
    EXPECT_EQ (sheet.dock.getBrowser()->getBounds(), juce::Rectangle<int> (8, 8, 684, 484));
}
