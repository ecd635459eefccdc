// The editing pages inside the editor: sized by the shell, refreshed on every tick whether shown or not, and on a
// real organ layer through the bridge: gestures reach the organ at the next block, the presets page loads a preset
// and highlights it once the organ plays it.

#include "ui/organeditor/SolmeaOrganCharacterPage.h"
#include "ui/organeditor/SolmeaOrganDrawbarsPage.h"
#include "ui/organeditor/SolmeaOrganPresetsPage.h"
#include "ui/organeditor/SolmeaOrganRotaryPage.h"
#include "ui/organeditor/SolmeaOrganWorshipPage.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "tests/engine/OrganLayerFixtures.h"
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "tests/ui/organeditor/OrganPageTestSupport.h"

using namespace belvarion::organ;
using namespace belvarion::test;
using OnEnginePage = SolmeaOrganLayout::Page;

namespace
{
    // PageType appears only in the return type, so callers must name it, and it has to be the
    // class the editor holds for that enum value.
    template <typename PageType>
    PageType& organEditorPage (SolmeaOrganEditor& editor, OnEnginePage page)
    {
        auto* p = dynamic_cast<PageType*> (editor.getEditingPage (page));
        EXPECT_NE (p, nullptr);
        return *p;
    }
}

TEST (SolmeaOrganEditorPages, EachPageFillsTheViewportWidthAt1000By700)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    editor.setSize (1000, 700);

    // Medium: 64 header, 56 page buttons, 42 status band; the page area is 538 high.
    const auto content = editor.getShellLayout().content;
    // The header and page buttons take 64 + 56 = 120 from the top, leaving 700 - 120 = 580. That
    // still includes the 42 pixel status band, which is why the viewport checked below is 538
    // high.
    ASSERT_EQ (content, juce::Rectangle<int> (0, 120, 1000, 580));

    struct Case { OnEnginePage page; const char* title; int minimumHeight; };
    // Each minimum height is above the 538 visible pixels, so every page here is laid out at its
    // minimum and scrolls vertically.
    const Case cases[] = {
        { OnEnginePage::drawbars, "Drawbars", 720 },
        { OnEnginePage::character, "Character", 720 },
        { OnEnginePage::rotary, "Rotary", 700 },
        { OnEnginePage::worship, "Vavazoz", 720 },
        { OnEnginePage::presets, "Presets", 760 },
    };

    for (const auto& c : cases)
    {
        editor.showPage (c.page);
        auto* page = dynamic_cast<EditingPageBase*> (editor.getEditingPage (c.page));
        ASSERT_NE (page, nullptr) << c.title;
        auto* viewport = page->findParentComponentOfClass<juce::Viewport>();
        ASSERT_NE (viewport, nullptr) << c.title;
        EXPECT_EQ (viewport->getBounds(), juce::Rectangle<int> (0, 120, 1000, 538)) << c.title;
        EXPECT_EQ (page->getTitle(), c.title);
        // The width is compared with the visible width rather than the 1000 of the viewport,
        // because a vertical scroll bar may take part of it.
        EXPECT_EQ (page->getWidth(), viewport->getMaximumVisibleWidth()) << c.title;
        EXPECT_EQ (page->getHeight(), c.minimumHeight) << c.title;
        EXPECT_EQ (page->headerHeight(), 94) << c.title;
        // The body starts 8 pixels under the header: 94 + 8 = 102. The compact header below keeps
        // the same gap, 26 + 8 = 34, which is where the search field sits.
        EXPECT_EQ (page->bodyBounds().getY(), 102) << c.title;
    }

    // A low window gives the page the compact header, without the page changing its size.
    editor.setSize (1000, 500);
    auto* presets = dynamic_cast<EditingPageBase*> (editor.getEditingPage (OnEnginePage::presets));
    EXPECT_EQ (presets->headerHeight(), 26);
    EXPECT_EQ (dynamic_cast<PresetsEditingPage*> (presets)->getSearchField().getY(), 34);
    // Showing five pages and resizing the editor are not gestures, so none of it may reach the
    // sink.
    EXPECT_TRUE (sink.calls.empty());
}

TEST (SolmeaOrganEditorPages, EveryPageFollowsTheRefreshWhileHidden)
{
    FakeOrganSink sink;
    sink.presets.resize (3);
    // This id matches the presetId set below, so the second card is the one expected to light up.
    sink.presets[1].id = "b";
    SolmeaOrganEditor editor (sink);

    // The snapshot is changed only after the editor has been built, so the new values have to
    // arrive through refreshNow() and not through construction.
    auto& s = sink.snapshot;
    s.drawbars[0] = 2;
    s.tonewheelProfile = 3;
    s.rotaryMode = SolmeaOrganRotaryMode::brake;
    s.autoMixEnabled = false;
    s.presetId = "b";
    editor.refreshNow();
    // The live page is still the active one, which means all five pages checked below are hidden
    // while they are updated.
    EXPECT_EQ (editor.getActivePage(), OnEnginePage::live);

    EXPECT_EQ (organEditorPage<DrawbarsEditingPage> (editor, OnEnginePage::drawbars).getDrawbarBank().getValues()[0], 2);
    EXPECT_EQ (organEditorPage<CharacterEditingPage> (editor, OnEnginePage::character).getProfileControl().getSelectedIndex(), 3);
    // Brake is the fourth option of the speed control, index 3. The gesture test below selects the
    // same index to apply the brake.
    EXPECT_EQ (organEditorPage<RotaryEditingPage> (editor, OnEnginePage::rotary).getStage().getSpeedControl().getSelectedIndex(), 3);
    EXPECT_EQ (organEditorPage<WorshipEditingPage> (editor, OnEnginePage::worship).getMacroCard().getAutoMixButton().getButtonText(),
               "AUTO MIX OFF");
    auto& presets = organEditorPage<PresetsEditingPage> (editor, OnEnginePage::presets);
    ASSERT_EQ (presets.getNumCards(), 3);
    EXPECT_TRUE (presets.getCard (1)->getToggleState());
    EXPECT_TRUE (sink.calls.empty()) << "a refresh echoed into the sink";
}

TEST (SolmeaOrganEditorPages, GesturesOnTheRealOrganReachItAndReadBack)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0, SolmeaOrganFamily::worshipHybrid), nullptr);
    VedizurSolmeaOrganOverlay overlay (e, 0);
    auto& editor = overlay.getEditor();
    overlay.setSize (1366, 768);
    // Looks the processor up again on each call, so the test holds no reference to it across
    // gestures and rendered blocks.
    auto organ = [&] () -> solmeaorgan::SolmeaOrganLayerProcessor& { return solmeaOrganOf (e, 0)->processor(); };

    // DRAWBARS: one drawbar and the scanner.
    auto& drawbars = organEditorPage<DrawbarsEditingPage> (editor, OnEnginePage::drawbars);
    // Drawbar indices count from 0, so index 3 is the fourth drawbar and lands in upper4. The
    // synchronous notification lets the parameter be read on the next lines without running the
    // message loop or rendering.
    drawbars.getDrawbarBank().getDrawbar (3)->setValue (5.0, juce::sendNotificationSync);
    drawbars.getScannerControl().setSelectedIndex (4, juce::sendNotification);
    EXPECT_EQ (organ().parameters().getPlain (OrganParam::upper4), 5.0f);
    EXPECT_EQ (organ().parameters().getPlain (OrganParam::scannerMode), 4.0f);

    // CHARACTER: the profile. ROTARY: brake on a hybrid layer keeps the console's switch, the organ brakes.
    organEditorPage<CharacterEditingPage> (editor, OnEnginePage::character).getProfileControl().setSelectedIndex (2, juce::sendNotification);
    EXPECT_EQ (organ().parameters().getPlain (OrganParam::tonewheelProfile), 2.0f);
    // Taken just before the brake gesture, so the later comparison shows that the gesture itself
    // left the console's choice untouched.
    const int choiceBefore = e.layers[0].rotMode->getIndex();
    organEditorPage<RotaryEditingPage> (editor, OnEnginePage::rotary).getStage().getSpeedControl().setSelectedIndex (3, juce::sendNotification);
    // The rotary mode is read only after a block has been rendered, unlike the drawbar, scanner
    // and profile values above.
    rig.render();
    EXPECT_EQ (organ().parameters().getPlain (OrganParam::rotaryMode), 3.0f);
    EXPECT_EQ (e.layers[0].rotMode->getIndex(), choiceBefore);

    // WORSHIP: AUTO MIX switches what the hybrid runs, and the button shows that after the refresh.
    auto& worship = organEditorPage<WorshipEditingPage> (editor, OnEnginePage::worship);
    // Brings the button in line with the organ first. Its toggle state is a copy from the last
    // refresh, and wasOn is only a valid starting point if the two agree.
    editor.refreshNow();
    const bool wasOn = worship.getMacroCard().getAutoMixButton().getToggleState();
    EXPECT_EQ (wasOn, organ().atomicAutoMixParameters().enabled);
    clickOrganButton (worship.getMacroCard().getAutoMixButton());
    // The organ's flag has already flipped here, before any block is rendered. The button text is
    // checked only after the next refresh, because it follows the organ's state: starting from on,
    // it ends as "AUTO MIX OFF".
    EXPECT_EQ (organ().atomicAutoMixParameters().enabled, ! wasOn);
    editor.refreshNow();
    EXPECT_EQ (worship.getMacroCard().getAutoMixButton().getButtonText(), wasOn ? "AUTO MIX OFF" : "AUTO MIX ON");

    // The slider works in percent and the parameter in 0 to 1, so 70 becomes 0.7. The tolerance
    // allows for float rounding in that conversion.
    worship.getMacroCard().getIntensitySlider().setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (organ().parameters().getNormalised (OrganParam::worshipIntensity), 0.7f, 1.0e-6f);
    editor.refreshNow();
    EXPECT_EQ (worship.getMacroCard().getPanel().getDetail(), "70%");

    // After a refresh the pages show what the organ holds.
    EXPECT_EQ (drawbars.getDrawbarBank().getValues()[3], 5);
    EXPECT_EQ (drawbars.getScannerControl().getSelectedIndex(), 4);
    EXPECT_EQ (organEditorPage<RotaryEditingPage> (editor, OnEnginePage::rotary).getStage().getVisualizer().getMode(),
               SolmeaOrganRotaryMode::brake);
}

TEST (SolmeaOrganEditorPages, ThePresetsPageLoadsGospelFireAndHighlightsItAfterTheRefresh)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0, SolmeaOrganFamily::worshipHybrid), nullptr);
    VedizurSolmeaOrganOverlay overlay (e, 0);
    auto& editor = overlay.getEditor();
    overlay.setSize (1366, 768);
    editor.showPage (OnEnginePage::presets);
    // Refreshes come only from this test, so the highlight can be checked before and after one.
    editor.stopModelRefresh();

    auto& page = organEditorPage<PresetsEditingPage> (editor, OnEnginePage::presets);
    // The click below uses card 1, so the test stops here if the list does not hold the expected
    // six cards.
    ASSERT_EQ (page.getNumCards(), 6);
    EXPECT_TRUE (page.getCard (0)->getToggleState()) << "the hybrid layer presents Soft Vavazoz";

    clickOrganButton (*page.getCard (1));
    // The engine has changed family by the time the click helper returns, yet the card stays dark.
    // The highlight comes from the snapshot and not from the click, so it moves only with
    // refreshNow().
    EXPECT_EQ (e.organFamily[0], (int) SolmeaOrganFamily::tonewheel);
    EXPECT_FALSE (page.getCard (1)->getToggleState());

    editor.refreshNow();
    // One refresh has to do both halves of the move: light the new card and clear the old one.
    EXPECT_TRUE (page.getCard (1)->getToggleState());
    EXPECT_FALSE (page.getCard (0)->getToggleState());
    EXPECT_EQ (editor.getHeaderButton ("preset")->getButtonText(), "GOSPEL  Gospel Fire");
    // The drawbars page is hidden at this point, so this also shows that a preset load reaches
    // pages other than the one it was made on.
    EXPECT_EQ (organEditorPage<DrawbarsEditingPage> (editor, OnEnginePage::drawbars).getDrawbarBank().getValues(),
               (std::array<int, 9> { 8, 6, 8, 7, 5, 6, 4, 3, 3 }));
    EXPECT_EQ (organEditorPage<RotaryEditingPage> (editor, OnEnginePage::rotary).getStage().getSpeedControl().getSelectedIndex(), 2);
    // Here the console's own rotary switch follows the preset to index 2, in contrast to the brake
    // gesture on the hybrid layer, which leaves it alone.
    EXPECT_EQ (e.layers[0].rotMode->getIndex(), 2);

    // The organ plays after the switch.
    const auto played = recordNote (rig, 1, 60, 20);
    // The 0.001 threshold only separates sound from silence; it says nothing about the right level
    // for this preset.
    EXPECT_GT (rms (played, 0, 10 * rig.blockSize, 10 * rig.blockSize), 0.001);
}
