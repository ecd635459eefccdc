/*
 * Checks how the limiter's gain-reduction display moves, first on the bare ballistics ticked by
 * hand, then on the component that feeds them from a callback. Readings are decibels at or below
 * zero. A deeper one moves bar and marker at once; after a shallower one the bar recovers straight
 * away, while the marker waits out a hold and then recovers more slowly. Both `tick` and `refresh`
 * return whether the picture has to be painted again. Rates are counted in ticks of 1/45 s, and no
 * window is opened.
 */
#include "ui/look/LimiterReductionMeter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Returns how many of the ticks asked for a repaint while the reading stays the same. The
    // meter keeps its state, so a second call carries on from there.
    int repaintsOver (LimiterMeterBallistics& meter, float reading, int ticks)
    {
        int repaints = 0;

        for (int i = 0; i < ticks; ++i)
            repaints += meter.tick (reading) ? 1 : 0;

        return repaints;
    }
}

TEST (LimiterMeterBallistics, SteadyReadingStandsStillAndStopsRepainting)
{
    for (float reading : { -9.9f, -0.3f, -3.0f, -15.5f, -40.0f })
    {
        LimiterMeterBallistics meter;
        EXPECT_TRUE (meter.tick (reading));

        // Ten seconds of the same reading: nothing moves, nothing repaints.
        for (int i = 0; i < 450; ++i)
        {
            ASSERT_FALSE (meter.tick (reading)) << reading << " tick " << i;
            ASSERT_EQ (meter.getBar(), reading);
            ASSERT_EQ (meter.getMarker(), reading);
        }
    }
}

TEST (LimiterMeterBallistics, RecoveryTimesOfBarAndMarker)
{
    LimiterMeterBallistics meter;
    meter.tick (-8.0f);
    ASSERT_EQ (meter.getBar(), -8.0f);
    ASSERT_EQ (meter.getHoldLeft(), 54);

    // Zero stands for "not reached yet", which is why the ticks count from 1. Only the first
    // arrival is kept.
    int barTicks = 0, markerTicks = 0;

    for (int tick = 1; tick <= 200; ++tick)
    {
        meter.tick (0.0f);

        if (barTicks == 0 && meter.getBar() == 0.0f)
            barTicks = tick;

        if (markerTicks == 0 && meter.getMarker() == 0.0f)
            markerTicks = tick;

        if (tick <= 54)
        {
            EXPECT_EQ (meter.getMarker(), -8.0f) << tick;
        }
    }

    // At 45 ticks a second the bar recovers 0.622 dB a tick, and 8 / 0.622 = 12.9, so it arrives
    // on tick 13. The marker moves 0.356 dB a tick after its hold, and 8 / 0.356 = 22.5 gives 23
    // more.
    EXPECT_EQ (barTicks, 13);          // 28 dB/s
    EXPECT_EQ (markerTicks, 54 + 23);  // 1.2 s hold, then 16 dB/s
}

TEST (LimiterMeterBallistics, BarFollowsAFallingReadingOnlyAsFarAsTheReading)
{
    LimiterMeterBallistics meter;
    meter.tick (-10.0f);
    meter.tick (-4.0f);
    EXPECT_NEAR (meter.getBar(), -10.0f + 28.0f / 45.0f, 1.0e-5f);

    // The 6 dB take ten ticks, so the bar has long arrived when the loop ends, yet the 54-tick
    // hold is still running.
    for (int i = 0; i < 20; ++i)
        meter.tick (-4.0f);

    EXPECT_EQ (meter.getBar(), -4.0f);
    EXPECT_EQ (meter.getMarker(), -10.0f); // still held

    // The marker needs the rest of its hold and then 17 ticks. It must stop at the current
    // reading, not run on to zero.
    for (int i = 0; i < 100; ++i)
        meter.tick (-4.0f);

    EXPECT_EQ (meter.getMarker(), -4.0f);
}

TEST (LimiterMeterBallistics, UnusableReadingsCountAsZero)
{
    for (float reading : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0f })
    {
        LimiterMeterBallistics meter;
        meter.tick (-5.0f);
        // Each of these readings acts like 0 dB: the bar recovers one step, to -4.38 dB, and the
        // marker stays held. A NaN stored in the bar would spoil each later step.
        meter.tick (reading);
        EXPECT_NEAR (meter.getBar(), -5.0f + 28.0f / 45.0f, 1.0e-5f);
        EXPECT_EQ (meter.getMarker(), -5.0f);
    }
}

TEST (LimiterMeterBallistics, RepaintsOnlyOnVisibleMovement)
{
    LimiterMeterBallistics meter;
    EXPECT_EQ (repaintsOver (meter, 0.0f, 20), 1); // the first tick paints the resting meter once

    // A drift of 0.05 dB per tick repaints every other tick at most; a 0.02 dB wobble never does.
    meter.tick (-6.0f);
    int wobble = 0;

    // Returning to the last painted value every other tick, the bar is never more than 0.02 dB
    // from what is on screen.
    for (int i = 0; i < 100; ++i)
        wobble += meter.tick (i % 2 == 0 ? -6.02f : -6.0f) ? 1 : 0;

    EXPECT_EQ (wobble, 0);

    int drift = 0;
    float reading = -6.02f;

    for (int i = 0; i < 40; ++i)
    {
        // Movement has to be measured from the last painted value. Measured from the previous
        // tick, each 0.05 dB step would look too small and a slow drift would never be drawn.
        reading -= 0.05f;
        drift += meter.tick (reading) ? 1 : 0;
    }

    EXPECT_GE (drift, 15);
    EXPECT_LE (drift, 21);

    meter.rest();
    EXPECT_EQ (meter.getBar(), 0.0f);
    EXPECT_EQ (meter.getMarker(), 0.0f);
    EXPECT_EQ (meter.getHoldLeft(), 0);
    // A new meter asks for one paint on its first tick, but a rested one does not, because resting
    // counts zero as already painted.
    EXPECT_FALSE (meter.tick (0.0f)); // at rest it was painted at rest
}

TEST (LimiterReductionMeter, HiddenMeterRests)
{
    float reading = -9.0f;
    LimiterReductionMeter meter ([&] { return reading; });
    EXPECT_EQ (meter.getTooltip(), juce::String::fromUTF8 ("REDUÇÃO DO LIMITER (GR) — medidor de compressão do Master True-Peak contra distorção"));
    EXPECT_TRUE (meter.isTimerRunning());
    // The division is in whole numbers, so the interval is 22 ms.
    EXPECT_EQ (meter.getTimerInterval(), 1000 / 45);

    meter.setSize (24, 120);
    meter.timerCallback(); // not on screen: stays at rest
    EXPECT_EQ (meter.getBallistics().getBar(), 0.0f);
    EXPECT_EQ (meter.getBallistics().getMarker(), 0.0f);

    // A meter may be built with an empty callback; its tick must not try to call it.
    LimiterReductionMeter noSource ({});
    noSource.setSize (24, 120);
    noSource.timerCallback();
    EXPECT_EQ (noSource.getBallistics().getBar(), 0.0f);
}

TEST (LimiterReductionMeter, ShownMeterFollowsItsSourceAndDrawsIt)
{
    float reading = -9.0f;
    LimiterReductionMeter meter ([&] { return reading; });
    meter.setSize (24, 120);

    // `refresh` is told whether the meter shows, so the drawing can be tested without a screen.
    EXPECT_TRUE (meter.refresh (true));
    EXPECT_EQ (meter.getBallistics().getBar(), -9.0f);
    EXPECT_FALSE (meter.refresh (true)); // a steady reading costs no repaint

    // Drawn: below -6 dB the lower lit segments are red, the upper ones amber, the unlit ones dark.
    juce::Image image (juce::Image::ARGB, 24, 120, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    auto looksLike = [&] (int y, juce::Colour expected)
    {
        const auto c = image.getPixelAt (12, y);
        // The green parts of the two colours are 153 apart and the tolerance is under 60, so no
        // pixel can count as both red and amber.
        return std::abs (c.getRed() - expected.getRed()) < 40 && std::abs (c.getGreen() - expected.getGreen()) < 60
            && std::abs (c.getBlue() - expected.getBlue()) < 60;
    };

    int red = 0, amber = 0;

    for (int y = 14; y < 100; ++y)
    {
        red += looksLike (y, juce::Colour (0xffff1744)) ? 1 : 0;
        amber += looksLike (y, juce::Colour (0xffffb020)) ? 1 : 0;
    }

    EXPECT_GT (red, 2);
    EXPECT_GT (amber, 2);

    // At rest nothing is lit.
    juce::Image restImage (juce::Image::ARGB, 24, 120, true);
    // Refreshing as hidden puts the ballistics to rest, so the same component can be painted again
    // unlit. Both lit colours have full red, hence the single threshold below.
    meter.refresh (false);
    {
        juce::Graphics g (restImage);
        meter.paint (g);
    }

    for (int y = 14; y < 100; ++y)
        ASSERT_FALSE (restImage.getPixelAt (12, y).getRed() > 200) << y;

    reading = std::numeric_limits<float>::quiet_NaN();
    meter.refresh (true);
    EXPECT_EQ (meter.getBallistics().getBar(), 0.0f);
}
