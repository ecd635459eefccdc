#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::test
{

/** What a test asks of its X server. Loading the server's OpenGL (the software renderer) costs about as much as
    starting the rest of it: only the tests that draw through OpenGL ask for it. */
enum class DisplayNeeds
{
    windows,
    openGL
};

/** Makes sure DISPLAY names a running X server: when it is unset, starts a private Xvfb (1920 x 1080, 24 bit) that
    lives until the test process ends, and sets DISPLAY. Returns false when no server could be started, or when
    OpenGL is asked of a server this process started without it (ctest runs each test in a process of its own). */
bool ensureDisplay (DisplayNeeds needs = DisplayNeeds::windows);

} // namespace belvarion::test
