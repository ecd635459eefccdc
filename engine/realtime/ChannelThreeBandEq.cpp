/*
 * Runs a low shelf, a mid peak and a high shelf in series over one or two channels, with each
 * band's gain gliding in decibels towards its requested value. `process` sets the targets, then
 * advances the gains, redesigns the filters when the gains have moved enough, and filters, in
 * short chunks while a glide lasts. With all three gains near 0 dB the filters are bypassed and
 * the audio is left untouched. `prepare` has to come first, since it sets the sample rate and
 * glide length that the rest relies on. `advanceSilently` keeps the glides moving without touching
 * audio.
 */
#include "engine/realtime/ChannelThreeBandEq.h"

#include <cmath>
#include <limits>

namespace BelvarionChannelTone
{

namespace
{
    // Serves both as the smallest gain change worth a redesign and as the gain from which a band
    // counts as engaged.
    constexpr float engagedDb = 0.005f;
    constexpr int chunkWhileRamping = 16;

    // The framework's float tolerance: equal within the smallest normal float, or within epsilon of the larger
    // magnitude.
    bool nearlyEqual (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
    }

    float gainFactor (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
}

ThreeBandEq::ThreeBandEq()
{
    for (size_t b = 0; b < 3; ++b)
    {
        // A pass-through section (b0 and a0 are 1, the rest 0), so the pointers and sections are
        // valid before the first design.
        coefficients[b] = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        sections[b].setFrom (*coefficients[b]);
    }
}

// The finite test comes before the clamp, so NaN and infinities become a flat 0 dB; a finite 20 dB
// is limited to 12.
float ThreeBandEq::sanitise (float db) noexcept
{
    return std::isfinite (db) ? juce::jlimit (-12.0f, 12.0f, db) : 0.0f;
}

// The fraction of the sample rate keeps a corner below half the rate when the rate is low: at 8000
// Hz the high shelf sits at 2400 Hz, at 48000 Hz at its full 5000 Hz.
double ThreeBandEq::cornerFrequency (Band b) const noexcept
{
    switch (b)
    {
        case low:  return std::min (0.08 * sampleRate, 120.0);
        case mid:  return std::min (0.18 * sampleRate, 850.0);
        case high: return std::min (0.3 * sampleRate, 5000.0);
    }

    return 0.0;
}

void ThreeBandEq::prepare (double rate, int, float lowDb, float midDb, float highDb)
{
    sampleRate = std::isfinite (rate) ? std::max (rate, 8000.0) : 8000.0;
    // 45 ms of samples, rounded down: 1984 at 44100 Hz.
    const int rampLength = (int) std::floor (sampleRate * 0.045);
    const float requested[3] { sanitise (lowDb), sanitise (midDb), sanitise (highDb) };

    for (size_t b = 0; b < 3; ++b)
    {
        gains[b].rampLength = rampLength;
        gains[b].current = gains[b].target = requested[b];
        gains[b].remaining = 0;
        gains[b].step = 0.0f;
    }

    active = false;
    // Forced because the sample rate may have changed while the gains stayed the same, and the
    // corner frequencies depend on it.
    updateCoefficients (gains[0].current, gains[1].current, gains[2].current, true);
    reset();
}

void ThreeBandEq::updateCoefficients (float lowDb, float midDb, float highDb, bool force) noexcept
{
    const float g[3] { sanitise (lowDb), sanitise (midDb), sanitise (highDb) };

    // The comparison is with the gains last applied, not those of the previous call, so small
    // steps add up until they count. A 0.5 dB glide over 1984 samples moves about 0.004 dB per
    // 16-sample chunk, so roughly every second chunk brings a redesign.
    if (! force
        && std::abs (g[0] - appliedDb[0]) < engagedDb
        && std::abs (g[1] - appliedDb[1]) < engagedDb
        && std::abs (g[2] - appliedDb[2]) < engagedDb)
        return;

    appliedDb = { g[0], g[1], g[2] };
    const bool engaged = std::abs (g[0]) >= engagedDb || std::abs (g[1]) >= engagedDb || std::abs (g[2]) >= engagedDb;

    if (! force && ! engaged)
    {
        // Clearing the states on the way into bypass keeps old filter memory from sounding when a
        // band is engaged again.
        if (active)
            reset();

        active = false;
        return;
    }

    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    *coefficients[0] = Maker::makeLowShelf (sampleRate, (float) cornerFrequency (low), 0.72f, gainFactor (g[0]));
    *coefficients[1] = Maker::makePeakFilter (sampleRate, (float) cornerFrequency (mid), 0.85f, gainFactor (g[1]));
    *coefficients[2] = Maker::makeHighShelf (sampleRate, (float) cornerFrequency (high), 0.72f, gainFactor (g[2]));

    for (size_t b = 0; b < 3; ++b)
        sections[b].setFrom (*coefficients[b]);

    active = engaged;
}

// Jumps to the requested gains without a glide and drops the filter memory, so it suits a point
// where the sound is not continuous.
void ThreeBandEq::syncToTargets (float lowDb, float midDb, float highDb) noexcept
{
    const float requested[3] { sanitise (lowDb), sanitise (midDb), sanitise (highDb) };

    for (size_t b = 0; b < 3; ++b)
    {
        gains[b].current = gains[b].target = requested[b];
        gains[b].remaining = 0;
    }

    updateCoefficients (requested[0], requested[1], requested[2], true);
    reset();
}

void ThreeBandEq::reset() noexcept
{
    for (auto& st : states)
        st.reset();
}

void ThreeBandEq::retarget (SmoothedGain& g, float requested) noexcept
{
    const float value = sanitise (requested);

    // Callers pass the gains with every block; without this test an unchanged value would restart
    // the glide each time and delay its end.
    if (nearlyEqual (value, g.target))
        return;

    g.target = value;

    if (g.rampLength < 1)
    {
        g.current = value;
        g.remaining = 0;
        return;
    }

    g.remaining = g.rampLength;
    // A new target in mid-glide starts from the gain reached so far and takes the full length
    // again. From 0 to 6 dB over 1984 samples the step is about 0.003 dB.
    g.step = (value - g.current) / (float) g.rampLength;
}

void ThreeBandEq::advance (SmoothedGain& g, int numSamples) noexcept
{
    if (numSamples < g.remaining)
    {
        g.remaining -= numSamples;
        g.current += g.step * (float) numSamples;
    }
    else
    {
        g.remaining = 0;
        // Landing on the target itself, also when the count matches exactly, removes the rounding
        // error the steps have gathered.
        g.current = g.target;
    }
}

void ThreeBandEq::process (juce::AudioBuffer<float>& buffer, int numSamples, float lowDb, float midDb, float highDb) noexcept
{
    if (numSamples < 1 || buffer.getNumChannels() < 1)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    retarget (gains[0], lowDb);
    retarget (gains[1], midDb);
    retarget (gains[2], highDb);

    const int channels = std::min (2, buffer.getNumChannels());
    int start = 0;

    while (start < numSamples)
    {
        const bool ramping = gains[0].remaining > 0 || gains[1].remaining > 0 || gains[2].remaining > 0;
        // A gliding block of 100 samples is cut into six chunks of 16 and one of 4; with steady
        // gains it is a single chunk.
        const int chunk = ramping ? std::min (chunkWhileRamping, numSamples - start) : numSamples - start;

        // The gains advance before filtering, so a chunk is heard with the gain of its end, and
        // the last chunk of a glide already has the target.
        for (auto& g : gains)
            advance (g, chunk);

        updateCoefficients (gains[0].current, gains[1].current, gains[2].current, false);

        if (active)
        {
            if (channels == 2)
            {
                auto* l = buffer.getWritePointer (0, start);
                auto* r = buffer.getWritePointer (1, start);

                // States 0 to 2 belong to the left channel and 3 to 5 to the right, while both
                // share the band's coefficients.
                for (size_t b = 0; b < 3; ++b)
                    belvarion::engine::runBiquadStereo (sections[b], states[b], states[3 + b], l, r, chunk);
            }
            else
            {
                auto* x = buffer.getWritePointer (0, start);

                for (size_t b = 0; b < 3; ++b)
                    belvarion::engine::runBiquad (sections[b], states[b], x, chunk);
            }
        }

        start += chunk;
    }
}

// Moves the glides on as `process` would, but in one step and with at most one redesign, so the
// gains are up to date when audio returns. The filter states stay as they were unless the gains
// reach bypass.
void ThreeBandEq::advanceSilently (int numSamples, float lowDb, float midDb, float highDb) noexcept
{
    if (numSamples <= 0)
        return;

    retarget (gains[0], lowDb);
    retarget (gains[1], midDb);
    retarget (gains[2], highDb);

    for (auto& g : gains)
        advance (g, numSamples);

    updateCoefficients (gains[0].current, gains[1].current, gains[2].current, false);
}

} // namespace BelvarionChannelTone
