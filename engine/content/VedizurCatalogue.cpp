// The engine's timbre catalogue: scans run on the library pool and publish on the message thread; a scan that
// was overtaken by a newer one, or whose engine is gone, publishes nothing.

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
        sendChangeMessage();
    }
}

void VedizurProcessor::finishEntriesScan (juce::Array<TimbreEntry> newEntries)
{
    entries = std::move (newEntries);
    entriesReady = true;
    sendChangeMessage();
}

void VedizurProcessor::shutDownLibraryJobs()
{
    masterReference.clear();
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
