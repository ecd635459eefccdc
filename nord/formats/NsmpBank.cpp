/*
 * Loads a sample file, or the best one inside an archive, into zones and decoded samples, and
 * answers which zone and gain a note gets. loadFromFile ends in loadFromMemory, which works in a
 * fixed order: find the layout from the header, walk the chunks, build zones from the map, decode
 * the streams, then tie zones to samples by sampleId. Each map reader fills zones and signals
 * failure by leaving it empty. loaded turns true only at the end of a successful load. The lookups
 * at the bottom read zones and samples without changing them.
 */
#include "nord/formats/NsmpBank.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belvarion::nord
{

namespace
{
    // Always returns false, so a caller can store the message and fail in one statement. error may
    // be null.
    bool setSampleError (juce::String* error, const juce::String& text)
    {
        if (error != nullptr)
            *error = text;

        return false;
    }

    /** The printable letters (33..126) of a chunk tag, in order; other bytes are skipped. */
    juce::String chunkTagText (const uint8_t* bytes, int count)
    {
        // Spaces and zero bytes are dropped too, so a padded "map " compares equal to "map".
        juce::String tag;

        for (int i = 0; i < count; ++i)
            if (bytes[i] >= 33 && bytes[i] <= 126)
                tag += juce::String::charToString ((juce::juce_wchar) bytes[i]);

        return tag;
    }

    bool isDirectoryTag (const juce::String& tag)
    {
        for (const auto* known : { "hdr", "cat", "map", "stk", "inf", "ord", "sty", "par", "meta" })
            if (tag == known)
                return true;

        return false;
    }

    /** The display name in a "hdr" chunk: the first run of at least two printable characters. */
    juce::String headerChunkName (const uint8_t* bytes, uint64_t start, uint64_t end)
    {
        uint64_t runStart = start;

        // The loop runs one step past the last byte so that a run reaching the chunk's end is
        // closed as well; i < end is tested first, so that extra step reads nothing. With the
        // bytes "A", 0, "Pad", 0 the single letter is passed over and "Pad" is returned.
        for (uint64_t i = start; i <= end; ++i)
        {
            const bool printable = i < end && bytes[i] >= 32 && bytes[i] <= 126;

            if (printable)
                continue;

            if (i - runStart >= 2)
                return juce::String (reinterpret_cast<const char*> (bytes + runStart), (size_t) (i - runStart)).trim();

            runStart = i + 1;
        }

        return {};
    }

    // Keeps what follows the first double underscore: a stem "x__Warm Pad" gives "Warm Pad".
    juce::String fallbackSampleName (const juce::String& sourceName)
    {
        auto stem = nordDisplayStem (sourceName);

        if (const auto at = stem.indexOf ("__"); at >= 0)
            stem = stem.substring (at + 2);

        return stem.trim();
    }

    int32_t cap127 (uint8_t value) noexcept { return std::min<int32_t> (value, 127); }

    /** Reads an archive entry whole, refusing anything above the size limit. */
    bool readZipEntryCapped (juce::ZipFile& zip, int index, juce::MemoryBlock& out)
    {
        const auto* entry = zip.getEntry (index);

        // The declared size is only a first filter. The copy below is capped by the bytes that
        // really arrive, and allowing one byte over the limit tells an entry that is too long from
        // one that fits exactly.
        if (entry == nullptr || entry->uncompressedSize > kMaxSampleFileBytes)
            return false;

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

        if (stream == nullptr)
            return false;

        juce::int64 copied = 0;

        {
            // The inner scope matters: the output stream sets the block to its final size when it
            // is destroyed, so the block must not be used before then.
            juce::MemoryOutputStream collected (out, false);
            copied = collected.writeFromInputStream (*stream, kMaxSampleFileBytes + 1);
        }

        if (copied <= 0 || copied > kMaxSampleFileBytes)
        {
            out.reset();
            return false;
        }

        out.setSize ((size_t) copied);
        return true;
    }
}

void NsmpBank::resetForLoad (const juce::String& newSourceName)
{
    header = {};
    loaded = false;
    legacyLayout = false;
    generation = 4;
    lpcVariant = 2;
    mapVersion = 0;
    zones.clear();
    samples.clear();
    name.clear();
    sourceName = newSourceName;
    unison = NsmpUnisonMap();
    style = NsmpStyPreset();
    keyGain.fill (0);
    keyGainValid = false;
}

// An error found before loadFromMemory is called leaves the bank's earlier contents in place; from
// that call on they are gone.
bool NsmpBank::loadFromFile (const juce::File& file, bool decodeAudio, juce::String* error)
{
    if (! file.existsAsFile())
        return setSampleError (error, "NSMP file does not exist: " + file.getFullPathName());

    if (detectNordFormat (file) == NordFormatKind::Bundle)
    {
        const auto archive = belvarion::files::openRegularZip (file);
        auto& zip = *archive;
        int chosen = -1, firstV3 = -1, firstV2 = -1;
        juce::String chosenName, nameV3, nameV2;

        for (int i = 0; i < zip.getNumEntries() && chosen < 0; ++i)
        {
            const auto* entry = zip.getEntry (i);

            if (entry == nullptr || entry->isSymbolicLink)
                continue;

            const auto path = entry->filename.replaceCharacter ('\\', '/');

            // Folder entries hold no data, and "__MACOSX/" holds side files that macOS adds under
            // the same extensions as the real ones.
            if (path.endsWithChar ('/') || path.startsWith ("__MACOSX/"))
                continue;

            const auto leaf = path.substring (path.lastIndexOfChar ('/') + 1);

            // The first SampleV4 entry wins and ends the loop. The first entry of each older kind
            // is remembered, and V3 is preferred to V2 whatever their order in the archive.
            switch (detectNordFormatByExtension (leaf))
            {
                case NordFormatKind::SampleV4: chosen = i; chosenName = leaf; break;
                case NordFormatKind::SampleV3: if (firstV3 < 0) { firstV3 = i; nameV3 = leaf; } break;
                case NordFormatKind::SampleV2: if (firstV2 < 0) { firstV2 = i; nameV2 = leaf; } break;
                default: break;
            }
        }

        if (chosen < 0 && firstV3 >= 0) { chosen = firstV3; chosenName = nameV3; }
        if (chosen < 0 && firstV2 >= 0) { chosen = firstV2; chosenName = nameV2; }

        if (chosen < 0)
            return setSampleError (error, "No Nord sample (.nsmp/.nsmp3/.nsmp4) found inside archive: " + file.getFileName());

        juce::MemoryBlock bytes;

        if (! readZipEntryCapped (zip, chosen, bytes))
            return setSampleError (error, "Failed to extract Nord sample from archive: " + file.getFileName());

        return loadFromMemory (bytes.getData(), bytes.getSize(), chosenName, decodeAudio, error);
    }

    juce::MemoryBlock bytes;

    if (! readWholeFileCapped (file, kMaxSampleFileBytes, bytes))
        return setSampleError (error, "Failed to read NSMP file: " + file.getFullPathName());

    return loadFromMemory (bytes.getData(), bytes.getSize(), file.getFileName(), decodeAudio, error);
}

bool NsmpBank::loadFromMemory (const void* input, size_t size, const juce::String& newSourceName, bool decodeAudio,
                               juce::String* error)
{
    // The reset comes before any check, so a failed load cannot leave zones or samples of the
    // previous file behind.
    resetForLoad (newSourceName);
    const auto* data = static_cast<const uint8_t*> (input);

    // 48 bytes are needed for the marker test at 44, which reads four bytes.
    if (data == nullptr || size < 48)
        return setSampleError (error, "NSMP buffer too small");

    header = parseCbinHeader (data, size);

    if (! header.valid || std::memcmp (header.typeTag, "nsmp", 4) != 0)
    {
        header = {};
        return setSampleError (error, "Invalid CBIN/nsmp header");
    }

    // Two generations of layout: three-letter tags with 9-byte chunk headers, four-letter tags with 12.
    const int v = header.version;
    const bool markerAt44 = std::memcmp (data + 44, "NSMP", 4) == 0;
    const bool markerAt24 = std::memcmp (data + 24, "NSMP", 4) == 0;
    const bool wsMarker = data[25] == 'W' && data[26] == 'S';
    size_t base = 44;

    if (markerAt44 || markerAt24)
    {
        base = markerAt44 ? 44 : 24;

        // Below version 300 the marker's position decides the generation; from 300 up the version
        // does, so 300 gives generation 3 with variant 1 and 400 gives generation 4 with variant
        // 2.
        if (v < 300)
        {
            generation = markerAt44 ? 4 : 3;
            lpcVariant = markerAt44 ? 2 : 1;
        }
        else
        {
            generation = v / 100;
            lpcVariant = v < 400 ? 1 : 2;
        }
    }
    else if (wsMarker || v < 300)
    {
        legacyLayout = true;
        generation = v < 200 ? 1 : 2;
        lpcVariant = 0;
        base = wsMarker ? 24 : 44;
    }
    else
    {
        generation = v / 100;
        lpcVariant = v < 400 ? 1 : 2;
    }

    const int tagBytes = legacyLayout ? 3 : 4;
    const size_t headerBytes = legacyLayout ? 9 : 12;
    size_t directory = base + (legacyLayout ? 4 : 16);

    // The distance from the base to the first chunk is not fixed, so known tags are tried at five
    // offsets, the furthest first. If none matches, the layout's default offset set above stands.
    for (const size_t probe : { 16, 12, 8, 4, 0 })
    {
        const auto at = base + probe;

        if (at + 12 > size)
            continue;

        if (isDirectoryTag (chunkTagText (data + at, tagBytes)))
        {
            directory = at;
            break;
        }
    }

    std::vector<ChunkEntry> chunks;

    // Chunks lie back to back. The walk ends at an empty tag or at a chunk reaching past the
    // buffer, and keeps the chunks found before it. Each round moves on by at least the header
    // size, so zero-length chunks cannot stall it.
    for (size_t at = directory; at + headerBytes <= size;)
    {
        ChunkEntry c;
        c.tag = chunkTagText (data + at, tagBytes);

        if (c.tag.isEmpty())
            break;

        // The older header is 3 bytes of tag, 2 of version and 4 of length; the newer one has 4
        // bytes for each.
        c.version = legacyLayout ? bytes::be16 (data + at + 3) : bytes::be32 (data + at + 4);
        c.length = legacyLayout ? bytes::be32 (data + at + 5) : bytes::be32 (data + at + 8);
        c.dataStart = at + headerBytes;
        c.dataEnd = c.dataStart + c.length;

        if (c.dataEnd > size)
            break;

        at = (size_t) c.dataEnd;
        chunks.push_back (std::move (c));
    }

    for (const auto& c : chunks)
    {
        if (c.tag == "hdr")
        {
            name = headerChunkName (data, c.dataStart, c.dataEnd);
            break;
        }
    }

    if (name.isEmpty())
        name = fallbackSampleName (newSourceName);

    // map and streams point into chunks, so chunks must not grow or move from here on.
    const ChunkEntry* map = nullptr;
    std::vector<const ChunkEntry*> streams;
    std::map<uint32_t, int32_t> streamRootKeys;

    for (const auto& c : chunks)
    {
        if (c.tag == "map")
        {
            if (map == nullptr)
                map = &c;
        }
        else if (c.tag == "sty")
        {
            // The length of at least 6 lets readStyle use the bytes up to d[5] unchecked. Later
            // style chunks are ignored once one has been read.
            if (! style.present && c.version >= 5 && c.version <= 20 && c.length >= 6)
                readStyle (data, c);
        }
        else if (c.tag == "stk")
        {
            streams.push_back (&c);

            // If two streams carry the same id, the later root key replaces the earlier one.
            if (c.length >= 16 && data[c.dataStart + 5] < 128)
                streamRootKeys[bytes::be32 (data + c.dataStart)] = data[c.dataStart + 5];
        }
    }

    if (map == nullptr)
        return setSampleError (error, "NSMP missing map chunk");

    mapVersion = (int32_t) map->version;

    // The layout is tested before the map version, because the older layout has its own readers.
    // In the newer one, version 12 is scanned for records, other versions below 21 have a plain
    // table with its count at 774, and the rest have the full map.
    if (legacyLayout)
    {
        readLegacyMap (data, *map, streams, streamRootKeys);
    }
    else if (mapVersion == 12)
    {
        zones = buildAutoSplitZones (scanLongestRecordRun (data, (size_t) map->dataStart, (size_t) map->dataEnd, 11, streamRootKeys),
                                     streamRootKeys);
    }
    else if (mapVersion < 21)
    {
        if (map->length >= 775)
            readZoneTable (data, *map, 774, false, false);
    }
    else
    {
        readCurrentMap (data, *map);
    }

    if (zones.empty())
        return setSampleError (error, "No playable zones parsed in NSMP map");

    // Stops after the map: zones are filled but samples stays empty, so getSampleForZone returns
    // null.
    if (! decodeAudio)
    {
        loaded = true;
        return true;
    }

    samples.reserve (streams.size());
    size_t valuesBudget = maxValuesPerBank;

    for (const auto* stk : streams)
        decodeStream (data, *stk, valuesBudget);

    std::map<uint32_t, int32_t> decodedIndex;

    for (size_t i = 0; i < samples.size(); ++i)
        decodedIndex[samples[i].sampleId] = (int32_t) i;

    // One resolved zone is enough for the load to succeed. Zones whose stream did not decode stay
    // in the list, and findZone passes over those with a negative sampleIndex.
    bool anyResolved = false;

    for (auto& z : zones)
    {
        if (const auto it = decodedIndex.find (z.sampleId); it != decodedIndex.end())
        {
            z.sampleIndex = it->second;
            anyResolved = true;
        }
    }

    if (! anyResolved)
        return setSampleError (error, "Failed to decode any stk audio streams in NSMP");

    loaded = true;
    return true;
}

// Reads in steps as the chunk's length allows; fields beyond its reach keep the defaults set by
// resetForLoad. The caller must have checked that at least 6 bytes are there.
void NsmpBank::readStyle (const uint8_t* data, const ChunkEntry& chunk)
{
    const auto* d = data + chunk.dataStart;
    const auto length = (size_t) chunk.length;
    auto& s = style;

    s.present = true;
    s.dataLength = (int32_t) length;
    s.byte0 = d[0];
    s.byte1 = d[1];
    // Modes that are too high are held at the last valid one, unlike tailMode below, which falls
    // back to 0.
    s.modeA = std::min<int32_t> (d[2], 2);
    s.modeB = std::min<int32_t> (d[3], 3);
    s.byte5 = d[5];

    if (length >= 88)
        s.extendedNonZero = std::any_of (d + 79, d + 88, [] (uint8_t b) { return b != 0; });

    const bool full = chunk.version == 17 && length >= 90;

    if (full)
        s.selector = d[4];

    // Three groups of three 4-byte words start at 43, so the last one ends at 43 + 36 = 79.
    if (length >= 79 || full)
    {
        NsmpStyGroup* groups[3] = { &s.groupA, &s.groupB, &s.groupC };

        for (int g = 0; g < 3; ++g)
        {
            for (int w = 0; w < 3; ++w)
                groups[g]->words[w] = (int32_t) bytes::be32 (d + 43 + 12 * g + 4 * w);

            groups[g]->empty = groups[g]->words[0] <= 0 || (groups[g]->words[1] == 0 && groups[g]->words[2] == 0);
        }
    }

    // The bytes from here on are read only for chunk version 17 with at least 90 bytes, which
    // covers the last one used, d[89].
    if (! full)
        return;

    std::memcpy (s.toneBytes, d, (size_t) NsmpStyPreset::toneByteCount);

    for (int i = 0; i < 9; ++i)
        s.tail[i] = d[79 + i];

    s.tailFlag = d[88] != 0;
    s.tailMode = d[89] < 3 ? d[89] : 0;
    s.switchA = d[17] != 0;
    std::memcpy (s.bytesA, d + 18, 3);
    s.switchB = d[6] != 0;
    s.switchC = d[10] != 0;
    s.switchD = d[13] != 0;
    std::memcpy (s.bytesD, d + 14, 3);
    s.switchE = d[21] != 0;
    std::memcpy (s.bytesE, d + 22, 3);
    s.bytesG[0] = d[8];
    s.bytesG[1] = d[9];
    s.switchF = d[31] != 0;
    std::memcpy (s.bytesF, d + 32, 3);
    s.byteH = d[38];
}

// countOffset must lie inside the map, which both callers check. The 16-byte records follow the
// count byte: with the count at 774 they start at 775, 791 and so on. A table cut short keeps its
// complete records.
void NsmpBank::readZoneTable (const uint8_t* data, const ChunkEntry& map, size_t countOffset, bool currentForm, bool globalFlag)
{
    const auto* d = data + map.dataStart;
    const auto length = (size_t) map.length;
    const int count = d[countOffset];
    zones.clear();
    zones.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto at = countOffset + 1 + 16 * (size_t) i;

        if (at + 16 > length)
            break;

        const auto* r = d + at;
        NsmpZoneDesc z;
        z.rootKey = cap127 (r[0]);
        // Taking the smaller and the larger value accepts bounds stored in either order, so keyLow
        // never exceeds keyHigh.
        z.keyLow = std::min (cap127 (r[1]), cap127 (r[2]));
        z.keyHigh = std::max (cap127 (r[1]), cap127 (r[2]));
        z.sampleId = bytes::be32 (r + 8);
        z.velLow = std::min (cap127 (r[14]), cap127 (r[15]));
        z.velHigh = std::max (cap127 (r[14]), cap127 (r[15]));

        if (! currentForm)
        {
            z.fixedPitch = r[5] != 0 ? 1 : 0;
            z.zoneByte = 1;
        }
        else
        {
            const auto p = r[5], q = r[7], rb = r[13];

            // Example without the global flag: p = 1, q = 0 and rb = 0 give fixedPitch 1 and
            // zoneByte 1. With q = 5 instead, fixedPitch is 0 and zoneByte is rb itself, even when
            // that is zero.
            if (q == 0 && ! globalFlag)
            {
                z.fixedPitch = rb != 0 ? 1 : (p != 0 ? 1 : 0);
                z.zoneByte = rb != 0 ? rb : 1;
            }
            else
            {
                z.fixedPitch = (globalFlag && q == 0) ? 1 : 0;
                z.zoneByte = rb;
            }
        }

        zones.push_back (z);
    }
}

// The map has 6 leading bytes, 128 key records of 10 bytes up to 1286, the unison settings, the
// zone count at 1317 and then the zones. A map too short for the count leaves zones empty, which
// the caller reports as an error.
void NsmpBank::readCurrentMap (const uint8_t* data, const ChunkEntry& map)
{
    const auto* d = data + map.dataStart;
    const auto length = (size_t) map.length;

    if (length < 1318)
        return;

    const uint64_t global = bytes::be24 (d);
    const bool globalFlag = bytes::be32 (d) != 0 ? true : d[6] != 0;

    for (int k = 0; k < 128; ++k)
    {
        // Example: a global value and a key value of 0x400000 each give 2^44, shifted down to 2^21
        // and times 8, so 0x1000000.
        const auto* r = d + 6 + 10 * k;
        // 24-bit by 24-bit in 64 bits; 28 bits kept.
        keyGain[(size_t) k] = (int32_t) ((((global * bytes::be24 (r)) >> 23) * 8) & 0xfffffffu);
    }

    keyGainValid = true;
    unison.noPairTable = d[6 + 6] == 0xff;

    if (! unison.noPairTable)
    {
        for (int k = 0; k < 128; ++k)
        {
            const auto* r = d + 6 + 10 * k;
            const int a = r[6], b = r[7], c = r[8], e = r[9];
            // A partner equal to the key itself counts as none. For k = 60 with a = 60 and b = 62
            // the count is 1, and the swap below puts 62 first.
            int count = (a != k ? 1 : 0) + (b != k ? 1 : 0);
            int first = a, second = b;

            if (k == a && k != b)
                std::swap (first, second);

            int count2;

            // count2 is the number of partners that the second pair, c and e, shares with the
            // first. For k = 60, a = 59, b = 62, c = 60 and e = 62 the count is 2 and count2 is 1;
            // 62 moves to the front, so taking the first count2 entries yields the shared key.
            if (c == a && e == b)
                count2 = count;
            else if (c != a && e != b)
                count2 = 0;
            else
            {
                count2 = count == 0 ? 0 : count - 1;

                if (e == b)
                {
                    first = b;
                    second = a;
                }
            }

            unison.pairs[k][0] = (uint8_t) first;
            unison.pairs[k][1] = (uint8_t) second;
            unison.pairCount[k] = (uint8_t) count;
            unison.pairCount2[k] = (uint8_t) count2;
        }
    }

    unison.enabled = d[1286] != 0;
    unison.topKey = d[1287];
    // Slot 0 comes from the last of the four words; slots 1 to 3 follow the file's order.
    unison.detune[0] = bytes::be16 (d + 1294);
    unison.detune[1] = bytes::be16 (d + 1288);
    unison.detune[2] = bytes::be16 (d + 1290);
    unison.detune[3] = bytes::be16 (d + 1292);

    for (int i = 0; i < 3; ++i)
    {
        // Bytes above 101 would put the mix past 1; it is held there so that the second mix stays a number.
        const auto x = std::min (1.0, (double) (d[1296 + i] >> 1) / 100.0 + 0.5);
        // The squares of the two mixes add up to 1, which keeps the summed power constant. A byte
        // of 60 gives x = 0.8, so about 0.894 and 0.447.
        unison.mixA[i] = (float) std::sqrt (x);
        unison.mixB[i] = (float) std::sqrt (1.0 - x);
        unison.spread[i] = (float) (bytes::be24 (d + 1303 + 3 * i) * (1.0 / 1048576.0));
    }

    unison.byteAfterSpread = d[1315];

    readZoneTable (data, map, 1317, true, globalFlag);

    // The trailer follows the last zone record, so its place depends on the zone count. It is
    // optional and is read only when all five bytes fit.
    const auto after = 1318 + 16 * (size_t) d[1317];

    if (after + 5 <= length && bytes::be32 (d + after) != 0)
        unison.trailerFlag = d[after + 4] == 1;
}

//==============================================================================
const NsmpZoneDesc* NsmpBank::findZone (int note, int velocity) const noexcept
{
    const auto n = std::clamp (note, 0, 127);
    const auto v = std::clamp (velocity, 0, 127);

    // Where zones overlap, the first one in table order wins.
    for (const auto& z : zones)
        if (z.sampleIndex >= 0 && n >= z.keyLow && n <= z.keyHigh && v >= z.velLow && v <= z.velHigh)
            return &z;

    const NsmpZoneDesc* best = nullptr;
    int64_t bestDistance = 0;

    for (const auto& z : zones)
    {
        if (z.sampleIndex < 0)
            continue;

        const auto keyDistance = n < z.keyLow ? z.keyLow - n : (n > z.keyHigh ? n - z.keyHigh : 0);
        const auto velocityDistance = v < z.velLow ? z.velLow - v : (v > z.velHigh ? v - z.velHigh : 0);
        // The factor 256 is larger than the greatest velocity distance, 127, so a nearer key
        // always beats a better velocity. A zone one key away scores 256 and loses to one that
        // holds the key but is 100 velocity steps off. On a tie the earlier zone stays.
        const auto distance = 256 * (int64_t) keyDistance + velocityDistance;

        if (best == nullptr || distance < bestDistance)
        {
            best = &z;
            bestDistance = distance;
        }
    }

    return best;
}

const NsmpDecodedSample* NsmpBank::getSampleForZone (const NsmpZoneDesc& zone) const noexcept
{
    if (zone.sampleIndex < 0 || (size_t) zone.sampleIndex >= samples.size())
        return nullptr;

    return &samples[(size_t) zone.sampleIndex];
}

// Multiplies the key's gain from the map by the sample's own gain, stored as mantissa and
// exponent. Example: keyGain 2^22 and mantissa 2^22 give b = 2^22; with exponent 6 that is 2^22 *
// 2^-17 / 64 = 0.5.
float NsmpBank::getRecordingGain (const NsmpDecodedSample& sample, int note) const noexcept
{
    if (! sample.hasRecordedGain)
        return 0.5f;

    const auto k = (size_t) std::clamp (note, 0, 127);
    // keyGain (28 bits) times the 24-bit mantissa needs 64 bits.
    auto b = ((uint64_t) (uint32_t) keyGain[k] * ((uint32_t) sample.gainMantissa & 0xffffffu)) >> 22;
    b &= ~uint64_t (1);
    // Held to 23 bits so that b / 2^23 stays below 1 and the exponent alone sets the range.
    b = std::min<uint64_t> (b, 0x7fffff);

    // The exponent is a whole byte: a crafted one would ask for gains up to 2^249. Held at +24 dB, the top of
    // the stored level range.
    const auto gain = std::ldexp ((double) b, (int) sample.gainExponent - 23) / 64.0;
    return (float) std::min (gain, 16.0);
}

} // namespace belvarion::nord
