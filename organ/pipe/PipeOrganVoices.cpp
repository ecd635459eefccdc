// The voice side of the pipe organ: the event queue, note activation through keys and couplers, the note slots and
// the starting of their pipes, the wave tables the pipes read, output processing and diagnostics. Rendering is in
// PipeOrganRender.cpp (the block, segments and the list walk) and PipeOrganRows.cpp (the pipes themselves).

#include "organ/pipe/PipeOrganRowJob.h"
#include "organ/OrganEventQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    // Each tag is XORed into a pipe's key in startPipe, so the phase, the celeste phase and the
    // noise state come from different hash inputs although they share one key.
    constexpr std::uint64_t phaseTag = 0xA0761D6478BD642Full;
    constexpr std::uint64_t celesteTag = 0xE7037ED1A0B428DBull;

    // The result never exceeds 0.97 in magnitude: y = 1 gives about 0.686. An infinite y gives
    // NaN, which processOutput catches after limiting.
    inline float softLimit (float y) noexcept { return 0.97f * y / std::sqrt (y * y + 1.0f); }
}

//==============================================================================
void PipeOrganEngine::buildPipeWaveTables() noexcept
{
    // Waves from index maxHarmonics up are not filled by the harmonic loop, so this clearing is
    // what leaves them silent.
    std::memset (plainWaves, 0, sizeof plainWaves);
    std::memset (brightWaves, 0, sizeof brightWaves);
    // Dividing by the highest harmonic index gives harmonic 1 a brightness factor of 1 and the top
    // one 1 + brightness. A single harmonic would make the divisor zero, hence the special case.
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
                    // Eight table steps per wave point make 1024 points span 8192 entries, and
                    // harmonic h + 1 goes round h + 1 times: s = 300 with h = 3 gives 9600, which
                    // wraps to 1408.
                    const auto v = static_cast<double> (sine[(8 * s * (h + 1)) % 8192]);
                    plain += a * v;
                    bright += a * (1.0 + h * def.brightness / tilt) * v;
                }

                // Stored even when the harmonic is absent, so that wave then equals the one before
                // it instead of staying silent.
                plainWaves[r][h][s + 1] = static_cast<float> (normalisation[r] * plain);
                brightWaves[r][h][s + 1] = static_cast<float> (normalisation[r] * bright);
            }
        }

        // Point i of a wave is stored at i + 1, with point 1023 before it and points 0, 1 and 2 after it.
        for (int h = 0; h < pipeMaxHarmonics; ++h)
        {
            for (auto* wave : { plainWaves[r][h], brightWaves[r][h] })
            {
                // At position 1023 the renderer loads stored points 1023 to 1026, so these copies
                // let it interpolate across the end of the cycle without wrapping indices.
                wave[0] = wave[pipeWaveLength];
                wave[pipeWaveLength + 1] = wave[1];
                wave[pipeWaveLength + 2] = wave[2];
                wave[pipeWaveLength + 3] = wave[3];
            }
        }
    }
}

//==============================================================================
bool PipeOrganEngine::insertEvent (const PipeOrganEvent& e) noexcept
{
    // An offset must lie inside the largest block: with a maximum of 512, 511 is the last one
    // accepted. A full queue refuses the new event and keeps those it holds.
    if (! prepared || e.sampleOffset >= spec.maximumBlock || queueCount >= eventCapacity)
    {
        ++rejectedEvents;
        return false;
    }

    insertByOffset (queue, queueCount, e);
    return true;
}

bool PipeOrganEngine::queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept
{
    // Velocity 0 is refused, not turned into a note-off. Arguments refused here do not raise
    // rejectedEvents, unlike those refused by queueEvent or insertEvent.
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
    // Manual and note later index arrays without another check, so they are bounded here. Velocity
    // is not checked, since activateNote ignores it.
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

// Coupling goes one step only: with 0 to 1 and 1 to 2 coupled, a key on manual 0 reaches 1 but not
// 2. The destination's keyBits stay unset, as they record only keys played on that manual.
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

// Only the key bit changes; the slot and its pipes stay, so the sound can die away through its
// release.
void PipeOrganEngine::releaseNote (int m, int k) noexcept { pipekeys::clear (keyBits[m], k); }

void PipeOrganEngine::releaseAllNotes (int m) noexcept { keyBits[m][0] = keyBits[m][1] = 0; }

// The last entry fills the gap, so order is not kept and a walk must look at the same position
// again. Removing position 0 from 5, 9, 7 leaves 7, 9. The position must be below activeCount.
void PipeOrganEngine::removeActiveAt (int position) noexcept
{
    const auto slot = activeSlots[position];
    const auto last = activeSlots[activeCount - 1];
    activeSlots[position] = last;
    slotPosition[last] = static_cast<std::int16_t> (position);
    // Must follow the write for the moved slot: when the removed slot is itself the last, both
    // writes hit the same entry and -1 has to win.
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
    // Each column is filled as one run of rowCount * 128 values, which relies on its rows lying
    // contiguously.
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
    // Manual, rank, key and strike count enter at different bit positions, so the same seed and
    // strike count give a pipe the same start again.
    const auto key = (std::uint64_t (m + 1) << 52) ^ (std::uint64_t (r + 1) << 36) ^ (std::uint64_t (k + 1) << 20)
                   ^ std::uint64_t (strikes) ^ spec.seed;
    pipes.noiseState[row][k] = key + 0x9E3779B97F4A7C15ull == 0 ? 1u : mixedHash (key);
    pipes.phase[row][k] = static_cast<float> (unitFromHash (mixedHash (key ^ phaseTag)));
    pipes.celestePhase[row][k] = static_cast<float> (unitFromHash (mixedHash (key ^ celesteTag)));
    // A zero increment tells the renderer to compute the pitch at the pipe's first sample, even
    // when the segment is not on a 16-sample pitch tick.
    pipes.phaseIncrement[row][k] = pipes.celesteIncrement[row][k] = 0.0f;
    pipes.gate[row][k] = pipes.windJitter[row][k] = pipes.windJitterTarget[row][k] = 0.0f;
    pipes.noiseLow[row][k] = pipes.noiseBand[row][k] = 0.0f;
    // A full transient starts the tone on the bright wave; it then decays towards the plain one
    // while the gate rises from zero.
    pipes.transient[row][k] = 1.0f;
    pipes.chiff[row][k] = 1.0f;
    pipes.sounding[row][k] = true;
    pipekeys::set (soundingBits[row], k);
    soundingMask[m * 128 + k] = static_cast<std::uint16_t> (soundingMask[m * 128 + k] | (1u << r));
    // Counted unconditionally, so a pipe that is already sounding must not be started again.
    ++soundingPipeCount;
}

void PipeOrganEngine::processOutput (float& left, float& right) noexcept
{
    float* channels[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = spec.engineTrim * *channels[c];
        // Removes DC: an input that steps from 0 to 1 and stays there gives 1, dcPole, dcPole
        // squared and so on. The stored output is the value before limiting, which keeps the
        // filter linear.
        const auto y = x - dcInput[c] + dcPole * dcOutput[c];
        dcInput[c] = x;
        dcOutput[c] = y;
        *channels[c] = softLimit (y);
    }

    if (! std::isfinite (left) || ! std::isfinite (right))
    {
        // A blocker state that went non-finite would silence the organ for good: start it again from rest.
        ++nonFiniteSamples;
        // Both channels are muted for this sample, even if only one went bad.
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
    // A count of zero reports 0 for mean and RMS instead of dividing by zero.
    published.outputMean = count > 0 ? static_cast<float> (sum / static_cast<double> (count)) : 0.0f;
    published.outputRms = count > 0 ? static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (count))) : 0.0f;

    for (int m = 0; m < pipeManualCount; ++m)
        published.windPressure[m] = pressure[m];
}

} // namespace solmeaorgan
