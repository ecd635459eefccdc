/*
 * Feeds noise, impulses, sines and silence through the synth pad's effects and measures what comes
 * out. Tests start from settings with the stages off, switch on the one they measure, and call
 * prepare before processing, which sizes the chorus and delay lines for the sample rate. The
 * process calls then rework the buffer in place. The lines keep their content between calls, so
 * several tests send in a short burst first and silence afterwards: whatever sounds then can only
 * come from the lines. The reverb is checked mainly through its computed parameters, not its
 * sound.
 */
#include "pads/PadSynthEffects.h"
#include "tests/pads/PadTestSupport.h"

#include <gtest/gtest.h>

using belvarion::pads::PadSynthBlockSettings;
using belvarion::pads::PadSynthEffects;
using namespace belvarion::test::pads;

namespace
{
    /** Settings with every stage off; tests switch on what they measure. */
    PadSynthBlockSettings bareSettings()
    {
        // The mixes and macros are set above zero, so a delay that is switched on can be heard
        // without further settings. Fields not set here keep the struct's defaults; the tone test
        // relies on those being flat.
        PadSynthBlockSettings s;
        s.chorusOn = s.delayOn = s.reverbOn = s.eqOn = false;
        s.chorusMix = 0.5f;
        s.delayMix = 0.5f;
        s.delayFeedback = 0.0f;
        s.delayTime = 0.42f;
        s.macroAmbience = 0.5f;
        s.macroDelay = 1.0f;
        s.xyY = 1.0f;
        return s;
    }

    juce::AudioBuffer<float> effectNoise (int n, int seed)
    {
        // The fixed seed gives the same noise on each run. One sequence fills the left channel and
        // then the right, so the two differ; samples lie from -1 up to, but not including, 1.
        juce::Random random (seed);
        juce::AudioBuffer<float> b (2, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        return b;
    }

    // Exact comparison with no tolerance, for stages that must leave the samples untouched. The
    // length is taken from `a`, so `b` must be at least as long.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;

        return true;
    }

    int indexOfPeak (const juce::AudioBuffer<float>& b, int channel)
    {
        // The strict comparison keeps the first of equal peaks, and a silent channel gives 0.
        int best = 0;

        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
                best = i;

        return best;
    }
}

TEST (PadSynthEffects, LinesAreSizedForTheSampleRate)
{
    const struct { double rate; int chorus, delay; } cases[] {
        { 44100, 3528, 110250 }, { 48000, 3840, 120000 }, { 8000, 640, 20000 }, { 2000, 256, 5000 }
    };

    for (const auto& c : cases)
    {
        PadSynthEffects fx;
        fx.prepare (c.rate, bareSettings());
        EXPECT_EQ (fx.getChorusLineLength(), c.chorus) << c.rate;
        EXPECT_EQ (fx.getDelayLineLength(), c.delay) << c.rate;
    }

    // The processor refuses rates below 1000 Hz and prepares for 44.1 kHz instead.
    PadSynthProcessor p;
    // 3528 is 0.08 s at 44.1 kHz; a line sized for 500 Hz would not reach it.
    p.prepareToPlay (500.0, 256);
    EXPECT_EQ (p.getEngine().getEffects().getChorusLineLength(), 3528);
    EXPECT_EQ (p.getEngine().getSampleRate(), 44100.0);

    p.releaseResources();
    EXPECT_EQ (p.getEngine().getEffects().getChorusLineLength(), 0);
}

TEST (PadSynthEffects, ChorusAtZeroIsTransparentWhileItsLinesKeepRecording)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    fx.prepare (48000, s);

    s.chorusOn = true;
    s.chorusMix = 0.0f;
    // 4800 samples are more than the 3840 of the chorus line, so this one block fills it
    // completely.
    const auto input = effectNoise (4800, 1);
    auto block = input;
    fx.processChorusAndDelay (block, block.getNumSamples(), s);
    EXPECT_TRUE (identical (block, input));

    // Turned up, the very first sample already blends in what the lines recorded while it was at zero.
    s.chorusMix = 0.5f;
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    fx.processChorusAndDelay (silence, 64, s);
    EXPECT_GT (std::abs (silence.getSample (0, 0)), 1.0e-4f);
}

TEST (PadSynthEffects, DelayTapsAreTheDelayTimeAndOnePointThreePercentMore)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.delayOn = true;
    s.delayTime = 1.2f;
    fx.prepare (48000, s);

    // An impulse with no feedback gives a single echo per channel, and 64000 samples are enough to
    // hold both.
    juce::AudioBuffer<float> b (2, 64000);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    fx.processChorusAndDelay (b, b.getNumSamples(), s);

    // The dry impulse is removed, or it could be taken for the peak. The left echo is due at 1.2 *
    // 48000 = 57600; the right one at 58348.8, between two samples, so either neighbour is
    // accepted.
    b.setSample (0, 0, 0.0f);
    b.setSample (1, 0, 0.0f);
    EXPECT_EQ (indexOfPeak (b, 0), 57600);
    const auto rightPeak = indexOfPeak (b, 1);
    EXPECT_TRUE (rightPeak == 58348 || rightPeak == 58349) << rightPeak;   // 1.2156 s
}

TEST (PadSynthEffects, SwitchedOffTheDelayKeepsRecirculating)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.delayFeedback = 0.6f;
    s.delayTime = 0.1f;
    fx.prepare (48000, s);

    auto burst = effectNoise (480, 2);
    fx.processChorusAndDelay (burst, burst.getNumSamples(), s);

    // 24000 samples are five trips round the 4800-sample delay. What is heard once the delay is on
    // must therefore have been fed back while it was off, and not be the burst's first echo.
    juce::AudioBuffer<float> quiet (2, 24000);
    quiet.clear();
    fx.processChorusAndDelay (quiet, quiet.getNumSamples(), s);
    EXPECT_EQ (peakOf (quiet, 0), 0.0f);

    s.delayOn = true;
    quiet.clear();
    fx.processChorusAndDelay (quiet, quiet.getNumSamples(), s);
    EXPECT_GT (peakOf (quiet, 0), 0.005f);
}

TEST (PadSynthEffects, HighestFeedbackStillDiesAway)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.delayOn = true;
    s.delayMix = 1.0f;
    s.delayFeedback = 0.82f;
    s.delayTime = 0.08f;
    fx.prepare (48000, s);

    auto burst = effectNoise (480, 3);
    fx.processChorusAndDelay (burst, burst.getNumSamples(), s);

    juce::AudioBuffer<float> tail (2, 48000 * 10);
    tail.clear();
    fx.processChorusAndDelay (tail, tail.getNumSamples(), s);

    // The first second is compared with the tenth. About 112 trips of 3840 samples lie between
    // them, so a loop keeping 0.82 per trip ends far below a thousandth, while one keeping about
    // 0.95 would fail.
    const auto early = peakOf (tail, 0, 0, 48000);
    const auto late = peakOf (tail, 0, 48000 * 9, 48000);
    EXPECT_GT (early, 0.1f);
    EXPECT_LT (late, early * 1.0e-3f);
}

TEST (PadSynthEffects, ToneStageIsTransparentAtZeroAndShapesItsBands)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.eqOn = true;
    fx.prepare (48000, s);

    const auto input = effectNoise (4800, 4);
    auto flat = input;
    fx.processTone (flat, flat.getNumSamples(), s);
    EXPECT_TRUE (identical (flat, input));

    const auto sine = [] (double hz)
    {
        // Amplitude 0.1 has an RMS of 0.0707, so dividing by that below gives the stage's gain:
        // more than threefold at 40 Hz, within a tenth of unchanged at 12 kHz.
        juce::AudioBuffer<float> b (2, 48000);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                b.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0));

        return b;
    };

    s.toneLow = 12.0f;
    auto low = sine (40.0);
    fx.processTone (low, low.getNumSamples(), s);
    EXPECT_GT (rmsOf (low, 0, 24000) / 0.0707f, 3.0f);

    auto high = sine (12000.0);
    fx.processTone (high, high.getNumSamples(), s);
    EXPECT_NEAR (rmsOf (high, 0, 24000) / 0.0707f, 1.0f, 0.1f);
}

TEST (PadSynthEffects, SilenceFlushForgetsTheTail)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.delayOn = true;
    s.delayFeedback = 0.5f;
    s.delayTime = 0.1f;
    fx.prepare (48000, s);

    auto burst = effectNoise (480, 5);
    fx.processChorusAndDelay (burst, burst.getNumSamples(), s);
    // Without the flush the burst's echo would return 4320 samples into the silence (4800 less the
    // 480 already processed). The length check at the end shows that flushing empties the lines
    // but keeps their size.
    fx.flushSilence();

    juce::AudioBuffer<float> quiet (2, 48000);
    quiet.clear();
    fx.processChorusAndDelay (quiet, quiet.getNumSamples(), s);
    fx.processReverb (quiet, quiet.getNumSamples(), s);
    EXPECT_EQ (peakOf (quiet, 0), 0.0f);
    EXPECT_EQ (fx.getDelayLineLength(), 120000);
}

TEST (PadSynthEffects, ReverbFollowsTheMacrosAndIsDryWhenOff)
{
    PadSynthEffects fx;
    auto s = bareSettings();
    s.reverbOn = true;
    s.reverbMix = 0.62f;
    s.macroReverb = 0.82f;
    s.xyX = 0.5f;
    s.xyY = 0.48f;
    fx.prepare (48000, s);

    // Here a = 1.316 * 0.62 * 0.964, about 0.787, so the cap at 1 is not reached. Room size comes
    // to about 0.851, wet level to 0.378 and damping to 0.5. prepare alone has already applied the
    // settings.
    const auto a = std::min (1.0f, (0.82f * 1.3f + 0.25f) * 0.62f * (0.48f * 0.55f + 0.7f));
    EXPECT_FLOAT_EQ (fx.getReverbParameters().roomSize, a * 0.51f + 0.45f);
    EXPECT_FLOAT_EQ (fx.getReverbParameters().wetLevel, a * 0.48f);
    EXPECT_FLOAT_EQ (fx.getReverbParameters().damping, 0.72f - 0.44f * 0.5f);

    // Switched off, the reverb counts as a = 0, which leaves the room size at its base of 0.45 and
    // no wet signal. The changed settings take effect through setReverbParameters.
    s.reverbOn = false;
    fx.setReverbParameters (s);
    EXPECT_FLOAT_EQ (fx.getReverbParameters().roomSize, 0.45f);
    EXPECT_FLOAT_EQ (fx.getReverbParameters().wetLevel, 0.0f);
}
