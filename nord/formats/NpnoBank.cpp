/*
 * Turns the bytes of a piano file into lookup tables, key zones and stroke records, then picks the
 * stroke that suits a note, velocity and pedal state. Both loaders copy the input into ownBytes
 * and hand that buffer to parseLoadedBuffer, which resets the tables, checks the header, finds the
 * chunk and fills the tables in an order where later steps rest on earlier checks. Only a parse
 * that passes them all sets loaded. The selectors change nothing: they go from note to zone index
 * through keyZone, and from zone to stroke through layerRule. The pointers they return point into
 * zones and strokes, so a later load invalidates them.
 */
#include "nord/formats/NpnoBank.h"

#include "nord/formats/NordBytes.h"

#include <algorithm>
#include <cstring>

namespace belvarion::nord
{

namespace
{
    // Offsets inside the piano chunk, counted from its "CNSP" tag.
    constexpr size_t chunkTypeCode = 24;
    constexpr size_t chunkSubtypeCode = 26;
    constexpr size_t chunkName = 28;
    constexpr size_t chunkNameLength = 96;
    constexpr size_t chunkDamperModeB = 139;
    // The per-key byte tables hold one byte for each of the 128 keys, so neighbours sit 128 apart:
    // 140, 268, 396, 524, 652.
    constexpr size_t chunkKeyMap = 140;
    constexpr size_t chunkKeyLevelA = 268;
    constexpr size_t chunkKeyTune = 396;
    constexpr size_t chunkKeyReleaseMode = 524;
    constexpr size_t chunkKeyReleaseAttenuation = 652;
    constexpr size_t chunkKeyLevelB = 908;
    constexpr size_t chunkGlobalLevel = 1036;
    constexpr size_t chunkHasDamperModes = 1040;
    constexpr size_t chunkDamperModeA = 1180;
    constexpr size_t chunkPedalMix = 1181;
    constexpr size_t chunkVelocityReleaseAttenuation = 1442;
    constexpr size_t chunkFormatVersion = 1564;
    constexpr size_t chunkChannels = 1566;
    constexpr size_t chunkStrokeCount = 1568;
    constexpr size_t chunkStrokesPerKey = 1570;
    // The highest fixed offset, which also serves as the least length a chunk must have.
    constexpr size_t chunkStrokeTable = 1842;
    constexpr size_t strokeRecordBytes = 118;
    // The tag is searched up to offset 128 and the stroke table starts 1842 bytes after it, so
    // this size covers the worst case, 1970 bytes.
    constexpr size_t minimumPianoBytes = 2048;

    // Returns false whether or not the caller wants the text, so a failing check can report and
    // leave in one statement.
    bool setPianoError (juce::String* error, const char* text)
    {
        if (error != nullptr)
            *error = text;

        return false;
    }

    bool isPianoTag (const NordCbinHeader& h) noexcept
    {
        // The tag has four bytes and no terminator to rely on, hence memcmp. All-lower and
        // all-upper spellings pass, mixed case does not.
        return std::memcmp (h.typeTag, "npno", 4) == 0 || std::memcmp (h.typeTag, "NPNO", 4) == 0
            || std::memcmp (h.typeTag, "npdl", 4) == 0 || std::memcmp (h.typeTag, "NPDL", 4) == 0;
    }

    /** The file offset of the piano chunk's tag (searched from 16 to 128), or -1. */
    int64_t findPianoChunk (const uint8_t* bytes, size_t size) noexcept
    {
        // The second condition keeps the four-byte compare inside the buffer; the first match
        // wins.
        for (size_t at = 16; at <= 128 && at + 4 <= size; ++at)
            if (std::memcmp (bytes + at, "CNSP", 4) == 0)
                return (int64_t) at;

        return -1;
    }

    /** The version with the large forms (1000 and above) brought down to their hundreds. */
    int reducedPianoVersion (int version) noexcept
    {
        // Divides by four: 2000 becomes 500 and 1100 becomes 275, so both numbering styles can be
        // tested against the same ranges, 200 to 299 and 500 to 999.
        return version >= 1000 ? version / 4 : version;
    }

    // The words are lower case and the search is case sensitive, so the caller must pass
    // lower-case text.
    bool nameMentionsElectricOrClav (const juce::String& text)
    {
        static const char* const words[] = { "mk i", "mki", "mk ii", "mkii", "rhodes", "wurl", "clav", "dyno",
                                             "sparkletop", "digigrand", "dx7", "mk80", "mks20" };

        for (const auto* word : words)
            if (text.contains (word))
                return true;

        return false;
    }
}

NpnoBank::NpnoBank()
{
    // Zero is a valid zone index, so unmapped keys need -1.
    keyZone.fill (-1);
}

// Puts every parsed field back to its default so that nothing from an earlier file survives a
// failed parse. ownBytes is left alone because the bytes about to be parsed usually live there.
void NpnoBank::resetForParse (const juce::String& newSourceName)
{
    loaded = false;
    container = {};
    summary = {};
    chunk = nullptr;
    chunkSize = 0;
    hasPedalDownAttacks = hasPedalNoise = false;
    familyCode = typeCode = subtypeCode = 0;
    formatVersion = 0;
    levelScale = 1;
    channels = 2;
    blockWords = 1022;
    name.clear();
    edition.clear();
    sourceName = newSourceName;
    zones.clear();
    strokes.clear();
    keyZone.fill (-1);
    keyTuneCents.fill (0);
    keyLevelOffset.fill (0);
    globalLevelOffset = 0;
    keyReleaseMode.fill (0);
    keyPedalMix.fill (0);
    keyReleaseAttenuation.fill (0);
    velocityReleaseAttenuation.fill (0);
    damperModeA = damperModeB = 0;
    hasDamperModes = false;
}

bool NpnoBank::loadFromFile (const juce::File& file, juce::String* error)
{
    // A missing or unreadable file returns before any member is touched, so a bank loaded earlier
    // keeps its content.
    if (! file.existsAsFile())
    {
        if (error != nullptr)
            *error = "NPNO file does not exist: " + file.getFullPathName();

        return false;
    }

    // The bank reads the whole file into its own memory rather than mapping it: a mapped file that is truncated
    // on disk while a voice plays would take the process down with it.
    juce::MemoryBlock contents;

    if (! readWholeFileCapped (file, kMaxPianoFileBytes, contents))
    {
        if (error != nullptr)
            *error = "Failed to read NPNO file: " + file.getFullPathName();

        return false;
    }

    const auto* data = static_cast<const uint8_t*> (contents.getData());

    // Too short to parse: loadFromMemory rejects it, sets the error text and empties the bank.
    if (contents.getSize() < minimumPianoBytes)
        return loadFromMemory (data, contents.getSize(), file.getFileName(), error);

    ownBytes.assign (data, data + contents.getSize());
    // Frees the read buffer before parsing, so that two copies of a large file are not held longer
    // than needed.
    contents.reset();

    if (parseLoadedBuffer (ownBytes.data(), ownBytes.size(), file.getFileName(), error))
        return true;

    ownBytes.clear();
    ownBytes.shrink_to_fit();
    return false;
}

bool NpnoBank::loadFromMemory (const void* bytes, size_t size, const juce::String& newSourceName, juce::String* error)
{
    if (bytes == nullptr || size < minimumPianoBytes)
    {
        loaded = false;
        zones.clear();
        strokes.clear();
        keyZone.fill (-1);
        chunk = nullptr;
        chunkSize = 0;
        ownBytes.clear();
        return setPianoError (error, "NPNO buffer too small");
    }

    const auto* data = static_cast<const uint8_t*> (bytes);
    // The copy is finished before ownBytes changes, and the old buffer lives on in the local until
    // return, so the input may itself point into ownBytes.
    std::vector<uint8_t> copy (data, data + size);
    ownBytes.swap (copy);

    if (parseLoadedBuffer (ownBytes.data(), ownBytes.size(), newSourceName, error))
        return true;

    ownBytes.clear();
    ownBytes.shrink_to_fit();
    return false;
}

// Fills the bank from bytes it does not copy. Each check guards the reads after it, so the order
// matters: header, chunk length, stroke table, block size, stroke extents, layer counts, key map.
// A failure returns false with loaded still cleared, though some tables may already be filled.
bool NpnoBank::parseLoadedBuffer (const uint8_t* bytes, size_t size, const juce::String& newSourceName, juce::String* error)
{
    resetForParse (newSourceName);

    if (bytes == nullptr || size < minimumPianoBytes)
        return setPianoError (error, "NPNO buffer too small");

    container = parseCbinHeader (bytes, size);

    if (! container.valid || ! isPianoTag (container))
        return setPianoError (error, "Invalid CBIN/npno header");

    const auto tagAt = findPianoChunk (bytes, size);

    // A chunk of this length holds every fixed-offset table read below; the last of them, the
    // strokes per key, ends at 1826.
    if (tagAt < 0 || size - (size_t) tagAt < chunkStrokeTable)
        return setPianoError (error, "Missing or truncated CNSP chunk");

    // Points into the caller's buffer, so that buffer must neither move nor be freed while the
    // bank is in use.
    chunk = bytes + tagAt;
    chunkSize = size - (size_t) tagAt;
    const auto* c = chunk;

    for (size_t k = 0; k < 128; ++k)
    {
        keyTuneCents[k] = (int8_t) c[chunkKeyTune + k];
        // Two signed bytes add up to anything from -256 to 254, which needs 16 bits.
        keyLevelOffset[k] = (int16_t) ((int8_t) c[chunkKeyLevelA + k] + (int8_t) c[chunkKeyLevelB + k]);
        keyReleaseMode[k] = c[chunkKeyReleaseMode + k];
        keyReleaseAttenuation[k] = c[chunkKeyReleaseAttenuation + k];
    }

    for (size_t i = 0; i < velocityReleaseAttenuation.size(); ++i)
        velocityReleaseAttenuation[i] = c[chunkVelocityReleaseAttenuation + i];

    globalLevelOffset = (int8_t) c[chunkGlobalLevel];
    damperModeB = c[chunkDamperModeB];
    damperModeA = c[chunkDamperModeA];
    hasDamperModes = c[chunkHasDamperModes] != 0;

    // Must come before the pedal mix, which depends on the summary's version.
    summary = inspectHeaderFromBytes (bytes, size, newSourceName);

    // Files of the 2.x family keep no pedal resonance mix of their own: they get the instrument's defaults.
    const auto reduced = reducedPianoVersion (summary.version);

    for (int n = 0; n < 128; ++n)
    {
        // The defaults fall with pitch: 40 below key 55, 30 up to 66, 25 up to 78, 15 up to 90,
        // then 0. Other versions use the stored byte, capped at 100.
        if (reduced >= 200 && reduced <= 299)
            keyPedalMix[(size_t) n] = (uint8_t) (n < 55 ? 40 : n < 67 ? 30 : n < 79 ? 25 : n < 91 ? 15 : 0);
        else
            keyPedalMix[(size_t) n] = std::min<uint8_t> (c[chunkPedalMix + (size_t) n], 100);
    }

    // Counted from the start of the file, unlike the type and subtype, which are counted from the
    // chunk tag.
    familyCode = bytes[12];
    typeCode = c[chunkTypeCode];
    subtypeCode = c[chunkSubtypeCode];

    const auto text = nordTextFromBytes (c + chunkName, chunkNameLength).trim();

    // Text before the first '#' is the name and text after it the edition: "Grand # Close mics"
    // gives "Grand" and "Close mics".
    if (const auto hash = text.indexOfChar ('#'); hash >= 0)
    {
        name = collapseExtraSpaces (text.substring (0, hash));
        edition = text.substring (hash + 1).trim();
    }
    else
    {
        name = collapseExtraSpaces (text);
    }

    // Also reached when the text starts with '#'; the source name then stands in.
    if (name.isEmpty())
        name = collapseExtraSpaces (nordDisplayStem (newSourceName));

    formatVersion = bytes::be16 (c + chunkFormatVersion);
    // Older formats store levels in steps of five: a raw byte of 20 becomes level 100. From 1124
    // on the byte is used as it is.
    levelScale = formatVersion < 1124 ? 5 : 1;
    channels = bytes::be16 (c + chunkChannels);
    const auto strokeCount = (size_t) bytes::be16 (c + chunkStrokeCount);

    if ((channels != 1 && channels != 2) || strokeCount == 0)
        return setPianoError (error, "Unsupported NPNO channel/stroke count");

    // The count comes from the file, so the whole table is checked before a record is read.
    if (chunkStrokeTable + strokeRecordBytes * strokeCount > chunkSize)
        return setPianoError (error, "Stroke table runs past CNSP end");

    strokes.resize (strokeCount);

    for (size_t i = 0; i < strokeCount; ++i)
    {
        const auto* r = c + chunkStrokeTable + strokeRecordBytes * i;
        auto& s = strokes[i];
        s.dataOffset = bytes::be32 (r);
        s.kind = (uint8_t) (r[4] & 3);
        s.rawLevel = r[5];
        s.level = s.rawLevel * levelScale;
        s.totalFrames = bytes::be32 (r + 6);
        s.blockCount = bytes::be16 (r + 10);

        for (int h = 0; h < 4; ++h)
        {
            // Stored oldest first; kept newest first.
            s.history[0][h] = (int16_t) bytes::be16 (r + 18 - 2 * h);
            s.history[1][h] = channels == 2 ? (int16_t) bytes::be16 (r + 26 - 2 * h) : 0;
        }

        s.loopStart = bytes::be32 (r + 28);
        s.loopLength = bytes::be32 (r + 32);
        s.tuneCents = r[50];
        s.partnerLevel = r[51] * levelScale;
        s.releaseModeA = r[114];
        s.releaseModeB = r[115];
        // Shares its four bytes with loopDecay below: the low 24 bits go here, while the loop uses
        // all 32.
        s.distanceDecay[0] = bytes::be32 (r + 46) & 0xffffffu;

        for (int f = 1; f < 15; ++f)
            s.distanceDecay[f] = bytes::be32 (r + 50 + 4 * f) & 0xffffffu;

        // Fixed point with 23 fraction bits: 4194304 gives 0.5 and 8388608 gives 1.0, the highest
        // value accepted.
        if (s.loopLength != 0)
            s.loopDecay = bytes::be32 (r + 46) * (1.0 / 8388608.0);

        // Compared in 64 bits: a crafted start and length must not wrap round and pass.
        if ((uint64_t) s.loopStart + s.loopLength > s.totalFrames || s.loopDecay > 1.0)
        {
            // A bad loop does not fail the load; the stroke is kept without one.
            s.loopLength = 0;
            s.loopDecay = 0.0;
        }

        const auto stored = (int16_t) bytes::be16 (r + 52);

        if (formatVersion >= 1124)
        {
            s.attenuation = stored;
        }
        else if (stored < 0)
        {
            // A negative stored value in the older formats stands for the greatest attenuation.
            s.attenuation = 32767;
        }
        else
        {
            // Older formats derive the value from the stored number and a level byte, whose
            // product with five wraps at 256. With stored 100 and level byte 60, 300 wraps to 44
            // and the result is 1000 - 88 = 912; type 7 adds 450, giving 1362. Release strokes
            // take their level from byte 51 and skip that addition.
            const int levelByte = s.kind == 2 ? r[51] : r[5];
            int value = 10 * stored - 2 * ((5 * levelByte) % 256);

            if (s.kind != 2 && typeCode == 7)
                value += (15 * r[5]) / 2;

            // Ten times the stored number can exceed 16 bits, so it is capped before the cast.
            s.attenuation = (int16_t) std::min (value, 32767);
        }

        if (s.kind == 1) hasPedalDownAttacks = true;
        if (s.kind == 3) hasPedalNoise = true;
    }

    // The default, 511 words for each channel, stands when there is no second stroke to measure
    // against or the first has no blocks.
    blockWords = 511u * (uint32_t) channels;

    if (strokes.size() >= 2 && strokes[0].blockCount != 0)
    {
        // The gap between the first two strokes, shared among the first one's blocks, gives the
        // block size. With 10 blocks and a gap of 20440 bytes, 20440 / 20 = 1022 words. A gap that
        // is zero, negative or not a whole number of words per block is refused.
        const auto d = (int64_t) strokes[1].dataOffset - (int64_t) strokes[0].dataOffset;
        const auto blockPairBytes = 2 * (int64_t) strokes[0].blockCount;

        if (d <= 0 || d % blockPairBytes != 0)
            return setPianoError (error, "Inconsistent NPNO LPC block size");

        blockWords = (uint32_t) (d / blockPairBytes);
    }

    if (blockWords <= 65)
        return setPianoError (error, "NPNO blockWords too small");

    // Needs the final blockWords. The sum is taken in 64 bits so that a large offset cannot wrap
    // and pass.
    for (const auto& s : strokes)
        if ((uint64_t) s.dataOffset + (uint64_t) s.blockCount * 2 * blockWords > chunkSize)
            return setPianoError (error, "NPNO stroke runs past end of file");

    // A zone under construction, indexed by its root key; exists tells keys that own strokes from
    // those that don't.
    struct Provisional
    {
        NpnoZone zone;
        bool exists = false;
    };

    Provisional byKey[128];
    size_t counted = 0;

    for (size_t k = 0; k < 128; ++k)
    {
        const auto count = (size_t) bytes::be16 (c + chunkStrokesPerKey + 2 * k);

        if (count == 0)
            continue;

        auto& p = byKey[k];
        p.exists = true;
        p.zone.rootKey = (int32_t) k;
        // An inverted range marks a zone without keys, and lets the first mapped key set both ends
        // through min and max.
        p.zone.lowKey = 128;
        p.zone.highKey = -1;
        // Strokes lie in the table in root key order, so the running count is each zone's start:
        // if key 21 has 6 strokes and key 24 is next, key 24 starts at 6.
        p.zone.firstStroke = (int32_t) counted;
        p.zone.strokeCount = (int32_t) count;
        counted += count;
    }

    // Equality here keeps every zone's span inside strokes, which the loops below index without a
    // check.
    if (counted != strokeCount)
        return setPianoError (error, "NPNO layer table does not account for every stroke");

    for (int n = 0; n < 128; ++n)
    {
        // Read as signed, so bytes from 128 up turn negative and, like 0, leave the key without a
        // zone.
        const auto mapped = (int8_t) c[chunkKeyMap + (size_t) n];

        if (mapped > 0 && byKey[mapped].exists)
        {
            auto& z = byKey[mapped].zone;
            z.lowKey = std::min (z.lowKey, n);
            z.highKey = std::max (z.highKey, n);
        }
    }

    for (auto& p : byKey)
    {
        if (! p.exists)
            continue;

        auto zone = p.zone;

        // Done before the empty-range test, so strokes of a root that no key maps to still get
        // their root key.
        for (int i = 0; i < zone.strokeCount; ++i)
            strokes[(size_t) (zone.firstStroke + i)].rootKey = (uint8_t) std::clamp (zone.rootKey, 0, 127);

        if (zone.highKey < zone.lowKey)
            continue;

        for (int i = 0; i < zone.strokeCount; ++i)
        {
            const auto kind = strokes[(size_t) (zone.firstStroke + i)].kind;
            zone.hasPedalDown = zone.hasPedalDown || kind == 1;
            zone.hasRelease = zone.hasRelease || kind == 2;
        }

        // Zones are appended in rising root key order, and skipped ones take no index, so keyZone
        // holds positions in zones and not root keys.
        const auto index = (int16_t) zones.size();
        zones.push_back (zone);

        // The range may enclose keys mapped elsewhere, so the map is consulted again: if 40, 41
        // and 43 use root 41 but 42 uses root 45, key 42 is left to the other zone.
        for (int n = zone.lowKey; n <= zone.highKey; ++n)
            if ((int8_t) c[chunkKeyMap + (size_t) n] == zone.rootKey)
                keyZone[(size_t) n] = index;
    }

    if (zones.empty())
        return setPianoError (error, "Empty NPNO key map");

    loaded = true;
    precomputeReleasePeaks();
    return true;
}

//==============================================================================
bool NpnoBank::isAcousticGrandOrUpright() const
{
    // Types 5 and 6 count as acoustic whatever the family says; the other classifiers test them
    // first for the same reason.
    if (typeCode == 5 || typeCode == 6)
        return true;

    if (typeCode != 0 || familyCode > 1)
        return false;

    // Only type 0 in family 0 or 1 gets here. Family 1 is acoustic at once, while family 0 is
    // decided by the words in the name.
    return ! isElectricOrClav();
}

// The order of tests decides conflicts: type outranks family, and the text is searched only when
// neither settles it.
bool NpnoBank::isElectricOrClav() const
{
    const auto t = typeCode, f = familyCode;

    if (t == 5 || t == 6) return false;
    if (f == 2 || f == 3) return true;
    if ((t >= 1 && t <= 3) || t == 15) return true;
    if (t == 4 || t == 7 || t == 14) return true;
    if (f == 4) return true;
    if (f == 1) return false;
    if (f == 0 && t != 0) return false;

    // The source name is searched too, so a word in the file name can decide the result.
    return nameMentionsElectricOrClav ((name + " " + edition + " " + sourceName).toLowerCase());
}

int NpnoBank::pianoType() const
{
    // Categories 5 and 6 swap places here: digital becomes 4 and clavinet or harpsichord becomes
    // 3.
    switch (npnoCategoryCodeOf (typeCode, familyCode))
    {
        case 0: return 0;
        case 1: return 1;
        case 2: case 3: case 4: return 2;
        case 6: return 3;
        case 5: return 4;
        default: return 5;
    }
}

juce::String NpnoBank::informationLine() const
{
    return collapseExtraSpaces (edition);
}

bool NpnoBank::isDigitalOrLayerPiano() const
{
    if (typeCode == 5 || typeCode == 6) return false;
    return typeCode == 14 || typeCode == 15 || familyCode == 4;
}

bool NpnoBank::isElectricPiano() const
{
    if (typeCode == 5 || typeCode == 6) return false;
    return familyCode == 2 || (typeCode >= 1 && typeCode <= 3) || typeCode == 15;
}

bool NpnoBank::isClavOrHarpsi() const
{
    if (typeCode == 5 || typeCode == 6) return false;
    return familyCode == 3 || typeCode == 4 || typeCode == 7;
}

//==============================================================================
int NpnoBank::findZoneIndexForNote (int note) const noexcept
{
    if (zones.empty())
        return -1;

    const auto n = std::clamp (note, 0, 127);

    if (const auto z = keyZone[(size_t) n]; z >= 0 && (size_t) z < zones.size())
        return z;

    // A key without a zone borrows the one whose range is nearest. Between zones 40 to 45 and 50
    // to 55, note 47 is 2 and 3 keys away and gets the first; on a tie the earlier zone stays.
    int best = 0, bestDistance = -1;

    for (size_t i = 0; i < zones.size(); ++i)
    {
        const auto& z = zones[i];
        const auto distance = n < z.lowKey ? z.lowKey - n : (n > z.highKey ? n - z.highKey : 0);

        if (bestDistance < 0 || distance < bestDistance)
        {
            best = (int) i;
            bestDistance = distance;
        }
    }

    return best;
}

const NpnoZone* NpnoBank::getZoneForNote (int note) const noexcept
{
    const auto index = findZoneIndexForNote (note);
    return index >= 0 ? &zones[(size_t) index] : nullptr;
}

const NpnoZone* NpnoBank::zoneAt (int zoneIndex) const noexcept
{
    return zoneIndex >= 0 && (size_t) zoneIndex < zones.size() ? &zones[(size_t) zoneIndex] : nullptr;
}

const NpnoStrokeDesc* NpnoBank::layerRule (const NpnoZone& zone, int kind, int velocity) const noexcept
{
    // Strokes run in rising velocity layers; a velocity moves up once it reaches the midpoint of two layers.
    const NpnoStrokeDesc* choice = nullptr;
    // The last stroke of the wanted kind, so that midpoints are taken between layers of one kind
    // even when other kinds lie between them.
    const NpnoStrokeDesc* previous = nullptr;

    for (int i = 0; i < zone.strokeCount; ++i)
    {
        const auto index = (size_t) zone.firstStroke + (size_t) i;

        if (zone.firstStroke < 0 || index >= strokes.size())
            break;

        const auto& s = strokes[index];

        if (s.kind != kind)
            continue;

        // The first matching layer is taken at any velocity, even one below its level, and this
        // test also keeps previous from being read while null. With levels 40, 80 and 120 the
        // changes come at 60 and 100: velocity 59 gives 40, and 60 gives 80.
        if (choice == nullptr || velocity >= s.level - (s.level - previous->level) / 2)
            choice = &s;

        previous = &s;
    }

    return choice;
}

const NpnoStrokeDesc* NpnoBank::selectAttackStroke (int zoneIndex, int velocity, bool pedalDown) const noexcept
{
    const auto* zone = zoneAt (zoneIndex);

    if (zone == nullptr)
        return nullptr;

    // A zone without pedal-down strokes plays its pedal-up ones instead.
    const auto variant = pedalDown && zone->hasPedalDown ? 1 : 0;

    if (const auto* s = layerRule (*zone, variant, velocity))
        return s;

    return variant == 1 ? layerRule (*zone, 0, velocity) : nullptr;
}

const NpnoStrokeDesc* NpnoBank::selectSiblingStroke (int zoneIndex, int velocity, int variant) const noexcept
{
    const auto* zone = zoneAt (zoneIndex);

    if (zone == nullptr)
        return nullptr;

    // In reduced versions 500 to 999 a stroke names the level of its counterpart. The stroke of
    // the opposite variant is looked up first, and its partnerLevel replaces the velocity: if that
    // is 90, velocity 100 is looked up as 90. Without an opposite stroke the velocity stays.
    const auto reduced = reducedPianoVersion (summary.version);

    if (reduced >= 500 && reduced <= 999)
        if (const auto* opposite = layerRule (*zone, variant == 0 ? 1 : 0, velocity))
            velocity = opposite->partnerLevel;

    return layerRule (*zone, variant, velocity);
}

const NpnoStrokeDesc* NpnoBank::selectReleaseStroke (int zoneIndex, int velocity) const noexcept
{
    const auto* zone = zoneAt (zoneIndex);

    if (zone == nullptr || ! zone->hasRelease)
        return nullptr;

    return layerRule (*zone, 2, velocity);
}

const NpnoStrokeDesc* NpnoBank::selectPedalNoiseStroke (int level) const noexcept
{
    const NpnoStrokeDesc* best = nullptr;
    int64_t bestDistance = 0;

    // Pedal noise belongs to no key, so this searches all strokes and not one zone. The nearest
    // level wins, and the strict comparison keeps the earlier stroke on a tie: level 30 between 20
    // and 40 gives whichever is stored first.
    for (const auto& s : strokes)
    {
        if (s.kind != 3)
            continue;

        const auto distance = std::abs ((int64_t) s.level - level);

        if (best == nullptr || distance < bestDistance)
        {
            best = &s;
            bestDistance = distance;
        }
    }

    return best;
}

} // namespace belvarion::nord
