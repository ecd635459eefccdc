// The program-memory panel in a real window on a private X server: the card, the amber clash banner and position,
// a selected position, empty positions and the bank tabs, checked by the component tree and by screenshot regions.

#include "nord/editor/programmemory/NordProgramMemoryPanel.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using belvarion::nord::NordProgramMemoryPanel;

namespace
{
    juce::Image panelSnapshot (juce::Component& c, const juce::String& name)
    {
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            folder = freshFolder ("snapshots");

        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);

        return image;
    }

    /** The share of a region's pixels within a small distance of a colour. */
    float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        area = area.getIntersection (image.getBounds());
        int near = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                near += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                                + std::abs (p.getBlue() - colour.getBlue()) <= tolerance ? 1 : 0;
            }

        return area.isEmpty() ? 0.0f : (float) near / (float) (area.getWidth() * area.getHeight());
    }
}

TEST (NordProgramMemoryPanelOnScreen, ClashBannerPositionsAndTabs)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The panel lies over a lit backdrop, as it lies over the editor.
    juce::Component window;
    window.setSize (1212, 852);
    NordProgramMemoryPanel panel;
    window.addAndMakeVisible (panel);
    panel.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    panel.setPrograms ({ { "Hino 12", "Domingo.ns4b", 0, 0 }, { "Coral", "Domingo.ns4b", 0, 1 },
                         { "Pad Suave", "Quarta.ns4b", 0, 1 }, { "Piano Culto", "Domingo.ns4b", 0, 9 },
                         { "Órgão", "gravado no Belvarion", 3, 4 } },
                       1, true, 0);
    panel.onRemovePrograms = [] (const std::vector<int>&) {};
    panel.setSelected (3, true);
    panel.updateButtons();
    pumpMessages (100);

    // The component tree: header, banner button, eight tabs, footer.
    EXPECT_TRUE (panel.closeButton.isShowing());
    EXPECT_TRUE (panel.nextConflictButton.isShowing());
    EXPECT_TRUE (panel.removeButton.isShowing());
    EXPECT_EQ (panel.removeButton.getButtonText(), juce::String::fromUTF8 ("Tirar da memória (1)"));
    EXPECT_FALSE (panel.backupButton.isEnabled());
    EXPECT_TRUE (panel.restoreButton.isShowing());
    for (auto& tab : panel.bankTabs)
        EXPECT_TRUE (tab.isShowing());
    EXPECT_TRUE (panel.bankTabs[0].getToggleState());

    const auto image = panelSnapshot (window, "program-memory-panel");
    ASSERT_EQ (image.getWidth(), 1212);

    // The dimmed margin outside the card, and the card's own dark fill under the title row's right part.
    EXPECT_GT (shareNear (image, { 0, 0, 12, 400 }, juce::Colours::black, 12), 0.95f);
    // The amber banner (its fill, with light amber text) spans the row above the tabs.
    EXPECT_GT (shareNear (image, panel.bannerArea.reduced (30, 12).withWidth (500), juce::Colour (0xff221b0d), 12), 0.5f);
    EXPECT_GT (shareNear (image, panel.bannerArea.reduced (30, 12).withWidth (500), juce::Colour (0xffffd98a), 120), 0.02f);
    // The clash at A:12: amber outline along its top edge and amber fill inside.
    const auto clash = panel.cellBounds (1);
    EXPECT_GT (shareNear (image, clash.withHeight (1).reduced (12, 0), juce::Colour (0xfff4b73b), 60), 0.5f);
    EXPECT_GT (shareNear (image, clash.reduced (10).withTrimmedTop (30), juce::Colour (0xff221b0d), 12), 0.4f);
    // The selected position A:22 is marked red; an empty position stays near black.
    const auto selected = panel.cellBounds (9);
    EXPECT_GT (shareNear (image, selected.withHeight (1).reduced (12, 0), juce::Colour (0xffd92b40), 60), 0.5f);
    EXPECT_GT (shareNear (image, panel.cellBounds (30).reduced (20, 10).withTrimmedTop (14), juce::Colour (0xff0e0e13), 10), 0.9f);
    // Tab A is on (its dark red fill), tab B off.
    EXPECT_GT (shareNear (image, panel.bankTabs[0].getBounds().reduced (40, 10), juce::Colour (0xff2a1219), 12), 0.3f);
    EXPECT_GT (shareNear (image, panel.bankTabs[1].getBounds().reduced (40, 10), juce::Colour (0xff1c1c24), 12), 0.3f);

    // Pick mode: the title changes and the picked empty position is drawn red.
    panel.beginPick ("Hino Novo", 0, [] (int, int) {});
    panel.pickTarget = 20;
    panel.updateButtons();
    pumpMessages (50);
    const auto pick = panelSnapshot (window, "program-memory-pick");
    EXPECT_FALSE (panel.nextConflictButton.isVisible());
    EXPECT_EQ (panel.backupButton.getButtonText(), "Gravar em A:35");
    EXPECT_GT (shareNear (pick, panel.cellBounds (20).withHeight (1).reduced (12, 0), juce::Colour (0xffd92b40), 60), 0.5f);

    window.removeFromDesktop();
}
