/*
 * Turns the bytes of a Stage 4 container into a NordStage4Program. parseFromMemory checks size and
 * magic, copies the header, picks a block plan from the detected kind and walks the table of
 * length-prefixed blocks into numbered slots. The stage4 parse functions then read the fields out
 * of those slots; afterwards a section without a lit layer may get layer A, and full programs keep
 * a copy of their effect states. Failures return early with `parsed` still false, so whatever was
 * filled until then stays in the result. parseFromFile loads a file and sends its bytes down the
 * same path.
 */
#include "nord/formats/NordStage4Internal.h"

#include "nord/formats/NordBytes.h"

#include <cstring>

namespace belvarion::nord
{

namespace
{
    void setStage4Error (juce::String* error, const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
    }

    /** How many blocks a kind of file holds and the slot its first one fills. */
    struct BlockPlan
    {
        int count;
        int firstSlot;
    };

    // The counts follow from the layers: a synth preset has one shared block plus two halves and
    // an effect block for each of three layers, 1 + 3 * 3 = 10. A piano preset has 1 + 2 * 2 = 5,
    // an organ preset 1 + 2 * 3 + 1 = 8.
    BlockPlan blockPlanFor (NordFormatKind kind) noexcept
    {
        switch (kind)
        {
            case NordFormatKind::Stage4SynthPreset:  return { 10, stage4::synthSharedSlot };
            case NordFormatKind::Stage4PianoPreset:  return { 5, stage4::pianoLevelsSlot };
            case NordFormatKind::Stage4OrganPreset:  return { 8, stage4::organLevelsSlot };
            default:                                 return { 24, stage4::globalSlot };
        }
    }

    /** The tag as text, byte by byte (a file may hold any bytes there). */
    juce::String stage4TagText (const char* tag)
    {
        juce::String text;

        // The cast through uint8_t keeps a byte above 127 from becoming a negative number and then
        // a huge character code.
        for (int i = 0; i < 4 && tag[i] != 0; ++i)
            text += juce::String::charToString ((juce::juce_wchar) (uint8_t) tag[i]);

        return text;
    }

    juce::String stage4DisplayName (const juce::String& fileName, const char* tag, const uint8_t* header)
    {
        // A name without a slash gives an index of -1, so the substring starts at 0 and keeps the
        // whole name.
        const auto path = fileName.replaceCharacter ('\\', '/');
        const auto leaf = path.substring (path.lastIndexOfChar ('/') + 1);
        const auto stem = nordDisplayStem (leaf).trim();

        if (stem.isNotEmpty())
            return stem;

        // Used when the file name leaves no stem. The slot index counts from zero, so index 4
        // shows as 5.
        return stage4TagText (tag).toUpperCase() + " " + juce::String ((int) bytes::le16 (header + 14) + 1);
    }

    // Switches layer A on when no layer is on in the scene. It does not look at sectionOn; the
    // caller decides whether the section counts.
    template <typename Section>
    void ensureLayerAOnInScene (Section& section, int scene, int layerCount)
    {
        for (int layer = 0; layer < layerCount; ++layer)
            if (section.layers[layer].on[scene])
                return;

        section.layers[0].on[scene] = true;
    }

    template <typename Section>
    bool sectionLayerActive (const Section& section, int layer, int layerCount, int scene) noexcept
    {
        if (layer < 0 || layer >= layerCount)
            return false;

        return section.sectionOn[scene] && section.layers[layer].on[scene];
    }
}

bool NordStage4Program::isOrganLayerActive (int layer) const noexcept
{
    // Folding a nonzero activeScene to 1 keeps the index inside the two-entry switch arrays: a
    // value of 7 reads the second scene.
    return sectionLayerActive (organ, layer, 2, activeScene != 0 ? 1 : 0);
}

bool NordStage4Program::isPianoLayerActive (int layer) const noexcept
{
    return sectionLayerActive (piano, layer, 2, activeScene != 0 ? 1 : 0);
}

bool NordStage4Program::isSynthLayerActive (int layer) const noexcept
{
    return sectionLayerActive (synth, layer, 3, activeScene != 0 ? 1 : 0);
}

NordStage4Program NordStage4Program::parseFromMemory (const void* data, size_t size, const juce::String& fileName,
                                                      juce::String* error)
{
    NordStage4Program p;
    p.sourceSize = size;
    const auto* bytesIn = static_cast<const uint8_t*> (data);

    // This check also covers the fixed offsets read further down, the last being the four bytes at
    // 44..47.
    if (bytesIn == nullptr || size < 48)
    {
        setStage4Error (error, "Stage 4 container shorter than 48-byte CBIN header");
        return p;
    }

    if (std::memcmp (bytesIn, "CBIN", 4) != 0)
    {
        setStage4Error (error, "Invalid CBIN magic in Stage 4 container");
        return p;
    }

    const auto header = parseCbinHeader (bytesIn, size);
    p.hasCbinHeader = true;
    p.crcFlag = header.crcFlag;
    p.flagsByte = header.flagsByte;
    std::memcpy (p.typeTag, header.typeTag, 4);
    p.typeTag[4] = 0;
    p.word12 = header.word12;
    p.word16 = header.word16;
    p.version = header.version;
    p.word20 = header.word20;
    p.crc = header.crc;
    p.identityHash = header.identityHash;
    p.trailer = header.trailer;
    p.formatVersion = bytes::be32 (bytesIn + 44);

    const auto kind = detectNordFormatFromBytes (bytesIn, size, {});
    p.kind = (uint8_t) kind;
    p.name = stage4DisplayName (fileName, p.typeTag, bytesIn);

    // The range test relies on the Stage 4 kinds standing together in NordFormatKind, from
    // Stage4Program to Stage4SystemSettings.
    if (p.kind < (uint8_t) NordFormatKind::Stage4Program || p.kind > (uint8_t) NordFormatKind::Stage4SystemSettings)
    {
        setStage4Error (error, "Unsupported Stage 4 CBIN typeTag: " + stage4TagText (p.typeTag));
        return p;
    }

    if (kind == NordFormatKind::Stage4SystemSettings)
    {
        // System settings have no block table. A file of 100 bytes records a payloadEnd of 100 and
        // fails; one of 500 records 124 and passes.
        p.payloadEnd = std::min<uint64_t> (size, 124);
        p.parsed = size >= 124;

        if (! p.parsed)
            setStage4Error (error, "Truncated .ns4t system settings payload");

        return p;
    }

    const auto plan = blockPlanFor (kind);
    NordBitReader blocks;
    size_t position = 48;

    for (int n = 0; n < plan.count; ++n)
    {
        if (position >= size)
        {
            setStage4Error (error, "Truncated block table at block " + juce::String (n));
            return p;
        }

        // One length byte precedes each payload. A length of 20 at position 48 means a payload at
        // 49..68 and the next length byte at 69; a length of 0 is accepted as an empty block.
        const size_t length = bytesIn[position];

        if (position + 1 + length > size)
        {
            setStage4Error (error, "Block payload exceeds file size at block " + juce::String (n));
            return p;
        }

        // The slot points into the caller's bytes and copies nothing, so `data` must stay alive
        // until the parse calls below are done.
        blocks.slots[(size_t) (plan.firstSlot + n)] = { bytesIn + position + 1, length };
        position += 1 + length;
        ++p.blockCount;
    }

    p.payloadEnd = position;

    switch (kind)
    {
        case NordFormatKind::Stage4SynthPreset:
        {
            // Presets number their versions differently, so they are mapped onto the program
            // numbers that parseSynthBlocks tests. 307 selects both the older analog numbering (up
            // to 308) and the older vibrato delay (up to 312), 309 the older delay alone, and 313
            // neither.
            const uint32_t synthVersion = p.formatVersion == 207 ? 309 : (p.formatVersion < 207 ? 307 : 313);
            p.synth.sectionOn[0] = p.synth.sectionOn[1] = true;
            stage4::parseSynthBlocks (blocks, p.synth, synthVersion);
            ensureLayerAOnInScene (p.synth, 0, 3);
            break;
        }

        case NordFormatKind::Stage4PianoPreset:
            p.piano.sectionOn[0] = p.piano.sectionOn[1] = true;
            stage4::parsePianoBlocks (blocks, p.piano);
            ensureLayerAOnInScene (p.piano, 0, 2);
            break;

        case NordFormatKind::Stage4OrganPreset:
            p.organ.sectionOn[0] = p.organ.sectionOn[1] = true;
            stage4::parseOrganBlocks (blocks, p.organ);
            ensureLayerAOnInScene (p.organ, 0, 2);
            break;

        default:
        {
            stage4::visitGlobalBlock (p, p, stage4::readerFor (blocks, stage4::globalSlot));
            stage4::parseOrganBlocks (blocks, p.organ);
            stage4::parsePianoBlocks (blocks, p.piano);
            stage4::parseSynthBlocks (blocks, p.synth, p.formatVersion);

            // A section that is on in a scene always has a layer on in that scene.
            for (int scene = 0; scene < 2; ++scene)
            {
                if (p.organ.sectionOn[scene]) ensureLayerAOnInScene (p.organ, scene, 2);
                if (p.piano.sectionOn[scene]) ensureLayerAOnInScene (p.piano, scene, 2);
                if (p.synth.sectionOn[scene]) ensureLayerAOnInScene (p.synth, scene, 3);
            }

            // The copies must be taken before applyGlobalFxForActiveScene changes the layers'
            // effect states, because later scene changes restore from them.
            p.sceneFxCopies[0] = p.organ.fx;
            p.sceneFxCopies[1] = p.piano.layers[0].fx;
            p.sceneFxCopies[2] = p.piano.layers[1].fx;
            p.sceneFxCopies[3] = p.synth.layers[0].fx;
            p.sceneFxCopies[4] = p.synth.layers[1].fx;
            p.sceneFxCopies[5] = p.synth.layers[2].fx;
            p.sceneFxCopiesValid = true;
            p.applyGlobalFxForActiveScene();
            break;
        }
    }

    p.parsed = true;
    return p;
}

NordStage4Program NordStage4Program::parseFromFile (const juce::File& file, juce::String* error)
{
    // A failure before parseFromMemory returns a default program, with hasCbinHeader false and no
    // name.
    if (! file.existsAsFile())
    {
        setStage4Error (error, "File not found: " + file.getFullPathName());
        return {};
    }

    juce::MemoryBlock contents;

    if (! readWholeFileCapped (file, kMaxStage4FileBytes, contents))
    {
        setStage4Error (error, "Failed to read file: " + file.getFullPathName());
        return {};
    }

    return parseFromMemory (contents.getData(), contents.getSize(), file.getFileName(), error);
}

} // namespace belvarion::nord
