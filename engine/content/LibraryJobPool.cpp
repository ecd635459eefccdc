/*
 * Runs queued jobs on a fixed set of threads that sleep until work arrives. A job goes from addJob
 * through the queue to one worker, which runs and frees it outside the lock. One mutex guards the
 * queue, the running count and both flags: `stopping` refuses new jobs while the workers live on,
 * and `exiting` ends their loops.
 */
#include "engine/content/LibraryJobPool.h"

#include <pthread.h>

struct VedizurLibraryPool::Worker : public juce::Thread
{
    Worker (VedizurLibraryPool& p, const juce::String& name) : juce::Thread (name), pool (p) {}

    void run() override
    {
        // The system keeps 15 bytes of a thread's name and refuses a longer one, which left these threads with the
        // program's own name, the window's thread's: they carry the start of theirs instead.
        const auto name = getThreadName().toStdString().substr (0, 15);
        pthread_setname_np (pthread_self(), name.c_str());
        pool.runJobs();
    }

    VedizurLibraryPool& pool;
};

VedizurLibraryPool::VedizurLibraryPool (int numThreads, const juce::String& threadName)
{
    for (int i = 0; i < numThreads; ++i)
    {
        workers.push_back (std::make_unique<Worker> (*this, threadName));
        workers.back()->startThread();
    }
}

VedizurLibraryPool::~VedizurLibraryPool()
{
    removeAllJobsAndWait();

    {
        const std::lock_guard<std::mutex> l (lock);
        exiting = true;
    }

    // Every worker has to wake to see `exiting`, or the joins below would wait forever.
    wake.notify_all();

    for (auto& w : workers)
        w->stopThread (-1);
}

bool VedizurLibraryPool::addJob (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> l (lock);

        if (stopping || job == nullptr)
            return false;

        queue.push_back (std::move (job));
    }

    wake.notify_one();
    return true;
}

void VedizurLibraryPool::removeAllJobsAndWait()
{
    std::deque<std::function<void()>> dropped;

    {
        const std::lock_guard<std::mutex> l (lock);
        stopping = true;
        dropped.swap (queue);
    }

    // Destroyed after the lock is released, since a job's destructor may call back into the pool.
    dropped.clear();

    std::unique_lock<std::mutex> l (lock);
    // A pool thread calling this would wait for its own job to end, forever.
    idle.wait (l, [this] { return running == 0; });
}

int VedizurLibraryPool::numJobs() const
{
    const std::lock_guard<std::mutex> l (lock);
    return (int) queue.size() + running;
}

void VedizurLibraryPool::runJobs()
{
    for (;;)
    {
        std::function<void()> job;

        {
            std::unique_lock<std::mutex> l (lock);
            wake.wait (l, [this] { return ! queue.empty() || exiting; });

            if (exiting)
                return;

            job = std::move (queue.front());
            queue.pop_front();
            // Counted under the same lock as the pop, so a job is never missing from both the
            // queue and the count.
            ++running;
        }

        try
        {
            job();
        }
        catch (...)
        {
        }

        // What the job holds is freed here, on the pool thread.
        try
        {
            // Freed before the count drops, so whoever waits for idle also waits for this.
            job = nullptr;
        }
        catch (...)
        {
        }

        {
            const std::lock_guard<std::mutex> l (lock);
            --running;
        }

        idle.notify_all();
    }
}
