#pragma once

// The one named lock of the MIDI map pair. It serialises access to the pair between threads of this process (one
// critical section shared by every lock object built for the same two files) and between processes (the
// framework's named inter-process lock). Both parts are re-entrant within one thread: each enter needs its own
// exit. A pair transaction holds it from its capture until it is closed and marks itself as the active one.
//
// Thread contract: message thread (the lock itself may be entered from any thread; the program never does).

#include <juce_core/juce_core.h>

#include <memory>

namespace BelvarionMidiMapping
{

/** "Belvarion-MidiMapPair-" + the hexadecimal 64-bit hash of "<cc path>|<note path>". */
juce::String midiMapPairLockName (const juce::File& ccFile, const juce::File& noteFile);

/** How long a save or a change of the maps waits for the pair another process holds: `productMs`, unless
    `qaMilliseconds` (the "BELVARION_QA_MIDI_PAIR_WAIT_MS" value, for tests of what a busy pair leads to rather than
    of the wait) holds whole milliseconds from 0 to `productMs`. Pure. */
int midiMapPairWaitMsFrom (const juce::String& qaMilliseconds, int productMs);

/** `midiMapPairWaitMsFrom` with the environment's value. Message thread. */
int midiMapPairWaitMs (int productMs);

/** The critical section that every lock object of this process shares for one name. */
std::shared_ptr<juce::CriticalSection> sharedMidiMapIntraProcessLock (const juce::String& name);

class MidiMapPairFileLock
{
public:
    MidiMapPairFileLock (const juce::File& ccFile, const juce::File& noteFile);
    ~MidiMapPairFileLock() = default;

    /** Takes both locks; a negative time-out waits without limit, 0 makes a single attempt. */
    bool enter (int timeoutMs);
    void exit();

    /** Enters and marks `id` as the transaction in progress; refused when another transaction of this process is
        open (the locks are left again, counts balanced). */
    bool beginTransaction (const juce::String& id, int timeoutMs);

    /** Clears the active id when it still is `id`, then leaves both locks. */
    void endTransaction (const juce::String& id);

    juce::String getActiveTransactionId() const;

    const juce::String& getName() const noexcept { return name; }

    /** Holds the pair for one scope; `entered` says whether it was obtained. */
    class ScopedAccess
    {
    public:
        ScopedAccess (MidiMapPairFileLock& l, int timeoutMs) : lock (&l), entered (l.enter (timeoutMs)) {}
        ~ScopedAccess() { if (entered) lock->exit(); }
        bool isEntered() const noexcept { return entered; }

        ScopedAccess (const ScopedAccess&) = delete;
        ScopedAccess& operator= (const ScopedAccess&) = delete;

    private:
        MidiMapPairFileLock* lock;
        bool entered;
    };

private:
    juce::String name;
    std::shared_ptr<juce::CriticalSection> intraProcessLock;
    juce::InterProcessLock interProcessLock;
    juce::CriticalSection stateLock;
    juce::String activeTransactionId;

    JUCE_DECLARE_NON_COPYABLE (MidiMapPairFileLock)
};

} // namespace BelvarionMidiMapping
