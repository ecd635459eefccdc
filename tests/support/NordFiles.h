#pragma once

// Builders of Nord files for tests and benchmarks, written from the layouts the readers document: the CBIN
// container header with its CRC-32, Stage 4 block tables with MSB-first bit fields, piano files with their
// stroke encoder, sample files with their chunks and block coder, and bundle ZIPs. They share no code with the
// readers, so that a reader and its fixture cannot agree on a mistake. Header only: benchmarks use them too.

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace belvarion::test::nordfiles
{

using Bytes = std::vector<uint8_t>;

inline uint32_t zlibCrc32 (const uint8_t* data, size_t size)
{
    return (uint32_t) ::crc32 (::crc32 (0L, Z_NULL, 0), data, (uInt) size);
}

inline void growTo (Bytes& b, size_t size)
{
    if (b.size() < size)
        b.resize (size, 0);
}

inline void putLe16 (Bytes& b, size_t at, uint32_t v) { growTo (b, at + 2); b[at] = (uint8_t) v; b[at + 1] = (uint8_t) (v >> 8); }
inline void putLe32 (Bytes& b, size_t at, uint32_t v) { putLe16 (b, at, v & 0xffff); putLe16 (b, at + 2, v >> 16); }
inline void putBe16 (Bytes& b, size_t at, uint32_t v) { growTo (b, at + 2); b[at] = (uint8_t) (v >> 8); b[at + 1] = (uint8_t) v; }
inline void putBe24 (Bytes& b, size_t at, uint32_t v) { growTo (b, at + 3); b[at] = (uint8_t) (v >> 16); b[at + 1] = (uint8_t) (v >> 8); b[at + 2] = (uint8_t) v; }
inline void putBe32 (Bytes& b, size_t at, uint32_t v) { putBe16 (b, at, v >> 16); putBe16 (b, at + 2, v & 0xffff); }
inline void putText (Bytes& b, size_t at, const std::string& text) { growTo (b, at + text.size()); std::memcpy (b.data() + at, text.data(), text.size()); }

//==============================================================================
/** The 48-byte container header. */
struct CbinSpec
{
    std::string tag = "ns4p";
    uint8_t crcFlag = 1;
    uint8_t flags = 0;
    uint16_t bank = 0;            // u16 at 12
    uint16_t index = 0;           // u16 at 14
    uint32_t word16 = 0;
    uint16_t version = 0;         // u16 at 20
    uint32_t formatVersion = 313; // big-endian at 44
};

inline Bytes cbinHeader (const CbinSpec& s)
{
    Bytes b (48, 0);
    putText (b, 0, "CBIN");
    b[4] = s.crcFlag;
    b[5] = s.flags;
    putText (b, 8, s.tag.substr (0, 4));
    putLe16 (b, 12, s.bank);
    putLe16 (b, 14, s.index);
    putLe32 (b, 16, s.word16);
    putLe16 (b, 20, s.version);
    putBe32 (b, 44, s.formatVersion);
    return b;
}

/** The CRC-32 of bytes 44 to the end, stored little-endian at 24. */
inline void sealCrc (Bytes& file)
{
    putLe32 (file, 24, zlibCrc32 (file.data() + 44, file.size() - 44));
}

//==============================================================================
/** Bit fields written from the most significant bit of each byte on. */
struct MsbBits
{
    Bytes bytes;

    explicit MsbBits (size_t length = 0) : bytes (length, 0) {}

    MsbBits& put (int bit, int width, uint32_t value)
    {
        growTo (bytes, (size_t) (bit + width + 7) / 8);

        for (int i = 0; i < width; ++i)
        {
            const auto k = (size_t) (bit + i);
            const auto mask = (uint8_t) (0x80 >> (k % 8));
            const auto on = ((value >> (width - 1 - i)) & 1u) != 0;
            bytes[k / 8] = on ? (uint8_t) (bytes[k / 8] | mask) : (uint8_t) (bytes[k / 8] & ~mask);
        }

        return *this;
    }

    uint32_t get (int bit, int width) const
    {
        uint32_t v = 0;

        for (int i = 0; i < width; ++i)
        {
            const auto k = (size_t) (bit + i);
            const uint32_t b = k / 8 < bytes.size() ? (bytes[k / 8] >> (7 - k % 8)) & 1u : 0u;
            v = (v << 1) | b;
        }

        return v;
    }
};

/** A Stage 4 file: header, then each block as a length byte and its payload; sealed when the CRC flag is set. */
inline Bytes stage4File (const CbinSpec& header, const std::vector<Bytes>& blocks)
{
    auto b = cbinHeader (header);

    for (const auto& block : blocks)
    {
        b.push_back ((uint8_t) block.size());
        b.insert (b.end(), block.begin(), block.end());
    }

    if (header.crcFlag != 0)
        sealCrc (b);

    return b;
}

/** The block lengths that hold every field of a program: global, organ 1..8, piano 9..13, synth 14..23. */
inline std::array<size_t, 24> stage4FullBlockLengths()
{
    return { 36, 17, 2, 22, 1, 2, 22, 1, 52, 9, 9, 9, 52, 52, 25, 47, 47, 47, 44, 44, 44, 52, 52, 52 };
}

/** 24 zero-filled blocks of full length; the tempo field holds 120 beats per minute. */
inline std::vector<MsbBits> stage4ProgramBlocks()
{
    std::vector<MsbBits> blocks;

    for (auto length : stage4FullBlockLengths())
        blocks.emplace_back (length);

    blocks[0].put (27, 8, 120 - 30);
    return blocks;
}

inline Bytes stage4Program (const std::vector<MsbBits>& blocks, CbinSpec header = {})
{
    std::vector<Bytes> raw;

    for (const auto& b : blocks)
        raw.push_back (b.bytes);

    return stage4File (header, raw);
}

/** The payload offset of block n of a Stage 4 file. */
inline size_t stage4BlockOffset (const Bytes& file, int n)
{
    size_t at = 48;

    for (int i = 0; i < n; ++i)
        at += 1 + file[at];

    return at + 1;
}

//==============================================================================
/** Fixed polynomial prediction of the coded audio: order n uses the binomial row with alternating signs. */
inline int64_t binomialPrediction (int order, const int64_t* newestFirst)
{
    static const int64_t rows[8][7] = { { 0 }, { 1 }, { 2, -1 }, { 3, -3, 1 }, { 4, -6, 4, -1 }, { 5, -10, 10, -5, 1 },
                                        { 6, -15, 20, -15, 6, -1 }, { 7, -21, 35, -35, 21, -7, 1 } };
    int64_t sum = 0;

    for (int j = 0; j < order; ++j)
        sum += rows[order][j] * newestFirst[j];

    return sum;
}

/** One stroke of a piano file: its frames per channel and how to code them. */
struct PianoStroke
{
    uint8_t kindByte = 0;             // low two bits: 0 attack, 1 attack pedal down, 2 release, 3 pedal noise
    uint8_t rawLevel = 64;
    uint8_t partnerLevel = 0;
    std::vector<int32_t> frames[2];   // second channel used in stereo files
    int order = 1;
    int width = 12;
    int16_t historyOldestFirst[2][4] = {};
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint32_t loopDecayRaw = 0x00400000; // 0.5 with 23 fraction bits
    int16_t attenuation = 0;
    uint8_t tuneCents = 0;
    uint8_t releaseModeA = 0, releaseModeB = 0;
    int64_t totalFramesOverride = -1;
    int blockCountOverride = -1;
    int64_t dataOffsetAdjust = 0;
};

struct PianoSpec
{
    std::string tag = "npno";
    uint8_t family = 0;
    uint16_t containerVersion = 1212;
    uint8_t crcFlag = 1;
    uint8_t typeCode = 5;
    uint8_t subtypeCode = 0;
    std::string nameField = "Test Grand";
    int8_t keyMap[128] = {};
    uint16_t strokesPerKey[128] = {};
    uint16_t formatVersion = 1124;
    uint16_t channels = 1;
    uint32_t blockWords = 511;
    size_t chunkAt = 48;
    std::vector<PianoStroke> strokes;
    uint8_t pedalMix[128] = {};
    int8_t keyTune[128] = {};
    int8_t keyLevelA[128] = {};
    int8_t keyLevelB[128] = {};
    int8_t globalLevel = 0;
    size_t minimumSize = 2048;
};

/** Frames per block of a piano file: those that fit in the block's bits, less the 64 never read. */
inline int pianoFramesPerBlock (uint32_t blockWords, int channels, int width)
{
    return (int) ((16 * blockWords - 16) / (uint32_t) (channels * width)) - 64;
}

/** The coded blocks of one stroke (residuals of the prediction from its stored history). Sets `fits` false when
    a residual does not fit the stroke's width. */
inline Bytes encodePianoStroke (const PianoStroke& s, int channels, uint32_t blockWords, int& blockCount, bool* fits = nullptr)
{
    const auto perBlock = pianoFramesPerBlock (blockWords, channels, s.width);
    const auto total = (int) s.frames[0].size();
    blockCount = std::max (1, (total + perBlock - 1) / perBlock);
    Bytes out ((size_t) blockCount * 2 * blockWords, 0);
    int64_t history[2][4];

    for (int c = 0; c < 2; ++c)
        for (int h = 0; h < 4; ++h)
            history[c][h] = s.historyOldestFirst[c][3 - h];

    static const int64_t rows[5][4] = { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, -1, 0, 0 }, { 3, -3, 1, 0 }, { 4, -6, 4, -1 } };

    for (int block = 0; block < blockCount; ++block)
    {
        const auto base = (size_t) block * 2 * blockWords;
        out[base + 1] = (uint8_t) ((s.order << 5) | s.width);
        uint64_t bitIndex = 0;

        for (int f = block * perBlock; f < std::min (total, (block + 1) * perBlock); ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                int64_t prediction = 0;

                for (int j = 0; j < 4; ++j)
                    prediction += rows[s.order][j] * history[c][j];

                const int64_t value = s.frames[c][(size_t) f];
                const int64_t residual = value - prediction;
                const int64_t limit = int64_t (1) << (s.width - 1);

                if (fits != nullptr && (residual < -limit || residual >= limit))
                    *fits = false;

                const auto code = (uint32_t) residual & ((1u << s.width) - 1u);

                // Each 16-bit big-endian word fills from its least significant bit up.
                for (int b = 0; b < s.width; ++b, ++bitIndex)
                {
                    if (((code >> b) & 1u) == 0)
                        continue;

                    const auto word = bitIndex / 16, bit = bitIndex % 16;
                    const auto at = base + 2 + 2 * word;
                    auto w = (uint32_t) ((out[at] << 8) | out[at + 1]);
                    w |= 1u << bit;
                    out[at] = (uint8_t) (w >> 8);
                    out[at + 1] = (uint8_t) w;
                }

                for (int j = 3; j > 0; --j)
                    history[c][j] = history[c][j - 1];

                history[c][0] = value;
            }
        }
    }

    return out;
}

inline Bytes pianoFile (const PianoSpec& spec)
{
    CbinSpec h;
    h.tag = spec.tag;
    h.crcFlag = spec.crcFlag;
    h.bank = spec.family;
    h.version = spec.containerVersion;
    h.formatVersion = 0;
    auto file = cbinHeader (h);
    file.resize (spec.chunkAt, 0);

    const auto c = spec.chunkAt;
    const auto table = c + 1842;
    const auto audioStart = 1842 + 118 * spec.strokes.size();
    Bytes audio;
    std::vector<std::pair<uint32_t, int>> placed;

    for (const auto& s : spec.strokes)
    {
        int blocks = 0;
        const auto coded = encodePianoStroke (s, spec.channels, spec.blockWords, blocks);
        placed.emplace_back ((uint32_t) (audioStart + audio.size()), blocks);
        audio.insert (audio.end(), coded.begin(), coded.end());
    }

    growTo (file, table + 118 * spec.strokes.size());
    putText (file, c, "CNSP");
    file[c + 24] = spec.typeCode;
    file[c + 26] = spec.subtypeCode;
    putText (file, c + 28, spec.nameField.substr (0, 96));

    for (int k = 0; k < 128; ++k)
    {
        file[c + 140 + (size_t) k] = (uint8_t) spec.keyMap[k];
        file[c + 268 + (size_t) k] = (uint8_t) spec.keyLevelA[k];
        file[c + 396 + (size_t) k] = (uint8_t) spec.keyTune[k];
        file[c + 908 + (size_t) k] = (uint8_t) spec.keyLevelB[k];
        file[c + 1181 + (size_t) k] = spec.pedalMix[k];
        putBe16 (file, c + 1570 + 2 * (size_t) k, spec.strokesPerKey[k]);
    }

    file[c + 1036] = (uint8_t) spec.globalLevel;
    putBe16 (file, c + 1564, spec.formatVersion);
    putBe16 (file, c + 1566, spec.channels);
    putBe16 (file, c + 1568, (uint32_t) spec.strokes.size());

    for (size_t i = 0; i < spec.strokes.size(); ++i)
    {
        const auto& s = spec.strokes[i];
        const auto r = table + 118 * i;
        putBe32 (file, r, (uint32_t) ((int64_t) placed[i].first + s.dataOffsetAdjust));
        file[r + 4] = s.kindByte;
        file[r + 5] = s.rawLevel;
        putBe32 (file, r + 6, (uint32_t) (s.totalFramesOverride >= 0 ? s.totalFramesOverride : (int64_t) s.frames[0].size()));
        putBe16 (file, r + 10, (uint32_t) (s.blockCountOverride >= 0 ? s.blockCountOverride : placed[i].second));

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 4; ++j)
                putBe16 (file, r + 12 + 8 * (size_t) ch + 2 * (size_t) j, (uint16_t) s.historyOldestFirst[ch][j]);

        putBe32 (file, r + 28, s.loopStart);
        putBe32 (file, r + 32, s.loopLength);
        putBe32 (file, r + 46, s.loopDecayRaw);
        file[r + 50] = s.tuneCents;
        file[r + 51] = s.partnerLevel;
        putBe16 (file, r + 52, (uint16_t) s.attenuation);
        file[r + 114] = s.releaseModeA;
        file[r + 115] = s.releaseModeB;
    }

    file.insert (file.end(), audio.begin(), audio.end());
    growTo (file, spec.minimumSize);

    if (spec.crcFlag != 0)
        sealCrc (file);

    return file;
}

//==============================================================================
struct NsmpChunk
{
    std::string tag;
    uint32_t version = 0;
    Bytes data;
};

struct NsmpSpec
{
    bool legacy = false;          // three-letter tags, 9-byte chunk headers
    uint16_t version = 400;       // u16 at 20
    bool markerAt44 = true;       // "NSMP" at 44 (current files)
    bool wsMarker = false;        // "W", "S" at 25 and 26 (legacy files with base 24)
    std::vector<NsmpChunk> chunks;
};

/** A sample file: header, then the chunk directory at its default place. */
inline Bytes nsmpFile (const NsmpSpec& spec)
{
    CbinSpec h;
    h.tag = "nsmp";
    h.crcFlag = 0;
    h.version = spec.version;
    h.formatVersion = 0;
    auto file = cbinHeader (h);
    size_t directory;

    if (spec.legacy)
    {
        if (spec.wsMarker)
        {
            file[25] = 'W';
            file[26] = 'S';
            directory = 28;
        }
        else
        {
            directory = 48;
        }
    }
    else
    {
        if (spec.markerAt44)
            putText (file, 44, "NSMP");

        directory = 60;
    }

    file.resize (directory, 0);

    for (const auto& c : spec.chunks)
    {
        const auto at = file.size();

        if (spec.legacy)
        {
            growTo (file, at + 9);
            putText (file, at, c.tag.substr (0, 3));
            putBe16 (file, at + 3, c.version);
            putBe32 (file, at + 5, (uint32_t) c.data.size());
        }
        else
        {
            growTo (file, at + 12);
            putText (file, at, c.tag.substr (0, 4));
            putBe32 (file, at + 4, c.version);
            putBe32 (file, at + 8, (uint32_t) c.data.size());
        }

        file.insert (file.end(), c.data.begin(), c.data.end());
    }

    return file;
}

/** A coded sample stream. Variants 0 and 1 interleave the channels' values in 24- or 32-bit units and end with
    an end header; variant 2 gives each channel its own run of 32-bit words. */
struct NsmpStreamSpec
{
    int variant = 1;
    std::vector<int32_t> channels[2];
    int channelCount = 1;
    int order = 1;
    int width = 12;
    int valuesPerBlock = 256;            // all channels together
    std::vector<int> markedBlocks;       // block numbers whose header carries the mark bit
    bool endHeader = true;               // variants 0 and 1
};

inline Bytes encodeNsmpStream (const NsmpStreamSpec& s)
{
    const int unitBytes = s.variant == 0 ? 3 : 4;
    const int unitBits = 8 * unitBytes;
    const int channels = s.channelCount;
    const auto perChannelTotal = s.channels[0].size();
    std::vector<int32_t> interleaved;

    for (size_t i = 0; i < perChannelTotal; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back (s.channels[c][i]);

    int64_t ring[2][32] = {};
    int ringPos[2] = { 0, 0 };

    auto residualOf = [&] (int c, int32_t value)
    {
        int64_t newest[7];

        for (int j = 0; j < 7; ++j)
            newest[j] = ring[c][(ringPos[c] - 1 - j) & 31];

        const auto residual = (int64_t) value - binomialPrediction (s.order, newest);
        ring[c][ringPos[c]] = value;
        ringPos[c] = (ringPos[c] + 1) & 31;
        return (uint32_t) residual & ((1u << s.width) - 1u);
    };

    auto header = [&] (Bytes& out, int block, int count)
    {
        bool mark = false;

        for (auto m : s.markedBlocks)
            mark = mark || m == block;

        const uint32_t h = (mark ? 0x800000u : 0u) | ((uint32_t) (s.width - 1) << 19) | ((uint32_t) s.order << 14) | (uint32_t) count;

        if (unitBytes == 4)
            out.push_back (0);

        out.push_back ((uint8_t) (h >> 16));
        out.push_back ((uint8_t) (h >> 8));
        out.push_back ((uint8_t) h);
    };

    Bytes out;
    int block = 0;

    if (s.variant != 2)
    {
        for (size_t first = 0; first < interleaved.size(); first += (size_t) s.valuesPerBlock, ++block)
        {
            const auto count = (int) std::min<size_t> ((size_t) s.valuesPerBlock, interleaved.size() - first);
            header (out, block, count);
            std::vector<uint8_t> bits;

            for (int i = 0; i < count; ++i)
            {
                const auto globalIndex = first + (size_t) i;
                const auto code = residualOf ((int) (globalIndex % (size_t) channels), interleaved[globalIndex]);

                for (int b = s.width - 1; b >= 0; --b)
                    bits.push_back ((uint8_t) ((code >> b) & 1u));
            }

            while (bits.size() % (size_t) unitBits != 0)
                bits.push_back (0);

            for (size_t i = 0; i < bits.size(); i += 8)
            {
                uint8_t byte = 0;

                for (int b = 0; b < 8; ++b)
                    byte = (uint8_t) ((byte << 1) | bits[i + (size_t) b]);

                out.push_back (byte);
            }
        }

        if (s.endHeader)
        {
            for (int i = 0; i < unitBytes; ++i)
                out.push_back (0);
        }

        return out;
    }

    // Variant 2: blocks of `valuesPerBlock` values, each channel's share in its own words.
    const auto perBlock = (size_t) (s.valuesPerBlock / channels);

    for (size_t first = 0; first < perChannelTotal; first += perBlock, ++block)
    {
        const auto perChannel = std::min (perBlock, perChannelTotal - first);
        header (out, block, (int) perChannel * channels);
        const auto words = ((size_t) s.width * perChannel + 31) / 32;
        const auto base = out.size();
        out.resize (base + 4 * words * (size_t) channels, 0);

        for (int c = 0; c < channels; ++c)
        {
            std::vector<uint8_t> bits;

            for (size_t i = 0; i < perChannel; ++i)
            {
                const auto code = residualOf (c, s.channels[c][first + i]);

                for (int b = s.width - 1; b >= 0; --b)
                    bits.push_back ((uint8_t) ((code >> b) & 1u));
            }

            bits.resize (words * 32, 0);

            for (size_t k = 0; k < words; ++k)
            {
                uint32_t w = 0;

                for (int b = 0; b < 32; ++b)
                    w = (w << 1) | bits[k * 32 + (size_t) b];

                const auto at = base + 4 * (k * (size_t) channels + (size_t) c);
                out[at] = (uint8_t) (w >> 24);
                out[at + 1] = (uint8_t) (w >> 16);
                out[at + 2] = (uint8_t) (w >> 8);
                out[at + 3] = (uint8_t) w;
            }
        }
    }

    return out;
}

/** The data of one "stk" chunk: its fields, then the coded stream at `streamOffset` (96 in current files, 49 in
    legacy ones). */
struct StkSpec
{
    uint32_t id = 1;
    uint8_t rootKey = 60;
    uint16_t rate = 44100;
    uint8_t channelCode = 1;
    uint32_t gainMantissa = 0;
    uint8_t gainExponent = 0;
    uint32_t marker[4] = { 0, 0, 0, 0 };   // start, second, loop, end
    int32_t loopLevel = 0;
    bool hasLevelDb = false;
    float levelDb = 0.0f;
    size_t streamOffset = 96;
    Bytes stream;
};

inline Bytes stkData (const StkSpec& s)
{
    Bytes d (s.streamOffset, 0);
    putBe32 (d, 0, s.id);
    d[5] = s.rootKey;
    putBe16 (d, 6, s.rate);
    d[8] = s.channelCode;
    putBe24 (d, 9, s.gainMantissa);
    d[12] = s.gainExponent;
    putBe32 (d, 18, s.marker[0]);
    putBe32 (d, 27, s.marker[1]);
    putBe32 (d, 36, s.marker[2]);
    putBe24 (d, 40, (uint32_t) s.loopLevel & 0xffffffu);
    putBe32 (d, 45, s.marker[3]);

    if (s.hasLevelDb)
    {
        uint32_t bits;
        std::memcpy (&bits, &s.levelDb, 4);
        putBe32 (d, 57, bits);
    }

    d.resize (s.streamOffset, 0);
    d.insert (d.end(), s.stream.begin(), s.stream.end());
    return d;
}

struct NsmpZoneRecord
{
    uint8_t rootKey = 60;
    uint8_t keyA = 0, keyB = 127;
    uint8_t fixedOrP = 0;   // byte 5
    uint8_t q = 0;          // byte 7 (map version 21 and later)
    uint32_t sampleId = 1;
    uint8_t r = 0;          // byte 13 (map version 21 and later)
    uint8_t velA = 0, velB = 127;
};

inline void putZoneRecord (Bytes& d, size_t at, const NsmpZoneRecord& z)
{
    growTo (d, at + 16);
    d[at] = z.rootKey;
    d[at + 1] = z.keyA;
    d[at + 2] = z.keyB;
    d[at + 5] = z.fixedOrP;
    d[at + 7] = z.q;
    putBe32 (d, at + 8, z.sampleId);
    d[at + 13] = z.r;
    d[at + 14] = z.velA;
    d[at + 15] = z.velB;
}

/** A zone-table map of version 20 and below: the count at 774, 16-byte records from 775. */
inline Bytes mapZoneTable (const std::vector<NsmpZoneRecord>& zones)
{
    Bytes d (775, 0);
    d[774] = (uint8_t) zones.size();

    for (size_t i = 0; i < zones.size(); ++i)
        putZoneRecord (d, 775 + 16 * i, zones[i]);

    return d;
}

/** A map of version 21 and later: global gain word, 128 key records, unison bytes, zone table from 1318. */
struct MapV21
{
    uint32_t globalWord = 0x800000;            // 24 bits at 0
    uint8_t byte3 = 0;                         // the fourth byte of the word at 0
    uint32_t keyGainWord[128] = {};
    uint8_t partners[128][4] = {};             // A, B, C, D
    bool fillPartnersWithOwnKey = true;
    uint8_t unisonBytes[30] = {};              // offsets 1286..1315
    std::vector<NsmpZoneRecord> zones;
    Bytes trailer;
};

inline Bytes mapVersion21 (const MapV21& m)
{
    Bytes d (1318, 0);
    putBe24 (d, 0, m.globalWord);
    d[3] = m.byte3;

    for (int k = 0; k < 128; ++k)
    {
        const auto at = 6 + 10 * (size_t) k;
        putBe24 (d, at, m.keyGainWord[k]);

        for (int p = 0; p < 4; ++p)
            d[at + 6 + (size_t) p] = m.fillPartnersWithOwnKey ? (uint8_t) k : m.partners[k][p];
    }

    for (int i = 0; i < 30; ++i)
        d[1286 + (size_t) i] = m.unisonBytes[i];

    d[1317] = (uint8_t) m.zones.size();

    for (size_t i = 0; i < m.zones.size(); ++i)
        putZoneRecord (d, 1318 + 16 * i, m.zones[i]);

    d.insert (d.end(), m.trailer.begin(), m.trailer.end());
    return d;
}

/** A mono ramp-and-sine signal of `frames` values that codes well with small residuals. */
inline std::vector<int32_t> testSignal (size_t frames, double cyclesPerFrame = 0.01, double amplitude = 3000.0, double phase = 0.0)
{
    std::vector<int32_t> v (frames);

    for (size_t i = 0; i < frames; ++i)
        v[i] = (int32_t) std::lround (amplitude * std::sin (6.283185307179586 * cyclesPerFrame * (double) i + phase));

    return v;
}

/** A piano named `name` whose every key plays one attack stroke: `frames` values of the test signal at
    `amplitude`. */
inline PianoSpec oneStrokePiano (const std::string& name, size_t frames, double amplitude)
{
    PianoSpec spec;
    spec.nameField = name;
    PianoStroke stroke;
    stroke.frames[0] = testSignal (frames, 0.01, amplitude);
    spec.strokes = { stroke };
    spec.strokesPerKey[60] = 1;

    for (int n = 0; n < 128; ++n)
        spec.keyMap[n] = 60;

    return spec;
}

//==============================================================================
/** A ZIP archive of (entry path, bytes) pairs, in that order. */
inline Bytes zipOf (const std::vector<std::pair<std::string, Bytes>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.second.data(), e.second.size(), true), 0, e.first, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    const auto* p = static_cast<const uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

inline bool writeBytes (const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

} // namespace belvarion::test::nordfiles
