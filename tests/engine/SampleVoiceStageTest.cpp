/*
 * Renders blocks of MIDI through a sample voice stage and checks the layer buffers sample by
 * sample, together with the voice and pedal state left in the pool. A rig keeps its pool between
 * blocks, so later checks in a test depend on the earlier blocks, while the buffers are cleared at
 * the start of each block and must be read before the next one. The planning functions (chunk
 * limit, split decision, voice assignment) are called directly on pools filled by hand. The last
 * tests render the same notes with and without a second thread and compare the sums, then count
 * allocations in steady blocks.
 */
#include "tests/engine/ProcessorConfinement.h"
#include "tests/engine/SampleVoiceTestRig.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <limits>

using namespace voicetest;

namespace
{
    juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

    // Copies the first `n` frames of the left channel, so the values outlive the next
    // `renderBlock`, which clears the buffer.
    std::vector<float> left (const Rig& rig, int layer, int n)
    {
        const float* p = rig.layerBuffers[(size_t) layer].getReadPointer (0);
        return { p, p + n };
    }
}

TEST (SampleVoiceStage, EventsTakeEffectAtTheirSamplePositions)
{
    Rig rig (512);
    rig.addZone (0, 0, 127, constantSample (0.5f, 48000));
    // The buffer orders events by position, so the wheel at 200 acts before the note-off at 300
    // although it is listed last. A constant sample has the same value at any playback speed, so
    // the bend must not show in the level.
    rig.renderBlock (midiOf ({ { on (1, 60), 100 }, { off (1, 60), 300 }, { juce::MidiMessage::pitchWheel (1, 0), 200 } }), 512);
    const auto out = left (rig, 0, 512);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;

    EXPECT_GT (out[100], 0.0f);
    // The rig's attack of 0.001 s is 48 frames at 48 kHz, so a note started at 100 has settled
    // well before 250: 0.5 × 0.631 ≈ 0.315.
    EXPECT_FLOAT_EQ (out[250], 0.5f * minusFourDb);
    EXPECT_FLOAT_EQ (out[299], 0.5f * minusFourDb);
    EXPECT_LT (out[300], out[299]);
    EXPECT_LT (out[511], out[300]);
    EXPECT_TRUE (rig.sounding[0]);
    EXPECT_FALSE (rig.sounding[1]);

    // An event past the block's end counts at its last frame.
    Rig late (128);
    late.addZone (0, 0, 127, constantSample (0.5f, 48000));
    late.renderBlock (midiOf ({ { on (1, 60), 5000 } }), 128);
    EXPECT_EQ (late.layerBuffers[0].getSample (0, 126), 0.0f);
    EXPECT_GT (late.layerBuffers[0].getSample (0, 127), 0.0f);
}

TEST (SampleVoiceStage, SustainPedalFromAnyChannelHoldsAndItsReleaseLetsGo)
{
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 48000 * 4));
    // The layer listens to channel 1 only, yet the pedal below arrives on channel 5 and must still
    // hold its voice.
    rig.pool.layers[0].listenChannel = 1;

    // The order matters: the pedal goes down at 10, before the note-off at 20, so the note-off
    // marks the voice as held instead of releasing it.
    rig.renderBlock (midiOf ({ { on (1, 60), 0 }, { cc (5, 64, 127), 10 }, { off (1, 60), 20 } }), 128);
    ASSERT_NE (rig.findVoice (0, 60), nullptr);
    EXPECT_TRUE (rig.findVoice (0, 60)->pedalHeld);
    EXPECT_TRUE (rig.pool.sustainPedalDown);

    // With "gsus" on, lifting the pedal releases nothing; without it, the held voice is released.
    rig.pool.globalSustain = true;
    rig.renderBlock (midiOf ({ { cc (5, 64, 0), 0 } }), 128);
    EXPECT_FALSE (rig.findVoice (0, 60)->released);
    rig.pool.globalSustain = false;
    // The pedal goes down again first, so that controller 121 (reset all controllers), from yet
    // another channel, has something to lift at frame 64.
    rig.renderBlock (midiOf ({ { cc (5, 64, 100), 0 }, { cc (2, 121, 0), 64 } }), 128);
    EXPECT_FALSE (rig.pool.sustainPedalDown);
    EXPECT_TRUE (rig.findVoice (0, 60)->released);
}

TEST (SampleVoiceStage, AuditReleasesVoicesThatNoKeyHolds)
{
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 48000 * 4));
    rig.pool.beginBlock();
    // Started for a key whose record is gone (its note-off was handled elsewhere).
    rig.pool.startVoiceForLayer (0, 64, 100, 1, 987654321ull);
    // Points into the pool's own voices, so the flag can still be read after the render even if
    // the voice were no longer active and a new search found nothing.
    const auto* orphan = rig.findVoice (0, 64);
    ASSERT_NE (orphan, nullptr);
    // The block carries no events, so a release can only come from the check of sounding voices
    // against held keys.
    rig.renderBlock ({}, 128);
    EXPECT_TRUE (orphan->released);

    // While the pedal is down such a voice becomes pedal-held instead.
    Rig pedal;
    pedal.addZone (0, 0, 127, constantSample (0.5f, 48000 * 4));
    pedal.pool.sustainPedalDown = true;
    pedal.pool.beginBlock();
    pedal.pool.startVoiceForLayer (0, 64, 100, 1, 987654321ull);
    pedal.renderBlock ({}, 128);
    ASSERT_NE (pedal.findVoice (0, 64), nullptr);
    EXPECT_TRUE (pedal.findVoice (0, 64)->pedalHeld);
    EXPECT_FALSE (pedal.findVoice (0, 64)->released);

    // A voice whose key is down stays untouched.
    pedal.renderBlock (midiOf ({ { on (1, 70), 0 } }), 128);
    pedal.renderBlock ({}, 128);
    EXPECT_FALSE (pedal.findVoice (0, 70)->pedalHeld);
    EXPECT_FALSE (pedal.findVoice (0, 70)->released);
}

TEST (SampleVoiceStage, AllSoundOffLeavesADecayingResidueInsteadOfAClick)
{
    Rig rig;
    rig.addZone (2, 0, 127, constantSample (0.5f, 48000 * 4));
    rig.render (2, 1024, 128, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 60), 0); });
    // The 1024 frames take the voice past its attack to about 0.315, hence the bound of 0.3 below.
    const float last = rig.findVoice (2, 60)->lastOutput[0];
    ASSERT_GT (last, 0.3f);

    // Controllers 120 (all sound off) and 123 (all notes off) must both end the voices at once and
    // leave the same tail.
    for (int number : { 120, 123 })
    {
        rig.renderBlock (midiOf ({ { cc (1, number, 0), 40 } }), 128);
        const auto out = left (rig, 2, 128);
        EXPECT_EQ (rig.activeVoices(), 0);
        // Frame 39 is the last one before the controller at 40. The tail starts at frame 40 from
        // the same level, so there is no step between them.
        EXPECT_FLOAT_EQ (out[39], last);
        EXPECT_NEAR (out[40], last, 1.0e-6f);
        // The tail shrinks by 0.9858 per frame: after 40 frames the factor is about 0.56, which
        // takes 0.315 to about 0.178.
        EXPECT_NEAR (out[80], last * std::pow (0.9858f, 40.0f), 1.0e-5f);
        // The layer must still count as sounding although no voice is active, because the tail is
        // in its buffer.
        EXPECT_TRUE (rig.sounding[2]);

        // The residue has gone within a few blocks; restart for the second controller.
        rig.render (2, 2048, 128);
        // Decay alone would still leave roughly 1e-14 after these 2136 frames, so an exact zero
        // requires the tail to be cut off once it is small.
        EXPECT_EQ (rig.pool.declickTail[2][0], 0.0f);
        rig.render (2, 1024, 128, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 60), 0); });
    }
}

TEST (SampleVoiceStage, ReplacedNordInstanceHandsItsLastOutputToTheLayer)
{
    Rig rig;
    rig.pool.handOverDeclick (7, 0.75f, -0.5f);
    rig.pool.handOverDeclick (7, -0.5f, -0.9f); // held within −1…1
    // Each hand-over adds to what is pending. Left: 0.75 − 0.5 = 0.25, and the NaN adds nothing.
    // Right: −0.5 − 0.9 is held at −1, then + 0.4 gives −0.6; limiting only the final sum would
    // give −1 instead. The bad left value does not discard its right partner.
    rig.pool.handOverDeclick (7, std::numeric_limits<float>::quiet_NaN(), 0.4f);
    rig.renderBlock ({}, 128);
    EXPECT_FLOAT_EQ (rig.layerBuffers[7].getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (rig.layerBuffers[7].getSample (1, 0), -0.6f);
    EXPECT_NEAR (rig.layerBuffers[7].getSample (0, 10), 0.25f * std::pow (0.9858f, 10.0f), 1.0e-6f);
    EXPECT_TRUE (rig.sounding[7]);
    // The block takes the pending value and leaves zero, so the same residue is not started again
    // by the next block.
    EXPECT_EQ (rig.pool.pendingDeclick[7][0].load(), 0.0f);
}

TEST (SampleVoiceStage, StreamedVoicesLimitTheChunkToOneWindow)
{
    SampleStreamer streamer;
    SampleVoicePool pool (streamer);
    SampleZone zone;
    zone.streams = true;
    auto& voice = pool.voices[17];
    voice.active = true;
    voice.zone = &zone;

    struct Case { double increment; int remaining; int expected; };

    // The expected values fit a window of 16382 source frames divided by the size of the
    // increment, rounded down, then kept between 1 and the frames remaining. For example 16382 / 4
    // gives 4095, 16382 / 0.5 gives 32764, and backward playback at −2 counts like 2. At 50000 the
    // quotient is 0, but a chunk must still advance by one frame.
    for (const auto& c : { Case { 4.0, 8192, 4095 }, Case { 1.0, 8192, 8192 }, Case { 0.5, 40000, 32764 },
                           Case { -2.0, 9000, 8191 }, Case { 50000.0, 512, 1 } })
    {
        voice.increment = c.increment;
        EXPECT_EQ (SampleVoiceStage::chunkLimit (pool, c.remaining), c.expected) << c.increment;
    }

    // A voice whose zone does not stream sets no limit, even at increment 4.
    zone.streams = false;
    voice.increment = 4.0;
    EXPECT_EQ (SampleVoiceStage::chunkLimit (pool, 8192), 8192);
}

TEST (SampleVoiceStage, SplitOnlyWhenItIsWorthTheHandOff)
{
    struct Case { bool parallel; int processors, voices, chunk; bool available, split; };
    // The rows sit on the limits: 4 processors, 32 voices and 128 frames are each just enough,
    // while 3, 31 and 127 are not. Neither a large voice count nor many processors makes up for
    // another condition that fails.
    const Case cases[] = {
        { true, 4, 32, 256, true, true },
        { true, 4, 31, 256, true, false },
        { true, 4, 32, 127, true, false },
        { true, 4, 32, 128, true, true },
        { true, 3, 600, 512, true, false },
        { false, 16, 600, 512, true, false },
        { true, 16, 600, 512, false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SampleVoiceStage::shouldSplit (c.parallel, c.processors, c.voices, c.chunk, c.available), c.split)
            << c.processors << " " << c.voices << " " << c.chunk;
}

TEST (SampleVoiceStage, CountsTheProcessorsTheProcessMayRunOn)
{
    SampleStreamer streamer;
    SampleVoicePool pool (streamer);
    BelvarionVoiceRenderWorker worker;
    int confinedCount = 0, stageCount = 0, processorsBefore = 0;

    {
        // The confinement lasts until the end of this scope, so the stage has to be built inside
        // it: it takes its processor count when constructed. The count checked after the scope
        // shows that the restriction was lifted again.
        belvarion::test::ProcessorConfinement one;
        ASSERT_TRUE (one.confined());
        processorsBefore = one.processorsBefore();
        confinedCount = SampleVoiceStage::availableProcessors();
        SampleVoiceStage stage (pool, streamer, worker);
        stageCount = stage.processorCount;
    }

    // On one processor the split is never worth it, however many the machine has.
    EXPECT_EQ (confinedCount, 1);
    EXPECT_EQ (stageCount, 1);
    EXPECT_FALSE (SampleVoiceStage::shouldSplit (true, stageCount, 600, 512, true));
    EXPECT_EQ (SampleVoiceStage::availableProcessors(), processorsBefore);
}

TEST (SampleVoiceStage, GreedyBalanceWeighsFilterAndAntiAliasing)
{
    SampleStreamer streamer;
    SampleVoicePool pool (streamer);
    SampleZone zone;
    std::array<bool, 14> filtered {};
    filtered[1] = true;

    // Voice layers in index order: a filtered voice (cost 4), then four plain ones, then one anti-aliased (3).
    const int layers[] = { 1, 0, 0, 0, 0, 0 };

    for (int i = 0; i < 6; ++i)
    {
        // Every third slot is used, so the result must be indexed by the voice's place in the pool
        // and not by its rank among the active voices.
        auto& v = pool.voices[(size_t) i * 3];
        v.active = true;
        v.zone = &zone;
        v.layer = layers[i];
        v.antiAlias = i == 5;
    }

    std::array<bool, 616> toWorker {};
    // The return value is the number of voices given to the worker; here it happens to equal the
    // worker's load, four voices of cost 1.
    EXPECT_EQ (SampleVoiceStage::assignVoices (pool, filtered, toWorker), 4);
    // Equal loads go to the audio thread: 4 | 1, 2, 3, 4 | then the tie sends the last voice back.
    const bool expected[] = { false, true, true, true, true, false };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (toWorker[(size_t) i * 3], expected[i]) << i;
}

namespace
{
    /** Worker 0 as the system may schedule it: on time, woken late, or never woken while the block runs. */
    struct ScheduledWorker : BelvarionVoiceRenderWorker
    {
        explicit ScheduledWorker (int wakeDelay) : delayMs (wakeDelay) {}
        // Stops the thread while `delayMs` and `jobsRun`, which `run` uses, still exist; in the
        // base destructor they would already be gone.
        ~ScheduledWorker() override { stopWhenIdle(); }

        void run() override
        {
            while (! threadShouldExit())
            {
                wait (-1);

                if (threadShouldExit())
                    return;

                if (delayMs < 0)
                    continue; // woken, but the job is never picked up: the caller must take it back

                juce::Thread::sleep (delayMs);

                // The exchange claims the job in one step, so a job taken back during the delay
                // reads as null here and is not run a second time.
                if (const auto function = job.exchange (nullptr))
                {
                    ++jobsRun;
                    function (jobData.load());
                    jobData.store (nullptr);
                    // Set last, after the job has returned and its data pointer is cleared, so a
                    // thread that sees `idle` true finds neither still in use.
                    idle.store (true);
                }
            }
        }

        const int delayMs;
        std::atomic<int> jobsRun { 0 };
    };
}

TEST (SampleVoiceStage, SplitRenderEqualsTheRenderOnOneThread)
{
    // The same notes through two stages: one forced to split with worker 0 (as on a 4-core machine), one not.
    // Whatever worker 0 does, the block finishes with every voice rendered once: what it has not started the
    // audio thread renders itself.
    struct Case { const char* name; bool engineWorker; int wakeDelayMs; };
    const Case cases[] = {
        { "worker on time", true, 0 },
        { "worker woken 3 ms late", false, 3 },
        { "worker never takes the job", false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig split (256), single (256);
        ScheduledWorker scheduled (c.wakeDelayMs);
        BelvarionVoiceRenderWorker& worker = c.engineWorker ? split.worker : scheduled;
        // A second stage over the split rig's own pool and streamer; the rig's built-in stage is
        // not used here.
        SampleVoiceStage splitStage (split.pool, split.streamer, worker);
        splitStage.prepare (256);
        // Replaces the count of the machine at hand, so the split also happens on one with fewer
        // than 4 processors.
        splitStage.processorCount = 4;
        ASSERT_TRUE (worker.start (rate, 256));
        split.parallelVoices = true;

        for (auto* rig : { &split, &single })
        {
            // The three layers differ in sample rate, channel count and filter settings, so the
            // comparison covers voices of different kinds and not just copies of one.
            rig->addZone (0, 0, 127, sineSample (220.0, rate, 48000 * 2));
            rig->addZone (1, 0, 127, sineSample (330.0, 44100.0, 48000 * 2), 44100.0);
            rig->addZone (2, 0, 127, sineSample (110.0, 96000.0, 96000 * 2, 0.4f, 1), 96000.0);
            rig->pool.layers[1].filter.on = 1.0f;
            rig->pool.layers[1].filter.cutoff = 900.0f;
            rig->pool.layers[1].filter.envAmount = 0.5f;
            rig->pool.layers[1].filter.envDecay = 0.3f;
            rig->pool.layers[2].filter.bright = 1.0f;
        }

        std::array<std::vector<float>, 3> a, b;
        const auto events = [] (juce::MidiBuffer& m, int at)
        {
            if (at == 0)
                for (int i = 0; i < 24; ++i)
                    m.addEvent (on (1, 40 + i, 60 + i), i * 3);

            // Frame 2560 is the start of block 10. The eight note-offs are 17 frames apart, so
            // releases begin at uneven places inside the block.
            if (at == 2560)
                for (int i = 0; i < 8; ++i)
                    m.addEvent (off (1, 40 + i), 17 * i);
        };

        for (int block = 0; block < 60; ++block)
        {
            juce::MidiBuffer midi;
            events (midi, block * 256);
            split.renderBlockWith (splitStage, midi, 256);
            single.renderBlock (midi, 256);

            for (int layer = 0; layer < 3; ++layer)
            {
                const float* pa = split.layerBuffers[(size_t) layer].getReadPointer (0);
                const float* pb = single.layerBuffers[(size_t) layer].getReadPointer (0);
                a[(size_t) layer].insert (a[(size_t) layer].end(), pa, pa + 256);
                b[(size_t) layer].insert (b[(size_t) layer].end(), pb, pb + 256);
            }
        }

        // The thread is stopped before its counters are read, so no job can still be changing
        // them.
        worker.stopWhenIdle();
        // 24 notes on three layers make 72 voices, and 48 stay held after the note-offs, still
        // above the 32 needed to split a 256-frame chunk. Nearly all of the 60 blocks should
        // therefore split.
        EXPECT_GT (splitStage.splitChunks.load(), 50u);
        EXPECT_EQ (single.stage.splitChunks.load(), 0u);
        EXPECT_EQ (worker.getFailedJobCount(), 0u);

        if (! c.engineWorker && c.wakeDelayMs < 0)
        {
            EXPECT_EQ (scheduled.jobsRun.load(), 0);
        }

        for (int layer = 0; layer < 3; ++layer)
        {
            // Guards against two silent outputs passing the comparison below.
            EXPECT_GT (peakOf (b[(size_t) layer], 0, 256 * 60), 0.1f) << layer;

            // A tolerance instead of equality, because adding the voices in two groups rounds
            // differently from adding them in one.
            for (size_t i = 0; i < a[(size_t) layer].size(); ++i)
                ASSERT_NEAR (a[(size_t) layer][i], b[(size_t) layer][i], 1.0e-5f) << layer << " " << i;
        }
    }
}

TEST (SampleVoiceStage, SteadyBlocksAllocateNothing)
{
    Rig rig (256);
    // With the worker running, four processors set and 40 notes held, the steady blocks take the
    // split path, so the hand-off is covered by the count too.
    ASSERT_TRUE (rig.worker.start (rate, 256));
    rig.parallelVoices = true;
    rig.stage.processorCount = 4;
    rig.addZone (0, 0, 127, sineSample (220.0, rate, 48000 * 2));
    rig.pool.layers[0].filter.on = 1.0f;
    rig.render (0, 512, 256, [] (juce::MidiBuffer& m, int at)
    {
        if (at == 0)
            for (int i = 0; i < 40; ++i)
                m.addEvent (on (1 + i % 4, 30 + i), 0);
    });

    // Built before the trap exists, since filling a MIDI buffer allocates. It brings a note-on, a
    // note-off and both pedal movements into one of the measured blocks.
    const auto midi = midiOf ({ { on (6, 90), 10 }, { off (1, 30), 100 }, { cc (1, 64, 127), 120 }, { cc (1, 64, 0), 200 } });
    const juce::MidiBuffer none;   // not a temporary: copying a buffer into one would allocate on this thread
    // Created only after the setup and the first render, whose output vectors allocate.
    belvarion::test::AllocationTrap trap;

    for (int block = 0; block < 20; ++block)
        rig.renderBlock (block == 5 ? midi : none, 256);

    EXPECT_EQ (trap.count(), 0);
}
