/*
 * Tests the Vox organ engine from its tables up to its rendered sound. Key and drawbar calls set
 * integer target levels per generator, and a queue carries these into the float level words while
 * passes are rendered. Tests that look at level words therefore run passes first, except where
 * they check what a key press writes at once. The sound tests compare whole renders sample by
 * sample, or compare RMS levels after the start has been skipped.
 */
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganVox.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace belvarion::nord
{
namespace
{
// 2^-23, which turns an integer generator level into the float scale of the level words.
constexpr float voxTestScale = 1.0f / 8388608.0f;

// Each pair is a drawbar index from 0 to 8 and its position. Drawbars not listed stay at 0.
std::unique_ptr<NordOrganVox> voxWith (std::initializer_list<std::pair<int, int>> bars)
{
    auto engine = std::make_unique<NordOrganVox>();
    int values[9] {};
    for (const auto& b : bars)
        values[b.first] = b.second;
    engine->setDrawbars (values);
    return engine;
}

void voxPasses (NordOrganVox& engine, int passes)
{
    float frame[2];
    for (int p = 0; p < passes; ++p)
        engine.renderPass (frame);
}
} // namespace

TEST (NordOrganVox, TablesHoldTheirRows)
{
    EXPECT_EQ (voxtables::kRankGain[8], 2076180);
    EXPECT_EQ (voxtables::kStartMask[0], 1);
    EXPECT_EQ (voxtables::kStartMask[2], 3);
    EXPECT_EQ (voxtables::kStartMask[6], 7);
    EXPECT_EQ (voxtables::kStartMask[14], 15);
    // Rows 29 and 30 lie on either side of a step: the mask gains its fifth bit at row 30.
    EXPECT_EQ (voxtables::kStartMask[29], 15);
    EXPECT_EQ (voxtables::kStartMask[30], 31);
    // Generator 0 sounds at the pitch of key 24, the top octave's fundamentals start at 4,186 Hz.
    const double hz0 = voxtables::kImageDM[voxtables::words::increments].i / 2.0 / 4294967296.0 * kNordVoiceRate;
    EXPECT_NEAR (organtest::organCents (hz0, organtest::organEqualTempered (24)), 0.0, 0.5);
    const double topFactor = 1970443901.0 / 2147483648.0;
    const double top = voxtables::kImageDM[voxtables::words::partialIncrements].i * topFactor / 4294967296.0 * kNordVoiceRate;
    EXPECT_NEAR (top, 4186.0, 1.0);
}

TEST (NordOrganVox, LevelAnchorsAndFolds)
{
    // Key 24 with the 8' drawbar at 8: 2,076,180 * (127 * 32,768) >> 23.
    auto engine = voxWith ({ { 1, 8 } });
    engine->keyDown (24, 127);
    // The exact product is 1,029,979.92 and the shift drops the fraction. The level word is
    // checked without rendering a pass, because a press writes its first change immediately.
    EXPECT_EQ (engine->generatorLevel (0), 1029979);
    EXPECT_FLOAT_EQ (engine->levelWord (0), 1029979 * voxTestScale);

    // Generators run from 0 to 95, and taps outside fold back by whole octaves: -24 + 24 = 0 and
    // 144 - 60 = 84. Keys 119 and 120 on drawbar 1 show the upper edge, where 95 stays and 96
    // drops to 84.
    struct Case
    {
        int drawbar, key, generator;
    };
    // Key 12's 16' tap (g = -24) folds to generator 0; key 120's top tap (g = 144) folds to 84.
    for (const auto& c : { Case { 0, 12, 0 }, Case { 6, 120, 84 }, Case { 0, 36, 0 }, Case { 1, 119, 95 }, Case { 1, 120, 84 } })
    {
        auto e = voxWith ({ { c.drawbar, 8 } });
        e->keyDown (c.key, 127);
        EXPECT_GT (e->generatorLevel (c.generator), 0) << c.key;
        // Eight ticks of 120 passes and one pass more, enough for queued changes to reach the
        // level words.
        voxPasses (*e, 8 * 120 + 1);
        EXPECT_GT (e->levelWord (c.generator), 0.0f) << c.key;
    }
}

TEST (NordOrganVox, RepeatedPressesChangeNothingAndReleasesClear)
{
    auto engine = voxWith ({ { 0, 8 }, { 1, 8 }, { 2, 8 }, { 3, 8 }, { 4, 8 }, { 5, 8 }, { 6, 8 } });
    engine->keyDown (60, 127);
    voxPasses (*engine, 8 * 120 + 1);
    std::vector<float> levels;
    for (int g = 0; g < 96; ++g)
        levels.push_back (engine->levelWord (g));
    engine->keyDown (60, 127);
    EXPECT_EQ (engine->heldKeyCount(), 1);
    // The queue is inspected before another pass runs, since rendering could drain it and hide a
    // needless change.
    for (int s = 0; s < NordOrganVox::kQueueSlots; ++s)
        EXPECT_EQ (engine->queueSlot (s).count, 0);
    for (int g = 0; g < 96; ++g)
        EXPECT_EQ (engine->levelWord (g), levels[(size_t) g]) << g;
    engine->keyUp (60);
    engine->keyUp (60);
    EXPECT_EQ (engine->heldKeyCount(), 0);
    voxPasses (*engine, 8 * 120 + 1);
    for (int g = 0; g < 96; ++g)
        EXPECT_EQ (engine->levelWord (g), 0.0f) << g;
}

TEST (NordOrganVox, AKeyOnAFullRegistrationSpreadsItsChangesOverAFewTicks)
{
    auto engine = voxWith ({ { 0, 8 }, { 1, 8 }, { 2, 8 }, { 3, 8 }, { 4, 8 }, { 5, 8 }, { 6, 8 } });
    engine->keyDown (60, 127);
    auto written = [&] {
        int n = 0;
        for (int g = 0; g < 96; ++g)
            n += engine->levelWord (g) != 0.0f;
        return n;
    };
    // generatorLevel holds the targets, levelWord what has been written so far. The press writes
    // one word and the others follow with the ticks.
    int expected = 0;
    for (int g = 0; g < 96; ++g)
        expected += engine->generatorLevel (g) != 0;
    EXPECT_EQ (written(), 1);
    int ticks = 0;
    // The limit of 8 ticks ends the loop even if some level never arrives, and the count check
    // after it then fails.
    while (written() < expected && ticks < 8)
    {
        voxPasses (*engine, 120);
        ++ticks;
    }
    EXPECT_EQ (written(), expected);
    EXPECT_GE (ticks, 2);
    EXPECT_LE (ticks, 6);
}

TEST (NordOrganVox, DrawbarsSevenAndEight)
{
    auto render = [] (int drawbar7, int drawbar8) {
        auto engine = voxWith ({ { 1, 8 }, { 7, drawbar7 }, { 8, drawbar8 } });
        engine->keyDown (57, 127);
        return organtest::organEnginePasses (*engine, 8000);
    };
    // Drawbar 7 is stored only.
    EXPECT_EQ (render (0, 4), render (8, 4));
    // Drawbar 8 balances the first section's path against the fully filtered one.
    const auto first = render (0, 8);
    const auto filtered = render (0, 0);
    EXPECT_NE (first, filtered);
    EXPECT_TRUE (organtest::organAllFinite (first));
    EXPECT_GT (organtest::organRms (first, 4000), 1.0e-3);
    EXPECT_GT (organtest::organRms (filtered, 4000), 1.0e-3);
    // The filtered path loses the top: its level falls faster with pitch.
    auto levelOf = [] (int key, int drawbar8) {
        auto engine = voxWith ({ { 1, 8 }, { 8, drawbar8 } });
        engine->keyDown (key, 127);
        const auto out = organtest::organEnginePasses (*engine, 8000);
        return organtest::organRms (out, 4000);
    };
    // Dividing key 96 by key 48 within one drawbar setting cancels the overall loudness difference
    // between the two paths, leaving only how each treats pitch.
    EXPECT_LT (levelOf (96, 0) / levelOf (48, 0), levelOf (96, 8) / levelOf (48, 8));
}

TEST (NordOrganVox, IdenticalInputGivesIdenticalFiniteOutputWithoutAllocating)
{
    auto render = [] {
        auto engine = std::make_unique<NordOrganVox>();
        std::vector<float> out;
        // Three rounds of 6000 stereo and 3000 single pushes make 45000 samples, so the vector
        // never grows while the trap is counting.
        out.reserve (60000);
        float frame[2];
        const int full[9] = { 8, 8, 8, 8, 8, 8, 8, 8, 4 };
        const int thin[9] = { 0, 8, 0, 3, 0, 0, 0, 0, 8 };
        test::AllocationTrap trap;
        engine->setDrawbars (full);
        engine->setVibrato (true, 2);
        engine->setPitchFactor (nordComboPitchFactor (-3000));
        for (int round = 0; round < 3; ++round)
        {
            for (int key = 36; key < 96; key += 6)
                engine->keyDown (key, 127);
            for (int p = 0; p < 6000; ++p)
            {
                engine->renderPass (frame);
                out.push_back (frame[0]);
                out.push_back (frame[1]);
            }
            for (int key = 36; key < 96; key += 6)
                engine->keyUp (key);
            // The registration changes just after the keys are released, so the fading notes and
            // the next round both meet new drawbars. The rounds play full, thin and full.
            engine->setDrawbars (round % 2 == 0 ? thin : full);
            for (int p = 0; p < 3000; ++p)
            {
                engine->renderPass (frame);
                out.push_back (frame[0]);
            }
        }
        engine->allNotesOff();
        engine->reset();
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
        return out;
    };
    const auto first = render();
    EXPECT_EQ (first, render());
    EXPECT_TRUE (organtest::organAllFinite (first));
    EXPECT_GT (organtest::organRms (first), 1.0e-2);
}

} // namespace belvarion::nord
