// Turning a saved label back into content, and the demo set an empty engine plays at its first start. A saved
// layer names its timbre only by label and library; the catalogue finds it, or the layer stays empty and keeps the
// name so that saving again loses nothing.

#include "engine/content/ProgrammaticChange.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using belvarion::engine::ProgrammaticChange;

    /** The first entry of the category whose name contains `preferred` (ignoring case), else the first entry of the
        category; null when the category is empty. */
    const VedizurProcessor::TimbreEntry* demoChoice (const juce::Array<VedizurProcessor::TimbreEntry>& entries,
                                                     const char* categoryName, const char* preferred)
    {
        const VedizurProcessor::TimbreEntry* first = nullptr;

        for (const auto& e : entries)
        {
            if (e.category != categoryName)
                continue;

            if (e.name.containsIgnoreCase (preferred))
                return &e;

            if (first == nullptr)
                first = &e;
        }

        return first;
    }
}

void VedizurProcessor::requestLayerLoad (int layer, const juce::String& label, const juce::String& library)
{
    if (layer < 0 || layer >= numLayers || label.isEmpty())
        return;

    const auto l = (size_t) layer;

    {
        const juce::ScopedLock names (namesLock);
        loadFailed[l].exchange (false);
        loadFailureText[l] = {};
    }

    forgetUntoldLoadFailure (layer);

    // A label naming an old sampled piano goes to the best Nord piano; that needs no catalogue, so it also runs
    // while the catalogue is still being scanned, and then nothing waits for the scan.
    if (redirectLegacyPianoLabel (layer, label, library))
        return;

    if (entriesReady)
    {
        loadLayerByLabel (layer, label, library);
        return;
    }

    // The catalogue is still being scanned: the newest request of the layer waits for the scan's end.
    const juce::ScopedLock names (namesLock);
    pendingLoadLabel[l] = label;
    pendingLoadLib[l] = library;
}

bool VedizurProcessor::loadLayerByLabel (int layer, const juce::String& label, const juce::String& library)
{
    if (label.isEmpty() || layer < 0 || layer >= numLayers)
        return false;

    return redirectLegacyPianoLabel (layer, label, library) || loadLayerByLabelFromCatalogue (layer, label, library);
}

bool VedizurProcessor::loadLayerByLabelFromCatalogue (int layer, const juce::String& label, const juce::String& library)
{
    if (label.isEmpty() || layer < 0 || layer >= numLayers)
        return false;

    const auto l = (size_t) layer;

    // Exact names only: a label that differs in letter case, or that lives only in another library, is not this
    // timbre.
    for (const auto& entry : entries)
    {
        if (entry.name == label && (library.isEmpty() || entry.library == library))
        {
            loadTimbreIntoLayer (layer, entry, false);
            return true;
        }
    }

    // Missing: the layer empties but keeps the name it asked for (and a pending restore keeps its saved identity).
    emptyLayerKeepingRestore (layer);

    {
        const juce::ScopedLock names (namesLock);
        loadingLabel[l] = label;
        loadingLib[l] = library;
    }

    sendChangeMessage();
    return false;
}

void VedizurProcessor::emptyLayerKeepingRestore (int layer)
{
    const auto l = (size_t) layer;
    clearLayer (layer, true, false, false, false);

    bool holdsInstrument;

    {
        const juce::ScopedLock plugins (pluginLock);
        holdsInstrument = layers[l].instrument != nullptr;
    }

    if (! holdsInstrument)
        return;

    // Removing the instrument ends a pending restore; the restore's saved identity is put back afterwards.
    bool wasPending;
    juce::String savedTimbre, savedLib, savedVstId, savedVstState;
    juce::StringPairArray savedContent;
    int savedRevision;

    {
        const juce::ScopedLock names (namesLock);
        wasPending = restorePending[l].load();
        savedTimbre = pendingTimbre[l];
        savedLib = pendingLib[l];
        savedVstId = pendingVstId[l];
        savedVstState = pendingVstState[l];
        savedContent = pendingContentAttributes[l];
        savedRevision = pendingToneRevision[l];
    }

    clearInstrumentPlugin (layer);

    if (wasPending)
    {
        const juce::ScopedLock names (namesLock);
        pendingTimbre[l] = savedTimbre;
        pendingLib[l] = savedLib;
        pendingVstId[l] = savedVstId;
        pendingVstState[l] = savedVstState;
        pendingContentAttributes[l] = savedContent;
        pendingToneRevision[l] = savedRevision;
        restorePending[l].store (true);
    }
}

//==============================================================================
void VedizurProcessor::applyShowroomIfPending()
{
    if (! std::exchange (showroomPending, false))
        return;

    // Only an engine whose fourteen layers are all empty gets the demo set.
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        bool holdsTimbre, holdsInstrument;

        {
            const juce::ScopedLock names (namesLock);
            holdsTimbre = layers[i].timbre.isNotEmpty();
        }

        {
            const juce::ScopedLock plugins (pluginLock);
            holdsInstrument = layers[i].instrument != nullptr;
        }

        if (holdsTimbre || holdsInstrument || nordActive[i].load())
            return;
    }

    // The piano: the best Nord piano when one is installed, otherwise the catalogue's, which also takes the place of a
    // Nord piano that does not load (its file is read on the library pool, and lands or fails later).
    const auto nordPiano = findBestNordPianoForQuery ({});
    juce::WeakReference<VedizurProcessor> weak (this);
    const bool nordPianoLoaded = nordPiano.existsAsFile() && loadNordIntoLayer (0, nordPiano, {}, true, [weak] (bool landed)
    {
        auto* engine = weak.get();

        if (landed || engine == nullptr)
            return;

        if (const auto* piano = demoChoice (engine->entries, "PIANOS", "Studio Grand"))
        {
            engine->loadTimbreIntoLayer (0, *piano, true);
            engine->showroomLoadGeneration[0] = engine->loadGeneration[0].load();
            engine->showroomSend[0] = 0.2f;
            engine->showroomCompression[0] = -1.0f;
        }
    });
    const auto* piano = nordPianoLoaded ? nullptr : demoChoice (entries, "PIANOS", "Studio Grand");
    const auto* pad = demoChoice (entries, "PADS", "Airy");
    const auto* strings = demoChoice (entries, "STRINGS", "String");

    struct DemoLayer
    {
        const TimbreEntry* entry;
        float send;
        float compression; // below zero: left as the load sets it
    };

    const DemoLayer demo[3] = { { piano, piano != nullptr || nordPianoLoaded ? 0.2f : 0.0f, -1.0f },
                                { pad, pad != nullptr ? 0.45f : 0.0f, pad != nullptr ? 0.12f : -1.0f },
                                { strings, strings != nullptr ? 0.28f : 0.0f, -1.0f } };

    for (int l = 0; l < 3; ++l)
    {
        const auto i = (size_t) l;

        if (demo[l].entry != nullptr)
        {
            loadTimbreIntoLayer (l, *demo[l].entry, true);

            // The load's tone defaults reset the send and the compression when it commits: the demo's values are
            // written again right after that commit.
            showroomLoadGeneration[i] = loadGeneration[i].load();
            showroomSend[i] = demo[l].send;
            showroomCompression[i] = demo[l].compression;
        }
    }

    const ProgrammaticChange change (programmaticChangeDepth);
    *rvbpreset = 1;
    *rvbreturn = 0.72f;

    for (int l = 0; l < 3; ++l)
    {
        *layers[(size_t) l].rvb = demo[l].send;

        if (demo[l].compression >= 0.0f)
            *layers[(size_t) l].comp = demo[l].compression;
    }
}

void VedizurProcessor::applyShowroomAfterCommit (int layer, int generation)
{
    const auto l = (size_t) layer;

    if (showroomLoadGeneration[l] == 0 || showroomLoadGeneration[l] != generation)
        return;

    showroomLoadGeneration[l] = 0;
    const ProgrammaticChange change (programmaticChangeDepth);
    *layers[l].rvb = showroomSend[l];

    if (showroomCompression[l] >= 0.0f)
        *layers[l].comp = showroomCompression[l];
}
