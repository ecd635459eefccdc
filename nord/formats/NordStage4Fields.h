#pragma once

// The field tables of the Stage 4 blocks: position, width and stored form of every field that the reader takes
// and the edit writer writes back. One table serves both, so the two can never disagree on where a field lives.
// Each visitor walks one block's fields over two records of the same type (the reader passes one record twice;
// the writer passes the edited record and the source's) and calls `visit (field, a.member, b.member, name, index)`
// with the member's name and, for a member that is one entry of an array walked in a loop, its index (else -1).
//
// Fields the reader derives or treats by a rule of its own are not listed here and are handled next to the
// reader and the writer: the piano voicing, the synth oscillator category, type and wave, and the synth vibrato
// delay.

#include "nord/formats/NordStage4Program.h"

#include <cstdint>

namespace belvarion::nord::stage4
{

enum class Code : uint8_t
{
    // The writer holds a value at the ends of the range the reader gives (the field's width where the reader gives
    // none) instead of letting its code wrap.
    plain,          // the raw value (capped at `limit` on reading when limit > 0)
    signedClamp,    // two's complement, clamped to -limit..limit on reading
    offset,         // raw + `offset` (capped at `limit` when limit > 0); written as value - offset
    kbTouch,        // 2 - raw, raw 3 read as 0 (0..2); written as 2 - value
    sceneFlag,      // written 1 when the value is exactly 1, else 0
    morph,          // three channels centred on `offset`; raw 0 follows the block's neutral-channel rule
    morphAlways,    // three channels, raw - `offset` whatever they hold
    panMorph        // three 8-bit channels: raw 0 is 0, else raw - 127
};

struct Field
{
    int16_t bit;
    uint8_t width;
    Code code;
    int16_t offset;
    int16_t limit;
    bool written;
};

constexpr Field raw (int bit, int width = 1) { return { (int16_t) bit, (uint8_t) width, Code::plain, 0, 0, true }; }
constexpr Field capped (int bit, int width, int cap) { return { (int16_t) bit, (uint8_t) width, Code::plain, 0, (int16_t) cap, true }; }
constexpr Field signedField (int bit, int width, int limit) { return { (int16_t) bit, (uint8_t) width, Code::signedClamp, 0, (int16_t) limit, true }; }
constexpr Field offsetField (int bit, int width, int offset, int cap) { return { (int16_t) bit, (uint8_t) width, Code::offset, (int16_t) offset, (int16_t) cap, true }; }
constexpr Field kbTouchField (int bit) { return { (int16_t) bit, 2, Code::kbTouch, 0, 0, true }; }
constexpr Field sceneField (int bit) { return { (int16_t) bit, 1, Code::sceneFlag, 0, 0, true }; }
constexpr Field morph127 (int bit) { return { (int16_t) bit, 8, Code::morph, 127, 0, true }; }
constexpr Field morph120 (int bit) { return { (int16_t) bit, 8, Code::morph, 120, 0, true }; }
constexpr Field drawbarMorph (int bit) { return { (int16_t) bit, 5, Code::morphAlways, 8, 0, true }; }
constexpr Field delayTempoMorph (int bit) { return { (int16_t) bit, 15, Code::morph, 16383, 0, true }; }
constexpr Field panMorph (int bit) { return { (int16_t) bit, 8, Code::panMorph, 127, 0, true }; }

/** Read and kept, never written back: the writer leaves the stored bits as they are. */
constexpr Field keptOnly (Field f) { f.written = false; return f; }

// The member's own name goes along, so the writer can say which field it could not write.
#define BELVARION_STAGE4_FIELD(spec, member) visit (spec, a.member, b.member, #member, -1)
#define BELVARION_STAGE4_FIELD_AT(spec, member, index) visit (spec, a.member[index], b.member[index], #member, index)

/** Block 0. */
template <typename P, typename Q, typename Visit>
void visitGlobalBlock (P& a, Q& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0), split.on);
    BELVARION_STAGE4_FIELD (raw (1), split.lowOn);
    BELVARION_STAGE4_FIELD (raw (2), split.midOn);
    BELVARION_STAGE4_FIELD (raw (3), split.highOn);
    BELVARION_STAGE4_FIELD (raw (4, 4), split.lowPosition);
    BELVARION_STAGE4_FIELD (raw (8, 4), split.midPosition);
    BELVARION_STAGE4_FIELD (raw (12, 4), split.highPosition);
    BELVARION_STAGE4_FIELD (raw (16, 2), split.lowWidth);
    BELVARION_STAGE4_FIELD (raw (18, 2), split.midWidth);
    BELVARION_STAGE4_FIELD (raw (20, 2), split.highWidth);
    BELVARION_STAGE4_FIELD (raw (22), transposeOn);
    BELVARION_STAGE4_FIELD (signedField (23, 4, 6), transpose);
    BELVARION_STAGE4_FIELD (offsetField (27, 8, 30, 0), masterClockBpm);
    BELVARION_STAGE4_FIELD (capped (35, 2, 2), masterClockKbdSync);
    BELVARION_STAGE4_FIELD (keptOnly (capped (37, 2, 2)), globalFxSource);
    BELVARION_STAGE4_FIELD (raw (39), globalCompressor);
    BELVARION_STAGE4_FIELD (raw (40), globalDelay);
    BELVARION_STAGE4_FIELD (raw (41), globalReverb);
    BELVARION_STAGE4_FIELD (keptOnly (raw (94, 32)), piano.presetNameHash[0]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (126, 32)), piano.presetNameHash[1]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (172, 32)), synth.presetNameHash[0]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (204, 32)), synth.presetNameHash[1]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (236, 32)), synth.presetNameHash[2]);
    BELVARION_STAGE4_FIELD (raw (276), organ.sectionOn[0]);
    BELVARION_STAGE4_FIELD (raw (277), piano.sectionOn[0]);
    BELVARION_STAGE4_FIELD (raw (278), synth.sectionOn[0]);
    BELVARION_STAGE4_FIELD (raw (279), organ.sectionOn[1]);
    BELVARION_STAGE4_FIELD (raw (280), piano.sectionOn[1]);
    BELVARION_STAGE4_FIELD (raw (281), synth.sectionOn[1]);
    BELVARION_STAGE4_FIELD (sceneField (282), activeScene);
}

/** The on flags and levels of a two-layer section: organ block 1 and piano block 9 share bits 0..67. */
template <typename S, typename T, typename Visit>
void visitTwoLayerLevels (S& a, T& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (1), layers[1].on[0]);
    BELVARION_STAGE4_FIELD (raw (2), layers[0].on[0]);
    BELVARION_STAGE4_FIELD (raw (4), layers[1].on[1]);
    BELVARION_STAGE4_FIELD (raw (5), layers[0].on[1]);
    BELVARION_STAGE4_FIELD (raw (6, 7), layers[0].level);
    BELVARION_STAGE4_FIELD (morph127 (13), layers[0].levelMorph);
    BELVARION_STAGE4_FIELD (raw (37, 7), layers[1].level);
    BELVARION_STAGE4_FIELD (morph127 (44), layers[1].levelMorph);
}

template <typename S, typename T, typename Visit>
void visitOrganBlock1 (S& a, T& b, Visit&& visit)
{
    visitTwoLayerLevels (a, b, visit);
    BELVARION_STAGE4_FIELD (raw (68), pitchStick);
    BELVARION_STAGE4_FIELD (raw (72), rotaryOn);
    BELVARION_STAGE4_FIELD (raw (84, 7), rotaryDrive);
    BELVARION_STAGE4_FIELD (keptOnly (raw (91, 7)), knob91);
    BELVARION_STAGE4_FIELD (keptOnly (raw (98, 7)), knob98);
    BELVARION_STAGE4_FIELD (raw (107, 4), rotaryStopPreset);
    BELVARION_STAGE4_FIELD (raw (111), rotaryMicClose);
    BELVARION_STAGE4_FIELD (raw (112), flag112);
    BELVARION_STAGE4_FIELD (raw (114), rotaryStopMode);
    BELVARION_STAGE4_FIELD (raw (115), rotaryFast);
    BELVARION_STAGE4_FIELD (keptOnly (raw (116, 6)), value116);
    BELVARION_STAGE4_FIELD (raw (122, 3), b3VibratoMode);
    BELVARION_STAGE4_FIELD (raw (125, 2), voxVibratoMode);
    BELVARION_STAGE4_FIELD (raw (127, 2), farfisaVibratoMode);
}

/** Organ blocks 2 and 5. */
template <typename L, typename M, typename Visit>
void visitOrganLayerBlock (L& a, M& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0, 4), kbZone);
    BELVARION_STAGE4_FIELD (signedField (4, 4, 6), octaveShift);
    BELVARION_STAGE4_FIELD (raw (8), sustainPedal);
    BELVARION_STAGE4_FIELD (raw (9, 3), model);
    BELVARION_STAGE4_FIELD (raw (12), flag12);
}

/** Organ blocks 3 and 6: nine drawbars of 19 bits each. */
template <typename L, typename M, typename Visit>
void visitDrawbarBlock (L& a, M& b, Visit&& visit)
{
    for (int d = 0; d < 9; ++d)
    {
        const auto base = 19 * d;
        BELVARION_STAGE4_FIELD_AT (capped (base, 4, 8), drawbars, d);
        BELVARION_STAGE4_FIELD_AT (drawbarMorph (base + 4), drawbarMorphs, d);
    }
}

/** Organ blocks 4 and 7. */
template <typename L, typename M, typename Visit>
void visitOrganSwitchBlock (L& a, M& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0), vibratoOn);
    BELVARION_STAGE4_FIELD (raw (1), percussionOn);
    BELVARION_STAGE4_FIELD (raw (2), percussionThird);
    BELVARION_STAGE4_FIELD (raw (3), percussionFast);
    BELVARION_STAGE4_FIELD (raw (4), percussionSoft);
}

/** Piano blocks 10 and 11, without the voicing (read as `voicingCode`, written from `voicing`). */
template <typename L, typename M, typename Visit>
void visitPianoLayerBlock (L& a, M& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0, 4), kbZone);
    BELVARION_STAGE4_FIELD (signedField (4, 4, 6), octaveShift);
    BELVARION_STAGE4_FIELD (raw (8), sustainPedal);
    BELVARION_STAGE4_FIELD (raw (9), flag9);
    BELVARION_STAGE4_FIELD (raw (10, 3), category);
    BELVARION_STAGE4_FIELD (raw (13, 5), modelNumber);
    BELVARION_STAGE4_FIELD (raw (18, 2), value18);
    BELVARION_STAGE4_FIELD (raw (20, 32), pianoHash);
    BELVARION_STAGE4_FIELD (raw (52), softRelease);
    BELVARION_STAGE4_FIELD (raw (53), stringResonance);
    BELVARION_STAGE4_FIELD (raw (54), pedalNoise);
    BELVARION_STAGE4_FIELD (kbTouchField (55), kbTouch);
    BELVARION_STAGE4_FIELD (raw (57, 2), unison);
    BELVARION_STAGE4_FIELD (raw (59, 2), dynComp);
    BELVARION_STAGE4_FIELD (keptOnly (raw (61, 4)), voicingCode);
}

constexpr int pianoVoicingBit = 61;

/** Synth block 14. */
template <typename S, typename T, typename Visit>
void visitSynthBlock14 (S& a, T& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (2), layers[2].on[0]);
    BELVARION_STAGE4_FIELD (raw (3), layers[1].on[0]);
    BELVARION_STAGE4_FIELD (raw (4), layers[0].on[0]);
    BELVARION_STAGE4_FIELD (raw (7), layers[2].on[1]);
    BELVARION_STAGE4_FIELD (raw (8), layers[1].on[1]);
    BELVARION_STAGE4_FIELD (raw (9), layers[0].on[1]);
    BELVARION_STAGE4_FIELD (raw (10, 7), layers[0].level);
    BELVARION_STAGE4_FIELD (morph127 (17), layers[0].levelMorph);
    BELVARION_STAGE4_FIELD (raw (41, 7), layers[1].level);
    BELVARION_STAGE4_FIELD (morph127 (48), layers[1].levelMorph);
    BELVARION_STAGE4_FIELD (raw (72, 7), layers[2].level);
    BELVARION_STAGE4_FIELD (morph127 (79), layers[2].levelMorph);
    BELVARION_STAGE4_FIELD (signedField (103, 7, 60), layers[0].pan);
    BELVARION_STAGE4_FIELD (panMorph (110), layers[0].panMorph);
    BELVARION_STAGE4_FIELD (signedField (134, 7, 60), layers[1].pan);
    BELVARION_STAGE4_FIELD (panMorph (141), layers[1].panMorph);
    BELVARION_STAGE4_FIELD (signedField (165, 7, 60), layers[2].pan);
    BELVARION_STAGE4_FIELD (panMorph (172), layers[2].panMorph);
    BELVARION_STAGE4_FIELD (raw (199), kbHold);
}

/** Synth blocks 15 to 17, without the vibrato delay. */
template <typename L, typename M, typename Visit>
void visitSynthFirstHalf (L& a, M& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0), useOscillator);
    BELVARION_STAGE4_FIELD (raw (2, 16), sampleId);
    BELVARION_STAGE4_FIELD (raw (18, 32), sampleHash);
    BELVARION_STAGE4_FIELD (raw (50, 4), kbZone);
    BELVARION_STAGE4_FIELD (signedField (54, 4, 6), octaveShift);
    BELVARION_STAGE4_FIELD (raw (58), flag58);
    BELVARION_STAGE4_FIELD (offsetField (59, 4, 1, 12), count59);
    BELVARION_STAGE4_FIELD (raw (63), flag63);
    BELVARION_STAGE4_FIELD (capped (64, 3, 5), vibratoMode);
    BELVARION_STAGE4_FIELD (capped (69, 2, 2), voiceMode);
    BELVARION_STAGE4_FIELD (raw (71, 2), value71);
    BELVARION_STAGE4_FIELD (raw (73, 7), glide);
    BELVARION_STAGE4_FIELD (raw (126), kbHold);
    BELVARION_STAGE4_FIELD (raw (127), arpRun);
    BELVARION_STAGE4_FIELD (capped (128, 2, 2), arpMode);
    BELVARION_STAGE4_FIELD (raw (130), arpPatternOn);
    BELVARION_STAGE4_FIELD (raw (131), arpKbSync);
    BELVARION_STAGE4_FIELD (raw (132, 7), arpRange);
    BELVARION_STAGE4_FIELD (morph127 (139), arpRangeMorph);
    BELVARION_STAGE4_FIELD (raw (163, 2), arpDirection);
    BELVARION_STAGE4_FIELD (raw (165), flag165);
    BELVARION_STAGE4_FIELD (raw (166), arpMasterClock);
    BELVARION_STAGE4_FIELD (raw (167, 7), arpRate);
    BELVARION_STAGE4_FIELD (morph127 (174), arpRateMorph);
    BELVARION_STAGE4_FIELD (offsetField (198, 4, 2, 16), arpSteps);
    BELVARION_STAGE4_FIELD (keptOnly (raw (202, 32)), arpPattern[0]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (234, 32)), arpPattern[1]);
    BELVARION_STAGE4_FIELD (keptOnly (raw (266, 32)), arpPattern[2]);
    BELVARION_STAGE4_FIELD (raw (298, 2), unison);
}

constexpr int vibratoDelayBit = 362;
constexpr int legacyVibratoDelayBit = 67;

/** Synth blocks 18 to 20, without the oscillator category, type and wave (bits 0..16). */
template <typename L, typename M, typename Visit>
void visitSynthSecondHalf (L& a, M& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (17, 7), oscControl);
    BELVARION_STAGE4_FIELD (morph127 (24), oscControlMorph);
    BELVARION_STAGE4_FIELD (signedField (48, 7, 50), oscFineTune);
    BELVARION_STAGE4_FIELD (signedField (55, 6, 24), oscPitch);
    BELVARION_STAGE4_FIELD (raw (63, 7), oscEnvAttack);
    BELVARION_STAGE4_FIELD (raw (70, 7), oscEnvDecay);
    BELVARION_STAGE4_FIELD (raw (77, 7), oscEnvRelease);
    BELVARION_STAGE4_FIELD (signedField (84, 7, 60), oscEnvAmount);
    BELVARION_STAGE4_FIELD (morph120 (91), oscEnvAmountMorph);
    BELVARION_STAGE4_FIELD (raw (115), oscEnvToPitch);
    BELVARION_STAGE4_FIELD (raw (116), oscEnvVelocity);
    BELVARION_STAGE4_FIELD (raw (117, 2), value117);
    BELVARION_STAGE4_FIELD (raw (119, 2), lfoDestination);
    BELVARION_STAGE4_FIELD (raw (121, 3), lfoWave);
    BELVARION_STAGE4_FIELD (raw (124), lfoMasterClock);
    BELVARION_STAGE4_FIELD (raw (125, 7), lfoRate);
    BELVARION_STAGE4_FIELD (morph127 (132), lfoRateMorph);
    BELVARION_STAGE4_FIELD (raw (156, 7), lfoAmount);
    BELVARION_STAGE4_FIELD (morph127 (163), lfoAmountMorph);
    BELVARION_STAGE4_FIELD (raw (187, 7), ampEnvAttack);
    BELVARION_STAGE4_FIELD (raw (194, 7), ampEnvDecay);
    BELVARION_STAGE4_FIELD (raw (201, 7), ampEnvRelease);
    BELVARION_STAGE4_FIELD (raw (208, 2), ampEnvVelocity);
    BELVARION_STAGE4_FIELD (capped (210, 3, 5), filterType);
    BELVARION_STAGE4_FIELD (raw (213, 7), filterCutoff);
    BELVARION_STAGE4_FIELD (morph127 (220), filterCutoffMorph);
    BELVARION_STAGE4_FIELD (raw (244, 7), filterResonance);
    BELVARION_STAGE4_FIELD (morph127 (251), filterResonanceMorph);
    BELVARION_STAGE4_FIELD (raw (275, 2), filterKeyTrack);
    BELVARION_STAGE4_FIELD (raw (277, 2), filterDrive);
    BELVARION_STAGE4_FIELD (raw (279, 7), filterEnvAmount);
    BELVARION_STAGE4_FIELD (morph127 (286), filterEnvAmountMorph);
    BELVARION_STAGE4_FIELD (raw (310, 7), filterEnvAttack);
    BELVARION_STAGE4_FIELD (raw (317, 7), filterEnvDecay);
    BELVARION_STAGE4_FIELD (raw (324, 7), filterEnvRelease);
    BELVARION_STAGE4_FIELD (raw (331), filterEnvVelocity);
    BELVARION_STAGE4_FIELD (raw (332), filterOn);
    BELVARION_STAGE4_FIELD (raw (333, 7), vibratoRate);
    BELVARION_STAGE4_FIELD (raw (340, 6), vibratoAmount);
    BELVARION_STAGE4_FIELD (raw (346), filterBright);
}

/** Effect blocks 8, 12, 13, 21, 22 and 23. */
template <typename F, typename G, typename Visit>
void visitFxBlock (F& a, G& b, Visit&& visit)
{
    BELVARION_STAGE4_FIELD (raw (0), mod1On);
    BELVARION_STAGE4_FIELD (raw (1), mod1MasterClock);
    BELVARION_STAGE4_FIELD (raw (2, 7), mod1Rate);
    BELVARION_STAGE4_FIELD (morph127 (9), mod1RateMorph);
    BELVARION_STAGE4_FIELD (raw (33, 7), mod1Amount);
    BELVARION_STAGE4_FIELD (morph127 (40), mod1AmountMorph);
    BELVARION_STAGE4_FIELD (raw (64, 4), mod1Type);
    BELVARION_STAGE4_FIELD (raw (68), mod2On);
    BELVARION_STAGE4_FIELD (raw (69, 7), mod2Rate);
    BELVARION_STAGE4_FIELD (morph127 (76), mod2RateMorph);
    BELVARION_STAGE4_FIELD (raw (100, 7), mod2Amount);
    BELVARION_STAGE4_FIELD (morph127 (107), mod2AmountMorph);
    BELVARION_STAGE4_FIELD (raw (131, 4), mod2Type);
    BELVARION_STAGE4_FIELD (raw (135), ampEqOn);
    BELVARION_STAGE4_FIELD (signedField (136, 7, 60), eqTreble);
    BELVARION_STAGE4_FIELD (signedField (143, 7, 60), eqMid);
    BELVARION_STAGE4_FIELD (signedField (150, 7, 60), eqBass);
    BELVARION_STAGE4_FIELD (raw (157, 7), eqMidFreq);
    BELVARION_STAGE4_FIELD (morph127 (164), eqMidFreqMorph);
    BELVARION_STAGE4_FIELD (raw (188, 7), ampDrive);
    BELVARION_STAGE4_FIELD (morph127 (195), ampDriveMorph);
    BELVARION_STAGE4_FIELD (raw (223), compOn);
    BELVARION_STAGE4_FIELD (raw (224, 7), compAmount);
    BELVARION_STAGE4_FIELD (raw (231), compFast);
    BELVARION_STAGE4_FIELD (raw (232), delayOn);
    BELVARION_STAGE4_FIELD (raw (233), delayMasterClock);
    BELVARION_STAGE4_FIELD (raw (234, 14), delayTempo);
    BELVARION_STAGE4_FIELD (delayTempoMorph (248), delayTempoMorph);
    BELVARION_STAGE4_FIELD (raw (293, 7), delayMix);
    BELVARION_STAGE4_FIELD (morph127 (300), delayMixMorph);
    BELVARION_STAGE4_FIELD (raw (324), delayAnalog);
    BELVARION_STAGE4_FIELD (raw (325), delayPingPong);
    BELVARION_STAGE4_FIELD (raw (326, 2), delayFilter);
    BELVARION_STAGE4_FIELD (raw (328, 7), delayFeedback);
    BELVARION_STAGE4_FIELD (morph127 (335), delayFeedbackMorph);
    BELVARION_STAGE4_FIELD (raw (359, 4), delayEffect);
    BELVARION_STAGE4_FIELD (raw (363), reverbOn);
    BELVARION_STAGE4_FIELD (raw (364, 7), reverbAmount);
    BELVARION_STAGE4_FIELD (morph127 (371), reverbAmountMorph);
    BELVARION_STAGE4_FIELD (raw (395, 2), reverbColor);
    BELVARION_STAGE4_FIELD (raw (397, 4), reverbType);
    BELVARION_STAGE4_FIELD (capped (405, 4, 9), ampType);
}

#undef BELVARION_STAGE4_FIELD
#undef BELVARION_STAGE4_FIELD_AT

/** Where each block keeps the 8-bit morph channels that decide its neutral-channel rule. */
constexpr int twoLayerNeutralBits[] = { 13, 44 };
constexpr int synthSharedNeutralBits[] = { 17, 48, 79 };
constexpr int synthFirstHalfNeutralBits[] = { 139, 174 };
constexpr int synthSecondHalfNeutralBits[] = { 24, 132, 163, 220, 251, 286 };
constexpr int synthSecondHalf120Bits[] = { 91 };
constexpr int fxNeutralBits[] = { 9, 40, 76, 107, 164, 195, 300, 335, 371 };

/** True when, for any listed offset d, one of the 8-bit fields at d, d + 8 and d + 16 equals `value` (fields past
    the block's end read as 0). */
bool hasAnyNeutralChannel8 (const uint8_t* data, size_t length, const int* offsets, int count, int value) noexcept;

/** Three amounts, each 0 for raw 0 and raw - 127 otherwise. */
NordMorphTriple readPanMorphTriple8 (const uint8_t* data, size_t length, int bit) noexcept;

/** The slots of the blocks. */
enum Slot : int
{
    globalSlot = 0,
    organLevelsSlot = 1,
    organLayerSlot = 2,         // + 3 for layer B
    organDrawbarSlot = 3,       // + 3 for layer B
    organSwitchSlot = 4,        // + 3 for layer B
    organFxSlot = 8,
    pianoLevelsSlot = 9,
    pianoLayerSlot = 10,        // + 1 for layer B
    pianoFxSlot = 12,           // + 1 for layer B
    synthSharedSlot = 14,
    synthFirstHalfSlot = 15,    // + layer
    synthSecondHalfSlot = 18,   // + layer
    synthFxSlot = 21            // + layer
};

} // namespace belvarion::nord::stage4
