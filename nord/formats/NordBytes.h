#pragma once

#include <cstddef>
#include <cstdint>

namespace belvarion::nord::bytes
{

/** Byte readers for the Nord formats. Callers check bounds first; these only assemble the bytes. */
inline uint16_t le16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | (p[1] << 8)); }
inline uint32_t le32 (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
inline uint16_t be16 (const uint8_t* p) noexcept { return (uint16_t) ((p[0] << 8) | p[1]); }
inline uint32_t be24 (const uint8_t* p) noexcept { return ((uint32_t) p[0] << 16) | ((uint32_t) p[1] << 8) | p[2]; }
inline uint32_t be32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}
inline void putLe32 (uint8_t* p, uint32_t v) noexcept
{
    p[0] = (uint8_t) v;
    p[1] = (uint8_t) (v >> 8);
    p[2] = (uint8_t) (v >> 16);
    p[3] = (uint8_t) (v >> 24);
}

/** Two's complement of the low `width` bits. */
inline int32_t signExtend (uint32_t value, int width) noexcept
{
    if (width <= 0 || width >= 32)
        return (int32_t) value;

    const uint32_t sign = 1u << (width - 1);
    value &= (sign << 1) - 1u;
    return (int32_t) (value ^ sign) - (int32_t) sign;
}

} // namespace belvarion::nord::bytes
