#pragma once

#include "nord/formats/NordMorph.h"

#include <cstdint>

namespace belvarion::nord
{

/** One effect chain of a Stage 4 layer (two modulation effects, amp with three-band EQ, compressor, delay,
    reverb) as stored in its effect block. A plain value; compared field by field. */
struct NordLayerFxState
{
    bool mod1On = false;
    bool mod1MasterClock = false;
    int32_t mod1Type = 0;                 // 2 x algorithm + variation
    int32_t mod1Rate = 56;
    NordMorphTriple mod1RateMorph;
    int32_t mod1Amount = 0;
    NordMorphTriple mod1AmountMorph;
    bool mod2On = false;
    int32_t mod2Type = 4;
    int32_t mod2Rate = 48;
    NordMorphTriple mod2RateMorph;
    int32_t mod2Amount = 0;
    NordMorphTriple mod2AmountMorph;
    bool ampEqOn = false;
    int32_t eqTreble = 0;                 // quarter decibels, -60..60
    int32_t eqMid = 0;
    int32_t eqBass = 0;
    int32_t eqMidFreq = 64;
    NordMorphTriple eqMidFreqMorph;
    int32_t ampDrive = 0;
    NordMorphTriple ampDriveMorph;
    int32_t ampType = 0;                  // 0..9
    bool compOn = false;
    int32_t compAmount = 0;
    bool compFast = false;
    bool delayOn = false;
    bool delayMasterClock = false;
    int32_t delayTempo = 0;               // 0..16383
    NordMorphTriple delayTempoMorph;      // in delay-tempo units
    int32_t delayMix = 0;
    NordMorphTriple delayMixMorph;
    bool delayAnalog = false;
    bool delayPingPong = false;
    int32_t delayFilter = 0;              // 0 off
    int32_t delayFeedback = 0;
    NordMorphTriple delayFeedbackMorph;
    int32_t delayEffect = 0;              // 2 x effect + variation
    bool reverbOn = false;
    int32_t reverbAmount = 0;
    NordMorphTriple reverbAmountMorph;
    int32_t reverbColor = 0;
    int32_t reverbType = 0;

    bool operator== (const NordLayerFxState& o) const noexcept;
    bool operator!= (const NordLayerFxState& o) const noexcept { return ! operator== (o); }

    /** Whether any of the 30 morph amounts is non-zero. */
    bool hasAnyMorph() const noexcept;

    /** A copy in which every morphable value with a non-zero amount is moved by the positions (each clamped to
        0..1) and rounded: lroundf (value + wheel x W + aftertouch x A + pedal x P), clamped to 0..127 (the delay
        tempo to 0..16383). Values without amounts are copied unchanged. */
    NordLayerFxState evaluateMorphed (const NordMorphState& positions) const noexcept;

    /** Short display names of the two modulation effect types (index clamped to 0..11). */
    static const char* fx1TypeShortName (int type) noexcept;
    static const char* fx2TypeShortName (int type) noexcept;

    /** The three groups that the global effect rule copies between layers. */
    void copyCompressorFrom (const NordLayerFxState& source) noexcept;
    void copyDelayFrom (const NordLayerFxState& source) noexcept;
    void copyReverbFrom (const NordLayerFxState& source) noexcept;
};

} // namespace belvarion::nord
