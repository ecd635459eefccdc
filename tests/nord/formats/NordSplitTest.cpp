// Keyboard split zones: split notes, region masks, note bounds, equal-power gains and morph evaluation.

#include "nord/formats/NordSplit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::nord;

namespace
{
    // Positions are steps from 0 to 10, not MIDI notes, and widths are codes from 0 to 2. The
    // result is always switched on; tests that need a split that is off clear `on` afterwards.
    NordSplitConfig splitOf (bool low, bool mid, bool high, int lowPos, int midPos, int highPos, int lowW = 0, int midW = 0, int highW = 0)
    {
        NordSplitConfig s;
        s.on = true;
        s.lowOn = low;
        s.midOn = mid;
        s.highOn = high;
        s.lowPosition = lowPos;
        s.midPosition = midPos;
        s.highPosition = highPos;
        s.lowWidth = lowW;
        s.midWidth = midW;
        s.highWidth = highW;
        return s;
    }

    std::pair<int, int> zoneBounds (const NordSplitConfig& s, int zone)
    {
        const auto b = computeNordZoneNoteBounds (s, zone);
        return { nordZoneLowNote (b), nordZoneHighNote (b) };
    }
}

TEST (NordSplit, SplitNotesAndWidths)
{
    // The steps alternate between 5 and 7 semitones, so an even position p lies at 36 + 6p and an
    // odd one 5 above the position before it: position 7 is 72 + 5 = 77.
    const int notes[11] = { 36, 41, 48, 53, 60, 65, 72, 77, 84, 89, 96 };

    for (int p = 0; p <= 10; ++p)
        EXPECT_EQ (splitMidiNote (p), notes[p]) << p;

    // Positions outside 0 to 10 take the nearest end of the table.
    EXPECT_EQ (splitMidiNote (-3), 36);
    EXPECT_EQ (splitMidiNote (11), 96);
    EXPECT_EQ (splitMidiNote (7), 77);

    EXPECT_EQ (splitWidthSemitones (-1), 0);
    EXPECT_EQ (splitWidthSemitones (0), 0);
    EXPECT_EQ (splitWidthSemitones (1), 6);
    EXPECT_EQ (splitWidthSemitones (2), 12);
    EXPECT_EQ (splitWidthSemitones (3), 12);

    // Bit r of the mask stands for region r, counted from the lowest. 6 is binary 0110, the two
    // middle regions; 8 is the top region alone and 15 the whole keyboard.
    EXPECT_EQ (getNordKbZoneRegionMask (7, 7), 6);
    EXPECT_EQ (getNordKbZoneRegionMask (9, 20), 8);   // clamped to arrangement 7, zone 10
    EXPECT_EQ (getNordKbZoneRegionMask (-2, -1), 15);

    // Zone 5 covers all four regions in all eight arrangements.
    for (int a = 0; a < 8; ++a)
        EXPECT_EQ (getNordKbZoneRegionMask (a, 5), 15) << a;
}

TEST (NordSplit, NoteBounds)
{
    struct Case
    {
        const char* what;
        NordSplitConfig config;
        int zone;
        int low, high;
    };

    NordSplitConfig off = splitOf (true, false, false, 4, 4, 6, 1);
    off.on = false;

    // A zone reaches half the width past a split point, and the bounds are inclusive. Width 1 is 6
    // semitones, so around 60 the lower zone ends at 60 + 3 - 1 = 62 and the upper begins at 57. A
    // width on a point inside the zone, or on a point that is off, changes nothing. Where the
    // positions fall, the low bound 84 exceeds the high bound 83: that is how an empty zone is
    // reported, so a caller must expect low above high.
    const Case cases[] = {
        { "low point at 60, width 1, below it", splitOf (true, false, false, 4, 4, 6, 1), 0, 0, 62 },
        { "low point at 60, width 1, above it", splitOf (true, false, false, 4, 4, 6, 1), 6, 57, 127 },
        { "three points, no widths, middle regions", splitOf (true, true, true, 2, 4, 6), 3, 48, 71 },
        { "three points, width 2 on mid", splitOf (true, true, true, 2, 4, 6, 0, 2), 3, 48, 71 },
        { "three points, top region with a high width", splitOf (true, true, true, 2, 4, 6, 0, 0, 2), 10, 66, 127 },
        { "falling positions leave region 1 empty", splitOf (true, true, false, 8, 2, 6), 9, 84, 83 },
        { "mid point only", splitOf (false, true, false, 0, 4, 6, 2, 1, 0), 0, 0, 62 },
        { "splitOf off", off, 0, 0, 127 },
        { "whole keyboard zone", splitOf (true, true, true, 2, 4, 6), 5, 0, 127 },
        { "no points on", splitOf (false, false, false, 2, 4, 6), 0, 0, 127 },
        { "zone clamped to 10", splitOf (true, false, false, 4, 4, 6), 30, 60, 127 },
    };

    for (const auto& c : cases)
    {
        const auto [low, high] = zoneBounds (c.config, c.zone);
        EXPECT_EQ (low, c.low) << c.what;
        EXPECT_EQ (high, c.high) << c.what;
    }
}

TEST (NordSplit, EqualPowerGains)
{
    const auto one = splitOf (true, false, false, 4, 4, 6, 2);   // 60, half width 6

    struct Case
    {
        int zone;
        int note;
        float gain;
    };

    const auto halfPower = std::sqrt (0.5f);

    // The fade runs from 54 to 66. At its centre both sides have a gain of sqrt (0.5), whose
    // squares add up to one. The lower zone is silent at 66, which agrees with its highest note of
    // 65. Zone 5 lies on both sides of the point and keeps full gain.
    for (const auto& c : { Case { 0, 54, 1.0f }, { 0, 60, halfPower }, { 0, 66, 0.0f }, { 0, 30, 1.0f },
                           { 6, 54, 0.0f }, { 6, 60, halfPower }, { 6, 66, 1.0f }, { 5, 60, 1.0f } })
        EXPECT_NEAR (computeNordSplitNoteGain (one, c.zone, c.note), c.gain, 1.0e-6f) << c.zone << "/" << c.note;

    // Without a width the splitOf note itself belongs to the region above.
    const auto hard = splitOf (true, false, false, 4, 4, 6, 0);
    EXPECT_NEAR (computeNordSplitNoteGain (hard, 0, 59), 1.0f, 1.0e-6f);
    EXPECT_NEAR (computeNordSplitNoteGain (hard, 0, 60), 0.0f, 1.0e-6f);
    EXPECT_NEAR (computeNordSplitNoteGain (hard, 6, 60), 1.0f, 1.0e-6f);

    // Across two cross-fades the layers' powers add up to one at every note.
    const auto two = splitOf (true, false, true, 4, 4, 6, 2, 0, 1);   // 60 and 72

    for (int note = 40; note < 90; ++note)
    {
        const auto low = computeNordSplitNoteGain (two, 0, note);      // mask 1
        const auto middle = computeNordSplitNoteGain (two, 9, note);   // mask 6
        const auto top = computeNordSplitNoteGain (two, 10, note);     // mask 8
        EXPECT_NEAR (low * low + middle * middle + top * top, 1.0f, 1.0e-5f) << note;
    }

    NordSplitConfig off = one;
    off.on = false;
    // With the split on, note 100 is far above the fade and zone 0 would be silent. Switched off,
    // the points are ignored and the gain is exactly one.
    EXPECT_EQ (computeNordSplitNoteGain (off, 0, 100), 1.0f);
}

TEST (NordSplit, MorphEvaluation)
{
    // Each amount is divided by 127, multiplied by its source and added to the base, and the sum
    // is limited to 0..1. The third case gives 0.2 + 0.5 - 0.25 = 0.45; the first would reach 1.5
    // and stops at 1.
    NordMorphState wheelUp { 1.0f, 0.0f, 0.0f };
    EXPECT_EQ (evaluateNordMorphed01 (0.5f, { 127, 0, 0 }, wheelUp), 1.0f);
    EXPECT_EQ (evaluateNordMorphed01 (0.5f, { -127, 0, 0 }, wheelUp), 0.0f);
    EXPECT_NEAR (evaluateNordMorphed01 (0.2f, { 0, 127, -127 }, { 0.0f, 0.5f, 0.25f }), 0.45f, 1.0e-6f);
    EXPECT_EQ (evaluateNordMorphed01 (0.3f, { 90, 90, 90 }, {}), 0.3f);
}
