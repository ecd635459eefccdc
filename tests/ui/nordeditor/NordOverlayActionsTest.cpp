// The overlay's section actions over the real engine: split and transpose presses (Shift+click included), the
// organ's rotary drive, the section level slider keeping a section's balance, and the LAYER buttons that select and
// then mute; the canvas's EQ and glide knobs and the effect amount sliders.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

using Overlay = NordStageEditorOverlay<VedizurProcessor>;

using belvarion::test::nordeditor::click;
using belvarion::test::nordeditor::ShiftHeld;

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


TEST (NordOverlayActions, PanelKnobsMoveTheEqSlidersAndTheGlideWithinTheirTravel)
{
    belvarion::test::EngineRig rig;
    auto& engine = *rig.engine;
    Overlay overlay (engine, 0);
    overlay.setSize (1280, 672);
    using K = Overlay::Canvas::PanelKnob;

    // The glide knob needs a program: before one exists it changes nothing and makes no session.
    overlay.applyPanelKnob (K::Glide, 0.5f);
    EXPECT_FALSE (engine.nordSession.active);

    struct Turn { K knob; juce::Slider* slider; double from; float delta; double to; };
    const Turn turns[] = {
        { K::EqBass, &overlay.eqBassSlider, -15.0, 1.0f, 15.0 },
        { K::EqBass, &overlay.eqBassSlider, 15.0, 0.5f, 15.0 },
        { K::EqMid, &overlay.eqMidSlider, 0.0, -0.1f, -3.0 },
        { K::EqTreble, &overlay.eqTrebleSlider, 3.0, -1.0f, -15.0 },
        { K::EqMidFreq, &overlay.eqMidFreqSlider, 8000.0, 0.2f, 8000.0 },
        { K::EqMidFreq, &overlay.eqMidFreqSlider, 1000.0, -3.0f, 200.0 },
        { K::EqMidFreq, &overlay.eqMidFreqSlider, 200.0, 0.5f, 1265.0 }, // 200 × 40^0.5, to the slider's 1 Hz step
    };
    for (const auto& t : turns)
    {
        t.slider->setValue (t.from, juce::dontSendNotification);
        overlay.applyPanelKnob (t.knob, t.delta);
        EXPECT_NEAR (t.slider->getValue(), t.to, 1.0e-6) << (int) t.knob << " from " << t.from;
    }

    // With a program running, an EQ turn reaches the effect target's stored gains through the slider's own action.
    overlay.transposeUpButton.onClick(); // makes the program session
    ASSERT_TRUE (engine.nordSession.active);
    overlay.eqBassSlider.setValue (0.0, juce::dontSendNotification);
    ASSERT_TRUE (overlay.canvas.onPanelKnob != nullptr);
    overlay.canvas.onPanelKnob (K::EqBass, 0.25f); // +7.5 dB, as the canvas turns it
    EXPECT_EQ (overlay.readCurrentTargetFx().eqBass, 30);

    // Glide: a quarter turn is 32 steps, then clamps at the top; the other live values stay as they were.
    auto& synth = engine.nordSession.program.synth.layers[(size_t) overlay.synthLayer];
    const int attack = synth.ampEnvAttack, release = synth.ampEnvRelease;
    synth.glide = 10;
    overlay.applyPanelKnob (K::Glide, 0.25f);
    EXPECT_EQ (synth.glide, 42);
    overlay.applyPanelKnob (K::Glide, 2.0f);
    EXPECT_EQ (synth.glide, 127);
    EXPECT_EQ (synth.ampEnvAttack, attack);
    EXPECT_EQ (synth.ampEnvRelease, release);
    overlay.detachFromProcessor();
}

TEST (NordOverlayActions, FxAmountSliderSwitchesItsUnitAndTheCompButtonIsTheCompressor)
{
    belvarion::test::canvas::EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    overlay.pianoLayer = 0;
    const auto fx = [&] { return f.engine.nordSession.program.piano.layers[0].fx; };

    struct Case { double percent; int amount; bool on; };
    for (const auto& c : { Case { 1.0, 1, true }, Case { 0.0, 0, false }, Case { 50.0, 64, true }, Case { 100.0, 127, true } })
    {
        overlay.fxAmountSliders[2].setValue (c.percent, juce::sendNotificationSync); // COMP's amount
        EXPECT_EQ (fx().compAmount, c.amount) << c.percent;
        EXPECT_EQ (fx().compOn, c.on) << c.percent;
    }

    const bool eqOn = fx().ampEqOn;
    const bool compOn = fx().compOn;
    click (overlay.fxButtons[2]);
    EXPECT_NE (fx().compOn, compOn);
    EXPECT_EQ (fx().ampEqOn, eqOn) << "COMP must not touch the EQ unit";
    overlay.detachFromProcessor();
}
