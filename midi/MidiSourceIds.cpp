/*
 * Turns the spellings a MIDI source id can arrive in into one prefixed form, then uses that form
 * to recognise a source again after its device id has changed. Ids are compared first; the device
 * name is only a fallback, and it counts only when exactly one descriptor carries it. Nothing is
 * stored here: the answers depend on the arguments alone.
 */
#include "midi/MidiSourceIds.h"

namespace BelvarionMidiMapping
{

juce::String normalizeMidiSourceId (const juce::String& id)
{
    const auto t = id.trim();

    if (t.isEmpty())
        return {};

    // Tested before the plain "midi:" case, or "midi:belvarion:pad" would keep both prefixes
    // instead of becoming "belvarion:pad".
    if (t.startsWithIgnoreCase ("midi:belvarion:"))
        return "belvarion:" + t.substring (15);

    if (t.startsWithIgnoreCase ("midi:"))
        return "midi:" + t.substring (5);

    if (t.startsWithIgnoreCase ("belvarion:"))
        return "belvarion:" + t.substring (10);

    return "midi:" + t;
}

namespace
{
    int countDevicesNamed (const juce::String& trimmedName, const MidiSourceDescriptors& descriptors,
                           const MidiSourceDescriptor** single)
    {
        int count = 0;

        for (const auto& d : descriptors)
        {
            const auto n = d.name.trim();

            if (n.isNotEmpty() && n.equalsIgnoreCase (trimmedName))
            {
                // The pointer is set on the first match and points into descriptors, so it
                // identifies a device only when the final count is 1.
                if (++count == 1 && single != nullptr)
                    *single = &d;
            }
        }

        return count;
    }
}

juce::String resolveUniqueMidiSourceId (const juce::String& sourceId, const juce::String& sourceName,
                                        const MidiSourceDescriptors& descriptors)
{
    const auto n = normalizeMidiSourceId (sourceId);

    // The case-sensitive test is enough because normalisation has just rewritten the prefix in
    // small letters.
    if (n.startsWith ("belvarion:"))
        return n;

    for (const auto& d : descriptors)
        if (normalizeMidiSourceId (d.identifier) == n)
            return n;

    const auto name = sourceName.trim();

    if (name.isEmpty())
        return n;

    const MidiSourceDescriptor* single = nullptr;

    if (countDevicesNamed (name, descriptors, &single) == 1)
        return normalizeMidiSourceId (single->identifier);

    return n;
}

bool samePhysicalMidiControl (const ControllerKey& a, const ControllerKey& b, const MidiSourceDescriptors& descriptors,
                              bool compareNoteFlag)
{
    if (a.channel != b.channel || a.number != b.number)
        return false;

    if (compareNoteFlag && a.isNote != b.isNote)
        return false;

    if (normalizeMidiSourceId (a.source) == normalizeMidiSourceId (b.source))
        return true;

    const auto nameA = a.sourceName.trim();

    if (nameA.isEmpty() || ! nameA.equalsIgnoreCase (b.sourceName.trim()))
        return false;

    // A count of 2 means the name cannot tell the devices apart, and 0 means none is connected
    // under it; both refuse the match.
    return countDevicesNamed (nameA, descriptors, nullptr) == 1;
}

} // namespace BelvarionMidiMapping
