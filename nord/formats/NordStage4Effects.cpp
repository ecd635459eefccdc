#include "nord/formats/NordStage4Program.h"

namespace belvarion::nord
{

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

void NordLayerFxState::copyCompressorFrom (const NordLayerFxState& s) noexcept
{
    compOn = s.compOn;
    compAmount = s.compAmount;
    compFast = s.compFast;
}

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

void NordStage4Program::applyGlobalFxForActiveScene()
{
    NordLayerFxState* states[6] = { &organ.fx, &piano.layers[0].fx, &piano.layers[1].fx,
                                    &synth.layers[0].fx, &synth.layers[1].fx, &synth.layers[2].fx };

    // Always start again from the states as read, so that switching scenes never piles copies on copies.
    if (sceneFxCopiesValid)
        for (int i = 0; i < 6; ++i)
            *states[i] = sceneFxCopies[i];

    if (! globalCompressor && ! globalDelay && ! globalReverb)
        return;

    const auto scene = activeScene != 0 ? 1 : 0;
    const NordLayerFxState* source = &organ.fx;

    if (globalFxSource == 1)
    {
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
        if (globalCompressor) state->copyCompressorFrom (groups);
        if (globalDelay) state->copyDelayFrom (groups);
        if (globalReverb) state->copyReverbFrom (groups);
    }
}

} // namespace belvarion::nord
