// The console's key zone page: one page at a time, bound to one layer, named after what the layer plays, writing
// every chosen range into the engine, closed on a later turn by its own request, by the back request and by a
// refresh after its layer became empty.

#include "tests/ui/console/ConsoleTestRig.h"
#include "ui/picker/ZoneEditorPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

TEST (ConsoleZonePage, OneAtATimeWritingTheLayersZone)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    rig.giveTimbre (3, "warm_pad_01");
    rig.giveTimbre (5, "Strings");
    rig.engine().setLayerNoteZone (3, 36, 84);
    rig.refresh();

    for (int layer : { -1, 14 })
    {
        console.openZoneEditor (layer);
        EXPECT_EQ (console.zoneEditor, nullptr) << layer;
    }

    console.openZoneEditor (3);
    auto* page = dynamic_cast<ZoneEditorPanel*> (console.zoneEditor);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getParentComponent(), &console);
    EXPECT_EQ (page->channelNumber, 4);
    EXPECT_EQ (page->channelName, VedizurProcessor::prettyLabel ("warm_pad_01"));
    EXPECT_EQ (std::make_pair (page->openedLow, page->openedHigh), std::make_pair (36, 84));

    // The same layer again only comes to the front.
    console.openZoneEditor (3);
    EXPECT_EQ (console.zoneEditor, page);

    // A ready range reaches the engine, limited as the engine stores it.
    page->rangeButtons[4]->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.engine().noteLo[3].load(), 60);
    EXPECT_EQ (rig.engine().noteHi[3].load(), 127);

    // Another layer replaces the page; the old one stays a child only until the posted deletion.
    juce::Component::SafePointer<juce::Component> old (page);
    console.openZoneEditor (5);
    EXPECT_NE (console.zoneEditor, page);
    EXPECT_EQ (console.zoneEditorLayer, 5);
    pumpMessages (20);
    EXPECT_EQ (old, nullptr);

    // Escape asks on a later turn; the page is then gone.
    auto* second = dynamic_cast<ZoneEditorPanel*> (console.zoneEditor);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (console.zoneEditor, second);
    pumpMessages (20);
    EXPECT_EQ (console.zoneEditor, nullptr);
    EXPECT_EQ (console.zoneEditorLayer, -1);
}

TEST (ConsoleZonePage, BackRequestAndAnEmptiedLayerCloseIt)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    rig.giveTimbre (2, "Piano");
    rig.refresh();

    console.openZoneEditor (2);
    ASSERT_NE (console.zoneEditor, nullptr);
    EXPECT_TRUE (console.handleBackRequest());
    EXPECT_EQ (console.zoneEditor, nullptr);

    console.openZoneEditor (2);
    ASSERT_NE (console.zoneEditor, nullptr);
    rig.refresh();
    EXPECT_NE (console.zoneEditor, nullptr) << "the layer still plays";
    {
        const juce::ScopedLock names (rig.engine().namesLock);
        rig.engine().layers[2].timbre.clear();
    }
    rig.refresh();
    EXPECT_EQ (console.zoneEditor, nullptr);
    pumpMessages (20);
}
