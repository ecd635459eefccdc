// The performance and session page in the main component: its "Sessão" entry opens it over the workspace (a
// scene-history point recorded for what it finds), and every way back to the mixer closes it — its own "FECHAR", the
// entry again, "Mesa", a channel area, the scenes page, the pad editor and the Stage entry; the master's saturation
// switch is reached where the layout puts it. In the compact header, without Mesa, Live and "Cenas" pressed again
// leave the scenes page, Live leaves the Stage page, Live is lit exactly while its row of scene buttons shows, and
// "FECHAR" gives the row back when it showed as the page opened.

#include "app/MainLayout.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::mainlayout::Control;

namespace
{
    void expectClosed (MainComponent& mc, const char* after)
    {
        auto* panel = mc.getPerformanceSessionPanel();
        EXPECT_FALSE (mc.isPerformancePanelOpen()) << after;
        EXPECT_FALSE (panel->isVisible()) << after;
        EXPECT_TRUE (panel->getBounds().isEmpty()) << after;
        EXPECT_FALSE (mc.getPerformanceButton().getToggleState()) << after;
    }
}

TEST (MainComponentSessionPage, TheEntryOpensThePageAndEveryWayBackToTheMixerClosesIt)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));

    for (auto [w, h] : { std::pair { 1280, 700 }, { 960, 600 }, { 960, 570 } })
    {
        mc.setSize (w, h);
        pumpMessages (50);
        const auto what = juce::String (w) + "x" + juce::String (h);
        auto* panel = mc.getPerformanceSessionPanel();
        ASSERT_NE (panel, nullptr);
        expectClosed (mc, what.toRawUTF8());

        const auto historyBefore = mc.getSceneHistory().size();
        mc.getPerformanceButton().triggerClick();
        pumpMessages (20);
        ASSERT_TRUE (mc.isPerformancePanelOpen()) << what;
        EXPECT_TRUE (panel->isVisible()) << what;
        EXPECT_EQ (panel->getBounds(), *mc.getLayout()[Control::performanceSessionPanel].bounds) << what;
        EXPECT_FALSE (panel->getBounds().isEmpty()) << what;
        EXPECT_TRUE (mc.getPerformanceButton().getToggleState()) << what;
        EXPECT_GE (mc.getSceneHistory().size(), std::max<size_t> (historyBefore, 1)) << what << ": the bank as found is a point";

        struct Way { const char* name; std::function<void()> close; };
        const Way ways[] = {
            { "FECHAR", [&] { panel->botao ("FECHAR")->triggerClick(); } },
            { "the entry again", [&] { mc.getPerformanceButton().triggerClick(); } },
            { "Mesa", [&] { mc.getLiveButton().triggerClick(); } },
            { "a channel area", [&] { panel->botao ("C3")->triggerClick(); } },
            { "the scenes page", [&] { mc.showScenesPage(); } },
            { "the pad editor", [&] { mc.showPadEditor (0, "Canal 1"); } },
            { "Stage", [&] { mc.openInstrumentWorkspace(); } },
        };

        for (const auto& way : ways)
        {
            mc.closeScenesPage();
            mc.closePadEditor();
            mc.showPerformancePanel();
            pumpMessages (10);
            ASSERT_TRUE (mc.isPerformancePanelOpen()) << what << " before " << way.name;
            way.close();
            pumpMessages (20);
            expectClosed (mc, (what + " after " + way.name).toRawUTF8());
        }

        EXPECT_EQ (rig.engine()->selectedLayer.load(), 2) << "the channel area chose its channel";

        // Opening the scenes page over the session page and back: the two never show together.
        mc.closePadEditor();
        mc.showScenesPage();
        mc.showPerformancePanel();
        EXPECT_FALSE (mc.isScenesPageOpen()) << what;
        EXPECT_TRUE (mc.isPerformancePanelOpen()) << what;
        mc.closePerformancePanel();
    }
}

TEST (MainComponentSessionPage, InTheCompactHeaderLiveAndCenasLeaveThePagesAndLiveIsLitExactlyWhileTheSceneRowShows)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));
    auto& live = mc.getLiveButton();
    auto& row = mc.getLiveScenePanel();
    auto* scenes = dynamic_cast<juce::Button*> (mc.componentFor (Control::scenesButton));
    ASSERT_NE (scenes, nullptr);

    // The 960 × 600 window's content under its title bar, and a narrower compact window.
    for (auto [w, h] : { std::pair { 960, 570 }, { 800, 560 } })
    {
        mc.setSize (w, h);
        pumpMessages (50);
        const auto what = juce::String (w) + "x" + juce::String (h);
        ASSERT_FALSE (mc.getLayout().desktopShell) << what;
        ASSERT_TRUE (scenes->isVisible()) << what;

        const auto press = [&] (juce::Button& b) { b.triggerClick(); pumpMessages (20); };
        const auto agree = [&] (const juce::String& after)
        {
            EXPECT_EQ (live.getToggleState(), row.isVisible()) << what << " after " << after << ": Live lit "
                                                              << (int) live.getToggleState() << ", scene row shown " << (int) row.isVisible();
        };
        agree ("the start");

        // The scenes page: Live, and "Cenas" pressed again, each bring the mixer back.
        struct Way { const char* name; juce::Button& button; };
        for (const auto& way : { Way { "Live", live }, Way { "Cenas again", *scenes } })
        {
            press (*scenes);
            ASSERT_TRUE (mc.isScenesPageOpen()) << what;
            EXPECT_FALSE (live.getToggleState()) << what << ": the page takes the mark";
            press (way.button);
            EXPECT_FALSE (mc.isScenesPageOpen()) << what << " after " << way.name;
            EXPECT_FALSE (mc.getScenesPage()->isVisible()) << what << " after " << way.name;
            agree (way.name);

            if (row.isVisible())
                press (live);
        }

        // The Stage page: Live leaves it, lit by the press with its row shown.
        mc.openInstrumentWorkspace();
        pumpMessages (50);
        auto* console = mc.getConsole();
        ASSERT_TRUE (console != nullptr && console->nordStageEditor != nullptr && console->nordStageEditor->isVisible()) << what;
        EXPECT_FALSE (live.getToggleState()) << what << ": Stage takes the mark";
        press (live);
        EXPECT_FALSE (console->nordStageEditor != nullptr && console->nordStageEditor->isVisible()) << what;
        EXPECT_TRUE (row.isVisible()) << what;
        agree ("Live on the Stage page");
        press (live);

        // From the session page every press of Live toggles the row, and the button says which.
        mc.showPerformancePanel();
        pumpMessages (20);

        for (int n = 1; n <= 4; ++n)
        {
            press (live);
            EXPECT_FALSE (mc.isPerformancePanelOpen()) << what;
            EXPECT_EQ (row.isVisible(), n % 2 == 1) << what << " press " << n;
            agree ("press " + juce::String (n));
        }
    }
}

TEST (MainComponentSessionPage, InTheCompactHeaderFecharGivesTheMixerBackAsThePageFoundIt)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));
    auto& live = mc.getLiveButton();
    auto& row = mc.getLiveScenePanel();
    auto* panel = mc.getPerformanceSessionPanel();
    const auto press = [&] (juce::Button& b) { b.triggerClick(); pumpMessages (20); };

    for (auto [w, h] : { std::pair { 960, 570 }, { 800, 560 } })
    {
        mc.setSize (w, h);
        pumpMessages (50);
        const auto what = juce::String (w) + "x" + juce::String (h);
        ASSERT_FALSE (mc.getLayout().desktopShell) << what;

        struct Way { const char* name; std::function<void()> close; };
        const Way ways[] = {
            { "FECHAR", [&] { press (*panel->botao ("FECHAR")); } },
            { "the entry again", [&] { press (mc.getPerformanceButton()); } },
        };

        for (const auto& way : ways)
        {
            for (const bool rowShown : { true, false })
            {
                const auto after = what + " after " + way.name + (rowShown ? " with the scene row" : " without it");

                if (row.isVisible() != rowShown)
                    press (live);

                ASSERT_EQ (row.isVisible(), rowShown) << after;
                press (mc.getPerformanceButton());
                ASSERT_TRUE (mc.isPerformancePanelOpen()) << after;
                EXPECT_FALSE (row.isVisible()) << after << ": the page takes the row's place";
                way.close();
                EXPECT_FALSE (mc.isPerformancePanelOpen()) << after;
                EXPECT_EQ (row.isVisible(), rowShown) << after;
                EXPECT_EQ (live.getToggleState(), rowShown) << after << ": Live lit exactly while the row shows";
            }
        }
    }

    // The desktop header carries the scenes in its strip: the row does not come back there.
    mc.setSize (1280, 700);
    pumpMessages (50);
    mc.showPerformancePanel();
    press (*panel->botao ("FECHAR"));
    EXPECT_FALSE (row.isVisible());
}

TEST (MainComponentSessionPage, TheSaturationSwitchIsPlacedBesideTheMasterAndSwitchesTheMasterBus)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setVisible (true);   // hit-tested like a shown window's content

    for (auto [w, h] : { std::pair { 1280, 700 }, { 960, 600 }, { 960, 570 }, { 800, 560 } })
    {
        mc.setSize (w, h);
        pumpMessages (20);
        const auto what = juce::String (w) + "x" + juce::String (h);
        auto& sw = mc.getOmbrastButton();
        EXPECT_TRUE (sw.isVisible()) << what;
        EXPECT_FALSE (sw.getBounds().isEmpty()) << what;
        EXPECT_TRUE (mc.getLocalBounds().contains (sw.getBounds())) << what;
        EXPECT_EQ (mc.getComponentAt (sw.getBounds().getCentre()), &sw) << what << ": nothing lies over it";

        const bool before = mc.isOmbrastEnabled();
        sw.triggerClick();
        pumpMessages (5);
        EXPECT_NE (mc.isOmbrastEnabled(), before) << what;
        EXPECT_EQ (sw.getToggleState(), mc.isOmbrastEnabled()) << what;
    }
}

TEST (MainComponentSessionPage, TheEntryReadsSessaoBesideTheOtherNavigationLabels)
{
    // The product's look measures the labels: the desktop shell without the rail shows every label in full, with the
    // session page's entry among them.
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    MainComponentRig rig;
    auto& mc = rig.start();

    for (auto [w, h] : { std::pair { 950, 700 }, { 960, 600 }, { 983, 720 } })
    {
        mc.setSize (w, h);
        pumpMessages (10);
        ASSERT_TRUE (mc.getLayout().desktopShell && ! mc.getLayout().desktopRail) << w;

        for (auto item : belvarion::mainlayout::headerNavItems (true, false, true))
        {
            auto* button = dynamic_cast<juce::TextButton*> (mc.componentFor (item.control));
            ASSERT_NE (button, nullptr);
            EXPECT_TRUE (button->isVisible()) << w << " " << belvarion::mainlayout::nameOf (item.control);
            EXPECT_FALSE (RoroVazuRozUder::navigationLabelHidden (*button))
                << w << "x" << h << " " << belvarion::mainlayout::nameOf (item.control) << " \"" << button->getButtonText()
                << "\" at " << button->getWidth() << " px";
        }
    }

    rig.stop();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
