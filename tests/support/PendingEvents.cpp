// Compiled alone: the framework's X11 declarations come in through its own headers here, and X11's macros clash
// with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>

namespace belvarion::test
{

namespace
{
    /** A round trip on the framework's own connection to the X server, then every event it brought (and any read
        earlier that nobody dispatched) handed to the framework's reader. False when no event waited or there is no
        display. */
    bool handWindowEvents()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return false;

        auto* x11 = juce::X11Symbols::getInstance();
        int waiting = 0;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11->xSync (display, False);
            waiting = x11->xEventsQueued (display, QueuedAlready);
        }

        if (waiting <= 0)
            return false;

        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
        return true;
    }
}

void pumpPosted (int rounds)
{
    auto* mm = juce::MessageManager::getInstance();

    for (int round = 0; round < rounds; ++round)
    {
        // The framework's queue hands out its messages in order and one reading empties it, messages posted
        // meanwhile included: once the marker has run, everything posted before it has run too.
        auto reached = std::make_shared<std::atomic<bool>> (false);

        if (! juce::MessageManager::callAsync ([reached] { reached->store (true); }))
            return;

        // The limit only guards a loop that never gets to the marker; the passing path ends as soon as it does.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

        while (! reached->load() && juce::Time::getMillisecondCounter() < end)
            mm->runDispatchLoopUntil (1);
    }
}

void pumpPending()
{
    // A handler may make requests whose answers bring events that post messages in their turn: a few rounds, ended
    // by the first one without events.
    constexpr int maximumRounds = 8;

    for (int round = 0; round < maximumRounds; ++round)
    {
        const bool events = handWindowEvents();
        pumpPosted (1);

        if (! events && round > 0)
            return;
    }
}

} // namespace belvarion::test
