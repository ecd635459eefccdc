// The console's Nord Stage editor: opened over the console for a Nord layer, reused for the same layer, opened hidden
// by the engine's panel hooks so mapped controls reach the running program, closed with a deferred deletion after
// detaching, and the hooks cleared by the console's teardown.

#include "nord/editor/NordStageEditorOverlay.h"
#include "nord/panel/model/PanelMap.h"
#include "tests/ui/console/ConsoleTestRig.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

    void giveNordLayer (ConsoleRig& rig, int layer)
    {
        rig.giveTimbre (layer, "Grand Piano", "Nord");
        rig.engine().nordActive[(size_t) layer].store (true);
    }
}

TEST (ConsoleNordEditor, OpensOverTheConsoleForANordLayerAndReusesItForTheSameLayer)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    giveNordLayer (rig, 3);
    rig.refresh();
    int changes = 0;
    console.onNordEditorChanged = [&] { ++changes; };

    for (int layer : { -1, 14 })
    {
        console.openNordStageEditor (layer, true);
        EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr) << layer;
    }

    console.openLayerPlugin (3);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->channel, 3);
    EXPECT_EQ (console.nordEditorLayer, 3);
    EXPECT_EQ (console.nordStageEditor, overlay);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), console.getLocalBounds());
    EXPECT_EQ (console.getIndexOfChildComponent (overlay), console.getNumChildComponents() - 1);
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (overlay->onEngineChanged != nullptr && overlay->onProgramsChanged != nullptr);

    console.openNordStageEditor (3, true);
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    EXPECT_EQ (changes, 2);

    // The overlay's own close request is posted: the overlay still exists when its handler returns.
    juce::Component::SafePointer<juce::Component> watch (overlay);
    overlay->onCloseRequest();
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    pumpMessages (50);
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);
    EXPECT_EQ (console.nordEditorLayer, -1);
    EXPECT_EQ (watch.getComponent(), nullptr) << "deleted on a later turn of the message loop";
    EXPECT_EQ (changes, 3);
}

TEST (ConsoleNordEditor, ClosingDetachesAtOnceAndDeletesLater)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    giveNordLayer (rig, 1);
    console.openNordStageEditor (1, true);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    juce::Component::SafePointer<juce::Component> watch (overlay);

    console.closeNordStageEditor();
    ASSERT_NE (watch.getComponent(), nullptr);
    EXPECT_TRUE (overlay->detached);
    EXPECT_FALSE (overlay->isTimerRunning());
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
    EXPECT_EQ (console.nordStageEditor, nullptr);
    pumpMessages (50);
    EXPECT_EQ (watch.getComponent(), nullptr);

    // Another layer replaces an open editor.
    giveNordLayer (rig, 2);
    console.openNordStageEditor (1, true);
    auto* first = console.getNordStageEditorOverlay();
    console.openNordStageEditor (2, true);
    EXPECT_NE (console.getNordStageEditorOverlay(), nullptr);
    EXPECT_EQ (console.getNordStageEditorOverlay()->channel, 2);
    EXPECT_TRUE (first->detached);
    pumpMessages (50);
}

TEST (ConsoleNordEditor, PanelHooksReachAHiddenEditorOnlyWhileNordPlays)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    auto& engine = rig.engine();
    ASSERT_TRUE (engine.onNordPanelParameterChanged);
    ASSERT_TRUE (engine.onNordPanelAction);

    // Nothing plays Nord content: a host move or a mapped action opens nothing.
    engine.onNordPanelParameterChanged (9, 0.5f);
    engine.onNordPanelAction (belvarion::nord::panelmap::encodeActionArg (11, 1));
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);

    // A program plays with the editor closed: the host moves ORGAN A's fader on a hidden editor, which edits the
    // running program.
    rig.giveProgram (4, 1u << 4);
    engine.onNordPanelParameterChanged (9, 0.5f);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->channel, 4);
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (engine.nordSession.program.organ.layers[0].level, 64);

    // A mapped press of ORGAN A's layer key switches that layer in the program.
    const bool wasOn = engine.isEffectiveNordSubLayerActive (4, 0, 0);
    engine.onNordPanelAction (belvarion::nord::panelmap::encodeActionArg (11, 1));
    EXPECT_NE (engine.isEffectiveNordSubLayerActive (4, 0, 0), wasOn);

    // A later "Abrir" on the layer shows the same overlay.
    console.openNordStageEditor (4, true);
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    EXPECT_TRUE (overlay->isVisible());

    // While it closes, changes are ignored.
    overlay->detachFromProcessor();
    engine.onNordPanelParameterChanged (9, 1.0f);
    EXPECT_EQ (engine.nordSession.program.organ.layers[0].level, 64);
    console.closeNordStageEditor();
    pumpMessages (50);
}

TEST (ConsoleNordEditor, TeardownClearsTheHooksAndTheEditor)
{
    auto rig = std::make_unique<ConsoleRig>();
    giveNordLayer (*rig, 0);
    rig->ui().openNordStageEditor (0, true);
    ASSERT_NE (rig->ui().getNordStageEditorOverlay(), nullptr);
    auto& engine = rig->engine();

    rig->console.reset();
    EXPECT_FALSE (engine.onNordPanelParameterChanged);
    EXPECT_FALSE (engine.onNordPanelAction);
    pumpMessages (20);
}
