// What the engine forwards to the host's pads: the pad editor for a layer with its display label, and an engine
// the host never gave hooks, which answers as if no pad existed.

#include "engine/state/VedizurProcessor.h"

#include <gtest/gtest.h>

TEST (PadBridgeHooks, ThePadEditorOpensForALayerWithItsDisplayLabelAndOnlyWhenTheHostAsksForIt)
{
    VedizurProcessor engine;
    std::vector<std::pair<int, juce::String>> opened;

    // Without the host's hook nothing happens.
    engine.requestOpenPadEditor (0);

    engine.hostHooks.setOpenPadEditor ([&] (int layer, const juce::String& label) { opened.emplace_back (layer, label); });

    {
        const juce::ScopedLock names (engine.namesLock);
        engine.layers[5].timbre = "pad_airy_warm";
    }

    engine.requestOpenPadEditor (5);
    engine.requestOpenPadEditor (14);
    engine.requestOpenPadEditor (-1);

    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].first, 5);
    EXPECT_EQ (opened[0].second, VedizurProcessor::prettyLabel ("pad_airy_warm"));

    engine.hostHooks.setOpenPadEditor (nullptr);
    engine.requestOpenPadEditor (5);
    EXPECT_EQ (opened.size(), 1u);
}

TEST (PadBridgeHooks, AnEngineWithoutHooksAnswersAsIfThereWereNoPad)
{
    VedizurProcessor engine;
    const auto bridge = engine.hostHooks.externalPadBridge();

    EXPECT_TRUE (bridge.isEmpty());
    EXPECT_FALSE (engine.hostHooks.runExternalPanic()) << "the engine then panics on its own";
    EXPECT_FALSE (engine.hostHooks.runExternalReleaseNotes()) << "the editor then lets the notes go on its own";
}
