#pragma once

// Rendering the drawn instrument's artwork into images: photo space mapped to pixels at a chosen scale, the pixel of a
// photo point, and an optional dump of the rendered images for a person to look at (BELVARION_PANEL_ART_DUMP names a
// folder).

#include "tests/ui/look/LookTestSupport.h"

#include <functional>

namespace belvarion::test::panelart
{

/** Paints in photo space: the photo band x 21..2151, y y0..y1 scaled by `scale` into a fresh opaque-black image. */
inline juce::Image renderPhotoBand (float scale, float y0, float y1, const std::function<void (juce::Graphics&)>& paint,
                                    juce::Colour background = juce::Colours::black)
{
    const int w = juce::roundToInt (2130.0f * scale), h = (int) std::ceil ((y1 - y0) * scale);
    return look::paintInto (w, h, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::translation (-21.0f, -y0).scaled (scale));
        paint (g);
    }, background);
}

/** Paints a small photo-space window (x0, y0, w, h) at `scale` into a fresh image. */
inline juce::Image renderPhotoWindow (juce::Rectangle<float> window, float scale,
                                      const std::function<void (juce::Graphics&)>& paint,
                                      juce::Colour background = juce::Colours::transparentBlack)
{
    return look::paintInto ((int) std::ceil (window.getWidth() * scale), (int) std::ceil (window.getHeight() * scale),
                            [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::translation (-window.getX(), -window.getY()).scaled (scale));
        paint (g);
    }, background);
}

/** The pixel under a photo point in an image made by renderPhotoBand. */
inline juce::Colour photoPixel (const juce::Image& image, float scale, float y0, float x, float y)
{
    return image.getPixelAt ((int) std::floor ((x - 21.0f) * scale), (int) std::floor ((y - y0) * scale));
}

/** Writes the image as a PNG into the dump folder when one is named. */
inline void dumpImage (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("BELVARION_PANEL_ART_DUMP", {});
    if (folder.isEmpty())
        return;

    juce::File file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace belvarion::test::panelart
