#pragma once

// Kept free of the framework's headers: its source includes X11's, whose macros clash with them.

#include <vector>

/** Raises a top-level X window (a component peer's native handle, or the frame a window manager put around it)
    over its siblings on the display named by DISPLAY. The framework's own "to front" only asks a window manager to
    activate the window, so without one nothing moved. False without a display. Message thread. */
bool belvarionRaiseNativeWindow (void* nativeWindowHandle);

/** For each of `others` (component peers' native handles), whether the display draws its top-level X window in front
    of the one of `nativeWindowHandle`: the stacking order of the display named by DISPLAY, which alone says what the
    player sees, whatever the framework's own order of windows or a window's "always on top" asks for. True where the
    order cannot be read (no display, a window the server no longer knows). Message thread. */
std::vector<bool> belvarionStackedAbove (void* nativeWindowHandle, const std::vector<void*>& others);

/** Stacks the top-level X windows of `windows` (component peers' native handles), in their order, under the one of
    `nativeWindowHandle`, each under the one before it, unless the display already draws them so; the window of
    `nativeWindowHandle` itself is left where it is, so its own place on the display does not change. False without
    a display or where a window is not known to the server. Message thread. */
bool belvarionStackUnder (void* nativeWindowHandle, const std::vector<void*>& windows);

/** Lets every press over a top-level X window (a component peer's native handle) through to whatever lies under it,
    as if the window were not there for the pointer: its input region is made empty (the X shape extension). For a
    window that only shows something, such as a notice in front of the program's other windows. False without a
    display or the extension. Message thread. */
bool belvarionLetPressesThrough (void* nativeWindowHandle);
