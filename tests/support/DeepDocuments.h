#pragma once

// Documents nested deeper than any stack: the framework's XML and JSON parsers recurse once per level, and a
// hundred thousand levels (a few hundred kilobytes) ran the program out of stack before its readers bounded them.

#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace belvarion::test
{

/** Deep enough that the framework's parsers, left alone, run out of stack on any thread. */
constexpr int stackBreakingDepth = 100000;

/** `levels` elements, each inside the one before ("<d><d>…</d></d>"), closed when `closed`. */
inline std::string nestedElements (int levels, bool closed = true, const std::string& tag = "d")
{
    const auto open = "<" + tag + ">";
    const auto close = "</" + tag + ">";
    std::string s;
    s.reserve ((size_t) levels * (open.size() + (closed ? close.size() : 0)));

    for (int i = 0; i < levels; ++i)
        s += open;

    if (closed)
        for (int i = 0; i < levels; ++i)
            s += close;

    return s;
}

/** `levels` JSON arrays, each inside the one before, closed. */
inline std::string nestedArrays (int levels)
{
    return std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']');
}

/** The bytes of an XML text in the framework's binary form for processor states (magic number, length, text and a
    terminating zero), built without the framework's writer, which would itself recurse through a deep tree. */
inline juce::MemoryBlock binaryStateOf (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

/** Whether `work` runs to its end in a child process (a fork of this one) instead of crashing it: how a test shows
    that a parser, handed a document, recurses until the stack ends. The child leaves no core file; one that does
    not end within the tests' wait bound is killed and counts as not surviving. */
inline bool survivesInAChild (const std::function<void()>& work)
{
    const auto pid = ::fork();

    if (pid == 0)
    {
        const rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        work();
        ::_exit (0);
    }

    if (pid < 0)
        return false;

    int status = 0;

    for (int waited = 0; ::waitpid (pid, &status, WNOHANG) == 0; waited += 10)
    {
        if (waited > waitBoundMs)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return false;
        }

        ::usleep (10000);
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace belvarion::test
