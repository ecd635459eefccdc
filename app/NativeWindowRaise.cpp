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

    /** A connection kept for the stacking order, which the main window reads eight times a second while another
        window of the program shows: opening one costs a millisecond, a question over it a small part of that. Null
        while no display can be reached (asked again at the next call). */
    Display* keptConnection()
    {
        struct Kept
        {
            Display* display = nullptr;
            ~Kept() { if (display != nullptr) XCloseDisplay (display); }
        };

        static Kept kept;

        if (kept.display == nullptr)
            kept.display = XOpenDisplay (nullptr);

        return kept.display;
    }

    /** The window's top-level ancestor below the root: a window manager may have framed it. 0 when the server no
        longer knows the window. */
    Window topLevelOf (Display* display, Window window)
    {
        const auto root = DefaultRootWindow (display);
        auto topLevel = window;

        for (;;)
        {
            Window rootOut = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, topLevel, &rootOut, &parent, &children, &count) == 0)
                return topLevel == window ? 0 : topLevel;

            if (children != nullptr)
                XFree (children);

            if (parent == 0 || parent == root)
                return topLevel;

            topLevel = parent;
        }
    }
}

bool belvarionRaiseNativeWindow (void* nativeWindowHandle)
{
    return onOwnConnection (nativeWindowHandle, [] (Display* display, Window window)
    {
        const auto topLevel = topLevelOf (display, window);
        XRaiseWindow (display, topLevel != 0 ? topLevel : window);
        return true;
    });
}

std::vector<bool> belvarionStackedAbove (void* nativeWindowHandle, const std::vector<void*>& others)
{
    // What cannot be told counts as above: a window that may lie in front is treated as lying in front.
    std::vector<bool> above (others.size(), true);
    const auto window = (Window) reinterpret_cast<unsigned long> (nativeWindowHandle);
    auto* display = keptConnection();
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // The root's children come bottom to top: the order the display draws them in.
    if (window == 0 || display == nullptr
        || XQueryTree (display, DefaultRootWindow (display), &rootOut, &parent, &children, &count) == 0)
        return above;

    const auto position = [children, count] (Window w) -> long
    {
        for (unsigned int i = 0; i < count; ++i)
            if (w != 0 && children[i] == w)
                return (long) i;

        return -1;
    };

    const auto own = position (topLevelOf (display, window));

    for (size_t i = 0; i < others.size() && own >= 0; ++i)
        if (const auto other = (Window) reinterpret_cast<unsigned long> (others[i]); other != 0)
            if (const auto at = position (topLevelOf (display, other)); at >= 0)
                above[i] = at > own;

    if (children != nullptr)
        XFree (children);

    return above;
}

bool belvarionStackUnder (void* nativeWindowHandle, const std::vector<void*>& windows)
{
    auto* display = keptConnection();
    const auto window = (Window) reinterpret_cast<unsigned long> (nativeWindowHandle);

    if (window == 0 || display == nullptr)
        return false;

    // The one left in place first, then the others top to bottom: the order XRestackWindows takes.
    std::vector<Window> stack { topLevelOf (display, window) };

    for (auto* handle : windows)
        stack.push_back (topLevelOf (display, (Window) reinterpret_cast<unsigned long> (handle)));

    for (const auto w : stack)
        if (w == 0)
            return false;

    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &rootOut, &parent, &children, &count) == 0)
        return false;

    // The root's children come bottom to top: each window of the stack must come before the one above it.
    bool inOrder = true;
    long above = (long) count;

    for (const auto w : stack)
    {
        long at = -1;

        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == w)
                at = (long) i;

        inOrder = inOrder && at >= 0 && at < above;
        above = at;
    }

    if (children != nullptr)
        XFree (children);

    // Asked only when needed: each restacking sends every window moved a notice, which the framework reads.
    if (! inOrder)
    {
        XRestackWindows (display, stack.data(), (int) stack.size());
        XSync (display, False);
    }

    return true;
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
