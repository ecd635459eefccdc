/*
 * Works out which keys a layer plays on a split keyboard and how loudly. Up to three split points
 * cut the keyboard into four regions, and a layer's zone choice selects a four-bit mask of them,
 * bit 0 being the lowest. From that mask one function derives the outer note range and another the
 * gain of a single note inside the crossfades. Both start from the same mask and the same ordered
 * split points, so changes to either must suit both. The last function is separate and applies
 * morph amounts to a value.
 */
#include "nord/formats/NordSplit.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    /** Region masks by split arrangement (4 x high on + 2 x mid on + low on) and zone choice 0..10. */
    constexpr uint8_t kKbZoneMask[8][11] = {
        { 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15 },
        { 1, 1, 1, 1, 1, 15, 14, 14, 14, 14, 14 },
        { 3, 3, 3, 3, 3, 15, 12, 12, 12, 12, 12 },
        { 1, 2, 3, 3, 3, 15, 14, 14, 14, 2, 12 },
        { 7, 7, 7, 7, 7, 15, 8, 8, 8, 8, 8 },
        { 1, 6, 7, 7, 7, 15, 14, 14, 14, 6, 8 },
        { 3, 4, 7, 7, 7, 15, 12, 12, 12, 4, 8 },
        { 1, 2, 3, 6, 7, 15, 14, 6, 12, 4, 8 } };

    /** The split points of a configuration in low, mid, high order; later points never lie below earlier ones. */
    struct SplitPoints
    {
        // Index 0 is the low point, 1 the mid and 2 the high. The note is the first key above the
        // split; half is the crossfade's reach in semitones to each side.
        bool on[3];
        int note[3];
        int half[3];
    };

    // Must stay half of what splitWidthSemitones returns for the same width: 0, 3 and 6 against 0,
    // 6 and 12.
    int halfWidthOf (int width) noexcept
    {
        return width >= 2 ? 6 : (width == 1 ? 3 : 0);
    }

    SplitPoints pointsOf (const NordSplitConfig& split) noexcept
    {
        SplitPoints p {};
        p.on[0] = split.lowOn;
        p.on[1] = split.midOn;
        p.on[2] = split.highOn;
        p.note[0] = splitMidiNote (split.lowPosition);
        // Raising each point to the one before keeps the regions in order. Low at 72 with mid
        // stored at 60 puts mid at 72 too, and the region between them becomes empty.
        p.note[1] = std::max (p.note[0], splitMidiNote (split.midPosition));
        p.note[2] = std::max (p.note[1], splitMidiNote (split.highPosition));
        const int widths[3] = { split.lowWidth, split.midWidth, split.highWidth };

        // A point that is off gets no crossfade, so it cannot widen a range that runs across it.
        for (int k = 0; k < 3; ++k)
            p.half[k] = p.on[k] ? halfWidthOf (widths[k]) : 0;

        return p;
    }

    int arrangementOf (const NordSplitConfig& split) noexcept
    {
        return (split.highOn ? 4 : 0) + (split.midOn ? 2 : 0) + (split.lowOn ? 1 : 0);
    }

    int64_t packBounds (int32_t low, int32_t high) noexcept
    {
        // The low note fills the lower 32 bits and the high note the upper ones. Going through
        // unsigned types stops a negative low note from spreading its sign into the high half.
        return (int64_t) (((uint64_t) (uint32_t) high << 32) | (uint64_t) (uint32_t) low);
    }

    /** The layer's region mask, or 15 when it covers the whole keyboard. */
    int effectiveMask (const NordSplitConfig& split, int zone) noexcept
    {
        const auto arrangement = arrangementOf (split);

        if (! split.on || arrangement == 0)
            return 15;

        return getNordKbZoneRegionMask (arrangement, zone);
    }
}

// A field added to the configuration must be added here too, or changes to it will compare as
// equal.
bool NordSplitConfig::operator== (const NordSplitConfig& o) const noexcept
{
    return on == o.on && lowOn == o.lowOn && midOn == o.midOn && highOn == o.highOn && lowPosition == o.lowPosition
        && midPosition == o.midPosition && highPosition == o.highPosition && lowWidth == o.lowWidth
        && midWidth == o.midWidth && highWidth == o.highWidth;
}

int splitMidiNote (int position) noexcept
{
    const auto p = std::clamp (position, 0, 10);
    // Even positions are the C keys and odd ones the F above: 0 is 36, 1 is 41, 7 is 77 and 10 is
    // 96.
    return 36 + 12 * (p / 2) + (p % 2 != 0 ? 5 : 0);
}

int splitWidthSemitones (int width) noexcept
{
    return width >= 2 ? 12 : (width == 1 ? 6 : 0);
}

// Both indices are clamped, so out-of-range input picks the nearest row or column. With all points
// on, zone 7 gives 6, the two middle regions.
int getNordKbZoneRegionMask (int arrangement, int zone) noexcept
{
    return kKbZoneMask[std::clamp (arrangement, 0, 7)][std::clamp (zone, 0, 10)];
}

int64_t computeNordZoneNoteBounds (const NordSplitConfig& split, int zone) noexcept
{
    const auto mask = effectiveMask (split, zone);

    if (mask == 15)
        return packBounds (0, 127);

    if (mask == 0)
        return packBounds (0, -1);

    const auto p = pointsOf (split);

    // Region r lies between split points r and r + 1; an off point merges the regions on either side of it.
    int bottom[4], top[4];
    bottom[0] = 0;
    top[3] = 127;

    // Bottoms are carried upwards and tops downwards, because an off point takes its limit from
    // the neighbour already filled in. With only mid on at 60, the bottoms are 0, 0, 60, 60 and
    // the tops 59, 59, 127, 127.
    for (int k = 1; k <= 3; ++k)
        bottom[k] = p.on[k - 1] ? p.note[k - 1] : bottom[k - 1];

    for (int k = 3; k >= 1; --k)
        top[k - 1] = p.on[k - 1] ? p.note[k - 1] - 1 : top[k];

    int lowest = 127, highest = 0;

    // The table's masks are unbroken runs of regions, so one range describes them; a mask with a
    // gap would have the gap included. With mid at 60, width 2 and mask 3, the range is 0 to 65.
    for (int r = 0; r < 4; ++r)
    {
        if ((mask & (1 << r)) == 0)
            continue;

        const auto halfBelow = r == 0 ? 0 : p.half[r - 1];
        const auto halfAbove = r == 3 ? 0 : p.half[r];
        lowest = std::min (lowest, std::max (0, bottom[r] - halfBelow));
        highest = std::max (highest, std::min (127, r == 3 ? 127 : top[r] + halfAbove));
    }

    return packBounds (lowest, highest);
}

float computeNordSplitNoteGain (const NordSplitConfig& split, int zone, int note) noexcept
{
    const auto mask = effectiveMask (split, zone);

    if (mask == 15)
        return 1.0f;

    if (mask == 0)
        return 0.0f;

    const auto p = pointsOf (split);
    double c2[3] = {}, s2[3] = {};
    int region[3] = {};
    int count = 0;

    for (int k = 0; k < 3; ++k)
    {
        if (! p.on[k])
            continue;

        double t;

        // The position runs from 0 to 1 across the crossfade: with a split at 60 and half 6, note
        // 54 gives 0, 60 gives 0.5 and 66 gives 1. Without a width it is a hard step, which also
        // avoids dividing by zero.
        if (p.half[k] > 0)
            t = std::clamp ((double) (note - p.note[k] + p.half[k]) / (2.0 * p.half[k]), 0.0, 1.0);
        else
            t = note < p.note[k] ? 0.0 : 1.0;

        const auto angle = t * 1.5707963267948966;   // a quarter turn
        // The squares are power shares below and above the point and add up to 1. Only points that
        // are on are stored, so each keeps the number of the region above it.
        c2[count] = std::cos (angle) * std::cos (angle);
        s2[count] = std::sin (angle) * std::sin (angle);
        region[count] = k + 1;
        ++count;
    }

    double sum = 0.0;

    // The segment below the first point is region 0; the segment above point j is that point's region.
    double below = 1.0;

    for (int j = 0; j < count; ++j)
        below *= c2[j];

    if ((mask & 1) != 0)
        sum += below;

    for (int j = 0; j < count; ++j)
    {
        double weight = s2[j];

        // A note belongs to this segment when it is above point j and below all later points. The
        // shares of all segments then add up to 1, even where crossfades overlap.
        for (int i = j + 1; i < count; ++i)
            weight *= c2[i];

        if ((mask & (1 << region[j])) != 0)
            sum += weight;
    }

    // The root turns power into amplitude: at the middle of a crossfade each side gets about
    // 0.707. The clamp catches rounding just outside the range.
    return (float) std::sqrt (std::clamp (sum, 0.0, 1.0));
}

float evaluateNordMorphed01 (float base, const NordMorphTriple& triple, const NordMorphState& state) noexcept
{
    // Amounts may be negative and are summed before the single clamp, so opposing controls can
    // cancel out. Base 0.25 with a wheel amount of 127 at half travel gives 0.75.
    const auto value = base + (float) triple.wheel / 127.0f * state.wheel
                     + (float) triple.aftertouch / 127.0f * state.aftertouch
                     + (float) triple.pedal / 127.0f * state.pedal;
    return std::clamp (value, 0.0f, 1.0f);
}

} // namespace belvarion::nord
