/*
 * Draws the studio's buttons, toggles, combo boxes, sliders and level meter with plain JUCE
 * graphics calls. The look keeps no changing state of its own: what a control shows comes from the
 * component passed in, through its enabled, toggle and focus state, its component id and its
 * "liveCamIcon" property. JUCE paints a text button in two steps, first the background and then
 * the icon and text on top. The meter works apart from the look: one conversion from linear level
 * to decibels feeds both its segments and its readout, so the two agree.
 */
#include "studio/LiveCamLookAndFeel.h"
#include "ui/look/StudioVisualState.h"

#include <cmath>

namespace solmeastudio
{

namespace
{
    constexpr juce::uint32 liveCamText = 0xfff5f3f4;
    constexpr juce::uint32 liveCamRed = 0xffd92b40;
    constexpr juce::uint32 liveCamLine = 0xff2b2b36;

    bool isRecordButton (const juce::Component& c) { return c.getComponentID() == "liveCamRecord"; }

    // Moves the corner by dx and dy and takes `by` off both sizes, so an even margin needs `by` to
    // be twice the offset. Sizes stop at zero, so a tiny control does not produce a negative
    // rectangle.
    juce::Rectangle<float> shrunkNonNegative (juce::Rectangle<float> r, float dx, float dy, float by)
    {
        return { r.getX() + dx, r.getY() + dy, std::max (0.0f, r.getWidth() - by), std::max (0.0f, r.getHeight() - by) };
    }

    // The scale ends at -60 dB: 1.0 gives 0, 0.1 gives -20, and 0.001 or less gives -60. Zero,
    // negative and NaN levels fail the test and never reach the logarithm.
    float levelToDb (float level) { return level > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (level)) : -60.0f; }
}

// Colours for parts that are painted by looking up a colour id. The overrides below use their
// constants directly, so changing an entry here does not recolour what they draw.
LiveCamLookAndFeel::LiveCamLookAndFeel()
{
    setColour (0x1000b00, juce::Colour (0xff24242e));
    setColour (0x1000a00, juce::Colour (liveCamText));
    setColour (0x1000c00, juce::Colour (liveCamLine));
    setColour (0x1000700, juce::Colour (0xff21212a));
    setColour (0x1000600, juce::Colour (liveCamText));
    setColour (0x1000900, juce::Colour (0xff4b2735));
    setColour (0x1000800, juce::Colours::white);
    setColour (0x1001400, juce::Colour (liveCamText));
    setColour (0x1001500, juce::Colours::transparentBlack);
    setColour (0x1001700, juce::Colours::transparentBlack);
    setColour (0x1000281, juce::Colour (liveCamText));
    setColour (0x1000202, juce::Colour (liveCamRed).withAlpha (0.35f));
}

void LiveCamLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    // The 1 px outline is centred on the edge of r and reaches half a pixel beyond it; the 0.6 px
    // inset keeps it within the component.
    const auto r = shrunkNonNegative (button.getLocalBounds().toFloat(), 0.6f, 0.6f, 1.2f);
    const bool record = isRecordButton (button);
    auto base = juce::Colour (record ? liveCamRed : button.getToggleState() ? 0xff2a1219 : 0xff1c1c24);

    if (highlighted)
        base = base.brighter (0.08f);

    if (down)
        base = base.darker (0.15f);

    const bool enabled = button.isEnabled();
    g.setColour (base.withMultipliedAlpha (enabled ? 1.0f : 0.35f));
    g.fillRoundedRectangle (r, 6.0f);

    if (! record)
    {
        const auto outline = button.getToggleState() ? juce::Colour (liveCamRed).withAlpha (0.45f) : juce::Colour (liveCamLine);
        g.setColour (outline.withMultipliedAlpha (enabled ? 1.0f : 0.4f));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    if (button.hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (liveCamText).withAlpha (0.6f));
        g.drawRoundedRectangle (shrunkNonNegative (r, 2.0f, 2.0f, 4.0f), 7.0f, 1.0f);
    }
}

juce::Font LiveCamLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (buttonHeight >= 40 ? 14.0f : 12.5f, juce::Font::bold);
}

void LiveCamLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto colour = juce::Colour (liveCamText).withAlpha (button.isEnabled() ? 1.0f : 0.32f);
    g.setColour (colour);

    const auto bounds = button.getLocalBounds().toFloat();
    juce::Rectangle<float> area (bounds.getX() + 12.0f, bounds.getY() + 3.0f, std::max (0.0f, bounds.getWidth() - 24.0f),
                                 std::max (0.0f, bounds.getHeight() - 6.0f));

    // A property that was never set reads as void. Any other value, even a name that no branch
    // below matches, reserves the icon column and aligns the text left.
    const auto property = button.getProperties()["liveCamIcon"];
    const bool hasIcon = ! property.isVoid();

    if (hasIcon)
    {
        // In a 120 x 36 button the area is 96 x 30 at (12, 3): the 17 px icon lands at (13, 9.5)
        // in a 19 px column, and after an 8 px gap the text starts at x = 39. Both minimums shrink
        // the column and the gap in a narrow button.
        const float i = std::min (area.getWidth(), 19.0f);
        const float ix = area.getX() + (i - 17.0f) / 2.0f, iy = area.getY() + (area.getHeight() - 17.0f) / 2.0f;
        area.removeFromLeft (i);
        area.removeFromLeft (std::min (area.getWidth(), 8.0f));

        const auto icon = property.toString();

        if (icon == "camera")
        {
            cameraIcon (g, { ix, iy, 17.0f, 17.0f });
        }
        else if (icon == "record")
        {
            g.fillEllipse (ix + 3.0f, iy + 3.0f, 11.0f, 11.0f);
        }
        else if (icon == "stop")
        {
            g.fillRoundedRectangle (ix + 3.0f, iy + 3.0f, 11.0f, 11.0f, 2.0f);
        }
        else if (icon == "back")
        {
            g.drawLine (ix + 15.0f, iy + 8.5f, ix + 2.0f, iy + 8.5f, 1.5f);
            juce::Path head;
            head.startNewSubPath (ix + 7.0f, iy + 3.0f);
            head.lineTo (ix + 2.0f, iy + 8.5f);
            head.lineTo (ix + 7.0f, iy + 14.0f);
            g.strokePath (head, juce::PathStrokeType (1.5f));
        }
        else if (icon == "play")
        {
            juce::Path triangle;
            triangle.addTriangle (ix + 4.0f, iy + 2.0f, ix + 15.0f, iy + 8.5f, ix + 4.0f, iy + 15.0f);
            g.fillPath (triangle);
        }
    }

    g.drawFittedText (button.getButtonText(), area.toNearestInt(),
                      hasIcon ? juce::Justification::centredLeft : juce::Justification::centred, 1, 0.85f);
}

void LiveCamLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    const auto b = toggle.getLocalBounds().toFloat();
    // The top of an 18 px band centred in the height. At a height of 30 it is 6, so the track runs
    // from 7 to 23 and the knob from 10 to 20, both centred on 15.
    const float t = b.getY() + b.getHeight() / 2.0f - 9.0f;
    const bool on = toggle.getToggleState();

    g.setColour (juce::Colour (on ? liveCamRed : liveCamLine));
    g.fillRoundedRectangle (0.0f, t + 1.0f, 29.0f, 16.0f, 8.0f);
    g.setColour (juce::Colour (liveCamText));
    g.fillEllipse (on ? 15.0f : 3.0f, t + 4.0f, 10.0f, 10.0f);

    g.setFont (juce::Font (12.0f));
    g.drawText (toggle.getButtonText(), juce::Rectangle<float> (b.getX() + 37.0f, b.getY(), std::max (0.0f, b.getWidth() - 37.0f), b.getHeight()),
                juce::Justification::centredLeft, true);
}

void LiveCamLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // A given height below 34, zero included, is raised to 34.
    idealHeight = std::max (standardHeight, 34);
    idealWidth = juce::roundToInt (RoroVazuRozUder::getPopupMenuFont().getStringWidthFloat (text)) + 100;
}

void LiveCamLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    const bool enabled = box.isEnabled();

    g.setColour (juce::Colour (0xff1c1c24).withAlpha (enabled ? 1.0f : 0.4f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (box.hasKeyboardFocus (false) ? liveCamRed : liveCamLine));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    juce::Path arrow;
    const float w = (float) width, h = (float) height;
    arrow.startNewSubPath (w - 19.0f, h / 2.0f - 2.0f);
    arrow.lineTo (w - 15.0f, h / 2.0f + 2.0f);
    arrow.lineTo (w - 11.0f, h / 2.0f - 2.0f);
    g.setColour (juce::Colour (0xffa3a1ad).withAlpha (enabled ? 1.0f : 0.35f));
    g.strokePath (arrow, juce::PathStrokeType (1.4f));
}

juce::Font LiveCamLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (12.5f); }

void LiveCamLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 25, which is 6 px before the chevron that drawComboBox starts at
    // width - 19. Move one and the other has to follow.
    label.setBounds (10, 1, box.getWidth() - 35, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// sliderPos is a pixel position used as an x coordinate, not the slider's value, and the style is
// ignored, so the drawing fits a horizontal slider with one thumb.
void LiveCamLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float a = slider.isEnabled() ? 1.0f : 0.28f;
    const float c = (float) y + (float) height / 2.0f;
    const juce::Rectangle<float> track ((float) x, c - 2.5f, (float) width, 5.0f);

    g.setColour (juce::Colour (0xff101014).withAlpha (a));
    g.fillRoundedRectangle (track, 2.5f);
    g.setColour (juce::Colour (liveCamLine).withAlpha (0.65f * a));
    g.drawRoundedRectangle (track, 2.5f, 1.0f);

    g.setColour (juce::Colour (liveCamRed).withAlpha (a));
    g.fillRoundedRectangle ((float) x, c - 2.5f, std::max (0.0f, sliderPos - (float) x), 5.0f, 2.5f);
    g.setColour (juce::Colour (liveCamRed).withAlpha (0.28f * a));
    g.fillEllipse (sliderPos - 8.0f, c - 8.0f, 16.0f, 16.0f);
    g.setColour (juce::Colour (liveCamText).withAlpha (a));
    g.fillEllipse (sliderPos - 5.5f, c - 5.5f, 11.0f, 11.0f);
}

//==============================================================================
juce::String LevelMeter::readoutFor (float level)
{
    // 0.001 is -60 dB, the bottom of the scale, so the readout changes to infinity at the point
    // where no segment is lit.
    if (level > 0.001f)
        return juce::String (levelToDb (level)) + " dB";

    return juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e dB");
}

// Segment i lights above i * 60 / 36 - 60 dB. A level of 0.5 is about -6.02 dB: segment 32 (-6.67)
// lights and segment 33 (-5) does not, so 33 are lit. The comparison is strict, so silence lights
// none. paint uses the same threshold, and the two must stay alike.
int LevelMeter::litSegmentsFor (float level)
{
    const float db = levelToDb (level);
    int lit = 0;

    for (int i = 0; i < 36; ++i)
        if (db > (float) i * 60.0f / 36.0f - 60.0f)
            ++lit;

    return lit;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), w = b.getWidth(), h = b.getHeight();
    const float db = levelToDb (level);
    // The right 48 px are kept for the readout and a gap. A width of 408 leaves 360, so bars of 8
    // px stand 10 px apart. At a width of 48 or less the segments lie on top of each other at the
    // left edge.
    const float u = std::max (w, 48.0f) - 48.0f;
    const float sw = std::max (u / 36.0f - 2.0f, 1.0f);

    for (int i = 0; i < 36; ++i)
    {
        const float t = (float) i * 60.0f / 36.0f - 60.0f;
        // The colour follows the segment's own threshold, not the level: 0 to 28 are green, 29
        // (-11.67 dB) to 34 amber, and 35 (-1.67 dB) red.
        const auto colour = juce::Colour (t > -3.0f ? liveCamRed : t > -12.0f ? 0xffdab577 : 0xff3ddc84);
        g.setColour (db > t ? colour : juce::Colour (liveCamLine).withAlpha (0.5f));
        g.fillRoundedRectangle (x + (float) i * u / 36.0f, 4.0f, sw, 8.0f, 1.0f);
    }

    const float readout = std::min (w, 44.0f);
    g.setColour (juce::Colour (0xffa3a1ad));
    g.setFont (juce::Font (10.0f));
    g.drawText (readoutFor (level), juce::Rectangle<float> (x + w - readout, b.getY(), readout, h),
                juce::Justification::centredRight, true);
}

} // namespace solmeastudio
