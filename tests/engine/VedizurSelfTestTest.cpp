// The engine's self-test generator: its modes, the notes it plays, the block accounting and the summary posted once
// the run time is reached.

#include "engine/realtime/VedizurSelfTest.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using belvarion::engine::VedizurSelfTest;
using namespace belvarion::test;

namespace
{
    // Becomes the process-wide logger for as long as it lives and puts the previous one back
    // afterwards. Loggers nested this way must be destroyed in reverse order.
    struct LogLines : juce::Logger
    {
        // The previous logger is read in the initialiser list, before the body replaces it.
        LogLines() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~LogLines() override { juce::Logger::setCurrentLogger (previous); }
        void logMessage (const juce::String& m) override { lines.add (m); }

        juce::Logger* previous;
        juce::StringArray lines;
    };

    struct Event
    {
        int position;
        bool on;
        int note;
        int velocity;

        bool operator== (const Event& o) const
        {
            return position == o.position && on == o.on && note == o.note && velocity == o.velocity;
        }
    };

    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> events;

        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            EXPECT_EQ (m.getChannel(), 1);
            // Note-offs are given velocity 0 whatever release velocity they carry, so that the
            // expected lists need not know it.
            events.push_back ({ meta.samplePosition, m.isNoteOn(), m.getNoteNumber(), m.isNoteOn() ? m.getVelocity() : 0 });
        }

        return events;
    }

    /** The generator over a real engine's rate and read-outs, with its summary caught instead of quitting. */
    struct Generator
    {
        explicit Generator (const char* mode, double rate = 48000.0, const char* quitSeconds = nullptr)
        {
            setEnv ("BELVARION_SELFTEST", mode);
            // Written even when no run time is asked for, so that the value of an earlier test
            // does not carry over.
            setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", quitSeconds != nullptr ? juce::String (quitSeconds) : juce::String());
            engine = std::make_unique<VedizurProcessor>();
            // Set by hand because prepareToPlay() is not called here, and the generator turns
            // seconds into samples with this rate.
            engine->engineSampleRate = rate;
            stage = std::make_unique<VedizurSelfTest> (*engine, [this] (const VedizurSelfTest::Summary& s) { summaries.push_back (s); });
            stage->readConfiguration();
        }

        /** Runs ticks of `n` samples until one produces MIDI; returns that block's events and index (1-based). */
        std::pair<std::vector<Event>, int> nextStep (int n = 256, int limit = 1000)
        {
            for (int block = 1; block <= limit; ++block)
            {
                juce::MidiBuffer midi;
                stage->tick (midi, n);

                if (! midi.isEmpty())
                    return { eventsOf (midi), block };
            }

            return { {}, -1 };
        }

        // Declared before the stage, which refers to it, and therefore destroyed after it.
        std::unique_ptr<VedizurProcessor> engine;
        std::unique_ptr<VedizurSelfTest> stage;
        std::vector<VedizurSelfTest::Summary> summaries;
    };
}

TEST (EngineSelfTest, ModesAreChosenByTheVariableWholeAndIgnoringCase)
{
    struct Case { const char* value; bool on, stress, restore, external; const char* label; };
    // The leading space in " stress" is not trimmed, so the value matches no mode. Unknown and
    // empty values leave the generator off and the log silent.
    const Case cases[] = {
        { "worship", true, false, false, false, "WORSHIP SUAVE" },
        { "StReSs", true, true, false, false, "ESTRESSE" },
        { "RESTORE", true, false, true, false, "RESTAURACAO" },
        { "external", true, false, false, true, "MIDI EXTERNO" },
        { " stress", false, false, false, false, nullptr },
        { "1", false, false, false, false, nullptr },
        { "", false, false, false, false, nullptr },
    };

    for (const auto& c : cases)
    {
        // The logger must be in place first, as the Generator's constructor already reads the
        // configuration and writes the line.
        LogLines log;
        Generator g (c.value);
        EXPECT_EQ (g.stage->isOn(), c.on) << c.value;
        EXPECT_EQ (g.stage->stress, c.stress) << c.value;
        EXPECT_EQ (g.stage->restore, c.restore) << c.value;
        EXPECT_EQ (g.stage->external, c.external) << c.value;

        if (c.label != nullptr)
            EXPECT_EQ (log.lines, juce::StringArray ("AUDIO: TESTE " + juce::String (c.label) + " LIGADO")) << c.value;
        else
            EXPECT_TRUE (log.lines.isEmpty()) << c.value;
    }
}

TEST (EngineSelfTest, TheWorshipPatternBuildsEachChordStepByStep)
{
    Generator g ("worship");

    auto [first, block] = g.nextStep();
    // 52 blocks give 13,312 samples and 53 give 13,568. The 128 left over below put the step at
    // 13,440 samples, or 0.28 s, and the rest is carried into the next step.
    EXPECT_EQ (block, 53) << "13,568 samples gathered at 48 kHz";
    EXPECT_EQ (g.stage->stepSamples, 128);
    // Note-ons sit at sample 1 and note-offs at sample 0, so that within one block the old notes
    // end before new ones begin.
    EXPECT_EQ (first, (std::vector<Event> { { 1, true, 48, 46 }, { 1, true, 55, 52 } }));

    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 1, true, 60, 58 }, { 1, true, 64, 54 } }));
    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 1, true, 67, 48 }, { 1, true, 74, 42 } }));
    // Step 3 plays nothing; step 4 lets the top note go, step 5 the rest.
    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 0, false, 74, 0 } }));
    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 0, false, 48, 0 }, { 0, false, 55, 0 }, { 0, false, 60, 0 },
                                                         { 0, false, 64, 0 }, { 0, false, 67, 0 } }));
    // Steps 6 and 7 are silent; then the second chord.
    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 1, true, 47, 46 }, { 1, true, 55, 52 } }));
    EXPECT_EQ (g.stage->chord, 1);
}

TEST (EngineSelfTest, TheStressModePlaysItsPseudoRandomChords)
{
    Generator g ("stress");

    auto [first, block] = g.nextStep();
    // 93 blocks reach only 23,808 samples; the 94th passes 24,000, half a second at 48 kHz.
    EXPECT_EQ (block, 94) << "24,000 samples";
    // Each chord is a root with 4, 7 and 12 semitones above it. The exact notes and velocities can
    // be expected because the pseudo-random sequence starts the same way every time.
    EXPECT_EQ (first, (std::vector<Event> { { 1, true, 65, 70 }, { 1, true, 69, 70 }, { 1, true, 72, 95 }, { 1, true, 77, 107 } }));

    // One step ends the previous chord and starts the next, in that order.
    EXPECT_EQ (g.nextStep().first, (std::vector<Event> { { 0, false, 65, 0 }, { 0, false, 69, 0 }, { 0, false, 72, 0 },
                                                         { 0, false, 77, 0 }, { 1, true, 52, 96 }, { 1, true, 56, 83 },
                                                         { 1, true, 59, 76 }, { 1, true, 64, 73 } }));
}

TEST (EngineSelfTest, TheSummaryIsPostedOnceFromTheBlockThatReachesTheRunTime)
{
    Generator g ("external", 48000.0, "2.5");
    // 2.5 s at 48,000 samples a second.
    EXPECT_EQ (g.stage->quitAfterSamples, 120000);

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    out.setSample (0, 10, 0.5f);
    // No layer is rendered in this test, so one is marked as sounding by hand; without it no block
    // would count as audible.
    g.engine->layerSounding[3] = true;

    int blocks = 0;

    for (; blocks < 600; ++blocks)
    {
        juce::MidiBuffer midi;
        const auto start = juce::Time::getHighResolutionTicks();
        g.stage->tick (midi, 256);
        EXPECT_TRUE (midi.isEmpty()) << "the external mode generates nothing";
        g.stage->account (out, start);
    }

    // The summary is delivered on the message thread, so messages have to be pumped before it can
    // arrive.
    pumpUntil ([&] { return ! g.summaries.empty(); }, 5000);
    ASSERT_EQ (g.summaries.size(), 1u);
    // 468 blocks make 119,808 samples, and the 469th passes 120,000. The totals are taken before
    // that block is added.
    EXPECT_EQ (g.summaries[0].blocks, 468) << "the block reaching 120,000 samples is not counted";
    EXPECT_EQ (g.summaries[0].audible, 468);
    EXPECT_EQ (g.summaries[0].invalid, 0);
    EXPECT_FLOAT_EQ (g.summaries[0].peak, 0.5f);
    // Counting goes on after the summary is posted, without posting a second one.
    EXPECT_EQ (g.stage->blocks, 600);
}

TEST (EngineSelfTest, BlocksAreMeasuredForPeakAudibilityAndNonFiniteOutput)
{
    Generator g ("restore");
    juce::AudioBuffer<float> out (3, 64);

    auto account = [&] { g.stage->account (out, juce::Time::getHighResolutionTicks()); };

    out.clear();
    out.setSample (0, 0, 0.2f);
    account();   // no layer sounded: loud but not audible
    EXPECT_EQ (g.stage->audibleBlocks, 0);

    g.engine->layerSounding[0] = true;
    account();
    EXPECT_EQ (g.stage->audibleBlocks, 1);

    // Loudness alone or a sounding layer alone is not enough: a block is audible when a layer
    // sounds and the peak is above the threshold.
    out.setSample (0, 0, 0.00001f);
    account();
    EXPECT_EQ (g.stage->audibleBlocks, 1) << "at the threshold is silent";

    out.setSample (2, 5, std::nanf (""));
    account();
    EXPECT_EQ (g.stage->invalidBlocks, 0) << "only the first two channels are measured";
    EXPECT_FLOAT_EQ (g.stage->peak, 0.2f);

    // The same kind of fault on channel index 1 is counted, whereas the one on index 2 was passed
    // over.
    out.setSample (1, 5, std::numeric_limits<float>::infinity());
    account();
    EXPECT_EQ (g.stage->invalidBlocks, 1);
    EXPECT_EQ (g.stage->blocks, 5);

    // Loads and gaps are kept as fractions and printed as percentages with one decimal: 0.1234
    // gives 12.3% and 2.504 gives 250.4%. Several causes are joined by a plus sign.
    VedizurSelfTest::Summary s;
    s.blocks = 3;
    s.audible = 1;
    s.peak = 0.5f;
    s.maxLoad = 0.1234;
    s.deviceBlocks.blocks = 700;
    s.deviceBlocks.p50 = 0.021;
    s.deviceBlocks.p99 = 0.06;
    s.deviceBlocks.max = 0.2874;
    s.deviceBlocks.worstBlock = 12;
    s.deviceBlocks.worstCauses = belvarion::realtime::BlockTimeRecorder::graphChange | belvarion::realtime::BlockTimeRecorder::pageFault;
    s.deviceBlocks.overruns = 1;
    s.deviceBlocks.maxStartGap = 2.504;
    s.deviceBlocks.lateStarts = 3;
    s.xruns = 2;
    EXPECT_EQ (VedizurSelfTest::summaryLine (s), "SELFTEST_AUDIO_SUMMARY blocks=3 audible=1 peak=0.50000 max_load=12.3% invalid=0 "
                                                 "block_p50=2.1% block_p99=6.0% block_max=28.7% worst_block=12 "
                                                 "worst_cause=graph_change+page_fault overruns=1 xruns=2 "
                                                 "start_gap_max=250.4% late_starts=3");
}

TEST (EngineSelfTest, ThePreparedEnginePlaysTheGeneratedNotesThroughItsOwnBlock)
{
    // The variable has to be set before the engine is built and prepared, since this test uses the
    // engine's own generator and not a separate one.
    setEnv ("BELVARION_SELFTEST", "worship");
    VedizurProcessor engine;
    engine.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // 53 blocks of 256 samples are just enough for the first step of the worship pattern, notes 48
    // and 55. Note 60 belongs to the second step and must still be up.
    for (int block = 0; block < 53; ++block)
    {
        midi.clear();
        engine.processBlock (buffer, midi);
    }

    bool held[128] {};
    engine.getHeldNotes (held);
    EXPECT_TRUE (held[48]);
    EXPECT_TRUE (held[55]);
    EXPECT_FALSE (held[60]);
    engine.releaseResources();
    // Emptied again so that engines in later tests do not start playing by themselves.
    setEnv ("BELVARION_SELFTEST", {});
}

TEST (EngineSelfTest, TheBlockThatReachesTheRunTimeNeitherAllocatesNorLocksTheSummaryLeavesFromTheMessageThread)
{
    Generator g ("stress", 48000.0, "0.01");
    // 0.01 s is 480 samples: the first block stops at 256 and the second reaches 512, so the end
    // of the run falls inside the four blocks below.
    ASSERT_EQ (g.stage->quitAfterSamples, 480);

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    juce::MidiBuffer midi;
    // Reserved ahead of the trap, because a buffer growing inside it would be counted as an
    // allocation. clear() keeps the storage.
    midi.ensureSize (4096);

    {
        belvarion::test::AllocationTrap trap;

        for (int block = 0; block < 4; ++block)
        {
            midi.clear();
            const auto start = juce::Time::getHighResolutionTicks();
            g.stage->tick (midi, 256);
            g.stage->account (out, start);
        }

        // Read while the trap is still in scope, before the checks below make allocations of their
        // own.
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
    }

    // The audio side only raises this flag. The summary itself, with its callback, waits for the
    // message thread.
    EXPECT_TRUE (g.stage->quitPosted);
    EXPECT_TRUE (g.summaries.empty()) << "nothing leaves the audio thread by itself";

    // The program's device blocks and xruns go with the summary, read when it leaves.
    auto& deviceBlocks = belvarion::realtime::BlockTimeRecorder::program();
    deviceBlocks.mark (belvarion::realtime::BlockTimeRecorder::coldNote);
    // Recorded after the run's blocks and before any pumping. Seeing this 50.0 in the summary
    // proves that the device figures are read at delivery.
    deviceBlocks.record (50.0, 0);
    deviceBlocks.xrunCount = [] { return 7; };

    ASSERT_TRUE (pumpUntil ([&] { return ! g.summaries.empty(); }, 5000));
    // The recorder is shared by the whole program, so the counter installed above must not stay
    // behind for other tests.
    deviceBlocks.xrunCount = nullptr;
    // Pumps on for a while so that a second delivery, if there were one, would show in the count
    // below.
    pumpMessages (100);
    ASSERT_EQ (g.summaries.size(), 1u);
    EXPECT_EQ (g.summaries[0].blocks, 1) << "the totals as they stood before the block that reached 480 samples";
    EXPECT_EQ (g.summaries[0].deviceBlocks.blocks, deviceBlocks.figures().blocks);
    EXPECT_DOUBLE_EQ (g.summaries[0].deviceBlocks.max, 50.0);
    EXPECT_EQ (g.summaries[0].deviceBlocks.worstCauses, (uint32_t) belvarion::realtime::BlockTimeRecorder::coldNote);
    EXPECT_EQ (g.summaries[0].xruns, 7);
    EXPECT_FALSE (g.stage->deliverSummaryIfReady()) << "delivered once";
}
