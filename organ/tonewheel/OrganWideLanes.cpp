// The tonewheel organ's wide lanes, run where the processor has AVX2 (see OrganWideLanes.h): the amplifier curve's
// tangent eight values at a time (see OrganTanh.h) and the wheel bank's rotation eight wheels at a time. Each lane
// does the baseline's float operations in the same order (this code is built without contracted multiply-adds),
// so both give the same bits.

// The wide helper is inlined into the one function that uses it: no vector crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "organ/tonewheel/OrganTanh.h"
#include "dsp/ProcessorFeatures.h"
#include "organ/tonewheel/TonewheelGenerator.h"

#if BELVARION_ORGAN_WIDE && BELVARION_ORGAN_TANH_LANES
 #include <immintrin.h>

namespace solmeaorgan::dsp
{

bool wideLanesAvailable() noexcept
{
    return belvarion::realtime::processorHasAvx2();
}

#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off")

namespace
{
    inline __m256 tanhEightLanes (__m256 x) noexcept
    {
        const __m256 signBit = _mm256_set1_ps (-0.0f);
        const __m256 sign = _mm256_and_ps (x, signBit);
        const __m256 a = _mm256_min_ps (_mm256_andnot_ps (signBit, x), _mm256_set1_ps (10.0f));

        const __m256 z = _mm256_mul_ps (a, a);
        __m256 p = _mm256_set1_ps (-2.391291142e-4f);
        for (const float c : { 5.900274409e-4f, -1.455834387e-3f, 3.592128037e-3f, -8.863235530e-3f, 2.186948854e-2f,
                               -5.396825397e-2f, 1.333333333e-1f, -3.333333333e-1f })
            p = _mm256_add_ps (_mm256_mul_ps (p, z), _mm256_set1_ps (c));
        const __m256 small = _mm256_add_ps (a, _mm256_mul_ps (_mm256_mul_ps (a, z), p));

        const __m256 y = _mm256_add_ps (a, a);
        const __m256 n = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (y, _mm256_set1_ps (1.44269504f)), _mm256_set1_ps (0.5f))));
        const __m256 r = _mm256_sub_ps (_mm256_sub_ps (y, _mm256_mul_ps (n, _mm256_set1_ps (0.693359375f))), _mm256_mul_ps (n, _mm256_set1_ps (-2.12194440e-4f)));
        __m256 e = _mm256_set1_ps (1.9875691500e-4f);
        e = _mm256_add_ps (_mm256_mul_ps (e, r), _mm256_set1_ps (1.3981999507e-3f));
        e = _mm256_add_ps (_mm256_mul_ps (e, r), _mm256_set1_ps (8.3334519073e-3f));
        e = _mm256_add_ps (_mm256_mul_ps (e, r), _mm256_set1_ps (4.1665795894e-2f));
        e = _mm256_add_ps (_mm256_mul_ps (e, r), _mm256_set1_ps (1.6666665459e-1f));
        e = _mm256_add_ps (_mm256_mul_ps (e, r), _mm256_set1_ps (5.0000001201e-1f));
        e = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (e, _mm256_mul_ps (r, r)), r), _mm256_set1_ps (1.0f));
        const __m256i exponent = _mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvttps_epi32 (n), _mm256_set1_epi32 (127)), 23);
        e = _mm256_mul_ps (e, _mm256_castsi256_ps (exponent));
        const __m256 large = _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (e, _mm256_set1_ps (1.0f))));

        const __m256 useSmall = _mm256_cmp_ps (a, _mm256_set1_ps (0.625f), _CMP_LT_OQ);
        const __m256 magnitude = _mm256_or_ps (_mm256_and_ps (useSmall, small), _mm256_andnot_ps (useSmall, large));
        return _mm256_or_ps (magnitude, sign);
    }
}

void tanhLanesWide (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (out + i, tanhEightLanes (_mm256_loadu_ps (in + i)));

    if (i < count)
        tanhLanes (in + i, out + i, count - i);
}

} // namespace solmeaorgan::dsp

void solmeaorgan::TonewheelBank::rotateWide() noexcept
{
    for (int k = 0; k < numWheels; k += 8)
    {
        const __m256 c = _mm256_load_ps (cosState + k), s = _mm256_load_ps (sinState + k);
        const __m256 rc = _mm256_load_ps (rotCos + k), rs = _mm256_load_ps (rotSin + k);
        _mm256_store_ps (cosState + k, _mm256_sub_ps (_mm256_mul_ps (c, rc), _mm256_mul_ps (s, rs)));
        _mm256_store_ps (sinState + k, _mm256_add_ps (_mm256_mul_ps (s, rc), _mm256_mul_ps (c, rs)));
    }
}

#pragma GCC pop_options

#else

namespace solmeaorgan::dsp
{
bool wideLanesAvailable() noexcept { return false; }
void tanhLanesWide (const float* in, float* out, int count) noexcept { tanhLanes (in, out, count); }
} // namespace solmeaorgan::dsp

void solmeaorgan::TonewheelBank::rotateWide() noexcept { rotate(); }

#endif
