// When a new snapshot repaints the panel canvas (the snapshot or the panel-state signature changed), what controller
// values and presses mapped to panel controls do, and every live look painted into an image.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <gtest/gtest.h>

#include <limits>

using namespace belvarion::test::canvas;
namespace faithful = belvarion::nord::faithful;

namespace
{

using ChangeRig = CountingCanvasRig;

} // namespace

TEST (PanelCanvasChange, OnlyAVisibleChangeRepaints)
{
    ChangeRig rig;
    auto& canvas = rig.canvas;
    Canvas::DisplaySnapshot next = canvas.snapshot;
    next.fxTargetSection = 1;

    EXPECT_TRUE (canvas.updateDisplaySnapshot (next)); // the first update always repaints
    EXPECT_FALSE (canvas.updateDisplaySnapshot (next));

    // A knob moved in the engine's program: same snapshot, new signature, then quiet again.
    rig.engine.nordSession.active = true;
    rig.engine.nordSession.program.synth.layers[0].lfoRate = 100;
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    EXPECT_FALSE (canvas.updateDisplaySnapshot (next));

    // An LED going out: the solo mask cleared behind the SOLO LED.
    canvas.lastSoloKind = 1;
    rig.engine.nordSoloMask = 1;
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    rig.engine.nordSoloMask = 0;
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    EXPECT_FALSE (canvas.updateDisplaySnapshot (next));

    // A changed text is copied in.
    next.programName = "Outro";
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    EXPECT_EQ (canvas.snapshot.programName, "Outro");
    EXPECT_FALSE (canvas.updateDisplaySnapshot (next));

    // A NaN makes every report a change.
    next.glide = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
}

TEST (PanelCanvasChange, WhatTheSignatureSees)
{
    ChangeRig rig;
    auto& canvas = rig.canvas;
    canvas.snapshot.layerOn = { true, true, true, true, true, true, true };
    const auto base = canvas.panelStateSignature();

    // MASTER LEVEL is left out.
    canvas.masterLevelValue = 0.1f;
    EXPECT_EQ (canvas.panelStateSignature(), base);

    // A knob move below half a 4096th is invisible; one above it is seen.
    canvas.snapshot.eqBass = 0.5f + 0.4f / 4096.0f;
    EXPECT_EQ (canvas.panelStateSignature(), base);
    canvas.snapshot.eqBass = 0.5f + 0.6f / 4096.0f;
    EXPECT_NE (canvas.panelStateSignature(), base);
    canvas.snapshot.eqBass = 0.5f;

    // The effect target moving from piano to synth changes the layer LEDs' colours.
    canvas.snapshot.fxTargetSection = 1;
    const auto piano = canvas.panelStateSignature();
    canvas.snapshot.fxTargetSection = 2;
    EXPECT_NE (canvas.panelStateSignature(), piano);

    // The endless dials count, through their drawn angle.
    const auto before = canvas.panelStateSignature();
    canvas.programDialAngle += 0.5f;
    EXPECT_NE (canvas.panelStateSignature(), before);
}

TEST (PanelCanvasChange, MappedFadersAndDrawbars)
{
    ChangeRig rig;
    auto& canvas = rig.canvas;
    auto& engine = rig.engine;
    engine.effectiveLevel = 127;

    canvas.setMappedValue (9, 1.0f);
    EXPECT_EQ (engine.calls, std::vector<std::string> { "level 0 0 127" });
    EXPECT_EQ (canvas.hudText, "ORGAN A  100%");
    EXPECT_EQ (canvas.hudControl, 9);
    EXPECT_EQ (canvas.snapshot.layerLevel[0], 127);
    EXPECT_EQ (rig.levelsEdited, 1);
    EXPECT_EQ (rig.edited, 1);

    // The same value again, and values outside 0..1, change nothing and reach no engine call.
    canvas.setMappedValue (9, 1.0f);
    canvas.setMappedValue (9, 3.0f);
    canvas.setMappedValue (9, std::numeric_limits<float>::quiet_NaN());
    canvas.setMappedValue (121, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (engine.calls.size(), 1u);
    EXPECT_EQ (rig.edited, 1);

    // 63.5 goes to the even neighbour.
    engine.effectiveLevel = 64;
    canvas.setMappedValue (9, 0.5f);
    EXPECT_EQ (engine.calls.back(), "level 0 0 64");
    EXPECT_EQ (canvas.hudText, "ORGAN A  50%");

    // A sub-layer switched off keeps the clamped level and its off flag.
    engine.layerActive = false;
    canvas.setMappedValue (93, 0.25f);
    EXPECT_EQ (engine.calls.back(), "level 2 2 32");
    EXPECT_EQ (canvas.snapshot.layerLevel[6], 32);
    EXPECT_FALSE (canvas.snapshot.layerOn[6]);
    EXPECT_EQ (canvas.hudText, "SYNTH C  25%");

    // Drawbar 1 of the selected organ layer.
    canvas.organSub = 1;
    canvas.snapshot.drawbars[0] = 8;
    canvas.setMappedValue (29, 0.5f);
    EXPECT_EQ (engine.calls.back(), "drawbar 0 4");
    EXPECT_EQ (canvas.snapshot.drawbars[0], 4);
    EXPECT_EQ (canvas.hudText, "DRAWBAR 1: 4");
    const auto count = engine.calls.size();
    canvas.setMappedValue (29, 0.5f);
    EXPECT_EQ (engine.calls.size(), count);
}

TEST (PanelCanvasChange, MappedFaderArmsTheLiveStore)
{
    ChangeRig rig;
    rig.canvas.liveMode = true;
    rig.canvas.setMappedValue (39, 0.0f);
    EXPECT_DOUBLE_EQ (rig.canvas.liveStoreDueMs, 51500.0);
}

TEST (PanelCanvasChange, MappedKnobsMoveByWholeSteps)
{
    ChangeRig rig;
    auto& canvas = rig.canvas;
    auto& engine = rig.engine;
    engine.nordSession.active = true;
    engine.nordSession.program.synth.layers[0].lfoRate = 64;

    // Within 0.0001 of the drawn position: nothing at all.
    canvas.setMappedValue (121, 64.0f / 127.0f + 0.00005f);
    EXPECT_TRUE (engine.calls.empty());
    EXPECT_TRUE (canvas.hudText.isEmpty());

    // 0.4 of a step up rounds to nothing; 0.6 of a step to one; no carry is left behind.
    canvas.setMappedValue (121, 64.4f / 127.0f);
    EXPECT_EQ (engine.nordSession.program.synth.layers[0].lfoRate, 64);
    canvas.setMappedValue (121, 64.6f / 127.0f);
    EXPECT_EQ (engine.nordSession.program.synth.layers[0].lfoRate, 65);
    EXPECT_EQ (canvas.knobRemainder, 0.0f);
    canvas.setMappedValue (121, 10.0f / 127.0f);
    EXPECT_EQ (engine.nordSession.program.synth.layers[0].lfoRate, 10);

    // Controls that are neither faders, drawbars nor knobs ignore values.
    const auto count = engine.calls.size();
    canvas.setMappedValue (11, 1.0f);
    canvas.setMappedValue (204, 1.0f);
    EXPECT_EQ (engine.calls.size(), count);
}

TEST (PanelCanvasChange, MappedPresses)
{
    ChangeRig rig;
    auto& canvas = rig.canvas;
    auto& engine = rig.engine;
    engine.nordSession.active = true;
    auto& layer = engine.nordSession.program.synth.layers[0];
    const bool clock = layer.lfoMasterClock;

    canvas.pressMapped (121, false); // a plain press on a knob does nothing
    EXPECT_EQ (layer.lfoMasterClock, clock);
    canvas.pressMapped (121, true); // SHIFT: master-clock sync
    EXPECT_NE (layer.lfoMasterClock, clock);

    canvas.pressMapped (75, false); // LIVE MODE
    EXPECT_TRUE (canvas.liveMode);

    canvas.pressMapped (0, false);
    canvas.pressMapped (204, true);
    EXPECT_TRUE (engine.midi.empty());
}

TEST (PanelCanvasChange, EveryLiveLookPaintsIntoAnImage)
{
    struct Row { const char* what; std::function<void (ChangeRig&)> setup; };
    const Row rows[] = {
        { "at rest", [] (ChangeRig&) {} },
        { "pressed and hovered", [] (ChangeRig& r) { r.canvas.pressedId = 124; r.canvas.hoveredId = 11; } },
        { "hovered knob", [] (ChangeRig& r) { r.canvas.hoveredId = 121; } },
        { "fader dragged", [] (ChangeRig& r) { r.canvas.pressedId = 9; r.canvas.dragMode = 5; } },
        { "readout", [] (ChangeRig& r) { r.canvas.hudControl = 163; r.canvas.showHud ("EQ BASS"); } },
        { "library", [] (ChangeRig& r) { r.canvas.libraryBrowse = 2; r.canvas.libraryNothingLoaded = true; } },
        { "missing piano, scene II", [] (ChangeRig& r) { r.canvas.snapshot.pianoMissing = true; r.canvas.snapshot.scene = 1; } },
        { "vibrato page with session", [] (ChangeRig& r) { r.canvas.synthPage = 3; r.engine.nordSession.active = true; } },
        { "keys and splits", [] (ChangeRig& r) { r.canvas.keyHeld[39] = true; r.canvas.keySounding[40] = true;
                                                 r.canvas.keyFlash[42] = 0.5f; r.canvas.snapshot.split.on = true;
                                                 r.canvas.snapshot.split.midOn = true; } },
        { "out-of-range values", [] (ChangeRig& r) { r.canvas.snapshot.drawbars[3] = 12; r.canvas.snapshot.layerLevel[1] = -40;
                                                     r.canvas.pitchStickValue = -3.0f; r.canvas.modWheelValue = -1.0f;
                                                     r.canvas.snapshot.synthOscMode = 9; r.canvas.snapshot.filterType = -2; } },
    };

    for (const auto& row : rows)
    {
        ChangeRig rig;
        rig.canvas.setBounds (0, 0, 1065, 272);
        row.setup (rig);
        juce::Image image (juce::Image::ARGB, 1065, 272, true);
        juce::Graphics g (image);
        rig.canvas.paint (g);
        EXPECT_TRUE (image.isValid()) << row.what;
    }
}
