#pragma once

// Source ids name the MIDI input a key came from: "midi:" + the platform's device identifier, or "belvarion:" + a
// name for the program's own sources. Every source passes through one normalisation before it is stored or
// compared, and comparisons are exact on normalised ids.

#include "midi/MidiMapModel.h"

#include <vector>

namespace BelvarionMidiMapping
{

/** One connected input: the raw device identifier (without "midi:") and the device name. */
struct MidiSourceDescriptor
{
    juce::String identifier;
    juce::String name;
};

using MidiSourceDescriptors = std::vector<MidiSourceDescriptor>;

/** Any thread. The canonical form of a source id; only the prefix is rewritten, in small letters. */
juce::String normalizeMidiSourceId (const juce::String& id);

/** Any thread. The id a stored source should have now, given the connected inputs: own sources never move; a
    source whose device is connected under its stored id keeps it; otherwise a stored name carried by exactly one
    connected device moves the source to that device's id. */
juce::String resolveUniqueMidiSourceId (const juce::String& sourceId, const juce::String& sourceName,
                                        const MidiSourceDescriptors& descriptors);

/** Any thread. Whether two keys denote the same control on the same device. */
bool samePhysicalMidiControl (const ControllerKey& a, const ControllerKey& b, const MidiSourceDescriptors& descriptors,
                              bool compareNoteFlag);

} // namespace BelvarionMidiMapping
