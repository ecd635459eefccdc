// The Nord program session as the rest of the engine sees it: the snapshot the audio thread reads (published
// with `nordSessionActive` stored last, with release, so a block that sees the session active also sees its
// layers), the master clock words, and the queries the instrument panel asks whether or not a session owns the
// section layer it shows.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace
{
    using belvarion::nord::NordStage4Program;

    // Slots run organ 0 to 1, piano 2 to 3, synth 4 to 6, so slot 5 asks for synth layer 1. The
    // slot is not checked here; callers pass one from the loop over the section layers or one that
    // nordSectionSlot accepted.
    bool nordSectionLayerActiveInProgram (const NordStage4Program& p, int slot) noexcept
    {
        if (slot < 2) return p.isOrganLayerActive (slot);
        if (slot < 4) return p.isPianoLayerActive (slot - 2);
        return p.isSynthLayerActive (slot - 4);
    }

    // An unknown kind has zero layers, which is how nordSectionSlot and the standalone search
    // reject it without a separate test.
    int nordSectionCount (int kind) noexcept
    {
        return kind == 2 ? 3 : (kind == 0 || kind == 1 ? 2 : 0);
    }

    // Returns a reference into the program passed in, with no range check: kind and index must
    // already have given a valid slot, since any kind other than 0 or 1 reads the synth layers.
    const belvarion::nord::NordMorphTriple& nordSectionLevelMorph (const NordStage4Program& p, int kind, int index) noexcept
    {
        if (kind == 0) return p.organ.layers[index].levelMorph;
        if (kind == 1) return p.piano.layers[index].levelMorph;
        return p.synth.layers[index].levelMorph;
    }

    int nordSectionLevel (const NordStage4Program& p, int kind, int index) noexcept
    {
        if (kind == 0) return p.organ.layers[index].level;
        if (kind == 1) return p.piano.layers[index].level;
        return p.synth.layers[index].level;
    }

    // The master clock flag alone is not enough: the effect must be switched on and its type must
    // be one of those listed, otherwise the layer is not counted as following the clock.
    bool nordFx1FollowsClock (const belvarion::nord::NordLayerFxState& fx) noexcept
    {
        const int t = fx.mod1Type;
        return fx.mod1On && fx.mod1MasterClock && ((t >= 0 && t <= 3) || t == 8 || t == 10);
    }

    // Maps 15 dB to 60 steps, that is 4 steps per dB: +6 dB gives 24, and anything beyond 15 dB
    // either way stays at the end of the range.
    int32_t nordAmpEqStepsFromDb (float db) noexcept
    {
        return (int32_t) juce::jlimit (-60, 60, (int) std::lround (db / 15.0f * 60.0f));
    }

    // Logarithmic knob from 200 Hz (0) to 8000 Hz (127), a ratio of 40. For 400 Hz, 127 * ln 2 /
    // ln 40 is about 23.9, so the knob reads 24. The early return also keeps zero and negative
    // frequencies away from the logarithm.
    int32_t nordMidFrequencyKnob (float hz) noexcept
    {
        if (hz < 200.0f)
            return 0;

        const double k = 127.0 * std::log (std::min (hz, 8000.0f) / 200.0) / std::log (40.0);
        return (int32_t) juce::jlimit (0, 127, (int) std::lround (k));
    }

    // Turns a 0 to 1 value into a 0 to 127 knob; halves round away from zero, so 0.5 gives 63.5
    // and then 64.
    int nordRoundedAmount (float value) noexcept
    {
        return juce::jlimit (0, 127, (int) std::lround (value * 127.0f));
    }
}

// Gives the position in sectionLayers: piano 1 is slot 3, synth 2 is slot 6. The result is -1 for
// an unknown kind or index, so test it before using it as an array index.
int VedizurProcessor::nordSectionSlot (int kind, int index) noexcept
{
    if (index < 0 || index >= nordSectionCount (kind))
        return -1;

    return kind == 0 ? index : (kind == 1 ? 2 + index : 4 + index);
}

//==============================================================================
void VedizurProcessor::publishNordSessionAtomics()
{
    // The clock and rotary words come before the branch because both outcomes need them: an
    // inactive session must also clear the clock mask.
    publishNordClockAtomics();
    nordSessionRotary.store (nordRotaryControlWord (nordSession.program.organ), std::memory_order_relaxed);

    const auto& s = nordSession;

    // A session that is active but owns no layer is published as inactive, since no layer would
    // take its values from it.
    if (! s.active || s.ownedLayerMask == 0)
    {
        // Off first: from here the block treats every layer as its own again.
        nordSessionActive.store (false, std::memory_order_release);
        // Global reverb is a property of the program, not of a layer, so it stays on for an active
        // session that owns no layers.
        nordGlobalReverb.store (s.active && s.program.globalReverb, std::memory_order_relaxed);
        nordSessionLayerMask.store (0, std::memory_order_relaxed);

        // Neutral values, on and unity gain, so that nothing of the last session mutes or scales a
        // layer.
        for (int n = 0; n < numLayers; ++n)
        {
            nordSectionOn[(size_t) n].store (true, std::memory_order_relaxed);
            nordOwnLevel[(size_t) n].store (1.0f, std::memory_order_relaxed);
        }

        return;
    }

    nordGlobalReverb.store (s.program.globalReverb, std::memory_order_relaxed);

    // Layers that no section is mapped to stay on; the loop below changes just the mapped ones.
    std::array<bool, numLayers> on;
    on.fill (true);

    // A later section layer mapped to the same layer overrides an earlier one.
    for (int slot = 0; slot < numNordSectionLayers; ++slot)
    {
        // A negative entry means the section has no layer, and the range test keeps it out of the
        // array.
        const int m = s.sectionLayers[(size_t) slot];

        if (m >= 0 && m < numLayers)
            on[(size_t) m] = nordSectionLayerActiveInProgram (s.program, slot);
    }

    // The anchor is used as a layer index, so a base outside the range is pulled to the nearest
    // layer; a base of -1 becomes layer 0.
    const int anchor = juce::jlimit (0, numLayers - 1, s.baseLayer);

    for (int n = 0; n < numLayers; ++n)
    {
        nordSectionOn[(size_t) n].store (on[(size_t) n], std::memory_order_relaxed);
        // The session's own gain applies to the anchor alone; the other layers are reset to unity
        // in case an earlier session had its anchor there.
        nordOwnLevel[(size_t) n].store (n == anchor ? s.primarySubGain : 1.0f, std::memory_order_relaxed);
    }

    nordSessionAnchorLayer.store (anchor, std::memory_order_relaxed);
    nordSessionLayerMask.store (s.ownedLayerMask, std::memory_order_relaxed);
    nordSessionActive.store (true, std::memory_order_release);
}

// Builds the mask of layers that need the master clock from the three synth sections, then
// publishes it with the tempo and sync mode. Without an active session the mask becomes 0 and the
// other two words keep their last values, which no layer then refers to.
void VedizurProcessor::publishNordClockAtomics()
{
    uint32_t mask = 0;
    const auto& s = nordSession;

    if (s.active)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Synth sections start at slot 4. If synth 1 is mapped to layer 3 and its arpeggiator
            // follows the clock, bit 3 is set and the mask gains 8.
            const int m = s.sectionLayers[(size_t) (4 + i)];
            const auto& synth = s.program.synth.layers[i];

            if (m >= 0 && m < numLayers && (synth.arpMasterClock || synth.lfoMasterClock || nordFx1FollowsClock (synth.fx)))
                mask |= 1u << m;
        }

        nordClockBpm.store (s.program.masterClockBpm, std::memory_order_relaxed);
        nordClockSyncMode.store (s.program.masterClockKbdSync, std::memory_order_relaxed);
    }

    // Stored last with release, so a reader that loads the mask with acquire and finds a layer in
    // it also sees the tempo and sync mode stored above.
    nordClockLayerMask.store (mask, std::memory_order_release);
}

//==============================================================================
int VedizurProcessor::findFreeNordSectionLayer() const
{
    const uint32_t loaded = layersWithContent.load();
    // The search begins at the session's base so that new section layers land close after it; the
    // clamp keeps the first index valid.
    const int start = juce::jlimit (0, numLayers - 1, nordSession.baseLayer);

    // A layer is free when the session does not own it, it has no loaded content and it hosts no
    // instrument. The plugin lock is taken last and for one layer at a time, so the cheap mask
    // tests avoid it where they can.
    const auto isFree = [this, loaded] (int n)
    {
        if ((nordSession.ownedLayerMask & (1u << n)) != 0 || (loaded & (1u << n)) != 0)
            return false;

        const juce::ScopedLock plugins (pluginLock);
        return layers[(size_t) n].instrument == nullptr;
    };

    for (int n = start; n < numLayers; ++n)
        if (isFree (n))
            return n;

    // Wraps round to the layers below the base: with base 5, layers 0 to 4 are tried after the
    // last one. With a base of 0 or less the first loop has already covered them all.
    if (nordSession.baseLayer > 0)
        for (int n = 0; n < start; ++n)
            if (isFree (n))
                return n;

    return -1;
}

// Finds the layer that plays a section, or -1. A session's mapping wins; otherwise the layers
// outside the session that match the kind are counted, startLayer first and then from 0 up, and
// the one at position n is returned. With pianos on layers 2, 4 and 7 and startLayer 4, index 0
// gives 4, index 1 gives 2.
int VedizurProcessor::resolveStandaloneNordSectionChannel (int startLayer, int kind, int index) const
{
    const int count = nordSectionCount (kind);

    // The unsigned cast turns a negative index into a huge one, so one comparison rejects both
    // ends, and a count of 0 rejects an unknown kind. The slot lookups below rely on this.
    if ((unsigned) index >= (unsigned) count)
        return -1;

    const auto& s = nordSession;
    int n = index;
    bool skipStart = false;

    if (s.active)
    {
        const int mapped = s.sectionLayers[(size_t) nordSectionSlot (kind, index)];

        if (mapped >= 0)
            return mapped;

        // A session loaded from a program describes all its sections, so an unmapped one is absent
        // and must not be filled by an unrelated layer.
        if (s.loadedFromProgram)
            return -1;

        // Standalone layers fill the places the session leaves free.
        for (int i = 0; i < index; ++i)
            if (s.sectionLayers[(size_t) nordSectionSlot (kind, i)] >= 0)
                --n;

        // A start layer owned by the session already serves one of its sections; counting it again
        // would shift the standalone positions.
        skipStart = startLayer >= 0 && startLayer < numLayers && (s.ownedLayerMask & (1u << startLayer)) != 0;
    }

    const uint32_t loaded = layersWithContent.load();

    const auto matches = [&] (int layer)
    {
        const auto l = (size_t) layer;
        bool hasInstrument;

        {
            // The lock covers just the pointer test and is released before the remaining checks.
            const juce::ScopedLock plugins (pluginLock);
            hasInstrument = layers[l].instrument != nullptr;
        }

        const bool organ = solmeaOrgan[l].load();
        const bool hasContent = (loaded & (1u << layer)) != 0 || hasInstrument || nordActive[l].load() || organ;

        if (! hasContent)
            return false;

        if (kind == 0)
            return organ;

        // An existing Nord instance settles the kind by itself; the guesses below are for layers
        // without one.
        const auto* instance = layerNordInstance[l].load (std::memory_order_acquire);

        if (instance != nullptr)
            return instance->getKind() == (kind == 1 ? belvarion::nord::NordLayerInstance::piano
                                                     : belvarion::nord::NordLayerInstance::synth);

        if (organ)
            return false;

        // Other content is split in two: pads and ambience count as synth, the rest as piano, so
        // such a layer cannot match both kinds.
        return kind == 1 ? ! isLayerPadOrAmbience (layer) : isLayerPadOrAmbience (layer);
    };

    // The start layer takes the first position if it matches. If a later position is wanted it
    // uses up one count, and the loop below skips it so that it is not counted twice.
    if (! skipStart && startLayer >= 0 && startLayer < numLayers && matches (startLayer))
    {
        if (n == 0)
            return startLayer;

        --n;
    }

    for (int layer = 0; layer < numLayers; ++layer)
    {
        if (layer == startLayer || (s.active && (s.ownedLayerMask & (1u << layer)) != 0))
            continue;

        if (matches (layer))
        {
            if (n == 0)
                return layer;

            --n;
        }
    }

    return -1;
}

// Expresses a layer's own mixer parameters in the units of a program's effect state. Fields not
// set here keep their defaults, and a layer out of range gives a wholly default state.
belvarion::nord::NordLayerFxState VedizurProcessor::readFallbackLayerFxState (int layer) const
{
    belvarion::nord::NordLayerFxState fx;

    if (layer < 0 || layer >= numLayers)
        return fx;

    const auto& L = layers[(size_t) layer];
    // A send above 0.005 counts as on, and its amount then rounds to at least 1 (0.005 * 127 is
    // 0.635). The reverse does not hold: 0.004 is off but still has amount 1.
    const auto sendRule = [] (float value, bool& on, int32_t& amount)
    {
        on = value > 0.005f;
        amount = nordRoundedAmount (value);
    };

    sendRule (L.comp->get(), fx.compOn, fx.compAmount);
    sendRule (L.dly->get(), fx.delayOn, fx.delayMix);
    sendRule (L.rvb->get(), fx.reverbOn, fx.reverbAmount);
    fx.ampEqOn = L.nAmpEqOn->get();
    fx.eqBass = nordAmpEqStepsFromDb (L.nAmpBass->get());
    fx.eqMid = nordAmpEqStepsFromDb (L.nAmpMid->get());
    fx.eqTreble = nordAmpEqStepsFromDb (L.nAmpTreble->get());
    fx.eqMidFreq = nordMidFrequencyKnob (L.nAmpMidHz->get());
    return fx;
}

// Asks the program first, then a standalone layer's on and mute switches, then the host's pad
// bridge. The first source that has the section decides.
bool VedizurProcessor::isEffectiveNordSubLayerActive (int startLayer, int kind, int index) const
{
    const int slot = nordSectionSlot (kind, index);
    const auto& s = nordSession;

    if (s.active)
    {
        if (slot >= 0 && nordSectionLayerActiveInProgram (s.program, slot))
            return true;

        // The program has just said that this section is off. That is final if the session was
        // loaded from a program or maps the section; otherwise a standalone layer may still stand
        // in for it.
        if (s.loadedFromProgram || (slot >= 0 && s.sectionLayers[(size_t) slot] >= 0))
            return false;
    }

    const int c = resolveStandaloneNordSectionChannel (startLayer, kind, index);

    if (c >= 0 && c < numLayers)
        return layers[(size_t) c].on->get() && ! layers[(size_t) c].mute->get();

    const bool sessionOwnsSynthA = s.active && (s.loadedFromProgram || s.sectionLayers[4] >= 0);

    if (kind == 2 && index == 0 && ! sessionOwnsSynthA)
    {
        const auto bridge = hostHooks.externalPadBridge();

        // The bridge's callbacks are optional: without a content callback, or when it reports
        // nothing, the pad is ignored, and a missing state callback reads as off.
        if (bridge.padContentAvailable && bridge.padContentAvailable())
            return bridge.padActive ? bridge.padActive() : false;
    }

    return false;
}

// Returns a 0 to 127 knob position from the same sources as isEffectiveNordSubLayerActive; for a
// section the session holds, the live wheel and pedal morphs are included, so the value can move
// without the program changing.
int VedizurProcessor::getEffectiveNordSubLayerLevel (int startLayer, int kind, int index) const
{
    const int slot = nordSectionSlot (kind, index);
    const auto& s = nordSession;

    if (s.active && slot >= 0 && (s.loadedFromProgram || s.sectionLayers[(size_t) slot] >= 0))
    {
        const int level = nordSectionLevel (s.program, kind, index);
        const auto& morph = nordSectionLevelMorph (s.program, kind, index);

        if (morph.wheel == 0 && morph.aftertouch == 0 && morph.pedal == 0)
            return juce::jlimit (0, 127, level);

        const int mapped = s.sectionLayers[(size_t) slot];

        // A suspended level morph leaves the stored level in force, so the panel must show that
        // instead of the morphed value.
        if (kind != 0 && mapped >= 0 && mapped < numLayers)
            if (const auto* instance = layerNordInstance[(size_t) mapped].load (std::memory_order_acquire))
                if (instance->isLevelMorphSuspended())
                    return juce::jlimit (0, 127, level);

        const float wheel = juce::jlimit (0.0f, 1.0f, liveNordModWheel.load());
        const float pedal = juce::jlimit (0.0f, 1.0f, (float) nordSessionControlPedal.load() / 127.0f);
        // Morph amounts are signed offsets at full travel: level 80 with a wheel amount of 40 and
        // the wheel halfway gives 100. The sum can leave the range, hence the clamp.
        const float value = (float) level + (float) morph.wheel * wheel + (float) morph.pedal * pedal;
        return juce::jlimit (0, 127, (int) std::lround (value));
    }

    const int c = resolveStandaloneNordSectionChannel (startLayer, kind, index);

    if (c >= 0 && c < numLayers)
    {
        // The layer's volume is a linear gain, so it goes through the level knob curve before it
        // can be compared with a program's level.
        const float knob = belvarion::nord::nordLinearGainToLevelKnob (layers[(size_t) c].vol->get());
        return juce::jlimit (0, 127, (int) std::lround (knob));
    }

    const bool sessionOwnsSynthA = s.active && (s.loadedFromProgram || s.sectionLayers[4] >= 0);

    if (kind == 2 && index == 0 && ! sessionOwnsSynthA)
    {
        const auto bridge = hostHooks.externalPadBridge();

        if (bridge.padContentAvailable && bridge.padContentAvailable())
            return bridge.padLevel ? juce::jlimit (0, 127, bridge.padLevel()) : 0;
    }

    return 0;
}

// Tells whether the section's level has a morph in force. A suspended morph counts as none, and so
// does a section left to a standalone layer; an unmapped section of a loaded program still reports
// its stored morph.
bool VedizurProcessor::hasActiveNordSubLayerLevelMorph (int kind, int index) const
{
    const int slot = nordSectionSlot (kind, index);
    const auto& s = nordSession;

    if (! s.active || slot < 0)
        return false;

    const int mapped = s.sectionLayers[(size_t) slot];

    if (mapped < 0 && ! s.loadedFromProgram)
        return false;

    if (mapped >= 0 && mapped < numLayers)
        if (const auto* instance = layerNordInstance[(size_t) mapped].load (std::memory_order_acquire))
            if (instance->isLevelMorphSuspended())
                return false;

    const auto& morph = nordSectionLevelMorph (s.program, kind, index);
    return morph.wheel != 0 || morph.aftertouch != 0 || morph.pedal != 0;
}

juce::String VedizurProcessor::getNordProgramPianoArtNameForLayer (int layer) const
{
    if (layer < 0 || layer >= numLayers)
        return {};

    // The bank actually created for the layer is the best source of the name; the program's
    // reference is consulted when there is no named bank yet.
    if (const auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire))
        if (instance->getKind() == belvarion::nord::NordLayerInstance::piano)
            if (const auto* bank = instance->getCreatedPianoBank(); bank != nullptr && bank->name.isNotEmpty())
                return bank->name;

    const auto& s = nordSession;

    if (! s.active || (s.ownedLayerMask & (1u << layer)) == 0 || nordResolver == nullptr)
        return {};

    for (int i = 0; i < 2; ++i)
    {
        const int mapped = s.sectionLayers[(size_t) (2 + i)];

        // The base layer also stands for pianos mapped to other layers, so it takes the first
        // mapped piano; another layer must be the mapped one itself.
        if (mapped == layer || (layer == s.baseLayer && mapped >= 0))
        {
            const auto& piano = s.program.piano.layers[i];
            return nordResolver->resolvePianoDisplayName (piano.pianoHash, piano.category);
        }
    }

    return {};
}

// Writes the layer's EQ settings back into the session's program, with the same conversions as
// readFallbackLayerFxState. Nothing is published here.
void VedizurProcessor::syncNordProgramAmpEqFromChannel (int kind, int index, int layer)
{
    if (layer < 0 || layer >= numLayers || ! nordSession.active)
        return;

    auto& p = nordSession.program;
    belvarion::nord::NordLayerFxState* fx = nullptr;

    // The organ has one effect state for both its layers, so the index is ignored for it; an
    // invalid piano or synth index leaves the pointer null and the program untouched.
    if (kind == 0)
        fx = &p.organ.fx;
    else if (kind == 1 && index >= 0 && index <= 1)
        fx = &p.piano.layers[index].fx;
    else if (kind == 2 && index >= 0 && index <= 2)
        fx = &p.synth.layers[index].fx;

    if (fx == nullptr)
        return;

    const auto& L = layers[(size_t) layer];
    fx->ampEqOn = L.nAmpEqOn->get();
    fx->eqBass = nordAmpEqStepsFromDb (L.nAmpBass->get());
    fx->eqMid = nordAmpEqStepsFromDb (L.nAmpMid->get());
    fx->eqTreble = nordAmpEqStepsFromDb (L.nAmpTreble->get());
    fx->eqMidFreq = nordMidFrequencyKnob (L.nAmpMidHz->get());
}

// Copies the layer's filter parameters into one synth section of the session's program; without an
// active session or with an index out of range nothing changes.
void VedizurProcessor::syncNordProgramSynthFilterFromChannel (int synth, int layer)
{
    if (synth < 0 || synth > 2 || layer < 0 || layer >= numLayers || ! nordSession.active)
        return;

    auto& target = nordSession.program.synth.layers[synth];
    const auto& L = layers[(size_t) layer];

    target.filterOn = L.nFilterOn->get();
    target.filterType = juce::jlimit (0, 5, L.nFilterType->getIndex());
    target.filterBright = L.nFilterBright->get();
    // The parameter is in Hz while the program stores a knob position, so the value is converted
    // first, then rounded and clamped.
    target.filterCutoff = juce::jlimit (0, 127, (int) std::lround (belvarion::nord::nordCutoffHzToKnob (L.nFilterCut->get())));
    target.filterResonance = nordRoundedAmount (L.nFilterRes->get());
    target.filterEnvAmount = nordRoundedAmount (L.nFilterEnvAmt->get());
}
