// Kept apart from the framework's headers, which clash with X11's macros.

#include <X11/Xlib.h>

namespace belvarion::test::app
{

namespace
{
    // Xlib's own handler ends the process on any error; a dialog window on a bare server (no window manager, so
    // some atoms are missing) meets a few, which the product lives through with the framework's handlers.
    int ignorePluginWindowXError (Display*, XErrorEvent*) { return 0; }
}

void ignorePluginWindowXErrors()
{
    XSetErrorHandler (ignorePluginWindowXError);
}

} // namespace belvarion::test::app
