#pragma once

// The paths a saved state carries (a layer's SoundFont or Nord file, a Nord program's container, the pad's Nord
// file, the samples folder). Such a state comes from the player's own setup, and also from a session or a scene
// page another player passed on, so a path in it is only a wish: it is used only inside the folders it belongs to.
//
//   - A relative path lies below its home folder (the SoundFonts folder, the Nord folder); a ".." never climbs out.
//   - An absolute path must lie inside one of the program's library folders.
//   - Symbolic links are followed to the real file, which must lie inside the same folders.
//   - What it names must be a regular file (or, where a folder is wanted, a folder): never a FIFO, a device or a
//     socket. The type is found without opening anything.
//
// A path outside the folders is refused without touching the file system at all. Any thread.

#include <juce_core/juce_core.h>

namespace belvarion::files
{

/** What a saved path leads to. */
struct SavedPath
{
    enum class Status
    {
        usable,     // inside its folders and of the kind wanted
        missing,    // inside its folders, but nothing is there now (a drive not mounted may bring it back)
        refused     // outside its folders, or not a regular file (or folder)
    };

    Status status = Status::refused;
    /** The file or folder the path names, for usable and missing paths (the path as the folders name it, links
        not resolved, so that it is saved again as it was), and for a path refused because it lies outside the
        folders (a caller may look for a file of its name inside them). */
    juce::File file;
    /** Refused only because it lies outside the folders (nothing about the file itself was looked at). */
    bool outsideFolders = false;
    /** Why it cannot be used, in the player's words (missing and refused). */
    juce::String reason;

    bool isUsable() const noexcept { return status == Status::usable; }
    bool isMissing() const noexcept { return status == Status::missing; }
    bool isRefused() const noexcept { return status == Status::refused; }
};

enum class Wanted
{
    file,
    folder
};

/** Resolves `saved` by the rules above: a relative path below `home`, an absolute one inside `home` or one of
    `folders`. */
SavedPath resolveSavedPath (const juce::String& saved, const juce::File& home, const juce::Array<juce::File>& folders,
                            Wanted wanted = Wanted::file);

/** The name a notice gives a saved path: its whole last component, the extension included, so that two files of
    one stem are told apart ("/" and "\" both separate). */
juce::String savedPathName (const juce::String& saved);

} // namespace belvarion::files
