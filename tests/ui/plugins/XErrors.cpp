// Kept apart from the framework's headers, which clash with X11's macros.

#include <X11/Xlib.h>

namespace belvarion::test::pluginpage
{

namespace
{
    // Xlib's own handler ends the process on any error; windows on a bare server (no window manager) meet a few.
    int ignorePluginPageXError (Display*, XErrorEvent*) { return 0; }
}

void ignorePluginPageXErrors()
{
    XSetErrorHandler (ignorePluginPageXError);
}

} // namespace belvarion::test::pluginpage
