#pragma once

// A compact, self-checking binary record of one organ preset: a seed, a few header values, a preset identifier and
// the 66 catalogue parameter values, written as a fixed little-endian block of 364 bytes ("SLORGN01") guarded by a
// CRC-32, and read back with strict validation. Readers accept larger layouts (a longer header, up to 1024
// parameters, up to 4096 bytes) but never trust a length that the bytes at hand cannot hold.
//
// Threads: plain value types and pure functions; any thread. Nothing allocates or throws.

#include "organ/OrganParameters.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace solmeaorgan
{

struct OrganPresetState
{
    static constexpr std::uint32_t currentFormatWord = 0x00010001u;
    static constexpr std::uint64_t defaultSeed = seedTag ("SOLMEAOR");
    static constexpr std::uint32_t defaultFlags = 7u;

    std::uint32_t formatWord = currentFormatWord;
    std::uint64_t seed = defaultSeed;
    /** Three free flag bits; the defaults set all three and nothing in the organ reads them. */
    std::uint32_t flags = defaultFlags;
    /** NUL-terminated printable ASCII, at most 63 characters. */
    char presetId[64] {};
    float parameters[organParameterCount] {};

    OrganPresetState() noexcept { resetToDefaults(); }

    void resetToDefaults() noexcept;
    /** Copies up to 63 characters; a character outside 0x20..0x7E is not copied, which ends the stored id there. A
        null id leaves the id empty. */
    void setPresetId (const char* id) noexcept;
};

enum class OrganPresetDecodeStatus : std::uint8_t
{
    decoded = 0,
    nullData = 1,
    tooShort = 2,
    badMagic = 3,
    unsupportedVersion = 4,
    badLayout = 5,
    checksumMismatch = 6
};

struct OrganPresetStateCodec
{
    static constexpr std::size_t encodedSize = 364;
    static constexpr std::size_t minimumSize = 100;
    static constexpr std::size_t maximumSize = 4096;

    /** (false, 0) for a null buffer or one shorter than 364 bytes; otherwise the block and (true, 364). */
    static std::pair<bool, std::size_t> encode (const OrganPresetState& state, std::uint8_t* out, std::size_t capacity) noexcept;
    /** `out` is written only when the result is `decoded`. */
    static OrganPresetDecodeStatus decode (const std::uint8_t* data, std::size_t size, OrganPresetState& out) noexcept;
    /** CRC-32 (IEEE 802.3, as zlib computes it); 0 for null data or size 0. */
    static std::uint32_t checksum (const std::uint8_t* data, std::size_t size) noexcept;
};

} // namespace solmeaorgan
