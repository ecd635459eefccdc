// Turning a saved "VEDIZUR2" document (or a one-layer "VEDIZUR" one of old builds) back into a running engine.
// Parameters and routing are set at once; the organ loads here; SoundFonts, Nord files, sample timbres, hosted
// instruments and inserts are only requested and arrive through their loaders. Until a layer's or slot's content has arrived,
// or when it can never arrive (a plug-in the host no longer knows, a SoundFont on a drive that is not mounted), the
// engine keeps its saved identity and writes it back at every save, so a save in between never loses a setup.

#include "files/BoundedXml.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/SavedStateText.h"
#include "engine/state/VedizurProcessor.h"
#include "files/SavedPaths.h"

#include <cmath>

namespace
{
    using belvarion::engine::ProgrammaticChange;

    /** A saved state block larger than this is not ours. */
    constexpr int maximumStateBytes = 256 * 1024 * 1024;

    // The saved state comes from the settings, from scene pages and from sessions: it passes the program's bounded
    // reader (its layers, inserts and Nord session nest a few levels deep).
    constexpr belvarion::bounded::BoundedXmlLimits stateXmlLimits { maximumStateBytes, 32, 1 << 20, 1 << 23,
                                                                    maximumStateBytes, maximumStateBytes };

    double restoredNumber (const juce::XmlElement& x, const char* name, double fallback, double low, double high)
    {
        const double v = x.getDoubleAttribute (name, fallback);
        return juce::jlimit (low, high, std::isfinite (v) ? v : fallback);
    }

    float restoredFloat (const juce::XmlElement& x, const char* name, double fallback, double low, double high)
    {
        return (float) restoredNumber (x, name, fallback, low, high);
    }

    /** A number whose bounds are only the parameter's own. */
    float restoredPlain (const juce::XmlElement& x, const char* name, double fallback)
    {
        const double v = x.getDoubleAttribute (name, fallback);
        return (float) (std::isfinite (v) ? v : fallback);
    }

    int restoredInt (const juce::XmlElement& x, const char* name, int fallback, int low, int high)
    {
        return juce::jlimit (low, high, x.getIntAttribute (name, fallback));
    }

    /** The content attributes a layer keeps while its organ, SoundFont or Nord file cannot be brought back. */
    bool isContentAttribute (const juce::String& name)
    {
        static const juce::StringArray organAndSoundFont { "solmeaOrgan", "organFamily", "organState",
                                                           "soundFont", "sfPath", "sfPreset" };
        return organAndSoundFont.contains (name) || name.startsWith ("nord");
    }

    juce::StringPairArray contentAttributesOf (const juce::XmlElement& element)
    {
        juce::StringPairArray kept (false);

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (isContentAttribute (element.getAttributeName (i)))
                kept.set (element.getAttributeName (i), element.getAttributeValue (i));

        return kept;
    }

    /** A saved SoundFont: relative below the SoundFonts folder, absolute inside the library folders. */
    belvarion::files::SavedPath restoredSoundFont (const juce::String& path)
    {
        const auto home = VedizurProcessor::soundFontsFolder();
        return belvarion::files::resolveSavedPath (path, home, VedizurProcessor::libraryFolders());
    }

    int routeFromText (const juce::String& text)
    {
        if (text.equalsIgnoreCase ("send"))
            return 1;

        if (text.equalsIgnoreCase ("insert"))
            return 0;

        return -1;
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VedizurProcessor::readSavedState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > (size_t) maximumStateBytes)
        return nullptr;

    try
    {
        auto document = belvarion::bounded::readBinaryStateXml (data, (int) sizeInBytes, stateXmlLimits);

        if (document == nullptr || ! (document->hasTagName ("VEDIZUR2") || document->hasTagName ("VEDIZUR")))
            return nullptr;

        return document;
    }
    catch (...)
    {
        return nullptr;
    }
}

void VedizurProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    const auto document = readSavedState (data, (size_t) sizeInBytes);

    if (document == nullptr)
        return;

    try
    {
        restoreFromDocument (*document, document->hasTagName ("VEDIZUR"));
    }
    catch (...)
    {
        // Whatever was set stays; nothing reaches the caller.
        juce::Logger::writeToLog ("ESTADO: restauracao interrompida por uma falha interna");
    }
}

void VedizurProcessor::restoreFromDocument (const juce::XmlElement& root, bool legacy)
{
    const juce::ScopedLock content (contentLock);
    const ProgrammaticChange change (programmaticChangeDepth);

    // Each layer and slot by its first element; elements with another number, or none, are not ours.
    std::array<const juce::XmlElement*, numLayers> layerElement {};
    std::array<const juce::XmlElement*, numInsertSlots> insertElement {};

    if (! legacy)
    {
        for (auto* e : root.getChildWithTagNameIterator ("LAYER"))
            if (e->hasAttribute ("index"))
                if (const int i = e->getIntAttribute ("index", -1); isLayer (i) && layerElement[(size_t) i] == nullptr)
                    layerElement[(size_t) i] = e;

        for (auto* e : root.getChildWithTagNameIterator ("INSERT"))
            if (e->hasAttribute ("slot"))
                if (const int s = e->getIntAttribute ("slot", -1); isInsertSlot (s) && insertElement[(size_t) s] == nullptr)
                    insertElement[(size_t) s] = e;
    }

    // Every layer waits for its saved content from now on.
    {
        const juce::ScopedLock names (namesLock);

        for (int l = 0; l < numLayers; ++l)
        {
            const auto i = (size_t) l;
            restorePending[i].store (true);
            pendingLoadLabel[i] = {};
            pendingLoadLib[i] = {};
            loadingLabel[i] = {};
            loadingLib[i] = {};
            pendingTimbre[i] = {};
            pendingLib[i] = {};
            pendingVstId[i] = {};
            pendingVstState[i] = {};
            pendingContentAttributes[i].clear();
            pendingToneRevision[i] = 0;

            if (const auto* e = layerElement[i])
            {
                pendingToneRevision[i] = restoredInt (*e, "toneProfileRevision", 0, 0, 1000000);
                pendingTimbre[i] = e->getStringAttribute ("timbre");
                pendingLib[i] = e->getStringAttribute ("lib");
                pendingVstId[i] = e->getStringAttribute ("vstId");
                pendingVstState[i] = e->getStringAttribute ("vstState");
            }
        }

        if (legacy)
            pendingTimbre[0] = root.getStringAttribute ("timbre");
    }

    // Loads started before the restore are dropped when they finish.
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        if (auto& cancel = loadCancel[i]; cancel != nullptr)
            cancel->store (true);

        ++loadGeneration[i];
        instrumentRequestGeneration[i].advance();
        showroomLoadGeneration[i] = 0;

        const juce::ScopedLock names (namesLock);
        instrumentLoadPending[i] = false;
    }

    for (int s = 0; s < numInsertSlots; ++s)
        insertRequestGeneration[(size_t) s].advance();

    {
        const juce::ScopedLock callback (getCallbackLock());

        for (int s = 0; s < numInsertSlots; ++s)
        {
            insertLoadPending[(size_t) s] = false;
            insertRestorePending[(size_t) s].store (false);
        }
    }

    for (int s = 0; s < numInsertSlots; ++s)
    {
        if (insertElement[(size_t) s] == nullptr)
        {
            insertRoute[(size_t) s].store (0);
            unloadInsert (s);
        }
    }

    toneMemory.clear();

    // The Nord program session starts over; the saved one comes back after the layers (below).
    nordSession = {};
    ++nordSessionEpoch;
    pendingNordSession.reset();
    nordSessionWaitsForItsLayers = false;
    nordSessionReading = false;
    nordSessionReadLayers.store (0);
    nordSoloMask.store (0);
    publishNordSessionAtomics();

    {
        // One suspension for every layer's reset rather than one each: each is a wait of the device callback.
        const belvarion::engine::SuspendScope suspended (*this);

        for (int l = 0; l < numLayers; ++l)
            resetLayerParametersToDefaults (l);
    }

    // The samples root: a saved folder that lies in the library folders and differs from the current one is
    // scanned anew; label loads wait for that scan. Any other folder is not scanned: the libraries stay the ones
    // this machine has.
    {
        const auto path = root.getStringAttribute ("root", defaultSamplesFolder().getFullPathName());
        auto folders = libraryFolders();
        folders.addIfNotAlreadyThere (defaultSamplesFolder());
        folders.addIfNotAlreadyThere (this->root);
        const auto saved = belvarion::files::resolveSavedPath (path, {}, folders, belvarion::files::Wanted::folder);

        if (saved.isUsable() && saved.file != this->root)
        {
            this->root = saved.file;
            entriesReady = false;
            startEntriesScanAsync (true);
        }
        else if (saved.isRefused() && path.trim().isNotEmpty())
        {
            juce::Logger::writeToLog ("ESTADO: pasta de amostras recusada = " + path + " (" + saved.reason + ")");
        }
    }

    if (legacy)
    {
        restoreLegacyDocument (root);
        return;
    }

    restoreGlobals (root);

    {
        const juce::ScopedLock callback (getCallbackLock());

        for (int s = 0; s < numInsertSlots; ++s)
        {
            pendingInsertId[(size_t) s] = {};
            pendingInsertState[(size_t) s] = {};
            hasPendingInsertDescription[(size_t) s] = false;
        }
    }

    {
        const juce::ScopedLock names (namesLock);

        for (int l = 0; l < numLayers; ++l)
        {
            pendingInstrumentId[(size_t) l] = {};
            pendingInstrumentState[(size_t) l] = {};
            hasPendingInstrumentDescription[(size_t) l] = false;
        }
    }

    for (int s = 0; s < numInsertSlots; ++s)
        if (const auto* e = insertElement[(size_t) s])
            restoreInsertSlot (s, *e);

    for (int l = 0; l < numLayers; ++l)
    {
        if (const auto* e = layerElement[(size_t) l])
            restoreLayer (l, *e, root.getIntAttribute ("transposeSchema", 0) > 0);
        else
            emptyLayerForRestore (l);
    }

    {
        const juce::ScopedLock zone (zoneLock);
        fillMissingListenChannels();
        rebuildMidiDeviceForceMap();
    }

    // The session last: its section layers are the layers just restored, or are built now where those are empty.
    // While the layers' Nord files are still being read the session waits: it comes back once they have landed (or
    // failed), and until then every save writes it back as it was saved.
    if (const auto* session = root.getChildByName ("NORD_SESSION"))
    {
        if (restoredNordLoadUnderWay())
        {
            pendingNordSession = std::make_unique<juce::XmlElement> (*session);
            nordSessionWaitsForItsLayers = true;
        }
        else
        {
            restoreNordSessionFromXml (*session);
        }
    }

    sendChangeMessage();
}

//==============================================================================
void VedizurProcessor::restoreGlobals (const juce::XmlElement& root)
{
    toneMemory.readFromXml (root);

    *gain = restoredPlain (root, "gain", 1.0);

    // Documents from before the transposition was re-centred carry a global transposition that an encoder of old
    // builds could change by accident: it starts from 0.
    if (root.getIntAttribute ("transposeSchema", 0) > 0)
    {
        *gtransp = restoredInt (root, "gtransp", 0, -12, 12);
    }
    else
    {
        *gtransp = 0;

        if (root.getIntAttribute ("gtransp", 0) != 0)
            juce::Logger::writeToLog ("MIDI SAFETY: transpose global legado foi recentralizado; o encoder 8 de builds "
                                      "antigas podia altera-lo sem querer");
    }

    *gsus = root.getBoolAttribute ("gsus", false);
    *pedinv = root.getBoolAttribute ("pedinv", false);

    if (root.hasAttribute ("velpoints"))
    {
        setVelCustomCurve (belvarion::velocity::fromString (root.getStringAttribute ("velpoints")));
        velmine = root.getStringAttribute ("velmine");
    }

    const bool custom = root.getBoolAttribute ("velcustom", false);
    int ready = root.getIntAttribute ("velcurve", 2);

    if (custom)
        ready = root.getIntAttribute ("velbase", ready);

    *velcurve = juce::jlimit (0, 4, ready);
    *velcustomon = custom;

    *rvbpreset = restoredInt (root, "rvbpreset", 1, 0, 11);
    *rvbreturn = restoredFloat (root, "rvbreturn", 0.72, 0.0, 1.0);

    {
        // The built-in reverb takes the machine at once; the block copies it from the parameter from now on.
        const juce::ScopedLock callback (getCallbackLock());
        reverb.requestedMachine = juce::jlimit (0, 11, rvbpreset->getIndex());
    }

    *rvbdecay = restoredFloat (root, "rvbdecay", 0.5, 0.0, 1.0);
    *rvbpredelay = restoredFloat (root, "rvbpredelay", 0.5, 0.0, 1.0);
    *rvbtone = restoredFloat (root, "rvbtone", 0.5, 0.0, 1.0);
    *rvbmod = restoredFloat (root, "rvbmod", 0.5, 0.0, 1.0);
    *rvbon = root.getBoolAttribute ("rvbon", false);
    *rvbhold = root.getBoolAttribute ("rvbhold", false);
}

void VedizurProcessor::restoreLegacyDocument (const juce::XmlElement& root)
{
    auto& L = layers[0];
    *L.attack = 0.003f;
    *L.release = 0.55f;
    *L.eqLow = 0.0f;
    *L.eqMid = 0.0f;
    *L.eqHigh = 0.0f;
    *L.rotMode = 1;
    *L.rotAmt = 0.0f;
    *L.transp = root.getIntAttribute ("transpose", 0);
    *L.vol = restoredPlain (root, "gain", 1.0);
    *L.loop = false;

    const auto timbre = root.getStringAttribute ("timbre");

    if (timbre.isNotEmpty())
    {
        juce::Logger::writeToLog ("ESTADO: canal 1 restaurado = " + timbre);
        requestLayerLoad (0, timbre, {});
    }
    else
    {
        emptyLayerForRestore (0);
    }

    for (int l = 1; l < numLayers; ++l)
        emptyLayerForRestore (l);

    sendChangeMessage();
}

void VedizurProcessor::emptyLayerForRestore (int layer)
{
    clearLayer (layer);

    bool holdsInstrument;

    {
        const juce::ScopedLock plugins (pluginLock);
        holdsInstrument = layers[(size_t) layer].instrument != nullptr;
    }

    if (holdsInstrument)
        clearInstrumentPlugin (layer);

    forgetPendingRestore ((size_t) layer);
}

//==============================================================================
void VedizurProcessor::restoreInsertSlot (int slot, const juce::XmlElement& e)
{
    const auto s = (size_t) slot;
    insertRestorePending[s].store (true);
    insertRoute[s].store (routeFromText (e.getStringAttribute ("route")));
    const bool bypass = e.getBoolAttribute ("bypass", false);
    insertBypass[s].store (bypass);

    const auto id = e.getStringAttribute ("id");
    const auto stateText = e.getStringAttribute ("state");

    {
        const juce::ScopedLock callback (getCallbackLock());
        pendingInsertId[s] = id;
        pendingInsertState[s] = stateText;
        hasPendingInsertDescription[s] = false;
    }

    juce::MemoryBlock state;
    const bool decoded = belvarion::engine::decodeSavedStateText (stateText, state);

    std::unique_ptr<juce::PluginDescription> description;

    if (auto* list = hostHooks.knownPluginList(); list != nullptr && id.isNotEmpty())
        description = list->getTypeForIdentifierString (id);

    if (decoded && description != nullptr && ! isHostedPluginBlocked (*description)
        && loadInsert (slot, *description, state.getSize() > 0 ? &state : nullptr, {}, true))
        return;

    // The plug-in cannot come back now: the slot stays empty and pending with its saved identity, written back
    // unchanged, bypass and route included.
    unloadInsert (slot);
    insertBypass[s].store (bypass);

    {
        const juce::ScopedLock callback (getCallbackLock());
        pendingInsertId[s] = id;
        pendingInsertState[s] = stateText;
        hasPendingInsertDescription[s] = description != nullptr;

        if (description != nullptr)
            pendingInsertDescription[s] = *description;

        insertLoadPending[s] = false;
        insertRestorePending[s].store (true);
    }

    juce::Logger::writeToLog ("ESTADO: insert " + juce::String (slot + 1) + " pendente = " + id);
}

//==============================================================================
void VedizurProcessor::restoreLayer (int n, const juce::XmlElement& e, bool transposeCentred)
{
    const auto l = (size_t) n;
    auto& L = layers[l];

    *L.vol = restoredPlain (e, "vol", 1.0);
    *L.transp = transposeCentred ? restoredInt (e, "transp", 0, -24, 24) : 0;
    *L.oct = restoredInt (e, "oct", 0, -4, 4);
    *L.loop = false;
    *L.mute = e.getBoolAttribute ("mute", false);
    *L.solo = false;
    *L.on = e.getBoolAttribute ("on", true);
    *L.comp = restoredPlain (e, "comp", 0.0);
    *L.dly = restoredPlain (e, "dly", 0.0);
    *L.attack = restoredFloat (e, "attack", 0.003, 0.001, 2.0);
    *L.release = restoredFloat (e, "release", 0.55, 0.05, 12.0);
    *L.lcut = restoredFloat (e, "lcut", 0.0, 0.0, 1.0);
    *L.hcut = restoredFloat (e, "hcut", 0.0, 0.0, 1.0);
    *L.eqLow = restoredFloat (e, "eqLow", 0.0, -12.0, 12.0);
    *L.eqMid = restoredFloat (e, e.hasAttribute ("eqMid") ? "eqMid" : "mid", 0.0, -12.0, 12.0);
    *L.eqHigh = restoredFloat (e, "eqHigh", 0.0, -12.0, 12.0);
    *L.aeq = e.getBoolAttribute ("aeq", false);
    *L.rvb = restoredPlain (e, "rvb", 0.0);
    *L.rotMode = restoredInt (e, "rotMode", 1, 0, 2);
    *L.rotAmt = restoredFloat (e, "rotAmt", 0.0, 0.0, 1.0);

    *L.nFilterOn = e.getBoolAttribute ("nfOn", false);
    *L.nFilterType = restoredInt (e, "nfType", 1, 0, 5);
    *L.nFilterCut = restoredFloat (e, "nfCut", 18000.0, 13.97, 32000.0);
    *L.nFilterRes = restoredFloat (e, "nfRes", 0.0, 0.0, 1.0);
    *L.nFilterTrack = restoredInt (e, "nfTrack", 0, 0, 3);
    *L.nFilterDrive = restoredInt (e, "nfDrive", 0, 0, 3);
    *L.nFilterBright = e.getBoolAttribute ("nfBright", false);
    *L.nFilterEnvAmt = restoredFloat (e, "nfEnvAmt", 0.0, -1.0, 1.0);
    *L.nFilterEnvA = restoredFloat (e, "nfEnvA", 0.001, 0.0005, 45.0);
    *L.nFilterEnvD = restoredFloat (e, "nfEnvD", 10.0, 0.001, 45.0);
    *L.nFilterEnvR = restoredFloat (e, "nfEnvR", 0.55, 0.003, 45.0);
    *L.nFilterVel = e.getBoolAttribute ("nfVel", false);
    *L.nAmpEqOn = e.getBoolAttribute ("nEqOn", false);
    *L.nAmpBass = restoredFloat (e, "nEqBass", 0.0, -15.0, 15.0);
    *L.nAmpMid = restoredFloat (e, "nEqMid", 0.0, -15.0, 15.0);
    *L.nAmpMidHz = restoredFloat (e, "nEqMidHz", 850.0, 200.0, 8000.0);
    *L.nAmpTreble = restoredFloat (e, "nEqTreble", 0.0, -15.0, 15.0);
    cor[l] = e.getIntAttribute ("cor", -1);

    {
        const juce::ScopedLock zone (zoneLock);
        midiDev[l] = e.getStringAttribute ("midiDev");
        midiDevName[l] = e.getStringAttribute ("midiDevName");
        const int channel = restoredInt (e, "midiCh", 0, 0, 16);
        midiCh[l].store (channel, std::memory_order_relaxed);
        midiChUser[l] = channel > 0 && e.getBoolAttribute ("midiChUser", false);
        const int low = restoredInt (e, "noteLo", 0, 0, 127);
        noteLo[l].store (low, std::memory_order_relaxed);
        noteHi[l].store (juce::jlimit (low, 127, e.getIntAttribute ("noteHi", 127)), std::memory_order_relaxed);
    }

    const auto label = e.getStringAttribute ("timbre");
    const auto vstId = e.getStringAttribute ("vstId");
    const auto logLine = [n] (const char* what, const juce::String& name)
    { juce::Logger::writeToLog ("ESTADO: canal " + juce::String (n + 1) + " " + what + " = " + name); };

    // The content, by the first group the element carries.
    if (e.getBoolAttribute ("solmeaOrgan", false))
    {
        if (restoreOrganLayerFromXml (n, e))
        {
            logLine ("restaurado", solmeaOrganName (organFamily[l]));
        }
        else
        {
            emptyLayerKeepingRestore (n);
            keepSavedContentPending (n, e);
            logLine ("pendente", label);
        }

        return;
    }

    // A file that cannot be used now (a drive not mounted, a path from another machine that leads outside the
    // libraries or to something that is not a file) leaves the layer empty but keeps the saved file for the next
    // save, and the screen says which channel did not load and why.
    const auto keepPendingAndTell = [this, n, &e, &logLine] (const juce::String& path, const juce::String& reason)
    {
        emptyLayerKeepingRestore (n);
        keepSavedContentPending (n, e);
        logLine ("pendente", path);
        reportLayerFileLoadFailure (n, path, reason.isNotEmpty() ? reason : belvarion::engine::loadfailure::unknownError());
    };

    if (e.getBoolAttribute ("soundFont", false))
    {
        const auto path = e.getStringAttribute ("sfPath");
        const auto saved = restoredSoundFont (path);

        // The file is read on the library pool: until its player lands the layer is empty and keeps its saved
        // SoundFont for every save, and a file that no longer reads or sounds is told when the job hands back.
        if (saved.isUsable())
        {
            emptyLayerKeepingRestore (n);
            keepSavedContentPending (n, e);

            if (restoreSoundFontIntoLayer (n, saved.file, e.getIntAttribute ("sfPreset", 0), label, path))
            {
                logLine ("carregando", label);
                return;
            }

            logLine ("pendente", path);
            return;
        }

        if (saved.isRefused())
            logLine ("caminho recusado", path + " (" + saved.reason + ")");

        keepPendingAndTell (path, saved.reason);
        return;
    }

    if (e.getBoolAttribute ("nordEngine", false))
    {
        juce::String failure;

        if (restoreNordLayerFromXml (n, e, failure))
        {
            logLine ("carregando", label);
            return;
        }

        keepPendingAndTell (e.getStringAttribute ("nordPath"), failure);
        return;
    }

    if (vstId.isNotEmpty())
    {
        const auto stateText = e.getStringAttribute ("vstState");
        juce::MemoryBlock state;
        const bool decoded = belvarion::engine::decodeSavedStateText (stateText, state);
        std::unique_ptr<juce::PluginDescription> description;

        if (auto* list = hostHooks.knownPluginList())
            description = list->getTypeForIdentifierString (vstId);

        if (decoded && description != nullptr && ! isHostedPluginBlocked (*description)
            && loadInstrumentPlugin (n, *description, false, state.getSize() > 0 ? &state : nullptr, {}))
        {
            logLine ("restaurado", description->name);
            return;
        }

        // The plug-in cannot come back now: the layer is empty and pending with the saved plug-in.
        emptyLayerForRestore (n);

        {
            const juce::ScopedLock names (namesLock);
            pendingInstrumentId[l] = vstId;
            pendingInstrumentState[l] = stateText;
            hasPendingInstrumentDescription[l] = description != nullptr;

            if (description != nullptr)
                pendingInstrumentDescription[l] = *description;

            instrumentLoadPending[l] = false;
            pendingTimbre[l] = {};
            pendingLib[l] = {};
            pendingVstId[l] = vstId;
            pendingVstState[l] = stateText;
            pendingToneRevision[l] = restoredInt (e, "toneProfileRevision", 0, 0, 1000000);
            restorePending[l].store (true);
        }

        logLine ("pendente", vstId);
        return;
    }

    if (label.isNotEmpty())
    {
        logLine ("restaurado", label);
        requestLayerLoad (n, label, e.getStringAttribute ("lib"));
        return;
    }

    emptyLayerForRestore (n);
}

void VedizurProcessor::keepSavedContentPending (int layer, const juce::XmlElement& e)
{
    const auto l = (size_t) layer;
    const juce::ScopedLock names (namesLock);
    pendingTimbre[l] = e.getStringAttribute ("timbre");
    pendingLib[l] = e.getStringAttribute ("lib");
    pendingVstId[l] = {};
    pendingVstState[l] = {};
    pendingContentAttributes[l] = contentAttributesOf (e);
    pendingToneRevision[l] = restoredInt (e, "toneProfileRevision", 0, 0, 1000000);
    restorePending[l].store (true);
}

void VedizurProcessor::fillMissingListenChannels()
{
    for (int n = 0; n < numLayers; ++n)
    {
        const auto i = (size_t) n;

        if (midiDev[i].isEmpty() || midiCh[i].load (std::memory_order_relaxed) != 0)
            continue;

        int channel = 0;

        // Another layer on the same keyboard lends its channel.
        for (int j = 0; j < numLayers && channel == 0; ++j)
            if (j != n && midiDev[(size_t) j] == midiDev[i] && midiCh[(size_t) j].load (std::memory_order_relaxed) > 0)
                channel = midiCh[(size_t) j].load (std::memory_order_relaxed);

        if (channel == 0)
        {
            uint32_t used = 0;

            for (int j = 0; j < numLayers; ++j)
                if (const int c = midiCh[(size_t) j].load (std::memory_order_relaxed); c >= 1 && c <= 16)
                    used |= 1u << (c - 1);

            if ((used & (1u << n)) == 0 && n + 1 <= 16)
                channel = n + 1;

            for (int c = 1; c <= 16 && channel == 0; ++c)
                if ((used & (1u << (c - 1))) == 0)
                    channel = c;

            if (channel == 0)
                channel = n + 1;
        }

        midiCh[i].store (channel, std::memory_order_relaxed);
    }
}

//==============================================================================
bool VedizurProcessor::hasPendingStateRestore() const noexcept
{
    for (const auto& flag : insertRestorePending)
        if (flag.load())
            return true;

    for (const auto& flag : restorePending)
        if (flag.load())
            return true;

    return false;
}

bool VedizurProcessor::hasStateRestoreLoadInFlight() const
{
    {
        const juce::ScopedLock callback (getCallbackLock());

        for (int s = 0; s < numInsertSlots; ++s)
            if (insertRestorePending[(size_t) s].load() && insertLoadPending[(size_t) s])
                return true;
    }

    const juce::ScopedLock names (namesLock);

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        if (! restorePending[i].load())
            continue;

        const bool timbreJobRunning = timbreJobQueued[i] == loadGeneration[i].load() && timbreJobHandedBack[i] != timbreJobQueued[i];

        if (pendingLoadLabel[i].isNotEmpty() || instrumentLoadPending[i] || timbreJobRunning || isSoundFontLoading (l)
            || isNordLoading (l))
            return true;
    }

    return nordSessionReading;
}
