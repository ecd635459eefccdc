#pragma once

// The changes the mapping page asks for, each as one pair transaction: saving a hand-made binding, deleting one,
// clearing every map, and importing a bundle; plus the export of the pair as one bundle file. Every change either
// reaches both map files completely or leaves files and maps exactly as they were. A change refused only because
// another writer held the pair for a moment changes nothing and blocks nothing: the user simply tries again.
//
// The checks that need live processors (which parameter a row names now) are the caller's; these functions take
// the keys, targets and actions already formed.
//
// Thread contract: message thread only.

#include "midi/MidiSide.h"

#include <functional>

namespace BelvarionMidiMapping
{

class MidiLearnSession;

/** Whether two stored targets name the same parameter. */
struct MidiTargetIdentityPolicy
{
    /** Same non-empty processor identity, slot and insert; then the master, the id, or the name decides. */
    static bool sameTarget (const PersistedCCTarget& a, const PersistedCCTarget& b);
    /** The processor identity changed (an empty stored one counts as changed) but the parameter is the same. */
    static bool mayExplicitlyRelink (const PersistedCCTarget& stored, const PersistedCCTarget& current);
};

/** What a row says (snapshot) and what the program holds now (observation). */
struct ParameterCommandSnapshot
{
    PersistedCCTarget target;
    juce::String pluginId;
    bool hasStoredMapping = false;
    ControllerKey storedKey;
    PersistedCCTarget storedTarget;
};
using ParameterCommandObservation = ParameterCommandSnapshot;

/** 0 when they agree; 1 the processor identity, 2 the target, 3 the presence of a stored mapping, 4 the stored
    mapping itself differs. */
int validateParameterCommandSnapshot (const ParameterCommandSnapshot& snapshot, const ParameterCommandObservation& observation);

/** "O plugin ou parâmetro mudou desde a seleção" (1, 2), "O mapa mudou desde a seleção" (3, 4), empty for 0. */
juce::String parameterCommandValidationText (int code);

/** Map lock taken inside. The stored mapping the observation holds: the entry under the snapshot's stored key
    when it still has the same five key fields, or (without one in the snapshot) the first entry whose target is
    the same target as the observed one. */
void observeStoredMapping (MidiMappingState& state, const ParameterCommandSnapshot& snapshot,
                           ParameterCommandObservation& observation);

/** The application action of a page row's target kind (7 to 16); false for the parameter kinds and 17. */
bool mappingRowAction (int kind, int targetIndex, NoteAction& action);

/** Same kind, and for pad tones, scenes, pad programs, panel and mixer actions the same argument. */
bool mappingActionsMatch (NoteAction a, NoteAction b) noexcept;

/** The refusal text of a controller number reserved for the binding (empty when allowed; notes always are). */
juce::String reservedNumberRefusal (bool isNote, bool parameterTarget, int number);

//==============================================================================
enum class MappingChangeOutcome
{
    done,            // saved, deleted or cleared
    conflict,        // another control owns it: nothing written
    stale,           // the row no longer matches: nothing captured
    nothingToDo,     // delete: nothing was bound
    notStarted,      // delete: the pair could not be captured unchanged; nothing written
    busy,            // the pair was held by another writer: nothing written, nothing blocked
    restored,        // failed; files and maps are as before
    failedBlocked    // failed and the rollback did not close cleanly: writes are suspended
};

struct MappingSaveRequest
{
    ControllerKey newKey;          // source, channel, number, note flag and device name of the chosen control
    bool hasTarget = false;
    PersistedCCTarget target;
    bool hasAction = false;
    NoteAction action;
    int rowMode = 1;               // 4 ("Momentaneo") follows the level, anything else toggles
    bool relink = false;
    ControllerKey storedKey;
    PersistedCCTarget storedTarget;
    /** Run again inside the routing bracket before the capture; false (with the text) stops the save. */
    std::function<bool (juce::String& error)> revalidate;
};

struct MappingChangeResult
{
    MappingChangeOutcome outcome = MappingChangeOutcome::restored;
    juce::String text;             // the conflict text or the validation error
};

MappingChangeResult saveMappingCommand (MidiSide& side, MidiLearnSession* session, const MappingSaveRequest& request);

struct MappingDeleteRequest
{
    bool hasStored = false;
    ControllerKey storedKey;
    PersistedCCTarget storedTarget;
    bool hasAction = false;
    NoteAction action;
};

MappingChangeResult deleteMappingCommand (MidiSide& side, const MappingDeleteRequest& request);

/** Empties the three maps in one pair transaction; the learn target and receipts go with them. */
MappingChangeResult clearAllMidiMappings (MidiSide& side, MidiLearnSession* session);

//==============================================================================
/** The bundle of the current pair, or false with the page's error text. Saves the pair first. */
bool buildMidiMapBundleText (MidiSide& side, juce::String& bundle, juce::String& error);

/** Writes the bundle durably and reads it back; false when any step fails. */
bool writeMidiMapBundleFile (const juce::File& file, const juce::String& bundle);

enum class MidiMapImportOutcome { imported, invalid, futureProtected, restored, failedBlocked };

/** Replaces every mapping with the bundle's, as the pair transaction "before-import". */
MidiMapImportOutcome importMidiMapBundle (MidiSide& side, MidiLearnSession* session, const juce::File& file);

/** The page's status text of an import outcome. */
juce::String midiMapImportStatusText (MidiMapImportOutcome outcome);

} // namespace BelvarionMidiMapping
