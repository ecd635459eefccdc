/*
 * Checks two equalizers, one driven by three gains in dB and one whose filter curve is picked by a
 * layer's category name. Gains are checked in two ways: a sine is run through the processing and
 * its level compared with the input, or the magnitude response is computed straight from the
 * coefficients. The first group also follows the gain glide through consecutive blocks, so there
 * the order and length of the process calls matter. The last test goes through the whole engine
 * and looks at its suspended state around a rebuild.
 */
#include "engine/realtime/ChannelThreeBandEq.h"
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using BelvarionChannelTone::ThreeBandEq;

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Every channel gets the same samples, starting at phase zero with a peak of 0.5. The result
    // depends on the arguments alone, so a second call reproduces an input that has since been
    // processed in place.
    juce::AudioBuffer<float> sine (double frequency, double rate, int n, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, n);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, (float) (0.5 * std::sin (twoPi * frequency * i / rate)));

        return b;
    }

    // The level change in dB of a steady sine through a processing function, measured after it settled.
    template <typename Process>
    double gainDb (double frequency, double rate, Process&& process)
    {
        const int n = (int) rate;   // one second
        auto b = sine (frequency, rate, n);
        process (b);
        // Only the second half is measured, which drops the filter's start-up transient. At 48 kHz
        // that is 24000 samples, or 15 full periods of 30 Hz, so no partial period skews the RMS.
        const int start = n / 2;
        const double in = sine (frequency, rate, n).getRMSLevel (0, start, n - start);
        return juce::Decibels::gainToDecibels (b.getRMSLevel (0, start, n - start) / in);
    }

    double responseDb (const juce::dsp::IIR::Coefficients<float>& c, double frequency, double rate)
    {
        return juce::Decibels::gainToDecibels (c.getMagnitudeForFrequency (frequency, rate));
    }
}

TEST (ThreeBandEq, FlatGainsLeaveTheSignalBitForBitUntouched)
{
    // 0.004 dB is not zero but still has to count as flat, so the bypass is decided by a threshold
    // and not by equality with 0.
    for (float lowDb : { 0.0f, 0.004f })
    {
        ThreeBandEq eq;
        eq.prepare (48000.0, 256, lowDb, 0.0f, 0.0f);
        auto b = sine (440.0, 48000.0, 1024);
        const auto original = b;
        eq.process (b, 1024, lowDb, 0.0f, 0.0f);

        EXPECT_FALSE (eq.isActive());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (b.getSample (c, i), original.getSample (c, i));
    }
}

TEST (ThreeBandEq, CornerFrequenciesFollowTheRate)
{
    struct Case { double rate, low, mid, high; };

    // The high corner is limited to 0.3 of the rate: 8000 gives 2400, while 16667 gives 5000.1 and
    // so just keeps the full 5000. A rate of 0 must end up with the same corners as 8000.
    for (const auto& c : { Case { 48000.0, 120.0, 850.0, 5000.0 }, Case { 16667.0, 120.0, 850.0, 5000.0 },
                           Case { 8000.0, 120.0, 850.0, 2400.0 }, Case { 0.0, 120.0, 850.0, 2400.0 } })
    {
        ThreeBandEq eq;
        eq.prepare (c.rate, 256, 6.0f, 6.0f, 6.0f);
        EXPECT_NEAR (eq.cornerFrequency (ThreeBandEq::low), c.low, 0.5) << c.rate;
        EXPECT_NEAR (eq.cornerFrequency (ThreeBandEq::mid), c.mid, 0.5) << c.rate;
        EXPECT_NEAR (eq.cornerFrequency (ThreeBandEq::high), c.high, 0.5) << c.rate;
    }

    // Measured: a +12 dB low shelf lifts 30 Hz by nearly 12 dB and leaves 5 kHz alone; the mid peak centres at 850 Hz.
    ThreeBandEq eq;
    // Preparing with the same gains that process then requests starts the EQ at its target, so no
    // glide falls into the measurement.
    eq.prepare (48000.0, 256, 12.0f, 0.0f, 0.0f);
    EXPECT_NEAR (gainDb (30.0, 48000.0, [&] (auto& b) { eq.process (b, b.getNumSamples(), 12.0f, 0.0f, 0.0f); }), 12.0, 0.6);
    eq.prepare (48000.0, 256, 12.0f, 0.0f, 0.0f);
    EXPECT_NEAR (gainDb (5000.0, 48000.0, [&] (auto& b) { eq.process (b, b.getNumSamples(), 12.0f, 0.0f, 0.0f); }), 0.0, 0.3);
    eq.prepare (48000.0, 256, 0.0f, -12.0f, 0.0f);
    EXPECT_NEAR (gainDb (850.0, 48000.0, [&] (auto& b) { eq.process (b, b.getNumSamples(), 0.0f, -12.0f, 0.0f); }), -12.0, 0.2);
}

TEST (ThreeBandEq, GainChangesGlideOver45MillisecondsInSixteenSampleSteps)
{
    ThreeBandEq eq;
    eq.prepare (48000.0, 256, 0.0f, 0.0f, 0.0f);
    // 45 ms at 48 kHz is 0.045 × 48000 = 2160 samples.
    EXPECT_EQ (eq.gain (ThreeBandEq::low).rampLength, 2160);

    juce::AudioBuffer<float> b (2, 16);
    b.clear();
    eq.process (b, 16, 6.0f, 0.0f, 0.0f);

    // The first chunk runs with the gain reached at its end.
    EXPECT_NEAR (eq.gain (ThreeBandEq::low).current, 6.0f * 16.0f / 2160.0f, 1e-5f);
    EXPECT_NEAR (eq.getAppliedDb (ThreeBandEq::low), 0.0444f, 0.0001f);
    EXPECT_TRUE (eq.isActive());

    // 2144 samples after the first 16 complete the 2160 of the ramp exactly.
    juce::AudioBuffer<float> rest (2, 2144);
    rest.clear();
    eq.process (rest, 2144, 6.0f, 0.0f, 0.0f);
    // Exact equality: the ramp has to land on the target itself, with no rounding error left over
    // from its steps.
    EXPECT_EQ (eq.gain (ThreeBandEq::low).current, 6.0f);
    EXPECT_EQ (eq.gain (ThreeBandEq::low).remaining, 0);

    // Back to flat: filtering continues through the ramp, then the EQ switches itself off.
    juce::AudioBuffer<float> more (2, 1000);
    more.clear();
    // 1000 of 2160 samples leave the low band at roughly 3.2 dB on its way down from 6, so the EQ
    // is still needed.
    eq.process (more, 1000, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE (eq.isActive());
    juce::AudioBuffer<float> end (2, 1200);
    end.clear();
    // 1000 + 1200 passes the 2160 samples of the ramp by 40.
    eq.process (end, 1200, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE (eq.isActive());
}

TEST (ThreeBandEq, RequestsAreSanitised)
{
    EXPECT_EQ (ThreeBandEq::sanitise (20.0f), 12.0f);
    EXPECT_EQ (ThreeBandEq::sanitise (-30.0f), -12.0f);
    EXPECT_EQ (ThreeBandEq::sanitise (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Infinity becomes 0 and not the 12 dB limit: a request that is not finite is dropped before
    // any clamping could apply.
    EXPECT_EQ (ThreeBandEq::sanitise (std::numeric_limits<float>::infinity()), 0.0f);

    ThreeBandEq eq;
    eq.prepare (48000.0, 256, 0.0f, 0.0f, 0.0f);
    // The sync applies the same limits itself and moves the current gain at once, without a glide.
    eq.syncToTargets (20.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f);
    EXPECT_EQ (eq.gain (ThreeBandEq::low).current, 12.0f);
    EXPECT_EQ (eq.gain (ThreeBandEq::mid).current, 0.0f);
    EXPECT_EQ (eq.gain (ThreeBandEq::high).target, -3.0f);
}

TEST (ThreeBandEq, OnlyTheFirstTwoChannelsAreFiltered)
{
    ThreeBandEq eq;
    eq.prepare (48000.0, 256, 12.0f, 0.0f, 0.0f);
    auto b = sine (50.0, 48000.0, 512, 4);
    const auto original = b;
    eq.process (b, 512, 12.0f, 0.0f, 0.0f);

    // A factor of 1.5 is about 3.5 dB, far below the 12 dB set, because 512 samples hold only
    // about half a period of 50 Hz and the filter has not settled.
    EXPECT_GT (b.getRMSLevel (1, 0, 512), original.getRMSLevel (1, 0, 512) * 1.5f);

    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (c, i), original.getSample (c, i));

    auto mono = sine (50.0, 48000.0, 512, 1);
    eq.process (mono, 512, 12.0f, 0.0f, 0.0f);
    // Unfiltered, this stretch of the sine has an RMS of about 0.34, so 0.4 is reached only if the
    // single channel was boosted.
    EXPECT_GT (mono.getRMSLevel (0, 0, 512), 0.4f);
}

TEST (ThreeBandEq, SilentBlocksKeepTheRampMoving)
{
    ThreeBandEq eq;
    eq.prepare (48000.0, 256, 0.0f, 0.0f, 0.0f);

    // 10 × 256 = 2560 samples, more than the 2160 of the ramp, so the gain must have arrived
    // without any audio being processed.
    for (int i = 0; i < 10; ++i)
        eq.advanceSilently (256, 0.0f, 0.0f, 9.0f);

    EXPECT_EQ (eq.gain (ThreeBandEq::high).current, 9.0f);
    EXPECT_TRUE (eq.isActive());
    EXPECT_NEAR (eq.getAppliedDb (ThreeBandEq::high), 9.0f, 1e-6f);
}

//==============================================================================
TEST (AutomaticLayerEq, CurvesByCategory)
{
    struct Filter { double frequency; double checkDb; };
    struct Case
    {
        const char* category;
        double rate;
        // Counts the high-pass, the peaks and the shelf if there is one: PIANOS has 1 + 2 + 1 = 4,
        // PADS 1 + 1 + 1 = 3.
        int bands;
        double highPass;
        std::vector<Filter> peaks;   // peak centre frequency and its gain there
        double shelf;                // 0 when none
        double shelfDb;
    };

    // Names match exactly: "Pianos" and "PIANOS " with its trailing space get the same default
    // curve as an empty name. STRINGS appears at two rates because its 8500 Hz shelf is lowered to
    // 0.45 of the rate, 7200 Hz at 16 kHz.
    const Case cases[] {
        { "PIANOS", 48000.0, 4, 80.0, { { 250.0, -3.0 }, { 3500.0, 2.0 } }, 10000.0, 2.0 },
        { "EP & TECLAS", 44100.0, 4, 80.0, { { 500.0, -3.0 }, { 3000.0, 2.0 } }, 11000.0, 1.5 },
        { "PADS", 48000.0, 3, 140.0, { { 700.0, -2.5 } }, 10000.0, 2.5 },
        { "AMBIENCIAS", 48000.0, 3, 140.0, { { 700.0, -2.5 } }, 10000.0, 2.5 },
        { "ORGAOS", 48000.0, 4, 100.0, { { 280.0, 1.5 }, { 4000.0, -1.5 } }, 10000.0, 2.0 },
        { "STRINGS", 16000.0, 4, 100.0, { { 250.0, 1.0 }, { 3500.0, 1.0 } }, 7200.0, -2.0 },
        { "STRINGS", 44100.0, 4, 100.0, { { 250.0, 1.0 }, { 3500.0, 1.0 } }, 8500.0, -2.0 },
        { "LEADS & SYNTHS", 48000.0, 3, 100.0, { { 1500.0, 2.0 }, { 3500.0, 1.5 } }, 0.0, 0.0 },
        { "", 48000.0, 3, 80.0, { { 250.0, -2.0 }, { 3500.0, 1.5 } }, 0.0, 0.0 },
        { "Pianos", 48000.0, 3, 80.0, { { 250.0, -2.0 }, { 3500.0, 1.5 } }, 0.0, 0.0 },
        { "PIANOS ", 48000.0, 3, 80.0, { { 250.0, -2.0 }, { 3500.0, 1.5 } }, 0.0, 0.0 },
        { "SOUNDFONTS", 48000.0, 3, 80.0, { { 250.0, -2.0 }, { 3500.0, 1.5 } }, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.category + "\" at " + std::to_string (c.rate));
        const auto curve = VedizurProcessor::eqPresetFor (c.category, c.rate);
        // An assertion that ends the test, since the checks below index into the curve by these
        // counts.
        ASSERT_EQ (curve.size(), c.bands);

        // High-pass: −3 dB at its corner.
        EXPECT_NEAR (responseDb (*curve[0], c.highPass, c.rate), -3.01, 0.05);

        // Band 0 is the high-pass, so peak p sits at index p + 1.
        for (size_t p = 0; p < c.peaks.size(); ++p)
            EXPECT_NEAR (responseDb (*curve[(int) p + 1], c.peaks[p].frequency, c.rate), c.peaks[p].checkDb, 0.01);

        if (c.shelf > 0.0)
        {
            const auto& shelf = *curve[c.bands - 1];
            // A shelf is at half its gain (in dB) at its corner and at its full gain well above it.
            EXPECT_NEAR (responseDb (shelf, c.shelf, c.rate), c.shelfDb / 2.0, 0.05);
            EXPECT_NEAR (responseDb (shelf, 20.0, c.rate), 0.0, 0.05);
        }
    }
}

TEST (AutomaticLayerEq, UnusedBandsAreNotRunAndOffTouchesNothing)
{
    belvarion::engine::LayerEq eq;
    // The four-band curve goes in first so that a band left over from it would show once the
    // three-band curve replaces it.
    eq.setCoeffs (VedizurProcessor::eqPresetFor ("PIANOS", 48000.0));
    eq.setCoeffs (VedizurProcessor::eqPresetFor ("PADS", 48000.0));
    eq.prepare (48000.0, 256);
    EXPECT_EQ (eq.getBandCount(), 3);

    // With three bands, 15 kHz gets the shelf's +2.5 dB and not the older fourth band's +2 dB on top.
    const auto pads = VedizurProcessor::eqPresetFor ("PADS", 48000.0);
    // The bands run in series, so their gains multiply and their dB values add up.
    double expected = 0.0;

    for (auto& c : pads)
        expected += responseDb (*c, 15000.0, 48000.0);

    EXPECT_NEAR (gainDb (15000.0, 48000.0, [&] (auto& b) { eq.process (b, b.getNumSamples()); }), expected, 0.1);
}

TEST (AutomaticLayerEq, RebuildingSuspendsOnlyWhenNotAlreadySuspended)
{
    belvarion::test::EngineRig rig;
    auto& e = *rig.engine;

    e.category[3] = "PIANOS";
    e.updateLayerEq (3);
    EXPECT_EQ (e.layerChains[3].layerEq.getBandCount(), 4);
    EXPECT_FALSE (e.isSuspended());

    // JUCE's suspension is a flag and not a counter, so a rebuild that resumed processing on its
    // way out would also end the suspension its caller holds.
    e.suspendProcessing (true);
    e.category[3] = "PADS";
    e.updateLayerEq (3);
    EXPECT_EQ (e.layerChains[3].layerEq.getBandCount(), 3);
    EXPECT_TRUE (e.isSuspended());
    e.suspendProcessing (false);

    e.updateLayerEq (14);
    // −1 cannot be a layer index; the call must return without leaving the engine suspended.
    e.updateLayerEq (-1);
    EXPECT_FALSE (e.isSuspended());
}
