// The synth filter lanes: the body is in NordSynthFilterLanesBody.h, built here for groups of two voices (four
// float lanes; four voices that stay mono) with the baseline instruction set and, on x86, for groups of four voices
// (eight lanes; eight that stay mono) with AVX2 and its 256-bit vectors, which runs where the processor has it.
// Every width gives the same bits: each lane does the kernel's arithmetic on one side (this file is built without
// contracted multiply-adds).

// The wide variant hands its vectors to helpers that are always inlined into it: no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "nord/synth/NordSynthFilterLanes.h"
#include "dsp/FloatPairLoad.h"
#include "dsp/ProcessorFeatures.h"

#include "nord/synth/NordFilterTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #include <immintrin.h>
 #define NORD_FILTER_WIDE_LANES 1
#else
 #define NORD_FILTER_WIDE_LANES 0
#endif

namespace belvarion::nord::filterlanes
{

namespace
{
    namespace filterBaseline
    {
        constexpr int lanes = 4;
        constexpr bool hasAvx = false;
#include "nord/synth/NordSynthFilterLanesBody.h"
    }

#if NORD_FILTER_WIDE_LANES
#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off") // a target pragma brings the multiply-adds back with it
    namespace filterWide
    {
        constexpr int lanes = 8;
        constexpr bool hasAvx = true;
#include "nord/synth/NordSynthFilterLanesBody.h"
    }
#pragma GCC pop_options
#endif

    bool wideFilters() noexcept
    {
#if NORD_FILTER_WIDE_LANES
        return belvarion::realtime::processorHasAvx2();
#else
        return false;
#endif
    }

    const bool filtersWide = wideFilters();
}

bool canRun (const BelvarionNordSample::VoiceFilter& filter, const BelvarionNordSample::FilterSettings& settings) noexcept
{
    const int route = filter.kernel.getRoute();
    return settings.enabled != 0 && settings.nordMode && ! settings.bright && filter.kernelType == settings.type
        && filter.kernel.getType() == settings.type && route != 6 && route != 13;
}

void run (const Shared& shared, Voice* voices, int count, int numFrames, int width) noexcept
{
#if NORD_FILTER_WIDE_LANES
    if (filtersWide && width != -1)
    {
        filterWide::runFilters (shared, voices, count, numFrames, width);
        return;
    }
#endif
    filterBaseline::runFilters (shared, voices, count, numFrames, width < 0 ? 0 : width);
}

} // namespace belvarion::nord::filterlanes
