// The saved Nord program session brought back without holding the window: its container (a program file or a
// bundle) is opened and read, and the banks of every section layer it can play decoded, on the library pool; the
// session is installed on the message thread when that lands, its empty section layers built from memory. Until
// then the layers it will build say that they load and every save writes the session back as it was saved. A newer
// restore, a session the player made meanwhile or the engine's end make the read stale; a stale read installs nothing.

#include "engine/content/CountedLoad.h"
#include "engine/content/NordLoadPreparation.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordPaths.h"

namespace
{
    /** What a session read and its hand-back share, counted among the loads in flight until the hand-back. */
    struct NordSessionReadShared : belvarion::engine::CountedLoad
    {
        using CountedLoad::CountedLoad;
        VedizurProcessor::ActiveNordProgramSession session;
    };

    constexpr const char* sessionReadPrefixes[7] = { "org0", "org1", "pno0", "pno1", "syn0", "syn1", "syn2" };

    /** The name the loading channels show: the session's saved name, else its container's. */
    juce::String sessionReadName (const juce::XmlElement& x)
    {
        if (const auto name = x.getStringAttribute ("name").trim(); name.isNotEmpty())
            return name;

        const auto container = x.getStringAttribute ("containerPath").replaceCharacter ('\\', '/');
        return belvarion::nord::nordDisplayStem (container.fromLastOccurrenceOf ("/", false, false)).trim();
    }
}

void VedizurProcessor::restoreNordSessionFromXml (const juce::XmlElement& x)
{
    std::shared_ptr<const juce::XmlElement> saved;
    std::shared_ptr<NordSessionReadShared> shared;

    try
    {
        saved = std::make_shared<const juce::XmlElement> (x);
        shared = std::make_shared<NordSessionReadShared> (loadsInFlight);
        nordSessionReadBegun = std::make_shared<std::atomic<bool>> (false);
        pendingNordSession = std::make_unique<juce::XmlElement> (x);
    }
    catch (...)
    {
        // No room to queue the read: the session comes back here, as it did before reads went to the pool.
        installRestoredNordSession (x, readSavedNordSession (x));
        return;
    }

    const int generation = ++nordSessionReadGeneration;
    nordSessionReading = true;

    // The layers the session will build (named by it, and empty now) say that they load.
    uint32_t building = 0;

    for (const auto* prefix : sessionReadPrefixes)
        if (const int m = x.getIntAttribute (juce::String (prefix) + "Ch", -1); m >= 0 && m < numLayers)
            if ((layersWithContent.load() & (1u << m)) == 0 && ! nordActive[(size_t) m].load() && ! isNordLoading (m))
                building |= 1u << m;

    {
        const juce::ScopedLock names (namesLock);
        nordSessionReadName = sessionReadName (x);
    }

    nordSessionReadLayers.store (building);
    sendChangeMessage();

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;
    auto resolver = nordResolver;
    auto begun = nordSessionReadBegun;

    auto job = [weak, generation, stopping, decodeLock, resolver, saved, shared, begun]
    {
        try
        {
            if (! stopping->load())
            {
                // One file at a time, as every library load reads.
                const std::lock_guard<std::mutex> reading (*decodeLock);
                begun->store (true);

                if (! stopping->load())
                {
                    const double start = juce::Time::getMillisecondCounterHiRes();
                    shared->session = readSavedNordSession (*saved);

                    // A bank that cannot be decoded is not kept: the install reads it again on the pool, as a
                    // section's bank missing from memory is read, and tells its failure there.
                    if (resolver != nullptr && ! stopping->load())
                    {
                        belvarion::engine::FailedNordBanks failed;
                        belvarion::engine::nordload::warmEverySceneSound (*resolver, shared->session.program, failed);
                    }

                    if (shared->session.loadedFromProgram)
                        juce::Logger::writeToLog ("NORD: " + shared->session.programFile.getFileName() + " pronto em "
                                                  + juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 2) + " s");
                }
            }
        }
        catch (...)
        {
            // The session then comes back from its saved values, as for a container that cannot be read.
            shared->session = {};
            juce::Logger::writeToLog ("NORD: falha segura ao ler o programa salvo " + saved->getStringAttribute ("containerPath"));
        }

        // Banks of a stale read stay in the library's cache, where the next load finds them; nothing else is kept.

        juce::MessageManager::callAsync ([weak, generation, saved, shared]
        {
            shared->release();

            if (auto* engine = weak.get())
                engine->finishNordSessionRead (generation, *saved, shared->session);
        });
    };

    if (! startWorkerThread (std::move (job)))
    {
        shared->release();
        nordSessionReading = false;
        nordSessionReadLayers.store (0);
        pendingNordSession.reset();
        installRestoredNordSession (x, readSavedNordSession (x));
    }
}

void VedizurProcessor::finishNordSessionRead (int generation, const juce::XmlElement& saved, ActiveNordProgramSession& read)
{
    if (generation != nordSessionReadGeneration || ! nordSessionReading)
        return;

    nordSessionReading = false;
    nordSessionReadLayers.store (0);
    pendingNordSession.reset();

    // A read that failed on its way still gives the saved session its values, without its container.
    if (! read.active)
        read = readSavedNordSession (saved, false);

    // A session the player made while this one was read is the newer one: the saved one gives way to it.
    if (nordSession.active)
    {
        sendChangeMessage();
        return;
    }

    installRestoredNordSession (saved, std::move (read));
}
