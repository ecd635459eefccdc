/*
 * Works on the effect settings that each layer carries: compares them, turns morph amounts into
 * plain values, names the modulation types and spreads shared groups over the program. Evaluation
 * reads a state and returns a changed copy, whereas the global pass overwrites the layers' states
 * in place. That pass depends on the active scene and the layers' on flags, so it has to run again
 * when either changes. Running it before evaluation lets the morph amounts it copies take part in
 * the result.
 */
#include "nord/formats/NordStage4Program.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

// Compares the morph amounts as well as the values, so states that sound alike at rest can still
// differ. A member left out of this list would let a change to it pass as equal.
bool NordLayerFxState::operator== (const NordLayerFxState& o) const noexcept
{
    return mod1On == o.mod1On && mod1MasterClock == o.mod1MasterClock && mod1Type == o.mod1Type
        && mod1Rate == o.mod1Rate && mod1RateMorph == o.mod1RateMorph && mod1Amount == o.mod1Amount
        && mod1AmountMorph == o.mod1AmountMorph && mod2On == o.mod2On && mod2Type == o.mod2Type
        && mod2Rate == o.mod2Rate && mod2RateMorph == o.mod2RateMorph && mod2Amount == o.mod2Amount
        && mod2AmountMorph == o.mod2AmountMorph && ampEqOn == o.ampEqOn && eqTreble == o.eqTreble
        && eqMid == o.eqMid && eqBass == o.eqBass && eqMidFreq == o.eqMidFreq && eqMidFreqMorph == o.eqMidFreqMorph
        && ampDrive == o.ampDrive && ampDriveMorph == o.ampDriveMorph && ampType == o.ampType && compOn == o.compOn
        && compAmount == o.compAmount && compFast == o.compFast && delayOn == o.delayOn
        && delayMasterClock == o.delayMasterClock && delayTempo == o.delayTempo
        && delayTempoMorph == o.delayTempoMorph && delayMix == o.delayMix && delayMixMorph == o.delayMixMorph
        && delayAnalog == o.delayAnalog && delayPingPong == o.delayPingPong && delayFilter == o.delayFilter
        && delayFeedback == o.delayFeedback && delayFeedbackMorph == o.delayFeedbackMorph
        && delayEffect == o.delayEffect && reverbOn == o.reverbOn && reverbAmount == o.reverbAmount
        && reverbAmountMorph == o.reverbAmountMorph && reverbColor == o.reverbColor && reverbType == o.reverbType;
}

namespace
{
    // Negative amounts count as set too.
    bool morphTripleIsSet (const NordMorphTriple& t) noexcept
    {
        return t.wheel != 0 || t.aftertouch != 0 || t.pedal != 0;
    }

    // NaN would pass straight through std::clamp and leave the later rounding without a defined
    // result. Infinities also become 0, not the nearer end.
    float clampedMorphPosition (float v) noexcept
    {
        return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;
    }

    int32_t morphedFxValue (int32_t value, const NordMorphTriple& t, const NordMorphState& m, int32_t top) noexcept
    {
        // An unmorphed value is returned as stored, without being held to `top`.
        if (! morphTripleIsSet (t))
            return value;

        // The amounts are signed offsets at full travel and add up: value 100 with wheel amount 60
        // at position 0.5 gives 130, which a top of 127 then cuts to 127.
        const float moved = (float) value + clampedMorphPosition (m.wheel) * (float) t.wheel
                          + clampedMorphPosition (m.aftertouch) * (float) t.aftertouch
                          + clampedMorphPosition (m.pedal) * (float) t.pedal;
        return (int32_t) std::clamp (std::lroundf (moved), 0L, (long) top);
    }
}

// Has to list every triple that evaluateMorphed applies, since a triple missing here could be
// skipped by its early return.
bool NordLayerFxState::hasAnyMorph() const noexcept
{
    for (const auto* t : { &mod1RateMorph, &mod1AmountMorph, &mod2RateMorph, &mod2AmountMorph, &eqMidFreqMorph,
                           &ampDriveMorph, &delayTempoMorph, &delayMixMorph, &delayFeedbackMorph, &reverbAmountMorph })
        if (morphTripleIsSet (*t))
            return true;

    return false;
}

// The result keeps its morph triples, so it must not be evaluated again: 50 with wheel amount 20
// at full travel gives 70, and a second pass would give 90.
NordLayerFxState NordLayerFxState::evaluateMorphed (const NordMorphState& m) const noexcept
{
    NordLayerFxState r = *this;

    if (! hasAnyMorph())
        return r;

    r.mod1Rate = morphedFxValue (mod1Rate, mod1RateMorph, m, 127);
    r.mod1Amount = morphedFxValue (mod1Amount, mod1AmountMorph, m, 127);
    r.mod2Rate = morphedFxValue (mod2Rate, mod2RateMorph, m, 127);
    r.mod2Amount = morphedFxValue (mod2Amount, mod2AmountMorph, m, 127);
    r.eqMidFreq = morphedFxValue (eqMidFreq, eqMidFreqMorph, m, 127);
    r.ampDrive = morphedFxValue (ampDrive, ampDriveMorph, m, 127);
    // The tempo is a 14-bit field, hence the larger top; the other morphed values have 7 bits.
    r.delayTempo = morphedFxValue (delayTempo, delayTempoMorph, m, 16383);
    r.delayMix = morphedFxValue (delayMix, delayMixMorph, m, 127);
    r.delayFeedback = morphedFxValue (delayFeedback, delayFeedbackMorph, m, 127);
    r.reverbAmount = morphedFxValue (reverbAmount, reverbAmountMorph, m, 127);
    return r;
}

const char* NordLayerFxState::fx1TypeShortName (int type) noexcept
{
    static constexpr const char* names[12] = { "PAN 1", "PAN 2", "TREM 1", "TREM 2", "RING MOD", "RING ST",
                                               "A-WAH 1", "A-WAH 2", "WAH LFO", "WAH PED", "PUMP LFO", "PUMP PED" };
    // The stored type has 4 bits, so 12 to 15 can occur and show the last name.
    return names[std::clamp (type, 0, 11)];
}

const char* NordLayerFxState::fx2TypeShortName (int type) noexcept
{
    static constexpr const char* names[12] = { "PHAS 1", "PHAS 2", "FLANG 1", "FLANG 2", "CHOR 1", "CHOR 2",
                                               "VIBE 1", "VIBE 2", "ENS 1", "ENS 2", "SPIN 1", "SPIN 2" };
    return names[std::clamp (type, 0, 11)];
}

void NordLayerFxState::copyCompressorFrom (const NordLayerFxState& s) noexcept
{
    compOn = s.compOn;
    compAmount = s.compAmount;
    compFast = s.compFast;
}

// The morph triples go with their values, so a receiving layer follows the controllers just as the
// source does.
void NordLayerFxState::copyDelayFrom (const NordLayerFxState& s) noexcept
{
    delayOn = s.delayOn;
    delayMasterClock = s.delayMasterClock;
    delayTempo = s.delayTempo;
    delayTempoMorph = s.delayTempoMorph;
    delayMix = s.delayMix;
    delayMixMorph = s.delayMixMorph;
    delayAnalog = s.delayAnalog;
    delayPingPong = s.delayPingPong;
    delayFilter = s.delayFilter;
    delayFeedback = s.delayFeedback;
    delayFeedbackMorph = s.delayFeedbackMorph;
    delayEffect = s.delayEffect;
}

void NordLayerFxState::copyReverbFrom (const NordLayerFxState& s) noexcept
{
    reverbOn = s.reverbOn;
    reverbAmount = s.reverbAmount;
    reverbAmountMorph = s.reverbAmountMorph;
    reverbColor = s.reverbColor;
    reverbType = s.reverbType;
}

// With valid copies the result depends only on them and the current settings, so repeated calls
// agree, and a change made only to a layer's fx is replaced.
void NordStage4Program::applyGlobalFxForActiveScene()
{
    // This order must match that of `sceneFxCopies`, which is restored by index.
    NordLayerFxState* states[6] = { &organ.fx, &piano.layers[0].fx, &piano.layers[1].fx,
                                    &synth.layers[0].fx, &synth.layers[1].fx, &synth.layers[2].fx };

    // Always start again from the states as read, so that switching scenes never piles copies on copies.
    if (sceneFxCopiesValid)
        for (int i = 0; i < 6; ++i)
            *states[i] = sceneFxCopies[i];

    // Leaving only after the restore lets layers regain their own effects once all three switches
    // are off.
    if (! globalCompressor && ! globalDelay && ! globalReverb)
        return;

    const auto scene = activeScene != 0 ? 1 : 0;
    // The organ serves for any source other than 1 or 2.
    const NordLayerFxState* source = &organ.fx;

    if (globalFxSource == 1)
    {
        // Layer 0 stays the source when no layer is on in this scene; otherwise the first one on
        // wins, so with layer 0 off and layer 1 on, layer 1 is taken.
        source = &piano.layers[0].fx;

        for (int layer = 0; layer < 2; ++layer)
            if (piano.layers[layer].on[scene])
                { source = &piano.layers[layer].fx; break; }
    }
    else if (globalFxSource == 2)
    {
        source = &synth.layers[0].fx;

        for (int layer = 0; layer < 3; ++layer)
            if (synth.layers[layer].on[scene])
                { source = &synth.layers[layer].fx; break; }
    }

    // Take the groups first: the source is among the states written.
    const auto groups = *source;

    for (auto* state : states)
    {
        // Each switch shares its own group only; modulation, amp and EQ settings stay with the
        // layer.
        if (globalCompressor) state->copyCompressorFrom (groups);
        if (globalDelay) state->copyDelayFrom (groups);
        if (globalReverb) state->copyReverbFrom (groups);
    }
}

} // namespace belvarion::nord
