#pragma once

#include "services/LibraryPack.h"

/** The library marker ".belvarion-library.json" at the root of an installed library: its id and version are what
    activation, recovery, the installed-library listing and the timbre catalogue read. */
namespace BelvarionServices
{

inline constexpr const char* libraryMarkerName = ".belvarion-library.json";

/** The marker's version when the folder is a valid installed library of that id (exact id, version 1 or more, at
    least one supported sample inside), else 0. File system only; any thread. */
int validLibraryMarkerVersion (const juce::File& folder, const juce::String& id);

/** True at the first non-empty ".flac", ".wav", ".aif" or ".aiff" file below the folder (links not followed). */
bool containsSupportedLibrarySample (const juce::File& folder);

/** Writes the marker of `pack` into `folder` as a whole (temporary file, then replace); true when written. */
bool writeLibraryMarker (const juce::File& folder, const LibraryPack& pack, juce::int64 installedBytes, int fileCount);

/** Reads a folder's marker as a JSON object (bounded); false when missing, too large or not an object. */
bool readLibraryMarker (const juce::File& folder, juce::var& out);

} // namespace BelvarionServices
