// The overlay's section actions over the real engine: split and transpose presses (Shift+click included), the
// organ's rotary drive, the section level slider keeping a section's balance, and the LAYER buttons that select and
// then mute.

#include "nord/editor/NordStageEditorOverlay.h"
#include "tests/nord/panel/CanvasEngineFixture.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

using Overlay = NordStageEditorOverlay<VedizurProcessor>;

/** What a click runs (a real click posts it to the message loop first). */
void click (juce::Button& b)
{
    ASSERT_TRUE (b.onClick != nullptr) << b.getButtonText();
    b.onClick();
}

/** Holds Shift for the presses made while it lives. */
struct ShiftHeld
{
    ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

} // namespace

TEST (NordOverlayActions, SplitAndTransposeOnTheRunningProgram)
{
    belvarion::test::EngineRig rig;
    auto& engine = *rig.engine;
    Overlay overlay (engine, 0);
    overlay.setSize (1280, 672);

    // Before any session: "TR +" makes the program and lands on +1; "TR -" back to 0 switches transpose off.
    ASSERT_FALSE (engine.nordSession.active);
    click (overlay.transposeUpButton);
    ASSERT_TRUE (engine.nordSession.active);
    EXPECT_TRUE (engine.nordSession.program.transposeOn);
    EXPECT_EQ (engine.nordSession.program.transpose, 1);
    click (overlay.transposeDownButton);
    EXPECT_FALSE (engine.nordSession.program.transposeOn);
    EXPECT_EQ (engine.nordSession.program.transpose, 0);

    // A first "TR -" with transpose off gives −1 whatever was stored.
    engine.nordSession.program.transpose = 5;
    click (overlay.transposeDownButton);
    EXPECT_EQ (engine.nordSession.program.transpose, -1);

    auto& split = engine.nordSession.program.split;
    split = {};
    click (overlay.splitOnButton);
    EXPECT_TRUE (split.on);
    EXPECT_TRUE (split.midOn);

    split.lowPosition = 4;
    split.midPosition = 7;
    split.highPosition = 10;
    {
        ShiftHeld shift;
        click (overlay.splitHighButton);
    }
    EXPECT_TRUE (split.highOn);
    EXPECT_EQ (split.highPosition, 0);
    EXPECT_EQ (split.midPosition, 0);
    EXPECT_EQ (split.lowPosition, 0);

    click (overlay.splitHighButton); // a plain click only toggles the switch
    EXPECT_FALSE (split.highOn);
    EXPECT_EQ (split.highPosition, 0);

    click (overlay.xfadeButton);
    EXPECT_EQ (split.lowWidth, 1);
    EXPECT_EQ (split.midWidth, 1);
    EXPECT_EQ (split.highWidth, 1);

    // The rotary drive at 50 % is stored as 64 (63.5 to the even 64).
    overlay.rotaryDriveSlider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (engine.nordSession.program.organ.rotaryDrive, 64);
}

TEST (NordOverlayActions, SectionSliderAndLayerButtons)
{
    belvarion::test::canvas::EngineWithProgram rig;
    auto& program = rig.engine.nordSession.program;
    program.activeScene = 0;
    program.organ.sectionOn[0] = true;
    for (int i = 0; i < 2; ++i)
    {
        program.organ.layers[i].on[0] = true;
        program.organ.layers[i].levelMorph = {};
    }
    program.organ.layers[0].level = 100;
    program.organ.layers[1].level = 50;
    rig.engine.publishNordSessionAtomics();

    Overlay overlay (rig.engine, 0);
    overlay.setSize (1280, 672);
    int engineChanges = 0;
    overlay.onEngineChanged = [&engineChanges] { ++engineChanges; };

    overlay.quickMixSliders[0].setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (program.organ.layers[0].level, 60);
    EXPECT_EQ (program.organ.layers[1].level, 30);
    overlay.quickMixSliders[0].setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (program.organ.layers[0].level, 100);
    EXPECT_EQ (program.organ.layers[1].level, 50);
    EXPECT_GE (engineChanges, 2);
    EXPECT_TRUE (overlay.quickMix.quickMixPinned[0]);

    // LAYER B selects B; a second click mutes it and forgets every quick-mix pin.
    click (overlay.sectionButtons[0]);
    ASSERT_EQ (overlay.currentSection, 0);
    overlay.organLayer = 0;
    click (overlay.layerButtons[1]);
    EXPECT_EQ (overlay.organLayer, 1);
    EXPECT_TRUE (rig.engine.isEffectiveNordSubLayerActive (0, 0, 1));
    click (overlay.layerButtons[1]);
    EXPECT_FALSE (rig.engine.isEffectiveNordSubLayerActive (0, 0, 1));
    EXPECT_FALSE (overlay.quickMix.quickMixPinned[0]);
}

