#include "app/NativeWindowRaise.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace
{
    /** Makes `request` on the window a native handle names, over a connection of its own (the framework's is private
        to it, and these are single requests, rarely made), and waits until the server has taken it. False without a
        window or a display; otherwise what `request` says. */
    template <typename Request>
    bool onOwnConnection (void* nativeWindowHandle, Request&& request)
    {
        const auto window = (Window) reinterpret_cast<unsigned long> (nativeWindowHandle);

        if (window == 0)
            return false;

        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        const bool made = request (display, window);

        XSync (display, False);
        XCloseDisplay (display);
        return made;
    }
}

bool belvarionRaiseNativeWindow (void* nativeWindowHandle)
{
    return onOwnConnection (nativeWindowHandle, [] (Display* display, Window window)
    {
        const auto root = DefaultRootWindow (display);

        // The window's top-level ancestor below the root: a window manager may have framed it.
        auto topLevel = window;

        for (;;)
        {
            Window rootOut = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, topLevel, &rootOut, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            if (parent == 0 || parent == root)
                break;

            topLevel = parent;
        }

        XRaiseWindow (display, topLevel);
        return true;
    });
}

bool belvarionLetPressesThrough (void* nativeWindowHandle)
{
    return onOwnConnection (nativeWindowHandle, [] (Display* display, Window window)
    {
        int eventBase = 0, errorBase = 0;
        const bool shaped = XShapeQueryExtension (display, &eventBase, &errorBase) != 0;

        // An input region of no rectangles: the pointer's events go to the windows under this one.
        if (shaped)
            XShapeCombineRectangles (display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

        return shaped;
    });
}
