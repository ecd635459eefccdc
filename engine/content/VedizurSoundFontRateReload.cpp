// A SoundFont player is built for one sample rate. When the device is prepared at another, the layer's player leaves
// it (it would play off pitch) and a new one is built from the same file and preset at the new rate on the library
// pool, so that the window and the other layers go on meanwhile; the layer is silent until it lands, as it was while
// the file was read again before. A newer load or a clear of the layer meanwhile drops it; a player that cannot be
// built again leaves the layer empty. Meanwhile the channel is loading, like any channel whose sound is on its way,
// and every view of it says so.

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

    // The views learn at once that the channel is loading; a rebuild started again at yet another rate keeps it so.
    const bool told = soundFontRebuildUnderWay[l] && soundFontRebuildGeneration[l] == generation;
    soundFontRebuildUnderWay[l] = true;
    soundFontRebuildGeneration[l] = generation;

    if (! told)
        sendChangeMessage();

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

    // The device was prepared at yet another rate meanwhile: built again at that one, the channel still loading.
    if (fresh != nullptr && fresh->getSampleRate() != rebuildRateFrom (preparedRateForLoads->load())
        && loadGeneration[l].load() == generation && soundFont[l].load() && soundFontPlayers[l] == nullptr)
    {
        rebuildSoundFontAtPreparedRate (layer, std::shared_ptr<belvarion::engine::SoundFontLayerSource> (std::move (fresh)));
        return;
    }

    if (soundFontRebuildGeneration[l] == generation)
        soundFontRebuildUnderWay[l] = false;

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

    retireSoundFontInstance (setLayerSoundFontPlayer (layer, std::move (fresh)));
    juce::ignoreUnused (stale);
    sendChangeMessage();
}

bool VedizurProcessor::isSoundFontRebuilding (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;
    return soundFontRebuildUnderWay[l] && soundFontRebuildGeneration[l] == loadGeneration[l].load() && soundFont[l].load()
           && soundFontPlayers[l] == nullptr;
}
