#include "engine/realtime/SampleVoiceReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace SampleVoiceReaders
{

namespace
{
    inline Lanes load4 (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    inline void store4 (float* p, Lanes v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

   #if defined(__SSE2__)
    /** Four frames' taps (index − 1 … index + 2 each), turned into four tap vectors over the frames. */
    inline void taps (const float* data, const int32_t* index, Lanes& ym1, Lanes& y0, Lanes& y1, Lanes& y2) noexcept
    {
        __m128 r0 = _mm_loadu_ps (data + index[0] - 1);
        __m128 r1 = _mm_loadu_ps (data + index[1] - 1);
        __m128 r2 = _mm_loadu_ps (data + index[2] - 1);
        __m128 r3 = _mm_loadu_ps (data + index[3] - 1);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        ym1 = (Lanes) r0;
        y0 = (Lanes) r1;
        y1 = (Lanes) r2;
        y2 = (Lanes) r3;
    }
   #endif
}

void framePositions (double start, double inc, int first, int count, int64_t base, int32_t* index, float* fraction) noexcept
{
    const double end = start + (double) (first + count) * inc;

    if (start >= 0.0 && end >= 0.0 && end < 2.0e9 && base > -1.0e9 && base < 2.0e9)
    {
        // Whole frames fit 32 bits here, which lets the conversions run on vectors.
        const auto b = (int32_t) base;

        for (int j = 0; j < count; ++j)
        {
            const double p = start + (double) (first + j) * inc;
            const auto ip = (int32_t) p;
            index[j] = ip - b;
            fraction[j] = (float) (p - (double) ip);
        }

        return;
    }

    for (int j = 0; j < count; ++j)
    {
        const double p = start + (double) (first + j) * inc;
        const auto ip = (int64_t) p;
        index[j] = (int32_t) (ip - base);
        fraction[j] = (float) (p - (double) ip);
    }
}

void interpolate (const float* left, const float* right, const int32_t* index, const float* fraction, int count,
                  float* outLeft, float* outRight) noexcept
{
    int j = 0;

   #if defined(__SSE2__)
    for (; j + 4 <= count; j += 4)
    {
        const Lanes t = load4 (fraction + j);
        Lanes a, b, c, d;
        taps (left, index + j, a, b, c, d);
        store4 (outLeft + j, hermite (a, b, c, d, t));

        if (right != nullptr)
        {
            taps (right, index + j, a, b, c, d);
            store4 (outRight + j, hermite (a, b, c, d, t));
        }
    }
   #endif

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

void restartAntiAlias (SampleVoice& v, int64_t from) noexcept
{
    std::fill (&v.antiAliasState[0][0][0], &v.antiAliasState[0][0][0] + 16, 0.0f);

    for (auto& slot : v.antiAliasRing)
        slot.frame = -1;

    v.antiAliasCursor = v.antiAliasValidFrom = from;
}

int64_t antiAliasRestartDistance (double increment) noexcept
{
    return std::max<int64_t> (64, 2 * (int64_t) std::ceil (increment) + 4);
}

AntiAliasStretch beginStretch (SampleVoice& v, const AntiAliasSource& src, double start, int firstIndex, int count,
                               AntiAliasScratch& filtered) noexcept
{
    const double inc = v.increment;
    const auto c0 = (int64_t) std::floor (start + (double) firstIndex * inc);

    if (v.antiAliasCursor < src.base || c0 - v.antiAliasCursor > antiAliasRestartDistance (inc))
        restartAntiAlias (v, std::max ({ (int64_t) 0, src.base, c0 - 32 }));

    AntiAliasStretch stretch;
    stretch.cursor = v.antiAliasCursor;
    stretch.origin = stretch.cursor - 8;
    const auto cLast = (int64_t) std::floor (start + (double) (firstIndex + count - 1) * inc);
    stretch.last = std::min (cLast + 2, src.total - 1);

    for (int k = 0; k < 8; ++k)
    {
        const int64_t f = stretch.origin + k;
        const auto& slot = v.antiAliasRing[f & 7];
        const bool present = f >= 0 && slot.frame == f;
        filtered.left[k] = present ? slot.left : 0.0f;
        filtered.right[k] = present ? slot.right : 0.0f;
    }

    return stretch;
}

void filterStretch (SampleVoice& v, const AntiAliasSource& src, const AntiAliasStretch& stretch, int64_t from,
                    AntiAliasScratch& filtered) noexcept
{
    if (from > stretch.last)
        return;

    // The filter state stays in registers for the whole stretch; both sides run as one vector.
    Lanes b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];

    for (int k = 0; k < 4; ++k)
    {
        const auto& s = v.antiAliasSections[k];
        b0[k] = splat (s.b0); b1[k] = splat (s.b1); b2[k] = splat (s.b2); a1[k] = splat (s.a1); a2[k] = splat (s.a2);
        z1[k] = lanesOf (v.antiAliasState[0][k][0], v.antiAliasState[1][k][0]);
        z2[k] = lanesOf (v.antiAliasState[0][k][1], v.antiAliasState[1][k][1]);
    }

    const float* const right = src.mono ? src.left : src.right;
    const bool inside = from - src.base >= 0 && stretch.last - src.base < src.available;
    float* outLeft = filtered.left + (from - stretch.origin);
    float* outRight = filtered.right + (from - stretch.origin);

    for (int64_t f = from; f <= stretch.last; ++f, ++outLeft, ++outRight)
    {
        const int64_t i = inside ? f - src.base : std::clamp<int64_t> (f - src.base, 0, src.available - 1);
        Lanes x = lanesOf (src.left[i], right[i]);

        for (int k = 0; k < 4; ++k)
        {
            const Lanes y = b0[k] * x + z1[k];
            z1[k] = (b1[k] * x + z2[k]) - a1[k] * y;
            z2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }

        *outLeft = x[0];
        *outRight = x[1];
    }

    for (int k = 0; k < 4; ++k)
    {
        v.antiAliasState[0][k][0] = z1[k][0];
        v.antiAliasState[1][k][0] = z1[k][1];
        v.antiAliasState[0][k][1] = z2[k][0];
        v.antiAliasState[1][k][1] = z2[k][1];
    }
}

void filterStretches (SampleVoice& a, const AntiAliasSource& sa, const AntiAliasStretch& ta, AntiAliasScratch& fa,
                      SampleVoice& b, const AntiAliasSource& sb, const AntiAliasStretch& tb, AntiAliasScratch& fb) noexcept
{
    const int64_t common = std::min (ta.last - ta.cursor, tb.last - tb.cursor) + 1;

    if (common > 0)
    {
        // Lanes: a's left and right, b's left and right. Four independent recurrences in one vector.
        Lanes b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto& p = a.antiAliasSections[k];
            const auto& q = b.antiAliasSections[k];
            b0[k] = Lanes { p.b0, p.b0, q.b0, q.b0 };
            b1[k] = Lanes { p.b1, p.b1, q.b1, q.b1 };
            b2[k] = Lanes { p.b2, p.b2, q.b2, q.b2 };
            a1[k] = Lanes { p.a1, p.a1, q.a1, q.a1 };
            a2[k] = Lanes { p.a2, p.a2, q.a2, q.a2 };
            z1[k] = Lanes { a.antiAliasState[0][k][0], a.antiAliasState[1][k][0], b.antiAliasState[0][k][0], b.antiAliasState[1][k][0] };
            z2[k] = Lanes { a.antiAliasState[0][k][1], a.antiAliasState[1][k][1], b.antiAliasState[0][k][1], b.antiAliasState[1][k][1] };
        }

        const float* const ar = sa.mono ? sa.left : sa.right;
        const float* const br = sb.mono ? sb.left : sb.right;
        const bool insideA = ta.cursor - sa.base >= 0 && ta.cursor + common - 1 - sa.base < sa.available;
        const bool insideB = tb.cursor - sb.base >= 0 && tb.cursor + common - 1 - sb.base < sb.available;
        const int64_t offsetA = ta.cursor - ta.origin, offsetB = tb.cursor - tb.origin;

        for (int64_t j = 0; j < common; ++j)
        {
            const int64_t fa0 = ta.cursor + j - sa.base, fb0 = tb.cursor + j - sb.base;
            const int64_t ia = insideA ? fa0 : std::clamp<int64_t> (fa0, 0, sa.available - 1);
            const int64_t ib = insideB ? fb0 : std::clamp<int64_t> (fb0, 0, sb.available - 1);
            Lanes x { sa.left[ia], ar[ia], sb.left[ib], br[ib] };

            for (int k = 0; k < 4; ++k)
            {
                const Lanes y = b0[k] * x + z1[k];
                z1[k] = (b1[k] * x + z2[k]) - a1[k] * y;
                z2[k] = b2[k] * x - a2[k] * y;
                x = y;
            }

            fa.left[offsetA + j] = x[0];
            fa.right[offsetA + j] = x[1];
            fb.left[offsetB + j] = x[2];
            fb.right[offsetB + j] = x[3];
        }

        for (int k = 0; k < 4; ++k)
        {
            a.antiAliasState[0][k][0] = z1[k][0];
            a.antiAliasState[1][k][0] = z1[k][1];
            b.antiAliasState[0][k][0] = z1[k][2];
            b.antiAliasState[1][k][0] = z1[k][3];
            a.antiAliasState[0][k][1] = z2[k][0];
            a.antiAliasState[1][k][1] = z2[k][1];
            b.antiAliasState[0][k][1] = z2[k][2];
            b.antiAliasState[1][k][1] = z2[k][3];
        }
    }

    const int64_t done = std::max<int64_t> (common, 0);
    filterStretch (a, sa, ta, ta.cursor + done, fa);
    filterStretch (b, sb, tb, tb.cursor + done, fb);
}

void endStretch (SampleVoice& v, const AntiAliasStretch& stretch, const AntiAliasScratch& filtered, double start,
                 int firstIndex, int count, float* outLeft, float* outRight) noexcept
{
    if (stretch.last >= stretch.cursor)
    {
        for (int64_t f = std::max (stretch.cursor, stretch.last - 7); f <= stretch.last; ++f)
            v.antiAliasRing[f & 7] = { filtered.left[f - stretch.origin], filtered.right[f - stretch.origin], f };

        v.antiAliasCursor = stretch.last + 1;
    }

    const double inc = v.increment;
    const int64_t valid = v.antiAliasValidFrom;
    const auto c0 = (int64_t) (start + (double) firstIndex * inc);
    int32_t index[256];
    float fraction[256];
    framePositions (start, inc, firstIndex, count, stretch.origin, index, fraction);

    if (c0 - 1 >= valid) // positions only grow, so then every frame is clear of the valid start
    {
        interpolate (filtered.left, filtered.right, index, fraction, count, outLeft, outRight);
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        const int64_t c = stretch.origin + index[j];
        const auto at = [&] (int64_t f, const float* data) { return data[std::max (f, valid) - stretch.origin]; };
        const Lanes y = hermite (lanesOf (at (c - 1, filtered.left), at (c - 1, filtered.right)),
                                 lanesOf (at (c, filtered.left), at (c, filtered.right)),
                                 lanesOf (at (c + 1, filtered.left), at (c + 1, filtered.right)),
                                 lanesOf (at (c + 2, filtered.left), at (c + 2, filtered.right)), splat (fraction[j]));
        outLeft[j] = y[0];
        outRight[j] = y[1];
    }
}

} // namespace SampleVoiceReaders
