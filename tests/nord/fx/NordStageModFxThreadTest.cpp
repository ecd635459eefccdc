/*
 * Runs one NordStageModFx from two threads to show that a configuration is adopted whole. A
 * publisher thread hands over two states in turn, while the test's own thread moves the wheel and
 * renders small blocks. That rendering thread alone reads the targets, after each process call,
 * and counts the blocks where they disagree.
 */
#include "tests/nord/fx/FxTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace belvarion::nord
{


/** A state whose four morphable knobs share one value and one wheel amount, so that any mix of two of these
    states shows as unequal targets. */
static NordLayerFxState uniformFxState (int value, int wheelAmount)
{
    NordLayerFxState s;
    s.mod1On = s.mod2On = s.delayOn = s.reverbOn = true;
    s.mod1Type = 2;
    s.mod2Type = 4;
    s.reverbType = 4;
    s.mod1Amount = s.mod2Amount = s.delayMix = s.reverbAmount = value;
    s.mod1AmountMorph.wheel = s.mod2AmountMorph.wheel = s.delayMixMorph.wheel = s.reverbAmountMorph.wheel = wheelAmount;
    // The compressor gets no wheel amount, so its value tells which state was adopted, wherever
    // the wheel stands.
    s.compAmount = value;
    return s;
}

TEST (NordFxPublication, ProgramChangesMeetingWheelMovesNeverMixTwoConfigurations)
{
    NordStageModFx fx;
    fx.prepare (48000.0);
    // The knobs run from 10 to 50 and from 100 to 40. They would cross at wheel 0.9, which is
    // 114.3 of 127, so at no wheel step do the two states look alike.
    const NordLayerFxState states[2] = { uniformFxState (10, 40), uniformFxState (100, -60) };
    fxtest::publishAndAdopt (fx, states[0]);

    std::atomic<bool> stop { false };
    std::atomic<int> publications { 0 };

    std::thread publisher ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            fx.setTargetsFromFxState (states[i & 1], 120, false);
            publications.fetch_add (1);
        }
    });

    juce::AudioBuffer<float> block (2, 16);
    int inconsistent = 0, checks = 0;

    // Both counts must reach 20000, so that the threads really overlap; the cap below ends the
    // loop if the publisher gets little time.
    while (publications.load() < 20000 || checks < 20000)
    {
        fx.setMorphWheel (checks % 128);
        block.clear();
        fx.process (block, 16);

        const float a = fx.fx1Amount, b = fx.fx2Amount, c = fx.delayMix, d = fx.reverbAmount;
        const float comp = fx.compAmount;
        const bool sameKnobs = a == b && b == c && c == d;
        const bool sameState = (comp == 10.0f / 127.0f) == (fx.appliedConfiguration().state.mod1Amount == 10);
        inconsistent += (sameKnobs && sameState) ? 0 : 1;
        ++checks;

        if (checks > 2000000)
            break;
    }

    stop.store (true);
    publisher.join();
    EXPECT_EQ (inconsistent, 0);
    EXPECT_GT (publications.load(), 1000);
}

} // namespace belvarion::nord
