#pragma once

// Writing the settings file so that a save that cannot be made says why and never leaves less than the file it
// would replace. The framework's own store hands its document to a buffered stream whose last partial write it does
// not check: on a full disk (or past a size limit) it can move a cut-short file over a whole one and call that a
// success. Here every byte is accounted for before the temporary replaces the file, and the system's error of the
// step that failed is kept for the player.
//
// This is the one writer of the settings file: every floor that changes the settings saves through it, or through
// the hook its owner fills (the main component's save, which also tells the player). The stores the program opens
// keep the framework's own saves off (no timed save, none when the store goes), so that nothing else writes the
// file; `tools.SettingsSavesCheck` names any call of the framework's save of a store outside files/.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

namespace belvarion::settingssave
{

/** What one save came to. */
struct Outcome
{
    bool ok = true;
    /** Whether the file was written (a store with nothing unsaved writes nothing and is a success). */
    bool written = false;
    /** The system's error of the step that failed (0 when none applies). */
    int error = 0;
    /** Why, in the player's words ("a pasta é somente leitura", "o disco está cheio"); empty on success. */
    juce::String reason;
};

/** The player's words for a write the system refused with `errorNumber` (an errno value). Pure. */
juce::String reasonForError (int errorNumber);

/** The document the framework's store writes for these values, byte for byte, so that either writer's file reads
    the same. */
juce::MemoryBlock documentOf (juce::PropertiesFile& store);

/** Saves the store when it has unsaved values: the document goes to a new temporary beside the file
    ("<name>_temp<hex>.<ext>", which a start removes when a kill leaves it), is written whole, flushed to the disk
    and only then moved over the file, the folder flushed after. The store counts as saved only then. On any failure
    the file is left exactly as it was, the temporary removed, and the outcome names the reason. `refusal`, when not
    empty, is a reason this run must not write the file at all: nothing is touched and it is the outcome's reason.
    A folder, a FIFO or anything else that is not a file at the settings path is never replaced. */
Outcome saveIfNeeded (juce::PropertiesFile& store, const juce::String& refusal = {});

/** Writes `size` bytes at `data` to `file` the way the settings file is written: a new temporary beside it, written
    whole and flushed, then moved over it, the folder flushed after. On any failure the file is left as it was (or
    absent), the temporary removed, and the outcome names the reason. For the copies taken out of the settings file
    (boot recovery's), which must be whole before the value leaves it. */
Outcome replaceWhole (const juce::File& file, const void* data, size_t size);

/** As replaceWhole, but without the flushes: the file is whole or absent after a crash of the program, not after a
    power loss. For a note that only has to outlast the process, written when the disk may take longer for a flush
    than there is time left. */
Outcome replaceWholeUnflushed (const juce::File& file, const void* data, size_t size);

/** Why the settings cannot be saved in their folder, as far as the folder itself tells without writing anything:
    a missing folder that cannot be made, one without write permission, on a read-only disk, or on a disk with less
    room than `bytes` (a full disk). Empty when nothing stands in the way. */
juce::String problemWithFolder (const juce::File& settings, juce::int64 bytes);

} // namespace belvarion::settingssave
