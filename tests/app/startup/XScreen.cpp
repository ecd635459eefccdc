/*
 * Looks at and drives the windows of other processes over its own Xlib connection. open() makes
 * that connection; until a display is connected, the other instance methods return an empty or
 * false result, or do nothing. A search by title yields records with a window id, a size and a
 * position on the root window. The id and size feed the pixel readers, while the position lets a
 * caller turn a point inside the window into the root coordinates that the pointer methods take. X
 * errors are swallowed process-wide, so a request on a vanished window shows up as a failed return
 * value instead of an exit.
 */
#include "tests/app/startup/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace belvarion::test
{

namespace
{
    ::Display* asDisplay (void* d) { return static_cast<::Display*> (d); }

    // A window that vanishes between two requests must not end the test process (Xlib's own handler exits).
    int ignoreXErrors (::Display*, XErrorEvent*) { return 0; }

    // The raw bytes of a text property of any type: the framework writes its titles as UTF-8 strings, which
    // XFetchName refuses.
    std::string textProperty (::Display* d, ::Window w, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        // Property 0 is the None atom that XInternAtom gives for a name nobody has registered yet.
        // The length 1024 counts 32-bit units, so at most 4096 bytes of a title are read.
        if (property == 0
            || XGetWindowProperty (d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success
            || data == nullptr)
            return {};

        std::string result;

        // The count is in items of the given format, so it equals the number of bytes only for
        // format 8.
        if (format == 8)
            result.assign (reinterpret_cast<const char*> (data), count);

        XFree (data);
        return result;
    }

    std::string nameOf (::Display* d, ::Window w)
    {
        // True asks for the atom only if it already exists, so looking for a title never creates
        // one on the server.
        auto name = textProperty (d, w, XInternAtom (d, "_NET_WM_NAME", True));
        return name.empty() ? textProperty (d, w, XA_WM_NAME) : name;
    }

    // Depth-first search with the root at depth 0, going down three levels because a window
    // manager may wrap an application's window in frames of its own. A match ends its branch, so a
    // child with the same title is not listed as well.
    void collect (::Display* d, ::Window w, const std::string& wanted, std::vector<XScreen::Window>& found, int depth)
    {
        XWindowAttributes attributes;

        // A window destroyed since the tree was read gives 0 here and is skipped. IsViewable also
        // demands that every ancestor is mapped.
        if (XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable && nameOf (d, w) == wanted)
        {
            int rx = 0, ry = 0;
            ::Window child;
            // The attributes hold a position relative to the parent, so the window's own origin is
            // translated to the root.
            XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &rx, &ry, &child);
            found.push_back ({ (unsigned long) w, rx, ry, attributes.width, attributes.height });
            return;
        }

        if (depth >= 3)
            return;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return;

        for (unsigned int i = 0; i < count; ++i)
            collect (d, children[i], wanted, found, depth + 1);

        if (children != nullptr)
            XFree (children);
    }
}

void XScreen::ignoreErrors()
{
    XSetErrorHandler (ignoreXErrors);
}

XScreen::~XScreen()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

bool XScreen::open()
{
    if (display == nullptr)
    {
        XSetErrorHandler (ignoreXErrors);
        display = XOpenDisplay (nullptr);
    }

    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension (asDisplay (display), &eventBase, &errorBase, &major, &minor) != 0;
}

std::vector<XScreen::Window> XScreen::viewableWindowsNamed (const std::string& name)
{
    std::vector<Window> found;

    if (display != nullptr)
    {
        auto* d = asDisplay (display);
        XSync (d, False);
        collect (d, DefaultRootWindow (d), name, found, 0);
    }

    return found;
}

bool XScreen::pixel (const Window& window, int x, int y, std::uint32_t& rgb)
{
    if (display == nullptr)
        return false;

    auto* d = asDisplay (display);
    // The coordinates are relative to the window. A point outside it makes the request fail, which
    // gives a null image and leaves rgb untouched.
    XImage* image = XGetImage (d, (::Window) window.id, x, y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    rgb = (std::uint32_t) (XGetPixel (image, 0, 0) & 0xffffff);
    XDestroyImage (image);
    return true;
}

bool XScreen::grab (const Window& window, std::vector<std::uint32_t>& rgb)
{
    if (display == nullptr || window.width <= 0 || window.height <= 0)
        return false;

    auto* d = asDisplay (display);
    XImage* image = XGetImage (d, (::Window) window.id, 0, 0, (unsigned) window.width, (unsigned) window.height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    // Row-major layout: in a window 100 wide, the pixel at x 5, y 2 lands at index 2 * 100 + 5 =
    // 205.
    rgb.resize ((size_t) window.width * (size_t) window.height);

    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            rgb[(size_t) y * (size_t) window.width + (size_t) x] = (std::uint32_t) (XGetPixel (image, x, y) & 0xffffff);

    XDestroyImage (image);
    return true;
}

void XScreen::click (int rootX, int rootY)
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    // Screen -1 means the one the pointer is on. The sync makes the server handle the move before
    // the press is sent; 30 and 60 are delays in milliseconds.
    XTestFakeMotionEvent (d, -1, rootX, rootY, 0);
    XSync (d, False);
    XTestFakeButtonEvent (d, 1, True, 30);
    XTestFakeButtonEvent (d, 1, False, 60);
    XSync (d, False);
}

void XScreen::movePointer (int rootX, int rootY)
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    XTestFakeMotionEvent (d, -1, rootX, rootY, 0);
    XSync (d, False);
}

} // namespace belvarion::test
