#pragma once

// One workstation per machine: the framework refuses a second start, but on this platform it cannot tell the
// running one. The running workstation listens on a local socket of its own; a refused start rings it with its
// command line, the running one brings its window to the front and answers with its folders. A second start with
// other folders (another settings or data folder) rings the process that holds the framework's instance lock.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

/** The running workstation's side: local (abstract, so nothing is left behind by a crash) stream sockets named
    after the user and the settings folder, and after the user and this process, served by a thread of its own.
    Each ring is a short message ("BELVARION-ABRIR" and the command line on one line, at most `maxMessageBytes`); a
    ring is answered once it is queued for the message thread with "ok" and a second line with this workstation's
    settings and data folders ("pastas", a tab, the settings folder, a tab, the data folder). Anything else is
    closed unanswered. */
class InstanceDoorbell : private juce::Thread
{
public:
    static constexpr int maxMessageBytes = 4096;

    /** Message thread. Starts listening; `onRing` runs on the message thread with the second start's command line
        (cleaned of control characters). `onRing` is never called once this object is gone. */
    explicit InstanceDoorbell (std::function<void (const juce::String&)> onRing);
    /** Message thread. Stops the thread and closes the socket. */
    ~InstanceDoorbell() override;

    /** Message thread. False when the socket could not be set up (another process holds the name). */
    bool isListening() const noexcept { return listenFd >= 0; }

    /** What a ring came to. */
    struct Answer
    {
        bool answered = false;
        /** The running workstation's folders, as it answered them; empty from one that does not say them. */
        juce::String settingsFolder, dataFolder;
    };

    /** Any thread. Rings the workstation running for this user and settings folder; answered when it answered
        within `timeoutMs`. */
    static Answer ring (const juce::String& commandLine, int timeoutMs);

    /** Any thread. Rings the workstation of this user running as process `pid`, whatever its folders. */
    static Answer ringProcess (int pid, const juce::String& commandLine, int timeoutMs);

    /** Any thread. The process that holds a lock on the file, as the framework's instance lock takes it (a write
        lock of the whole file); 0 when none does or the file is not a regular file. */
    static int lockHolder (const juce::File& lockFile);

    /** The file of the framework's lock that refuses a second start of the application (the framework keeps it
        in /var/tmp, else /tmp, named after the application). */
    static juce::File instanceLockFile (const juce::String& applicationName);

    /** The line a refused start prints: the window brought to the front, also naming the running workstation's
        folders where they are not `settingsFolder` and `dataFolder`; or that it did not answer. Pure. */
    static juce::String refusedStartMessage (const Answer& answer, const juce::File& settingsFolder,
                                             const juce::File& dataFolder);

    /** Any thread. The socket's abstract name (without the leading zero byte), from the user id and the settings
        folder. */
    static juce::String socketName();
    /** Any thread. The name of the socket of the workstation running as process `pid`. */
    static juce::String processSocketName (int pid);

private:
    void run() override;
    void serve (int connection);

    int listenFd = -1, processListenFd = -1;
    int wakeFds[2] { -1, -1 };
    /** The answer's second line, made once at construction. */
    std::string foldersLine;
    std::function<void (const juce::String&)> onRing;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (InstanceDoorbell)
};
