// Kept apart from the framework's headers, which clash with X11's macros.

#include <X11/Xlib.h>

namespace belvarion::test::organeditor
{

namespace
{
    // Xlib's own handler ends the process on any error; a bare server without a window manager raises a few.
    int ignoreOrganEditorXError (Display*, XErrorEvent*) { return 0; }
}

void ignoreXErrors()
{
    XSetErrorHandler (ignoreOrganEditorXError);
}

} // namespace belvarion::test::organeditor
