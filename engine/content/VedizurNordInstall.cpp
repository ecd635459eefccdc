// The one door of every Nord engine into a layer: the install swaps a fully built instance in while the audio
// keeps running, the retirement lets the replaced one fade and die on the message thread, and the teardown keeps
// the Nord program session whole when one of its layers is given other content.

#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"

namespace
{
    using belvarion::engine::ProgrammaticChange;

    /** Clears `flag` again on every way out of a scope, an exception included. */
    struct NordInstallBusyReset
    {
        bool& flag;
        bool saved;
        ~NordInstallBusyReset() { flag = saved; }
    };
}

bool VedizurProcessor::commitNordLayerInstance (int layer, std::unique_ptr<belvarion::nord::NordLayerInstance> instance,
                                                const juce::String& path, const juce::String& subpath,
                                                const juce::String& timbreName, const juce::String& libraryName,
                                                const juce::String& categoryName, bool resetParameters)
{
    if (layer < 0 || layer >= numLayers || instance == nullptr)
        return false;

    const auto l = (size_t) layer;
    auto& L = layers[l];

    nordKbHold[l].store (false);

    {
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    // An instrument load still on its way for the layer never lands.
    instrumentRequestGeneration[l].advance();

    {
        const juce::ScopedLock names (namesLock);
        instrumentLoadPending[l] = false;
    }

    const juce::ScopedLock content (contentLock);
    std::unique_ptr<juce::AudioPluginInstance> outgoingInstrument;
    bool outgoingWasPrepared = false;

    {
        // A lone Nord engine is the layer's own: only this layer goes silent while it changes hands, unless the layer
        // belongs to a Nord session or what leaves it reaches shared parts.
        const belvarion::engine::ContentChangeScope change (*this, layerGate, layer, clearTouchesOnlyLayer (layer, true));
        clearLayer (layer, true, false, false, true);

        {
            const belvarion::engine::CallbackLockUnlessLayerOnly callback (*this, change);

            outgoingInstrument = takeOutgoingInstrument (layer, outgoingWasPrepared);

            lastNordSustain[l].value.store (-1);
            instance->markInstalled();
            auto* previous = layerNordInstance[l].exchange (instance.release(), std::memory_order_acq_rel);
            retireNordInstance (std::unique_ptr<belvarion::nord::NordLayerInstance> (previous), layer);
            nordActive[l].store (true);

            {
                const juce::ScopedLock names (namesLock);
                category[l] = categoryName.isEmpty() ? juce::String ("PIANOS") : categoryName;
                nordPath[l] = path;
                nordSubpath[l] = subpath;
                L.timbre = timbreName;
                L.lib = libraryName;
                loadingLabel[l] = {};
                loadingLib[l] = {};
                pendingLoadLabel[l] = {};
                pendingLoadLib[l] = {};
            }

            layersWithContent.fetch_or (1u << layer);
        }

        if (resetParameters)
        {
            const ProgrammaticChange change (programmaticChangeDepth);
            toneProfileRevision[l] = 0;
            resetNordSampleParameters (L);
            *L.lcut = 0.0f;
            *L.hcut = 0.0f;
            *L.eqLow = 0.0f;
            *L.eqMid = 0.0f;
            *L.eqHigh = 0.0f;
            *L.aeq = false;
            *L.on = true;
            *L.mute = false;
            *L.solo = false;
        }

        updateLayerEq (layer);
        // The channel tone EQ jumps to the (possibly reset) band values with fresh filters and no ramp.
        syncLayerThreeBandEq (layer);
    }

    releaseOutgoingInstrument (std::move (outgoingInstrument), outgoingWasPrepared);
    forgetPendingRestore (l);
    sendChangeMessage();
    return true;
}

void VedizurProcessor::retireNordInstance (std::unique_ptr<belvarion::nord::NordLayerInstance> instance, int layer)
{
    if (instance == nullptr)
        return;

    if (layer >= 0 && layer < numLayers)
    {
        const float left = instance->getLastDeltaLeft();
        const float right = instance->getLastDeltaRight();

        // The last output sample of the engine goes into the layer's declick tail, which the audio thread fades.
        if (std::abs (left) > 1.0e-6f || std::abs (right) > 1.0e-6f)
            sampleVoices.pool.handOverDeclick (layer, left, right);
    }

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return; // shutdown: no message loop will run again, the instance goes here

    // The posted call owns the instance; it dies on the message thread once the call is discarded.
    std::shared_ptr<belvarion::nord::NordLayerInstance> held (std::move (instance));
    juce::MessageManager::callAsync ([held = std::move (held)] {});
}

void VedizurProcessor::teardownOwnedNordProgramIfReplacing (int layer)
{
    if (nordSessionBusy || ! nordSession.active)
        return;

    const bool owned = layer >= 0 && layer < numLayers && (nordSession.ownedLayerMask & (1u << layer)) != 0;

    if (layer != nordSession.baseLayer && ! owned)
        return;

    const NordInstallBusyReset busy { nordSessionBusy, false };
    nordSessionBusy = true;
    const uint32_t ownedMask = nordSession.ownedLayerMask;

    nordSession = ActiveNordProgramSession();
    ++nordSessionEpoch;
    publishNordSessionAtomics();

    for (int i = 0; i < numLayers; ++i)
    {
        if (i == layer || (ownedMask & (1u << i)) == 0)
            continue;

        clearLayer (i, false, false, false, false);
        setLayerNoteZone (i, 0, 127);
    }

    if (layer >= 0 && layer < numLayers)
        setLayerNoteZone (layer, 0, 127);
}
