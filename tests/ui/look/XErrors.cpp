// Kept apart from the framework's headers, which clash with X11's macros.

#include <X11/Xlib.h>

namespace belvarion::test::look
{

namespace
{
    // Xlib's own handler ends the process on any error; a test process that opens windows on a bare server (no
    // window manager, so some atoms are missing) must live through them, as the product does with the framework's
    // handlers.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

void ignoreXErrors()
{
    XSetErrorHandler (ignoreXError);
}

} // namespace belvarion::test::look
