// The main component's side of the library page: one page over the whole component, its posted close, the rescan
// of the layer engines after an install, and the teardown that lets a running install finish its cancel.

#include "services/ui/LibraryCatalogPanel.h"
#include "tests/app/MainComponentRig.h"
#include "tests/services/ui/LibraryCatalogTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using namespace belvarion::test::services;

TEST (MainComponentLibraries, OnePageOverTheWholeComponentClosedThroughThePostedDeletion)
{
    CatalogServer catalog;
    catalog.publish ({ catalog.unservedPack ("coro-ambiente", 2000000) });
    MainComponentRig rig;
    auto& mc = rig.start();

    EXPECT_EQ (mc.getLibrariesPage(), nullptr);
    mc.showLibraries();
    auto* page = mc.getLibrariesPage();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getParentComponent(), &mc);
    EXPECT_EQ (page->getBounds(), mc.getLocalBounds());
    EXPECT_TRUE (page->isVisible());

    // In front of everything else. Only the tooltip window, the stage notice and the stage-safety dock lie above
    // it: the framework keeps always-on-top children there, so that the page's own tips, a stage notice and PANIC
    // stay reachable over the page (the notice takes no clicks).
    for (int i = mc.getIndexOfChildComponent (page) + 1; i < mc.getNumChildComponents(); ++i)
        EXPECT_TRUE (dynamic_cast<juce::TooltipWindow*> (mc.getChildComponent (i)) != nullptr
                     || dynamic_cast<StageToast*> (mc.getChildComponent (i)) != nullptr
                     || dynamic_cast<StageSafetyDock*> (mc.getChildComponent (i)) != nullptr)
            << "in front of everything else but the tooltip window, the stage notice and the safety dock";

    mc.showLibraries();
    EXPECT_EQ (mc.getLibrariesPage(), page) << "an open page is kept";

    mc.setSize (1400, 820);
    EXPECT_EQ (page->getBounds(), mc.getLocalBounds()) << "the page follows its parent's size";

    ASSERT_TRUE (pumpUntil ([&] { return page->isCatalogLive(); }, 20000));
    EXPECT_EQ (page->getCards().size(), 1u);

    // Escape asks to close; the page is deleted by a posted call, not inside its own callback.
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (mc.getLibrariesPage(), page);
    ASSERT_TRUE (pumpUntil ([&] { return mc.getLibrariesPage() == nullptr; }, 5000));
    EXPECT_FALSE (mc.getChildren().contains (page));

    mc.showLibraries();
    EXPECT_NE (mc.getLibrariesPage(), nullptr);
}

TEST (MainComponentLibraries, TheLibraryPageClosesTheAudioPageAndTheAboutCardAndBlocksThem)
{
    CatalogServer catalog;
    catalog.publish ({ catalog.unservedPack ("coro-ambiente", 2000000) });
    MainComponentRig rig;
    auto& mc = rig.start();
    int pagesMade = 0;
    mc.setAudioSettingsPageFactory ([&pagesMade] { ++pagesMade; return std::make_unique<juce::Component> ("audio"); });

    mc.showAudioSettings();
    mc.showAbout();
    ASSERT_NE (mc.getAudioSettingsPage(), nullptr);
    ASSERT_NE (mc.getAboutPanel(), nullptr);

    mc.showLibraries();
    ASSERT_NE (mc.getLibrariesPage(), nullptr);
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);
    EXPECT_EQ (mc.getAboutPanel(), nullptr);

    // While the library page is open neither opens.
    mc.showAudioSettings();
    mc.showAbout();
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);
    EXPECT_EQ (mc.getAboutPanel(), nullptr);
    EXPECT_EQ (pagesMade, 1);

    mc.getLibrariesPage()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getLibrariesPage() == nullptr; }, 5000));
    mc.showAudioSettings();
    EXPECT_NE (mc.getAudioSettingsPage(), nullptr);
}

TEST (MainComponentLibraries, AnInstalledLibraryRescansTheLayerEngines)
{
    CatalogServer catalog;
    catalog.publish ({});
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return engine->entriesReady; }, 20000));
    const auto generation = engine->entriesScanGeneration;

    mc.showLibraries();
    ASSERT_NE (mc.getLibrariesPage(), nullptr);
    mc.getLibrariesPage()->onLibrariesChanged();

    EXPECT_FALSE (engine->entriesReady);
    EXPECT_EQ (engine->entriesScanGeneration, generation + 1);
    EXPECT_EQ (mc.getStatusLabel().getText(), "Bibliotecas atualizadas");
    EXPECT_TRUE (pumpUntil ([&] { return engine->entriesReady; }, 20000));
}

TEST (MainComponentLibraries, TeardownWaitsForARunningInstallToStop)
{
    CatalogServer catalog;
    const auto served = catalog.servedPack ("coro-ambiente");
    catalog.publish ({ served.pack });

    // The installer is held at its space check and lets go 300 ms after it is cancelled: longer than a user's
    // close waits, well within what the shutdown waits.
    BlockingFreeSpace space (300);

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.showLibraries();
    auto* page = mc.getLibrariesPage();
    ASSERT_TRUE (pumpUntil ([&] { return page->isCatalogLive(); }, 20000));
    page->handleAction (served.pack);
    ASSERT_TRUE (space.waitUntilEntered (20000));

    rig.stop();
    EXPECT_TRUE (space.cancelSeen);
    EXPECT_FALSE (BelvarionServices::LibraryInstaller::isPackInstallRunning ("coro-ambiente"));
}
