/*
 * Drives the stereo look-ahead limiter with generated signals and checks its output, its gain and
 * the timing that prepare() derives from the sample rate. Signals go through process() in place,
 * either in blocks through runLimiter or one sample at a time through gainTrace, which also
 * records the gain. prepare() has to come before process(), which otherwise only clears the
 * buffer. The delay line and the gain carry over from one call to the next, so independent runs
 * use a fresh limiter or call reset(). Many checks count in samples at 48 kHz, where the
 * look-ahead is 144 samples and the attack 39.
 */
#include "dsp/StereoLookaheadLimiter.h"
#include "tests/dsp/FxTestSignals.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // -2.1 dB as a linear gain: the level to which the limiter pulls peaks down.
    constexpr float threshold = 0.78523564f;
    // -1 dB as a linear gain: the looser bound, used where the input is extremely loud or not
    // finite.
    constexpr float ceiling = 0.8912509f;

    // Both channels must have the same length, since renderInBlocks takes the sample count from
    // the left one.
    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Takes the signal by value, because process() overwrites its buffer and callers still compare
    // with their own input. The limiter is passed by reference and keeps its state afterwards. The
    // last block may be shorter than blockSize.
    Stereo runLimiter (StereoLookaheadLimiter& limiter, Stereo signal, int blockSize)
    {
        fxtest::renderInBlocks (signal.left, signal.right, blockSize, [&] (juce::AudioBuffer<float>& b) { limiter.process (b); });
        return signal;
    }

    /** Feeds one sample at a time and records the gain after each. */
    std::vector<float> gainTrace (StereoLookaheadLimiter& limiter, const std::vector<float>& mono, std::vector<float>* output = nullptr)
    {
        std::vector<float> gains;

        for (float x : mono)
        {
            // The buffer refers to these two locals, so after process() l holds the limited
            // sample. Both channels get the same input, which is why storing the left one is
            // enough.
            float l = x, r = x;
            float* channels[2] = { &l, &r };
            juce::AudioBuffer<float> one (channels, 2, 1);
            limiter.process (one);
            gains.push_back (limiter.getGain());

            if (output != nullptr)
                output->push_back (l);
        }

        return gains;
    }
}

TEST (StereoLookaheadLimiter, TimingFollowsTheSampleRate)
{
    struct Case { double rate; int lookahead; int attack; double release; };
    // The rows fit a look-ahead of 3 ms rounded up, but at least 74 samples, and an attack of 0.8
    // ms rounded up, but at most the look-ahead minus 72. At 48 kHz that is 144 and 38.4, rounded
    // up to 39. At 24666 Hz 3 ms is 73.998 samples, giving 74 and an attack of 2; one hertz more
    // gives 74.001, hence 75 and 3. The release is 1 - exp (-1 / (0.12 * rate)).
    const Case cases[] = {
        { 44100.0, 133, 36, 0.00018895 },
        { 48000.0, 144, 39, 0.00017360 },
        { 96000.0, 288, 77, 0.00008680 },
        { 8000.0, 74, 2, 1.0 - std::exp (-1.0 / 960.0) },
        { 24666.0, 74, 2, 1.0 - std::exp (-1.0 / (0.12 * 24666.0)) },
        { 24667.0, 75, 3, 1.0 - std::exp (-1.0 / (0.12 * 24667.0)) },
        { 4000.0, 74, 2, 1.0 - std::exp (-1.0 / 960.0) }, // below 8 kHz counts as 8 kHz
    };

    for (const auto& c : cases)
    {
        StereoLookaheadLimiter limiter;
        limiter.prepare (c.rate, 512);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (limiter.getLookaheadSamples(), c.lookahead);
        EXPECT_EQ (limiter.getAttackSamples(), c.attack);
        EXPECT_NEAR (limiter.getReleaseCoefficient(), c.release, 6.0e-8); // single precision
    }
}

TEST (StereoLookaheadLimiter, DetectorTablesAndBound)
{
    StereoLookaheadLimiter::TruePeakDetector4x detector;

    // The published filter's middle phases sum to 2.0228271; its outer phases mirror each other.
    float middle = 0.0f;

    for (int j = 0; j < 12; ++j)
    {
        // Absolute values are summed because that is the largest output this phase can give for
        // input within -1 to 1.
        middle += std::abs (StereoLookaheadLimiter::TruePeakDetector4x::shortCoefficient (1, j));
        EXPECT_EQ (StereoLookaheadLimiter::TruePeakDetector4x::shortCoefficient (0, j),
                   StereoLookaheadLimiter::TruePeakDetector4x::shortCoefficient (3, 11 - j));
    }

    EXPECT_NEAR (middle, 2.0228271f, 1.0e-6f);
    EXPECT_NEAR (detector.getBoundDivisor(), 3.3711791f, 2.0e-6f);

    // Lanczos kernel (a = 72) at quarter-sample offsets: symmetric between mirrored phases, 1 at no offset is
    // never hit, and sinc(0.125) * sinc(0.125 / 72) next to the centre.
    for (int j = 1; j < 144; ++j)
        EXPECT_NEAR (detector.longCoefficient (0, j), detector.longCoefficient (3, 144 - j), 1.0e-7f);

    // Tap 72 of phase 1 lies an eighth of a sample from the centre, where the kernel is about
    // 0.9745. The kernel is even, so the sign of d does not affect the expected value.
    const double d = -0.125;
    const double expected = std::sin (juce::MathConstants<double>::pi * d) / (juce::MathConstants<double>::pi * d)
                          * std::sin (juce::MathConstants<double>::pi * d / 72.0) / (juce::MathConstants<double>::pi * d / 72.0);
    EXPECT_NEAR (detector.longCoefficient (1, 72), expected, 1.0e-7);
}

TEST (StereoLookaheadLimiter, QuietSignalPassesDelayedByTheLookahead)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        StereoLookaheadLimiter limiter;
        limiter.prepare (rate, 256);
        const int lookahead = limiter.getLookaheadSamples();

        // Different seeds per channel, so swapped or mixed channels would fail the comparison.
        Stereo in { fxtest::noise (4000, 0.2f, 1), fxtest::noise (4000, 0.2f, 2) };
        auto out = runLimiter (limiter, in, 256);

        for (int i = 0; i < 4000; ++i)
        {
            const float expectedL = i < lookahead ? 0.0f : in.left[(size_t) (i - lookahead)];
            const float expectedR = i < lookahead ? 0.0f : in.right[(size_t) (i - lookahead)];
            // Compared exactly, not within a tolerance: below the threshold the gain has to be
            // precisely 1, and even a tiny deviation would alter the samples.
            ASSERT_EQ (out.left[(size_t) i], expectedL) << "rate " << rate << " sample " << i;
            ASSERT_EQ (out.right[(size_t) i], expectedR) << "rate " << rate << " sample " << i;
        }
    }
}

TEST (StereoLookaheadLimiter, FullScaleSineIsBroughtToMinus2Point1DbTruePeak)
{
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);

    // 997 Hz does not divide the sample rate, so the samples fall on ever different points of the
    // wave and come very near its crest.
    Stereo in { fxtest::sine (48000, 997.0, 48000.0, 1.0f), fxtest::sine (48000, 997.0, 48000.0, 1.0f) };
    auto out = runLimiter (limiter, in, 512);

    // The first look-ahead samples of a fresh limiter are silence.
    EXPECT_EQ (fxtest::peak (out.left, 0, 144), 0.0f);

    // Skips the first 0.1 s to judge the settled level. The lower bound of 0.77 catches a limiter
    // that pulls down too far; the last check then covers the onset too.
    const float settledPeak = fxtest::peak (out.left, 4800);
    EXPECT_LE (settledPeak, threshold + 1.0e-6f);
    EXPECT_GT (settledPeak, 0.77f);
    EXPECT_LE (fxtest::peak (out.left), threshold + 1.0e-6f);
}

TEST (StereoLookaheadLimiter, InterSamplePeaksAreDetected)
{
    // A quarter-rate sine at 45 degrees: every sample sits at 0.707 of the amplitude, below the threshold, while
    // the waveform between the samples reaches the full amplitude.
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);

    Stereo in { fxtest::sine (24000, 12000.0, 48000.0, 1.0f, juce::MathConstants<double>::pi / 4.0),
                fxtest::sine (24000, 12000.0, 48000.0, 1.0f, juce::MathConstants<double>::pi / 4.0) };
    // Keeps the test meaningful: with sample peaks of 0.707 under the threshold of 0.785, a
    // detector looking at samples alone would leave this signal untouched.
    ASSERT_LT (fxtest::peak (in.left), threshold);

    auto out = runLimiter (limiter, in, 512);
    // Expected near 0.785 / 1.414 = 0.555, well below the 0.707 that went in.
    const float samplePeak = fxtest::peak (out.left, 4800);

    // The output's true peak is the sample peak times sqrt 2 for this signal.
    EXPECT_NEAR (samplePeak * std::sqrt (2.0f), threshold, 0.02f);
}

TEST (StereoLookaheadLimiter, SpikeGainAttackHoldAndRelease)
{
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);
    const int L = limiter.getLookaheadSamples();
    const int A = limiter.getAttackSamples();

    const int spikeAt = 1000;
    std::vector<float> input (40000, 0.0f);
    input[(size_t) spikeAt] = 1.0f;

    std::vector<float> output;
    const auto gains = gainTrace (limiter, input, &output);

    // The spike leaves as at most the threshold, L samples later.
    EXPECT_LE (fxtest::peak (output), threshold);
    // The spike has height 1, so the sample leaving the delay at 1144 equals the gain applied to
    // it.
    EXPECT_NEAR (output[(size_t) (spikeAt + L)], threshold, 1.0e-6f);

    // The attack reaches the requirement over A samples, well before the spike leaves the delay.
    EXPECT_GT (gains[(size_t) (spikeAt + A - 2)], threshold + 1.0e-4f);
    // The attack counts the spike's own sample: with A = 39 it runs from 1000 to 1038, and one
    // sample earlier the gain must still be above the threshold.
    EXPECT_NEAR (gains[(size_t) (spikeAt + A - 1)], threshold, 1.0e-6f);

    // Held for L + 72 samples after the spike entered, then recovering.
    for (int n = spikeAt + A - 1; n < spikeAt + L + 72; ++n)
        ASSERT_EQ (gains[(size_t) n], gains[(size_t) (spikeAt + A - 1)]) << n;

    EXPECT_GT (gains[(size_t) (spikeAt + L + 80)], gains[(size_t) (spikeAt + L + 71)]);

    // Interpolated estimates of the spike keep a slightly shallower requirement for one more 72-sample span;
    // after that the recovery is exponential with a 120 ms time constant.
    const int from = spikeAt + L + 2 * 72 + 8;
    // 120 ms at 48 kHz. The depth below unity must shrink to exp (-1), about 0.368 of its value,
    // over this distance.
    const int tau = 5760;
    const double startDepth = 1.0 - gains[(size_t) from];
    const double laterDepth = 1.0 - gains[(size_t) (from + tau)];
    EXPECT_NEAR (laterDepth / startDepth, std::exp (-1.0), 0.01);
}

TEST (StereoLookaheadLimiter, DeeperRequirementHoldsUntilItLeavesTheWindow)
{
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);
    const int L = limiter.getLookaheadSamples();
    const int A = limiter.getAttackSamples();

    std::vector<float> input (3000, 0.0f);
    const int first = 500;
    input[(size_t) first] = 1.0f;
    // Needs a gain of only about 0.785 / 0.9 = 0.87, shallower than the first spike's 0.785. It
    // arrives while the first is still held and must neither lift the gain early nor prolong the
    // deeper hold.
    input[(size_t) (first + 60)] = 0.9f;

    const auto gains = gainTrace (limiter, input);
    const float deepest = gains[(size_t) (first + A)];
    EXPECT_NEAR (deepest, threshold, 1.0e-6f);

    for (int n = first + A; n < first + L + 72; ++n)
        ASSERT_EQ (gains[(size_t) n], deepest) << n;

    // At sample 744 the first spike has left the window, which ended at 716, while the second is
    // still inside. The gain may rise although a shallower requirement remains.
    EXPECT_GT (gains[(size_t) (first + L + 100)], deepest);
}

TEST (StereoLookaheadLimiter, CeilingHeldOnRandomLoudAndNonFiniteInput)
{
    // A fixed seed puts the same bad values at the same places in every run, so a failure can be
    // repeated.
    juce::Random random (42);

    for (double rate : { 44100.0, 48000.0, 96000.0, 8000.0 })
    {
        StereoLookaheadLimiter limiter;
        limiter.prepare (rate, 512);

        Stereo in { fxtest::noise (30000, 60.0f, 7), fxtest::noise (30000, 3.0f, 8) };

        for (int i = 0; i < 30000; i += 97)
        {
            const int kind = random.nextInt (4);
            auto& channel = random.nextBool() ? in.left : in.right;
            channel[(size_t) i] = kind == 0 ? std::numeric_limits<float>::quiet_NaN()
                                : kind == 1 ? std::numeric_limits<float>::infinity()
                                : kind == 2 ? -std::numeric_limits<float>::infinity()
                                            : 1.0e30f;
        }

        // 333 does not divide 30000, so the run ends with a short block of 30 samples.
        auto out = runLimiter (limiter, in, 333);

        // Has to come before the peak checks: fxtest::peak uses std::max (p, x), which keeps p
        // when x is NaN, so a NaN in the output would pass them unnoticed.
        ASSERT_TRUE (fxtest::allFinite (out.left.data(), 30000));
        ASSERT_TRUE (fxtest::allFinite (out.right.data(), 30000));
        EXPECT_LE (fxtest::peak (out.left), ceiling) << rate;
        EXPECT_LE (fxtest::peak (out.right), ceiling) << rate;
    }
}

TEST (StereoLookaheadLimiter, NonFiniteSampleCountsAsZeroInItsChannelOnly)
{
    Stereo in { fxtest::sine (6000, 300.0, 48000.0, 2.0f), fxtest::sine (6000, 440.0, 48000.0, 2.0f) };
    Stereo clean = in;
    in.left[2000] = std::numeric_limits<float>::quiet_NaN();
    // The reference run has a plain zero where the other has NaN, and the rest of the two inputs
    // is identical.
    clean.left[2000] = 0.0f;

    StereoLookaheadLimiter a, b;
    a.prepare (48000.0, 512);
    b.prepare (48000.0, 512);
    const auto outA = runLimiter (a, in, 256);
    const auto outB = runLimiter (b, clean, 256);

    // Exact equality also rules out NaN in the output, since NaN never equals itself. The right
    // channel must match as well, so the bad sample may not disturb its neighbour through the
    // gain.
    EXPECT_EQ (outA.left, outB.left);
    EXPECT_EQ (outA.right, outB.right);
    // Two silent outputs would also be equal; this shows that the right channel still carries
    // signal.
    EXPECT_GT (fxtest::peak (outA.right, 1000), 0.7f);
}

TEST (StereoLookaheadLimiter, MonoBufferIsLimitedWithItself)
{
    auto signal = fxtest::sine (8000, 200.0, 48000.0, 3.0f);

    StereoLookaheadLimiter mono, stereo;
    mono.prepare (48000.0, 512);
    stereo.prepare (48000.0, 512);

    std::vector<float> monoData = signal;
    float* monoChannels[1] = { monoData.data() };
    juce::AudioBuffer<float> monoBuffer (monoChannels, 1, (int) monoData.size());
    // The buffer holds 8000 samples although prepare() was given 512, so process() must cope with
    // more than the announced block size. The stereo run uses the same length.
    mono.process (monoBuffer);

    const auto out = runLimiter (stereo, { signal, signal }, 8000);
    EXPECT_EQ (monoData, out.left);
    EXPECT_LE (fxtest::peak (monoData), threshold + 1.0e-6f);
}

TEST (StereoLookaheadLimiter, UnpreparedOrEmptyBufferIsCleared)
{
    StereoLookaheadLimiter limiter;
    juce::AudioBuffer<float> buffer (2, 64);
    // A non-zero sample gives process() something to remove. Fetching the write pointer also
    // resets JUCE's cleared flag, so hasBeenCleared() can only be true if the buffer is cleared
    // afterwards.
    buffer.getWritePointer (0)[3] = 0.5f;
    limiter.process (buffer);
    EXPECT_TRUE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (StereoLookaheadLimiter, ResetStartsFromSilenceAndUnityGain)
{
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);
    runLimiter (limiter, { fxtest::noise (2000, 5.0f, 3), fxtest::noise (2000, 5.0f, 4) }, 512);
    // Makes sure the gain was really pulled down; otherwise a reset that did nothing could pass
    // the unity check.
    ASSERT_LT (limiter.getGain(), 0.5f);

    limiter.reset();
    EXPECT_EQ (limiter.getGain(), 1.0f);

    const auto out = runLimiter (limiter, { fxtest::noise (500, 0.1f, 5), fxtest::noise (500, 0.1f, 6) }, 512);
    // Loud noise was still in the delay before the reset. Any remainder would come out within
    // these first 144 samples.
    EXPECT_EQ (fxtest::peak (out.left, 0, 144), 0.0f);
}

TEST (StereoLookaheadLimiter, ProcessDoesNotAllocate)
{
    StereoLookaheadLimiter limiter;
    limiter.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int i = 0; i < 512; ++i)
    {
        // An amplitude of 4 forces gain reduction, and the right channel has a NaN every 100
        // samples, so both the limiting and the non-finite handling run while the trap is set.
        buffer.setSample (0, i, 4.0f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, i % 100 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f);
    }

    belvarion::test::AllocationTrap trap;
    limiter.process (buffer);
    EXPECT_EQ (trap.count(), 0);
}
