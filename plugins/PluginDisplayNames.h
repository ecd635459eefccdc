#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The one text under which a hosted plug-in is shown wherever plug-ins are listed for loading. Pure; any thread. */
namespace BelvarionPluginLoading
{

/** The trimmed name ("Plugin" when empty); when another entry of the list has the same name (trimmed, ignoring
    case), the format and the maker follow in brackets: "Name [VST3 | Maker]". */
juce::String displayName (const juce::PluginDescription& description, const juce::Array<juce::PluginDescription>& list);

/** True when the list holds at least two entries whose trimmed name equals the description's, ignoring case. */
bool hasDuplicateName (const juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& description);

} // namespace BelvarionPluginLoading
