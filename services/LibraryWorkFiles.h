#pragma once

#include <juce_core/juce_core.h>

/** The file moves of library installs. Folders are swapped by renaming inside the libraries folder, never by copying,
    and a move never replaces what is already at the destination (the framework's move deletes an empty folder
    there first). File system only; any thread. */
namespace BelvarionServices
{

/** True when something is at the path: a file, a folder or a link (a dangling link included). */
bool pathExists (const juce::File& path);

/** Renames a file or folder to a destination that must not exist yet; true when it moved. */
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

/** Makes the renames inside a folder durable (fsync of the folder). */
void syncFolder (const juce::File& folder);

/** Writes one "BIBLIOTECA:" or "[biblioteca]" line to the application log. */
void logLibraryInstall (const juce::String& line);

/** Tests only: a function called with the name of each step of an install, activation or recovery as it is reached
    (the crash tests stop a second process there). Null: none. Installed before any installer runs. */
using LibraryInstallPhaseProbe = void (*) (const char* phase);
void setLibraryInstallPhaseProbeForTesting (LibraryInstallPhaseProbe probe);
void reachLibraryInstallPhase (const char* phase);

} // namespace BelvarionServices
