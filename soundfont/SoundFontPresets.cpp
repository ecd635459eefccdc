// A SoundFont 2 file is a RIFF "sfbk" form: an "INFO" list, the "sdta" list with the samples and the "pdta" list
// whose "phdr" chunk holds one 38-byte record per preset (20-byte name, program, bank, then fields not needed here)
// and a closing record. Only the chunk headers on the way and that one chunk are read.

#include "soundfont/SoundFontPresets.h"
#include "files/RegularFiles.h"

#include <algorithm>
#include <cstring>

namespace solmeasf2
{

namespace
{
    constexpr int recordBytes = 38;
    constexpr int maximumPresets = 4096;
    constexpr int maximumChunks = 64;

    struct ChunkHeader
    {
        char id[4] {};
        juce::int64 size = 0;
        juce::int64 body = 0;
    };

    bool readChunkHeader (juce::InputStream& in, juce::int64 end, ChunkHeader& chunk)
    {
        if (in.getPosition() + 8 > end || in.read (chunk.id, 4) != 4)
            return false;

        chunk.size = (juce::int64) (juce::uint32) in.readInt();
        chunk.body = in.getPosition();
        return chunk.body + chunk.size <= end;
    }

    bool chunkIs (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

    /** The bytes of the "phdr" chunk of the "pdta" list, found by walking the chunk headers. */
    juce::MemoryBlock presetRecords (juce::InputStream& in)
    {
        const auto fileEnd = in.getTotalLength();
        ChunkHeader form;
        char kind[4] {};

        if (! readChunkHeader (in, fileEnd, form) || ! chunkIs (form.id, "RIFF") || in.read (kind, 4) != 4 || ! chunkIs (kind, "sfbk"))
            return {};

        const auto formEnd = form.body + form.size;

        for (int i = 0; i < maximumChunks; ++i)
        {
            ChunkHeader list;
            char type[4] {};

            if (! readChunkHeader (in, formEnd, list))
                return {};

            const auto next = list.body + list.size + (list.size & 1);

            if (chunkIs (list.id, "LIST") && list.size >= 4 && in.read (type, 4) == 4 && chunkIs (type, "pdta"))
            {
                const auto listEnd = list.body + list.size;

                for (int j = 0; j < maximumChunks; ++j)
                {
                    ChunkHeader sub;

                    if (! readChunkHeader (in, listEnd, sub))
                        return {};

                    if (chunkIs (sub.id, "phdr"))
                    {
                        if (sub.size < recordBytes || sub.size > (juce::int64) recordBytes * (maximumPresets + 1))
                            return {};

                        juce::MemoryBlock bytes ((size_t) sub.size);

                        if (in.read (bytes.getData(), (int) sub.size) != (int) sub.size)
                            return {};

                        return bytes;
                    }

                    if (! in.setPosition (sub.body + sub.size + (sub.size & 1)))
                        return {};
                }

                return {};
            }

            if (! in.setPosition (next))
                return {};
        }

        return {};
    }

    juce::String printableName (const char* raw)
    {
        juce::String name;

        for (int i = 0; i < 20 && raw[i] != 0; ++i)
            name << (raw[i] >= 0x20 && raw[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) (juce::uint8) raw[i]) : "?");

        return name.trim();
    }
}

std::vector<PresetHeader> readPresetHeaders (const juce::File& file)
{
    // A FIFO in the SoundFonts folder is never opened: its open would wait for a writer.
    const auto raw = belvarion::files::openRegularFile (file);

    if (raw == nullptr)
        return {};

    juce::BufferedInputStream in (*raw, 4096);
    const auto bytes = presetRecords (in);
    const auto count = (int) (bytes.getSize() / recordBytes) - 1;   // the closing record is no preset
    std::vector<PresetHeader> presets;

    for (int i = 0; i < count; ++i)
    {
        const auto* record = static_cast<const char*> (bytes.getData()) + i * recordBytes;
        PresetHeader p;
        p.name = printableName (record);
        p.program = (int) juce::ByteOrder::littleEndianShort (record + 20);
        p.bank = (int) juce::ByteOrder::littleEndianShort (record + 22);
        presets.push_back (p);
    }

    std::stable_sort (presets.begin(), presets.end(), [] (const PresetHeader& a, const PresetHeader& b)
    {
        return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
    });

    for (size_t i = 0; i < presets.size(); ++i)
        presets[i].index = (int) i;

    return presets;
}

} // namespace solmeasf2
