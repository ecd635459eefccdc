// Zones that leave a layer may still be read for a while: by voices in their release and by the disk streamer. They
// wait on the retirement list until a check finds no voice and no stream using them, and are then freed on a
// library pool thread. The check holds the callback lock only for the scan itself: it allocates nothing there,
// never waits there, and releases the lock before anything else happens. It does not suspend processing either:
// holding the lock is enough to keep every block out, and a suspension would turn a block that arrives during the
// scan into silence.

#include "engine/content/TimbreZone.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    constexpr int purgeDelayMs = 1500;
    /** How long a set that could not be retired (out of memory) waits for the disk streamer to let go. */
    constexpr int emergencyWaitMs = 2000;
}

bool VedizurProcessor::reserveZoneRetirement()
{
    try
    {
        retiredZoneSets.reserve (retiredZoneSets.size() + 1);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool VedizurProcessor::retireZonesWhileSuspended (ZoneList& zones)
{
    if (zones.empty())
        return false;

    if (retiredZoneSets.size() < retiredZoneSets.capacity())
    {
        // Room was reserved: moving the set in allocates nothing.
        retiredZoneSets.push_back (std::move (zones));
        zones.clear();
        return true;
    }

    // No room: the voices that play these zones stop now (their streams let go of the sources); the caller frees
    // the zones after leaving the lock, once no stream reads them.
    sampleVoices.silenceVoicesOf (zones);
    return false;
}

void VedizurProcessor::freeZonesOnceUnused (ZoneList& zones)
{
    if (zones.empty())
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) emergencyWaitMs;

    for (;;)
    {
        bool inUse;

        {
            const juce::ScopedLock callback (getCallbackLock());
            inUse = sampleVoices.anyInUse (zones);
        }

        if (! inUse)
        {
            zones.clear();
            return;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (1);
    }

    // The streamer is stuck on a read of these files: freeing them now could pull memory from under it. Without
    // the memory to keep them on the list, they are left allocated for the life of the process.
    juce::Logger::writeToLog ("BIBLIOTECA: zonas retidas ate o fim da sessao (leitura de disco presa)");

    for (auto& zone : zones)
        zone.release();

    zones.clear();
}

void VedizurProcessor::schedulePurge()
{
    try
    {
        juce::WeakReference<VedizurProcessor> weak (this);
        juce::Timer::callAfterDelay (purgeDelayMs, [weak]
        {
            if (auto* engine = weak.get())
                engine->purgeRetiredZones();
        });
    }
    catch (...)
    {
    }
}

void VedizurProcessor::purgeRetiredZones()
{
    for (;;)
    {
        ZoneList freed;
        bool remaining;

        {
            const juce::ScopedLock callback (getCallbackLock());

            if (retiredZoneSets.empty())
                return;

            for (auto it = retiredZoneSets.begin(); it != retiredZoneSets.end(); ++it)
            {
                if (! sampleVoices.anyInUse (*it))
                {
                    freed = std::move (*it);
                    retiredZoneSets.erase (it);
                    break;
                }
            }

            remaining = ! retiredZoneSets.empty();
        }

        if (freed.empty())
        {
            // Every set is still in use: look again later.
            schedulePurge();
            return;
        }

        reclaimZonesAsync (std::move (freed));

        if (! remaining)
            return;
    }
}

void VedizurProcessor::reclaimZonesAsync (ZoneList zones)
{
    if (zones.empty())
        return;

    std::shared_ptr<ZoneList> shared;

    try
    {
        shared = std::make_shared<ZoneList> (std::move (zones));
    }
    catch (...)
    {
        return; // freed here, by the caller's copy going out of scope
    }

    // The job does nothing and holds the only reference: the pool destroys it, and the zones with it, on its own
    // thread. When it cannot be queued the zones are freed on this thread.
    startWorkerThread ([held = std::move (shared)] {});
}
