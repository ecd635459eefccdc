#pragma once

#include <juce_events/juce_events.h>

/** Hands the windows the X events that the client library has already read from the server but nobody dispatched.

    The framework reads window events only when the connection to the X server has new bytes to read. Any request
    the message thread makes outside that reading and that waits for the server's answer (a window closing, a focus
    or pointer query, the check for a finished paint) also reads everything the server sent meanwhile and keeps it
    in the library's own queue. The connection then looks empty, and an event kept that way waits until some later
    event arrives: a press and release that came while the message thread was busy, followed by such a request (the
    splash closing at the end of the load, say), did nothing on a still window, or came only together with the next
    click. A short timer looks at that queue and hands what waits there to the framework's own reader.

    Message thread only. */
class QueuedWindowEventPump : private juce::Timer
{
public:
    /** How often the queue is looked at: short enough that a kept click is not felt late. */
    static constexpr int intervalMs = 10;

    ~QueuedWindowEventPump() override;

    /** Starts looking at the queue every `intervalMs`. */
    void start();
    /** Stops looking. */
    void stop();

    /** Dispatches the events already waiting in the library's queue to their windows now. False when none waited or
        there is no X display. */
    static bool deliverQueuedEvents();

    /** Whether a pointer button's press or release the server has sent by now waits undispatched: a round trip on
        the framework's connection first, so that every event sent before it counts, then a look through the
        library's queue that takes none of them; what the round trip read is handed out from the message loop soon
        after. False without an X display. */
    static bool buttonEventWaiting();

    /** Draws now what the windows were asked to draw so far, and waits until the X server has put it on the
        screen (a round trip before, so that the ends of earlier paints are in and none holds a window back, and one
        after). For the self-test's question whether the windows have drawn (app/QaControlMap.h). Nothing without an
        X display. */
    static void drawWhatWasAskedNow();

private:
    void timerCallback() override;
};
