/*
 * Builds the player's windowed-sinc table and derives sixteen interpolation weights from it, eight
 * at a time with AVX2. The player fills the table in prepare, then asks for weights on each host
 * frame, using the wide version if organWideTapsAvailable said so when the player was constructed.
 * In builds without AVX2 code the wide function forwards to the narrower one, so callers need no
 * build switch.
 */
#include "nord/engines/NordOrganPlayer.h"
#include "dsp/ProcessorFeatures.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
 #define BELVARION_ORGAN_WIDE_TAPS 1
 #include <immintrin.h>
#else
 #define BELVARION_ORGAN_WIDE_TAPS 0
#endif

namespace belvarion::nord
{
namespace
{
// Power series of the Bessel function I0, whose kth term is ((x / 2)^k / k!)^2; thirty terms are
// ample up to 8, the largest argument used.
double organKernelBesselI0 (double x)
{
    double sum = 0.0, term = 1.0;
    const double half = x * 0.5;
    for (int k = 0; k < 30; ++k)
    {
        if (k > 0)
            term *= half / (double) k;
        sum += term * term;
    }
    return sum;
}
} // namespace

void buildNordOrganKernel (float* kernel, double cutoff)
{
    constexpr double pi = 3.14159265358979323846;
    const double i0Beta = organKernelBesselI0 (8.0);
    // The limit of the sinc at distance 0, where the formula below would divide zero by zero. A
    // cutoff of 0 would do the same at every n.
    kernel[0] = (float) cutoff;
    for (int n = 1; n <= 2048; ++n)
    {
        const double t = n / 256.0;
        const double arg = pi * cutoff * t;
        const double window = organKernelBesselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - (t / 8.0) * (t / 8.0)))) / i0Beta;
        kernel[n] = (float) (cutoff * std::sin (arg) / arg * window);
    }
}

bool organWideTapsAvailable()
{
#if BELVARION_ORGAN_WIDE_TAPS
    return belvarion::realtime::processorHasAvx2();
#else
    return false;
#endif
}

#if BELVARION_ORGAN_WIDE_TAPS
 #pragma GCC push_options
 #pragma GCC target ("avx2")
 #pragma GCC optimize ("fp-contract=off")

// Contraction is off so that multiply and add round separately; fused, the last bits could differ
// from organTapWeights.
void organTapWeightsWide (const float* kernel, float frac, float* weights)
{
    // Per tap the steps of organTapWeights: distance, table position, the two neighbouring entries (each pair in
    // one 64-bit load, the positions through memory), the linear step between them, and 0 beyond the table.
    const __m256 f = _mm256_set1_ps (frac);
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    const __m256 taps[2] = { _mm256_setr_ps (-7.0f, -6.0f, -5.0f, -4.0f, -3.0f, -2.0f, -1.0f, 0.0f),
                             _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f) };
    for (int h = 0; h < 2; ++h)
    {
        const __m256 j = taps[h];
        const __m256 x = _mm256_mul_ps (_mm256_andnot_ps (signBit, _mm256_sub_ps (f, j)), _mm256_set1_ps (256.0f));
        const __m256i whole = _mm256_cvttps_epi32 (x);
        // Positions from 2048 up load from index 0 and have their weight masked to 0, so no read
        // passes kernel[2048]. With frac = 0, tap 8 is such a case.
        const __m256i inside = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (2048), whole);
        alignas (32) uint32_t at[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (at), _mm256_and_si256 (whole, inside));
        const auto two = [kernel] (uint32_t k, uint32_t l) { return realtime::loadFloatPairs (kernel + k, kernel + l); };
        // The shuffles below work within 128-bit halves, so pairs 0, 1 sit with 4, 5 to keep the
        // weights in tap order.
        const __m256 pairs01 = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (at[0], at[1])), two (at[4], at[5]), 1);
        const __m256 pairs23 = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (at[2], at[3])), two (at[6], at[7]), 1);
        const __m256 lower = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 upper = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m256 w = _mm256_add_ps (lower, _mm256_mul_ps (_mm256_sub_ps (x, _mm256_cvtepi32_ps (whole)),
                                                              _mm256_sub_ps (upper, lower)));
        _mm256_storeu_ps (weights + 8 * h, _mm256_and_ps (w, _mm256_castsi256_ps (inside)));
    }
}

 #pragma GCC pop_options
#else
void organTapWeightsWide (const float* kernel, float frac, float* weights)
{
    organTapWeights (kernel, frac, weights);
}
#endif

} // namespace belvarion::nord
