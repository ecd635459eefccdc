#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace belvarion::audiohost
{

/** What became of the device thread's scheduling. */
enum class AudioThreadScheduling
{
    unknown,         ///< no block has run since the device started
    leftAsItIs,      ///< the process did not ask for real time (see `setLiftDeviceThreads`)
    alreadyRealtime, ///< the driver runs its thread under a real-time policy of its own (JACK with real-time rights)
    raised,          ///< the program lifted it to the real-time policy
    refused          ///< the system refused (no real-time rights): the thread shares the processor like any other
};

/** Lifts the calling thread to the real-time policy (round robin, at the priority the engine's render workers use),
    unless it already runs under a real-time policy. A device thread left at the ordinary policy is put aside
    whenever another thread wants its core (the interface's drawing, a build, the render workers themselves, which
    already run in real time), and the block it was rendering comes late.

    Audio thread, once per device start: a system call, no lock, no allocation. */
AudioThreadScheduling raiseCallingThreadToRealtime() noexcept;

/** Whether the device blocks lift their thread to real time. The program turns it on at start-up; it is off
    otherwise, so a test that plays device blocks on its own thread keeps that thread as it is. Any thread. */
void setLiftDeviceThreads (bool lift) noexcept;
bool liftsDeviceThreads() noexcept;

/** The stack a device block may use, touched at each device start. */
inline constexpr size_t stackBytesTouched = 128 * 1024;

/** Writes to the calling thread's next `bytes` of stack, so the deep calls of later blocks find its pages mapped
    rather than fault them in one by one. Audio thread, once per device start; `bytes` well inside the thread's
    stack. */
void touchCallingThreadStack (size_t bytes = stackBytesTouched) noexcept;

/** The log line for an outcome, in Portuguese; empty for `unknown`. */
juce::String audioThreadSchedulingLine (AudioThreadScheduling scheduling);

} // namespace belvarion::audiohost
