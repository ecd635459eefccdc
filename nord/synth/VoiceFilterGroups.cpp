// The voice filter's group renderer: up to sixteen voices of one plain path side by side in vector lanes. The body
// is in VoiceFilterLanes.h; it is built here for 4 lanes (two voices a vector) with the baseline instruction set
// and, on x86, once more for 8 lanes with AVX2 and for 16 lanes with AVX-512, which run where the processor has
// them. A group is one vector of voices or two, whose recurrences interleave.
// Every width gives the same bits: each lane does the scalar arithmetic (this file is built without contracted
// multiply-adds).

// The wide variants hand their vectors to helpers that are always inlined into them: no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "nord/synth/VoiceFilterCoefficients.h"
#include "nord/synth/VoiceFilterFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #include <immintrin.h>
 #define VOICE_FILTER_WIDE_LANES 1
#else
 #define VOICE_FILTER_WIDE_LANES 0
#endif

namespace BelvarionNordSample
{

namespace
{
    namespace baseline
    {
        constexpr int lanes = 4;
#include "nord/synth/VoiceFilterLanes.h"
    }

#if VOICE_FILTER_WIDE_LANES
#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off")
    namespace wide
    {
        constexpr int lanes = 8;
#include "nord/synth/VoiceFilterLanes.h"
    }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("avx512f")
#pragma GCC optimize ("fp-contract=off") // a target pragma brings the multiply-adds back with it
    namespace widest
    {
        constexpr int lanes = 16;
#include "nord/synth/VoiceFilterLanes.h"
    }
#pragma GCC pop_options
#endif

    int detectedWidth() noexcept
    {
#if VOICE_FILTER_WIDE_LANES
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f"))
            return 16;

        if (__builtin_cpu_supports ("avx2"))
            return 8;
#endif
        return 4;
    }

    template <typename Fn>
    void withPath (const FilterSettings& s, Fn&& fn)
    {
        if (! s.enabled)
        {
            fn (std::integral_constant<int, 0>(), std::false_type(), std::true_type(), std::false_type());
            return;
        }

        const auto withSwitches = [&] (auto type)
        {
            const bool driven = s.drive >= 1 && s.drive <= 3;

            if (driven)
            {
                if (s.bright) fn (type, std::true_type(), std::true_type(), std::true_type());
                else          fn (type, std::true_type(), std::false_type(), std::true_type());
            }
            else
            {
                if (s.bright) fn (type, std::false_type(), std::true_type(), std::true_type());
                else          fn (type, std::false_type(), std::false_type(), std::true_type());
            }
        };

        switch (s.type)
        {
            case 0:  withSwitches (std::integral_constant<int, 0>()); break;
            case 1:  withSwitches (std::integral_constant<int, 1>()); break;
            case 2:  withSwitches (std::integral_constant<int, 2>()); break;
            case 3:  withSwitches (std::integral_constant<int, 3>()); break;
            case 4:  withSwitches (std::integral_constant<int, 4>()); break;
            case 5:  withSwitches (std::integral_constant<int, 5>()); break;
            default: withSwitches (std::integral_constant<int, 6>()); break; // any other type passes the driven signal
        }
    }

    /** `count` voices of one class, in groups as wide as the processor allows (`width`: 4, 8 or 16 voices). */
    void runOne (const VoiceFilter::GroupVoice* voices, int count, int numFrames, int width) noexcept
    {
        withPath (*voices[0].settings, [&] (auto type, auto driven, auto bright, auto enabled)
        {
            constexpr int t = decltype (type)::value;
            constexpr bool d = decltype (driven)::value, b = decltype (bright)::value, e = decltype (enabled)::value;

            for (int i = 0; i < count;)
            {
                const int rest = count - i;
                int n = rest;
#if VOICE_FILTER_WIDE_LANES
                if (width >= 16 && rest > 8)
                    widest::runGroup<t, e, 2> (voices + i, n = std::min (16, rest), numFrames, d, b);
                else if (width >= 16 && rest > 4)
                    widest::runGroup<t, e, 1> (voices + i, n, numFrames, d, b);
                else if (width >= 8 && rest > 4)
                    wide::runGroup<t, e, 2> (voices + i, n = std::min (8, rest), numFrames, d, b);
                else if (width >= 8 && rest > 2)
                    wide::runGroup<t, e, 1> (voices + i, n, numFrames, d, b);
                else
#endif
                if (rest > 2)
                    baseline::runGroup<t, e, 2> (voices + i, n = std::min (4, rest), numFrames, d, b);
                else
                    baseline::runGroup<t, e, 1> (voices + i, n, numFrames, d, b);

                i += n;
            }
        });
    }
}

namespace
{
    // Read once when the program starts, so that no audio thread ever waits on a first-use guard.
    const int processorGroupWidth = detectedWidth();
}

int VoiceFilter::groupWidth() noexcept
{
    return std::max (4, processorGroupWidth);
}

int VoiceFilter::groupClass (const FilterSettings& s) noexcept
{
    // The plan of a group's refreshes holds while the settings compare equal to themselves.
    if (s.nordMode || ! (s.enabled || s.bright)
        || ! std::isfinite (s.resonance) || ! std::isfinite (s.cutoffHz) || ! std::isfinite (s.envAmount))
        return -1;

    if (! s.enabled)
        return 28;

    const int type = s.type >= 0 && s.type <= 5 ? s.type : 6;
    const bool driven = s.drive >= 1 && s.drive <= 3;
    return type * 4 + (driven ? 2 : 0) + (s.bright ? 1 : 0);
}

void VoiceFilter::processBlockGroup (const GroupVoice* voices, int count, int numFrames, int askedWidth) noexcept
{
    if (numFrames <= 0)
        return;

    const int width = askedWidth == 4 || ((askedWidth == 8 || askedWidth == 16) && askedWidth <= groupWidth()) ? askedWidth
                                                                                                               : groupWidth();

    for (int i = 0; i < count;)
    {
        const int kind = groupClass (*voices[i].settings);

        if (kind < 0)
        {
            voices[i].filter->processBlock (*voices[i].settings, voices[i].note, voices[i].velocity, voices[i].left,
                                            voices[i].right, numFrames);
            ++i;
            continue;
        }

        // The run of neighbours of the same class, up to the width.
        int n = 1;

        while (i + n < count && n < width && groupClass (*voices[i + n].settings) == kind)
            ++n;

        runOne (voices + i, n, numFrames, width);
        i += n;
    }
}

} // namespace BelvarionNordSample
