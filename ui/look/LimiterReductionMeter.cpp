/*
 * Shows a limiter's gain reduction as a bar that grows downward from 0 dB. A timer tick calls
 * refresh, which reads the source, feeds the value to the ballistics and asks for a repaint if
 * tick reports a change. paint lays out header, value row and body from top to bottom, and hands
 * the body to paintBody when it is large enough. Painting takes its levels from the ballistics and
 * never from the source, so a repaint for another reason does not advance the meter.
 */
#include "ui/look/LimiterReductionMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour amber (0xffffb020);
    const juce::Colour orange (0xffff8810);
    const juce::Colour red (0xffff1744);

    // Both limits are exclusive: -2.9 dB is amber, exactly -3 is orange and exactly -6 is already
    // red.
    juce::Colour segmentColour (float level)
    {
        if (level > -3.0f)
            return amber;

        if (level > -6.0f)
            return orange;

        return red;
    }
}

LimiterReductionMeter::LimiterReductionMeter (std::function<float()> sourceToUse)
    : source (std::move (sourceToUse))
{
    setTooltip (juce::String::fromUTF8 ("REDUÇÃO DO LIMITER (GR) — medidor de compressão do Master True-Peak contra distorção"));
    startTimerHz (LimiterMeterBallistics::refreshRateHz);
}

LimiterReductionMeter::~LimiterReductionMeter()
{
    // Ends the callbacks before source and ballistics, which they use, are destroyed.
    stopTimer();
}

void LimiterReductionMeter::timerCallback()
{
    refresh (isShowing());
}

bool LimiterReductionMeter::refresh (bool onScreen)
{
    if (! onScreen || getWidth() <= 0 || getHeight() <= 0)
    {
        ballistics.rest();
        return false;
    }

    // Calling an empty std::function would throw, so a missing source reads as no reduction.
    const float reading = source ? source() : 0.0f;

    if (! ballistics.tick (reading))
        return false;

    repaint();
    return true;
}

void LimiterReductionMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // From here on the height is at least 24, so the header gets its full 12 pixels.
    if (bounds.getWidth() < 8.0f || bounds.getHeight() < 24.0f)
        return;

    const bool active = isActive();
    const float bar = ballistics.getBar();

    // Background and outline.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff151014), 0.0f, bounds.getY(),
                                             juce::Colour (0xff050607), 0.0f, bounds.getBottom(), false));
    g.fillRoundedRectangle (bounds, 4.0f);

    if (active)
    {
        g.setColour (amber.withAlpha (0.45f));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.2f);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.028f));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 0.8f);
    }

    // Header with "GR".
    auto rest = bounds;
    const auto header = rest.removeFromTop (std::min (bounds.getHeight(), 12.0f));
    const auto strip = header.reduced (3.0f, 2.0f);

    if (active)
    {
        g.setColour (amber);
        g.fillRoundedRectangle (strip, 2.5f);
        g.setColour (amber.withAlpha (0.35f));
        g.drawRoundedRectangle (strip, 3.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff28241b));
        g.fillRoundedRectangle (strip, 2.5f);
    }

    g.setFont (juce::Font (7.5f).withExtraKerningFactor (0.08f));
    g.setColour (active ? juce::Colour (0xff1a1207) : juce::Colours::white.withAlpha (0.4f));
    g.drawText ("GR", strip, juce::Justification::centred, false);

    // Value row at the bottom, one pixel below the header.
    rest.removeFromTop (1.0f);
    // The value row is served before the body. At height 24 it gets the 11 pixels left and the
    // body nothing; paintBody first runs at height 46, where 46 - 12 - 1 - 17 - 2 - 4 = 10.
    const auto valueRow = rest.removeFromBottom (std::min (17.0f, rest.getHeight()));
    // Values between -0.1 and 0 would otherwise be printed as "-0.0" or flicker in the last digit.
    const juce::String text = bar <= -0.1f ? juce::String (bar, 1) : juce::String ("0.0");

    if (bar <= -6.0f)
        g.setColour (red);
    else if (active)
        g.setColour (amber);
    else
        g.setColour (juce::Colours::white.withAlpha (0.45f));

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 8.5f, juce::Font::plain));
    g.drawFittedText (text, valueRow.toNearestInt(), juce::Justification::centred, 1);

    // Body between header and value row.
    auto body = rest;
    body = body.withTrimmedLeft (2.5f).withTrimmedRight (2.5f).withTrimmedTop (2.0f);
    body = body.withHeight (std::max (0.0f, body.getHeight() - 4.0f));

    if (body.getWidth() >= 4.0f && body.getHeight() >= 10.0f)
        paintBody (g, body);
}

void LimiterReductionMeter::paintBody (juce::Graphics& g, juce::Rectangle<float> body) const
{
    const float bar = ballistics.getBar();
    const float marker = ballistics.getMarker();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1014), body.getX(), 0.0f,
                                             juce::Colour (0xff08090c), body.getRight(), 0.0f, false));
    g.fillRoundedRectangle (body, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.03f));
    g.drawRoundedRectangle (body, 2.0f, 1.0f);

    // Inverse mappings between dB and y. With a body 160 high, -4 dB lies 160 * 4 / 16 = 40 pixels
    // down. levelAt divides by the height, which paint has checked to be at least 10.
    auto positionOf = [&] (float dB) { return body.getY() + body.getHeight() * (dB / scaleBottomDb); };
    auto levelAt = [&] (float y) { return scaleBottomDb * (y - body.getY()) / body.getHeight(); };

    // Segments are 1.3 high at a pitch of 1.85, and the last needs no gap of 0.55 after it. Height
    // 10 gives floor (10.55 / 1.85) = 5, ending at 8.7.
    const int segments = std::max (1, (int) std::floor ((0.55f + body.getHeight()) / 1.85f));

    for (int s = 0; s < segments; ++s)
    {
        const float top = body.getY() + 1.85f * (float) s;
        const juce::Rectangle<float> segment (body.getX(), top, body.getWidth(), 1.3f);
        const float level = levelAt (segment.getCentreY());
        const auto colour = segmentColour (level);

        // Lit from the top down to the bar, with 0.05 dB of tolerance at the centre. Colour
        // follows the segment's own level, so a bar at -7 shows amber, orange and red together.
        if (bar < -0.1f && level + 0.05f >= bar)
        {
            g.setColour (colour.withAlpha (0.15f));
            g.fillRect (segment.expanded (0.5f, 0.1f));
            g.setColour (colour);
            g.fillRect (segment);
            g.setColour (juce::Colours::white.withAlpha (0.16f));
            g.fillRect (segment.withHeight (0.5f));
        }
        else
        {
            g.setColour (juce::Colour (0xff1d191d));
            g.fillRect (segment);
        }
    }

    if (marker < -0.1f)
    {
        // A marker beyond the scale stays on the body's bottom edge instead of leaving it.
        const float y = positionOf (std::max (marker, scaleBottomDb));
        g.setColour (juce::Colours::white);
        g.fillRect (body.getX(), y - 0.9f, body.getWidth(), 1.8f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.22f));

    for (const float tick : { 0.0f, -3.0f, -6.0f, -12.0f })
    {
        const float y = positionOf (tick);
        g.drawLine (body.getX(), y, body.getX() + 3.0f, y, 1.0f);
        g.drawLine (body.getRight() - 3.0f, y, body.getRight(), y, 1.0f);
    }
}
