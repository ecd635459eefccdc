// The level meter's ballistics, held peaks, silence floor, rest while hidden, clip and limiter indicators, level
// reports and colours, each tick driven by hand on a meter that is on screen (a private X server).

#include "tests/ui/look/WidgetTestSupport.h"
#include "ui/look/LevelMeter.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;

namespace
{
    /** A meter on screen whose providers return what the test puts in `level`, `clip` and `limit`. */
    struct MeterRig
    {
        // The providers and hooks capture `this`, so a rig has to stay where it was built: a copy
        // or move would leave the meter reading the old object. The clamp keeps a channel number
        // outside 0 and 1 from indexing past the two-element array.
        explicit MeterRig (int channels = 1)
            : meter (channels, [this] (int c) { ++levelCalls; return level[(size_t) juce::jlimit (0, 1, c)]; },
                     [this] { return clip; })
        {
            meter.limitProvider = [this] { return limit; };
            meter.onLevelChanged = [this] (float v) { reports.push_back (v); };
        }

        /** The first visible tick only drains the providers. */
        void showAndUnpark()
        {
            // The meter becomes visible before the tick because a tick on a hidden meter leaves it
            // parked. Tests set their readings after this call, since whatever the unparking tick
            // reads is thrown away. A failed assertion here leaves only this helper, not the
            // calling test.
            screen = std::make_unique<OnScreen> (meter, 40, 200);
            meter.timerCallback();
            ASSERT_FALSE (meter.parked);
        }

        // Calls the timer callback directly, so a test counts ticks rather than time and gives the
        // same numbers on a slow machine.
        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                meter.timerCallback();
        }

        // The values the callbacks touch are declared before the meter, so they exist before it is
        // built and outlive it.
        std::array<float, 2> level {};
        bool clip = false, limit = false;
        int levelCalls = 0;
        std::vector<float> reports;
        LevelMeter meter;
        // Declared last so that it is destroyed first, while the meter it shows is still alive.
        std::unique_ptr<OnScreen> screen;
    };
}

TEST (LevelMeter, ConstantFullScaleRisesByMostOfTheDistanceEachTickAndSnaps)
{
    ASSERT_TRUE (screenReady());
    MeterRig rig;
    rig.showAndUnpark();
    rig.level[0] = 1.0f;

    // Each tick covers 86 % of the remaining distance, so 14 % is left: from -60 dB that gives -60
    // × 0.14 = -8.4, then -1.176, then -0.16464.
    const float expected[] = { -8.4f, -1.176f, -0.16464f };

    for (float e : expected)
    {
        rig.ticks (1);
        EXPECT_NEAR (rig.meter.levelDb[0], e, 0.001f);
    }

    // The next step would leave -0.023 dB, inside the snap distance, so the comparison can be
    // exact. Without the snap the bar would creep towards the reading and never quite settle.
    rig.ticks (1);
    EXPECT_EQ (rig.meter.levelDb[0], 0.0f) << "within 0.08 dB the level snaps to the reading";
    EXPECT_EQ (rig.meter.peakDb[0], 0.0f);

    // Silence: 0.8 dB per tick down to the floor.
    rig.level[0] = 0.0f;
    rig.ticks (10);
    EXPECT_NEAR (rig.meter.levelDb[0], -8.0f, 0.001f);
    // From -8 dB the floor is 52 dB away, or 65 ticks at 0.8 dB. The other 15 show that the fall
    // stops at the floor.
    rig.ticks (80);
    EXPECT_EQ (rig.meter.levelDb[0], LevelMeter::floorDb);
}

TEST (LevelMeter, ASpikeHoldsItsPeakForOneAndAHalfSecondsThenFalls)
{
    ASSERT_TRUE (screenReady());
    MeterRig rig;
    rig.showAndUnpark();
    // The constants are per tick: 68 ticks for one and a half seconds means about 45 ticks a
    // second. A change of the timer rate must change all three together.
    EXPECT_EQ (rig.meter.peakHoldTicks, 68);
    EXPECT_NEAR (rig.meter.decayDbPerTick, 0.8f, 1e-6f);
    EXPECT_NEAR (rig.meter.peakFallDbPerTick, 0.5333f, 1e-4f);

    rig.level[0] = 0.5f;   // -6.02 dB
    // One tick is enough because the peak takes the reading at once, while the bar only covers
    // part of the distance.
    rig.ticks (1);
    rig.level[0] = 0.0f;
    const float spike = 20.0f * std::log10 (0.5f);
    EXPECT_NEAR (rig.meter.peakDb[0], spike, 1e-4f);

    // The tick that set the peak is not part of the hold. The next 68 leave it at -6.02 dB, the
    // 69th brings it to -6.55 and the 70th to -7.09.
    rig.ticks (68);
    EXPECT_NEAR (rig.meter.peakDb[0], spike, 1e-4f) << "held for 68 ticks";
    rig.ticks (1);
    EXPECT_NEAR (rig.meter.peakDb[0], spike - 0.5333f, 1e-3f);
    rig.ticks (1);
    EXPECT_NEAR (rig.meter.peakDb[0], spike - 1.0667f, 1e-3f);
}

TEST (LevelMeter, LevelsAtOrBelowTheSilenceFloorLeaveTheMeterIdle)
{
    ASSERT_TRUE (screenReady());
    MeterRig rig;
    rig.showAndUnpark();

    // The readings are gains, and 0.00001 is -100 dB. NaN compares false with every number, so it
    // belongs in this list: let through once, it would spoil each later level computed from it.
    for (float silent : { 0.0f, 0.00001f, -0.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        rig.level[0] = silent;
        rig.ticks (3);
        EXPECT_EQ (rig.meter.levelDb[0], LevelMeter::floorDb) << silent;
        EXPECT_EQ (rig.meter.peakDb[0], LevelMeter::floorDb) << silent;
        // A hold count of zero shows that the reading was dropped before the peak logic, not
        // merely clamped to the floor afterwards.
        EXPECT_EQ (rig.meter.holdTicks[0], 0) << silent;
    }

    EXPECT_EQ (rig.reports, std::vector<float> { 0.0f }) << "a silent meter reports its level once, then nothing";

    // This gain is about -99.9 dB. It passes the silence check, but the scale ends at -60 dB, so
    // the bar stays where it was.
    rig.level[0] = 0.0000101f;   // just above the floor: read, but still -60 dB
    rig.ticks (1);
    EXPECT_EQ (rig.meter.levelDb[0], LevelMeter::floorDb);
}

TEST (LevelMeter, PeaksGatheredWhileHiddenAreNotShownWhenItComesBack)
{
    ASSERT_TRUE (screenReady());

    // A provider that behaves like the master's: the audio side raises a peak, each read takes it.
    float gathered = 0.0f;
    // Both channels take from the same variable, so the channel read first gets the peak and the
    // other gets zero. The checks on index 0 therefore depend on channel 0 being read first.
    LevelMeter meter (2, [&] (int) { return std::exchange (gathered, 0.0f); });
    std::vector<float> reports;
    meter.onLevelChanged = [&] (float v) { reports.push_back (v); };

    {
        // The inner scope takes the meter off the screen at its closing brace, which is what hides
        // it for the next part.
        OnScreen screen (meter, 30, 160);
        meter.timerCallback();   // unpark
        gathered = 1.0f;
        meter.timerCallback();
        EXPECT_GT (meter.levelDb[0], -10.0f);
        EXPECT_GT (meter.peakDb[0], -0.01f);
    }

    // Hidden: the meter rests and reports 0 once.
    meter.timerCallback();
    EXPECT_TRUE (meter.parked);
    EXPECT_EQ (meter.levelDb[0], LevelMeter::floorDb);
    EXPECT_EQ (meter.peakDb[0], LevelMeter::floorDb);
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back(), 0.0f);
    // The count is compared after a second hidden tick, because a resting meter must not repeat
    // its zero report.
    const auto reportsWhileHidden = reports.size();
    meter.timerCallback();
    EXPECT_EQ (reports.size(), reportsWhileHidden);

    gathered = 1.0f;   // played while the meter was away

    OnScreen again (meter, 30, 160);
    // Unparking has to read the provider and discard the value. If it skipped the read, the old
    // full-scale peak would still be waiting and would jump up on the next tick.
    meter.timerCallback();
    EXPECT_FALSE (meter.parked);
    EXPECT_EQ (gathered, 0.0f) << "the first visible tick drained the provider";
    meter.timerCallback();
    meter.timerCallback();
    EXPECT_EQ (meter.peakDb[0], LevelMeter::floorDb);
    EXPECT_EQ (meter.levelDb[0], LevelMeter::floorDb);
}

TEST (LevelMeter, TheClipIndicatorLatchesOrFollowsItsSource)
{
    ASSERT_TRUE (screenReady());

    // The last field applies only to rows without a reset hook, as their source is cleared by the
    // test. With a hook the source stays on until the click.
    struct Case { const char* what; int followsSource; bool withReset; bool litAfterSourceClears; };
    const Case cases[] = {
        { "latching until clicked", 0, false, true },
        { "mirroring the source", 1, false, false },
        { "following the source that the click resets", 0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MeterRig rig;
        rig.meter.clipFollowsSource = c.followsSource;
        int resets = 0;

        if (c.withReset)
            rig.meter.onClipReset = [&] (const juce::MouseEvent&) { ++resets; rig.clip = false; };

        rig.showAndUnpark();
        rig.clip = true;
        rig.ticks (1);
        EXPECT_TRUE (rig.meter.clipLit);

        // With a reset hook the source is left on, so the indicator must still be lit on the next
        // tick and there is something to click.
        if (! c.withReset)
            rig.clip = false;

        rig.ticks (1);
        EXPECT_EQ (rig.meter.clipLit, c.withReset || c.litAfterSourceClears);

        // A click on a lit indicator puts it out and calls the reset hook.
        if (rig.meter.clipLit)
        {
            const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                          juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &rig.meter, &rig.meter, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                          juce::Time::getCurrentTime(), 1, false);
            rig.meter.mouseDown (click);
            EXPECT_FALSE (rig.meter.clipLit);
            // The tick after the click shows that the indicator stays out: the source is already
            // off in the latching case, and the hook has just cleared it in the other. A source
            // still on would light it again.
            rig.ticks (1);
            EXPECT_FALSE (rig.meter.clipLit);
            EXPECT_EQ (resets, c.withReset ? 1 : 0);
        }
    }
}

TEST (LevelMeter, TheLimiterIndicatorFollowsItsProvider)
{
    ASSERT_TRUE (screenReady());
    MeterRig rig;
    rig.showAndUnpark();
    rig.limit = true;
    rig.ticks (1);
    EXPECT_TRUE (rig.meter.limitLit);
    // Unlike the latching clip indicator, this one goes out on the first tick after its source
    // does, without a click.
    rig.limit = false;
    rig.ticks (1);
    EXPECT_FALSE (rig.meter.limitLit);
}

TEST (LevelMeter, ReportsOnlyChangesAboveFourPercentAndAlwaysTheDropBelowTwo)
{
    ASSERT_TRUE (screenReady());
    MeterRig rig;
    rig.showAndUnpark();

    // The scale runs from -60 to +6 dB, so -30 dB is 30/66 = 0.4545. The bar passes 0.391 and
    // 0.446 on its first two ticks; the remaining 0.009 is too small to report, hence the
    // tolerance of one reporting step.
    rig.level[0] = juce::Decibels::decibelsToGain (-30.0f);
    rig.ticks (20);
    ASSERT_FALSE (rig.reports.empty());
    EXPECT_NEAR (rig.reports.back(), 30.0f / 66.0f, 0.041f);
    const auto settled = rig.reports.size();

    // Half a decibel is 0.0076 of the scale: not reported.
    rig.level[0] = juce::Decibels::decibelsToGain (-29.5f);
    rig.ticks (20);
    EXPECT_EQ (rig.reports.size(), settled);

    // The fall to silence is reported in steps above 0.04 and ends below 0.02.
    rig.level[0] = 0.0f;
    // At 0.8 dB a tick the value drops by 0.0121, so four ticks, or 0.048, make one report. The
    // whole fall takes about 39 ticks.
    rig.ticks (100);

    // The loop stops before the last report, which may be a smaller step because the drop below
    // 0.02 is sent regardless. Index i - 1 is valid since at least one report came before.
    for (size_t i = settled; i + 1 < rig.reports.size(); ++i)
        EXPECT_GT (rig.reports[i - 1] - rig.reports[i], 0.04f) << i;

    EXPECT_LT (rig.reports.back(), 0.02f);
    EXPECT_EQ (rig.meter.lastReported, rig.reports.back());
}

TEST (LevelMeter, ChannelCountsAreClampedToOneOrTwo)
{
    // The clamp happens in the constructor, so no screen or tick is needed: 0 and -3 become one
    // channel, 5 becomes two.
    for (auto [asked, got] : { std::pair { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 2 }, { -3, 1 } })
    {
        LevelMeter meter (asked, [] (int) { return 0.0f; });
        EXPECT_EQ (meter.channels, got) << asked;
    }
}

TEST (LevelMeter, BarColoursBlendBetweenTheBandEdges)
{
    struct Case { float dB; juce::uint32 colour; };
    // The edges are -60, -30, -12, -6 and 0 dB, and values beyond either end keep the end colour.
    // At 0 dB the colour jumps instead of blending: just below it is amber, at it red.
    const Case cases[] = {
        { 3.0f, 0xffff1744 }, { 0.0f, 0xffff1744 }, { -6.0f, 0xffef4055 }, { -12.0f, 0xffb6263b },
        { -30.0f, 0xff741829 }, { -60.0f, 0xff43101a }, { -90.0f, 0xff43101a }, { -0.0001f, 0xffffb020 },
    };

    for (const auto& c : cases)
        EXPECT_LE (distance (LevelMeter::colourForDb (c.dB), juce::Colour (c.colour)), 3) << c.dB;

    // Half-way through a band the smoothstep weight is one half.
    const auto mid = LevelMeter::colourForDb (-3.0f);
    // -3 dB is the middle of the band from -6 to 0 dB, where smoothstep gives 3 × 0.25 - 2 × 0.125
    // = 0.5.
    const auto expected = juce::Colour (0xffef4055).interpolatedWith (juce::Colour (0xffffb020), 0.5f);
    EXPECT_LE (distance (mid, expected), 2);
}

TEST (LevelMeter, LedSegmentsLightUpToTheLevelAndNoneAtRest)
{
    LevelMeter meter (1, [] (int) { return 0.0f; });
    meter.ledStyle = true;
    // Ten segments and nine gaps make 70 + 27 = 97 pixels, the stack height used below.
    meter.setSize (20, 100);   // 10 segments of 7 with gaps of 3

    // At the floor the bar height is 0, which is also the lower edge of the first segment, so the
    // edge rule alone would light it. Rest is a case of its own, and a negative peak position
    // means no peak line.
    auto frame = meter.skinFrame (0);
    EXPECT_EQ (frame.litSegments, 0) << "a silent channel lights no segment";
    EXPECT_LT (frame.peakY, 0.0f);

    // Levels are written straight into the meter because the frame is computed from its stored
    // values, without a tick. 0 dB reaches 88.2 pixels, so the lower edges 0, 10 up to 80 count
    // and 90 does not.
    meter.levelDb[0] = meter.peakDb[0] = 0.0f;
    frame = meter.skinFrame (0);
    // 0 dB sits at 60/66 of the 97-px stack: segments whose lower edge lies at or below it.
    EXPECT_EQ (frame.litSegments, 9);
    EXPECT_TRUE (frame.peakRed);
    EXPECT_NEAR (frame.peakY, std::round (100.0f - 97.0f * 60.0f / 66.0f), 0.5f);

    // -40 dB reaches 97 × 20/66 = 29.4 pixels, which covers the lower edges 0, 10 and 20.
    meter.levelDb[0] = meter.peakDb[0] = -40.0f;
    frame = meter.skinFrame (0);
    EXPECT_EQ (frame.litSegments, 3);
    EXPECT_FALSE (frame.peakRed);
}

TEST (LevelMeter, OnlyTheBarAreaRepaintsWhenTheBarsMove)
{
    LevelMeter plain (1, [] (int) { return 0.0f; });
    plain.setSize (40, 200);
    EXPECT_EQ (plain.barRepaintArea(), juce::Rectangle<int> (1, 1, 38, 198));

    LevelMeter withClip (2, [] (int) { return 0.0f; }, [] { return false; });
    withClip.showChannelLabels = true;
    withClip.setSize (40, 200);
    // The clip indicator moves the top from 1 to 13, and the channel labels take 12 pixels off the
    // bottom, which now ends at 187 instead of 199.
    EXPECT_EQ (withClip.barRepaintArea(), juce::Rectangle<int> (1, 13, 38, 174));
    withClip.setSize (30, 200);
    // The height kept for the clip indicator depends on the width: ten pixels narrower, the bars
    // start at 10 instead of 13.
    EXPECT_EQ (withClip.barRepaintArea(), juce::Rectangle<int> (1, 10, 28, 177));
    // The flag changes without a new size, so the area has to be worked out on each call. With the
    // readout on, the 12 pixels at the bottom return to the bar area.
    withClip.showReadout = true;
    EXPECT_EQ (withClip.barRepaintArea(), juce::Rectangle<int> (1, 10, 28, 189));
}
