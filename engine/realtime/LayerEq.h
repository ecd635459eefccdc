#pragma once

#include "engine/realtime/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace belvarion::engine
{

/** A layer's automatic EQ: a fixed curve of three or four biquads chosen by the category of what the layer plays
    (the engine's `eqPresetFor`). The curve is designed on the message thread (the framework's coefficient makers)
    and only run on the audio thread, in the framework filter's transposed direct form II; the two channels of a
    band share one reference-counted coefficient object.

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
    /** The design band `band` runs (also that of an unused band); null before its first design. */
    const Coefficients* getCoefficients (int band) const noexcept { return coefficients[(size_t) juce::jlimit (0, 3, band)].get(); }

private:
    // One design per band, shared by both channels; states: bands 0 … 3 of the left channel, then of the right.
    std::array<Coefficients::Ptr, maxBands> coefficients;
    std::array<BiquadSection, maxBands> sections;
    std::array<BiquadState, 2 * maxBands> states;
    int bandCount = 0;
};

} // namespace belvarion::engine
