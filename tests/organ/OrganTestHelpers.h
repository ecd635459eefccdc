#pragma once

// Small measuring tools shared by the organ tests: rendering blocks through the layer processor with MIDI at given
// positions, and level, pitch and finiteness of rendered audio.

#include "organ/SolmeaOrganLayerProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace organtest
{

inline std::unique_ptr<solmeaorgan::SolmeaOrganLayerProcessor> preparedOrgan (std::uint64_t seed = 0x1234,
                                                                               std::uint64_t maximumBlock = 8192,
                                                                               solmeaorgan::SolmeaOrganFamily family = solmeaorgan::SolmeaOrganFamily::tonewheel,
                                                                               std::uint8_t quality = 1)
{
    auto organ = std::make_unique<solmeaorgan::SolmeaOrganLayerProcessor>();
    solmeaorgan::SolmeaOrganLayerPrepareSpec spec;
    spec.sampleRate = 48000.0;
    spec.maximumBlock = maximumBlock;
    spec.seed = seed;
    spec.family = family;
    spec.quality = quality;

    if (! organ->prepare (spec))
        return nullptr;

    return organ;
}

/** Renders `blocks` blocks of `blockSize` into one long stereo recording; `midiFor` fills each block's MIDI. */
inline juce::AudioBuffer<float> render (solmeaorgan::SolmeaOrganLayerProcessor& organ, int blocks, int blockSize,
                                        const std::function<void (int block, juce::MidiBuffer&)>& midiFor = {})
{
    juce::AudioBuffer<float> out (2, blocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (midiFor)
            midiFor (b, midi);

        organ.processBlock (block, midi, nullptr);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    return out;
}

inline double rms (const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (data[i]) * data[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return rms (b.getReadPointer (channel, start), length);
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** Frequency of the strongest component between lo and hi Hz, by a fine scan of single-bin DFTs. */
inline double dominantFrequency (const float* data, int n, double sampleRate, double lo, double hi, double step = 0.25)
{
    double bestFrequency = lo, bestPower = -1.0;

    // The Hann window is the same for every frequency of the scan.
    std::vector<double> window ((size_t) std::max (n, 0));

    for (int i = 0; i < n; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));

    for (double f = lo; f <= hi; f += step)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        double re = 0.0, im = 0.0;

        for (int i = 0; i < n; ++i)
        {
            // The C library's sincos gives the very values of its sin and cos, in one call.
            double sine = 0.0, cosine = 0.0;
            ::sincos (w * i, &sine, &cosine);
            re += data[i] * window[(size_t) i] * cosine;
            im -= data[i] * window[(size_t) i] * sine;
        }

        const double power = re * re + im * im;

        if (power > bestPower)
        {
            bestPower = power;
            bestFrequency = f;
        }
    }

    return bestFrequency;
}

/** Index of the first sample whose magnitude exceeds the threshold, or -1. */
inline int firstAbove (const float* data, int n, float threshold)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

} // namespace organtest

namespace organtest
{

/** Only the upper 8' drawbar, rotary stopped and dry, no leakage, crosstalk or click; then lets the drawbars
    settle so that later measurements start from a quiet, steady organ. */
inline void cleanVoice (solmeaorgan::SolmeaOrganLayerProcessor& organ)
{
    using namespace solmeaorgan;

    for (int id = OrganParam::upper16; id <= OrganParam::pedal8; ++id)
        organ.setParameterPlain (id, 0.0f);

    organ.setParameterPlain (OrganParam::upper8, 8.0f);
    organ.setParameterPlain (OrganParam::lower8, 8.0f);
    organ.setParameterPlain (OrganParam::pedal16, 8.0f);
    organ.setParameterPlain (OrganParam::rotaryMode, 0.0f);
    organ.setParameterPlain (OrganParam::rotaryMix, 0.0f);
    organ.setParameterPlain (OrganParam::characterLeakage, 0.0f);
    organ.setParameterPlain (OrganParam::characterCrosstalk, 0.0f);
    organ.setParameterPlain (OrganParam::contactsClick, 0.0f);
    render (organ, 20, 512);
}

inline juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

} // namespace organtest
