/*
 * Checks a saturation stage whose curve is tanh (drive x input) / tanh (drive): its bypass, its
 * curve, its handling of non-finite input, and its drive ramp and range. The stage starts
 * bypassed, so tests of the curve switch the bypass off first. A drive set after prepareToPlay
 * takes effect as a ramp over the next block, so the block length decides the expected values.
 * Signals pass through a helper that keeps both channels in one vector.
 */
#include "dsp/OmbrastProcessor.h"
#include "tests/dsp/FxTestSignals.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
    constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // The first half of the vector is the left channel, the second half the right, so the size
    // must be even. The vector is taken by value and processed in place, which leaves the caller's
    // input intact for comparison.
    std::vector<float> runOmbrast (OmbrastProcessor& stage, std::vector<float> samples)
    {
        float* channels[2] = { samples.data(), samples.data() + samples.size() / 2 };
        juce::AudioBuffer<float> buffer (channels, 2, (int) samples.size() / 2);
        juce::MidiBuffer midi;
        stage.processBlock (buffer, midi);
        return samples;
    }
}

TEST (OmbrastProcessor, IdentityAndBuses)
{
    OmbrastProcessor stage;
    EXPECT_EQ (stage.getName(), "Ombrast");
    EXPECT_EQ (stage.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (stage.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (stage.getTotalNumInputChannels(), 2);
    EXPECT_TRUE (stage.getParameters().isEmpty());
    // Bypass is the initial state; the drive of 1.8 is already stored but has no effect until the
    // bypass is lifted.
    EXPECT_TRUE (stage.isOmbrastBypassed());
    EXPECT_EQ (stage.getDrive(), 1.8f);

    // Any layout is accepted, even one whose input and output channel counts differ.
    juce::AudioProcessor::BusesLayout odd;
    odd.inputBuses.add (juce::AudioChannelSet::mono());
    odd.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (stage.checkBusesLayoutSupported (odd));
}

TEST (OmbrastProcessor, BypassedPassesEverySampleBitForBit)
{
    OmbrastProcessor stage;
    stage.prepareToPlay (48000.0, 8);

    const std::vector<float> in { 0.5f, -2.0f, qnan, inf, 1.0e-30f, -0.0f, 7.0f, 0.25f };
    const auto out = runOmbrast (stage, in);
    // The bytes are compared because == cannot do this job: NaN is unequal to itself, and -0.0
    // equals 0.0.
    EXPECT_EQ (std::memcmp (in.data(), out.data(), in.size() * sizeof (float)), 0);
}

TEST (OmbrastProcessor, SaturationCurve)
{
    OmbrastProcessor stage;
    stage.setOmbrastBypassed (false);
    stage.prepareToPlay (48000.0, 8);

    // Dividing by tanh (1.8) = 0.9468 maps an input of 1 exactly to 1. An input of 0.5 gives tanh
    // (0.9) x 1.0562 = 0.7565, and an infinite one reaches the limit of 1.0562.
    const float norm = 1.0f / std::tanh (1.8f);
    struct Case { float in; float out; };
    const Case cases[] = {
        { 0.5f, 0.7565f }, { 1.0f, 1.0f }, { 10.0f, 1.0562f }, { -0.5f, -0.7565f },
        { -1.0f, -1.0f }, { 0.0f, 0.0f }, { inf, norm }, { -inf, -norm },
    };

    std::vector<float> in;

    for (const auto& c : cases)
        in.push_back (c.in);

    const auto out = runOmbrast (stage, in);

    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR (out[i], cases[i].out, 1.0e-4f) << cases[i].in;

    // Small signals come out 1.9 times louder (the curve's slope at zero), and nothing exceeds 1 / tanh (1.8).
    const auto quiet = runOmbrast (stage, { 0.001f, -0.001f });
    // Near zero tanh (x) is almost x, so 0.001 becomes 0.001 x 1.8 x 1.0562 = 0.0019.
    EXPECT_NEAR (quiet[0], 0.001f * 1.8f * norm, 1.0e-6f);

    const auto loud = runOmbrast (stage, fxtest::noise (4096, 1000.0f, 3));
    EXPECT_LE (fxtest::peak (loud), norm);
}

TEST (OmbrastProcessor, NonNumberInputLeavesAsSilenceWhenActive)
{
    OmbrastProcessor stage;
    stage.setOmbrastBypassed (false);
    stage.prepareToPlay (48000.0, 4);
    // NaN samples become zero one by one; the valid sample between them keeps its normal value, so
    // the block is not silenced as a whole.
    const auto out = runOmbrast (stage, { qnan, 0.5f, -qnan, 0.25f });
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_NEAR (out[1], 0.7565f, 1.0e-4f);
}

TEST (OmbrastProcessor, DriveChangeRampsOverTheNextBlock)
{
    OmbrastProcessor stage;
    stage.setOmbrastBypassed (false);
    stage.prepareToPlay (48000.0, 4);
    // Set after prepareToPlay, so the stage still holds 1.8 as the starting point of the ramp.
    stage.setDrive (3.0f);

    // Four samples per channel: the drive goes 1.8 -> 3.0 in steps of 0.3, old value exclusive, new inclusive.
    const std::vector<float> in { 0.3f, 0.3f, 0.3f, 0.3f, -0.6f, -0.6f, -0.6f, -0.6f };
    const auto out = runOmbrast (stage, in);
    // The scale factor already belongs to the new drive for the whole block; only the drive inside
    // tanh ramps.
    const float norm = 1.0f / std::tanh (3.0f);

    for (int i = 0; i < 4; ++i)
    {
        // Both channels use the same drive at the same position. For i = 0 it is 2.1, so the left
        // sample is tanh (0.63) x 1.005, about 0.561.
        const float g = 1.8f + 0.3f * (float) (i + 1);
        EXPECT_NEAR (out[(size_t) i], std::tanh (g * 0.3f) * norm, 1.0e-5f) << i;
        EXPECT_NEAR (out[(size_t) (4 + i)], std::tanh (g * -0.6f) * norm, 1.0e-5f) << i;
    }

    // The next block runs at the new drive throughout.
    const auto steady = runOmbrast (stage, { 0.3f, 0.3f });
    // Two samples are enough: a ramp still running would show in the first one, which must already
    // be tanh (3 x 0.3).
    EXPECT_NEAR (steady[0], std::tanh (0.9f) * norm, 1.0e-6f);
}

TEST (OmbrastProcessor, DriveIsClampedToOneToFour)
{
    OmbrastProcessor stage;
    struct Case { float in; float stored; };

    // NaN comes after 2.5 and must store 1, so it is not ignored but falls to the lower bound.
    for (const auto& c : { Case { 0.2f, 1.0f }, Case { 9.0f, 4.0f }, Case { 2.5f, 2.5f }, Case { qnan, 1.0f }, Case { -inf, 1.0f } })
    {
        stage.setDrive (c.in);
        EXPECT_EQ (stage.getDrive(), c.stored) << c.in;
    }
}

TEST (OmbrastProcessor, ProcessBlockDoesNotAllocate)
{
    OmbrastProcessor stage;
    stage.setOmbrastBypassed (false);
    stage.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 3, 0.7f);
    juce::MidiBuffer midi;

    belvarion::test::AllocationTrap trap;
    stage.processBlock (buffer, midi);
    // The new drive makes the second block take the ramp path, so steady and ramping blocks are
    // both covered by one trap.
    stage.setDrive (2.2f);
    stage.processBlock (buffer, midi);
    EXPECT_EQ (trap.count(), 0);
}
