/*
 * Rekeying takes two passes: the first counts how many entries want each resulting key, and the
 * second rebuilds the map and moves an entry only when no other wants the same key. Both passes
 * resolve an entry through the same lambda, so counts and moves agree. The caller's map is swapped
 * at the end and must stay locked throughout if others can reach it.
 */
#pragma once

// Moving stored mappings to the id their device has now: an entry whose stored source matches no connected device
// but whose stored device name matches exactly one connected device takes that device's id, unless two entries
// would meet on one key. Values, names, channels, numbers and note flags never change; only source ids.

#include "midi/MidiSourceIds.h"

#include <map>

namespace BelvarionMidiMapping
{

struct MidiRekeyResult
{
    int rekeyed = 0;
    // Counts entries, not names: two entries of one device name carried by two connected devices
    // add 2.
    int duplicateNames = 0;
    int collisions = 0;
};

inline juce::String midiRekeyKeyText (const ControllerKey& k)
{
    // The device name is left out, so two entries that differ only in name share one demand count.
    return k.source + "|" + juce::String (k.channel) + "|" + juce::String (k.number) + "|" + (k.isNote ? "1" : "0");
}

// Looks for an entry with a blank name and a source that is not connected, which name matching
// cannot resolve.
template <typename Value>
bool hasUnresolvedUnnamedMidiSource (const std::map<ControllerKey, Value>& map, const MidiSourceDescriptors& descriptors)
{
    for (const auto& [key, value] : map)
    {
        if (key.sourceName.trim().isNotEmpty())
            continue;

        const auto source = normalizeMidiSourceId (key.source);
        bool found = false;

        for (const auto& d : descriptors)
            found = found || normalizeMidiSourceId (d.identifier) == source;

        if (! found)
            return true;
    }

    return false;
}

template <typename Value>
MidiRekeyResult rekeyMidiMapByUniqueSourceName (std::map<ControllerKey, Value>& map,
                                                const MidiSourceDescriptors& descriptors)
{
    MidiRekeyResult result;
    std::map<juce::String, int> demand;

    auto candidateOf = [&descriptors] (const ControllerKey& key)
    {
        auto candidate = key;
        const auto resolved = resolveUniqueMidiSourceId (key.source, key.sourceName, descriptors);
        candidate.source = resolved.isNotEmpty() ? resolved : normalizeMidiSourceId (key.source);
        return candidate;
    };

    for (const auto& [key, value] : map)
        ++demand[midiRekeyKeyText (candidateOf (key))];

    std::map<ControllerKey, Value> rebuilt;

    for (const auto& [key, value] : map)
    {
        const auto storedName = key.sourceName.trim();

        if (storedName.isNotEmpty())
        {
            int carriers = 0;

            for (const auto& d : descriptors)
                if (d.name.trim().equalsIgnoreCase (storedName))
                    ++carriers;

            if (carriers >= 2)
                ++result.duplicateNames;
        }

        auto resultingKey = key;
        bool moved = false;
        const auto candidate = candidateOf (key);

        if (candidate.source != key.source)
        {
            // Example: entries from old ids A and B, both with channel 1 and number 7, resolve to
            // C. The demand for C is 2, so both keep their old keys and collisions becomes 2.
            if (demand[midiRekeyKeyText (candidate)] >= 2)
            {
                ++result.collisions;
            }
            else
            {
                resultingKey = candidate;
                moved = true;
            }
        }

        // If the chosen key is already taken, the entry falls back to its stored key.
        if (rebuilt.find (resultingKey) == rebuilt.end())
        {
            rebuilt.emplace (resultingKey, value);

            if (moved)
                ++result.rekeyed;
        }
        else if (rebuilt.find (key) == rebuilt.end())
        {
            rebuilt.emplace (key, value);
        }
    }

    map.swap (rebuilt);
    return result;
}

} // namespace BelvarionMidiMapping
