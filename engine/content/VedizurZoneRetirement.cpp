// Zones that leave a layer may still be read for a while: by voices in their release and by the disk streamer. They
// wait on the retirement list until a check finds no voice and no stream using them, and are then freed on a
// library pool thread. The check holds the callback lock only for the scan itself: it allocates nothing there,
// never waits there, and releases the lock before anything else happens. It does not suspend processing either:
// holding the lock is enough to keep every block out, and a suspension would turn a block that arrives during the
// scan into silence.

#include "engine/content/TimbreZone.h"
#include "engine/content/ZonePurgeDelay.h"
#include "engine/state/VedizurProcessor.h"

#include <algorithm>
#include <functional>

namespace
{
    /** How long a set that could not be retired (out of memory) waits for the disk streamer to let go. */
    constexpr int emergencyWaitMs = 2000;

    /** The zones and disk sources of one retired set, sorted, so that the check under the callback lock costs one
        pass over the voices and one over the streams whatever the size of the set. Built before the lock. */
    struct RetiredSetIndex
    {
        std::vector<const SampleZone*> zones;
        std::vector<const SampleStreamSource*> sources;
    };

    RetiredSetIndex indexOf (const VedizurProcessor::ZoneList& set)
    {
        RetiredSetIndex index;
        index.zones.reserve (set.size());
        index.sources.reserve (set.size());

        for (const auto& zone : set)
        {
            if (zone == nullptr)
                continue;

            index.zones.push_back (zone.get());

            if (zone->source != nullptr)
                index.sources.push_back (zone->source.get());
        }

        std::sort (index.zones.begin(), index.zones.end(), std::less<const SampleZone*>());
        std::sort (index.sources.begin(), index.sources.end(), std::less<const SampleStreamSource*>());
        return index;
    }

    template <typename T>
    bool holds (const std::vector<const T*>& sorted, const T* item) noexcept
    {
        return item != nullptr && std::binary_search (sorted.begin(), sorted.end(), item, std::less<const T*>());
    }

    /** Processing held off by the callback lock: an active voice plays one of the zones, or a voice stream asks
        for or reads one of their sources. */
    bool inUse (const belvarion::engine::VedizurSampleVoices& voices, const RetiredSetIndex& index) noexcept
    {
        for (const auto& v : voices.pool.voices)
            if (v.active && holds (index.zones, v.zone))
                return true;

        for (int i = 0; i < voices.streamer.getNumStreams(); ++i)
        {
            const auto& stream = voices.streamer.getStream (i);

            if (holds (index.sources, stream.source.load()) || holds (index.sources, stream.sourceInUse.load()))
                return true;
        }

        return false;
    }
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

int zonePurgeDelayMsFrom (const juce::String& qaMilliseconds)
{
    const auto text = qaMilliseconds.trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 4)
        return zonePurgeDelayMs;

    const int ms = text.getIntValue();
    return ms >= 50 && ms <= zonePurgeDelayMs ? ms : zonePurgeDelayMs;
}

void VedizurProcessor::schedulePurge()
{
    try
    {
        juce::WeakReference<VedizurProcessor> weak (this);
        const auto delayMs = zonePurgeDelayMsFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_ZONE_PURGE_MS", {}));
        juce::Timer::callAfterDelay (delayMs, [weak]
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
    if (retiredZoneSets.empty())
        return;

    // Only the message thread touches the list, so the lookup tables made here stay in step with it. Without the
    // memory for them the sets are checked zone by zone, which allocates nothing.
    std::vector<RetiredSetIndex> indexes;

    try
    {
        indexes.reserve (retiredZoneSets.size());

        for (const auto& set : retiredZoneSets)
            indexes.push_back (indexOf (set));
    }
    catch (...)
    {
        indexes.clear();
    }

    const bool indexed = indexes.size() == retiredZoneSets.size();

    for (;;)
    {
        ZoneList freed;
        size_t freedAt = 0;
        bool remaining;

        {
            const juce::ScopedLock callback (getCallbackLock());

            for (size_t i = 0; i < retiredZoneSets.size(); ++i)
            {
                const bool used = indexed ? inUse (sampleVoices, indexes[i]) : sampleVoices.anyInUse (retiredZoneSets[i]);

                if (! used)
                {
                    freed = std::move (retiredZoneSets[i]);
                    retiredZoneSets.erase (retiredZoneSets.begin() + (std::ptrdiff_t) i);
                    freedAt = i;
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

        if (indexed)
            indexes.erase (indexes.begin() + (std::ptrdiff_t) freedAt);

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
