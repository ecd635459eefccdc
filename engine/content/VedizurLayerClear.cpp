// Emptying a layer. Every content load clears the layer first, keeping only its own kind, so that a layer holds
// one kind of content at a time; the remove action and the state restore clear it outright. A hosted instrument is
// never removed here: the instrument loader owns it.

#include "engine/content/OrganLayerControls.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"

bool VedizurProcessor::clearTouchesOnlyLayer (int layer, bool instrumentLeavesToo)
{
    const auto l = (size_t) layer;

    // Already suspended: nothing plays, the whole-engine path costs nothing more.
    if (isSuspended())
        return false;

    // A Nord session spans more than one layer (voice-pool peers, the clock, the anchor's fader), and so does its
    // organ. A lone Nord engine is the layer's own: it leaves by exchange, its last sample goes to the declick
    // (an atomic hand-over) and the block forgets its key records.
    if (nordOrganLayer[l].load() || nordSessionBusy)
        return false;

    if (nordSession.active && (nordSession.baseLayer == layer || (nordSession.ownedLayerMask & (1u << layer)) != 0))
        return false;

    if ((nordSessionLayerMask.load() & (1u << layer)) != 0)
        return false;

    // A hosted instrument that stays in the layer would have missed the key-ups of the held blocks.
    if (! instrumentLeavesToo)
    {
        const juce::ScopedLock plugins (pluginLock);

        if (layers[l].instrument != nullptr)
            return false;
    }

    // Zones that cannot wait on the retirement list are silenced voice by voice, in the voices the blocks share.
    return layers[l].zones.empty() || retiredZoneSets.size() < retiredZoneSets.capacity();
}

void VedizurProcessor::clearLayer (int layer, bool keepRestoreTarget, bool keepOrgan, bool keepSoundFont, bool keepNord)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    auto& L = layers[l];

    // A clear without keeps that reaches the Nord program session's base layer ends the session first.
    if (! keepOrgan && ! keepSoundFont && ! keepNord && ! nordSessionBusy && nordSession.active
        && nordSession.baseLayer == layer)
        teardownOwnedNordProgramIfReplacing (layer);

    *L.solo = false;
    layersWithContent.fetch_and (~(1u << layer));

    {
        const juce::ScopedLock names (namesLock);
        loadFailureText[l] = {};
    }

    loadFailed[l].store (false);
    forgetUntoldLoadFailure (layer);

    const juce::ScopedLock content (contentLock);
    rememberOutgoingTimbreTone (layer);

    // A running sample load stops at its next check, and a result still on its way is dropped by its generation.
    if (auto& cancel = loadCancel[l]; cancel != nullptr)
        cancel->store (true);

    ++loadGeneration[l];

    {
        const juce::ScopedLock names (namesLock);
        pendingLoadLabel[l] = {};
        pendingLoadLib[l] = {};
        loadingLabel[l] = {};
        loadingLib[l] = {};
    }

    reserveZoneRetirement();
    ZoneList oldZones;
    std::unique_ptr<belvarion::engine::SoundFontLayerSource> outgoingPlayer;
    bool purgeNeeded = false;

    // Only this layer goes silent while its own content leaves, unless the clear reaches shared parts: then the
    // whole engine waits, as it always did. A caller that holds the layer already made sure of it (its instrument
    // leaves in the same hold).
    const bool layerOnly = layerGate.isHeld (layer) ? ! isSuspended() : clearTouchesOnlyLayer (layer);

    {
        const belvarion::engine::ContentChangeScope change (*this, layerGate, layer, layerOnly);
        const belvarion::engine::CallbackLockUnlessLayerOnly callback (*this, change);

        // The zones leave (no new note finds them); the layer's voices go into their release, still reading the
        // old zones, which wait on the retirement list. With the layer held the voices belong to the blocks that
        // go on: the block releases them in the layer's first block back.
        oldZones = std::move (L.zones);
        L.zonesByNote.clear();

        if (layerOnly)
        {
            voiceReleaseRequest[l].value.store (true, std::memory_order_release);
        }
        else
        {
            for (auto& v : sampleVoices.pool.voices)
            {
                if (v.active && v.layer == layer)
                {
                    v.pedalHeld = false;
                    releaseVoice (v);
                }
            }
        }

        // With the layer held, room on the list was made sure of, so the voices are not touched here.
        purgeNeeded = retireZonesWhileSuspended (oldZones);

        // The block clears the layer's buffers itself before the layer renders again.
        if (! layerOnly)
        {
            layerBuffer[l].clear();
            organSendBuffer[l].clear();
        }

        activeNoteCount[l] = 0;
        transposeLedger.forgetLayer (layer);
        lastInstrumentSustain[l].value.store (-1);
        instrumentPitchResetPending[l].store (false);
        nordOrganLayer[l].store (false);

        organLike[l] = false;
        categoryGain[l].store (1.0f);

        // The layer's rotary speaker back to rest (silent delay lines, rotors stopped at their start angles).
        layerChains[l].rotary.prepare (engineSampleRate, engineMaximumBlock);

        if (! keepOrgan)
        {
            solmeaOrgan[l].store (false);
            organFamily[l] = 0;
            lastOrganSustain[l].value.store (-1);
            lastRotaryChoice[l].value.store (-1);
            pendingOrganState[l].reset();

            // The organ stays with the layer for a later organ load, silent and at rest. A state it kept from a
            // newer version belongs to the content that is going away.
            if (auto* organ = organProcessors[l].get())
            {
                organ->setProcessingSuspended (true);
                organ->reset();

                if (auto* controls = dynamic_cast<belvarion::engine::OrganLayerControls*> (organ))
                    controls->releaseNewerState();
            }
        }

        if (! keepSoundFont)
        {
            soundFont[l].store (false);
            lastSoundFontSustain[l].value.store (-1);
            sfPreset[l].store (0);

            {
                const juce::ScopedLock names (namesLock);
                sfPath[l] = {};
            }

            // Deleted later on the message thread.
            outgoingPlayer = std::move (soundFontPlayers[l]);
        }

        if (! keepNord)
        {
            nordActive[l].store (false);
            lastNordSustain[l].value.store (-1);

            {
                const juce::ScopedLock names (namesLock);
                nordPath[l] = {};
                nordSubpath[l] = {};
            }

            if (nordStage != nullptr)
                nordStage->clearLayer (layer);

            // No block runs now, so the engine leaves by exchange and fades out through the layer's declick tail.
            retireNordInstance (std::unique_ptr<belvarion::nord::NordLayerInstance> (
                                    layerNordInstance[l].exchange (nullptr, std::memory_order_acq_rel)),
                                layer);
        }
    }

    // Without keeps, the layer also leaves the Nord program session's owned layers.
    if (! keepOrgan && ! keepNord && ! nordSessionBusy && nordSession.active
        && (nordSession.ownedLayerMask & (1u << layer)) != 0)
    {
        nordSession.ownedLayerMask &= ~(1u << layer);

        for (auto& mapped : nordSession.sectionLayers)
            if (mapped == layer)
                mapped = -1;

        if (nordSession.ownedLayerMask == 0)
        {
            nordSession = ActiveNordProgramSession();
            ++nordSessionEpoch;
        }

        publishNordSessionAtomics();
    }

    if (purgeNeeded)
        schedulePurge();

    freeZonesOnceUnused (oldZones);
    retireSoundFontInstance (std::move (outgoingPlayer));

    {
        const juce::ScopedLock names (namesLock);
        L.timbre = {};
        L.lib = {};
    }

    toneProfileRevision[l] = 0;

    bool holdsInstrument;

    {
        const juce::ScopedLock plugins (pluginLock);
        holdsInstrument = L.instrument != nullptr;
    }

    const bool holdsContent = holdsInstrument || solmeaOrgan[l].load() || soundFont[l].load() || nordActive[l].load();

    if (holdsContent)
        layersWithContent.fetch_or (1u << layer);
    else
        layersWithContent.fetch_and (~(1u << layer));

    if (! keepRestoreTarget && ! holdsInstrument)
        forgetPendingRestore (l);

    sendChangeMessage();
}

std::unique_ptr<juce::AudioPluginInstance> VedizurProcessor::takeOutgoingInstrument (int layer, bool& wasPrepared)
{
    const auto l = (size_t) layer;
    auto& L = layers[l];
    wasPrepared = instrumentPrepared[l].exchange (false);
    std::unique_ptr<juce::AudioPluginInstance> outgoing;

    {
        const juce::ScopedLock plugins (pluginLock);
        outgoing = std::move (L.instrument);
    }

    {
        const juce::ScopedLock names (namesLock);
        L.vstId = {};
        L.vstName = {};
        pendingInstrumentId[l] = {};
        pendingInstrumentState[l] = {};
    }

    return outgoing;
}
