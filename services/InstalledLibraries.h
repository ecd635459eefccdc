#pragma once

#include "services/LibraryPack.h"

#include <vector>

/** Which sound libraries this computer already has: the packs installed under "Libraries" (read from their markers,
    even when the manifest cannot be fetched) and the Nord factory library, and the first-run choice file. */
namespace BelvarionServices
{

/** True when at least one library counts as installed. Settles interrupted installs first, so it touches the
    disk: the start-up check thread only. */
bool hasAnyInstalledLibrary();

/** True for a folder whose marker names a safe id and reads as a valid version. */
bool hasValidLibraryMarker (const juce::File& folder);

/** True when a Nord piano file is found in one of the Nord places. */
bool hasInstalledNordFactoryLibrary();

/** True when the folder tree holds a Nord piano file (".npno", at least 160 bytes, starting "CBIN"). Each real
    folder is visited once, so link loops end. */
bool containsValidNordPiano (const juce::File& folder);

/** The installed packs read from their markers, in folder-name order, one per id. Settles interrupted installs
    first; background threads only. */
std::vector<LibraryPack> loadInstalledLibraryPacks();

/** True and the pack filled when the folder is an installed pack. */
bool readInstalledLibraryPack (const juce::File& folder, LibraryPack& pack);

/** True for folder names the installer uses for its work: "." first, or "installing-" / "backup-" in any case. */
bool isInstallerWorkFolderName (const juce::String& name);

/** The first-run choice file (service folder / "starter-choice-completed") and its writer (content "1"). */
juce::File starterChoiceCompletedFile();
bool rememberStarterChoiceCompleted();

} // namespace BelvarionServices
