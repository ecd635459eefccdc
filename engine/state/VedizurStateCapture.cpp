// Writing the engine's whole state as the "VEDIZUR2" document in the framework's binary XML wrapper. Content is
// saved by reference (labels, paths, plug-in identities) plus opaque state blocks; sample data never is.

#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    void number (juce::XmlElement& x, const char* name, float v) { x.setAttribute (name, (double) v); }
    void flag (juce::XmlElement& x, const char* name, bool on) { x.setAttribute (name, on ? 1 : 0); }

    // A plug-in's state call may throw; the capture goes on with an empty block and reports the failure.
    juce::MemoryBlock guardedPluginState (juce::AudioPluginInstance& plugin, bool& threw)
    {
        juce::MemoryBlock block;

        try
        {
            plugin.getStateInformation (block);
        }
        catch (...)
        {
            block.reset();
            threw = true;
        }

        return block;
    }
}

bool VedizurProcessor::requiresSuspensionForStateCapture() const
{
    {
        const juce::ScopedLock plugins (pluginLock);

        for (auto& L : layers)
            if (L.instrument != nullptr)
                return true;
    }

    for (auto& plugin : insertPlugins)
        if (plugin != nullptr)
            return true;

    return false;
}

void VedizurProcessor::writeInsertRouteAttribute (juce::XmlElement& element, int slot) const
{
    if (slot < 0 || slot >= numInsertSlots)
        return;

    const int route = insertRoute[(size_t) slot].load();

    if (route == -1)
        return;

    element.setAttribute ("route", route == 1 ? "send" : "insert");
}

void VedizurProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock content (contentLock);
    stateCaptureFailed.store (false);
    bool captureThrew = false;

    // Hosted plug-ins are never asked for their state while they render: the capture suspends processing when it
    // can reach one, and leaves an engine that was already suspended suspended. Organs are captured while they play.
    const bool suspendedHere = ! isSuspended() && requiresSuspensionForStateCapture();

    if (suspendedHere)
        suspendProcessing (true);

    const juce::ScopeGuard resume { [this, suspendedHere] { if (suspendedHere) suspendProcessing (false); } };

    for (int l = 0; l < numLayers; ++l)
    {
        bool pending;

        {
            const juce::ScopedLock names (namesLock);
            pending = restorePending[(size_t) l].load();
        }

        if (! pending)
            rememberCurrentTimbreTone (l);
    }

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("toneSchema", 4);
    root.setAttribute ("transposeSchema", 1);
    root.setAttribute ("root", this->root.getFullPathName());
    number (root, "gain", gain->get());
    root.setAttribute ("gtransp", gtransp->get());
    flag (root, "gsus", gsus->get());
    flag (root, "pedinv", pedinv->get());
    root.setAttribute ("velcurve", velcustomon->get() ? 2 : velcurve->getIndex());
    flag (root, "velcustom", velcustomon->get());
    root.setAttribute ("velbase", velcurve->getIndex());
    root.setAttribute ("velpoints", belvarion::velocity::toString (velCustomCurve));
    root.setAttribute ("velmine", velmine);
    root.setAttribute ("rvbpreset", rvbpreset->getIndex());

    const auto returnLevel = rvbreturn->get();
    root.setAttribute ("rvbreturn", std::isfinite (returnLevel) ? (double) juce::jlimit (0.0f, 1.0f, returnLevel) : 0.72);

    number (root, "rvbdecay", rvbdecay->get());
    number (root, "rvbpredelay", rvbpredelay->get());
    number (root, "rvbtone", rvbtone->get());
    number (root, "rvbmod", rvbmod->get());
    flag (root, "rvbon", rvbon->get());
    flag (root, "rvbhold", rvbhold->get());

    toneMemory.writeToXml (root);

    // The Nord program session, between the tone memory and the inserts.
    addNordSessionElement (root);

    addInsertElements (root, captureThrew);

    for (int l = 0; l < numLayers; ++l)
        addLayerElement (root, l, captureThrew);

    copyXmlToBinary (root, destData);

    if (captureThrew)
        stateCaptureFailed.store (true);
}

void VedizurProcessor::addInsertElements (juce::XmlElement& root, bool& captureThrew)
{
    bool any = false;

    for (int s = 0; s < numInsertSlots && ! any; ++s)
        any = pendingInsertId[(size_t) s].isNotEmpty() || insertPlugins[(size_t) s] != nullptr;

    if (! any)
        return;

    const juce::ScopedLock callback (getCallbackLock());

    for (int s = 0; s < numInsertSlots; ++s)
    {
        const auto si = (size_t) s;
        auto* plugin = insertPlugins[si].get();
        const bool pendingIdentity = pendingInsertId[si].isNotEmpty();

        if (! pendingIdentity && plugin == nullptr)
            continue;

        auto* x = root.createNewChildElement ("INSERT");
        x->setAttribute ("slot", s);

        // A slot whose load or restore has not finished (or failed) keeps its saved identity word for word.
        if (pendingIdentity)
        {
            x->setAttribute ("id", pendingInsertId[si]);
            x->setAttribute ("state", pendingInsertState[si]);
        }
        else
        {
            x->setAttribute ("id", plugin->getPluginDescription().createIdentifierString());
            x->setAttribute ("state", guardedPluginState (*plugin, captureThrew).toBase64Encoding());
        }

        writeInsertRouteAttribute (*x, s);

        if (insertBypass[si].load())
            x->setAttribute ("bypass", 1);
    }
}

void VedizurProcessor::addLayerElement (juce::XmlElement& root, int n, bool& captureThrew)
{
    const auto l = (size_t) n;
    auto& L = layers[l];
    auto* x = root.createNewChildElement ("LAYER");
    x->setAttribute ("index", n);

    bool pending;
    juce::String label, library, savedVstId, savedVstState, loadVstId, loadVstState, soundFontPath, loadingSoundFont;
    int loadingSoundFontPreset = 0;
    juce::StringPairArray savedContent;
    const bool soundFontLoading = isSoundFontLoading (n);
    const bool nordLoading = isNordLoading (n);

    {
        const juce::ScopedLock names (namesLock);
        pending = restorePending[l].load();

        // The label: a pending restore's saved one, else the current one, else that of a load waiting for the
        // catalogue, else that of a running load job.
        if (pending)
        {
            label = pendingTimbre[l];
            library = pendingLib[l];
            savedVstId = pendingVstId[l];
            savedVstState = pendingVstState[l];
            savedContent = pendingContentAttributes[l];
        }
        else if (L.timbre.isNotEmpty())
        {
            label = L.timbre;
            library = L.lib;
        }
        else if (pendingLoadLabel[l].isNotEmpty())
        {
            label = pendingLoadLabel[l];
            library = pendingLoadLib[l];
        }
        else if (loadingLabel[l].isNotEmpty())
        {
            label = loadingLabel[l];
            library = loadingLib[l];
        }
        else
        {
            library = L.lib;
        }

        loadVstId = pendingInstrumentId[l];
        loadVstState = pendingInstrumentState[l];
        soundFontPath = sfPath[l];

        if (soundFontLoading)
        {
            loadingSoundFont = soundFontLoadingPath[l];
            loadingSoundFontPreset = soundFontLoadingPreset[l];
        }
    }

    bool instrumentCaptured = false;
    juce::String instrumentId;
    juce::MemoryBlock instrumentState;

    if (! pending && loadVstId.isEmpty())
    {
        const juce::ScopedLock plugins (pluginLock);

        if (L.instrument != nullptr)
        {
            {
                const juce::ScopedLock names (namesLock);
                instrumentId = L.vstId;
            }

            instrumentState = guardedPluginState (*L.instrument, captureThrew);
            instrumentCaptured = true;
        }
    }

    juce::MemoryBlock organState;

    if (! pending && solmeaOrgan[l].load())
        captureOrganState (n, organState);

    x->setAttribute ("timbre", label);
    x->setAttribute ("lib", library);
    number (*x, "vol", L.vol->get());
    x->setAttribute ("transp", L.transp->get());
    x->setAttribute ("oct", L.oct->get());
    x->setAttribute ("loop", 0);
    flag (*x, "mute", L.mute->get());
    x->setAttribute ("solo", 0);
    flag (*x, "on", L.on->get());
    number (*x, "comp", L.comp->get());
    number (*x, "dly", L.dly->get());
    number (*x, "attack", L.attack->get());
    number (*x, "release", L.release->get());
    x->setAttribute ("toneProfileRevision", juce::jlimit (0, 1000000, toneProfileRevision[l]));
    number (*x, "lcut", L.lcut->get());
    number (*x, "hcut", L.hcut->get());
    number (*x, "eqLow", L.eqLow->get());
    number (*x, "eqMid", L.eqMid->get());
    number (*x, "eqHigh", L.eqHigh->get());
    flag (*x, "aeq", L.aeq->get());
    number (*x, "rvb", L.rvb->get());
    x->setAttribute ("rotMode", L.rotMode->getIndex());

    const auto rotaryAmount = L.rotAmt->get();
    number (*x, "rotAmt", std::isfinite (rotaryAmount) ? juce::jlimit (0.0f, 1.0f, rotaryAmount) : 0.0f);

    flag (*x, "nfOn", L.nFilterOn->get());
    x->setAttribute ("nfType", L.nFilterType->getIndex());
    number (*x, "nfCut", L.nFilterCut->get());
    number (*x, "nfRes", L.nFilterRes->get());
    x->setAttribute ("nfTrack", L.nFilterTrack->getIndex());
    x->setAttribute ("nfDrive", L.nFilterDrive->getIndex());
    flag (*x, "nfBright", L.nFilterBright->get());
    number (*x, "nfEnvAmt", L.nFilterEnvAmt->get());
    number (*x, "nfEnvA", L.nFilterEnvA->get());
    number (*x, "nfEnvD", L.nFilterEnvD->get());
    number (*x, "nfEnvR", L.nFilterEnvR->get());
    flag (*x, "nfVel", L.nFilterVel->get());
    flag (*x, "nEqOn", L.nAmpEqOn->get());
    number (*x, "nEqBass", L.nAmpBass->get());
    number (*x, "nEqMid", L.nAmpMid->get());
    number (*x, "nEqMidHz", L.nAmpMidHz->get());
    number (*x, "nEqTreble", L.nAmpTreble->get());
    x->setAttribute ("cor", cor[l]);

    {
        const juce::ScopedLock zone (zoneLock);
        const auto channel = midiCh[l].load (std::memory_order_relaxed);
        const auto low = noteLo[l].load (std::memory_order_relaxed);
        const auto high = noteHi[l].load (std::memory_order_relaxed);

        if (midiDev[l].isNotEmpty())
        {
            x->setAttribute ("midiDev", midiDev[l]);

            // The device's name lets the binding survive the keyboard coming back under a new identifier.
            if (midiDevName[l].isNotEmpty())
                x->setAttribute ("midiDevName", midiDevName[l]);
        }

        if (channel > 0)
        {
            x->setAttribute ("midiCh", channel);

            if (midiChUser[l])
                x->setAttribute ("midiChUser", 1);
        }

        if (low > 0)
            x->setAttribute ("noteLo", low);

        if (high < 127)
            x->setAttribute ("noteHi", high);
    }

    // Content group. A layer whose restore is pending writes back what it saved: the content attributes of an organ,
    // SoundFont or Nord file that could not be brought back, and its plug-in identity.
    if (pending)
    {
        for (const auto& key : savedContent.getAllKeys())
            x->setAttribute (key, savedContent[key]);

        if (savedVstId.isNotEmpty())
        {
            x->setAttribute ("vstId", savedVstId);
            x->setAttribute ("vstState", savedVstState);
        }

        return;
    }

    const bool organLayer = solmeaOrgan[l].load();

    if (organLayer)
    {
        flag (*x, "solmeaOrgan", true);
        x->setAttribute ("organFamily", juce::jlimit (0, 3, organFamily[l]));
        x->setAttribute ("organState", organState.toBase64Encoding());
    }

    // A SoundFont by its file, relative to the SoundFonts folder when it lies inside it, and its preset. One still
    // loading into a layer that holds nothing else is what the layer is about to play: a save in between (a close)
    // keeps it, as it keeps a timbre still loading.
    const bool soundFontLayer = soundFont[l].load() && soundFontPath.isNotEmpty();
    const bool loadingIntoEmptyLayer = ! soundFontLayer && loadingSoundFont.isNotEmpty() && label.isEmpty() && ! organLayer
                                       && ! nordActive[l].load() && loadVstId.isEmpty() && ! instrumentCaptured;

    if (soundFontLayer || loadingIntoEmptyLayer)
    {
        const juce::File file (soundFontLayer ? soundFontPath : loadingSoundFont);
        const auto folder = soundFontsFolder();

        flag (*x, "soundFont", true);
        const bool inside = folder != juce::File() && file.isAChildOf (folder);
        x->setAttribute ("sfPath", inside ? file.getRelativePathFrom (folder) : file.getFullPathName());
        x->setAttribute ("sfPreset", soundFontLayer ? sfPreset[l].load() : juce::jmax (0, loadingSoundFontPreset));
    }

    // A Nord file still loading into a layer that holds nothing else is kept the same way.
    if (nordActive[l].load())
        saveNordLayerToXml (l, *x);
    else if (nordLoading && ! soundFontLayer && ! loadingIntoEmptyLayer && label.isEmpty() && ! organLayer
             && loadVstId.isEmpty() && ! instrumentCaptured)
        saveLoadingNordLayerToXml (l, *x);

    if (! organLayer)
    {
        if (loadVstId.isNotEmpty())
        {
            x->setAttribute ("vstId", loadVstId);
            x->setAttribute ("vstState", loadVstState);
        }
        else if (instrumentCaptured)
        {
            x->setAttribute ("vstId", instrumentId);
            x->setAttribute ("vstState", instrumentState.toBase64Encoding());
        }
    }
}

void VedizurProcessor::captureOrganState (int layer, juce::MemoryBlock& destination) const
{
    // The state a load parked for the engine's next preparation is the layer's organ until then; otherwise the
    // organ's own state, taken while it plays (it reads only values it publishes for that): suspending it would
    // drop the MIDI of its blocks and could leave notes hanging. An organ never prepared saves an empty block.
    const auto l = (size_t) layer;
    destination.reset();

    if (pendingOrganState[l].getSize() > 0)
        destination = pendingOrganState[l];
    else if (auto* organ = organProcessors[l].get(); organ != nullptr && organ->isPrepared())
        organ->getStateInformation (destination);
}
