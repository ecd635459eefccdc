/*
 * Runs a layer's audio in place through up to four biquads in series. setCoeffs loads the sections
 * and leaves the filter states alone; prepare clears those states, and process carries them from
 * block to block.
 */
#include "engine/realtime/LayerEq.h"

namespace belvarion::engine
{

void LayerEq::setCoeffs (const juce::Array<Coefficients::Ptr>& coefficients)
{
    bandCount = std::min (coefficients.size(), maxBands);

    for (int b = 0; b < bandCount; ++b)
    {
        // A null entry keeps the band's earlier design, and the band still counts towards
        // bandCount.
        if (coefficients[b] == nullptr)
            continue;

        this->coefficients[(size_t) b] = coefficients[b];
        sections[(size_t) b].setFrom (*coefficients[b]);
    }
}

void LayerEq::prepare (double, int) noexcept
{
    for (auto& st : states)
        st.reset();
}

void LayerEq::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 1 || bandCount == 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());

    if (buffer.getNumChannels() >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        // Right-channel states start at maxBands, so band 1 uses states 1 and 5.
        for (int b = 0; b < bandCount; ++b)
            runBiquadStereo (sections[(size_t) b], states[(size_t) b], states[(size_t) (maxBands + b)], l, r, numSamples);
    }
    else
    {
        auto* x = buffer.getWritePointer (0);

        for (int b = 0; b < bandCount; ++b)
            runBiquad (sections[(size_t) b], states[(size_t) b], x, numSamples);
    }
}

} // namespace belvarion::engine
