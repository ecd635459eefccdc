// Committing a loaded timbre: the result of a load job becomes the layer's only content. Everything the audio
// thread could see changes with processing suspended; what can be prepared beforehand (the note index of the new
// zones, the velocity table, room on the retirement list) is made before, so that the time the engine is held off
// stays short and nothing is allocated while the callback lock is held.

#include "engine/content/OrganLayerControls.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/content/TimbreZone.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using belvarion::engine::ProgrammaticChange;

    constexpr float padCategoryGain = 1.6788040f; // +4.5 dB

}

//==============================================================================
void VedizurProcessor::buildZoneIndex (const ZoneList& zones, SampleZoneIndex& index)
{
    index.clear();

    for (const auto& zone : zones)
    {
        if (zone == nullptr || zone->keyLo > 127 || zone->keyHi < 0 || zone->keyLo > std::min (zone->keyHi, 127))
            continue;

        for (int n = std::max (zone->keyLo, 0); n <= std::min (zone->keyHi, 127); ++n)
            index.byNote[(size_t) n].push_back (zone.get());
    }

    index.zoneCount = (int) zones.size();
}

void VedizurProcessor::rebuildZoneIndex (Layer& layer)
{
    buildZoneIndex (layer.zones, layer.zonesByNote);
}

//==============================================================================
void VedizurProcessor::finishLayerLoad (int layer, ZoneList zones, const juce::String& name, const juce::String& lib,
                                        const juce::String& categoryArgument, int generation, bool applyToneDefaults,
                                        const juce::String& failureReason,
                                        const std::vector<belvarion::engine::LeftOutFile>& leftOut)
{
    if (layer < 0 || layer >= numLayers)
    {
        reclaimZonesAsync (std::move (zones));
        return;
    }

    const auto l = (size_t) layer;
    auto& L = layers[l];
    const juce::ScopedLock content (contentLock);

    // 1. A result that a newer request or a clear overtook never reaches the layer.
    if (generation != loadGeneration[l].load())
    {
        reclaimZonesAsync (std::move (zones));
        sendChangeMessage();
        return;
    }

    // 2. Nothing decoded: the layer keeps what it had and shows the failure.
    if (zones.empty())
    {
        {
            const juce::ScopedLock names (namesLock);
            loadingLabel[l] = {};
            loadingLib[l] = {};
        }

        updateHostDisplay (ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
        reportLayerLoadFailure (layer, name, failureReason.isNotEmpty() ? failureReason
                                                                        : belvarion::engine::loadfailure::noSamples());
        return;
    }

    // 3–6.
    const auto defaults = zones.front()->toneDefaults;

    {
        const juce::ScopedLock names (namesLock);
        loadFailureText[l] = {};
    }

    loadFailed[l].store (false);
    forgetUntoldLoadFailure (layer);
    rememberOutgoingTimbreTone (layer);

    auto timbreCategory = categoryArgument;

    if (timbreCategory.isEmpty())
        for (const auto& e : entries)
            if (e.name == name)
            {
                timbreCategory = e.category;
                break;
            }

    const bool organ = looksLikeOrgan (name, timbreCategory);
    const bool padLike = timbreCategory.equalsIgnoreCase ("PADS") || timbreCategory.equalsIgnoreCase ("AMBIENCIAS");

    // 8. A hosted instrument asked for after this timbre wins.
    {
        const juce::ScopedLock names (namesLock);

        if (pendingInstrumentId[l].isNotEmpty())
        {
            loadingLabel[l] = {};
            loadingLib[l] = {};
            reclaimZonesAsync (std::move (zones));
            sendChangeMessage();
            return;
        }
    }

    // Prepared before the engine is held off: the new note index, the velocity table and room to retire the old
    // zones.
    SampleZoneIndex index;
    buildZoneIndex (zones, index);
    std::array<float, 128> velocityTable {};
    buildVelocityLut (zones, velocityTable);
    reserveZoneRetirement();

    ZoneList oldZones;
    std::unique_ptr<juce::AudioPluginInstance> outgoingInstrument;
    std::unique_ptr<belvarion::engine::SoundFontLayerSource> outgoingPlayer;
    bool outgoingWasPrepared = false;
    bool purgeNeeded = false;

    // The hosted instrument's windows and listeners let go of it before it leaves.
    {
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    {
        // 9. Only this layer goes silent while its timbre changes, unless what leaves it reaches shared parts (or
        // the old zones could not wait on the retirement list): then the whole engine waits.
        const bool layerOnly = clearTouchesOnlyLayer (layer, true);
        const belvarion::engine::ContentChangeScope change (*this, layerGate, layer, layerOnly);

        {
            const belvarion::engine::CallbackLockUnlessLayerOnly callback (*this, change);

            // 10–13. The old zones leave (no new note finds them), the new ones arrive.
            oldZones = std::move (L.zones);
            outgoingWasPrepared = instrumentPrepared[l].exchange (false);

            {
                const juce::ScopedLock plugins (pluginLock);
                outgoingInstrument = std::move (L.instrument);
            }

            {
                const juce::ScopedLock names (namesLock);
                loadingLabel[l] = {};
                loadingLib[l] = {};
                pendingInstrumentId[l] = {};
                pendingInstrumentState[l] = {};
                L.vstId = {};
                L.vstName = {};
                L.timbre = name;
                L.lib = lib;
                category[l] = timbreCategory; // read under the same lock by callers on other threads
            }

            L.zones = std::move (zones);
            L.zonesByNote.swap (index);

            // 14. The organ goes silent and stays with the layer at rest.
            organLike[l] = organ;
            categoryGain[l].store (padLike ? padCategoryGain : 1.0f);
            solmeaOrgan[l].store (false);
            organFamily[l] = 0;
            pendingOrganState[l].reset();
            lastOrganSustain[l].value.store (-1);
            lastRotaryChoice[l].value.store (-1);

            // With the layer held the block clears its buffers itself before the layer renders again.
            if (! layerOnly)
            {
                layerBuffer[l].clear();
                organSendBuffer[l].clear();
            }

            if (auto* organProcessor = organProcessors[l].get())
            {
                organProcessor->setProcessingSuspended (true);
                organProcessor->reset();

                if (auto* controls = dynamic_cast<belvarion::engine::OrganLayerControls*> (organProcessor))
                    controls->releaseNewerState();
            }

            layerChains[l].rotary.prepare (engineSampleRate, engineMaximumBlock);
            layersWithContent.fetch_or (1u << layer);

            // 15–16. SoundFont and Nord content off.
            soundFont[l].store (false);
            lastSoundFontSustain[l].value.store (-1);
            outgoingPlayer = std::move (soundFontPlayers[l]);
            nordActive[l].store (false);
            lastNordSustain[l].value.store (-1);
            lastInstrumentSustain[l].value.store (-1);
            instrumentPitchResetPending[l].store (false);
            activeNoteCount[l] = 0;
            transposeLedger.forgetLayer (layer);

            if (nordStage != nullptr)
                nordStage->clearLayer (layer);

            {
                const juce::ScopedLock names (namesLock);
                sfPath[l] = {};
                nordPath[l] = {};
                nordSubpath[l] = {};
            }

            // 17.
            L.velocityLut = velocityTable;
        }

        // 19. Tone (parameter writes reach the host's listeners; processing stays suspended).
        if (applyToneDefaults)
        {
            toneProfileRevision[l] = defaults.profileRevision;

            if (contentToneSteps.applyFactoryShape)
                contentToneSteps.applyFactoryShape (layer, name, timbreCategory, true);

            {
                const ProgrammaticChange change (programmaticChangeDepth);
                *L.rvb = 0.0f;
                *L.comp = 0.0f;
                *L.dly = 0.0f;
            }

            applySidecarToneDefaults (layer, defaults);

            if (contentToneSteps.applyRememberedTone)
                contentToneSteps.applyRememberedTone (layer, name, lib, defaults.profileRevision);

            const ProgrammaticChange change (programmaticChangeDepth);
            *L.on = true;
            *L.mute = false;
            *L.solo = false;
        }
        else
        {
            int saved = 0;

            {
                const juce::ScopedLock names (namesLock);

                if (restorePending[l].load())
                    saved = pendingToneRevision[l];
            }

            if (defaults.profileRevision > saved)
                applySidecarToneDefaults (layer, defaults);

            toneProfileRevision[l] = std::max (saved, defaults.profileRevision);
        }

        // A demo-set layer gets its demo send and compression back after the tone steps reset them.
        applyShowroomAfterCommit (layer, generation);

        // 20–21.
        updateLayerEq (layer);
        syncLayerThreeBandEq (layer);

        // 18 and 22. Every old voice of the layer goes into its release (it keeps reading the old zones, which wait
        // on the retirement list) and the keys still held sound again on the new zones, with the tone just set.
        // With the layer held the voices belong to the blocks that go on: the block does it in the layer's first
        // block back (and room on the list was made sure of, so retiring touches no voice).
        if (layerOnly)
        {
            purgeNeeded = retireZonesWhileSuspended (oldZones);
            voiceRestartRequest[l].value.store (true, std::memory_order_release);
        }
        else
        {
            const juce::ScopedLock callback (getCallbackLock());
            refreshSampleVoiceSettings();
            releaseLayerVoices (layer, true);
            purgeNeeded = retireZonesWhileSuspended (oldZones);
        }
    }

    // 23. Outside the engine's hold: what left the layer is freed where it is safe.
    if (purgeNeeded)
        schedulePurge();

    freeZonesOnceUnused (oldZones);
    retireSoundFontInstance (std::move (outgoingPlayer));

    releaseOutgoingInstrument (std::move (outgoingInstrument), outgoingWasPrepared);

    // 24.
    forgetPendingRestore (l);

    // The timbre plays without the files it could not use: the screen says which, and why.
    if (! leftOut.empty())
    {
        juce::StringArray files;

        for (const auto& f : leftOut)
            files.add (f.fileName);

        juce::Logger::writeToLog ("BIBLIOTECA: timbre " + name + " no canal " + juce::String (layer + 1) + " sem "
                                  + files.joinIntoString (", "));
        const juce::ScopedLock names (namesLock);
        untoldLeftOutFiles.push_back ({ layer, name, leftOut });
    }

    // 25.
    updateHostDisplay (ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
    sendChangeMessage();
}
