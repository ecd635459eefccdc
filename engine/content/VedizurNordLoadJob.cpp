// A Nord file into a layer without holding the window: the request on the message thread, the job on the library
// pool (which indexes, reads and decodes the file and builds its engine, engine/content/NordLoadPreparation.cpp) and
// the hand-back to the message thread, where the install swaps the engine in with processing suspended. A newer load
// or a clear of the layer, a restore or the engine's destruction make a job stale; a stale engine never reaches a
// layer. As with a SoundFont, one file is read at a time, and the layer plays what it had until its load lands.

#include "engine/content/NordLoadPreparation.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordPaths.h"

#include <mutex>

namespace
{
    /** What a Nord job and its hand-back share; freed with the last of them. */
    struct NordJobShared
    {
        explicit NordJobShared (std::shared_ptr<std::atomic<int>> counter) : inFlight (std::move (counter)) {}

        /** A job dropped from the pool before it ran (the engine went away first) still leaves the count. */
        ~NordJobShared()
        {
            if (inFlight != nullptr && ! released.exchange (true))
                inFlight->fetch_sub (1);
        }

        belvarion::engine::PreparedNordLoad prepared;
        std::shared_ptr<std::atomic<int>> inFlight;
        /** Makes sure the job is taken off `loadsInFlight` exactly once, by whoever gets there first. */
        std::atomic<bool> released { false };
    };

    void releaseNordJobOnce (NordJobShared& shared) noexcept
    {
        if (! shared.released.exchange (true))
            shared.inFlight->fetch_sub (1);
    }

    juce::String nordJobName (const juce::File& file)
    {
        return belvarion::nord::nordDisplayStem (file.getFileName()).trim();
    }
}

bool VedizurProcessor::loadNordIntoLayer (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters,
                                          std::function<void (bool)> whenDone)
{
    NordLoadFollowUp followUp;

    if (whenDone)
        followUp.whenDone = [answer = std::move (whenDone)] (bool landed, const juce::String&) { answer (landed); };

    return startNordJob (layer, file, subPath, resetParameters, std::move (followUp));
}

bool VedizurProcessor::loadNordIntoLayerIndexingFirst (int layer, const juce::File& file, const juce::String& subPath,
                                                       bool resetParameters,
                                                       std::function<void (bool, const juce::String&)> whenDone,
                                                       NordImportSteps steps)
{
    NordLoadFollowUp followUp;
    followUp.indexLibraryFirst = true;
    followUp.import = std::move (steps);
    followUp.whenDone = std::move (whenDone);
    return startNordJob (layer, file, subPath, resetParameters, std::move (followUp));
}

bool VedizurProcessor::startNordJob (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters,
                                     NordLoadFollowUp followUp)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    forgetUntoldLoadFailure (layer);

    // A restore's failure names the file as the saved state does.
    const auto told = followUp.restoring ? followUp.restoredPath : file.getFullPathName();

    // A restore tells its own failures, by the path as saved.
    if (! file.existsAsFile() || nordResolver == nullptr)
    {
        if (! followUp.restoring)
            reportNordLoadFailure (layer, file, belvarion::engine::loadfailure::missingFile());

        return false;
    }

    std::shared_ptr<std::atomic<bool>> cancel, begun;
    std::shared_ptr<NordJobShared> shared;
    std::shared_ptr<NordLoadFollowUp> then;

    try
    {
        cancel = std::make_shared<std::atomic<bool>> (false);
        begun = std::make_shared<std::atomic<bool>> (false);
        shared = std::make_shared<NordJobShared> (loadsInFlight);
        then = std::make_shared<NordLoadFollowUp> (std::move (followUp));
    }
    catch (...)
    {
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::outOfMemory());
        return false;
    }

    const int generation = queueNordLayerLoad (layer, cancel, begun, then->restoring, file.getFullPathName(), subPath,
                                               nordJobName (file));
    shared->inFlight->fetch_add (1);
    sendChangeMessage();

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;
    auto resolver = nordResolver;

    // The first load of a run indexes every Nord folder; the loads queued behind it find the index filled, as they
    // read only once it has read.
    const bool indexWholeLibrary = then->indexLibraryFirst || (! nordLibraryIndexed && ! nordLibraryIndexQueued);
    nordLibraryIndexQueued = nordLibraryIndexQueued || indexWholeLibrary;

    // What waits for the index waits its turn with this load.
    if (indexWholeLibrary)
        nordLibraryIndexBegun = begun;

    auto job = [weak, layer, file, subPath, generation, stopping, cancel, begun, shared, decodeLock, resolver,
                 indexWholeLibrary, resetParameters, then] (belvarion::engine::NordLoadRates rates)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        const auto keepGoing = [&] { return ! stopping->load() && ! cancel->load(); };
        juce::String failure;

        try
        {
            if (! stopping->load() && (indexWholeLibrary || ! cancel->load()))
            {
                const std::lock_guard<std::mutex> reading (*decodeLock);
                begun->store (true);

                // A job that fills the index does so even when it was overtaken: the loads behind it count on it.
                if (! stopping->load() && (indexWholeLibrary || ! cancel->load()))
                {
                    // An import's own folder is walked with the library, before the read, as the library's folders are.
                    const auto alsoIndex = then->import.placeFile ? then->import.placeFile (file) : juce::File();
                    const bool walkedHere = indexWholeLibrary && alsoIndex.isDirectory();

                    if (walkedHere)
                    {
                        belvarion::engine::nordload::indexLibraryFolders (*resolver, belvarion::nord::NordPaths::inferLibraryRoot (file));
                        resolver->scanDirectory (alsoIndex, 3);
                    }

                    // The entry an import names only once its file is read is chosen here, in the load's turn at the
                    // disk; the layer keeps it for a save while the read goes on.
                    auto entry = subPath;

                    if (then->import.chooseEntry && keepGoing())
                    {
                        entry = then->import.chooseEntry (file);
                        juce::MessageManager::callAsync ([weak, layer, generation, entry]
                        {
                            if (auto* engine = weak.get(); engine != nullptr && engine->loadGeneration[(size_t) layer].load() == generation)
                            {
                                const juce::ScopedLock names (engine->namesLock);
                                engine->nordLoadingSubpath[(size_t) layer] = entry;
                            }
                        });
                    }

                    shared->prepared = belvarion::engine::nordload::prepareFile (*resolver, file, entry, ! indexWholeLibrary || walkedHere,
                                                                                 rates, keepGoing, then->firstBundleCandidate);
                    shared->prepared.indexedWholeLibrary = shared->prepared.indexedWholeLibrary || walkedHere;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            failure = "memoria insuficiente";
            shared->prepared.sounds.clear();
            shared->prepared.failureReason = belvarion::engine::loadfailure::outOfMemory();
        }
        catch (...)
        {
            failure = "erro desconhecido";
            shared->prepared.sounds.clear();
            shared->prepared.failureReason = belvarion::engine::loadfailure::unknownError();
        }

        // Engines of a stale job never reached the audio thread: they are freed here, on the pool.
        if (! keepGoing())
            shared->prepared.sounds.clear();

        if (failure.isNotEmpty())
            juce::Logger::writeToLog ("NORD: falha segura ao ler " + file.getFullPathName() + " (" + failure + ")");
        else if (! shared->prepared.sounds.empty())
            juce::Logger::writeToLog ("NORD: " + file.getFileName() + " pronto em "
                                      + juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 2) + " s");

        const auto post = [&]
        {
            return juce::MessageManager::callAsync ([weak, layer, file, generation, shared, resetParameters, then, indexWholeLibrary]
            {
                releaseNordJobOnce (*shared);

                if (auto* engine = weak.get())
                {
                    // The load that was to fill the index could not walk (out of memory): what waits for it hears so.
                    if (indexWholeLibrary && ! shared->prepared.indexedWholeLibrary)
                        engine->finishNordLibraryIndexWalk (false, false);

                    engine->finishNordLoad (layer, generation, file, resetParameters, shared->prepared, *then);
                }
            });
        };

        if (! post())
        {
            shared->prepared.sounds.clear();

            if (! post())
                releaseNordJobOnce (*shared);
        }
    };

    // The job is queued from the message loop, once what the message thread is doing now has ended (a chain being
    // built, whose engine the graph then prepares at the device's rate): the engine is built once, at the rate it
    // plays. A job that never runs still leaves the count of loads in flight when it goes.
    const bool posted = juce::MessageManager::callAsync ([weak, layer, generation, file, subPath, told, job, then]
    {
        auto* engine = weak.get();

        if (engine == nullptr)
            return;

        const auto rates = engine->nordLoadRatesNow();

        // The request was accepted: whoever waits for it hears that it failed.
        if (! engine->startWorkerThread ([job, rates] { job (rates); }))
            engine->failNordJobStart (layer, generation, file, told, subPath, then->whenDone);
    });

    // Refused here, the caller hears it from the result.
    if (! posted)
    {
        failNordJobStart (layer, generation, file, told, subPath, {});
        return false;
    }

    return true;
}

int VedizurProcessor::queueNordLayerLoad (int layer, std::shared_ptr<std::atomic<bool>> cancel,
                                          std::shared_ptr<std::atomic<bool>> begun, bool restoring, const juce::String& path,
                                          const juce::String& subpath, const juce::String& name)
{
    const auto l = (size_t) layer;

    // An instrument load still on its way for the layer never lands; a sample job of the layer stops at its next
    // check, and every earlier result is dropped by its generation.
    instrumentRequestGeneration[l].advance();

    if (auto& previous = loadCancel[l]; previous != nullptr)
        previous->store (true);

    loadCancel[l] = std::move (cancel);
    nordReadBegun[l] = std::move (begun);
    const int generation = ++loadGeneration[l];
    nordJobQueued[l] = generation;
    nordJobRestoring[l] = restoring;

    const juce::ScopedLock names (namesLock);
    instrumentLoadPending[l] = false;
    nordLoadingPath[l] = path;
    nordLoadingSubpath[l] = subpath;
    nordLoadingName[l] = name;
    return generation;
}

void VedizurProcessor::failNordJobStart (int layer, int generation, const juce::File& file, const juce::String& told,
                                          const juce::String& subPath,
                                          const std::function<void (bool, const juce::String&)>& whenDone)
{
    const auto l = (size_t) layer;
    nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);
    juce::Logger::writeToLog ("NORD: nao foi possivel iniciar a leitura de " + file.getFullPathName());

    // The walk this load was to make will not come: what waits for the index gets a walk of its own, or hears that
    // none can be made.
    nordLibraryIndexQueued = false;

    if (! nordIndexWaiters.empty() && ! startNordLibraryIndexWalk())
        finishNordLibraryIndexWalk (false, false);

    // As for a job that handed back: only the layer's newest load is told and answered.
    const bool newest = loadGeneration[l].load() == generation;

    if (newest)
        reportLayerFileLoadFailure (layer, told, belvarion::engine::loadfailure::notStarted());

    sendChangeMessage();

    if (newest && whenDone)
        whenDone (false, subPath);

    restoreNordSessionOnceItsLayersLand();
}

void VedizurProcessor::finishNordLoad (int layer, int generation, const juce::File& file, bool resetParameters,
                                       belvarion::engine::PreparedNordLoad& prepared, const NordLoadFollowUp& followUp)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);

    if (prepared.indexedWholeLibrary)
        finishNordLibraryIndexWalk (true, followUp.indexLibraryFirst);

    const auto logRestore = [layer] (const char* what, const juce::String& name)
    { juce::Logger::writeToLog ("ESTADO: canal " + juce::String (layer + 1) + " " + what + " = " + name); };

    // A newer load, a clear or a restore of the layer took its place: nothing of this one lands. An import's walk of
    // the library still counts: its views hear of it.
    if (loadGeneration[l].load() != generation)
    {
        prepared.sounds.clear();
        sendChangeMessage();

        if (followUp.import.whenOvertaken)
            followUp.import.whenOvertaken();

        restoreNordSessionOnceItsLayersLand();
        return;
    }

    // The entry this load read: the one asked for, or the one its import chose on the pool.
    juce::String subPath;

    {
        const juce::ScopedLock names (namesLock);
        subPath = nordLoadingSubpath[l];
    }

    int restFrom = -1;
    const bool landed = installPreparedNordLoad (layer, resetParameters, prepared, &restFrom);
    prepared.sounds.clear();

    // A bundle's program that did not install: its later candidates are read on the pool by a load that goes on
    // from there, with this load's follow-up, and the layer keeps saying that it loads.
    if (! landed && restFrom > 0)
    {
        auto rest = followUp;
        rest.firstBundleCandidate = restFrom;
        rest.import.chooseEntry = nullptr;   // the entry is chosen

        if (startNordJob (layer, file, subPath, resetParameters, std::move (rest)))
        {
            sendChangeMessage();
            return;
        }
    }

    if (landed)
    {
        // The install empties the layer first, which numbers its loads on; this load is the newest, so its number
        // stays the layer's, and whoever waits for it finds it landed rather than overtaken.
        loadGeneration[l].store (generation);

        if (followUp.restoring)
        {
            juce::XmlElement saved ("LAYER");

            for (const auto& key : followUp.savedAttributes.getAllKeys())
                saved.setAttribute (key, followUp.savedAttributes[key]);

            applySavedNordLayerSettings (layer, saved);
            logRestore ("restaurado", followUp.restoredLabel);
        }
    }
    else
    {
        // A failure the install met on its way has already been told with its own reason.
        if (prepared.failureReason.isNotEmpty() || ! hasUntoldLoadFailure (layer))
            reportNordLoadFailure (layer, file, prepared.failureReason);

        // The restore's layer stays empty and pending with its saved file, named as the state names it.
        if (followUp.restoring)
        {
            logRestore ("pendente", followUp.restoredPath);
            reportLayerFileLoadFailure (layer, followUp.restoredPath, untoldLoadFailureReason (layer));
        }
    }

    sendChangeMessage();

    if (followUp.whenDone)
        followUp.whenDone (landed, subPath);

    restoreNordSessionOnceItsLayersLand();
}

bool VedizurProcessor::isNordLoading (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;

    // A request waiting for the library's index that another program made stale lands nothing when the walk ends.
    if (nordIndexWaitGeneration[l] == nordJobQueued[l] && nordIndexWaitEpoch[l] != nordSessionEpoch)
        return false;

    return nordJobQueued[l] == loadGeneration[l].load() && nordJobHandedBack[l] < nordJobQueued[l];
}

bool VedizurProcessor::isNordLoadWaitingItsTurn (int layer) const
{
    if (! isNordLoading (layer))
        return false;

    const auto& begun = nordReadBegun[(size_t) layer];
    return begun != nullptr && ! begun->load();
}
