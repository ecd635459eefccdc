// The engine's life as a framework processor: preparation (buffers, workers, sources, effects and hosted plug-ins
// for a rate and block size, and a clean start of all voices and MIDI safety), release, and the tail length.
// Preparation suspends processing while it resizes, so no block can ever see a buffer change under it.

#include "dsp/MidiRoom.h"
#include "engine/realtime/BelvarionVoiceRenderWorker.h"
#include "engine/realtime/SampleVoiceStage.h"
#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    // An optional override for the core count, null until setFastCoreCountProvider stores one. It
    // is atomic, so it can be replaced while another thread is in a preparation.
    std::atomic<VedizurProcessor::CoreCountProvider> coreCountProvider { nullptr };

    int fastCoreCount()
    {
        // The pointer is loaded once into a local, so the one tested is the one called even if
        // another is stored in between. The provider's answer is used as it stands, without the
        // processor limit below.
        if (auto provider = coreCountProvider.load())
            return provider();

        // Physical cores, but never more than the processors this process may run on: confined to fewer (a CPU
        // set, taskset), helpers would only take turns with the audio thread on the same processor.
        return std::min (juce::SystemStats::getNumPhysicalCpus(), SampleVoiceStage::availableProcessors());
    }

    // Turns a C++ exception from a hosted plug-in into false, so a plug-in that throws can't
    // unwind the preparation or release around it and leave the remaining slots undone.
    template <typename Call>
    bool guarded (Call&& call)
    {
        try
        {
            call();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    // JUCE plug-ins read inputs and write outputs in the same buffer, so it must hold the wider
    // side: 2 in and 16 out need 16 channels. A null plug-in counts as 0 and leaves the caller's
    // minimum standing.
    int widestChannelCount (juce::AudioPluginInstance* plugin)
    {
        return plugin != nullptr ? std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()) : 0;
    }
}

void VedizurProcessor::setFastCoreCountProvider (CoreCountProvider provider) noexcept
{
    coreCountProvider.store (provider);
}

int VedizurProcessor::parallelNordLanesFrom (const char* value, int automaticLanes) noexcept
{
    return BelvarionRenderWorkerPlan::nordWorkers (value, automaticLanes);
}

bool VedizurProcessor::parallelVoicesFrom (const char* value, bool current) noexcept
{
    return BelvarionRenderWorkerPlan::parallelVoices (value, current);
}

//==============================================================================
void VedizurProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    if (audition != nullptr)
        audition->cancelNow();

    // Lives until the function returns, so everything down to enginePrepared is written before
    // this suspension ends.
    const belvarion::engine::SuspendScope suspended (*this);

    // Zero, negative and NaN rates fail the first test and infinity fails the second; each becomes
    // 44100. Everything prepared below takes this cleaned rate, never the argument.
    engineSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    preparedRateForLoads->store (engineSampleRate);
    // Two sizes are kept: the block size handed to the processors, at least 64, and the length of
    // the scratch buffers, at least 8192. A host block of 32 gives 64 and 8192, one of 512 gives
    // 512 and 8192, and one of 16384 gives 16384 for both.
    engineMaximumBlock = std::max (maximumBlock, 64);
    scratchLength = std::max (maximumBlock, 8192);
    const double rate = engineSampleRate;

    // Faders start at their targets, so nothing glides after a preparation.
    const bool anySolo = hasAnyLoadedSolo();
    const float masterGain = gain->get();

    for (int l = 0; l < numLayers; ++l)
        layerChains[(size_t) l].postFaderGain = computeLayerPostFaderTargetGainRT (l, anySolo, masterGain);

    for (auto* buffer : { &scratchMidi, &blockMidi, &layerMidiScratch })
        belvarion::realtime::reserveMidiRoom (*buffer, midiReserveBytes);

    pitchBendGuard.reset (true);
    outputFade.prepare (rate);

    if (selfTest != nullptr)
        selfTest->readConfiguration();

    // The last argument lets a buffer that already has enough memory keep it, so going back to a
    // smaller block doesn't reallocate.
    for (int l = 0; l < numLayers; ++l)
        for (auto* b : { &layerBuffer[(size_t) l], &workerVoiceBuffer[(size_t) l], &organSendBuffer[(size_t) l] })
            b->setSize (2, scratchLength, false, true, true);

    // The sample voices: streamer, worker 0 and a clean start of every voice and all key state.
    parallelVoices = parallelVoicesFrom (std::getenv ("BELVARION_PARALLEL_VOICES"), parallelVoices);
    voices().prepare (rate, engineMaximumBlock, scratchLength, parallelVoices);

    prepareNordLanes();
    prepareOrganLayers();
    prepareSoundFontLayers();

    // Pedal values run from 0 to 127, so -1 can't equal one that was really sent. The organ,
    // SoundFont and instrument records are reset the same way.
    for (auto& sent : lastNordSustain)
        sent.value.store (-1);

    if (nordStage != nullptr)
        nordStage->prepareLayers (rate, engineMaximumBlock, scratchLength);

    int instrumentChannels = 8;

    for (auto& L : layers)
        instrumentChannels = std::max (instrumentChannels, widestChannelCount (L.instrument.get()));

    instrumentScratch.setSize (instrumentChannels, scratchLength, false, true, true);

    // setSize leaves a buffer of unchanged dimensions alone, so the separate clear is what removes
    // old reverb input when the same block size is prepared again.
    reverbBus.setSize (2, scratchLength, false, true, true);
    reverbBus.clear();
    requestReverbSettings();
    reverb.prepare (rate, engineMaximumBlock);
    // Read back after the reverb is prepared and published atomically, because
    // getTailLengthSeconds picks its preset from this value.
    reverbMachineInUse.store (reverb.getCurrentMachine());

    const float returnLevel = rvbreturn->get();
    reverbReturnRamp.reset (rate, 0.04);
    // A non-finite level would pass into the ramp and on into the audio, so it is replaced by
    // 0.72; finite ones are held to 0..1, so 1.4 becomes 1.0. Setting current and target together
    // leaves nothing to ramp at the start.
    reverbReturnRamp.setCurrentAndTargetValue (std::isfinite (returnLevel) ? juce::jlimit (0.0f, 1.0f, returnLevel) : 0.72f);
    reverbEnableRamp.reset (rate, 0.03);
    reverbEnableRamp.setCurrentAndTargetValue (rvbon->get() ? 1.0f : 0.0f);

    prepareLayerChains();

    belvarion::realtime::reserveMidiRoom (insertMidi, 4096);
    int insertChannels = 8;

    for (auto& plugin : insertPlugins)
        insertChannels = std::max (insertChannels, widestChannelCount (plugin.get()));

    insertScratch.setSize (insertChannels, scratchLength, false, true, true);

    prepareHostedPlugins();

    for (int l = 0; l < numLayers; ++l)
    {
        lastInstrumentSustain[(size_t) l].value.store (-1);
        instrumentPitchResetPending[(size_t) l].store (false);
    }

    // Set last, once every stage above is ready. releaseResources clears it and uses the old value
    // to decide whether voices need stopping.
    enginePrepared.store (true);
}

void VedizurProcessor::prepareNordLanes()
{
    const int cores = fastCoreCount();
    // At most three helpers, with one core left for the audio thread: 8 cores give 3, 2 give 1 and
    // 1 gives 0. A count of zero or less gives 0 instead of a negative number.
    const int automatic = cores <= 0 ? 0 : std::min (cores, 4) - 1;
    const int lanes = parallelNordLanesFrom (std::getenv ("BELVARION_PARALLEL_NORD"), automatic);

    // Keeps the count startLanes reports, not the count requested; without a stage there are no
    // helpers.
    nordHelperCount = nordStage != nullptr ? nordStage->startLanes (lanes, engineSampleRate, engineMaximumBlock) : 0;

    juce::Logger::writeToLog ("NORD_MULTI ajudantes=" + juce::String (nordHelperCount)
                              + " nucleos_rapidos=" + juce::String (cores)
                              + " bloco=" + juce::String (engineMaximumBlock));
}

// For each layer, picks the state to carry over, resets or prepares the organ, puts the state
// back, and lets it process only if the layer still holds an organ. The organ stays suspended in
// between.
void VedizurProcessor::prepareOrganLayers()
{
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        const bool holdsOrgan = solmeaOrgan[i].load();
        const bool hasPending = pendingOrganState[i].getSize() > 0;
        auto& organ = organProcessors[i];

        // An organ that exists but isn't in use is still prepared, so only a layer with no organ,
        // no flag and no waiting state is skipped.
        if (! holdsOrgan && ! hasPending && organ == nullptr)
            continue;

        if ((holdsOrgan || hasPending) && organ == nullptr && organFactory)
            organ = organFactory();

        // With no factory, or one that returns null, this is false and a layer marked as an organ
        // is dropped further down.
        bool ok = organ != nullptr;
        bool stateApplied = false;
        bool hadState = false;

        if (ok)
        {
            organ->setProcessingSuspended (true);

            juce::MemoryBlock state;

            // A waiting state wins over the organ's live one. The live state is copied before the
            // reset or prepare below, and only from an organ that has been prepared.
            if (hasPending)
            {
                state = pendingOrganState[i];
                hadState = true;
            }
            else if (holdsOrgan && organ->isPrepared())
            {
                organ->getStateInformation (state);
                hadState = true;
            }

            const int storedFamily = juce::jlimit (0, 3, organFamily[i]);

            // An organ at the same rate with enough room is only reset. One prepared for 8192
            // samples serves a change from 256 to 512, since scratchLength stays 8192; going from
            // 44100 to 48000 prepares it again.
            if (organ->isPrepared() && std::abs (organ->preparedSampleRate() - engineSampleRate) <= 0.001
                && organ->preparedMaximumBlock() >= scratchLength)
            {
                organ->reset();
            }
            else
            {
                belvarion::engine::OrganPrepareSpec spec;
                spec.sampleRate = engineSampleRate;
                spec.maximumBlock = scratchLength;
                // Each layer gets its own seed, and the same one on every preparation. Using l + 1
                // keeps the product from being zero for the first layer; unsigned overflow simply
                // wraps.
                spec.seed = ((uint64_t) (l + 1) * 0x9E3779B97F4A7C15ull) ^ 0x4C415945524F5247ull;
                spec.quality = 1;
                spec.family = storedFamily;
                ok = organ->prepare (spec);
            }

            if (ok)
            {
                organ->setProcessingSuspended (true);

                if (hadState)
                {
                    stateApplied = organ->setStateInformation (state.getData(), state.getSize());
                    // A state that is refused doesn't cost the layer its organ: the stored family
                    // is selected instead, and only if that fails too does ok become false.
                    ok = stateApplied || organ->selectFamilyWhileSuspended (storedFamily);
                }
            }

            if (ok)
            {
                for (int family = 0; family < 4; ++family)
                    organ->setFamilyOutputTrim (family, 1.0f);

                organFamily[i] = organ->activeFamily();
                // After a restored state the record matches the layer's current choice; otherwise
                // -1, which is no choice index.
                lastRotaryChoice[i].value.store (stateApplied ? layers[i].rotMode->getIndex() : -1);

                // A waiting state that was refused is kept, so the next preparation tries it
                // again.
                if (stateApplied || ! hadState)
                    pendingOrganState[i].reset();
            }
        }

        // The layer gives up its organ: both flags go, and its bit is cleared without touching the
        // others. For l = 2 the mask is ~4.
        if (! ok && holdsOrgan)
        {
            solmeaOrgan[i].store (false);
            organLike[i] = false;
            layersWithContent.fetch_and (~(1u << l));
        }

        // Reads the flag again instead of holdsOrgan, because the block above may just have
        // cleared it.
        if (organ != nullptr)
            organ->setProcessingSuspended (! solmeaOrgan[i].load());

        lastOrganSustain[i].value.store (-1);
    }
}

void VedizurProcessor::prepareSoundFontLayers()
{
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        lastSoundFontSustain[i].value.store (-1);
        auto& player = soundFontPlayers[i];

        if (! soundFont[i].load() || player == nullptr || player->getSampleRate() == engineSampleRate)
            continue;

        // It would play off pitch: it leaves the layer now, and one built at this rate from its file comes when it
        // has been read, off the thread that prepares (the window's, when the player changes the device's rate).
        std::shared_ptr<belvarion::engine::SoundFontLayerSource> stale (std::move (player));

        // The move has already emptied the layer's player, so the old one survives only in stale.
        // It is shared so that the posted call can hold a copy while this function keeps its own
        // for the fallback. The weak reference makes the call do nothing if the processor is gone
        // by the time it runs.
        if (juce::MessageManager::existsAndIsCurrentThread())
            rebuildSoundFontAtPreparedRate (l, std::move (stale));
        else
        {
            juce::WeakReference<VedizurProcessor> weak (this);

            if (! juce::MessageManager::callAsync ([weak, l, stale]
                {
                    if (auto* engine = weak.get())
                        engine->rebuildSoundFontAtPreparedRate (l, stale);
                }))
            {
                // No message loop to hand it back to: built here, as it always was.
                if ((player = stale->createForSampleRate (engineSampleRate, 256)) == nullptr)
                    forgetSoundFontThatCannotBeRebuilt (l);
            }
        }
    }
}

void VedizurProcessor::prepareLayerChains()
{
    const double rate = engineSampleRate;
    // Room for 0.6 seconds of delay plus one whole block: at 48000 with blocks of 512 that is
    // 28800 + 512 = 29312 samples.
    const int delayLength = engineMaximumBlock + (int) (0.6 * rate);

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        auto& chain = layerChains[i];
        auto& L = layers[i];

        chain.sendRamp.reset (rate, 0.03);
        chain.sendRamp.setCurrentAndTargetValue (L.rvb->get());

        chain.delayBuffer.setSize (2, delayLength, false, true, false);
        // Needed when the length hasn't changed, since setSize then keeps the old echoes. The
        // write position and idle count restart with the empty buffer.
        chain.delayBuffer.clear();
        chain.delayWritePos = 0;
        chain.delayIdleSamples = 0;
        chain.delayMixRamp.reset (rate, 0.05);
        chain.delayMixRamp.setCurrentAndTargetValue (L.dly->get());
        // Agrees with the mix ramp's starting value, so a layer whose delay is at zero begins with
        // it inactive.
        chain.delayActive = L.dly->get() > 0.001f;
        chain.lowCutState = {};
        chain.highCutState = {};

        // The curve first, then the states: clearing sizes each filter's state for the curve's order.
        chain.layerEq.setCoeffs (eqPresetFor (category[i], rate));
        chain.layerEq.prepare (rate, engineMaximumBlock);

        chain.threeBandEq.prepare (rate, engineMaximumBlock, L.eqLow->get(), L.eqMid->get(), L.eqHigh->get());

        if (auto* unit = nordEffectUnits[i].get())
            unit->prepare (rate);

        chain.rotary.prepare (rate, engineMaximumBlock);

        chain.compressor.prepare ({ rate, (juce::uint32) engineMaximumBlock, 2 });
        chain.compressor.setAttack (8.0f);
        chain.compressor.setRelease (150.0f);
        chain.compAmountRamp.reset (rate, 0.045);
        chain.compAmountRamp.setCurrentAndTargetValue (L.comp->get());
        chain.compressorMakeup = 1.0f;
        chain.compressorEngaged = false;
    }
}

void VedizurProcessor::prepareHostedPlugins()
{
    const auto prepareOne = [this] (juce::AudioPluginInstance* plugin, std::atomic<bool>& ready, const juce::String& label)
    {
        // The flag goes down before the plug-in is touched and comes back only after a successful
        // prepare, so a null or failed plug-in stays marked as not ready.
        const bool wasReady = ready.exchange (false);

        if (plugin == nullptr)
            return;

        if (wasReady)
            guarded ([plugin] { plugin->releaseResources(); });

        const bool prepared = guarded ([&]
        {
            // Set first, so a plug-in that asks for its own rate or block size inside
            // prepareToPlay gets the new values.
            plugin->setRateAndBufferSizeDetails (engineSampleRate, engineMaximumBlock);
            plugin->prepareToPlay (engineSampleRate, engineMaximumBlock);
        });

        if (prepared)
        {
            ready.store (true);
            return;
        }

        // Gives back whatever a half-finished prepare had acquired; a second exception here is
        // swallowed.
        guarded ([plugin] { plugin->releaseResources(); });
        juce::Logger::writeToLog ("PLUGIN: " + label + " falhou em prepareToPlay; bypass ativo");
    };

    {
        // Held only for the insert slots and the reverb role; the inner scope ends before
        // pluginLock is taken for the instruments.
        const juce::ScopedLock callback (getCallbackLock());

        for (int s = 0; s < numInsertSlots; ++s)
            prepareOne (insertPlugins[(size_t) s].get(), insertPrepared[(size_t) s], "insert " + juce::String (s + 1));

        // The reverb role follows the global slots' prepared plug-ins.
        refreshExternalReverbSlot (-1);
    }

    const juce::ScopedLock plugins (pluginLock);

    for (int l = 0; l < numLayers; ++l)
        prepareOne (layers[(size_t) l].instrument.get(), instrumentPrepared[(size_t) l], "canal " + juce::String (l + 1));
}

//==============================================================================
void VedizurProcessor::releaseResources()
{
    if (audition != nullptr)
        audition->cancelNow();

    // The exchange makes a repeated release see false and skip stopping the voices; the other
    // steps run each time.
    const bool wasPrepared = enginePrepared.exchange (false);

    {
        // Destroyed in reverse order, so the callback lock is let go before the suspension ends.
        const belvarion::engine::SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        voices().release();

        if (nordStage != nullptr)
            nordStage->stopLanes();

        nordHelperCount = 0;
        releaseHostedPlugins();

        // Released plug-ins hold no role (a holder's "MIX" is given back until it is prepared again).
        refreshExternalReverbSlot (-1);

        if (wasPrepared)
            stopAllVoices();

        pitchBendGuard.reset (false);
        fullPanicPending.store (false);

        for (auto& flag : instrumentPitchResetPending)
            flag.store (false);

        settleReverb();

        for (auto& chain : layerChains)
            chain.rotary.prepare (engineSampleRate, engineMaximumBlock);
    }

}

void VedizurProcessor::releaseHostedPlugins()
{
    const auto releaseOne = [] (juce::AudioPluginInstance* plugin, std::atomic<bool>& ready, const juce::String& label)
    {
        // The exchange comes first, so the flag is cleared even for an empty slot, and a plug-in
        // that isn't marked ready gets no releaseResources call. A second release therefore does
        // nothing here.
        if (ready.exchange (false) && plugin != nullptr && ! guarded ([plugin] { plugin->releaseResources(); }))
            juce::Logger::writeToLog ("PLUGIN: " + label + " falhou em releaseResources");
    };

    for (int s = 0; s < numInsertSlots; ++s)
        releaseOne (insertPlugins[(size_t) s].get(), insertPrepared[(size_t) s], "insert " + juce::String (s + 1));

    // releaseResources already holds the callback lock at this point, so the order is callback
    // lock, then pluginLock. Code that nests them the other way round could deadlock.
    const juce::ScopedLock plugins (pluginLock);

    for (int l = 0; l < numLayers; ++l)
        releaseOne (layers[(size_t) l].instrument.get(), instrumentPrepared[(size_t) l], "canal " + juce::String (l + 1));
}

double VedizurProcessor::getTailLengthSeconds() const
{
    // A hosted reverb isn't asked for its own tail; a fixed 30 seconds is reported while one holds
    // the role.
    if (externalReverbSlot.load() >= 0)
        return 30.0;

    const auto& p = WorshipReverb::preset (juce::jlimit (0, 11, reverbMachineInUse.load()));
    // Twice the longest of the first three values, plus the fifth converted from milliseconds,
    // plus a fixed 0.85 s. Values of 2.0, 3.0 and 1.5 with 40 ms would give 6.0 + 0.04 + 0.85 =
    // 6.89 seconds.
    return 2.0 * std::max ({ (double) p[0], (double) p[1], (double) p[2] }) + (double) p[4] / 1000.0 + 0.85;
}
