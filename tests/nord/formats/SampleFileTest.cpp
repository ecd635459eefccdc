// The sample file reader: layouts, chunks, names, maps, stream decoding with levels and loops, queries, and the
// choice of a sample entry inside an archive.

#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace belvarion::nord;
using namespace belvarion::test::nsmp;

// Each check is reached only by input that gets past the earlier ones, so the rows run from the
// size test through the header and the map to decoding, and each error text shows how far the
// reader got.
TEST (SampleFile, ChecksAndTheirTexts)
{
    // An empty spec still yields a header whose tag starts at byte 8; overwriting those four bytes
    // leaves the rest as nsmpFile wrote it, so the tag alone causes the refusal.
    auto wrongTag = nsmpFile ({});
    wrongTag[8] = 'N';
    wrongTag[9] = 'S';
    wrongTag[10] = 'M';
    wrongTag[11] = 'P';

    auto pianoTag = nsmpFile ({});
    putText (pianoTag, 8, "npno");

    auto noMagic = nsmpFile ({});
    noMagic[0] = 'c';

    // 48 bytes is the smallest size that passes the length check, one more than the 47-byte row.
    // The header is accepted and the error moves on to the missing map.
    auto headerOnly = nsmpFile ({});
    headerOnly.resize (48);

    // The stream chunk is there, so the refusal comes from the absent map and not from a file
    // without audio.
    NsmpSpec noMap;
    noMap.chunks.push_back ({ "hdr ", 1, Bytes (10, 'a') });
    noMap.chunks.push_back (stkChunk (monoStream (1, 60), 2, false));

    // A stream that is not coded at all: nothing decodes, although the map names it.
    auto garbage = monoStream (1, 60);
    NsmpSpec undecodable;
    undecodable.chunks.push_back ({ "map ", 20, mapZoneTable ({ zone (60, 0, 127, 1) }) });
    auto stk = stkChunk (garbage, 2, false);
    // The first 96 bytes stay as stkChunk wrote them and only what follows is overwritten, so the
    // chunk is still found under its id while its coded data is useless.
    std::fill (stk.data.begin() + 96, stk.data.end(), (uint8_t) 0xff);
    undecodable.chunks.push_back (stk);

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    };

    // The 774 zero bytes of the short table end just before offset 774, where a version 20 map
    // keeps its zone count. The last row has a good stream 1, but the map asks for stream 9, and
    // that counts as nothing decoded.
    const Case cases[] = {
        { "47 bytes", Bytes (47, 0), "NSMP buffer too small" },
        { "tag in capitals", wrongTag, "Invalid CBIN/nsmp header" },
        { "a piano file's tag", pianoTag, "Invalid CBIN/nsmp header" },
        { "no magic", noMagic, "Invalid CBIN/nsmp header" },
        { "the header alone", headerOnly, "NSMP missing map chunk" },
        { "no map chunk", nsmpFile (noMap), "NSMP missing map chunk" },
        { "a map without zones", currentFile ({ monoStream (1, 60) }, mapZoneTable ({})), "No playable zones parsed in NSMP map" },
        { "a zone table cut short", currentFile ({ monoStream (1, 60) }, Bytes (774, 0)), "No playable zones parsed in NSMP map" },
        { "a stream that does not decode", nsmpFile (undecodable), "Failed to decode any stk audio streams in NSMP" },
        { "a zone naming no stream", currentFile ({ monoStream (1, 60) }, mapZoneTable ({ zone (60, 0, 127, 9) })),
          "Failed to decode any stk audio streams in NSMP" },
    };

    for (const auto& c : cases)
    {
        // A new bank for each row, so that loaded being false is the result of this load and not
        // left over from another.
        NsmpBank bank;
        juce::String error;
        EXPECT_FALSE (loadSample (bank, c.bytes, true, &error)) << c.what;
        EXPECT_EQ (error, juce::String (c.error)) << c.what;
        EXPECT_FALSE (bank.loaded) << c.what;
    }

    NsmpBank bank;
    juce::String error;
    // A null pointer is reported as a buffer that is too small, even though the length passed with
    // it would be long enough.
    EXPECT_FALSE (bank.loadFromMemory (nullptr, 100, "x", true, &error));
    EXPECT_EQ (error, juce::String ("NSMP buffer too small"));

    // Without decoding, a map that names no decodable stream still loads: zones, no samples.
    EXPECT_TRUE (loadSample (bank, nsmpFile (undecodable), false));
    EXPECT_TRUE (bank.loaded);
    EXPECT_TRUE (bank.samples.empty());
    EXPECT_EQ (bank.zones.size(), 1u);
    EXPECT_EQ (bank.zones[0].sampleIndex, -1);
    // The zone covers key 60, but with a sampleIndex of -1 it has nothing to play, so the query
    // gives null instead of a silent zone.
    EXPECT_EQ (bank.findZone (60, 100), nullptr);
}

// The place of the marker sets the default generation, 4 for offset 44 and 3 for offset 24, which
// version 250 leaves alone. Versions in the 300s and 400s override it: 350 gives 3 even at 44, and
// 460 gives 4 even at 24. With no NSMP marker the version alone decides, and 199 falls in the
// legacy layout while 310 does not.
TEST (SampleFile, LayoutsFromTheHeader)
{
    struct Case
    {
        const char* what;
        uint16_t version;
        int marker;      // 44, 24 or 0
        bool ws;
        bool legacy;
        int generation;
        int variant;
    };

    const Case cases[] = {
        { "marker at 44, old version", 250, 44, false, false, 4, 2 },
        { "marker at 44, version 350", 350, 44, false, false, 3, 1 },
        { "marker at 44, version 420", 420, 44, false, false, 4, 2 },
        { "marker at 24, old version", 250, 24, false, false, 3, 1 },
        { "marker at 24, version 460", 460, 24, false, false, 4, 2 },
        { "W S, version 150", 150, 0, true, true, 1, 0 },
        { "W S, version 260", 260, 0, true, true, 2, 0 },
        { "nothing, version 199", 199, 0, false, true, 1, 0 },
        { "nothing, version 310", 310, 0, false, false, 3, 1 },
    };

    for (const auto& c : cases)
    {
        CbinSpec h;
        h.tag = "nsmp";
        h.version = c.version;
        h.crcFlag = 0;
        auto bytes = cbinHeader (h);
        // The zero padding makes room for a marker at 24 or 44 and adds no map chunk.
        bytes.resize (200, 0);

        if (c.marker != 0)
            putText (bytes, (size_t) c.marker, "NSMP");

        if (c.ws)
        {
            bytes[25] = 'W';
            bytes[26] = 'S';
        }

        NsmpBank bank;
        // The result is not checked on purpose of the case: the layout fields have to be set from
        // the header whether or not the rest of the file can be loaded.
        loadSample (bank, bytes, false);
        EXPECT_EQ (bank.legacyLayout, c.legacy) << c.what;
        EXPECT_EQ (bank.generation, c.generation) << c.what;
        EXPECT_EQ (bank.lpcVariant, c.variant) << c.what;
    }

    // A bank that has read nothing already carries generation 4 with variant 2, the same pair the
    // newest layout gives.
    const NsmpBank fresh;
    EXPECT_EQ (fresh.generation, 4);
    EXPECT_EQ (fresh.lpcVariant, 2);
    EXPECT_FALSE (fresh.loaded);
}

// A name in the hdr chunk wins over the source name, but it needs more than one printable
// character in a row: a lone A between control bytes is passed over and the source name is used,
// while Hi is taken.
TEST (SampleFile, NamesFromTheHeaderChunkOrTheSourceName)
{
    struct Case
    {
        Bytes hdr;
        const char* source;
        const char* name;
    };

    // The single x before the zero byte is too short to be the name. The run after it counts, with
    // its outer spaces trimmed, and the byte 7 ends it.
    Bytes choir { 'x', 0 };
    putText (choir, 2, "  Choir Pad ");
    choir.push_back (7);

    // A source name loses its extension in either letter case, everything up to a double
    // underscore, and its outer spaces, so Strings__Warm Pad.nsmp3 becomes Warm Pad.
    const Case cases[] = {
        { Bytes { 1, 2, 3 }, "Strings__Warm Pad.nsmp3", "Warm Pad" },
        { Bytes { 1, 'A', 2 }, "My Pad.NSMP", "My Pad" },
        { choir, "x.nsmp", "Choir Pad" },
        { Bytes { 'H', 'i' }, "x.nsmp", "Hi" },
        { Bytes(), "  Plain  ", "Plain" },
    };

    for (const auto& c : cases)
    {
        NsmpSpec spec;
        spec.chunks.push_back ({ "hdr ", 1, c.hdr });
        spec.chunks.push_back ({ "map ", 20, mapZoneTable ({ zone (60, 0, 127, 1) }) });
        NsmpBank bank;
        const auto bytes = nsmpFile (spec);
        // Loaded without decoding, because the file holds a zone for stream 1 but no stream, which
        // would fail a decoding load.
        ASSERT_TRUE (bank.loadFromMemory (bytes.data(), bytes.size(), c.source, false)) << c.source;
        EXPECT_EQ (bank.name, juce::String (c.name)) << c.source;
        // sourceName keeps the text exactly as passed, with extension and outer spaces; only name
        // is tidied.
        EXPECT_EQ (bank.sourceName, juce::String (c.source));
    }
}

TEST (SampleFile, ChunkTagsKeepTheirPrintableLettersAndTheWalkStopsAtDamage)
{
    // A tag m, 0, a, p is "map"; a chunk whose data runs past the end ends the walk, the chunks before it stay.
    NsmpSpec spec;
    // The explicit length 4 is needed: built from the literal alone, the string would end at the
    // zero byte and the tag would be just m.
    spec.chunks.push_back ({ std::string ("m\0ap", 4), 20, mapZoneTable ({ zone (60, 72, 60, 1), zone (200, 0, 10, 2) }) });
    spec.chunks.push_back ({ "sty ", 5, Bytes (10, 0) });
    auto bytes = nsmpFile (spec);
    // A tag and the big-endian words 11 and 4096 with no data behind them, so the chunk cannot fit
    // in what is left of the file.
    bytes.insert (bytes.end(), { 's', 't', 'k', ' ', 0, 0, 0, 11, 0, 0, 0x10, 0 });

    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, bytes, false));
    ASSERT_EQ (bank.zones.size(), 2u);
    EXPECT_EQ (bank.zones[0].keyLow, 60);
    EXPECT_EQ (bank.zones[0].keyHigh, 72);
    // Root 200 lies above the MIDI range and is held at 127; the zone is kept, not dropped.
    EXPECT_EQ (bank.zones[1].rootKey, 127);
    EXPECT_EQ (bank.mapVersion, 20);
    // The style chunk stands between the map and the damaged chunk, so finding it shows that the
    // walk went on past the map before it stopped.
    EXPECT_TRUE (bank.style.present);
}

TEST (SampleFile, ZoneTableOfVersion20)
{
    // Keys and velocities are given in falling order here. The reader has to sort each pair, so 60
    // and 40 become the range 40 to 60, and 100 and 20 become 20 to 100.
    NsmpZoneRecord a = zone (48, 60, 40, 7);
    a.fixedOrP = 3;
    a.velA = 100;
    a.velB = 20;
    // Root 130, key 250 and velocity 255 all lie past 127 and have to come back as 127.
    NsmpZoneRecord b = zone (130, 250, 0, 8);
    b.velA = 255;
    const auto map = mapZoneTable ({ a, b });
    auto declaredThree = map;
    declaredThree[774] = 3;   // the third record would run past the chunk

    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, currentFile ({}, declaredThree), false));
    // A count larger than the data does not spoil the map: the two whole records are kept and the
    // third is left out.
    ASSERT_EQ (bank.zones.size(), 2u);
    const auto& z = bank.zones[0];
    EXPECT_EQ (z.rootKey, 48);
    EXPECT_EQ (z.keyLow, 40);
    EXPECT_EQ (z.keyHigh, 60);
    EXPECT_EQ (z.velLow, 20);
    EXPECT_EQ (z.velHigh, 100);
    // fixedPitch is a flag, so the stored 3 becomes 1.
    EXPECT_EQ (z.fixedPitch, 1);
    EXPECT_EQ (z.zoneByte, 1);
    EXPECT_EQ (z.sampleId, 7u);
    EXPECT_EQ (z.sampleIndex, -1);
    EXPECT_EQ (bank.zones[1].rootKey, 127);
    EXPECT_EQ (bank.zones[1].keyLow, 0);
    EXPECT_EQ (bank.zones[1].keyHigh, 127);
    EXPECT_EQ (bank.zones[1].velHigh, 127);
    // A version 20 map brings no key gains, and the flag tells callers not to rely on the keyGain
    // table.
    EXPECT_FALSE (bank.keyGainValid);
}

TEST (SampleFile, StreamsDecodeWithTheirScaleRateAndLevel)
{
    auto mono = monoStream (11, 57, 1500);
    // A stored rate of 0 makes the reader fall back to its default of about 35002.19 Hz, checked
    // below; the stereo stream states 48000 and keeps it.
    mono.rate = 0;
    auto stereo = monoStream (12, 70, 1200, 0.02);
    stereo.right = testSignal (1200, 0.005, 2500.0, 0.5);
    stereo.rate = 48000;
    stereo.fields.hasLevelDb = true;
    stereo.fields.levelDb = -6.0f;
    // Levels of 30 and 60 dB try both limits: 30 is held at 24, while 60 is taken as not
    // meaningful and leaves the level at 0.
    auto loud = monoStream (13, 80, 300);
    loud.fields.hasLevelDb = true;
    loud.fields.levelDb = 30.0f;
    auto ignored = monoStream (14, 90, 300);
    ignored.fields.hasLevelDb = true;
    ignored.fields.levelDb = 60.0f;
    const auto map = mapZoneTable ({ zone (57, 0, 63, 11), zone (70, 64, 75, 12), zone (80, 76, 85, 13), zone (90, 86, 127, 14) });

    // Both header versions go through the same expectations, so a change to the decoding of one
    // generation cannot pass by working for the other alone.
    for (const uint16_t version : { 400, 350 })
    {
        NsmpBank bank;
        juce::String error;
        ASSERT_TRUE (loadSample (bank, currentFile ({ mono, stereo, loud, ignored }, map, 20, version), true, &error)) << error;
        ASSERT_EQ (bank.samples.size(), 4u) << version;
        EXPECT_EQ (bank.name, juce::String ("Test Pad"));

        const auto& m = bank.samples[0];
        EXPECT_EQ (m.sampleId, 11u);
        EXPECT_EQ (m.rootKey, 57);
        EXPECT_EQ (m.numChannels, 1);
        EXPECT_EQ (m.numFrames, 1500);
        EXPECT_DOUBLE_EQ (m.sampleRate, 35002.193195898806);
        // The peak stays in the decoder's integer units while the audio is divided by 8192, so
        // 3000 corresponds to about 0.366 in the buffer.
        EXPECT_EQ (m.peak, 3000);
        EXPECT_FALSE (m.hasRecordedGain);
        EXPECT_EQ (m.levelDb, 0.0f);

        // Steps of 77 give 20 positions spread over the whole stream, so an error that starts late
        // in the decoding shows as well.
        for (int i = 0; i < 1500; i += 77)
            EXPECT_FLOAT_EQ (m.audio.getSample (0, i), (float) mono.left[(size_t) i] / 8192.0f) << i;

        const auto& s = bank.samples[1];
        EXPECT_EQ (s.numChannels, 2);
        EXPECT_EQ (s.numFrames, 1200);
        EXPECT_DOUBLE_EQ (s.sampleRate, 48000.0);
        EXPECT_EQ (s.levelDb, -6.0f);
        // The level is worked into the decoded audio, not just stored: -6 dB is a factor of about
        // 0.501 on top of the division by 8192, the same for both channels.
        const auto level = (float) std::pow (10.0, -6.0 / 20.0) / 8192.0f;
        EXPECT_FLOAT_EQ (s.audio.getSample (0, 333), level * (float) stereo.left[333]);
        EXPECT_FLOAT_EQ (s.audio.getSample (1, 333), level * (float) stereo.right[333]);

        EXPECT_EQ (bank.samples[2].levelDb, 24.0f);
        EXPECT_EQ (bank.samples[3].levelDb, 0.0f);

        // The streams are written in the order of the zones, so each zone's id has to resolve to
        // the index equal to its own.
        for (size_t z = 0; z < 4; ++z)
            EXPECT_EQ (bank.zones[z].sampleIndex, (int) z);

        EXPECT_EQ (bank.getSampleForZone (bank.zones[1]), &bank.samples[1]);
    }
}

TEST (SampleFile, LoopsAndMarksFromTheMarkerWords)
{
    // Blocks of 200 values; per-channel words put block k's header at unit 76 x k.
    struct Case
    {
        const char* what;
        uint32_t markers[4];
        size_t frames;
        std::vector<int> marked;
        int loopStart, loopLength, markFrame;
    };

    // A marker counts only if it lands on a marked block. 228 is 3 x 76, block 3, frame 600, which
    // leaves 1400 of 2000 frames; 684 is block 9, frame 1800. In the third row 544 hits no block,
    // but it lies 456 before the end marker, and 456 before block 9 at 684 is again 228. The value
    // 100000 rules out that second way. In the row of 2004 frames block 10 starts at 2000, with
    // only 4 frames left.
    const Case cases[] = {
        { "loop by distance from the start marker", { 0, 0, 228, 100000 }, 2000, { 0, 3, 9 }, 600, 1400, 0 },
        { "loop and second mark", { 0, 228, 684, 100000 }, 2000, { 0, 3, 9 }, 1800, 200, 600 },
        { "loop by distance from the end marker", { 0, 0, 544, 1000 }, 2000, { 0, 3, 9 }, 600, 1400, 0 },
        { "markers out of order", { 0, 300, 228, 100000 }, 2000, { 0, 3, 9 }, 0, 0, 0 },
        { "no mark where the marker points", { 0, 0, 229, 100000 }, 2000, { 0, 3, 9 }, 0, 0, 0 },
        { "fewer than 8 frames before the end", { 0, 0, 760, 100000 }, 2004, { 10 }, 0, 0, 0 },
        { "no marks at all", { 0, 0, 228, 100000 }, 2000, {}, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto s = monoStream (5, 60, c.frames);
        s.valuesPerBlock = 200;
        s.markedBlocks = c.marked;
        std::copy (std::begin (c.markers), std::end (c.markers), s.fields.marker);
        // 0x400000 is half of 0x800000, which gives the base 0.5 of the expected loop gain, about
        // 0.506.
        s.fields.loopLevel = 0x400000;
        NsmpBank bank;
        ASSERT_TRUE (loadSample (bank, currentFile ({ s }, mapZoneTable ({ zone (60, 0, 127, 5) })))) << c.what;
        const auto& sample = bank.samples[0];
        EXPECT_EQ (sample.loopStart, c.loopStart) << c.what;
        EXPECT_EQ (sample.loopLength, c.loopLength) << c.what;
        EXPECT_EQ (sample.markFrame, c.markFrame) << c.what;
        // Without a valid loop the gain has to stay 1.0 although the stream stores a loop level.
        EXPECT_FLOAT_EQ (sample.loopGain, c.loopLength > 0 ? (float) std::pow (0.5, 62.0 / 63.0) : 1.0f) << c.what;
    }
}

TEST (SampleFile, KeyGainsUnisonAndZonesOfVersion21Maps)
{
    MapV21 m;
    // 0x800000 is 1.0 in this 23-bit fixed-point form, so the key gains come out as the stored
    // words times 8: 0x010000 becomes 0x80000.
    m.globalWord = 0x800000;
    // Partners not set below stay 0. Key 40 therefore has partners that differ from itself, while
    // for key 0 they are the key itself.
    m.fillPartnersWithOwnKey = false;
    m.keyGainWord[60] = 0x010000;
    m.keyGainWord[61] = 0x123456;
    // Each row is a key followed by its four partners, read as two halves of two.
    const uint8_t partners[][5] = { { 10, 12, 10, 12, 10 }, { 20, 20, 22, 5, 22 }, { 30, 31, 32, 1, 2 } };

    for (const auto& p : partners)
        std::copy (p + 1, p + 5, m.partners[p[0]]);

    m.unisonBytes[0] = 1;           // enabled
    m.unisonBytes[1] = 100;         // top key
    m.unisonBytes[2] = 0x01;        // detune 1 = 0x0102
    m.unisonBytes[3] = 0x02;
    m.unisonBytes[8] = 0x40;        // detune 0 = 0x4000
    m.unisonBytes[10] = 100;        // x = 1.0
    m.unisonBytes[11] = 0;          // x = 0.5
    m.unisonBytes[12] = 255;        // x past 1: held there
    m.unisonBytes[17] = 0x10;       // spread 0 = 1.0
    m.unisonBytes[29] = 9;
    NsmpZoneRecord fixed = zone (60, 0, 63, 1);
    fixed.q = 0;
    fixed.r = 5;
    NsmpZoneRecord tracked = zone (72, 64, 127, 1);
    tracked.q = 1;
    tracked.r = 0;
    // Q and R are chosen so that the second zone tells the two rules apart: with the global flag
    // its zone byte is R, which is 0, while without the flag an R of 0 would give 1.
    m.zones = { fixed, tracked };
    m.trailer = { 0, 0, 0, 1, 1 };

    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, currentFile ({}, mapVersion21 (m), 21), false));
    EXPECT_TRUE (bank.keyGainValid);
    EXPECT_EQ (bank.keyGain[60], 0x80000);
    EXPECT_EQ (bank.keyGain[61], 0x123456 * 8);
    EXPECT_EQ (bank.keyGain[0], 0);

    const auto& u = bank.unison;
    EXPECT_TRUE (u.enabled);
    EXPECT_EQ (u.topKey, 100);
    // Detune words are big-endian and not stored in index order: entry 1 comes from bytes 2 and 3,
    // entry 0 from byte 8 on.
    EXPECT_EQ (u.detune[1], 0x0102);
    EXPECT_EQ (u.detune[0], 0x4000);
    EXPECT_EQ (u.mixA[0], 1.0f);
    EXPECT_EQ (u.mixB[0], 0.0f);
    // The two mix factors are the square roots of x and 1 - x, so their squares add up to 1. With
    // x above 1 the second root would be of a negative number, which is why x has to be held
    // first.
    EXPECT_FLOAT_EQ (u.mixA[1], std::sqrt (0.5f));
    EXPECT_FLOAT_EQ (u.mixB[1], std::sqrt (0.5f));
    EXPECT_EQ (u.mixA[2], 1.0f);
    EXPECT_EQ (u.mixB[2], 0.0f);   // not a NaN
    EXPECT_EQ (u.spread[0], 1.0f);
    EXPECT_EQ (u.byteAfterSpread, 9);
    // The trailers of the two maps in this test differ only in their fourth byte, 1 here and 0 in
    // the later one, and the flag follows it.
    EXPECT_TRUE (u.trailerFlag);
    EXPECT_FALSE (u.noPairTable);

    // pairCount counts the partners in the first half that are not the key itself, and pairs puts
    // those first. For key 20 the half is 20 and 22, so the count is 1 and the order becomes 22,
    // 20. pairCount2 is above 0 where the second half repeats the first, as for keys 10 and 40,
    // and 0 for keys 20 and 30.
    EXPECT_EQ (u.pairCount[10], 1);
    EXPECT_EQ (u.pairCount2[10], 1);
    EXPECT_EQ (u.pairs[10][0], 12);
    EXPECT_EQ (u.pairs[10][1], 10);
    EXPECT_EQ (u.pairCount[20], 1);
    EXPECT_EQ (u.pairCount2[20], 0);
    EXPECT_EQ (u.pairs[20][0], 22);
    EXPECT_EQ (u.pairs[20][1], 20);
    EXPECT_EQ (u.pairCount[30], 2);
    EXPECT_EQ (u.pairCount2[30], 0);
    EXPECT_EQ (u.pairs[30][0], 31);
    EXPECT_EQ (u.pairCount[40], 2);   // partners all 0
    EXPECT_EQ (u.pairCount2[40], 2);
    EXPECT_EQ (u.pairCount[0], 0);

    // The global flag (word at 0 non-zero): fixed pitch exactly when Q is 0, the zone byte is R.
    ASSERT_EQ (bank.zones.size(), 2u);
    EXPECT_EQ (bank.zones[0].fixedPitch, 1);
    EXPECT_EQ (bank.zones[0].zoneByte, 5);
    EXPECT_EQ (bank.zones[1].fixedPitch, 0);
    EXPECT_EQ (bank.zones[1].zoneByte, 0);

    // Without it (word 0 and record 0's first byte 0): R, else P, decides; the zone byte is R or 1.
    MapV21 plain;
    plain.globalWord = 0;
    NsmpZoneRecord byP = zone (60, 0, 63, 1);
    byP.fixedOrP = 1;
    NsmpZoneRecord byR = zone (61, 64, 127, 1);
    byR.r = 3;
    NsmpZoneRecord neither = zone (62, 64, 127, 1);
    plain.zones = { byP, byR, neither };
    plain.trailer = { 0, 0, 0, 0, 1 };
    plain.unisonBytes[17] = 0;
    plain.keyGainWord[0] = 0;
    auto pairless = mapVersion21 (plain);
    pairless[12] = 0xff;   // record 0, byte 6: no pair table
    NsmpBank b;
    // Version 22 is read with the same table layout as version 21.
    ASSERT_TRUE (loadSample (b, currentFile ({}, pairless, 22), false));
    EXPECT_EQ (b.zones[0].fixedPitch, 1);
    EXPECT_EQ (b.zones[0].zoneByte, 1);
    EXPECT_EQ (b.zones[1].fixedPitch, 1);
    EXPECT_EQ (b.zones[1].zoneByte, 3);
    EXPECT_EQ (b.zones[2].fixedPitch, 0);
    EXPECT_EQ (b.zones[2].zoneByte, 1);
    EXPECT_FALSE (b.unison.trailerFlag);
    EXPECT_TRUE (b.unison.noPairTable);
    EXPECT_EQ (b.unison.pairCount[40], 0);
    EXPECT_EQ (b.unison.mixA[0], (float) std::sqrt (0.5));

    // A map of version 21 shorter than its tables holds no zones.
    NsmpBank shortMap;
    juce::String error;
    EXPECT_FALSE (loadSample (shortMap, currentFile ({}, Bytes (1317, 0), 21), false, &error));
    EXPECT_EQ (error, juce::String ("No playable zones parsed in NSMP map"));
}

TEST (SampleFile, RecordingGains)
{
    MapV21 m;
    m.globalWord = 0xffffff;
    m.keyGainWord[60] = 0x008000;
    m.keyGainWord[70] = 0xffffff;
    m.zones = { zone (60, 0, 127, 1) };

    auto s = monoStream (1, 60);
    s.fields.gainMantissa = 0x400000;
    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, currentFile ({ s }, mapVersion21 (m), 21)));
    // A copy, so that its exponent, mantissa and flag can be changed below while the bank goes on
    // supplying the key gains.
    auto sample = bank.samples[0];
    ASSERT_TRUE (sample.hasRecordedGain);
    // The recorded gain is not applied to the decoded audio; the caller has to ask for it through
    // getRecordingGain.
    EXPECT_FLOAT_EQ (sample.audio.getSample (0, 100), (float) s.left[100] / 8192.0f);

    // Key 60: ((0xffffff x 0x8000) >> 23) x 8; times 0x400000 and shifted back by 22 it is itself, and even.
    const auto keyGain = (uint64_t) bank.keyGain[60];
    ASSERT_EQ (keyGain, ((0xffffffull * 0x8000ull) >> 23) * 8);

    struct Case
    {
        uint8_t exponent;
        double expected;
    };

    // The key gain works out as 65535 x 8 = 524280. Exponent 0 gives 524280 / 2^23 / 64, about
    // 0.00098, and exponent 10 is 1024 times that, just under 1. Exponent 255 would be far beyond
    // any useful range and is held at 16.
    for (const auto& c : { Case { 0, std::ldexp ((double) (keyGain & ~1ull), -23) / 64.0 },
                           Case { 10, std::ldexp ((double) (keyGain & ~1ull), -13) / 64.0 },
                           Case { 255, 16.0 } })
    {
        sample.gainExponent = c.exponent;
        EXPECT_FLOAT_EQ (bank.getRecordingGain (sample, 60), (float) c.expected) << (int) c.exponent;
    }

    // Key 70: the product needs more than 32 bits; the result is held at 0x7fffff before the exponent.
    sample.gainExponent = 0;
    sample.gainMantissa = 0xffffff;
    EXPECT_FLOAT_EQ (bank.getRecordingGain (sample, 70), (float) (std::ldexp (8388607.0, -23) / 64.0));
    // A key past the keyboard is held at 127, which also keeps the lookup inside the key gain
    // table.
    EXPECT_FLOAT_EQ (bank.getRecordingGain (sample, 500), bank.getRecordingGain (sample, 127));

    sample.hasRecordedGain = false;
    EXPECT_EQ (bank.getRecordingGain (sample, 60), 0.5f);

    // A legacy or older stream, or a mantissa of 0, has none.
    auto older = s;
    // The mantissa is still the one set above, so only the lower stream version can take the
    // recorded gain away.
    older.stkVersion = 10;
    NsmpBank o;
    ASSERT_TRUE (loadSample (o, currentFile ({ older }, mapVersion21 (m), 21)));
    EXPECT_FALSE (o.samples[0].hasRecordedGain);
}

TEST (SampleFile, ZoneQueries)
{
    const auto map = mapZoneTable ({ zone (40, 36, 47, 1), zone (65, 60, 71, 1), zone (90, 90, 95, 2) });
    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, currentFile ({ monoStream (1, 60) }, map)));
    // Asserted first, because the later cases for keys 92 and 200 rest on the third zone having no
    // sample.
    ASSERT_EQ (bank.zones[2].sampleIndex, -1);   // stream 2 is not in the file

    EXPECT_EQ (bank.findZone (40, 64), &bank.zones[0]);
    EXPECT_EQ (bank.findZone (52, 64), &bank.zones[0]);   // 5 x 256 against 8 x 256
    // Key 54 is 7 above the first zone's top key and 6 below the second zone's lowest, so the
    // choice changes over between 52 and 54.
    EXPECT_EQ (bank.findZone (54, 64), &bank.zones[1]);
    EXPECT_EQ (bank.findZone (92, 64), &bank.zones[1]);   // zone 2 has no sample
    // Out-of-range input is held, not refused. Key 127 is nearer to the third zone, but the
    // nearest zone with a sample ends at 71.
    EXPECT_EQ (bank.findZone (200, -5), &bank.zones[1]);  // note 127, velocity 0
    EXPECT_EQ (bank.getSampleForZone (bank.zones[2]), nullptr);

    NsmpZoneRecord soft = zone (60, 0, 127, 1);
    soft.velA = 0;
    soft.velB = 40;
    NsmpZoneRecord loud = zone (60, 0, 127, 1);
    loud.velA = 90;
    loud.velB = 127;
    NsmpBank layered;
    ASSERT_TRUE (loadSample (layered, currentFile ({ monoStream (1, 60) }, mapZoneTable ({ soft, loud }))));
    EXPECT_EQ (layered.findZone (60, 66), &layered.zones[1]);   // 24 below the loud layer, 26 above the soft
    // Two steps lower the distances swap: 64 is 24 above the soft layer and 26 below the loud one.
    EXPECT_EQ (layered.findZone (60, 64), &layered.zones[0]);
}

TEST (SampleFile, StylePresets)
{
    Bytes full (92, 0);

    // Every byte holds its offset plus one, so an expected value also names the place it is read
    // from: byteH of 39 comes from offset 38, and tail[0] of 80 from offset 79.
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = (uint8_t) (i + 1);

    // The three groups are 12 bytes each, three big-endian words, starting at offsets 43, 55 and
    // 67. The words not set here keep the counting pattern and are therefore not 0.
    putBe32 (full, 43, 5);
    putBe32 (full, 47, 0);
    putBe32 (full, 51, 0);
    putBe32 (full, 55, 0xffffffff);
    putBe32 (full, 67, 3);
    // These two 9s replace the pattern's 3 and 4, so the modeB of 3 expected below is not a plain
    // copy of either byte.
    full[2] = 9;
    full[3] = 9;
    full[89] = 7;

    NsmpBank bank;
    // Of the three style chunks the second has to be used: the version 4 chunk before it is passed
    // over, and the all-zero one after it must not replace it.
    ASSERT_TRUE (loadSample (bank, currentFile ({}, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400, "S",
                                               { { "sty ", 4, Bytes (100, 1) }, { "sty ", 17, full }, { "sty ", 17, Bytes (92, 0) } }),
                             false));
    const auto& s = bank.style;
    EXPECT_TRUE (s.present);
    EXPECT_EQ (s.dataLength, 92);
    EXPECT_EQ (s.byte0, 1);
    EXPECT_EQ (s.modeA, 2);
    EXPECT_EQ (s.modeB, 3);
    EXPECT_EQ (s.selector, 5);
    EXPECT_EQ (s.byte5, 6);
    EXPECT_TRUE (s.extendedNonZero);
    EXPECT_EQ (s.groupA.words[0], 5);
    EXPECT_TRUE (s.groupA.empty);            // both other words 0
    // The words are signed, so 0xffffffff reads as -1.
    EXPECT_EQ (s.groupB.words[0], -1);
    EXPECT_TRUE (s.groupB.empty);            // first word not positive
    EXPECT_EQ (s.groupC.words[0], 3);
    EXPECT_FALSE (s.groupC.empty);
    EXPECT_EQ (s.tail[0], 80);
    EXPECT_EQ (s.tail[8], 88);
    EXPECT_TRUE (s.tailFlag);
    EXPECT_EQ (s.tailMode, 0);               // 7 is not below 3
    EXPECT_TRUE (s.switchA && s.switchB && s.switchC && s.switchD && s.switchE && s.switchF);
    EXPECT_EQ (s.bytesA[2], 21);
    EXPECT_EQ (s.bytesG[1], 10);
    EXPECT_EQ (s.byteH, 39);
    // The voice start reads the stored bytes by position, exactly as they stand in the chunk.
    EXPECT_EQ (0, std::memcmp (s.toneBytes, full.data(), (size_t) NsmpStyPreset::toneByteCount));
    // The raw byte is still 7 here although tailMode, taken from the same chunk, was reset to 0.
    // Offset 90 holds 91 in the chunk but lies past the stored bytes, and any such index gives 0.
    EXPECT_EQ (s.toneByte (89), 7);
    EXPECT_EQ (s.toneByte (90), 0);
    EXPECT_EQ (s.toneByte (-1), 0);

    // Another version: the groups only (80 bytes), the rest keeps its defaults.
    NsmpBank older;
    ASSERT_TRUE (loadSample (older, currentFile ({}, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400, "S",
                                                { { "sty ", 6, Bytes (full.begin(), full.begin() + 80) } }),
                             false));
    EXPECT_TRUE (older.style.present);
    // The selector is the value at offset 5 in this version, where the version 17 chunk above took
    // 5 from offset 4. The groups stay at the same offsets in both.
    EXPECT_EQ (older.style.selector, 6);
    EXPECT_EQ (older.style.groupC.words[0], 3);
    // The pattern would have put 86 here, but that byte lies beyond the 80 given, so the default
    // of 127 remains.
    EXPECT_EQ (older.style.tail[6], 127);
    EXPECT_FALSE (older.style.switchA);
    EXPECT_FALSE (older.style.extendedNonZero);   // fewer than 88 bytes
    EXPECT_TRUE (std::all_of (std::begin (older.style.toneBytes), std::end (older.style.toneBytes),
                              [] (uint8_t b) { return b == 0; }));   // only a full version-17 chunk carries them

    // The first chunk has an accepted version but only 5 bytes, the second has enough bytes but
    // version 21. Neither may mark a style as present.
    NsmpBank tooShort;
    ASSERT_TRUE (loadSample (tooShort, currentFile ({}, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400, "S",
                                                   { { "sty ", 6, Bytes (5, 1) }, { "sty ", 21, Bytes (90, 1) } }),
                             false));
    EXPECT_FALSE (tooShort.style.present);
}

TEST (SampleFile, LegacyFilesDecodeTheirThreeByteUnits)
{
    auto s = monoStream (3, 64, 900);
    s.valuesPerBlock = 150;
    auto stereo = monoStream (4, 76, 700, 0.03);
    stereo.right = testSignal (700, 0.011, 2000.0, 1.0);

    NsmpSpec spec;
    spec.legacy = true;
    spec.version = 250;
    spec.chunks.push_back ({ "hdr", 1, Bytes { 0, 'O', 'l', 'd', 0 } });
    // Forty zero bytes name no stream, which makes the reader build the zones from the streams
    // instead.
    spec.chunks.push_back ({ "map", 7, Bytes (40, 0) });
    spec.chunks.push_back (stkChunk (s, 0, true));
    spec.chunks.push_back (stkChunk (stereo, 0, true));

    NsmpBank bank;
    juce::String error;
    ASSERT_TRUE (loadSample (bank, nsmpFile (spec), true, &error, "old.nsmp")) << error;
    EXPECT_TRUE (bank.legacyLayout);
    EXPECT_EQ (bank.name, juce::String ("Old"));
    ASSERT_EQ (bank.samples.size(), 2u);
    EXPECT_EQ (bank.samples[0].numFrames, 900);
    EXPECT_FLOAT_EQ (bank.samples[0].audio.getSample (0, 450), (float) s.left[450] / 8192.0f);
    EXPECT_EQ (bank.samples[1].numChannels, 2);
    EXPECT_FLOAT_EQ (bank.samples[1].audio.getSample (1, 321), (float) stereo.right[321] / 8192.0f);
    EXPECT_FALSE (bank.samples[0].hasRecordedGain);

    // The map names nothing: the streams themselves spread over the keyboard, the highest up to 127.
    ASSERT_EQ (bank.zones.size(), 2u);
    // Zones are built from the highest root down. Each reaches up to its own root and starts one
    // key above the next lower root: 64 + 1 = 65 for the stream at 76, whose upper end is extended
    // to 127.
    EXPECT_EQ (bank.zones[0].keyLow, 65);
    EXPECT_EQ (bank.zones[0].keyHigh, 127);
    EXPECT_EQ (bank.zones[0].rootKey, 76);
    EXPECT_EQ (bank.zones[1].keyHigh, 64);
    EXPECT_EQ (bank.findZone (30, 100)->sampleId, 3u);

    // W S marks a legacy file whose directory starts four bytes after 24.
    spec.wsMarker = true;
    NsmpBank ws;
    ASSERT_TRUE (loadSample (ws, nsmpFile (spec), true, &error)) << error;
    EXPECT_EQ (ws.samples.size(), 2u);
}

TEST (SampleFile, ArchivesGiveTheirBestSampleEntry)
{
    const auto folder = belvarion::test::freshFolder ("sample-archives");
    const auto map = mapZoneTable ({ zone (60, 0, 127, 1) });

    // Each entry carries its own name inside the file, so the loaded bank's name shows which entry
    // was picked.
    auto named = [&] (const std::string& name) { return currentFile ({ monoStream (1, 60, 300) }, map, 20, 400, name); };

    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> entries;
        const char* chosen;
    };

    // A higher generation wins wherever it stands in the archive, and among equals the first is
    // taken. The folder entry ends in a slash, so its .nsmp4 suffix must not make it a candidate.
    const Case cases[] = {
        { "the first of the third generation", { { "a.nsmp", named ("Pad A") }, { "x/b.nsmp3", named ("Pad B") }, { "c.nsmp3", named ("Pad C") } }, "Pad B" },
        { "a fourth generation entry wins", { { "a.nsmp", named ("Pad A") }, { "b.nsmp3", named ("Pad B") }, { "c.nsmp3", named ("Pad C") }, { "d\\e.nsmp4", named ("Pad D") } }, "Pad D" },
        { "resource forks are never chosen", { { "__MACOSX/._a.nsmp4", named ("Pad M") }, { "b.nsmp", named ("Pad B") } }, "Pad B" },
        { "folders are skipped", { { "dir.nsmp4/", Bytes() }, { "z.nsmp2", named ("Pad Z") } }, "Pad Z" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Set.ns4pbundle");
        ASSERT_TRUE (writeBytes (file, zipOf (c.entries)));
        NsmpBank bank;
        juce::String error;
        ASSERT_TRUE (bank.loadFromFile (file, true, &error)) << c.what << ": " << error;
        EXPECT_EQ (bank.name, juce::String (c.chosen)) << c.what;
    }

    const auto none = folder.getChildFile ("Empty.zip");
    ASSERT_TRUE (writeBytes (none, zipOf ({ { "readme.txt", Bytes (10, 'a') } })));
    NsmpBank bank;
    juce::String error;
    EXPECT_FALSE (bank.loadFromFile (none, true, &error));
    EXPECT_EQ (error, juce::String ("No Nord sample (.nsmp/.nsmp3/.nsmp4) found inside archive: Empty.zip"));

    const auto emptyEntry = folder.getChildFile ("Hollow.zip");
    // An entry with a suitable name but no content is chosen and then fails, so the message speaks
    // of extraction and not of finding no sample.
    ASSERT_TRUE (writeBytes (emptyEntry, zipOf ({ { "pad.nsmp4", Bytes() } })));
    EXPECT_FALSE (bank.loadFromFile (emptyEntry, true, &error));
    EXPECT_EQ (error, juce::String ("Failed to extract Nord sample from archive: Hollow.zip"));

    // An entry that claims more than any sample file holds is refused before it is read.
    auto claimed = zipOf ({ { "pad.nsmp4", named ("Pad Z") } });
    const uint8_t central[4] = { 'P', 'K', 1, 2 };
    const auto directory = std::search (claimed.begin(), claimed.end(), central, central + 4);
    // Without this stop, a failed search would make the next write land past the end of the data.
    ASSERT_NE (directory, claimed.end());
    // Offset 24 of a ZIP central directory record is the uncompressed size. The value stays below
    // 0xffffffff, which the format reserves to say that the size is held in a Zip64 field.
    putLe32 (claimed, (size_t) (directory - claimed.begin()) + 24, 0xfffffff0u);
    const auto oversized = folder.getChildFile ("Claims.zip");
    ASSERT_TRUE (writeBytes (oversized, claimed));
    EXPECT_FALSE (bank.loadFromFile (oversized, true, &error));
    EXPECT_EQ (error, juce::String ("Failed to extract Nord sample from archive: Claims.zip"));

    const auto missing = folder.getChildFile ("Gone.nsmp");
    EXPECT_FALSE (bank.loadFromFile (missing, true, &error));
    EXPECT_EQ (error, "NSMP file does not exist: " + missing.getFullPathName());

    const auto huge = folder.getChildFile ("Huge.nsmp");
    ASSERT_TRUE (writeBytes (huge, named ("Pad H")));
    // The file starts out as a valid sample and is only lengthened to one byte over the limit, so
    // its size alone is the reason for the refusal.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) kMaxSampleFileBytes + 1);
    EXPECT_FALSE (bank.loadFromFile (huge, true, &error));
    EXPECT_EQ (error, "Failed to read NSMP file: " + huge.getFullPathName());

    const auto loose = folder.getChildFile ("Loose Pad.nsmp4");
    ASSERT_TRUE (writeBytes (loose, named ("")));
    // The same bank has been through several failed loads by now, and they must not keep a good
    // file from loading.
    ASSERT_TRUE (bank.loadFromFile (loose, true, &error)) << error;
    EXPECT_EQ (bank.sourceName, juce::String ("Loose Pad.nsmp4"));
    // With an empty name in the file, the name comes from the file name without its extension,
    // while sourceName keeps the extension but not the folder.
    EXPECT_EQ (bank.name, juce::String ("Loose Pad"));
}
