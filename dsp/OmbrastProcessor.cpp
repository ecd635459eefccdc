#include "dsp/OmbrastProcessor.h"

#include <cmath>

OmbrastProcessor::OmbrastProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

OmbrastProcessor::~OmbrastProcessor() = default;

void OmbrastProcessor::setDrive (float newDrive) noexcept
{
    // The comparisons let a NaN fall through to the lowest drive.
    const float clamped = newDrive >= 1.0f ? (newDrive <= 4.0f ? newDrive : 4.0f) : 1.0f;
    drive.store (clamped, std::memory_order_relaxed);
}

void OmbrastProcessor::prepareToPlay (double, int)
{
    previousDrive = drive.load (std::memory_order_relaxed);
}

void OmbrastProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (bypassed.load (std::memory_order_relaxed) || numSamples <= 0 || numChannels <= 0)
        return;

    const float d = drive.load (std::memory_order_relaxed);
    const float step = (d - previousDrive) / (float) numSamples;
    const float normaliser = 1.0f / std::tanh (d);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = buffer.getWritePointer (ch); // also marks the buffer as not clear
        float g = previousDrive;

        for (int i = 0; i < numSamples; ++i)
        {
            g += step;
            const float y = std::tanh (g * data[i]) * normaliser;
            // tanh maps infinities to +-1; only a NaN can come out, and it must not reach the device.
            data[i] = std::isnan (y) ? 0.0f : y;
        }
    }

    previousDrive = d;
}
