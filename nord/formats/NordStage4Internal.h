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
    void operator() (const Field& f, T& target, const U&, const char*, int) const noexcept
    {
        if constexpr (std::is_same_v<T, NordMorphTriple>)
            target = decodeTriple (f);
        else if constexpr (std::is_same_v<T, bool>)
            target = decode (f) != 0;
        else
            target = static_cast<T> (decode (f));
    }
};

/** The first field the writer had to change but could not: it runs past the end of its block, or its value has no
    stored form in the source's version. */
struct UnwrittenField
{
    int slot = -1;                  // -1: every changed field was written
    const char* member = nullptr;   // the record's member, as the field tables name it
    int index = -1;                 // its entry, for a member walked in a loop
};

/** Patches into a block the fields whose values differ between the edited record (first) and the source's. A
    field that would run past the end of the block is not written, not even in part, and the first such field is
    kept in `unwritten`: the writer then refuses the whole store. */
struct FieldWriter
{
    uint8_t* data = nullptr;
    size_t length = 0;
    int slot = 0;
    UnwrittenField* unwritten = nullptr;

    bool fits (int bit, int width) const noexcept { return (size_t) bit + (size_t) width <= length * 8; }

    void put (int bit, int width, uint32_t code, const char* member, int index = -1) const noexcept
    {
        if (fits (bit, width))
            NordBitReader::writeBits (data, bit, width, code);
        else
            refuse (member, index);
    }

    /** Keeps a changed field that this block cannot take (the first one of the whole store). */
    void refuse (const char* member, int index = -1) const noexcept
    {
        if (unwritten != nullptr && unwritten->slot < 0)
            *unwritten = { slot, member, index };
    }

    /** The field's code for a value, held at the ends of the field's range. */
    static uint32_t encode (const Field& f, int64_t value) noexcept;
    void writeTriple (const Field& f, const NordMorphTriple& amounts, const char* member, int index) const noexcept;

    template <typename T, typename U>
    void operator() (const Field& f, const T& mine, const U& source, const char* member, int index) const noexcept
    {
        if (! f.written || mine == source)
            return;

        if constexpr (std::is_same_v<T, NordMorphTriple>)
            writeTriple (f, mine, member, index);
        else
            put (f.bit, f.width, encode (f, (int64_t) mine), member, index);
    }
};

/** How a player reads an unwritten field: its section and layer in Portuguese, then the member, for example
    "synth C pan" or "órgão B drawbars[3]". */
juce::String describeUnwrittenField (const UnwrittenField& field);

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
