#pragma once

// Sound files the stage tools' tests hand to the workstation: sines of a chosen length, level and channel count,
// copies cut short the way an interrupted copy leaves them, and a General MIDI bank of the four sounds the quick
// setup looks for.

#include "tests/support/SoundFontBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace belvarion::test
{

/** A 16-bit WAV of `seconds` of a sine at `hz` and `amplitude` on every one of its `channels`. */
inline juce::File writeSineWav (const juce::File& file, double rate, double hz, float amplitude, double seconds, int channels = 2)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const int frames = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> data (channels, frames);

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            data.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (data, 0, frames);
    return file;
}

/** Where a WAV file's sample bytes begin (after its "data" chunk's header); −1 when there is none. */
inline juce::int64 wavSampleBytesStart (const juce::File& file)
{
    juce::MemoryBlock whole;
    file.loadFileAsData (whole);
    const auto* bytes = static_cast<const char*> (whole.getData());

    for (size_t i = 12; i + 8 <= whole.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            return (juce::int64) i + 8;

    return -1;
}

/** Keeps the first `bytes` of the file, as a copy interrupted there leaves it: its header still promises all. */
inline void cutFileTo (const juce::File& file, juce::int64 bytes)
{
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    ASSERT_LT (bytes, (juce::int64) whole.getSize());
    ASSERT_TRUE (file.replaceWithData (whole.getData(), (size_t) bytes));
}

/** A General MIDI SoundFont of four presets of bank 0, each a looped sine of its own pitch: "Grand Piano" (program
    0), "Drawbar Organ" (16), "String Ensemble" (48) and "Warm Pad" (89). */
inline bool writeFourSoundGeneralMidiBank (const juce::File& file)
{
    SoundFontBuilder b;
    const auto tone = [&b] (const char* name, int period)
    {
        return b.addInstrument (name, { { b.addSineSample (name, period, 40, 44100, 60, 0.4f) } });
    };
    b.addPreset ("Grand Piano", 0, 0, tone ("piano", 100));
    b.addPreset ("Drawbar Organ", 0, 16, tone ("organ", 80));
    b.addPreset ("String Ensemble", 0, 48, tone ("strings", 120));
    b.addPreset ("Warm Pad", 0, 89, tone ("pad", 140));
    return file.getParentDirectory().createDirectory() && b.writeTo (file);
}

} // namespace belvarion::test
