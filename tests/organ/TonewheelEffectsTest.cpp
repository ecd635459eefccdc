// The tonewheel organ's effects measured on their own: scanner vibrato and chorus, rotary cabinet and the
// amplifier and cabinet.

#include "organ/tonewheel/OrganAmpCab.h"
#include "organ/tonewheel/RotaryCabinet.h"
#include "organ/tonewheel/ScannerVibrato.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // The offset continues the phase from one block to the next: block b passes b × its length, so
    // a series of calls forms one unbroken tone at 48 kHz.
    std::vector<float> sine (int n, double hz, float level = 0.5f, int offset = 0)
    {
        std::vector<float> v (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t> (i)] = level * static_cast<float> (std::sin (2.0 * M_PI * hz * (i + offset) / 48000.0));
        return v;
    }

    // Parameters are set before prepare so that the scanner starts in the requested mode. The
    // off-mode test depends on this, because its very first block must already pass through
    // unchanged.
    ScannerVibrato preparedScanner (ScannerMode mode, float mix = 1.0f, float spread = 0.16f)
    {
        ScannerVibrato scanner;
        ScannerParameters p;
        p.mode = mode;
        p.mix = mix;
        p.spread = spread;
        scanner.setParameters (p);
        scanner.prepare ({ 48000.0, 512, 0, 0.137f });
        return scanner;
    }
}

TEST (ScannerVibrato, PrepareAcceptsItsRangeOnly)
{
    ScannerVibrato s;
    EXPECT_TRUE (s.prepare ({ 8000.0, 1, 1, 0.1f }));
    EXPECT_TRUE (s.prepare ({ 384000.0, 1, 1, 0.1f }));
    EXPECT_FALSE (s.prepare ({ 7999.0, 1, 1, 0.1f }));
    // A refused prepare also cancels the earlier successful one; the scanner does not stay usable
    // with its old settings.
    EXPECT_FALSE (s.isPrepared());
    EXPECT_FALSE (s.prepare ({ 384001.0, 1, 1, 0.1f }));
    EXPECT_FALSE (s.prepare ({ std::nan (""), 1, 1, 0.1f }));
    EXPECT_FALSE (s.prepare ({ 48000.0, 0, 1, 0.1f }));
}

TEST (ScannerVibrato, OffModeIsBitTransparentWhileThePhaseRuns)
{
    // The mix stays at full wet, so only the mode can account for the untouched signal.
    auto scanner = preparedScanner (0, 1.0f);
    auto left = sine (512, 440.0), right = sine (512, 660.0);
    const auto inLeft = left, inRight = right;
    const auto phaseBefore = scanner.currentPhase();
    scanner.process (left.data(), right.data(), 512);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
    EXPECT_NE (scanner.currentPhase(), phaseBefore);
}

TEST (ScannerVibrato, SwitchingOffFadesTheWetShareOut)
{
    auto scanner = preparedScanner (3);
    std::vector<float> left, right;

    // Twenty blocks are 10240 samples, about 213 ms, so the delay line is filled and the wet share
    // is up before the switch.
    for (int b = 0; b < 20; ++b)
    {
        left = sine (512, 440.0, 0.5f, b * 512);
        right = left;
        scanner.process (left.data(), right.data(), 512);
    }

    // This is a fresh parameter set, so the other fields return to their defaults along with the
    // mode change.
    ScannerParameters off;
    off.mode = 0;
    scanner.setParameters (off);

    // The first block after the switch is still mixed (the 28 ms glide), the effect fades and finally bypasses.
    left = sine (512, 440.0, 0.5f, 20 * 512);
    // Processing works in place, so the input has to be copied first to have something to compare
    // with.
    const auto dry = left;
    right = left;
    scanner.process (left.data(), right.data(), 512);
    EXPECT_NE (left, dry);

    // These 179 blocks last about 1.9 s, some 68 times the 28 ms glide. The comparison after them
    // is exact, so the wet share must really reach bypass and not just become inaudible.
    for (int b = 21; b < 200; ++b)
    {
        left = sine (512, 440.0, 0.5f, b * 512);
        right = left;
        scanner.process (left.data(), right.data(), 512);
    }

    left = sine (512, 440.0, 0.5f, 200 * 512);
    const auto later = left;
    right = left;
    scanner.process (left.data(), right.data(), 512);
    EXPECT_EQ (left, later);
}

TEST (ScannerVibrato, MonoCallsWriteOnlyLeftAndZeroSpreadIsSymmetric)
{
    auto mono = preparedScanner (3);
    auto left = sine (1024, 440.0);
    std::vector<float> right (1024, 0.25f);
    mono.process (left.data(), nullptr, 1024);
    EXPECT_EQ (right, std::vector<float> (1024, 0.25f));

    // With no spread both channels must follow the same modulation, so equal inputs have to give
    // bit-equal outputs, block after block.
    auto symmetric = preparedScanner (6, 1.0f, 0.0f);

    for (int b = 0; b < 8; ++b)
    {
        auto l = sine (512, 330.0, 0.5f, b * 512);
        auto r = l;
        symmetric.process (l.data(), r.data(), 512);
        ASSERT_EQ (l, r);
    }
}

TEST (ScannerVibrato, PhaseAndTapsStayInRangeAtEveryRate)
{
    for (const float rate : { 0.5f, 1.0f, 1.5f })
    {
        ScannerVibrato scanner;
        ScannerParameters p;
        p.mode = 3;
        p.rate = rate;
        p.intensity = 1.0f;
        scanner.setParameters (p);
        scanner.prepare ({ 48000.0, 512, 9, 0.999f });
        // The block is filled once and then processed in place 50 times, so each pass takes the
        // previous output as its input. Any runaway value would be carried on and show up in the
        // finite check.
        auto block = sine (4096, 220.0);

        for (int b = 0; b < 50; ++b)
        {
            scanner.process (block.data(), nullptr, 4096);
            const auto phase = scanner.currentPhase();
            ASSERT_GE (phase, 0.0f);
            // The range is half open: a phase of exactly 1 must already have wrapped to 0.
            ASSERT_LT (phase, 1.0f);
            for (const auto v : block)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}

TEST (ScannerVibrato, EveryModeSweepsItsCalibratedDelayAtItsRate)
{
    // A ramp x[n] = c·n comes out of a delay of d samples as c·(n − d) (the cubic read is exact on a line), so the
    // delay the listener hears can be read off every output sample: n − out[n] / c. The two lowpass stages in front
    // of the ring add a fixed lag of (1 − k) / k samples each. In chorus modes the dry ramp is mixed in, which scales
    // the heard delay by the wet share. The taps sweep the delay from the 4.15 ms centre up to 0.984808 of the depth
    // (the plateau between taps 4 and 5), back, and down to the mirror plateau, once per LFO cycle.
    struct Case { ScannerMode mode; ScannerCharacter character; float depthMs, wetShare, rateHz, cornerHz; };
    // Modes 1 to 3 are fully wet, while 4 to 6 are the chorus modes with a dry share. With a wet
    // share w the output is (1 − w)·c·n + w·c·(n − d) = c·(n − w·d), so delay, lag and swing all
    // shrink by w. Character 1 sweeps deeper and faster, behind a lower lowpass corner.
    const Case cases[] = {
        { 1, 0, 0.2992f, 1.0f, 6.48f, 15800.0f }, { 2, 0, 0.5896f, 1.0f, 6.48f, 15800.0f },
        { 3, 0, 0.9152f, 1.0f, 6.48f, 15800.0f }, { 4, 0, 0.3344f, 0.38f, 6.48f, 15800.0f },
        { 5, 0, 0.6336f, 0.49f, 6.48f, 15800.0f }, { 6, 0, 0.9504f, 0.61f, 6.48f, 15800.0f },
        { 3, 1, 1.1648f, 1.0f, 6.82f, 14900.0f }, { 6, 1, 1.2096f, 0.61f, 6.82f, 14900.0f },
    };

    constexpr double fs = 48000.0, slope = 1.0e-4;
    // The longest delay, 4.15 ms plus 1.21 ms, is about 258 samples. Skipping 1000 keeps out the
    // part where the delay line still holds its initial contents instead of the ramp. The 25000
    // samples left cover more than three LFO cycles of about 7407 samples at 6.48 Hz.
    constexpr int total = 26000, settle = 1000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << int (c.mode) << " character " << int (c.character));
        ScannerVibrato scanner;
        ScannerParameters p;
        p.mode = c.mode;
        p.character = c.character;
        // The ramp climbs to 2.6, so any saturation would bend it and falsify the delay read from
        // it.
        p.age = 0.0f; // no saturation, and the widest lowpass
        scanner.setParameters (p);
        ASSERT_TRUE (scanner.prepare ({ fs, 512, 7, 0.0f }));

        std::vector<float> ramp (total);
        for (int n = 0; n < total; ++n)
            ramp[static_cast<std::size_t> (n)] = static_cast<float> (slope * n);

        for (int n = 0; n < total; n += 500)
            scanner.process (ramp.data() + n, nullptr, 500);

        // One-pole coefficient for the corner frequency. At 15800 Hz k is about 0.874, so the two
        // stages together lag by about 0.29 samples.
        const auto k = 1.0 - std::exp (-2.0 * M_PI * c.cornerHz / fs);
        const auto lag = 2.0 * (1.0 - k) / k;
        const auto depth = fs * 0.001 * c.depthMs;
        // For mode 3 the centre is 0.29 + 199.2 = 199.49 samples, and the swing is 0.984808 ×
        // 43.93 = 43.26 samples to either side.
        const auto centre = c.wetShare * (lag + 0.00415 * fs);
        const auto swing = c.wetShare * 0.984808 * depth;

        double highest = -1.0e9, lowest = 1.0e9, previous = 0.0;
        std::vector<double> risingCrossings;

        for (int n = settle; n < total; ++n)
        {
            // Subtracting the centre makes the sweep swing around zero, so the two extremes can be
            // compared with plus and minus the swing and the zero crossings mark the cycles.
            const auto heard = n - ramp[static_cast<std::size_t> (n)] / slope - centre;
            highest = std::max (highest, heard);
            lowest = std::min (lowest, heard);

            // Finds the crossing between two samples by linear interpolation: previous = −0.01 and
            // heard = 0.03 give n − 1 + 0.25. Whole samples alone would use up most of the
            // one-sample tolerance on the period.
            if (n > settle && previous < 0.0 && heard >= 0.0)
                risingCrossings.push_back (n - 1 + previous / (previous - heard));

            previous = heard;
        }

        EXPECT_NEAR (highest, swing, 0.05);
        EXPECT_NEAR (lowest, -swing, 0.05);
        // With fewer than two crossings the loop below would check nothing and pass, so the test
        // stops here instead.
        ASSERT_GE (risingCrossings.size(), 2u);

        for (std::size_t i = 1; i < risingCrossings.size(); ++i)
            EXPECT_NEAR (risingCrossings[i] - risingCrossings[i - 1], fs / c.rateHz, 1.0);
    }
}

//==============================================================================
namespace
{
    // Parameters come before prepare so that the rotors start at the speed of their mode; the
    // first checks below read it without processing a block.
    RotaryCabinet preparedRotary (RotarySpeedMode mode)
    {
        RotaryCabinet rotary;
        RotaryParameters p;
        p.speedMode = mode;
        rotary.setParameters (p);
        rotary.prepare ({ 48000.0, 512, 0.083f, 0.617f });
        return rotary;
    }

    // Time passes in blocks of 480 samples, 10 ms each. Adding 0.5 rounds the block count, because
    // a difference such as 3.85 − 1.2 may fall just under 2.65 and would otherwise lose a block.
    void runSilence (RotaryCabinet& rotary, double seconds)
    {
        std::vector<float> l (480, 0.0f), r (480, 0.0f);
        for (int i = 0; i < static_cast<int> (seconds * 100.0 + 0.5); ++i)
            rotary.process (l.data(), r.data(), 480);
    }
}

TEST (RotaryCabinet, RotorsFollowTheirTimeConstants)
{
    auto rotary = preparedRotary (1);
    EXPECT_FLOAT_EQ (rotary.diagnostics().hornSpeed, 0.76f);
    EXPECT_FLOAT_EQ (rotary.diagnostics().drumSpeed, 0.62f);

    rotary.setSpeedMode (2);
    runSilence (rotary, 1.2);
    // After one time constant the fraction 1/e, about 0.368, of the speed change is still to come.
    // The horn is then at 6.15 − 5.39 × 0.368 = 4.17, and the drum, after its own 3.85 s, at 3.42.
    const auto e = std::exp (-1.0f);
    EXPECT_NEAR (rotary.diagnostics().hornSpeed, 6.15f - (6.15f - 0.76f) * e, 0.02f);
    // The drum's time runs from the same switch, so only the rest of the 3.85 s is added.
    runSilence (rotary, 3.85 - 1.2);
    EXPECT_NEAR (rotary.diagnostics().drumSpeed, 5.05f - (5.05f - 0.62f) * e, 0.02f);

    // The 20 s bring the horn up to its fast speed, which the next formula takes as its starting
    // point. Slowing down has its own constant of 0.86 s, against 1.2 s for speeding up.
    runSilence (rotary, 20.0);
    rotary.setSpeedMode (1);
    runSilence (rotary, 0.86);
    EXPECT_NEAR (rotary.diagnostics().hornSpeed, 0.76f + (6.15f - 0.76f) * e, 0.02f);

    runSilence (rotary, 30.0);
    rotary.setSpeedMode (3);
    runSilence (rotary, 0.22);
    EXPECT_NEAR (rotary.diagnostics().hornSpeed, 0.76f * e, 0.01f);
    // An exponential alone would leave the horn at a tiny speed above zero after 5 s, so the exact
    // comparison requires the speeds to snap to rest.
    runSilence (rotary, 5.0);
    EXPECT_EQ (rotary.diagnostics().hornSpeed, 0.0f);
    EXPECT_EQ (rotary.diagnostics().drumSpeed, 0.0f);
}

TEST (RotaryCabinet, RotorTimesAboveTenSecondsActAsTen)
{
    // Preparing in mode 0 puts the horn at rest, so the whole way to 6.15 is run with the given
    // time constant. If 12 s were used as it stands, the horn would reach about 3.48 after 10 s
    // instead of 3.89.
    const auto hornAfter = [] (float accelerationSeconds)
    {
        RotaryCabinet rotary;
        RotaryParameters p;
        p.speedMode = 0;
        p.hornAccelerationSeconds = accelerationSeconds;
        rotary.setParameters (p);
        rotary.prepare ({ 48000.0, 512, 0.0f, 0.0f });
        p.speedMode = 2;
        rotary.setParameters (p);
        runSilence (rotary, 10.0);
        return rotary.diagnostics().hornSpeed;
    };

    EXPECT_FLOAT_EQ (hornAfter (12.0f), hornAfter (10.0f));
    EXPECT_NEAR (hornAfter (10.0f), 6.15f * (1.0f - std::exp (-1.0f)), 0.03f);
}

TEST (RotaryCabinet, MixZeroIsTheDelayedInputAndPerspectiveThreeIsMono)
{
    RotaryCabinet dry;
    RotaryParameters p;
    p.mix = 0.0f;
    p.speedMode = 0;
    p.micDistance = 0.0f;
    p.intensity = 0.0f;
    dry.setParameters (p);
    dry.prepare ({ 48000.0, 4096, 0.0f, 0.0f });

    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    // The impulse sits at sample 10 and not 0, which is why 10 is subtracted from the centroid
    // below.
    l[10] = r[10] = 0.5f;
    dry.process (l.data(), r.data(), 4096);
    // The impulse comes back whole (the interpolation keeps its area), scaled by the output gain 0.9 and delayed by
    // the base delay of 2.35 ms at distance 0.
    double area = 0.0, moment = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        // The delay of 0.00235 × 48000 = 112.8 samples falls between two samples, so the impulse
        // comes out spread over its neighbours. The sum gives its gain and the centroid its delay
        // with the fraction kept, which the position of the highest sample would not.
        area += l[static_cast<std::size_t> (i)];
        moment += static_cast<double> (i) * l[static_cast<std::size_t> (i)];
    }
    EXPECT_NEAR (area, 0.5 * 0.9, 1.0e-3);
    EXPECT_NEAR (moment / area - 10.0, 0.00235 * 48000.0, 0.05);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (l[static_cast<std::size_t> (i)], r[static_cast<std::size_t> (i)]) << i;

    RotaryCabinet mono;
    RotaryParameters m;
    m.perspective = 3;
    mono.setParameters (m);
    mono.prepare ({ 48000.0, 512, 0.083f, 0.617f });
    runSilence (mono, 0.2); // the mono amount is snapped at prepare; let nothing else glide

    for (int b = 0; b < 20; ++b)
    {
        // The two inputs have different pitches, so equal outputs can only come from folding the
        // channels together and not from equal input.
        auto left = sine (512, 300.0, 0.4f, b * 512);
        auto right = sine (512, 500.0, 0.4f, b * 512);
        mono.process (left.data(), right.data(), 512);
        ASSERT_EQ (left, right);
    }

    EXPECT_FLOAT_EQ (RotaryCabinet::calibration (9).distance, 1.0f);
    EXPECT_FLOAT_EQ (RotaryCabinet::calibration (9).roomAdd, 0.04f);
}

TEST (RotaryCabinet, BothMonoCallFormsAgree)
{
    // Both cabinets start from the same settings and keep their state through ten blocks, so a
    // difference in how the call forms advance that state would show in a later block.
    auto a = preparedRotary (2);
    auto b = preparedRotary (2);

    for (int blk = 0; blk < 10; ++blk)
    {
        auto left = sine (512, 440.0, 0.5f, blk * 512);
        auto same = left;
        a.process (left.data(), nullptr, 512);
        b.process (same.data(), same.data(), 512);
        ASSERT_EQ (left, same);
    }
}

//==============================================================================
TEST (OrganAmpCab, OversamplingFactorsAndProfileFallback)
{
    EXPECT_EQ (OrganAmpCab::factorFor (0), 1);
    EXPECT_EQ (OrganAmpCab::factorFor (1), 1);
    EXPECT_EQ (OrganAmpCab::factorFor (2), 2);
    // An unsupported factor falls back to 1 and not to the nearest supported one.
    EXPECT_EQ (OrganAmpCab::factorFor (3), 1);
    EXPECT_EQ (OrganAmpCab::factorFor (4), 4);
    EXPECT_EQ (OrganAmpCab::factorFor (8), 8);
    // An unknown profile takes the calibration of profile 1; the gain table at the end relies on
    // the same rule for profile 9.
    EXPECT_EQ (OrganAmpCab::calibration (7).cabinetCornerHz, OrganAmpCab::calibration (1).cabinetCornerHz);
    EXPECT_EQ (OrganAmpCab::calibration (7).gainDb, OrganAmpCab::calibration (1).gainDb);
}

TEST (OrganAmpCab, SilenceStaysExactlySilentForAnyBiasAndDrive)
{
    // Each profile biases its curve, and a bias alone would turn silence into a constant offset.
    // The zeros are compared exactly, at full drive and full transformer, so the curve's value at
    // rest must cancel completely.
    for (const auto profile : { 0, 1, 2, 3 })
    {
        OrganAmpCab amp;
        OrganAmpParameters p;
        p.profile = static_cast<OrganAmpProfile> (profile);
        p.drive = 1.0f;
        p.transformer = 1.0f;
        amp.setParameters (p);
        ASSERT_TRUE (amp.prepare ({ 48000.0, 512, 4 }));
        std::vector<float> l (512, 0.0f), r (512, 0.0f);
        amp.process (l.data(), r.data(), 512);
        EXPECT_EQ (l, std::vector<float> (512, 0.0f));
        EXPECT_EQ (r, std::vector<float> (512, 0.0f));
    }
}

TEST (OrganAmpCab, LimitsHoldOnLoudInput)
{
    for (const bool soft : { true, false })
    {
        OrganAmpCab amp;
        OrganAmpParameters p;
        p.profile = 2;
        p.drive = 1.0f;
        p.output = 1.5f;
        // Compensation would lower the level as drive rises; switching it off lets the loud signal
        // press against the limits.
        p.compensateDrive = false;
        p.softClip = soft;
        amp.setParameters (p);
        ASSERT_TRUE (amp.prepare ({ 48000.0, 4096, 2 }));

        float peak = 0.0f, lastBlockPeak = 0.0f;
        for (int b = 0; b < 10; ++b)
        {
            auto l = sine (4096, 110.0, 8.0f, b * 4096);
            amp.process (l.data(), nullptr, 4096);
            // Cleared for each block because lastPeak is compared with the peak of the latest
            // block alone, while peak collects the maximum of all ten.
            lastBlockPeak = 0.0f;
            for (const auto v : l)
                lastBlockPeak = std::max (lastBlockPeak, std::abs (v));
            peak = std::max (peak, lastBlockPeak);
        }

        if (soft)
            EXPECT_LE (peak, 0.985f);
        else
            EXPECT_LE (peak, 1.5f);

        // The lower bound keeps a silent or strongly attenuated output from passing the limit
        // checks.
        EXPECT_GT (peak, 0.5f);
        EXPECT_FLOAT_EQ (amp.lastPeak(), lastBlockPeak);
    }
}

TEST (OrganAmpCab, MonoCallKeepsTheRightChannelStateUntouched)
{
    OrganAmpCab stereo, mono;
    stereo.prepare ({ 48000.0, 512, 2 });
    mono.prepare ({ 48000.0, 512, 2 });

    // Feed the left channel of both identically; the mono amp never sees a right channel, so a later stereo block
    // starts its right channel from silence, exactly like a fresh amp's right channel.
    auto l1 = sine (512, 200.0), l2 = l1;
    std::vector<float> r1 (512, 0.0f);
    stereo.process (l1.data(), r1.data(), 512);
    mono.process (l2.data(), nullptr, 512);
    EXPECT_EQ (l1, l2);

    OrganAmpCab fresh;
    fresh.prepare ({ 48000.0, 512, 2 });
    // The left inputs c and d are equal, but the first amp already has 512 samples of left history
    // and the fresh one has none, so the left outputs are not compared. Only a and b, passed as
    // right channels, have to match.
    auto a = sine (512, 300.0, 0.5f, 512), b = a, c = a, d = a;
    mono.process (c.data(), a.data(), 512);
    fresh.process (d.data(), b.data(), 512);
    EXPECT_EQ (a, b);
}

TEST (OrganAmpCab, QuietSignalGainFollowsProfileDriveAndCompensation)
{
    // A quiet 1 kHz tone keeps every stage linear, so the amp's gain is input gain × the transfer's slope at rest
    // × output: the slope of tanh(k·(0.84·(tanh(x + b) − tanh b) + 0.16·(tanh(0.58·x − 0.38·b) − tanh(−0.38·b))))
    // at x = 0 is k·(0.84·sech²(b) + 0.0928·sech²(0.38·b)). With the cabinet share 0 and the presence at its centre
    // the cabinet adds nothing; the tone stages are the same for every row, so gains are compared to profile 0.
    struct Case { int profile; float drive; bool compensate; float gainDb, driveRangeDb, biasScale, curveGain, outputScale; };
    const Case cases[] = {
        { 0, 0.0f, false, 0.0f, 14.0f, 0.045f, 1.02f, 0.98f }, { 0, 1.0f, false, 0.0f, 14.0f, 0.045f, 1.02f, 0.98f },
        { 1, 0.5f, false, 2.5f, 18.0f, 0.095f, 1.18f, 0.92f }, { 1, 0.5f, true, 2.5f, 18.0f, 0.095f, 1.18f, 0.92f },
        { 2, 1.0f, false, 5.0f, 23.0f, 0.145f, 1.34f, 0.88f }, { 2, 1.0f, true, 5.0f, 23.0f, 0.145f, 1.34f, 0.88f },
        { 3, 0.25f, true, 2.0f, 16.0f, 0.075f, 1.12f, 0.94f }, { 9, 0.5f, false, 2.5f, 18.0f, 0.095f, 1.18f, 0.92f },
    };

    const auto expectedGain = [] (const Case& c)
    {
        // Decibels become a factor here: profile 1 at drive 0.5 has 2.5 + 18 × 0.5 = 11.5 dB, a
        // gain of 3.76.
        const auto inputGain = std::pow (10.0, (c.gainDb + c.driveRangeDb * c.drive) / 20.0);
        const auto b = c.biasScale * (0.35 + 0.65 * 0.35);
        const auto sech2 = [] (double x) { return 1.0 - std::tanh (x) * std::tanh (x); };
        const auto slope = c.curveGain * (0.84 * sech2 (b) + 0.16 * 0.58 * sech2 (0.38 * b));
        // Compensation leaves a gain of 1 alone and takes back part of anything above it: 3.76 is
        // multiplied by 1 / √(1 + 0.34 × 2.76), about 0.72.
        const auto compensation = c.compensate ? 1.0 / std::sqrt (1.0 + 0.34 * (inputGain - 1.0)) : 1.0;
        return inputGain * slope * c.outputScale * compensation;
    };

    const auto measuredRms = [] (const Case& c)
    {
        OrganAmpCab amp;
        OrganAmpParameters p;
        p.profile = static_cast<OrganAmpProfile> (c.profile);
        p.drive = c.drive;
        p.presence = 0.5f;
        p.cabinet = 0.0f;
        p.output = 1.0f;
        p.compensateDrive = c.compensate;
        amp.setParameters (p);
        EXPECT_TRUE (amp.prepare ({ 48000.0, 4800, 4 }));

        double sum = 0.0;
        int counted = 0;

        for (int b = 0; b < 10; ++b)
        {
            // Even the highest input gain in the table, 28 dB or about 25 times, lifts the 1e-4
            // peak only to 0.0025, where tanh is practically a straight line.
            auto block = sine (4800, 1000.0, 1.0e-4f, b * 4800);
            amp.process (block.data(), nullptr, 4800);

            // The first five blocks, half a second, are left to settle. The other 24000 samples
            // hold exactly 500 periods of the 1 kHz tone, so no partial cycle shifts the RMS.
            if (b >= 5)
                for (const auto v : block)
                {
                    sum += static_cast<double> (v) * v;
                    ++counted;
                }
        }

        return std::sqrt (sum / counted);
    };

    const auto referenceRms = measuredRms (cases[0]);
    const auto referenceGain = expectedGain (cases[0]);
    // Every row is divided by this level, so a silent reference has to stop the test.
    ASSERT_GT (referenceRms, 1.0e-6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "profile " << c.profile << " drive " << c.drive << " compensate " << c.compensate);
        // The tone stages scale both levels alike and cancel in the ratio. The tolerance is one
        // percent of the expected ratio, so loud and quiet rows are judged equally strictly.
        EXPECT_NEAR (measuredRms (c) / referenceRms, expectedGain (c) / referenceGain, 0.01 * expectedGain (c) / referenceGain);
    }
}
