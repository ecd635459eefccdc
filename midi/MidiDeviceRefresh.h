#pragma once

// Keeping the stored mappings pointed at the connected devices. A refresh decides which inputs play (a control
// surface's DAW port stays out while the surface is driven directly, unless that would silence every keyboard),
// moves mappings whose device came back under a new identifier (one pair transaction, undone in memory when it
// would make two mappings answer one control), and gives a newly seen controller of a known brand two ready
// mappings.
//
// Thread contract: message thread only.

#include "midi/MidiMapRekey.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <set>

namespace BelvarionMidiMapping
{

class MidiSide;

/** Any thread. The connected inputs as the mapping side sees them, in the platform's order. */
MidiSourceDescriptors midiSourceDescriptorsFor (const juce::Array<juce::MidiDeviceInfo>& devices);

/** What one refresh does to the open inputs. */
struct MidiInputRefreshPlan
{
    juce::StringArray kept;                 // identifiers that play, in device order
    juce::StringArray closed;               // identifiers opened before and not kept now
    std::vector<bool> disabledByFilter;     // per device: a DAW port kept out
    int dawPorts = 0;
    bool filterApplies = false;
    bool everyPortIsDaw = false;            // the filter would have silenced every input: ignored this time
};

/** Any thread. `isDawPort` tells a control surface's DAW port by its name. */
MidiInputRefreshPlan planMidiInputRefresh (const juce::Array<juce::MidiDeviceInfo>& devices,
                                           const juce::StringArray& enabledBefore, bool surfaceMappingOn,
                                           const std::function<bool (const juce::String&)>& isDawPort);

/** The log line of one device of a refresh. */
juce::String midiInputRefreshLine (const juce::MidiDeviceInfo& device, bool disabledByFilter);

/** How a re-key transaction ended. */
enum class MidiReindexOutcome
{
    skipped,              // the pair is blocked or unknown: nothing was attempted
    contention,           // another writer held the pair for a moment: nothing changed, try again later
    blocked,              // the pair could not be inspected: writes stay blocked for this run
    filesChanged,         // the files changed (or a newer schema appeared): nothing written
    conflict,             // the re-key would make two mappings answer one control: undone, maps suspended
    nothingToMove,
    saved,
    failedRestored,
    failedBlocked
};

/** Message thread. The re-key of the three maps against `descriptors` as one pair transaction inside a routing
    bracket. */
MidiReindexOutcome reindexMidiMappingsAfterRefresh (MidiSide& side, const MidiSourceDescriptors& descriptors);

/** Any thread. Whether an automatic mapping for this control may be added: no existing mapping of this control by
    source id or by device name. */
bool shouldAddAutomaticMapping (const ControllerTargetMap& ccTargetMap, const ControllerActionMap& ccActionMap,
                                const juce::String& sourceId, const juce::String& sourceName, int channel, int number,
                                bool isNote);

/** Any thread. The brand of a controller that gets the automatic profile, or empty. */
juce::String automaticProfileBrand (const juce::String& deviceName);

/** The two targets the automatic profile may add; a target with slot -2 is not offered. */
struct AutomaticProfileTargets
{
    PersistedCCTarget master;      // CC 7
    PersistedCCTarget reverbSend;  // CC 1
};

/** Message thread. The automatic profile for one input. `profiled` holds the sources already given it this run. */
void applyAutomaticControllerProfile (MidiSide& side, const juce::MidiDeviceInfo& device, bool isDawPort,
                                      const AutomaticProfileTargets& targets, std::set<juce::String>& profiled);

} // namespace BelvarionMidiMapping
