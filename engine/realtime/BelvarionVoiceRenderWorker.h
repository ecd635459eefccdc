#pragma once

#include "engine/realtime/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** A worker thread ("Belvarion voice render") that takes one piece of the current audio block off the audio
    thread and runs it in parallel, inside the same block. The layer engine owns four: worker 0 renders part of
    the sample voices, workers 1–3 run Nord engine lanes.

    The hand-off takes no lock and allocates nothing (the worker is woken through a semaphore, never a mutex): a job is a plain function taking one untyped pointer,
    published in `jobData` and `job` and claimed by whoever exchanges `job` with null first, the worker after its
    wake-up or the caller taking an unstarted job back. The caller always finishes the block itself.

    A job that throws is caught on the worker and counted in `failedJobs`; the worker goes back to idle and
    keeps serving. */
class BelvarionVoiceRenderWorker : public juce::Thread
{
public:
    using JobFunction = void (*) (void*);

    /** Message thread. Starts nothing. */
    BelvarionVoiceRenderWorker();

    /** Message thread. `stopWhenIdle`. */
    ~BelvarionVoiceRenderWorker() override;

    /** Message thread (engine preparation). (Re)starts the thread as a real-time thread (priority 9, one block
        of processing time); when the system refuses that, at the highest ordinary priority. False only when
        both starts fail. */
    bool start (double sampleRate, int blockSize);

    /** Message thread (preparation, release, destructor). Waits until no job is in progress, then stops the
        thread and clears the job. A worker is never stopped in the middle of a job. */
    void stopWhenIdle();

    /** Message thread. The first half of `stopWhenIdle`: waits until no job is in progress, then tells the thread
        to end and wakes it, without waiting for it to end. Several workers told first end side by side, so the
        `stopWhenIdle` that follows for each finds most of them gone instead of waiting for each in turn. */
    void askToStopWhenIdle();

    /** Audio thread. Publishes `record` as a job (its type's trampoline calls `record()`), unless the worker is
        not running, not idle or already has a job: then false, nothing is published and the caller runs the
        work itself. */
    template <typename Job>
    bool dispatch (Job& record) noexcept
    {
        return publish (&trampoline<Job>, &record);
    }

    /** Audio thread. Takes back a job the worker has not started. Returns true when the job was still unclaimed:
        it will never run on the worker, the worker is idle again and the caller does the work. False when the
        worker has it (or there was none). */
    bool takeBackUnstartedJob() noexcept;

    /** Audio thread. Takes back an unstarted job and runs it inline; otherwise waits for the worker to finish
        it (spin, then yield). */
    void finishOrWait() noexcept;

    /** Any thread. Waits until no job is in progress: 3,999 pause instructions, then a yield before each
        further check. Only for work that has already started and is short. */
    void waitUntilIdle() const noexcept;

    /** Any thread. True when the thread runs, no job is in progress and none is published. */
    bool isAvailable() const noexcept;

    /** Any thread. Jobs that threw on the worker since construction. */
    uint32_t getFailedJobCount() const noexcept { return failedJobs.load (std::memory_order_relaxed); }

    /** The published job and its argument: written by the publishing (audio) thread, claimed by an exchange of
        `job` by the worker or the caller; `idle` is set by whichever finished it. Any thread reads. */
    std::atomic<JobFunction> job { nullptr };
    std::atomic<void*> jobData { nullptr };
    std::atomic<bool> idle { true };
    /** Jobs that threw on the worker; the worker adds, any thread reads. */
    std::atomic<uint32_t> failedJobs { 0 };

    /** The worker thread's body. */
    void run() override;

private:
    /** Posted by the publisher (and by the stop) to wake the worker. */
    BelvarionWakeSignal wake;

    template <typename Job>
    static void trampoline (void* data)
    {
        (*static_cast<Job*> (data))();
    }

    bool publish (JobFunction function, void* data) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelvarionVoiceRenderWorker)
};

/** How many render workers run, decided at every preparation of the engine from the environment. */
namespace BelvarionRenderWorkerPlan
{
    /** "BELVARION_PARALLEL_VOICES": "0"/"false" switch the voice split off, "1"/"true" on; an unset variable or
        any other value keeps `current`. */
    bool parallelVoices (const char* environmentValue, bool current) noexcept;

    /** Nord workers for a count of fast cores: 0 when it is 0 or less, else min(cores, 4) − 1. */
    int defaultNordWorkers (int fastCores) noexcept;

    /** "BELVARION_PARALLEL_NORD": "false" gives 0; a value starting with a digit gives its leading integer
        clamped to 0–3; anything else (or unset) keeps `defaultCount`. */
    int nordWorkers (const char* environmentValue, int defaultCount) noexcept;

    /** The preparation's log line: "NORD_MULTI ajudantes=<n> nucleos_rapidos=<cores> bloco=<block>". */
    juce::String logLine (int startedNordWorkers, int fastCores, int blockSize);
}
