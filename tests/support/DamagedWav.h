#pragma once

// WAV files damaged the ways a player's copies come: a data size or a RIFF size that lies (a copy cut short, a
// writer that never finished its header), a header cut after 30 bytes, an empty file, a header that names no
// channel or no sample rate, and a whole file of silence. And the table of what the continuous pad makes of each,
// shared by the pad's own tests and the started program's.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace belvarion::test
{

enum class WavDamage
{
    none,
    dataSizeLies,      // the data chunk claims far more than the file holds
    riffSizeLies,      // the RIFF size says 4, as if the file ended after "WAVE"
    thirtyByteHeader,  // the file ends 30 bytes in, inside its format chunk
    empty,             // 0 bytes
    noChannels,        // the format chunk names 0 channels
    zeroRate,          // the format chunk names a sample rate of 0
    onlySilence        // a whole file whose every sample is 0
};

/** One damaged pad WAV: what it is, whether its frames play, and the reason a key that cannot play gives. */
struct PadWavCase
{
    WavDamage damage;
    const char* what;
    bool plays;
    const char* reason;   // UTF-8; empty when it plays
};

inline const std::vector<PadWavCase>& padWavCases()
{
    static const std::vector<PadWavCase> cases {
        { WavDamage::none, "a good file", true, "" },
        { WavDamage::dataSizeLies, "a data size that lies", true, "" },
        { WavDamage::riffSizeLies, "a RIFF size that lies", true, "" },
        { WavDamage::thirtyByteHeader, "a 30-byte header", false, "cabeçalho WAV incompleto" },
        { WavDamage::empty, "a zero-length file", false, "arquivo vazio" },
        { WavDamage::noChannels, "0 channels", false, "o cabeçalho diz 0 canais" },
        { WavDamage::zeroRate, "a sample rate of 0", false, "taxa de amostragem inválida (0 Hz)" },
        { WavDamage::onlySilence, "only silence", false, "só contém silêncio" },
    };
    return cases;
}

/** Where a chunk of a RIFF WAV file begins (its four-letter name), walked from the header; −1 when it has none. */
inline juce::int64 wavChunkAt (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    juce::int64 at = 12;

    while (at + 8 <= (juce::int64) bytes.getSize())
    {
        if (std::memcmp (data + at, id, 4) == 0)
            return at;

        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (data + at + 4);
        at += 8 + length + (length & 1);
    }

    return -1;
}

/** Damages a good WAV file in place. */
inline void damageWav (const juce::File& file, WavDamage damage)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto fmt = wavChunkAt (bytes, "fmt ");
    const auto sound = wavChunkAt (bytes, "data");
    ASSERT_GE (fmt, 0);
    ASSERT_GE (sound, 0);

    const auto write32 = [data] (juce::int64 at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            data[at + i] = (juce::uint8) (value >> (8 * i));
    };

    switch (damage)
    {
        case WavDamage::none: return;
        case WavDamage::dataSizeLies: write32 (sound + 4, 0x7ffff000u); break;
        case WavDamage::riffSizeLies: write32 (4, 4); break;
        case WavDamage::thirtyByteHeader: bytes.setSize (30); break;
        case WavDamage::empty: bytes.setSize (0); break;
        case WavDamage::noChannels: data[fmt + 10] = data[fmt + 11] = 0; break;
        case WavDamage::zeroRate: write32 (fmt + 12, 0); break;
        case WavDamage::onlySilence:
            std::memset (data + sound + 8, 0, (size_t) ((juce::int64) bytes.getSize() - sound - 8));
            break;
    }

    // (The framework deletes a file it is asked to replace with nothing.)
    if (bytes.getSize() == 0)
    {
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk());
    }
    else
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
}

} // namespace belvarion::test
