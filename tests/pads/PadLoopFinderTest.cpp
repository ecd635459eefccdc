#include "tests/pads/PadTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;

namespace
{
    juce::StringPairArray smpl (int start, int endInclusive)
    {
        juce::StringPairArray m;
        m.set ("NumSampleLoops", "1");
        m.set ("Loop0Start", juce::String (start));
        m.set ("Loop0End", juce::String (endInclusive));
        return m;
    }

    juce::AudioBuffer<float> generate (int channels, int n, const std::function<float (int, int)>& f)
    {
        juce::AudioBuffer<float> b (channels, n);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, f (i, ch));

        return b;
    }

    /** A steady sound with a linear fade-in and a linear release. */
    float shapedPad (int i, int ch, double sr, double fadeIn, double releaseStart, double releaseLength)
    {
        const auto t = i / sr;
        auto gain = std::min (1.0, t / fadeIn);

        if (t > releaseStart)
            gain *= std::max (0.0, 1.0 - (t - releaseStart) / releaseLength);

        return (float) gain * padTone (i, ch, sr, 220.0);
    }
}

TEST (PadLoopFinder, SamplerChunkLoops)
{
    const struct { const char* count; int start, end, n; int expectedStart, expectedEnd; } cases[] {
        { "1", 100, 199, 1000, 100, 200 },     // inclusive end becomes exclusive
        { "1", 100, 5000, 1000, 100, 1000 },   // end limited to the buffer
        { "0", 100, 199, 1000, -1, -1 },       // no loops declared
        { "1", 300, 300, 1000, -1, -1 },       // empty loop
        { "1", -4, 300, 1000, -1, -1 },
        { "1", 1000, 1200, 1000, -1, -1 },     // starts outside the buffer
    };

    for (const auto& c : cases)
    {
        auto m = smpl (c.start, c.end);
        m.set ("NumSampleLoops", c.count);
        const auto loop = PadProcessor::lerSmpl (m, c.n);
        EXPECT_EQ (loop.loopStart, c.expectedStart) << c.start << ".." << c.end;
        EXPECT_EQ (loop.loopEnd, c.expectedEnd) << c.start << ".." << c.end;
    }

    EXPECT_EQ (PadProcessor::lerSmpl ({}, 1000).loopStart, -1);
}

TEST (PadLoopFinder, CleanFileLoopIsKeptAndAClickingOneIsCrossfaded)
{
    const double sr = 8000.0;
    const int n = 10 * 8000;
    const int start = 16000, end = 16000 + 6 * 8000;   // 6 s, a whole number of 100 Hz cycles
    const auto tone = [sr] (int i, int) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / sr); };

    auto clean = generate (2, n, tone);
    const auto original = clean;
    const auto loop = PadProcessor::prepararLoop (clean, sr, smpl (start, end - 1));
    EXPECT_EQ (loop.loopStart, start);
    EXPECT_EQ (loop.loopEnd, end);
    EXPECT_EQ (loop.crossfadeLength, 0);

    for (int i = 0; i < n; ++i)
        ASSERT_EQ (clean.getSample (0, i), original.getSample (0, i));

    // The same loop with a step of 0.2 at the seam: a 20 ms crossfade ending on the sample before the start.
    auto clicking = generate (2, n, [&] (int i, int ch) { return tone (i, ch) + (i >= end - 4000 && i < end ? 0.2f : 0.0f); });
    const auto clickLoop = PadProcessor::prepararLoop (clicking, sr, smpl (start, end - 1));
    EXPECT_EQ (clickLoop.crossfadeLength, 160);
    EXPECT_EQ (clicking.getSample (0, end - 1), clicking.getSample (0, start - 1));
    EXPECT_LT (std::abs (clicking.getSample (0, end - 1) - clicking.getSample (0, start)), 0.1f);
}

TEST (PadLoopFinder, ShortFileLoopsAndShortFiles)
{
    const double sr = 8000.0;

    // A 3 s sampler loop is ignored in favour of an inferred one.
    auto longer = generate (2, 12 * 8000, [&] (int i, int ch) { return shapedPad (i, ch, sr, 1.0, 10.0, 2.0); });
    const auto inferred = PadProcessor::prepararLoop (longer, sr, smpl (8000, 8000 + 3 * 8000 - 1));
    EXPECT_GE (inferred.loopEnd - inferred.loopStart, 5 * 8000);

    // A 4 s file is looped as a whole, untouched.
    auto shortFile = generate (1, 4 * 8000, [&] (int i, int ch) { return padTone (i, ch, sr, 220.0); });
    const auto whole = PadProcessor::prepararLoop (shortFile, sr, {});
    EXPECT_EQ (whole.loopStart, 0);
    EXPECT_EQ (whole.loopEnd, 4 * 8000);
    EXPECT_EQ (whole.crossfadeLength, 0);

    juce::AudioBuffer<float> empty;
    EXPECT_EQ (PadProcessor::prepararLoop (empty, sr, {}).loopEnd, 0);
    EXPECT_EQ (PadProcessor::prepararLoop (longer, 500.0, {}).loopEnd, longer.getNumSamples());
}

TEST (PadLoopFinder, EnvelopeFindsTheSteadyPart)
{
    // 20 s at 16 kHz: a 1 s fade-in, steady, then a 2 s release from 18 s.
    const double sr = 16000.0;
    const auto pad = generate (2, 20 * 16000, [&] (int i, int ch) { return shapedPad (i, ch, sr, 1.0, 18.0, 2.0); });

    const auto envelope = PadProcessor::detectarPorEnvelope (pad, sr);
    const int hop = 800;

    // The level passes 85 % of the steady level at 0.85 s (window 17), and leaves it at 18.3 s.
    EXPECT_NEAR (envelope.loopStart, 17 * hop + 16000, hop);
    EXPECT_NEAR (envelope.loopEnd, (int) (18.3 * sr), hop);
    EXPECT_EQ (envelope.loopEnd % hop, 0);

    auto buffer = pad;
    const auto loop = PadProcessor::prepararLoop (buffer, sr, {});
    EXPECT_GE (loop.loopStart, envelope.loopStart);
    EXPECT_LE (loop.loopStart, envelope.loopStart + 2 * 16000);
    EXPECT_LE (loop.loopEnd, envelope.loopEnd);
    EXPECT_GE (loop.loopEnd, envelope.loopEnd - 24000);
    EXPECT_GT (loop.crossfadeLength, 0);
    EXPECT_GT (loop.seamMinCorrelation, 0.3f);

    // A silent file has no envelope to follow.
    juce::AudioBuffer<float> silent (2, 10 * 16000);
    silent.clear();
    EXPECT_EQ (PadProcessor::detectarPorEnvelope (silent, sr).loopStart, 0);
    EXPECT_EQ (PadProcessor::detectarPorEnvelope (silent, sr).loopEnd, silent.getNumSamples());
}

TEST (PadLoopFinder, WellMatchingSeamAtFortyEightKilohertzGetsTheLongCrossfade)
{
    const double sr = 48000.0;
    auto pad = generate (2, 8 * 48000, [&] (int i, int ch) { return shapedPad (i, ch, sr, 0.5, 100.0, 1.0); });
    const auto loop = PadProcessor::prepararLoop (pad, sr, {});

    EXPECT_GE (loop.seamMinCorrelation, 0.65f);
    EXPECT_EQ (loop.crossfadeLength, 5760);   // 120 ms
    EXPECT_GE (loop.loopEnd - loop.loopStart, 5 * 48000);
    EXPECT_EQ (pad.getSample (1, loop.loopEnd - 1), pad.getSample (1, loop.loopStart - 1));
}

TEST (PadLoopFinder, SeamAnalysisRejectsSilenceAndPrefersValidSeams)
{
    juce::AudioBuffer<float> b (2, 4000);
    b.clear();

    for (int i = 2000; i < 4000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, padTone (i, ch, 8000.0, 300.0));

    EXPECT_FALSE (PadProcessor::analisarEmenda (b, 1000, 1900, 200).valid);   // silent windows
    EXPECT_FALSE (PadProcessor::analisarEmenda (b, 100, 3000, 200).valid);    // start window before the buffer
    EXPECT_TRUE (PadProcessor::analisarEmenda (b, 2500, 3900, 200).valid);

    // Searching the start from silence into sound settles on a valid seam.
    int32_t start = 1000, end = 3900;
    const auto best = PadProcessor::buscarEmenda (b, start, end, 200, 1000, 3000, 10, true);
    EXPECT_TRUE (best.valid);
    EXPECT_GE (start, 2200);

    // A seam that continues the signal exactly scores the best possible correlation.
    const double sr = 8000.0;
    const auto periodic = generate (1, 8000, [sr] (int i, int) { return (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / sr); });
    const auto exact = PadProcessor::analisarEmenda (periodic, 1000, 5000, 400);   // 4000 samples = 50 cycles
    EXPECT_NEAR (exact.correlation, 1.0f, 1.0e-5f);
    EXPECT_NEAR (exact.score, 1.0, 1.0e-4);
}

TEST (PadLoopFinder, LongSearchesStopWhenAsked)
{
    const double sr = 48000.0;
    auto pad = generate (2, 12 * 48000, [&] (int i, int ch) { return shapedPad (i, ch, sr, 0.5, 100.0, 1.0); });

    int polls = 0;
    const auto stopAfterThree = [&polls] { return ++polls > 3; };

    int32_t start = 72000, end = pad.getNumSamples();
    PadProcessor::buscarEmenda (pad, start, end, 5760, 72000, 72000 + 96000, 69, true, stopAfterThree);
    EXPECT_EQ (polls, 4);   // about 1,400 candidates were due; the search ended at the first refusal

    polls = 0;
    PadProcessor::prepararLoop (pad, sr, {}, stopAfterThree);
    EXPECT_LE (polls, 6);
}
