// Compiled alone and without the framework: X11's macros clash with names elsewhere.
#include "ui/look/OpenGLDisplay.h"

#if defined(__linux__)
 #include <X11/Xlib.h>
 #include <GL/glx.h>
#endif

bool displayOffersOpenGLSurface (int red, int green, int blue, int alpha, int depth, int stencil,
                                 int accumRed, int accumGreen, int accumBlue, int accumAlpha)
{
   #if defined(__linux__)
    // The framework opens the display named by DISPLAY; this asks the same server.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    int errorBase = 0, eventBase = 0;
    bool offered = false;

    if (glXQueryExtension (display, &errorBase, &eventBase))
    {
        // The framework's own request without its optional multisampling: the least it goes on to use.
        const int attributes[] = {
            GLX_RENDER_TYPE,      GLX_RGBA_BIT,
            GLX_DOUBLEBUFFER,     True,
            GLX_RED_SIZE,         red,
            GLX_GREEN_SIZE,       green,
            GLX_BLUE_SIZE,        blue,
            GLX_ALPHA_SIZE,       alpha,
            GLX_DEPTH_SIZE,       depth,
            GLX_STENCIL_SIZE,     stencil,
            GLX_ACCUM_RED_SIZE,   accumRed,
            GLX_ACCUM_GREEN_SIZE, accumGreen,
            GLX_ACCUM_BLUE_SIZE,  accumBlue,
            GLX_ACCUM_ALPHA_SIZE, accumAlpha,
            None
        };

        int count = 0;

        if (auto* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count))
        {
            offered = count > 0;
            XFree (configs);
        }
    }

    XCloseDisplay (display);
    return offered;
   #else
    (void) red; (void) green; (void) blue; (void) alpha; (void) depth; (void) stencil;
    (void) accumRed; (void) accumGreen; (void) accumBlue; (void) accumAlpha;
    return true;
   #endif
}
