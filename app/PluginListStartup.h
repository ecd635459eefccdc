#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The known-plug-in list at start-up (outside safe mode): restored from "pluginList", instrument roles fixed from
    the categories, system Audio Units released from the blacklist and from the dead man's pedal file, the plug-ins
    that crashed a scan blacklisted and quarantined for revalidation, and the old blacklist semantics migrated once.
    Every change is backed up beside the settings file before the settings are rewritten; each outcome is one log
    line. A stored list that does not read as one is kept beside the settings file ("pluginList-ilegivel-<hash>.xml")
    before the list can be stored again, and is never stored over when that copy could not be written. The settings
    are saved with `saveSettings` (the main component's save, which tells the player why it could not; the settings
    file's one writer when none is given). Message thread, inside the main component's construction. */
void belvarionRestorePluginList (juce::KnownPluginList& list, juce::PropertiesFile& settings,
                                 juce::StringArray& quarantine, const juce::File& settingsFile,
                                 const std::function<bool()>& saveSettings = {});
