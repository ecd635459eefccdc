/*
 * Checks how the Nord stage shares the layers of a block among the audio thread, which is lane 0,
 * and up to three worker lanes, and how notes, pedal and clock reach the layers. A test builds a
 * rig with a given lane setting, adds layers, renders blocks and then reads the job each layer was
 * given or what its recording synth noted. The factory scope has to exist before the synths are
 * added, because it decides between real and recording ones. Sharing must change neither the sound
 * nor the number of times a layer is rendered.
 */
#include "tests/engine/NordStageRig.h"
#include "tests/support/AllocationTrap.h"

namespace belvarion::test
{

namespace
{
    // Counts worker lanes 1 to 3. Lane 0 is left out because the audio thread serves it and it has
    // no thread of its own to start.
    int runningLaneWorkers (NordStageRig& rig)
    {
        int running = 0;

        for (int k = 1; k <= 3; ++k)
            running += rig.stage->laneWorker (k).isThreadRunning() ? 1 : 0;

        return running;
    }

    // Builds neighbouring semitones, four samples apart and without note-offs. Even the longest
    // use, 47 notes, ends at sample 184 and so fits a block of 256.
    juce::MidiBuffer chord (int first, int count, int channel = 1)
    {
        juce::MidiBuffer midi;

        for (int k = 0; k < count; ++k)
            midi.addEvent (noteOn (channel, first + k, 100), 4 * k);

        return midi;
    }
}

TEST (NordEngineLanes, TheEnvironmentDecidesHowManyWorkerLanesStart)
{
    // The provider is shared by all engines in the process. Fixing it at 3 makes the default lane
    // count independent of the machine, and it has to be put back at the end or later tests would
    // inherit it.
    VedizurProcessor::setFastCoreCountProvider ([] { return 3; });   // two lanes by default
    struct Case { const char* value; int lanes; };

    // A number above the limit is cut, so 7 gives 3 lanes. Zero and "false" turn the workers off,
    // while "true", an empty value, a negative number and an unset variable all give the default
    // of two.
    for (const auto c : { Case { "7", 3 }, Case { "2", 2 }, Case { "0", 0 }, Case { "false", 0 }, Case { "true", 2 },
                          Case { "", 2 }, Case { "-1", 2 }, Case { nullptr, 2 } })
    {
        // The capture starts before the rig because the line it counts is written while the rig's
        // engine is being set up.
        LogCapture log;
        NordStageRig rig (c.value);
        ASSERT_NE (rig.stage, nullptr) << "the engine builds its own Nord stage";
        EXPECT_EQ (runningLaneWorkers (rig), c.lanes) << (c.value != nullptr ? c.value : "unset");
        EXPECT_EQ (log.countContaining ("NORD_MULTI ajudantes=" + juce::String (c.lanes) + " nucleos_rapidos=3"), 1);

        rig.engine->releaseResources();
        EXPECT_EQ (runningLaneWorkers (rig), 0) << "release stops every lane";
    }

    VedizurProcessor::setFastCoreCountProvider (nullptr);
}

TEST (NordEngineLanes, PianosAndSynthsSoundTheSameOnAnyNumberOfLanes)
{
    // Four pianos and three synths, some owned by a session: whatever the lanes, every layer is rendered exactly
    // once per block, so the output is the same to the bit.
    NordSynthFactoryScope realSynths (false);
    std::vector<std::vector<float>> outputs;

    // The run with "0" has no worker and is the reference for the other three.
    for (const char* lanes : { "0", "1", "2", "3" })
    {
        NordStageRig rig (lanes, 128);

        for (int l = 0; l < 4; ++l)
            rig.addPiano (l);

        for (int l = 4; l < 7; ++l)
            rig.addSynth (l);

        // Bits 0, 1, 4 and 5 put two pianos and two synths into the session; layers 2, 3 and 6
        // stay outside, so both kinds of ownership are mixed in one block. The clock mask below
        // covers the two session synths.
        rig.publishSession (0b0110011u);
        rig.engine->nordClockLayerMask.store (0b0110000u);
        std::vector<float> out;
        float peak = 0.0f;

        // Renders 24 blocks of 128 samples. The second chord enters at sample 1536 while the first
        // is still held, so voices of both overlap.
        for (int block = 0; block < 24; ++block)
        {
            auto& b = rig.render (block == 0 ? chord (55, 6) : (block == 12 ? chord (70, 3, 1) : juce::MidiBuffer {}));
            ASSERT_TRUE (allFinite (b)) << lanes;
            peak = std::max (peak, b.getMagnitude (0, 0, b.getNumSamples()));
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
        }

        EXPECT_GT (peak, 0.01f) << lanes;
        outputs.push_back (std::move (out));
    }

    // The comparison is exact. Float addition depends on its order, so the layers must be summed
    // in a fixed order and not as the lanes happen to finish.
    for (size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ (outputs[k], outputs[0]) << "lanes " << k;
}

TEST (NordEngineLanes, ASessionGroupIsSplitOnlyWhenTheBlockCannotExhaustItsVoiceBudget)
{
    // Session-owned layers that share a budget run as separate jobs only when the block's bound fits the budget:
    // a piano may start up to 2 + 4 per note-on (114 for the group), a synth one voice per note-on (46), and no
    // two synths with note-ons may part.
    NordSynthFactoryScope realSynths (false);
    // With both pianos listening, 13 notes give 2 * (2 + 4 * 13) = 108, which fits 114, while 14
    // give 2 * (2 + 4 * 14) = 116, which does not. For the synths, 47 notes exceed 46 by one.
    struct Case { const char* what; bool synths; int notes; bool secondListens; bool allOff; bool split; };

    for (const auto c : { Case { "pianos, one note", false, 1, true, false, true },
                          Case { "pianos, 13 notes (108)", false, 13, true, false, true },
                          Case { "pianos, 14 notes (116)", false, 14, true, false, false },
                          Case { "pianos, all notes off", false, 1, true, true, false },
                          Case { "synths, one plays", true, 1, false, false, true },
                          Case { "synths, both play", true, 1, true, false, false },
                          Case { "synths, 47 notes", true, 47, false, false, false } })
    {
        NordStageRig rig ("2");
        rig.addSoundFont (5);   // other layer work keeps the plan going even for one job

        for (int l : { 0, 1 })
        {
            if (c.synths)
                rig.addSynth (l);
            else
                rig.addPiano (l);
        }

        // The chord is sent on channel 1, so a layer set to 16 gets no note-on and only the other
        // synth counts against the budget.
        if (! c.secondListens)
            rig.engine->midiCh[1].store (16);

        rig.publishSession (0b11u);
        auto midi = chord (30, c.notes);

        // All notes off at sample 200 follows the single note at 0. One note would fit the budget
        // easily, so only this message can keep the pair together.
        if (c.allOff)
            midi.addEvent (cc (1, 123, 0), 200);

        rig.render (midi);
        // A layer rendered inline reports -1. Without these two checks a pair of -1 values would
        // be equal and pass for a group that was kept together.
        ASSERT_GE (rig.stage->jobOfLayer (0), 0) << c.what;
        ASSERT_GE (rig.stage->jobOfLayer (1), 0) << c.what;
        EXPECT_EQ (rig.stage->jobOfLayer (0) != rig.stage->jobOfLayer (1), c.split) << c.what;
    }
}

TEST (NordEngineLanes, ASingleLayerWithoutOtherWorkIsRenderedInlineAndOtherworkSendsItToAWorker)
{
    NordStageRig rig ("3");
    rig.addPiano (2);
    rig.render (chord (60, 1));
    EXPECT_EQ (rig.stage->jobOfLayer (2), -1);
    EXPECT_GT (rig.peak(), 0.0f);

    // The SoundFont layer is the other work: the lone piano now becomes job 0 where it had none
    // before.
    rig.addSoundFont (0);
    rig.render (chord (64, 1));
    EXPECT_EQ (rig.stage->jobOfLayer (2), 0);
    EXPECT_GT (rig.peak(), 0.0f);
}

TEST (NordEngineLanes, AWorkerBusyInsideALayerLeavesItsOtherLayersToTheAudioThread)
{
    // One worker lane beside other layer work: three equal jobs go to lane 1, lane 0 and lane 1. The worker
    // begins layer 0 and stays inside it; the audio thread renders layer 1, then takes layer 2 back from the
    // worker's lane instead of waiting for the whole lane, and waits only for layer 0.
    NordSynthFactoryScope fakes (true);
    NordStageRig rig ("1");
    rig.addSoundFont (5);

    for (int l = 0; l < 3; ++l)
        rig.addSynth (l);

    std::atomic<bool> gate { false };
    // Layer 0 cannot finish until the gate opens, which keeps its worker busy for as long as the
    // test needs.
    rig.recording (0).gate = &gate;
    rig.recording (1).waitFor = &rig.recording (0);   // the audio thread reaches the join only once the worker began

    std::thread::id audioThread;
    // The block is rendered on a thread of its own so that this one can watch it and open the
    // gate. The thread id is written there and read only after the join, so it needs no atomic.
    std::thread audio ([&] { audioThread = std::this_thread::get_id(); rig.render(); });

    // The time limit turns a stage that waits for the whole lane into a failed check instead of an
    // endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! rig.recording (2).done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();

    // This has to be sampled before the gate opens; afterwards layer 0 may finish at any moment
    // and the proof would be lost.
    const bool secondLayerDoneWhileWorkerBusy = rig.recording (2).done.load() && ! rig.recording (0).done.load();
    // Opened whatever the sample says, because otherwise the join below could wait for ever.
    gate.store (true);
    audio.join();

    EXPECT_TRUE (secondLayerDoneWhileWorkerBusy);
    EXPECT_NE (rig.recording (0).renderThread.load(), audioThread);
    EXPECT_EQ (rig.recording (1).renderThread.load(), audioThread);
    EXPECT_EQ (rig.recording (2).renderThread.load(), audioThread);

    for (int l = 0; l < 3; ++l)
        EXPECT_EQ (rig.recording (l).renders.load(), 1) << "layer " << l << " rendered exactly once";
}

TEST (NordEngineLanes, AWorkerStillBusyFromElsewhereHasItsLaneRenderedOnTheAudioThread)
{
    NordSynthFactoryScope fakes (true);
    NordStageRig rig ("1");
    rig.addSoundFont (5);
    rig.addSynth (0);
    rig.addSynth (1);

    // Keep the only worker busy with a job of its own.
    std::atomic<bool> release { false };
    struct Hold
    {
        std::atomic<bool>* release;
        void operator()() const { while (! release->load()) std::this_thread::yield(); }
    } hold { &release };
    ASSERT_TRUE (rig.stage->laneWorker (1).dispatch (hold));

    // The worker is released only after this call, so the render must return without waiting for
    // it.
    rig.render();
    release.store (true);
    // The held job reads a local atomic through a pointer, so the worker has to be finished before
    // the test returns.
    rig.stage->laneWorker (1).waitUntilIdle();

    const auto here = std::this_thread::get_id();
    EXPECT_EQ (rig.recording (0).renderThread.load(), here);
    EXPECT_EQ (rig.recording (1).renderThread.load(), here);
    EXPECT_EQ (rig.recording (0).renders.load() + rig.recording (1).renders.load(), 2);
}

TEST (NordEngineLanes, KeyboardHoldKeepsReleasedNotesUntilTheNextKeyAfterAllWereReleased)
{
    NordSynthFactoryScope fakes (true);
    NordStageRig rig ("0");
    rig.addSynth (0);
    rig.engine->nordKbHold[0].store (true);
    auto& synth = rig.recording (0);

    // C down and up: held. E down with no key down releases C first. G down while E is down keeps E.
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 }, { noteOff (1, 60), 20 } }));
    EXPECT_EQ (synth.eventList(), (std::vector<int> { 60 }));
    // A negative number in the list is a note-off. At sample 0 no key is down, so 60 is released
    // before 64 starts; at 10 key 64 is still down, so 67 just joins. The two key releases that
    // follow are held back.
    rig.render (EngineRig::events ({ { noteOn (1, 64, 100), 0 }, { noteOn (1, 67, 100), 10 }, { noteOff (1, 64), 20 },
                                     { noteOff (1, 67), 30 } }));
    EXPECT_EQ (synth.eventList(), (std::vector<int> { 60, -61, 64, 67 }));
    EXPECT_GT (rig.peak(), 0.0f) << "released notes keep sounding";

    // Hold switched off: what it held is released at the layer's next render.
    rig.engine->nordKbHold[0].store (false);
    // An empty block is enough, since the release depends on the switch and not on a new event.
    rig.render();
    EXPECT_EQ (synth.eventList(), (std::vector<int> { 60, -61, 64, 67, -65, -68 }));
    EXPECT_EQ (synth.held, 0);
}

TEST (NordEngineLanes, TheSustainPedalReachesAPianoInHalfPedalStages)
{
    // The stage depends on the direction of travel: 70 reached from 30 is stage 2, but 70 reached
    // from 100 stays at 3. In the last case the global sustain gives 4 where the same movement
    // gives 1 without it.
    struct Case { int from, to, stage; bool globalSustain; };

    for (const auto c : { Case { 0, 30, 1, false }, Case { 30, 70, 2, false }, Case { 70, 100, 3, false },
                          Case { 100, 70, 3, false }, Case { 100, 60, 2, false }, Case { 60, 10, 1, false },
                          Case { 10, 0, 0, false }, Case { 0, 127, 4, false }, Case { 60, 10, 4, true } })
    {
        NordStageRig rig ("0");
        auto* piano = rig.addPiano (0);
        *rig.engine->gsus = c.globalSustain;
        // The first block brings the pedal to its starting point, so the second is judged from a
        // known stage.
        rig.render (EngineRig::events ({ { cc (1, 64, c.from), 0 } }));
        rig.render (EngineRig::events ({ { cc (1, 64, c.to), 0 } }));
        EXPECT_EQ (piano->getPianoEngine().getPedalState(), c.stage) << c.from << " -> " << c.to;
    }
}

TEST (NordEngineLanes, TheNinthUnreleasedNoteOnSilencesTheLayerAndAsksForTheFullPanic)
{
    NordSynthFactoryScope fakes (true);
    NordStageRig rig ("0");
    rig.addSynth (0);
    auto& synth = rig.recording (0);

    juce::MidiBuffer eight;

    // Eight note-ons of the same key without a note-off are the most that pass; the next block
    // brings the ninth.
    for (int k = 0; k < 8; ++k)
        eight.addEvent (noteOn (1, 60, 100), k);

    rig.render (eight);
    EXPECT_EQ (synth.held, 8);
    EXPECT_FALSE (rig.engine->fullPanicPending.load());

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 10 } }));
    EXPECT_EQ (synth.held, 0);
    EXPECT_EQ (synth.soundOffs, 1);
    EXPECT_EQ (synth.eventList().size(), 8u) << "the ninth note-on is not delivered";
    EXPECT_EQ (rig.engine->activeNoteCount[0], 0);
    EXPECT_TRUE (rig.engine->fullPanicPending.load());
}

TEST (NordEngineLanes, ClockRestartsSplitASessionSynthAtTheRestart)
{
    NordSynthFactoryScope fakes (true);
    NordStageRig rig ("0");
    rig.addSynth (0);
    rig.publishSession (1u);
    rig.engine->nordClockLayerMask.store (1u);
    rig.engine->nordClockSyncMode.store (2);
    auto& synth = rig.recording (0);
    // Room is reserved beforehand so that noting the clock calls does not allocate inside the
    // block.
    synth.clockCalls.reserve (16);

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 100 } }));

    // 0..100 on the running clock, the reset, then 100..256 from beat 0.
    const double perSample = 1.0 / 24000.0;
    ASSERT_EQ (synth.clockCalls.size(), 3u);
    EXPECT_DOUBLE_EQ (synth.clockCalls[0].first, rig.stage->beatAtBlockStart());
    EXPECT_DOUBLE_EQ (synth.clockCalls[0].second, perSample);
    // A first value of -1.0 is how the recording synth notes the reset between the two parts.
    EXPECT_EQ (synth.clockCalls[1].first, -1.0);
    EXPECT_DOUBLE_EQ (synth.clockCalls[2].first, 0.0);
    EXPECT_EQ (synth.renders.load(), 2);
}

TEST (NordEngineLanes, BlocksAllocateAndLockNothingOnAnyLane)
{
    NordSynthFactoryScope realSynths (false);
    NordStageRig rig ("3", 128);

    for (int l = 0; l < 4; ++l)
        rig.addPiano (l);

    for (int l = 4; l < 7; ++l)
        rig.addSynth (l);

    rig.publishSession (0b1110000u);
    rig.addSoundFont (9);
    rig.render (chord (50, 8));   // first touches outside the trap

    int heap = 0, locks = 0;

    for (int block = 0; block < 16; ++block)
    {
        auto midi = block % 4 == 0 ? chord (60 + block, 3) : juce::MidiBuffer {};
        // Grown before the trap is set, so events added to this buffer during the block do not
        // show up as an allocation.
        midi.ensureSize (4096);
        AllocationTrap trap;
        // Called directly and not through the rig's render, so that only the engine's own block
        // runs between the trap and the two readings.
        rig.engine->processBlock (rig.output, midi);
        heap += trap.count();
        locks += trap.locks();
    }

    EXPECT_EQ (heap, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (rig.peak(), 0.0f);
}

} // namespace belvarion::test
