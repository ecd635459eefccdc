// A hosted instrument plug-in in a layer: the request, the checks that it really is a usable instrument, the
// installation with the audio held off, the removal, and what a restore whose plug-in failed leaves behind (an empty
// layer that keeps its saved identity, so a save in between writes it back).

#include "engine/content/ProgrammaticChange.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"
#include "plugins/PluginRoles.h"

namespace
{
    using belvarion::engine::SuspendScope;

    /** One sampler family renders every output bus unless told otherwise; the layer only takes its main output. */
    void keepOnlyTheMainOutputOfSamplerFamily (const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
    {
        // The name is looked for in four places, ignoring case, since any one of them may lack it.
        const auto named = [] (const juce::String& text) { return text.containsIgnoreCase ("kontakt"); };

        if (! (named (d.name) || named (d.descriptiveName) || named (d.fileOrIdentifier) || named (instance.getName())))
            return;

        if (instance.getBusCount (false) <= 1)
            return;

        auto layout = instance.getBusesLayout();

        // Starts at 1 because bus 0 is the main output: of 16 buses, 1 to 15 are switched off and
        // 0 keeps its layout.
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            layout.outputBuses.getReference (bus) = juce::AudioChannelSet::disabled();

        // Has to happen before the plug-in is prepared, as the caller does. The result is not
        // checked, so a plug-in that refuses the layout is loaded with the one it has.
        instance.setBusesLayout (layout);
    }

    // A processing buffer carries inputs and outputs in the same channels, so the wider side
    // decides: 2 in and 8 out need 8.
    int widestChannelsOf (const juce::AudioPluginInstance& instance)
    {
        return std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }
}

//==============================================================================
bool VedizurProcessor::loadInstrumentPlugin (int layer, const juce::PluginDescription& d, bool userLoad,
                                             const juce::MemoryBlock* state, PluginLoadCompletion completion)
{
    // This refusal is silent: nothing is reported or changed and the completion is not called.
    if (! isLayer (layer) || hostHooks.pluginFormatManager() == nullptr)
        return false;

    forgetUntoldLoadFailure (layer);

    // A blocked plug-in is refused before the generation advances, so the layer keeps its content
    // and a load already under way goes on. The user is told, but the completion is not called.
    if (isHostedPluginBlocked (d))
    {
        reportLayerLoadFailure (layer, d.name, juce::String::fromUTF8 ("plug-in em quarentena"));
        return false;
    }

    const auto l = (size_t) layer;
    uint64_t g = 0;

    try
    {
        // The load ends after this call has returned, so the state is copied while the caller's
        // pointer is still valid.
        juce::MemoryBlock stateCopy;

        if (state != nullptr && state->getSize() > 0)
            stateCopy = *state;

        const auto id = d.createIdentifierString();
        const auto stateText = stateCopy.getSize() > 0 ? stateCopy.toBase64Encoding() : juce::String();

        // Overtakes any earlier load of this layer. A result that still carries the old generation
        // is dropped in finishInstrumentPluginLoad.
        g = instrumentRequestGeneration[l].advance();

        {
            const juce::ScopedLock names (namesLock);
            pendingInstrumentId[l] = id;
            pendingInstrumentState[l] = stateText;
            pendingInstrumentDescription[l] = d;
            hasPendingInstrumentDescription[l] = true;
            instrumentLoadPending[l] = true;

            // A restore still waiting for this layer now waits for this plug-in.
            if (restorePending[l].load())
            {
                // The restore's target is redirected: the timbre it was waiting for is dropped and
                // the plug-in takes its place. A user's load stores no state here because
                // finishInstrumentPluginLoad does not apply one for it.
                pendingTimbre[l] = {};
                pendingLib[l] = {};
                pendingVstId[l] = id;
                pendingVstState[l] = userLoad ? juce::String() : stateText;
            }
        }

        // `d` and the state are captured by value, since both must last until the instance
        // arrives.
        createHostedInstanceAsync (d, [layer, g, d, userLoad, stateCopy, completion]
                                      (VedizurProcessor& engine, std::unique_ptr<juce::AudioPluginInstance> instance,
                                       const juce::String& error)
        {
            engine.finishInstrumentPluginLoad (layer, g, d, userLoad, stateCopy, std::move (instance), error, completion);
        });

        return true;
    }
    catch (...)
    {
    }

    bool cleared = false;

    {
        // The names lock comes before the generation's lock here and in the failure paths below;
        // taking them the other way round could deadlock.
        const juce::ScopedLock names (namesLock);
        const std::lock_guard<std::mutex> generation (instrumentRequestGeneration[l].lock());

        if (g != 0 && instrumentRequestGeneration[l].value() == g)
        {
            instrumentLoadPending[l] = false;

            // A restore that could not start keeps its pending identity, while a choice by the
            // user that failed leaves nothing to wait for.
            if (userLoad)
            {
                pendingInstrumentId[l] = {};
                pendingInstrumentState[l] = {};
                hasPendingInstrumentDescription[l] = false;
            }

            cleared = true;
        }
    }

    // Called after both locks are released. The user's request had replaced whatever the restore
    // was waiting for, so the restore ends with it.
    if (cleared && userLoad)
        completeLayerStateRestore (layer);

    return false;
}

//==============================================================================
void VedizurProcessor::finishInstrumentPluginLoad (int layer, uint64_t g, const juce::PluginDescription& d, bool userLoad,
                                                   juce::MemoryBlock state, std::unique_ptr<juce::AudioPluginInstance> instance,
                                                   const juce::String& error, PluginLoadCompletion completion)
{
    // An overtaken result is dropped without a word: the parameter deletes the instance, and
    // neither the completion nor the failure report is used.
    if (! isLayer (layer) || ! instrumentRequestGeneration[(size_t) layer].isCurrent (g))
        return;

    const auto l = (size_t) layer;
    auto& L = layers[l];
    auto& generation = instrumentRequestGeneration[l];

    if (hostedPluginFinishDeferrals.load() > 0)
    {
        struct Parked
        {
            juce::PluginDescription description;
            juce::MemoryBlock state;
            std::unique_ptr<juce::AudioPluginInstance> instance;
            juce::String error;
            PluginLoadCompletion completion;
        };

        // Shared because std::function must be copyable and the instance is not. The description
        // is stored too, since `d` is a reference that need not outlive this call.
        auto parked = std::make_shared<Parked>();
        parked->description = d;
        parked->state = std::move (state);
        parked->instance = std::move (instance);
        parked->error = error;
        parked->completion = std::move (completion);

        juce::WeakReference<VedizurProcessor> weak (this);
        // Runs the whole method again, so a request overtaken while parked is still dropped. The
        // contents are moved out, which makes it good for one run.
        std::function<void()> rerun = [weak, layer, g, userLoad, parked]
        {
            if (auto* engine = weak.get())
                engine->finishInstrumentPluginLoad (layer, g, parked->description, userLoad, std::move (parked->state),
                                                    std::move (parked->instance), parked->error, std::move (parked->completion));
        };

        {
            // The swapped-out older result is destroyed with `rerun` after the lock is released,
            // so no plug-in is deleted while the lock is held.
            const juce::ScopedLock sl (deferredFinishLock);
            std::swap (deferredInstrumentFinishes[l], rerun);
        }

        return; // an older parked result of this layer goes with `rerun` here, without its completion
    }

    // A failure of the layer's latest request is told on screen as well; an overtaken one is not news.
    const auto fail = [&] (const juce::String& message)
    {
        // Read before failInstrumentLoad, because the completion called there may start a new
        // load, and this failure would then look overtaken and go unreported.
        const bool current = instrumentRequestGeneration[(size_t) layer].isCurrent (g);
        failInstrumentLoad (layer, g, userLoad, completion, message);

        if (current)
            reportLayerLoadFailure (layer, d.name, message);
    };

    // Asked again because time has passed since the request, in creating the plug-in and perhaps
    // in waiting out a deferral.
    if (isHostedPluginBlocked (d))
    {
        juce::Logger::writeToLog ("PLUGIN: instrumento bloqueado durante carga assincrona " + d.fileOrIdentifier);
        fail ("Plugin foi colocado em quarentena durante a carga");
        return;
    }

    if (instance == nullptr)
    {
        juce::Logger::writeToLog ("PLUGIN: falha ao criar instrumento " + d.name + ": " + error);
        fail (error);
        return;
    }

    // Held until the method returns, so a removal through clearInstrumentPlugin cannot interleave
    // with the installation. It is taken before the suspension in both places.
    const juce::ScopedLock content (contentLock);

    // Whatever leaves here without being installed is released (when it was prepared) and then deleted.
    bool prepared = false;
    // Declared after the content lock and `prepared`, so it runs before either of them goes away.
    // Once the plug-in is installed `instance` is null and nothing happens here.
    const juce::ScopeGuard dropUninstalled { [&]
    {
        if (instance != nullptr && prepared)
            releasePluginResourcesNoThrow (instance.get());

        instance.reset();
    } };

    juce::String failure;

    try
    {
        // Comes before preparing, so the plug-in is prepared with its final bus layout and the
        // channel counts read below describe that layout.
        keepOnlyTheMainOutputOfSamplerFamily (d, *instance);

        // Set first so that a plug-in that throws while preparing is released as well as deleted.
        prepared = true;
        instance->setRateAndBufferSizeDetails (engineSampleRate, std::max (64, engineMaximumBlock));
        instance->prepareToPlay (engineSampleRate, std::max (64, engineMaximumBlock));

        // Only a restore applies the saved state; a plug-in the user has just chosen starts with
        // its own defaults even if a state was passed.
        if (! userLoad && state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());

        const bool midi = instance->acceptsMidi();
        const int outputs = instance->getTotalNumOutputChannels();
        const int inputs = instance->getTotalNumInputChannels();

        // A plug-in that does not declare itself an instrument must behave like one: no inputs,
        // MIDI accepted and at least one output. So 0 in and 2 out with MIDI passes, and 2 in and
        // 2 out is refused as an effect. A declared instrument may have inputs but still needs an
        // output and MIDI.
        if (! d.isInstrument && ! BelvarionPluginScan::categoriaDeclaraInstrumento (d.category))
        {
            if (! (inputs == 0 && midi && outputs > 0))
                failure = "Plugin validado como efeito, nao instrumento";
        }
        else if (outputs <= 0)
        {
            failure = "Instrumento nao oferece saida de audio";
        }
        else if (! midi)
        {
            failure = "Instrumento nao aceita MIDI";
        }
    }
    catch (...)
    {
        failure = "Plugin falhou durante prepare/restore";
    }

    if (failure.isNotEmpty())
    {
        fail (failure);
        return;
    }

    // What the plug-in reports of itself from here on is its own change, not its load's.
    instance->addListener (&hostedPluginChanges);

    juce::String id2, name;
    bool looksOrgan = false;

    // Work that may throw is done before anything is removed, so a failure here leaves the layer's
    // content in place. The outgoing tone has to be remembered now, while the old content is still
    // in the layer.
    try
    {
        id2 = d.createIdentifierString();
        name = d.name;
        looksOrgan = looksLikeOrgan (name, {});
        rememberOutgoingTimbreTone (layer);
    }
    catch (...)
    {
        fail ("Plugin falhou antes do commit no canal");
        return;
    }

    try
    {
        // The scratch must be wide enough before the instrument goes live, because the audio
        // thread may use it in the first block after the installation and must not allocate.
        const SuspendScope suspended (*this);
        reserveInstrumentScratchFor (*instance);
    }
    catch (...)
    {
        fail ("Plugin nao conseguiu reservar o buffer do canal");
        return;
    }

    // Last check before the old content is touched: an overtaken request leaves the layer as it
    // found it.
    if (! generation.isCurrent (g))
        return;

    if (isHostedPluginBlocked (d))
    {
        fail ("Plugin foi colocado em quarentena antes do commit");
        return;
    }

    // A Nord program session owning the layer ends first; the layer's other content goes now.
    teardownOwnedNordProgramIfReplacing (layer);
    clearLayer (layer, true, false, false, false);

    // Ending the program session and clearing the layer run without the generation's lock, so a
    // newer request may have arrived; the layer is then left to it.
    if (! generation.isCurrent (g))
        return;

    {
        // The pointer is read under the plug-in lock but the notice is given after releasing it,
        // so whatever listens does not run with that lock held.
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    if (isHostedPluginBlocked (d))
    {
        fail ("Plugin foi colocado em quarentena antes do commit");
        return;
    }

    // Declared outside the suspended block so that the old sources are released and deleted after
    // the audio has resumed.
    std::unique_ptr<juce::AudioPluginInstance> outgoing;
    std::unique_ptr<belvarion::engine::SoundFontLayerSource> outgoingPlayer;
    bool outgoingWasPrepared = false;
    bool installed = false;

    {
        const SuspendScope suspended (*this);

        {
            // The order is callback, plug-ins, names and last the generation, as in
            // finishFailedInstrumentStateRestore. Any new code that needs several of these must
            // follow it.
            const juce::ScopedLock callback (getCallbackLock());
            const juce::ScopedLock plugins (pluginLock);
            const juce::ScopedLock names (namesLock);

            // Plug-in, identity and all pending marks change together or not at all. If the
            // request was overtaken, `instance` is not moved and the guard above deletes it.
            installed = generation.commitIfCurrent (g, [&]
            {
                outgoingWasPrepared = instrumentPrepared[l].exchange (false);
                outgoing = std::move (L.instrument);
                L.instrument = std::move (instance);
                instrumentPrepared[l].store (true);
                // What was last sent to the old instrument says nothing about the new one, so the
                // sustain memory goes back to -1 and a pitch reset is requested.
                lastInstrumentSustain[l].value.store (-1);
                instrumentPitchResetPending[l].store (true);
                L.vstId = id2;
                L.vstName = name;

                pendingInstrumentId[l] = {};
                pendingInstrumentState[l] = {};
                hasPendingInstrumentDescription[l] = false;
                instrumentLoadPending[l] = false;
                // Installing settles the restore as well as the load. Left in place, these fields
                // would still describe the layer as waiting for other content.
                pendingTimbre[l] = {};
                pendingLib[l] = {};
                pendingVstId[l] = {};
                pendingVstState[l] = {};
                pendingToneRevision[l] = 0;
                pendingContentAttributes[l].clear();
                restorePending[l].store (false);

                category[l] = {};
                toneProfileRevision[l] = 0;
                organLike[l] = looksOrgan;
                categoryGain[l].store (1.0f);

                // A layer plays one kind of source, so the marks and paths of the other kinds are
                // cleared in the same step. The player itself is only moved out here and is
                // retired after the suspension.
                soundFont[l].store (false);
                lastSoundFontSustain[l].value.store (-1);
                sfPath[l] = {};
                outgoingPlayer = std::move (soundFontPlayers[l]);

                nordActive[l].store (false);
                lastNordSustain[l].value.store (-1);
                nordPath[l] = {};
                nordSubpath[l] = {};

                // One bit per layer: layer 2 sets the value 4 and leaves the other layers' bits as
                // they are.
                layersWithContent.fetch_or (1u << layer);
            });
        }

        if (installed)
        {
            // The new instrument's tone: a fresh choice takes the factory shape and what was remembered for this
            // plug-in; every installation brings the layer's EQs to their current settings.
            try
            {
                // Still suspended, but the three locks above have been released, so these steps
                // may take locks of their own. An exception is only logged, because the instrument
                // is already installed and the load counts as a success.
                if (userLoad)
                {
                    if (contentToneSteps.applyFactoryShape)
                        contentToneSteps.applyFactoryShape (layer, name, {}, false);

                    if (contentToneSteps.applyRememberedTone)
                        contentToneSteps.applyRememberedTone (layer, name, "@PLUGIN/" + id2, 0);
                }

                // Follows the tone steps so that the EQs take up the settings those steps may just
                // have changed.
                updateLayerEq (layer);
                syncLayerThreeBandEq (layer);
            }
            catch (...)
            {
                juce::Logger::writeToLog ("PLUGIN: instrumento instalado; defaults/EQ nao puderam ser aplicados");
            }
        }
    }

    if (! installed)
        return;

    retireSoundFontInstance (std::move (outgoingPlayer));

    if (outgoingWasPrepared)
        releasePluginResourcesNoThrow (outgoing.get());

    // Deleted before the completion is called, so by then the old plug-in no longer exists.
    outgoing.reset();
    sendChangeMessage();

    if (generation.isCurrent (g))
        invokePluginLoadCompletionNoThrow (completion, true, {});
}

// Withdraws a failed request. A restore still waiting for this plug-in empties the layer and keeps
// the saved identity; otherwise the layer's present content stays. For an overtaken request
// neither the state changes nor the completion is called.
void VedizurProcessor::failInstrumentLoad (int layer, uint64_t g, bool userLoad, const PluginLoadCompletion& completion,
                                           const juce::String& message)
{
    const auto l = (size_t) layer;
    auto& generation = instrumentRequestGeneration[l];

    if (! userLoad && restorePending[l].load())
    {
        // The saved identity stays pending; the layer is emptied.
        if (finishFailedInstrumentStateRestore (layer, g) && generation.isCurrent (g))
            invokePluginLoadCompletionNoThrow (completion, false, message);

        return;
    }

    {
        const juce::ScopedLock names (namesLock);
        const std::lock_guard<std::mutex> guard (generation.lock());

        // Zero means that no generation was ever taken, and a different value that a newer request
        // now owns the pending fields.
        if (g == 0 || generation.value() != g)
            return;

        instrumentLoadPending[l] = false;

        if (userLoad)
        {
            pendingInstrumentId[l] = {};
            pendingInstrumentState[l] = {};
            hasPendingInstrumentDescription[l] = false;
        }
    }

    // A user's load had taken over any restore waiting on this layer, so its failure ends that
    // restore too. This waits until the locks above are released.
    if (userLoad)
        forgetPendingRestore (l);

    sendChangeMessage();
    invokePluginLoadCompletionNoThrow (completion, false, message);
}

// Leaves the layer empty after a restore whose plug-in failed. The pending identity fields are not
// cleared here and `restorePending` is raised again. Returns true when the request was still
// current at the moment of detaching; on false the caller does not call the completion.
bool VedizurProcessor::finishFailedInstrumentStateRestore (int layer, uint64_t g)
{
    if (! isLayer (layer) || ! instrumentRequestGeneration[(size_t) layer].isCurrent (g))
        return false;

    const auto l = (size_t) layer;
    auto& L = layers[l];
    auto& generation = instrumentRequestGeneration[l];

    // Runs before the suspension and without the generation's lock, which is why the generation is
    // checked right after it and once more before detaching.
    clearLayer (layer, true, false, false, false);

    if (! generation.isCurrent (g))
        return false;

    {
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    // Outlives the block below, so the plug-in is detached under the locks but released and
    // deleted after they are gone.
    std::unique_ptr<juce::AudioPluginInstance> detached;
    bool wasPrepared = false;
    bool acted = false;

    {
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());
        const juce::ScopedLock plugins (pluginLock);
        const juce::ScopedLock names (namesLock);
        const std::lock_guard<std::mutex> guard (generation.lock());

        if (generation.value() == g)
        {
            acted = true;
            wasPrepared = instrumentPrepared[l].exchange (false);
            detached = std::move (L.instrument);
            transposeLedger.forgetLayer (layer);
            lastInstrumentSustain[l].value.store (-1);
            // There is no instrument left to receive a pitch reset, so a request for one is
            // withdrawn instead of being left for the next plug-in.
            instrumentPitchResetPending[l].store (false);
            L.vstId = {};
            L.vstName = {};
            instrumentLoadPending[l] = false;
            restorePending[l].store (true);
            category[l] = {};
            organLike[l] = false;
            categoryGain[l].store (1.0f);
            // Clears this layer's bit alone: with layers 0 to 2 in use the mask is 7, and emptying
            // layer 2 makes it 3.
            layersWithContent.fetch_and (~(1u << layer));
        }
    }

    if (! acted)
        return false;

    if (wasPrepared)
        releasePluginResourcesNoThrow (detached.get());

    detached.reset();
    sendChangeMessage();
    return true;
}

//==============================================================================
void VedizurProcessor::reserveInstrumentScratchFor (const juce::AudioPluginInstance& instance)
{
    // At least stereo, and never less than what is already reserved. An 8-output instrument raises
    // a reservation of 2 to 8, and a stereo one loaded later leaves it at 8.
    int channels = std::max ({ 2, widestChannelsOf (instance), instrumentScratchChannels });

    {
        // Released before the callback lock is taken below. Elsewhere the callback lock comes
        // first, so holding this one while waiting for it could deadlock.
        const juce::ScopedLock plugins (pluginLock);

        for (auto& L : layers)
            if (L.instrument != nullptr)
                channels = std::max (channels, widestChannelsOf (*L.instrument));
    }

    // The floor is 8192 frames: a maximum block of 512 reserves 8192, one of 16384 reserves 16384.
    const int frames = std::max ({ 64, engineMaximumBlock, 8192, instrumentScratchFrames });

    // The audio thread sizes the buffer to each block within what is reserved here, so it never allocates; the
    // reservation only ever grows.
    const juce::ScopedLock callback (getCallbackLock());

    // The buffer's own size is tested beside the recorded one, because the audio thread sets it to
    // the length of each block and it may currently report less than was reserved.
    if (frames != instrumentScratchFrames || channels != instrumentScratchChannels
        || instrumentScratch.getNumChannels() < channels || instrumentScratch.getNumSamples() < frames)
        instrumentScratch.setSize (channels, frames, false, true, false);

    instrumentScratchChannels = channels;
    instrumentScratchFrames = frames;
}

void VedizurProcessor::clearInstrumentPlugin (int layer)
{
    if (! isLayer (layer))
        return;

    const auto l = (size_t) layer;
    auto& L = layers[l];

    {
        juce::AudioPluginInstance* current = nullptr;

        {
            // Locked just long enough to read the pointer; the notice itself is given without the
            // lock, while the plug-in is still installed.
            const juce::ScopedLock plugins (pluginLock);
            current = L.instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, layer, current);
    }

    // A load still under way is overtaken from here, so its result cannot put an instrument back
    // into the layer being cleared.
    instrumentRequestGeneration[l].advance();

    {
        const juce::ScopedLock names (namesLock);
        instrumentLoadPending[l] = false;
    }

    L.solo->setValueNotifyingHost (0.0f);
    // Taken down early and provisionally; the end of the method sets the bit again if the layer
    // still holds something else.
    layersWithContent.fetch_and (~(1u << layer));

    const juce::ScopedLock content (contentLock);

    bool pending;

    {
        const juce::ScopedLock names (namesLock);
        pending = restorePending[l].load();
    }

    // Must run before the names are cleared below. While a restore is pending the layer is still
    // waiting for its content, so there is no current tone to remember.
    if (! pending)
        rememberCurrentTimbreTone (layer);

    std::unique_ptr<juce::AudioPluginInstance> detached;
    bool wasPrepared = false;

    {
        // Within this scope the instrument, its prepared flag and its names go together, so no
        // block sees a half-removed plug-in.
        const SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());
        const juce::ScopedLock plugins (pluginLock);

        detached = std::move (L.instrument);
        transposeLedger.forgetLayer (layer);
        lastInstrumentSustain[l].value.store (-1);
        instrumentPitchResetPending[l].store (false);
        wasPrepared = instrumentPrepared[l].exchange (false);

        {
            const juce::ScopedLock names (namesLock);
            L.vstId = {};
            L.vstName = {};
        }

        organLike[l] = false;
        categoryGain[l].store (1.0f);
        layerChains[l].rotary.prepare (engineSampleRate, engineMaximumBlock);
    }

    {
        const juce::ScopedLock names (namesLock);
        pendingInstrumentId[l] = {};
        pendingInstrumentState[l] = {};
        hasPendingInstrumentDescription[l] = false;
    }

    // Releasing and deleting can be slow, so both happen after the audio has resumed. The flag
    // prevents releasing a plug-in that was never prepared.
    if (wasPrepared)
        releasePluginResourcesNoThrow (detached.get());

    detached.reset();

    bool holdsTimbre;

    {
        const juce::ScopedLock names (namesLock);
        holdsTimbre = L.timbre.isNotEmpty();
    }

    // Removing the plug-in need not empty the layer: an organ or a timbre keeps it counted as
    // having content.
    if (solmeaOrgan[l].load() || holdsTimbre)
        layersWithContent.fetch_or (1u << layer);
    else
        layersWithContent.fetch_and (~(1u << layer));

    // A removal is final, so a restore still waiting for this layer is given up as well.
    forgetPendingRestore (l);
    sendChangeMessage();
}

bool VedizurProcessor::getPendingInstrumentDescription (int layer, juce::PluginDescription& out) const
{
    if (! isLayer (layer))
        return false;

    const juce::ScopedLock names (namesLock);

    // `out` is written only when a description is pending; otherwise it keeps the caller's value
    // and the result is false.
    if (hasPendingInstrumentDescription[(size_t) layer])
        out = pendingInstrumentDescription[(size_t) layer];

    return hasPendingInstrumentDescription[(size_t) layer];
}

// Ends the layer's wait for saved content without loading anything. An index outside the layers is
// ignored.
void VedizurProcessor::completeLayerStateRestore (int layer)
{
    if (isLayer (layer))
        forgetPendingRestore ((size_t) layer);
}
