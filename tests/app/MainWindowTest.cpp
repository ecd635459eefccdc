/*
 * Checks the window's sizing arithmetic as plain values, without opening a window. One group
 * covers the scale and logical size derived from a client size; the other passes a work area,
 * frame borders and an optional QA size text to the placement function and reads back the client
 * rectangle, minimum size, log line and title.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

TEST (MainWindowScaling, ScaleGrowsUniformlyAndNeverShrinks)
{
    struct Case { int w, h; double scale; int lw, lh; };
    // The smaller of w/1280 and h/672 sets the scale, held at 1 or above: 2560x1000 gives min(2.0,
    // 1.488), so the logical width is 1720.32 rounded up to 1721.
    const Case cases[] = {
        { 1280, 672, 1.0, 1280, 672 },
        { 1000, 600, 1.0, 1000, 600 },
        { 2560, 1344, 2.0, 1280, 672 },
        { 2560, 1000, 1000.0 / 672.0, (int) std::ceil (2560 / (1000.0 / 672.0)), 672 },
    };

    for (auto& c : cases)
    {
        auto l = computeScaledLayout (c.w, c.h);
        EXPECT_DOUBLE_EQ (l.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ (l.logicalWidth, c.lw) << c.w << "x" << c.h;
        EXPECT_EQ (l.logicalHeight, c.lh) << c.w << "x" << c.h;
    }
}

TEST (MainWindowPlacement, FillsTheWorkAreaInsideTheFrame)
{
    // The borders run top, left, bottom, right. The far edges are 0.4 + 1919.0 = 1919.4 and 25.2 +
    // 1054.9 = 1080.1 before rounding inwards.
    auto p = computeMainWindowPlacement (juce::Rectangle<double> (0.4, 25.2, 1919.0, 1054.9), { 20, 2, 3, 4 }, {});
    // Work area: ceil of left/top (1, 26), floor of right/bottom (1919, 1080).
    EXPECT_FALSE (p.fullScreen);
    EXPECT_EQ (p.client, juce::Rectangle<int> (1 + 2, 26 + 20, 1918 - 2 - 4, 1054 - 20 - 3));
    EXPECT_EQ (p.minWidth, 960);
    EXPECT_EQ (p.minHeight, 600);
    EXPECT_EQ (p.logLine, "WINDOW: outer=1918x1054 client=1912x1031 workArea=1918x1054");
    EXPECT_TRUE (p.qaTitle.isEmpty());
}

TEST (MainWindowPlacement, SmallWorkAreaLowersTheMinimumSize)
{
    auto p = computeMainWindowPlacement (juce::Rectangle<double> (0, 0, 800, 500), {}, {});
    // The usual 960x600 minimum is capped by the work area on both axes.
    EXPECT_EQ (p.minWidth, 800);
    EXPECT_EQ (p.minHeight, 500);
    EXPECT_EQ (p.client, juce::Rectangle<int> (0, 0, 800, 500));
}

TEST (MainWindowPlacement, QaWindowSizeIsCentredAndNamesTheWindow)
{
    // Surrounding spaces and a capital X are accepted.
    auto p = computeMainWindowPlacement (juce::Rectangle<double> (0, 0, 1920, 1080), {}, " 1200X800 ");
    EXPECT_EQ (p.client, juce::Rectangle<int> (960 - 600, 540 - 400, 1200, 800));
    EXPECT_EQ (p.logLine, "WINDOW: outer=1200x800 client=1200x800 workArea=1920x1080");
    EXPECT_EQ (p.qaTitle, "Belvarion [QA outer=1200x800 client=1200x800 workArea=1920x1080]");

    // A QA size smaller than the usual minimum lowers the minimum instead of growing the window.
    auto small = computeMainWindowPlacement (juce::Rectangle<double> (0, 0, 1920, 1080), {}, "640x400");
    EXPECT_EQ (small.client.getWidth(), 640);
    EXPECT_EQ (small.minWidth, 640);
}

TEST (MainWindowPlacement, MalformedQaValueKeepsDefaultPlacementButRenames)
{
    // A missing or zero dimension rejects the whole value.
    for (auto* value : { "x800", "1200", "0x800", "abc" })
    {
        auto p = computeMainWindowPlacement (juce::Rectangle<double> (0, 0, 1920, 1080), {}, value);
        EXPECT_EQ (p.client, juce::Rectangle<int> (0, 0, 1920, 1080)) << value;
        EXPECT_TRUE (p.qaTitle.startsWith ("Belvarion [QA outer=1920x1080")) << value;
    }
}

TEST (MainWindowPlacement, NoPrimaryDisplayMeansFullScreen)
{
    EXPECT_TRUE (computeMainWindowPlacement (std::nullopt, {}, {}).fullScreen);
}
