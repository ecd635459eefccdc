#pragma once

// Private to the map store: what differs between the CC map and the note map (file, tags, flags, texts).

#include "midi/MidiMapStore.h"

namespace BelvarionMidiMapping
{

struct MidiMapStore::MapKind
{
    bool isCC = true;
    juce::String rootTag, entryTag, alternativeTag;
    juce::File file, lastGood;
    bool MidiMapStore::* futureFlag = nullptr;
    bool MidiMapStore::* emptyFlag = nullptr;
    bool MidiMapStore::* migrationFlag = nullptr;
    juce::String legacyKey;

    // Restore texts.
    juce::String restoreContext, readMainContext, readLastGoodContext;
    juce::String mainFutureLog, lastGoodFutureLog, mainLabel, lastGoodLabel, recoveredLog, legacyInvalidLog;
    juce::String newerVersionLogPrefix, migrationLog, startedEmptyLog;

    // Save texts.
    juce::String blockedLog, busyLog, saveContext, journalLog, conflictLog, futureLog, emptyLog, limitsLog;
    juce::String beforeWriteContext, futureDuringWriteLog, invalidMainLabel, lastGoodNotUpdatedLog;
    const char* phaseLastGoodBefore = "";
    const char* phaseWritten = "";
    const char* phaseLastGood = "";

    static MapKind cc (MidiMapStore& store);
    static MapKind notes (MidiMapStore& store);
};

} // namespace BelvarionMidiMapping
