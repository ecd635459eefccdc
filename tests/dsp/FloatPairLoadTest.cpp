// The 64-bit pair reads of the table lanes: at every float alignment they give the two floats' bits unchanged, in
// the half of the vector they are asked for (what the lanes read through a double before, without its alignment).

#include "dsp/FloatPairLoad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)

TEST (FloatPairLoad, PairsKeepTheirBitsAtEveryFloatAlignment)
{
    using namespace belvarion::realtime;

    // Values whose bits a conversion could change: a signalling NaN's payload, the smallest subnormal, -0.
    alignas (16) float table[12];
    const uint32_t bits[12] = { 0x7fa00001u, 0x00000001u, 0x80000000u, 0x3f800000u, 0xff800000u, 0x7f7fffffu,
                                0xbf000000u, 0x00800000u, 0x7fc12345u, 0x80000001u, 0x40490fdbu, 0x12345678u };
    std::memcpy (table, bits, sizeof bits);

    const auto laneBits = [] (__m128 v, uint32_t (&out)[4]) { std::memcpy (out, &v, sizeof out); };

    for (int first = 0; first + 4 <= 12; ++first)
    {
        SCOPED_TRACE (first);
        uint32_t lanes[4];

        laneBits (loadFloatPair (table + first), lanes);
        EXPECT_EQ (lanes[0], bits[first]);
        EXPECT_EQ (lanes[1], bits[first + 1]);
        EXPECT_EQ (lanes[2], 0u);
        EXPECT_EQ (lanes[3], 0u);

        // The high pair from elsewhere in the table, the low half kept.
        const int other = (first * 5 + 3) % 11;
        laneBits (loadFloatPairs (table + first, table + other), lanes);
        EXPECT_EQ (lanes[0], bits[first]);
        EXPECT_EQ (lanes[1], bits[first + 1]);
        EXPECT_EQ (lanes[2], bits[other]);
        EXPECT_EQ (lanes[3], bits[other + 1]);
    }
}

#endif
