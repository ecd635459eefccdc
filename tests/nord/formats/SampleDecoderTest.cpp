// The sample block decoder and the automatic key split.

#include "tests/nord/formats/SampleTestSupport.h"

using namespace belvarion::nord;
using namespace belvarion::test::nsmp;

namespace
{
    RawLpcDecodeResult decodeCoded (const Bytes& b, int channels, int variant, size_t start = 0)
    {
        return NsmpBank::decodeBlockLpc (b.data(), start, b.size(), channels, variant);
    }

    void putBlockHeader (Bytes& b, int variant, uint32_t h)
    {
        if (variant != 0)
            b.push_back (0);

        b.push_back ((uint8_t) (h >> 16));
        b.push_back ((uint8_t) (h >> 8));
        b.push_back ((uint8_t) h);
    }

    uint32_t blockHeaderWord (int width, int order, int count, bool mark = false)
    {
        return (mark ? 0x800000u : 0u) | ((uint32_t) (width - 1) << 19) | ((uint32_t) order << 14) | (uint32_t) count;
    }
}

TEST (SampleBlockDecoder, RefusesWhatItCannotDecode)
{
    const Bytes some (40, 0x11);

    for (const auto& r : { NsmpBank::decodeBlockLpc (some.data(), 10, 10, 1, 1), NsmpBank::decodeBlockLpc (some.data(), 20, 10, 1, 1),
                           NsmpBank::decodeBlockLpc (nullptr, 0, 10, 1, 1), NsmpBank::decodeBlockLpc (some.data(), 0, 40, 3, 1),
                           NsmpBank::decodeBlockLpc (some.data(), 0, 40, 0, 2) })
    {
        EXPECT_FALSE (r.ok);
        EXPECT_TRUE (r.channel[0].empty() && r.channel[1].empty());
    }

    // An end blockHeaderWord first: nothing decoded, the end just after it.
    const Bytes end { 0, 0, 0, 9, 9, 9 };
    const auto r = decodeCoded (end, 1, 0);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.endPos, 3u);
}

TEST (SampleBlockDecoder, CodedStreamsOfEveryVariantRoundTrip)
{
    for (int variant = 0; variant <= 2; ++variant)
    {
        for (int channels = 1; channels <= 2; ++channels)
        {
            for (int order = 0; order <= 7; ++order)
            {
                NsmpStreamSpec spec;
                spec.variant = variant;
                spec.channelCount = channels;
                spec.channels[0] = testSignal (700, 0.002, order == 0 ? 1000.0 : 20000.0);
                // Signals that start from silence keep the high orders' first residuals small.
                spec.channels[1] = testSignal (700, 0.003, order == 0 ? 900.0 : 15000.0, order == 0 ? 0.7 : 0.0);
                spec.order = order;
                spec.width = order == 0 ? 12 : 16;
                spec.valuesPerBlock = 150;
                const auto bytes = encodeNsmpStream (spec);
                const auto r = decodeCoded (bytes, channels, variant);
                ASSERT_TRUE (r.ok) << variant << "/" << channels << "/" << order;
                EXPECT_EQ (r.channel[0], spec.channels[0]) << variant << "/" << channels << "/" << order;

                if (channels == 2)
                    EXPECT_EQ (r.channel[1], spec.channels[1]) << variant << "/" << order;
                else
                    EXPECT_TRUE (r.channel[1].empty());

                // Variants 0 and 1 end on their end blockHeaderWord; variant 2 one unit past the last block.
                EXPECT_EQ (r.endPos, variant == 2 ? bytes.size() + 4 : bytes.size()) << variant;
            }
        }
    }
}

TEST (SampleBlockDecoder, HeaderRulesOfEachVariant)
{
    // Width 1 residuals are 0 and -1 (variant 2 has no end blockHeaderWord, so order 0 with width 1 is a block there).
    Bytes bits;
    putBlockHeader (bits, 2, blockHeaderWord (1, 0, 4));
    bits.insert (bits.end(), { 0xb0, 0, 0, 0 });
    auto r = decodeCoded (bits, 1, 2);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0], (std::vector<int32_t> { -1, 0, -1, -1 }));

    // A constant signal: one value from an order-0 block, then order 1 with zero residuals repeats it.
    Bytes constant;
    putBlockHeader (constant, 1, blockHeaderWord (12, 0, 1));
    constant.insert (constant.end(), { (uint8_t) (1000 >> 4), (uint8_t) ((1000 & 15) << 4), 0, 0 });
    putBlockHeader (constant, 1, blockHeaderWord (1, 1, 50));
    constant.insert (constant.end(), 8, 0);
    putBlockHeader (constant, 1, 0);
    r = decodeCoded (constant, 1, 1);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0], std::vector<int32_t> (51, 1000));

    // Order 8: a failed trial in variant 1, the end of the stream in variant 2 (ok with what came before).
    Bytes order8;
    putBlockHeader (order8, 1, blockHeaderWord (12, 8, 5));
    order8.insert (order8.end(), 8, 0);
    EXPECT_FALSE (decodeCoded (order8, 1, 1).ok);

    Bytes endsEarly;
    putBlockHeader (endsEarly, 2, blockHeaderWord (12, 0, 4));
    endsEarly.insert (endsEarly.end(), { 0x00, 0x10, 0x02, 0x00, 0x30, 0x04, 0, 0 });
    putBlockHeader (endsEarly, 2, blockHeaderWord (12, 8, 5));
    endsEarly.insert (endsEarly.end(), 40, 0x55);
    r = decodeCoded (endsEarly, 1, 2);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0], (std::vector<int32_t> { 1, 2, 3, 4 }));
    EXPECT_EQ (r.endPos, 16u);

    // A count of 0 fails in variant 1 and is a blockHeaderWord to skip in variant 2.
    Bytes zeroCount;
    putBlockHeader (zeroCount, 1, blockHeaderWord (12, 1, 0));
    EXPECT_FALSE (decodeCoded (zeroCount, 1, 1).ok);
    Bytes skipped;
    putBlockHeader (skipped, 2, blockHeaderWord (12, 1, 0));
    skipped.insert (skipped.end(), bits.begin(), bits.end());
    EXPECT_EQ (decodeCoded (skipped, 1, 2).channel[0].size(), 4u);

    // A block running past the end: a failed trial in variant 1, the end in variant 2.
    Bytes overrun;
    putBlockHeader (overrun, 1, blockHeaderWord (16, 0, 100));
    overrun.insert (overrun.end(), 20, 0);
    EXPECT_FALSE (decodeCoded (overrun, 1, 1).ok);
    auto overrun2 = bits;
    putBlockHeader (overrun2, 2, blockHeaderWord (16, 0, 100));
    r = decodeCoded (overrun2, 1, 2);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0].size(), 4u);
}

TEST (SampleBlockDecoder, StereoWordsOfVariant2)
{
    // Count 7 in stereo: 3 values for the first channel, 4 for the second, each from its own words.
    Bytes b;
    putBlockHeader (b, 2, blockHeaderWord (12, 0, 7));
    // Channel 0: 1, 2, 3 -> 001 002 003 in 12-bit fields; channel 1: 4, 5, 6, 7.
    const uint8_t words[16] = { 0x00, 0x10, 0x02, 0x00,   // ch0 word 0: 001 002 00..
                                0x00, 0x40, 0x05, 0x00,   // ch1 word 0: 004 005 00..
                                0x30, 0x00, 0x00, 0x00,   // ch0 word 1: ..3
                                0x60, 0x07, 0x00, 0x00 }; // ch1 word 1: ..6 007
    b.insert (b.end(), words, words + 16);
    auto r = decodeCoded (b, 2, 2);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0], (std::vector<int32_t> { 1, 2, 3 }));
    EXPECT_EQ (r.channel[1], (std::vector<int32_t> { 4, 5, 6, 7 }));

    // The last channel's extra value may need bits past the block's words: those read as zeros.
    Bytes past;
    putBlockHeader (past, 2, blockHeaderWord (16, 0, 5));
    past.insert (past.end(), { 0, 1, 0, 2, 0, 3, 0, 4 });
    putBlockHeader (past, 2, blockHeaderWord (16, 0, 2));
    past.insert (past.end(), { 0, 9, 0, 0, 0, 8, 0, 0 });
    r = decodeCoded (past, 2, 2);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.channel[0], (std::vector<int32_t> { 1, 2, 9 }));
    EXPECT_EQ (r.channel[1], (std::vector<int32_t> { 3, 4, 0, 8 }));
}

TEST (SampleBlockDecoder, MarksRecordWhereMarkedBlocksBegin)
{
    NsmpStreamSpec spec;
    spec.variant = 1;
    spec.channels[0] = testSignal (300, 0.01, 2000.0);
    spec.width = 16;
    spec.valuesPerBlock = 100;
    spec.markedBlocks = { 2 };
    const auto bytes = encodeNsmpStream (spec);
    auto padded = Bytes (8, 0xee);
    padded.insert (padded.end(), bytes.begin(), bytes.end());

    const auto r = decodeCoded (padded, 1, 1, 8);
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.marks.size(), 1u);
    EXPECT_EQ (r.marks[0].first, 102u);
    EXPECT_EQ (r.marks[0].second, 200u);
}

TEST (SampleBlockDecoder, ValuesBeyondTwoToThe26FailTheTrial)
{
    for (const auto& [last, ok] : { std::pair<int32_t, bool> { 1 << 26, true }, { (1 << 26) + 1, false }, { -(1 << 26), true } })
    {
        NsmpStreamSpec spec;
        spec.variant = 1;
        spec.order = 1;
        spec.width = 16;
        spec.valuesPerBlock = 1000;
        const int32_t step = last > 0 ? 32767 : -32767;

        for (int i = 1; i <= 2048; ++i)
            spec.channels[0].push_back (step * i);

        spec.channels[0].push_back (last);
        const auto r = decodeCoded (encodeNsmpStream (spec), 1, 1);
        EXPECT_EQ (r.ok, ok) << last;

        if (ok)
            EXPECT_EQ (r.channel[0].back(), last);
    }
}

//==============================================================================
namespace
{
    std::map<uint32_t, int32_t> idTable (std::initializer_list<std::pair<const uint32_t, int32_t>> entries) { return entries; }

    std::vector<std::tuple<int, int, int, uint32_t>> zonesOf (const std::vector<NsmpZoneDesc>& zones)
    {
        std::vector<std::tuple<int, int, int, uint32_t>> out;

        for (const auto& z : zones)
            out.emplace_back (z.keyLow, z.keyHigh, z.rootKey, z.sampleId);

        return out;
    }

    /** The record scan as written: every start, every run from it. */
    std::vector<AutoSplitPair> naiveScan (const Bytes& d, size_t start, size_t end, int r, const std::map<uint32_t, int32_t>& ids)
    {
        std::vector<AutoSplitPair> best;
        size_t bestRoom = 0;

        for (size_t s = start + 6; s + (size_t) r <= end; ++s)
        {
            std::vector<AutoSplitPair> run;

            for (size_t x = s; x + (size_t) r <= end; x += (size_t) r)
            {
                const auto key = (int8_t) d[x + (r == 11 ? 3 : 7)];
                const uint32_t id = r == 11 ? ((uint32_t) d[x + 7] << 24 | (uint32_t) d[x + 8] << 16 | (uint32_t) d[x + 9] << 8 | d[x + 10]) : d[x];

                if (key < 0 || ids.count (id) == 0)
                    break;

                run.push_back ({ key, id });
            }

            const auto room = end - s - (size_t) r * run.size();

            if (! run.empty() && (run.size() > best.size() || (run.size() == best.size() && room < bestRoom)))
            {
                best = run;
                bestRoom = room;
            }
        }

        return best;
    }
}

TEST (SampleAutoSplit, ZonesFromPairs)
{
    const auto ids = idTable ({ { 1, 30 }, { 2, 50 }, { 3, 70 } });
    using Zones = std::vector<std::tuple<int, int, int, uint32_t>>;

    EXPECT_EQ (zonesOf (NsmpBank::buildAutoSplitZones ({ { 36, 1 }, { 60, 2 }, { 48, 3 } }, ids)),
               (Zones { { 49, 60, 50, 2 }, { 37, 48, 70, 3 }, { 0, 36, 30, 1 } }));

    // Equal keys: the later pair takes the range, the earlier gets no zone.
    EXPECT_EQ (zonesOf (NsmpBank::buildAutoSplitZones ({ { 60, 1 }, { 60, 2 }, { 48, 3 } }, ids)),
               (Zones { { 49, 60, 50, 2 }, { 0, 48, 70, 3 } }));

    // A stream not in the idTable sounds at the top of its range; keys are held to 0..127.
    EXPECT_EQ (zonesOf (NsmpBank::buildAutoSplitZones ({ { 200, 9 }, { -4, 1 } }, ids)),
               (Zones { { 0, 127, 127, 9 }, { 0, 0, 30, 1 } }));

    EXPECT_TRUE (NsmpBank::buildAutoSplitZones ({}, ids).empty());

    const auto z = NsmpBank::buildAutoSplitZones ({ { 60, 2 } }, ids);
    ASSERT_EQ (z.size(), 1u);
    EXPECT_EQ (z[0].velLow, 0);
    EXPECT_EQ (z[0].velHigh, 127);
    EXPECT_EQ (z[0].fixedPitch, 0);
    EXPECT_EQ (z[0].zoneByte, 1);
    EXPECT_EQ (z[0].sampleIndex, -1);
}

TEST (SampleAutoSplit, TheLongestRecordRunOfVersion12Maps)
{
    const auto ids = idTable ({ { 7, 40 }, { 8, 52 } });

    auto record = [] (Bytes& d, size_t at, int8_t key, uint32_t id)
    {
        growTo (d, at + 11);
        d[at + 3] = (uint8_t) key;
        putBe32 (d, at + 7, id);
    };

    // A run of 3 at 6 and a run of 5 after a gap: the 5 wins.
    Bytes map (200, 0xff);
    for (int i = 0; i < 3; ++i) record (map, 6 + 11 * (size_t) i, (int8_t) (30 + i), 7);
    for (int i = 0; i < 5; ++i) record (map, 60 + 11 * (size_t) i, (int8_t) (50 + i), 8);
    auto pairs = NsmpBank::scanLongestRecordRun (map.data(), 0, map.size(), 11, ids);
    ASSERT_EQ (pairs.size(), 5u);
    EXPECT_EQ (pairs[0].key, 50);
    EXPECT_EQ (pairs[4].sampleId, 8u);

    // Two runs of 5: the one that ends nearer the end of the map.
    for (int i = 0; i < 5; ++i) record (map, 130 + 11 * (size_t) i, (int8_t) (90 + i), 7);
    pairs = NsmpBank::scanLongestRecordRun (map.data(), 0, map.size(), 11, ids);
    ASSERT_EQ (pairs.size(), 5u);
    EXPECT_EQ (pairs[0].key, 90);

    // Through a file: a current map of version 12.
    NsmpBank bank;
    ASSERT_TRUE (loadSample (bank, currentFile ({ monoStream (7, 40), monoStream (8, 52) }, map, 12)));
    ASSERT_EQ (bank.zones.size(), 5u);
    EXPECT_EQ (bank.zones[0].keyLow, 94);
    EXPECT_EQ (bank.zones[0].keyHigh, 94);
    EXPECT_EQ (bank.zones[4].keyLow, 0);
    EXPECT_EQ (bank.zones[4].keyHigh, 90);
    EXPECT_EQ (bank.zones[4].rootKey, 40);
    EXPECT_EQ (bank.findZone (20, 100)->sampleIndex, 0);

    EXPECT_TRUE (NsmpBank::scanLongestRecordRun (map.data(), 0, map.size(), 11, {}).empty());
    EXPECT_TRUE (NsmpBank::scanLongestRecordRun (map.data(), 0, 10, 11, ids).empty());
}

TEST (SampleAutoSplit, OnePassScanFindsWhatEveryStartWouldFind)
{
    const auto ids = idTable ({ { 1, 40 }, { 2, 50 }, { 3, 60 } });
    juce::Random random (3407);

    for (int round = 0; round < 300; ++round)
    {
        const auto recordSize = round % 2 == 0 ? 11 : 15;
        Bytes map ((size_t) (20 + random.nextInt (260)), 0);

        for (auto& b : map)
        {
            const auto pick = random.nextInt (10);
            b = (uint8_t) (pick < 5 ? 0 : pick < 8 ? 1 + random.nextInt (3) : pick == 8 ? 200 : random.nextInt (256));
        }

        const auto start = (size_t) random.nextInt (4);
        const auto end = map.size() - (size_t) random.nextInt (4);
        const auto expected = naiveScan (map, start, end, recordSize, ids);
        const auto actual = NsmpBank::scanLongestRecordRun (map.data(), start, end, recordSize, ids);
        ASSERT_EQ (actual.size(), expected.size()) << "round " << round;

        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].key, expected[i].key) << "round " << round;
            EXPECT_EQ (actual[i].sampleId, expected[i].sampleId) << "round " << round;
        }
    }
}

namespace
{
    /** A legacy file with two streams (ids 5 and 6, root keys 36 and 60) and the given map. */
    Bytes legacyFile (uint32_t mapVersion, const Bytes& map, std::vector<Stream> streams = {})
    {
        if (streams.empty())
            streams = { monoStream (5, 36, 300), monoStream (6, 60, 300) };

        NsmpSpec spec;
        spec.legacy = true;
        spec.version = 250;
        spec.chunks.push_back ({ "map", mapVersion, map });

        for (const auto& s : streams)
            spec.chunks.push_back (stkChunk (s, 0, true));

        return nsmpFile (spec);
    }
}

TEST (SampleAutoSplit, LegacyMapsOfVersion10)
{
    // The fixed idTable: a count at 783 and 10-byte records from 786, exactly filling the map.
    Bytes fixed (786, 0);
    putBe24 (fixed, 783, 2);
    growTo (fixed, 806);
    putBe24 (fixed, 786, 5);
    fixed[795] = 50;
    putBe24 (fixed, 796, 6);
    fixed[805] = 90;

    NsmpBank bank;
    juce::String error;
    ASSERT_TRUE (loadSample (bank, legacyFile (10, fixed), true, &error)) << error;
    using Zones = std::vector<std::tuple<int, int, int, uint32_t>>;
    EXPECT_EQ (zonesOf (bank.zones), (Zones { { 51, 90, 60, 6 }, { 0, 50, 36, 5 } }));

    // One byte more and it is not a fixed idTable; the 15-byte record scan finds two records instead.
    auto longer = fixed;
    longer.push_back (0);
    Bytes records (60, 0xff);
    records[6] = 5;
    records[13] = 20;
    records[21] = 6;
    records[28] = 80;
    longer.insert (longer.begin(), records.begin(), records.end());
    putBe24 (longer, 60 + 783, 2);
    NsmpBank scanned;
    ASSERT_TRUE (loadSample (scanned, legacyFile (10, longer), true, &error)) << error;
    EXPECT_EQ (zonesOf (scanned.zones), (Zones { { 21, 80, 60, 6 }, { 0, 20, 36, 5 } }));

    // A record with a negative key rejects the whole idTable; the scan then finds the first record on its own.
    auto negative = fixed;
    negative[805] = 0x90;
    NsmpBank rejected;
    ASSERT_TRUE (loadSample (rejected, legacyFile (10, negative), true, &error)) << error;
    EXPECT_EQ (zonesOf (rejected.zones), (Zones { { 0, 50, 36, 5 } }));

    // A map that yields nothing: the streams themselves spread over the keyboard, the highest up to 127.
    NsmpBank fallback;
    ASSERT_TRUE (loadSample (fallback, legacyFile (10, Bytes (30, 0xff)), true, &error)) << error;
    EXPECT_EQ (zonesOf (fallback.zones), (Zones { { 37, 127, 60, 6 }, { 0, 36, 36, 5 } }));
}

TEST (SampleAutoSplit, LegacyCountWordSearch)
{
    // Two streams: the count word 2, then two 12-byte records (id, key word at 6, 0x0001 at 10).
    auto records = [] (uint8_t secondFlag)
    {
        Bytes r (26, 0);
        putBe16 (r, 0, 2);
        putBe24 (r, 2, 5);
        putBe32 (r, 8, 44);
        putBe16 (r, 12, 1);
        putBe24 (r, 14, 6);
        putBe32 (r, 20, 99);
        putBe16 (r, 24, secondFlag);
        return r;
    };

    // The good idTable first, a bad one (0x0002) nearer the end: the search from the end skips the bad one.
    Bytes map (10, 0);
    const auto good = records (1);
    const auto bad = records (2);
    map.insert (map.end(), good.begin(), good.end());
    map.insert (map.end(), 7, 0);
    map.insert (map.end(), bad.begin(), bad.end());
    map.insert (map.end(), 3, 0);

    NsmpBank bank;
    juce::String error;
    ASSERT_TRUE (loadSample (bank, legacyFile (7, map), true, &error)) << error;
    using Zones = std::vector<std::tuple<int, int, int, uint32_t>>;
    EXPECT_EQ (zonesOf (bank.zones), (Zones { { 45, 99, 60, 6 }, { 0, 44, 36, 5 } }));

    // Streams with equal root keys in the fallback keep the file's order: the later one becomes the highest
    // and reaches 127.
    NsmpBank same;
    ASSERT_TRUE (loadSample (same, legacyFile (3, Bytes (20, 0), { monoStream (5, 50, 300), monoStream (6, 50, 300), monoStream (7, 30, 300) }),
                             true, &error)) << error;
    EXPECT_EQ (zonesOf (same.zones), (Zones { { 51, 127, 50, 6 }, { 31, 50, 50, 5 }, { 0, 30, 30, 7 } }));
}
