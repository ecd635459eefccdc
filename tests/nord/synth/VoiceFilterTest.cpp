#include "nord/synth/VoiceFilter.h"
#include "tests/nord/synth/FilterTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using BelvarionNordSample::FilterSettings;
using BelvarionNordSample::VoiceFilter;
using BelvarionNordSample::cutoffFor;

namespace
{
    FilterSettings plain (int type, float cutoff, float resonance = 0.0f)
    {
        FilterSettings s;
        s.enabled = 1;
        s.type = type;
        s.cutoffHz = cutoff;
        s.resonance = resonance;
        return s;
    }

    double gain (const FilterSettings& s, double frequency, double rate = 48000.0, int note = 60, int velocity = 100)
    {
        VoiceFilter f;
        f.start (rate, s);
        return filtertest::gainAt (frequency, rate, [&] (float& l, float& r) { f.processFrame (s, note, velocity, l, r); });
    }

    float octavesAbove (float hz, float base) { return std::log2 (hz / base); }
}

TEST (VoiceFilterCutoff, KeyTrackingEnvelopeAndVelocityLaws)
{
    FilterSettings s = plain (1, 1000.0f);
    constexpr double rate = 96000.0;

    // Key tracking 0, 1/3, 2/3, 1: an octave up the keyboard moves the cutoff by that much of an octave.
    for (int step = 0; step < 4; ++step)
    {
        s.keyTrack = step;
        EXPECT_NEAR (octavesAbove (cutoffFor (s, 72, 100, 0.0f, rate), 1000.0f), step / 3.0, 1.0e-4) << step;
    }

    s.keyTrack = 0;
    s.envAmount = 1.0f;
    // The plain path spans ±7 octaves at full amount (capped at 32 kHz here only above 7 octaves of 200 Hz).
    s.cutoffHz = 200.0f;
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 100, 1.0f, rate), 200.0f), 7.0, 1.0e-4);
    s.envAmount = -1.0f;
    s.cutoffHz = 10000.0f;
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 100, 1.0f, rate), 10000.0f), -7.0, 1.0e-4);

    // The Nord path spans ±127 semitones, capped at the rate's limit.
    s.nordMode = true;
    s.envAmount = 0.05f;
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 100, 1.0f, rate), 10000.0f), 127.0 * 0.05 / 12.0, 1.0e-4);
    s.envAmount = 1.0f;
    EXPECT_FLOAT_EQ (cutoffFor (s, 60, 100, 1.0f, rate), 32000.0f);

    // Velocity scaling: plain 0.18 at velocity 1, Nord 1/128, both 1 at 127.
    s.cutoffHz = 100.0f;
    s.velocity = true;
    s.envAmount = 0.5f;
    s.nordMode = false;
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 1, 1.0f, rate), 100.0f), 3.5 * 0.18, 1.0e-4);
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 127, 1.0f, rate), 100.0f), 3.5, 1.0e-4);
    s.nordMode = true;
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 1, 1.0f, rate), 100.0f), 127.0 * 0.5 / 12.0 / 128.0, 1.0e-4);
    EXPECT_NEAR (octavesAbove (cutoffFor (s, 60, 127, 1.0f, rate), 100.0f), 127.0 * 0.5 / 12.0, 1.0e-4);

    // Caps: 30 kHz at 44.1 kHz is held at 0.475 × the rate; at 96 kHz it passes; nothing below 13.97 Hz.
    FilterSettings high = plain (1, 30000.0f);
    EXPECT_FLOAT_EQ (cutoffFor (high, 60, 100, 0.0f, 44100.0), 0.475f * 44100.0f);
    EXPECT_FLOAT_EQ (cutoffFor (high, 60, 100, 0.0f, 96000.0), 30000.0f);
    FilterSettings low = plain (1, 20.0f);
    low.keyTrack = 3;
    EXPECT_FLOAT_EQ (cutoffFor (low, 0, 100, 0.0f, 48000.0), 13.97f);
    low.cutoffHz = std::numeric_limits<float>::quiet_NaN();
    low.keyTrack = 0;
    EXPECT_FLOAT_EQ (cutoffFor (low, 60, 100, 0.0f, 48000.0), 18000.0f);
}

TEST (VoiceFilterEnvelope, AttackDecayAndRelease)
{
    FilterSettings s = plain (1, 1000.0f);
    VoiceFilter f;

    // A rate below 8 kHz counts as 8 kHz; an attack of 0 is 0.5 ms: four steps of 0.25.
    s.envAttack = 0.0f;
    f.start (4000.0, s);
    EXPECT_EQ (f.rate, 8000.0);
    EXPECT_FLOAT_EQ (f.attackStep, 0.25f);

    for (float expected : { 0.25f, 0.5f, 0.75f, 1.0f })
        EXPECT_FLOAT_EQ (f.nextEnvelopeLevel(), expected);

    // Decay of 45 s holds at 1 until release.
    f.advanceEnvelope (80000);
    EXPECT_EQ (f.envStage, VoiceFilter::sustain);
    EXPECT_EQ (f.envLevel, 1.0f);

    // Decay of 1 s: 40 dB per second, idle once below 0.0001, about 2 s after the attack.
    s.envAttack = 0.001f;
    s.envDecay = 1.0f;
    f.start (48000.0, s);
    f.advanceEnvelope (48 + 48000);
    EXPECT_NEAR (f.envLevel, 0.01f, 0.0005f);
    f.advanceEnvelope (47000);
    EXPECT_EQ (f.envStage, VoiceFilter::decay);
    f.advanceEnvelope (2000);
    EXPECT_EQ (f.envStage, VoiceFilter::idle);

    // Release from the current level, 40 dB over the release time; an idle envelope stays idle.
    s.envDecay = 45.0f;
    s.envRelease = 0.5f;
    f.start (48000.0, s);
    f.advanceEnvelope (1000);
    f.releaseEnvelope (s);
    EXPECT_EQ (f.envStage, VoiceFilter::release);
    f.advanceEnvelope (24000);
    EXPECT_NEAR (f.envLevel, 0.01f, 0.0005f);
    f.reset();
    f.releaseEnvelope (s);
    EXPECT_EQ (f.envStage, VoiceFilter::idle);
}

TEST (VoiceFilterPlain, ResponsesOfTheTypes)
{
    using filtertest::decibels;

    // LP12 and the 24 dB types below and above a 1 kHz cutoff.
    EXPECT_NEAR (decibels (gain (plain (0, 1000.0f), 100.0)), 0.0, 0.5);
    EXPECT_NEAR (decibels (gain (plain (0, 1000.0f), 8000.0)), -36.0, 3.0);
    EXPECT_NEAR (decibels (gain (plain (1, 1000.0f), 100.0)), 0.0, 0.5);
    EXPECT_NEAR (decibels (gain (plain (1, 1000.0f), 1000.0)), -3.0, 0.5);
    EXPECT_LT (decibels (gain (plain (1, 1000.0f), 8000.0)), -65.0);
    EXPECT_LT (decibels (gain (plain (2, 1000.0f), 8000.0)), -50.0);

    // HP through the second stage, and BP around its centre.
    EXPECT_LT (decibels (gain (plain (5, 1000.0f), 125.0)), -65.0);
    EXPECT_NEAR (decibels (gain (plain (5, 1000.0f), 10000.0)), 0.0, 0.5);
    const double centre = gain (plain (4, 1000.0f, 0.5f), 1000.0);
    EXPECT_GT (centre, 4.0 * gain (plain (4, 1000.0f, 0.5f), 100.0));
    EXPECT_GT (centre, 4.0 * gain (plain (4, 1000.0f, 0.5f), 10000.0));

    // Resonance raises the peak at the cutoff.
    EXPECT_GT (gain (plain (1, 1000.0f, 0.9f), 1000.0), 3.0 * gain (plain (1, 1000.0f, 0.0f), 1000.0));

    // LP+HP: at resonance 0 the high-pass sits at 13.97 Hz, so 100 Hz passes; at resonance 0.5 (c = 63.5) it is
    // near 540 Hz and 100 Hz falls away.
    EXPECT_NEAR (decibels (gain (plain (3, 5000.0f, 0.0f), 100.0)), 0.0, 0.5);
    EXPECT_LT (decibels (gain (plain (3, 5000.0f, 0.5f), 100.0)), -20.0);

    // Drive: a quiet tone is lifted by the drive's slope (1.8 × 1.056 for drive 1, 6.4 for drive 3) and a loud
    // one is held below 1 by the tanh.
    FilterSettings driven = plain (0, 18000.0f);
    driven.drive = 1;
    EXPECT_NEAR (filtertest::decibels (gain (driven, 100.0) / 1.0), filtertest::decibels (1.8 * 1.056198 * 0.92), 1.0);
    driven.drive = 3;
    VoiceFilter f;
    f.start (48000.0, driven);
    const double quiet = filtertest::gainAt (100.0, 48000.0, [&] (float& l, float& r) { f.processFrame (driven, 60, 100, l, r); }, 0.5, 0.001f);
    EXPECT_NEAR (quiet, 6.4, 0.1);

    for (int i = 0; i < 2000; ++i)
    {
        float l = 5.0f * (float) std::sin (0.01 * i), r = l;
        f.processFrame (driven, 60, 100, l, r);
        ASSERT_LE (std::abs (l), 1.0001f);
    }
}

TEST (VoiceFilterPlain, BrightEmphasisFollowsVelocity)
{
    FilterSettings s;
    s.bright = true;

    // Well above 2600 Hz the one-pole has let go of the signal: velocity 1 adds about 0.28, 127 about 0.66.
    const double soft = gain (s, 16000.0, 48000.0, 60, 1), hard = gain (s, 16000.0, 48000.0, 60, 127);
    EXPECT_NEAR (soft, 1.25, 0.04);
    EXPECT_NEAR (hard, 1.59, 0.08);
    EXPECT_NEAR (gain (s, 50.0, 48000.0, 60, 127), 1.0, 0.01);
}

TEST (VoiceFilterPlain, NonFiniteOutputGivesOneSilentFrameThenStartsFromZero)
{
    FilterSettings s = plain (1, 2000.0f, 0.3f);
    VoiceFilter f, fresh;
    f.start (48000.0, s);
    fresh.start (48000.0, s);

    for (int i = 0; i < 50; ++i)
    {
        float l = 0.5f, r = 0.5f;
        f.processFrame (s, 60, 100, l, r);
    }

    float l = std::numeric_limits<float>::infinity(), r = l;
    f.processFrame (s, 60, 100, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_EQ (f.lastType, -1);

    l = 0.4f;
    r = 0.4f;
    f.processFrame (s, 60, 100, l, r);
    float fl = 0.4f, fr = 0.4f;
    fresh.processFrame (s, 60, 100, fl, fr);
    EXPECT_EQ (l, fl);
    EXPECT_EQ (r, fr);
}

TEST (VoiceFilterPlain, BlockStepEqualsTheFrameStep)
{
    for (int type = 0; type <= 5; ++type)
        for (int drive : { 0, 2 })
            for (bool bright : { false, true })
            {
                FilterSettings s = plain (type, 700.0f, 0.45f);
                s.drive = drive;
                s.bright = bright;
                s.envAmount = 0.6f;
                s.envDecay = 0.2f;
                s.keyTrack = 2;
                VoiceFilter a, b;
                a.start (44100.0, s);
                b.start (44100.0, s);
                std::vector<float> left (300), right (300);

                for (size_t i = 0; i < left.size(); ++i)
                {
                    left[i] = 0.6f * (float) std::sin (0.05 * (double) i);
                    right[i] = 0.5f * (float) std::cos (0.031 * (double) i);
                }

                auto frameLeft = left, frameRight = right;
                a.processBlock (s, 64, 90, left.data(), right.data(), 137);
                a.processBlock (s, 64, 90, left.data() + 137, right.data() + 137, 163);

                for (size_t i = 0; i < left.size(); ++i)
                    b.processFrame (s, 64, 90, frameLeft[i], frameRight[i]);

                ASSERT_EQ (left, frameLeft) << type << " " << drive << " " << bright;
                ASSERT_EQ (right, frameRight) << type << " " << drive << " " << bright;
            }
}

TEST (VoiceFilterNord, RunsTheKernelInMonoWhileTheSidesAreEqual)
{
    FilterSettings s = plain (1, 1500.0f, 0.5f);
    s.nordMode = true;
    VoiceFilter f;
    f.start (48000.0, s);

    float l = 0.3f, r = 0.3f;
    f.processFrame (s, 60, 100, l, r);
    EXPECT_TRUE (f.kernel.isMonoState());
    EXPECT_EQ (l, r);
    EXPECT_EQ (f.kernel.getType(), 1);

    l = 0.3f;
    r = -0.3f;
    f.processFrame (s, 60, 100, l, r);
    EXPECT_FALSE (f.kernel.isMonoState());

    // A low-pass on the kernel's path too.
    EXPECT_GT (gain (s, 100.0), 10.0 * gain (s, 12000.0));

    // The kernel is re-programmed only when its arguments change: the same note starts with no new call.
    const float cutoff = f.kernelCutoff;
    f.start (48000.0, s);
    EXPECT_EQ (f.kernelCutoff, cutoff);
}

TEST (VoiceFilterPlain, TwoVoicesSideBySideEqualEachOnItsOwn)
{
    struct Case { int typeA, typeB, driveA, driveB; bool brightA, brightB; };
    const Case cases[] = { { 1, 1, 0, 0, false, false }, { 3, 3, 2, 1, true, true }, { 2, 2, 0, 0, true, true },
                           { 5, 5, 3, 3, false, false }, { 0, 4, 0, 0, false, false } /* different types: one after the other */ };

    for (const auto& c : cases)
    {
        FilterSettings sa = plain (c.typeA, 900.0f, 0.6f), sb = plain (c.typeB, 2500.0f, 0.2f);
        sa.drive = c.driveA;
        sb.drive = c.driveB;
        sa.bright = c.brightA;
        sb.bright = c.brightB;
        sa.envAmount = 0.7f;
        sa.envDecay = 0.1f;
        sb.keyTrack = 3;
        VoiceFilter a, b, aa, bb;
        a.start (48000.0, sa);
        aa.start (48000.0, sa);
        b.start (44100.0, sb);
        bb.start (44100.0, sb);

        std::vector<float> la (400), ra (400), lb (400), rb (400);

        for (size_t i = 0; i < la.size(); ++i)
        {
            la[i] = 0.7f * (float) std::sin (0.07 * (double) i);
            ra[i] = 0.3f * (float) std::sin (0.11 * (double) i);
            lb[i] = 0.5f * (float) std::cos (0.02 * (double) i);
            rb[i] = lb[i];
        }

        lb[200] = std::numeric_limits<float>::quiet_NaN(); // one voice's frame fails; the other carries on
        auto la2 = la, ra2 = ra, lb2 = lb, rb2 = rb;

        VoiceFilter::processBlockPair (a, sa, 50, 80, la.data(), ra.data(), b, sb, 70, 30, lb.data(), rb.data(), 250);
        VoiceFilter::processBlockPair (a, sa, 50, 80, la.data() + 250, ra.data() + 250, b, sb, 70, 30, lb.data() + 250, rb.data() + 250, 150);
        aa.processBlock (sa, 50, 80, la2.data(), ra2.data(), 400);
        bb.processBlock (sb, 70, 30, lb2.data(), rb2.data(), 400);

        ASSERT_EQ (la, la2) << c.typeA;
        ASSERT_EQ (ra, ra2) << c.typeA;
        ASSERT_EQ (lb, lb2) << c.typeB;
        ASSERT_EQ (rb, rb2) << c.typeB;
        EXPECT_EQ (lb[200], 0.0f);
        EXPECT_EQ (a.envLevel, aa.envLevel);
    }
}
