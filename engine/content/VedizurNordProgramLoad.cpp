// One Nord file's bytes into layers: a piano or sample file becomes one engine, a section preset or a selected
// section layer one layer, and a whole Stage 4 program spreads over free layers that follow the base layer's
// routing and becomes the engine's program session. A program that cannot place a single section layer leaves
// the session that was playing untouched.

#include "engine/content/NordLoadPreparation.h"
#include "engine/content/NordSectionLoading.h"
#include "engine/content/ProgrammaticChange.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"

namespace
{
    using belvarion::nord::NordFormatKind;
    using belvarion::nord::NordStage4Program;
    using belvarion::engine::nordsection::SectionLoad;

    /** Restores a saved flag on every way out. */
    struct NordProgramBusyScope
    {
        // `saved` takes the flag's value before the body sets it. A scope inside another therefore
        // saves true and restores true, and the flag falls only when the outermost scope ends.
        explicit NordProgramBusyScope (bool& f) : flag (f), saved (f) { flag = true; }
        ~NordProgramBusyScope() { flag = saved; }
        bool& flag;
        const bool saved;
    };

    /** What the base layer had before the load: its fader, switches and MIDI routing. */
    struct NordBaseLayerMemory
    {
        float vol = 1.0f;
        bool on = true, mute = false, solo = false;
        juce::String device, deviceName;
        int channel = 0;
        bool channelByUser = false;
    };

    // Has to run before the first section is loaded, because a section load writes its own level
    // into the base layer's "vol".
    NordBaseLayerMemory rememberNordBaseLayer (VedizurProcessor& e, int base)
    {
        const auto& L = e.layers[(size_t) base];
        NordBaseLayerMemory m;
        m.vol = L.vol->get();
        m.on = L.on->get();
        m.mute = L.mute->get();
        m.solo = L.solo->get();

        // The MIDI routing is read under `zoneLock`, the same lock under which `adopt` writes it
        // for the other layers.
        const juce::ScopedLock zone (e.zoneLock);
        m.device = e.midiDev[(size_t) base];
        m.deviceName = e.midiDevName[(size_t) base];
        m.channel = e.midiCh[(size_t) base].load();
        m.channelByUser = e.midiChUser[(size_t) base];
        return m;
    }

    /** At least one active section layer of the program can get its sound: an organ always can, a piano when the
        library holds its bank, a synth when it plays an oscillator or the library holds its sample. A bank the load's
        reading half could not decode (in `failed`) has no sound, unless it is in memory by now. */
    bool nordProgramCanSound (const NordStage4Program& p, belvarion::nord::NordLibraryResolver* resolver,
                              const belvarion::engine::FailedNordBanks* failed)
    {
        // Answered first because an organ needs no bank, which spares the library lookups and bank
        // reads below.
        if (p.isOrganLayerActive (0) || p.isOrganLayerActive (1))
            return true;

        if (resolver == nullptr)
            return false;

        for (int i = 0; i < 2; ++i)
        {
            const auto& piano = p.piano.layers[i];

            // `loadPianoBank` may have to read the bank. One that already failed is only looked
            // for in memory, so a damaged file is not decoded a second time here.
            if (p.isPianoLayerActive (i))
                if (const auto location = resolver->resolvePianoByHash (piano.pianoHash, piano.category))
                    if (const auto bank = failed != nullptr && failed->holdsPiano (*location) ? resolver->findLoadedPianoBank (*location)
                                                                                             : resolver->loadPianoBank (*location);
                        bank != nullptr && bank->loaded)
                        return true;
        }

        for (int i = 0; i < 3; ++i)
        {
            const auto& synth = p.synth.layers[i];

            if (! p.isSynthLayerActive (i))
                continue;

            // An oscillator needs no sample, so the hash is not even looked up.
            if (synth.useOscillator)
                return true;

            if (const auto location = resolver->resolveSampleByHash (synth.sampleHash, synth.sampleId))
                if (const auto bank = failed != nullptr && failed->holdsSample (*location) ? resolver->findLoadedSampleBank (*location)
                                                                                          : resolver->loadSampleBank (*location);
                    bank != nullptr && bank->loaded)
                    return true;
        }

        return false;
    }

    // Until the engine is prepared with a rate above zero, instances are made for 48000 Hz.
    double nordBytesRate (const VedizurProcessor& e) noexcept
    {
        return e.enginePrepared.load() && e.engineSampleRate > 0.0 ? e.engineSampleRate : 48000.0;
    }
}

// Sorts the bytes by format: samples and pianos become one instance, and everything else has to
// parse as a program. Bytes that do not decode return false before the layer or a running session
// is touched.
bool VedizurProcessor::loadNordBytesIntoLayerInternal (int layer, const void* data, size_t size, const juce::String& name,
                                                       const juce::String& path, const juce::String& subPath,
                                                       bool resetParameters)
{
    if (layer < 0 || layer >= numLayers || data == nullptr || size == 0)
        return false;

    // The name's ending goes along with the bytes: "Grand.npno" passes ".npno".
    const auto kind = belvarion::nord::detectNordFormatFromBytes (data, size, "." + name.fromLastOccurrenceOf (".", false, false));
    const double rate = nordBytesRate (*this);
    // Instances are built for at least 256 samples a block: an engine maximum of 128 gives 256,
    // while 512 stays 512.
    const int block = std::max (256, engineMaximumBlock);

    if (kind == NordFormatKind::SampleV2 || kind == NordFormatKind::SampleV3 || kind == NordFormatKind::SampleV4)
    {
        auto bank = std::make_shared<belvarion::nord::NsmpBank>();

        if (! bank->loadFromMemory (data, size, name, true) || ! bank->loaded || bank->zones.empty())
            return false;

        // Comes only after the bank has proved usable, so that a damaged file does not end the
        // program that is playing.
        teardownOwnedNordProgramIfReplacing (layer);
        auto instance = belvarion::nord::NordLayerInstance::createSynth (bank, belvarion::nord::NordSynthParams(), rate, block,
                                                                         path, bank->name);
        const bool committed = commitNordLayerInstance (layer, std::move (instance), path, subPath, bank->name,
                                                        "Nord Sample Library", "PADS", resetParameters);

        // The file's own style is applied after the commit, and only when parameters are being
        // reset; otherwise it would overwrite the settings the caller asked to keep.
        if (committed && resetParameters && bank->style.present)
            applyStandaloneNsmpStyToLayer (layer, bank->style);

        return committed;
    }

    if (kind == NordFormatKind::PianoFile)
    {
        auto bank = std::make_shared<belvarion::nord::NpnoBank>();

        // A piano needs strokes as well as zones; with either list empty it is refused while the
        // layer is still as it was.
        if (! bank->loadFromMemory (data, size, name) || ! bank->loaded || bank->zones.empty() || bank->strokes.empty())
            return false;

        teardownOwnedNordProgramIfReplacing (layer);
        auto instance = belvarion::nord::NordLayerInstance::createPiano (bank, belvarion::engine::nordsection::defaultPianoParams(), rate, block,
                                                                         path, bank->name);
        return commitNordLayerInstance (layer, std::move (instance), path, subPath, bank->name, "Nord Piano Library",
                                        belvarion::engine::nordsection::pianoCategory (*bank), resetParameters);
    }

    auto program = NordStage4Program::parseFromMemory (data, size, name);

    if (! program.parsed)
        return false;

    // A program saved on an empty scene is played on the scene that has sound.
    belvarion::engine::nordload::playSceneWithSound (program);

    // Splits the place from the section: "X#PIANO=1" gives the base "X" and the selector
    // "PIANO=1". Without a "#" the whole text is the base and the selector is empty.
    const auto baseSubpath = subPath.upToFirstOccurrenceOf ("#", false, false);
    const auto selector = subPath.contains ("#") ? subPath.fromFirstOccurrenceOf ("#", false, false) : juce::String();
    SectionLoad load { program, path, baseSubpath, program.transposeOn ? (int) program.transpose : 0,
                       (int) program.masterClockBpm, resetParameters, false };
    load.failedOnPool = nordBanksFailedOnPool;

    // The selector is looked at before the program's kind, so it picks a single section layer out
    // of a whole program too. It has the form that a section's bank read stores as its subpath.
    if (selector.startsWith ("PIANO=") || selector.startsWith ("SYNTH="))
    {
        teardownOwnedNordProgramIfReplacing (layer);
        // "SYNTH=2" gives 2; a selector with no digits after the "=" gives 0.
        const int n = selector.fromFirstOccurrenceOf ("=", false, false).getIntValue();

        return selector.startsWith ("PIANO=") ? belvarion::engine::nordsection::loadPianoSection (*this, load, layer, n, true)
                                              : belvarion::engine::nordsection::loadSynthSection (*this, load, layer, n, true);
    }

    switch ((NordFormatKind) program.kind)
    {
        case NordFormatKind::Stage4SynthPreset:
        {
            teardownOwnedNordProgramIfReplacing (layer);
            const auto& s = program.synth.layers;
            // The first layer that is on in entry 0 is played: with only the third on, the index
            // is 2. A preset with none on plays layer 0.
            const int index = s[0].on[0] ? 0 : s[1].on[0] ? 1 : s[2].on[0] ? 2 : 0;
            return belvarion::engine::nordsection::loadSynthSection (*this, load, layer, index, false);
        }

        case NordFormatKind::Stage4PianoPreset:
        {
            teardownOwnedNordProgramIfReplacing (layer);
            const auto& p = program.piano.layers;
            return belvarion::engine::nordsection::loadPianoSection (*this, load, layer, p[0].on[0] ? 0 : p[1].on[0] ? 1 : 0, false);
        }

        case NordFormatKind::Stage4OrganPreset:
        {
            // An organ preset is played without a split and without the program's transpose; only
            // the tempo is passed on.
            teardownOwnedNordProgramIfReplacing (layer);
            const auto& o = program.organ.layers;
            return applyNordOrganStateToLayer (layer, program.organ, o[0].on[0] ? 0 : o[1].on[0] ? 1 : 0, program.name,
                                               nullptr, 0, load.tempo);
        }

        // Whole programs come here, as does any other kind that parsed without being one of the
        // three presets.
        default:
            return loadNordProgramSessionIntoLayers (layer, program, path, subPath, resetParameters);
    }
}

// Places the program's active sections one by one and gathers the result in `S`. Only when at
// least one has loaded are the leftover layers cleared and `S` made the running session.
bool VedizurProcessor::loadNordProgramSessionIntoLayers (int layer, const NordStage4Program& parsed, const juce::String& path,
                                                         const juce::String& subPath, bool resetParameters)
{
    if (layer < 0 || layer >= numLayers || ! parsed.parsed)
        return false;

    const bool sessionOwnsLayer = nordSession.active
                               && (layer == nordSession.baseLayer || (nordSession.ownedLayerMask & (1u << layer)) != 0);
    // A load into any layer of the running session starts from that session's base. With base 2
    // and layers 2, 3 and 5 owned, loading into 5 gives base 2 and a `previous` of 44 (4 + 8 +
    // 32).
    const int base = sessionOwnsLayer ? juce::jlimit (0, numLayers - 1, nordSession.baseLayer) : layer;
    const uint32_t previous = sessionOwnsLayer ? nordSession.ownedLayerMask : 0u;

    // A load into a layer the session does not own replaces that session, but only once this program is known
    // to sound: a program none of whose section layers can get its sound leaves the old session playing.
    if (nordSession.active && ! sessionOwnsLayer)
    {
        // Asked before the teardown, which could not be undone. The banks it loads are the ones
        // the sections below ask for.
        if (! nordProgramCanSound (parsed, nordResolver.get(), nordBanksFailedOnPool))
            return false;

        teardownOwnedNordProgramIfReplacing (nordSession.baseLayer);
    }

    const auto remembered = rememberNordBaseLayer (*this, base);
    const NordProgramBusyScope busy (nordSessionBusy);

    ActiveNordProgramSession S;
    S.active = true;
    S.loadedFromProgram = true;
    S.program = parsed;
    // `juce::File` expects an absolute path. Any other text leaves the file empty, while
    // `containerPath` keeps it as given.
    S.programFile = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    S.containerPath = path;
    S.baseSubpath = subPath.upToFirstOccurrenceOf ("#", false, false);
    S.baseLayer = base;

    SectionLoad load { S.program, path, S.baseSubpath, S.program.transposeOn ? (int) S.program.transpose : 0,
                       (int) S.program.masterClockBpm, resetParameters, false };
    load.failedOnPool = nordBanksFailedOnPool;
    int count = 0;

    // The order of these tests matters. Layers taken by this load are ruled out first; then the
    // old session's layers count as free although they still hold content, which the later tests
    // would reject.
    const auto isFree = [&] (int n)
    {
        if ((S.ownedLayerMask & (1u << n)) != 0)
            return false;

        if ((previous & (1u << n)) != 0)
            return true;

        if ((layersWithContent.load() & (1u << n)) != 0)
            return false;

        // The instrument pointer is read under `pluginLock`, and the lock lasts only for this
        // check.
        const juce::ScopedLock plugins (pluginLock);
        return layers[(size_t) n].instrument == nullptr;
    };

    // The first section goes to the base layer, the others to the next free one above it and then
    // from 0 up: base 3 tries 4, 5 and on, then 0, 1, 2. As `count` rises only on success, a
    // failed first section leaves the base to the next.
    const auto nextTarget = [&]() -> int
    {
        if (count == 0)
            return base;

        for (int n = base + 1; n < numLayers; ++n)
            if (isFree (n))
                return n;

        for (int n = 0; n < base; ++n)
            if (isFree (n))
                return n;

        return -1;
    };

    // Runs only after a section has loaded, since it reads the level that load left in "vol".
    const auto adopt = [&] (int t)
    {
        S.ownedLayerMask |= 1u << t;
        auto& L = layers[(size_t) t];
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

        // With the fader at 0.8 and a section level of 0.6, `primarySubGain` becomes 0.6 and "vol"
        // returns to 0.8, or to 1.0 when parameters are reset.
        if (t == base)
        {
            // The section level the load wrote into "vol" becomes the program gain; the fader goes back.
            S.primarySubGain = L.vol->get();
            *L.vol = resetParameters ? 1.0f : remembered.vol;
            *L.on = resetParameters ? true : remembered.on;
            *L.mute = resetParameters ? false : remembered.mute;
            *L.solo = resetParameters ? false : remembered.solo;
        }
        else
        {
            *L.on = true;
            *L.mute = false;
            *L.solo = false;

            // The other section layers answer to the same device and channel as the base, so one
            // keyboard plays the whole program. Their "vol" keeps the section's level.
            const juce::ScopedLock zone (zoneLock);
            midiDev[(size_t) t] = remembered.device;
            midiDevName[(size_t) t] = remembered.deviceName;
            midiCh[(size_t) t].store (remembered.channel);
            midiChUser[(size_t) t] = remembered.channelByUser;
        }

        ++count;
    };

    for (int slot = 0; slot < numNordSectionLayers; ++slot)
    {
        // Slots 0 and 1 are organs, 2 and 3 pianos, and those from 4 on synths: slot 5 is kind 2,
        // index 1. Organs come first, so an active one that loads gets the base layer.
        const int kind = slot < 2 ? 0 : (slot < 4 ? 1 : 2);
        const int index = slot < 2 ? slot : (slot < 4 ? slot - 2 : slot - 4);
        const bool active = kind == 0 ? S.program.isOrganLayerActive (index)
                          : kind == 1 ? S.program.isPianoLayerActive (index) : S.program.isSynthLayerActive (index);

        if (! active)
            continue;

        const int target = nextTarget();

        // With no free layer left the section is skipped, and the program plays with those already
        // placed.
        if (target < 0)
            continue;

        bool loaded;

        if (kind == 0)
            loaded = applyNordOrganStateToLayer (target, S.program.organ, index,
                                                 S.program.name + " (Organ " + (index == 0 ? "A)" : "B)"),
                                                 &S.program.split, load.transpose, load.tempo);
        else if (kind == 1)
            loaded = belvarion::engine::nordsection::loadPianoSection (*this, load, target, index, true);
        else
            loaded = belvarion::engine::nordsection::loadSynthSection (*this, load, target, index, true);

        if (loaded)
        {
            S.sectionLayers[(size_t) slot] = target;
            adopt (target);
        }
    }

    // Nothing was placed, so the return comes before any old layer is cleared and before
    // `nordSession` is replaced.
    if (count == 0)
        return false;

    {
        // The map is rebuilt once, after all sections have their routing, under the lock that
        // guards that routing.
        const juce::ScopedLock zone (zoneLock);
        rebuildMidiDeviceForceMap();
    }

    // Clears what the old program used and the new one does not: with 2, 3 and 5 before and 2 and
    // 3 now, layer 5 is emptied and its note zone opened to 0 to 127 again.
    for (int i = 0; i < numLayers; ++i)
    {
        if ((previous & (1u << i)) == 0 || (S.ownedLayerMask & (1u << i)) != 0)
            continue;

        clearLayer (i, false, false, false, false);
        setLayerNoteZone (i, 0, 127);
    }

    // `S` is moved from here and must not be read afterwards. The solo mask is emptied with the
    // change, so a solo set in the old program does not silence sections of the new one, and
    // publishing follows once the new session is in place.
    nordSession = std::move (S);
    ++nordSessionEpoch;
    nordSoloMask.store (0);
    publishNordSessionAtomics();
    sendChangeMessage();
    return true;
}
