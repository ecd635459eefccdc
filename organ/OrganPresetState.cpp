/*
 * Converts a preset to and from a byte block with a 32-byte header, a 64-byte identifier field,
 * the parameter floats and a closing checksum. The byte helpers fix the order of the bytes, so the
 * block does not depend on the machine's own. encode() fills the block from front to back and
 * computes the checksum last; decode() tests size, magic, version, layout and checksum in that
 * order before it takes any value into the state. Both directions pass parameter values through
 * the catalogue's limits.
 */
#include "organ/OrganPresetState.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace solmeaorgan
{

namespace
{
    // Exactly eight characters with no terminator, so it is copied and compared by size, not as a
    // string.
    constexpr char magic[8] = { 'S', 'L', 'O', 'R', 'G', 'N', '0', '1' };
    constexpr std::uint16_t formatVersion = 1;
    // Magic 8, version 2, header size 2, total 4, count 4, flags 4 and seed 8 bytes make 32.
    constexpr std::uint16_t writtenHeaderSize = 32;
    constexpr std::uint32_t maximumParameterCount = 1024;

    bool printable (unsigned char c) noexcept { return c >= 0x20 && c <= 0x7E; }

    std::uint16_t readU16 (const std::uint8_t* p) noexcept { return static_cast<std::uint16_t> (p[0] | (p[1] << 8)); }

    std::uint32_t readU32 (const std::uint8_t* p) noexcept
    {
        // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more moved up
        // by 24 bits would not fit.
        return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
             | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
    }

    std::uint64_t readU64 (const std::uint8_t* p) noexcept
    {
        return static_cast<std::uint64_t> (readU32 (p)) | (static_cast<std::uint64_t> (readU32 (p + 4)) << 32);
    }

    void writeU16 (std::uint8_t* p, std::uint16_t v) noexcept
    {
        p[0] = static_cast<std::uint8_t> (v);
        p[1] = static_cast<std::uint8_t> (v >> 8);
    }

    // Low byte first: 364 is 0x16C and is written as 6C 01 00 00.
    void writeU32 (std::uint8_t* p, std::uint32_t v) noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t> (v >> (8 * i));
    }

    void writeU64 (std::uint8_t* p, std::uint64_t v) noexcept
    {
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<std::uint8_t> (v >> (8 * i));
    }
}

//==============================================================================
void OrganPresetState::resetToDefaults() noexcept
{
    formatWord = currentFormatWord;
    seed = defaultSeed;
    flags = defaultFlags;
    std::memset (presetId, 0, sizeof presetId);
    const auto* catalogue = organParameterCatalog();

    for (int i = 0; i < organParameterCount; ++i)
        parameters[i] = catalogue[i].defaultValue;
}

void OrganPresetState::setPresetId (const char* id) noexcept
{
    // Cleared before copying, so no tail of an earlier id remains and the last byte stays zero.
    // For the same reason id must not point into presetId itself.
    std::memset (presetId, 0, sizeof presetId);

    if (id == nullptr)
        return;

    for (int i = 0; i < 63 && id[i] != '\0'; ++i)
        if (printable (static_cast<unsigned char> (id[i])))
            presetId[i] = id[i];
}

//==============================================================================
std::uint32_t OrganPresetStateCodec::checksum (const std::uint8_t* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return 0;

    // The inner call returns zlib's starting value, and crc32_z takes a full size_t length.
    return static_cast<std::uint32_t> (crc32_z (crc32_z (0L, Z_NULL, 0), data, size));
}

std::pair<bool, std::size_t> OrganPresetStateCodec::encode (const OrganPresetState& state, std::uint8_t* out, std::size_t capacity) noexcept
{
    if (out == nullptr || capacity < encodedSize)
        return { false, 0 };

    std::memcpy (out, magic, sizeof magic);
    writeU16 (out + 8, formatVersion);
    writeU16 (out + 10, writtenHeaderSize);
    writeU32 (out + 12, static_cast<std::uint32_t> (encodedSize));
    writeU32 (out + 16, static_cast<std::uint32_t> (organParameterCount));
    // Zeroes the rest first, which leaves the identifier's last byte, at offset 95, as the
    // terminator that the 63-character loop does not write.
    std::memset (out + 20, 0, encodedSize - 20);
    writeU32 (out + 20, state.flags);
    writeU64 (out + 24, state.seed != 0 ? state.seed : OrganPresetState::defaultSeed);

    for (int i = 0; i < 63; ++i)
    {
        const auto c = static_cast<unsigned char> (state.presetId[i]);
        out[32 + i] = printable (c) ? c : 0;
    }

    for (int i = 0; i < organParameterCount; ++i)
    {
        std::uint32_t bits;
        // The index doubles as the catalogue id. Values are made legal here too, because the
        // state's array is public and can hold anything.
        const auto value = sanitiseOrganParameter (i, state.parameters[i]);
        std::memcpy (&bits, &value, sizeof bits);
        writeU32 (out + 96 + 4 * i, bits);
    }

    // Must come last, as it covers the 360 bytes before it: 96 + 4 * 66 = 360.
    writeU32 (out + 360, checksum (out, 360));
    return { true, encodedSize };
}

OrganPresetDecodeStatus OrganPresetStateCodec::decode (const std::uint8_t* data, std::size_t size, OrganPresetState& out) noexcept
{
    if (data == nullptr)
        return OrganPresetDecodeStatus::nullData;

    if (size < minimumSize)
        return OrganPresetDecodeStatus::tooShort;

    if (std::memcmp (data, magic, sizeof magic) != 0)
        return OrganPresetDecodeStatus::badMagic;

    if (readU16 (data + 8) != formatVersion)
        return OrganPresetDecodeStatus::unsupportedVersion;

    // Widened to 64 bits so that the sums in the layout test cannot wrap.
    const std::uint64_t headerSize = readU16 (data + 10);
    const std::uint64_t total = readU32 (data + 12);
    const std::uint64_t count = readU32 (data + 16);

    // The 68 is the 64-byte identifier plus the 4-byte checksum. A count of 66 needs 32 + 68 + 264
    // = 364 bytes; a count of 67 with a total of 364 is refused. Bytes beyond the stated total are
    // allowed and ignored.
    if (headerSize < writtenHeaderSize || total > maximumSize || size < total || headerSize + 68 > total
        || count > maximumParameterCount || headerSize + 68 + 4 * count > total)
        return OrganPresetDecodeStatus::badLayout;

    // The layout test has ensured a total of at least 100, so the subtraction cannot wrap, and a
    // total within size.
    if (readU32 (data + total - 4) != checksum (data, static_cast<std::size_t> (total - 4)))
        return OrganPresetDecodeStatus::checksumMismatch;

    // Starts out with the defaults, so a block with only 60 parameters leaves ids 60 to 65 at
    // theirs.
    OrganPresetState state;
    state.formatWord = OrganPresetState::currentFormatWord;
    state.flags = readU32 (data + 20) & 7u;
    const auto seed = readU64 (data + 24);
    state.seed = seed != 0 ? seed : OrganPresetState::defaultSeed;

    // Unlike setPresetId, an unprintable byte is skipped here rather than ending the id; a zero byte ends it.
    int length = 0;

    // Stopping at 63 characters keeps the final zero. The bytes 'a', 0x01, 'b' give "ab".
    for (std::uint64_t i = 0; i < 64 && length < 63; ++i)
    {
        const auto c = data[headerSize + i];

        if (c == 0)
            break;

        if (printable (c))
            state.presetId[length++] = static_cast<char> (c);
    }

    // Extra parameters in a larger block are left unread, which keeps the index within the state's
    // array.
    const auto parameterCount = std::min<std::uint64_t> (count, organParameterCount);

    for (std::uint64_t i = 0; i < parameterCount; ++i)
    {
        const auto bits = readU32 (data + headerSize + 64 + 4 * i);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        state.parameters[i] = sanitiseOrganParameter (static_cast<OrganParameterId> (i), value);
    }

    out = state;
    return OrganPresetDecodeStatus::decoded;
}

} // namespace solmeaorgan
