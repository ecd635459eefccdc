#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace belvarion::test
{

/** A child process with its standard output read line by line, for end-to-end tests of real executables. The child
    inherits this process's environment. */
class ChildRunner
{
public:
    ChildRunner() = default;
    ~ChildRunner();

    bool start (const juce::StringArray& arguments);

    /** Next complete line of standard output; false when none came within `timeoutMs` or the output ended. */
    bool readLine (juce::String& line, int timeoutMs);

    /** Reads lines until one contains `text` (collected into `seen`); false on time-out or end of output. */
    bool waitForLineContaining (const juce::String& text, int timeoutMs, juce::StringArray* seen = nullptr);

    /** Reads everything that is left until the output ends or `timeoutMs` passes. */
    juce::StringArray readRemainingLines (int timeoutMs);

    void sendSignal (int signal);

    /** Waits for the child to end. Returns true when it ended within the time; fills exit code or signal. */
    bool waitForExit (int timeoutMs);
    bool exitedNormally() const { return exited && ! signalled; }
    int exitCode() const { return code; }
    int terminatingSignal() const { return signalled ? code : 0; }

    pid_t pid() const { return child; }

private:
    bool fillBuffer (int timeoutMs);

    pid_t child = -1;
    int outFd = -1;
    std::string buffer;
    bool eof = false, exited = false, signalled = false;
    int code = 0;
};

} // namespace belvarion::test
