#pragma once

// Identity strings of the processors a learned control may drive, and the resolution of a stored parameter back to
// a live parameter index. A stored target never relies on a pointer or on the parameter's position: it names the
// processor by identity and the parameter by its stable id (or, without one, by its display name).

#include <juce_audio_processors/juce_audio_processors.h>

namespace BelvarionMidiMapping
{

/** Any thread. The stable id of a parameter that has one; empty otherwise. */
juce::String stableParameterId (const juce::AudioProcessorParameter* parameter);

const juce::String& masterProcessorIdentity();
const juce::String& continuousPadIdentity();
const juce::String& padSynthIdentity();

/** "internal:v1:slot:" + the slot's engine identifier; empty without one. */
juce::String builtInEngineIdentity (const juce::String& engineIdentifier);

/** "hosted:v2:" + SHA-256 of the plug-in's format, file, unique id and deprecated unique id. Name, version and
    manufacturer do not enter it. */
juce::String hostedPluginIdentityForDescription (const juce::PluginDescription& description);

/** Rewrites the older stored form (name-hex-hex) as a "hosted:v1:" identity; anything else is left as it is. */
juce::String canonicalizePersistedProcessorIdentity (const juce::String& identity);

/** Parameters that move pitch are never resolved or learned by name alone. */
bool isPitchTarget (const juce::String& parameterId, const juce::String& displayName);

/** The single parameter named by id (or, without an id, by its name cut to 128 or 32 characters); -1 when none
    or more than one match. */
int resolveParameterIndex (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                           const juce::String& parameterId, const juce::String& displayName);

bool parameterIdentityIsUnique (const juce::Array<juce::AudioProcessorParameter*>& parameters, int index);

} // namespace BelvarionMidiMapping
