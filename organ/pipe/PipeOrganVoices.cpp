// The voice side of the pipe organ: the event queue, note activation through keys and couplers, the pipes of each
// live note slot, the wave tables they read, rendering, output processing and diagnostics.
//
// Pipes are rendered row by row (one rank on one manual, PipeOrganRows.cpp) rather than slot by slot; what depends
// on the order of the slot list (the wind the pipes draw, freeing slots, and at quality 1 whether a slot hears its
// celeste while the list shrinks past 96) is settled afterwards by a walk over the list in its own order, and only
// in samples where it can have changed.

#include "organ/pipe/PipeOrganRowJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr std::uint64_t phaseTag = 0xA0761D6478BD642Full;
    constexpr std::uint64_t celesteTag = 0xE7037ED1A0B428DBull;
    constexpr float windDemandPerPipe = 0.0026f;

    inline int lowestSetBit (unsigned mask) noexcept { return __builtin_ctz (mask); }

    inline float softLimit (float y) noexcept { return 0.97f * y / std::sqrt (y * y + 1.0f); }
}

//==============================================================================
void PipeOrganEngine::buildPipeWaveTables() noexcept
{
    std::memset (plainWaves, 0, sizeof plainWaves);
    std::memset (brightWaves, 0, sizeof brightWaves);
    const auto tilt = static_cast<float> (maxHarmonics == 1 ? 1 : maxHarmonics - 1);

    for (int r = 0; r < pipeRankCount; ++r)
    {
        const auto& def = rankDefinition (static_cast<PipeOrganRank> (r));

        for (int s = 0; s < pipeWaveLength; ++s)
        {
            double plain = 0.0, bright = 0.0;

            // Wave K holds harmonics 1..K: accumulate harmonic by harmonic and store each partial sum.
            for (int h = 0; h < maxHarmonics; ++h)
            {
                const auto a = def.harmonics[h];

                if (a != 0.0f)
                {
                    const auto v = static_cast<double> (sine[(8 * s * (h + 1)) % 8192]);
                    plain += a * v;
                    bright += a * (1.0 + h * def.brightness / tilt) * v;
                }

                plainWaves[r][h][s] = static_cast<float> (normalisation[r] * plain);
                brightWaves[r][h][s] = static_cast<float> (normalisation[r] * bright);
            }
        }
    }
}

//==============================================================================
bool PipeOrganEngine::insertEvent (const PipeOrganEvent& e) noexcept
{
    if (! prepared || e.sampleOffset >= spec.maximumBlock || queueCount >= eventCapacity)
    {
        ++rejectedEvents;
        return false;
    }

    int pos = queueCount;

    while (pos > 0 && queue[pos - 1].sampleOffset > e.sampleOffset)
    {
        queue[pos] = queue[pos - 1];
        --pos;
    }

    queue[pos] = e;
    ++queueCount;
    return true;
}

bool PipeOrganEngine::queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept
{
    if (velocity < 1 || velocity > 127 || note < 0 || note > 127 || manual >= pipeManualCount)
        return false;

    return insertEvent ({ 0, manual, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity), sampleOffset });
}

bool PipeOrganEngine::queueNoteOff (PipeOrganManual manual, int note, unsigned sampleOffset) noexcept
{
    if (note < 0 || note > 127 || manual >= pipeManualCount)
        return false;

    return insertEvent ({ 1, manual, static_cast<std::uint8_t> (note), 0, sampleOffset });
}

bool PipeOrganEngine::queueAllNotesOff (PipeOrganManual manual, unsigned sampleOffset) noexcept
{
    if (manual >= pipeManualCount)
        return false;

    return insertEvent ({ 2, manual, 0, 0, sampleOffset });
}

bool PipeOrganEngine::queueEvent (const PipeOrganEvent& event) noexcept
{
    if (event.type > 2 || event.manual >= pipeManualCount || event.note > 127)
    {
        ++rejectedEvents;
        return false;
    }

    return insertEvent (event);
}

void PipeOrganEngine::applyEvent (const PipeOrganEvent& e) noexcept
{
    slotsUnsettled = true; // gates change: a released slot may have nothing left to sound

    switch (e.type)
    {
        case 0: activateNote (e.manual, e.note, e.velocity); break;
        case 1: releaseNote (e.manual, e.note); break;
        case 2: releaseAllNotes (e.manual); break;
        default: break;
    }
}

void PipeOrganEngine::activateNote (int m, int k, int) noexcept
{
    // The velocity is accepted but a pipe does not respond to it.
    pipekeys::set (keyBits[m], k);
    ++strikeCount[m * 128 + k];
    ensureActive (m, k);
    ensureCoupledDestinations (m, k);
}

void PipeOrganEngine::ensureCoupledDestinations (int m, int k) noexcept
{
    for (int d = 0; d < pipeManualCount; ++d)
    {
        if (d == m || ! coupler[m][d])
            continue;

        ++strikeCount[d * 128 + k];
        ensureActive (d, k);
    }
}

void PipeOrganEngine::releaseNote (int m, int k) noexcept { pipekeys::clear (keyBits[m], k); }

void PipeOrganEngine::releaseAllNotes (int m) noexcept { keyBits[m][0] = keyBits[m][1] = 0; }

void PipeOrganEngine::removeActiveAt (int position) noexcept
{
    const auto slot = activeSlots[position];
    const auto last = activeSlots[activeCount - 1];
    activeSlots[position] = last;
    slotPosition[last] = static_cast<std::int16_t> (position);
    slotPosition[slot] = -1;
    pipekeys::clear (liveBits[slot >> 7], slot & 127);
    --activeCount;
}

void PipeOrganEngine::freeSlot (int slot) noexcept
{
    // Its pipes are silent already (a slot is freed only then); a freed pipe's generator restarts from 1.
    const int m = slot >> 7, k = slot & 127;

    for (int r = 0; r < pipeRankCount; ++r)
        pipes.noiseState[m * pipeRankCount + r][k] = 1;

    soundingMask[slot] = 0;
}

void PipeOrganEngine::clearPipes() noexcept
{
    for (auto* column : { pipes.phase, pipes.celestePhase, pipes.phaseIncrement, pipes.celesteIncrement, pipes.gate,
                          pipes.transient, pipes.chiff, pipes.windJitter, pipes.windJitterTarget, pipes.noiseLow,
                          pipes.noiseBand })
        std::fill (&column[0][0], &column[0][0] + rowCount * 128, 0.0f);

    std::fill (&pipes.noiseState[0][0], &pipes.noiseState[0][0] + rowCount * 128, std::uint64_t (1));
    std::fill (&pipes.sounding[0][0], &pipes.sounding[0][0] + rowCount * 128, false);
    std::memset (soundingBits, 0, sizeof soundingBits);
    std::memset (soundingMask, 0, sizeof soundingMask);
    soundingPipeCount = 0;
}

//==============================================================================
void PipeOrganEngine::startPipe (int row, int m, int k, int r, std::uint32_t strikes) noexcept
{
    const auto key = (std::uint64_t (m + 1) << 52) ^ (std::uint64_t (r + 1) << 36) ^ (std::uint64_t (k + 1) << 20)
                   ^ std::uint64_t (strikes) ^ spec.seed;
    pipes.noiseState[row][k] = key + 0x9E3779B97F4A7C15ull == 0 ? 1u : mixedHash (key);
    pipes.phase[row][k] = static_cast<float> (unitFromHash (mixedHash (key ^ phaseTag)));
    pipes.celestePhase[row][k] = static_cast<float> (unitFromHash (mixedHash (key ^ celesteTag)));
    pipes.phaseIncrement[row][k] = pipes.celesteIncrement[row][k] = 0.0f;
    pipes.gate[row][k] = pipes.windJitter[row][k] = pipes.windJitterTarget[row][k] = 0.0f;
    pipes.noiseLow[row][k] = pipes.noiseBand[row][k] = 0.0f;
    pipes.transient[row][k] = 1.0f;
    pipes.chiff[row][k] = 1.0f;
    pipes.sounding[row][k] = true;
    pipekeys::set (soundingBits[row], k);
    soundingMask[m * 128 + k] = static_cast<std::uint16_t> (soundingMask[m * 128 + k] | (1u << r));
    ++soundingPipeCount;
}

void PipeOrganEngine::endPipes (int row, const KeyBits& ended) noexcept
{
    const int m = row / pipeRankCount, r = row % pipeRankCount;

    pipekeys::forEach (ended, [&] (int k)
    {
        // The generator keeps its state: a pipe struck again draws fresh phases from the seed anyway.
        pipes.phase[row][k] = pipes.celestePhase[row][k] = 0.0f;
        pipes.phaseIncrement[row][k] = pipes.celesteIncrement[row][k] = 0.0f;
        pipes.gate[row][k] = pipes.transient[row][k] = pipes.chiff[row][k] = 0.0f;
        pipes.windJitter[row][k] = pipes.windJitterTarget[row][k] = 0.0f;
        pipes.noiseLow[row][k] = pipes.noiseBand[row][k] = 0.0f;
        pipes.sounding[row][k] = false;
        pipekeys::clear (soundingBits[row], k);
        soundingMask[m * 128 + k] = static_cast<std::uint16_t> (soundingMask[m * 128 + k] & ~(1u << r));
        --soundingPipeCount;
    });

    // The slot may have nothing left to sound, and the wind drawn has changed.
    slotsUnsettled = true;
    demandStale = true;
}

void PipeOrganEngine::renderVoices (float& left, float& right, std::uint32_t& soundingPipes) noexcept
{
    updateGateBits();

    const int quality = spec.quality;
    // At quality 1 the celeste is dropped while 96 or more slots are live. The count can only fall during a sample
    // (slots are freed by the walk), so at 96 or more the celeste rows keep both outputs until the walk has told
    // which slots it reached after the count fell below 96.
    const bool keepBothTones = quality == 1 && activeCount >= 96;
    const bool celesteHeard = quality == 2 || (quality == 1 && activeCount < 96);
    const auto fs = static_cast<float> (spec.sampleRate);
    float swellGain[pipeManualCount];

    PipeOrganRowJob job;
    job.quality = quality;
    job.pitchTick = (sampleTick & 15u) == 0;
    job.jitterTick = (sampleTick & 63u) == 0;
    job.sampleRate = fs;
    job.jitterCoefficient = windJitterCoefficient;
    job.chiffLowCoefficient = chiffLowCoefficient;
    job.chiffBandCoefficient = chiffBandCoefficient;
    std::fill (std::begin (job.left), std::end (job.left), 0.0f);
    std::fill (std::begin (job.right), std::end (job.right), 0.0f);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        swellGain[m] = m == 2 ? 0.62f + 0.38f * swellCurrent[2] : 0.16f + 0.84f * swellCurrent[m];
        const std::uint64_t gatedLive[2] = { gateBits[m][0] & liveBits[m][0], gateBits[m][1] & liveBits[m][1] };
        const auto tremulant = tremulantSine[m];

        job.swellGain = swellGain[m];
        job.tremulant = tremEnabled[m];
        job.tremulantCents = tremDepth[m] * tremulant * 7.5f;
        job.amplitude = tremEnabled[m] ? 1.0f + tremulant * tremDepth[m] * 0.12f : 1.0f;
        job.windCents = (pressure[m] - 1.0f) * 34.0f + turbulence[m] * 1.4f;

        for (int r = 0; r < pipeRankCount; ++r)
        {
            const int row = m * pipeRankCount + r;
            const bool audible = ((activeRankMask[m] >> r) & 1u) != 0;
            auto& sounding = soundingBits[row];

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
            job.plainOutput = deferredPlainOutput[row];
            job.celesteOutput = deferredCelesteOutput[row];
            job.level = effectiveLevel[m][r];
            job.attack = attackCoefficient[r];
            job.release = releaseCoefficient[r];
            job.transientDecay = transientDecay[r];
            job.chiffDecay = chiffDecay[r];
            job.windSensitivity = def.windSensitivityCents;
            job.outputLevel = def.outputLevel;
            job.chiffLevel = def.chiffLevel;
            job.celesteRatio = celesteRatio[r];

            renderRow (job);

            if (job.keepBothTones)
                std::copy (std::begin (job.visited), std::end (job.visited), deferredKeys[row]);

            if (job.gateMoved)
                demandStale = true;

            if (pipekeys::any (job.ended))
                endPipes (row, job.ended);
        }
    }

    left = right = 0.0f;

    for (int l = 0; l < pipeRowLanes; ++l)
    {
        left += job.left[l];
        right += job.right[l];
    }

    soundingPipes = soundingPipeCount;

    // The list walk: free the slots left with nothing to sound, and sum the wind drawn in the order of the list.
    const bool checkFrees = slotsUnsettled || rankMasksMoved;
    const bool collectDemand = checkFrees || demandStale || levelsMoved;

    if (checkFrees || collectDemand)
        walkSlots (checkFrees, collectDemand, keepBothTones && checkFrees);

    if (keepBothTones)
    {
        // Slots reached after the count fell below 96 heard their celeste: swap their outputs in.
        for (int row = 0; row < rowCount; ++row)
        {
            if (! pipekeys::any (deferredKeys[row]))
                continue;

            const int m = row / pipeRankCount, r = row % pipeRankCount;

            if (checkFrees)
                pipekeys::forEach (deferredKeys[row], [&] (int k)
                {
                    if (! celesteHeardAtVisit[m * 128 + k])
                        return;

                    const auto plain = deferredPlainOutput[row][k] * swellGain[m];
                    const auto heard = deferredCelesteOutput[row][k] * swellGain[m];
                    left += heard * panLeft[m][r][k] - plain * panLeft[m][r][k];
                    right += heard * panRight[m][r][k] - plain * panRight[m][r][k];
                });

            deferredKeys[row][0] = deferredKeys[row][1] = 0;
        }
    }

    for (int m = 0; m < pipeManualCount; ++m)
        windDemand[m] = demandSum[m];
}

void PipeOrganEngine::walkSlots (bool checkFrees, bool collectDemand, bool recordCelesteCounts) noexcept
{
    // The voices' wind draw only matters up to 0.07 per manual, and every term is non-negative: once a manual's
    // running sum reaches it, the rest of its terms cannot change what the control stage takes.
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
            celesteHeardAtVisit[slot] = activeCount < 96;

        if (collectDemand && mask != 0 && demand[m] < demandLimit)
        {
            for (unsigned b = mask; b != 0 && demand[m] < demandLimit; b &= b - 1)
            {
                const int r = __builtin_ctz (b);
                demand[m] += effectiveLevel[m][r] * pipes.gate[m * pipeRankCount + r][k] * windDemandPerPipe;
            }
        }

        if (checkFrees)
        {
            // A held key stays live while a rank or the crescendo is still gliding towards audibility: freeing it
            // at the first sample of the glide would leave the key silent once the rank arrives.
            const bool gate = pipekeys::test (gateBits[m], k);
            const bool keep = mask != 0 || (gate && (targetAudible[m] || activeRankMask[m] != 0));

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

    if (collectDemand)
        std::copy (std::begin (demand), std::end (demand), demandSum);

    // Freeing reordered the list, and the wind is summed in list order.
    demandStale = freedAny;
    slotsUnsettled = false;
}

//==============================================================================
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

    for (std::uint64_t j = 0; j < n; ++j)
    {
        while (next < queueCount && queue[next].sampleOffset == j)
            applyEvent (queue[next++]);

        updateControlsAndWindLfos();

        float dryLeft = 0.0f, dryRight = 0.0f;
        std::uint32_t pipes = 0;
        renderVoices (dryLeft, dryRight, pipes);
        peakPipes = std::max (peakPipes, pipes);

        processOutput (dryLeft, dryRight);

        float m = 0.0f;

        if (right != nullptr)
        {
            left[j] = dryLeft;
            right[j] = dryRight;
            peak = std::max (peak, std::max (std::abs (dryLeft), std::abs (dryRight)));
            m = 0.5f * (dryLeft + dryRight);
        }
        else
        {
            m = softLimit ((dryLeft + dryRight) * 0.70710677f);
            left[j] = m;
            peak = std::max (peak, std::abs (m));
        }

        sum += m;
        sumSquares += static_cast<double> (m) * m;
        ++sampleTick;
    }

    queueCount = 0;
    renderedSamples += n;
    publishDiagnostics (peak, sum, sumSquares, n, peakPipes);
    return true;
}

void PipeOrganEngine::processOutput (float& left, float& right) noexcept
{
    float* channels[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = spec.engineTrim * *channels[c];
        const auto y = x - dcInput[c] + dcPole * dcOutput[c];
        dcInput[c] = x;
        dcOutput[c] = y;
        *channels[c] = softLimit (y);
    }

    if (! std::isfinite (left) || ! std::isfinite (right))
    {
        // A blocker state that went non-finite would silence the organ for good: start it again from rest.
        ++nonFiniteSamples;
        left = right = 0.0f;
        dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0f;
    }
}

void PipeOrganEngine::publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t count, std::uint32_t peakPipes) noexcept
{
    published.renderedSamples = renderedSamples;
    published.rejectedEvents = rejectedEvents;
    published.nonFiniteSamples = nonFiniteSamples;
    published.liveSlots = static_cast<std::uint32_t> (activeCount);
    published.peakSoundingPipes = peakPipes;
    published.outputPeak = peak;
    published.outputMean = count > 0 ? static_cast<float> (sum / static_cast<double> (count)) : 0.0f;
    published.outputRms = count > 0 ? static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (count))) : 0.0f;

    for (int m = 0; m < pipeManualCount; ++m)
        published.windPressure[m] = pressure[m];
}

} // namespace solmeaorgan
