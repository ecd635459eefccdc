#pragma once

/** Whether the display the windows open on can give a window a double-buffered RGBA OpenGL surface with these bits.
    On X11 the framework creates its context without asking: on a server without the GLX extension (a remote
    session, a broken driver) it reads a configuration it never got and takes the whole program down, sound
    included. Whatever draws through OpenGL asks here first and paints without it on a no. It answers over a
    connection of its own, so any thread may ask. */
bool displayOffersOpenGLSurface (int red, int green, int blue, int alpha, int depth, int stencil,
                                 int accumRed, int accumGreen, int accumBlue, int accumAlpha);
