// The install every Nord load ends with: what the preparation made ready on the library pool
// (engine/content/NordLoadPreparation.cpp, engine/content/VedizurNordLoadJob.cpp) goes in on the message thread, an
// engine swapped in whole or a program placed from banks already in memory, so the audio is held off only for the swap.

#include "engine/content/NordFirmwareWaveJob.h"
#include "engine/content/NordLoadPreparation.h"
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

    // A rate of zero or below becomes 48000; a positive one passes through, so 44100 stays 44100.
    double nordLoadSampleRate (double engineRate) noexcept { return engineRate > 0.0 ? engineRate : 48000.0; }
    // The block is never below 256: 64 gives 256, 512 stays 512.
    int nordLoadBlockSize (int engineBlock) noexcept { return std::max (256, engineBlock); }

    juce::String nordFileName (const juce::File& file)
    {
        return belvarion::nord::nordDisplayStem (file.getFileName()).trim();
    }
}

// Goes through the ordinary queued load, so true only means that the request was accepted; whether
// the piano landed is known in the callback. An empty query picks the piano, and the load resets
// the layer's parameters.
bool VedizurProcessor::loadFactoryNordPianoIntoLayer (int layer)
{
    const auto piano = findBestNordPianoForQuery ({});

    if (! piano.existsAsFile() || layer < 0 || layer >= numLayers)
        return false;

    // The small room comes with the piano, once it has landed.
    juce::WeakReference<VedizurProcessor> weak (this);

    // The callback runs later from the message loop, when the engine may be gone, hence the weak
    // reference.
    return loadNordIntoLayer (layer, piano, {}, true, [weak, layer] (bool landed)
    {
        auto* engine = weak.get();

        // A failed load leaves the reverb as it was. A load overtaken by a newer one never gets
        // here, since finishNordLoad returns before answering it.
        if (! landed || engine == nullptr)
            return;

        // Stays alive to the end of the callback, so the three reverb writes below all fall inside
        // its scope.
        const belvarion::engine::ProgrammaticChange change (engine->programmaticChangeDepth);
        *engine->rvbpreset = 0;
        *engine->rvbreturn = 0.42f;
        *engine->layers[(size_t) layer].rvb = 0.06f;
    });
}

// Read once when a job is started and again at the install, where the two are compared through the
// engine's own rate. The two rates differ only while the engine is not prepared: with a known
// 44100, fileRate is 44100 and entryRate 48000.
belvarion::engine::NordLoadRates VedizurProcessor::nordLoadRatesNow() const noexcept
{
    belvarion::engine::NordLoadRates rates;
    rates.fileRate = nordLoadSampleRate (engineSampleRate);
    rates.entryRate = enginePrepared.load() && engineSampleRate > 0.0 ? engineSampleRate : 48000.0;
    rates.block = nordLoadBlockSize (engineMaximumBlock);
    return rates;
}

// Tries the prepared sounds in order and stops at the first that lands. It uses them up: instances
// are moved out, so a list cannot be installed twice. False with restLeftForPool set means that
// candidates remain from that index, and finishNordLoad starts another job there.
bool VedizurProcessor::installPreparedNordLoad (int layer, bool resetParameters, belvarion::engine::PreparedNordLoad& prepared,
                                                int* restLeftForPool)
{
    using Kind = belvarion::engine::PreparedNordSound::Kind;

    if (layer < 0 || layer >= numLayers)
        return false;

    const auto rates = nordLoadRatesNow();

    // What the pool tried and could not decode is not read again here, on the window's thread.
    struct FailedBanksScope
    {
        // Points the engine at this load's failed banks for the length of the install and puts the
        // earlier pointer back on every return. The banks belong to the caller's prepared load, so
        // the pointer must not outlive this call.
        FailedBanksScope (const belvarion::engine::FailedNordBanks*& s, const belvarion::engine::FailedNordBanks& f)
            : slot (s), saved (s) { slot = &f; }
        ~FailedBanksScope() { slot = saved; }
        const belvarion::engine::FailedNordBanks*& slot;
        const belvarion::engine::FailedNordBanks* const saved;
    } failedBanks (nordBanksFailedOnPool, prepared.failedBanks);

    for (auto& sound : prepared.sounds)
    {
        switch (sound.kind)
        {
            case Kind::engine:
            {
                // This break leaves the switch, not the loop: the next sound is tried.
                if (sound.instance == nullptr)
                    break;

                // The device was prepared at another rate while the file was read: the engine is made again for it.
                const double rate = sound.builtForFile ? rates.fileRate : rates.entryRate;

                // Built at 44100 with the device now at 48000, the instance is cloned at 48000; a
                // difference within 0.001 counts as equal. If no clone comes back, the first
                // instance is still the one committed.
                if (std::abs (sound.instance->getSampleRate() - rate) > 0.001)
                    if (auto again = sound.instance->cloneForSampleRate (rate, rates.block))
                        sound.instance = std::move (again);

                teardownOwnedNordProgramIfReplacing (layer);
                const bool committed = commitNordLayerInstance (layer, std::move (sound.instance), sound.path, sound.subpath,
                                                                sound.timbreName, sound.libraryName, sound.categoryName,
                                                                resetParameters);

                // Only after the commit, because the style is applied to the instance the layer
                // holds. A load that keeps the layer's parameters leaves the file's style out.
                if (committed && resetParameters && sound.style.present)
                    applyStandaloneNsmpStyToLayer (layer, sound.style);

                if (committed)
                    return true;

                break;
            }

            case Kind::programBytes:
                if (loadNordBytesIntoLayerInternal (layer, sound.bytes.getData(), sound.bytes.getSize(), sound.name, sound.path,
                                                    sound.subpath, resetParameters))
                    return true;

                break;

            case Kind::bundleRest:
                // With somewhere to put the index, nothing more is read here, and sounds after
                // this one are not tried. A restFrom of 3 becomes the firstBundleCandidate of the
                // follow-up job.
                if (restLeftForPool != nullptr)
                {
                    *restLeftForPool = sound.restFrom;
                    return false;
                }

                // Without it, the remaining candidates are read and decoded at once, on the
                // calling thread.
                if (loadNordBundleEntriesFrom (layer, juce::File (sound.path), sound.subpath, sound.restFrom, resetParameters))
                    return true;

                break;
        }
    }

    return false;
}

// The starting index counts in the list bundleCandidates gives for this archive and subPath, so it
// holds only for the same pair.
bool VedizurProcessor::loadNordBundleEntriesFrom (int layer, const juce::File& file, const juce::String& subPath, int first,
                                                  bool resetParameters)
{
    belvarion::nord::NordBundleArchive archive;

    if (! archive.openFromFile (file))
        return false;

    const auto candidates = belvarion::engine::nordload::bundleCandidates (archive, subPath);

    // From 2 in a list of five, candidates 2, 3 and 4 are tried; a negative start means 0, and one
    // past the end tries nothing.
    for (size_t i = (size_t) std::max (0, first); i < candidates.size(); ++i)
    {
        const auto& [entry, entrySubPath] = candidates[i];
        juce::MemoryBlock bytes;

        if (! archive.extractEntryBytes (entry.zipIndex, bytes))
            continue;

        // A bundle inside the bundle is opened from memory and loses the outer file's path; other
        // entries keep that path with their own entry path beside it.
        const bool loaded = entry.kind == NordFormatKind::Bundle
                                ? loadNordFromMemoryIntoLayer (layer, bytes.getData(), bytes.getSize(), entry.path, resetParameters)
                                : loadNordBytesIntoLayerInternal (layer, bytes.getData(), bytes.getSize(), entry.path,
                                                                  file.getFullPathName(), entrySubPath, resetParameters);

        if (loaded)
            return true;
    }

    return false;
}

void VedizurProcessor::reportNordLoadFailure (int layer, const juce::File& file, const juce::String& reason)
{
    // Reported as every failed load is: the log line, the layer's failure text, which the console shows until the
    // next load or clear, and the notice on screen. The layer keeps what it had.
    namespace failure = belvarion::engine::loadfailure;
    // A reason given by the caller wins; without one, the disk is asked now whether the file is
    // unreadable or gone.
    const auto told = reason.isNotEmpty() ? reason : file.existsAsFile() ? failure::unreadableNordFile() : failure::missingFile();
    juce::Logger::writeToLog ("BIBLIOTECA: falha segura ao carregar " + nordFileName (file) + " (" + told + ")");
    reportLayerFileLoadFailure (layer, file.getFullPathName(), told);
}

// The name's extension alone decides between a bundle and a single file. A single file is passed
// on with no path or subpath; data under 16 bytes is refused.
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

    // Indexed before any entry is tried, so the resolver already knows the bundle while its
    // entries load. Nothing here undoes this when no entry lands.
    if (nordResolver != nullptr)
        nordResolver->indexInMemoryBundle (archive);

    // Archive order alone decides: a piano or preset before a program wins.
    for (const auto& entry : archive->entries)
    {
        const auto k = (int) entry.kind;

        // The range rests on the numeric order of NordFormatKind: renumbering it changes which
        // entries are tried.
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

// Needs the instance already in the layer's slot; with none there, or a style without valid
// values, nothing changes.
void VedizurProcessor::applyStandaloneNsmpStyToLayer (int layer, const belvarion::nord::NsmpStyPreset& preset)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire);
    const auto values = belvarion::nord::NordStyPresetValues::fromSampleFile (preset);

    if (instance == nullptr || ! values.valid)
        return;

    const bool filterOff = instance->applyStyPreset (values);
    // Read after the preset is applied, so the parameters receive what the preset left in the
    // instance. The type is held to 0..5: a 7 would be written as 5.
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

    belvarion::engine::nordload::indexLibraryFolders (*nordResolver, extraFolder);
    // From here startNordJob no longer adds a library walk to a load unless the load asks for one.
    // Without a resolver the flag stays unset.
    nordLibraryIndexed = true;
    loadNordFirmwareWaves();
}

// Leaves nordLibraryIndexed alone, so the next load may still walk the whole library.
void VedizurProcessor::indexCompanionSourcesFor (const juce::File& folder)
{
    if (nordResolver != nullptr)
        belvarion::engine::nordload::indexCompanionSources (*nordResolver, folder);
}

void VedizurProcessor::loadNordFirmwareWaves()
{
    // A job of this engine that already finished is let go; a different update file gets its own job.
    if (auto job = belvarion::engine::NordFirmwareWaveJob::startFor (belvarion::nord::NordPaths::findStage4OsUpdate()))
        nordWaveJob = std::move (job);
}
