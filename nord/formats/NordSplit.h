#pragma once

#include "nord/formats/NordMorph.h"

#include <cstdint>

namespace belvarion::nord
{

/** The keyboard split of a Stage 4 program: three split points with their positions (0..10 meaningful) and
    cross-fade widths (0..2 meaningful). */
struct NordSplitConfig
{
    bool on = false;
    bool lowOn = false;
    bool midOn = false;
    bool highOn = false;
    int32_t lowPosition = 2;
    int32_t midPosition = 4;
    int32_t highPosition = 6;
    int32_t lowWidth = 0;
    int32_t midWidth = 0;
    int32_t highWidth = 0;

    bool operator== (const NordSplitConfig& o) const noexcept;
    bool operator!= (const NordSplitConfig& o) const noexcept { return ! operator== (o); }
};

/** Pure functions of the split; any thread. */

/** The MIDI note of a split position (clamped to 0..10): C and F from 36 up to 96. */
int splitMidiNote (int position) noexcept;

/** The full cross-fade width in semitones: 6 for width 1, 12 for 2 or more, else 0. */
int splitWidthSemitones (int width) noexcept;

/** Bit r set: a layer of that zone choice sounds in region r (arrangement clamped to 0..7, zone to 0..10). */
int getNordKbZoneRegionMask (int arrangement, int zone) noexcept;

/** The lowest note in the low half, the highest in the high half (both signed 32-bit). */
int64_t computeNordZoneNoteBounds (const NordSplitConfig& split, int zone) noexcept;

inline int32_t nordZoneLowNote (int64_t bounds) noexcept { return (int32_t) (uint32_t) (uint64_t) bounds; }
inline int32_t nordZoneHighNote (int64_t bounds) noexcept { return (int32_t) (uint32_t) ((uint64_t) bounds >> 32); }

/** The equal-power gain 0..1 of a note for a layer of that zone choice. */
float computeNordSplitNoteGain (const NordSplitConfig& split, int zone, int note) noexcept;

/** base + each morph amount / 127 x its position, clamped to 0..1. */
float evaluateNordMorphed01 (float base, const NordMorphTriple& triple, const NordMorphState& state) noexcept;

} // namespace belvarion::nord
