#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace belvarion::engine
{

/** A layer's automatic EQ: a fixed curve of three or four biquads chosen by the category of what the layer plays
    (the engine's `eqPresetFor`). The curve is designed on the message thread and only run on the audio thread; the
    two channel filters of a band share one reference-counted coefficient object.

    The engine knows this class as `VedizurProcessor::LayerEq`. */
class LayerEq
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    static constexpr int maxBands = 4;

    /** Message thread, while the engine does not process. Band i of both channels takes entry i; bands at or beyond
        min(size, 4) keep what they had and are not run. */
    void setCoeffs (const juce::Array<Coefficients::Ptr>& coefficients);

    /** Clears the state of all eight filters; both arguments are ignored. Audio thread (after the coefficients'
        order is settled) or while the engine does not process. */
    void prepare (double sampleRate, int blockSize) noexcept;

    /** Audio thread. Filters the first numSamples samples of channels 0 and 1 in place through bands 0 … count − 1. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    int getBandCount() const noexcept { return bandCount; }
    /** The coefficients band `band` of the left channel runs (also those of unused bands). */
    const Coefficients* getCoefficients (int band) const noexcept { return filters[(size_t) juce::jlimit (0, 3, band)].coefficients.get(); }

private:
    // Bands 0 … 3 of the left channel, then of the right channel.
    std::array<juce::dsp::IIR::Filter<float>, 8> filters;
    int bandCount = 0;
};

} // namespace belvarion::engine
