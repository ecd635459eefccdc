/*
 * Runs a single envelope as a state machine: idle, linear attack, exponential decay, exponential
 * release. Note events keep a table of held keys and move the state, then advanceEnvelope steps
 * the gain once per sample for processSample to multiply in. A successful prepare has to come
 * first, because noteOn ignores keys until then. heldCount equals the number of nonzero keyDown
 * entries, and the single-trigger decision relies on it.
 */
#include "organ/tonewheel/HarmonicPercussion.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::within;
}

float HarmonicPercussion::decayCoefficient (double sampleRate, double ms) noexcept
{
    // The per-sample factor that brings a gain to 1/1000 after ms. With 230 ms at 48000 Hz that is
    // 11040 samples and a factor of about 0.999374.
    return static_cast<float> (std::exp (-std::log (1000.0) / (ms * sampleRate / 1000.0)));
}

bool HarmonicPercussion::validParameters (double sampleRate, const HarmonicPercussionParameters& p) noexcept
{
    return std::isfinite (sampleRate) && sampleRate >= 32000.0 && sampleRate <= 384000.0
        && static_cast<unsigned> (p.harmonic) <= 1u && static_cast<unsigned> (p.timing) <= 1u
        && static_cast<unsigned> (p.volume) <= 1u && static_cast<unsigned> (p.triggerMode) <= 1u
        && within (p.attackMs, 0.02f, 20.0f)
        && within (p.fastDecayMs, 20.0f, 5000.0f)
        && within (p.slowDecayMs, 20.0f, 8000.0f) && p.slowDecayMs > p.fastDecayMs
        && within (p.releaseMs, 1.0f, 1000.0f)
        && within (p.normalPeak, 0.0f, 1.0f)
        && within (p.softPeak, 0.0f, p.normalPeak);
}

bool HarmonicPercussion::prepare (double sampleRate, const HarmonicPercussionParameters& p) noexcept
{
    if (! validParameters (sampleRate, p))
        return false;

    params = p;
    rate = sampleRate;
    refreshDecayCoefficient();
    releaseFactor = decayCoefficient (rate, params.releaseMs);
    prepared = true;
    reset();
    return true;
}

void HarmonicPercussion::reset() noexcept
{
    std::fill (std::begin (keyDown), std::end (keyDown), static_cast<std::uint8_t> (0));
    heldCount = 0;
    gain = 0.0f;
    peak = 0.0f;
    attackIncrement = 0.0f;
    state = idle;
    triggeringNote = -1;
}

void HarmonicPercussion::refreshDecayCoefficient() noexcept
{
    decayFactor = decayCoefficient (rate, params.timing == PercussionTiming::fast ? params.fastDecayMs : params.slowDecayMs);
}

void HarmonicPercussion::setTiming (PercussionTiming t) noexcept
{
    params.timing = t;

    // Recomputing here changes the slope of a decay already in progress.
    if (prepared)
        refreshDecayCoefficient();
}

void HarmonicPercussion::trigger (int note) noexcept
{
    triggeringNote = note;
    gain = 0.0f;
    peak = selectedPeakGain();
    // The floor of one sample keeps the step from exceeding the peak. With 0.55 ms at 48000 Hz,
    // 0.36 / 26.4 gives about 0.0136, so the peak is reached on the 27th sample.
    attackIncrement = peak / static_cast<float> (std::max (1.0, params.attackMs * rate / 1000.0));
    state = attack;
}

void HarmonicPercussion::noteOn (int note, int velocity) noexcept
{
    if (! prepared || static_cast<unsigned> (note) > 127u || velocity <= 0)
        return;

    // Read before this key is counted, otherwise the first key would see itself as another one. A
    // repeated noteOn for a held key also counts as another, so single mode does not retrigger.
    const bool anotherWasDown = heldCount > 0;

    if (keyDown[note] == 0)
    {
        keyDown[note] = 1;
        ++heldCount;
    }

    if (anotherWasDown && params.triggerMode == PercussionTriggerMode::single)
        return;

    trigger (note);
}

void HarmonicPercussion::noteOff (int note) noexcept
{
    if (static_cast<unsigned> (note) > 127u || keyDown[note] == 0)
        return;

    keyDown[note] = 0;
    --heldCount;

    // Releasing some other key only lowers the count; the sounding envelope carries on.
    if (note == triggeringNote && state != idle)
        state = release;
}

void HarmonicPercussion::allNotesOff() noexcept
{
    std::fill (std::begin (keyDown), std::end (keyDown), static_cast<std::uint8_t> (0));
    heldCount = 0;

    if (state != idle)
        state = release;
}

void HarmonicPercussion::advanceEnvelope() noexcept
{
    switch (state)
    {
        case idle:
            gain = 0.0f;
            return;

        case attack:
            gain += attackIncrement;

            if (gain >= peak)
            {
                gain = peak;
                state = decay;
            }

            return;

        case decay:
            gain *= decayFactor;
            break;

        case release:
            gain *= releaseFactor;
            break;
    }

    // An exponential fall never reaches zero by itself in useful time, so the voice ends here.
    // Attack returns earlier, as its first steps may lie below this threshold.
    if (gain < 1.0e-6f)
    {
        gain = 0.0f;
        triggeringNote = -1;
        state = idle;
    }
}

} // namespace solmeaorgan
