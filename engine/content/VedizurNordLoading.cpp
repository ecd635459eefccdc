// The entry to everything Nord that a user puts into a layer: the file and its neighbours are indexed, its kind
// detected, and either one engine is built here (piano and sample files) or the bytes go to the program loader.
// Everything is decoded and prepared before the install, so the audio is held off only for the swap.

#include "engine/content/NordFirmwareWaveJob.h"
#include "engine/content/NordSectionLoading.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"

namespace
{
    using belvarion::nord::NordFormatKind;

    double nordLoadSampleRate (double engineRate) noexcept { return engineRate > 0.0 ? engineRate : 48000.0; }
    int nordLoadBlockSize (int engineBlock) noexcept { return std::max (256, engineBlock); }

    juce::String nordEntryKey (const juce::String& path)
    {
        return path.replaceCharacter ('\\', '/');
    }

    juce::String nordFileName (const juce::File& file)
    {
        return belvarion::nord::nordDisplayStem (file.getFileName()).trim();
    }

    /** A Nord sound file that would not load is reported as every failed load is: the log line, the layer's
        failure text, which the console shows until the next load or clear, and the notice on screen. The layer
        keeps what it had. */
    void reportNordFileFailure (VedizurProcessor& engine, int layer, const juce::File& file, const juce::String& reason)
    {
        juce::Logger::writeToLog ("BIBLIOTECA: falha segura ao carregar " + nordFileName (file) + " (" + reason + ")");
        engine.reportLayerFileLoadFailure (layer, file.getFullPathName(), reason);
    }
}

bool VedizurProcessor::loadFactoryNordPianoIntoLayer (int layer)
{
    const auto piano = findBestNordPianoForQuery ({});

    if (! piano.existsAsFile())
        return false;

    const bool loaded = loadNordIntoLayer (layer, piano, {}, true);

    if (loaded && layer >= 0 && layer < numLayers)
    {
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
        *rvbpreset = 0;
        *rvbreturn = 0.42f;
        *layers[(size_t) layer].rvb = 0.06f;
    }

    return loaded;
}

bool VedizurProcessor::loadNordIntoLayer (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    forgetUntoldLoadFailure (layer);

    if (loadNordFileIntoLayer (layer, file, subPath, resetParameters))
        return true;

    // A failure found on the way has already been told with its own reason.
    if (! hasUntoldLoadFailure (layer))
        reportNordFileFailure (*this, layer, file, file.existsAsFile() ? belvarion::engine::loadfailure::unreadableNordFile()
                                                                        : belvarion::engine::loadfailure::missingFile());

    return false;
}

bool VedizurProcessor::loadNordFileIntoLayer (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters)
{
    if (! file.existsAsFile() || nordResolver == nullptr)
        return false;

    const auto root = belvarion::nord::NordPaths::inferLibraryRoot (file);

    if (nordLibraryIndexed)
    {
        nordResolver->indexSingleFile (file);

        if (! file.isAChildOf (belvarion::nord::NordPaths::nordFolder()) && root.isDirectory())
        {
            nordResolver->scanDirectory (root, 3);
            indexCompanionSourcesFor (root);
        }
    }
    else
    {
        refreshNordLibraryIndex (root);
    }

    const auto kind = belvarion::nord::detectNordFormat (file);
    const double rate = nordLoadSampleRate (engineSampleRate);
    const int block = nordLoadBlockSize (engineMaximumBlock);

    if (kind == NordFormatKind::SampleV2 || kind == NordFormatKind::SampleV3 || kind == NordFormatKind::SampleV4)
    {
        auto bank = nordResolver->loadSampleFromFile (file);

        if (bank == nullptr || ! bank->loaded || bank->zones.empty())
        {
            reportNordFileFailure (*this, layer, file, belvarion::engine::loadfailure::damagedNordSamples());
            return false;
        }

        teardownOwnedNordProgramIfReplacing (layer);
        auto instance = belvarion::nord::NordLayerInstance::createSynth (bank, belvarion::nord::NordSynthParams(), rate, block,
                                                                         file.getFullPathName(), bank->name);
        const bool committed = commitNordLayerInstance (layer, std::move (instance), file.getFullPathName(), {}, bank->name,
                                                        "Nord Sample Library v" + juce::String ((int) kind),
                                                        "PADS", resetParameters);

        if (committed && resetParameters && bank->style.present)
            applyStandaloneNsmpStyToLayer (layer, bank->style);

        return committed;
    }

    if (kind == NordFormatKind::Bundle)
    {
        belvarion::nord::NordBundleArchive archive;

        if (! archive.openFromFile (file))
            return false;

        nordResolver->indexSingleFile (file);

        const auto loadEntry = [&] (const belvarion::nord::NordBundleEntryInfo& entry, const juce::String& entrySubPath)
        {
            juce::MemoryBlock bytes;

            if (! archive.extractEntryBytes (entry.zipIndex, bytes))
                return false;

            if (entry.kind == NordFormatKind::Bundle)
                return loadNordFromMemoryIntoLayer (layer, bytes.getData(), bytes.getSize(), entry.path, resetParameters);

            return loadNordBytesIntoLayerInternal (layer, bytes.getData(), bytes.getSize(), entry.path,
                                                   file.getFullPathName(), entrySubPath, resetParameters);
        };

        if (subPath.isNotEmpty())
        {
            const auto wanted = nordEntryKey (subPath.upToFirstOccurrenceOf ("#", false, false));

            for (const auto& entry : archive.entries)
                if (nordEntryKey (entry.path).equalsIgnoreCase (wanted))
                    return loadEntry (entry, subPath);

            return false;
        }

        // Whole programs win over the single sounds and presets; system settings are never loaded.
        for (const auto& entry : archive.entries)
            if (entry.kind == NordFormatKind::Stage4Program || entry.kind == NordFormatKind::Stage4Live)
                if (loadEntry (entry, entry.path))
                    return true;

        for (const auto& entry : archive.entries)
        {
            const auto k = (int) entry.kind;

            if ((k >= 1 && k <= 4) || (k >= 7 && k <= 9) || k == 11)
                if (loadEntry (entry, entry.path))
                    return true;
        }

        return false;
    }

    if (kind == NordFormatKind::PianoFile)
    {
        auto bank = nordResolver->loadPianoFromFile (file);

        if (bank == nullptr || ! bank->loaded || bank->zones.empty() || bank->strokes.empty())
        {
            reportNordFileFailure (*this, layer, file, belvarion::engine::loadfailure::damagedNordPiano());
            return false;
        }

        teardownOwnedNordProgramIfReplacing (layer);
        auto instance = belvarion::nord::NordLayerInstance::createPiano (bank, belvarion::engine::nordsection::defaultPianoParams(), rate, block,
                                                                         file.getFullPathName(), bank->name);
        return commitNordLayerInstance (layer, std::move (instance), file.getFullPathName(), {}, bank->name,
                                        "Nord Piano Library", belvarion::engine::nordsection::pianoCategory (*bank), resetParameters);
    }

    // Programs and presets are small; anything above the reader's limit is refused rather than read whole.
    juce::MemoryBlock bytes;

    if (! belvarion::nord::readWholeFileCapped (file, belvarion::nord::kMaxStage4FileBytes, bytes))
        return false;

    return loadNordBytesIntoLayerInternal (layer, bytes.getData(), bytes.getSize(), file.getFileName(),
                                           file.getFullPathName(), subPath, resetParameters);
}

bool VedizurProcessor::loadNordFromMemoryIntoLayer (int layer, const void* data, size_t size, const juce::String& name,
                                                    bool resetParameters)
{
    if (data == nullptr || layer < 0 || layer >= numLayers || size < 16)
        return false;

    if (belvarion::nord::detectNordFormatByExtension (name) != NordFormatKind::Bundle)
        return loadNordBytesIntoLayerInternal (layer, data, size, name, {}, {}, resetParameters);

    auto archive = std::make_shared<belvarion::nord::NordBundleArchive>();

    if (! archive->openFromMemory (data, size, name))
        return false;

    if (nordResolver != nullptr)
        nordResolver->indexInMemoryBundle (archive);

    // Archive order alone decides: a piano or preset before a program wins.
    for (const auto& entry : archive->entries)
    {
        const auto k = (int) entry.kind;

        if (k < 1 || k > 9)
            continue;

        juce::MemoryBlock bytes;

        if (! archive->extractEntryBytes (entry.zipIndex, bytes))
            continue;

        if (loadNordBytesIntoLayerInternal (layer, bytes.getData(), bytes.getSize(), entry.path, {}, entry.path,
                                            resetParameters))
            return true;
    }

    return false;
}

void VedizurProcessor::applyStandaloneNsmpStyToLayer (int layer, const belvarion::nord::NsmpStyPreset& preset)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire);
    const auto values = belvarion::nord::NordStyPresetValues::fromSampleFile (preset);

    if (instance == nullptr || ! values.valid)
        return;

    const bool filterOff = instance->applyStyPreset (values);
    const auto filter = instance->getAtomicFilterSettings();
    auto& L = layers[(size_t) layer];
    const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

    // Once installed the instance's filter has one writer, the renderer: the host parameters carry the change.
    *L.nFilterOn = filter.enabled != 0 && ! filterOff;
    *L.nFilterType = juce::jlimit (0, 5, (int) filter.type);
    *L.nFilterCut = filter.cutoffHz;
}

void VedizurProcessor::refreshNordLibraryIndex (const juce::File& extraFolder)
{
    if (nordResolver == nullptr)
        return;

    const auto searchFolders = belvarion::nord::NordPaths::searchDirectories();

    for (const auto& folder : searchFolders)
    {
        if (folder.isDirectory())
        {
            nordResolver->scanDirectory (folder, 4);
            indexCompanionSourcesFor (folder);
        }
    }

    for (const auto& folder : belvarion::nord::NordPaths::discoverStage4ProgramDirectories())
    {
        if (! folder.isDirectory() || searchFolders.contains (folder) || searchFolders.contains (folder.getParentDirectory()))
            continue;

        nordResolver->scanDirectory (folder, 3);
        indexCompanionSourcesFor (folder);
    }

    if (extraFolder.isDirectory())
    {
        nordResolver->scanDirectory (extraFolder, 3);
        indexCompanionSourcesFor (extraFolder);
    }

    nordLibraryIndexed = true;
    loadNordFirmwareWaves();
}

void VedizurProcessor::indexCompanionSourcesFor (const juce::File& folder)
{
    if (nordResolver == nullptr)
        return;

    for (const auto& source : belvarion::nord::NordPaths::collectCompanionSoundSources (folder))
    {
        if (source.isDirectory())
            nordResolver->scanDirectory (source, 3);
        else
            nordResolver->indexSingleFile (source);
    }
}

void VedizurProcessor::loadNordFirmwareWaves()
{
    // A job of this engine that already finished is let go; a different update file gets its own job.
    if (auto job = belvarion::engine::NordFirmwareWaveJob::startFor (belvarion::nord::NordPaths::findStage4OsUpdate()))
        nordWaveJob = std::move (job);
}
