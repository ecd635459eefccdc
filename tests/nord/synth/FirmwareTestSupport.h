#pragma once

// Synthetic Stage 4 OS update files for the wave reader's tests: a memory image holding a wave directory, packed
// with the LZO library's own LZO1X compressor behind a section header, raw or inside a zip.

#include <juce_core/juce_core.h>

#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace belvarion::test::firmware
{

using Bytes = std::vector<uint8_t>;

/** One wave of the directory: its name bytes, octave shift, 128 slot entries {start, length} and samples. */
struct WaveSpec
{
    std::string name = "Bell";
    int16_t octaveShift = 0;
    std::vector<std::pair<uint32_t, uint32_t>> slots = std::vector<std::pair<uint32_t, uint32_t>> (128, { 0u, 64u });
    std::vector<int16_t> samples = std::vector<int16_t> (256, 0);
};

/** A wave whose every slot plays a chunk of `length` samples holding 2^-octaveShift cycles of a sine. */
inline WaveSpec sineWave (const std::string& name, uint32_t length = 64, int16_t octaveShift = 0)
{
    const double periods = std::ldexp (1.0, -octaveShift);
    WaveSpec w;
    w.name = name;
    w.octaveShift = octaveShift;
    w.samples.resize (length);
    for (uint32_t i = 0; i < length; ++i)
        w.samples[i] = (int16_t) std::lround (12000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * periods * i / length));
    w.slots.assign (128, { 0u, length });
    return w;
}

inline void putLe32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}

inline void putBe32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (24 - 8 * i));
}

/** A memory image with a wave directory of the given waves at offset 64; `extraBadRecords` garbage records are
    not added (a shorter run is made by passing fewer waves). */
inline Bytes buildImage (const std::vector<WaveSpec>& waves)
{
    constexpr uint32_t base = 0xC0000000u;
    const size_t directoryAt = 64;
    Bytes image (directoryAt + 28 * waves.size() + 16, 0);

    const auto align4 = [&image] { while (image.size() % 4 != 0) image.push_back (0); };

    for (size_t w = 0; w < waves.size(); ++w)
    {
        const auto& spec = waves[w];
        align4();
        const auto nameAt = (uint32_t) image.size();
        image.insert (image.end(), spec.name.begin(), spec.name.end());
        image.push_back (0);
        image.push_back (0);
        align4();

        const auto tableAt = (uint32_t) image.size();
        image.resize (image.size() + 2048 + 16, 0);
        for (size_t e = 0; e < 128; ++e)
        {
            putLe32 (image, tableAt + e * 16, spec.slots[e].first);
            putLe32 (image, tableAt + e * 16 + 4, spec.slots[e].second);
        }
        const auto headerAt = tableAt + 2048;
        image[headerAt + 12] = (uint8_t) (uint16_t) spec.octaveShift;
        image[headerAt + 13] = (uint8_t) ((uint16_t) spec.octaveShift >> 8);

        const auto dataAt = (uint32_t) image.size();
        for (auto s : spec.samples)
        {
            image.push_back ((uint8_t) (uint16_t) s);
            image.push_back ((uint8_t) ((uint16_t) s >> 8));
        }

        const size_t rec = directoryAt + 28 * w;
        putLe32 (image, rec, base + nameAt);
        putLe32 (image, rec + 4, base + headerAt);
        putLe32 (image, rec + 8, 8);
        putLe32 (image, rec + 12, base + tableAt);
        putLe32 (image, rec + 16, 512);
        putLe32 (image, rec + 20, base + dataAt);
        putLe32 (image, rec + 24, (uint32_t) spec.samples.size());
    }

    return image;
}

/** The image packed with lzo1x_1_compress. */
inline Bytes compress (const Bytes& image)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    (void) ready;
    Bytes out (image.size() + image.size() / 16 + 64 + 3);
    std::vector<uint8_t> work (LZO1X_1_MEM_COMPRESS);
    lzo_uint outLength = out.size();
    lzo1x_1_compress (image.data(), image.size(), out.data(), &outLength, work.data());
    out.resize (outLength);
    return out;
}

/** The fields of a section header that a test may spoil. */
struct HeaderSpec
{
    uint32_t imageSize = 0;        // 0: the image's size
    uint32_t address = 0xC0000000u;
    int64_t compressedSize = -1;   // -1: the real size
};

/** An update file: `lead` junk bytes, the 112-byte header, the compressed image, `trail` junk bytes. */
inline Bytes buildUpdate (const Bytes& image, size_t lead = 37, size_t trail = 19, HeaderSpec spec = {})
{
    const auto packed = compress (image);
    Bytes file (lead, 0x5a);
    const size_t h = file.size();
    file.resize (h + 112, 0);
    std::memcpy (file.data() + h + 20, "SRAM", 4);
    std::memcpy (file.data() + h + 64, "CODE", 4);
    putBe32 (file, h + 68, 112);
    putBe32 (file, h + 72, spec.imageSize != 0 ? spec.imageSize : (uint32_t) image.size());
    putBe32 (file, h + 76, spec.address);
    putBe32 (file, h + 84, spec.compressedSize >= 0 ? (uint32_t) spec.compressedSize : (uint32_t) packed.size());
    file.insert (file.end(), packed.begin(), packed.end());
    file.insert (file.end(), trail, 0xa5);
    return file;
}

/** Eight waves named "W0" … "W7" unless given. */
inline std::vector<WaveSpec> eightWaves()
{
    std::vector<WaveSpec> waves;
    for (int i = 0; i < 8; ++i)
        waves.push_back (sineWave ("W" + std::to_string (i), 64u + 16u * (uint32_t) i));
    return waves;
}

inline void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}

/** A zip file of named entries. */
inline void writeZip (const juce::File& file, const std::vector<std::pair<juce::String, Bytes>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), 9, name, juce::Time::getCurrentTime());
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
}

} // namespace belvarion::test::firmware
