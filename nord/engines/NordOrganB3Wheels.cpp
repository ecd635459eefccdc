// The tonewheel model's wheels in AVX2 lanes: four wheels of one group in both frames side by side, run where the
// processor has AVX2 (see NordOrganB3::useWideLanes). Every lane does the baseline's integer steps and float
// operations in the same order (this code is built without contracted multiply-adds), and the bus sums are added
// wheel by wheel as there: both give the same bits.

// The wide helpers are inlined into the one function that uses them: no vector crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "nord/engines/NordOrganB3.h"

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

    for (int w = first; w + 4 <= last; w += 4)
    {
        // Lanes 0..3: the four wheels in frame 0; lanes 4..7: in frame 1.
        const bool masters = w < 12;
        const auto& shape = wheelShapes[(size_t) w];
        const int master = masters ? w : shape.master;
        const float* table = &b (masters ? waveRich : shape.wave).f;
        const __m128i offsets4 = masters ? _mm_setzero_si128()
                                         : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&wheelOffsets[(size_t) w]));
        const __m256i offsets = _mm256_broadcastsi128_si256 (offsets4);
        const __m128i shift = _mm_cvtsi32_si128 (masters ? 0 : shape.shift);
        const __m128 gains4 = _mm_loadu_ps (&a (b3tables::layout::wheelGain + w).f);
        const __m256 gains = _mm256_insertf128_ps (_mm256_castps128_ps256 (gains4), gains4, 1);
        const __m256 silent = _mm256_cmp_ps (gains, _mm256_setzero_ps(), _CMP_EQ_OQ);

        const __m256i base = _mm256_inserti128_si256 (
            _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&phases[0][master]))),
            _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&phases[1][master])), 1);
        const __m256i p = _mm256_sll_epi32 (_mm256_add_epi32 (base, offsets), shift);
        const __m256i indices = _mm256_srli_epi32 (p, 25);
        const __m256 fraction = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_and_si256 (p, fractionMask)), scale);
        // Each lane's two neighbouring table words in one 64-bit load (the indices through a store: the processor
        // forwards it to the eight loads), then split into the lower and upper words.
        alignas (32) int32_t at[8];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (at), indices);
        const auto pair = [table] (int32_t i) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (table + i))); };
        const __m256 pairs01 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_movelh_ps (pair (at[0]), pair (at[1]))),
                                                     _mm_movelh_ps (pair (at[4]), pair (at[5])), 1);
        const __m256 pairs23 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_movelh_ps (pair (at[2]), pair (at[3]))),
                                                     _mm_movelh_ps (pair (at[6]), pair (at[7])), 1);
        const __m256 lower = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 upper = _mm256_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m256 value = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, fraction), lower), _mm256_mul_ps (fraction, upper));
        const __m256 frames = _mm256_andnot_ps (silent, _mm256_mul_ps (value, gains));

        const __m128 frame0 = _mm256_castps256_ps128 (frames);
        const __m128 frame1 = _mm256_extractf128_ps (frames, 1);
        const __m128 firstPair = _mm_unpacklo_ps (frame0, frame1);
        const __m128 secondPair = _mm_unpackhi_ps (frame0, frame1);
        _mm_storeu_ps (&outputs[2 * w].f, firstPair);
        _mm_storeu_ps (&outputs[2 * w + 4].f, secondPair);
        if (bassMode)
            continue;

        // Lanes of the sums: upper frame 0 and 1, percussion frame 0 and 1; one wheel after the other.
        const float* quads = busQuads.data() + 4 * (w - 24);
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movelh_ps (firstPair, firstPair), _mm_load_ps (quads)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movehl_ps (firstPair, firstPair), _mm_load_ps (quads + 4)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movelh_ps (secondPair, secondPair), _mm_load_ps (quads + 8)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movehl_ps (secondPair, secondPair), _mm_load_ps (quads + 12)));
    }
    _mm_storeu_ps (busSums.data(), sums);
}

#pragma GCC pop_options

} // namespace belvarion::nord
#endif
