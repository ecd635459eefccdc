// Loading a sample timbre into a layer: the request on the message thread, the job on the library pool (which
// decodes the files into zones) and the hand-back to the message thread, where `finishLayerLoad` commits. A newer
// request, a clear or the engine's destruction make a running job stale; a stale result never reaches a layer.

#include "engine/content/TimbreZone.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using ZoneList = VedizurProcessor::ZoneList;

    /** What the job and its hand-back share; freed with the last of them. */
    struct LoadShared
    {
        explicit LoadShared (std::shared_ptr<std::atomic<int>> counter) : inFlight (std::move (counter)) {}

        /** A job dropped from the pool before it ran (the engine went away first) still leaves the count. */
        ~LoadShared()
        {
            if (inFlight != nullptr && ! released.exchange (true))
                inFlight->fetch_sub (1);
        }

        ZoneList zones;
        /** The timbre's files that gave no zone, or a zone of fewer frames than they state. */
        std::vector<belvarion::engine::LeftOutFile> leftOut;
        /** Why the job gave no zones, in the player's words; empty when it decoded or gave up unasked. */
        juce::String failureReason;
        std::shared_ptr<std::atomic<int>> inFlight;
        /** Makes sure the job is taken off `loadsInFlight` exactly once, by whoever gets there first. */
        std::atomic<bool> released { false };
    };

    void releaseOnce (LoadShared& shared, std::atomic<int>& inFlight) noexcept
    {
        if (! shared.released.exchange (true))
            inFlight.fetch_sub (1);
    }
}

void VedizurProcessor::loadTimbreIntoLayer (int layer, const TimbreEntry& entry, bool applyToneDefaults)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;

    // A Nord program session that owns this layer ends here. A hosted-instrument load still on its way for the
    // layer never lands.
    teardownOwnedNordProgramIfReplacing (layer);
    instrumentRequestGeneration[l].advance();
    forgetUntoldLoadFailure (layer);

    std::vector<juce::File> files;
    juce::String name, library, entryCategory;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<LoadShared> shared;

    try
    {
        {
            const juce::ScopedLock names (namesLock);
            instrumentLoadPending[l] = false;
            pendingInstrumentId[l] = {};
            pendingInstrumentState[l] = {};

            if (restorePending[l].load())
            {
                pendingTimbre[l] = entry.name;
                pendingLib[l] = entry.library;
                pendingVstId[l] = {};
                pendingVstState[l] = {};
            }
        }

        files.assign (entry.files.begin(), entry.files.end());
        name = entry.name;
        library = entry.library;
        entryCategory = entry.category;
        cancel = std::make_shared<std::atomic<bool>> (false);
        shared = std::make_shared<LoadShared> (loadsInFlight);
    }
    catch (...)
    {
        sendChangeMessage();
        return;
    }

    // The layer's running job stops at its next check; a result still on its way is dropped by its generation.
    if (auto& previous = loadCancel[l]; previous != nullptr)
        previous->store (true);

    loadCancel[l] = cancel;
    const int generation = ++loadGeneration[l];
    timbreJobQueued[l] = generation;

    {
        const juce::ScopedLock names (namesLock);
        loadingLabel[l] = name;
        loadingLib[l] = library;
    }

    auto inFlight = loadsInFlight;
    inFlight->fetch_add (1);
    sendChangeMessage();

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;

    const bool queued = startWorkerThread ([weak, layer, files, name, library, entryCategory, generation, stopping,
                                            cancel, shared, decodeLock, inFlight, applyToneDefaults]
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        juce::String failure;

        try
        {
            if (! stopping->load() && ! cancel->load())
            {
                const std::lock_guard<std::mutex> decoding (*decodeLock);

                if (! stopping->load() && ! cancel->load())
                    shared->zones = decodeZones (files, stopping.get(), cancel.get(), 0, &shared->leftOut);
            }
        }
        catch (const std::bad_alloc&)
        {
            failure = "memoria insuficiente";
            shared->failureReason = belvarion::engine::loadfailure::outOfMemory();
        }
        catch (const std::exception&)
        {
            failure = "erro de decode";
            shared->failureReason = belvarion::engine::loadfailure::decodeError();
        }
        catch (...)
        {
            failure = "erro desconhecido";
            shared->failureReason = belvarion::engine::loadfailure::unknownError();
        }

        const bool abandoned = stopping->load() || cancel->load();

        // Zones of a stale or failed job never reached the audio thread: they are freed here, on the pool.
        if (abandoned || failure.isNotEmpty())
            shared->zones.clear();

        const auto zoneCount = shared->zones.size();
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        // Logged before the result is handed over: whoever sees the layer committed finds its line already written.
        if (failure.isNotEmpty())
        {
            juce::Logger::writeToLog ("BIBLIOTECA: falha segura ao carregar " + name + " (" + failure + ")");
        }
        else if (! abandoned && zoneCount == 0)
        {
            // Nothing of the timbre could be read: the layer keeps what it had and shows the failure.
            juce::Logger::writeToLog ("BIBLIOTECA: falha segura ao carregar " + name + " (nenhuma zona decodificada)");
        }
        else if (! abandoned)
        {
            juce::Logger::writeToLog ("BIBLIOTECA: timbre " + name + " pronto em " + juce::String (seconds, 2) + " s ("
                                      + juce::String ((int) zoneCount) + " zonas)");
        }

        const auto post = [&]
        {
            return juce::MessageManager::callAsync ([weak, layer, shared, name, library, entryCategory, generation,
                                                     inFlight, applyToneDefaults]
            {
                releaseOnce (*shared, *inFlight);
                auto zones = std::move (shared->zones);

                if (auto* engine = weak.get())
                {
                    engine->timbreJobHandedBack[(size_t) layer] = generation;

                    try
                    {
                        engine->finishLayerLoad (layer, std::move (zones), name, library, entryCategory, generation,
                                                 applyToneDefaults, shared->failureReason, shared->leftOut);
                    }
                    catch (...)
                    {
                        zones.clear();
                        engine->schedulePurge();
                    }
                }
            });
        };

        if (! post())
        {
            shared->zones.clear();

            if (! post())
                releaseOnce (*shared, *inFlight);
        }
    });

    if (! queued)
    {
        timbreJobHandedBack[l] = generation;
        cancel->store (true);
        releaseOnce (*shared, *inFlight);
        juce::Logger::writeToLog ("BIBLIOTECA: nao foi possivel iniciar o worker de timbre");

        {
            const juce::ScopedLock names (namesLock);
            loadingLabel[l] = {};
            loadingLib[l] = {};
        }

        reportLayerLoadFailure (layer, name, belvarion::engine::loadfailure::notStarted());
    }
}

//==============================================================================
bool VedizurProcessor::isBusyLoading() const
{
    if (loadsInFlight->load() > 0 || ! entriesReady)
        return true;

    {
        const juce::ScopedLock callback (getCallbackLock());

        for (const bool pending : insertLoadPending)
            if (pending)
                return true;
    }

    const juce::ScopedLock names (namesLock);

    for (int l = 0; l < numLayers; ++l)
        if (pendingLoadLabel[(size_t) l].isNotEmpty() || instrumentLoadPending[(size_t) l])
            return true;

    return false;
}
