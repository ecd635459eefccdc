// The program-memory panel in a real window on a private X server: the card, the amber clash banner and position,
// a selected position, empty positions and the bank tabs, checked by the component tree and by screenshot regions.

#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"
#include "ui/look/RoroVazuRozUder.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using belvarion::nord::NordProgramMemoryPanel;

namespace
{
    juce::Image panelSnapshot (juce::Component& c, const juce::String& name)
    {
        return belvarion::test::app::keepWindowSnapshot (c, name);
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

TEST (NordProgramMemoryPanelOnScreen, ConflictChooserAndBackupProgress)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // Drawn with the application's look, as in the product.
    RoroVazuRozUder look;
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setSize (1212, 852);
    NordProgramMemoryPanel panel;
    window.addAndMakeVisible (panel);
    panel.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // Two clashes: A:12 and B:11, each with a program from "Quarta".
    panel.setPrograms ({ { "Coral", "Domingo.ns4b", 0, 1 }, { "Pad Suave", "Quarta.ns4b", 0, 1 },
                         { "Hino", "Domingo.ns4b", 1, 0 }, { "Hino B", "Quarta.ns4b", 1, 0 } },
                       0, false, 0);
    std::vector<std::vector<int>> removed;
    panel.onRemovePrograms = [&] (const std::vector<int>& list) { removed.push_back (list); };
    pumpMessages (50);

    // A click on the amber position opens the chooser in a call-out over the panel.
    const auto at = panel.cellBounds (1).getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    panel.mouseDown (juce::MouseEvent (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
                                       juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    pumpMessages (100);

    const auto callOuts = [&panel]
    {
        int n = 0;
        for (auto* c : panel.getChildren())
            n += dynamic_cast<juce::CallOutBox*> (c) != nullptr ? 1 : 0;
        return n;
    };

    ASSERT_EQ (callOuts(), 1);
    auto* chooser = panel.openChooser.getComponent();
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (chooser->isShowing());
    EXPECT_EQ (chooser->getHeight(), 64 * 2 + 208);
    EXPECT_TRUE (chooser->sameForOthersToggle.isShowing());
    EXPECT_TRUE (chooser->keepButton.isShowing());
    EXPECT_EQ (chooser->listenButtons.size(), 2);

    const auto image = panelSnapshot (window, "program-memory-chooser");
    const auto row = [&] (int i) { return window.getLocalArea (chooser, juce::Rectangle<int> (70, 92 + 64 * i + 6, 200, 8)); };
    // The chosen first row is drawn dark red, the other one in the plain card colour.
    EXPECT_GT (shareNear (image, row (0), juce::Colour (0xff2a1219), 12), 0.6f);
    EXPECT_GT (shareNear (image, row (1), juce::Colour (0xff1c1c24), 12), 0.6f);

    // Keeping "Pad Suave" for every clash: the other program here and "Hino" at B:11 leave, and the call-out closes.
    chooser->choose (1);
    chooser->sameForOthersToggle.setToggleState (true, juce::sendNotificationSync);
    chooser->keepButton.onClick();
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_EQ (removed[0], (std::vector<int> { 0, 2 }));
    pumpMessages (100);
    EXPECT_EQ (callOuts(), 0);
    EXPECT_EQ (panel.openChooser.getComponent(), nullptr);

    // A backup at 0 % still shows an 8 pixel red bar; at half it covers about half the bar.
    double progress = 0.0;
    panel.backupProgress = [&progress] { return progress; };
    panel.timerCallback();
    pumpMessages (50);
    EXPECT_TRUE (panel.cancelBackupButton.isShowing());
    EXPECT_FALSE (panel.removeButton.isVisible());

    const auto bar = panel.statusArea.withTop (panel.statusArea.getBottom() - 8)
                                     .withWidth (panel.statusArea.getWidth() - 8);
    const auto atZero = panelSnapshot (window, "program-memory-progress-0");
    EXPECT_GT (shareNear (atZero, bar.withWidth (8).reduced (2, 2), juce::Colour (0xffd92b40), 60), 0.8f);
    EXPECT_GT (shareNear (atZero, bar.withTrimmedLeft (16).reduced (0, 2), juce::Colour (0xff1c1c24), 12), 0.9f);

    progress = 0.5;
    panel.timerCallback();
    pumpMessages (50);
    const auto atHalf = panelSnapshot (window, "program-memory-progress-50");
    const int half = bar.getWidth() / 2;
    EXPECT_GT (shareNear (atHalf, bar.withWidth (half - 6).reduced (2, 2), juce::Colour (0xffd92b40), 60), 0.9f);
    EXPECT_GT (shareNear (atHalf, bar.withTrimmedLeft (half + 6).reduced (2, 2), juce::Colour (0xff1c1c24), 12), 0.9f);

    progress = -1.0;
    panel.timerCallback();
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
