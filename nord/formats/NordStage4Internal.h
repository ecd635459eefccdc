#pragma once

// Shared between the Stage 4 reader's translation units; not part of the library's interface.

#include "nord/formats/NordBitReader.h"
#include "nord/formats/NordStage4Fields.h"
#include "nord/formats/NordStage4Program.h"

#include <type_traits>

namespace belvarion::nord::stage4
{

/** Reads the fields a visitor lists from one block into a record. */
struct FieldReader
{
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool neutral = false;   // the block holds a neutral morph channel

    uint32_t bits (int bit, int width) const noexcept { return NordBitReader::readBits (data, length, bit, width); }

    int64_t decode (const Field& f) const noexcept;
    NordMorphTriple decodeTriple (const Field& f) const noexcept;

    template <typename T, typename U>
    void operator() (const Field& f, T& target, const U&) const noexcept
    {
        if constexpr (std::is_same_v<T, NordMorphTriple>)
            target = decodeTriple (f);
        else if constexpr (std::is_same_v<T, bool>)
            target = decode (f) != 0;
        else
            target = static_cast<T> (decode (f));
    }
};

/** Patches into a block the fields whose values differ between the edited record (first) and the source's. */
struct FieldWriter
{
    uint8_t* data = nullptr;
    size_t length = 0;

    bool fits (int bit, int width) const noexcept { return (size_t) bit + (size_t) width <= length * 8; }

    void put (int bit, int width, uint32_t code) const noexcept
    {
        if (fits (bit, width))
            NordBitReader::writeBits (data, bit, width, code);
    }

    static uint32_t encode (const Field& f, int64_t value) noexcept;
    void writeTriple (const Field& f, const NordMorphTriple& amounts) const noexcept;

    template <typename T, typename U>
    void operator() (const Field& f, const T& mine, const U& source) const noexcept
    {
        if (! f.written || mine == source)
            return;

        if constexpr (std::is_same_v<T, NordMorphTriple>)
            writeTriple (f, mine);
        else
            put (f.bit, f.width, encode (f, (int64_t) mine));
    }
};

FieldReader readerFor (const NordBitReader& blocks, int slot) noexcept;

void parseLayerFxBlock (const NordBitReader& blocks, int slot, NordLayerFxState& fx) noexcept;
void parseOrganBlocks (const NordBitReader& blocks, NordOrganSectionState& organ) noexcept;
void parsePianoBlocks (const NordBitReader& blocks, NordPianoSectionState& piano) noexcept;
void parseSynthBlocks (const NordBitReader& blocks, NordSynthSectionState& synth, uint32_t synthVersion) noexcept;

/** The neutral-channel rule of the synth second-half blocks. */
bool secondHalfHasNeutralChannel (const uint8_t* data, size_t length) noexcept;

/** The piano voicing the editor sets, from the stored code. */
int32_t pianoVoicingFromCode (int32_t category, int32_t voicingCode) noexcept;

/** The vibrato delay of a synth first-half block. */
int32_t readVibratoDelay (const uint8_t* data, size_t length, uint32_t synthVersion) noexcept;

} // namespace belvarion::nord::stage4
