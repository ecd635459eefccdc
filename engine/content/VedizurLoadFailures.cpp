// Failed loads into a layer: every loader reports here, so that each failure shows the same way: the layer keeps
// what it had, the console reads the failure text, and the failure waits, with its reason, until the screen has
// told it to the player.

#include "engine/state/VedizurProcessor.h"
#include "files/SavedPaths.h"

#include <algorithm>

// The path, the fourth field, stays empty here; reportLayerFileLoadFailure below fills it in and
// derives the shown name from it.
void VedizurProcessor::reportLayerLoadFailure (int layer, const juce::String& name, const juce::String& reason)
{
    keepLayerLoadFailure ({ layer, name, reason, {} });
}

void VedizurProcessor::reportLayerFileLoadFailure (int layer, const juce::String& path, const juce::String& reason)
{
    keepLayerLoadFailure ({ layer, belvarion::files::savedPathName (path), reason, path });
}

// Both report methods end here. A layer index out of range is dropped without a trace, since the
// index is used for arrays below.
void VedizurProcessor::keepLayerLoadFailure (belvarion::engine::LayerLoadFailure failure)
{
    const int layer = failure.layer;

    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;

    {
        const juce::ScopedLock names (namesLock);
        loadFailureText[l] = juce::String::fromUTF8 ("Falha ao carregar — ") + failure.name;

        // At most one failure waits per layer: the older one goes before the new one is added, so
        // the latest reason wins.
        untoldLoadFailures.erase (std::remove_if (untoldLoadFailures.begin(), untoldLoadFailures.end(),
                                                  [layer] (const auto& f) { return f.layer == layer; }),
                                  untoldLoadFailures.end());
        // The move comes last because the text above still reads failure.name.
        untoldLoadFailures.push_back (std::move (failure));
    }

    // Raised after the text is in place, so the flag does not run ahead of it; the message is sent
    // with the lock released.
    loadFailed[l].store (true);
    sendChangeMessage();
}

std::vector<belvarion::engine::LayerLoadFailure> VedizurProcessor::takeUntoldLoadFailures()
{
    const juce::ScopedLock names (namesLock);
    std::vector<belvarion::engine::LayerLoadFailure> taken;
    // The swap empties the member list, so a failure is handed out once.
    taken.swap (untoldLoadFailures);
    return taken;
}

std::vector<belvarion::engine::LayerLoadFailure> VedizurProcessor::takeUntoldLoadFailures (uint32_t layerMask)
{
    const juce::ScopedLock names (namesLock);
    std::vector<belvarion::engine::LayerLoadFailure> taken, kept;

    // Bit n of the mask selects layer n: a mask of 5 takes layers 0 and 2. The range check comes
    // before the shift, as shifting by a negative layer would be undefined. The rest is kept in
    // its order.
    for (auto& f : untoldLoadFailures)
        (juce::isPositiveAndBelow (f.layer, numLayers) && (layerMask & (1u << f.layer)) != 0 ? taken : kept).push_back (std::move (f));

    untoldLoadFailures.swap (kept);
    return taken;
}

std::vector<belvarion::engine::LeftOutFiles> VedizurProcessor::takeUntoldLeftOutFiles (uint32_t layerMask)
{
    const juce::ScopedLock names (namesLock);
    std::vector<belvarion::engine::LeftOutFiles> taken, kept;

    for (auto& t : untoldLeftOutFiles)
        (juce::isPositiveAndBelow (t.layer, numLayers) && (layerMask & (1u << t.layer)) != 0 ? taken : kept).push_back (std::move (t));

    untoldLeftOutFiles.swap (kept);
    return taken;
}

// Drops what waits in both lists, but leaves loadFailed and loadFailureText as they are.
void VedizurProcessor::forgetUntoldLoadFailure (int layer)
{
    const auto ofLayer = [layer] (const auto& f) { return f.layer == layer; };
    const juce::ScopedLock names (namesLock);
    untoldLoadFailures.erase (std::remove_if (untoldLoadFailures.begin(), untoldLoadFailures.end(), ofLayer),
                              untoldLoadFailures.end());
    untoldLeftOutFiles.erase (std::remove_if (untoldLeftOutFiles.begin(), untoldLeftOutFiles.end(), ofLayer),
                              untoldLeftOutFiles.end());
}

bool VedizurProcessor::hasUntoldLoadFailure (int layer) const
{
    const juce::ScopedLock names (namesLock);
    return std::any_of (untoldLoadFailures.begin(), untoldLoadFailures.end(), [layer] (const auto& f) { return f.layer == layer; });
}

// An empty result can also be a failure reported without a reason; hasUntoldLoadFailure tells the
// two apart.
juce::String VedizurProcessor::untoldLoadFailureReason (int layer) const
{
    const juce::ScopedLock names (namesLock);

    for (const auto& f : untoldLoadFailures)
        if (f.layer == layer)
            return f.reason;

    return {};
}
