/*
 * Pins the effects' lookup tables and sample codec to quoted numbers. A first pass reads a few
 * rows from the tables, then walks whole tables to prove that none turns back between those rows.
 * Room presets are checked as records of numbered words, each read as a float or an integer, by
 * relations that hold between words. The codec is tried on chosen edge values and then on the
 * 16-bit codes themselves.
 */
#include "nord/fx/NordFxTables.h"
#include "nord/fx/NordFxCommon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace belvarion::nord
{


/** Every table built from the instrument's quoted rows passes through them and keeps its direction. */
TEST (NordFxTables, TablesPassThroughTheQuotedRows)
{
    struct IntRow { int index; int32_t value; int32_t tolerance; };
    for (const auto& r : { IntRow { 0, 900, 1 }, IntRow { 16, 2185, 2 }, IntRow { 32, 5307, 5 }, IntRow { 48, 12888, 12 },
                           IntRow { 64, 31297, 28 }, IntRow { 80, 76003, 69 }, IntRow { 96, 184566, 166 },
                           IntRow { 112, 448199, 404 }, IntRow { 127, 1029691, 927 } })
        EXPECT_NEAR (fxfw::ringRate()[(size_t) r.index], r.value, r.tolerance) << r.index;
    // The last entry repeats its neighbour, so index 128 is readable and adds no step.
    EXPECT_EQ (fxfw::ringRate()[128], fxfw::ringRate()[127]);

    struct FloatRow { int index; float value; float relative; };
    // The comparison includes equality, so a wanted value of 0 passes only on an exact 0.
    const auto near = [] (float got, float want, float relative) { return std::abs (got - want) <= std::abs (want) * relative; };

    // Row 0 gets a wider bound because 0.000379 has three digits: rounding alone can shift it by
    // 0.13 percent, more than the 0.11 percent the others allow.
    for (const auto& r : { FloatRow { 0, 0.000379f, 0.011f }, FloatRow { 32, 0.002206f, 0.0011f }, FloatRow { 64, 0.012842f, 0.0011f },
                           FloatRow { 96, 0.074889f, 0.0011f }, FloatRow { 128, 0.46483f, 0.0011f } })
        EXPECT_TRUE (near (fxfw::phaserSweep()[(size_t) r.index], r.value, r.relative)) << r.index << " " << fxfw::phaserSweep()[(size_t) r.index];

    for (const auto& r : { FloatRow { 0, -0.82217f, 0.0001f }, FloatRow { 60, 0.0f, 0.0f }, FloatRow { 80, 0.76236f, 0.0001f },
                           FloatRow { 100, 2.10590f, 0.0001f }, FloatRow { 119, 4.32078f, 0.0001f }, FloatRow { 120, 4.47370f, 0.0001f } })
        EXPECT_TRUE (near (fxfw::eqGain()[(size_t) r.index], r.value, r.relative)) << r.index << " " << fxfw::eqGain()[(size_t) r.index];

    for (const auto& r : { IntRow { 0, 521, 0 }, IntRow { 60, 16703, 0 }, IntRow { 127, 8388607, 0 } })
        EXPECT_EQ (fxfw::ampFilterCut()[(size_t) r.index], r.value) << r.index;

    // Maps -1..1 onto indices 0..1024 with 0 at entry 512, so -0.5 reads entry 256. An x outside
    // that range would index past the table.
    const auto shapeAt = [] (const std::array<float, 1025>& t, float x) { return t[(size_t) std::lround (512.0f + x * 512.0f)]; };
    // The first row fixes the element type as std::pair for the bare braces after it. The curve is
    // lopsided: -1 keeps its full size while +1 ends at 0.3125.
    for (const auto& [x, y] : { std::pair { -1.0f, -1.0f }, { -0.5f, -0.771f }, { 0.0f, 0.0f }, { 0.5f, 0.2927f }, { 1.0f, 0.3125f } })
        EXPECT_NEAR (shapeAt (fxfw::driveShape(), x), y, 0.0005f) << x;
    for (const auto& [x, y] : { std::pair { -1.0f, -1.0f }, { -0.5f, -0.4911f }, { 0.0f, 0.0f }, { 0.5f, 0.4064f }, { 1.0f, 0.6767f } })
        EXPECT_NEAR (shapeAt (fxfw::delayShape(), x), y, 0.0005f) << x;

    EXPECT_NEAR (fxfw::drivePre()[0], 0.0037f, 1.0e-6f);
    EXPECT_NEAR (fxfw::drivePre()[128], 0.698f, 1.0e-5f);
    EXPECT_NEAR (fxfw::drivePost()[0], 0.126f, 1.0e-6f);
    EXPECT_NEAR (fxfw::drivePost()[128], 0.0033f, 1.0e-6f);
    EXPECT_NEAR (rotarytables::driveIn()[0], 0.2345734f, 1.0e-6f);
    EXPECT_NEAR (rotarytables::driveIn()[1], 0.2440796f, 1.0e-6f);
    EXPECT_NEAR (rotarytables::driveIn()[128], 44.669f, 0.001f);

    // A step of -1 flips the sign of each difference, so one test serves falling tables too. Equal
    // neighbours pass, which the repeated end of ringRate needs.
    const auto rising = [] (const auto& t, int step)
    {
        for (size_t i = 1; i < t.size(); ++i)
            if ((t[i] - t[i - 1]) * (float) step < 0.0f)
                return false;
        return true;
    };
    EXPECT_TRUE (rising (fxfw::ringRate(), 1));
    EXPECT_TRUE (rising (fxfw::phaserSweep(), 1));
    EXPECT_TRUE (rising (fxfw::eqGain(), 1));
    EXPECT_TRUE (rising (fxfw::ampFilterCut(), 1));
    EXPECT_TRUE (rising (fxfw::driveShape(), 1));
    EXPECT_TRUE (rising (fxfw::delayShape(), 1));
    EXPECT_TRUE (rising (fxfw::drivePre(), 1));
    EXPECT_TRUE (rising (fxfw::drivePost(), -1));
    EXPECT_TRUE (rising (rotarytables::driveIn(), 1));
    EXPECT_TRUE (rising (rotarytables::driveOutHorn(), -1));
}

TEST (NordFxTables, RoomPresetsKeepTheirRecordLaws)
{
    const auto& p = roomfw::presets();

    for (int f = 0; f < 5; ++f)
        for (int b = 0; b < 3; ++b)
            for (int v = 0; v < 2; ++v)
            {
                const auto& r = p[(size_t) f][(size_t) b][(size_t) v];
                EXPECT_EQ (r[4].f, 0.62f);
                EXPECT_EQ (r[6].f, 0.62f);

                // The two blocks cover words 19..34 and 35..50. The w numbers below fit base 19;
                // for base 35 they are 16 higher, so the first rule compares words 39 and 38.
                for (int base : { 19, 35 })
                {
                    EXPECT_EQ (r[(size_t) base + 4].i, -r[(size_t) base + 3].i);   // w23 = -w22
                    EXPECT_EQ (r[(size_t) base + 7].i, -r[(size_t) base + 6].i);   // w26 = -w25
                    EXPECT_EQ (r[(size_t) base + 8].i, r[(size_t) base + 6].i);    // w27 = w25
                    // A negative odd word is caught as well, since its remainder is -1.
                    for (int k = 0; k < 16; ++k)
                        EXPECT_EQ (r[(size_t) (base + k)].i % 2, 0);
                }

                // Word 53 is the reference: words 54 and 57 equal it, and words 52, 55 and 56 are
                // its negative.
                const float g = r[53].f;
                const float signs[6] = { -1, 1, 1, -1, -1, 1 };
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ (r[(size_t) (52 + k)].f, signs[k] * g);
            }

    // Family 0, variant 0, left: pre-delay 262 words = 524 half-rate samples; variant 1: 2648 samples.
    EXPECT_EQ (2 * p[0][0][0][19].i, 524);
    EXPECT_EQ (2 * p[0][0][1][19].i, 2648);
    // Variant 1 of families 2..4 modulates at 1 Hz, 138.89 deep, the channels half a turn apart.
    EXPECT_EQ (p[3][0][1][58].i, 197914);
    EXPECT_FLOAT_EQ (p[3][0][1][59].f, 138.89f);
    EXPECT_EQ ((uint32_t) p[3][0][1][60].i, 0x80000000u);
    // Exactly half of 197914, so this record modulates at half that rate, and with no offset
    // between the channels.
    EXPECT_EQ (p[1][2][1][58].i, 98957);
    EXPECT_EQ (p[1][2][1][60].i, 0);
}

TEST (NordFxTables, SampleMemoryCodesAndRoundTrip)
{
    struct Case { float in; uint16_t code; float back; };
    // Below 2^-6 a code counts units of 2^-17: 0.01 * 131072 = 1310.72 gives 1311. Above that,
    // four exponent bits sit over eleven fraction bits, so 1.0 is exponent 7, or 0x3800. Although
    // 7.5e-6 is 0.98 units, it becomes 0 and is not rounded up. Larger inputs stop at the top
    // code.
    const Case cases[] = {
        { 0.0f, 0x0000, 0.0f },
        { 7.5e-6f, 0x0000, 0.0f },                      // below 2^-17
        { -7.5e-6f, 0x0000, 0.0f },
        { 1.0f / 131072.0f, 0x0001, 1.0f / 131072.0f },  // the smallest code
        { 0.01f, 1311, 1311.0f / 131072.0f },            // linear range, rounded to nearest
        { 2.5f / 131072.0f, 2, 2.0f / 131072.0f },       // ties to even
        { 3.5f / 131072.0f, 4, 4.0f / 131072.0f },
        { 0.015625f, 2048, 0.015625f },                  // 2^-6 starts the float range
        { 1.0f, 0x3800, 1.0f },
        { -1.0f, 0xB800, -1.0f },
        { 600.0f, 0x7FFF, 511.875f },
        { -600.0f, 0xFFFF, -511.875f },
        { 511.875f, 0x7FFF, 511.875f },
    };

    for (const auto& c : cases)
    {
        const uint16_t code = samplememory::encode (c.in);
        EXPECT_EQ (code, c.code) << c.in;
        EXPECT_EQ (samplememory::decode (code), c.back) << c.in;
    }

    // Every code decodes to a value that encodes back to the same code.
    for (uint32_t code = 0; code < 0x10000u; ++code)
    {
        // The counter has 32 bits because a 16-bit one would wrap before reaching 0x10000 and
        // never end the loop.
        if (code == 0x8000u)
            continue;   // negative zero is written as 0
        ASSERT_EQ (samplememory::encode (samplememory::decode ((uint16_t) code)), code) << code;
    }
}

} // namespace belvarion::nord
