// The panel canvas over the real layer engine and a program file: an edit made with LIVE MODE on reaches the file
// 1.5 s later, and one still waiting when the editor closes is stored at once, into the program it was made on; host
// parameters and kind-11 MIDI actions reach the panel's controls through the engine's hooks.

#include "audio/host/VedizurMidiAccess.h"
#include "engine/state/NordPanelParameter.h"
#include "ui/nordpanel/NordStage4FaithfulCanvas.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"

#include <gtest/gtest.h>

namespace
{

using EngineCanvas = belvarion::nord::NordStage4FaithfulCanvas<VedizurProcessor>;

struct LiveStoreRig
{
    belvarion::test::canvas::EngineWithProgram fixture;
    double nowMs = 100000.0;
    EngineCanvas canvas { fixture.engine, 0 };
    int stored = 0;

    LiveStoreRig()
    {
        canvas.clock = [this] { return nowMs; };
        canvas.onProgramStored = [this] (const juce::File&) { ++stored; };
        // The overlay's effect route: the mutator applied to the FX target's state, written back to the program.
        canvas.onFxEdit = [this] (const std::function<void (belvarion::nord::NordLayerFxState&)>& m)
        {
            auto state = fixture.engine.nordSession.program.piano.layers[0].fx;
            m (state);
            fixture.engine.setNordProgramLayerFx (0, 1, 0, state);
            canvas.snapshot.fx = state;
        };
        canvas.handleButtonPress (75, {}); // LIVE MODE on
    }

    belvarion::nord::NordStage4Program onDisk() const
    {
        return belvarion::nord::NordStage4Program::parseFromFile (fixture.programFile);
    }
};

} // namespace

TEST (PanelCanvasEngine, LiveModeStoresTheEditedProgramAfterTheLastEdit)
{
    LiveStoreRig rig;
    ASSERT_EQ (rig.onDisk().organ.layers[0].model, 0);

    rig.canvas.handleButtonPress (16, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)); // ORGAN MODEL -> B3 BASS
    rig.nowMs += 1000.0;
    rig.canvas.handleButtonPress (203, {}); // REVERB on: an effect edit pushes the store back
    rig.nowMs += 1000.0;
    rig.canvas.timerCallback();
    EXPECT_EQ (rig.stored, 0);

    rig.nowMs += 600.0;
    rig.canvas.timerCallback();
    ASSERT_EQ (rig.stored, 1) << rig.canvas.hudText;
    EXPECT_TRUE (rig.canvas.hudText.startsWith ("LIVE STORE: "));
    const auto program = rig.onDisk();
    EXPECT_EQ (program.organ.layers[0].model, 5);
    EXPECT_TRUE (program.piano.layers[0].fx.reverbOn);
}

TEST (PanelCanvasEngine, ClosingTheEditorStoresAPendingLiveEditAtOnce)
{
    LiveStoreRig rig;
    rig.canvas.handleButtonPress (16, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ASSERT_GT (rig.canvas.liveStoreDueMs, 0.0);

    // The host closes the editor 200 ms after the edit, then loads another program into the session.
    rig.nowMs += 200.0;
    rig.canvas.detach();
    EXPECT_EQ (rig.stored, 1);
    EXPECT_EQ (rig.onDisk().organ.layers[0].model, 5);

    rig.fixture.engine.nordSession.program.organ.layers[0].model = 2;
    rig.nowMs += 5000.0;
    rig.canvas.timerCallback();
    EXPECT_EQ (rig.stored, 1);
    EXPECT_EQ (rig.onDisk().organ.layers[0].model, 5);
}

TEST (PanelCanvasEngine, MappedInputArrivesThroughTheEngineHooks)
{
    namespace panelmap = belvarion::nord::panelmap;
    belvarion::test::canvas::EngineWithProgram fixture;
    auto& engine = fixture.engine;
    EngineCanvas canvas (engine, 0);
    auto& program = engine.nordSession.program;

    // What the console's hooks do once the editor is open: the control of the code gets the value, a decoded action
    // its press, SHIFT press or dial step.
    engine.onNordPanelParameterChanged = [&canvas] (int code, float value)
    {
        for (const auto& [c, id] : panelmap::codes())
            if (c == code)
                canvas.setMappedValue (id, value);
    };
    engine.onNordPanelAction = [&canvas] (int argument)
    {
        panelmap::Target target;
        if (! panelmap::decodeActionArg (argument, target))
            return;
        if (target.mode <= panelmap::shift) canvas.pressMapped (target.id, target.mode == panelmap::shift);
        else canvas.encoderStep (target.id, target.mode == panelmap::stepDown ? -1 : 1);
    };

    auto parameter = [&engine] (int code) -> VedizurProcessor::NordPanelParameter*
    {
        for (auto* p : engine.nordPanelParameters)
            if (p->getCode() == code)
                return p;
        return nullptr;
    };

    // A host or controller moves drawbar 1 and the ORGAN A fader.
    ASSERT_NE (parameter (29), nullptr);
    program.organ.layers[0].drawbars[0] = canvas.snapshot.drawbars[0] = 8;
    parameter (29)->setValue (0.5f);
    EXPECT_EQ (program.organ.layers[0].drawbars[0], 4);
    EXPECT_EQ (canvas.snapshot.drawbars[0], 4);

    parameter (9)->setValue (0.5f);
    EXPECT_EQ (program.organ.layers[0].level, 64);
    EXPECT_EQ (canvas.hudText, "ORGAN A  50%");

    // The same value again leaves the program and the readout alone.
    canvas.hudText = {};
    parameter (9)->setValue (0.5f);
    EXPECT_TRUE (canvas.hudText.isEmpty());

    // Kind-11 actions as the MIDI mapping runs them: LIVE MODE pressed, LFO RATE's SHIFT function, PROGRAMA stepped,
    // and an argument that names no control.
    belvarion::audiohost::VedizurMidiAccess access (engine);
    EXPECT_TRUE (access.runNordPanelAction (panelmap::encodeActionArg (75, panelmap::press)));
    EXPECT_TRUE (canvas.liveMode);

    const bool clock = program.synth.layers[0].lfoMasterClock;
    access.runNordPanelAction (panelmap::encodeActionArg (121, panelmap::shift));
    EXPECT_NE (program.synth.layers[0].lfoMasterClock, clock);

    int steps = 0;
    canvas.onProgramStep = [&steps] (int s) { steps += s; };
    access.runNordPanelAction (panelmap::encodeActionArg (72, panelmap::stepUp));
    access.runNordPanelAction (2068); // a step on STORE: refused
    EXPECT_EQ (steps, 1);

    engine.onNordPanelParameterChanged = nullptr;
    engine.onNordPanelAction = nullptr;
}
