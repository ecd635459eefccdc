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

    /** A key still held when the new zones arrive: it sounds again on them. */
    struct HeldKeyRestart
    {
        int note = 0, velocity = 0, channel = 0;
        uint64_t noteId = 0;
    };

    constexpr float padCategoryGain = 1.6788040f; // +4.5 dB

    int lowestHoldingChannel (uint16_t mask) noexcept
    {
        for (int c = 0; c < 16; ++c)
            if ((mask & (1u << c)) != 0)
                return c + 1;

        return 0;
    }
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
    std::array<HeldKeyRestart, SampleVoicePool::numVoices> restarts;
    int restartCount = 0;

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
        // 9.
        const belvarion::engine::SuspendScope suspended (*this);

        {
            const juce::ScopedLock callback (getCallbackLock());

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
            layerBuffer[l].clear();
            organSendBuffer[l].clear();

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

            // 18. Keys still held sound again on the new zones; every old voice of the layer goes into its release
            // (it keeps reading the old zones, which wait on the retirement list).
            auto& pool = sampleVoices.pool;

            for (auto& v : pool.voices)
            {
                if (! v.active || v.layer != layer)
                    continue;

                if (! v.released && ! v.pedalHeld && v.note >= 0 && v.note <= 127 && restartCount < (int) restarts.size())
                {
                    const uint16_t mask = pool.noteChannelMask[v.note];

                    if (mask != 0)
                    {
                        const bool ownChannel = v.channel >= 1 && v.channel <= 16 && (mask & (1u << (v.channel - 1))) != 0;
                        restarts[(size_t) restartCount++] = { v.note, v.velocity,
                                                              ownChannel ? v.channel : lowestHoldingChannel (mask),
                                                              v.noteSerial };
                    }
                }

                v.pedalHeld = false;
                pool.releaseVoice (v);
            }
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

        // 22. The old zones retire; the held keys start on the new ones, with the tone just set.
        {
            const juce::ScopedLock callback (getCallbackLock());
            purgeNeeded = retireZonesWhileSuspended (oldZones);
            refreshSampleVoiceSettings();

            for (int r = 0; r < restartCount; ++r)
            {
                const auto& k = restarts[(size_t) r];
                startVoiceForLayer (layer, k.note, k.velocity, k.channel, k.noteId);
            }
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
