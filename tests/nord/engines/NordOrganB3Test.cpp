/*
 * Checks the tonewheel organ engine on three levels: its constant tables, its key, contact and
 * settings state, and its rendered sound. Many tests build a configured engine with b3With(),
 * press and release keys, and move time on either by rendering passes of two frames or by calling
 * tickControlClock() alone. They then read the state back through accessors or raw image words.
 * Comparisons are exact where a value has to match to the last bit and use tolerances where audio
 * or interpolated curves are measured. The last two tests cover allocation and locking, and the
 * pitch bend tables.
 */
#include "nord/engines/NordOrganB3.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace belvarion::nord
{
namespace
{
using organtest::OrganWord;

// The settings go in before a test can press a key, so the contacts take their levels from this
// registration. The drawbars travel beside the packed word, not inside the same argument.
std::unique_ptr<NordOrganB3> b3With (const OrganWord& word)
{
    auto engine = std::make_unique<NordOrganB3>();
    engine->applySettings (word.pack(), word.drawbars);
    return engine;
}

// A rendered wheel's frequency from the engine's own increments: master C times 2^octave at the resting pitch.
double b3WheelHz (int wheel)
{
    const uint32_t increments[12] = { 3255585, 3448858, 3652869, 3869765, 4099546, 4344359,
                                      4602057, 4876935, 5166845, 5473935, 5798205, 6143950 };
    // Left unrounded, while the reference generator rounds each increment to a whole number. Half
    // a unit in about 1.6 million is far below the tolerances used with this value.
    const double perFrame = increments[wheel % 12] * (1067461120.0 / 2147483648.0);
    // The integer division gives the octave: wheel 60 uses master 0 times 2^5. Dividing by 2^32
    // turns the phase step into turns per frame.
    return perFrame * std::pow (2.0, wheel / 12) / 4294967296.0 * kNordVoiceRate;
}
} // namespace

TEST (NordOrganB3Tables, KeyingRowsFollowTheFootageRuleAndTheGivenRows)
{
    // Relative to the key, the row reads -24, -5, -12, 0, 7, 12, 16, 19 and 24 semitones. Key 0
    // shows the fold at the bottom: wheels below 24 are raised by octaves, so -24 lands on 24, -5
    // on 31 and 16 on 28.
    EXPECT_EQ (b3tables::kKeyWheelsA[60], (std::array<uint8_t, 9> { 36, 55, 48, 60, 67, 72, 76, 79, 84 }));
    EXPECT_EQ (b3tables::kKeyWheelsA[0], (std::array<uint8_t, 9> { 24, 31, 24, 24, 31, 24, 28, 31, 24 }));
    for (int key = 0; key < 128; ++key)
    {
        // These ranges match the buses in the reference output: 80 words from wheel 24 for the
        // upper and percussion rows, wheels 0 to 55 for bass A and 12 to 79 for bass B. A wheel
        // outside them would have no bus word.
        for (auto w : b3tables::kKeyWheelsA[(size_t) key])
            EXPECT_TRUE (w >= 24 && w <= 102) << key;
        for (auto w : b3tables::kKeyWheelsB[(size_t) key])
            EXPECT_TRUE (w >= 24 && w <= 102) << key;
        for (auto w : b3tables::kKeyWheelsC[(size_t) key])
            EXPECT_LE (w, 55) << key;
        for (auto w : b3tables::kKeyWheelsD[(size_t) key])
            EXPECT_TRUE (w >= 12 && w <= 79) << key;
    }
    // Bass A's second footage is an octave below up to key 47 and a fourth below from key 48.
    EXPECT_EQ (b3tables::kKeyWheelsC[47][1], 35);
    EXPECT_EQ (b3tables::kKeyWheelsC[48][1], 43);

    struct LevelRow
    {
        int key;
        std::array<uint8_t, 9> upper;
        std::array<uint8_t, 2> percussion;
    };
    // Keys 0 and 36 share one row, as do 96 and 127, which pins the levels as constant towards
    // both ends of the keyboard.
    const LevelRow rows[] = {
        { 0, { 37, 86, 66, 90, 255, 217, 91, 108, 135 }, { 96, 240 } },
        { 36, { 37, 86, 66, 90, 255, 217, 91, 108, 135 }, { 96, 240 } },
        { 60, { 131, 151, 136, 133, 126, 132, 68, 109, 122 }, { 161, 151 } },
        { 96, { 236, 228, 201, 87, 52, 59, 38, 47, 58 }, { 128, 66 } },
        { 127, { 236, 228, 201, 87, 52, 59, 38, 47, 58 }, { 128, 66 } },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (b3tables::kKeyLevelsA[(size_t) r.key], r.upper) << r.key;
        EXPECT_EQ (b3tables::kKeyLevelsB[(size_t) r.key], r.percussion) << r.key;
    }
    EXPECT_EQ (b3tables::kKeyLevelsC[36], (std::array<uint8_t, 2> { 90, 50 }));
    EXPECT_EQ (b3tables::kKeyLevelsC[37][0], 93);
    // Keys 47 and 48 lie on either side of the footage change, so the levels jump here as well:
    // 142 and 32 become 90 and 57.
    EXPECT_EQ (b3tables::kKeyLevelsC[47], (std::array<uint8_t, 2> { 142, 32 }));
    EXPECT_EQ (b3tables::kKeyLevelsC[48], (std::array<uint8_t, 2> { 90, 57 }));
    EXPECT_EQ (b3tables::kKeyLevelsD[70], (std::array<uint8_t, 6> { 50, 50, 50, 50, 50, 50 }));
}

TEST (NordOrganB3Tables, CurvesPassThroughTheirAnchorsAndStayMonotone)
{
    EXPECT_EQ (b3tables::kBassGain[0], (std::array<uint8_t, 8> {}));
    EXPECT_EQ (b3tables::kBassGain[80], (std::array<uint8_t, 8> { 69, 88, 139, 111, 139, 106, 67, 44 }));
    // The first two entries are equal, so the curve may be flat but must not fall; the loop below
    // therefore asks for greater or equal.
    const uint8_t loadStart[11] = { 60, 60, 98, 123, 141, 155, 166, 175, 182, 188, 193 };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (b3tables::kLoad[(size_t) i], loadStart[i]);
    EXPECT_EQ (b3tables::kLoad[99], 247);
    for (int i = 1; i < 100; ++i)
        EXPECT_GE (b3tables::kLoad[(size_t) i], b3tables::kLoad[(size_t) i - 1]);

    // The pairs 12 and 13, 47 and 48, 102 and 103 sit on both sides of jumps, where an index that
    // is off by one would show. Wheel 103 is 0 in both wheel tables, and no key row reaches it.
    EXPECT_EQ (b3tables::kWheelStep[12], 51);
    EXPECT_EQ (b3tables::kWheelStep[13], 23);
    EXPECT_EQ (b3tables::kWheelStep[47], 74);
    EXPECT_EQ (b3tables::kWheelStep[48], 108);
    EXPECT_EQ (b3tables::kWheelStep[102], 143);
    EXPECT_EQ (b3tables::kWheelStep[103], 0);
    EXPECT_EQ (b3tables::kWheelBase[0], 255);
    EXPECT_EQ (b3tables::kWheelBase[103], 0);
    // The end iterator is exclusive, so the minimum is taken over wheels 33 to 52.
    const auto lowest = *std::min_element (b3tables::kWheelBase.begin() + 33, b3tables::kWheelBase.begin() + 53);
    EXPECT_EQ (lowest, 97);
    EXPECT_GE (b3tables::kWheelBase[79], 159);
    EXPECT_EQ (b3tables::kWheelBase[102], 255);

    // Crosstalk: the given column, no wheel leaks into itself.
    EXPECT_EQ (b3tables::kCrosstalk[6][0], 2);
    EXPECT_EQ (b3tables::kCrosstalk[18][0], 2);
    EXPECT_EQ (b3tables::kCrosstalk[41][0], 11);
    EXPECT_EQ (b3tables::kCrosstalk[48][0], 19);
    // Columns count from wheel 24, as the bus words do, so wheel w meets itself in column w - 24.
    for (int w = 24; w < 103; ++w)
        EXPECT_EQ (b3tables::kCrosstalk[(size_t) w][(size_t) (w - 24)], 0) << w;

    EXPECT_EQ (b3tables::kPermutations[0], (std::array<uint8_t, 9> { 8, 5, 1, 2, 3, 0, 7, 4, 6 }));
    EXPECT_EQ (b3tables::kPermutations[16], (std::array<uint8_t, 9> { 8, 6, 7, 4, 3, 1, 2, 5, 0 }));
    EXPECT_EQ (b3tables::kDownDelays[0], (std::array<int16_t, 9> { 0, 36, 75, 171, 252, 355, 482, 586, 678 }));
    for (int r = 0; r < 17; ++r)
    {
        // A copy, because sorting the row is how the test proves that each contact number from 0
        // to 8 occurs exactly once. The first entry has to be checked before the sort moves it.
        auto row = b3tables::kPermutations[(size_t) r];
        EXPECT_EQ (row[0], 8);
        std::sort (row.begin(), row.end());
        EXPECT_EQ (row, (std::array<uint8_t, 9> { 0, 1, 2, 3, 4, 5, 6, 7, 8 })) << r;
        const auto& d = b3tables::kDownDelays[(size_t) r];
        EXPECT_EQ (d[0], 0);
        // Bounds the last of the nine delays in each row. Other tests rely on this: once more than
        // 748 ticks have passed, every closing delay of a key press is over.
        EXPECT_TRUE (d[8] >= 534 && d[8] <= 748) << r;
        EXPECT_TRUE (std::is_sorted (d.begin(), d.end())) << r;
    }
}

TEST (NordOrganB3Tables, ScannerShapingTableIsTheEasedTriangle)
{
    NordOrganB3 engine;
    // Offsets are taken from the peak. The scanner reads from -64 to 63 and one word further to
    // interpolate, so both ends up to 64 belong to the table.
    const int32_t centre = b3tables::imageCAddress (108);
    struct Point
    {
        int offset;
        float value;
    };
    // The curve is slightly lopsided: it is 1.0696 one step before the peak and 1.0566 one step
    // after it, and it reaches 0 at -36 and at 35. The zero stretches out to 64 on both sides let
    // a scanner phase change its position without a jump in the sound.
    for (const auto& p : { Point { -64, 0.0f }, Point { -36, 0.0f }, Point { -35, 0.0006f }, Point { -1, 1.0696f },
                           Point { 0, 1.0702f }, Point { 1, 1.0566f }, Point { 34, 0.0010f }, Point { 35, 0.0f },
                           Point { 64, 0.0f } })
        EXPECT_NEAR (engine.readWord (centre + p.offset).f, p.value, 1.0e-6f) << p.offset;
    for (int o = -35; o < 0; ++o)
        EXPECT_LE (engine.readWord (centre + o).f, engine.readWord (centre + o + 1).f) << o;
    for (int o = 0; o < 35; ++o)
        EXPECT_GE (engine.readWord (centre + o).f, engine.readWord (centre + o + 1).f) << o;
    // Addresses outside the three windows read as zero.
    EXPECT_EQ (engine.readWord (b3tables::kImageAAddress - 1).u, 0u);
    EXPECT_EQ (engine.readWord (b3tables::kImageCAddress + b3tables::kImageCSize).u, 0u);
    EXPECT_EQ (engine.readWord (b3tables::imageBAddress (b3tables::layout::triggerConstant + 1)).f, 0.5f);
}

TEST (NordOrganB3Tables, ContactPatternsHoldTheirStartAndEndAtRest)
{
    // A slot keeps reading its pattern's last words after the transition (it runs every step, active or not),
    // so each pattern must end at 0; a closing one starts fully open and an opening one at the wheel's level.
    NordOrganB3 engine;
    // Several patterns can share a word. The mask keeps one field, the left shift brings it to the
    // top byte and the right shift down to 0 to 255: with mask 0xFF0000 and shift 0, the word
    // 0x007F0000 gives 127.
    auto patternValue = [&] (int base, const b3tables::PatternRecord& r, int offset) {
        const auto word = engine.readWord (b3tables::imageBAddress (base + r.start + offset)).u;
        return (int) (((word & (uint32_t) r.mask) << (r.shift + 8)) >> 24);
    };
    struct Set
    {
        int base;
        bool closing;
        const b3tables::PatternRecord* records;
        size_t count;
    };
    for (const auto& set : { Set { b3tables::layout::closingPatterns, true, b3tables::kDownPatterns.data(), b3tables::kDownPatterns.size() },
                             Set { b3tables::layout::openingPatterns, false, b3tables::kUpPatterns.data(), b3tables::kUpPatterns.size() } })
        for (size_t k = 0; k < set.count; ++k)
        {
            const auto& r = set.records[k];
            // A length of 64 gives limit 31, first 2 and last 127. Values are checked in pairs,
            // here words 2 and 3 at the start and 126 and 127 at the end.
            const int limit = r.length / 2 - 1;
            const int first = r.length - 2 * limit, last = r.length + 2 * limit + 1;
            for (int offset : { first, first + 1 })
            {
                if (set.closing)
                    EXPECT_EQ (patternValue (set.base, r, offset), 127) << k;
                else
                    EXPECT_GE (patternValue (set.base, r, offset), 110) << k;
            }
            EXPECT_EQ (patternValue (set.base, r, last - 1), 0) << k;
            EXPECT_EQ (patternValue (set.base, r, last), 0) << k;
        }
}

TEST (NordOrganB3Compensation, CurvesRiseContinuouslyAndSaturateAtTheLastSegment)
{
    EXPECT_EQ (NordOrganB3::mainCompensationFor (0), 0.0f);
    // From this argument on the result is a constant, so equality can be exact; the largest
    // unsigned value shows that the range above it neither wraps nor rises further.
    EXPECT_EQ (NordOrganB3::mainCompensationFor (0x7800000u), 0.998046875f);
    EXPECT_EQ (NordOrganB3::mainCompensationFor (0xFFFFFFFFu), 0.998046875f);
    EXPECT_EQ (NordOrganB3::percussionCompensationFor (0x1E00000u), 0.92181396484375f);
    EXPECT_EQ (NordOrganB3::percussionCompensationFor (0x7FFFFFFFu), 0.92181396484375f);
    // Just below the last segment the curves meet their fixed values.
    EXPECT_NEAR (NordOrganB3::mainCompensationFor (0x7800000u - 1), 0.998046875f, 1.0e-6f);
    EXPECT_NEAR (NordOrganB3::percussionCompensationFor (0x1E00000u - 1), 0.92181396484375f, 1.0e-6f);
    // No jumps at segment edges: monotone and continuous over the whole range.
    float previousMain = 0.0f, previousPerc = 0.0f;
    // Both loops take 1920 steps. The main curve rises by about 0.0005 per step on average, so the
    // bound of 0.02 leaves room for steep segments and still catches a jump between two of them.
    for (uint32_t t = 0; t < 0x7800000u; t += 0x10000u)
    {
        const float m = NordOrganB3::mainCompensationFor (t);
        EXPECT_GE (m, previousMain);
        EXPECT_LT (m - previousMain, 0.02f) << t;
        previousMain = m;
    }
    for (uint32_t t = 0; t < 0x1E00000u; t += 0x4000u)
    {
        const float p = NordOrganB3::percussionCompensationFor (t);
        EXPECT_GE (p, previousPerc);
        EXPECT_LT (p - previousPerc, 0.02f) << t;
        previousPerc = p;
    }
}

// No pass is rendered here: the compensation has to follow each keyDown() at once. It may stand
// still from one key to the next but never drop, and it must equal the static curve at the
// manual's total level.
TEST (NordOrganB3Compensation, EnoughKeysOnFullDrawbarsDriveTheMainCompensationToItsFixedValue)
{
    auto engine = b3With (organtest::organFullRegistration());
    float previous = engine->mainCompensation();
    EXPECT_EQ (previous, 0.0f);
    for (int key = 0; key < 128; ++key)
    {
        engine->keyDown (key, 127);
        EXPECT_GE (engine->mainCompensation(), previous) << key;
        previous = engine->mainCompensation();
    }
    EXPECT_EQ (engine->mainCompensation(), 0.998046875f);
    EXPECT_EQ (engine->mainCompensation(), NordOrganB3::mainCompensationFor ((uint32_t) engine->upperManual().totalLevel));
}

TEST (NordOrganB3Sound, Wheel60SoundsAtFiveOctavesAboveTheMasterC)
{
    // Only the 4' drawbar: key 60 plays wheel 60 alone.
    auto engine = b3With (organtest::organOnlyDrawbar (3));
    // The other eight contacts of the key close too, but with their drawbars at 0 they add no
    // level, so one wheel is left to measure.
    engine->keyDown (60, 127);
    EXPECT_EQ (b3tables::kKeyWheelsA[60][3], 60);
    organtest::organEnginePasses (*engine, 4000); // past the contact bounce
    const auto out = organtest::organEnginePasses (*engine, 40000);
    ASSERT_TRUE (organtest::organAllFinite (out));
    EXPECT_GT (organtest::organRms (out), 1.0e-3);
    const double peak = organtest::organPeakFrequency (out, kNordVoiceRate, 100.0, 5000.0);
    EXPECT_NEAR (b3WheelHz (60), 523.3, 0.05);
    EXPECT_NEAR (peak, b3WheelHz (60), 0.1);
    // The 4' contact sounds an octave above the key, hence note 72 for key 60. The wheel ratios
    // only approximate equal temperament, so one cent of deviation is allowed.
    EXPECT_NEAR (organtest::organCents (peak, organtest::organEqualTempered (72)), 0.0, 1.0);
}

TEST (NordOrganB3Sound, WithoutKeysTheOutputDecaysToSilence)
{
    auto engine = b3With (organtest::organFullRegistration());
    engine->keyDown (60, 127);
    organtest::organEnginePasses (*engine, 3000);
    engine->keyUp (60);
    const auto tail = organtest::organEnginePasses (*engine, 40000);
    // The bus levels must return to exactly 0, with no rounding residue from adding and removing
    // contacts. The audio is only compared with a small bound, because recursive filters fade out
    // gradually.
    for (int t = 0; t < 80; ++t)
        ASSERT_EQ (engine->upperBusLevel (t), 0.0f) << t;
    EXPECT_LT (std::abs (tail.back()), 1.0e-5f);
    EXPECT_LT (organtest::organRms (tail, tail.size() - 2000), 1.0e-5);
}

TEST (NordOrganB3Keys, ASecondPressOfAHeldKeyChangesNoLevelButAdvancesThePermutation)
{
    auto engine = b3With (organtest::organFullRegistration());
    engine->keyDown (60, 127);
    // A copy, so the comparison after the second press is against the state before it.
    const auto sums = engine->upperManual().wheelSums;
    const int row = engine->permutation();
    engine->keyDown (60, 127);
    EXPECT_EQ (engine->upperManual().wheelSums, sums);
    EXPECT_EQ (engine->upperManual().heldKeys, 1);
    EXPECT_EQ (engine->permutation(), (row + 1) % 17);
    // Sixteen more presses wrap the row back through 0..16.
    for (int i = 0; i < 16; ++i)
        engine->keyDown (60, 127);
    // Seventeen presses after the first one bring the row back to where it started, whichever row
    // that was.
    EXPECT_EQ (engine->permutation(), (row + 17) % 17);
}

TEST (NordOrganB3Keys, PercussionTriggersOnlyFromNoHeldPercussionKey)
{
    OrganWord word = organtest::organFullRegistration();
    word.percussionOn = true;
    auto engine = b3With (word);
    auto triggerSlots = [&] {
        int n = 0;
        // The trigger occupies a slot without a key, marked by key -1, next to the slots of the
        // key contacts.
        for (int k = 0; k < NordOrganB3::kSlotCount; ++k)
            n += engine->slot (k).key == -1 && engine->slot (k).active;
        return n;
    };
    engine->keyDown (60, 127);
    EXPECT_EQ (triggerSlots(), 1);
    EXPECT_EQ (engine->percussionManual().heldKeys, 1);
    // Legato: a second key adds percussion contacts without a new trigger.
    engine->keyDown (64, 127);
    // Still the one slot from the first key: no clock tick has run in between, so a second trigger
    // would raise the count to 2.
    EXPECT_EQ (triggerSlots(), 1);
    EXPECT_EQ (engine->percussionManual().heldKeys, 2);
    // The envelope decays while keys are held and recharges after the last release.
    const auto held = organtest::organEnginePasses (*engine, 10000);
    EXPECT_LT (engine->percussionEnvelope(), 0.9f);
    engine->keyUp (60);
    engine->keyUp (64);
    // With the recharge words 0.99912 and 0.00088989735 the envelope heads for about 1.011 and is
    // clamped at 1. Even from -1 it gets there in roughly 5900 frames, and these passes render
    // 8000.
    organtest::organEnginePasses (*engine, 4000);
    EXPECT_GT (engine->percussionEnvelope(), 0.999f);
    EXPECT_TRUE (organtest::organAllFinite (held));
}

TEST (NordOrganB3Keys, SwitchingModesOrPercussionReleasesWhatTheyOwn)
{
    OrganWord word = organtest::organFullRegistration();
    word.percussionOn = true;
    auto engine = b3With (word);
    engine->keyDown (48, 127);
    engine->keyDown (52, 127);
    ASSERT_EQ (engine->upperManual().heldKeys, 2);

    // Percussion off drops the percussion manual at once, the upper keys stay.
    word.percussionOn = false;
    engine->applySettings (word.pack(), word.drawbars);
    // No pass runs between the settings change and these checks, so applySettings() itself has to
    // take the percussion contacts out of the counts and the bus.
    EXPECT_EQ (engine->percussionManual().heldKeys, 0);
    EXPECT_EQ (engine->percussionManual().totalLevel, 0);
    for (int t = 0; t < 80; ++t)
        EXPECT_EQ (engine->percussionBusLevel (t), 0.0f);
    EXPECT_EQ (engine->upperManual().heldKeys, 2);

    // Bass mode releases every held key before it takes effect.
    word.bass = true;
    engine->applySettings (word.pack(), word.drawbars);
    EXPECT_TRUE (engine->isBassMode());
    EXPECT_EQ (engine->upperManual().heldKeys, 0);
    EXPECT_EQ (engine->upperManual().totalLevel, 0);
    // In bass mode one key counts on both bass manuals and leaves the upper one untouched.
    engine->keyDown (40, 127);
    EXPECT_EQ (engine->bassAManual().heldKeys, 1);
    EXPECT_EQ (engine->bassBManual().heldKeys, 1);
    EXPECT_EQ (engine->upperManual().heldKeys, 0);
}

TEST (NordOrganB3Settings, PercussionAndVibratoWordsHoldTheirLevelsAndCoefficientsToTheLastBit)
{
    using namespace b3tables::layout;
    auto engine = std::make_unique<NordOrganB3>();
    const auto word = [&engine] (int index) { return engine->readWord (b3tables::imageAAddress (index)).f; };

    // Applied one after another on one engine, as a player changes the switches; -1: the level is not written.
    struct Percussion { bool on, soft, fast; float level, levelFactor, softWord, decay, decayAddend; };
    // The decay words depend on fast alone and are written even with percussion off. Their
    // recursion heads for about -2.29 when slow and -0.91 when fast; both lie below 0, so the
    // percussion reaches true silence. The factor for the main sound is lowered only with
    // percussion on and soft off.
    const Percussion percussionCases[] = {
        { true, false, false, 0.3480413f, 0.6999999f, 0.0f, 0.99999f, -2.2888184e-05f },
        { true, false, true, 0.5046598f, 0.6999999f, 0.0f, 0.9999399f, -5.4955482e-05f },
        { true, true, false, 0.080236316f, 1.0f, 1.0f, 0.99999f, -2.2888184e-05f },
        { true, true, true, 0.116342664f, 1.0f, 1.0f, 0.9999399f, -5.4955482e-05f },
        { false, false, true, -1.0f, 1.0f, -1.0f, 0.9999399f, -5.4955482e-05f },
    };

    for (const auto& c : percussionCases)
    {
        OrganWord w = organtest::organFullRegistration();
        w.percussionOn = c.on;
        w.soft = c.soft;
        w.fast = c.fast;
        engine->applySettings (w.pack(), w.drawbars);
        const auto what = testing::Message() << "on " << c.on << " soft " << c.soft << " fast " << c.fast;

        // A negative entry means the case makes no claim about that word, which may still hold the
        // value of an earlier case.
        if (c.level >= 0.0f)
        {
            EXPECT_EQ (word (percussionLevel), c.level) << what;
        }
        if (c.softWord >= 0.0f)
        {
            EXPECT_EQ (word (b3tables::layout::percussionSoft), c.softWord) << what;
        }
        EXPECT_EQ (word (mainUnderPercussion), c.levelFactor) << what;
        EXPECT_EQ (word (decayCoefficients), c.decay) << what;
        EXPECT_EQ (word (decayCoefficients + 1), c.decayAddend) << what;
        EXPECT_EQ (word (rechargeCoefficients), 0.99912f) << what;
        EXPECT_EQ (word (rechargeCoefficients + 1), 0.00088989735f) << what;
    }

    // Modes V1, C1, V2, C2, V3, C3, and the two above them, which stay at C3.
    for (int mode = 0; mode < 8; ++mode)
        for (const bool on : { false, true })
        {
            OrganWord w = organtest::organFullRegistration();
            w.vibratoOn = on;
            w.vibrato = mode;
            engine->applySettings (w.pack(), w.drawbars);
            // Odd modes are the chorus ones. Modes 6 and 7 are limited to 5, which is odd, so they
            // expect the dry mix as well. The mix does not depend on whether vibrato is on.
            EXPECT_EQ (word (chorusDryMix), std::min (mode, 5) % 2 == 1 ? 0.6999999f : 0.0f) << mode << " " << on;
            EXPECT_EQ (word (vibratoEnable), on ? 0.9999999f : 0.0f) << mode << " " << on;
        }
}

TEST (NordOrganB3Keys, DrawbarsAtZeroLoadTheWheelsButAddNoLevel)
{
    auto engine = b3With (OrganWord {});
    // Kept to compare at the end. Load counts closed contacts whatever their drawbar level, while
    // buses, total level and slots depend on the level, and at 0 they stay untouched.
    const float unloaded = engine->wheelGain (48);
    // Key 60's 8' and key 72's 16' share wheel 48: two contacts sag it.
    engine->keyDown (60, 127);
    engine->keyDown (72, 127);
    for (auto w : b3tables::kKeyWheelsA[60])
        EXPECT_GE (engine->wheelLoadOf (w), 1) << (int) w;
    EXPECT_EQ (engine->wheelLoadOf (48), 2);
    EXPECT_LT (engine->wheelGain (48), unloaded);
    EXPECT_EQ (engine->upperManual().totalLevel, 0);
    for (int t = 0; t < 80; ++t)
        EXPECT_EQ (engine->upperBusLevel (t), 0.0f);
    for (int k = 0; k < NordOrganB3::kSlotCount; ++k)
        EXPECT_FALSE (engine->slot (k).active) << k;
    engine->keyUp (60);
    engine->keyUp (72);
    EXPECT_EQ (engine->wheelLoadOf (48), 0);
    // Exact on purpose: with both contacts gone the wheel must return to the very same gain, not
    // to one that drifted through the sag.
    EXPECT_EQ (engine->wheelGain (48), unloaded);
}

TEST (NordOrganB3Contacts, AQuickReleaseCancelsPendingClosingsAndReleasesReuseTheirSlots)
{
    auto engine = b3With (organtest::organFullRegistration());
    engine->keyDown (60, 127);
    int closing[9];
    for (int c = 0; c < 9; ++c)
    {
        // Manual 0, key 60, contact c; a negative result would mean that no slot belongs to that
        // contact.
        closing[c] = engine->findSlot (0, 60, c);
        ASSERT_GE (closing[c], 0) << c;
        EXPECT_EQ (engine->slot (closing[c]).releasing, 0);
    }
    // Released at once: the clock is still before every switch tick except for the contact with delay 0.
    engine->keyUp (60);
    int cancelled = 0;
    for (int c = 0; c < 9; ++c)
    {
        // The slot stays assigned to its contact after the cancellation, which is what lets a
        // later transition of that contact find it again.
        EXPECT_EQ (engine->findSlot (0, 60, c), closing[c]) << c;
        cancelled += ! engine->slot (closing[c]).active;
    }
    // Eight contacts had not begun to close and are dropped. The ninth, with delay 0, has already
    // started and stays active.
    EXPECT_EQ (cancelled, 8);
    EXPECT_EQ (engine->upperManual().totalLevel, 0);

    // After the contacts closed, a release schedules opening transitions in the same slots.
    engine->keyDown (62, 127);
    // 2500 ticks go well past the longest closing delay of 748, so all contacts of the key have
    // closed. Only the clock runs here, no audio is rendered.
    for (int i = 0; i < 5 * 500; ++i)
        engine->tickControlClock();
    engine->keyUp (62);
    for (int c = 0; c < 9; ++c)
    {
        const int s = engine->findSlot (0, 62, c);
        ASSERT_GE (s, 0);
        EXPECT_TRUE (engine->slot (s).active);
        EXPECT_EQ (engine->slot (s).releasing, 1) << c;
    }
}

TEST (NordOrganB3Contacts, WithMoreThanTwentyContactsInFlightTheLatestStartIsTaken)
{
    auto engine = b3With (organtest::organFullRegistration());
    engine->keyDown (60, 127);
    engine->tickControlClock();
    engine->keyDown (62, 127);
    engine->tickControlClock();
    engine->keyDown (64, 127); // 27 contacts: the third key's last ones took over the most recent slots
    int latest = 0;
    // The strict comparison keeps the lowest index among equal start ticks, and allocateSlot() has
    // to settle ties the same way for the next check to hold.
    for (int k = 1; k < NordOrganB3::kSlotCount; ++k)
        if (engine->slot (k).startTick > engine->slot (latest).startTick)
            latest = k;
    EXPECT_EQ (engine->allocateSlot(), latest);
    EXPECT_EQ (engine->slot (latest).key, 64);
}

TEST (NordOrganB3Sound, VibratoSwitchesFadeAndChorusAddsTheDrySignal)
{
    struct Case
    {
        int selection;
        float dryMix;
        int lastTap;
    };
    // Selections come in pairs that share their taps and differ in the dry mix. The last tap moves
    // down the delay line with depth: in the reference, position 16 follows section 3, position 22
    // section 4 and position 36 section 8.
    for (const auto& c : { Case { 0, 0.0f, 16 }, Case { 1, 0.6999999f, 16 }, Case { 2, 0.0f, 22 },
                           Case { 3, 0.6999999f, 22 }, Case { 4, 0.0f, 36 }, Case { 5, 0.6999999f, 36 } })
    {
        OrganWord word = organtest::organFullRegistration();
        word.vibratoOn = true;
        word.vibrato = c.selection;
        auto engine = b3With (word);
        EXPECT_EQ (engine->vibratoSelection(), c.selection);
        EXPECT_EQ (engine->readWord (b3tables::imageAAddress (b3tables::layout::chorusDryMix)).f, c.dryMix);
        EXPECT_EQ (engine->readWord (b3tables::imageAAddress (b3tables::layout::scannerTaps + 8)).i, c.lastTap);
    }

    OrganWord word = organtest::organFullRegistration();
    word.vibratoOn = true;
    auto engine = b3With (word);
    engine->keyDown (60, 127);
    organtest::organEnginePasses (*engine, 2000);
    const auto smoothedAddress = b3tables::imageAAddress (b3tables::layout::vibratoSmoothed);
    EXPECT_GT (engine->readWord (smoothedAddress).f, 0.99f);
    word.vibratoOn = false;
    engine->applySettings (word.pack(), word.drawbars);
    organtest::organEnginePasses (*engine, 25); // 50 frames: about half of the way
    const float midway = engine->readWord (smoothedAddress).f;
    // After 50 frames 0.99^50, about 0.61, of the starting value should be left; the bounds leave
    // a margin on both sides.
    EXPECT_GT (midway, 0.4f);
    EXPECT_LT (midway, 0.8f);
    organtest::organEnginePasses (*engine, 1000);
    EXPECT_LT (engine->readWord (smoothedAddress).f, 1.0e-3f);
}

TEST (NordOrganB3Sound, IdenticalInputGivesIdenticalFiniteOutputOnEveryPath)
{
    struct Case
    {
        const char* name;
        bool bass, percussion, vibrato;
    };
    for (const auto& c : { Case { "plain", false, false, false }, Case { "percussion", false, true, false },
                           Case { "chorus", false, false, true }, Case { "bass", true, false, false } })
    {
        // Each call builds a new engine, so equal results show that nothing carries over from one
        // instance to another or depends on uninitialised state.
        auto render = [&] {
            OrganWord word = organtest::organFullRegistration();
            word.bass = c.bass;
            word.percussionOn = c.percussion;
            word.fast = c.percussion;
            word.vibratoOn = c.vibrato;
            word.vibrato = 5;
            auto engine = b3With (word);
            std::vector<float> out;
            // Later rounds start from what earlier ones left behind: advanced permutation rows,
            // filter states and slots. Ten keys pressed together also bring more contacts than
            // there are slots outside bass mode.
            for (int round = 0; round < 3; ++round)
            {
                for (int key = 36; key < 96; key += 6)
                    engine->keyDown (key, 127);
                auto part = organtest::organEnginePasses (*engine, 6000);
                out.insert (out.end(), part.begin(), part.end());
                for (int key = 36; key < 96; key += 6)
                    engine->keyUp (key);
                part = organtest::organEnginePasses (*engine, 3000);
                out.insert (out.end(), part.begin(), part.end());
            }
            return out;
        };
        const auto first = render();
        const auto second = render();
        EXPECT_EQ (first, second) << c.name;
        EXPECT_TRUE (organtest::organAllFinite (first)) << c.name;
        // max_element compares magnitudes but returns the signed sample, hence the second abs.
        const auto peak = *std::max_element (first.begin(), first.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); });
        EXPECT_LT (std::abs (peak), 8.0f) << c.name;
        // Without a lower bound, two silent renders would also count as identical and finite.
        EXPECT_GT (organtest::organRms (first), 1.0e-3) << c.name;
    }
}

TEST (NordOrganB3Realtime, KeysSettingsAndPassesNeverAllocateOrLock)
{
    auto engine = std::make_unique<NordOrganB3>();
    OrganWord word = organtest::organFullRegistration();
    word.percussionOn = true;
    word.vibratoOn = true;
    float frame[2];
    // Set up after the engine, whose own construction allocates. From here on settings, keys,
    // passes, pitch changes and reset() are all counted.
    test::AllocationTrap trap;
    engine->applySettings (word.pack(), word.drawbars);
    for (int round = 0; round < 4; ++round)
    {
        for (int key = 40; key < 90; key += 5)
            engine->keyDown (key, 127);
        for (int p = 0; p < 500; ++p)
            engine->renderPass (frame);
        for (int key = 40; key < 90; key += 5)
            engine->keyUp (key);
        // The mode set here takes effect in the next round, so round 2 plays in bass mode and the
        // others in normal mode. Each change of mode also runs under the trap.
        word.bass = (round & 1) != 0;
        engine->applySettings (word.pack(), word.drawbars);
        engine->setPitchFactor (nordWheelPitchFactor (round * 1000));
    }
    engine->reset();
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord

namespace belvarion::nord
{
TEST (NordOrganBend, TablesSpanTwoSemitonesAroundTheirRestingFactors)
{
    struct Case
    {
        const std::array<int32_t, 516>* table;
        double centre;
    };
    for (const auto& c : { Case { &orgbend::kWheelsAndPipes, 1067461120.0 }, Case { &orgbend::kVoxAndFarfisa, 1073741824.0 } })
    {
        const auto& t = *c.table;
        // The first table rests about 10 cents below 2^30, the second exactly on it, so cents are
        // measured against each table's own centre.
        EXPECT_EQ (t[256], (int32_t) c.centre);
        EXPECT_NEAR (1200.0 * std::log2 (t[512] / c.centre), 200.0, 0.01);
        EXPECT_NEAR (1200.0 * std::log2 (t[0] / c.centre), -200.0, 0.01);
        for (int i = 0; i <= 512; ++i)
        {
            EXPECT_EQ (t[(size_t) i] % 256, 0) << i;
            if (i > 0)
                EXPECT_GT (t[(size_t) i], t[(size_t) i - 1]) << i;
        }
        // Entries 0 to 512 carry the curve; the words after them are padding, and the bend index
        // must not reach them.
        EXPECT_EQ (t[513], 0);
        EXPECT_EQ (t[515], 0);
    }
    // The wheel offset picks an entry every 32 steps and is bounded to the table.
    struct Bend
    {
        int bend, index;
    };
    // The index is 256 plus the bend divided by 32, rounded down and limited to 0 to 512. Bend 31
    // stays at 256 and 32 moves to 257, while -1 already gives 255, where rounding towards zero
    // would stay at 256. Bend 9000 would give 537 and is held at 512.
    for (const auto& b : { Bend { 0, 256 }, Bend { 8192, 512 }, Bend { 9000, 512 }, Bend { -8192, 0 }, Bend { -20000, 0 },
                           Bend { 31, 256 }, Bend { 32, 257 }, Bend { -1, 255 } })
    {
        EXPECT_EQ (nordWheelPitchFactor (b.bend), orgbend::kWheelsAndPipes[(size_t) b.index]) << b.bend;
        EXPECT_EQ (nordComboPitchFactor (b.bend), orgbend::kVoxAndFarfisa[(size_t) b.index]) << b.bend;
    }
    // The tonewheel image rests on the centre entry.
    NordOrganB3 engine;
    // Read from a new engine without any settings applied, so the resting pitch has to be in place
    // from construction.
    EXPECT_EQ (engine.readWord (b3tables::imageAAddress (b3tables::layout::pitchFactor)).i, nordWheelPitchFactor (0));
}
} // namespace belvarion::nord
