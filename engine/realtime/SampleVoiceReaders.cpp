#include "engine/realtime/SampleVoiceReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined (__x86_64__)
 #include <immintrin.h>
#endif

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #define SAMPLE_VOICE_WIDE_READERS 1
#else
 #define SAMPLE_VOICE_WIDE_READERS 0
#endif

// The wide variants hand their vectors to helpers that are always inlined into them: no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace SampleVoiceReaders
{

namespace
{
    /** One voice of a vector of anti-alias filters: its stretch lies inside its data. */
    struct AntiAliasGroupVoice
    {
        SampleVoice* voice = nullptr;
        const AntiAliasSource* source = nullptr;
        const AntiAliasStretch* stretch = nullptr;
        AntiAliasFrames frames;
    };

    // The readers are built for 4 lanes with the baseline instruction set and, on x86, once more for 8 lanes with
    // AVX2 and for 16 lanes with AVX-512, which run where the processor has them. Every width gives the same bits.
    namespace readerLanes4
    {
#define SAMPLE_VOICE_READER_LANES 4
#include "engine/realtime/SampleVoiceReaderLanes.h"
#undef SAMPLE_VOICE_READER_LANES
    }

#if SAMPLE_VOICE_WIDE_READERS
#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off")
    namespace readerLanes8
    {
#define SAMPLE_VOICE_READER_LANES 8
#include "engine/realtime/SampleVoiceReaderLanes.h"
#undef SAMPLE_VOICE_READER_LANES
    }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("avx512f")
#pragma GCC optimize ("fp-contract=off") // a target pragma brings the multiply-adds back with it
    namespace readerLanes16
    {
#define SAMPLE_VOICE_READER_LANES 16
#include "engine/realtime/SampleVoiceReaderLanes.h"
#undef SAMPLE_VOICE_READER_LANES
    }
#pragma GCC pop_options
#endif

    int detectedReaderLanes() noexcept
    {
#if SAMPLE_VOICE_WIDE_READERS
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f"))
            return 16;

        if (__builtin_cpu_supports ("avx2"))
            return 8;
#endif
        return 4;
    }

    // Read once when the program starts, so that no audio thread ever waits on a first-use guard.
    const int readerLanes = detectedReaderLanes();

    /** The compact scratch of a voice in a group: stretches of up to `groupSliceFrames` output frames at up to
        two source frames each, and the eight frames before them. */
    constexpr int groupSliceFrames = 128;
    constexpr int groupScratchFrames = 8 + 64 + 2 * groupSliceFrames + 16;

    struct GroupScratch
    {
        float left[groupScratchFrames];
        float right[groupScratchFrames];
    };

    constexpr int widestGroup = 8;
}

int widestReaderLanes() noexcept
{
    return readerLanes;
}

namespace
{
    /** The width to run: the one asked for when this processor runs it, else the widest. */
    inline int lanesFor (int asked) noexcept
    {
        return asked == 4 || ((asked == 8 || asked == 16) && asked <= readerLanes) ? asked : readerLanes;
    }
}

void framePositions (double start, double inc, int first, int count, int64_t base, int32_t* index, float* fraction,
                     int lanes) noexcept
{
    const double end = start + (double) (first + count) * inc;

    if (start >= 0.0 && end >= 0.0 && end < 2.0e9 && base > -1.0e9 && base < 2.0e9)
    {
        // Whole frames fit 32 bits here, which lets the conversions run on vectors.
        const auto b = (int32_t) base;

        switch (lanesFor (lanes))
        {
#if SAMPLE_VOICE_WIDE_READERS
            case 16: readerLanes16::positions (start, inc, first, count, b, index, fraction); return;
            case 8:  readerLanes8::positions (start, inc, first, count, b, index, fraction); return;
#endif
            default: readerLanes4::positions (start, inc, first, count, b, index, fraction); return;
        }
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
                  float* outLeft, float* outRight, int lanes) noexcept
{
    switch (lanesFor (lanes))
    {
#if SAMPLE_VOICE_WIDE_READERS
        case 16: readerLanes16::interpolateFrames (left, right, index, fraction, count, outLeft, outRight); return;
        case 8:  readerLanes8::interpolateFrames (left, right, index, fraction, count, outLeft, outRight); return;
#endif
        default: readerLanes4::interpolateFrames (left, right, index, fraction, count, outLeft, outRight); return;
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
                               AntiAliasFrames filtered) noexcept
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
                    AntiAliasFrames filtered) noexcept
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

void endStretch (SampleVoice& v, const AntiAliasStretch& stretch, AntiAliasFrames filtered, double start,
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

[[gnu::noinline]] void readAntiAliasedStretch (SampleVoice& v, const AntiAliasSource& src, double start, int firstIndex,
                                             int count, float* outLeft, float* outRight) noexcept
{
    AntiAliasScratch filtered;
    const auto stretch = beginStretch (v, src, start, firstIndex, count, filtered.frames());
    filterStretch (v, src, stretch, stretch.cursor, filtered.frames());
    endStretch (v, stretch, filtered.frames(), start, firstIndex, count, outLeft, outRight);
}

int antiAliasGroupWidth() noexcept
{
    return readerLanes / 2;
}

void readAntiAliasedGroup (const AntiAliasGroupRead* reads, int count, int firstIndex, int frameCount, int lanes) noexcept
{
    const int lanesInUse = lanesFor (lanes);
    const int width = lanesInUse / 2;

    // Stretches of up to `groupSliceFrames` frames keep every voice's scratch small; a vector of voices at a time.
    for (int done = 0; done < frameCount; done += groupSliceFrames)
    {
        const int n = std::min (groupSliceFrames, frameCount - done);

        for (int first = 0; first < count; first += width)
        {
            GroupScratch scratch[widestGroup];
            AntiAliasStretch stretches[widestGroup];
            AntiAliasGroupVoice members[widestGroup];
            const AntiAliasGroupRead* memberReads[widestGroup];
            int used = 0;

            for (int i = first; i < std::min (count, first + width); ++i)
            {
                const AntiAliasGroupRead& r = reads[i];
                SampleVoice& v = *r.voice;
                const AntiAliasFrames frames { scratch[used].left, scratch[used].right };
                const auto stretch = beginStretch (v, r.source, r.start, firstIndex + done, n, frames);
                const auto lastRead = (int64_t) std::floor (r.start + (double) (firstIndex + done + n - 1) * v.increment) + 2;
                const bool fits = std::ceil (v.increment) <= 2.0
                                  && std::max (stretch.last, lastRead) - stretch.origin < groupScratchFrames
                                  && stretch.cursor - r.source.base >= 0 && stretch.last - r.source.base < r.source.available;

                if (! fits)
                {
                    // Its stretch begins again on its own: a restart has been done already, so this one reads the
                    // same ring.
                    readAntiAliasedStretch (v, r.source, r.start, firstIndex + done, n, r.outLeft + done, r.outRight + done);
                    continue;
                }

                stretches[used] = stretch;
                members[used] = { &v, &r.source, &stretches[used], frames };
                memberReads[used] = &r;
                ++used;
            }

            if (used == 0)
                continue;

            switch (lanesInUse)
            {
#if SAMPLE_VOICE_WIDE_READERS
                case 16: readerLanes16::filterVector (members, used); break;
                case 8:  readerLanes8::filterVector (members, used); break;
#endif
                default: readerLanes4::filterVector (members, used); break;
            }

            for (int m = 0; m < used; ++m)
            {
                const AntiAliasGroupRead& r = *memberReads[m];
                endStretch (*r.voice, stretches[m], members[m].frames, r.start, firstIndex + done, n, r.outLeft + done,
                            r.outRight + done);
            }
        }
    }
}

} // namespace SampleVoiceReaders
