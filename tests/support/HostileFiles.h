#pragma once

// Files a player could be handed in place of a sound: a FIFO (opening it waits for a writer that never comes), a
// socket, a link that leads out of the libraries. And two watches on a FIFO that keep a test from hanging: one
// that sees any reader and lets it go at once, one that lets a blocked open go only after a grace period and says
// that it had to.

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>
#include <vector>

namespace belvarion::test
{

/** A FIFO at the path (its folder made); the file, or an empty file when it could not be made. */
juce::File makeFifo (const juce::File& file);

/** A Unix-domain socket file at the path (its folder made); the file, or an empty file when it could not be made. */
juce::File makeSocketFile (const juce::File& file);

/** A symbolic link at `link` leading to `target` (its folder made); the link. */
juce::File makeLink (const juce::File& link, const juce::File& target);

/** One path a saved state from another player could carry, with words its refusal must contain. */
struct HostilePath
{
    juce::String what, saved, reasonHas;
};

/** The hostile things beside a library's `home` folder, made on disk (a FIFO, a socket, a folder and a link that
    leads to `good`, all named "<Word><extension>"), and every path that names one of them or climbs, leads outside
    or names nothing, as a saved state would write it (relative to `home`, or absolute). `good` is a sound outside
    the libraries that would load if its path were followed. `fifo` receives the FIFO, for a tripwire. */
std::vector<HostilePath> hostilePathsBeside (const juce::File& home, const juce::File& good, const juce::String& extension,
                                             juce::File& fifo);

/** Watches FIFOs from its own thread: whatever opens one for reading is seen and given an empty stream at once, so
    it cannot hang. Code that checks what a path names before it opens it never appears here. */
class FifoTripwire
{
public:
    explicit FifoTripwire (std::initializer_list<juce::File> fifos);
    ~FifoTripwire();

    /** The FIFOs opened for reading so far, by full path. */
    juce::StringArray opened() const;

private:
    juce::Array<juce::File> watched;
    juce::StringArray seen;
    juce::CriticalSection lock;
    std::atomic<bool> stop { false };
    std::thread watcher;
};

/** Lets go an open of the FIFO that has waited `graceMs` and remembers that it had to; `finished` ends the watch at
    once (a test whose open did not wait waits for nothing). */
class FifoRescue
{
public:
    FifoRescue (const juce::File& fifo, int graceMs);
    ~FifoRescue();

    void finished();
    bool hadToRescue() const noexcept { return rescued.load(); }

private:
    juce::File fifo;
    juce::WaitableEvent done { true };
    std::atomic<bool> rescued { false };
    std::thread watcher;
};

} // namespace belvarion::test
