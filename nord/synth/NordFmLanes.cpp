// The FM lane renderer: the body is in NordFmLanes.h, built here for groups of two voices with the baseline
// instruction set and, on x86, for groups of four with AVX2 (its floor and table gathers), which runs where the
// processor has it. Every width gives the same bits: each lane does the one-voice arithmetic (this file is built
// without contracted multiply-adds).

// The wide variant hands its vectors to helpers that are always inlined into it: no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "nord/synth/NordFmOperators.h"
#include "dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #include <immintrin.h>
 #define NORD_FM_WIDE_LANES 1
#else
 #define NORD_FM_WIDE_LANES 0
#endif

namespace belvarion::nord::fmops
{

namespace
{
    namespace fmBaseline
    {
        constexpr int lanes = 2;
        constexpr bool hasAvx = false;
#include "nord/synth/NordFmLanes.h"
    }

#if NORD_FM_WIDE_LANES
#pragma GCC push_options
#pragma GCC target ("avx2")
#pragma GCC optimize ("fp-contract=off") // a target pragma brings the multiply-adds back with it
    namespace fmWide
    {
        constexpr int lanes = 4;
        constexpr bool hasAvx = true;
#include "nord/synth/NordFmLanes.h"
    }
#pragma GCC pop_options
#endif

    int detectedFmWidth() noexcept
    {
#if NORD_FM_WIDE_LANES
        if (belvarion::realtime::processorHasAvx2())
            return fmWide::lanes;
#endif
        return fmBaseline::lanes;
    }

    const int fmWidth = detectedFmWidth();
}

int laneWidth() noexcept
{
    return fmWidth;
}

void runLanes (const LaneSetup& setup, LaneVoice* voices, int count, int numSamples, int width) noexcept
{
    if (count <= 0 || numSamples <= 0)
        return;

#if NORD_FM_WIDE_LANES
    if (fmWidth == fmWide::lanes && width != -1)
    {
        fmWide::runAll (setup, voices, count, numSamples, width);
        return;
    }
#endif

    fmBaseline::runAll (setup, voices, count, numSamples, width < 0 ? 0 : width);
}

void sinesOf (const double* x, float* out, int count) noexcept
{
#if NORD_FM_WIDE_LANES
    if (fmWidth == fmWide::lanes)
    {
        fmWide::sinesOf (x, out, count);
        return;
    }
#endif
    fmBaseline::sinesOf (x, out, count);
}

} // namespace belvarion::nord::fmops
