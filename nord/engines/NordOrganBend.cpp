/*
 * Looks up a fixed-point pitch factor for a bend value in one of two tables that differ in their
 * centre value.
 */
#include "nord/engines/NordOrganB3.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{
namespace
{
std::array<int32_t, 516> bendMakeTable (double centre)
{
    std::array<int32_t, 516> t {};
    for (int i = 0; i <= 512; ++i)
    {
        const double v = centre * std::pow (2.0, (i - 256) / 1536.0);
        // Index 256 is no bend; the ends give 2^(-1/6) and 2^(1/6), two semitones each way.
        t[(size_t) i] = (int32_t) (std::llround (v / 256.0) * 256);
    }
    return t;
}

int bendIndex (int bend)
{
    // Clamping keeps the index within 0 to 512.
    return (std::clamp (bend, -8192, 8192) >> 5) + 256;
}
} // namespace

namespace orgbend
{
const std::array<int32_t, 516> kVoxAndFarfisa = bendMakeTable (1073741824.0);
const std::array<int32_t, 516> kWheelsAndPipes = bendMakeTable (1067461120.0);
} // namespace orgbend

int32_t nordWheelPitchFactor (int bend)
{
    return orgbend::kWheelsAndPipes[(size_t) bendIndex (bend)];
}

int32_t nordComboPitchFactor (int bend)
{
    return orgbend::kVoxAndFarfisa[(size_t) bendIndex (bend)];
}

} // namespace belvarion::nord
