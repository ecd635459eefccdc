#pragma once

/** The display going away under the running program: its X server ends (killed, or the desktop session closes).
    The X library then calls its I/O error handler and, once that returns, ends the process at once with exit(1):
    nothing of the close runs, the last change is lost, the boot flag stays and the next start takes the run for a
    crash. The framework's handler returns (it only asks the message loop to stop), so that is what happens.

    Here the handler is taken over, and it never returns into the library. On the message thread, where the library
    nearly always finds the connection broken, it runs `closeWithoutDisplay` right there: the close's writes and its
    end, without a word to the dead display, and the process ends. On another thread (a renderer that drew) it starts
    the close's bound, hands the display's lock back, raises `displayLostElsewhere` for the message thread to act on,
    and waits for the end.

    Message thread, once the framework has opened its display. */
void belvarionTakeOverLostDisplay (void (*closeWithoutDisplay)());

/** True once a thread other than the message thread found the connection to the display broken. Any thread. */
bool belvarionDisplayLostElsewhere();
