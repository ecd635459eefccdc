#pragma once

// A 16-bit PCM WAV written byte by byte, so that its header can say what its data is not: a length the file does
// not hold, no channels, no sample rate, or a file cut inside its header.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace belvarion::test
{

struct RawWav
{
    int channels = 1;               // as the header states it; the data holds at least one channel
    juce::uint32 sampleRate = 44100;
    int frames = 22050;             // a 441 Hz sine at 0.4 of full scale
    int statedFrames = -1;          // the data chunk's length in frames; −1: `frames`
    juce::int64 keptBytes = -1;     // the file cut after this many bytes; −1: whole

    /** The canonical 44-byte header ("RIFF", "fmt " of 16 bytes, "data") and the samples. */
    juce::MemoryBlock bytes() const
    {
        const int stored = std::max (channels, 1);
        const auto blockAlign = (juce::uint32) std::max (channels, 0) * 2;
        const auto dataBytes = (juce::uint32) (statedFrames >= 0 ? statedFrames : frames) * blockAlign;

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);   // PCM
        out.writeShort ((short) channels);
        out.writeInt ((int) sampleRate);
        out.writeInt ((int) (sampleRate * blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < stored; ++c)
                out.writeShort ((short) std::lround (0.4 * 32767.0 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0)));

        auto block = out.getMemoryBlock();

        if (keptBytes >= 0 && (size_t) keptBytes < block.getSize())
            block.setSize ((size_t) keptBytes);

        return block;
    }

    /** Writes the bytes, also none (the framework's replace would delete the file instead). */
    bool writeTo (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        const auto block = bytes();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || (block.getSize() > 0 && ! out.write (block.getData(), block.getSize())))
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }
};

} // namespace belvarion::test
