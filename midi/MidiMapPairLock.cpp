/*
 * Serialises access to a pair of files by taking a critical section shared within the process and
 * then a named inter-process lock, both found through a name derived from the two paths. A
 * transaction is the same double lock plus an active id, which has a small lock of its own. Each
 * successful enter or beginTransaction needs one matching exit or endTransaction.
 */
#include "midi/MidiMapPairLock.h"

#include <map>

namespace BelvarionMidiMapping
{

juce::String midiMapPairLockName (const juce::File& ccFile, const juce::File& noteFile)
{
    const auto text = ccFile.getFullPathName() + "|" + noteFile.getFullPathName();
    return "Belvarion-MidiMapPair-" + juce::String::toHexString (text.hashCode64());
}

int midiMapPairWaitMsFrom (const juce::String& qaMilliseconds, int productMs)
{
    const auto text = qaMilliseconds.trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return productMs;

    // The override can only shorten the wait: with a product value of 2000, "250" gives 250 and
    // "5000" gives 2000. Six digits at most always fit an int.
    return juce::jmin (text.getIntValue(), productMs);
}

int midiMapPairWaitMs (int productMs)
{
    return midiMapPairWaitMsFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_MIDI_PAIR_WAIT_MS", {}), productMs);
}

std::shared_ptr<juce::CriticalSection> sharedMidiMapIntraProcessLock (const juce::String& name)
{
    static juce::CriticalSection registryLock;
    static std::map<juce::String, std::weak_ptr<juce::CriticalSection>> registry;

    // Held across lookup and creation, so two threads asking for one name cannot create two
    // sections. The registry keeps weak references, and an expired entry is replaced.
    const juce::ScopedLock sl (registryLock);
    auto& entry = registry[name];

    if (auto live = entry.lock())
        return live;

    auto created = std::make_shared<juce::CriticalSection>();
    entry = created;
    return created;
}

MidiMapPairFileLock::MidiMapPairFileLock (const juce::File& ccFile, const juce::File& noteFile)
    : name (midiMapPairLockName (ccFile, noteFile)),
      intraProcessLock (sharedMidiMapIntraProcessLock (name)),
      interProcessLock (name)
{
}

bool MidiMapPairFileLock::enter (int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int remaining = timeoutMs;

    if (timeoutMs < 0)
    {
        intraProcessLock->enter();
    }
    else
    {
        while (! intraProcessLock->tryEnter())
        {
            // With a time-out of 0 this is true after the first failed attempt, so there is no
            // sleep.
            if (juce::Time::getMillisecondCounterHiRes() - start >= (double) timeoutMs)
                return false;

            juce::Thread::sleep (1);
        }

        // Both locks share one time budget: 120 ms spent here out of 500 leaves 380. The floor of
        // 0 matters because a negative value would wait without limit.
        remaining = juce::jmax (0, timeoutMs - (int) (juce::Time::getMillisecondCounterHiRes() - start));
    }

    if (! interProcessLock.enter (remaining))
    {
        intraProcessLock->exit();
        return false;
    }

    return true;
}

void MidiMapPairFileLock::exit()
{
    interProcessLock.exit();
    intraProcessLock->exit();
}

bool MidiMapPairFileLock::beginTransaction (const juce::String& id, int timeoutMs)
{
    if (id.isEmpty() || ! enter (timeoutMs))
        return false;

    {
        const juce::ScopedLock sl (stateLock);

        // The locks are re-entrant, so a second begin on the same thread gets past enter; this
        // test is what refuses it.
        if (activeTransactionId.isEmpty())
        {
            activeTransactionId = id;
            return true;
        }
    }

    exit();
    return false;
}

void MidiMapPairFileLock::endTransaction (const juce::String& id)
{
    {
        const juce::ScopedLock sl (stateLock);

        if (activeTransactionId == id)
            activeTransactionId.clear();
    }

    // Runs even when the id did not match, to balance the enter made by beginTransaction.
    exit();
}

juce::String MidiMapPairFileLock::getActiveTransactionId() const
{
    const juce::ScopedLock sl (stateLock);
    return activeTransactionId;
}

} // namespace BelvarionMidiMapping
