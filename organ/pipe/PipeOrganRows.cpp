// One segment (up to 16 samples) of one row of pipes (one rank on one manual), a group of neighbouring keys at a
// time in vector lanes, each group carried through the whole segment with its state in registers. The body is in
// PipeOrganRowKernel.h; it is built here for 4 lanes with the baseline instruction set and, on x86, once more for
// 8 lanes with AVX2, which the engine uses where the processor has it. Both give the same pipes, bit for bit.

#include "organ/pipe/PipeOrganRowJob.h"
#include "dsp/ProcessorFeatures.h"

#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #define PIPE_ORGAN_WIDE_ROWS 1
#else
 #define PIPE_ORGAN_WIDE_ROWS 0
#endif

namespace solmeaorgan
{

namespace
{
    namespace baseline
    {
        constexpr int lanes = 4;
#include "organ/pipe/PipeOrganRowKernel.h"
    }

#if PIPE_ORGAN_WIDE_ROWS
#pragma GCC push_options
#pragma GCC target ("avx2")
    namespace wide
    {
        constexpr int lanes = 8;
#include "organ/pipe/PipeOrganRowKernel.h"
    }
#pragma GCC pop_options
#endif
}

bool PipeOrganEngine::wideRowsAvailable() noexcept
{
#if PIPE_ORGAN_WIDE_ROWS
    return belvarion::realtime::processorHasAvx2();
#else
    return false;
#endif
}

void PipeOrganEngine::renderRow (PipeOrganRowJob& job) noexcept
{
    const int variant = job.quality * 2 + (job.celesteRuns ? 1 : 0);

#if PIPE_ORGAN_WIDE_ROWS
    if (job.wide)
    {
        switch (variant)
        {
            case 2: wide::renderRowLanes<1, false> (job); return;
            case 3: wide::renderRowLanes<1, true> (job); return;
            case 4: wide::renderRowLanes<2, false> (job); return;
            case 5: wide::renderRowLanes<2, true> (job); return;
            default: wide::renderRowLanes<0, false> (job); return; // quality 0 never runs a celeste
        }
    }
#endif

    switch (variant)
    {
        case 2: baseline::renderRowLanes<1, false> (job); return;
        case 3: baseline::renderRowLanes<1, true> (job); return;
        case 4: baseline::renderRowLanes<2, false> (job); return;
        case 5: baseline::renderRowLanes<2, true> (job); return;
        default: baseline::renderRowLanes<0, false> (job); return;
    }
}

} // namespace solmeaorgan
