/*
 * Carries one line from a second start to the running process over abstract Unix sockets, and the
 * running process's folders back. The ringing side connects, sends and reads its answer under one
 * deadline. The listening side polls two sockets and a wake pipe on its own thread, serves one
 * connection at a time and posts the command line to the message thread. Both sides share the
 * prefixes and the line helpers, so the format has to change for both together. The lock query
 * supplies the process number for a ring by process.
 */
#include "app/InstanceDoorbell.h"
#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "files/RegularFiles.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    const char* const ringPrefix = "BELVARION-ABRIR ";
    const char* const foldersPrefix = "pastas\t";

    /** The abstract address of a name: a leading zero byte, then the name (no terminator). */
    socklen_t doorbellAddress (sockaddr_un& address, const juce::String& name)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        const auto bytes = juce::jmin ((size_t) name.getNumBytesAsUTF8(), sizeof (address.sun_path) - 1);
        std::memcpy (address.sun_path + 1, name.toRawUTF8(), bytes);
        // Every byte inside the length belongs to an abstract name, so the length must stop at the
        // last one: a 28-byte name gives 2 + 1 + 28 = 31.
        return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + bytes);
    }

    /** Waits until `fd` is ready for `events` or `deadline` (millisecond counter) passes. */
    bool waitForSocket (int fd, short events, juce::uint32 deadline)
    {
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            // Also guards the unsigned subtraction below, which would wrap once the deadline is
            // past. A timeout of zero therefore fails without polling.
            if (now >= deadline)
                return false;

            pollfd p { fd, events, 0 };
            const int r = ::poll (&p, 1, (int) (deadline - now));

            if (r > 0)
                return true;

            if (r == 0 || errno != EINTR)
                return false;
        }
    }

    /** Reads one line of at most `limit` bytes before `deadline`; false on a longer line, an early end or time-out. */
    bool readDoorbellLine (int fd, std::string& line, size_t limit, juce::uint32 deadline)
    {
        char c = 0;

        // With a limit of 16, sixteen characters and their newline pass; a seventeenth character
        // ends the loop.
        while (line.size() <= limit)
        {
            if (! waitForSocket (fd, POLLIN, deadline))
                return false;

            // One byte at a time, so that nothing after the newline is taken: ringName reads a
            // second line from the same socket.
            const auto got = ::read (fd, &c, 1);

            if (got < 0 && errno == EINTR)
                continue;

            if (got != 1)
                return false;

            if (c == '\n')
                return true;

            line += c;
        }

        return false;
    }

    bool sendAllToPeer (int fd, const char* data, size_t size, juce::uint32 deadline)
    {
        while (size > 0)
        {
            if (! waitForSocket (fd, POLLOUT, deadline))
                return false;

            // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default
            // ends the process; here it is a plain failure.
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);

            if (sent < 0 && errno == EINTR)
                continue;

            if (sent <= 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    /** A listening socket under the name; -1 when another process holds it. */
    int listenOn (const juce::String& name)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

        if (fd < 0)
            return -1;

        sockaddr_un address;
        const auto length = doorbellAddress (address, name);

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (fd, 4) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }

    /** A folder for the answer's line: what would end a field or the line is blanked. */
    std::string answerField (const juce::File& folder)
    {
        std::string text (folder.getFullPathName().toRawUTF8());

        // Bytes from 128 up stay, so multi-byte characters survive; without the cast they would
        // compare below 32 where char is signed.
        for (auto& c : text)
            if ((unsigned char) c < 32 || c == 127)
                c = ' ';

        return text;
    }

    InstanceDoorbell::Answer ringName (const juce::String& name, const juce::String& commandLine, int timeoutMs)
    {
        InstanceDoorbell::Answer answer;
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return answer;

        sockaddr_un address;
        const auto length = doorbellAddress (address, name);

        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), length) == 0)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
            // At most 1000 characters (4 bytes each at most) keep the message within the listener's limit.
            const auto message = juce::String (ringPrefix) + commandLine.substring (0, 1000).replaceCharacters ("\r\n", "  ");
            const auto bytes = std::string (message.toRawUTF8()) + "\n";
            std::string reply;
            answer.answered = sendAllToPeer (fd, bytes.data(), bytes.size(), deadline)
                              && readDoorbellLine (fd, reply, 16, deadline) && reply == "ok";

            // The folders follow on a line of their own (a workstation that does not say them closes here).
            std::string folders;

            // The folders are optional: a missing, late or malformed line leaves them empty and
            // the answer still counts.
            if (answer.answered && readDoorbellLine (fd, folders, (size_t) InstanceDoorbell::maxMessageBytes * 3, deadline)
                && folders.rfind (foldersPrefix, 0) == 0
                && juce::CharPointer_UTF8::isValidString (folders.data(), (int) folders.size()))
            {
                const auto fields = juce::StringArray::fromTokens (juce::String::fromUTF8 (folders.data(), (int) folders.size()),
                                                                   "\t", {});

                // "pastas", tab, "/a", tab, "/b" splits into three fields, the first being the
                // prefix word.
                if (fields.size() == 3)
                {
                    answer.settingsFolder = fields[1];
                    answer.dataFolder = fields[2];
                }
            }
        }

        ::close (fd);
        return answer;
    }
}

InstanceDoorbell::InstanceDoorbell (std::function<void (const juce::String&)> handler)
    : juce::Thread ("Belvarion Instance Doorbell"), onRing (std::move (handler)),
      alive (std::make_shared<std::atomic<bool>> (true))
{
    // Made before the thread starts and only read afterwards, so the thread needs no lock for it.
    foldersLine = foldersPrefix + answerField (belvarionSettingsFile().getParentDirectory()) + "\t"
                  + answerField (AppPaths::managedDataFolder()) + "\n";

    const int fd = listenOn (socketName());

    if (fd < 0)
        return;

    // The thread waits without a time limit, so without this pipe the destructor could not wake
    // it.
    if (::pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close (fd);
        return;
    }

    listenFd = fd;
    // A start with other folders rings the process that holds the instance lock, by its number.
    processListenFd = listenOn (processSocketName ((int) ::getpid()));
    startThread (juce::Thread::Priority::low);
}

InstanceDoorbell::~InstanceDoorbell()
{
    // Posted rings run on this same thread, so none can pass its check of the flag after this
    // line.
    alive->store (false);
    signalThreadShouldExit();

    if (wakeFds[1] >= 0)
    {
        const char wake = 1;
        [[maybe_unused]] const auto ignored = ::write (wakeFds[1], &wake, 1);
    }

    // Waits without limit: the thread must have left its poll before the descriptors below are
    // closed.
    stopThread (-1);

    for (int fd : { listenFd, processListenFd, wakeFds[0], wakeFds[1] })
        if (fd >= 0)
            ::close (fd);
}

// The hash keeps the name short however long the folder's path is; doorbellAddress would cut a
// long name, and two cut names could coincide.
juce::String InstanceDoorbell::socketName()
{
    const auto folder = belvarionSettingsFile().getParentDirectory().getFullPathName();
    return "belvarion-" + juce::String ((int) ::getuid()) + "-" + juce::String::toHexString (folder.hashCode64());
}

juce::String InstanceDoorbell::processSocketName (int pid)
{
    return "belvarion-" + juce::String ((int) ::getuid()) + "-processo-" + juce::String (pid);
}

void InstanceDoorbell::run()
{
    while (! threadShouldExit())
    {
        pollfd fds[3] { { wakeFds[0], POLLIN, 0 }, { listenFd, POLLIN, 0 }, { processListenFd, POLLIN, 0 } };

        if (::poll (fds, processListenFd >= 0 ? 3 : 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // The wake byte is never read out: it ends the loop, and it goes before any waiting ring.
        if ((fds[0].revents & POLLIN) != 0 || threadShouldExit())
            return;

        for (const auto& ready : { fds[1], fds[2] })
        {
            if (ready.fd < 0 || (ready.revents & POLLIN) == 0)
                continue;

            // Takes one caller per socket and pass; others stay queued and the next poll reports
            // them.
            const int connection = ::accept4 (ready.fd, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
            {
                serve (connection);
                ::close (connection);
            }
        }
    }
}

void InstanceDoorbell::serve (int connection)
{
    // An abstract socket has no file permissions: any local process can connect, so only the same user is heard.
    ucred peer {};
    socklen_t peerSize = sizeof (peer);

    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
        return;

    std::string line;

    // A silent caller is dropped after two seconds, since others wait behind it. The longest ring
    // from ringName has 16 + 1000 * 4 = 4016 bytes before its newline.
    if (! readDoorbellLine (connection, line, (size_t) maxMessageBytes, juce::Time::getMillisecondCounter() + 2000))
        return;

    if (line.rfind (ringPrefix, 0) != 0)
        return;

    // The command line is only ever logged: bytes that are not text are refused, control characters go.
    const auto* text = line.data() + std::strlen (ringPrefix);
    const auto textBytes = (int) (line.size() - std::strlen (ringPrefix));

    // The zero byte is looked for separately because it is valid UTF-8 yet would end a string
    // early.
    if (std::memchr (text, 0, (size_t) textBytes) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, textBytes))
        return;

    const auto commandLine = juce::String::fromUTF8 (text, textBytes);
    juce::String clean;

    // Goes by character, not byte, so accented letters stay whole: "a", tab, "b" becomes "a b".
    for (auto p = commandLine.getCharPointer(); ! p.isEmpty(); ++p)
        clean += (*p < 32 || *p == 127) ? (juce::juce_wchar) ' ' : *p;

    // Captures copies of the handler and the flag, not `this`, because the object may be gone when
    // the message runs.
    juce::MessageManager::callAsync ([handler = onRing, flag = alive, text = clean.trim()]
    {
        if (flag->load() && handler != nullptr)
            handler (text);
    });

    const auto answer = "ok\n" + foldersLine;
    sendAllToPeer (connection, answer.data(), answer.size(), juce::Time::getMillisecondCounter() + 1000);
}

InstanceDoorbell::Answer InstanceDoorbell::ring (const juce::String& commandLine, int timeoutMs)
{
    return ringName (socketName(), commandLine, timeoutMs);
}

InstanceDoorbell::Answer InstanceDoorbell::ringProcess (int pid, const juce::String& commandLine, int timeoutMs)
{
    // lockHolder() gives 0 when it finds no holder, so its result can be passed here unchecked: no
    // socket is opened then.
    return pid > 0 ? ringName (processSocketName (pid), commandLine, timeoutMs) : Answer();
}

juce::File InstanceDoorbell::instanceLockFile (const juce::String& applicationName)
{
    const juce::File varTmp ("/var/tmp");
    return (varTmp.isDirectory() ? varTmp : juce::File ("/tmp")).getChildFile ("juceAppLock_" + applicationName);
}

int InstanceDoorbell::lockHolder (const juce::File& lockFile)
{
    // Only a regular file is opened, and never so that the open could wait.
    const belvarion::files::HeldRegularFile held (lockFile);

    if (! held.isOpen())
        return 0;

    const int fd = ::open (held.nameForLibrary().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return 0;

    struct flock query {};
    // A write lock conflicts with read and write locks alike, so either kind is found; the zeroed
    // start and length cover the whole file.
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    // F_GETLK takes no lock: it overwrites `query` with a conflicting one, or sets its type to
    // F_UNLCK. Locks of the asking process itself are not reported.
    const bool asked = ::fcntl (fd, F_GETLK, &query) == 0;
    ::close (fd);

    return asked && query.l_type != F_UNLCK ? (int) query.l_pid : 0;
}

juce::String InstanceDoorbell::refusedStartMessage (const Answer& answer, const juce::File& settingsFolder,
                                                    const juce::File& dataFolder)
{
    if (! answer.answered)
        return juce::String::fromUTF8 ("Belvarion já está aberto, mas a janela aberta não respondeu.");

    juce::StringArray others;

    // An empty folder was not told, so it is not called different; comparing as files ignores a
    // trailing slash.
    if (answer.settingsFolder.isNotEmpty() && juce::File (answer.settingsFolder) != settingsFolder)
        others.add (juce::String::fromUTF8 ("configurações em ") + answer.settingsFolder);

    if (answer.dataFolder.isNotEmpty() && juce::File (answer.dataFolder) != dataFolder)
        others.add ("dados em " + answer.dataFolder);

    if (others.isEmpty())
        return juce::String::fromUTF8 ("Belvarion já está aberto: a janela aberta foi chamada para a frente.");

    return juce::String::fromUTF8 ("Belvarion já está aberto com outras pastas (") + others.joinIntoString ("; ")
           + "): a janela aberta foi chamada para a frente.";
}
