// The Nord editor's program loads on the real engine: every load and step first makes a LIVE store that is still
// waiting, auditioning from program memory reports a load that failed, and STORE AS without a session opens nothing.

#include "nord/editor/NordStageEditorOverlay.h"
#include "nord/library/NordSoundNames.h"
#include "tests/nord/editor/NordEditorTestSupport.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;

namespace
{
    struct OverlayRig
    {
        nordlib::ScopedNordPlaces places;
        std::unique_ptr<VedizurProcessor> engine;
        std::unique_ptr<belvarion::nord::NordStageEditorOverlay<VedizurProcessor>> overlay;

        OverlayRig()
        {
            // Header-only programs: listed at their places, but no engine can load them.
            writeNordFile (places.nordFile ("Anthem.ns4p"), storedAt ("ns4p", 0, 0));
            writeNordFile (places.nordFile ("Choir.ns4p"), storedAt ("ns4p", 0, 1));
            engine = std::make_unique<VedizurProcessor>();
            overlay = std::make_unique<belvarion::nord::NordStageEditorOverlay<VedizurProcessor>> (*engine, 0);
            overlay->setSize (1212, 852);
        }

        ~OverlayRig()
        {
            overlay.reset();
            pumpMessages (20);
        }

        /** An edit made in LIVE mode whose store is still waiting. */
        void armLiveStore()
        {
            overlay->canvas.liveStoreDueMs = juce::Time::getMillisecondCounterHiRes() + 60000.0;
            overlay->canvas.hudText.clear();
        }
    };
}

TEST (NordStageEditorOverlayPrograms, EveryLoadAndStepStoresThePendingLiveEditFirst)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;
    ASSERT_EQ (overlay.stage4Programs.size(), 2u);

    struct Case { const char* label; std::function<void()> action; };
    const Case cases[] = {
        { "step to the next program", [&] { overlay.stepStage4Program (1); } },
        { "PROGRAMA slot of the page", [&] { overlay.selectStage4SlotInCurrentPage (1); } },
        { "program from a list", [&] { overlay.loadStage4Item (overlay.stage4Programs[0]); } },
        { "audition from program memory", [&]
          {
              overlay.openProgramMemoryPanel();
              overlay.programMemory->programMemoryPanel->onListen (1);
          } },
    };

    for (const auto& c : cases)
    {
        rig.armLiveStore();
        c.action();
        EXPECT_EQ (overlay.canvas.liveStoreDueMs, 0.0) << c.label;
        EXPECT_TRUE (overlay.canvas.hudText.startsWith ("LIVE ")) << c.label << ": " << overlay.canvas.hudText;
    }
}

TEST (NordStageEditorOverlayPrograms, AFailedAuditionIsReportedAndStoreAsNeedsASession)
{
    OverlayRig rig;
    auto& overlay = *rig.overlay;
    overlay.openProgramMemoryPanel();
    auto* panel = overlay.programMemory->programMemoryPanel.get();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), overlay.getLocalBounds());
    EXPECT_EQ (panel->programs.size(), 2u);

    panel->onListen (0);
    EXPECT_EQ (panel->notice, utf8 ("Não foi possível carregar Anthem"));
    EXPECT_TRUE (panel->noticeIsWarning);

    panel->onClose();
    pumpMessages (30);
    EXPECT_EQ (overlay.programMemory->programMemoryPanel, nullptr);

    overlay.openStoreAs();
    EXPECT_EQ (overlay.canvas.hudText, "STORE AS: nenhum programa Nord ativo");
    EXPECT_EQ (overlay.programMemory->programMemoryPanel, nullptr);

    // Closing the editor with the panel open leaves nothing behind.
    overlay.openProgramMemoryPanel();
}

TEST (NordStageEditorOverlayPrograms, PresetLibraryTogglesSwitchesAndClosesWithoutRestoring)
{
    OverlayRig rig;
    writeNordFile (rig.places.nordFile ("Pianos/Velvet.ns4n"), parseablePreset ("ns4n", 1, 4));
    auto& overlay = *rig.overlay;

    overlay.enterPresetLibrary (1, true);
    EXPECT_EQ (overlay.presetLibrarySection, 1);
    EXPECT_TRUE (overlay.presetLibraryOneLayer);
    ASSERT_EQ (overlay.presetLibrary.size(), 1u);
    EXPECT_FALSE (overlay.presetLibrarySnapshot.parsed);   // no session: nothing to restore later

    // The same request closes; another switches.
    overlay.enterPresetLibrary (1, true);
    EXPECT_EQ (overlay.presetLibrarySection, -1);
    EXPECT_TRUE (overlay.presetLibrary.empty());
    overlay.enterPresetLibrary (1, true);
    overlay.enterPresetLibrary (2, false);
    EXPECT_EQ (overlay.presetLibrarySection, 2);
    EXPECT_FALSE (overlay.presetLibraryOneLayer);

    // The organ library is whole-section only.
    overlay.enterPresetLibrary (0, true);
    EXPECT_EQ (overlay.presetLibrarySection, 0);
    EXPECT_FALSE (overlay.presetLibraryOneLayer);

    // Leaving after an audition without a session only closes; a second exit does nothing.
    rig.armLiveStore();
    overlay.presetLibraryAuditioned = true;
    overlay.exitPresetLibrary (false);
    EXPECT_EQ (overlay.presetLibrarySection, -1);
    EXPECT_GT (overlay.canvas.liveStoreDueMs, 0.0);   // nothing was restored, so nothing was loaded
    overlay.exitPresetLibrary (false);

    // Presets are found again by the name hash the program stores.
    EXPECT_EQ (belvarion::nord::nordSoundNameHash ("abc"), 0x13577C9Bu);
    EXPECT_EQ (belvarion::nord::nordSoundNameHash (""), 0u);
}
