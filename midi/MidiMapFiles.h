#pragma once

// The two MIDI map files ("midi-cc-map.xml" and "midi-note-map.xml"): their formats, the strict and lenient
// validity of a document and of each entry, newer-schema detection, reading and writing single entries, the
// conflicts between note and controller bindings, and keeping a damaged file aside.
//
// Thread contract: no shared state; the file operations are called with the pair lock held, the map walks with
// the map lock held.

#include "midi/BoundedXml.h"
#include "midi/MidiSourceIds.h"

#include <functional>
#include <memory>

namespace BelvarionMidiMapping
{

namespace MapTags
{
    inline const juce::String ccRoot ("MIDIMAP");
    inline const juce::String ccEntry ("MAP");
    inline const juce::String ccActionEntry ("CCACAO");
    inline const juce::String noteRoot ("NOTEMAP");
    inline const juce::String noteEntry ("NOTE");
}

bool isPersistedMidiActionValid (int kind, int arg) noexcept;

/** A pitch target needs its id; otherwise the master, or a target named by id or by name. */
bool isSafeStoredTarget (int slot, const juce::String& id, const juce::String& name);

bool isPersistedMidiMapChildValid (const juce::XmlElement& entry, const juce::String& rootTag);
bool hasValidUniqueMidiMapChildren (const juce::XmlElement& document, const juce::String& rootTag);

/** Strict: the complete current form. */
bool isMidiMapXmlValid (const juce::XmlElement& document, const juce::String& rootTag, const juce::String& entryTag,
                        const juce::String& alternativeEntryTag);

/** Lenient: also the legacy form without "complete", "entryCount" and "explicitEmpty" (when it has entries). */
bool isMidiMapXmlReadable (const juce::XmlElement& document, const juce::String& rootTag, const juce::String& entryTag,
                           const juce::String& alternativeEntryTag);

bool hasFutureMidiMapSchema (const juce::XmlElement& document, const juce::String& rootTag);

/** A readable file that parses, has that root and declares a schema of 2 or more. */
bool fileDeclaresFutureMidiMapSchema (const juce::File& file, const juce::String& rootTag);

/** The CC map and its last-good copy, then the note map and its last-good copy. */
bool midiMapPairHasFutureSchema (const juce::File& ccMap, const juce::File& noteMap);

struct PersistedCCMapping
{
    ControllerKey key;
    PersistedCCTarget target;
};

struct PersistedNoteMapping
{
    ControllerKey key;
    int kind = 0;
    int arg = -1;
};

bool readPersistedCCMapping (const juce::XmlElement& element, PersistedCCMapping& out);
bool readPersistedNoteMapping (const juce::XmlElement& element, PersistedNoteMapping& out);

void appendPersistedCCMapping (juce::XmlElement& root, const ControllerKey& key, const PersistedCCTarget& target,
                               const juce::String& sourceName);
void appendPersistedNoteMapping (juce::XmlElement& root, const ControllerKey& key, int kind, int arg,
                                 const juce::String& sourceName);
void appendPersistedControllerAction (juce::XmlElement& root, const ControllerKey& key, const AcaoDeCC& action,
                                      const juce::String& sourceName);

/** The stored name trimmed when not empty, else the current device name trimmed. */
juce::String sourceNameForPersistence (const juce::String& stored, const juce::String& device);

/** The name of the connected device whose normalised id equals the key's; empty when none. */
juce::String currentDeviceNameFor (const ControllerKey& key, const MidiSourceDescriptors& descriptors);

bool midiMapCollectionsHaveConflictingNoteControls (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap);
int midiMapCollectionNoteConflictCount (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap);

using ActionPredicate = std::function<bool (const AcaoDeCC&)>;

bool midiMapCollectionsHaveConflictingCCControls (const ControllerTargetMap& ccMap, const ControllerActionMap& actions,
                                                  const ActionPredicate& isActive);
int midiMapCollectionCCConflictCount (const ControllerTargetMap& ccMap, const ControllerActionMap& actions,
                                      const ActionPredicate& isActive);

/** The predicate every caller passes: the action kind is not 0. */
bool actionIsActive (const AcaoDeCC& a);

/** Both conflict kinds, as start-up and the saves test them. */
bool midiMapsHaveConflicts (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap,
                            const ControllerActionMap& actions);

bool midiMapPairHasConflictingNoteControls (const juce::XmlElement& ccDocument, const juce::XmlElement& noteDocument);

/** The non-existent sibling named the file's name + ".corrupt-" + the millisecond counter. */
juce::File uniqueCorruptCopyTarget (const juce::File& file);

/** Copies through a durable temporary file; the target is untouched when anything before the rename fails. */
bool atomicCopyFile (const juce::File& source, const juce::File& target);

} // namespace BelvarionMidiMapping
