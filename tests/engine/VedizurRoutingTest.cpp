/*
 * Renders blocks of MIDI through a rigged engine and checks what each kind of layer source
 * receives, at which sample, and what reaches the output. The sources are fakes that record their
 * calls or messages; they are added before prepare(), and many tests render an empty block and
 * clear the log so that only the events under test remain. The cases cover note filtering and
 * transposition, the ledger that pairs note-offs with note-ons, sustain, resets and panics, and
 * plugins that fail. Raw pointers to the fakes stay usable because the rig's engine owns them for
 * the length of the test.
 */
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    // Keeps the order of the calls, so a comparison with a list checks sequence as well as
    // content.
    std::vector<int> notesReceived (const TestSoundFont& sf, TestSoundFont::Kind kind)
    {
        std::vector<int> notes;

        for (int i = 0; i < sf.callCount; ++i)
            if (sf.calls[(size_t) i].kind == kind)
                notes.push_back (sf.calls[(size_t) i].value);

        return notes;
    }

    /** Messages of a log at one position, as (status, data1, data2); optionally controllers only (the pitch-bend
        guard puts wheel centres before every reset). */
    std::vector<std::array<int, 3>> at (const MidiLog& log, int position, bool controllersOnly = false)
    {
        std::vector<std::array<int, 3>> out;

        for (int i = 0; i < log.count; ++i)
            if (log[i].position == position && (! controllersOnly || log[i].type() == 0xB0))
                out.push_back ({ log[i].bytes[0], log[i].bytes[1], log[i].bytes[2] });

        return out;
    }
}

TEST (LayerRouting, SwitchedOffSoundFontDropsNoteOnsButNotTheirNoteOffs)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    auto& e = *rig.engine;

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    *e.layers[0].on = false;
    // Note 60 began while the layer was on. If its release were dropped along with note 62, it
    // would sound on with no key to stop it.
    rig.render (EngineRig::events ({ { noteOn (1, 62, 100), 0 }, { noteOff (1, 60), 10 } }));

    EXPECT_EQ (notesReceived (*sf, TestSoundFont::on), (std::vector<int> { 60 }));
    EXPECT_EQ (notesReceived (*sf, TestSoundFont::off), (std::vector<int> { 60 }));
}

TEST (LayerRouting, KeyZoneBoundsAreInclusive)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    rig.engine->setLayerNoteZone (0, 48, 72);
    rig.render();

    rig.render (EngineRig::events ({ { noteOn (1, 47, 100), 0 }, { noteOn (1, 48, 100), 1 },
                                     { noteOn (1, 72, 100), 2 }, { noteOn (1, 73, 100), 3 } }));
    // 47 and 73 lie one key outside the zone on either side; 48 and 72 are its own bounds and
    // play.
    EXPECT_EQ (notesReceived (*sf, TestSoundFont::on), (std::vector<int> { 48, 72 }));
}

TEST (LayerRouting, TranspositionAndTheLedgerKeepNoteOffsOnTheirNotes)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    auto& e = *rig.engine;
    *e.layers[0].transp = 5;
    *e.layers[0].oct = 1;
    *e.gtransp = -2;

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 }, { noteOn (1, 120, 100), 1 } }));
    // The shift is 5 + 12 - 2 = 15, so 60 becomes 75. 120 would become 135 and is held at 127, the
    // highest MIDI note.
    EXPECT_EQ (notesReceived (*sf, TestSoundFont::on), (std::vector<int> { 75, 127 }));

    // The player moves the transposition while the keys are down.
    *e.layers[0].transp = 0;
    *e.gtransp = 0;
    rig.render (EngineRig::events ({ { noteOff (1, 60), 0 }, { noteOff (1, 120), 1 } }));
    // The octave is still 1, so working the shift out again would release 72 instead of 75. The
    // ledger remembers the note that was really started.
    EXPECT_EQ (notesReceived (*sf, TestSoundFont::off), (std::vector<int> { 75, 127 }));
}

TEST (LayerRouting, ANinthUnreleasedNoteSilencesTheSourceAndAsksForTheFullPanic)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    auto& e = *rig.engine;

    juce::MidiBuffer nine;

    for (int i = 0; i < 9; ++i)
        nine.addEvent (noteOn (1, 60, 100), i);

    rig.render (nine);
    // Eight unreleased starts of one key are passed on. The ninth is not played: it cuts the
    // source's sound, empties the layer's ledger and raises the flag for the full panic.
    EXPECT_EQ (sf->countOf (TestSoundFont::on), 8);
    EXPECT_EQ (sf->countOf (TestSoundFont::soundOff), 1);
    EXPECT_TRUE (e.fullPanicPending.load());
    EXPECT_EQ (e.activeNoteCount[0], 0);
}

TEST (LayerRouting, SustainFromAnyChannelHoldsTheLayerAndIsSentOnlyOnChange)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    // The layer takes notes from channel 1 only, while the pedal below arrives on channel 5.
    rig.engine->setLayerMidiListenChannel (0, 1);
    rig.render();
    // Preparing and the first block already send pedal values, so the counts that follow are taken
    // relative to this one.
    const int before = sf->countOf (TestSoundFont::sustain);

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 }, { cc (5, 64, 127), 10 }, { noteOff (1, 60), 20 } }));
    EXPECT_EQ (sf->countOf (TestSoundFont::sustain, 1), 1);
    EXPECT_FALSE (sf->isQuiet());
    // Frame 255 is long after the note-off at 20, so it is the pedal that keeps the 0.25 there.
    EXPECT_FLOAT_EQ (rig.sample (0, 255), 0.25f);

    // The pedal stays down across blocks without being sent again.
    rig.render();
    rig.render();
    EXPECT_EQ (sf->countOf (TestSoundFont::sustain), before + 1);
    EXPECT_FLOAT_EQ (rig.sample (0, 255), 0.25f);

    rig.render (EngineRig::events ({ { cc (5, 64, 0), 100 } }));
    // Everything sent before the press was pedal up, hence the earlier count plus this one
    // release.
    EXPECT_EQ (sf->countOf (TestSoundFont::sustain, 0), before + 1);
    EXPECT_FLOAT_EQ (rig.sample (0, 99), 0.25f);
    // The release takes effect exactly on its own sample: frame 99 still sounds and frame 100 does
    // not.
    EXPECT_FLOAT_EQ (rig.sample (0, 100), 0.0f);
}

// Each wheel value, cut or release makes a SoundFont player's synthesizer walk all its voices: the full panic (and
// the guard's wheel centres for it) brought hundreds in one block, more than a block of 64 frames lasts with three
// SoundFont layers.
TEST (LayerRouting, ARunOfWheelsAndResetsAtOnePositionReachesASoundFontPlayerAsWhatItLeaves)
{
    using K = TestSoundFont::Kind;
    using Call = std::pair<K, int>;   // the wheel's value; 0 for the rest

    // One block's events, or a pending full panic, with the calls the player should see in order.
    // 8192 is the centre of the 14-bit wheel.
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::MidiMessage, int>> events;
        bool fullPanic;
        std::vector<Call> expected;
    };

    const Case cases[] {
        { "wheel values at one position: the last",
          { { juce::MidiMessage::pitchWheel (1, 1000), 10 }, { juce::MidiMessage::pitchWheel (1, 3000), 10 },
            { juce::MidiMessage::pitchWheel (2, 5000), 10 } },
          false, { { K::wheel, 5000 } } },
        { "a wheel at a note's position comes before the note",
          { { juce::MidiMessage::pitchWheel (1, 12000), 10 }, { noteOn (1, 60, 100), 10 } },
          false, { { K::wheel, 12000 }, { K::on, 0 } } },
        { "wheels at two positions: each",
          { { juce::MidiMessage::pitchWheel (1, 12000), 10 }, { juce::MidiMessage::pitchWheel (1, 4000), 20 } },
          false, { { K::wheel, 12000 }, { K::wheel, 4000 } } },
        { "a cut covers the later cuts and releases",
          { { cc (1, 120, 0), 20 }, { cc (2, 123, 0), 20 }, { cc (3, 120, 0), 20 } },
          false, { { K::soundOff, 0 }, { K::wheel, 8192 } } },
        { "a release, then a cut: both",
          { { cc (1, 123, 0), 20 }, { cc (2, 120, 0), 20 } },
          false, { { K::notesOff, 0 }, { K::soundOff, 0 }, { K::wheel, 8192 } } },
        { "the full panic: one cut and the wheel centred",
          {}, true, { { K::soundOff, 0 }, { K::wheel, 8192 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (48000.0, 256, false);
        auto* sf = rig.addSoundFont (0);
        rig.prepare();
        rig.render();
        // Calls made while preparing and in the first block are skipped by starting from here.
        const int from = sf->callCount;

        juce::MidiBuffer block;

        for (const auto& [message, position] : c.events)
            block.addEvent (message, position);

        // The flag is raised before the block because rendering is what carries the panic out.
        rig.engine->fullPanicPending.store (c.fullPanic);
        rig.render (block);

        std::vector<Call> got;

        // Pedal and preset calls are left out, being no part of what is merged here. Values are
        // kept for wheels only, so a note-on compares as 0.
        for (int i = from; i < sf->callCount; ++i)
            if (const auto& call = sf->calls[(size_t) i]; call.kind != K::sustain && call.kind != K::preset)
                got.emplace_back (call.kind, call.kind == K::wheel ? call.value : 0);

        EXPECT_EQ (got, c.expected);
    }
}

//==============================================================================
TEST (LayerRouting, OrganPlaysItsManualsAndFeedsTheEffectUnitsMorphs)
{
    EngineRig rig (48000.0, 256, false);
    auto* organ = rig.addOrgan (1);
    auto unit = std::make_unique<TestNordEffectUnit>();
    // Taken before the move below. Handing over the unique_ptr changes the owner and not the
    // address.
    auto* fx = unit.get();
    rig.engine->setLayerNordEffectUnit (1, std::move (unit));
    rig.prepare();
    rig.render();
    organ->received.clear();

    rig.render (EngineRig::events ({ { noteOn (9, 60, 100), 5 }, { noteOn (2, 64, 100), 6 }, { cc (1, 1, 127), 7 },
                                     { cc (1, 11, 64), 8 }, { juce::MidiMessage::channelPressureChange (1, 127), 9 } }));

    const auto& got = organ->received;
    // Both notes and all three controller messages reach the organ; feeding the morphs does not
    // use them up.
    ASSERT_EQ (got.count, 5);
    EXPECT_EQ (got[0].status(), 0x90);   // channel 9 → the first manual
    EXPECT_EQ (got[1].status(), 0x91);
    EXPECT_FLOAT_EQ (fx->morph.wheel, 1.0f);
    EXPECT_NEAR (fx->morph.controlPedal, 64.0f / 127.0f, 1e-6f);
    EXPECT_FLOAT_EQ (fx->morph.aftertouch, 1.0f);
    // The session keeps the pedal as the raw 0 to 127 value, while the effect unit gets it scaled,
    // here 64 / 127 or about 0.504.
    EXPECT_EQ (rig.engine->nordSessionControlPedal.load(), 64);
    EXPECT_FLOAT_EQ (rig.sample (0, 100), 0.25f);
}

TEST (LayerRouting, OrganRotaryModeIsPushedOnChangeWithTheMixAndEnvelope)
{
    EngineRig rig (48000.0, 256, false);
    auto* organ = rig.addOrgan (0);
    auto& e = *rig.engine;
    *e.layers[0].rotMode = 0;
    *e.layers[0].rotAmt = 0.4f;
    *e.layers[0].attack = 0.5f;
    rig.prepare();

    rig.render();
    rig.render();
    // Two blocks and one write: the mode is compared with the last one sent. Choice 0 arrives as 1
    // and choice 2 as 2, so the choice's index is not what the organ receives.
    EXPECT_EQ (organ->rotaryModeWrites, 1);
    EXPECT_EQ (organ->rotaryMode, 1.0f);   // "Slow"
    EXPECT_FLOAT_EQ (organ->rotaryMix, 0.4f);
    EXPECT_FLOAT_EQ (organ->attack, 0.5f);
    EXPECT_FLOAT_EQ (organ->release, 0.55f);

    *e.layers[0].rotMode = 2;
    rig.render();
    EXPECT_EQ (organ->rotaryModeWrites, 2);
    EXPECT_EQ (organ->rotaryMode, 2.0f);   // "Fast"
}

// A reset while the global sustain is latched must lift the pedal, cut the sound and press the
// pedal again, or the latch would be lost on the organ.
TEST (LayerRouting, OrganResetUnderLatchedSustainPressesAgainOneSampleLater)
{
    EngineRig rig (48000.0, 256, false);
    auto* organ = rig.addOrgan (0);
    rig.prepare();
    *rig.engine->gsus = true;
    rig.render();
    organ->received.clear();

    rig.render (EngineRig::events ({ { cc (1, 120, 0), 40 } }));
    // Controllers only, so the wheel centres at the same sample do not disturb the count of 3
    // pedal lifts and 3 cuts.
    const auto there = at (organ->received, 40, true);
    // Released for the reset, then all sound off on the three manuals.
    ASSERT_EQ (there.size(), 6u);

    for (int c = 0; c < 3; ++c)
    {
        // The low bits of the status byte are the channel, so c runs over the three manuals. All
        // lifts come before the first cut.
        EXPECT_EQ (there[(size_t) c], (std::array<int, 3> { 0xB0 | c, 64, 0 }));
        EXPECT_EQ (there[(size_t) c + 3], (std::array<int, 3> { 0xB0 | c, 120, 0 }));
    }

    // One press for each manual. The count on the next line is 1 because 0xB0 names the first
    // manual alone.
    EXPECT_EQ (at (organ->received, 41, true).size(), 3u);
    EXPECT_EQ (organ->received.countWhere (0xB0, 64, 127), 1);

    // On the block's last sample the press waits for the next block's start.
    organ->received.clear();
    // 255 is the last sample of a 256-sample block, so one sample later falls outside it.
    rig.render (EngineRig::events ({ { cc (1, 123, 0), 255 } }));
    EXPECT_EQ (organ->received.countWhere (0xB0, 64, 127), 0);
    organ->received.clear();
    rig.render();
    // The held-over presses come at sample 0 of the following block, again one for each manual.
    EXPECT_EQ (at (organ->received, 0, true).size(), 3u);
    EXPECT_EQ (organ->received.countWhere (0xB2, 64, 127), 1);
}

TEST (LayerRouting, OrganNotesLeftWithNoKeyHeldGetTheCleanUpBurstAndThenTheFullPanic)
{
    EngineRig rig (48000.0, 256, false);
    auto* organ = rig.addOrgan (0);
    rig.prepare();
    auto& e = *rig.engine;
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    ASSERT_EQ (e.activeNoteCount[0], 1);

    // The note-off was lost on its way: no key is held any more.
    e.voices().stopAllVoices();
    organ->received.clear();
    rig.render();

    const auto burst = at (organ->received, 255);
    // Three manuals get a pedal lift and a wheel centre each, then a pair of cut and release: 3 +
    // 3 + 6 = 12. They sit on the block's last sample, after all it has played.
    ASSERT_EQ (burst.size(), 12u);
    EXPECT_EQ (burst[0], (std::array<int, 3> { 0xB0, 64, 0 }));
    // The data bytes 0 and 0x40 make 0x40 * 128 = 8192, the wheel's centre.
    EXPECT_EQ (burst[3], (std::array<int, 3> { 0xE0, 0, 0x40 }));
    EXPECT_EQ (burst[6], (std::array<int, 3> { 0xB0, 120, 0 }));
    EXPECT_EQ (burst[7], (std::array<int, 3> { 0xB0, 123, 0 }));
    EXPECT_EQ (e.activeNoteCount[0], 0);
    EXPECT_TRUE (e.fullPanicPending.load());

    // The panic asked for at the end of one block is carried out by the next, which also lowers
    // the flag.
    rig.render();
    EXPECT_FALSE (e.fullPanicPending.load());
    EXPECT_EQ (rig.peak(), 0.0f);
}

TEST (LayerRouting, NordOrganLayersAreRenderedByTheNordStage)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    auto* organ = rig.addOrgan (3);
    auto stage = std::make_unique<TestNordStage> (e);
    auto* nord = stage.get();
    e.installNordEngineStage (std::move (stage));
    // This flag decides who plays the layer: the organ plugin stays loaded on layer 3 but gets no
    // MIDI, and the stage gets the note.
    e.nordOrganLayer[3].store (true);
    // Without the layer's Nord effect unit (its rotary and trims), so that the stage's output shows as it is.
    e.setLayerNordEffectUnit (3, nullptr);
    rig.prepare();

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_EQ (organ->received.count, 0);
    EXPECT_EQ (nord->organMidi.countWhere (0x90, 60), 1);
    EXPECT_FLOAT_EQ (rig.sample (1, 10), 0.25f);
}

//==============================================================================
TEST (LayerRouting, InstrumentGetsOneCleanResetForABurstAtOnePosition)
{
    EngineRig rig (48000.0, 256, false);
    auto* inst = rig.addInstrument (0);
    rig.prepare();
    rig.render();
    inst->received.clear();

    rig.render (EngineRig::events ({ { cc (3, 123, 0), 50 }, { cc (4, 120, 0), 50 } }));
    const auto there = at (inst->received, 50, true);
    // 16 pedal lifts, one for each channel, then 16 pairs of controllers 120 and 123. Two separate
    // resets would have given twice as many.
    ASSERT_EQ (there.size(), 16u + 32u);

    for (int c = 0; c < 16; ++c)
    {
        EXPECT_EQ (there[(size_t) c], (std::array<int, 3> { 0xB0 | c, 64, 0 }));
        // After the 16 lifts the pairs lie two apart: channel index 2 has its cut at 20 and its
        // release at 21.
        EXPECT_EQ (there[(size_t) (16 + 2 * c)], (std::array<int, 3> { 0xB0 | c, 120, 0 }));
        EXPECT_EQ (there[(size_t) (17 + 2 * c)], (std::array<int, 3> { 0xB0 | c, 123, 0 }));
    }

    // No sustain is latched here, so no press follows the reset.
    EXPECT_EQ (inst->received.countWhere (0xB0, 64, 127), 0);
}

TEST (LayerRouting, InstrumentPlaysEvenWhenSwitchedOffAndItsFaderKeepsItSilent)
{
    EngineRig rig (48000.0, 256, false);
    auto* inst = rig.addInstrument (0);
    *rig.engine->layers[0].on = false;
    rig.prepare();

    for (int b = 0; b < 3; ++b)
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    // Unlike a SoundFont layer, which loses its note-ons when switched off, an instrument still
    // gets all three. The silence is made afterwards, in the mix.
    EXPECT_EQ (inst->received.countWhere (0x90, 60), 3);
    EXPECT_EQ (rig.peak(), 0.0f);
}

TEST (LayerRouting, NewInstrumentGetsItsWheelsCentredOnce)
{
    EngineRig rig (48000.0, 256, false);
    auto* inst = rig.addInstrument (0);
    rig.prepare();
    rig.render();
    inst->received.clear();

    rig.engine->instrumentPitchResetPending[0].store (true);
    rig.render();
    rig.render();
    // The log spans both blocks and positions count from each block's start. 16 messages and not
    // 32 show that the request was used up by the first block.
    EXPECT_EQ (at (inst->received, 0).size(), 16u);
    EXPECT_EQ (inst->received[0].status(), 0xE0);
}

TEST (LayerRouting, MonoInstrumentFillsBothSides)
{
    EngineRig rig (48000.0, 256, false);
    auto* inst = rig.addInstrument (0, 0, 1, TestPlugin::Mode::constant);
    inst->level = 0.3f;
    rig.prepare();
    rig.render();
    EXPECT_FLOAT_EQ (rig.sample (0, 10), 0.3f);
    // The plugin has a single output channel, and its signal is copied to the right side as well.
    EXPECT_FLOAT_EQ (rig.sample (1, 10), 0.3f);

    // A stereo one keeps its sides.
    EngineRig stereo (48000.0, 256, false);
    stereo.addInstrument (0, 0, 2, TestPlugin::Mode::constant)->level = 0.3f;
    stereo.prepare();
    stereo.render();
    EXPECT_FLOAT_EQ (stereo.sample (0, 10), 0.3f);
    // The fake writes twice its level on the right, so 0.3 and 0.6 show that the sides are neither
    // merged nor swapped.
    EXPECT_FLOAT_EQ (stereo.sample (1, 10), 0.6f);
}

// One plugin returns values that are not numbers and the other throws. Both must cost only their
// own layer, in that block.
TEST (LayerRouting, FaultyInstrumentIsSilencedForTheBlockAndQueuedForItsReset)
{
    for (auto mode : { TestPlugin::Mode::notANumber, TestPlugin::Mode::throws })
    {
        EngineRig rig (48000.0, 256, false);
        auto* good = rig.addInstrument (1, 0, 2, TestPlugin::Mode::constant);
        good->level = 0.1f;
        auto* bad = rig.addInstrument (0, 0, 2, mode);
        rig.prepare();
        auto& e = *rig.engine;

        rig.render();
        // The bad layer is dropped before the mix, so the engine's finished output was never
        // non-finite.
        EXPECT_EQ (e.nonFiniteBlockCount.load(), 0u);
        EXPECT_FLOAT_EQ (rig.sample (0, 10), 0.1f);   // only the healthy layer
        EXPECT_TRUE (e.instrumentNanResetPending[0].load());
        // Only the exception counts as a plugin fault; bad samples alone do not.
        EXPECT_EQ (e.hostedPluginFaultCount.load(), mode == TestPlugin::Mode::throws ? 1u : 0u);

        // The block only raises the flag. The plugin is reset here, outside rendering, and the
        // flag is lowered with it.
        e.serviceHostedPluginNanResets();
        EXPECT_EQ (bad->resets, 1);
        EXPECT_FALSE (e.instrumentNanResetPending[0].load());
    }
}
