// The tonewheel model's wheels in AVX2 lanes: four wheels of one group in both frames side by side, run where the
// processor has AVX2 (see NordOrganB3::useWideLanes). Every lane does the baseline's integer steps and float
// operations in the same order (this code is built without contracted multiply-adds), and the bus sums are added
// wheel by wheel as there: both give the same bits.

// The wide helpers are inlined into the one function that uses them: no vector crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "nord/engines/NordOrganB3.h"

#include "dsp/FloatPairLoad.h"

#if BELVARION_B3_WIDE
 #include <immintrin.h>

namespace belvarion::nord
{

#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off")

void NordOrganB3::wideWheels (const uint32_t (&phases)[2][12], b3tables::Word* outputs, int first, int last)
{
    using namespace b3tables::layout;
    constexpr float fractionScale = 1.0f / 33554432.0f; // 2^-25, as the baseline's wave read
    const __m256 scale = _mm256_set1_ps (fractionScale);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256i fractionMask = _mm256_set1_epi32 (0x1FFFFFF);
    __m128 sums = _mm_loadu_ps (busSums.data());

    // First every group's table indices, fractions and gains (short steps, independent of each other), then the
    // table reads. Lanes, both here and below: wheel w frame 0, wheel w frame 1, wheel w + 1 frame 0, ... as the
    // outputs lie.
    alignas (32) uint32_t at[26][8];
    alignas (32) float fractions[26][8];
    alignas (32) float gainsTwice[26][8];
    const __m256i twice = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
    for (int w = first, g = 0; w + 4 <= last; w += 4, ++g)
    {
        const bool masters = w < 12;
        const auto& shape = wheelShapes[(size_t) w];
        const int master = masters ? w : shape.master;
        const __m256i offsets = masters ? _mm256_setzero_si256()
                                        : _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (&wheelOffsetsTwice[(size_t) (2 * w)]));
        const __m128i shift = _mm_cvtsi32_si128 (masters ? 0 : shape.shift);
        const __m128i phase0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&phases[0][master]));
        const __m128i phase1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&phases[1][master]));
        const __m256i base = _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_unpacklo_epi32 (phase0, phase1)),
                                                      _mm_unpackhi_epi32 (phase0, phase1), 1);
        const __m256i p = _mm256_sll_epi32 (_mm256_add_epi32 (base, offsets), shift);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (at[g]), _mm256_srli_epi32 (p, 25));
        _mm256_store_ps (fractions[g], _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (p, fractionMask)), scale));
        const __m128 gains4 = _mm_loadu_ps (&a (b3tables::layout::wheelGain + w).f);
        _mm256_store_ps (gainsTwice[g], _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (gains4), twice));
    }

    for (int w = first, g = 0; w + 4 <= last; w += 4, ++g)
    {
        const bool masters = w < 12;
        const float* table = &b (masters ? waveRich : wheelShapes[(size_t) w].wave).f;
        const __m256 gains = _mm256_load_ps (gainsTwice[g]);
        const __m256 silent = _mm256_cmp_ps (gains, _mm256_setzero_ps(), _CMP_EQ_OQ);
        const __m256 fraction = _mm256_load_ps (fractions[g]);
        const uint32_t* i = at[g];
        // Two lanes' neighbouring table words in two 64-bit loads, then split into the lower and upper words.
        const auto two = [table] (uint32_t k, uint32_t l) { return realtime::loadFloatPairs (table + k, table + l); };
        const __m256 pairs01 = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (i[0], i[1])), two (i[4], i[5]), 1);
        const __m256 pairs23 = _mm256_insertf128_ps (_mm256_castps128_ps256 (two (i[2], i[3])), two (i[6], i[7]), 1);
        const __m256 lower = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 upper = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m256 value = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, fraction), lower), _mm256_mul_ps (fraction, upper));
        const __m256 frames = _mm256_andnot_ps (silent, _mm256_mul_ps (value, gains));
        _mm256_storeu_ps (&outputs[2 * w].f, frames);
        if (bassMode)
            continue;

        // Lanes of the sums: upper frame 0 and 1, percussion frame 0 and 1, one wheel after the other. The bus
        // levels of wheels w and w + 2 side by side, and of w + 1 and w + 3: the products of w and w + 2 are
        // the low and high halves of one vector, those of w + 1 and w + 3 of the other.
        const float* levels = busLevelPairs.data() + 4 * (w - 24);
        const __m256 even = _mm256_mul_ps (_mm256_castpd_ps (_mm256_movedup_pd (_mm256_castps_pd (frames))), _mm256_load_ps (levels));
        const __m256 odd = _mm256_mul_ps (_mm256_shuffle_ps (frames, frames, _MM_SHUFFLE (3, 2, 3, 2)), _mm256_load_ps (levels + 8));
        sums = _mm_add_ps (sums, _mm256_castps256_ps128 (even));
        sums = _mm_add_ps (sums, _mm256_castps256_ps128 (odd));
        sums = _mm_add_ps (sums, _mm256_extractf128_ps (even, 1));
        sums = _mm_add_ps (sums, _mm256_extractf128_ps (odd, 1));
    }
    _mm_storeu_ps (busSums.data(), sums);
}

#pragma GCC pop_options

} // namespace belvarion::nord
#endif
