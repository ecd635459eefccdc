/*
 * Checks how plug-ins in the insert slots change the sound of a layer and of the whole mix. The
 * tests fill slots, prepare the engine, render a block or two and compare the result with the 0.25
 * a test note gives. Slots 0 and 1 work on the mix, slots 2 to 5 belong to layer 0, and layer 1
 * begins at slot 6. Plug-ins have to be in place before the engine is prepared.
 */
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    /** A SoundFont on layer 0 playing one note (0.25 on both sides) through the given inserts of layer 0. */
    struct InsertRig
    {
        InsertRig()
        {
            sf = rig.addSoundFont (0);
            // Room for 64 calls up front, so that noting a call during a render does not
            // reallocate the vector.
            order.reserve (64);
        }

        // Positions 0 to 3 become slots 2 to 5, and the position is also the id that shows up in
        // order. The plug-in keeps a pointer to order, so the rig must stay where it was built.
        // The default gain level halves the signal.
        TestPlugin* insert (int position, TestPlugin::Mode mode = TestPlugin::Mode::gain, int inputs = 2, int outputs = 2)
        {
            auto* p = rig.addInsert (2 + position, inputs, outputs, mode);
            p->id = position;
            p->callOrder = &order;
            return p;
        }

        // Tests that have to change a flag between preparing and rendering do the two steps by
        // hand instead.
        void play()
        {
            rig.prepare();
            rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        }

        EngineRig rig { 48000.0, 256, false };
        TestSoundFont* sf = nullptr;
        std::vector<int> order;
    };
}

TEST (LayerInserts, RunInSlotOrderSkippingBypassedAndUnreadySlots)
{
    InsertRig r;
    r.insert (0)->level = 0.5f;
    r.insert (1)->level = 10.0f;
    r.insert (2)->level = 0.5f;
    r.insert (3)->level = 10.0f;
    r.rig.engine->insertBypass[3].store (true);
    r.rig.prepare();
    r.rig.engine->insertPrepared[5].store (false);   // loaded but not committed
    r.rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    EXPECT_EQ (r.order, (std::vector<int> { 0, 2 }));
    // 0.25 halved twice is 0.0625; if one of the inserts at level 10 had run as well, it would be
    // 0.625.
    EXPECT_FLOAT_EQ (r.rig.sample (0, 10), 0.25f * 0.25f);
}

TEST (LayerInserts, ChannelLayoutsAreMetInPlaceOrOnTheScratch)
{
    {
        // Mono in, stereo out: needs two channels, runs in place on the layer's two.
        InsertRig r;
        auto* p = r.insert (0, TestPlugin::Mode::gain, 1, 2);
        r.play();
        EXPECT_EQ (p->lastChannels, 2);
        EXPECT_FLOAT_EQ (r.rig.sample (1, 10), 0.125f);
    }
    {
        // Six outputs: run on the scratch; the layer keeps the first two.
        InsertRig r;
        auto* p = r.insert (0, TestPlugin::Mode::constant, 2, 6);
        p->level = 0.1f;
        r.play();
        EXPECT_EQ (p->lastChannels, 6);
        EXPECT_FLOAT_EQ (r.rig.sample (0, 10), 0.1f);
        // Constant mode writes 0.1 to the first channel and 0.2 to the second, so swapped or
        // copied channels would show.
        EXPECT_FLOAT_EQ (r.rig.sample (1, 10), 0.2f);
    }
    {
        // A plug-in that clears its buffer leaves the layer silent.
        InsertRig r;
        r.insert (0, TestPlugin::Mode::clear);
        r.play();
        EXPECT_EQ (r.rig.peak(), 0.0f);
    }
}

TEST (LayerInserts, AFourChannelPluginSeesTheLayerOnItsFirstTwoChannels)
{
    struct Probe : TestPlugin
    {
        Probe() : TestPlugin (4, 4, Mode::silent) {}

        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
        {
            TestPlugin::processBlock (b, m);

            // Silent mode leaves the audio as it came, so these are the levels the engine handed
            // in.
            for (int c = 0; c < 4; ++c)
                seen[(size_t) c] = b.getMagnitude (c, 0, b.getNumSamples());
        }

        std::array<float, 4> seen {};
    };

    InsertRig r;
    auto probe = std::make_unique<Probe>();
    auto* p = probe.get();
    // The engine owns the probe from here on; p is valid as long as the slot keeps it.
    r.rig.engine->insertPlugins[2] = std::move (probe);
    r.play();
    EXPECT_EQ (p->seen, (std::array<float, 4> { 0.25f, 0.25f, 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (r.rig.sample (0, 10), 0.25f);
}

TEST (LayerInserts, MidiALayerInsertWritesGoesNowhere)
{
    InsertRig r;
    r.insert (0, TestPlugin::Mode::emitMidi);
    auto* next = r.insert (1, TestPlugin::Mode::silent);
    auto* other = r.rig.addInsert (2 + 4, 2, 2, TestPlugin::Mode::silent);   // layer 1's first insert
    auto* global = r.rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
    r.play();
    // A second block, in case MIDI written in the first one were carried over.
    r.rig.render();

    // Layer inserts do not get the host's note either, hence zero and not one.
    EXPECT_EQ (next->received.count, 0);
    EXPECT_EQ (other->received.count, 0);
    EXPECT_EQ (global->received.countWhere (0x90, 60, 100), 1);   // only the host's own note
}

TEST (LayerInserts, AThrowingInsertSilencesItsLayerOnlyAndIsQueuedForReset)
{
    InsertRig r;
    r.insert (0, TestPlugin::Mode::throws);
    r.rig.addSoundFont (1)->level = 0.1f;
    r.play();
    auto& e = *r.rig.engine;

    // 0.35 would mean that layer 0 still sounded. The fault is filed under slot 2, its first
    // insert.
    EXPECT_FLOAT_EQ (r.rig.sample (0, 10), 0.1f);
    EXPECT_EQ (e.hostedPluginFaultCount.load(), 1u);
    EXPECT_TRUE (e.insertNanResetPending[2].load());

    // A throwing global insert clears the mix of that block and is queued too.
    EngineRig g (48000.0, 256, false);
    g.addSoundFont (0);
    g.addInsert (1, 2, 2, TestPlugin::Mode::throws);
    g.prepare();
    g.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_EQ (g.peak(), 0.0f);
    EXPECT_TRUE (g.engine->insertNanResetPending[1].load());
}

TEST (GlobalInserts, RunOnTheMixWithTheBlocksMidiAfterTheInternalReverb)
{
    EngineRig rig (48000.0, 256, false);
    rig.addSoundFont (0);
    auto* first = rig.addInsert (0, 2, 2, TestPlugin::Mode::gain);
    auto* second = rig.addInsert (1, 2, 2, TestPlugin::Mode::gain);
    std::vector<int> order;
    order.reserve (8);
    first->id = 0;
    second->id = 1;
    first->callOrder = second->callOrder = &order;
    rig.prepare();
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    EXPECT_EQ (order, (std::vector<int> { 0, 1 }));
    EXPECT_FLOAT_EQ (rig.sample (0, 10), 0.25f * 0.25f);
    EXPECT_EQ (second->received.countWhere (0x90, 60), 1);
}
