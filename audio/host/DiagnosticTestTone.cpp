/*
 * Renders a fixed-length sine burst sample by sample and mixes it into whatever the channels
 * already hold. A request waits in an atomic until the next non-empty block takes it, so the
 * running state is reset on the audio thread and needs no lock. The lengths are counted in
 * samples, so they must be prepared for a device's rate before its first block.
 */
#include "audio/host/DiagnosticTestTone.h"

#include <cmath>

namespace belvarion::audiohost
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    int32_t lengthFor (double seconds, double rate) noexcept
    {
        // At least one sample, so no fade divides by zero. At 44,100 Hz, 0.005 s is 220.5 samples,
        // rounded to 221.
        return (int32_t) std::max (1L, std::lround (seconds * rate));
    }
}

void DiagnosticTestTone::prepare (double deviceRate) noexcept
{
    rate = std::isfinite (deviceRate) && deviceRate >= 8000.0 && deviceRate <= 768000.0 ? deviceRate : 44100.0;
    phaseIncrement = 2764.601535159018 / rate;
    lengthSamples = lengthFor (1.0, rate);
    fadeInSamples = lengthFor (0.1, rate);
    fadeOutSamples = lengthFor (0.25, rate);
    cutFadeSamples = lengthFor (0.005, rate);
    clear();
}

void DiagnosticTestTone::clear() noexcept
{
    request.store (0);
    phase = 0.0;
    position = 0;
    cutFadeRemaining = 0;
    playing = false;
    restartPending = false;
}

void DiagnosticTestTone::start() noexcept
{
    playing = true;
    restartPending = false;
    position = 0;
    cutFadeRemaining = 0;
    phase = 0.0;
    amplitude = requestedAmplitude.load();
}

void DiagnosticTestTone::processAdd (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    if (request.exchange (0) == 1)
    {
        if (playing)
        {
            restartPending = true;

            // A cut fade already under way keeps its count, so repeated requests end in one
            // restart and cannot prolong the old tone.
            if (cutFadeRemaining <= 0)
                cutFadeRemaining = cutFadeSamples;
        }
        else
        {
            start();
        }
    }

    const bool canWrite = channels != nullptr && numChannels > 0;

    for (int i = 0; playing && i < numSamples; ++i)
    {
        float gain = 1.0f;

        if (position < fadeInSamples)
            gain = (float) position / (float) fadeInSamples;

        // At 44,100 Hz the fall starts at sample 33,075 with gain 1 and ends at sample 44,099 with
        // 1/11,025.
        if (position >= lengthSamples - fadeOutSamples)
            gain *= (float) (lengthSamples - position) / (float) fadeOutSamples;

        if (cutFadeRemaining > 0)
            gain *= (float) cutFadeRemaining / (float) cutFadeSamples;

        const float value = (float) std::sin (phase) * amplitude * gain;

        if (canWrite)
            for (int ch = 0; ch < numChannels; ++ch)
                if (channels[ch] != nullptr)
                    channels[ch][i] += value;

        phase += phaseIncrement;

        if (phase >= twoPi)
            phase -= twoPi;

        bool cutEnded = false;

        if (cutFadeRemaining > 0)
            cutEnded = --cutFadeRemaining == 0;

        ++position;

        if (position >= lengthSamples || cutEnded)
        {
            playing = false;

            // Sets playing again, so the loop goes on with the new tone at the next sample of this
            // same block.
            if (restartPending)
                start();
        }
    }
}

} // namespace belvarion::audiohost
