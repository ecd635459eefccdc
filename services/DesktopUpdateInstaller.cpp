/*
 * Fetches a desktop installer, verifies it, asks the operating system about it and opens it. The
 * download is streamed to a temporary file, held to the announced size and then re-read for its
 * SHA-256. The assessment and the opener are both external programs started through spawnChild,
 * with command lines that come from a replaceable, mutex-guarded set. The steps are separate
 * functions that do not call one another, so the caller has to run them in order: download,
 * assessment, launch. Failures return false with a message for the user, and the longer steps
 * watch an interrupt for cancellation.
 */
#include "services/DesktopUpdateInstaller.h"
#include "services/DesktopUpdateRequest.h"
#include "files/RegularFiles.h"

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace BelvarionDesktopUpdate
{
namespace
{
    constexpr int chunkBytes = 65536;
    constexpr int fileBufferBytes = 16384;
    constexpr int connectTimeoutMs = 30000;
    constexpr size_t maxAssessmentOutput = 64 * 1024;
    constexpr const char* cancelledText = "Download do instalador cancelado";

    // Guards the two variables below, which are read and replaced together.
    std::mutex commandsLock;
    bool commandsInstalled = false;
    InstallerCommands installedCommands;

    // Takes the last path segment without query or fragment: host/dir/setup.dmg?v=2 gives
    // setup.dmg. An empty name, "." or ".." consists of nothing but dots and is replaced by a
    // fixed name, because it would otherwise point at the download folder or its parent.
    juce::String fileNameOf (const juce::String& url)
    {
        auto rest = url.fromFirstOccurrenceOf ("://", false, false);
        const auto end = rest.indexOfAnyOf ("?#");

        if (end >= 0)
            rest = rest.substring (0, end);

        const auto name = rest.containsChar ('/') ? rest.fromLastOccurrenceOf ("/", false, false) : juce::String();
        return name.containsOnly (".") ? juce::String ("Belvarion-update.bin") : name;
    }

    struct InstallerDigestContextFree
    {
        void operator() (EVP_MD_CTX* c) const { EVP_MD_CTX_free (c); }
    };

    /** SHA-256 of a whole file as lower-case hex, checking for a stop between chunks. */
    enum class HashResult { ok, unreadable, stopped };

    // Sets hex on success alone. Cancellation has its own result so the caller can tell it from a
    // file that could not be read.
    HashResult sha256OfFile (const juce::File& file, juce::String& hex, BelvarionServices::FetchInterrupt* interrupt)
    {
        const auto in = belvarion::files::openRegularFile (file);
        std::unique_ptr<EVP_MD_CTX, InstallerDigestContextFree> context (EVP_MD_CTX_new());

        if (in == nullptr || context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
            return HashResult::unreadable;

        juce::HeapBlock<char> chunk (chunkBytes);

        for (;;)
        {
            if (stopRequested (interrupt))
                return HashResult::stopped;

            const auto n = in->read (chunk.get(), chunkBytes);

            if (n < 0)
                return HashResult::unreadable;

            if (n == 0)
                break;

            if (EVP_DigestUpdate (context.get(), chunk.get(), (size_t) n) != 1)
                return HashResult::unreadable;
        }

        // A read that failed ends early: the whole file was not hashed.
        if (in->getPosition() != in->getTotalLength())
            return HashResult::unreadable;

        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;

        if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1 || length != 32)
            return HashResult::unreadable;

        // Group size 0 means no spaces between bytes. The caller compares strings exactly, so case
        // and spacing matter.
        hex = juce::String::toHexString (digest, (int) length, 0).toLowerCase();
        return HashResult::ok;
    }

    /** A child started with posix_spawn: the program is searched on PATH and a failure to execute it is reported
        here (not as an exit code), it gets no descriptor of ours beyond the three standard ones, and it leads a new
        process group so a kill reaches whatever it started. */
    struct Child
    {
        pid_t pid = -1;
        int output = -1; // read end of its standard output and error, when captured
    };

    // On success the caller owns the child: it has to reap pid and, when output was captured,
    // close child.output. On failure no pipe end stays open.
    bool spawnChild (const juce::StringArray& commandLine, bool captureOutput, bool newSession, Child& child)
    {
        if (commandLine.isEmpty() || commandLine[0].isEmpty())
            return false;

        std::vector<std::string> storage;

        for (auto& a : commandLine)
            storage.push_back (a.toStdString());

        // Points into storage, so it is built only after storage is complete; adding a string
        // later could move the others and leave dangling pointers.
        std::vector<char*> argv;

        for (auto& s : storage)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        int pipeFds[2] = { -1, -1 };

        // Close-on-exec keeps both ends out of programs started by other threads meanwhile. The
        // copies made by dup2 do not carry the flag, so this child keeps its output.
        if (captureOutput && ::pipe2 (pipeFds, O_CLOEXEC) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

        if (captureOutput)
        {
            posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
            posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 2);
        }
        else
        {
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        }

        // File actions run in the order they were added. This one must come after the dup2 calls,
        // since it closes the pipe descriptor they copy from.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t noSignals, defaults;
        sigemptyset (&noSignals);
        sigemptyset (&defaults);
        // Ignored signals and the blocked mask survive an exec. Resetting them gives the child
        // normal behaviour whatever the application has set for itself.
        sigaddset (&defaults, SIGPIPE);
        sigaddset (&defaults, SIGINT);
        sigaddset (&defaults, SIGTERM);
        sigaddset (&defaults, SIGCHLD);
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

        // Either way the child leads its own process group, whose id equals its pid; killGroup
        // depends on that. A new session also detaches it from our terminal.
        if (newSession)
        {
            flags |= POSIX_SPAWN_SETSID;
        }
        else
        {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup (&attributes, 0);
        }

        posix_spawnattr_setflags (&attributes, flags);

        pid_t pid = -1;
        const int rc = ::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        // As long as the parent held this write end, reading the pipe would not reach its end even
        // after the child had exited.
        if (captureOutput)
            ::close (pipeFds[1]);

        if (rc != 0)
        {
            if (captureOutput)
                ::close (pipeFds[0]);

            return false;
        }

        child.pid = pid;
        child.output = captureOutput ? pipeFds[0] : -1;
        return true;
    }

    // The guard matters: a negated pid of -1 would address process 1, and 0 would address our own
    // process group.
    void killGroup (pid_t pid)
    {
        if (pid > 0)
            ::kill (-pid, SIGKILL);
    }

    // True means there is nothing left to wait for. False is possible only without blocking, while
    // the child still runs.
    bool reap (pid_t pid, int& status, bool block)
    {
        for (;;)
        {
            const auto r = ::waitpid (pid, &status, block ? 0 : WNOHANG);

            if (r == pid)
                return true;

            if (r < 0 && errno == EINTR)
                continue;

            if (r < 0)
            {
                // Reaped by someone else: the exit status is unknown and must not read as success.
                status = -1;
                return true;
            }

            return false;
        }
    }
}

InstallerCommands defaultInstallerCommands()
{
    InstallerCommands commands;
   #if JUCE_MAC
    commands.assessment = [] (const juce::File& f) { return macGatekeeperAssessmentCommand (f); };
    commands.opener = juce::StringArray ("/usr/bin/open");
   #else
    commands.opener = juce::StringArray ("xdg-open");
   #endif
    return commands;
}

InstallerCommands installerCommands()
{
    const std::lock_guard<std::mutex> lock (commandsLock);
    // Returns a copy, so callers run the commands without the lock and a later replacement does
    // not affect them.
    return commandsInstalled ? installedCommands : defaultInstallerCommands();
}

void setInstallerCommands (InstallerCommands commands)
{
    const std::lock_guard<std::mutex> lock (commandsLock);
    installedCommands = std::move (commands);
    commandsInstalled = true;
}

juce::StringArray macGatekeeperAssessmentCommand (const juce::File& installer)
{
    juce::StringArray command ("/usr/sbin/spctl", "--assess", "--type");

    // A disk image is assessed as something to be opened, judged by its primary signature; any
    // other file is assessed as an installer package.
    if (installer.getFileExtension().equalsIgnoreCase (".dmg"))
        command.addArray (juce::StringArray ("open", "--context", "context:primary-signature"));
    else
        command.add ("install");

    command.add ("--verbose=4");
    command.add (installer.getFullPathName());
    return command;
}

juce::File installerDownloadFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("BelvarionUpdate");
}

// The file exists at installerFile when this returns true. The policy and URL checks come first
// and leave installerFile untouched.
bool downloadAndVerifyInstaller (const Policy& policy, juce::File& installerFile, juce::String& error,
                                 const std::function<void (double)>& progress,
                                 BelvarionServices::FetchInterrupt* interrupt)
{
    error.clear();

    if (! policy.verified || ! policy.hasPublishedInstaller())
    {
        error = "Politica sem instalador para esta plataforma";
        return false;
    }

    if (! isTrustedHttpsUrl (policy.installerUrl))
    {
        error = "URL do instalador recusada";
        return false;
    }

    const auto folder = installerDownloadFolder();
    folder.createDirectory();
    installerFile = folder.getChildFile (fileNameOf (policy.installerUrl));
    // FileOutputStream appends to an existing file, so leftovers of an earlier download would end
    // up in front of the new one.
    installerFile.deleteFile();

    DesktopUpdateRequest request (interrupt);

    if (! request.open (policy.installerUrl, connectTimeoutMs, connectTimeoutMs / 1000, 2))
    {
        // A cancelled connection and a failed one both come back as false; the interrupt tells
        // them apart.
        error = stopRequested (interrupt) ? cancelledText : "Nao foi possivel baixar o instalador";
        return false;
    }

    // Held by pointer so it can be closed at a chosen moment, before the file is deleted or read
    // again.
    auto out = std::make_unique<juce::FileOutputStream> (installerFile, (size_t) fileBufferBytes);

    if (! out->openedOk())
    {
        out.reset();
        installerFile.deleteFile();
        error = "Sem permissao para gravar o instalador temporario";
        return false;
    }

    // Every way out from here on leaves no partial installer behind.
    const auto failWith = [&] (const juce::String& message)
    {
        out.reset();
        installerFile.deleteFile();
        error = message;
        return false;
    };

    auto& stream = *request.stream();
    const auto expected = policy.installerBytes;
    juce::HeapBlock<char> chunk (chunkBytes);
    juce::int64 total = 0;

    for (;;)
    {
        // Checked around every read: a cancel wakes a blocked read through the interrupt, and the loop must then
        // end instead of treating the short read as the end of the file.
        if (stopRequested (interrupt))
            return failWith (cancelledText);

        const auto n = stream.read (chunk.get(), chunkBytes);

        if (stopRequested (interrupt))
            return failWith (cancelledText);

        // End of stream and read error look alike here. The size comparison after the loop catches
        // a transfer that ended early.
        if (n <= 0)
            break;

        total += n;

        // Checked before writing, so no more than the announced size reaches the disk. With 100000
        // expected, chunks of 65536 and 34464 pass, and one more byte makes 100001 and fails.
        if (total > expected)
            return failWith ("Instalador maior do que o anunciado");

        if (! out->write (chunk.get(), (size_t) n))
            return failWith ("Falha ao gravar o instalador (disco cheio?)");

        // The division is sound: bytes were received and total does not exceed expected, so
        // expected is at least 1 here.
        if (progress != nullptr)
            progress ((double) total / (double) expected);
    }

    // Buffered bytes may fail to be written only at the flush, and the status is lost once the
    // stream is destroyed, hence this order.
    out->flush();
    const bool written = out->getStatus().wasOk();
    out.reset();

    if (! written)
        return failWith ("Falha ao gravar o instalador (disco cheio?)");

    const auto size = installerFile.getSize();

    if (size != expected)
        return failWith ("Instalador incompleto: " + juce::String (size) + " de " + juce::String (expected) + " bytes");

    juce::String digest;

    // Hashes the file as it stands on disk rather than the received chunks, so errors in writing
    // are covered as well.
    switch (sha256OfFile (installerFile, digest, interrupt))
    {
        case HashResult::unreadable: return failWith ("Nao foi possivel reler o instalador para conferencia");
        case HashResult::stopped:    return failWith (cancelledText);
        case HashResult::ok:         break;
    }

    if (digest != policy.installerSha256)
        return failWith ("SHA-256 do instalador nao confere");

    return true;
}

bool operatingSystemTrustsInstaller (const juce::File& installer, juce::String& error,
                                     BelvarionServices::FetchInterrupt* interrupt)
{
    error.clear();

    if (! installer.existsAsFile())
    {
        error = "Instalador nao encontrado";
        return false;
    }

    const auto commands = installerCommands();
    const auto commandLine = commands.assessment != nullptr ? commands.assessment (installer) : juce::StringArray();

    // With no assessment command there is nothing to ask, and the answer is yes.
    // defaultInstallerCommands sets one only on macOS.
    if (commandLine.isEmpty())
        return true;

    Child child;

    if (! spawnChild (commandLine, true, false, child))
    {
        error = "Nao foi possivel consultar o Gatekeeper";
        return false;
    }

    // A negative wait counts as 0. The deadline is tested at the end of a pass, so the child is
    // looked at least once even then.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, commands.assessmentWaitMs);
    std::string output;
    int status = 0;
    bool exited = false;
    bool endOfOutput = false;

    const auto giveUp = [&] (const char* message)
    {
        // Kill before the blocking reap: the wait then ends promptly and leaves no zombie.
        killGroup (child.pid);

        if (! exited)
            reap (child.pid, status, true);

        ::close (child.output);
        error = message;
        return false;
    };

    for (;;)
    {
        if (stopRequested (interrupt))
            return giveUp (cancelledText);

        if (! exited)
            exited = reap (child.pid, status, false);

        if (! endOfOutput)
        {
            // Once the tool has exited, only what is already in the pipe is read: a descendant that kept the pipe
            // open must not hold the answer back.
            pollfd p { child.output, POLLIN, 0 };
            // While the tool runs, the 50 ms limit lets the loop return to check for cancellation
            // and exit.
            const int ready = ::poll (&p, 1, exited ? 0 : 50);

            if (ready > 0)
            {
                char buffer[4096];
                const auto n = ::read (child.output, buffer, sizeof (buffer));

                // Past the cap, output is still read but dropped; if reading stopped, the tool
                // could block on a full pipe and never exit.
                if (n > 0 && output.size() < maxAssessmentOutput)
                    output.append (buffer, (size_t) n);
                else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                    endOfOutput = true;

                continue;
            }

            if (exited)
                endOfOutput = true;
        }
        else if (! exited)
        {
            // The tool has closed its output but still runs. There is nothing to poll, so the
            // pause keeps the loop from spinning.
            juce::Thread::sleep (20);
        }

        if (exited && endOfOutput)
            break;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return giveUp ("Gatekeeper demorou demais para responder");
    }

    killGroup (child.pid); // anything the tool left running
    ::close (child.output);

    // Death by signal, or the -1 that reap sets for an unknown status, does not count as a normal
    // exit and is treated as a refusal.
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return true;

    error = "Gatekeeper recusou o instalador: "
            + juce::String::fromUTF8 (output.data(), (int) output.size()).trim();
    return false;
}

// True means the opener was started, not that the installer itself opened; the opener's exit
// status is discarded.
bool launchInstaller (const juce::File& installer, juce::String& error)
{
    error.clear();

    if (! installer.existsAsFile())
    {
        error = "Instalador nao encontrado";
        return false;
    }

    auto commandLine = installerCommands().opener;
    Child child;
    bool started = false;

    if (! commandLine.isEmpty())
    {
        commandLine.add (installer.getFullPathName());
        // Runs in a session of its own, so it does not depend on the application's terminal or
        // process group.
        started = spawnChild (commandLine, false, true, child);
    }

    if (! started)
    {
        error = "Nao foi possivel abrir o instalador";
        return false;
    }

    // Not waited for: the application quits while the installer runs. Reaped in the background so a process that
    // goes on running meanwhile keeps no zombie.
    std::thread ([pid = child.pid]
                 {
                     int status = 0;
                     reap (pid, status, true);
                 })
        .detach();

    return true;
}

} // namespace BelvarionDesktopUpdate
