/*
 * Stores the edits of a program by patching a copy of its source file. encodeEditsInto parses the
 * source again and runs the visit functions over both programs, with one FieldWriter per block
 * writing into the copy. The voicing, vibrato delay and oscillator pair are compared and written
 * separately. The writers share one UnwrittenField record, which is checked after the last field
 * and before the checksum is renewed.
 */
#include "nord/formats/NordStage4Internal.h"

#include "nord/formats/NordBytes.h"
#include "nord/synth/maps/NordAnalogNumbering.h"

#include <algorithm>

namespace belvarion::nord
{

namespace
{
    /** The two-bit step that older versions keep next to the vibrato delay. */
    uint32_t legacyVibratoDelayCode (int32_t delay) noexcept
    {
        // Picks the nearest of the reader's steps 2, 7, 12 and 20: a delay of 9 gives code 1 (7),
        // and 16, halfway between 12 and 20, gives code 3.
        if (delay < 5) return 0;
        if (delay <= 9) return 1;
        if (delay <= 15) return 2;
        return 3;
    }

    void writeOscillator (const NordSynthLayerState& mine, const NordSynthLayerState& source,
                          const stage4::FieldWriter& block, uint32_t synthVersion)
    {
        bool analog;

        // A change to bank 0 writes no category; the stored one stays, and a changed type or wave
        // is still handled below.
        if (mine.oscBank != 0 && mine.oscBank != source.oscBank)
        {
            // The category is the bank minus one, so bank 3 is stored as 2.
            const auto category = (mine.oscBank >= 2 && mine.oscBank <= 4) ? (uint32_t) (mine.oscBank - 1) : 0u;
            block.put (0, 4, category, "oscBank");
            analog = mine.oscBank == 1;
        }
        else if (mine.oscType != source.oscType || mine.oscWave != source.oscWave)
        {
            // The category the source file holds decides the numbering.
            analog = block.length == 0 || (block.data[0] >> 4) == 0;
        }
        else
        {
            return;
        }

        // Copies, because the conversion to the older numbering changes both numbers in place.
        int type = mine.oscType, wave = mine.oscWave;

        // An analog pair without a stored form in the older numbering cannot be stored in this file.
        if (synthVersion <= 308 && analog && ! nordAnalogCanonicalToLegacy (type, wave))
        {
            block.refuse ("oscType");
            return;
        }

        // Both numbers are written even if one changed, since the renumbering works on the pair.
        block.put (4, 6, (uint32_t) std::clamp (type, 0, 63), "oscType");
        block.put (10, 7, (uint32_t) std::clamp (wave, 0, 127), "oscWave");
    }
}

std::vector<uint8_t> NordStage4Program::encodeEditsInto (const std::vector<uint8_t>& sourceBytes, juce::String* unwrittenField) const
{
    // The source passes through the same reader, so repairs such as switching on layer A appear on
    // both sides and do not count as edits.
    const auto source = parseFromMemory (sourceBytes.data(), sourceBytes.size(), {}, nullptr);

    if (! source.parsed
        || (source.kind != (uint8_t) NordFormatKind::Stage4Program && source.kind != (uint8_t) NordFormatKind::Stage4Live)
        || source.crcFlag == 0 || source.blockCount < 24)
        return {};

    std::vector<uint8_t> result (sourceBytes);
    stage4::UnwrittenField unwritten;
    stage4::FieldWriter blocks[24];
    size_t position = 48;

    // No bounds checks are needed: the parse above has walked the same 24 lengths. The writers
    // point into `result`, which must not be resized from here on.
    for (int slot = 0; slot < 24; ++slot)
    {
        const size_t length = result[position];
        blocks[slot] = { result.data() + position + 1, length, slot, &unwritten };
        position += 1 + length;
    }

    using namespace stage4;
    // The source's version decides the stored forms, because the file keeps its format.
    const auto version = source.formatVersion;

    visitGlobalBlock (*this, source, blocks[globalSlot]);

    visitOrganBlock1 (organ, source.organ, blocks[organLevelsSlot]);

    for (int layer = 0; layer < 2; ++layer)
    {
        const auto& mine = organ.layers[layer];
        const auto& theirs = source.organ.layers[layer];
        visitOrganLayerBlock (mine, theirs, blocks[organLayerSlot + 3 * layer]);
        visitDrawbarBlock (mine, theirs, blocks[organDrawbarSlot + 3 * layer]);
        visitOrganSwitchBlock (mine, theirs, blocks[organSwitchSlot + 3 * layer]);
    }

    visitFxBlock (organ.fx, source.organ.fx, blocks[organFxSlot]);

    visitTwoLayerLevels (piano, source.piano, blocks[pianoLevelsSlot]);

    for (int layer = 0; layer < 2; ++layer)
    {
        const auto& mine = piano.layers[layer];
        const auto& theirs = source.piano.layers[layer];
        const auto& block = blocks[pianoLayerSlot + layer];
        visitPianoLayerBlock (mine, theirs, block);

        // The stored code is written from the voicing the editor sets; the reader maps it back to the same one.
        if (mine.voicing != theirs.voicing)
            block.put (pianoVoicingBit, 4, (uint32_t) std::clamp (mine.voicing, 0, 5), "voicing");

        visitFxBlock (mine.fx, theirs.fx, blocks[pianoFxSlot + layer]);
    }

    visitSynthBlock14 (synth, source.synth, blocks[synthSharedSlot]);

    for (int layer = 0; layer < 3; ++layer)
    {
        const auto& mine = synth.layers[layer];
        const auto& theirs = source.synth.layers[layer];
        const auto& first = blocks[synthFirstHalfSlot + layer];
        const auto& second = blocks[synthSecondHalfSlot + layer];

        visitSynthFirstHalf (mine, theirs, first);

        if (mine.vibratoDelay != theirs.vibratoDelay)
        {
            // A delay of 7 is stored as 6, and files up to version 312 also get step code 1. An
            // unchanged delay leaves both stored forms as they were.
            const auto delay = std::clamp (mine.vibratoDelay, 1, 30);
            first.put (vibratoDelayBit, 7, (uint32_t) (delay - 1), "vibratoDelay");

            if (version <= 312)
                first.put (legacyVibratoDelayBit, 2, legacyVibratoDelayCode (delay), "vibratoDelay");
        }

        writeOscillator (mine, theirs, second, version);
        visitSynthSecondHalf (mine, theirs, second);
        visitFxBlock (mine.fx, theirs.fx, blocks[synthFxSlot + layer]);
    }

    // A changed field that the source's block cannot hold refuses the whole store: a file with some of the edits
    // would sound unlike the program the player stored.
    if (unwritten.slot >= 0)
    {
        if (unwrittenField != nullptr)
            *unwrittenField = describeUnwrittenField (unwritten);

        return {};
    }

    // The checksum covers byte 44 to the end, so it must come after the last patch. Its own place
    // at 24 lies outside that range, and writing it does not alter the sum.
    bytes::putLe32 (result.data() + 24, nordCrc32 (result.data() + 44, result.size() - 44));
    return result;
}

} // namespace belvarion::nord
