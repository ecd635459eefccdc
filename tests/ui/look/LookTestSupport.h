#pragma once

// Painting the look into images and reading what came out: pixel distances, shares of a region near a colour, the
// bounding box of the pixels that pass a test.

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <functional>

namespace belvarion::test::look
{

inline juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);

    if (! fill.isTransparent())
    {
        juce::Graphics g (image);
        g.fillAll (fill);
    }

    return image;
}

/** Paints into a fresh image of the given size (transparent unless a background is given). */
inline juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& paint,
                              juce::Colour background = juce::Colours::transparentBlack)
{
    auto image = blankImage (w, h, background);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Sum of the channel differences (RGB only). */
inline int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 8) { return distance (a, b) <= tolerance; }

/** A colour as 0xAARRGGBB text, for failure messages. */
inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** The share of a region's pixels that pass a test. */
inline float shareWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    area = area.getIntersection (image.getBounds());
    int passing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            passing += test (image.getPixelAt (x, y)) ? 1 : 0;

    return area.isEmpty() ? 0.0f : (float) passing / (float) (area.getWidth() * area.getHeight());
}

inline float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    return shareWhere (image, area, [colour, tolerance] (juce::Colour c) { return c.getAlpha() > 200 && distance (c, colour) <= tolerance; });
}

/** The smallest rectangle holding every pixel that passes a test (empty when none does). */
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test,
                                         juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();

    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }

    return left == INT_MAX ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

/** Number of pixels with any coverage. */
inline int inkCount (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** A component standing in for a page: carries "solmeaDesktopShell" when asked to. */
struct FamilyHost : juce::Component
{
    enum class Family { shell, controls, classic };

    explicit FamilyHost (Family f)
    {
        if (f == Family::shell)
            getProperties().set ("solmeaDesktopShell", true);
        else if (f == Family::classic)
            getProperties().set ("solmeaDesktopShell", false);
    }
};

inline const char* familyName (FamilyHost::Family f)
{
    return f == FamilyHost::Family::shell ? "shell" : f == FamilyHost::Family::controls ? "controls" : "classic";
}

} // namespace belvarion::test::look
