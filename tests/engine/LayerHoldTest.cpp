// A change to one layer's own content while the device plays: the other layers sound on, block after block, with
// no hole and no step; the changed layer is silent while it changes and plays its new content after; the blocks
// that run meanwhile neither allocate nor lock. The blocks come from a thread of the test's own, as a device's
// would, while the test's thread makes the change.

#include "tests/engine/DeviceThread.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/support/TestEnvironment.h"

#include "engine/realtime/SuspendScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace belvarion::test;

namespace
{
    /** An organ that plays a steady level once prepared; its reset (which a clear of its layer calls in the middle
        of the change) and its preparation (an organ load's) run the test's hook, so the change lasts as long as the
        test needs. */
    class HookedOrgan final : public belvarion::engine::OrganLayerSource
    {
    public:
        std::function<void()> onReset, onPrepare;
        bool prepared = false;
        float level = 0.5f;

        bool prepare (const belvarion::engine::OrganPrepareSpec&) override
        {
            if (onPrepare)
                onPrepare();

            prepared = true;
            return true;
        }

        void reset() override { if (onReset) onReset(); }
        void setProcessingSuspended (bool) override {}
        double preparedSampleRate() const override { return 48000.0; }
        int preparedMaximumBlock() const override { return 8192; }
        void getStateInformation (juce::MemoryBlock&) override {}
        bool setStateInformation (const void*, size_t) override { return false; }
        bool selectFamilyWhileSuspended (int) override { return true; }
        void setFamilyOutputTrim (int, float) override {}
        int activeFamily() const override { return 0; }
        bool isPrepared() const noexcept override { return prepared; }
        void setParameterPlain (int, float) noexcept override {}
        void setChannelPerformanceEnvelopeSeconds (float, float) noexcept override {}

        bool processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer&, juce::AudioBuffer<float>*) noexcept override
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());

            return true;
        }
    };

    /** Two SoundFont layers of steady, different levels (no automatic EQ, so the level stays put): layer 0 on
        channel 1, layer 1 on channel 2, and the hooked organ waiting in layer 1. */
    struct TwoLayerStage
    {
        TwoLayerStage()
        {
            for (int l = 0; l < 2; ++l)
            {
                *rig.engine->layers[(size_t) l].aeq = false;
                rig.engine->midiCh[(size_t) l].store (l + 1);
            }

            rig.addSoundFont (0)->level = 0.25f;
            layerOnePlayer = rig.addSoundFont (1);
            layerOnePlayer->level = 0.125f;

            auto organ = std::make_unique<HookedOrgan>();
            hooked = organ.get();
            rig.engine->setLayerOrganProcessor (1, std::move (organ));
        }

        EngineRig rig { 48000.0, 64 };
        HookedOrgan* hooked = nullptr;
        TestSoundFont* layerOnePlayer = nullptr;
    };

    float levelAt (const DeviceThread& device, int block) { return device.first[(size_t) block]; }

    /** Where the device stood once it played layer 0's note alone and then both layers' notes. */
    struct BothSounding
    {
        int aloneBlock = -1, bothBlock = -1;
        float alone = 0.0f;
    };

    /** Starts the device with a note on layer 0, then one on layer 1, `blocksEach` blocks apart. */
    BothSounding startBothLayers (DeviceThread& device, int blocksEach)
    {
        BothSounding at;
        device.start();
        device.play (1, 60);

        if (! device.waitBlocks (blocksEach))
            return at;

        at.aloneBlock = device.blocks.load() - 1;
        at.alone = levelAt (device, at.aloneBlock);
        device.play (2, 64);

        if (device.waitBlocks (blocksEach))
            at.bothBlock = device.blocks.load() - 1;

        return at;
    }
}

// The held note on layer 0 sounds in every block, with no hole and no step, while layer 1 is cleared and given a
// new player, takes a SoundFont load's result or loads an organ; layer 1 is silent while it changes and plays its
// new content afterwards. The same clear under the whole-engine suspension leaves blocks of silence: the hole the
// layer hold closes.
TEST (LayerHold, AChangeToOneLayerLeavesEveryOtherLayerSounding)
{
    enum class Change { clearThenNewPlayer, soundFontLands, organLoad, clearWithWholeEngineSuspended };
    struct Case { const char* name; Change change; float afterOverAlone; };

    // Layer 0 sounds at `alone`; layer 1's new content adds 2 × alone (a player at 0.5, or the organ at 0.5).
    const Case cases[] = {
        { "a clear, then a new player", Change::clearThenNewPlayer, 3.0f },
        { "a SoundFont load lands", Change::soundFontLands, 3.0f },
        { "an organ load", Change::organLoad, 3.0f },
        { "a clear with the whole engine suspended", Change::clearWithWholeEngineSuspended, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwoLayerStage stage;
        auto& engine = *stage.rig.engine;
        DeviceThread device (engine, 64, true);
        const auto start = startBothLayers (device, 20);
        ASSERT_GE (start.bothBlock, 0);
        const int aloneBlock = start.aloneBlock, bothBlock = start.bothBlock;
        const float alone = start.alone;
        const float both = levelAt (device, bothBlock);
        ASSERT_GT (alone, 0.05f);
        ASSERT_GT (both, alone * 1.3f);

        // The change lasts while the device renders eight blocks.
        int changeFrom = -1, changeTo = -1;
        bool blocksCameDuringChange = false;

        const auto slowStep = [&]
        {
            changeFrom = device.blocks.load() + 1;
            blocksCameDuringChange = device.waitBlocksHere (8);
            changeTo = device.blocks.load() - 1;
        };

        const auto newPlayer = []
        {
            auto player = std::make_unique<TestSoundFont>();
            player->level = 0.5f;
            return player;
        };

        switch (c.change)
        {
            case Change::clearThenNewPlayer:
                stage.hooked->onReset = slowStep;
                engine.clearLayer (1);
                stage.hooked->onReset = nullptr;
                engine.soundFont[1].store (true);
                engine.setLayerSoundFontPlayer (1, newPlayer());
                stage.rig.markLoaded (1);
                break;

            case Change::soundFontLands:
                stage.hooked->onReset = slowStep;
                engine.finishSoundFontLoad (1, engine.loadGeneration[1].load(), newPlayer(), juce::File(), 0, "Sine", {},
                                            false, {}, {});
                stage.hooked->onReset = nullptr;
                break;

            case Change::organLoad:
                stage.hooked->onPrepare = slowStep;
                engine.loadSolmeaOrganIntoLayer (1, (solmeaorgan::SolmeaOrganFamily) 0, nullptr, false);
                stage.hooked->onPrepare = nullptr;
                break;

            case Change::clearWithWholeEngineSuspended:
            {
                const belvarion::engine::SuspendScope whole (engine);
                stage.hooked->onReset = slowStep;
                engine.clearLayer (1);
                stage.hooked->onReset = nullptr;
                break;
            }
        }

        if (c.change == Change::clearWithWholeEngineSuspended)
        {
            // Blocks that came were silent; those that waited for the change came too late.
            ASSERT_TRUE (device.waitBlocks (4));
            device.stop();
            int silentBlocks = 0;

            for (int b = bothBlock; b < device.blocks.load(); ++b)
                silentBlocks += device.smallest[(size_t) b] < alone * 0.5f ? 1 : 0;

            EXPECT_GT (silentBlocks, 0);
            continue;
        }

        ASSERT_TRUE (blocksCameDuringChange);
        ASSERT_GT (changeTo, changeFrom);

        ASSERT_TRUE (device.waitBlocks (4));
        device.play (2, 67);
        ASSERT_TRUE (device.waitBlocks (20));
        const int afterBlock = device.blocks.load() - 1;
        device.stop();

        int silentBlocks = 0, steps = 0;

        for (int b = aloneBlock; b <= afterBlock; ++b)
        {
            silentBlocks += device.smallest[(size_t) b] < alone * 0.5f ? 1 : 0;
            steps += b > aloneBlock && std::abs (device.first[(size_t) b] - device.last[(size_t) b - 1]) > alone * 0.5f
                                           && device.first[(size_t) b] < alone * 0.5f ? 1 : 0;
        }

        EXPECT_EQ (silentBlocks, 0);
        EXPECT_EQ (steps, 0);

        // Layer 1 is out of the mix while it changes (layer 0 alone sounds, and at its own level)...
        for (int b = changeFrom; b <= changeTo; ++b)
            EXPECT_NEAR (device.first[(size_t) b], alone, alone * 0.05f) << "block " << b;

        // ...and plays its new content once the change is done.
        EXPECT_NEAR (levelAt (device, afterBlock), alone * c.afterOverAlone, alone * 0.15f);
    }
}

// The blocks that run while a layer changes take no heap call and no lock (the wait is the message thread's); the
// device here renders without the callback lock, so the trap sees only the engine's own calls.
TEST (LayerHold, BlocksWhileALayerChangesNeitherAllocateNorLock)
{
    TwoLayerStage stage;
    auto& engine = *stage.rig.engine;
    DeviceThread device (engine, 64, false);
    const auto start = startBothLayers (device, 8);
    ASSERT_GE (start.bothBlock, 0);
    const float alone = start.alone;

    bool blocksCame = false;
    int trappedFrom = -1;
    stage.hooked->onReset = [&]
    {
        const int now = device.blocks.load();
        trappedFrom = now + 1;
        device.trapToBlock.store (now + 12);
        device.trapFromBlock.store (now + 1);
        blocksCame = device.waitBlocksHere (14);
    };

    engine.clearLayer (1);
    stage.hooked->onReset = nullptr;
    ASSERT_TRUE (blocksCame);
    ASSERT_TRUE (pumpUntil ([&] { return device.trapAllocations.load() >= 0; }, 3000));
    device.stop();

    EXPECT_EQ (device.trapAllocations.load(), 0);
    EXPECT_EQ (device.trapLocks.load(), 0);

    // They are the blocks of a change that left layer 0 sounding.
    for (int b = trappedFrom; b <= trappedFrom + 11; ++b)
        EXPECT_GT (device.smallest[(size_t) b], alone * 0.5f) << "block " << b;
}

// A key let go while its layer is held out reaches the layer when it comes back (a whole hold), or at once (a hold of
// the chain alone, whose source plays on): the layer's note ends either way, and the layer is not heard while held.
TEST (LayerHold, AKeyLetGoWhileItsLayerIsHeldStillEndsTheLayersNote)
{
    using Part = belvarion::engine::LayerBlockGate::Part;
    struct Case { const char* name; Part part; };

    for (const Case c : { Case { "the whole layer held", Part::whole }, Case { "its chain held", Part::chain } })
    {
        SCOPED_TRACE (c.name);
        TwoLayerStage stage;
        auto& engine = *stage.rig.engine;
        DeviceThread device (engine, 64, true);
        const auto start = startBothLayers (device, 8);
        ASSERT_GE (start.bothBlock, 0);
        const float alone = start.alone;

        int offsWhileHeld = -1, heldFrom = -1, heldTo = -1;

        {
            const belvarion::engine::LayerSuspendScope held (engine.layerGate, 1, c.part);
            heldFrom = device.blocks.load() + 1;
            device.play (2, 64, 0);
            ASSERT_TRUE (device.waitBlocksHere (8));
            heldTo = device.blocks.load() - 1;

            // With the whole layer held no block touches its player: it can be read here.
            if (c.part == Part::whole)
                offsWhileHeld = stage.layerOnePlayer->countOf (TestSoundFont::off, 64);
        }

        ASSERT_TRUE (device.waitBlocks (8));
        const int after = device.blocks.load() - 1;
        device.stop();

        if (c.part == Part::whole)
        {
            EXPECT_EQ (offsWhileHeld, 0);
        }

        EXPECT_EQ (stage.layerOnePlayer->countOf (TestSoundFont::off, 64), 1);
        EXPECT_TRUE (stage.layerOnePlayer->isQuiet());

        for (int b = heldFrom; b <= heldTo; ++b)
            EXPECT_NEAR (device.first[(size_t) b], alone, alone * 0.05f) << "block " << b;

        EXPECT_NEAR (levelAt (device, after), alone, alone * 0.05f);
    }
}
