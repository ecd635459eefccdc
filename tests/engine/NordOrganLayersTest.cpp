/*
 * Drives the four Nord organ players on layer 0 of a stage and checks key handling, pitch bend,
 * tails, model changes and heap use. OrganRig installs and prepares the players, then publishes a
 * settings word whose kind bits pick the model. Tests mostly call block(), which hands MIDI
 * straight to the stage's organ renderer and returns its verdict on whether the layer produced
 * sound; one test goes through the whole engine block instead. Changed settings are met by the
 * next rendered block, so a test publishes first, renders, and then looks at the samples or at the
 * player's held keys.
 */
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "tests/engine/NordStageRig.h"
#include "tests/support/AllocationTrap.h"

namespace belvarion::test
{

namespace
{
    using B3Player = nord::NordOrganPlayer<nord::NordOrganB3, 1>;
    using PipePlayer = nord::NordOrganPlayer<nord::NordOrganPipe, 2>;
    using VoxPlayer = nord::NordOrganPlayer<nord::NordOrganVox, 1>;
    using FarfisaPlayer = nord::NordOrganPlayer<nord::NordOrganFarfisa, 1>;

    /** Drawbars 8, 8, 8 then off, and the engine kind in bits 45–47. */
    uint64_t organWord (int kind, uint64_t extra = 0)
    {
        // The cast comes before the shift because bit 45 lies outside a 32-bit int. Kinds 0 to 4
        // fit the three bits, and a larger kind would spill into bit 48 and above.
        return 0x888ull | ((uint64_t) kind << 45) | extra;
    }

    /** The Nord organ of layer 0 rendered through the stage, block by block. */
    struct OrganRig : NordStageRig
    {
        // The four players exist whatever kind is asked for, so a test can change model later just
        // by publishing another word. Each is prepared at 48 kHz before the first block runs.
        explicit OrganRig (int kind) : NordStageRig ("0", 256), buffer (2, 256)
        {
            auto& e = *engine;
            e.nordOrganB3Players[0] = std::make_unique<B3Player>();
            e.nordOrganPipePlayers[0] = std::make_unique<PipePlayer>();
            e.nordOrganVoxPlayers[0] = std::make_unique<VoxPlayer>();
            e.nordOrganFarfisaPlayers[0] = std::make_unique<FarfisaPlayer>();

            e.nordOrganB3Players[0]->prepare (48000.0);
            e.nordOrganPipePlayers[0]->prepare (48000.0);
            e.nordOrganVoxPlayers[0]->prepare (48000.0);
            e.nordOrganFarfisaPlayers[0]->prepare (48000.0);
            publish (organWord (kind));
        }

        void publish (uint64_t word)
        {
            // The word is stored before the revision goes up, so whoever sees the new revision
            // also finds the new word.
            engine->nordOrganSettings[0].exchange (word);
            engine->nordOrganRevision[0].fetch_add (1);
        }

        bool block (const juce::MidiBuffer& midi = {}, int n = 256)
        {
            // The last argument keeps the memory already held, so resizing to the same or a
            // smaller block takes nothing from the heap, which the allocation test relies on. Old
            // samples are not cleared: a zero peak after a block therefore comes from the stage,
            // not from this helper.
            buffer.setSize (2, n, false, false, true);
            return stage->renderOrganLayer (0, buffer, midi, n);
        }

        float peak (int from = 0, int to = -1) const
        {
            // The range is half open, and a negative end stands for the end of the block.
            to = to < 0 ? buffer.getNumSamples() : to;
            return std::max (buffer.getMagnitude (0, from, to - from), buffer.getMagnitude (1, from, to - from));
        }

        juce::AudioBuffer<float> buffer;
    };

    std::vector<float> organSamples (const juce::AudioBuffer<float>& b)
    {
        // Copies the left channel only, which is enough for comparing two renderings sample by
        // sample.
        return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
    }
}

TEST (NordOrganLayers, EveryModelPlaysItsKeysAtFullVelocityWhateverThePlayedOne)
{
    struct Case { const char* model; int kind; };

    for (const auto c : { Case { "tonewheel", 0 }, Case { "pipe 1", 1 }, Case { "pipe 2", 2 }, Case { "vox", 3 }, Case { "farfisa", 4 } })
    {
        // Two separate engines start from the same state, so velocity is the one difference
        // between them and the outputs can be compared for exact equality.
        OrganRig soft (c.kind), loud (c.kind);
        std::vector<float> a, b;

        for (int k = 0; k < 8; ++k)
        {
            const auto on = [] (int velocity) { return EngineRig::events ({ { noteOn (1, 60, velocity), 10 } }); };
            ASSERT_EQ (soft.block (k == 0 ? on (10) : juce::MidiBuffer {}), true) << c.model;
            ASSERT_EQ (loud.block (k == 0 ? on (127) : juce::MidiBuffer {}), true) << c.model;
            ASSERT_TRUE (allFinite (soft.buffer)) << c.model;
            const auto sa = organSamples (soft.buffer), sb = organSamples (loud.buffer);
            a.insert (a.end(), sa.begin(), sa.end());
            b.insert (b.end(), sb.begin(), sb.end());
        }

        EXPECT_EQ (a, b) << c.model;
        const float level = *std::max_element (a.begin(), a.end());
        // Two silent engines would also be equal, so the level shows that the model really played.
        EXPECT_GT (level, 0.001f) << c.model << " sounds";
    }
}

TEST (NordOrganLayers, ThePitchStickSendsBendTableEntriesFromTheWheel)
{
    // With the stick on, wheel 0 sends entry 0, the centre entry 256 and 16383 entry 511: the organ then sounds
    // exactly like an engine given that entry directly.
    struct Case { int wheel; int index; };

    // The three pairs agree with the wheel value divided by 32 and rounded down: 8192 / 32 = 256,
    // and 16383 / 32 = 511.97 gives 511.
    for (const auto c : { Case { 0, 0 }, Case { 8192, 256 }, Case { 16383, 511 } })
    {
        OrganRig rig (0);
        rig.engine->nordOrganPitchStick[0].store (true);

        B3Player reference;
        reference.prepare (48000.0);
        const int drawbars[9] = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
        reference.engine().applySettings (organWord (0), drawbars);
        reference.engine().setPitchFactor (nord::orgbend::kWheelsAndPipes[(size_t) c.index]);

        // Both events sit at sample 0, and the buffer keeps their insertion order, so the bend is
        // in place before the key starts.
        rig.block (EngineRig::events ({ { juce::MidiMessage::pitchWheel (1, c.wheel), 0 }, { noteOn (1, 69, 90), 0 } }));
        // Velocity 127 matches the rig's 90 because the organ plays its keys at full velocity.
        reference.engine().keyDown (69, 127);
        std::vector<float> expected;

        for (int s = 0; s < 256; ++s)
        {
            float frame = 0.0f;
            reference.next (&frame);
            expected.push_back (frame);
        }

        EXPECT_EQ (organSamples (rig.buffer), expected) << c.wheel;
    }
}

TEST (NordOrganLayers, WithTheStickOffTheWheelIsRememberedAndAppliedWhenTheStickComesOn)
{
    OrganRig moved (3), centred (3);
    moved.block (EngineRig::events ({ { juce::MidiMessage::pitchWheel (1, 16383), 0 }, { noteOn (1, 60, 90), 0 } }));
    centred.block (EngineRig::events ({ { noteOn (1, 60, 90), 0 } }));
    EXPECT_EQ (organSamples (moved.buffer), organSamples (centred.buffer)) << "a wheel without the stick bends nothing";

    // The stick goes on in both engines, leaving the remembered wheel as the only difference in
    // the next block.
    moved.engine->nordOrganPitchStick[0].store (true);
    centred.engine->nordOrganPitchStick[0].store (true);
    moved.block();
    centred.block();
    EXPECT_NE (organSamples (moved.buffer), organSamples (centred.buffer)) << "the remembered wheel applies at once";
}

TEST (NordOrganLayers, ChangingFromPipeOneToPipeTwoReleasesEveryHeldKey)
{
    OrganRig rig (1);
    rig.block (EngineRig::events ({ { noteOn (1, 60, 90), 0 }, { noteOn (1, 64, 90), 0 } }));
    EXPECT_EQ (rig.engine->nordOrganPipePlayers[0]->engine().heldKeyCount(), 2);

    // Both pipe kinds are played by the same player object, so its held keys would survive the
    // change unless they were released. The following block carries no MIDI, so the drop from 2 to
    // 0 comes from the settings alone.
    rig.publish (organWord (2));
    rig.block();
    EXPECT_TRUE (rig.engine->nordOrganPipePlayers[0]->engine().isPipe2());
    EXPECT_EQ (rig.engine->nordOrganPipePlayers[0]->engine().heldKeyCount(), 0);
}

TEST (NordOrganLayers, AllSoundOffSilencesAtOnceWhileAllNotesOffLetsTheTailRun)
{
    struct Case { int controller; bool tailAfter; };

    for (const auto c : { Case { 120, false }, Case { 123, true } })
    {
        OrganRig rig (0);
        rig.block (EngineRig::events ({ { noteOn (1, 60, 90), 0 } }));
        // The controller lands at sample 100, so one block shows both sides: the note still sounds
        // before it, and the case decides what follows.
        rig.block (EngineRig::events ({ { cc (1, c.controller, 0), 100 } }));
        EXPECT_GT (rig.peak (0, 100), 0.001f) << c.controller;

        if (c.tailAfter)
            EXPECT_GT (rig.peak (100, 104), 0.0f) << "the engine runs on into its tail";
        else
            EXPECT_EQ (rig.peak (100, 256), 0.0f) << "silent from the controller on";

        EXPECT_EQ (rig.block(), c.tailAfter) << c.controller;
    }
}

TEST (NordOrganLayers, SustainHoldsReleasedKeysAndTheTailEndsOneAndAHalfSecondsAfterTheLift)
{
    OrganRig rig (4);
    rig.block (EngineRig::events ({ { cc (1, 64, 127), 0 }, { noteOn (1, 60, 90), 1 }, { noteOff (1, 60), 100 } }));
    EXPECT_EQ (rig.engine->nordOrganFarfisaPlayers[0]->engine().heldKeyCount(), 1) << "the pedal holds the key";

    // A pedal value of 63 is the highest that counts as up, so this lifts the pedal and lets go of
    // the key it held.
    rig.block (EngineRig::events ({ { cc (1, 64, 63), 0 } }));
    EXPECT_EQ (rig.engine->nordOrganFarfisaPlayers[0]->engine().heldKeyCount(), 0);

    // 72,000 samples of tail from the lift at sample 0: 281 blocks of 256 produce, the next one is silent.
    int producing = 1;

    // The count starts at 1 for the block with the lift. 281 blocks cover 71,936 samples, and the
    // 64 left over make a 282nd produce. The bound of 400 ends the loop if the tail never does.
    while (rig.block() && producing < 400)
        ++producing;

    EXPECT_EQ (producing, 72000 / 256 + 1);
    EXPECT_EQ (rig.peak(), 0.0f);
}

TEST (NordOrganLayers, ResetsAndSettingsWaitForABlockWithSamples)
{
    OrganRig rig (0);
    rig.block (EngineRig::events ({ { noteOn (1, 60, 90), 0 } }));

    // A model change to the Vox with a reset request, first met by an empty block.
    rig.engine->nordOrganResetRequest[0].store (true);
    rig.publish (organWord (3));
    // An empty block must leave the reset request raised for the next block with samples; if it
    // were used up here, the request would be lost.
    EXPECT_FALSE (rig.block ({}, 0));
    EXPECT_TRUE (rig.engine->nordOrganResetRequest[0].load());

    // Key 60 was held on the tonewheel model and does not carry over to the Vox.
    EXPECT_FALSE (rig.block()) << "the fresh Vox holds no key";
    EXPECT_FALSE (rig.engine->nordOrganResetRequest[0].load());
    EXPECT_TRUE (rig.block (EngineRig::events ({ { noteOn (1, 62, 90), 0 } })));
    EXPECT_EQ (rig.engine->nordOrganVoxPlayers[0]->engine().heldKeyCount(), 1);
}

TEST (NordOrganLayers, TheEngineBlockPlaysANordOrganLayerInsteadOfItsBuiltInOrgan)
{
    OrganRig rig (0);
    auto* builtIn = rig.addOrgan (0);
    ASSERT_TRUE (builtIn->prepare (engine::OrganPrepareSpec {}));
    rig.engine->nordOrganLayer[0].store (true);

    float peak = 0.0f;

    for (int b = 0; b < 8; ++b)
    {
        auto& out = rig.render (b == 0 ? EngineRig::events ({ { noteOn (1, 60, 100), 0 } }) : juce::MidiBuffer {});
        ASSERT_TRUE (allFinite (out));
        peak = std::max (peak, out.getMagnitude (0, 0, out.getNumSamples()));
    }

    EXPECT_GT (peak, 0.001f);
    // The peak alone can't tell which organ sounded; the held key shows that the note reached the
    // Nord player.
    EXPECT_EQ (rig.engine->nordOrganB3Players[0]->engine().upperManual().heldKeys, 1);
}

TEST (NordOrganLayers, AMissingPlayerRendersNothing)
{
    OrganRig rig (4);
    // The other three players stay in place, so this also shows that none of them stands in for
    // the missing one.
    rig.engine->nordOrganFarfisaPlayers[0].reset();
    EXPECT_FALSE (rig.block (EngineRig::events ({ { noteOn (1, 60, 90), 0 } })));
}

TEST (NordOrganLayers, AHeldTenNoteChordOfEveryModelAllocatesNothing)
{
    for (const int kind : { 0, 1, 2, 3, 4 })
    {
        OrganRig rig (kind);
        juce::MidiBuffer chord;

        for (int k = 0; k < 10; ++k)
            chord.addEvent (noteOn (1, 48 + 3 * k, 100), k);

        // Chord and empty buffer are built outside the trap, so their own memory is not counted.
        const juce::MidiBuffer none;
        int heap = 0;

        for (int b = 0; b < 32; ++b)
        {
            // A fresh trap covers each block, including the first with its ten key presses, and
            // the counts are summed over 32 blocks.
            AllocationTrap trap;
            rig.block (b == 0 ? chord : none);
            heap += trap.count();
        }

        EXPECT_EQ (heap, 0) << kind;
        // The chord is still held in the last block, so sound here rules out a zero count from an
        // idle engine.
        EXPECT_GT (rig.peak(), 0.001f) << kind;
    }
}

} // namespace belvarion::test
