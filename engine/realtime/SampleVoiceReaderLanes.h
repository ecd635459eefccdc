// header-check: part of engine/realtime/SampleVoiceReaders.cpp
// The body of the sample voices' wide readers, for one vector width. SampleVoiceReaders.cpp includes it once per
// width it is built for, each time inside its own namespace with SAMPLE_VOICE_READER_LANES (4, 8 or 16) defined,
// after SampleVoiceReaders.h, <immintrin.h> (on x86), <algorithm>, <cstring> and <utility>.
//
// Every function here does, lane by lane, the scalar arithmetic of the frame-by-frame readers in the same order
// (the file is built without contracted multiply-adds), so any width gives the same bits.

constexpr int lanes = SAMPLE_VOICE_READER_LANES;

using Floats = float __attribute__ ((vector_size (lanes * sizeof (float))));
using Ints = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));
using Doubles = double __attribute__ ((vector_size (lanes / 2 * sizeof (double))));
using HalfInts = std::int32_t __attribute__ ((vector_size (lanes / 2 * sizeof (std::int32_t))));
using HalfFloats = float __attribute__ ((vector_size (lanes / 2 * sizeof (float))));

[[gnu::always_inline]] inline Floats loadLanes (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLanes (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }

//==============================================================================
// A square of `lanes` rows turned over (rows become lanes) in log2 (lanes) rounds, each round swapping one bit of
// the row index with the same bit of the lane index.

constexpr int lowPick (int bit, int j) { return (j & (1 << bit)) == 0 ? j : lanes + (j ^ (1 << bit)); }
constexpr int highPick (int bit, int j) { return (j & (1 << bit)) == 0 ? (j ^ (1 << bit)) : lanes + j; }

template <int bit, bool high, std::size_t... j>
constexpr Ints pickMask (std::index_sequence<j...>) { return Ints { (high ? highPick (bit, (int) j) : lowPick (bit, (int) j))... }; }

template <int bit>
[[gnu::always_inline]] inline void swapRowBit (Floats* rows) noexcept
{
    constexpr Ints low = pickMask<bit, false> (std::make_index_sequence<lanes>());
    constexpr Ints high = pickMask<bit, true> (std::make_index_sequence<lanes>());

    for (int i = 0; i < lanes; ++i)
    {
        if ((i & (1 << bit)) == 0)
        {
            const Floats a = rows[i], b = rows[i | (1 << bit)];
            rows[i] = __builtin_shuffle (a, b, low);
            rows[i | (1 << bit)] = __builtin_shuffle (a, b, high);
        }
    }
}

[[gnu::always_inline]] inline void turnOver (Floats* rows) noexcept
{
    swapRowBit<0> (rows);
    swapRowBit<1> (rows);

    if constexpr (lanes > 4)
        swapRowBit<2> (rows);

    if constexpr (lanes > 8)
        swapRowBit<3> (rows);
}

//==============================================================================
/** `framePositions` for frames that fit 32 bits: (lanes / 2) frames a vector, in double as the scalar loop. */
inline void positions (double start, double inc, int first, int count, std::int32_t base, std::int32_t* index,
                       float* fraction) noexcept
{
    constexpr int step = lanes / 2;
    HalfInts offsets {};

    for (int l = 0; l < step; ++l)
        offsets[l] = l;

    const Doubles startLanes = Doubles {} + start, incLanes = Doubles {} + inc;
    int j = 0;

    for (; j + step <= count; j += step)
    {
        const Doubles p = startLanes + __builtin_convertvector (offsets + (first + j), Doubles) * incLanes;
        const HalfInts whole = __builtin_convertvector (p, HalfInts);
        const HalfInts at = whole - base;
        const HalfFloats part = __builtin_convertvector (p - __builtin_convertvector (whole, Doubles), HalfFloats);
        std::memcpy (index + j, &at, sizeof at);
        std::memcpy (fraction + j, &part, sizeof part);
    }

    for (; j < count; ++j)
    {
        const double p = start + (double) (first + j) * inc;
        const auto ip = (std::int32_t) p;
        index[j] = ip - base;
        fraction[j] = (float) (p - (double) ip);
    }
}

//==============================================================================
/** Cubic Hermite interpolation, `lanes` frames a vector; the taps of each frame (index − 1 … index + 2) are read as
    one group of four and turned into four tap vectors over the frames. */
using TapQuad = float __attribute__ ((vector_size (4 * sizeof (float))));
using TapOctet = float __attribute__ ((vector_size (8 * sizeof (float))));

/** A shuffle that picks, in every 128-bit part (lanes 4q … 4q + 3), the four given lanes offset by 4q. */
template <std::size_t... j>
constexpr Ints partMask (std::index_sequence<j...>, int p0, int p1, int p2, int p3)
{
    return Ints { (int) ((j & ~3u) + (std::size_t) ((j & 3u) == 0 ? p0 : (j & 3u) == 1 ? p1 : (j & 3u) == 2 ? p2 : p3))... };
}

[[gnu::always_inline]] inline void hermiteTaps (const float* data, const std::int32_t* index, Floats& ym1, Floats& y0,
                                                Floats& y1, Floats& y2) noexcept
{
#if defined (__x86_64__) && SAMPLE_VOICE_READER_LANES == 4
    __m128 r0 = _mm_loadu_ps (data + index[0] - 1);
    __m128 r1 = _mm_loadu_ps (data + index[1] - 1);
    __m128 r2 = _mm_loadu_ps (data + index[2] - 1);
    __m128 r3 = _mm_loadu_ps (data + index[3] - 1);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    ym1 = (Floats) r0;
    y0 = (Floats) r1;
    y1 = (Floats) r2;
    y2 = (Floats) r3;
#elif SAMPLE_VOICE_READER_LANES >= 8
    // Row r holds, in its 128-bit part q, the taps of frame 4q + r; a 4 × 4 turn inside each part then gives tap
    // vectors whose lane 4q + r is frame 4q + r.
    Floats rows[4];

    for (int r = 0; r < 4; ++r)
    {
        TapQuad q[lanes / 4];

        for (int part = 0; part < lanes / 4; ++part)
            std::memcpy (&q[part], data + index[4 * part + r] - 1, sizeof (TapQuad));

        const TapOctet low = __builtin_shufflevector (q[0], q[1], 0, 1, 2, 3, 4, 5, 6, 7);
#if SAMPLE_VOICE_READER_LANES == 8
        rows[r] = low;
#else
        const TapOctet high = __builtin_shufflevector (q[2], q[3], 0, 1, 2, 3, 4, 5, 6, 7);
        rows[r] = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
#endif
    }

    constexpr Ints lowPairs = partMask (std::make_index_sequence<lanes>(), 0, lanes, 1, lanes + 1);
    constexpr Ints highPairs = partMask (std::make_index_sequence<lanes>(), 2, lanes + 2, 3, lanes + 3);
    constexpr Ints lowHalves = partMask (std::make_index_sequence<lanes>(), 0, 1, lanes, lanes + 1);
    constexpr Ints highHalves = partMask (std::make_index_sequence<lanes>(), 2, 3, lanes + 2, lanes + 3);
    const Floats t0 = __builtin_shuffle (rows[0], rows[1], lowPairs), t1 = __builtin_shuffle (rows[0], rows[1], highPairs);
    const Floats t2 = __builtin_shuffle (rows[2], rows[3], lowPairs), t3 = __builtin_shuffle (rows[2], rows[3], highPairs);
    ym1 = __builtin_shuffle (t0, t2, lowHalves);
    y0 = __builtin_shuffle (t0, t2, highHalves);
    y1 = __builtin_shuffle (t1, t3, lowHalves);
    y2 = __builtin_shuffle (t1, t3, highHalves);
#else
    for (int l = 0; l < lanes; ++l)
    {
        const float* p = data + index[l];
        ym1[l] = p[-1];
        y0[l] = p[0];
        y1[l] = p[1];
        y2[l] = p[2];
    }
#endif
}

[[gnu::always_inline]] inline Floats hermiteLanes (Floats ym1, Floats y0, Floats y1, Floats y2, Floats t) noexcept
{
    const Floats half = Floats {} + 0.5f, two = Floats {} + 2.0f;
    const Floats c1 = (y1 - ym1) * half;
    const Floats c3 = (y2 - y0) * half + two * (y0 - y1) + c1;
    const Floats c2 = -(y0 - y1 + c3 + c1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

#if defined (__x86_64__) && SAMPLE_VOICE_READER_LANES == 16
/** Whether any lane lies outside 0 … highest. */
[[gnu::always_inline]] inline bool anyOutside (Ints v, std::int32_t highest) noexcept
{
    const Ints outside = (v < 0) | (v > highest);
    return _mm512_test_epi32_mask ((__m512i) outside, (__m512i) outside) != 0;
}

/** The four tap vectors of frames whose taps start at window[offset] (offsets 0 … 28, `needed` − 4 the highest):
    the window's first `needed` floats are read (the rest is never touched), then each tap is picked out of them. */
[[gnu::always_inline]] inline void tapsFromWindow (const float* window, int needed, Ints offsets, Floats& ym1, Floats& y0,
                                                   Floats& y1, Floats& y2) noexcept
{
    const __m512 low = _mm512_maskz_loadu_ps ((__mmask16) (needed >= 16 ? 0xffff : (1u << needed) - 1u), window);
    const __m512 high = needed > 16 ? _mm512_maskz_loadu_ps ((__mmask16) ((1u << (needed - 16)) - 1u), window + 16)
                                    : _mm512_setzero_ps();
    const __m512i at = (__m512i) offsets, one = _mm512_set1_epi32 (1);
    ym1 = (Floats) _mm512_permutex2var_ps (low, at, high);
    y0 = (Floats) _mm512_permutex2var_ps (low, _mm512_add_epi32 (at, one), high);
    y1 = (Floats) _mm512_permutex2var_ps (low, _mm512_add_epi32 (at, _mm512_set1_epi32 (2)), high);
    y2 = (Floats) _mm512_permutex2var_ps (low, _mm512_add_epi32 (at, _mm512_set1_epi32 (3)), high);
}
#endif

inline void interpolateFrames (const float* left, const float* right, const std::int32_t* index, const float* fraction,
                               int count, float* outLeft, float* outRight) noexcept
{
    int j = 0;

    for (; j + lanes <= count; j += lanes)
    {
        const Floats t = loadLanes (fraction + j);
        Floats a, b, c, d;

#if defined (__x86_64__) && SAMPLE_VOICE_READER_LANES == 16
        // Where the frames read close together (a step below about 1.8), the taps of all of them lie in 32 floats
        // from the first frame's first tap: two loads, and each tap vector picked out of them.
        Ints offsets;
        std::memcpy (&offsets, index + j, sizeof offsets);
        const std::int32_t start = index[j];
        offsets -= start;

        const std::int32_t last = offsets[lanes - 1];

        if (last <= 28 && ! anyOutside (offsets, last))
        {
            const int needed = last + 4;
            tapsFromWindow (left + start - 1, needed, offsets, a, b, c, d);
            storeLanes (outLeft + j, hermiteLanes (a, b, c, d, t));

            if (right != nullptr)
            {
                tapsFromWindow (right + start - 1, needed, offsets, a, b, c, d);
                storeLanes (outRight + j, hermiteLanes (a, b, c, d, t));
            }

            continue;
        }
#endif

        hermiteTaps (left, index + j, a, b, c, d);
        storeLanes (outLeft + j, hermiteLanes (a, b, c, d, t));

        if (right != nullptr)
        {
            hermiteTaps (right, index + j, a, b, c, d);
            storeLanes (outRight + j, hermiteLanes (a, b, c, d, t));
        }
    }

    for (; j < count; ++j)
    {
        const float* l = left + index[j];
        outLeft[j] = hermite (l[-1], l[0], l[1], l[2], fraction[j]);

        if (right != nullptr)
        {
            const float* r = right + index[j];
            outRight[j] = hermite (r[-1], r[0], r[1], r[2], fraction[j]);
        }
    }
}

//==============================================================================
/** The anti-alias filter of up to lanes / 2 voices side by side: voice u's left side in lane 2u, its right side in
    lane 2u + 1. Each voice's stretch (`AntiAliasGroupVoice`) lies inside its data. The source is read `lanes` frames
    at a time from every lane and turned over, so a vector holds one frame of every lane; the results are turned back
    and written to each voice's scratch. Lanes run together up to the shortest stretch; the last frames of the
    longer ones run with the lanes that have ended held still. */
inline void filterVector (const AntiAliasGroupVoice* voices, int count) noexcept
{
    alignas (64) float coefficient[5][4][lanes];
    alignas (64) float state[2][4][lanes];
    alignas (64) std::int32_t length[lanes];
    const float* source[lanes];
    float* target[lanes];
    int shortest = 0, longest = 0;

    for (int l = 0; l < lanes; ++l)
    {
        const int u = l / 2 < count ? l / 2 : 0, side = l % 2;
        const AntiAliasGroupVoice& g = voices[u];
        const SampleVoice& v = *g.voice;
        const auto first = g.stretch->cursor - g.source->base;
        const float* data = side == 0 || g.source->mono ? g.source->left : g.source->right;
        source[l] = data + first;
        target[l] = (side == 0 ? g.frames.left : g.frames.right) + (g.stretch->cursor - g.stretch->origin);
        length[l] = (std::int32_t) (g.stretch->last - g.stretch->cursor + 1);

        for (int k = 0; k < 4; ++k)
        {
            const auto& s = v.antiAliasSections[k];
            coefficient[0][k][l] = s.b0;
            coefficient[1][k][l] = s.b1;
            coefficient[2][k][l] = s.b2;
            coefficient[3][k][l] = s.a1;
            coefficient[4][k][l] = s.a2;
            state[0][k][l] = v.antiAliasState[side][k][0];
            state[1][k][l] = v.antiAliasState[side][k][1];
        }

        shortest = l == 0 ? length[l] : std::min (shortest, (int) length[l]);
        longest = std::max (longest, (int) length[l]);
    }

    const int used = 2 * count;
    Floats b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];

    for (int k = 0; k < 4; ++k)
    {
        b0[k] = loadLanes (coefficient[0][k]);
        b1[k] = loadLanes (coefficient[1][k]);
        b2[k] = loadLanes (coefficient[2][k]);
        a1[k] = loadLanes (coefficient[3][k]);
        a2[k] = loadLanes (coefficient[4][k]);
        z1[k] = loadLanes (state[0][k]);
        z2[k] = loadLanes (state[1][k]);
    }

    int chunk = 0;

    // Every lane has a whole vector of frames ahead.
    for (; chunk + lanes <= shortest; chunk += lanes)
    {
        Floats rows[lanes];

        for (int l = 0; l < lanes; ++l)
            rows[l] = loadLanes (source[l] + chunk);

        turnOver (rows);

        for (int j = 0; j < lanes; ++j)
        {
            Floats x = rows[j];

            for (int k = 0; k < 4; ++k)
            {
                const Floats y = b0[k] * x + z1[k];
                z1[k] = (b1[k] * x + z2[k]) - a1[k] * y;
                z2[k] = b2[k] * x - a2[k] * y;
                x = y;
            }

            rows[j] = x;
        }

        turnOver (rows);

        for (int l = 0; l < used; ++l)
            storeLanes (target[l] + chunk, rows[l]);
    }

    // The rest: each lane reads and writes only its own frames, and its state moves only while it has frames.
    Ints lengths;
    std::memcpy (&lengths, length, sizeof lengths);

    for (; chunk < longest; chunk += lanes)
    {
        Floats rows[lanes];
        int frames[lanes];

        for (int l = 0; l < lanes; ++l)
        {
            frames[l] = std::clamp ((int) length[l] - chunk, 0, lanes);
            rows[l] = Floats {};
            std::memcpy (&rows[l], source[l] + chunk, (std::size_t) frames[l] * sizeof (float));
        }

        turnOver (rows);

        for (int j = 0; j < lanes && chunk + j < longest; ++j)
        {
            const Ints running = lengths > (Ints {} + (chunk + j));
            Floats x = rows[j];

            for (int k = 0; k < 4; ++k)
            {
                const Floats y = b0[k] * x + z1[k];
                const Floats n1 = (b1[k] * x + z2[k]) - a1[k] * y;
                const Floats n2 = b2[k] * x - a2[k] * y;
                z1[k] = running ? n1 : z1[k];
                z2[k] = running ? n2 : z2[k];
                x = y;
            }

            rows[j] = x;
        }

        turnOver (rows);

        for (int l = 0; l < used; ++l)
            std::memcpy (target[l] + chunk, &rows[l], (std::size_t) frames[l] * sizeof (float));
    }

    for (int k = 0; k < 4; ++k)
    {
        storeLanes (state[0][k], z1[k]);
        storeLanes (state[1][k], z2[k]);
    }

    for (int l = 0; l < used; ++l)
    {
        SampleVoice& v = *voices[l / 2].voice;

        for (int k = 0; k < 4; ++k)
        {
            v.antiAliasState[l % 2][k][0] = state[0][k][l];
            v.antiAliasState[l % 2][k][1] = state[1][k][l];
        }
    }
}
