/*
 * Hands one job at a time from a caller to a worker thread through three atomics and a wake-up,
 * and turns settings strings and core counts into worker numbers. A publish stores the job and
 * wakes the loop in `run`, which claims it, calls it and marks the worker idle. Meanwhile the
 * caller may claim the same job back; the exchange on `job` lets one side win, so a job is not run
 * twice. The release store to `idle`, paired with the acquire load in the wait, makes the job's
 * writes visible to the caller. Stopping waits for idle before it signals the exit.
 */
#include "engine/realtime/BelvarionVoiceRenderWorker.h"
#include "dsp/AudioSideThread.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace
{
    inline void cpuPause() noexcept
    {
       #if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
       #elif defined(__aarch64__)
        asm volatile ("yield");
       #endif
    }
}

BelvarionVoiceRenderWorker::BelvarionVoiceRenderWorker()
    : juce::Thread ("Belvarion voice render")
{
}

BelvarionVoiceRenderWorker::~BelvarionVoiceRenderWorker()
{
    // The loop uses `wake` and the atomics of this object, so the thread has to end before they
    // are destroyed.
    stopWhenIdle();
}

bool BelvarionVoiceRenderWorker::start (double sampleRate, int blockSize)
{
    if (isThreadRunning())
        stopWhenIdle();

    idle.store (true, std::memory_order_release);
    jobData.store (nullptr, std::memory_order_relaxed);
    job.store (nullptr, std::memory_order_release);

    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    juce::Thread::RealtimeOptions options;
    options.priority = 9;
    // One block's duration, rounded up to whole milliseconds and at least 1: 512 frames at 48000
    // Hz last 10.67 ms, which gives 11.
    options.workDurationMs = (uint32_t) std::max (1.0, std::ceil (std::max (blockSize, 1) / rate * 1000.0));

    if (startRealtimeThread (options))
        return true;

    return startThread (juce::Thread::Priority::highest);
}

void BelvarionVoiceRenderWorker::askToStopWhenIdle()
{
    if (isThreadRunning())
    {
        // The wait comes before the exit signal because `run` checks for exit before it claims a
        // job. Signalled first, it could return with a published job unclaimed, `idle` would stay
        // false and the wait would not end.
        waitUntilIdle();
        signalThreadShouldExit();
        wake.post();
    }
}

void BelvarionVoiceRenderWorker::stopWhenIdle()
{
    if (isThreadRunning())
    {
        askToStopWhenIdle();
        // A negative timeout waits without limit, so the thread is not killed by force.
        stopThread (-1);
    }

    job.store (nullptr, std::memory_order_release);
    jobData.store (nullptr, std::memory_order_relaxed);
    idle.store (true, std::memory_order_release);
}

bool BelvarionVoiceRenderWorker::isAvailable() const noexcept
{
    return isThreadRunning() && idle.load (std::memory_order_acquire)
           && job.load (std::memory_order_acquire) == nullptr;
}

// The check and the stores are separate steps, so one thread at a time may publish.
bool BelvarionVoiceRenderWorker::publish (JobFunction function, void* data) noexcept
{
    if (! isAvailable())
        return false;

    // Argument first, then busy, then the function: a worker that sees the function also sees its argument.
    jobData.store (data, std::memory_order_relaxed);
    // Stored before `job`: a fast worker could otherwise finish and set `idle` to true first, and
    // this late false would leave the worker looking busy for good.
    idle.store (false, std::memory_order_relaxed);
    job.store (function, std::memory_order_release);
    wake.post();
    return true;
}

bool BelvarionVoiceRenderWorker::takeBackUnstartedJob() noexcept
{
    if (job.exchange (nullptr, std::memory_order_acq_rel) == nullptr)
        return false;

    jobData.store (nullptr, std::memory_order_relaxed);
    idle.store (true, std::memory_order_release);
    return true;
}

void BelvarionVoiceRenderWorker::finishOrWait() noexcept
{
    // A null result means the worker claimed the job or none was published; in the second case
    // `idle` is already true and the wait returns at once.
    if (const auto function = job.exchange (nullptr, std::memory_order_acq_rel))
    {
        function (jobData.load (std::memory_order_relaxed));
        jobData.store (nullptr, std::memory_order_relaxed);
        idle.store (true, std::memory_order_release);
        return;
    }

    waitUntilIdle();
}

void BelvarionVoiceRenderWorker::waitUntilIdle() const noexcept
{
    for (int pauses = 0; ! idle.load (std::memory_order_acquire); ++pauses)
    {
        if (pauses < 3999)
            cpuPause();
        else
            juce::Thread::yield();
    }
}

void BelvarionVoiceRenderWorker::run()
{
    juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        wake.wait (-1);

        // Stopping posts the same signal as publishing, so the reason for the wake-up is checked
        // here.
        if (threadShouldExit())
            return;

        // The job may have been taken back after the wake-up was posted; the exchange then gives
        // null and the loop sleeps again.
        if (const auto function = job.exchange (nullptr, std::memory_order_acq_rel))
        {
            const belvarion::realtime::AudioSideScope audioSide;

            try
            {
                function (jobData.load (std::memory_order_relaxed));
            }
            catch (...)
            {
                failedJobs.fetch_add (1, std::memory_order_relaxed);
            }

            jobData.store (nullptr, std::memory_order_relaxed);
            // Set last, after a throw as well, because a caller in `waitUntilIdle` goes on as soon
            // as it reads true.
            idle.store (true, std::memory_order_release);
        }
    }
}

//==============================================================================
namespace BelvarionRenderWorkerPlan
{
    bool parallelVoices (const char* value, bool current) noexcept
    {
        if (value == nullptr)
            return current;

        if (std::strcmp (value, "0") == 0 || std::strcmp (value, "false") == 0)
            return false;

        if (std::strcmp (value, "1") == 0 || std::strcmp (value, "true") == 0)
            return true;

        return current;
    }

    // The calling thread counts as one of at most four lanes: 2 cores give 1 worker, 8 cores give
    // 3.
    int defaultNordWorkers (int fastCores) noexcept
    {
        return fastCores <= 0 ? 0 : std::min (fastCores, 4) - 1;
    }

    int nordWorkers (const char* value, int defaultCount) noexcept
    {
        if (value == nullptr)
            return defaultCount;

        if (std::strcmp (value, "false") == 0)
            return 0;

        if (! std::isdigit ((unsigned char) value[0]))
            return defaultCount;

        long count = 0;

        // Stopping once the count reaches 1000 keeps a long digit string from overflowing. "2x"
        // gives 2, "12" is clamped to 3, and "-1" has already returned the default because it
        // starts with no digit.
        for (const char* c = value; std::isdigit ((unsigned char) *c) && count < 1000; ++c)
            count = count * 10 + (*c - '0');

        return (int) std::clamp (count, 0L, 3L);
    }

    juce::String logLine (int startedNordWorkers, int fastCores, int blockSize)
    {
        return "NORD_MULTI ajudantes=" + juce::String (startedNordWorkers) + " nucleos_rapidos=" + juce::String (fastCores)
             + " bloco=" + juce::String (blockSize);
    }
}
