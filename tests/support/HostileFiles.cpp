/*
 * Puts FIFOs, sockets, folders and links on disk where a sound would be expected, and runs the
 * threads that keep a FIFO from hanging its reader. Both watches rest on one probe: a non-blocking
 * open for writing gets through only when a reader is there, and closing it ends that reader's
 * stream. The tripwire probes from the start and notes what it caught, while the rescue first sits
 * out its grace period and stops after letting one reader go. Each watch joins its thread on
 * destruction, so the thread never outlives the members it uses.
 */
#include "tests/support/HostileFiles.h"

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace belvarion::test
{

namespace
{
    /** Opens the FIFO's writing end without waiting: it succeeds only while something holds (or waits in opening)
        its reading end, and closing it at once hands that reader an end of file. A path that is no FIFO any more (a
        file written where the FIFO was moved from) has no reader to let go. */
    bool letReaderGo (const juce::File& fifo)
    {
        // Without O_NONBLOCK this open would itself wait for a reader, and a destructor joining
        // the watcher thread would wait with it.
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return false;

        struct stat opened {};
        // The type is read from the open descriptor rather than the path, so it describes the file
        // that was opened even if the path is replaced meanwhile.
        const bool wasFifo = ::fstat (fd, &opened) == 0 && S_ISFIFO (opened.st_mode);
        ::close (fd);
        return wasFifo;
    }
}

juce::File makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // mkfifo refuses a path that already exists, so whatever is there goes first.
    file.deleteFile();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0 ? file : juce::File();
}

juce::File makeSocketFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const auto path = file.getFullPathName();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;

    // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, a path of 107
    // bytes passes and one of 108 is refused.
    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return {};

    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return {};

    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);   // the socket's file stays
    return bound ? file : juce::File();
}

juce::File makeLink (const juce::File& link, const juce::File& target)
{
    link.getParentDirectory().createDirectory();
    link.deleteFile();
    target.createSymbolicLink (link, true);
    return link;
}

std::vector<HostilePath> hostilePathsBeside (const juce::File& home, const juce::File& good, const juce::String& extension,
                                             juce::File& fifo)
{
    // These four names must match the table below; "Sumido" is deliberately not made, since its
    // entry stands for a missing file.
    fifo = makeFifo (home.getChildFile ("Fila" + extension));
    makeSocketFile (home.getChildFile ("Tomada" + extension));
    home.getChildFile ("Pasta" + extension).createDirectory();
    makeLink (home.getChildFile ("Fora" + extension), good);

    return {
        { "climbing out", "../../../../../../etc/passwd", "sai da pasta" },
        { "absolute outside", "/etc/shadow", "fora das pastas" },
        { "a good sound outside", good.getFullPathName(), "fora das pastas" },
        { "a device outside", "/dev/zero", "fora das pastas" },
        { "a link that leads out", "Fora" + extension, "link leva para fora" },
        { "FIFO", "Fila" + extension, "FIFO" },
        { "socket", "Tomada" + extension, "socket" },
        { "folder", "Pasta" + extension, "uma pasta" },
        { "missing", "Sumido" + extension, juce::String::fromUTF8 ("não encontrado") },
    };
}

//==============================================================================
FifoTripwire::FifoTripwire (std::initializer_list<juce::File> fifos) : watched (fifos)
{
    watcher = std::thread ([this]
    {
        while (! stop.load())
        {
            for (const auto& fifo : watched)
                if (letReaderGo (fifo))
                {
                    // Held for the insertion only, not for the probing, so opened() is never kept
                    // waiting by a pass over the FIFOs.
                    const juce::ScopedLock sl (lock);
                    seen.addIfNotAlreadyThere (fifo.getFullPathName());
                }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
}

FifoTripwire::~FifoTripwire()
{
    stop.store (true);
    watcher.join();
}

juce::StringArray FifoTripwire::opened() const
{
    const juce::ScopedLock sl (lock);
    return seen;
}

//==============================================================================
FifoRescue::FifoRescue (const juce::File& file, int graceMs) : fifo (file)
{
    watcher = std::thread ([this, graceMs]
    {
        if (done.wait (graceMs))
            return;

        // The wait is both the 2 ms pause between probes and the check for the end. The event
        // stays signalled once set, so a finish that comes between two waits is not lost.
        while (! done.wait (2))
            if (letReaderGo (fifo))
            {
                rescued.store (true);
                return;
            }
    });
}

FifoRescue::~FifoRescue()
{
    finished();
    watcher.join();
}

void FifoRescue::finished()
{
    done.signal();
}

} // namespace belvarion::test
