// The firmware-wave load: the update file is tens of megabytes, so it is parsed off the message thread, once per
// file and run, and the result is published with one pointer store into the process-wide wave slot.

#include "engine/content/NordFirmwareWaveJob.h"
#include "nord/synth/NordFirmwareWaves.h"

namespace belvarion::engine
{

namespace
{
    juce::CriticalSection& waveRequestLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::String& requestedWaveFile()
    {
        static juce::String path;
        return path;
    }
}

std::unique_ptr<NordFirmwareWaveJob> NordFirmwareWaveJob::startFor (const juce::File& updateFile)
{
    const auto path = updateFile.getFullPathName();

    {
        const juce::ScopedLock sl (waveRequestLock());

        if (path.isEmpty() || path == requestedWaveFile())
            return nullptr;

        requestedWaveFile() = path;
    }

    std::unique_ptr<NordFirmwareWaveJob> job (new NordFirmwareWaveJob (updateFile));

    if (! job->startThread (juce::Thread::Priority::low))
    {
        const juce::ScopedLock sl (waveRequestLock());
        requestedWaveFile() = {};
        return nullptr;
    }

    return job;
}

NordFirmwareWaveJob::NordFirmwareWaveJob (const juce::File& updateFile)
    : juce::Thread ("Belvarion Nord waves"), file (updateFile)
{
}

NordFirmwareWaveJob::~NordFirmwareWaveJob()
{
    signalThreadShouldExit();

    // The parse polls the stop request between its steps: wait for it however long the step in hand takes. It is
    // never killed: a forced kill aborts the whole program.
    stopThread (-1);
}

bool NordFirmwareWaveJob::waitUntilFinished (int milliseconds)
{
    return finished.wait (milliseconds);
}

void NordFirmwareWaveJob::forgetRequestsForTesting()
{
    const juce::ScopedLock sl (waveRequestLock());
    requestedWaveFile() = {};
}

void NordFirmwareWaveJob::run()
{
    auto waves = belvarion::nord::NordFirmwareWaves::fromUpdateFile (file, [this] { return threadShouldExit(); });

    if (threadShouldExit())
    {
        // Stopped before its end: a later engine may ask for the same file again.
        const juce::ScopedLock sl (waveRequestLock());

        if (requestedWaveFile() == file.getFullPathName())
            requestedWaveFile() = {};

        finished.signal();
        return;
    }

    const int count = waves != nullptr ? (int) waves->waves.size() : 0;
    juce::Logger::writeToLog ("NORD-WAVES: " + juce::String (count) + juce::String::fromUTF8 (" ondas lidas de ")
                              + file.getFullPathName());

    if (waves != nullptr && count > 0)
        belvarion::nord::NordFirmwareWaves::publish (std::move (waves));

    finished.signal();
}

} // namespace belvarion::engine
