#include "tests/pads/PadTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    std::vector<float> noise (int n)
    {
        juce::Random random (7);
        std::vector<float> v ((size_t) n);

        for (auto& x : v)
            x = random.nextFloat() * 2.0f - 1.0f;

        return v;
    }

    PadProcessor::StereoSample read (const std::vector<float>& x, int s, int e, double p, double inc)
    {
        return PadProcessor::lerReamostradoStereo (x.data(), x.data(), (int32_t) x.size(), s, e, p, inc);
    }
}

TEST (PadResampler, TablesHoldTheSincAndTheBlackmanHalfWindow)
{
    const auto& t = PadProcessor::tabelaAntiAlias();
    EXPECT_FLOAT_EQ (t.sinc[0], 1.0f);
    EXPECT_NEAR (t.sinc[128], 0.0f, 1.0e-6f);          // first zero crossing
    EXPECT_NEAR (t.sinc[64], 2.0f / juce::MathConstants<float>::pi, 1.0e-6f);
    EXPECT_FLOAT_EQ (t.window[0], 1.0f);
    EXPECT_NEAR (t.window[4096], 0.0f, 1.0e-6f);
    EXPECT_EQ (&t, &PadProcessor::tabelaAntiAlias());
}

TEST (PadResampler, UnitSpeedIsLinearAndFasterIsTheWindowedSinc)
{
    const auto x = noise (4000);
    const auto p = 1000.37;

    const auto linear = read (x, 0, 4000, p, 1.0);
    const auto expected = x[1000] + 0.37f * (x[1001] - x[1000]);
    EXPECT_NEAR (linear.left, expected, 1.0e-6f);
    EXPECT_EQ (linear.left, linear.right);

    const auto faster = read (x, 0, 4000, p, 1.0001);
    EXPECT_GT (std::abs (faster.left - expected), 1.0e-3f);

    // The kernel is normalised: a constant signal stays the same at any speed.
    const std::vector<float> dc (4000, 0.75f);

    for (const auto inc : { 1.01, 2.0, 7.5 })
        EXPECT_NEAR (read (dc, 0, 4000, 2000.6, inc).left, 0.75f, 1.0e-5f) << inc;
}

TEST (PadResampler, KernelWrapsAcrossTheLoopInsteadOfReadingOutsideIt)
{
    // Loop [200, 1000): zeros in its first part, ones in its second, and a large value beyond its end.
    std::vector<float> x (1200, 100.0f);

    for (int i = 0; i < 1000; ++i)
        x[(size_t) i] = i < 600 ? 0.0f : 1.0f;

    const auto nearEnd = read (x, 200, 1000, 999.5, 2.0);
    EXPECT_GT (nearEnd.left, 0.2f);
    EXPECT_LT (nearEnd.left, 0.8f);   // half the taps come from the loop start (zeros), none from beyond the end

    // A loop starting at 0: taps before the start read the end of the loop (ones), not sample 0 (zero).
    const auto nearStart = read (x, 0, 1000, 0.5, 8.0);
    EXPECT_GT (nearStart.left, 0.2f);
    EXPECT_LT (nearStart.left, 0.8f);

    // Without a loop start of 0, taps before the buffer read its first sample.
    EXPECT_NEAR (read (x, 200, 1000, 0.5, 8.0).left, 0.0f, 1.0e-3f);
}

TEST (PadResampler, NonFiniteResultsFallBackToLinearReading)
{
    auto x = noise (2000);
    x[1010] = std::numeric_limits<float>::quiet_NaN();

    const auto s = read (x, 0, 2000, 1000.25, 3.0);
    EXPECT_TRUE (std::isfinite (s.left));
    EXPECT_NEAR (s.left, x[1000] + 0.25f * (x[1001] - x[1000]), 1.0e-6f);

    const auto odd = read (x, 0, 2000, 500.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ (odd.left, x[500]);
}
