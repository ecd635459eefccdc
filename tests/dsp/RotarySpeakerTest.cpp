/*
 * Drives a two-rotor rotary speaker effect, with horn and drum, through prepared signals and
 * checks its motion, sound and real-time behaviour. Rotor motion can be advanced in two ways,
 * sample by sample through process or in one step through advanceSilently, and several tests hold
 * one against the other. Audio is processed in place, so tests that need the input copy or measure
 * it before running. Speed, angle, fade and delay contents carry over from call to call, which is
 * why many tests first run silence to reach a known state before they measure.
 */
#include "dsp/RotarySpeaker.h"
#include "tests/dsp/FxTestSignals.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <limits>

using BelvarionRotary::Speaker;

namespace
{
    constexpr double rotaryRate = 48000.0;

    /** Processes a stereo signal in blocks with a fixed amount and speed. */
    void run (Speaker& speaker, std::vector<float>& left, std::vector<float>& right, float amount, int speed, int block = 256)
    {
        fxtest::renderInBlocks (left, right, block, [&] (juce::AudioBuffer<float>& b) { speaker.process (b, b.getNumSamples(), amount, speed); });
    }

    // The output is thrown away; only the speaker's state after the run matters, such as rotor
    // speed, wet fade and emptied delay lines.
    void runSilence (Speaker& speaker, int samples, float amount, int speed)
    {
        std::vector<float> l ((size_t) samples, 0.0f), r ((size_t) samples, 0.0f);
        run (speaker, l, r, amount, speed);
    }

    // Shortest way round the circle, so two angles on either side of the wrap count as close: 0.1
    // and 2 pi - 0.1 give d = 2 pi - 0.2, and the result is 0.2.
    double angleDistance (double a, double b)
    {
        const double d = std::fmod (std::abs (a - b), juce::MathConstants<double>::twoPi);
        return std::min (d, juce::MathConstants<double>::twoPi - d);
    }
}

TEST (RotarySpeaker, PreparedAtRest)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 512);
    EXPECT_EQ (speaker.getHornSpeed(), 0.0);
    EXPECT_EQ (speaker.getDrumSpeed(), 0.0);
    EXPECT_EQ (speaker.getHornAngle(), 0.0);
    EXPECT_NEAR (speaker.getDrumAngle(), juce::MathConstants<double>::halfPi, 1.0e-12);
    // 960 samples are 20 ms at 48 kHz; the largest block and 8 spare samples come on top. The
    // small case below follows the same sum, with 160 samples for 20 ms at 8 kHz.
    EXPECT_EQ (speaker.getDelayBufferLength(), 960 + 512 + 8);
    EXPECT_FALSE (speaker.isActive());

    Speaker small;
    small.prepare (4000.0, 0); // counts as 8 kHz, and a block of at least one sample
    EXPECT_EQ (small.getDelayBufferLength(), 160 + 1 + 8);
}

TEST (RotarySpeaker, RotorInertiaFollowsItsTimeConstants)
{
    // Time constant per rotor and move: after tau the speed has covered 1 - 1/e of the way.
    struct Case { int fromChoice; int toChoice; double hornTau; double drumTau; };
    const Case cases[] = {
        { Speaker::slow, Speaker::fast, 0.9, 3.2 },
        { Speaker::fast, Speaker::slow, 1.2, 4.5 },
        { Speaker::fast, Speaker::stop, 1.4, 5.0 },
    };

    for (const auto& c : cases)
    {
        for (bool silently : { false, true })
        {
            Speaker speaker;
            speaker.prepare (rotaryRate, 480);

            // Settle at the starting speed (60 s in closed form).
            speaker.advanceSilently ((int) (60.0 * rotaryRate), c.fromChoice);
            // The speeds actually reached serve as the starting point, so the ratios below measure
            // the share of the way still to go. 60 s is twelve times the longest time constant in
            // the table.
            const double h0 = speaker.getHornSpeed(), d0 = speaker.getDrumSpeed();

            const auto hornTarget = c.toChoice == Speaker::fast ? Speaker::hornFastHz : c.toChoice == Speaker::slow ? Speaker::hornSlowHz : 0.0;
            const auto drumTarget = c.toChoice == Speaker::fast ? Speaker::drumFastHz : c.toChoice == Speaker::slow ? Speaker::drumSlowHz : 0.0;

            auto advance = [&] (double seconds)
            {
                // Rounded rather than truncated, since a product such as 0.9 x 48000 may land just
                // below the whole number.
                const int n = (int) std::lround (seconds * rotaryRate);

                if (silently)
                    speaker.advanceSilently (n, c.toChoice);
                else
                    runSilence (speaker, n, 1.0f, c.toChoice); // per-sample path (the wet amount keeps it running)
            };

            advance (c.hornTau);
            EXPECT_NEAR ((speaker.getHornSpeed() - hornTarget) / (h0 - hornTarget), std::exp (-1.0), 0.01)
                << c.fromChoice << "->" << c.toChoice << (silently ? " closed form" : " per sample");

            // Only the remainder is run, as the horn check has already used part of the time: 0.9
            // s + 2.3 s = 3.2 s for slow to fast. This relies on the drum's time constant being
            // the longer one in each case.
            advance (c.drumTau - c.hornTau);
            EXPECT_NEAR ((speaker.getDrumSpeed() - drumTarget) / (d0 - drumTarget), std::exp (-1.0), 0.01)
                << c.fromChoice << "->" << c.toChoice << (silently ? " closed form" : " per sample");
        }
    }
}

TEST (RotarySpeaker, ClosedFormMatchesPerSampleMotion)
{
    Speaker perSample, closedForm;
    perSample.prepare (rotaryRate, 256);
    closedForm.prepare (rotaryRate, 256);

    // One second per choice is shorter than the drum's time constants, so each change catches it
    // still moving, and any difference between the two paths adds up over four legs.
    for (int choice : { Speaker::fast, Speaker::slow, Speaker::stop, Speaker::fast })
    {
        runSilence (perSample, 48000, 1.0f, choice);
        closedForm.advanceSilently (48000, choice);
    }

    EXPECT_NEAR (perSample.getHornSpeed(), closedForm.getHornSpeed(), 1.0e-6);
    EXPECT_NEAR (perSample.getDrumSpeed(), closedForm.getDrumSpeed(), 1.0e-6);
    EXPECT_LT (angleDistance (perSample.getHornAngle(), closedForm.getHornAngle()), 1.0e-3);
    EXPECT_LT (angleDistance (perSample.getDrumAngle(), closedForm.getDrumAngle()), 1.0e-3);

    // The drum turns the other way: its angle goes down while the horn's goes up.
    Speaker s;
    s.prepare (rotaryRate, 256);
    // Just 10 ms from rest, the rotors have barely turned, so a plain comparison with the starting
    // angles 0 and half pi shows the direction without any wrap.
    s.advanceSilently (480, Speaker::fast);
    EXPECT_GT (s.getHornAngle(), 0.0);
    EXPECT_LT (s.getDrumAngle(), juce::MathConstants<double>::halfPi);
}

TEST (RotarySpeaker, ZeroAmountPassesTheSignalWhileTheRotorsTurn)
{
    Speaker speaker, reference;
    speaker.prepare (rotaryRate, 256);
    reference.prepare (rotaryRate, 256);

    // Different seeds per channel, so swapped or mixed channels would fail the exact comparison
    // below.
    auto left = fxtest::noise (48000, 0.5f, 1), right = fxtest::noise (48000, 0.5f, 2);
    const auto inL = left, inR = right;
    run (speaker, left, right, 0.0f, Speaker::fast);
    reference.advanceSilently (48000, Speaker::fast);

    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);
    EXPECT_FALSE (speaker.isActive());
    EXPECT_NEAR (speaker.getHornSpeed(), reference.getHornSpeed(), 1.0e-9);
    EXPECT_LT (angleDistance (speaker.getHornAngle(), reference.getHornAngle()), 1.0e-9);

    // Nothing moves while stopped and at rest.
    Speaker still;
    still.prepare (rotaryRate, 256);
    still.advanceSilently (48000, Speaker::stop);
    EXPECT_EQ (still.getHornAngle(), 0.0);
    // A negative sample count must leave the rotors at rest even though fast is asked for.
    still.advanceSilently (-5, Speaker::fast);
    EXPECT_EQ (still.getHornSpeed(), 0.0);
}

TEST (RotarySpeaker, FullWetDelaysTheSignalBy2Point35Milliseconds)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 256);

    // Rotors stopped: no modulation, so the wet signal is the whole signal 112.8 samples late.
    runSilence (speaker, 4800, 1.0f, Speaker::stop);

    std::vector<float> left (1024, 0.0f), right (1024, 0.0f);
    left[100] = right[100] = 1.0f;
    run (speaker, left, right, 1.0f, Speaker::stop, 1024);

    // Compared by magnitude, so a peak of negative sign would be found too.
    const int peakAt = (int) (std::max_element (left.begin(), left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - left.begin());
    EXPECT_EQ (peakAt - 100, 113);
    // A delay of 112.8 samples puts 0.2 of the impulse on sample 112 and 0.8 on sample 113.
    // Dividing by their sum takes the overall gain out of the check.
    EXPECT_NEAR (left[(size_t) (100 + 113)] / (left[(size_t) (100 + 112)] + left[(size_t) (100 + 113)]), 0.8, 0.01);
}

TEST (RotarySpeaker, FastRotationModulatesTheTrebleMoreThanTheBass)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 256);
    runSilence (speaker, (int) (20 * rotaryRate), 1.0f, Speaker::fast); // rotors up to speed

    // The horn's level swing on a treble tone against the drum's on a bass tone, left channel, over one second.
    auto swing = [&] (double hz)
    {
        auto l = fxtest::sine (48000, hz, rotaryRate, 0.3f), r = l;
        run (speaker, l, r, 1.0f, Speaker::fast);
        double lo = 1.0e9, hi = 0.0;

        // The first 100 ms are skipped, because the delay lines still hold the previous signal
        // there. Each 480-sample window holds exactly one period of 100 Hz and 40 of 4 kHz, so the
        // tone's own waveform adds no ripple to the levels; windows overlap by half.
        for (int start = 4800; start + 480 <= 48000; start += 240)
        {
            const double level = fxtest::rms (l.data() + start, 480);
            lo = std::min (lo, level);
            hi = std::max (hi, level);
        }

        return fxtest::toDb (hi / lo);
    };

    const double treble = swing (4000.0);
    const double bass = swing (100.0);
    EXPECT_GT (treble, 2.0);
    EXPECT_GT (treble, bass);
}

TEST (RotarySpeaker, LoudnessCompensationKeepsTheLevel)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 256);
    auto left = fxtest::noise ((int) (8 * rotaryRate), 0.3f, 5), right = fxtest::noise ((int) (8 * rotaryRate), 0.3f, 6);
    // Taken before the run, which overwrites the vector. The right channel has the same noise
    // amplitude, so the left level stands for both.
    const double inLevel = fxtest::rms (left);
    run (speaker, left, right, 1.0f, Speaker::fast);

    // The last 4 of the 8 seconds are measured, leaving the first half for the rotors to speed up
    // and the level compensation to settle.
    const int lastSeconds = (int) (4 * rotaryRate);
    const double outLevel = 0.5 * (fxtest::rms (left, (int) left.size() - lastSeconds) + fxtest::rms (right, (int) right.size() - lastSeconds));
    EXPECT_NEAR (fxtest::toDb (outLevel / inLevel), 0.0, 1.0);
    EXPECT_GE (speaker.getLevelGain(), 0.72f);
    EXPECT_LE (speaker.getLevelGain(), 1.65f);
}

TEST (RotarySpeaker, NonFiniteInputNeverReachesTheOutput)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 256);
    auto left = fxtest::noise (20000, 0.5f, 7), right = fxtest::noise (20000, 0.5f, 8);

    // A step of 501 does not line up with the 256-sample blocks, so bad values fall at changing
    // places in a block, the very first sample included. The offset of 3 makes the channels go bad
    // at different samples; the last index is 19539 + 3, still inside the vector.
    for (int i = 0; i < 20000; i += 501)
    {
        left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
        right[(size_t) (i + 3)] = std::numeric_limits<float>::infinity();
    }

    run (speaker, left, right, 1.0f, Speaker::fast);
    EXPECT_TRUE (fxtest::allFinite (left.data(), 20000));
    EXPECT_TRUE (fxtest::allFinite (right.data(), 20000));
    // Finite values alone would not rule out a runaway level, so the peak is held below ten times
    // the input amplitude.
    EXPECT_LT (fxtest::peak (left), 5.0f);
}

TEST (RotarySpeaker, MonoBufferGetsTheLeftOutput)
{
    Speaker mono, stereo;
    mono.prepare (rotaryRate, 256);
    stereo.prepare (rotaryRate, 256);

    // Same input on both sides of the stereo run: its left output equals the mono output, except for the level
    // compensation, which the mono run measures from the left channel alone (a small, slow difference).
    auto signal = fxtest::noise (24000, 0.4f, 9);
    auto monoData = signal;
    auto left = signal, right = signal;

    // The one-channel buffer is built by hand over monoData, so process writes its output straight
    // into that vector. The last block is shorter: 24000 - 93 x 256 = 192 samples.
    for (int start = 0; start < 24000; start += 256)
    {
        const int n = std::min (256, 24000 - start);
        float* channel[1] = { monoData.data() + start };
        juce::AudioBuffer<float> block (channel, 1, n);
        mono.process (block, n, 0.8f, Speaker::slow);
    }

    run (stereo, left, right, 0.8f, Speaker::slow);

    for (int i = 0; i < 24000; ++i)
        ASSERT_NEAR (monoData[(size_t) i], left[(size_t) i], 1.0e-3f) << i;
}

TEST (RotarySpeaker, TurningTheEffectOffReturnsToAnUntouchedSignal)
{
    Speaker speaker;
    speaker.prepare (rotaryRate, 256);
    runSilence (speaker, 4800, 1.0f, Speaker::fast);
    ASSERT_TRUE (speaker.isActive());

    // 55 ms to fade the wet signal out; after that the speaker is idle and the signal passes untouched.
    runSilence (speaker, 2640 + 256, 0.0f, Speaker::fast);
    auto left = fxtest::noise (2048, 0.5f, 10), right = fxtest::noise (2048, 0.5f, 11);
    const auto inL = left;
    run (speaker, left, right, 0.0f, Speaker::fast);
    EXPECT_FALSE (speaker.isActive());
    EXPECT_EQ (left, inL);

    // Only the first samples of a block are processed when asked for fewer.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The marker sits at sample 40, past the 32 samples requested, so full wet processing must
    // leave it exactly as it is.
    block.setSample (0, 40, 1.0f);
    speaker.process (block, 32, 1.0f, Speaker::fast);
    EXPECT_EQ (block.getSample (0, 40), 1.0f);
}

TEST (RotarySpeaker, ProcessDoesNotAllocate)
{
    Speaker speakers[14];

    for (auto& s : speakers)
        s.prepare (rotaryRate, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    int allocations = 0;

    for (int round = 0; round < 20; ++round)
    {
        const auto n = fxtest::noise (256, 0.5f, round);
        buffer.copyFrom (0, 0, n.data(), 256);
        buffer.copyFrom (1, 0, n.data(), 256);

        // Set up after the noise vector is created, as that allocates and would be counted. A new
        // trap each round keeps the next round's setup out of the count.
        belvarion::test::AllocationTrap trap;

        for (int i = 0; i < 14; ++i)
        {
            // Speakers 0, 3, 6, 9 and 12 take the closed-form path; the other nine process the
            // same buffer one after another. The speed choice changes every round, and from round
            // 10 the amount drops to 0, so speed changes and the fade to dry are covered as well.
            if (i % 3 == 0)
                speakers[i].advanceSilently (256, round % 3);
            else
                speakers[i].process (buffer, 256, round < 10 ? 1.0f : 0.0f, round % 3);
        }

        allocations += trap.count();
    }

    EXPECT_EQ (allocations, 0);
}
