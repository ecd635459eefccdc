#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belvarion::test
{

/** A plain X11 client on the test's display, to look at and click into the windows of a child process. Kept free
    of the framework's headers, which clash with X11's macros. */
class XScreen
{
public:
    struct Window
    {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0; // on the root window
    };

    XScreen() = default;
    ~XScreen();

    /** Connects to $DISPLAY; false when no server answers or it lacks the XTEST extension. */
    bool open();

    /** The mapped top-level windows whose name is exactly `name`. */
    std::vector<Window> viewableWindowsNamed (const std::string& name);

    /** The 0xRRGGBB colour of a window's pixel; false when it cannot be read. */
    bool pixel (const Window& window, int x, int y, std::uint32_t& rgb);

    /** All pixels of a window, row by row, as 0xRRGGBB; false when they cannot be read. */
    bool grab (const Window& window, std::vector<std::uint32_t>& rgb);

    /** A left click at a root-window position. */
    void click (int rootX, int rootY);

    /** Moves the pointer to a root-window position, without a click. */
    void movePointer (int rootX, int rootY);

    /** Makes X errors of this process harmless (Xlib's own handler ends the process). The product installs the
        framework's handlers as a standalone application; a test process that opens windows needs this instead. */
    static void ignoreErrors();

private:
    void* display = nullptr;
};

} // namespace belvarion::test
