/*
 * Computes the samples of the divider taps from twelve 32-bit phases. prepare derives one
 * increment per pitch class and seeds the phases; setActiveTapMask then chooses the taps to
 * compute. For each sample advanceActive scales the increments, renders the chosen taps at the
 * present phases and only then moves the phases on. A tap that is not chosen keeps its last
 * values, so a reader must stay within the current mask.
 */
#include "organ/transistor/TransistorDividerBank.h"

#include "organ/OrganTypes.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

bool TransistorDividerBank::prepare (double sampleRate, std::uint64_t newSeed) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate < 32000.0 || sampleRate > 384000.0)
        return false;

    rate = sampleRate;
    seed = newSeed;

    // A full cycle is 2^32. Class 9 starts at note 33, 55 Hz, which at 48000 Hz gives an increment
    // of 4921317.
    for (int c = 0; c < 12; ++c)
        increments[c] = static_cast<std::uint32_t> (std::llround (4294967296.0 * equalTemperedFrequency (lowestMidi + c) / rate));

    for (int i = 0; i < numTaps; ++i)
        frequencies[i] = equalTemperedFrequency (lowestMidi + i);

    prepared = true;
    resetPhases();
    return true;
}

void TransistorDividerBank::resetPhases() noexcept
{
    if (! prepared)
        return;

    // Using c + 1 keeps class 0 from hashing the bare seed; the upper half of the hash becomes the
    // phase.
    for (int c = 0; c < 12; ++c)
        phases[c] = static_cast<std::uint32_t> (mixedHash (seed ^ (static_cast<std::uint64_t> (c + 1) * goldenGamma)) >> 32);

    std::fill (std::begin (scaled), std::end (scaled), 0u);
    std::fill (std::begin (taps), std::end (taps), TransistorDividerTap {});
}

void TransistorDividerBank::setActiveTapMask (std::uint64_t low, std::uint32_t high) noexcept
{
    activeCount = 0;

    for (int i = 0; i < numTaps; ++i)
    {
        // Tap 63 is the top bit of low and tap 64 is bit 0 of high.
        const bool on = i < 64 ? ((low >> i) & 1u) != 0 : ((high >> (i - 64)) & 1u) != 0;

        if (! on)
            continue;

        activeTap[activeCount] = static_cast<std::uint8_t> (i);
        activeClass[activeCount] = static_cast<std::uint8_t> (i % 12);
        activeOctave[activeCount] = static_cast<std::uint8_t> (i / 12);
        ++activeCount;
    }
}

void TransistorDividerBank::scaleIncrements (double pitchMultiplier) noexcept
{
    // The limit is about 51 cents either way. Even the top octave at 32000 Hz then moves only
    // about a quarter cycle per sample, so shifting a scaled increment cannot overflow 32 bits.
    const auto m = std::isfinite (pitchMultiplier) ? std::clamp (pitchMultiplier, 0.97, 1.03) : 1.0;

    for (int c = 0; c < 12; ++c)
        scaled[c] = static_cast<std::uint32_t> (static_cast<double> (increments[c]) * m + 0.5);
}

void TransistorDividerBank::renderEntry (int entry) noexcept
{
    const auto c = activeClass[entry];
    const auto k = activeOctave[entry];
    // The shift multiplies the phase by 2^k and drops the whole cycles off the top, which leaves
    // the phase of that octave.
    const auto t = phaseUnit (static_cast<std::uint32_t> (phases[c] << k));
    const auto dt = phaseUnit (static_cast<std::uint32_t> (scaled[c] << k));
    renderWaveforms (t, dt, taps[activeTap[entry]]);
}

void TransistorDividerBank::advanceActive (double pitchMultiplier) noexcept
{
    if (! prepared)
        return;

    scaleIncrements (pitchMultiplier);

    for (int e = 0; e < activeCount; ++e)
        renderEntry (e);

    // Idle classes move on too, so a tap chosen later joins at the phase it would have had.
    // Unsigned wrap-around is the end of a cycle.
    for (int c = 0; c < 12; ++c)
        phases[c] += scaled[c];
}

void TransistorDividerBank::advance (double pitchMultiplier) noexcept
{
    if (! prepared)
        return;

    scaleIncrements (pitchMultiplier);

    for (int c = 0; c < 12; ++c)
    {
        for (int k = 0; k < 8; ++k)
        {
            const auto t = phaseUnit (static_cast<std::uint32_t> (phases[c] << k));
            const auto dt = phaseUnit (static_cast<std::uint32_t> (scaled[c] << k));
            renderWaveforms (t, dt, taps[k * 12 + c]);
        }
    }

    for (int c = 0; c < 12; ++c)
        phases[c] += scaled[c];
}

// Correction for an upward step of 2 at t = 0, spread over one sample on each side: it rises to 1
// just before the wrap and starts at -1 just after it. The negated test also turns away a NaN dt.
double TransistorDividerBank::polyBlep (double t, double dt) noexcept
{
    if (! (dt > 0.0) || dt >= 1.0)
        return 0.0;

    if (t < dt)
    {
        const auto x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }

    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }

    return 0.0;
}

void TransistorDividerBank::renderWaveforms (double t, double dt, TransistorDividerTap& out) noexcept
{
    const auto wrap = [] (double u) noexcept { return u < 0.0 ? u + 1.0 : u; };
    const auto e = polyBlep (t, dt);

    // The rise at 0 adds the correction and the fall at 0.5 subtracts it. At t = 0 the square is 1
    // - 1 = 0, the middle of the step.
    out.square = static_cast<float> ((t < 0.5 ? 1.0 : -1.0) + e - polyBlep (wrap (t - 0.5), dt));
    // High for 0.36 of the cycle, this wave has a mean of -0.28, an offset its user has to remove.
    out.pulse = static_cast<float> ((t < 0.36 ? 1.0 : -1.0) + e - polyBlep (wrap (t - 0.36), dt));
    out.ramp = static_cast<float> (2.0 * t - 1.0 - e);
}

double TransistorDividerBank::equalTemperedFrequency (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

std::uint64_t TransistorDividerBank::mixedHash (std::uint64_t x) noexcept
{
    return solmeaorgan::mixedHash (x);
}

TransistorDividerTap TransistorDividerBank::tapForMidi (int note) const noexcept
{
    return (note >= lowestMidi && note <= highestMidi) ? taps[note - lowestMidi] : TransistorDividerTap {};
}

double TransistorDividerBank::frequencyForMidi (int note) const noexcept
{
    return (note >= lowestMidi && note <= highestMidi) ? frequencies[note - lowestMidi] : 0.0;
}

} // namespace solmeaorgan
