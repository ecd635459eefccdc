/*
 * Synthesises each pad in memory as a one-second sine, then saves it through a WAV writer whose
 * destruction at the end of each pass completes the file.
 */
#pragma once

// A complete continuous-pad folder for the on-screen tests: seven short WAV files "pad_A.wav" .. "pad_G.wav".

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace belvarion::test::app
{

inline void writeOnScreenPadFolder (const juce::File& folder)
{
    folder.createDirectory();

    for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
    {
        juce::AudioBuffer<float> data (2, 48000);

        // Both channels match; pitch rises by letter, so C steps 0.06 radians per sample, about
        // 458 Hz.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample (c, i, 0.2f * (float) std::sin (0.02 * i * (1 + (letter - 'A'))));

        const auto file = folder.getChildFile ("pad_" + juce::String::charToString (letter) + ".wav");
        // An output stream on an existing file appends, so leftovers must go first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        // On failure this returns from the helper only; the calling test carries on.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    }
}

} // namespace belvarion::test::app
