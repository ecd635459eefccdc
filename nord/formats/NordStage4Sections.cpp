/*
 * Converts between the bit fields of Stage 4 blocks and the values in the section structs. A Field
 * gives position, width and a code, and decode and encode apply that code in opposite directions.
 * The parse functions build a FieldReader for each slot, set its `neutral` flag where the block
 * holds morph triples that depend on it, and run the visit functions with it; the writer runs the
 * same visit functions with a FieldWriter. The flag must therefore be set before the visit. Values
 * that depend on the version or on other fields, such as the vibrato delay, the oscillator pair
 * and the piano voicing, are worked out beside the visits.
 */
#include "nord/formats/NordStage4Internal.h"

#include "nord/formats/NordBytes.h"
#include "nord/synth/maps/NordAnalogNumbering.h"

#include <algorithm>

namespace belvarion::nord::stage4
{

// For plain and offset fields a limit of 0 means no upper bound. For signedClamp the limit applies
// on both sides, so 0 would force the result to 0.
int64_t FieldReader::decode (const Field& f) const noexcept
{
    const auto raw = (int64_t) bits (f.bit, f.width);

    switch (f.code)
    {
        case Code::signedClamp:
            // A 4-bit raw 13 sign-extends to -3; raw 8 gives -8, which a limit of 6 holds at -6.
            return std::clamp<int64_t> (bytes::signExtend ((uint32_t) raw, f.width), -f.limit, f.limit);

        case Code::offset:
        {
            // With an offset of -6, raw 8 becomes 2.
            const auto value = raw + f.offset;
            return f.limit > 0 ? std::min<int64_t> (value, f.limit) : value;
        }

        case Code::kbTouch:
            // The stored order runs backwards: raw 0, 1, 2 become 2, 1, 0, and the spare code 3
            // also becomes 0.
            return raw == 3 ? 0 : 2 - raw;

        case Code::plain:
            return f.limit > 0 ? std::min<int64_t> (raw, f.limit) : raw;

        case Code::sceneFlag:
        case Code::morph:
        case Code::morphAlways:
        case Code::panMorph:
            break;
    }

    return raw;
}

// The three channels lie side by side, so with 8-bit channels they start at f.bit, f.bit + 8 and
// f.bit + 16. A code that is not a morph code gives a triple of zeros.
NordMorphTriple FieldReader::decodeTriple (const Field& f) const noexcept
{
    int32_t raw[3];

    for (int i = 0; i < 3; ++i)
        raw[i] = (int32_t) bits (f.bit + i * f.width, f.width);

    int32_t amount[3] = { 0, 0, 0 };

    switch (f.code)
    {
        // With an offset of 127, raw values 0, 140, 0 give 0, 13, 0 in a block without a neutral
        // channel, but -127, 13, -127 in a block that has one.
        case Code::morph:
            // A triple stored as all zeros means no morph; without a neutral channel in the block, a raw 0 is
            // an unset channel rather than the largest negative amount.
            if (raw[0] != 0 || raw[1] != 0 || raw[2] != 0)
                for (int i = 0; i < 3; ++i)
                    amount[i] = (raw[i] == 0 && ! neutral) ? 0 : raw[i] - f.offset;
            break;

        // Here a raw 0 is a real amount, the negative of the offset, even when all three channels
        // are 0.
        case Code::morphAlways:
            for (int i = 0; i < 3; ++i)
                amount[i] = raw[i] - f.offset;
            break;

        // Raw 0 and raw 127 both mean no pan morph, whatever `neutral` says; raw 1 gives -126.
        case Code::panMorph:
            for (int i = 0; i < 3; ++i)
                amount[i] = raw[i] == 0 ? 0 : raw[i] - 127;
            break;

        case Code::plain:
        case Code::signedClamp:
        case Code::offset:
        case Code::kbTouch:
        case Code::sceneFlag:
            break;
    }

    return { amount[0], amount[1], amount[2] };
}

uint32_t FieldWriter::encode (const Field& f, int64_t value) noexcept
{
    // The largest code the field holds; a value beyond the field's range is held at its end, never wrapped into
    // another value.
    const auto top = (int64_t (1) << f.width) - 1;

    switch (f.code)
    {
        case Code::plain:       return (uint32_t) std::clamp<int64_t> (value, 0, f.limit > 0 ? f.limit : top);
        // The mask cuts the two's complement value to the field's width: -3 in 4 bits is stored as
        // 13, which decode extends back to -3.
        case Code::signedClamp: return (uint32_t) std::clamp<int64_t> (value, -f.limit, f.limit) & (uint32_t) top;
        // The clamp works on the decoded value, before the offset is taken off: 9 with an offset
        // of -6 and a limit of 6 is held at 6 and stored as 12. The limit minus the offset has to
        // fit the field's width.
        case Code::offset:      return (uint32_t) (std::clamp<int64_t> (value, f.offset, f.limit > 0 ? f.limit : f.offset + top) - f.offset);
        case Code::kbTouch:     return (uint32_t) (2 - std::clamp<int64_t> (value, 0, 2));
        case Code::sceneFlag:   return value == 1 ? 1u : 0u;
        // Triples go through writeTriple, which adds the offset; a value that comes here is just
        // cut to the field's width.
        case Code::morph:
        case Code::morphAlways:
        case Code::panMorph:
            break;
    }

    return (uint32_t) value & (uint32_t) top;
}

void FieldWriter::writeTriple (const Field& f, const NordMorphTriple& amounts, const char* member, int index) const noexcept
{
    const int64_t top = (int64_t (1) << f.width) - 1;
    const int32_t values[3] = { amounts.wheel, amounts.aftertouch, amounts.pedal };

    // The triple is one field: when any channel runs past the block's end, none is written.
    if (! fits (f.bit, 3 * f.width))
    {
        put (f.bit, 3 * f.width, 0, member, index);
        return;
    }

    // With an offset of 127 and 8 bits, amounts from -127 to 128 map to 0..255 and anything beyond
    // is held at the nearer end.
    for (int i = 0; i < 3; ++i)
        put (f.bit + i * f.width, f.width, (uint32_t) std::clamp<int64_t> ((int64_t) values[i] + f.offset, 0, top), member, index);
}

// Gives an empty text when no field was recorded, which a negative slot marks.
juce::String describeUnwrittenField (const UnwrittenField& field)
{
    if (field.slot < 0 || field.member == nullptr)
        return {};

    // Indexed by slot number, so the order must follow the slot constants. The names hold UTF-8
    // bytes and have to go through fromUTF8.
    static const char* const sections[24] = {
        "global", "órgão", "órgão A", "órgão A", "órgão A", "órgão B", "órgão B", "órgão B",
        "efeitos do órgão", "piano", "piano A", "piano B", "efeitos do piano A", "efeitos do piano B",
        "synth", "synth A", "synth B", "synth C", "synth A", "synth B", "synth C",
        "efeitos do synth A", "efeitos do synth B", "efeitos do synth C"
    };

    auto section = juce::String::fromUTF8 (sections[std::clamp (field.slot, 0, 23)]);
    auto member = juce::String (field.member);

    // The blocks that several layers share name a layer's member as layers[n].x: the layer goes by its letter.
    if (member.startsWith ("layers[") && member.length() > 10 && member[8] == ']' && member[9] == '.')
    {
        // For slot 14, "layers[2].pan" becomes "synth C pan". The test above accepts a
        // single-digit layer index.
        section << " " << juce::String::charToString ((juce::juce_wchar) ('A' + (member[7] - '0')));
        member = member.substring (10);
    }

    if (field.index >= 0)
        member << "[" << field.index << "]";

    return section + " " + member;
}

// The offsets are bit positions of triples with 8-bit channels. One match anywhere is enough to
// mark the whole block.
bool hasAnyNeutralChannel8 (const uint8_t* data, size_t length, const int* offsets, int count, int value) noexcept
{
    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < 3; ++channel)
            if ((int) NordBitReader::readBits (data, length, offsets[i] + 8 * channel, 8) == value)
                return true;

    return false;
}

NordMorphTriple readPanMorphTriple8 (const uint8_t* data, size_t length, int bit) noexcept
{
    // The flag can stay false because the panMorph code never looks at it.
    FieldReader reader { data, length, false };
    return reader.decodeTriple (panMorph (bit));
}

FieldReader readerFor (const NordBitReader& blocks, int slot) noexcept
{
    // The slot is not range-checked, and `neutral` starts false until the caller sets it.
    const auto& s = blocks.slots[(size_t) slot];
    return { s.data, s.length, false };
}

// Some triples in this half rest at 120 instead of 127, so each list is searched for its own
// value; a hit in either one counts.
bool secondHalfHasNeutralChannel (const uint8_t* data, size_t length) noexcept
{
    return hasAnyNeutralChannel8 (data, length, synthSecondHalfNeutralBits, (int) std::size (synthSecondHalfNeutralBits), 127)
        || hasAnyNeutralChannel8 (data, length, synthSecondHalf120Bits, (int) std::size (synthSecondHalf120Bits), 120);
}

int32_t pianoVoicingFromCode (int32_t category, int32_t voicingCode) noexcept
{
    if (category == 3)
        return 0;

    // In category 2 the codes 6..11 repeat 0..5, so 8 becomes 2, while 15 becomes 9 and is held at
    // 5. The remaining categories wrap by four: 6 becomes 2.
    if (category == 2)
        return std::min (voicingCode >= 6 ? voicingCode - 6 : voicingCode, 5);

    return voicingCode % 4;
}

int32_t readVibratoDelay (const uint8_t* data, size_t length, uint32_t synthVersion) noexcept
{
    const auto stored = NordBitReader::readBits (data, length, vibratoDelayBit, 7);

    if (stored == 0 && synthVersion <= 312)
    {
        // Older versions keep the delay as one of four steps at bits 67..68.
        static constexpr int32_t legacySteps[4] = { 2, 7, 12, 20 };

        // Bits 67..68 lie in the ninth byte; a shorter block gets the lowest step.
        if (length * 8 < 72)
            return 2;

        return legacySteps[NordBitReader::readBits (data, length, legacyVibratoDelayBit, 2)];
    }

    // The stored number is one less than the delay: 6 means 7 tenths, and 29 or more gives 30.
    return std::min<int32_t> ((int32_t) stored + 1, 30);
}

void parseLayerFxBlock (const NordBitReader& blocks, int slot, NordLayerFxState& fx) noexcept
{
    auto reader = readerFor (blocks, slot);
    reader.neutral = hasAnyNeutralChannel8 (reader.data, reader.length, fxNeutralBits, (int) std::size (fxNeutralBits), 127);
    visitFxBlock (fx, fx, reader);
}

void parseOrganBlocks (const NordBitReader& blocks, NordOrganSectionState& organ) noexcept
{
    auto levels = readerFor (blocks, organLevelsSlot);
    levels.neutral = hasAnyNeutralChannel8 (levels.data, levels.length, twoLayerNeutralBits, (int) std::size (twoLayerNeutralBits), 127);
    visitOrganBlock1 (organ, organ, levels);

    for (int layer = 0; layer < 2; ++layer)
    {
        auto& l = organ.layers[layer];
        // Each organ layer has three consecutive blocks, hence the stride of 3.
        visitOrganLayerBlock (l, l, readerFor (blocks, organLayerSlot + 3 * layer));
        visitDrawbarBlock (l, l, readerFor (blocks, organDrawbarSlot + 3 * layer));
        visitOrganSwitchBlock (l, l, readerFor (blocks, organSwitchSlot + 3 * layer));
    }

    parseLayerFxBlock (blocks, organFxSlot, organ.fx);
}

void parsePianoBlocks (const NordBitReader& blocks, NordPianoSectionState& piano) noexcept
{
    auto levels = readerFor (blocks, pianoLevelsSlot);
    levels.neutral = hasAnyNeutralChannel8 (levels.data, levels.length, twoLayerNeutralBits, (int) std::size (twoLayerNeutralBits), 127);
    visitTwoLayerLevels (piano, piano, levels);

    for (int layer = 0; layer < 2; ++layer)
    {
        auto& l = piano.layers[layer];
        visitPianoLayerBlock (l, l, readerFor (blocks, pianoLayerSlot + layer));
        // Must follow the visit, which fills the category and the code it is derived from.
        l.voicing = pianoVoicingFromCode (l.category, l.voicingCode);
        parseLayerFxBlock (blocks, pianoFxSlot + layer, l.fx);
    }
}

void parseSynthBlocks (const NordBitReader& blocks, NordSynthSectionState& synth, uint32_t synthVersion) noexcept
{
    auto shared = readerFor (blocks, synthSharedSlot);
    shared.neutral = hasAnyNeutralChannel8 (shared.data, shared.length, synthSharedNeutralBits, (int) std::size (synthSharedNeutralBits), 127);
    visitSynthBlock14 (synth, synth, shared);

    for (int layer = 0; layer < 3; ++layer)
    {
        auto& l = synth.layers[layer];
        auto first = readerFor (blocks, synthFirstHalfSlot + layer);
        auto second = readerFor (blocks, synthSecondHalfSlot + layer);
        first.neutral = hasAnyNeutralChannel8 (first.data, first.length, synthFirstHalfNeutralBits, (int) std::size (synthFirstHalfNeutralBits), 127);
        second.neutral = secondHalfHasNeutralChannel (second.data, second.length);

        visitSynthFirstHalf (l, l, first);
        l.vibratoDelay = readVibratoDelay (first.data, first.length, synthVersion);

        const auto category = (int32_t) second.bits (0, 4);
        // useOscillator must be filled by now. Category 0 becomes bank 1 and category 3 or higher
        // bank 4; a sample layer gets bank 0 whatever the category says.
        l.oscBank = l.useOscillator ? 1 + std::min (category, 3) : 0;
        int type = (int) second.bits (4, 6);
        int wave = (int) second.bits (10, 7);

        // Up to version 308 an analog pair uses another numbering. The call rewrites both locals,
        // so the layer holds the newer numbers for any file version.
        if (synthVersion <= 308 && category == 0)
            nordAnalogLegacyToCanonical (type, wave);

        l.oscType = type;
        l.oscWave = wave;
        visitSynthSecondHalf (l, l, second);

        parseLayerFxBlock (blocks, synthFxSlot + layer, l.fx);
    }
}

} // namespace belvarion::nord::stage4
