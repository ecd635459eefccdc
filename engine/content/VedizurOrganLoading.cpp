// The built-in organ in a layer: loading it (from the instrument picker, the organ editor, a Nord program or a
// saved state), changing its rendering quality, and restoring one layer's organ from its saved element.
//
// The organ object of a layer is made once and reused, never deleted here, so the audio thread can never be left
// holding a deleted organ. Every change happens on the message thread under `contentLock`, with the engine's
// processing suspended (a load: the layer alone held out of the blocks, when nothing it touches is shared) and the
// organ's own suspension flag set, so neither the engine's block nor the organ's rendering sees a half-changed
// organ.

#include "engine/content/SolmeaOrganLayerSource.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "organ/BoundedValueTreeReader.h"

#include <cmath>

namespace
{
    using belvarion::engine::OrganLayerControls;
    using belvarion::engine::OrganLayerSource;

    constexpr const char* organLibrary = "Solmea Organ Engine";
    constexpr const char* organCategory = "ORGAOS";

    /** The organ renders blocks of any length in sub-blocks, but it and the layer's buffers are sized for at least
        this many samples so that no larger device block needs memory on the audio thread. */
    constexpr int minimumOrganBlock = 8192;

    OrganLayerControls* controlsOf (OrganLayerSource* organ) noexcept
    {
        return dynamic_cast<OrganLayerControls*> (organ);
    }

    /** Raised while the engine writes its own parameters, so MIDI learn can tell them from the user's moves. */
    using belvarion::engine::ProgrammaticChange;

    /** The organ's rotary mode for the layer's rotary choice ("Slow", "Stop", "Fast"): 1 slow, 0 stop, 2 fast. */
    float organRotaryModeFor (int choiceIndex) noexcept
    {
        return choiceIndex == 0 ? 1.0f : (choiceIndex == 1 ? 0.0f : 2.0f);
    }

    /** A saved block in the framework's memory-block text ("count.data"). The framework's own decoder believes the
        count and allocates it before looking at the data, so the count is checked first: digits only, no more
        than the organ would ever read, and no more than the text can carry. False for anything else. */
    bool decodeSavedBlock (const juce::String& text, juce::MemoryBlock& out)
    {
        out.reset();
        const auto trimmed = text.trim();
        const int dot = trimmed.indexOfChar ('.');

        if (dot <= 0 || dot > 9)
            return false;

        const auto countText = trimmed.substring (0, dot);

        if (! countText.containsOnly ("0123456789"))
            return false;

        const auto count = (size_t) countText.getLargeIntValue();
        const auto carried = (size_t) (trimmed.length() - dot - 1) * 6 / 8;

        if (count > solmeaorgan::ValueTreeReadLimits {}.maximumBytes || count > carried)
            return false;

        try
        {
            return out.fromBase64Encoding (trimmed) && out.getSize() == count;
        }
        catch (...)
        {
            out.reset();
            return false;
        }
    }
}

//==============================================================================
juce::String VedizurProcessor::solmeaOrganName (int family)
{
    switch (family)
    {
        case 0: return "Tonewheel Organ";
        case 1: return "Transistor Organ";
        case 2: return "Pipe Organ";
        case 3: return "Vavazoz Hybrid";
        default: return {};
    }
}

uint64_t VedizurProcessor::solmeaOrganSeed (int layer) noexcept
{
    return ((uint64_t) (layer + 1) * 0x9E3779B97F4A7C15ull) ^ 0x4C415945524F5247ull;
}

//==============================================================================
bool VedizurProcessor::loadSolmeaOrganIntoLayer (int layer, solmeaorgan::SolmeaOrganFamily familyRequested,
                                                 const juce::MemoryBlock* savedState, bool applyToneDefaults)
{
    const int requested = (int) familyRequested;

    if (layer < 0 || layer >= numLayers || requested < 0 || requested > 3)
        return false;

    const auto l = (size_t) layer;
    auto& L = layers[l];

    // A Nord program session that owns this layer ends here (unless the session itself is placing an organ). An
    // instrument load still on its way never lands, and the instrument's windows and listeners let go of it before
    // it leaves.
    teardownOwnedNordProgramIfReplacing (layer);
    std::unique_ptr<juce::AudioPluginInstance> outgoingInstrument;
    bool outgoingWasPrepared = false;
    bool ok = false;

    {
        const juce::ScopedLock content (contentLock);
        instrumentRequestGeneration[l].advance();

        {
            const juce::ScopedLock names (namesLock);
            instrumentLoadPending[l] = false;
        }

        {
            juce::AudioPluginInstance* current = nullptr;

            {
                const juce::ScopedLock plugins (pluginLock);
                current = L.instrument.get();
            }

            notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
        }

        if (organProcessors[l] == nullptr)
            setLayerOrganProcessor (layer, organFactory ? organFactory() : belvarion::engine::makeSolmeaOrganLayerSource());

        auto* organ = organProcessors[l].get();

        if (organ == nullptr)
            return false;

        {
            // The organ is the layer's own: only this layer goes silent while it is prepared and set, unless what
            // leaves the layer reaches shared parts.
            const bool layerOnly = clearTouchesOnlyLayer (layer, true);
            const belvarion::engine::ContentChangeScope change (*this, layerGate, layer, layerOnly);

            outgoingWasPrepared = instrumentPrepared[l].load();
            clearLayer (layer, true, true, false, false);

            {
                const juce::ScopedLock plugins (pluginLock);
                outgoingInstrument = std::move (L.instrument);
                instrumentPrepared[l].store (false);

                const juce::ScopedLock names (namesLock);
                L.vstId = {};
                L.vstName = {};
                pendingInstrumentId[l] = {};
                pendingInstrumentState[l] = {};
            }

            organ->setProcessingSuspended (true);
            bool prepared = organ->isPrepared();

            if (enginePrepared.load())
            {
                const int blockSize = std::max (engineMaximumBlock, minimumOrganBlock);

                // Preparation gave the buffers this much room already; with the layer held the blocks own them and
                // size them themselves.
                if (! layerOnly)
                {
                    for (auto* buffer : { &layerBuffer[l], &organSendBuffer[l] })
                    {
                        buffer->setSize (2, blockSize, false, true, true);
                        buffer->clear();
                    }
                }

                const bool fits = prepared && std::abs (organ->preparedSampleRate() - engineSampleRate) <= 0.001
                                  && organ->preparedMaximumBlock() >= blockSize;

                if (! fits)
                {
                    belvarion::engine::OrganPrepareSpec spec;
                    spec.sampleRate = engineSampleRate;
                    spec.maximumBlock = blockSize;
                    spec.seed = solmeaOrganSeed (layer);
                    spec.quality = 1;
                    spec.family = requested;
                    spec.transistorTrim = 0.045f;
                    spec.pipeTrim = 0.082f;
                    spec.pipeTuningA = 440.0f;
                    spec.pipeStereoWidth = 0.72f;

                    // A successful prepare leaves the organ running; it stays suspended until the layer is ready.
                    prepared = organ->prepare (spec);

                    if (prepared)
                        organ->setProcessingSuspended (true);
                }
            }

            const bool stateGiven = savedState != nullptr && savedState->getSize() > 0;
            auto* controls = controlsOf (organ);

            // A load without a state replaces whatever the organ kept from a newer version; a given state replaces
            // it by itself (and a newer one is kept again, to be written back unchanged).
            if (! stateGiven && controls != nullptr)
                controls->releaseNewerState();

            int family = requested;
            // Without a state it takes, the organ starts from its own defaults: nothing of what an earlier organ
            // load, preset or Nord program set on this layer's organ may carry over into this one. (The organ is
            // suspended here; the engines take the values at its next block.)
            bool fromDefaults = false;

            if (prepared)
            {
                if (stateGiven && organ->setStateInformation (savedState->getData(), savedState->getSize()))
                {
                    ok = true;
                }
                else
                {
                    organ->reset();
                    fromDefaults = true;

                    if (controls != nullptr)
                        controls->restoreDefaultSettings();

                    ok = organ->selectFamilyWhileSuspended (requested);
                }

                for (int f = 0; f < 4; ++f)
                    organ->setFamilyOutputTrim (f, 1.0f);

                if (ok)
                    family = organ->activeFamily();

                // The organ now holds this load's sound; a state parked by an earlier load must not be saved in its
                // place.
                pendingOrganState[l].reset();
            }
            else
            {
                // The engine's next preparation prepares the organ and applies this state (or the family).
                if (stateGiven)
                {
                    pendingOrganState[l] = *savedState;
                }
                else
                {
                    pendingOrganState[l].reset();
                    fromDefaults = true;

                    if (controls != nullptr)
                        controls->restoreDefaultSettings();
                }

                ok = true;
            }

            organFamily[l] = family;
            solmeaOrgan[l].store (ok);
            organLike[l] = ok;
            categoryGain[l].store (1.0f);
            lastOrganSustain[l].value.store (-1);
            organIgnoresSustain[l].store (false);

            const auto name = solmeaOrganName (family);

            {
                const juce::ScopedLock names (namesLock);
                L.timbre = name;
                L.lib = organLibrary;
                category[l] = organCategory; // read under the same lock by callers on other threads
                loadingLabel[l] = {};
                loadingLib[l] = {};
                pendingLoadLabel[l] = {};
                pendingLoadLib[l] = {};
            }

            bool rememberedToneApplied = false;

            if (ok)
            {
                layersWithContent.fetch_or (1u << layer);

                if (applyToneDefaults)
                {
                    toneProfileRevision[l] = 0;

                    if (contentToneSteps.applyFactoryShape)
                        contentToneSteps.applyFactoryShape (layer, name, organCategory, false);

                    {
                        const ProgrammaticChange change (programmaticChangeDepth);
                        *L.rotMode = 0;
                        *L.rotAmt = 0.82f;
                    }

                    if (contentToneSteps.applyRememberedTone)
                        rememberedToneApplied = contentToneSteps.applyRememberedTone (layer, name, organLibrary, 0);

                    // A remembered organ tone carries the organ's own rotary mode, a brake included; the layer's
                    // choice can only show it.
                    BelvarionTimbreTone::Settings remembered;

                    if (rememberedToneApplied && toneMemory.recall (layer, name, organLibrary, remembered))
                        organ->setParameterPlain (44, (float) juce::jlimit (0, 3, (int) remembered.rotMode));

                    const ProgrammaticChange change (programmaticChangeDepth);
                    *L.on = true;
                    *L.mute = false;
                    *L.solo = false;
                }
            }
            else
            {
                layersWithContent.fetch_and (~(1u << layer));
            }

            updateLayerEq (layer);
            syncLayerThreeBandEq (layer);

            const int choice = L.rotMode != nullptr ? L.rotMode->getIndex() : 1;
            lastRotaryChoice[l].value.store (choice);

            // The organ's rotary follows the layer's own rotary settings whenever the organ did not bring its own
            // (a saved state) and no remembered tone has set it.
            if (ok && ! rememberedToneApplied && (applyToneDefaults || fromDefaults))
            {
                organ->setParameterPlain (44, organRotaryModeFor (choice));

                if (L.rotAmt != nullptr)
                    organ->setParameterPlain (45, L.rotAmt->get());
            }

            organ->setProcessingSuspended (! ok);
        }

        releaseOutgoingInstrument (std::move (outgoingInstrument), outgoingWasPrepared);

        if (ok)
            forgetPendingRestore (l);

        sendChangeMessage();
    }

    return ok;
}

//==============================================================================
bool VedizurProcessor::setSolmeaOrganQuality (int layer, int quality, juce::String* error)
{
    if (layer < 0 || layer >= numLayers || ! solmeaOrgan[(size_t) layer].load())
        return false;

    const auto l = (size_t) layer;
    const juce::ScopedLock content (contentLock);
    auto* organ = organProcessors[l].get();

    if (organ == nullptr || ! organ->isPrepared())
        return false;

    auto* controls = controlsOf (organ);
    bool changed = false;
    juce::String reason;

    {
        // The organ is the layer's own: only this layer goes silent while it is prepared again (what its keys did
        // in those blocks reaches it when it is back).
        const belvarion::engine::LayerSuspendScope held (layerGate, layer);
        organ->setProcessingSuspended (true);

        if (controls != nullptr)
            changed = controls->changeQuality (quality, reason);
        else
            reason = juce::String::fromUTF8 ("Este órgão não permite mudar a qualidade.");

        if (changed)
        {
            for (int f = 0; f < 4; ++f)
                organ->setFamilyOutputTrim (f, 1.0f);

            lastOrganSustain[l].value.store (-1);
        }

        // A change that failed has put the previous quality back where it could: the layer keeps playing at it.
        // Only an organ that is no longer prepared stays silent.
        organ->setProcessingSuspended (! organ->isPrepared());
    }

    if (changed)
    {
        sendChangeMessage();
        return true;
    }

    juce::Logger::writeToLog ("ORGAO: canal " + juce::String (layer + 1) + ": " + reason);

    if (error != nullptr)
        *error = reason;

    return false;
}

//==============================================================================
bool VedizurProcessor::restoreOrganLayerFromXml (int layer, const juce::XmlElement& element)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    // A family outside 0..3 is ignored, not clamped: the default family plays instead.
    const int savedFamily = element.getIntAttribute ("organFamily", 0);
    const int family = savedFamily >= 0 && savedFamily <= 3 ? savedFamily : 0;

    juce::MemoryBlock state;
    const bool haveState = decodeSavedBlock (element.getStringAttribute ("organState"), state) && state.getSize() > 0;

    // A successful load ends the layer's pending restore; a failed one leaves it pending, so the next capture
    // writes the saved label back.
    return loadSolmeaOrganIntoLayer (layer, (solmeaorgan::SolmeaOrganFamily) family, haveState ? &state : nullptr, false);
}
