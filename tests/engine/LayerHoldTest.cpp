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

namespace
{
    /** Layer 1, a SoundFont player on channel 2, is held out of blocks that bring the player's key moves; layer 0,
        another player listening to every channel, plays the same keys live, so it shows what reaches the layers
        that were never held. The blocks are rendered on the test's thread, one event list each: a hold waits for
        no block, and a block renders without copying its MIDI. */
    struct HeldLayerRig
    {
        HeldLayerRig()
        {
            for (int l = 0; l < 2; ++l)
                *rig.engine->layers[(size_t) l].aeq = false;

            rig.engine->midiCh[0].store (0);
            rig.engine->midiCh[1].store (2);
            others = rig.addSoundFont (0);
            layer = rig.addSoundFont (1);
            midi.ensureSize (8192);
            render();
        }

        void block (const std::vector<juce::MidiMessage>& events)
        {
            midi.clear();

            for (const auto& e : events)
                midi.addEvent (e, 0);

            render();
        }

        void render()
        {
            output.clear();
            rig.engine->processBlock (output, midi);
        }

        EngineRig rig { 48000.0, 64 };
        TestSoundFont* others = nullptr;
        TestSoundFont* layer = nullptr;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> output { 2, 64 };
    };

    int callsSince (const TestSoundFont& player, int from, TestSoundFont::Kind kind, int value = -1)
    {
        int c = 0;

        for (int i = from; i < player.callCount; ++i)
            c += player.calls[(size_t) i].kind == kind && (value < 0 || player.calls[(size_t) i].value == value) ? 1 : 0;

        return c;
    }

    /** The index of the last call of a kind for a note from `from` on, or −1. */
    int lastCallSince (const TestSoundFont& player, int from, TestSoundFont::Kind kind, int note)
    {
        for (int i = player.callCount - 1; i >= from; --i)
            if (player.calls[(size_t) i].kind == kind && player.calls[(size_t) i].value == note)
                return i;

        return -1;
    }
}

// Whatever the player's keys and pedal did while their layer was held out, the layer's first block back ends where
// they are: a key let go and pressed again sounds its new note (the old one ended first), a key pressed sounds, a key
// pressed and let go leaves nothing, a key let go under the pedal rings on, and PANIC meanwhile ends it all. Only the
// held layer is given the catch-up; the layer that played along live gets nothing twice. Whatever the case, nothing is
// stuck once key and pedal are up.
TEST (LayerHold, TheLayersFirstBlockBackEndsWhereThePlayersKeysAre)
{
    const auto on = [] (int velocity) { return noteOn (2, 64, velocity); };
    const auto off = [] { return noteOff (2, 64); };
    const auto pedal = [] (bool down) { return cc (2, 64, down ? 127 : 0); };

    struct Case
    {
        const char* name;
        bool heldBefore;                        // the key was down before the hold
        std::vector<juce::MidiMessage> during;  // one event per held block
        bool panic;                             // PANIC pressed after them, while the layer is still held
        bool soundsAfter;
        int newVelocity;                        // the press the layer is given once back (0: none)
    };

    const Case cases[] = {
        { "let go and pressed again", true, { off(), on (90) }, false, true, 90 },
        { "pressed", false, { on (90) }, false, true, 90 },
        { "pressed and let go", false, { on (90), off() }, false, false, 0 },
        { "let go, pressed again and let go", true, { off(), on (90), off() }, false, false, 0 },
        { "pressed twice, the second press counts", false, { on (40), off(), on (110) }, false, true, 110 },
        { "the pedal down, then let go", true, { pedal (true), off() }, false, true, 0 },
        { "let go under the pedal, the pedal up", true, { pedal (true), off(), pedal (false) }, false, false, 0 },
        { "pressed, then PANIC", false, { on (90) }, true, false, 0 },
    };

    // Each case on its own, so a failed assertion ends only its own case.
    const auto check = [&] (const Case& c)
    {
        SCOPED_TRACE (c.name);
        HeldLayerRig stage;
        auto& engine = *stage.rig.engine;

        if (c.heldBefore)
            stage.block ({ on (100) });

        ASSERT_EQ (stage.layer->isQuiet(), ! c.heldBefore);
        const int layerCallsBefore = stage.layer->callCount;

        {
            const belvarion::engine::LayerSuspendScope held (engine.layerGate, 1);

            for (const auto& e : c.during)
                stage.block ({ e });

            // It waits for the first block with no layer held, and ends what the keys did meanwhile too.
            if (c.panic)
            {
                engine.panic();
                stage.render();
            }
        }

        // Nothing reached the held layer; the other one played along.
        EXPECT_EQ (stage.layer->callCount, layerCallsBefore);
        const int othersBack = stage.others->callCount;
        stage.render();

        EXPECT_EQ (! stage.layer->isQuiet(), c.soundsAfter);
        EXPECT_EQ (callsSince (*stage.others, othersBack, TestSoundFont::on), 0);
        EXPECT_EQ (callsSince (*stage.others, othersBack, TestSoundFont::off), 0);

        const int lastOn = lastCallSince (*stage.layer, layerCallsBefore, TestSoundFont::on, 64);

        if (c.newVelocity > 0)
        {
            ASSERT_GE (lastOn, 0);
            EXPECT_NEAR (stage.layer->calls[(size_t) lastOn].velocity, (float) c.newVelocity / 127.0f, 1.0e-4f);
            EXPECT_EQ (callsSince (*stage.layer, layerCallsBefore, TestSoundFont::on, 64), 1);

            // A key that was down before the hold ended its old note before the new one.
            if (c.heldBefore)
            {
                const int offBack = lastCallSince (*stage.layer, layerCallsBefore, TestSoundFont::off, 64);
                ASSERT_GE (offBack, 0);
                EXPECT_LT (offBack, lastOn);
            }
        }
        else
        {
            EXPECT_EQ (lastOn, -1);
        }

        // The first block back made the layer sound as the other one does.
        EXPECT_EQ (stage.layer->isQuiet(), stage.others->isQuiet());

        stage.block ({ off(), pedal (false) });
        stage.render();
        EXPECT_TRUE (stage.layer->isQuiet());
        EXPECT_TRUE (stage.others->isQuiet());
    };

    for (const auto& c : cases)
        check (c);
}

// More key moves than one block gives a layer back: every key of channel 2 let go and pressed again under the pedal.
// The keys that do not fit reach the layer in the next block, except one the player let go live meanwhile, which
// stays let go; the blocks that give the catch-up take no heap call and no lock.
TEST (LayerHold, ACatchUpTooLargeForOneBlockEndsInTheNextAndNeitherAllocatesNorLocks)
{
    HeldLayerRig stage;
    auto& engine = *stage.rig.engine;
    std::vector<juce::MidiMessage> allDown, allUp, allAgain;

    for (int note = 0; note < 128; ++note)
    {
        allDown.push_back (noteOn (2, note, 100));
        allUp.push_back (noteOff (2, note));
        allAgain.push_back (noteOn (2, note, 80));
    }

    stage.block (allDown);
    const int from = stage.layer->callCount;

    {
        const belvarion::engine::LayerSuspendScope held (engine.layerGate, 1);
        stage.block ({ cc (2, 64, 127) });
        stage.block (allUp);
        stage.block (allAgain);
    }

    // The highest key's catch-up has no room in the first block back; the player lets it go live in it.
    stage.midi.clear();
    stage.midi.addEvent (noteOff (2, 127), 0);
    int allocations = -1, locks = -1;

    {
        AllocationTrap trap;
        stage.render();
        stage.render();
        allocations = trap.allocations();
        locks = trap.locks();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (callsSince (*stage.layer, from, TestSoundFont::sustain, 1), 1);

    for (int note = 0; note < 127; ++note)
    {
        SCOPED_TRACE (note);
        const int lastOn = lastCallSince (*stage.layer, from, TestSoundFont::on, note);
        ASSERT_GE (lastOn, 0);
        EXPECT_NEAR (stage.layer->calls[(size_t) lastOn].velocity, 80.0f / 127.0f, 1.0e-4f);
        EXPECT_LT (lastCallSince (*stage.layer, from, TestSoundFont::off, note), lastOn);
    }

    EXPECT_EQ (callsSince (*stage.layer, from, TestSoundFont::on, 127), 0);
    EXPECT_EQ (callsSince (*stage.layer, from, TestSoundFont::off, 127), 1);

    // Every key and the pedal up: nothing rings on.
    allUp.push_back (cc (2, 64, 0));
    stage.block (allUp);
    stage.render();
    EXPECT_TRUE (stage.layer->isQuiet());
    EXPECT_TRUE (stage.others->isQuiet());
}

// An organ layer (its own MIDI buffer, its pedal broadcast to its manuals) catches up the same way: in its first
// block back its manual gets the key's release before the key's new press, and a pedal that went down during the
// hold before the key let go arrives before that release, so the organ holds the note.
TEST (LayerHold, AnOrganLayerBackFromAHoldGetsThePedalAndTheKeysInTheOrderPlayed)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> during;
        bool pedalFirst;
        int newVelocity;
    };

    const Case cases[] = {
        { "let go and pressed again", { noteOff (2, 64), noteOn (2, 64, 90) }, false, 90 },
        { "the pedal down, then let go", { cc (2, 64, 127), noteOff (2, 64) }, true, 0 },
    };

    const auto check = [] (const Case& c)
    {
        SCOPED_TRACE (c.name);
        HeldLayerRig stage;
        auto& engine = *stage.rig.engine;
        engine.soundFont[1].store (false);
        auto* organ = stage.rig.addOrgan (1);
        stage.rig.prepare();
        stage.render();
        stage.block ({ noteOn (2, 64, 100) });
        ASSERT_EQ (organ->notes, 1);

        {
            const belvarion::engine::LayerSuspendScope held (engine.layerGate, 1);

            for (const auto& e : c.during)
                stage.block ({ e });
        }

        const int from = organ->received.count;
        stage.render();

        int pedal = -1, release = -1, press = -1, presses = 0;

        for (int i = from; i < organ->received.count; ++i)
        {
            const auto& r = organ->received[i];

            if (r.isController (64) && r.bytes[2] >= 64 && pedal < 0)
                pedal = i;
            else if (r.type() == 0x80 && r.bytes[1] == 64)
                release = i;
            else if (r.type() == 0x90 && r.bytes[1] == 64 && r.bytes[2] > 0)
            {
                press = i;
                ++presses;
                EXPECT_EQ ((int) r.bytes[2], c.newVelocity);
            }
        }

        ASSERT_GE (release, 0);
        EXPECT_EQ (presses, c.newVelocity > 0 ? 1 : 0);

        if (c.newVelocity > 0)
            EXPECT_LT (release, press);

        if (c.pedalFirst)
        {
            ASSERT_GE (pedal, 0);
            EXPECT_LT (pedal, release);
        }
    };

    for (const auto& c : cases)
        check (c);
}
