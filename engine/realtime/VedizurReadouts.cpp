// What the audio path measures or keeps, for any thread: meter level, clip lamps, solo and held notes. None of these
// locks or allocates. A Nord program session's anchor layer stands for the whole program.

#include "engine/state/VedizurProcessor.h"

namespace
{
    int clampLayer (int layer) noexcept { return juce::jlimit (0, VedizurProcessor::numLayers - 1, layer); }
}

float VedizurProcessor::getLayerLevelShown (int layer) const noexcept
{
    const int l = clampLayer (layer);
    float level = layerMeter[(size_t) l].value.load (std::memory_order_relaxed);

    if (nordSessionActive.load (std::memory_order_acquire) && l == nordSessionAnchorLayer.load (std::memory_order_relaxed))
    {
        const auto mask = nordSessionLayerMask.load (std::memory_order_relaxed);

        for (int j = 0; j < numLayers; ++j)
            if (j != l && (mask & (1u << j)) != 0)
                level = std::max (level, layerMeter[(size_t) j].value.load (std::memory_order_relaxed));
    }

    return level;
}

bool VedizurProcessor::readAndResetLayerClip (int layer, ClipReader reader) noexcept
{
    auto& flags = reader == ClipReader::console ? layerClipForConsole : layerClipForDiagnostics;
    const int l = clampLayer (layer);
    bool clipped = flags[(size_t) l].value.exchange (false);

    if (nordSessionActive.load() && l == nordSessionAnchorLayer.load())
    {
        const auto mask = nordSessionLayerMask.load();

        // Every flag of the session is taken, also after a first clip, so one call clears them all.
        for (int j = 0; j < numLayers; ++j)
            if (j != l && (mask & (1u << j)) != 0)
                clipped = flags[(size_t) j].value.exchange (false) || clipped;
    }

    return clipped;
}

bool VedizurProcessor::hasAnyLoadedSolo() const noexcept
{
    uint32_t eligible = layersWithContent.load (std::memory_order_relaxed);

    if (nordSessionActive.load (std::memory_order_acquire))
    {
        const int anchor = clampLayer (nordSessionAnchorLayer.load (std::memory_order_relaxed));
        eligible &= ~(nordSessionLayerMask.load (std::memory_order_relaxed) & ~(1u << anchor));
    }

    for (int l = 0; l < numLayers; ++l)
        if ((eligible & (1u << l)) != 0 && layers[(size_t) l].solo->get())
            return true;

    return false;
}

void VedizurProcessor::getHeldNotes (bool* notes) const noexcept
{
    if (notes == nullptr)
        return;

    for (int w = 0; w < 4; ++w)
    {
        const uint32_t word = voices().heldNoteWord (w);

        for (int b = 0; b < 32; ++b)
            notes[32 * w + b] = (word & (1u << b)) != 0;
    }
}
