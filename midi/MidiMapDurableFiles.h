#pragma once

// The four files of the MIDI map pair, their inspection and revisions, and durable file operations: a prepared
// temporary file brought to stable storage, one atomic rename, and a flush of the containing folder, so that a
// power loss leaves either the old or the new file, never a torn one.
//
// Thread contract: no shared state; the program calls these on the message thread with the pair lock held.

#include <juce_core/juce_core.h>

#include <array>

namespace BelvarionMidiMapping
{

/** CC map, note map, CC last-good copy, note last-good copy: the target index every other part uses. */
using MidiMapPairTargets = std::array<juce::File, 4>;

MidiMapPairTargets midiMapPairTargets (const juce::File& ccFile, const juce::File& noteFile);

/** The sibling named the file's name + ".last-good". */
juce::File lastGoodCopyOf (const juce::File& file);

enum class TargetInspection : int
{
    absent = 0,
    readable = 1,
    notInspectable = 2
};

/** Absent; a regular file read twice to identical bytes within 8 MiB (bytes filled); or anything else. */
TargetInspection inspectMidiMapTarget (const juce::File& file, juce::MemoryBlock& bytes);

bool midiMapPairTargetsInspectable (const MidiMapPairTargets& targets);

/** Why a target cannot be inspected, in Portuguese ("é uma pasta", "é grande demais", "não pôde ser lido"...);
    empty when it can be (absent or readable). */
juce::String describeUninspectableMidiMapTarget (const juce::File& file);

/** What a path holds, without following a final symbolic link. */
enum class PathKind { nothing, regularFile, other, error };
PathKind pathKindOf (const juce::File& file);

juce::String midiMapDataSha256 (const void* data, size_t size);
juce::String midiMapDataSha256 (const juce::MemoryBlock& data);

/** A regular file read twice with the bounded reader; true only when both reads agree. */
bool loadStableMidiMapFileData (const juce::File& file, juce::MemoryBlock& data, int64_t maxBytes);

struct MidiMapFileRevision
{
    bool exists = false;
    int64_t byteSize = 0;
    juce::String sha256;

    bool operator== (const MidiMapFileRevision& o) const noexcept
    {
        return exists == o.exists && byteSize == o.byteSize && sha256 == o.sha256;
    }
};

bool readStableMidiMapFileRevision (const juce::File& file, MidiMapFileRevision& revision);

/** The revision of the four targets last written or read by this process. */
class MidiMapPairRevision
{
public:
    bool refresh (const MidiMapPairTargets& targets);
    bool matches (const MidiMapPairTargets& targets) const;
    void invalidate() noexcept { valid = false; }
    bool isValid() const noexcept { return valid; }
    const MidiMapFileRevision& operator[] (size_t i) const { return revisions[i]; }

private:
    std::array<MidiMapFileRevision, 4> revisions;
    bool valid = false;
};

bool syncMidiMapParentDirectory (const juce::File& file);
bool syncPreparedMidiMapFile (const juce::File& file);
bool replaceDurablyPreparedFile (const juce::File& prepared, const juce::File& target);
bool replaceFileWithDataAtomically (const juce::File& target, const void* data, size_t size);
bool replaceFileWithDataAtomically (const juce::File& target, const juce::MemoryBlock& data);
bool replaceFileWithTextAtomically (const juce::File& target, const juce::String& text);

/** Moves the file aside under a fresh name, flushes the folder, then deletes it. True when nothing is left at the
    path; false for a folder. */
bool removeMidiMapFileDurably (const juce::File& file);

} // namespace BelvarionMidiMapping
