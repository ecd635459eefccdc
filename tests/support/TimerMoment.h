#pragma once

// A moment on the framework's timer clock, for a test of a component that times itself with the framework's timers.

#include "tests/support/TestEnvironment.h"

#include <juce_events/juce_events.h>

namespace belvarion::test
{

/** Comes `ms` after it is made, on the framework's timer clock. That clock fires every timer in the order they come
    due, however late a loaded machine gets to run them, so a test that looks at a timed component when such a
    moment comes sees it before the component's own timer due later, and after the one due earlier: it waits for a
    moment of that clock instead of a span of wall-clock time. The framework may fire a timer up to a tenth of a
    second before its time: keep moments that far from the component's own. Message thread. */
class TimerMoment : private juce::Timer
{
public:
    explicit TimerMoment (int ms) { startTimer (juce::jmax (1, ms)); }
    ~TimerMoment() override { stopTimer(); }

    TimerMoment (const TimerMoment&) = delete;
    TimerMoment& operator= (const TimerMoment&) = delete;

    /** Runs the message loop until the moment has come; false when it did not within the shared bound. */
    bool come() { return pumpUntil ([this] { return arrived; }, waitBoundMs); }

private:
    void timerCallback() override
    {
        stopTimer();
        arrived = true;
    }

    bool arrived = false;
};

} // namespace belvarion::test
