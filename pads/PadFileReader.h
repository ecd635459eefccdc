#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace belvarion::pads
{

/** The continuous pad's reader of the files a player chooses for it (a Nord sample file, a bundle's entry, a
    program's synth layer): a thread of its own, "Nord pad reader", started at the first job, that runs the jobs off
    the message thread one at a time. A job queued while another waits takes its place: only the newest request of
    the pad matters. Destroying the reader drops the waiting job and waits for the running one (a read in hand is
    not cut). Any thread but the audio thread may queue. */
class PadFileReader : private juce::Thread
{
public:
    PadFileReader();
    ~PadFileReader() override;

    void queue (std::function<void()> job);

private:
    void run() override;

    juce::CriticalSection lock;
    std::function<void()> waiting;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (PadFileReader)
};

} // namespace belvarion::pads
