#pragma once

// The sample content the engine benchmarks play: a harmonic stereo tone per zone root, and the 16-bit WAV files the
// streamed runs read from the temporary folder.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace belvarion::bench
{

/** A stereo tone at `root`'s pitch: six harmonics falling as 1/h, the right channel's phases slightly apart. */
inline juce::AudioBuffer<float> instrumentTone (int root, int frames, double sampleRate)
{
    const double hz = 440.0 * std::pow (2.0, (root - 69) / 12.0);
    juce::AudioBuffer<float> b (2, frames);

    for (int c = 0; c < 2; ++c)
    {
        auto* d = b.getWritePointer (c);

        for (int i = 0; i < frames; ++i)
        {
            const double t = i / sampleRate;
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * M_PI * hz * h * t + c * 0.2 * h) / h;

            d[i] = (float) (0.3 * v);
        }
    }

    return b;
}

/** Writes `data` as a stereo 16-bit WAV file; nothing is written when no writer can be made. */
inline void writeWav16 (const juce::File& file, const juce::AudioBuffer<float>& data, double sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    }
}

} // namespace belvarion::bench
