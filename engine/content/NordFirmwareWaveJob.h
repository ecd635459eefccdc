#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::engine
{

/** One load of the synth's firmware waves from a Stage 4 update file, on a thread of its own ("Belvarion Nord
    waves"). The thread stays joinable: the owner's destructor asks it to stop (the parse polls the request) and
    joins it, so nothing parses or logs once the engine is gone.

    The request state is process-wide: an update file is parsed once per run; a different (newer) file is parsed
    again. A load stopped before it finished forgets its request, so a later engine may try again. */
class NordFirmwareWaveJob final : private juce::Thread
{
public:
    /** Message thread. Null when `updateFile` is empty or a load for it was already started in this run. */
    static std::unique_ptr<NordFirmwareWaveJob> startFor (const juce::File& updateFile);

    /** Message thread: asks the parse to stop and waits for the thread. */
    ~NordFirmwareWaveJob() override;

    /** Message thread: waits (bounded) for the load to finish; true when it has. For tests. */
    bool waitUntilFinished (int milliseconds);

    /** Any thread. Forgets every request of this run (tests only). */
    static void forgetRequestsForTesting();

private:
    explicit NordFirmwareWaveJob (const juce::File& updateFile);
    void run() override;

    juce::File file;
    juce::WaitableEvent finished { true };
};

} // namespace belvarion::engine
