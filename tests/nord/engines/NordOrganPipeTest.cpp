/*
 * Tests the pipe organ engine and the tables it reads, without a player. The table tests recompute
 * the key-to-pipe folding and check attack and tuning values against known anchors. The engine
 * tests send packed settings words and key events, then look at a pipe's gain, target, coefficient
 * and level or at the rendered stereo signal. Gains and coefficients change with the event itself,
 * while the level moves only as passes are rendered.
 */
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganPipe.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace belvarion::nord
{
namespace
{
constexpr float pipeTestScale = 1.0f / 8388608.0f;

// Each pair is a drawbar index and its setting. The engine field picks Pipe 1 or Pipe 2, and the
// vibrato bit is what selects the detuned tuning for this engine.
uint64_t pipeWord (std::initializer_list<std::pair<int, int>> bars, bool pipe2 = false, bool detuned = false)
{
    organtest::OrganWord w;
    for (const auto& b : bars)
        w.drawbars[b.first] = b.second;
    w.engine = pipe2 ? 2 : 1;
    w.vibratoOn = detuned;
    return w.pack();
}

std::vector<float> pipeRender (NordOrganPipe& engine, int passes, std::vector<float>* right = nullptr)
{
    std::vector<float> left;
    float frame[4];
    for (int p = 0; p < passes; ++p)
    {
        // A pass writes two stereo frames, interleaved as left, right, left, right, so each
        // channel gains two samples per pass.
        engine.renderPass (frame);
        left.push_back (frame[0]);
        left.push_back (frame[2]);
        if (right != nullptr)
        {
            right->push_back (frame[1]);
            right->push_back (frame[3]);
        }
    }
    return left;
}
} // namespace

TEST (NordOrganPipe, KeyPipesFoldIntoTheAddressedPipes)
{
    const int offsets[9] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };
    for (int key = 0; key < 128; ++key)
        for (int j = 0; j < 9; ++j)
        {
            const int p = pipetables::kKeyPipes[(size_t) key][(size_t) j];
            ASSERT_LE (p, 90) << key << " " << j;
            // Drawbar offsets are in semitones and pipe 0 belongs to key 36 with offset 0. Key 60
            // on drawbar 3 gives 60 - 36 + 24 = 48.
            const int raw = key - 36 + offsets[j];
            if (raw >= 0 && raw <= 90)
                ASSERT_EQ (p, raw);
            else if (raw < 0)
                ASSERT_EQ (p, ((raw % 12) + 12) % 12);
            else
                ASSERT_TRUE (p >= 79 && (p - 79) == (raw - 91) % 12) << key << " " << j;
        }
    EXPECT_EQ (pipetables::kKeyPipes[127][0], 79);
    EXPECT_EQ (pipetables::kKeyPipes[0][1], 7);
    // The top folds cycle through pipes 79..90 (key 127 at 1': raw 139).
    EXPECT_EQ (pipetables::kKeyPipes[127][8], 79 + (139 - 91) % 12);
}

TEST (NordOrganPipe, TablesPassThroughTheirAnchors)
{
    struct Row
    {
        int pipe, value;
    };
    for (const auto& r : { Row { 0, 3041 }, Row { 3, 3112 }, Row { 40, 14752 }, Row { 43, 18475 }, Row { 88, 77548 }, Row { 91, 80871 } })
        EXPECT_EQ (pipetables::kAttackPipe2[(size_t) r.pipe], r.value) << r.pipe;
    // The attack table must rise strictly, so each higher pipe speaks faster than the one below.
    // It has 92 entries, one more than the highest pipe, 90, needs.
    for (int p = 1; p < 92; ++p)
        EXPECT_GT (pipetables::kAttackPipe2[(size_t) p], pipetables::kAttackPipe2[(size_t) p - 1]) << p;
    for (int p = 0; p < 92; ++p)
    {
        EXPECT_EQ (pipetables::kIncrementTuned[(size_t) (2 * p)] % 256, 0);
        // Each pipe has two detuned increments, both measured against the same tuned one. The
        // lower bound matters as much as the upper: an increment equal to the tuned one would give
        // no detuning at all.
        for (int o = 0; o < 2; ++o)
        {
            const double cents = 1200.0 * std::log2 ((double) pipetables::kIncrementDetuned[(size_t) (2 * p + o)]
                                                     / pipetables::kIncrementTuned[(size_t) (2 * p)]);
            EXPECT_LE (std::abs (cents), 2.5) << p;
            EXPECT_GT (std::abs (cents), 0.1) << p;
        }
    }
    // Pipe 0 at 32.697 Hz and pipe 90 at 5,918.7 Hz with the resting pitch factor.
    auto hz = [] (int p) { return pipetables::kIncrementTuned[(size_t) (2 * p)] * (1067461120.0 / 2147483648.0) / 4294967296.0 * kNordVoiceRate; };
    // The pitch factor is about 0.4971 of full scale, and dividing by 2^32 turns the scaled
    // increment into cycles per frame at the voice rate.
    EXPECT_NEAR (hz (0), 32.697, 0.001);
    EXPECT_NEAR (hz (90), 5918.7, 0.2);
}

TEST (NordOrganPipe, LevelAnchorsAttackAndRelease)
{
    auto engine = std::make_unique<NordOrganPipe>();
    engine->applySettings (pipeWord ({ { 3, 8 } }));
    engine->keyDown (60, 127);
    // Key 60 on the 4' rank: pipe 48 gets 127 * ((127 * 127) >> 4) = 128,016.
    EXPECT_EQ (engine->pipeGainOf (48), 128016);
    EXPECT_FLOAT_EQ (engine->pipeTargetOf (48), 128016 * pipeTestScale);
    // Pipe 1 attacks with one fixed coefficient, equal to the last entry of the Pipe 2 table. The
    // same accessor returns the release coefficient once the key is up.
    EXPECT_FLOAT_EQ (engine->attackCoefOf (48), 80871 * pipeTestScale);
    engine->keyUp (60);
    EXPECT_EQ (engine->pipeGainOf (48), 0);
    EXPECT_FLOAT_EQ (engine->attackCoefOf (48), 35832 * pipeTestScale);

    // Pipe 2 speaks with its slower, pitch-dependent attack and releases like Pipe 1.
    auto pipe2 = std::make_unique<NordOrganPipe>();
    pipe2->applySettings (pipeWord ({ { 3, 8 } }, true));
    pipe2->keyDown (60, 127);
    EXPECT_FLOAT_EQ (pipe2->attackCoefOf (48), pipetables::kAttackPipe2[48] * pipeTestScale);
    pipeRender (*pipe2, 200);
    // After 200 passes the level must lie strictly between zero and the target, which shows a
    // gradual attack rather than a jump.
    const float rising = pipe2->pipeLevelOf (48);
    EXPECT_GT (rising, 0.0f);
    EXPECT_LT (rising, 128016 * pipeTestScale);
    pipe2->keyUp (60);
    EXPECT_FLOAT_EQ (pipe2->attackCoefOf (48), 35832 * pipeTestScale);
    pipeRender (*pipe2, 20000);
    // The release has to end at exactly 0, not just at a small value.
    EXPECT_EQ (pipe2->pipeLevelOf (48), 0.0f);
}

TEST (NordOrganPipe, ChangingBetweenPipeOneAndTwoReleasesEveryKey)
{
    auto engine = std::make_unique<NordOrganPipe>();
    engine->applySettings (pipeWord ({ { 2, 8 } }));
    engine->keyDown (60, 127);
    engine->keyDown (64, 127);
    // A drawbar change alone must keep both keys held. The next word repeats the setting 6, so the
    // switch to Pipe 2 is the only difference that can release them.
    engine->applySettings (pipeWord ({ { 2, 6 } }));
    EXPECT_EQ (engine->heldKeyCount(), 2);
    engine->applySettings (pipeWord ({ { 2, 6 } }, true));
    EXPECT_TRUE (engine->isPipe2());
    EXPECT_EQ (engine->heldKeyCount(), 0);
    for (int p = 0; p < NordOrganPipe::kPipes; ++p)
        EXPECT_EQ (engine->pipeGainOf (p), 0) << p;
}

TEST (NordOrganPipe, ChannelsFollowTheTuningTableAndTheRotary)
{
    struct Case
    {
        bool detuned, mono;
    };
    for (const auto& c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        auto engine = std::make_unique<NordOrganPipe>();
        engine->applySettings (pipeWord ({ { 2, 8 }, { 3, 8 } }, false, c.detuned));
        engine->setMonoLeft (c.mono);
        engine->keyDown (57, 127);
        std::vector<float> right;
        // 12,000 passes give 24,000 samples per channel; the comparisons below start at 12,000 to
        // leave out the attack.
        const auto left = pipeRender (*engine, 12000, &right);
        const double l = organtest::organRms (left, 12000), r = organtest::organRms (right, 12000);
        EXPECT_GT (l, 1.0e-3) << c.detuned << c.mono;
        if (c.mono)
            EXPECT_LT (r, 1.0e-6) << c.detuned;
        else if (! c.detuned)
        {
            // Set 1 alone, equally in both channels.
            for (size_t i = 12000; i < left.size(); ++i)
                ASSERT_NEAR (left[i], right[i], 1.0e-6f);
        }
        else
        {
            EXPECT_GT (r, 1.0e-3);
            double difference = 0.0;
            for (size_t i = 12000; i < left.size(); ++i)
                difference += std::abs (left[i] - right[i]);
            // Summed over 12,000 samples, this asks for an average difference above about 0.00008
            // between the channels.
            EXPECT_GT (difference, 1.0);
        }
    }
}

TEST (NordOrganPipe, IdenticalInputGivesIdenticalFiniteOutputWithoutAllocating)
{
    auto render = [] {
        auto engine = std::make_unique<NordOrganPipe>();
        std::vector<float> out;
        // Four rounds of 6000 passes with 4 values each store 96,000 floats, so insert never has
        // to grow the vector under the trap.
        out.reserve (100000);
        float frame[4];
        test::AllocationTrap trap;
        for (int round = 0; round < 4; ++round)
        {
            organtest::OrganWord w = organtest::organFullRegistration();
            // Rounds alternate Pipe 1 and Pipe 2, detune the last two and make the last one mono.
            // The wheel argument runs through -2000, -500, 1000 and 2500, so both directions are
            // covered.
            w.engine = 1 + (round & 1);
            w.vibratoOn = round >= 2;
            engine->applySettings (w.pack());
            engine->setMonoLeft (round == 3);
            engine->setPitchFactor (nordWheelPitchFactor (round * 1500 - 2000));
            for (int key = 36; key < 96; key += 6)
                engine->keyDown (key, 127);
            for (int p = 0; p < 6000; ++p)
            {
                engine->renderPass (frame);
                out.insert (out.end(), frame, frame + 4);
            }
            // Nothing is rendered after these releases, so the next round changes the pipe model
            // while the old notes have not yet faded.
            for (int key = 36; key < 96; key += 6)
                engine->keyUp (key);
        }
        engine->allNotesOff();
        engine->reset();
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
        return out;
    };
    const auto first = render();
    // The second run uses a new engine, so any state shared between engines could show up as a
    // differing sample.
    EXPECT_EQ (first, render());
    EXPECT_TRUE (organtest::organAllFinite (first));
    EXPECT_GT (organtest::organRms (first), 1.0e-2);
}

} // namespace belvarion::nord
