// Rendering a block of the pipe organ.
//
// The block is cut into windows that end where the sample counter reaches a multiple of 16, and each window into
// segments at its events and where a rank comes in or goes out. The control values that do not depend on the pipes
// (levels, swell, tremulant, turbulence) are computed ahead for the whole window; then each segment renders all its
// pipes row by row across its samples (PipeOrganRows.cpp). That is exact because a pipe meets the others only
// through the wind pressure, and the pressure reaches a pipe only through its pitch, which is recomputed at a
// multiple of 16 samples or at a pipe's first sample: always a segment's first sample, whose pressure is known.
//
// Then, sample by sample, the list walk does what depends on the order of the slot list: it frees the slots left
// with nothing to sound, sums the wind the pipes draw (in list order, for the pressure of the next sample) and, at
// quality 1 while slots fall past 96, tells which slots heard their celeste. It runs only in samples where one of
// these can have changed; the wind is otherwise the previous sample's sum.

#include "organ/pipe/PipeOrganRowJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr float windDemandPerPipe = 0.0026f;
    constexpr int celesteCountLimit = 96;

    inline float renderSoftLimit (float y) noexcept { return 0.97f * y / std::sqrt (y * y + 1.0f); }

    inline float swellGainOf (int manual, float swell) noexcept
    {
        return manual == 2 ? 0.62f + 0.38f * swell : 0.16f + 0.84f * swell;
    }
}

bool PipeOrganEngine::render (const PipeOrganAudioBlockView& view) noexcept
{
    if (! prepared || view.numSamples > spec.maximumBlock || (view.numSamples > 0 && view.left == nullptr))
        return false;

    const auto n = view.numSamples;

    // An event beyond this block cannot be placed: drop it alone and count it, so the note-offs and other events of
    // the block still play (throwing the whole queue away would leave pipes speaking).
    {
        int kept = 0;

        for (int i = 0; i < queueCount; ++i)
        {
            if (queue[i].sampleOffset < n)
                queue[kept++] = queue[i];
            else
                ++rejectedEvents;
        }

        queueCount = kept;
    }

    // Setters called since the last block may have changed which slots must stay, and what the pipes draw.
    slotsUnsettled = true;
    demandStale = true;

    float* const left = view.left;
    float* const right = (view.right != nullptr && view.right != view.left) ? view.right : nullptr;
    int next = 0;
    float peak = 0.0f;
    double sum = 0.0, sumSquares = 0.0;
    std::uint32_t peakPipes = 0;
    std::uint64_t j = 0;

    while (j < n)
    {
        const auto window = static_cast<int> (std::min<std::uint64_t> (n - j, windowLength - (sampleTick & (windowLength - 1))));

        for (int t = 0; t < window; ++t)
            updateControls (sampleTick + static_cast<std::uint64_t> (t), frames[t]);

        for (int s = 0; s < window;)
        {
            while (next < queueCount && queue[next].sampleOffset == j + static_cast<std::uint64_t> (s))
                applyEvent (queue[next++]);

            int e = s + 1;

            while (e < window && ! frames[e].masksMoved
                   && ! (next < queueCount && queue[next].sampleOffset == j + static_cast<std::uint64_t> (e)))
                ++e;

            updateWind (frames[s]);
            renderSegment (e - s, frames + s);

            for (int t = s; t < e; ++t)
            {
                if (t > s)
                    updateWind (frames[t]);

                float dryLeft = 0.0f, dryRight = 0.0f;

                for (int l = 0; l < pipeSumLanes; ++l)
                {
                    dryLeft += segmentLeft[t - s][l];
                    dryRight += segmentRight[t - s][l];
                }

                finishSample (t - s, frames[t], dryLeft, dryRight);
                peakPipes = std::max (peakPipes, soundingPipeCount);
                processOutput (dryLeft, dryRight);

                const auto index = j + static_cast<std::uint64_t> (t);
                float m = 0.0f;

                if (right != nullptr)
                {
                    left[index] = dryLeft;
                    right[index] = dryRight;
                    peak = std::max (peak, std::max (std::abs (dryLeft), std::abs (dryRight)));
                    m = 0.5f * (dryLeft + dryRight);
                }
                else
                {
                    m = renderSoftLimit ((dryLeft + dryRight) * 0.70710677f);
                    left[index] = m;
                    peak = std::max (peak, std::abs (m));
                }

                sum += m;
                sumSquares += static_cast<double> (m) * m;
                ++sampleTick;
            }

            s = e;
        }

        j += static_cast<std::uint64_t> (window);
    }

    queueCount = 0;
    renderedSamples += n;
    publishDiagnostics (peak, sum, sumSquares, n, peakPipes);
    return true;
}

//==============================================================================
void PipeOrganEngine::renderSegment (int length, const ControlFrame* segmentFrames) noexcept
{
    updateGateBits();

    const int quality = spec.quality;
    const auto& first = segmentFrames[0];
    // At quality 1 the celeste is dropped while 96 or more slots are live. The count only falls inside a segment
    // (slots are freed by the walk), so at 96 or more the celeste rows keep both outputs until the walk has told
    // which slots it reached after the count fell below 96.
    keepBothTones = quality == 1 && activeCount >= celesteCountLimit;
    const bool celesteHeard = quality == 2 || (quality == 1 && activeCount < celesteCountLimit);
    gateMovedSamples = endSamples = 0;

    for (int t = 0; t < length; ++t)
    {
        std::fill (std::begin (segmentLeft[t]), std::end (segmentLeft[t]), 0.0f);
        std::fill (std::begin (segmentRight[t]), std::end (segmentRight[t]), 0.0f);
    }

    float level[windowLength], amplitude[windowLength], swellGain[windowLength];

    PipeOrganRowJob job;
    job.wide = wideRows;
    job.quality = quality;
    job.length = length;
    job.pitchTick = (sampleTick & 15u) == 0;
    job.jitterTick = (sampleTick & 63u) == 0;
    job.sampleRate = static_cast<float> (spec.sampleRate);
    job.jitterCoefficient = windJitterCoefficient;
    job.chiffLowCoefficient = chiffLowCoefficient;
    job.chiffBandCoefficient = chiffBandCoefficient;
    job.level = level;
    job.amplitude = amplitude;
    job.swellGain = swellGain;
    job.left = segmentLeft;
    job.right = segmentRight;
    job.traceStride = rowCount * 128;
    job.outputStride = pipeManualCount * 128;

    for (int m = 0; m < pipeManualCount; ++m)
    {
        const std::uint64_t gatedLive[2] = { gateBits[m][0] & liveBits[m][0], gateBits[m][1] & liveBits[m][1] };

        for (int t = 0; t < length; ++t)
        {
            const auto tremulant = segmentFrames[t].tremulant[m];
            amplitude[t] = tremEnabled[m] ? 1.0f + tremulant * tremDepth[m] * 0.12f : 1.0f;
            swellGain[t] = swellGainOf (m, segmentFrames[t].swell[m]);
        }

        job.tremulant = tremEnabled[m];
        job.tremulantCents = tremDepth[m] * first.tremulant[m] * 7.5f;
        job.windCents = (pressure[m] - 1.0f) * 34.0f + first.turbulence[m] * 1.4f;
        celesteKeys[m][0] = celesteKeys[m][1] = 0;

        for (int r = 0; r < pipeRankCount; ++r)
        {
            const int row = m * pipeRankCount + r;
            const bool audible = ((first.rankMask[m] >> r) & 1u) != 0;
            auto& sounding = soundingBits[row];
            endedKeys[row][0] = endedKeys[row][1] = 0;
            tracedKeys[row][0] = tracedKeys[row][1] = 0;

            for (int w = 0; w < 2; ++w)
            {
                job.visited[w] = sounding[w] | (audible ? gatedLive[w] : 0);
                job.start[w] = audible ? gateBits[m][w] : 0;
            }

            if (! pipekeys::any (job.visited))
                continue;

            if (audible)
            {
                // A silent pipe of a gated slot starts when its rank is audible; one still sounding just rises again.
                const std::uint64_t starting[2] = { gatedLive[0] & ~sounding[0], gatedLive[1] & ~sounding[1] };
                pipekeys::forEach (starting, [&] (int k) { startPipe (row, m, k, r, strikeCount[m * 128 + k]); });
            }

            for (int t = 0; t < length; ++t)
                level[t] = segmentFrames[t].effectiveLevel[m][r];

            const auto& def = ranks[r];
            job.phase = pipes.phase[row];
            job.celestePhase = pipes.celestePhase[row];
            job.phaseIncrement = pipes.phaseIncrement[row];
            job.celesteIncrement = pipes.celesteIncrement[row];
            job.gate = pipes.gate[row];
            job.transient = pipes.transient[row];
            job.chiff = pipes.chiff[row];
            job.windJitter = pipes.windJitter[row];
            job.windJitterTarget = pipes.windJitterTarget[row];
            job.noiseLow = pipes.noiseLow[row];
            job.noiseBand = pipes.noiseBand[row];
            job.noiseState = pipes.noiseState[row];
            job.frequency = frequency[r];
            job.waveOffset = waveOffset[r];
            job.panLeft = panLeft[m][r];
            job.panRight = panRight[m][r];
            job.plainWaves = plainWaves[r][0];
            job.brightWaves = brightWaves[r][0];
            job.celesteRuns = def.celesteCents != 0.0f && quality != 0;
            job.celesteHeard = job.celesteRuns && celesteHeard;
            job.keepBothTones = job.celesteRuns && keepBothTones;
            job.plainOutput = &plainOutput[0][m][0];
            job.celesteOutput = &celesteOutput[0][m][0];
            job.gateTrace = &gateTrace[0][row][0];
            job.endSample = endSample[row];
            job.attack = attackCoefficient[r];
            job.release = releaseCoefficient[r];
            job.transientDecay = transientDecay[r];
            job.chiffDecay = chiffDecay[r];
            job.windSensitivity = def.windSensitivityCents;
            job.outputLevel = def.outputLevel;
            job.chiffLevel = def.chiffLevel;
            job.celesteRatio = celesteRatio[r];

            renderRow (job);

            endedKeys[row][0] = job.ended[0];
            endedKeys[row][1] = job.ended[1];
            tracedKeys[row][0] = job.traced[0];
            tracedKeys[row][1] = job.traced[1];
            gateMovedSamples |= job.gateMovedSamples;
            pipekeys::forEach (job.ended, [&] (int k) { endSamples |= 1u << endSample[row][k]; });

            if (job.keepBothTones)
                std::copy (std::begin (job.visited), std::end (job.visited), celesteKeys[m]);
        }
    }
}

void PipeOrganEngine::endPipesAt (int index) noexcept
{
    // The renderer has cleared their columns already.
    for (int row = 0; row < rowCount; ++row)
    {
        if (! pipekeys::any (endedKeys[row]))
            continue;

        const int m = row / pipeRankCount, r = row % pipeRankCount;

        pipekeys::forEach (endedKeys[row], [&] (int k)
        {
            if (endSample[row][k] != index)
                return;

            pipes.sounding[row][k] = false;
            pipekeys::clear (soundingBits[row], k);
            soundingMask[m * 128 + k] = static_cast<std::uint16_t> (soundingMask[m * 128 + k] & ~(1u << r));
            --soundingPipeCount;
        });
    }

    // Their slots may have nothing left to sound, and the wind drawn has changed.
    slotsUnsettled = true;
    demandStale = true;
}

void PipeOrganEngine::finishSample (int index, const ControlFrame& frame, float& left, float& right) noexcept
{
    if (((endSamples >> index) & 1u) != 0)
        endPipesAt (index);

    const bool checkFrees = slotsUnsettled || frame.masksMoved;
    const bool recordCelesteCounts = keepBothTones && checkFrees;

    if (checkFrees || demandStale || frame.levelsMoved || ((gateMovedSamples >> index) & 1u) != 0)
        walkSlots (frame, &gateTrace[index][0][0], checkFrees, recordCelesteCounts);

    if (keepBothTones && (recordCelesteCounts || activeCount < celesteCountLimit))
    {
        // Slots reached after the count fell below 96 heard their celeste in this sample: swap their outputs in.
        const int r = celesteRank;

        for (int m = 0; m < pipeManualCount; ++m)
        {
            const auto gain = swellGainOf (m, frame.swell[m]);

            pipekeys::forEach (celesteKeys[m], [&] (int k)
            {
                if (recordCelesteCounts ? ! celesteHeardAtVisit[m * 128 + k] : false)
                    return;

                const auto plain = plainOutput[index][m][k] * gain;
                const auto heard = celesteOutput[index][m][k] * gain;
                left += heard * panLeft[m][r][k] - plain * panLeft[m][r][k];
                right += heard * panRight[m][r][k] - plain * panRight[m][r][k];
            });
        }
    }

    for (int m = 0; m < pipeManualCount; ++m)
        windDemand[m] = demandSum[m];
}

void PipeOrganEngine::walkSlots (const ControlFrame& frame, const float* gates, bool checkFrees, bool recordCelesteCounts) noexcept
{
    // The voices' wind draw only matters up to 0.07 per manual, and every term is non-negative: once a manual's
    // running sum reaches it, the rest of its terms cannot change what the wind stage takes.
    constexpr float demandLimit = 0.07f;
    float demand[pipeManualCount] = {};
    bool freedAny = false;

    for (int i = 0; i < activeCount;)
    {
        const int slot = activeSlots[i];
        const int m = slot >> 7;
        const int k = slot & 127;
        const unsigned mask = soundingMask[slot];

        if (recordCelesteCounts)
            celesteHeardAtVisit[slot] = activeCount < celesteCountLimit;

        for (unsigned b = mask; b != 0 && demand[m] < demandLimit; b &= b - 1)
        {
            const int r = __builtin_ctz (b);
            const int row = m * pipeRankCount + r;
            const auto gate = pipekeys::test (tracedKeys[row], k) ? gates[row * 128 + k] : pipes.gate[row][k];
            demand[m] += frame.effectiveLevel[m][r] * gate * windDemandPerPipe;
        }

        if (checkFrees)
        {
            // A held key stays live while a rank or the crescendo is still gliding towards audibility: freeing it
            // at the first sample of the glide would leave the key silent once the rank arrives.
            const bool gated = pipekeys::test (gateBits[m], k);
            const bool keep = mask != 0 || (gated && (targetAudible[m] || frame.rankMask[m] != 0));

            if (! keep)
            {
                freeSlot (slot);
                removeActiveAt (i); // the entry moved into position i is walked next, in this same sample
                freedAny = true;
                continue;
            }
        }
        else if (! recordCelesteCounts && demand[0] >= demandLimit && demand[1] >= demandLimit && demand[2] >= demandLimit)
        {
            break;
        }

        ++i;
    }

    std::copy (std::begin (demand), std::end (demand), demandSum);

    // Freeing reordered the list, and the wind is summed in list order.
    demandStale = freedAny;

    if (checkFrees)
        slotsUnsettled = false;
}

} // namespace solmeaorgan
