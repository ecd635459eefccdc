// Levelling a timbre's velocity layers, and the layer's velocity-to-gain table. Both work on the decoded zones
// only: nothing in the sample data changes.

#include "engine/content/TimbreZone.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{
    using Zone = VedizurTimbreLibrary::Zone;

    constexpr float maximumCorrectionDb = 6.0f;

    // Zones with no measured level carry about −100 dB; the cut-off just above it keeps them out
    // of the averages.
    bool isMeasured (float levelDb) { return levelDb > -99.0f; }

    struct VelocityLayer
    {
        // The range starts inverted, so the first zone merged in sets both ends.
        int lo = 127;
        int hi = 0;
        double sumDb = 0.0;
        int measured = 0;
    };
}

void VedizurTimbreLibrary::applyLayerLevelMatching (ZoneList& zones)
{
    std::map<int, std::vector<Zone*>> byRoot;

    for (auto& z : zones)
    {
        if (z == nullptr)
            continue;

        // Neutral values come first: roots skipped further down keep them, so their zones play
        // without correction.
        z->levelMatchCentre = (float) (z->velLo + z->velHi) * 0.5f;
        z->levelMatchLowDb = 0.0f;
        z->levelMatchHighDb = 0.0f;
        byRoot[z->rootNote].push_back (z.get());
    }

    for (auto& [root, rootZones] : byRoot)
    {
        // Zones of one root that share a top velocity count as one layer, even where their lower
        // ends differ; the layer then takes the lowest of them.
        std::map<int, VelocityLayer> layers; // keyed by velHi, ascending

        for (auto* z : rootZones)
        {
            auto& layer = layers[z->velHi];
            layer.lo = std::min (layer.lo, z->velLo);
            layer.hi = std::max (layer.hi, z->velHi);

            if (isMeasured (z->levelDb))
            {
                layer.sumDb += z->levelDb;
                ++layer.measured;
            }
        }

        // A single layer has no neighbour to lean toward, and a layer without a measured zone has
        // no average (its count would divide by zero). Either case leaves the whole root neutral.
        if (layers.size() < 2
            || std::any_of (layers.begin(), layers.end(), [] (auto& l) { return l.second.measured == 0; }))
            continue;

        std::vector<VelocityLayer> list;
        std::vector<float> centre, average;

        for (auto& l : layers)
        {
            list.push_back (l.second);
            centre.push_back ((float) (l.second.lo + l.second.hi) * 0.5f);
            average.push_back ((float) (l.second.sumDb / l.second.measured));
        }

        const auto n = list.size();

        for (size_t i = 0; i < n; ++i)
        {
            float low = 0.0f, high = 0.0f;

            // Level is taken to change linearly with velocity between neighbouring layers' centres: each edge
            // leans toward that line, never by more than 6 dB.
            if (i > 0 && average[i] > average[i - 1] && centre[i] > centre[i - 1])
            {
                // Example: layers 0..63 at −30 dB and 64..127 at −24 dB have centres 31.5 and
                // 95.5. The upper layer's low edge gets 31.5 × −6 / 64, about −2.95 dB, and the
                // lower layer's high edge about +2.95 dB, so both meet near −27 dB.
                const auto v = (centre[i] - (float) list[i].lo) * (average[i - 1] - average[i]) / (centre[i] - centre[i - 1]);
                low = std::max (v, -maximumCorrectionDb);
            }

            if (i + 1 < n && average[i + 1] > average[i] && centre[i + 1] > centre[i])
            {
                const auto v = ((float) list[i].hi - centre[i]) * (average[i + 1] - average[i]) / (centre[i + 1] - centre[i]);
                high = juce::jlimit (0.0f, maximumCorrectionDb, v);
            }

            for (auto* z : rootZones)
            {
                // Unmeasured zones of the layer take its correction too.
                if (z->velHi == list[i].hi)
                {
                    z->levelMatchCentre = centre[i];
                    z->levelMatchLowDb = low;
                    z->levelMatchHighDb = high;
                }
            }
        }
    }
}

// Writes a fixed curve first and replaces it only when the zones give enough measured levels; each
// early return leaves the fixed curve in place.
void VedizurTimbreLibrary::buildVelocityLut (const ZoneList& zones, std::array<float, 128>& table)
{
    for (int v = 0; v < 128; ++v)
    {
        // The fixed curve runs from 0.05 at velocity 0 to 1.0 at 127; velocity 64 gives about
        // 0.29.
        const auto x = std::min (1.0f, (float) v / 127.0f);
        table[(size_t) v] = 0.05f + 0.95f * x * x;
    }

    std::set<int> tops;

    for (auto& z : zones)
        if (z != nullptr)
            tops.insert (juce::jlimit (1, 127, z->velHi));

    if (tops.size() < 2)
        return;

    const auto lowest = *tops.begin();
    const auto highest = *tops.rbegin();
    const auto lowTop = juce::jlimit (1, 126, lowest);

    // How much louder the top layer is than the bottom one, per root note sampled in both.
    std::vector<float> differences;
    // One pair per root, so a root with many zones weighs no more than the others.
    std::set<int> usedRoots;

    for (auto& z : zones)
    {
        if (z == nullptr || z->velHi != lowTop || ! isMeasured (z->levelDb))
            continue;

        const auto root = juce::jlimit (0, 127, z->rootNote);

        if (usedRoots.count (root) != 0)
            continue;

        for (auto& y : zones)
        {
            if (y != nullptr && y->velHi == highest && y->rootNote == z->rootNote && isMeasured (y->levelDb))
            {
                differences.push_back (y->levelDb - z->levelDb);
                usedRoots.insert (root);
                break;
            }
        }
    }

    if (differences.empty())
        return;

    std::sort (differences.begin(), differences.end());
    // With an even count this takes the upper of the two middle values.
    const auto median = differences[differences.size() / 2];
    // The rise in dB from `lowTop` to 127 if gain simply followed velocity. It falls below 1 dB
    // from a `lowTop` of 114 up, too little to divide by.
    const auto range = 20.0f * std::log10 (127.0f / (float) lowTop);

    if (range < 1.0f)
        return;

    // The curve supplies what the samples' own level difference leaves of 38 dB, but at least 8
    // dB. Example: a median of 12 dB and a `lowTop` of 40 give 26 / 10.03, an exponent of about
    // 2.59, which puts velocity 40 at −26 dB.
    const auto exponent = juce::jlimit (0.3f, 3.5f, juce::jlimit (8.0f, 38.0f, 38.0f - median) / range);

    for (int v = 0; v < 128; ++v)
        table[(size_t) v] = std::pow (std::min (1.0f, (float) v / 127.0f), exponent);

    table[0] = 0.0f;
}
