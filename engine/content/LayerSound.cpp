// Whether a layer's content really sounds. A load that finished without an error is not yet a sound: a sample file
// cut to a few frames, or one holding digital silence, gives a zone that plays nothing, and a SoundFont preset can
// point at silent samples. The stage tools count a layer only when this says it sounds.

#include "engine/state/VedizurProcessor.h"

namespace
{
    /** A zone shorter than this is a click, not a note. */
    constexpr double shortestSoundingSeconds = 0.1;
    /** The zone's measured onset level: −100 dB is silence (or nothing measured). */
    constexpr float silentLevelDb = -90.0f;
}

bool VedizurProcessor::layerGivesSound (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, numLayers) || (layersWithContent.load() & (1u << layer)) == 0)
        return false;

    const auto l = (size_t) layer;

    if (soundFont[l].load())
        return soundFontGaveSound[l];

    if (solmeaOrgan[l].load() || nordActive[l].load())
        return true;

    {
        const juce::ScopedLock plugins (pluginLock);

        if (layers[l].instrument != nullptr)
            return true;
    }

    for (const auto& zone : layers[l].zones)
        if (zone != nullptr && zone->levelDb > silentLevelDb
            && (double) zone->totalFrames >= shortestSoundingSeconds * zone->sampleRate)
            return true;

    return false;
}
