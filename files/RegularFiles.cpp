/*
 * Opens, reads, compares and copies files through descriptors whose type has been checked.
 * openRegularDescriptor is the one place that opens a file for reading; its callers read the
 * descriptor directly, wrap it in a DescriptorInputStream that closes it, or hold it for the life
 * of a HeldRegularFile. Reads go through readFully, which reports a count and no error, so code
 * that needs the whole content compares that count with the length taken at opening.
 */
#include "files/RegularFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace belvarion::files
{

namespace
{
    /** A descriptor of the regular file at the path, or -1. The open cannot wait: O_NONBLOCK makes the open of a
        FIFO return at once, and what was opened is refused unless it is a regular file. */
    int openRegularDescriptor (const juce::File& file, juce::int64& length, FinalLink finalLink = FinalLink::follow,
                               struct stat* opened = nullptr)
    {
        length = 0;

        if (file == juce::File())
            return -1;

        // What is not a regular file now is never opened at all, not even without waiting (a FIFO's writer would see a
        // reader come and go).
        struct stat named {};
        // getFullPathName returns a reference to the File's own string, so this pointer stays
        // valid as long as `file` does.
        const auto path = file.getFullPathName().toRawUTF8();

        // lstat describes the link itself, which is not a regular file, so a final link is refused
        // here; stat describes the file it leads to.
        if ((finalLink == FinalLink::refuse ? ::lstat (path, &named) : ::stat (path, &named)) != 0 || ! S_ISREG (named.st_mode))
            return -1;

        // O_NOFOLLOW makes the open fail if a link took the file's place after the lstat.
        // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (finalLink == FinalLink::refuse ? O_NOFOLLOW : 0);
        int fd;

        do
            fd = ::open (path, flags);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
            return -1;

        struct stat info {};

        // fstat asks about the descriptor, not the name, so its answer holds for exactly what will
        // be read.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return -1;
        }

        // Reads of a regular file never wait; without the flag they behave as everywhere else.
        if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
            ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

        // The length comes from the opened file, not from the earlier look at the path, which may
        // have named another file.
        length = (juce::int64) info.st_size;

        if (opened != nullptr)
            *opened = info;

        return fd;
    }

    /** Reads up to `count` bytes, across interrupted and short reads; what was read. */
    juce::int64 readFully (int fd, char* destination, juce::int64 count)
    {
        juce::int64 done = 0;

        while (done < count)
        {
            // Pieces of at most 1 GiB keep each request within what one read call can return: 2.5
            // GiB takes at least three calls.
            const auto piece = (size_t) std::min<juce::int64> (count - done, (juce::int64) 1 << 30);
            const auto got = ::read (fd, destination + done, piece);

            if (got < 0 && errno == EINTR)
                continue;

            // End of file and a real error both end the loop, so a short count is the only sign of
            // either.
            if (got <= 0)
                break;

            done += (juce::int64) got;
        }

        return done;
    }

    // Takes ownership of the descriptor. The length is fixed at opening, while `position` follows
    // the descriptor's own offset, so nothing else may read or seek that descriptor.
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (int fd, juce::int64 totalLength) : descriptor (fd), length (totalLength) {}
        ~DescriptorInputStream() override { ::close (descriptor); }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        int read (void* destination, int maxBytes) override
        {
            if (destination == nullptr || maxBytes <= 0)
                return 0;

            const auto got = readFully (descriptor, static_cast<char*> (destination), maxBytes);
            position += got;
            return (int) got;
        }

        bool setPosition (juce::int64 newPosition) override
        {
            // lseek accepts a place past the end: the move succeeds, isExhausted turns true and
            // the next read gives 0 bytes.
            if (newPosition < 0 || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
                return false;

            position = newPosition;
            return true;
        }

    private:
        const int descriptor;
        const juce::int64 length;
        juce::int64 position = 0;
    };
}

FileKind kindOf (const juce::File& file)
{
    if (file == juce::File())
        return FileKind::missing;

    struct stat info {};

    // ENOTDIR means a part of the path before the last is not a folder, so nothing can exist under
    // that name.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;

    if (S_ISREG (info.st_mode))
        return FileKind::regular;

    if (S_ISDIR (info.st_mode))
        return FileKind::folder;

    if (S_ISFIFO (info.st_mode))
        return FileKind::fifo;

    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return FileKind::device;

    if (S_ISSOCK (info.st_mode))
        return FileKind::socket;

    return FileKind::other;
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    juce::int64 length = 0;
    const int fd = openRegularDescriptor (file, length);

    if (fd < 0)
        return nullptr;

    return std::make_unique<DescriptorInputStream> (fd, length);
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, FinalLink finalLink)
{
    out.reset();
    juce::int64 length = 0;
    struct stat before {};
    const int fd = openRegularDescriptor (file, length, finalLink, &before);

    if (fd < 0)
        return false;

    bool whole = false;

    // The limit is checked before the block is allocated, so an oversized file costs no memory.
    if (length <= maxBytes && (juce::uint64) length <= (juce::uint64) std::numeric_limits<size_t>::max() / 2)
    {
        out.setSize ((size_t) length);
        char probe = 0;
        // The one-byte probe past the stated length finds growth: for 10 bytes, the first call
        // must give 10 and the probe 0. With length 0 the first call reads nothing and an empty
        // file passes.
        whole = readFully (fd, static_cast<char*> (out.getData()), length) == length && readFully (fd, &probe, 1) == 0;

        // A file rewritten in place while it was read is neither the old content nor the new one.
        struct stat after {};
        whole = whole && ::fstat (fd, &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino
                && after.st_size == before.st_size;
    }

    // close stands on the left of && so that it runs even when the read has already failed.
    whole = ::close (fd) == 0 && whole;

    if (! whole)
        out.reset();

    return whole;
}

std::unique_ptr<juce::ZipFile> openRegularZip (const juce::File& file)
{
    auto in = openRegularFile (file);

    // A stream of no bytes gives a ZipFile without entries, so callers get an object to query and
    // never null. The `true` hands the stream to the ZipFile.
    if (in == nullptr)
        return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (nullptr, 0, false), true);

    return std::make_unique<juce::ZipFile> (in.release(), true);
}

bool sameRegularContent (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    auto first = openRegularFile (a);
    auto second = openRegularFile (b);

    if (first == nullptr || second == nullptr || first->getTotalLength() != second->getTotalLength())
        return false;

    constexpr int bufferBytes = 4096;
    char one[bufferBytes], two[bufferBytes];

    for (;;)
    {
        // Each read fills the buffer unless its file ends, so the two streams stay in step and
        // unequal counts mean different content.
        const auto got = first->read (one, bufferBytes);

        if (got != second->read (two, bufferBytes))
            return false;

        if (got <= 0)
            return true;

        if (std::memcmp (one, two, (size_t) got) != 0)
            return false;
    }
}

bool copyRegularFile (const juce::File& source, const juce::File& destination)
{
    if (source == destination)
        return kindOf (source) == FileKind::regular;

    auto in = openRegularFile (source);

    // The source is opened before the destination is deleted: a source that cannot be opened
    // leaves the destination as it was.
    if (in == nullptr || ! destination.deleteFile())
        return false;

    {
        juce::FileOutputStream out (destination);

        // -1 copies until the source ends; the count must then match the length the source had
        // when it was opened.
        if (out.openedOk() && out.writeFromInputStream (*in, -1) == in->getTotalLength())
        {
            out.flush();

            // Part of the data may sit in the stream's buffer until the flush, so the status is
            // asked only after it.
            if (out.getStatus().wasOk())
                return true;
        }
    }

    // Reached after `out` has left its scope and closed the file, so the partial copy is removed
    // with no handle on it.
    destination.deleteFile();
    return false;
}

std::unique_ptr<juce::AudioFormatReader> readerForRegularFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Every format tried gets a stream of its own, because createReaderFor takes the one it is
    // given and, with `true`, deletes it on failure.
    for (auto* format : formats)
        if (format->canHandleFile (file))
            if (auto in = openRegularFile (file))
                if (auto* reader = format->createReaderFor (in.release(), true))
                    return std::unique_ptr<juce::AudioFormatReader> (reader);

    return nullptr;
}

//==============================================================================
HeldRegularFile::HeldRegularFile (const juce::File& file)
{
    juce::int64 length = 0;
    // On failure the descriptor stays -1 and checkedPath empty, which is the state isOpen and
    // nameForLibrary test for.
    descriptor = openRegularDescriptor (file, length);

    if (descriptor >= 0)
        checkedPath = file.getFullPathName();
}

HeldRegularFile::~HeldRegularFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::String HeldRegularFile::nameForLibrary() const
{
    if (descriptor < 0)
        return {};

    // This name leads to the open file only while the descriptor is open, so the library must open
    // it before this object goes.
    const auto own = "/proc/self/fd/" + juce::String (descriptor);
    return juce::File (own).exists() ? own : checkedPath;
}

} // namespace belvarion::files
