// The Nord editor's program loads on the real engine: every load and step first makes a LIVE store that is still
// waiting, auditioning from program memory reports a load that failed (or that could not start), and STORE AS
// without a session opens nothing.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordSoundNames.h"
#include "tests/engine/NordLoads.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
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

    // A program that does not load, and one whose job the library pool can no longer take (the request was
    // accepted): either way the panel hears that it failed. The pool stays refusing, so that case comes last.
    struct Case { const char* what; bool poolRefuses; };
    for (const auto& c : { Case { "a program that does not load", false }, Case { "a job the pool cannot take", true } })
    {
        if (c.poolRefuses)
            rig.engine->libraryPool.removeAllJobsAndWait();

        panel->notice.clear();
        panel->noticeIsWarning = false;
        panel->onListen (0);
        ASSERT_TRUE (waitForEngineLoads (*rig.engine)) << c.what;
        EXPECT_EQ (panel->notice, utf8 ("Não foi possível carregar Anthem")) << c.what;
        EXPECT_TRUE (panel->noticeIsWarning) << c.what;
    }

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

//==============================================================================
// The section preset library reached through the canvas's panel commands on a playing program: entering shows the
// browse line, the dial wraps, a page slot is clamped to the list, an unreadable preset leaves the program alone,
// and leaving without keeping restores the section while leaving with keeping does not.
TEST (NordStageEditorOverlayPrograms, PresetLibraryPanelCommandsAuditionAndRestoreTheSection)
{
    belvarion::test::canvas::EngineWithProgram f;
    const auto pianos = f.places.nordFolder().getChildFile ("Pianos");
    writeNordFile (pianos.getChildFile ("Alto.ns4n"), parseablePreset ("ns4n", 0, 0));
    writeNordFile (pianos.getChildFile ("Brilho.ns4n"), parseablePreset ("ns4n", 0, 1));
    writeNordFile (pianos.getChildFile ("Cru.ns4n"), storedAt ("ns4n", 0, 2)); // listed, but no program can be read

    belvarion::nord::NordStageEditorOverlay<VedizurProcessor> overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    using Cmd = decltype (overlay.canvas)::PanelCmd;
    auto send = [&] (Cmd c, int arg) { overlay.canvas.onPanelCommand (c, arg); };
    auto pianoHash = [&] { return f.engine.nordSession.program.piano.presetNameHash[0]; };
    const auto originalHash = pianoHash();
    const auto& canvas = overlay.canvas;

    // Section × 2 + 1: the piano library for the focused layer only.
    send (Cmd::EnterLibrary, 3);
    ASSERT_EQ (overlay.presetLibrary.size(), 3u);
    EXPECT_EQ (canvas.libraryBrowse, 1);
    EXPECT_TRUE (canvas.libraryBrowseSingleLayer);
    EXPECT_TRUE (canvas.libraryNothingLoaded);
    EXPECT_EQ (canvas.libraryItemName, "Alto");
    EXPECT_EQ (canvas.libraryPosition, "Bank 1:1  -  1/3  -  pasta Nord");

    // One step down from the first item wraps to the last, which cannot be read: the program stays as it was.
    send (Cmd::LibraryStep, -1);
    EXPECT_EQ (overlay.presetLibraryIndex, 2);
    EXPECT_EQ (canvas.libraryItemName, "Cru");
    EXPECT_TRUE (canvas.libraryNothingLoaded);
    EXPECT_EQ (pianoHash(), originalHash);

    // One step up wraps to the first, which loads into the program.
    send (Cmd::LibraryStep, 1);
    EXPECT_EQ (overlay.presetLibraryIndex, 0);
    EXPECT_FALSE (canvas.libraryNothingLoaded);
    EXPECT_EQ (pianoHash(), belvarion::nord::nordSoundNameHash ("Alto"));

    // A slot past the page is clamped to 7, then to the last item; a slot on the page picks that item.
    send (Cmd::LibrarySlot, 9);
    EXPECT_EQ (overlay.presetLibraryIndex, 2);
    send (Cmd::LibrarySlot, 1);
    EXPECT_EQ (overlay.presetLibraryIndex, 1);
    EXPECT_EQ (pianoHash(), belvarion::nord::nordSoundNameHash ("Brilho"));
    EXPECT_EQ (canvas.libraryPosition, "Bank 1:2  -  2/3  -  pasta Nord");

    // SHIFT + EXIT (0) cancels: the section comes back as it was on entry and the browse line goes away.
    send (Cmd::LibraryExit, 0);
    EXPECT_EQ (overlay.presetLibrarySection, -1);
    EXPECT_EQ (pianoHash(), originalHash);
    EXPECT_EQ (canvas.libraryBrowse, -1);
    EXPECT_TRUE (canvas.libraryItemName.isEmpty() && canvas.libraryPosition.isEmpty());

    // EXIT (1) keeps what was auditioned.
    send (Cmd::EnterLibrary, 2);
    EXPECT_FALSE (canvas.libraryBrowseSingleLayer);
    send (Cmd::LibrarySlot, 0);
    send (Cmd::LibraryExit, 1);
    EXPECT_EQ (pianoHash(), belvarion::nord::nordSoundNameHash ("Alto"));

    // An empty library shows where presets go; the dial and the page slots do nothing there.
    send (Cmd::EnterLibrary, 0);
    EXPECT_EQ (canvas.libraryBrowse, 0);
    EXPECT_EQ (canvas.libraryPosition, "Coloque presets ou backups (.ns4b) na pasta Nord");
    send (Cmd::LibraryStep, 1);
    send (Cmd::LibrarySlot, 3);
    EXPECT_EQ (overlay.presetLibraryIndex, 0);
    EXPECT_EQ (pianoHash(), belvarion::nord::nordSoundNameHash ("Alto"));

    // The same request again closes it.
    send (Cmd::EnterLibrary, 0);
    EXPECT_EQ (canvas.libraryBrowse, -1);
    overlay.detachFromProcessor();
}

// RES LEVEL on a program without its own piano instance: a level the player turns up switches string resonance on
// in the program; a level of at most 1 % leaves the switch alone, and a closing editor changes nothing.
TEST (NordStageEditorOverlayPrograms, ResLevelTurnedUpSwitchesStringResonanceOn)
{
    belvarion::test::canvas::EngineWithProgram f;
    belvarion::nord::NordStageEditorOverlay<VedizurProcessor> overlay (f.engine, 0);
    auto& piano = f.engine.nordSession.program.piano.layers[0];

    struct Case { double percent; bool on; };
    for (const auto& c : { Case { 1.0, false }, Case { 80.0, true } })
    {
        piano.stringResonance = false;
        overlay.resLevelSlider.setValue (c.percent, juce::sendNotificationSync);
        EXPECT_EQ (piano.stringResonance, c.on) << c.percent;
    }

    piano.stringResonance = false;
    overlay.detachFromProcessor();
    overlay.resLevelSlider.setValue (120.0, juce::sendNotificationSync);
    EXPECT_FALSE (piano.stringResonance);
}
