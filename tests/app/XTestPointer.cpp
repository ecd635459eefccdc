/*
 * Moves the X pointer and presses buttons and keys through the XTEST extension, over one
 * connection that opens on first use and is shared by later calls. Every action first asks
 * display() for that connection and returns false without one, then sends its fake events and
 * syncs with the server. The shared state has no lock, so calls must not overlap across threads.
 */
#include "tests/app/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace belvarion::test::xtest
{

namespace
{
    ::Display* connection = nullptr;
    std::string connectedTo;
    // Asked once per connection: a server without the extension stays connected, and later calls
    // fail on this flag alone.
    bool connectionHasXTest = false;

    ::Display* display (std::string* why)
    {
        const char* named = std::getenv ("DISPLAY");
        const std::string name = named != nullptr ? named : "";

        // A test that starts its own server after an earlier one gets a connection to it.
        if (connection != nullptr && connectedTo != name)
        {
            // If DISPLAY changes from ":98" to ":99", the old connection closes here and the block
            // below opens the new one.
            XCloseDisplay (connection);
            connection = nullptr;
        }

        if (connection == nullptr)
        {
            // A null name makes Xlib read DISPLAY itself. A failed open leaves the connection
            // null, so the next call tries again.
            connection = XOpenDisplay (nullptr);
            connectedTo = name;

            if (connection == nullptr)
            {
                if (why != nullptr)
                    *why = "the display \"" + name + "\" cannot be reached";

                return nullptr;
            }

            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            connectionHasXTest = XTestQueryExtension (connection, &eventBase, &errorBase, &major, &minor) != 0;
        }

        if (! connectionHasXTest)
        {
            if (why != nullptr)
                *why = "the X server of \"" + name + "\" has no XTEST extension";

            return nullptr;
        }

        return connection;
    }

    // XQueryPointer returns False when the pointer is on another screen than this root, so the
    // coordinates count only after it succeeds.
    bool pointerAt (::Display* d, int x, int y)
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        return XQueryPointer (d, DefaultRootWindow (d), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)
               && rootX == x && rootY == y;
    }
}

// Makes the next call connect afresh even under an unchanged DISPLAY, which display() cannot
// notice by comparing names.
void forget()
{
    // Left open: the descriptor goes with the process.
    connection = nullptr;
    connectedTo.clear();
}

bool ready (std::string* why)
{
    return display (why) != nullptr;
}

bool moveTo (int x, int y, int timeoutMs)
{
    auto* d = display (nullptr);

    if (d == nullptr)
        return false;

    // Screen -1 means the one the pointer is on. A point outside it is never reached, so the call
    // returns false after timeoutMs.
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XSync (d, False);

    // The server moves the pointer as it takes the request; asking until it says so covers a server that queues it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! pointerAt (d, x, y))
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

bool button (int number, bool down)
{
    auto* d = display (nullptr);

    if (d == nullptr || XTestFakeButtonEvent (d, (unsigned int) number, down ? True : False, CurrentTime) == 0)
        return false;

    // Waits until the server has processed the event, not until the receiving window has handled
    // it.
    XSync (d, False);
    return true;
}

namespace
{
    /** Presses and releases the key, with Control held down through it when asked; the server has taken the events on
        return. */
    bool fakeKeyPress (const char* keyName, bool withControl)
    {
        auto* d = display (nullptr);

        if (d == nullptr)
            return false;

        const auto symbol = XStringToKeysym (keyName);
        // The code names a physical key without modifiers: "A" and "a" give the same one, and no
        // Shift is added.
        const auto code = symbol != NoSymbol ? XKeysymToKeycode (d, symbol) : 0;
        const auto control = withControl ? XKeysymToKeycode (d, XK_Control_L) : 0;

        // Checked before any event goes out, so an unknown key never leaves Control held down.
        if (code == 0 || (withControl && control == 0))
            return false;

        if (withControl)
            XTestFakeKeyEvent (d, control, True, CurrentTime);

        XTestFakeKeyEvent (d, code, True, CurrentTime);
        XTestFakeKeyEvent (d, code, False, CurrentTime);

        if (withControl)
            XTestFakeKeyEvent (d, control, False, CurrentTime);

        XSync (d, False);
        return true;
    }
}

bool key (const char* keyName) { return fakeKeyPress (keyName, false); }
bool keyWithControl (const char* keyName) { return fakeKeyPress (keyName, true); }

} // namespace belvarion::test::xtest
