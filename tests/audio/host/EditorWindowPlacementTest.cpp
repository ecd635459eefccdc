// Where floating plug-in windows open: the cascade over five positions, and a window kept on the main window's
// display.

#include "audio/host/EditorWindowPlacement.h"

#include <gtest/gtest.h>

using belvarion::audiohost::floatingWindowBounds;
using Rect = juce::Rectangle<int>;

TEST (EditorWindowPlacement, WindowsCascadeOverFivePositionsFromTheMainWindow)
{
    const juce::Point<int> main { 100, 50 };
    const int offsets[] = { 40, 80, 120, 160, 200, 40, 80 };

    for (int open = 0; open < 7; ++open)
        EXPECT_EQ (floatingWindowBounds (main, open, { 400, 300 }, std::nullopt),
                   Rect (100 + offsets[open], 50 + offsets[open], 400, 300)) << open;
}

TEST (EditorWindowPlacement, AWindowIsKeptOnTheMainWindowsDisplay)
{
    const Rect display (0, 0, 1280, 720);

    // Larger than the display: shrunk to it and placed at its corner.
    EXPECT_EQ (floatingWindowBounds ({ 10, 10 }, 0, { 2000, 1500 }, display), display);

    // Reaching past the right and bottom edges: moved back inside.
    EXPECT_EQ (floatingWindowBounds ({ 1000, 600 }, 2, { 500, 300 }, display), Rect (780, 420, 500, 300));

    // A display that does not start at the origin (a second screen at the left).
    const Rect left (-1920, 0, 1920, 1080);
    EXPECT_EQ (floatingWindowBounds ({ -2100, -50 }, 0, { 600, 400 }, left), Rect (-1920, 0, 600, 400));

    // Inside already: unchanged.
    EXPECT_EQ (floatingWindowBounds ({ 100, 100 }, 1, { 300, 200 }, display), Rect (180, 180, 300, 200));
}
