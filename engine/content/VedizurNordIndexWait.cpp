// The walk of the whole Nord library, which the first Nord request of a run needs before it can find or choose a
// sound, made on the library pool and never on the window's thread (on a slow disk or a big library it takes seconds,
// and PANIC must answer meanwhile). One walk serves whoever waits: the one a queued Nord file load makes, or a walk of
// its own queued for the first request that finds none. A request that waits is numbered as its layer's newest Nord
// load, so the layer says that it loads, and it runs when the index lands unless a newer load or a clear of the
// layer, another program, a restore or the engine's end came first.

#include "engine/content/CountedLoad.h"
#include "engine/content/NordLoadPreparation.h"
#include "engine/state/VedizurProcessor.h"

#include <mutex>

bool VedizurProcessor::startNordLibraryIndexWalk()
{
    if (nordResolver == nullptr)
        return false;

    std::shared_ptr<std::atomic<bool>> begun;

    try { begun = std::make_shared<std::atomic<bool>> (false); }
    catch (...) { return false; }

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;
    auto resolver = nordResolver;

    auto job = [weak, stopping, decodeLock, resolver, begun]
    {
        bool walked = false;

        try
        {
            if (! stopping->load())
            {
                // The walk takes its turn at the disk as every library load reads: the loads behind it find the index.
                const std::lock_guard<std::mutex> reading (*decodeLock);
                begun->store (true);

                if (! stopping->load())
                {
                    belvarion::engine::nordload::indexLibraryFolders (*resolver, {});
                    walked = true;
                }
            }
        }
        catch (...)
        {
            walked = false;   // out of memory on the way: whoever waits hears that the library is not indexed
        }

        juce::MessageManager::callAsync ([weak, walked]
        {
            if (auto* engine = weak.get())
                engine->finishNordLibraryIndexWalk (walked, false);
        });
    };

    if (! startWorkerThread (std::move (job)))
        return false;

    nordLibraryIndexQueued = true;
    nordLibraryIndexBegun = std::move (begun);
    return true;
}

void VedizurProcessor::finishNordLibraryIndexWalk (bool indexed, bool freshLibrary)
{
    nordLibraryIndexQueued = false;

    if (indexed && (! nordLibraryIndexed || freshLibrary))
    {
        nordLibraryIndexed = true;
        loadNordFirmwareWaves();
    }

    // What waits runs in the order it asked; what it queues now waits for a later walk of its own.
    auto waiting = std::move (nordIndexWaiters);
    nordIndexWaiters.clear();

    for (auto& waiter : waiting)
        if (waiter)
            waiter (nordLibraryIndexed);
}

bool VedizurProcessor::queueBehindNordLibraryIndex (int layer, const juce::String& path, const juce::String& subpath,
                                                    const juce::String& name,
                                                    std::function<void (bool indexed, int generation)> then)
{
    if (layer < 0 || layer >= numLayers || nordResolver == nullptr)
        return false;

    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<belvarion::engine::CountedLoad> counted;

    try
    {
        cancel = std::make_shared<std::atomic<bool>> (false);
        counted = std::make_shared<belvarion::engine::CountedLoad> (loadsInFlight);
    }
    catch (...)
    {
        return false;
    }

    if (! nordLibraryIndexQueued && ! startNordLibraryIndexWalk())
        return false;

    forgetUntoldLoadFailure (layer);

    // The layer waits its turn with the walk: until it has walked, the layer's load has not begun.
    const int generation = queueNordLayerLoad (layer, cancel, nordLibraryIndexBegun, false, path, subpath, name);
    const auto epoch = nordSessionEpoch;
    const auto l = (size_t) layer;
    nordIndexWaitGeneration[l] = generation;
    nordIndexWaitEpoch[l] = epoch;

    try
    {
        nordIndexWaiters.push_back ([this, l, generation, epoch, counted, then = std::move (then)] (bool indexed)
        {
            counted->release();
            nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);

            if (loadGeneration[l].load() == generation && nordSessionEpoch == epoch)
                then (indexed, generation);

            sendChangeMessage();
            restoreNordSessionOnceItsLayersLand();
        });
    }
    catch (...)
    {
        nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);
        sendChangeMessage();
        return false;
    }

    sendChangeMessage();
    return true;
}

bool VedizurProcessor::selectOnceNordLibraryIndexed (int startLayer, int kind, int index, std::function<void()> select)
{
    const int channel = juce::jlimit (0, numLayers - 1, startLayer);

    // The layer the selection will land on, as far as it is known before the list: the section's with a session,
    // else the channel's, whose default program the selection makes.
    const int layer = nordSession.active ? nordSelectionTargetLayer (channel, kind, index) : channel;

    juce::String name;

    if (nordSession.active)
    {
        name = nordSession.program.name;
    }
    else
    {
        const juce::ScopedLock names (namesLock);
        name = layers[(size_t) channel].timbre;
    }

    if (name.isEmpty())
        name = "Live Vavazoz";

    // Nothing is chosen yet: a save meanwhile keeps the layer as it is.
    return queueBehindNordLibraryIndex (layer, {}, {}, name, [select = std::move (select)] (bool indexed, int)
    {
        if (indexed)
            select();
    });
}
