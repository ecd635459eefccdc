#pragma once

// Waiting for what a step has set going on the message thread rather than for a fixed span: a page that lays itself
// out, a sheet that opens or closes through a posted call, a refresh an asynchronous update brings. Each round posts
// a marker behind whatever is queued and runs the loop until the marker comes up, so everything posted before it,
// and what that posted in turn within the rounds, has been handled. Timers and other threads are not waited for:
// a test that needs one waits for its effect with pumpUntil.

#include <juce_events/juce_events.h>

#include <memory>

namespace belvarion::test
{

inline void pumpPosted (int rounds = 4)
{
    auto* mm = juce::MessageManager::getInstance();

    for (int round = 0; round < rounds; ++round)
    {
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });

        // The limit only guards a loop that never gets to the marker; the passing path ends as soon as it does.
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        while (! *reached && juce::Time::getMillisecondCounter() < end)
            mm->runDispatchLoopUntil (1);
    }
}

} // namespace belvarion::test
