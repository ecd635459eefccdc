#pragma once

// Shared by the display widgets' tests: a widget put on a private X server's screen (so that it is "showing" for
// its timers), snapshots kept as PNG files, and pixel measures of regions.

#include "tests/support/TestEnvironment.h"
#include "tests/ui/look/KeptPicture.h"
#include "tests/support/Xvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace belvarion::test::look
{

/** A private X server, and the framework set up as in the application (threaded Xlib, its own X error handlers)
    before its first window: the OpenGL render thread shares the display connection. */
inline bool screenReady (DisplayNeeds needs = DisplayNeeds::windows)
{
    if (! ensureDisplay (needs))
        return false;

    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    return true;
}

/** The test suite whose tests draw through OpenGL: a process that runs any of them starts its server with it. */
inline constexpr const char* openGLSuite = "Piano3DOnScreen";

/** The framework's desktop comes up once per process, and whichever test touches it first decides how: every test
    of these widgets therefore starts after the screen is ready. */
struct ScreenEnvironment : public ::testing::Environment
{
    void SetUp() override
    {
        const auto needs = runsAnyOf (openGLSuite) ? DisplayNeeds::openGL : DisplayNeeds::windows;
        ASSERT_TRUE (screenReady (needs)) << "Xvfb could not be started";
    }

    static bool runsAnyOf (const char* suite)
    {
        auto* unit = ::testing::UnitTest::GetInstance();

        for (int i = 0; i < unit->total_test_suite_count(); ++i)
            if (auto* s = unit->GetTestSuite (i);
                s != nullptr && std::strcmp (s->name(), suite) == 0 && s->test_to_run_count() > 0)
                return true;

        return false;
    }
};

inline ::testing::Environment* const screenEnvironment = ::testing::AddGlobalTestEnvironment (new ScreenEnvironment);

/** Puts a component on the desktop as its own window while it lives. */
class OnScreen
{
public:
    OnScreen (juce::Component& c, int width, int height) : component (c)
    {
        component.setBounds (40, 40, width, height);
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
    }

    ~OnScreen()
    {
        component.setVisible (false);
        component.removeFromDesktop();
    }

    juce::Component& component;
};

inline int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** The share of pixels of a region that pass `test`. */
template <typename Test>
float shareWhere (const juce::Image& image, juce::Rectangle<int> area, Test test)
{
    area = area.getIntersection (image.getBounds());
    int passing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            passing += test (image.getPixelAt (x, y)) ? 1 : 0;

    return area.isEmpty() ? 0.0f : (float) passing / (float) (area.getWidth() * area.getHeight());
}

/** The share of pixels of a region within `tolerance` of a colour. */
inline float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    return shareWhere (image, area, [&] (juce::Colour c) { return distance (c, colour) <= tolerance; });
}

/** A widget painted alone into an image of its size (no screen needed). */
inline juce::Image paintAlone (juce::Component& c, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
    return image;
}

} // namespace belvarion::test::look
