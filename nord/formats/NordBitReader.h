#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace belvarion::nord
{

/** The blocks of a Stage 4 file as the section readers see them: 24 slots, each a pointer into the caller's
    buffer and a length (an unfilled slot is null with length 0). Owns nothing; lives only during a parse.

    Bit k of a block is bit 7 - k mod 8 of byte k / 8: the stream runs from the most significant bit of byte 0 on,
    and a field's first bit is its most significant one. Bits past the end of a block read as 0, so no read fails. */
struct NordBitReader
{
    struct Slot
    {
        const uint8_t* data = nullptr;
        size_t length = 0;
    };

    std::array<Slot, 24> slots {};

    /** A field of 1..32 bits of a slot (0 for a slot out of range or unfilled). */
    uint32_t read (int slot, int bit, int width) const noexcept
    {
        if (slot < 0 || slot >= (int) slots.size())
            return 0;

        return readBits (slots[(size_t) slot].data, slots[(size_t) slot].length, bit, width);
    }

    static uint32_t readBits (const uint8_t* data, size_t length, int bit, int width) noexcept
    {
        uint32_t value = 0;

        for (int i = 0; i < width; ++i)
        {
            const auto k = (size_t) bit + (size_t) i;
            const auto byte = k / 8;
            const uint32_t b = (data != nullptr && byte < length) ? (data[byte] >> (7 - k % 8)) & 1u : 0u;
            value = (value << 1) | b;
        }

        return value;
    }

    /** Writes the low `width` bits of `value` with their top bit at `bit`. The caller has checked that the field
        lies inside the block. */
    static void writeBits (uint8_t* data, int bit, int width, uint32_t value) noexcept
    {
        for (int i = 0; i < width; ++i)
        {
            const auto k = (size_t) bit + (size_t) i;
            const auto mask = (uint8_t) (1u << (7 - k % 8));
            const auto b = (value >> (width - 1 - i)) & 1u;

            if (b != 0)
                data[k / 8] = (uint8_t) (data[k / 8] | mask);
            else
                data[k / 8] = (uint8_t) (data[k / 8] & ~mask);
        }
    }
};

} // namespace belvarion::nord
