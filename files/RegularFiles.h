#pragma once

// Reading a file the program did not write itself: a SoundFont, a Nord file, anything a saved state or a session
// names, or a file of the program's own that something else put in its place. Opening a FIFO waits for a writer
// that may never come, and opening a device may do anything, so only regular files are read, and every file the
// program reads is opened here. The type is found with stat, which opens nothing, and only a regular file is
// opened; every open made here asks for O_NONBLOCK and checks the type once more on what it opened, so that a file
// swapped for a FIFO between the check and the open still cannot make the opening thread wait. Any thread (no
// shared state).

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
    class AudioFormatManager;
    class AudioFormatReader;
}

namespace belvarion::files
{

/** What a path names, symbolic links followed. */
enum class FileKind
{
    missing,
    regular,
    folder,
    fifo,
    device,
    socket,
    other      // unreadable (no permission, a loop of links) or of a type not listed
};

/** The kind of what the path names now, found without opening it. */
FileKind kindOf (const juce::File& file);

/** A regular file opened for reading, as a stream over its descriptor; null when the path names anything else or
    cannot be opened (for a regular file whose open failed, errno is that open's). */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

/** Whether a symbolic link as the path's last part is followed to its file or refused. */
enum class FinalLink
{
    follow,
    refuse
};

/** The whole of a regular file of at most `maxBytes` bytes; false with `out` empty otherwise, also when the file
    grew, shrank or was replaced while it was read. A file of 0 bytes is a success with an empty block. */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out,
                      FinalLink finalLink = FinalLink::follow);

/** The zip archive in a regular file, read through one stream from `openRegularFile`; an archive without entries
    when the path names anything else. */
std::unique_ptr<juce::ZipFile> openRegularZip (const juce::File& file);

/** Whether two regular files hold the same bytes (the same path always does); false when either is anything else. */
bool sameRegularContent (const juce::File& a, const juce::File& b);

/** Copies a regular file over `destination` (removed first, then written whole). False when the source is anything
    else (the destination untouched) or the copy did not complete (nothing left at the destination). */
bool copyRegularFile (const juce::File& source, const juce::File& destination);

/** A reader of a regular audio file, from the first of the manager's formats that takes its extension and reads it
    (the framework's own choice for a file), over a stream from `openRegularFile`; null when the path names anything
    else or no format reads it. */
std::unique_ptr<juce::AudioFormatReader> readerForRegularFile (juce::AudioFormatManager& formats, const juce::File& file);

/** A regular file held open for a library that opens files by name itself: the name it is given leads to the very
    file that was checked, whatever happens to the path meanwhile. Closed when this goes. */
class HeldRegularFile
{
public:
    explicit HeldRegularFile (const juce::File& file);
    ~HeldRegularFile();

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** The descriptor's own name ("/proc/self/fd/<n>") where the system has one, else the checked path; empty when
        nothing is open. */
    juce::String nameForLibrary() const;

private:
    int descriptor = -1;
    juce::String checkedPath;

    JUCE_DECLARE_NON_COPYABLE (HeldRegularFile)
};

} // namespace belvarion::files
