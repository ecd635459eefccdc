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

// A timbre layer held out of the blocks while its key moves: once back, a key pressed during the hold (again or for
// the first time) sounds on the layer's zones with its last press's velocity, and one pressed and let go there
// leaves no voice sounding. The layer playing along live keeps its own voice alone.
TEST (TimbreCommitHold, AKeyPressedWhileItsTimbreLayerIsHeldSoundsOnceTheLayerIsBack)
{
    struct Case
    {
        const char* name;
        bool heldBefore;
        std::vector<juce::MidiMessage> during;
        int soundingVelocity; // of the layer's one voice still held afterwards (0: none)
    };

    const auto on = [] (int velocity) { return juce::MidiMessage::noteOn (2, 72, (juce::uint8) velocity); };
    const auto off = [] { return juce::MidiMessage::noteOff (2, 72); };

    const Case cases[] = {
        { "let go and pressed again", true, { off(), on (90) }, 90 },
        { "pressed", false, { on (90) }, 90 },
        { "pressed and let go", false, { on (90), off() }, 0 },
    };

    ContentRig rig (48000.0, 64);
    rig.makeTimbre ("Other", { 72 }, 6.0);
    rig.start();
    ASSERT_TRUE (rig.load (0, "Other"));
    ASSERT_TRUE (rig.load (1, "Other"));
    auto& engine = *rig.engine;
    engine.midiCh[0].store (0);
    engine.midiCh[1].store (2);

    const auto block = [&] (std::vector<juce::MidiMessage> events)
    {
        rig.play (64, [&] (juce::MidiBuffer& m, int) { for (const auto& e : events) m.addEvent (e, 0); });
    };

    const auto sounding = [&] (int layer, int& velocity)
    {
        int count = 0;

        for (const auto& v : engine.sampleVoices.pool.voices)
        {
            if (v.active && v.layer == layer && ! v.released)
            {
                ++count;
                velocity = v.velocity;
            }
        }

        return count;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.heldBefore)
            block ({ on (100) });

        {
            const belvarion::engine::LayerSuspendScope held (engine.layerGate, 1);

            for (const auto& e : c.during)
                block ({ e });
        }

        block ({});
        int velocity = 0, othersVelocity = 0;
        EXPECT_EQ (sounding (1, velocity), c.soundingVelocity > 0 ? 1 : 0);
        EXPECT_EQ (sounding (0, othersVelocity), c.soundingVelocity > 0 ? 1 : 0);

        if (c.soundingVelocity > 0)
            EXPECT_EQ (velocity, c.soundingVelocity);

        // The key and every voice end before the next case.
        block ({ off() });
        engine.requestLayerVoiceFlush (0);
        engine.requestLayerVoiceFlush (1);
        block ({});
        ASSERT_EQ (sounding (0, velocity) + sounding (1, velocity), 0);
    }
}
