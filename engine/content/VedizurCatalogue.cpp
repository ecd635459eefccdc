// The engine's timbre catalogue: scans run on the library pool and publish on the message thread; a scan that
// was overtaken by a newer one, or whose engine is gone, publishes nothing.

#include "engine/realtime/VedizurSelfTest.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using EntryList = juce::Array<VedizurProcessor::TimbreEntry>;
}

void VedizurProcessor::startEntriesScanAsync (bool allowIndexCache)
{
    const auto generation = ++entriesScanGeneration;
    juce::WeakReference<VedizurProcessor> weak (this);
    auto cancel = shuttingDown;

    const bool queued = startWorkerThread ([weak, generation, cancel, allowIndexCache]
    {
        std::shared_ptr<EntryList> result;

        try
        {
            result = std::make_shared<EntryList> (scanAllLibraries (cancel.get(), allowIndexCache));
        }
        catch (...)
        {
            result.reset();
        }

        const auto post = [weak, generation] (std::shared_ptr<EntryList> outcome)
        {
            return juce::MessageManager::callAsync ([weak, generation, outcome]
            {
                auto* engine = weak.get();

                if (engine == nullptr || generation != engine->entriesScanGeneration)
                    return;

                if (outcome == nullptr)
                {
                    // The scan failed: the catalogue keeps what it had and counts as ready.
                    engine->entriesReady = true;
                    engine->drainPendingLayerLoads();
                    engine->sendChangeMessage();
                    return;
                }

                engine->finishEntriesScan (std::move (*outcome));
            });
        };

        if (! post (result))
            post (nullptr);
    });

    if (! queued)
    {
        entriesReady = true;
        drainPendingLayerLoads();
        sendChangeMessage();
    }
}

void VedizurProcessor::finishEntriesScan (juce::Array<TimbreEntry> newEntries)
{
    entries = std::move (newEntries);
    entriesReady = true;
    drainPendingLayerLoads();
    loadSelfTestContent();
    applyShowroomIfPending();
    sendChangeMessage();
}

void VedizurProcessor::drainPendingLayerLoads()
{
    for (int l = 0; l < numLayers; ++l)
    {
        juce::String label, library;

        {
            const juce::ScopedLock names (namesLock);
            std::swap (label, pendingLoadLabel[(size_t) l]);
            std::swap (library, pendingLoadLib[(size_t) l]);
        }

        if (label.isNotEmpty())
            loadLayerByLabel (l, label, library);
    }
}

void VedizurProcessor::loadSelfTestContent()
{
    const auto* test = dynamic_cast<const belvarion::engine::VedizurSelfTest*> (selfTest.get());

    if (test == nullptr || ! test->enabled || test->restore)
        return;

    // The content each visited layer gets, by the layer's place in a row of five.
    static constexpr const char* keywords[] = { "__NORD_FACTORY_PIANO__", "Pad2", "REV", "BELLP4", "Pad3" };
    const int lastLayer = test->stress ? numLayers - 1 : 0;

    for (int l = 0; l <= lastLayer; ++l)
    {
        {
            const juce::ScopedLock names (namesLock);

            if (layers[(size_t) l].timbre.isNotEmpty())
                continue;
        }

        // A layer at the head of a row of five first asks for the best Nord piano; the keyword below serves it when
        // no Nord piano is installed or it does not load.
        if (l % 5 == 0)
        {
            const auto piano = findBestNordPianoForQuery ({});

            if (piano.existsAsFile())
            {
                juce::Logger::writeToLog ("AUDIO: teste carregando canal " + juce::String (l + 1) + " = "
                                          + piano.getFileNameWithoutExtension());

                if (loadNordIntoLayer (l, piano, {}, true))
                    continue;
            }
        }

        const juce::String keyword (keywords[l % 5]);

        for (const auto& entry : entries)
        {
            if (entry.name.containsIgnoreCase (keyword))
            {
                juce::Logger::writeToLog ("AUDIO: teste carregando canal " + juce::String (l + 1) + " = " + entry.name);
                loadTimbreIntoLayer (l, entry, false);
                break;
            }
        }
    }
}

void VedizurProcessor::shutDownLibraryJobs()
{
    // Completions find the engine gone; running loads and scans see their flags and end early.
    masterReference.clear();

    for (auto& cancel : loadCancel)
        if (cancel != nullptr)
            cancel->store (true);

    shuttingDown->store (true);
    libraryPool.removeAllJobsAndWait();
}

bool VedizurProcessor::isLayerPadOrAmbience (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return false;

    juce::String layerCategory, text;

    {
        const juce::ScopedLock names (namesLock);
        layerCategory = category[(size_t) layer];
        text = layers[(size_t) layer].timbre + " " + layers[(size_t) layer].lib;
    }

    if (layerCategory.equalsIgnoreCase ("PADS") || layerCategory.equalsIgnoreCase ("AMBIENCIAS"))
        return true;

    text = text.toLowerCase();

    for (auto* word : { "pad", "ambien", "atmos", "shimmer", "cloud", "worship", "synth", "warm" })
        if (text.contains (word))
            return true;

    return false;
}
