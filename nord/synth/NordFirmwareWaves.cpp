// The reader of the instrument's waves in a Stage 4 OS update file: the section header search, the LZO1X
// decompression, the wave directory search and the building of each wave's pitch slots.

#include "nord/synth/NordFirmwareWaves.h"
#include "files/RegularFiles.h"

#include "nord/synth/maps/NordSynthCatalogue.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace belvarion::nord
{

namespace
{
    // Covers every header field read below, the last of which ends at byte 88.
    constexpr size_t updateHeaderSize = 112;
    // Seven little-endian 32-bit words.
    constexpr int directoryRecordSize = 28;
    // Shorter runs of valid records are passed over as chance matches.
    constexpr int minimumDirectoryRun = 8;
    constexpr int maxSlotLength = 16384;
    constexpr int guardSamples = 12;

    uint32_t readBigEndian32 (const uint8_t* p) noexcept
    {
        // Each byte is widened to unsigned before shifting; a top byte such as 0xC0 would not fit
        // a signed int after a shift by 24.
        return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
    }

    uint32_t readLittleEndian32 (const uint8_t* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    int16_t readLittleEndian16 (const uint8_t* p) noexcept
    {
        // Goes through uint16_t so the top bit becomes the sign: bytes FE FF give -2.
        return (int16_t) (uint16_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8));
    }

    bool stopRequested (const NordFirmwareWaves::StopCheck& shouldStop)
    {
        // An empty function must be tested first, since calling it would throw.
        return shouldStop != nullptr && shouldStop();
    }

    /** One directory record's words, checked against the image. */
    struct DirectoryRecord
    {
        // Offsets from the start of the image, no longer addresses; sampleCount counts 16-bit
        // samples.
        uint32_t nameOffset = 0, headerOffset = 0, tableOffset = 0, sampleOffset = 0, sampleCount = 0;
    };

    // On false, out is left untouched. On true, fromImage may read the table, the 16 header bytes
    // and all samples without further bounds checks.
    bool readDirectoryRecord (const uint8_t* image, size_t size, size_t at, DirectoryRecord& out) noexcept
    {
        if (at + directoryRecordSize > size)
            return false;

        const uint8_t* p = image + at;
        // The two constants first: they reject almost every offset at once.
        if (readLittleEndian32 (p + 8) != 8 || readLittleEndian32 (p + 16) != 512)
            return false;

        const uint32_t base = NordFirmwareWaves::imageBaseAddress;
        const uint32_t name = readLittleEndian32 (p);
        const uint32_t header = readLittleEndian32 (p + 4);
        const uint32_t table = readLittleEndian32 (p + 12);
        const uint32_t data = readLittleEndian32 (p + 20);
        const uint32_t count = readLittleEndian32 (p + 24);

        // Must come before the subtractions below, which would otherwise wrap to huge offsets.
        if (name < base || header < base || table < base || data < base)
            return false;
        if (count < 1 || count > 1048575)
            return false;
        // The slot table, 128 entries of 16 bytes, must end exactly where the header begins. The
        // sum is 64-bit so it cannot wrap.
        if ((uint64_t) table + 2048 != header)
            return false;

        // Address 0xC0001000 becomes offset 0x1000. The sums below are 64-bit too, so a large
        // count cannot wrap past the size test.
        const uint64_t nameAt = name - base, headerAt = header - base, tableAt = table - base, dataAt = data - base;
        if (nameAt + 2 > size || headerAt + 16 > size || tableAt + 2048 > size || dataAt + 2ull * count > size)
            return false;

        out = { (uint32_t) nameAt, (uint32_t) headerAt, (uint32_t) tableAt, (uint32_t) dataAt, count };
        return true;
    }

    std::mutex& publishedWavesLock()
    {
        // A local static is initialised on first use, whatever order other static objects are
        // built in.
        static std::mutex m;
        return m;
    }

    std::vector<std::unique_ptr<NordFirmwareWaves>>& publishedWavesKeeper()
    {
        static std::vector<std::unique_ptr<NordFirmwareWaves>> keeper;
        return keeper;
    }
}

//==============================================================================
bool NordFirmwareWave::build (const uint8_t* table, const int16_t* sampleData, size_t sampleCount)
{
    // Clears what an earlier build left. After a false return the wave is only partly filled, and
    // fromImage drops it.
    samples.clear();
    pitchSlots = {};
    // No 32-bit start can equal -1, so the first entry always copies its chunk.
    int64_t previousStart = -1;
    uint32_t previousOffset = 0;

    // Runs from slot 127 down to 0, so the chunks of the high slot numbers come first in samples.
    for (int entry = 127; entry >= 0; --entry)
    {
        const uint8_t* e = table + entry * 16;
        const uint32_t start = readLittleEndian32 (e);
        const uint32_t length = readLittleEndian32 (e + 4);

        if (length > (uint32_t) maxSlotLength)
            return false;

        auto& slot = pitchSlots[(size_t) entry];
        slot.length = (int32_t) length;

        // Neighbouring entries with the same start share one copied chunk, though each keeps its
        // own length. Only the entry handled just before is compared, so a start that returns
        // later is copied again.
        if ((int64_t) start == previousStart)
        {
            slot.offset = previousOffset;
            continue;
        }

        // The length is rounded up to even on its low 16 bits, as the instrument does.
        const uint32_t n = (uint32_t) (((length & 0xffffu) + 1u) & 0xfffeu) | (length & ~0xffffu);
        // Tested before the copy, in 64 bits, so the insert below stays inside sampleData.
        if ((uint64_t) start + n > sampleCount)
            return false;

        // Taken before the insert, so it marks the chunk's first sample.
        slot.offset = (uint32_t) samples.size();
        samples.insert (samples.end(), sampleData + start, sampleData + start + n);

        // The guard: what exists of the chunk's first 12 samples, padded with zeros, so the interpolator never
        // reads past the chunk nor past the image.
        for (int g = 0; g < guardSamples; ++g)
            samples.push_back ((uint32_t) g < n ? sampleData[start + (uint32_t) g] : (int16_t) 0);

        previousStart = start;
        previousOffset = slot.offset;
    }

    // A chunk copied for its own slot passes, having 12 samples after it. A slot that shares a
    // chunk but states a longer length can fail here, and one failure rejects the whole wave.
    for (const auto& slot : pitchSlots)
        if ((uint64_t) slot.offset + (uint64_t) slot.length + 8 > samples.size())
            return false;

    return true;
}

//==============================================================================
bool NordFirmwareWaves::inflate (const uint8_t* source, size_t sourceSize, std::vector<uint8_t>& output, size_t expectedSize)
{
    // The library is initialised once, on the first call, and its result is remembered.
    static const bool lzoReady = lzo_init() == LZO_E_OK;
    if (! lzoReady || source == nullptr || expectedSize == 0)
        return false;

    output.assign (expectedSize, 0);
    // Passed in as the room available and returned as the bytes written, so the decoder cannot
    // write past the output.
    lzo_uint produced = expectedSize;
    const int result = lzo1x_decompress_safe (source, (lzo_uint) sourceSize, output.data(), &produced, nullptr);

    // The end marker must be reached (LZO_E_OK, or trailing input left over) with exactly the stated size.
    return (result == LZO_E_OK || result == LZO_E_INPUT_NOT_CONSUMED) && produced == expectedSize;
}

std::unique_ptr<NordFirmwareWaves> NordFirmwareWaves::fromImage (const uint8_t* image, size_t size)
{
    // Rejects an image too small for even one record.
    if (image == nullptr || size < directoryRecordSize)
        return nullptr;

    // Tries every 4-byte position, as the place of the directory is not known beforehand.
    for (size_t o = 0; o + directoryRecordSize <= size; o += 4)
    {
        DirectoryRecord first;
        if (o + 2 * directoryRecordSize > size || ! readDirectoryRecord (image, size, o, first))
            continue;

        int runLength = 1;
        DirectoryRecord scratchRecord;
        // The run ends at the first record that fails its checks or does not fit in the image.
        while (readDirectoryRecord (image, size, o + (size_t) runLength * directoryRecordSize, scratchRecord))
            ++runLength;

        if (runLength < minimumDirectoryRun)
            continue;

        auto result = std::make_unique<NordFirmwareWaves>();
        std::vector<int16_t> data;

        // A record with an unusable name, shift or slot table is skipped alone; the others still
        // give waves.
        for (int r = 0; r < runLength; ++r)
        {
            DirectoryRecord rec;
            readDirectoryRecord (image, size, o + (size_t) r * directoryRecordSize, rec);

            juce::String name;
            {
                std::string text;
                // Takes up to 32 printable ASCII characters and stops at the first other byte,
                // such as a terminating zero. The size test is needed because the record check
                // covers only the first two bytes of the name.
                for (size_t i = rec.nameOffset; i < size && text.size() < 32; ++i)
                {
                    const auto ch = image[i];
                    if (ch < 32 || ch > 126)
                        break;
                    text.push_back ((char) ch);
                }
                name = juce::String::fromUTF8 (text.data(), (int) text.size());
            }

            const int shift = readLittleEndian16 (image + rec.headerOffset + 12);
            // The name is how a wave is later found, so a wave without one is dropped.
            if (name.isEmpty() || shift < -4 || shift > 0)
                continue;

            data.resize (rec.sampleCount);
            // Decoded byte by byte, so neither the alignment of the image nor the processor's byte
            // order matters.
            for (uint32_t i = 0; i < rec.sampleCount; ++i)
                data[i] = readLittleEndian16 (image + rec.sampleOffset + 2ull * i);

            NordFirmwareWave wave;
            wave.name = name;
            wave.octaveShift = shift;
            if (wave.build (image + rec.tableOffset, data.data(), data.size()))
                result->waves.push_back (std::move (wave));
        }

        // If no wave of the run could be built, the search goes on from the next position.
        if (! result->waves.empty())
            return result;
    }

    return nullptr;
}

std::unique_ptr<NordFirmwareWaves> NordFirmwareWaves::fromUpdateData (const uint8_t* bytes, size_t size, const StopCheck& shouldStop)
{
    if (bytes == nullptr || size < updateHeaderSize)
        return nullptr;

    std::vector<uint8_t> image;

    // Moves one byte at a time because a header may start anywhere. A candidate that fails a later
    // test does not end the search.
    for (size_t h = 0; h + updateHeaderSize <= size; ++h)
    {
        const uint8_t* p = bytes + h;
        if (std::memcmp (p + 20, "SRAM", 4) != 0 || std::memcmp (p + 64, "CODE", 4) != 0)
            continue;

        // Asked only after both tags match, which keeps the byte loop cheap.
        if (stopRequested (shouldStop))
            return nullptr;

        const uint32_t dataOffset = readBigEndian32 (p + 68);
        const uint32_t imageSize = readBigEndian32 (p + 72);
        const uint32_t address = readBigEndian32 (p + 76);
        const uint32_t compressedSize = readBigEndian32 (p + 84);

        // Bounds the image size before inflate allocates it. The address must equal the base that
        // readDirectoryRecord subtracts.
        if (imageSize < 1 || imageSize > maxImageSize || address != imageBaseAddress || compressedSize == 0)
            continue;
        // Offsets count from the header. With size 1000, h = 100 and dataOffset = 112, at most 788
        // compressed bytes fit. The first test keeps the second subtraction from wrapping.
        if (dataOffset > size - h || compressedSize > size - h - dataOffset)
            continue;

        if (! inflate (p + dataOffset, compressedSize, image, imageSize))
            continue;

        if (auto waves = fromImage (image.data(), image.size()))
            return waves;
    }

    return nullptr;
}

std::unique_ptr<NordFirmwareWaves> NordFirmwareWaves::fromUpdateFile (const juce::File& file, const StopCheck& shouldStop)
{
    // Any exception, such as a failed allocation, becomes a null result and does not leave the
    // loader.
    try
    {
        if (! file.existsAsFile() || file.getSize() > (int64_t) maxFileSize)
            return nullptr;

        std::unique_ptr<NordFirmwareWaves> result;

        if (file.hasFileExtension ("zip"))
        {
            const auto archive = belvarion::files::openRegularZip (file);
            auto& zip = *archive;
            // Stops at the first entry that yields waves; entries that cannot be used are passed
            // over.
            for (int i = 0; i < zip.getNumEntries() && result == nullptr; ++i)
            {
                if (stopRequested (shouldStop))
                    return nullptr;

                const auto* entry = zip.getEntry (i);
                // Checks the size the archive states, before anything is unpacked; the block's
                // real size is checked again after reading.
                if (entry == nullptr || entry->uncompressedSize < 1 || entry->uncompressedSize > (int64_t) maxFileSize)
                    continue;

                std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
                if (stream == nullptr)
                    continue;

                juce::MemoryBlock block;
                stream->readIntoMemoryBlock (block, (ssize_t) maxFileSize);
                if (block.getSize() == 0 || block.getSize() > maxFileSize)
                    continue;

                result = fromUpdateData (static_cast<const uint8_t*> (block.getData()), block.getSize(), shouldStop);
            }
        }
        else
        {
            juce::MemoryBlock block;
            if (! belvarion::files::readRegularFile (file, (juce::int64) maxFileSize, block))
                return nullptr;
            result = fromUpdateData (static_cast<const uint8_t*> (block.getData()), block.getSize(), shouldStop);
        }

        // For a zip this is the path of the archive, not of the entry. Sets made directly by
        // fromUpdateData or fromImage have an empty path.
        if (result != nullptr)
            result->sourcePath = file.getFullPathName();
        return result;
    }
    catch (...)
    {
        return nullptr;
    }
}

const NordFirmwareWave* NordFirmwareWaves::find (const juce::String& name) const noexcept
{
    // If two waves share a name, the first one wins. The pointer stays valid as long as the waves
    // vector is not changed.
    for (const auto& w : waves)
        if (w.name == name)
            return &w;
    return nullptr;
}

std::atomic<NordFirmwareWaves*>& NordFirmwareWaves::slot() noexcept
{
    static std::atomic<NordFirmwareWaves*> current { nullptr };
    return current;
}

void NordFirmwareWaves::publish (std::unique_ptr<NordFirmwareWaves> waves)
{
    // A failed load therefore leaves the set already published in place.
    if (waves == nullptr)
        return;

    std::lock_guard<std::mutex> lock (publishedWavesLock());
    auto* raw = waves.get();
    // The keeper takes ownership before the pointer becomes visible. When the vector grows it
    // moves only the unique_ptrs, so raw and all earlier pointers stay valid.
    publishedWavesKeeper().push_back (std::move (waves));
    slot().store (raw, std::memory_order_release);
}

const NordFirmwareWave* firmwareWaveFor (const NordSynthParams& p) noexcept
{
    // Pairs with the release store in publish(), so a reader that sees the pointer also sees the
    // finished waves.
    const auto* set = NordFirmwareWaves::slot().load (std::memory_order_acquire);
    if (set == nullptr)
        return nullptr;

    const char* wanted = nullptr;
    // Wave numbers above 4 are looked up as 4; waves below 2 in this category have no instrument
    // wave here and do not reach this lookup.
    if (p.oscBank == analogBank && p.oscCategory == 6 && p.oscWave >= 2)
        wanted = nordSuperWaveIdentifier (std::min (p.oscWave, 4));
    else if (p.oscBank == waveBank)
        wanted = nordWaveIdentifier (nordWaveTableIndex (p.oscCategory, p.oscWave));
    else
        return nullptr;

    // Compares with the plain text directly; find() would first need a juce::String, whose
    // creation can allocate on the render thread.
    for (const auto& w : set->waves)
        if (w.name == wanted)
            return &w;
    return nullptr;
}

} // namespace belvarion::nord
