/*
 * Sets the meters, clip flags, solo switches and session fields of an engine by hand and checks
 * what its read-outs make of them. While a Nord session is active, its anchor layer answers for
 * all layers in the mask, and a soloed layer of the session other than the anchor does not count.
 * The held-notes test instead renders real MIDI through the rig, since that read-out follows the
 * keys.
 */
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    // Layers 2, 5 and 6 form the session, with 2 as the anchor. The anchor has its own bit in the
    // mask.
    void startSession (VedizurProcessor& e)
    {
        e.nordSessionActive.store (true);
        e.nordSessionAnchorLayer.store (2);
        e.nordSessionLayerMask.store ((1u << 2) | (1u << 5) | (1u << 6));
    }
}

TEST (LayerReadouts, LayerIndicesAreClamped)
{
    VedizurProcessor e;
    e.layerMeter[0].value.store (0.3f);
    e.layerMeter[13].value.store (0.7f);
    e.layerClipForConsole[13].value.store (true);

    EXPECT_FLOAT_EQ (e.getLayerLevelShown (-1), 0.3f);
    // 20 is brought down to 13, the last layer, as -1 is brought up to 0.
    EXPECT_FLOAT_EQ (e.getLayerLevelShown (20), 0.7f);
    EXPECT_TRUE (e.readAndResetLayerClip (20));
    EXPECT_FALSE (e.readAndResetLayerClip (13));
}

TEST (LayerReadouts, ASessionAnchorStandsForTheWholeSession)
{
    VedizurProcessor e;
    startSession (e);
    e.layerMeter[2].value.store (0.2f);
    e.layerMeter[5].value.store (0.4f);
    e.layerMeter[6].value.store (0.9f);
    e.layerMeter[7].value.store (1.0f);

    // The largest of 0.2, 0.4 and 0.9. Layer 7 is louder but outside the mask, and layer 5, not
    // being the anchor, shows just its own 0.4.
    EXPECT_FLOAT_EQ (e.getLayerLevelShown (2), 0.9f);
    EXPECT_FLOAT_EQ (e.getLayerLevelShown (5), 0.4f);

    e.layerClipForConsole[6].value.store (true);
    e.layerClipForConsole[5].value.store (true);
    EXPECT_TRUE (e.readAndResetLayerClip (2));
    EXPECT_FALSE (e.layerClipForConsole[5].value.load());   // all flags of the session are taken at once
    EXPECT_FALSE (e.readAndResetLayerClip (6));

    // The other reader keeps its own flags.
    e.layerClipForDiagnostics[6].value.store (true);
    EXPECT_FALSE (e.readAndResetLayerClip (2));
    EXPECT_TRUE (e.readAndResetLayerClip (2, VedizurProcessor::ClipReader::diagnostics));
}

TEST (LayerReadouts, SoloCountsOnlyLoadedLayersAndTheSessionsAnchor)
{
    VedizurProcessor e;
    EXPECT_FALSE (e.hasAnyLoadedSolo());

    e.layersWithContent.store ((1u << 2) | (1u << 5) | (1u << 6));
    startSession (e);
    *e.layers[5].solo = true;
    // Layer 5 is loaded and soloed, yet inside the session only the anchor's solo switch counts.
    EXPECT_FALSE (e.hasAnyLoadedSolo());

    *e.layers[2].solo = true;
    EXPECT_TRUE (e.hasAnyLoadedSolo());

    *e.layers[2].solo = false;
    *e.layers[5].solo = false;
    *e.layers[9].solo = true;   // no content
    EXPECT_FALSE (e.hasAnyLoadedSolo());

    e.nordSessionActive.store (false);
    *e.layers[5].solo = true;
    // With the session over, layer 5 counts for itself again. Layer 9 is still soloed but has no
    // content.
    EXPECT_TRUE (e.hasAnyLoadedSolo());
}

TEST (LayerReadouts, HeldNotesFollowTheKeys)
{
    EngineRig rig;
    std::array<bool, 128> notes {};
    rig.engine->getHeldNotes (notes.data());
    EXPECT_EQ (std::count (notes.begin(), notes.end(), true), 0);

    rig.render (EngineRig::events ({ { noteOn (1, 0, 100), 0 }, { noteOn (16, 127, 100), 1 }, { noteOn (2, 64, 100), 2 },
                                     { noteOn (3, 64, 100), 3 }, { noteOff (2, 64), 4 } }));
    rig.engine->getHeldNotes (notes.data());
    EXPECT_TRUE (notes[0]);
    EXPECT_TRUE (notes[127]);
    EXPECT_TRUE (notes[64]);   // still down on channel 3
    EXPECT_EQ (std::count (notes.begin(), notes.end(), true), 3);

    // Sent on channel 9, where no key is down, it still clears the notes of channels 1, 3 and 16.
    rig.render (EngineRig::events ({ { cc (9, 123, 0), 0 } }));
    rig.engine->getHeldNotes (notes.data());
    EXPECT_EQ (std::count (notes.begin(), notes.end(), true), 0);
}
