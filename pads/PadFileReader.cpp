/*
 * Passes work to one lazily started thread through a single slot: queue() fills it under the lock
 * and signals, run() empties it and calls the job with the lock released.
 */
#include "pads/PadFileReader.h"

namespace belvarion::pads
{

PadFileReader::PadFileReader() : juce::Thread ("Nord pad reader") {}

PadFileReader::~PadFileReader()
{
    std::function<void()> dropped;

    {
        const juce::ScopedLock l (lock);
        dropped = std::move (waiting);
        waiting = nullptr;
    }

    // The flag comes before the signal: run() waits without a time limit, and on waking must find
    // the flag set to leave its loop.
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
}

void PadFileReader::queue (std::function<void()> job)
{
    // Declared outside the locked block, so the displaced job and its captures are destroyed after
    // the lock is released.
    std::function<void()> replaced;

    {
        const juce::ScopedLock l (lock);
        replaced = std::exchange (waiting, std::move (job));
    }

    if (! isThreadRunning())
        startThread();

    wake.signal();
}

void PadFileReader::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;

        {
            const juce::ScopedLock l (lock);
            job = std::exchange (waiting, nullptr);
        }

        if (job == nullptr)
        {
            wake.wait (-1);
            continue;
        }

        // A reader that throws fails its job, never the thread.
        try { job(); }
        catch (...) {}
    }
}

} // namespace belvarion::pads
