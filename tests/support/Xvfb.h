#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::test
{

/** Makes sure DISPLAY names a running X server: when it is unset, starts a private Xvfb (1920 x 1080, 24 bit) that
    lives until the test process ends, and sets DISPLAY. Returns false when no server could be started. */
bool ensureDisplay();

} // namespace belvarion::test
