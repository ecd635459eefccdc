#pragma once

#include <juce_core/juce_core.h>

#include <spawn.h>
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

    /** Starts the child the way a terminal does: in a session of its own whose controlling terminal is a new
        pseudo-terminal, with its standard input, output and error on that terminal. Its output is read as `start`'s
        is (the terminal passes bytes unchanged). */
    bool startOnTerminal (const juce::StringArray& arguments);

    /** Gives up the child's output: a terminal started by `startOnTerminal` is closed as when its window goes (the
        system hangs it up and sends SIGHUP to the child's session), the pipe of `start` loses its only reader. Nothing
        more is read afterwards. */
    void closeOutput();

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
    bool spawn (const juce::StringArray& arguments, posix_spawn_file_actions_t& actions, const posix_spawnattr_t* attributes);

    pid_t child = -1;
    int outFd = -1;
    std::string buffer;
    bool eof = false, exited = false, signalled = false;
    int code = 0;
};

} // namespace belvarion::test
