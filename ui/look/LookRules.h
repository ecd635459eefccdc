#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small rules the default look's drawing shares: its fixed colours, the colour tests that mark a button as
    active, green or amber, and a few geometry helpers. Pure functions; any thread. */
namespace BelvarionLook
{
    namespace Palette
    {
        inline const juce::Colour windowBlack { 0xff0a0a0du };
        inline const juce::Colour panel { 0xff14141au };
        inline const juce::Colour widget { 0xff1c1c24u };
        inline const juce::Colour outline { 0xff2b2b36u };
        inline const juce::Colour text { 0xfff5f3f4u };
        inline const juce::Colour mutedText { 0xffa3a1adu };
        inline const juce::Colour accent { 0xffd92b40u };
        inline const juce::Colour lightAccent { 0xffff5a6eu };
        inline const juce::Colour focusRed { 0xffff6b7du };
        inline const juce::Colour toggledRedText { 0xffff8a98u };
        inline const juce::Colour green { 0xff3ddc84u };
        inline const juce::Colour amber { 0xfff4b73bu };
    }

    /** A colour with its alpha replaced. */
    inline juce::Colour atAlpha (juce::Colour c, float alpha) { return c.withAlpha (alpha); }
    /** A colour with its alpha multiplied. */
    inline juce::Colour fadedBy (juce::Colour c, float factor) { return c.withMultipliedAlpha (factor); }

    /** Red clearly above green and blue. */
    inline bool isRedDominant (juce::Colour c)
    {
        return (float) c.getBlue() * 1.1f < (float) c.getRed() && (float) c.getGreen() * 1.35f < (float) c.getRed();
    }

    inline bool isGreenColour (juce::Colour c)
    {
        const auto hue = c.getHue();
        return hue > 0.2f && hue < 0.48f && c.getBrightness() > 0.3f;
    }

    /** A button is active when toggled on, or when its background is a strong red or green. */
    inline bool isActiveColour (bool toggleOn, juce::Colour c)
    {
        return toggleOn || (c.getSaturation() > 0.3f && (isRedDominant (c) || isGreenColour (c)));
    }

    inline bool isAmberDesktop (juce::Colour c)
    {
        const auto hue = c.getHue();
        return hue >= 0.08f && hue <= 0.18f && c.getSaturation() > 0.3f && c.getBrightness() > 0.3f;
    }

    inline bool isAmberClassic (juce::Colour c)
    {
        const auto hue = c.getHue();
        return hue >= 0.07f && hue <= 0.18f && c.getSaturation() > 0.24f && c.getBrightness() > 0.18f;
    }

    inline bool isBrightRedClassic (juce::Colour c, const juce::String& componentId)
    {
        return isRedDominant (c) && c.getBrightness() >= 0.52f && componentId != "emptyChannelAdd";
    }

    /** Component id "headerNav" or beginning with "nav". */
    inline bool isNavigationId (const juce::String& id) { return id == "headerNav" || id.startsWith ("nav"); }

    /** A rectangle shrunk on every side, width and height kept at 0 or more. */
    inline juce::Rectangle<float> insetClamped (juce::Rectangle<float> r, float dx, float dy)
    {
        return { r.getX() + dx, r.getY() + dy, juce::jmax (0.0f, r.getWidth() - 2.0f * dx),
                 juce::jmax (0.0f, r.getHeight() - 2.0f * dy) };
    }

    inline juce::Rectangle<float> insetClamped (juce::Rectangle<float> r, float d) { return insetClamped (r, d, d); }

    /** The point at an angle (radians, clockwise from twelve o'clock) and distance from a centre. */
    inline juce::Point<float> onCircle (juce::Point<float> centre, float distance, float angle)
    {
        return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
    }

    /** A colour written as 0xAARRGGBB. */
    inline juce::Colour col (juce::uint32 argb) { return juce::Colour (argb); }

    /** A stroke with rounded joints and ends, as every line of the look is drawn. */
    inline juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    /** The framework's slider proportion of a value (0..1 along its range, skew included). */
    inline double proportionOfValue (juce::Slider& s, double value)
    {
        return s.valueToProportionOfLength (value);
    }

    /** Which of the twelve segments of the level meter are lit for a level (0..1; NaN and negatives count as 0). */
    inline bool levelMeterSegmentLit (int index, float level)
    {
        if (! std::isfinite (level) || level < 0.0f)
            level = 0.0f;

        level = juce::jmin (level, 1.0f);
        return ((float) index + 0.35f) / 12.0f <= level && level > 0.002f;
    }

    /** Integer sizes a section header must ask for so that the framework's "+ half the height, + a quarter of the
        width" lands on the wanted size (or the nearest size above it that the framework can reach). */
    inline int preGrowHeaderHeight (int wanted)
    {
        for (int h = juce::jmax (0, (wanted * 2) / 3 - 1);; ++h)
            if (h + h / 2 >= wanted)
                return h;
    }

    inline int preGrowHeaderWidth (int wanted)
    {
        for (int w = juce::jmax (0, (wanted * 4) / 5 - 1);; ++w)
            if (w + w / 4 >= wanted)
                return w;
    }
}
