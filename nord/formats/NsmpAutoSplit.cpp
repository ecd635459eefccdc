#include "nord/formats/NsmpBank.h"

#include "nord/formats/NordBytes.h"

#include <algorithm>

namespace belvarion::nord
{

namespace
{
    /** Bounds the count-word search of legacy maps: a crafted map whose count word matches at every byte and
        whose records are valid almost to the end would otherwise cost map length x record count. */
    constexpr size_t countWordSearchBudget = size_t (1) << 22;

    std::vector<AutoSplitPair> fixedLegacyTable (const uint8_t* d, size_t length,
                                                 const std::map<uint32_t, int32_t>& streamRootKeys)
    {
        if (length < 786)
            return {};

        const auto count = (size_t) bytes::be24 (d + 783);

        if (count < 1 || count > 256 || length != 786 + 10 * count)
            return {};

        std::vector<AutoSplitPair> pairs;
        pairs.reserve (count);

        for (size_t i = 0; i < count; ++i)
        {
            const auto* r = d + 786 + 10 * i;
            const auto key = (int8_t) r[9];
            const auto id = bytes::be24 (r);

            if (key < 0 || (! streamRootKeys.empty() && streamRootKeys.count (id) == 0))
                return {};

            pairs.push_back ({ key, id });
        }

        return pairs;
    }

    std::vector<AutoSplitPair> countWordSearch (const uint8_t* d, size_t length,
                                                const std::map<uint32_t, int32_t>& streamRootKeys)
    {
        if (streamRootKeys.empty() || length < 2)
            return {};

        const auto n = streamRootKeys.size();
        size_t budget = countWordSearchBudget;
        std::vector<AutoSplitPair> pairs;

        for (size_t p = length - 2 + 1; p-- > 0;)
        {
            if (bytes::be16 (d + p) != n || p + 2 + 12 * n > length)
                continue;

            pairs.clear();

            for (size_t i = 0; i < n; ++i)
            {
                if (budget == 0)
                    return {};

                --budget;
                const auto* r = d + p + 2 + 12 * i;
                const auto id = bytes::be24 (r);

                if (bytes::be32 (r + 6) > 127 || bytes::be16 (r + 10) != 1 || streamRootKeys.count (id) == 0)
                    break;

                pairs.push_back ({ r[9], id });
            }

            if (pairs.size() == n)
                return pairs;
        }

        return {};
    }

    std::vector<AutoSplitPair> streamListPairs (const std::vector<const uint8_t*>& streamData,
                                                const std::vector<uint32_t>& streamLengths)
    {
        std::vector<AutoSplitPair> pairs;

        for (size_t i = 0; i < streamData.size(); ++i)
            if (streamLengths[i] >= 16 && streamData[i][5] < 128)
                pairs.push_back ({ streamData[i][5], bytes::be32 (streamData[i]) });

        // Several streams on one root key: the stable sort keeps the file's order, so the choice is fixed.
        std::stable_sort (pairs.begin(), pairs.end(), [] (const AutoSplitPair& a, const AutoSplitPair& b) { return a.key < b.key; });

        if (! pairs.empty())
            pairs.back().key = 127;

        return pairs;
    }
}

std::vector<AutoSplitPair> NsmpBank::scanLongestRecordRun (const uint8_t* data, size_t mapStart, size_t mapEnd,
                                                           int recordSize, const std::map<uint32_t, int32_t>& streamRootKeys)
{
    if (streamRootKeys.empty() || data == nullptr || mapEnd < mapStart + 6 + (size_t) recordSize)
        return {};

    const auto r = (size_t) recordSize;
    const bool current = recordSize == 11;

    auto validAt = [&] (size_t at, AutoSplitPair& pair)
    {
        const auto key = (int8_t) data[at + (current ? 3 : 7)];
        const auto id = current ? bytes::be32 (data + at + 7) : (uint32_t) data[at];
        pair = { key, id };
        return key >= 0 && streamRootKeys.count (id) != 0;
    };

    // The run at s is one record plus the run at s + R: one pass from the end finds every run's length, where
    // trying each start on its own would cost the square of the map's length. Only the run R bytes further on
    // is ever needed, so a ring of R lengths suffices.
    const auto first = mapStart + 6;
    const auto lastStart = mapEnd - r;
    std::vector<size_t> runAhead (r, 0);
    size_t bestStart = 0, bestCount = 0, bestRoom = 0;

    for (size_t s = lastStart + 1; s-- > first;)
    {
        AutoSplitPair pair;
        const auto slot = (s - first) % r;
        // runAhead[slot] still holds the run at s + R (0 when that record would pass the end).
        const auto ahead = s + r <= lastStart ? runAhead[slot] : 0;
        const auto count = validAt (s, pair) ? 1 + ahead : 0;
        runAhead[slot] = count;

        if (count == 0)
            continue;

        const auto room = mapEnd - s - r * count;

        // Of two runs of one length the one that leaves less room after it wins: scanning backwards, that is the
        // one met first, since equal runs at different starts never leave equal room.
        if (count > bestCount || (count == bestCount && room < bestRoom))
        {
            bestStart = s;
            bestCount = count;
            bestRoom = room;
        }
    }

    std::vector<AutoSplitPair> pairs;
    pairs.reserve (bestCount);

    for (size_t i = 0; i < bestCount; ++i)
    {
        AutoSplitPair pair;
        validAt (bestStart + r * i, pair);
        pairs.push_back (pair);
    }

    return pairs;
}

std::vector<NsmpZoneDesc> NsmpBank::buildAutoSplitZones (const std::vector<AutoSplitPair>& pairs,
                                                         const std::map<uint32_t, int32_t>& streamRootKeys)
{
    auto sorted = pairs;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const AutoSplitPair& a, const AutoSplitPair& b) { return a.key > b.key; });

    std::vector<NsmpZoneDesc> zones;
    zones.reserve (sorted.size());

    for (size_t i = 0; i < sorted.size(); ++i)
    {
        const auto top = std::clamp (sorted[i].key, 0, 127);
        int low = 0;

        if (i + 1 < sorted.size())
        {
            low = std::clamp (sorted[i + 1].key + 1, 0, 127);

            if (top < low)
                continue;   // the next pair has the same key and takes it
        }

        NsmpZoneDesc z;
        const auto it = streamRootKeys.find (sorted[i].sampleId);
        z.rootKey = it != streamRootKeys.end() ? std::clamp (it->second, 0, 127) : top;
        z.keyLow = low;
        z.keyHigh = top;
        z.velLow = 0;
        z.velHigh = 127;
        z.fixedPitch = 0;
        z.zoneByte = 1;
        z.sampleId = sorted[i].sampleId;
        z.sampleIndex = -1;
        zones.push_back (z);
    }

    return zones;
}

void NsmpBank::readLegacyMap (const uint8_t* data, const ChunkEntry& map, const std::vector<const ChunkEntry*>& streams,
                              const std::map<uint32_t, int32_t>& streamRootKeys)
{
    const auto* d = data + map.dataStart;
    const auto length = (size_t) map.length;
    zones.clear();

    if (mapVersion == 10)
    {
        if (auto pairs = fixedLegacyTable (d, length, streamRootKeys); ! pairs.empty())
            zones = buildAutoSplitZones (pairs, streamRootKeys);

        if (zones.empty())
            zones = buildAutoSplitZones (scanLongestRecordRun (data, (size_t) map.dataStart, (size_t) map.dataEnd, 15, streamRootKeys),
                                         streamRootKeys);
    }
    else
    {
        if (auto pairs = countWordSearch (d, length, streamRootKeys); ! pairs.empty())
            zones = buildAutoSplitZones (pairs, streamRootKeys);
    }

    if (zones.empty() && ! streamRootKeys.empty())
    {
        std::vector<const uint8_t*> streamData;
        std::vector<uint32_t> streamLengths;

        for (const auto* stk : streams)
        {
            streamData.push_back (data + stk->dataStart);
            streamLengths.push_back (stk->length);
        }

        zones = buildAutoSplitZones (streamListPairs (streamData, streamLengths), streamRootKeys);
    }
}

} // namespace belvarion::nord
