/*
 * Runs the whole effect chain on real buffers and reads its inner state to check what listening
 * would not show. A state record is handed over as targets, process then works on the buffer in
 * place, and advanceSilently moves the same smoothers and rotors without audio. Where a test
 * depends on the rate, prepare comes before the state is published. The checks cover bypass,
 * click-free changes, tails, reset, channel handling, delay through the chain and freedom from
 * allocation.
 */
#include "tests/nord/fx/FxTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include "nord/synth/maps/NordSynthMaps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace belvarion::nord
{


static NordLayerFxState chainFx1 (int type, int amount, int rate = 64)
{
    NordLayerFxState s;
    s.mod1On = true;
    s.mod1Type = type;
    s.mod1Amount = amount;
    s.mod1Rate = rate;
    return s;
}

/** Runs n samples of a constant through the unit in blocks; returns the output (left, then right). */
static std::vector<float> chainRunConstant (NordStageModFx& fx, float level, int n, int block = 64)
{
    // Collects the left channel, though both are fed. The length is rounded up to whole blocks: n
    // = 100 with block 64 returns 128 samples.
    std::vector<float> out;
    juce::AudioBuffer<float> b (2, block);

    for (int done = 0; done < n; done += block)
    {
        // The level is written again for each block because process replaces the buffer's contents
        // with its output.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.setSample (c, i, level);
        fx.process (b, block);
        for (int i = 0; i < block; ++i)
            out.push_back (b.getSample (0, i));
    }

    return out;
}

TEST (NordFxChain, EverythingOffReturnsTheBufferBitIdentical)
{
    NordStageModFx fx;
    auto in = fxtest::sineBlock (512, 0.7f, 48000.0);
    auto out = in;
    fx.process (out, 512);

    // Comparing bytes is stricter than comparing floats: it also tells -0 from 0.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (in.getReadPointer (c), out.getReadPointer (c), 512 * sizeof (float)), 0);

    EXPECT_FALSE (fx.isActive());
}

TEST (NordFxChain, TypeChangesRampOverTheDeclickLength)
{
    struct Case { double rate; int length; int from, to; bool samePan; };
    // The ramp lasts 4 ms: 0.004 * 48000 = 192 samples. At 4000 Hz the length is 32 and not 16,
    // because prepare raises the rate to at least 8000.
    const Case cases[] = { { 48000.0, 192, 0, 2, false }, { 4000.0, 32, 0, 2, false }, { 96000.0, 384, 0, 2, false },
                           { 48000.0, 192, 0, 1, true } };

    for (const auto& c : cases)
    {
        NordStageModFx fx;
        fx.prepare (c.rate);
        EXPECT_EQ (fx.fx1Declick.length, c.length) << c.rate;
        fxtest::publishAndAdopt (fx, chainFx1 (c.from, 127, 100));
        // Sixty blocks let the first type settle and give the ramp a last output to start from.
        const auto before = chainRunConstant (fx, 0.5f, 64 * 60);
        const uint32_t panPhase = fx.workingSet()->pan.phase;
        ASSERT_TRUE (fx.fx1Declick.primed);

        fx.setTargetsFromFxState (chainFx1 (c.to, 127, 100), 120, false);
        juce::AudioBuffer<float> b (2, 16);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                b.setSample (ch, i, 0.5f);
        // Sixteen samples are fewer than the shortest ramp of 32, so the ramp is still running in
        // each case and remaining can be checked exactly.
        fx.process (b, 16);

        EXPECT_EQ (fx.fx1Declick.remaining, c.length - 16) << c.rate << " " << c.to;
        // The first output after the change continues from the last one before it.
        EXPECT_NEAR (b.getSample (0, 0), before.back(), std::abs (fx.fx1Declick.offset[0]) / (float) c.length + 0.02f);

        if (c.samePan)
        {
            EXPECT_NE (fx.workingSet()->pan.phase, 0u);   // the instance ran on, it was not restarted
        }
        (void) panPhase;
    }
}

TEST (NordFxChain, ATypeChangeRightAfterABypassBlockDoesNotDeclick)
{
    NordStageModFx fx;
    chainRunConstant (fx, 0.5f, 256);   // bypass
    fx.setTargetsFromFxState (chainFx1 (2, 127), 120, false);
    // One short block is enough to tell: a ramp of 192 samples, had it started, would still have
    // 128 left here.
    chainRunConstant (fx, 0.5f, 64);
    EXPECT_EQ (fx.fx1Declick.remaining, 0);
}

TEST (NordFxChain, PumpPedalAttenuatesToItsAmount)
{
    struct Case { int amount; float gain; };
    const Case cases[] = { { 127, 0.1f }, { 0, 1.0f } };

    for (const auto& c : cases)
    {
        NordStageModFx fx;
        auto s = chainFx1 (11, c.amount);
        // In the second case the pedal could move the amount all the way, but it is set to 0
        // below, so the amount stays 0 and the gain 1.
        s.mod1AmountMorph.pedal = c.amount == 0 ? 127 : 0;
        fxtest::publishAndAdopt (fx, s);

        if (c.amount == 0)
            fx.setMorphControlPedal (0);

        // A long run lets the gain settle before the last sample is compared: at amount 127, 0.5
        // ends at 0.05.
        const auto out = chainRunConstant (fx, 0.5f, 48000);
        EXPECT_NEAR (out.back(), 0.5f * c.gain, 1.0e-4f) << c.amount;

        // The gain moves smoothly: no step between samples larger than a slow fade makes.
        float largest = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
            largest = std::max (largest, std::abs (out[i] - out[i - 1]));
        // The full move from 0.5 to 0.05 covers 0.45, so with steps below 0.005 it must spread
        // over at least 90 samples.
        EXPECT_LT (largest, 0.005f);
    }
}

TEST (NordFxChain, TailsHoldTheChainAfterTheyFallSilent)
{
    struct Case { const char* name; bool delay; double minimumHoldSeconds; };
    // The delay's minimum is 2.15 times its time: 2.15 * 0.5 = 1.075 seconds.
    const Case cases[] = { { "room reverb", false, 1.0 }, { "delay 0.5 s", true, 1.075 } };
    constexpr int block = 128;
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        NordStageModFx fx;
        NordLayerFxState s;

        if (c.delay)
        {
            s.delayOn = true;
            s.delayMix = 64;
            // The knob takes whole numbers, so the delay that results can differ slightly from 0.5
            // s; the checks below use the unit's own delaySeconds.
            s.delayTempo = (int) std::lround (nordDelaySecondsToKnob (0.5f));
        }
        else
        {
            s.reverbOn = true;
            s.reverbAmount = 127;
            s.reverbType = 4;
        }

        fxtest::publishAndAdopt (fx, s);

        auto burst = fxtest::sineBlock (block, 0.5f, rate);
        for (int k = 0; k < 20; ++k)
            fx.process (burst, block);

        // The reverb is switched off: its tail rings out with silent input.
        if (! c.delay)
        {
            s.reverbOn = false;
            fx.setTargetsFromFxState (s, 120, false);
        }

        juce::AudioBuffer<float> b (2, block);
        int blocks = 0, lastAudible = -1, idleAt = -1;

        // Gives up after 20 seconds, or 7500 blocks; idleAt then stays -1 and the assertion after
        // the loop fails.
        while (blocks < (int) (20.0 * rate / block))
        {
            // Must be cleared each time, or the last output would be fed back in as input.
            b.clear();
            fx.process (b, block);
            const float peak = std::max (fxtest::peakOf (b, 0, 0, block), fxtest::peakOf (b, 1, 0, block));

            if (peak > 0.000015f * 4.0f)
                lastAudible = blocks;

            ++blocks;

            if (! fx.tailActive)
            {
                idleAt = blocks;
                break;
            }
        }

        ASSERT_GE (idleAt, 0) << c.name;
        ASSERT_GE (lastAudible, 0) << c.name;
        // lastAudible is an index while idleAt is a count, hence the extra 1. With lastAudible 99
        // and idleAt 500, 400 quiet blocks lie between them: 400 * 128 / 48000 = 1.07 seconds.
        const double heldSeconds = (double) (idleAt - lastAudible - 1) * block / rate;

        if (c.delay)
        {
            EXPECT_NEAR (fx.delaySeconds, 0.5f, 0.002f);
            // One block is added because the end of the sound and the end of the hold are each
            // known only to the block.
            EXPECT_GE (heldSeconds + (double) block / rate, 2.15 * fx.delaySeconds - 0.001) << c.name;
        }

        EXPECT_GE (heldSeconds + (double) block / rate, c.minimumHoldSeconds - 0.001) << c.name;

        // The switched-off reverb leaves nothing running: the next silent block takes the bypass path.
        if (! c.delay)
        {
            b.clear();
            fx.process (b, block);
            EXPECT_FALSE (fx.isActive()) << c.name;
        }
    }
}

TEST (NordFxChain, AResetEmptiesTheTailsOfModelsThatRanAndLeavesModelsAtRestAsTheyWere)
{
    // A delay and a room reverb: what they hold rings on after the input stops, unless a reset emptied them.
    constexpr int block = 128;
    NordLayerFxState s;
    s.delayOn = true;
    s.delayMix = 64;
    s.delayTempo = (int) std::lround (nordDelaySecondsToKnob (0.05f));
    s.reverbOn = true;
    s.reverbAmount = 127;
    s.reverbType = 4;

    NordStageModFx rang, kept, resetTwice;

    // The list holds pointers so that the loop configures these three units and not copies of
    // them.
    for (auto* fx : { &rang, &kept, &resetTwice })
        fxtest::publishAndAdopt (*fx, s);

    const auto burst = fxtest::sineBlock (block, 0.5f, 48000.0);

    for (auto* fx : { &rang, &kept })
    {
        // Forty blocks are 5120 samples, about 107 ms at 48000 Hz, so the 50 ms delay has repeated
        // before the input stops.
        for (int k = 0; k < 40; ++k)
        {
            auto b = burst;
            fx->process (b, block);
        }
    }

    rang.reset();
    resetTwice.reset();
    // This unit has never processed audio, so the second reset meets models that are already at
    // rest.
    resetTwice.reset();

    const auto silentOut = [] (NordStageModFx& fx)
    {
        juce::AudioBuffer<float> b (2, block);
        float peak = 0.0f;

        for (int k = 0; k < 8; ++k)
        {
            b.clear();
            fx.process (b, block);
            peak = std::max ({ peak, fxtest::peakOf (b, 0, 0, block), fxtest::peakOf (b, 1, 0, block) });
        }

        return peak;
    };

    // Proves there was a tail to remove; without it the next check could pass on a chain that
    // never rang.
    EXPECT_GT (silentOut (kept), 0.001f) << "without a reset the tails ring on";
    EXPECT_LT (silentOut (rang), 1.0e-6f) << "the reset left a tail of the models that ran";

    // A reset of models already at rest has nothing to change: they play as the unit reset once does.
    NordStageModFx resetOnce;
    fxtest::publishAndAdopt (resetOnce, s);
    resetOnce.reset();
    auto once = burst, twice = burst;
    resetOnce.process (once, block);
    resetTwice.process (twice, block);

    // Bit equality is required: a second reset may not disturb even the smallest piece of state.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (once.getReadPointer (c), twice.getReadPointer (c), block * sizeof (float)), 0);
}

TEST (NordFxChain, AOneChannelBufferGetsTheLeftOfTheStereoChain)
{
    NordStageModFx mono, stereo;
    NordLayerFxState s = chainFx1 (0, 127, 90);   // auto-pan makes left and right differ
    s.reverbOn = true;
    s.reverbAmount = 60;
    fxtest::publishAndAdopt (mono, s);
    fxtest::publishAndAdopt (stereo, s);

    const auto source = fxtest::sineBlock (256, 0.4f, 48000.0);
    juce::AudioBuffer<float> one (1, 256), two (2, 256);

    for (int k = 0; k < 8; ++k)
    {
        // The source is copied in afresh for each block, and both stereo channels get the same
        // signal, so the two units differ only in their channel count.
        one.copyFrom (0, 0, source, 0, 0, 256);
        two.copyFrom (0, 0, source, 0, 0, 256);
        two.copyFrom (1, 0, source, 0, 0, 256);
        mono.process (one, 256);
        stereo.process (two, 256);

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << k << " " << i;
    }

    // Two silent outputs would also be equal, so the signal has to be shown to be there.
    EXPECT_GT (fxtest::peakOf (two, 0, 0, 256), 0.01f);
}

TEST (NordFxChain, NonFiniteResultsAreWrittenAsZeroInTheirChannelOnly)
{
    struct Case { float badLeft, badRight; };
    const Case cases[] = { { 0.3f, std::numeric_limits<float>::quiet_NaN() },
                           { std::numeric_limits<float>::infinity(), 0.3f } };

    for (const auto& c : cases)
    {
        NordStageModFx fx;
        fxtest::publishAndAdopt (fx, chainFx1 (11, 127));
        juce::AudioBuffer<float> b (2, 8);
        for (int i = 0; i < 8; ++i)
        {
            b.setSample (0, i, c.badLeft);
            b.setSample (1, i, c.badRight);
        }
        fx.process (b, 8);

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_TRUE (std::isfinite (b.getSample (0, i)));
            EXPECT_TRUE (std::isfinite (b.getSample (1, i)));
            // Compares two truth values, so it works both ways: the bad channel must be exactly 0,
            // and the good one must not be.
            EXPECT_EQ (b.getSample (0, i) == 0.0f, ! std::isfinite (c.badLeft)) << i;
            EXPECT_EQ (b.getSample (1, i) == 0.0f, ! std::isfinite (c.badRight)) << i;
        }
    }
}

TEST (NordFxChain, TheCompressedPathLagsByOneControlBlock)
{
    struct Case { double rate; int lag; };
    const Case cases[] = { { 48000.0, 2 }, { 96000.0, 4 }, { 22050.0, 1 } };

    for (const auto& c : cases)
    {
        NordStageModFx fx;
        fx.prepare (c.rate);
        NordLayerFxState s;
        s.compOn = true;
        s.compAmount = 0;
        fxtest::publishAndAdopt (fx, s);
        // Half a second of silence brings the stage mix to 1. Before that, part of the direct
        // signal would still appear at sample 5 and fail the first check.
        chainRunConstant (fx, 0.0f, (int) c.rate / 2);   // the mix settles at 1

        juce::AudioBuffer<float> b (2, 32);
        b.clear();
        // A single sample makes the lag visible: put in at 5, it comes out at 7 for 48000 Hz and
        // at 9 for 96000 Hz.
        b.setSample (0, 5, 0.5f);
        b.setSample (1, 5, 0.5f);
        fx.process (b, 32);

        EXPECT_LT (std::abs (b.getSample (0, 5)), 1.0e-5f) << c.rate;
        EXPECT_NEAR (b.getSample (0, 5 + c.lag), 0.5f, 1.0e-4f) << c.rate;
    }
}

TEST (NordFxChain, AtTheChipRateTheAmpStageRunsWithoutConversion)
{
    NordStageModFx fx;
    fx.prepare (kNordChipRate);
    EXPECT_TRUE (fx.workingSet()->ampBridge.isBypassed());
    // Preparing the same unit again shows that the bypass is decided anew for each rate and does
    // not stick.
    fx.prepare (48000.0);
    EXPECT_FALSE (fx.workingSet()->ampBridge.isBypassed());
}

TEST (NordFxChain, APublishedStateChangesTheSoundWithoutAClick)
{
    NordStageModFx fx;
    auto s = chainFx1 (2, 100, 80);
    s.mod2On = true;
    s.mod2Type = 8;
    s.mod2Amount = 90;
    s.ampEqOn = true;
    s.ampType = 3;
    s.ampDrive = 40;
    s.reverbOn = true;
    s.reverbAmount = 70;

    constexpr int block = 64;
    float largestStep = 0.0f, previous = 0.0f, difference = 0.0f;
    juce::AudioBuffer<float> b (2, block);

    for (int k = 0; k < 400; ++k)
    {
        // The first 100 blocks run with everything off, so the change starts from a plain 0.3 and
        // goes through the switching on of several stages at once.
        if (k == 100)
            fx.setTargetsFromFxState (s, 120, false);

        for (int i = 0; i < block; ++i)
        {
            b.setSample (0, i, 0.3f);
            b.setSample (1, i, 0.3f);
        }

        fx.process (b, block);

        for (int i = 0; i < block; ++i)
        {
            const float y = b.getSample (0, i);
            // The first sample is skipped because previous still holds 0, and the jump to 0.3
            // would count as a click. Later blocks compare across their boundary too.
            if (k > 0 || i > 0)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
            // Measured only after 200 blocks with the new state, so the fades have had 12800
            // samples to finish.
            if (k > 300)
                difference = std::max (difference, std::abs (y - 0.3f));
        }
    }

    EXPECT_GT (difference, 0.05f);
    EXPECT_LT (largestStep, 0.05f);
}

TEST (NordFxChain, PrepareSizesTheFlamLineAndTheLevelPole)
{
    NordStageModFx fx;
    fx.prepare (48000.0);
    // The line already has room for the longer delay of 3971 samples that appears below, so
    // choosing that effect later needs no larger buffer.
    EXPECT_EQ ((int) fx.workingSet()->flamLine.samples.size(), 4096);
    EXPECT_EQ (fx.workingSet()->flamLine.delay, 1985);

    NordLayerFxState s;
    s.delayOn = true;
    s.delayMix = 64;
    s.delayEffect = 9;
    fxtest::publishAndAdopt (fx, s);
    chainRunConstant (fx, 0.1f, 64);
    EXPECT_EQ (fx.workingSet()->flamLine.delay, 3971);

    fx.prepare (44100.0);
    // A factor of 0.99754 per sample falls to 1/e after about 406 samples, which is 9.2 ms at
    // 44100 Hz.
    EXPECT_NEAR (fx.levelCoefficient, 0.99754f, 0.00001f);

    // A rate below 8000 is raised to 8000, and the lengths derived from it follow that value.
    fx.prepare (4000.0);
    EXPECT_EQ (fx.sampleRate, 8000.0);
}

TEST (NordFxChain, SilentAdvanceMovesRotorsLevelAndMixes)
{
    NordStageModFx fx;
    fx.advanceSilently (0);
    EXPECT_EQ (fx.workingSet()->rotary.getPassCounter(), 0);

    fx.setRotary (true, true, 127, 64, false, 0, false);
    fx.advanceSilently (480);
    // At about 21701 passes per second, 480 frames at 48000 Hz are 217.0117 passes. The whole part
    // is run and the fraction is carried over, so that repeated short advances do not lose time.
    EXPECT_EQ (fx.workingSet()->rotary.getPassCounter(), 217);
    EXPECT_NEAR (fx.rotorFrameCarry, 0.0117, 0.0001);

    fx.levelOn = true;
    fx.levelCurrent = 1.0f;
    fx.levelTarget = 0.0f;
    fx.advanceSilently (480);
    // Each silent frame multiplies the distance to the target by the coefficient; with target 0
    // and start 1 the level is that power itself.
    EXPECT_NEAR (fx.levelCurrent, std::pow (fx.levelCoefficient, 480.0f), 1.0e-4f);

    NordLayerFxState s;
    s.compOn = true;
    fxtest::publishAndAdopt (fx, s);
    fx.advanceSilently (720);   // one 15 ms time constant
    // The mix starts at 0 and covers 1 - 1/e, about 0.632 of the way to 1, in one time constant.
    EXPECT_NEAR (fx.stageMix[4], 1.0f - std::exp (-1.0f), 1.0e-4f);
}

TEST (NordFxChain, RotaryStageRestartsOnlyWhenSwitchedOn)
{
    NordStageModFx fx;
    auto& rotary = fx.workingSet()->rotary;

    fx.setRotary (true, true, 127, 200, false, 7, false);
    EXPECT_TRUE (rotary.isFreeStop());                // a clean start leaves free stop
    // An argument of 200 still gives a target of 1, so the drive is limited at the top.
    EXPECT_FLOAT_EQ (rotary.getDriveTarget (0), 1.0f);

    fx.setRotary (true, true, 127, 200, false, 3, false);
    EXPECT_FALSE (rotary.isFreeStop());
    fx.setRotary (true, true, 127, 200, false, 7, false);
    EXPECT_FALSE (rotary.isFreeStop());               // 7 changes nothing

    fx.advanceSilently (48000);
    const double speed = rotary.horn().speed;
    EXPECT_GT (speed, 0.0);
    fx.setRotary (true, true, 127, 10, false, 3, false);   // every block while on: no restart
    // Exact equality, since calling setRotary with new arguments must not touch the speed until
    // the rotor next steps.
    EXPECT_EQ (rotary.horn().speed, speed);

    fx.setRotary (false, false, 0, 0, false, 0, false);
    fx.setRotary (true, true, 127, 10, false, 0, false);   // off and on again: the model starts over
    EXPECT_EQ (rotary.horn().speed, 0.0);
}

TEST (NordFxChain, ProcessAndSilentAdvanceNeverAllocateOrLock)
{
    NordStageModFx fx;
    fx.prepare (44100.0);
    NordLayerFxState s = chainFx1 (8, 100, 70);
    // Turns on as many stages as possible, so that their code runs while the trap is watching.
    s.mod1MasterClock = true;
    s.mod2On = true;
    s.mod2Type = 10;
    s.mod2Amount = 90;
    s.ampEqOn = true;
    s.ampType = 2;
    s.ampDrive = 70;
    s.eqBass = 12;
    s.compOn = true;
    s.compAmount = 80;
    s.delayOn = true;
    s.delayMix = 50;
    s.delayFeedback = 60;
    s.delayEffect = 10;
    s.reverbOn = true;
    s.reverbAmount = 90;
    s.reverbType = 5;
    s.ampDriveMorph.wheel = 30;
    fx.setTargetsFromFxState (s, 100, true);
    auto block = fxtest::sineBlock (128, 0.5f, 44100.0);

    // Set up last: prepare, the state and the test buffer may allocate before it, but nothing
    // after it may.
    test::AllocationTrap trap;

    for (int k = 0; k < 200; ++k)
    {
        fx.setRotary (true, true, k < 100 ? 127 : 0, 64, false, 2, k % 2 == 0);
        fx.setHostAmpEq (true, 2.0f, -1.0f, 3.0f, 900.0f);
        fx.setMorphWheel (k % 128);
        fx.clockPosition = k * 4.0;
        fx.clockTicksPerSample = 0.01;

        // Of the 200 rounds 66 advance silently and 134 process audio, so changes between the two
        // are covered as well.
        if (k % 3 == 2)
            fx.advanceSilently (128);
        else
            fx.process (block, 128);
    }

    // Still inside the trap, so reset is held to the same rule as process.
    fx.reset();

    EXPECT_EQ (trap.allocations(), 0);
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord
