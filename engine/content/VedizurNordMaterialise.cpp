// A section layer of the live program session built on a layer while the user plays (scene switches, panel
// edits, the saved state's restore): from the session's own program copy, with the program's split, the layer's
// controls set from the program, and a sound chosen from the library when the program names none. A piano or sample
// bank that is not in memory yet is read on the library pool, never on the window's thread: the layer is the
// section's at once and says that it loads, and the section is built when the bank lands, as a Nord file's load
// lands. A newer load of the layer, its clear, a new program, a restore or the engine's end make the read stale.

#include "engine/content/CountedLoad.h"
#include "engine/content/LayerLoadFailures.h"
#include "engine/content/NordSectionLoading.h"
#include "engine/content/ProgrammaticChange.h"

#include <mutex>

namespace
{
    struct NordMaterialiseBusyScope
    {
        explicit NordMaterialiseBusyScope (bool& f) : flag (f), saved (f) { flag = true; }
        ~NordMaterialiseBusyScope() { flag = saved; }
        bool& flag;
        const bool saved;
    };

    /** What a section's bank read and its hand-back share, counted among the loads in flight until the hand-back. */
    struct NordSectionReadShared : belvarion::engine::CountedLoad
    {
        using CountedLoad::CountedLoad;
        belvarion::engine::nordsection::HandedSectionBank bank;
        std::function<void (bool)> whenLanded;
    };

    /** The name a loading channel shows: the sound's, as the library lists it. */
    juce::String nordSectionLoadingName (const belvarion::nord::NordLibraryResolver::SoundLocation& location)
    {
        const auto stem = belvarion::nord::nordDisplayStem (location.entryName.replaceCharacter ('\\', '/')
                                                                .fromLastOccurrenceOf ("/", false, false)).trim();
        return stem.isNotEmpty() ? stem : location.displayName.trim();
    }
}

bool VedizurProcessor::materializeNordSessionSubLayer (int layer, int kind, int index, std::function<void (bool)> whenLanded)
{
    return buildNordSessionSubLayer (layer, kind, index, nullptr, whenLanded) != NordSubLayerBuild::refused;
}

VedizurProcessor::NordSubLayerBuild VedizurProcessor::buildNordSessionSubLayer (
    int layer, int kind, int index, const belvarion::engine::nordsection::HandedSectionBank* handed,
    std::function<void (bool)>& whenLanded)
{
    constexpr auto refused = NordSubLayerBuild::refused;

    if (layer < 0 || layer >= numLayers || ! nordSession.active)
        return refused;

    const NordMaterialiseBusyScope busy (nordSessionBusy);
    auto& session = nordSession;
    auto& program = session.program;
    const int slot = nordSectionSlot (kind, index);

    if (slot < 0)
        return refused;

    const int transpose = program.transposeOn ? (int) program.transpose : 0;
    const int tempo = program.masterClockBpm;
    const int anchor = juce::jlimit (0, numLayers - 1, session.baseLayer);
    const auto& A = layers[(size_t) anchor];
    const float anchorVol = A.vol->get();
    const bool anchorOn = A.on->get(), anchorMute = A.mute->get(), anchorSolo = A.solo->get();

    bool loaded;

    if (kind == 0)
    {
        // The program split is always applied to a session's section layers.
        const auto split = program.split;
        loaded = applyNordOrganStateToLayer (layer, program.organ, index,
                                             program.name + " (Organ " + (index == 0 ? "A)" : "B)"), &split, transpose, tempo);
    }
    else
    {
        belvarion::engine::nordsection::SectionLoad load { program, session.containerPath, session.baseSubpath,
                                                           transpose, tempo, true, true };
        load.deferBankReads = true;
        load.handed = handed;
        loaded = kind == 1 ? belvarion::engine::nordsection::loadPianoSection (*this, load, layer, index, true)
                           : belvarion::engine::nordsection::loadSynthSection (*this, load, layer, index, true);

        if (! loaded && load.unread.has_value())
            return startNordSectionBankRead (layer, kind, index, load, whenLanded) ? NordSubLayerBuild::reading : refused;

        if (! loaded && load.needsLibraryIndex)
            return startNordSectionIndexWait (layer, kind, index, whenLanded) ? NordSubLayerBuild::reading : refused;
    }

    if (! loaded)
        return refused;

    session.sectionLayers[(size_t) slot] = layer;
    session.ownedLayerMask |= 1u << layer;
    auto& L = layers[(size_t) layer];

    {
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

        if (layer == anchor)
        {
            // The section level that was just written to "vol" becomes the program gain; the fader stays the user's.
            session.primarySubGain = L.vol->get();
            *L.vol = anchorVol;
            *L.on = anchorOn;
            *L.mute = anchorMute;
            *L.solo = anchorSolo;
        }
        else
        {
            *L.mute = false;
            *L.solo = false;

            const juce::ScopedLock zone (zoneLock);
            midiDev[(size_t) layer] = midiDev[(size_t) anchor];
            midiDevName[(size_t) layer] = midiDevName[(size_t) anchor];
            midiCh[(size_t) layer].store (midiCh[(size_t) anchor].load());
            midiChUser[(size_t) layer] = midiChUser[(size_t) anchor];
            rebuildMidiDeviceForceMap();
        }
    }

    publishNordSessionAtomics();
    return NordSubLayerBuild::built;
}

bool VedizurProcessor::startNordSectionBankRead (int layer, int kind, int index, belvarion::engine::nordsection::SectionLoad& load,
                                                 std::function<void (bool)>& whenLanded)
{
    const auto l = (size_t) layer;
    const int slot = nordSectionSlot (kind, index);

    if (nordResolver == nullptr || slot < 0 || ! load.unread.has_value())
        return false;

    const auto& location = *load.unread;

    std::shared_ptr<std::atomic<bool>> cancel, begun;
    std::shared_ptr<NordSectionReadShared> shared;

    try
    {
        cancel = std::make_shared<std::atomic<bool>> (false);
        begun = std::make_shared<std::atomic<bool>> (false);
        shared = std::make_shared<NordSectionReadShared> (loadsInFlight);
        shared->bank.location = location;
        shared->bank.chosen = load.unreadWasChosen;
    }
    catch (...)
    {
        return false;
    }

    forgetUntoldLoadFailure (layer);

    // Numbered as the layer's newest Nord load, under what the layer is about to play as the build names it: a save
    // meanwhile keeps the channel's choice.
    auto& session = nordSession;
    const bool piano = kind == 1;
    auto path = session.containerPath;
    auto subpath = session.baseSubpath + (piano ? "#PIANO=" : "#SYNTH=") + juce::String (index);

    if (path.isEmpty() && location.file.getFullPathName().isNotEmpty())
    {
        path = location.file.getFullPathName();
        subpath = {};
    }

    const int generation = queueNordLayerLoad (layer, cancel, begun, false, path, subpath, nordSectionLoadingName (location));

    // The layer is the section's from now on, so that every view, and every later request for the section, finds it
    // there; a read that brings nothing gives back a layer it took.
    const bool claimed = session.sectionLayers[(size_t) slot] != layer;
    session.sectionLayers[(size_t) slot] = layer;
    session.ownedLayerMask |= 1u << layer;
    publishNordSessionAtomics();
    shared->whenLanded = std::move (whenLanded);
    sendChangeMessage();

    juce::WeakReference<VedizurProcessor> weak (this);
    auto stopping = shuttingDown;
    auto decodeLock = decodeMutex;
    auto resolver = nordResolver;

    auto job = [weak, layer, kind, index, generation, claimed, stopping, cancel, begun, shared, decodeLock, resolver, piano]
    {
        const auto keepGoing = [&] { return ! stopping->load() && ! cancel->load(); };

        try
        {
            if (keepGoing())
            {
                // One file at a time, as every library load reads.
                const std::lock_guard<std::mutex> reading (*decodeLock);
                begun->store (true);

                if (keepGoing())
                {
                    if (piano)
                        shared->bank.piano = resolver->loadPianoBank (shared->bank.location);
                    else
                        shared->bank.sample = resolver->loadSampleBank (shared->bank.location);
                }
            }
        }
        catch (...)
        {
            // Out of memory on the way: the section gets nothing, as for a bank that cannot be read.
            shared->bank.piano = nullptr;
            shared->bank.sample = nullptr;
        }

        // A stale read's bank stays in the library's cache, where the next build finds it.
        const auto post = [&]
        {
            return juce::MessageManager::callAsync ([weak, layer, kind, index, generation, claimed, shared]
            {
                shared->release();

                if (auto* engine = weak.get())
                    engine->finishNordSectionBankRead (layer, kind, index, generation, claimed, shared->bank,
                                                       shared->whenLanded);
            });
        };

        if (! post())
            shared->release();
    };

    if (! startWorkerThread (std::move (job)))
    {
        nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);
        shared->release();
        whenLanded = std::move (shared->whenLanded);

        if (claimed)
            giveBackNordSectionLayer (layer, slot);

        sendChangeMessage();
        return false;
    }

    return true;
}

void VedizurProcessor::finishNordSectionBankRead (int layer, int kind, int index, int generation, bool claimed,
                                                  const belvarion::engine::nordsection::HandedSectionBank& bank,
                                                  std::function<void (bool)>& whenLanded)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    const int slot = nordSectionSlot (kind, index);
    nordJobHandedBack[l] = std::max (nordJobHandedBack[l], generation);

    // A newer load or a clear of the layer, a new program or a restore took its place: nothing of this read lands.
    if (loadGeneration[l].load() != generation || ! nordSession.active || slot < 0
        || nordSession.sectionLayers[(size_t) slot] != layer)
    {
        sendChangeMessage();
        restoreNordSessionOnceItsLayersLand();
        return;
    }

    const auto built = buildNordSessionSubLayer (layer, kind, index, &bank, whenLanded);

    // The section's sound moved in the library meanwhile, and its new place is being read: that read answers.
    if (built == NordSubLayerBuild::reading)
        return;

    if (built == NordSubLayerBuild::built)
    {
        // The build empties the layer first, which numbers its loads on; this read is the newest, so its number
        // stays the layer's, and whoever waits for it finds it landed rather than overtaken.
        loadGeneration[l].store (generation);
    }
    else
    {
        if (claimed && nordSession.sectionLayers[(size_t) slot] == layer)
            giveBackNordSectionLayer (layer, slot);

        const auto& where = bank.location;
        reportNordLoadFailure (layer, where.file != juce::File() ? where.file : where.bundleFile,
                               kind == 1 ? belvarion::engine::loadfailure::damagedNordPiano()
                                         : belvarion::engine::loadfailure::damagedNordSamples());
    }

    sendChangeMessage();

    if (whenLanded)
        whenLanded (built == NordSubLayerBuild::built);

    restoreNordSessionOnceItsLayersLand();
}

bool VedizurProcessor::startNordSectionIndexWait (int layer, int kind, int index, std::function<void (bool)>& whenLanded)
{
    const int slot = nordSectionSlot (kind, index);

    if (slot < 0 || ! nordSession.active)
        return false;

    // Kept under the section's place in its program, as a bank read keeps it; the name is the program's, as the
    // sound is not chosen yet.
    auto& session = nordSession;
    const auto path = session.containerPath;
    const auto subpath = path.isEmpty() ? juce::String()
                                        : session.baseSubpath + (kind == 1 ? "#PIANO=" : "#SYNTH=") + juce::String (index);
    const bool claimed = session.sectionLayers[(size_t) slot] != layer;
    std::shared_ptr<std::function<void (bool)>> waiting;

    try { waiting = std::make_shared<std::function<void (bool)>> (std::move (whenLanded)); }
    catch (...) { return false; }

    auto name = session.program.name.trim();

    if (name.isEmpty())
        name = belvarion::nord::nordDisplayStem (path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false)).trim();

    const bool queued = queueBehindNordLibraryIndex (layer, path, subpath, name,
                                                     [this, layer, kind, index, slot, claimed, waiting] (bool indexed, int generation)
    {
        // A new program, a restore or a clear of the layer made it stale before the index landed.
        if (! nordSession.active || nordSession.sectionLayers[(size_t) slot] != layer)
            return;

        belvarion::engine::nordsection::HandedSectionBank walked;
        walked.libraryWalkedFirst = true;
        const auto built = indexed ? buildNordSessionSubLayer (layer, kind, index, &walked, *waiting) : NordSubLayerBuild::refused;

        // Its bank is read on the pool now: that read answers.
        if (built == NordSubLayerBuild::reading)
            return;

        if (built == NordSubLayerBuild::built)
            loadGeneration[(size_t) layer].store (generation);   // as after a read: the wait's number stays the layer's
        else if (claimed && nordSession.sectionLayers[(size_t) slot] == layer)
            giveBackNordSectionLayer (layer, slot);

        if (*waiting)
            (*waiting) (built == NordSubLayerBuild::built);
    });

    if (! queued)
    {
        whenLanded = std::move (*waiting);
        return false;
    }

    // The layer is the section's from now on, as for a bank read.
    session.sectionLayers[(size_t) slot] = layer;
    session.ownedLayerMask |= 1u << layer;
    publishNordSessionAtomics();
    sendChangeMessage();
    return true;
}

void VedizurProcessor::giveBackNordSectionLayer (int layer, int slot)
{
    auto& session = nordSession;
    session.sectionLayers[(size_t) slot] = -1;

    if (std::find (session.sectionLayers.begin(), session.sectionLayers.end(), layer) == session.sectionLayers.end())
        session.ownedLayerMask &= ~(1u << layer);

    publishNordSessionAtomics();
}
