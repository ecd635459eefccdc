// The console's arrangements at worked sizes: the desktop grid with its unequal strips and footer, the compact
// grid with its title row, the short compact variant, the focused view's tabs, card and master page.

#include "tests/ui/console/ConsoleTestRig.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

TEST (ConsoleLayout, DesktopGrid)
{
    ConsoleRig rig;   // 1280 × 720
    rig.giveTimbre (0, "Piano");
    rig.refresh();
    auto& ui = rig.ui();
    ui.resized();

    EXPECT_TRUE (ui.desktopGridActive);
    EXPECT_FALSE (ui.focusedLayoutActive);
    EXPECT_FALSE (ui.brandLabel.isVisible());
    EXPECT_EQ (ui.consoleBounds, juce::Rectangle<int> (8, 8, 1264, 704));

    // One occupied strip among seven: the six empty ones are narrower, the widths add up to 7 × 138.
    int total = 0;

    for (int layer = 0; layer < 7; ++layer)
        total += rig.strip (layer).cardBounds.getWidth() + 4;

    EXPECT_EQ (total, 7 * 138);
    EXPECT_GT (rig.strip (0).cardBounds.getWidth(), rig.strip (1).cardBounds.getWidth());
    EXPECT_EQ (rig.strip (1).cardBounds.getWidth() + 4, 121);   // round(7 × 138 × 0.6 / (1.2 + 0.6 × 6))

    // The empty strip: its number and the add button just below the card's middle.
    auto& empty = rig.strip (1);
    const auto card = empty.cardBounds;
    EXPECT_EQ (empty.nameLabel.getText(), "02");
    EXPECT_EQ (empty.addButton.getBounds(), juce::Rectangle<int> (card.getX() + 10, card.getY() + card.getHeight() / 2 + 16, card.getWidth() - 20, 40));
    EXPECT_TRUE (empty.fader.getBounds().isEmpty());

    // The occupied strip: footer (card ≥ 430 high) with the channel box; rules; the tone grid.
    auto& full = rig.strip (0);
    EXPECT_EQ (full.nameLabel.getText(), "01");
    EXPECT_FALSE (full.footerBounds.isEmpty());
    EXPECT_GT (full.footerRuleY, 0);
    EXPECT_GT (full.instrumentRuleY, 0);
    EXPECT_FALSE (full.midiChannelBox.getBounds().isEmpty());
    EXPECT_TRUE (full.midiInputBox.getBounds().isEmpty());
    EXPECT_FALSE (full.toneBounds.isEmpty());
    EXPECT_FALSE (full.fader.getBounds().isEmpty());
    EXPECT_TRUE (full.transposeKnob.getBounds().isEmpty());
    EXPECT_EQ (full.powerButton.getProperties()["solmeaSkin"].toString(), "switch");

    // The master section takes what the strips left on the right.
    EXPECT_EQ (ui.masterBounds.getX(), 8 + 7 * 138 + 5);
    EXPECT_FALSE (ui.masterFaderBounds.isEmpty());
    EXPECT_FALSE (ui.masterFxBounds.isEmpty());
    EXPECT_FALSE (ui.masterUtilityBounds.isEmpty());
    EXPECT_EQ (ui.panicButton.getBounds().getBottom(), ui.masterBounds.getBottom() - 8);
    EXPECT_TRUE (ui.pedalInvertToggle.getBounds().isEmpty());
    EXPECT_EQ (ui.masterAutoEqButton.getButtonText(), "Auto EQ");
    EXPECT_FALSE (ui.masterFxLabels[0].getBounds().isEmpty());
    EXPECT_TRUE (ui.masterTitleLabel.getBounds().isEmpty());
}

TEST (ConsoleLayout, CompactGridAndItsShortVariant)
{
    ConsoleRig rig (true, 800, 600);
    rig.giveTimbre (0, "Piano");
    rig.refresh();
    auto& ui = rig.ui();
    ui.resized();

    EXPECT_FALSE (ui.desktopGridActive);
    EXPECT_TRUE (ui.brandLabel.isVisible());
    EXPECT_EQ (ui.brandLabel.getBounds(), juce::Rectangle<int> (12, 12, 180, 26));
    EXPECT_EQ (ui.focusButton.getBounds(), juce::Rectangle<int> (800 - 12 - 112, 13, 112, 24));
    EXPECT_EQ (ui.stripsPerPage, 4);    // 776 wide: master 232, strips 544
    EXPECT_EQ (rig.strip (0).nameLabel.getText(), "Canal 1");
    EXPECT_FALSE (rig.strip (0).routingBounds.isEmpty());
    EXPECT_FALSE (rig.strip (0).midiInputBox.getBounds().isEmpty());
    EXPECT_EQ (rig.strip (0).autoEqButton.getButtonText(), "AUTO");
    EXPECT_FALSE (ui.masterTitleLabel.getBounds().isEmpty());
    EXPECT_TRUE (ui.masterRuleBounds.isEmpty());
    EXPECT_EQ (ui.masterAutoEqButton.getButtonText(), juce::String::fromUTF8 ("AUTO EQ \xc2\xb7 OFF"));

    ui.setSize (800, 359);
    EXPECT_EQ (rig.strip (0).autoEqButton.getButtonText(), "EQ");
    EXPECT_EQ (rig.strip (0).toneLabels[0].getText(), "CMP");
    EXPECT_FALSE (ui.masterRuleBounds.isEmpty());
    EXPECT_TRUE (ui.masterFaderBounds.isEmpty());
    EXPECT_EQ (ui.sustainToggle.getButtonText(), "SUS");

    ui.setSize (800, 360);
    EXPECT_EQ (rig.strip (0).toneLabels[0].getText(), "COMP");
}

TEST (ConsoleLayout, FocusedViewTabsCardAndMasterPage)
{
    ConsoleRig rig (true, 1216, 716);
    rig.giveTimbre (3, "Piano");
    rig.refresh();
    auto& ui = rig.ui();
    // The host's rail is told of each change of view once, and of nothing else.
    int navigationChanges = 0;
    ui.onNavigationChanged = [&navigationChanges] { ++navigationChanges; };
    ui.selectStrip (3);
    ui.focusButton.triggerClick();
    pumpMessages (30);

    ASSERT_TRUE (ui.focusedLayoutActive);
    EXPECT_EQ (navigationChanges, 1);
    EXPECT_EQ (ui.focusButton.getButtonText(), "Voltar ao mixer");
    // Area 1200 wide after the 8-pixel margins: 15 tabs of 77.
    EXPECT_EQ (rig.strip (0).tabBounds.getWidth(), 77);
    EXPECT_EQ (ui.channelCards[0].getBounds(), rig.strip (0).tabBounds);
    EXPECT_TRUE (ui.channelCards[0].isVisible());
    EXPECT_EQ (ui.masterTabBounds.getRight(), 8 + 1200);
    EXPECT_FALSE (ui.prevChannelsButton.isVisible() || ui.nextChannelsButton.isVisible());

    // The selected channel's card, centred 1000 × 600 when the page allows it.
    const auto card = rig.strip (3).cardBounds;
    EXPECT_EQ (card.getWidth(), 1000);
    EXPECT_EQ (card.getHeight(), 600);
    EXPECT_TRUE (rig.strip (2).cardBounds.isEmpty());
    EXPECT_FALSE (rig.strip (3).fader.getBounds().isEmpty());
    EXPECT_FALSE (rig.strip (3).transposeKnob.getBounds().isEmpty());
    EXPECT_TRUE (ui.masterBounds.isEmpty());

    // The master page.
    ui.activateMobileMasterPage();
    pumpMessages (30);
    EXPECT_TRUE (ui.masterPageShown);
    EXPECT_EQ (navigationChanges, 2);
    ui.resized();
    EXPECT_EQ (navigationChanges, 2) << "a layout pass that changes no view tells nothing";
    EXPECT_FALSE (ui.masterBounds.isEmpty());
    EXPECT_TRUE (ui.masterFader.isHorizontal());
    EXPECT_FALSE (ui.panicButton.getBounds().isEmpty());
    EXPECT_EQ (ui.sustainToggle.getButtonText(), "SUSTAIN");
    EXPECT_TRUE (rig.strip (3).cardBounds.isEmpty());

    // A channel tab brings the channel back; the focus button leaves the view.
    ui.activateMobileLayerPage (3);
    pumpMessages (30);
    EXPECT_FALSE (ui.masterPageShown);
    EXPECT_EQ (navigationChanges, 3);
    EXPECT_FALSE (rig.strip (3).cardBounds.isEmpty());
    ui.focusButton.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (ui.focusedLayoutActive);
    EXPECT_EQ (navigationChanges, 4);
    EXPECT_FALSE (ui.channelCards[0].isVisible());
}

TEST (ConsoleLayout, TinySizesLeaveEmptyBoundsNotNegativeOnes)
{
    ConsoleRig rig (true, 10, 10);
    rig.giveTimbre (0, "Piano");
    rig.refresh();

    for (auto* size : { &rig, &rig })
    {
        juce::ignoreUnused (size);

        for (auto* child : rig.ui().getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }

    rig.ui().setSize (0, 0);
    rig.ui().focusButton.triggerClick();
    pumpMessages (20);

    for (auto* child : rig.ui().getChildren())
        EXPECT_GE (child->getWidth(), 0);
}
