// The panel canvas over the real layer engine and a program file: an edit made with LIVE MODE on reaches the file
// 1.5 s later, and one still waiting when the editor closes is stored at once, into the program it was made on.

#include "nord/panel/NordStage4FaithfulCanvas.h"
#include "tests/nord/panel/CanvasEngineFixture.h"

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
