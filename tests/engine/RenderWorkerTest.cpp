/*
 * Checks that a dispatched job runs once, on the worker's thread or on the caller that took it
 * back, and that the worker outlives a throwing job and finishes its job before a restart or stop.
 * The worker tests dispatch a local callable, bring the worker to idle and only then read the
 * results. The last test needs no thread: it covers the functions that turn environment text and
 * core counts into settings.
 */
#include "engine/realtime/BelvarionVoiceRenderWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
    // The atomic members make the job uncopyable, so the worker runs this very object, which must
    // stay alive until the run is over. The caller's id is taken at construction, and onWorker
    // describes the latest run only.
    struct CountingJob
    {
        std::atomic<int> runs { 0 };
        std::atomic<bool> onWorker { false };
        juce::Thread::ThreadID caller = juce::Thread::getCurrentThreadId();

        void operator()()
        {
            runs.fetch_add (1);
            onWorker = juce::Thread::getCurrentThreadId() != caller;
        }
    };

    struct ThrowingJob
    {
        void operator()() { throw std::runtime_error ("voz"); }
    };

    struct SlowJob
    {
        std::atomic<bool> finished { false };

        void operator()()
        {
            juce::Thread::sleep (50);
            finished = true;
        }
    };
}

TEST (RenderWorker, RunsAPublishedJobOnItsThreadAndComesBackIdle)
{
    BelvarionVoiceRenderWorker worker;
    CountingJob job;
    EXPECT_FALSE (worker.dispatch (job)); // not started: the caller does the work

    ASSERT_TRUE (worker.start (48000.0, 128));
    EXPECT_EQ (worker.getThreadName(), juce::String ("Belvarion voice render"));
    ASSERT_TRUE (worker.dispatch (job));
    worker.waitUntilIdle();

    // The dispatch refused before the start left nothing behind: had it been kept and run later,
    // the count would be 2.
    EXPECT_EQ (job.runs.load(), 1);
    EXPECT_TRUE (job.onWorker.load());
    EXPECT_TRUE (worker.isAvailable());
    EXPECT_EQ (worker.jobData.load(), nullptr);

    // While a job is in progress a second one is refused.
    SlowJob slow;
    ASSERT_TRUE (worker.dispatch (slow));
    EXPECT_FALSE (worker.dispatch (job));
    worker.waitUntilIdle();
    EXPECT_TRUE (slow.finished.load());
    EXPECT_EQ (job.runs.load(), 1);
}

TEST (RenderWorker, AJobTakenBackRunsOnceOnTheCaller)
{
    BelvarionVoiceRenderWorker worker;
    ASSERT_TRUE (worker.start (48000.0, 64));
    CountingJob job;
    int takenBack = 0;

    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE (worker.dispatch (job));

        // Either side may win this race. If the caller wins it must run the job itself; if not it
        // must wait, or the next dispatch could find the worker busy.
        if (worker.takeBackUnstartedJob())
        {
            ++takenBack;
            job();
            EXPECT_TRUE (worker.isAvailable());
        }
        else
        {
            worker.waitUntilIdle();
        }
    }

    // A job run by both sides would push the count over 2000, and a lost one would leave it short.
    EXPECT_EQ (job.runs.load(), 2000);

    // finishOrWait gives the same guarantee.
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_TRUE (worker.dispatch (job));
        worker.finishOrWait();
        EXPECT_TRUE (worker.idle.load());
    }

    EXPECT_EQ (job.runs.load(), 2500);
    static_cast<void> (takenBack);
}

TEST (RenderWorker, AThrowingJobIsCountedAndTheWorkerServesOn)
{
    BelvarionVoiceRenderWorker worker;
    ASSERT_TRUE (worker.start (48000.0, 128));
    ThrowingJob bad;
    ASSERT_TRUE (worker.dispatch (bad));
    worker.waitUntilIdle();
    EXPECT_EQ (worker.getFailedJobCount(), 1u);

    CountingJob good;
    ASSERT_TRUE (worker.dispatch (good));
    worker.waitUntilIdle();
    EXPECT_EQ (good.runs.load(), 1);
    EXPECT_TRUE (worker.isThreadRunning());
}

TEST (RenderWorker, StoppingOrRestartingWaitsForTheJobInProgress)
{
    BelvarionVoiceRenderWorker worker;
    ASSERT_TRUE (worker.start (48000.0, 128));
    SlowJob slow;
    ASSERT_TRUE (worker.dispatch (slow));
    // Gives the thread time to pick up the 50 ms job, so that the restart meets it in progress.
    juce::Thread::sleep (5);

    // Preparing again restarts the thread only after the job is done, and leaves no thread behind.
    ASSERT_TRUE (worker.start (44100.0, 256));
    EXPECT_TRUE (slow.finished.load());
    EXPECT_TRUE (worker.isAvailable());

    SlowJob second;
    ASSERT_TRUE (worker.dispatch (second));
    juce::Thread::sleep (5);
    worker.stopWhenIdle();
    EXPECT_TRUE (second.finished.load());
    EXPECT_FALSE (worker.isThreadRunning());
    EXPECT_TRUE (worker.idle.load());
    EXPECT_EQ (worker.job.load(), nullptr);
}

TEST (RenderWorkerPlan, EnvironmentAndCoreCountsDecideTheWorkers)
{
    using namespace BelvarionRenderWorkerPlan;

    // A recognised text overrides the second argument; "yes" or null leaves the decision to it.
    EXPECT_FALSE (parallelVoices ("0", true));
    EXPECT_FALSE (parallelVoices ("false", true));
    EXPECT_TRUE (parallelVoices ("1", false));
    EXPECT_TRUE (parallelVoices ("true", false));
    EXPECT_TRUE (parallelVoices ("yes", true));
    EXPECT_FALSE (parallelVoices ("yes", false));
    EXPECT_TRUE (parallelVoices (nullptr, true));

    // One core is held back and the rest limited to 0 to 3: 2 cores give 1 worker, 4 give 3, and
    // 12 still give 3.
    const std::pair<int, int> cores[] = { { -1, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 12, 3 } };

    for (const auto& [fast, workers] : cores)
        EXPECT_EQ (defaultNordWorkers (fast), workers) << fast;

    // Leading digits count, capped at 3, and a 20-digit number hits the cap instead of wrapping.
    // Negative, non-numeric or null text yields the second argument.
    EXPECT_EQ (nordWorkers ("7", 1), 3);
    EXPECT_EQ (nordWorkers ("2abc", 1), 2);
    EXPECT_EQ (nordWorkers ("0", 3), 0);
    EXPECT_EQ (nordWorkers ("false", 3), 0);
    EXPECT_EQ (nordWorkers ("-1", 2), 2);
    EXPECT_EQ (nordWorkers ("x", 2), 2);
    EXPECT_EQ (nordWorkers ("99999999999999999999", 1), 3);
    EXPECT_EQ (nordWorkers (nullptr, 2), 2);

    EXPECT_EQ (logLine (0, 1, 256), juce::String ("NORD_MULTI ajudantes=0 nucleos_rapidos=1 bloco=256"));
}
