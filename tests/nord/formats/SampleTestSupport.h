#pragma once

#include "nord/formats/NsmpBank.h"
#include "tests/support/NordFiles.h"

#include <gtest/gtest.h>

namespace belvarion::test::nsmp
{

using namespace belvarion::test::nordfiles;

/** One stream of a test file: its id, root key, values and how they are coded. */
struct Stream
{
    uint32_t id = 1;
    uint8_t rootKey = 60;
    std::vector<int32_t> left;
    std::vector<int32_t> right;   // empty: mono
    uint16_t rate = 44100;
    int order = 1;
    int width = 12;
    int valuesPerBlock = 200;
    uint32_t stkVersion = 11;
    StkSpec fields;               // markers, gains, level; id, root, rate and channels are set from above
    std::vector<int> markedBlocks;
};

inline NsmpChunk stkChunk (const Stream& s, int variant, bool legacy)
{
    NsmpStreamSpec coded;
    coded.variant = variant;
    coded.channelCount = s.right.empty() ? 1 : 2;
    coded.channels[0] = s.left;
    coded.channels[1] = s.right;
    coded.order = s.order;
    coded.width = s.width;
    coded.valuesPerBlock = s.valuesPerBlock;
    coded.markedBlocks = s.markedBlocks;

    auto fields = s.fields;
    fields.id = s.id;
    fields.rootKey = s.rootKey;
    fields.rate = s.rate;
    fields.channelCode = (uint8_t) coded.channelCount;
    fields.streamOffset = legacy ? 49 : 96;
    fields.stream = encodeNsmpStream (coded);
    return { legacy ? "stk" : "stk ", s.stkVersion, stkData (fields) };
}

/** A current-layout sample file (version 400 and above codes per-channel words, 300..399 interleaved 32-bit
    units) with a name chunk, a map and the streams. */
inline Bytes currentFile (const std::vector<Stream>& streams, const Bytes& map, uint32_t mapVersion = 20,
                          uint16_t version = 400, const std::string& name = "Test Pad", std::vector<NsmpChunk> extra = {})
{
    NsmpSpec spec;
    spec.version = version;
    Bytes hdr (40, 0);
    putText (hdr, 4, name);
    spec.chunks.push_back ({ "hdr ", 1, hdr });
    spec.chunks.insert (spec.chunks.end(), extra.begin(), extra.end());
    spec.chunks.push_back ({ "map ", mapVersion, map });

    for (const auto& s : streams)
        spec.chunks.push_back (stkChunk (s, version >= 400 ? 2 : 1, false));

    return nsmpFile (spec);
}

inline Stream monoStream (uint32_t id, uint8_t root, size_t frames = 2000, double cycles = 0.01)
{
    Stream s;
    s.id = id;
    s.rootKey = root;
    s.left = testSignal (frames, cycles, 3000.0);
    return s;
}

inline NsmpZoneRecord zone (uint8_t root, uint8_t low, uint8_t high, uint32_t id)
{
    NsmpZoneRecord z;
    z.rootKey = root;
    z.keyA = low;
    z.keyB = high;
    z.sampleId = id;
    return z;
}

inline bool loadSample (belvarion::nord::NsmpBank& bank, const Bytes& bytes, bool decode = true, juce::String* error = nullptr,
                        const char* name = "Test.nsmp4")
{
    return bank.loadFromMemory (bytes.data(), bytes.size(), name, decode, error);
}

} // namespace belvarion::test::nsmp
