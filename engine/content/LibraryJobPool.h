#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The layer engine's library job pool: a fixed number of threads named "Belvarion library" that run timbre
    and SoundFont loads, zone freeing and catalogue scans in the order they were queued. A job is destroyed on the thread that
    ran it (what it holds is freed there, never on the message or audio thread). An exception a job throws is
    swallowed, so a failing job never takes a pool thread down. */
class VedizurLibraryPool
{
public:
    /** Starts the threads at once, named `threadName`; they wait for jobs. */
    explicit VedizurLibraryPool (int numThreads, const juce::String& threadName = "Belvarion library");

    /** Drops the queued jobs, waits for the running ones and stops the threads. */
    ~VedizurLibraryPool();

    /** Any thread. Queues a job; false when the pool is shutting down (the job is then destroyed here). */
    bool addJob (std::function<void()> job);

    /** Any thread but a pool thread. Drops every queued job (destroyed on the calling thread) and waits without a
        time limit until the running ones have finished. Later jobs are refused. */
    void removeAllJobsAndWait();

    /** Jobs queued or running. Any thread. */
    int numJobs() const;

private:
    struct Worker;

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> queue;
    int running = 0;
    bool stopping = false;
    bool exiting = false;
    std::vector<std::unique_ptr<Worker>> workers;

    void runJobs();

    JUCE_DECLARE_NON_COPYABLE (VedizurLibraryPool)
};
