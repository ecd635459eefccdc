// Compiled alone: the framework's X11 declarations come in through its own headers here, and X11's macros clash
// with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

QueuedWindowEventPump::~QueuedWindowEventPump()
{
    stopTimer();
}

void QueuedWindowEventPump::start()
{
    startTimer (intervalMs);
}

void QueuedWindowEventPump::stop()
{
    stopTimer();
}

void QueuedWindowEventPump::timerCallback()
{
    deliverQueuedEvents();
}

bool QueuedWindowEventPump::deliverQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;

    {
        // Only what was read already: this neither flushes nor reads the connection.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11->xEventsQueued (display, QueuedAlready);
    }

    if (waiting <= 0)
        return false;

    // The framework's reader for the connection takes every queued event in turn, as when the connection had bytes.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
    return true;
}

bool QueuedWindowEventPump::buttonEventWaiting()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    bool waiting = false;
    int queued = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);

        // A look that takes nothing: the test notes what it sees and never matches.
        XEvent unused;
        XCheckIfEvent (display, &unused, [] (Display*, XEvent* event, XPointer seen) -> Bool
        {
            if (event->type == ButtonPress || event->type == ButtonRelease)
                *reinterpret_cast<bool*> (seen) = true;

            return False;
        }, reinterpret_cast<XPointer> (&waiting));

        queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }

    // The round trip read them off the connection, which now looks empty: they are handed out from the message
    // loop, soon, whether the pump runs or not (the caller may be in the middle of a layout).
    if (queued > 0)
        juce::MessageManager::callAsync ([] { deliverQueuedEvents(); });

    return waiting;
}

void QueuedWindowEventPump::drawWhatWasAskedNow()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    const auto roundTrip = [display]
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    };

    // A window's paint waits while the server has not said its previous one is done: after a round trip every such
    // word the server sent is in, and taken, so that each window draws what it was asked to now.
    roundTrip();

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        if (auto* peer = juce::ComponentPeer::getPeer (i))
        {
            windowSystem->processPendingPaintsForWindow ((::Window) peer->getNativeHandle());
            peer->performAnyPendingRepaintsNow();
        }
    }

    // The paints are on the screen once the server has answered after them.
    roundTrip();
}
