/*
 * Renders single blocks through the engine, with test doubles standing in as sources, inserts and
 * stages, and reads the result from their call logs, the output samples and the engine's atomics.
 * Most cases build the rig unprepared, add the doubles, call prepare and then render; requests
 * made between blocks take effect in the next one that is processed. The cases cover the path of
 * MIDI from the host and the injection queue to the layers, panic and flush, the guards on the
 * output, the reverb fade and the order of the stages. The last two measure what the audio thread
 * must avoid: allocations and first-time page faults.
 */
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/resource.h>

using namespace belvarion::test;

namespace
{
    // Returns the velocity of the note-on with the given index, counted from 0 and scaled from the
    // 0 to 1 range back to MIDI. The counter moves only on note-ons, because the kind is tested
    // first. With too few note-ons the result is -1, which matches no expected velocity.
    float receivedVelocity (const TestSoundFont& sf, int index)
    {
        int seen = 0;

        for (int i = 0; i < sf.callCount; ++i)
            if (sf.calls[(size_t) i].kind == TestSoundFont::on && seen++ == index)
                return sf.calls[(size_t) i].velocity * 127.0f;

        return -1.0f;
    }

    bool allZero (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (b.getMagnitude (c, 0, b.getNumSamples()) != 0.0f)
                return false;

        return true;
    }
}

TEST (VedizurAudioBlock, WithNoLayerSoundingThePreparedEngineIsSilentAndEmitsNoMidi)
{
    EngineRig rig;

    for (int block = 0; block < 20; ++block)
    {
        // The controller and the note-off are included because these too must neither make sound
        // nor remain in the host's buffer, which would send them on as output.
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 }, { cc (1, 64, 127), 10 }, { noteOff (1, 60), 100 } }));
        ASSERT_TRUE (allZero (rig.output)) << block;
        EXPECT_TRUE (rig.hostMidi.isEmpty());
    }
}

TEST (VedizurAudioBlock, SuspendedEngineKeepsEveryRequestForTheFirstProcessedBlock)
{
    // Passing false leaves the engine unprepared, so that the source is already in place when
    // prepare runs.
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    auto& e = *rig.engine;
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    // Proves that a note is sounding; otherwise the silence during the suspension would show
    // nothing.
    ASSERT_GT (rig.peak(), 0.2f);

    e.suspendProcessing (true);
    e.requestLayerVoiceFlush (0);
    e.fullPanicPending.store (true);
    e.injectLiveMidiMessage (noteOn (1, 72, 90));

    rig.output.setSize (2, 256);
    juce::MidiBuffer host;
    host.addEvent (noteOn (1, 64, 90), 5);
    e.processBlock (rig.output, host);

    EXPECT_TRUE (allZero (rig.output));
    // The host's event is left in its buffer and the requests below stay pending: a suspended
    // block gives silence and consumes nothing.
    EXPECT_EQ (host.getNumEvents(), 1);
    EXPECT_TRUE (e.fullPanicPending.load());
    EXPECT_TRUE (e.voiceFlushRequest[0].value.load());
    EXPECT_EQ (e.liveMidiFifo.getNumReady(), 1);
    // Neither the flush nor the panic may reach the source early, or it would be spent on a block
    // that was not processed.
    EXPECT_EQ (sf->countOf (TestSoundFont::notesOff), 0);

    e.suspendProcessing (false);
    rig.render();
    EXPECT_FALSE (e.fullPanicPending.load());
    EXPECT_FALSE (e.voiceFlushRequest[0].value.load());
    // The flush's all notes off, then the panic's one cut for all 16 channels.
    EXPECT_EQ (sf->countOf (TestSoundFont::notesOff), 1);
    EXPECT_EQ (sf->countOf (TestSoundFont::soundOff), 1);
    EXPECT_EQ (sf->countOf (TestSoundFont::on, 72), 1);     // the injected note
}

TEST (VedizurAudioBlock, HostNotesAreCountedWithVelocityZeroAsNoteOff)
{
    EngineRig rig;
    auto& e = *rig.engine;
    rig.render (EngineRig::events ({ { noteOn (3, 50, 100), 0 }, { noteOn (3, 50, 0), 5 }, { noteOff (3, 50), 9 },
                                     { cc (3, 7, 100), 9 } }));
    // Counters are laid out as zero-based channel times 128 plus note: channel 3, note 50 gives
    // 306. Two note-offs are expected, one from the note-on with velocity 0 and one from the real
    // note-off; the controller adds nothing.
    const int index = 2 * 128 + 50;
    EXPECT_EQ (e.hostNoteOnCounts[(size_t) index], 1);
    EXPECT_EQ (e.hostNoteOffCounts[(size_t) index], 2);
}

TEST (VedizurAudioBlock, VelocityCurvesShapeEveryLayerTheSame)
{
    // One curve and the velocities it must produce for the five played ones. Curve 2 passes values
    // through, lower numbers raise the middle (64 becomes 93 or 81), curve 3 lowers it to 42, and
    // curve 4 gives 100 for any touch.
    struct Case
    {
        int curve;
        std::array<int, 5> expected;
    };

    const std::array<int, 5> played { 1, 32, 64, 100, 127 };
    const Case cases[] {
        { 0, { 14, 68, 93, 114, 127 } },
        { 1, { 5, 52, 81, 109, 127 } },
        { 2, { 1, 32, 64, 100, 127 } },
        { 3, { 1, 14, 42, 87, 127 } },
        { 4, { 100, 100, 100, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("curve " + std::to_string (c.curve));
        EngineRig rig (48000.0, 256, false);
        // Two layers far apart receive the same notes, so a curve applied twice or only to the
        // first layer would show as a difference.
        auto* a = rig.addSoundFont (0);
        auto* b = rig.addSoundFont (5);
        rig.prepare();
        *rig.engine->velcurve = c.curve;

        juce::MidiBuffer midi;

        for (size_t i = 0; i < played.size(); ++i)
            midi.addEvent (noteOn (1, 40 + (int) i, played[i]), (int) i);

        midi.addEvent (noteOn (1, 40, 0), 10);   // a note-on with velocity 0 passes unchanged, as a note-off
        rig.render (midi);

        for (size_t i = 0; i < played.size(); ++i)
        {
            EXPECT_NEAR (receivedVelocity (*a, (int) i), (float) c.expected[i], 0.01f) << played[i];
            EXPECT_NEAR (receivedVelocity (*b, (int) i), (float) c.expected[i], 0.01f) << played[i];
        }

        // If the curve were applied to velocity 0, curve 4 would turn this release into a note at
        // 100 and the key would hang.
        EXPECT_EQ (a->countOf (TestSoundFont::off, 40), 1);
    }
}

TEST (VedizurAudioBlock, DrawnCurveAndTheVelocityProbeSeeTheirOwnVelocities)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    auto& e = *rig.engine;

    belvarion::velocity::Curve curve;
    // A flat line at 127 from the lowest to the highest input, so any raw velocity that slipped
    // past the curve is easy to spot.
    curve.points[0] = { 1, 127 };
    curve.points[1] = { 127, 127 };
    curve.count = 2;
    e.setVelCustomCurve (curve);
    *e.velcustomon = true;
    e.velocityPanelOpen.store (true);

    rig.render (EngineRig::events ({ { noteOn (1, 60, 20), 0 }, { noteOn (1, 61, 33), 3 } }));

    EXPECT_NEAR (receivedVelocity (*sf, 0), 127.0f, 0.01f);
    EXPECT_NEAR (receivedVelocity (*sf, 1), 127.0f, 0.01f);
    // The probe counts two note-ons and keeps the last raw velocity.
    EXPECT_EQ (e.lastNoteOnVelocity.load(), (2u << 8) | 33u);
}

TEST (VedizurAudioBlock, PedalInversionFlipsEverySustainValue)
{
    EngineRig rig (48000.0, 256, false);
    // An insert that logs its MIDI serves as the tap here, as it shows the controller bytes after
    // the engine has changed them.
    auto* insert = rig.addInsert (0);
    rig.prepare();
    auto& e = *rig.engine;
    *e.pedinv = true;

    rig.render (EngineRig::events ({ { cc (1, 64, 0), 0 }, { cc (2, 64, 64), 1 }, { cc (3, 64, 127), 2 } }));

    std::vector<int> values;

    for (int i = 0; i < insert->received.count; ++i)
        if (insert->received[i].isController (64))
            values.push_back (insert->received[i].bytes[2]);

    // Each value becomes 127 minus itself, so the half-pedal value 64 gives 63 and crosses the
    // usual on/off threshold.
    EXPECT_EQ (values, (std::vector<int> { 127, 63, 0 }));
}

TEST (VedizurAudioBlock, TwoPanicRequestsMakeOneFullPanicAfterTheBlocksOwnEvents)
{
    EngineRig rig (48000.0, 256, false);
    auto* insert = rig.addInsert (0);
    auto* sf = rig.addSoundFont (2);
    rig.prepare();
    auto& e = *rig.engine;
    rig.render();   // the preparation's wheel centres
    insert->received.clear();

    // Both requests fall before the same block and must merge into one panic.
    e.panic();
    e.panic();
    e.injectLiveMidiMessage (noteOn (1, 70, 90));
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    const auto& got = insert->received;
    // The entries are read by index below, so the test has to stop here if too few arrived.
    ASSERT_GT (got.count, 2);
    // The order matters: the host's note first, then the injected one, then the panic's messages.
    // A panic ahead of them would leave both notes sounding.
    EXPECT_EQ (got[0].type(), 0x90);
    EXPECT_EQ (got[0].bytes[1], 60);
    EXPECT_EQ (got[1].type(), 0x90);
    EXPECT_EQ (got[1].bytes[1], 70);
    EXPECT_EQ (got.countWhere (0xB0, 121), 1);   // channel 1's controller reset, once
    // 0xB5 is a controller on channel 6, showing that the sustain release goes beyond the channel
    // that was played.
    EXPECT_EQ (got.countWhere (0xB5, 64, 0), 1);
    EXPECT_EQ (sf->countOf (TestSoundFont::soundOff), 1);   // one cut for all 16 channels
    // -1 stands for no pedal value sent yet, so that the next value goes out even if it equals the
    // one before the panic.
    EXPECT_EQ (e.lastInstrumentSustain[7].value.load(), -1);

    // A further block shows that the request was consumed and does not repeat.
    insert->received.clear();
    rig.render();
    EXPECT_EQ (insert->received.countWhere (0xB0, 121), 0);
}

TEST (VedizurAudioBlock, FlushingALayerWithoutVoicesStillResetsItsSources)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (4);
    auto stage = std::make_unique<TestVoiceStage> (*rig.engine);
    auto* voices = stage.get();
    rig.engine->installSampleVoiceStage (std::move (stage));
    rig.prepare();
    auto& e = *rig.engine;
    rig.render();

    // Known values other than -1 are planted, so that a reset of the remembered pedal states can
    // be seen.
    e.lastSoundFontSustain[4].value.store (1);
    e.lastOrganSustain[4].value.store (0);
    e.requestLayerVoiceFlush (4);
    // Layer numbers outside 0 to 13 must be ignored and must not set a neighbour's flag.
    e.requestLayerVoiceFlush (14);
    e.requestLayerVoiceFlush (-1);
    rig.render();

    EXPECT_EQ (sf->countOf (TestSoundFont::notesOff), 1);
    EXPECT_EQ (voices->flushed[4], 1);
    EXPECT_EQ (e.lastOrganSustain[4].value.load(), -1);
    // The SoundFont source re-sent its sustain at once in the same block.
    EXPECT_EQ (e.lastSoundFontSustain[4].value.load(), 0);

    // Sums the flushes of the remaining 13 layers; zero means that the request stayed with layer
    // 4.
    int otherFlushes = 0;

    for (int l = 0; l < 14; ++l)
        otherFlushes += l == 4 ? 0 : voices->flushed[(size_t) l];

    EXPECT_EQ (otherFlushes, 0);
}

TEST (VedizurAudioBlock, EventsBeyondTheBlockReachTheDisplaysButNotTheLayers)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    auto display = std::make_shared<TestKeyDisplay>();
    rig.engine->setKeyDisplays (display, nullptr);
    rig.prepare();
    auto& e = *rig.engine;
    *e.gsus = true;

    // The block has 256 samples, so only the note at 100 lies inside; the wheel at 300 and the
    // modulation at 400 lie past its end.
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 100 }, { juce::MidiMessage::pitchWheel (1, 16383), 300 },
                                     { cc (1, 1, 127), 400 } }), 256);

    EXPECT_EQ (display->observedHost.count, 3);
    EXPECT_TRUE (display->latch);
    // The highest wheel value gives (16383 - 8192) / 8192 = 0.99988, just short of 1 because the
    // centre is not exactly in the middle of the range.
    EXPECT_NEAR (e.liveNordPitchBend.load(), 0.99988f, 0.0001f);
    EXPECT_FLOAT_EQ (e.liveNordModWheel.load(), 1.0f);
    EXPECT_EQ (sf->countOf (TestSoundFont::on), 1);
    EXPECT_EQ (sf->countOf (TestSoundFont::wheel, 16383), 0);   // only the preparation's wheel centres came
}

TEST (VedizurAudioBlock, InjectedMessagesSoundAtSampleZeroOfTheNextBlock)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    rig.prepare();
    // Uses up the messages of the preparation first, so the block under test holds only the two
    // notes.
    rig.render();

    rig.engine->injectLiveMidiMessage (noteOn (1, 60, 100));
    rig.render (EngineRig::events ({ { noteOn (1, 62, 100), 128 } }));

    EXPECT_EQ (sf->countOf (TestSoundFont::on, 60), 1);
    // From sample 0 one note sounds, from sample 128 two.
    EXPECT_FLOAT_EQ (rig.sample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (rig.sample (0, 127), 0.25f);
    EXPECT_FLOAT_EQ (rig.sample (0, 128), 0.5f);
}

TEST (VedizurAudioBlock, NonFiniteOutputInTheFirstTwoChannelsSilencesTheBlockAndResetsTheEffects)
{
    // Channels 0 and 1 must trip the guard. Channel 2 lies outside the pair that is checked and
    // shows the limit of that check.
    for (int nanChannel : { 0, 1, 2 })
    {
        SCOPED_TRACE ("NaN in channel " + std::to_string (nanChannel));
        EngineRig rig (48000.0, 256, false);
        rig.addSoundFont (0);
        auto* insert = rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
        rig.prepare();
        auto& e = *rig.engine;
        *e.layers[0].dly = 1.0f;
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        ASSERT_TRUE (e.layerChains[0].delayActive);

        insert->mode = TestPlugin::Mode::notANumber;
        insert->nanChannel = nanChannel;
        // Three output channels, so the test can see that a tripped guard also silences the
        // channel it does not check.
        juce::AudioBuffer<float> out (3, 256);
        juce::MidiBuffer none;
        int allocations = 0;

        {
            // The guard resets every layer's effects and the reverb on the audio thread: nothing may allocate.
            belvarion::test::AllocationTrap trap;
            e.processBlock (out, none);
            allocations = trap.count();
        }

        EXPECT_EQ (allocations, 0);

        if (nanChannel < 2)
        {
            EXPECT_EQ (e.nonFiniteBlockCount.load(), 1u);

            for (int c = 0; c < 3; ++c)
                EXPECT_EQ (out.getMagnitude (c, 0, 256), 0.0f);

            EXPECT_FALSE (e.layerChains[0].delayActive);

            // The audio thread only marks the insert slots, all 58 of them. The plugins are reset
            // later, by the service call made outside the block.
            for (int s = 0; s < 58; ++s)
                EXPECT_TRUE (e.insertNanResetPending[(size_t) s].load());

            // Carries out the marked resets: the one insert is reset exactly once and its mark is
            // cleared.
            e.serviceHostedPluginNanResets();
            EXPECT_EQ (insert->resets, 1);
            EXPECT_FALSE (e.insertNanResetPending[0].load());
        }
        else
        {
            EXPECT_EQ (e.nonFiniteBlockCount.load(), 0u);
            // A NaN in the third channel passes through, while the first channel still carries the
            // note; the block is neither counted nor silenced.
            EXPECT_TRUE (std::isnan (out.getSample (2, 128)));
            EXPECT_GT (out.getMagnitude (0, 0, 256), 0.2f);
        }
    }
}

TEST (VedizurAudioBlock, RunawayOutputIsScaledToTwentyFour)
{
    // 30 must be scaled down, by 24 / 30 = 0.8, and 24 lies exactly on the limit and must come
    // through unchanged.
    for (float level : { 30.0f, 24.0f })
    {
        EngineRig rig (48000.0, 256, false);
        auto* sf = rig.addSoundFont (0);
        sf->level = level;
        rig.prepare();
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        EXPECT_FLOAT_EQ (rig.peak (0), 24.0f) << level;
        EXPECT_FLOAT_EQ (rig.peak (1), 24.0f) << level;
    }
}

TEST (VedizurAudioBlock, ReverbReturnFallsBackWhenNotFinite)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // The call goes through the base class, where setValue is public; the float parameter class
    // declares its override private. This plants a NaN that the getter then returns.
    static_cast<juce::AudioProcessorParameter*> (e.rvbreturn)->setValue (std::numeric_limits<float>::quiet_NaN());
    // Without a NaN actually in the parameter, the fallback value below would prove nothing.
    ASSERT_FALSE (std::isfinite (e.rvbreturn->get()));
    rig.render();
    EXPECT_FLOAT_EQ (e.reverbReturnRamp.getTargetValue(), 0.72f);
}

TEST (VedizurAudioBlock, SwitchingReverbOffFadesTheSendsOver30Milliseconds)
{
    // An external reverb slot that passes the bus through makes the send audible as it is.
    EngineRig rig (48000.0, 240, false);
    rig.addSoundFont (0);
    rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
    auto& e = *rig.engine;
    e.externalReverbSlot.store (0);
    e.insertRoute[0].store (1); // routed as a send, the slot keeps the role when the engine is prepared
    *e.rvbreturn = 1.0f;
    *e.rvbon = true;
    *e.layers[0].rvb = 1.0f;
    rig.prepare();

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_NEAR (rig.sample (0, 239), 0.5f, 1e-5f);   // dry 0.25 plus the full send

    *e.rvbon = false;
    rig.render();
    EXPECT_NEAR (rig.sample (0, 0), 0.5f, 1e-5f);
    // The dry 0.25 stays and only the send fades: after 239 of 1440 samples 0.834 of it is left,
    // giving about 0.4585.
    EXPECT_NEAR (rig.sample (0, 239), 0.25f + 0.25f * (1.0f - 239.0f / 1440.0f), 1e-3f);

    // Together with the block above this makes 35 ms, enough for the fade to reach its end.
    for (int b = 0; b < 6; ++b)
        rig.render();

    EXPECT_NEAR (rig.sample (0, 239), 0.25f, 1e-5f);   // 30 ms later only the dry layer is left

    // A bypassed reverb slot discards the sends of its blocks.
    *e.rvbon = true;

    // Eight blocks are 40 ms, so the send is fully back before the bypass is tried; otherwise a
    // fade still under way could explain the lower level.
    for (int b = 0; b < 8; ++b)
        rig.render();

    e.insertBypass[0].store (true);
    rig.render();
    // Only the dry 0.25 is left in the very first bypassed block: the send is dropped and not
    // mixed in unprocessed.
    EXPECT_NEAR (rig.sample (0, 100), 0.25f, 1e-5f);
}

TEST (VedizurAudioBlock, StagesRunInTheBlocksOrder)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    auto voices = std::make_unique<TestVoiceStage> (e);
    auto nord = std::make_unique<TestNordStage> (e);
    // The plain pointers are taken before ownership moves to the engine, which keeps both stages
    // alive for the checks below.
    auto* v = voices.get();
    auto* n = nord.get();
    e.installSampleVoiceStage (std::move (voices));
    e.installNordEngineStage (std::move (nord));
    e.nordActive[2].store (true);
    e.nordActive[6].store (true);
    // Layers 2 and 6 are both active but only 6 is taken by a lane, so one run covers both ways of
    // rendering.
    n->laneLayer = 6;
    rig.prepare();
    rig.render();

    // Pedal-held release (no pedal, no latch), block start, render, idle note.
    EXPECT_EQ (v->orderText(), "pbri");
    // Clock, dispatch, the layer no lane took, then the join renders the lane's layer.
    EXPECT_EQ (n->orderText(), "cd2F6");
    EXPECT_FLOAT_EQ (rig.peak(), 0.5f);

    *e.gsus = true;
    // Starts the log afresh, so the next text describes a single block. With the global sustain
    // on, the leading p must be missing: held notes may not be released while the latch is set.
    v->orderCount = 0;
    rig.render();
    EXPECT_EQ (v->orderText(), "bri");
    EXPECT_TRUE (v->sawGlobalSustain);
}

TEST (VedizurAudioBlock, ProcessBlockNeverAllocates)
{
    EngineRig rig (48000.0, 256, false);
    // As many features as possible are switched on at once, since an allocation can hide in any
    // path that a simpler setup would skip.
    auto& e = *rig.engine;
    rig.addSoundFont (0);
    rig.addOrgan (1)->sendLevel = 0.1f;
    rig.addInstrument (2);
    rig.addInsert (2 + 4 * 3);
    rig.addInsert (1);
    e.organLike[4] = true;
    auto voices = std::make_unique<TestVoiceStage> (e);
    voices->soundLayer = 4;
    e.installSampleVoiceStage (std::move (voices));
    e.setLayerNordEffectUnit (5, std::make_unique<TestNordEffectUnit>());
    e.setKeyDisplays (std::make_shared<TestKeyDisplay>(), std::make_shared<TestKeyDisplay>());
    e.installNordEngineStage (std::make_unique<TestNordStage> (e));
    e.nordActive[6].store (true);
    belvarion::HostKeyLedger ledger;
    e.hostKeyLedger = &ledger;

    for (int l = 0; l < 14; ++l)
    {
        auto& L = e.layers[(size_t) l];
        *L.comp = 0.5f;
        *L.dly = 0.3f;
        *L.lcut = 0.2f;
        *L.hcut = 0.2f;
        *L.eqLow = 3.0f;
        *L.eqHigh = -2.0f;
        *L.aeq = true;
        *L.rvb = 0.4f;
        *L.rotAmt = 0.7f;
        *L.rotMode = 2;
    }

    *e.rvbon = true;
    *e.velcurve = 0;
    *e.pedinv = true;
    rig.prepare();

    juce::MidiBuffer midi;
    // The test reserves its own buffers outside the measured part, so that growth of the host's
    // buffer is not charged to the engine.
    midi.ensureSize (4096);
    juce::AudioBuffer<float> out (2, 256);
    rig.render();   // first block after preparation

    int allocations = 0;

    // Rare events are spread over separate blocks, so panic, flush, injection and healing each run
    // against ordinary playing.
    for (int block = 0; block < 50; ++block)
    {
        midi.clear();

        if (block % 5 == 0)
            midi.addEvent (noteOn (1, 60 + block % 12, 100), block % 256);

        if (block % 5 == 3)
            midi.addEvent (noteOff (1, 60 + (block - 3) % 12), 17);

        if (block % 10 == 7)
            midi.addEvent (cc (2, 64, 127), 30);

        if (block == 25)
            e.fullPanicPending.store (true);

        if (block == 26)
            e.voiceFlushRequest[1].value.store (true);

        if (block == 29)
        {
            // A key whose note-off never reached the engine: healed in the next quiet block.
            midi.addEvent (noteOn (4, 90, 100), 0);
            // Both entries are dated one second back, so the ledger sees the key as long released
            // although the engine has just received its note-on.
            ledger.record (4, 90, false, juce::Time::getMillisecondCounter() - 1000u);
            ledger.record (4, 90, true, juce::Time::getMillisecondCounter() - 1000u);
        }

        if (block == 40)
            e.injectLiveMidiMessage (noteOn (3, 70, 80));

        // The trap is set after the events are built and covers little more than processBlock, so
        // the test's own work is not counted.
        belvarion::test::AllocationTrap trap;
        e.processBlock (out, midi);
        allocations += trap.count();
    }

    EXPECT_EQ (allocations, 0);
    // Channel 4, note 90 is index 474. The test sends no note-off for that key, so the count of 1
    // can only come from the healing.
    EXPECT_EQ (e.hostNoteOffCounts[3 * 128 + 90], 1);   // healed
    EXPECT_EQ (e.nonFiniteBlockCount.load(), 0u);
}

TEST (VedizurAudioBlock, ABurstOfEventsLongAfterThePreparationTouchesNoMemoryForTheFirstTime)
{
    // A pedal pumped thousands of times in one block (the organ's pedal goes out to each of its manuals) fills the
    // block's MIDI buffers far beyond what any block before used. Their room was reserved at the preparation; a page
    // of it written for the first time by the audio thread would fault there, and a fault can sleep.
    EngineRig rig (48000.0, 64, false);
    auto& e = *rig.engine;
    rig.addOrgan (1);
    rig.prepare();
    rig.render (EngineRig::events ({ { noteOn (2, 60, 100), 0 } }));

    // A few of the same events first, so that the burst runs no code for the first time either.
    const auto pumping = [] (int count)
    {
        juce::MidiBuffer b;
        b.ensureSize (65536);

        for (int i = 0; i < count; ++i)
            b.addEvent (cc (2, 64, i % 2 == 0 ? 127 : 0), i * 64 / count);

        return b;
    };

    rig.render (pumping (8));
    auto burst = pumping (4000);

    juce::AudioBuffer<float> out (2, 64);
    // Clearing writes to the output memory beforehand, so its pages are not first touched inside
    // the measured call.
    out.clear();

    // Reads the minor page faults of the calling thread alone, so activity on other threads cannot
    // disturb the difference. RUSAGE_THREAD is specific to Linux.
    const auto faults = []
    {
        rusage r {};
        getrusage (RUSAGE_THREAD, &r);
        return r.ru_minflt;
    };

    // Taken right before the call, after the burst and the output buffer are ready, so that their
    // own faults are already behind.
    const auto before = faults();
    e.processBlock (out, burst);
    EXPECT_EQ (faults() - before, 0) << "pages written for the first time in the block";
}
