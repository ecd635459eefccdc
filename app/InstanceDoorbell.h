#pragma once

// One workstation per user: the framework refuses a second start, but on this platform it cannot tell the running
// one. The running workstation listens on a local socket of its own; a refused start rings it with its command line,
// and the running one brings its window to the front.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The running workstation's side: a local (abstract, so nothing is left behind by a crash) stream socket named
    after the user and the settings folder, served by a thread of its own. Each ring is a short message
    ("BELVARION-ABRIR" and the command line on one line, at most `maxMessageBytes`); a ring is answered with "ok"
    once it is queued for the message thread. Anything else is closed unanswered. */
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

    /** Any thread. Rings the workstation running for this user and settings folder; true when it answered within
        `timeoutMs`. */
    static bool ring (const juce::String& commandLine, int timeoutMs);

    /** Any thread. The socket's abstract name (without the leading zero byte), from the user id and the settings
        folder. */
    static juce::String socketName();

private:
    void run() override;
    void serve (int connection);

    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    std::function<void (const juce::String&)> onRing;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (InstanceDoorbell)
};
