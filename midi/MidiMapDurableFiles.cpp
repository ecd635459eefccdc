/*
 * Reads and replaces the files of a MIDI map pair so that a changing or half-written file is not
 * taken for a whole one. Reading starts with pathKindOf, which singles out regular files, then
 * loads the bytes twice and accepts them if both loads agree; revisions are hashes of such loads.
 * Writing goes through a temporary file: write, check the size, flush the file, rename, flush the
 * folder. That order matters, because a rename that reached the disk before the data could expose
 * an incomplete file after a power loss. Only MidiMapPairRevision remembers anything between
 * calls.
 */
#include "midi/MidiMapDurableFiles.h"

#include "midi/BoundedXml.h"
#include "files/DiskSyncs.h"
#include "files/RegularFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BelvarionMidiMapping
{

MidiMapPairTargets midiMapPairTargets (const juce::File& ccFile, const juce::File& noteFile)
{
    return { ccFile, noteFile, lastGoodCopyOf (ccFile), lastGoodCopyOf (noteFile) };
}

juce::File lastGoodCopyOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".last-good");
}

// lstat does not follow a final link, so a symbolic link is "other" even when it points to a
// regular file. Only ENOENT counts as nothing; a different failure, such as a folder that may not
// be searched, is an error, so callers do not treat an unreachable path as free.
PathKind pathKindOf (const juce::File& file)
{
    struct stat st {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT ? PathKind::nothing : PathKind::error;

    return S_ISREG (st.st_mode) ? PathKind::regularFile : PathKind::other;
}

bool loadStableMidiMapFileData (const juce::File& file, juce::MemoryBlock& data, int64_t maxBytes)
{
    data.reset();

    if (pathKindOf (file) != PathKind::regularFile)
        return false;

    juce::MemoryBlock first, second;

    // The second read catches a file being rewritten at that moment: if the bytes differ, neither
    // copy is used. data was emptied above, so the caller holds no stale bytes after false.
    if (! loadBoundedFileData (file, first, maxBytes) || ! loadBoundedFileData (file, second, maxBytes)
        || first != second)
        return false;

    data.swapWith (first);
    return true;
}

// Keeps an absent file apart from one that cannot be read, which loadStableMidiMapFileData reports
// with the same false. bytes is filled for readable and left empty otherwise.
TargetInspection inspectMidiMapTarget (const juce::File& file, juce::MemoryBlock& bytes)
{
    bytes.reset();

    switch (pathKindOf (file))
    {
        case PathKind::nothing:     return TargetInspection::absent;
        case PathKind::regularFile: break;
        case PathKind::other:
        case PathKind::error:       return TargetInspection::notInspectable;
    }

    juce::MemoryBlock first, second;

    if (! loadBoundedFileData (file, first, mapFileMaxBytes) || ! loadBoundedFileData (file, second, mapFileMaxBytes)
        || first != second)
        return TargetInspection::notInspectable;

    bytes.swapWith (first);
    return TargetInspection::readable;
}

// An absent target passes, so a pair without last-good copies is still inspectable.
bool midiMapPairTargetsInspectable (const MidiMapPairTargets& targets)
{
    for (const auto& t : targets)
    {
        juce::MemoryBlock ignored;

        if (inspectMidiMapTarget (t, ignored) == TargetInspection::notInspectable)
            return false;
    }

    return true;
}

// Inspects first, then narrows down the cause by elimination: kind of path, size, whether it
// opens. The last message is what remains when none of these explains the failure, so the order of
// the checks must stay.
juce::String describeUninspectableMidiMapTarget (const juce::File& file)
{
    juce::MemoryBlock ignored;

    if (inspectMidiMapTarget (file, ignored) != TargetInspection::notInspectable)
        return {};

    switch (pathKindOf (file))
    {
        case PathKind::other:
            if (file.isSymbolicLink())
                return juce::String::fromUTF8 ("é um atalho (link simbólico), não um arquivo");

            return juce::String::fromUTF8 (file.isDirectory() ? "é uma pasta" : "não é um arquivo comum");

        case PathKind::error:
            return juce::String::fromUTF8 ("não pôde ser examinado");

        case PathKind::nothing:
        case PathKind::regularFile:
            break;
    }

    // Integer division rounds down: a file of 9.5 MiB is shown as 9 MB.
    if (file.getSize() > mapFileMaxBytes)
        return juce::String::fromUTF8 ("é grande demais (") + juce::String (file.getSize() / (1024 * 1024)) + " MB)";

    if (belvarion::files::openRegularFile (file) == nullptr)
        return juce::String::fromUTF8 ("não pôde ser lido (sem permissão)");

    return juce::String::fromUTF8 ("mudou enquanto era lido");
}

juce::String midiMapDataSha256 (const void* data, size_t size)
{
    static const char nothing = 0;
    // An empty block may come with a null pointer, so zero bytes are hashed from a valid dummy
    // address instead.
    return juce::SHA256 (size > 0 ? data : &nothing, size).toHexString().toLowerCase();
}

juce::String midiMapDataSha256 (const juce::MemoryBlock& data)
{
    return midiMapDataSha256 (data.getData(), data.getSize());
}

bool readStableMidiMapFileRevision (const juce::File& file, MidiMapFileRevision& revision)
{
    switch (pathKindOf (file))
    {
        case PathKind::nothing:
            // An absent file gets the size and hash of empty content, so exists is what tells it
            // from a file of zero bytes.
            revision = { false, 0, midiMapDataSha256 (nullptr, 0) };
            return true;

        case PathKind::regularFile:
        {
            juce::MemoryBlock data;

            if (! loadStableMidiMapFileData (file, data, mapFileMaxBytes))
                return false;

            revision = { true, (int64_t) data.getSize(), midiMapDataSha256 (data) };
            return true;
        }

        case PathKind::other:
        case PathKind::error:
            break;
    }

    return false;
}

// Fills a local array first, so revisions is replaced as a whole or not at all. After a failure
// the old entries remain but valid is false, and matches then refuses them.
bool MidiMapPairRevision::refresh (const MidiMapPairTargets& targets)
{
    std::array<MidiMapFileRevision, 4> fresh;

    for (size_t i = 0; i < 4; ++i)
    {
        if (! readStableMidiMapFileRevision (targets[i], fresh[i]))
        {
            valid = false;
            return false;
        }
    }

    revisions = fresh;
    valid = true;
    return true;
}

// Reads and hashes the four files again, so it costs real disk work. A target that cannot be read
// counts as a mismatch.
bool MidiMapPairRevision::matches (const MidiMapPairTargets& targets) const
{
    if (! valid)
        return false;

    for (size_t i = 0; i < 4; ++i)
    {
        MidiMapFileRevision now;

        if (! readStableMidiMapFileRevision (targets[i], now) || ! (now == revisions[i]))
            return false;
    }

    return true;
}

//==============================================================================
namespace
{
    bool openFlushClose (const char* path, int flags)
    {
        // O_NONBLOCK keeps open from waiting if the path turns out to be a pipe.
        const int fd = ::open (path, flags | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return false;

        // Flush and close are stored separately, so the descriptor is closed even when the flush
        // fails.
        const bool flushed = belvarion::files::syncToDisk (fd) == 0;
        const bool closed = ::close (fd) == 0;
        return flushed && closed;
    }
}

bool syncMidiMapParentDirectory (const juce::File& file)
{
    // A rename or unlink changes the folder's entries, which flushing the file itself need not
    // bring to disk.
    return openFlushClose (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
}

bool syncPreparedMidiMapFile (const juce::File& file)
{
    // Linux has no separate full-flush request: fsync reaches stable storage.
    return openFlushClose (file.getFullPathName().toRawUTF8(), O_RDWR);
}

// False can also mean that the rename worked and the folder flush failed, so a caller must not
// conclude that target still has its old content.
bool replaceDurablyPreparedFile (const juce::File& prepared, const juce::File& target)
{
    if (::rename (prepared.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    return syncMidiMapParentDirectory (target);
}

bool replaceFileWithDataAtomically (const juce::File& target, const void* data, size_t size)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    // The temporary file is created beside the target, which keeps the rename within one file
    // system. Its destructor deletes it on the early returns.
    juce::TemporaryFile temporary (target);

    {
        // The inner scope closes the stream before the file is measured, flushed and renamed.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        if (size > 0 && ! out.write (data, size))
            return false;

        out.flush();

        if (! out.getStatus().wasOk())
            return false;
    }

    // A disk that fills up takes a buffered write only in part without an error the stream reports: a copy short of
    // its bytes must never replace the whole file it stands for.
    if (temporary.getFile().getSize() != (juce::int64) size)
        return false;

    if (! syncPreparedMidiMapFile (temporary.getFile()))
        return false;

    return replaceDurablyPreparedFile (temporary.getFile(), target);
}

bool replaceFileWithDataAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceFileWithDataAtomically (target, data.getData(), data.getSize());
}

bool replaceFileWithTextAtomically (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes includes the terminating zero, which must not reach the file: "abc" gives 4, so
    // 3 bytes are written.
    return replaceFileWithDataAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool removeMidiMapFileDurably (const juce::File& file)
{
    switch (pathKindOf (file))
    {
        case PathKind::nothing:
            // The name may have gone without its removal having reached the disk, so the folder is
            // flushed here too.
            return syncMidiMapParentDirectory (file);

        case PathKind::regularFile:
            break;

        case PathKind::other:
        case PathKind::error:
            return false;
    }

    const auto folder = file.getParentDirectory();
    juce::File moved;

    do
        moved = folder.getChildFile (".belvarion-delete-" + juce::Uuid().toString());
    while (pathKindOf (moved) != PathKind::nothing);

    if (::rename (file.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()) != 0
        || pathKindOf (file) != PathKind::nothing)
        return false;

    // From this flush on, the original name stays gone after a power loss.
    if (! syncMidiMapParentDirectory (file))
        return false;

    // A failed unlink leaves only the renamed leftover, so it does not change the result, which
    // depends on the original path.
    if (::unlink (moved.getFullPathName().toRawUTF8()) == 0)
        syncMidiMapParentDirectory (file);

    return pathKindOf (file) == PathKind::nothing;
}

} // namespace BelvarionMidiMapping
