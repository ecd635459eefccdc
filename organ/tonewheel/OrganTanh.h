#pragma once

// The hyperbolic tangent of many values at once, for the amplifier's valve curve: four lanes per step where the
// processor has SSE2, each within a few units in the last place of std::tanh (the tests hold it to 3e-7 absolute
// over the whole range), eight lanes where it has AVX2 as well (tanhLanesWide, the same bits), and std::tanh itself
// elsewhere. Audio thread; no state.
//
// Lanes: for |x| < 0.625 the odd series x + x^3 P(x^2) up to its x^19 term (the rest is below 5e-9); above, 1 - 2 / (e^(2|x|) + 1) with
// e^y from a split of y into n ln 2 + r (|r| <= ln 2 / 2) and a degree-7 polynomial for e^r; beyond |x| = 10 the
// float result is 1. The sign is put back last.

#include <cmath>
#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define BELVARION_ORGAN_TANH_LANES 1
#else
 #define BELVARION_ORGAN_TANH_LANES 0
#endif

#include "organ/tonewheel/OrganWideLanes.h"

namespace solmeaorgan::dsp
{

#if BELVARION_ORGAN_TANH_LANES
inline __m128 tanhFourLanes (__m128 x) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 sign = _mm_and_ps (x, signBit);
    const __m128 a = _mm_min_ps (_mm_andnot_ps (signBit, x), _mm_set1_ps (10.0f));

    // Small: the series.
    const __m128 z = _mm_mul_ps (a, a);
    __m128 p = _mm_set1_ps (-2.391291142e-4f);
    for (const float c : { 5.900274409e-4f, -1.455834387e-3f, 3.592128037e-3f, -8.863235530e-3f, 2.186948854e-2f,
                           -5.396825397e-2f, 1.333333333e-1f, -3.333333333e-1f })
        p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (c));
    const __m128 small = _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (a, z), p));

    // Large: 1 - 2 / (e^(2a) + 1).
    const __m128 y = _mm_add_ps (a, a);
    const __m128 n = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (1.44269504f)), _mm_set1_ps (0.5f))));
    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (n, _mm_set1_ps (0.693359375f))), _mm_mul_ps (n, _mm_set1_ps (-2.12194440e-4f)));
    __m128 e = _mm_set1_ps (1.9875691500e-4f);
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.3981999507e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (8.3334519073e-3f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (4.1665795894e-2f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (1.6666665459e-1f));
    e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (5.0000001201e-1f));
    e = _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, _mm_mul_ps (r, r)), r), _mm_set1_ps (1.0f));
    const __m128i exponent = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (127)), 23);
    e = _mm_mul_ps (e, _mm_castsi128_ps (exponent));
    const __m128 large = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));

    const __m128 useSmall = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
    const __m128 magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large));
    return _mm_or_ps (magnitude, sign);
}
#endif

/** out[i] = tanh (in[i]) for i < count; `in` and `out` may be the same array. */
inline void tanhLanes (const float* in, float* out, int count) noexcept
{
    int i = 0;
#if BELVARION_ORGAN_TANH_LANES
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, tanhFourLanes (_mm_loadu_ps (in + i)));

    if (i < count)
    {
        alignas (16) float rest[4] {};
        for (int j = 0; i + j < count; ++j)
            rest[j] = in[i + j];
        _mm_store_ps (rest, tanhFourLanes (_mm_load_ps (rest)));
        for (int j = 0; i + j < count; ++j)
            out[i + j] = rest[j];
    }
#else
    for (; i < count; ++i)
        out[i] = std::tanh (in[i]);
#endif
}

/** tanhLanes in eight AVX2 lanes, the same bits as tanhLanes; call it only where wideLanesAvailable() is true. */
void tanhLanesWide (const float* in, float* out, int count) noexcept;

} // namespace solmeaorgan::dsp
