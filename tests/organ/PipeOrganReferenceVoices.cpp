// Test-only copy of the straightforward pipe organ (see PipeOrganReference.h).

#include "tests/organ/PipeOrganReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan::reference
{

namespace
{
    // XORed into the key that startPipe() builds, so that one key yields two unrelated start
    // phases. With equal tags the main and the celeste wave would start in step.
    constexpr std::uint64_t phaseTag = 0xA0761D6478BD642Full;
    constexpr std::uint64_t celesteTag = 0xE7037ED1A0B428DBull;
    // Demand of one pipe at level 1 with its gate fully open. A hundred such pipes on a manual add
    // 0.26 to windDemand.
    constexpr float windDemandPerPipe = 0.0026f;

    // The result for 0 is undefined, so the caller has to test the mask first, as the loop in
    // renderVoicesAt() does.
    inline int lowestSetBit (unsigned mask) noexcept { return __builtin_ctz (mask); }

    // Odd-symmetric curve that stays within -0.97..0.97. An input of 1 gives about 0.686, and
    // small signals pass with a gain of 0.97.
    inline float softLimit (float y) noexcept { return 0.97f * y / std::sqrt (y * y + 1.0f); }
}

//==============================================================================
void PipeOrganReferenceEngine::buildPipeWaveTables() noexcept
{
    std::memset (plainWaves, 0, sizeof plainWaves);
    std::memset (brightWaves, 0, sizeof brightWaves);
    // Divisor that spreads the brightness over the harmonics. With a single harmonic the
    // difference would be 0, so 1 stands in to avoid dividing by zero.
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

                // A harmonic of zero amplitude adds nothing, but its wave is still stored below.
                // Wave h then equals wave h - 1, and no entry below maxHarmonics is left empty.
                if (a != 0.0f)
                {
                    // One wave point is 8 steps of the 8192-step sine cycle. At s = 256 the first
                    // harmonic reads entry 2048, a quarter cycle, and the second reads 4096, half
                    // a cycle.
                    const auto v = static_cast<double> (sine[(8 * s * (h + 1)) % 8192]);
                    plain += a * v;
                    // The extra weight grows linearly with h: the fundamental keeps its amplitude,
                    // and the highest harmonic is multiplied by 1 + brightness.
                    bright += a * (1.0 + h * def.brightness / tilt) * v;
                }

                plainWaves[r][h][s] = static_cast<float> (normalisation[r] * plain);
                brightWaves[r][h][s] = static_cast<float> (normalisation[r] * bright);
            }
        }
    }
}

namespace
{
    /** One read of a 1024-point wave at a phase in cycles: nearest (quality 0), linear (1) or Catmull-Rom (2). */
    [[gnu::always_inline]] inline float lookupWave (const float* wave, float phase, int quality) noexcept
    {
        // One correction is enough for phases from -1 up to just under 2. renderPipe() wraps its
        // phases before it calls this.
        if (phase >= 1.0f)
            phase -= 1.0f;
        else if (phase < 0.0f)
            phase += 1.0f;

        const auto p = phase * static_cast<float> (pipeWaveLength);
        const auto i = static_cast<int> (p);
        const auto t = p - static_cast<float> (i);
        // Masking wraps an index because the length is a power of two. It also covers the
        // neighbour before the first point: (0 - 1) & 1023 is 1023.
        constexpr int wrap = pipeWaveLength - 1;
        const auto b = wave[i & wrap];

        if (quality == 0)
            return b;

        const auto c = wave[(i + 1) & wrap];

        if (quality == 1)
            return b + t * (c - b);

        const auto a = wave[(i - 1) & wrap];
        const auto d = wave[(i + 2) & wrap];
        // Cubic in nested form. At t = 0 it gives b and at t = 1 it gives c, so neighbouring
        // segments meet; a and d shape the slopes there.
        return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
    }
}

//==============================================================================
bool PipeOrganReferenceEngine::insertEvent (const PipeOrganEvent& e) noexcept
{
    // The queue is bounded by eventCapacity and by the prepared block size, not by the length of
    // the next render() call. Events past that shorter length are sorted out in render().
    if (! prepared || e.sampleOffset >= spec.maximumBlock || queueCount >= eventCapacity)
    {
        ++rejectedEvents;
        return false;
    }

    int pos = queueCount;

    // Insertion from the back keeps the queue sorted by offset. The strict comparison leaves
    // events of equal offset in call order: adding 5 to 3, 5, 9 moves only the 9 and lands behind
    // the existing 5.
    while (pos > 0 && queue[pos - 1].sampleOffset > e.sampleOffset)
    {
        queue[pos] = queue[pos - 1];
        --pos;
    }

    queue[pos] = e;
    ++queueCount;
    return true;
}

bool PipeOrganReferenceEngine::queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept
{
    // Arguments out of range are refused before insertEvent(), so they don't raise rejectedEvents.
    // Velocity 0 is refused as well, not taken as a note-off.
    if (velocity < 1 || velocity > 127 || note < 0 || note > 127 || manual >= pipeManualCount)
        return false;

    return insertEvent ({ 0, manual, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity), sampleOffset });
}

bool PipeOrganReferenceEngine::queueNoteOff (PipeOrganManual manual, int note, unsigned sampleOffset) noexcept
{
    if (note < 0 || note > 127 || manual >= pipeManualCount)
        return false;

    return insertEvent ({ 1, manual, static_cast<std::uint8_t> (note), 0, sampleOffset });
}

bool PipeOrganReferenceEngine::queueAllNotesOff (PipeOrganManual manual, unsigned sampleOffset) noexcept
{
    if (manual >= pipeManualCount)
        return false;

    return insertEvent ({ 2, manual, 0, 0, sampleOffset });
}

bool PipeOrganReferenceEngine::queueEvent (const PipeOrganEvent& event) noexcept
{
    // Unlike the note calls above, a malformed event is counted here. The velocity goes unchecked,
    // since activateNote() makes no use of it.
    if (event.type > 2 || event.manual >= pipeManualCount || event.note > 127)
    {
        ++rejectedEvents;
        return false;
    }

    return insertEvent (event);
}

void PipeOrganReferenceEngine::applyEvent (const PipeOrganEvent& e) noexcept
{
    switch (e.type)
    {
        case 0: activateNote (e.manual, e.note, e.velocity); break;
        case 1: releaseNote (e.manual, e.note); break;
        case 2: releaseAllNotes (e.manual); break;
        default: break;
    }
}

void PipeOrganReferenceEngine::activateNote (int m, int k, int) noexcept
{
    // The velocity is accepted but a pipe does not respond to it.
    keyDown[m][k] = true;
    // The count enters the key in startPipe(), so a later start of the same pipe draws other
    // phases. A pipe that is still sounding isn't started again and simply carries on. The slot
    // index is m * 128 + k: manual 1, key 60 is slot 188.
    ++slots[m * 128 + k].strikeCount;
    ensureActive (m, k);
    ensureCoupledDestinations (m, k);
}

// Follows the couplers of the played manual alone. The destination's own couplers are not
// consulted, so 0 -> 1 and 1 -> 2 do not add up to 0 -> 2. The destination's keyDown stays
// untouched too.
void PipeOrganReferenceEngine::ensureCoupledDestinations (int m, int k) noexcept
{
    for (int d = 0; d < pipeManualCount; ++d)
    {
        if (d == m || ! coupler[m][d])
            continue;

        ++slots[d * 128 + k].strikeCount;
        ensureActive (d, k);
    }
}

// Clears the key and nothing else. The pipes fade out in renderVoicesAt(), which asks
// desiredGate() for every live slot in each sample.
void PipeOrganReferenceEngine::releaseNote (int m, int k) noexcept { keyDown[m][k] = false; }

void PipeOrganReferenceEngine::releaseAllNotes (int m) noexcept
{
    for (auto& k : keyDown[m])
        k = false;
}

// Fills the gap with the last entry, so the order of the list changes. Removing position 0 from 5,
// 188, 300 leaves 300, 188.
void PipeOrganReferenceEngine::removeActiveAt (int position) noexcept
{
    const auto slot = activeSlots[position];
    const auto last = activeSlots[activeCount - 1];
    activeSlots[position] = last;
    slotPosition[last] = static_cast<std::int16_t> (position);
    // Has to come after the line above: when the removed slot is itself the last one, both lines
    // write the same entry and -1 must win.
    slotPosition[slot] = -1;
    --activeCount;
}

// Leaves strikeCount alone, so the next strike of this key still gets a new key for its phases and
// noise.
void PipeOrganReferenceEngine::freeSlot (int slot) noexcept
{
    auto& s = slots[slot];

    for (auto& p : s.pipes)
        p = PipeState {};

    s.soundingMask = 0;
}

//==============================================================================
void PipeOrganReferenceEngine::startPipe (PipeState& pipe, int m, int k, int r, std::uint32_t strikeCount) noexcept
{
    // Manual, rank and key sit in separate bit ranges, with strike counts below 2^20 underneath
    // them. Two pipes struck equally often therefore get different keys under the same seed.
    const auto key = (std::uint64_t (m + 1) << 52) ^ (std::uint64_t (r + 1) << 36) ^ (std::uint64_t (k + 1) << 20)
                   ^ std::uint64_t (strikeCount) ^ spec.seed;
    pipe = PipeState {};
    pipe.noiseState = key + 0x9E3779B97F4A7C15ull == 0 ? 1u : mixedHash (key);
    pipe.phase = static_cast<float> (unitFromHash (mixedHash (key ^ phaseTag)));
    pipe.celestePhase = static_cast<float> (unitFromHash (mixedHash (key ^ celesteTag)));
    pipe.transient = 1.0f;
    pipe.chiff = 1.0f;
    pipe.sounding = true;
}

// Renders one sample of one pipe: start, envelopes, wind, phases, tone, chiff, end. The wind
// jitter and the chiff draw from the same noiseState, so swapping those steps would change both
// sequences. Quality is a template argument, which lets its branches be resolved at compile time.
template <int Quality>
[[gnu::always_inline]] inline float PipeOrganReferenceEngine::renderPipe (PipeState& pipe, int m, int k, int r, float level, bool gate, float tremulant) noexcept
{
    // A rank whose level has glided to 1e-6 or less counts as undrawn, so its pipe is released
    // even while the key is held.
    const bool start = gate && level > 1.0e-6f;

    if (! pipe.sounding)
    {
        if (! start)
            return 0.0f;

        startPipe (pipe, m, k, r, slots[m * 128 + k].strikeCount);
    }

    const auto& def = ranks[r];
    constexpr int quality = Quality;
    const auto target = start ? 1.0f : 0.0f;
    // Moves by a fixed share of the remaining distance, starting from wherever the gate stands. A
    // pipe struck again during its release therefore rises from its present value without a jump.
    pipe.gate += (target - pipe.gate) * (start ? attackCoefficient[r] : releaseCoefficient[r]);
    pipe.transient *= transientDecay[r];
    pipe.chiff *= chiffDecay[r];

    // An exponential approach would take very long to arrive. Snapping gives an exact 1 or 0, and
    // the latter is what lets the pipe end below.
    if (std::abs (target - pipe.gate) < 1.0e-6f)
        pipe.gate = target;

    if (pipe.transient < 1.0e-6f)
        pipe.transient = 0.0f;

    if (pipe.chiff < 1.0e-6f)
        pipe.chiff = 0.0f;

    if ((sampleTick & 63u) == 0)
        pipe.windJitterTarget = nextNoise (pipe.noiseState);

    pipe.windJitter += (pipe.windJitterTarget - pipe.windJitter) * windJitterCoefficient;

    // The pitch is refreshed every 16 samples and held in between. A pipe whose increment is still
    // 0 gets one at once, whatever the tick. A pressure of 0.9 contributes -0.1 * 34 = -3.4 cents.
    if ((sampleTick & 15u) == 0 || pipe.phaseIncrement == 0.0f)
    {
        auto cents = (pressure[m] - 1.0f) * 34.0f + turbulence[m] * 1.4f + pipe.windJitter * def.windSensitivityCents;

        if (tremEnabled[m])
            cents += tremDepth[m] * tremulant * 7.5f;

        pipe.phaseIncrement = frequency[r][k] * centsRatio (cents) / static_cast<float> (spec.sampleRate);
        // Derived from the increment that already carries the wind, so the celeste keeps its
        // distance in cents while both waver.
        pipe.celesteIncrement = pipe.phaseIncrement * centsRatio (def.celesteCents);
    }

    pipe.phase += pipe.phaseIncrement;

    if (pipe.phase >= 1.0f)
        pipe.phase -= 1.0f;

    bool celesteHeard = false;

    if (def.celesteCents != 0.0f && quality != 0)
    {
        pipe.celestePhase += pipe.celesteIncrement;

        if (pipe.celestePhase >= 1.0f)
            pipe.celestePhase -= 1.0f;

        // At quality 1 the celeste sounds with 95 live slots and drops out at 96. Its phase has
        // advanced above either way, so it returns where it would have been.
        celesteHeard = quality == 2 || activeCount < 96;
    }

    float tone = 0.0f;
    const int harmonics = harmonicCounts[r][k];

    // A pipe without harmonics has no tone, but its envelopes and its chiff still run and it still
    // occupies its slot.
    if (harmonics > 0)
    {
        const auto* plain = plainWaves[r][harmonics - 1];
        const auto* bright = brightWaves[r][harmonics - 1];
        const bool blend = pipe.transient > 1.0e-5f;
        tone = lookupWave (plain, pipe.phase, quality);

        // Crossfades from the bright wave at the onset (transient 1) to the plain one. Below 1e-5
        // the second lookup is saved.
        if (blend)
            tone += pipe.transient * (lookupWave (bright, pipe.phase, quality) - tone);

        if (celesteHeard)
        {
            auto celeste = lookupWave (plain, pipe.celestePhase, quality);

            if (blend)
                celeste += pipe.transient * (lookupWave (bright, pipe.celestePhase, quality) - celeste);

            tone = 0.56f * tone + 0.44f * celeste;
        }
    }

    float noise = 0.0f;

    if (pipe.chiff > 1.0e-6f && def.chiffLevel > 0.0f && quality != 0)
    {
        const auto w = nextNoise (pipe.noiseState);
        // The first filter tracks the low part of the noise. What remains above it is smoothed by
        // the second, which leaves a band. The second line needs noiseLow as just updated.
        pipe.noiseLow += (w - pipe.noiseLow) * chiffLowCoefficient;
        pipe.noiseBand += ((w - pipe.noiseLow) - pipe.noiseBand) * chiffBandCoefficient;
        // The constant 0.35 lets the chiff be heard while the gate is still near 0; with the gate
        // at 1 the factor reaches 1.
        noise = def.chiffLevel * pipe.noiseBand * pipe.chiff * (0.65f * pipe.gate + 0.35f);
    }

    const auto amplitude = tremEnabled[m] ? 1.0f + tremulant * tremDepth[m] * 0.12f : 1.0f;
    const auto out = (tone * pipe.gate + noise) * def.outputLevel * level * amplitude;

    // A pipe ends when both gate and chiff have died away, so a short release can't cut the chiff.
    // The sample computed above is still returned.
    if (! start && pipe.gate < 1.0e-6f && pipe.chiff < 1.0e-6f)
    {
        const auto keptNoise = pipe.noiseState;
        pipe = PipeState {};
        pipe.noiseState = keptNoise;
    }

    return out;
}

void PipeOrganReferenceEngine::renderVoices (float& left, float& right, std::uint32_t& soundingPipes) noexcept
{
    switch (spec.quality)
    {
        case 0: renderVoicesAt<0> (left, right, soundingPipes); break;
        case 1: renderVoicesAt<1> (left, right, soundingPipes); break;
        default: renderVoicesAt<2> (left, right, soundingPipes); break;
    }
}

template <int Quality>
void PipeOrganReferenceEngine::renderVoicesAt (float& left, float& right, std::uint32_t& soundingPipes) noexcept
{
    left = right = 0.0f;
    soundingPipes = 0;

    for (int i = 0; i < activeCount;)
    {
        const int slotIndex = activeSlots[i];
        const int m = slotIndex >> 7;
        const int k = slotIndex & 127;
        auto& slot = slots[slotIndex];
        const bool gate = desiredGate (m, k);
        // A closed swell leaves manual 2 at 0.62 and the other manuals at 0.16; fully open, each
        // reaches 1.
        const auto swellGain = m == 2 ? 0.62f + 0.38f * swellCurrent[2] : 0.16f + 0.84f * swellCurrent[m];
        // Sounding ranks are included besides the drawn ones, so that pipes whose key or rank has
        // gone can finish their release.
        unsigned mask = slot.soundingMask | (gate ? activeRankMask[m] : 0u);

        // A held key stays live while a rank or the crescendo is still gliding towards audibility: freeing it at
        // the first sample of the glide would leave the key silent once the rank arrives.
        bool keep = gate && targetAudible[m];

        while (mask != 0)
        {
            const int r = lowestSetBit (mask);
            mask &= mask - 1;
            const auto level = effectiveLevel[m][r];
            auto& pipe = slot.pipes[r];
            const bool audible = gate && level > 1.0e-6f;

            if (audible)
                keep = true;

            if (! pipe.sounding && ! audible)
                continue;

            const auto s = renderPipe<Quality> (pipe, m, k, r, level, gate, tremulantSine[m]);

            // Tested after rendering, because renderPipe() may have started or ended the pipe in
            // this sample. The wind demand uses the gate as just updated.
            if (pipe.sounding)
            {
                slot.soundingMask = static_cast<std::uint16_t> (slot.soundingMask | (1u << r));
                ++soundingPipes;
                windDemand[m] += level * pipe.gate * windDemandPerPipe;
                keep = true;
            }
            else
            {
                slot.soundingMask = static_cast<std::uint16_t> (slot.soundingMask & ~(1u << r));
            }

            left += s * swellGain * panLeft[m][r][k];
            right += s * swellGain * panRight[m][r][k];
        }

        if (keep)
        {
            ++i;
            continue;
        }

        freeSlot (slotIndex);
        removeActiveAt (i); // the entry moved into position i is processed next, in this same sample
    }
}

//==============================================================================
bool PipeOrganReferenceEngine::render (const PipeOrganAudioBlockView& view) noexcept
{
    if (! prepared || view.numSamples > spec.maximumBlock || (view.numSamples > 0 && view.left == nullptr))
        return false;

    const auto n = view.numSamples;

    // An event beyond this block cannot be placed: drop it alone and count it, so the note-offs and other events of
    // the block still play (throwing the whole queue away would leave pipes speaking).
    {
        // Compacting in place keeps the order by offset. An empty block has no valid offset, so
        // with n = 0 every queued event is dropped and counted.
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

    float* const left = view.left;
    // A missing right channel, or one that is the same buffer as the left, selects mono.
    float* const right = (view.right != nullptr && view.right != view.left) ? view.right : nullptr;
    int next = 0;
    float peak = 0.0f;
    double sum = 0.0, sumSquares = 0.0;
    std::uint32_t peakPipes = 0;

    for (std::uint64_t j = 0; j < n; ++j)
    {
        // Events act before their sample is rendered. Testing for equality suffices because the
        // queue is sorted and holds no offset of n or more.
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
            // The mono sum of two limited channels can exceed 1, so it is limited once more. Two
            // channels at 0.5 sum to 0.707 and leave as 0.56.
            m = softLimit ((dryLeft + dryRight) * 0.70710677f);
            left[j] = m;
            peak = std::max (peak, std::abs (m));
        }

        sum += m;
        sumSquares += static_cast<double> (m) * m;
        // Runs on across blocks, so the 16- and 64-sample updates in renderPipe() don't depend on
        // how the caller divides the time.
        ++sampleTick;
    }

    queueCount = 0;
    renderedSamples += n;
    publishDiagnostics (peak, sum, sumSquares, n, peakPipes);
    return true;
}

void PipeOrganReferenceEngine::processOutput (float& left, float& right) noexcept
{
    float* channels[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = spec.engineTrim * *channels[c];
        // DC blocker: a constant input cancels itself and the rest decays by dcPole per sample. A
        // step from 0 to 1 gives 1, dcPole, dcPole squared and so on.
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

// Peak, mean, RMS and pipe count describe the block just rendered, while the sample, rejection and
// non-finite counts are running totals. An empty block reports 0 for mean and RMS instead of
// dividing by zero.
void PipeOrganReferenceEngine::publishDiagnostics (float peak, double sum, double sumOfSquares, std::uint64_t count, std::uint32_t peakPipes) noexcept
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

} // namespace solmeaorgan::reference
