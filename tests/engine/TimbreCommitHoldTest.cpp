// A timbre's commit into one layer while the device plays: a key held on another timbre layer sounds in every
// block, the changing layer plays its new timbre afterwards. The blocks come from a thread of the test's own, as
// a device's would, while the test's thread takes the load's hand-back.

#include "tests/engine/ContentTestRig.h"
#include "tests/engine/DeviceThread.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

TEST (TimbreCommitHold, AKeyHeldOnAnotherTimbreLayerSoundsInEveryBlockWhileATimbreCommits)
{
    ContentRig rig (48000.0, 64);
    rig.makeTimbre ("Long", { 60 }, 6.0);
    rig.makeTimbre ("Other", { 72 }, 6.0);
    rig.makeTimbre ("Third", { 72 }, 6.0, 0.25f);
    rig.start();
    ASSERT_TRUE (rig.load (0, "Long"));
    ASSERT_TRUE (rig.load (1, "Other"));
    auto& engine = *rig.engine;

    for (int l = 0; l < 2; ++l)
        engine.midiCh[(size_t) l].store (l + 1);

    DeviceThread device (engine, 64, true);
    device.realTime = true;

    // The commit's tone step runs inside the change: it lasts while the device renders eight blocks.
    int changeFrom = -1, changeTo = -1;
    bool blocksCame = false;
    const auto factoryShape = engine.contentToneSteps.applyFactoryShape;
    engine.contentToneSteps.applyFactoryShape = [&] (int l, const juce::String& n, const juce::String& c, bool r)
    {
        if (l == 1)
        {
            changeFrom = device.blocks.load() + 1;
            blocksCame = device.waitBlocksHere (8);
            changeTo = device.blocks.load() - 1;
        }

        factoryShape (l, n, c, r);
    };

    device.start();
    device.play (1, 60);
    ASSERT_TRUE (device.waitBlocks (40));
    const int from = device.blocks.load() - 1;
    const float reference = device.peak[(size_t) from];
    ASSERT_GT (reference, 0.05f);

    ASSERT_TRUE (rig.load (1, "Third"));
    ASSERT_TRUE (blocksCame);
    ASSERT_GT (changeTo, changeFrom);

    // Layer 1 plays its new timbre: a key on its channel starts a voice on the new zones.
    ASSERT_TRUE (device.waitBlocks (8));
    const int to = device.blocks.load() - 1;
    device.play (2, 72);
    ASSERT_TRUE (device.waitBlocks (40));
    device.stop();

    // Layer 0 alone until then: every block at its level.
    int silentBlocks = 0;

    for (int b = from; b <= to; ++b)
        silentBlocks += device.peak[(size_t) b] < reference * 0.5f ? 1 : 0;

    EXPECT_EQ (silentBlocks, 0);

    const auto* newZone = engine.layers[1].zones[0].get();
    int onNew = 0;

    for (const auto& v : engine.sampleVoices.pool.voices)
        onNew += v.active && v.layer == 1 && v.zone == newZone ? 1 : 0;

    EXPECT_EQ (onNew, 1);
}
