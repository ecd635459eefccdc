// Installing what the layers play behind the source interfaces. Each swap happens with processing suspended and
// under the callback lock (a SoundFont player or an organ: with its layer held out of the blocks), so the audio thread never
// sees a half-installed source; what a layer had is handed back to the caller, which deletes it on the message
// thread.

#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    // The setters below refuse a bad index instead of clamping it: the caller gets its own object
    // back and no layer changes.
    bool layerInRange (int layer) noexcept { return layer >= 0 && layer < VedizurProcessor::numLayers; }
}

// A null player empties the layer. After the swap the parameter holds the previous player, which
// is returned and so outlives the hold on the layer.
std::unique_ptr<belvarion::engine::SoundFontLayerSource>
VedizurProcessor::setLayerSoundFontPlayer (int layer, std::unique_ptr<belvarion::engine::SoundFontLayerSource> player)
{
    if (! layerInRange (layer))
        return player;

    // The player is the layer's alone: only the layer is held while it changes hands.
    const belvarion::engine::LayerSuspendScope held (layerGate, layer);
    std::swap (soundFontPlayers[(size_t) layer], player);
    // The remembered value belonged to the outgoing player; -1 clears it while the layer is still
    // held, before a block can use the new one.
    lastSoundFontSustain[(size_t) layer].value.store (-1);
    return player;
}

std::unique_ptr<belvarion::engine::OrganLayerSource>
VedizurProcessor::setLayerOrganProcessor (int layer, std::unique_ptr<belvarion::engine::OrganLayerSource> organ)
{
    if (! layerInRange (layer))
        return organ;

    const belvarion::engine::LayerSuspendScope held (layerGate, layer);
    std::swap (organProcessors[(size_t) layer], organ);
    // Both remembered control values described the previous organ, so they are cleared within the
    // same hold as the swap.
    lastOrganSustain[(size_t) layer].value.store (-1);
    lastRotaryChoice[(size_t) layer].value.store (-1);
    return organ;
}

std::unique_ptr<belvarion::engine::NordEffectUnit>
VedizurProcessor::setLayerNordEffectUnit (int layer, std::unique_ptr<belvarion::engine::NordEffectUnit> unit)
{
    if (! layerInRange (layer))
        return unit;

    const belvarion::engine::SuspendScope suspended (*this);
    const juce::ScopedLock callback (getCallbackLock());

    // Prepared before the swap, so a prepared engine does not receive an unprepared unit. If the
    // engine is not prepared yet, the unit is installed as it is.
    if (unit != nullptr && enginePrepared.load())
        unit->prepare (engineSampleRate);

    std::swap (nordEffectUnits[(size_t) layer], unit);
    return unit;
}

// Replaces the voice stage; null brings back the built-in `sampleVoices`. `old` is declared
// outside the inner scope, so the previous stage is destroyed only after the lock is released and
// the suspension has ended.
void VedizurProcessor::installSampleVoiceStage (std::unique_ptr<belvarion::engine::SampleVoiceStage> stage)
{
    std::unique_ptr<belvarion::engine::SampleVoiceStage> old;

    {
        const belvarion::engine::SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        // Must come before the pointer changes, because `voices()` has to reach the outgoing stage
        // here; the call to prepare further down goes to the new one.
        voices().release();
        old = std::move (installedVoiceStage);
        installedVoiceStage = std::move (stage);
        // Stored while `old` still owns the previous stage, so the pointer is moved on before that
        // stage is destroyed.
        voiceStage.store (installedVoiceStage != nullptr ? installedVoiceStage.get()
                                                         : static_cast<belvarion::engine::SampleVoiceStage*> (&sampleVoices),
                          std::memory_order_release);

        if (enginePrepared.load())
            voices().prepare (engineSampleRate, engineMaximumBlock, scratchLength, parallelVoices);
    }
}

void VedizurProcessor::installNordEngineStage (std::unique_ptr<belvarion::engine::NordEngineStage> stage)
{
    std::unique_ptr<belvarion::engine::NordEngineStage> old;

    {
        const belvarion::engine::SuspendScope suspended (*this);
        const juce::ScopedLock callback (getCallbackLock());

        // The outgoing stage's lanes are stopped while it is still installed, before ownership
        // moves to `old`.
        if (nordStage != nullptr)
            nordStage->stopLanes();

        old = std::move (nordStage);
        nordStage = std::move (stage);
        // The count belonged to the old stage's lanes. It stays 0 when the new stage is null or
        // the engine is not prepared.
        nordHelperCount = 0;

        if (nordStage != nullptr && enginePrepared.load())
        {
            prepareNordLanes();
            nordStage->prepareLayers (engineSampleRate, engineMaximumBlock, scratchLength);
        }
    }
}

void VedizurProcessor::installAudition (std::unique_ptr<belvarion::engine::AuditionStage> stage)
{
    // Locals are destroyed in reverse order: the lock is released first, then the suspension ends,
    // and only then is the old stage deleted. Declaring `old` below the guards would move its
    // deletion under the lock.
    std::unique_ptr<belvarion::engine::AuditionStage> old;
    const belvarion::engine::SuspendScope suspended (*this);
    const juce::ScopedLock callback (getCallbackLock());
    old = std::move (audition);
    audition = std::move (stage);
}

void VedizurProcessor::installSelfTest (std::unique_ptr<belvarion::engine::SelfTestStage> stage)
{
    std::unique_ptr<belvarion::engine::SelfTestStage> old;
    const belvarion::engine::SuspendScope suspended (*this);
    const juce::ScopedLock callback (getCallbackLock());
    old = std::move (selfTest);
    selfTest = std::move (stage);

    // Read within the same hold, so the configuration is complete before a block can call the new
    // stage.
    if (selfTest != nullptr)
        selfTest->readConfiguration();
}

// Both displays change under one hold, so no block sees a new one paired with an old one. The
// swaps leave the previous pointers in the parameters, whose references are dropped after the
// guards are gone.
void VedizurProcessor::setKeyDisplays (std::shared_ptr<belvarion::engine::KeyDisplay> engineState,
                                       std::shared_ptr<belvarion::engine::KeyDisplay> monitorState)
{
    const belvarion::engine::SuspendScope suspended (*this);
    const juce::ScopedLock callback (getCallbackLock());
    std::swap (engineKeyState, engineState);
    std::swap (monitorKeyState, monitorState);
}
