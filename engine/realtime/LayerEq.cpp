#include "engine/realtime/LayerEq.h"

namespace belvarion::engine
{

void LayerEq::setCoeffs (const juce::Array<Coefficients::Ptr>& coefficients)
{
    bandCount = std::min (coefficients.size(), maxBands);

    for (int b = 0; b < bandCount; ++b)
    {
        if (coefficients[b] == nullptr)
            continue;

        filters[(size_t) b].coefficients = coefficients[b];
        filters[(size_t) b + maxBands].coefficients = coefficients[b];
    }
}

void LayerEq::prepare (double, int) noexcept
{
    for (auto& f : filters)
        f.reset();
}

void LayerEq::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 1 || bandCount == 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    const int channels = std::min (2, buffer.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);

        for (int b = 0; b < bandCount; ++b)
        {
            auto& f = filters[(size_t) (ch * maxBands + b)];

            for (int i = 0; i < numSamples; ++i)
                x[i] = f.processSample (x[i]);
        }
    }
}

} // namespace belvarion::engine
