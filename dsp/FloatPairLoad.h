#pragma once

// Two neighbouring floats of a table in one 64-bit load, for the lanes that read an interpolation table's two
// entries at once. The tables are aligned for floats only, so a pair often starts on an address that a double or an
// __m64 may not: the bytes are copied into the lane instead of read through such a pointer, which the compiler
// turns into the same single load (the same bits, at the same cost).

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>

namespace belvarion::realtime
{
/** at[0] and at[1] in the low half of a vector, the high half zero. */
[[gnu::always_inline]] inline __m128 loadFloatPair (const float* at) noexcept
{
    double pair;
    std::memcpy (&pair, at, sizeof pair);
    return _mm_castpd_ps (_mm_set_sd (pair));
}

/** `low` with at[0] and at[1] as its high half. */
[[gnu::always_inline]] inline __m128 loadFloatPairHigh (__m128 low, const float* at) noexcept
{
    // Set as the vector's high lane, the copy folds into one load into the high half (the load that a read through
    // a double gives); handing the copy's address to a load intrinsic would send it through the stack instead.
    double pair;
    std::memcpy (&pair, at, sizeof pair);
    __m128d both = _mm_castps_pd (low);
    both[1] = pair;
    return _mm_castpd_ps (both);
}

/** The pair at `lowAt` in the low half and the pair at `highAt` in the high half. */
[[gnu::always_inline]] inline __m128 loadFloatPairs (const float* lowAt, const float* highAt) noexcept
{
    return loadFloatPairHigh (loadFloatPair (lowAt), highAt);
}
} // namespace belvarion::realtime
#endif
