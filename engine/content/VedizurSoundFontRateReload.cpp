// A SoundFont player is built for one sample rate. When the device is prepared at another, the layer's player leaves
// it (it would play off pitch) and a new one is built from the same file and preset at the new rate on the library
// pool, so that the window and the other layers go on meanwhile; the layer is silent until it lands, as it was while
// the file was read again before. A newer load or a clear of the layer meanwhile drops it; a player that cannot be
// built again leaves the layer empty.

#include "engine/state/VedizurProcessor.h"

#include <mutex>

namespace
{
    /** The rate a player is built at: the engine's prepared rate, 48 kHz before it was ever prepared. */
    double rebuildRateFrom (double prepared) noexcept { return prepared > 0.0 ? prepared : 48000.0; }
}

void VedizurProcessor::rebuildSoundFontAtPreparedRate (int layer, std::shared_ptr<belvarion::engine::SoundFontLayerSource> stale)
{
    if (layer < 0 || layer >= numLayers || stale == nullptr)
        return;

    const auto l = (size_t) layer;
    const int generation = loadGeneration[l].load();
    auto fresh = std::make_shared<std::unique_ptr<belvarion::engine::SoundFontLayerSource>>();
    auto preparedRate = preparedRateForLoads;
    auto decodeLock = decodeMutex;

    // The stale player is no longer reachable by the audio thread: the job reads its file and preset from it.
    const auto work = [stale, fresh, preparedRate, decodeLock]
    {
        const std::lock_guard<std::mutex> reading (*decodeLock);
        *fresh = stale->createForSampleRate (rebuildRateFrom (preparedRate->load()), 256);
    };

    juce::WeakReference<VedizurProcessor> weak (this);
    const auto then = [weak, layer, generation, stale, fresh]
    {
        if (auto* engine = weak.get())
            engine->finishSoundFontRebuild (layer, generation, stale, std::move (*fresh));
    };

    // Without a pool to run it, the player is built here, as it always was.
    if (! startLibraryFileJob (work, then))
    {
        work();
        then();
    }
}

void VedizurProcessor::forgetSoundFontThatCannotBeRebuilt (int layer)
{
    const auto l = (size_t) layer;
    juce::String path;

    {
        const juce::ScopedLock names (namesLock);
        path = sfPath[l];
    }

    juce::Logger::writeToLog ("SF2: reload na troca de taxa falhou: " + juce::File (path).getFullPathName());
    soundFont[l].store (false);
    layersWithContent.fetch_and (~(1u << layer));
}

void VedizurProcessor::finishSoundFontRebuild (int layer, int generation, std::shared_ptr<belvarion::engine::SoundFontLayerSource> stale,
                                               std::unique_ptr<belvarion::engine::SoundFontLayerSource> fresh)
{
    const auto l = (size_t) layer;

    // The layer took other content, or was cleared, while the player was built: it does not land.
    if (loadGeneration[l].load() != generation || ! soundFont[l].load() || soundFontPlayers[l] != nullptr)
    {
        retireSoundFontInstance (std::move (fresh));
        return;
    }

    if (fresh == nullptr)
    {
        forgetSoundFontThatCannotBeRebuilt (layer);
        sendChangeMessage();
        return;
    }

    // The device was prepared at yet another rate meanwhile: built again at that one.
    if (fresh->getSampleRate() != rebuildRateFrom (preparedRateForLoads->load()))
    {
        rebuildSoundFontAtPreparedRate (layer, std::shared_ptr<belvarion::engine::SoundFontLayerSource> (std::move (fresh)));
        return;
    }

    retireSoundFontInstance (setLayerSoundFontPlayer (layer, std::move (fresh)));
    juce::ignoreUnused (stale);
    sendChangeMessage();
}
