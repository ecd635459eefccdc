// The scenes' seams over the real processors: parameters by id in both forms, the state bytes round trip, the
// keyboard response put back, and the continuous pad's key, volume and transposition.

#include "pads/PadProcessor.h"
#include "scenes/SceneTargetAdapters.h"
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;

TEST (SceneAdapters, LayerEngineParametersStateAndKeyboardResponse)
{
    VedizurProcessor processor;
    VedizurSceneEngine engine (processor);

    ASSERT_TRUE (engine.hasParameter ("vol3"));
    EXPECT_FALSE (engine.hasParameter ("vol14"));
    engine.setNormalised ("vol3", 0.5f);
    EXPECT_NEAR (engine.value ("vol3"), 0.75f, 1e-5f) << "the layer volume runs 0 to 1.5";
    engine.setValue ("transp2", 30.0f);
    EXPECT_EQ (engine.value ("transp2"), 24.0f);
    engine.setValue ("gain", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (engine.value ("gain"))) << "non-finite values are ignored";

    juce::MemoryBlock state;
    ASSERT_EQ (engine.captureState (state), SceneEngine::Capture::ok);
    EXPECT_GT (state.getSize(), 0u);
    EXPECT_FALSE (engine.restoreLoadInFlight());

    const auto response = engine.keyboardResponse();
    engine.setValue ("transp2", 0.0f);
    ASSERT_TRUE (engine.canRestoreState (state));
    engine.restoreState (state);
    EXPECT_EQ (engine.value ("transp2"), 24.0f);

    // The engine's own reader answers: a state nested past it, or another processor's, is one it would not take.
    const auto deep = belvarion::test::binaryStateOf ("<VEDIZUR2>" + belvarion::test::nestedElements (belvarion::test::stackBreakingDepth)
                                                      + "</VEDIZUR2>");
    EXPECT_FALSE (engine.canRestoreState (deep));
    EXPECT_FALSE (engine.canRestoreState (belvarion::test::binaryStateOf ("<PAD gain=\"0.5\"/>")));
    EXPECT_FALSE (engine.canRestoreState ({}));

    auto drawn = response;
    drawn.activeCurve = 5;
    drawn.baseCurve = 3;
    engine.restoreKeyboardResponse (drawn);
    EXPECT_EQ (processor.getKeyboardResponse().activeCurve, 5);
    EXPECT_EQ (processor.getKeyboardResponse().baseCurve, 3);
}

TEST (SceneAdapters, ContinuousPadKeyVolumeAndTransposition)
{
    PadProcessor pad;
    PadSceneTarget target (pad);
    target.setKey (14, true);
    EXPECT_EQ (target.key(), 11);
    EXPECT_EQ (pad.lastKey.load(), 11);
    target.setKey (-3, false);
    EXPECT_EQ (target.key(), -1);
    EXPECT_EQ (pad.lastKey.load(), 11);
    target.setVolume (1.2f);
    EXPECT_NEAR (target.volume(), 1.2f, 1e-4f);
    EXPECT_NEAR (pad.gain.load(), 1.2f, 1e-4f);
    target.setTranspose (20);
    EXPECT_EQ (pad.transposeSemitones.load(), 12);
}
