// The organ preset record: the exact bytes of a written block, its CRC-32, strict decoding with each status, larger
// layouts, and the preset id and flag rules.

#include "organ/OrganPresetState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace solmeaorgan;

namespace
{
    using Block = std::vector<std::uint8_t>;

    /** The reflected CRC-32 of IEEE 802.3, bit by bit, independent of the code under test. */
    std::uint32_t referenceCrc (const std::uint8_t* data, std::size_t size)
    {
        // Starting from all ones makes leading zero bytes affect the result; from zero they would
        // leave the register unchanged.
        std::uint32_t crc = 0xFFFFFFFFu;

        for (std::size_t i = 0; i < size; ++i)
        {
            // In the reflected form data enters at the low end and the register shifts right, so
            // the byte is mixed into the lowest eight bits.
            crc ^= data[i];
            for (int b = 0; b < 8; ++b)
                crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
        }

        return crc ^ 0xFFFFFFFFu;
    }

    // Puts the value together low byte first, so the result is the same whatever the host's byte
    // order. The widening casts come before the shifts because a byte would otherwise promote to
    // int, and a top byte of 0x80 or more would reach the sign bit.
    std::uint32_t u32At (const Block& b, std::size_t at)
    {
        return static_cast<std::uint32_t> (b[at]) | (static_cast<std::uint32_t> (b[at + 1]) << 8)
             | (static_cast<std::uint32_t> (b[at + 2]) << 16) | (static_cast<std::uint32_t> (b[at + 3]) << 24);
    }

    void putU32 (Block& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (v >> (8 * i));
    }

    void putU16 (Block& b, std::size_t at, std::uint16_t v)
    {
        b[at] = static_cast<std::uint8_t> (v);
        b[at + 1] = static_cast<std::uint8_t> (v >> 8);
    }

    // The checksum covers everything except the last four bytes, which hold it. Call this after
    // the last edit of a hand-built block, as any later change makes the stored value stale.
    void seal (Block& b) { putU32 (b, b.size() - 4, referenceCrc (b.data(), b.size() - 4)); }

    Block encoded (const OrganPresetState& state)
    {
        // The ten spare bytes show that the reported length is that of the record and not of the
        // buffer: 32 header + 64 id + 4 * 66 values + 4 checksum = 364.
        Block b (OrganPresetStateCodec::encodedSize + 10, 0xEE);
        const auto [ok, written] = OrganPresetStateCodec::encode (state, b.data(), b.size());
        EXPECT_TRUE (ok);
        EXPECT_EQ (written, 364u);
        // Dropping the spare bytes lets callers use size() as the record length.
        b.resize (written);
        return b;
    }

    /** A block of another layout, built by hand: header size, parameter count and total length of choice. */
    Block handBuilt (std::uint16_t headerSize, std::uint32_t count, std::uint32_t total)
    {
        // Zero filling leaves flags, seed, id, values and checksum all zero. Callers fill in what
        // they need and then call seal, without which the checksum field does not match.
        Block b (total, 0);
        std::memcpy (b.data(), "SLORGN01", 8);
        putU16 (b, 8, 1);
        putU16 (b, 10, headerSize);
        putU32 (b, 12, total);
        putU32 (b, 16, count);
        return b;
    }

    // Compares the floats by their bits, so 0 and -0 count as different, and compares the whole id
    // field, including the bytes after its terminator.
    bool sameState (const OrganPresetState& a, const OrganPresetState& b)
    {
        return a.formatWord == b.formatWord && a.seed == b.seed && a.flags == b.flags
            && std::memcmp (a.presetId, b.presetId, sizeof a.presetId) == 0
            && std::memcmp (a.parameters, b.parameters, sizeof a.parameters) == 0;
    }
}

TEST (OrganPresetState, TheDefaultBlockByteByByte)
{
    const OrganPresetState defaults;
    const auto b = encoded (defaults);

    // Numbers are stored low byte first: 0x6C, 1 is 0x016C, the total of 364. From offset 8 come
    // version 1, header size 32, total, parameter count 66, flags 7 and the eight bytes of the
    // seed.
    const std::uint8_t header[32] = { 'S', 'L', 'O', 'R', 'G', 'N', '0', '1', 1, 0, 32, 0, 0x6C, 1, 0, 0,
                                      66, 0, 0, 0, 7, 0, 0, 0, 'R', 'O', 'A', 'E', 'M', 'L', 'O', 'S' };
    EXPECT_EQ (std::memcmp (b.data(), header, sizeof header), 0);

    // An empty id still takes its full 64 bytes, all zero, so the values start at 96 in this
    // layout.
    for (std::size_t i = 32; i < 96; ++i)
        EXPECT_EQ (b[i], 0) << i;

    for (int i = 0; i < organParameterCount; ++i)
    {
        const auto expected = organParameterCatalog()[i].defaultValue;
        std::uint32_t bits;
        // Copying the bits checks the exact stored pattern, with no tolerance for rounding.
        std::memcpy (&bits, &expected, sizeof bits);
        EXPECT_EQ (u32At (b, 96 + 4 * static_cast<std::size_t> (i)), bits) << i;
    }

    EXPECT_EQ (u32At (b, 360), referenceCrc (b.data(), 360));
    // This is the published check value of CRC-32 for these nine digits, a second reference beside
    // referenceCrc.
    EXPECT_EQ (OrganPresetStateCodec::checksum (reinterpret_cast<const std::uint8_t*> ("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ (OrganPresetStateCodec::checksum (nullptr, 9), 0u);
    EXPECT_EQ (OrganPresetStateCodec::checksum (b.data(), 0), 0u);

    // One byte less than the 364 needed: encode refuses and reports zero bytes written.
    std::uint8_t small[363];
    EXPECT_EQ (OrganPresetStateCodec::encode (defaults, small, sizeof small), std::make_pair (false, std::size_t (0)));
    EXPECT_EQ (OrganPresetStateCodec::encode (defaults, nullptr, 1000), std::make_pair (false, std::size_t (0)));
}

TEST (OrganPresetState, RoundTripAndEveryCorruptedByteIsCaught)
{
    OrganPresetState state;
    state.seed = 0x0102030405060708ull;
    state.flags = 5;
    state.setPresetId ("Culto da Noite");
    state.parameters[4] = 6.0f;
    state.parameters[53] = 0.9f;

    const auto b = encoded (state);
    OrganPresetState back;
    back.seed = 1;
    ASSERT_EQ (OrganPresetStateCodec::decode (b.data(), b.size(), back), OrganPresetDecodeStatus::decoded);
    EXPECT_TRUE (sameState (back, state));

    // Starts at 20 because the earlier bytes hold the magic, version, sizes and count, whose
    // damage can be reported with another status before the checksum is compared. The range runs
    // through the stored checksum itself.
    for (std::size_t i = 20; i < 364; ++i)
    {
        auto corrupt = b;
        corrupt[i] ^= 0x10;
        OrganPresetState untouched;
        // A seed that is not the default shows that a refused decode leaves the target alone.
        untouched.seed = 42;
        ASSERT_EQ (OrganPresetStateCodec::decode (corrupt.data(), corrupt.size(), untouched), OrganPresetDecodeStatus::checksumMismatch) << i;
        EXPECT_EQ (untouched.seed, 42u);
    }
}

TEST (OrganPresetState, DecodeStatuses)
{
    const auto good = encoded (OrganPresetState {});
    OrganPresetState out;

    EXPECT_EQ (OrganPresetStateCodec::decode (nullptr, 364, out), OrganPresetDecodeStatus::nullData);
    // The smallest block has 32 + 64 + 4 = 100 bytes, so 99 is the first length refused as too
    // short.
    EXPECT_EQ (OrganPresetStateCodec::decode (good.data(), 99, out), OrganPresetDecodeStatus::tooShort);

    struct Case
    {
        const char* what;
        std::function<void (Block&)> change;
        OrganPresetDecodeStatus status;
    };

    // The changed blocks are not sealed again, so their checksums are wrong too; the expected
    // statuses therefore also fix the order, with the header checks first. A header of 300 needs
    // 300 + 64 + 4 = 368 bytes and 67 values need 32 + 64 + 268 + 4 = 368, both more than 364.
    const Case cases[] = {
        { "magic", [] (Block& b) { b[7] = '2'; }, OrganPresetDecodeStatus::badMagic },
        { "version before checksum", [] (Block& b) { putU16 (b, 8, 2); }, OrganPresetDecodeStatus::unsupportedVersion },
        { "header below 32", [] (Block& b) { putU16 (b, 10, 31); }, OrganPresetDecodeStatus::badLayout },
        { "total above 4096", [] (Block& b) { putU32 (b, 12, 4097); }, OrganPresetDecodeStatus::badLayout },
        { "total beyond the bytes", [] (Block& b) { putU32 (b, 12, 365); }, OrganPresetDecodeStatus::badLayout },
        { "no room for id and checksum", [] (Block& b) { putU16 (b, 10, 300); }, OrganPresetDecodeStatus::badLayout },
        { "count above 1024", [] (Block& b) { putU32 (b, 16, 1025); }, OrganPresetDecodeStatus::badLayout },
        { "count beyond the total", [] (Block& b) { putU32 (b, 16, 67); }, OrganPresetDecodeStatus::badLayout },
        { "checksum", [] (Block& b) { b[363] ^= 1; }, OrganPresetDecodeStatus::checksumMismatch },
    };

    for (const auto& c : cases)
    {
        auto b = good;
        c.change (b);
        OrganPresetState untouched;
        untouched.flags = 3;
        EXPECT_EQ (OrganPresetStateCodec::decode (b.data(), b.size(), untouched), c.status) << c.what;
        EXPECT_EQ (untouched.flags, 3u) << c.what;
    }
}

TEST (OrganPresetState, OtherLayoutsAndTheHeaderRules)
{
    // The smallest block: a 32-byte header, an id, no parameters.
    auto minimal = handBuilt (32, 0, 100);
    // Only the low three flag bits survive decoding, so 0xFF reads as 7.
    putU32 (minimal, 20, 0xFF);
    putU32 (minimal, 24, 0x99);
    const std::uint8_t id[] = { 0x41, 0x07, 0x42, 0x00, 0x43 };
    std::memcpy (minimal.data() + 32, id, sizeof id);
    seal (minimal);

    OrganPresetState out;
    ASSERT_EQ (OrganPresetStateCodec::decode (minimal.data(), minimal.size(), out), OrganPresetDecodeStatus::decoded);
    EXPECT_EQ (out.seed, 0x99u);
    EXPECT_EQ (out.flags, 7u);
    EXPECT_STREQ (out.presetId, "AB"); // the bell is skipped, the zero ends the id
    EXPECT_EQ (out.parameters[6], organParameterCatalog()[6].defaultValue);

    // A longer header and more parameters than the organ has: values follow 64 bytes after the id, extras ignored,
    // out-of-range values corrected.
    auto wide = handBuilt (40, 70, 40 + 64 + 4 * 70 + 4);
    std::memcpy (wide.data() + 40, "Largo", 5);
    for (int i = 0; i < 70; ++i)
    {
        // Index 4 is above its maximum and index 5 is not a number, so both need correcting. The
        // remainder keeps the lookup inside the 66 rows for the extra values 66 to 69.
        const float v = i == 4 ? 12.5f : (i == 5 ? std::nanf ("") : organParameterCatalog()[i % 66].minimum);
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        putU32 (wide, 40 + 64 + 4 * static_cast<std::size_t> (i), bits);
    }
    seal (wide);

    ASSERT_EQ (OrganPresetStateCodec::decode (wide.data(), wide.size(), out), OrganPresetDecodeStatus::decoded);
    EXPECT_STREQ (out.presetId, "Largo");
    // The target still held 0x99 from the block before, so the default seed here was set by this
    // decode.
    EXPECT_EQ (out.seed, OrganPresetState::defaultSeed); // a zero seed reads as the default
    EXPECT_FLOAT_EQ (out.parameters[4], 8.0f);
    EXPECT_FLOAT_EQ (out.parameters[5], organParameterCatalog()[5].defaultValue);
    EXPECT_FLOAT_EQ (out.parameters[60], organParameterCatalog()[60].minimum);

    // Seed 0 and flags 0xFF on the way out.
    OrganPresetState odd;
    odd.seed = 0;
    odd.flags = 0xFF;
    odd.parameters[2] = std::nanf ("");
    // The round trip fixes only the end result; it does not tell whether encode or decode
    // corrected the seed, flags and value.
    const auto b = encoded (odd);
    ASSERT_EQ (OrganPresetStateCodec::decode (b.data(), b.size(), out), OrganPresetDecodeStatus::decoded);
    EXPECT_EQ (out.seed, OrganPresetState::defaultSeed);
    EXPECT_EQ (out.flags, 7u);
    EXPECT_EQ (out.parameters[2], organParameterCatalog()[2].defaultValue);
}

TEST (OrganPresetState, PresetIdRules)
{
    OrganPresetState s;
    s.setPresetId ("Solo Flute");
    EXPECT_STREQ (s.presetId, "Solo Flute");
    // The setter ends the id at a tab, while decode above skipped a bell and read on.
    s.setPresetId ("Solo\tFlute");
    EXPECT_STREQ (s.presetId, "Solo");
    // The field has 64 bytes, so at most 63 characters fit before the terminating zero.
    s.setPresetId (std::string (70, 'x').c_str());
    EXPECT_EQ (std::strlen (s.presetId), 63u);
    s.setPresetId (nullptr);
    EXPECT_STREQ (s.presetId, "");

    // The tab's position stays zero, which ends the id for a reader too.
    s.setPresetId ("Solo\tFlute");
    const auto b = encoded (s);
    // Offset 36 is the header's 32 bytes plus the four letters of "Solo".
    EXPECT_EQ (b[36], 0);
    OrganPresetState back;
    ASSERT_EQ (OrganPresetStateCodec::decode (b.data(), b.size(), back), OrganPresetDecodeStatus::decoded);
    EXPECT_STREQ (back.presetId, "Solo");
}
