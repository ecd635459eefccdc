#pragma once

// Small signal helpers shared by the effect tests: generators and measurements on plain float arrays.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace fxtest
{

inline std::vector<float> sine (int numSamples, double frequency, double sampleRate, float amplitude,
                                double phase = 0.0)
{
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + phase);

    return out;
}

inline std::vector<float> noise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);

    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

inline float peak (const float* data, int numSamples)
{
    float p = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        p = std::max (p, std::abs (data[i]));

    return p;
}

inline float peak (const std::vector<float>& v, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) v.size();

    return peak (v.data() + start, end - start);
}

inline double rms (const float* data, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];

    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

inline double rms (const std::vector<float>& v, int start = 0, int end = -1)
{
    if (end < 0)
        end = (int) v.size();

    return rms (v.data() + start, end - start);
}

inline bool allFinite (const float* data, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (data[i]))
            return false;

    return true;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

/** Amplitude of one frequency in a signal (single-bin DFT, normalised so a sine of amplitude a reads a). */
inline double toneAmplitude (const float* data, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        // The C library's sincos gives the very values of its sin and cos, in one call.
        double sine = 0.0, cosine = 0.0;
        ::sincos (w, &sine, &cosine);
        re += data[i] * cosine;
        im += data[i] * sine;
    }

    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}

/** Frequency with the largest amplitude between lo and hi Hz, scanned in `step` Hz. */
inline double dominantFrequency (const float* data, int numSamples, double sampleRate, double lo, double hi, double step)
{
    double best = lo, bestAmplitude = -1.0;

    for (double f = lo; f <= hi; f += step)
    {
        const double a = toneAmplitude (data, numSamples, f, sampleRate);

        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }
    }

    return best;
}

/** Runs a stereo block processor over two whole channel arrays in blocks of `blockSize`. */
template <typename Fn>
void renderInBlocks (std::vector<float>& left, std::vector<float>& right, int blockSize, Fn&& processBlock)
{
    const int total = (int) left.size();

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        float* channels[2] = { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, n);
        processBlock (block);
    }
}

} // namespace fxtest
