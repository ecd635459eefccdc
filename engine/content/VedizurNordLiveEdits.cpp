// Panel edits of a running Nord program: section-layer levels and switches, panel solo and the program-wide
// settings (scene, transpose, splits, master clock, keyboard hold). Each edit changes the session's program and
// carries the change to the layer that plays it through parameters, published words and the instance's dirty flag,
// so the sound follows the panel from the next block without a reload.

#include "engine/state/VedizurProcessor.h"

#include "engine/content/NordSessionFields.h"
#include "engine/content/ProgrammaticChange.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NordSplit.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace fields = belvarion::engine::nord_session;

namespace vedizur_nord_live_detail
{
// The hook may be left empty, so it is tested before it is called; a bridge without it counts as
// having no pad.
static bool padBridgeHasPad (const belvarion::engine::ExternalPadBridge& bridge)
{
    return bridge.padContentAvailable && bridge.padContentAvailable();
}

static bool padBridgePadOn (const belvarion::engine::ExternalPadBridge& bridge)
{
    return bridge.padActive && bridge.padActive();
}

// The parameter's stored value is normalised to 0..1; converting it gives the parameter's own
// range, which lets a caller compare it with a linear gain. A null parameter yields `missing`.
static float paramOf (juce::RangedAudioParameter* p, float missing)
{
    return p == nullptr ? missing : p->convertFrom0to1 (p->getValue());
}
} // namespace vedizur_nord_live_detail

//==============================================================================
// Levels and switches

void VedizurProcessor::setNordProgramSubLayerLevel (int startLayer, int kind, int index, int level)
{
    namespace detail = vedizur_nord_live_detail;

    // The clamped value is what gets stored and turned into gain, while some tests below still
    // read the raw `level`: 200 is stored as 127, and -3 as 0.
    const int lv = juce::jlimit (0, 127, level);
    const float gain = belvarion::nord::nordLevelToLinearGain ((float) lv);
    const int slot = nordSectionSlot (kind, index);
    // -1 stands for a section layer that no engine layer plays. The slot is tested first because
    // an invalid kind or index must not reach the array.
    const int mapped = slot >= 0 ? nordSession.sectionLayers[(size_t) slot] : -1;

    // The edit goes to a plain layer or the pad when no session runs, or when the session was not
    // loaded from a program and has no layer for this section. A loaded program takes the edit
    // itself, even for a section layer that is not playing.
    if (! nordSession.active || (! nordSession.loadedFromProgram && mapped < 0))
    {
        const int c = resolveStandaloneNordSectionChannel (startLayer, kind, index);
        if (c >= 0 && c < numLayers)
        {
            auto& rec = layers[(size_t) c];
            const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
            if (rec.vol != nullptr)
                *rec.vol = gain;
            // On a plain layer any level above 0 switches it on and unmutes it, so 3 is enough
            // here, while in a program 3 is only stored. Level 0 leaves both switches as they are.
            if (level > 0)
            {
                if (rec.on != nullptr && ! rec.on->get())
                    *rec.on = true;
                if (rec.mute != nullptr && rec.mute->get())
                    *rec.mute = false;
            }
            sendChangeMessage();
            return;
        }

        const auto bridge = hostHooks.externalPadBridge();
        // Reached only when no channel was found for the section. The external pad can stand in
        // for the first synth layer alone, and only if the bridge can also set its level.
        if (kind == 2 && index == 0 && detail::padBridgeHasPad (bridge) && bridge.setPadLevel)
        {
            if (level >= 5 && bridge.setPadActive && ! detail::padBridgePadOn (bridge))
                bridge.setPadActive (true);
            bridge.setPadLevel (lv);
            sendChangeMessage();
            return;
        }

        // A session that is already active falls through to the program edit below; only a missing
        // one has to be created first.
        if (! nordSession.active)
        {
            // A level too low to be heard does not turn the layer into a program.
            if (level < 5)
                return;
            ensureActiveNordProgramForLayer (startLayer);
        }
    }

    // The session is tested again because the call above may not have produced one. Past this
    // point the slot is valid and can be used as an array index.
    if (! fields::validSectionLayer (kind, index) || ! nordSession.active)
        return;

    // This refers to the member inside `nordSession`, so it stays a valid reference when the
    // session's contents are replaced, but it then shows the new contents. That is why the active
    // flag is tested again after a sync.
    auto& program = nordSession.program;
    // The morph is cleared along with the level, or a controller assigned to it would keep moving
    // the level just set by hand.
    const auto writeLevel = [&]
    {
        *fields::layerLevel (program, kind, index) = lv;
        *fields::layerLevelMorph (program, kind, index) = {};
    };

    // A level of 0 to 4 never switches a section layer on; 5 and above does.
    if (lv > 4 && ! fields::isSectionLayerActive (program, kind, index))
    {
        // The level is in the program before the layer is switched on, so the sync already works
        // with the new value and not the old one.
        writeLevel();
        fields::switchOnInActiveScene (program, kind, index);
        syncActiveNordProgramSceneStates();
        if (! nordSession.active)
            return;
    }
    writeLevel();

    // Looked up afresh, since the sync may have given the section layer an engine layer it did not
    // have when `mapped` was read.
    const int m = nordSession.sectionLayers[(size_t) slot];
    if (m < 0 || m >= numLayers)
        return;

    if (kind == 0)
        nordOrganLevelWord[(size_t) m].store (0, std::memory_order_release);

    applyNordLiveLevelToLayer (m, gain);
}

// The engine's own level is set to 1 and the gain is carried outside it, so it is not applied
// twice. The base layer takes it through `primarySubGain`, which reaches its readers only with the
// publish at the end; other layers take it through their volume parameter. `layer` must be in
// range: it is used as an index unchecked.
void VedizurProcessor::applyNordLiveLevelToLayer (int layer, float gain)
{
    // The live level replaces the program's level morph on that layer.
    if (auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire))
    {
        instance->setLevelMorphSuspended (true);
        instance->setLevel (1.0f);
        instance->raiseDirty();
    }

    if (layer == nordSession.baseLayer)
        nordSession.primarySubGain = gain;
    else if (auto* vol = layers[(size_t) layer].vol)
    {
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
        *vol = gain;
    }

    publishNordSessionAtomics();
    sendChangeMessage();
}

// Tries the targets in a fixed order: a running program that owns the section layer, a plain
// layer, the external pad, and last the program toggle, which asks for a session if there is none.
void VedizurProcessor::toggleEffectiveNordSubLayer (int startLayer, int kind, int index)
{
    namespace detail = vedizur_nord_live_detail;

    const int slot = nordSectionSlot (kind, index);
    const int mapped = slot >= 0 ? nordSession.sectionLayers[(size_t) slot] : -1;

    if (nordSession.active && (nordSession.loadedFromProgram || mapped >= 0))
    {
        toggleNordProgramSubLayer (startLayer, kind, index);
        return;
    }

    const int c = resolveStandaloneNordSectionChannel (startLayer, kind, index);
    if (c >= 0 && c < numLayers)
    {
        // The new switch value is the opposite of the effective state, not of the raw parameter.
        // It is read before any parameter changes.
        const bool wasOn = isEffectiveNordSubLayerActive (startLayer, kind, index);
        auto& rec = layers[(size_t) c];
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
        if (rec.on != nullptr)
            *rec.on = ! wasOn;
        // Switching off leaves mute and volume alone, so the layer later comes back at the volume
        // it had.
        if (! wasOn)
        {
            if (rec.mute != nullptr)
                *rec.mute = false;
            // A layer switched on at zero volume would stay silent: it comes up at the level of knob 100.
            if (rec.vol != nullptr && detail::paramOf (rec.vol, 1.0f) <= 0.0005f)
                *rec.vol = belvarion::nord::nordLevelToLinearGain (100.0f);
        }
        sendChangeMessage();
        return;
    }

    const auto bridge = hostHooks.externalPadBridge();
    if (kind == 2 && index == 0 && detail::padBridgeHasPad (bridge) && bridge.setPadActive)
    {
        // Without a hook to read the pad's state there is nothing to invert, so the press asks for
        // on.
        bridge.setPadActive (bridge.padActive ? ! bridge.padActive() : true);
        sendChangeMessage();
        return;
    }

    toggleNordProgramSubLayer (startLayer, kind, index);
}

// Flips the switch in the active scene only; the other scene keeps its own. The sync then carries
// the program's new state to the layers.
void VedizurProcessor::toggleNordProgramSubLayer (int startLayer, int kind, int index)
{
    ensureActiveNordProgramForLayer (startLayer);

    if (! fields::validSectionLayer (kind, index))
    {
        syncActiveNordProgramSceneStates();
        return;
    }

    auto& program = nordSession.program;
    const int scene = fields::activeSceneIndex (program);
    const bool wasActive = fields::isSectionLayerActive (program, kind, index);
    fields::layerOnSwitches (program, kind, index)[scene] = ! wasActive;

    if (wasActive)
    {
        syncActiveNordProgramSceneStates();
        return;
    }

    // The section's switch is set too, so the layer is not held silent by a section that is off in
    // this scene. Switching a layer off leaves the section switch alone.
    fields::sectionOnSwitches (program, kind)[scene] = true;

    auto* level = fields::layerLevel (program, kind, index);
    const auto morph = *fields::layerLevelMorph (program, kind, index);
    // A low level is kept if wheel, aftertouch or pedal can raise it: level 3 with no morph
    // becomes 100, but level 3 with a wheel morph stays 3.
    if (*level < 5 && morph.wheel == 0 && morph.aftertouch == 0 && morph.pedal == 0)
    {
        // A layer switched on at an inaudible level is brought to knob 100.
        *level = 100;
        syncActiveNordProgramSceneStates();
        if (! nordSession.active)
            return;
        // Read after the sync, which may just have assigned the layer; -1 means there is nothing
        // to apply the level to.
        const int m = nordSession.sectionLayers[(size_t) nordSectionSlot (kind, index)];
        if (m >= 0 && m < numLayers)
            applyNordLiveLevelToLayer (m, belvarion::nord::nordLevelToLinearGain (100.0f));
        return;
    }

    syncActiveNordProgramSceneStates();
}

// A negative index solos the whole section. The mask has one bit per engine layer, not per section
// slot: a section played by layers 2 and 3 gives binary 1100, or 12. Each call replaces the
// previous solo, and a section with no layers gives 0.
void VedizurProcessor::setNordSolo (int kind, int index)
{
    uint32_t mask = 0;
    const auto addSlot = [&] (int k, int i)
    {
        const int slot = nordSectionSlot (k, i);
        const int m = slot >= 0 ? nordSession.sectionLayers[(size_t) slot] : -1;
        if (m >= 0 && m < numLayers)
            mask |= 1u << m;
    };

    if (index < 0)
    {
        for (int i = 0; i < fields::sectionLayerCount (kind); ++i)
            addSlot (kind, i);
    }
    else
    {
        addSlot (kind, index);
    }

    // Stored once when complete, so a reader never sees a half-built mask.
    nordSoloMask.store (mask, std::memory_order_release);
}

//==============================================================================
// Program-wide settings

void VedizurProcessor::setNordProgramScene (int startLayer, int scene)
{
    ensureActiveNordProgramForLayer (startLayer);
    // The scene is set before the two calls that follow, because both work from the active scene.
    // Any positive number selects the second one.
    nordSession.program.activeScene = scene > 0 ? 1 : 0;
    nordSession.program.applyGlobalFxForActiveScene();
    syncActiveNordProgramSceneStates();
}

void VedizurProcessor::setNordProgramTranspose (int startLayer, bool on, int semitones)
{
    ensureActiveNordProgramForLayer (startLayer);
    nordSession.program.transposeOn = on;
    // The amount is kept even when transpose is off; the refresh then uses 0, so switching it on
    // again needs no new value.
    nordSession.program.transpose = juce::jlimit (-6, 6, semitones);
    refreshNordSessionSplitsAndZones();
}

// Carries transpose, octave shift and split zones from the program to each layer that plays one of
// its sections. It reads the program and changes only the layers, so it can be run again after any
// such edit.
void VedizurProcessor::refreshNordSessionSplitsAndZones()
{
    if (! nordSession.active)
        return;

    const auto& program = nordSession.program;
    const int t = program.transposeOn ? program.transpose : 0;

    // The two tables turn a slot into its section and index: organ has slots 0 and 1, piano 2 and
    // 3, synth 4 to 6. Slot 5 is therefore the second synth layer.
    static constexpr int kinds[numNordSectionLayers] = { 0, 0, 1, 1, 2, 2, 2 };
    static constexpr int indices[numNordSectionLayers] = { 0, 1, 0, 1, 0, 1, 2 };

    for (int slot = 0; slot < numNordSectionLayers; ++slot)
    {
        const int m = nordSession.sectionLayers[(size_t) slot];
        if (m < 0 || m >= numLayers)
            continue;

        const int kind = kinds[slot], index = indices[slot];
        const int z = kind == 0 ? program.organ.layers[index].kbZone
                    : kind == 1 ? program.piano.layers[index].kbZone
                                : program.synth.layers[index].kbZone;
        const int o = kind == 0 ? program.organ.layers[index].octaveShift
                    : kind == 1 ? program.piano.layers[index].octaveShift
                                : program.synth.layers[index].octaveShift;
        // A shift of 3 gives 2 here and leaves 1 for the engine; -4 gives -2 and leaves -2.
        const int hostOctave = juce::jlimit (-2, 2, o);

        auto& rec = layers[(size_t) m];
        {
            const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
            if (rec.oct != nullptr)
                *rec.oct = hostOctave;
            if (rec.transp != nullptr)
                *rec.transp = juce::jlimit (-12, 12, t);
        }

        if (auto* instance = layerNordInstance[(size_t) m].load (std::memory_order_acquire))
        {
            instance->configureSplitRouting (program.split, z);
            // The part of the shift the host octave cannot carry goes to the engine.
            instance->setOctaveShift (juce::jlimit (-6, 6, o - hostOctave));
            instance->raiseDirty();
        }

        // Without a split the layer answers to the full keyboard, which also undoes the zone an
        // earlier split left behind.
        int low = 0, high = 127;
        if (program.split.on)
        {
            const auto bounds = belvarion::nord::computeNordZoneNoteBounds (program.split, z);
            low = juce::jlimit (0, 127, belvarion::nord::nordZoneLowNote (bounds));
            // The lower limit is `low`, so the range never turns over: bounds of 60 and 50 become
            // 60 to 60.
            high = juce::jlimit (low, 127, belvarion::nord::nordZoneHighNote (bounds));
        }
        setLayerNoteZone (m, low, high);
    }

    sendChangeMessage();
}

void VedizurProcessor::setNordProgramMasterClock (int startLayer, int bpm)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& program = nordSession.program;
    program.masterClockBpm = juce::jlimit (30, 240, bpm);
    const int tempo = program.masterClockBpm;

    for (int s = 0; s < 3; ++s)
    {
        publishNordClockAtomics();
        const int m = nordSession.sectionLayers[(size_t) nordSectionSlot (2, s)];
        if (m < 0 || m >= numLayers)
            continue;
        auto* instance = layerNordInstance[(size_t) m].load (std::memory_order_acquire);
        // The engine may be absent or of another kind, and the synth setters below apply only to a
        // synth.
        if (instance == nullptr || instance->getKind() != belvarion::nord::NordLayerInstance::synth)
            continue;
        // Computed again from the program with the new tempo, so values that follow the clock
        // change without a reload.
        const auto p = program.synth.layers[s].toDspParams (tempo);
        instance->setSynthArpLfo (p);
        // The delay is passed as whole tenths. Rounding matters: 1.2 must give 12 even if the
        // float product falls just below it, where truncation would give 11.
        instance->setSynthVibrato (p.vibratoMode, p.vibratoRateHz, (float) p.vibratoAmount,
                                   (int) std::lround (p.vibratoDelay * 10.0f));
    }

    // A second pass over all sections, since the effects of organ and piano layers take the tempo
    // as well.
    for (int slot = 0; slot < numNordSectionLayers; ++slot)
    {
        const int m = nordSession.sectionLayers[(size_t) slot];
        if (m < 0 || m >= numLayers)
            continue;
        const int kind = slot < 2 ? 0 : slot < 4 ? 1 : 2;
        const int index = slot < 2 ? slot : slot < 4 ? slot - 2 : slot - 4;
        applyNordFxOnlyToLayer (m, *fields::layerFx (program, kind, index), tempo);
    }
}

void VedizurProcessor::setNordProgramMasterClockKbdSync (int startLayer, int mode)
{
    ensureActiveNordProgramForLayer (startLayer);
    nordSession.program.masterClockKbdSync = juce::jlimit (0, 2, mode);
    // The mode is only published; no layer parameter or engine is touched.
    publishNordClockAtomics();
}

void VedizurProcessor::setNordProgramKbHold (int startLayer, bool on)
{
    ensureActiveNordProgramForLayer (startLayer);
    auto& synth = nordSession.program.synth;
    synth.kbHold = on;

    for (int s = 0; s < 3; ++s)
    {
        const int m = nordSession.sectionLayers[(size_t) nordSectionSlot (2, s)];
        // Hold needs both the section's switch and the layer's own, and is cleared when either is
        // off. The flag belongs to the engine layer, and `commitNordLayerInstance` clears it
        // whenever it installs a new engine there.
        if (m >= 0 && m < numLayers)
            nordKbHold[(size_t) m].store (on && synth.layers[s].kbHold, std::memory_order_release);
    }
}
