// Pedal placement: the default shapes in the rest area, the search over the canvas's free areas when a default
// pedal is too small, the fallback at the top-left above the keys, and a dragged pedal kept where the player put it.

#include "ui/nordeditor/NordPedalPlacement.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

using R = juce::Rectangle<int>;

PedalPlacementInput rest (R restArea, bool reverb, bool pad)
{
    PedalPlacementInput in;
    in.reverbShown = reverb;
    in.padShown = pad;
    in.canvas = { 0, 40, 1280, 600 };
    in.restArea = restArea;
    in.keyboardLimitY = 640;
    return in;
}

} // namespace

TEST (NordPedalPlacement, ShapesForAnArea)
{
    struct Case { int w, h; R defaultPedal, bestPedal; };
    const Case cases[] = {
        // 600 > 1.6 × 300: wide, content min(586, 416, 705) = 416 → 430 × 184.
        { 600, 300, R (0, 0, 430, 184), R (0, 0, 430, 184) },
        // tall, content min(286, 260, 263) = 260 → 274 × 395; wide would score 300 ÷ 200 < 274 ÷ 150.
        { 300, 400, R (0, 0, 274, 395), R (0, 0, 274, 395) },
        // Too small for any content: only the frame.
        { 10, 10, R (0, 0, 14, 18), R (0, 0, 14, 18) },
        // 300 × 200: not wider than 1.6 × high, so tall by default (content 126 → 140 × 201); the search prefers
        // the wide 300 × 132 (score 1.5 against 0.93).
        { 300, 200, R (0, 0, 140, 201), R (0, 0, 300, 132) },
        // 400 × 200 is wider than 1.6 × high: wide both ways (content 386 → 400 × 172).
        { 400, 200, R (0, 0, 400, 172), R (0, 0, 400, 172) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (defaultPedalFor (c.w, c.h), c.defaultPedal) << c.w << "x" << c.h;
        EXPECT_EQ (bestPedalFor (c.w, c.h), c.bestPedal) << c.w << "x" << c.h;
    }
}

TEST (NordPedalPlacement, DefaultsInTheRestArea)
{
    {   // Only the reverb, wide: at the rest area's left edge and bottom.
        const auto p = placePedals (rest ({ 100, 300, 600, 300 }, true, false));
        EXPECT_FALSE (p.searched);
        EXPECT_EQ (p.reverb, R (100, 416, 430, 184));
        EXPECT_TRUE (p.pad.isEmpty());
    }
    {   // Only the pad, tall: centred at the bottom.
        const auto p = placePedals (rest ({ 100, 200, 300, 400 }, false, true));
        EXPECT_FALSE (p.searched);
        EXPECT_EQ (p.pad, R (113, 205, 274, 395));
    }
    {   // Both in a tall rest area: the reverb at the bottom, the pad directly above it, never overlapping.
        const auto p = placePedals (rest ({ 0, 0, 300, 800 }, true, true));
        EXPECT_FALSE (p.searched);
        EXPECT_EQ (p.reverb.getBottom(), 800);
        EXPECT_LE (p.pad.getBottom(), p.reverb.getY());
        EXPECT_GE (p.pad.getY(), 0);
    }
    {   // Both in a wide rest area: side by side from the bottom-left.
        const auto p = placePedals (rest ({ 0, 100, 900, 300 }, true, true));
        EXPECT_FALSE (p.searched);
        EXPECT_EQ (p.reverb.getX(), 0);
        EXPECT_EQ (p.reverb.getBottom(), 400);
        EXPECT_LE (p.reverb.getRight(), p.pad.getX());
        EXPECT_LE (p.pad.getRight(), 900);
    }
}

TEST (NordPedalPlacement, SearchesFreeAreasWhenTheDefaultIsTooSmall)
{
    // A rest area giving a tall default pedal 140 wide (below 150) makes the layout search.
    auto in = rest ({ 0, 0, 140, 400 }, true, false);
    in.freeAreas = { { R (200, 100, 300, 400), false }, { R (600, 100, 300, 400), false } };
    auto p = placePedals (in);
    EXPECT_TRUE (p.searched);
    // Two equally good areas: the first in the canvas's list keeps the pedal.
    EXPECT_EQ (p.reverb, R (213, 105, 274, 395));

    // A later area clearly better wins; a flagged area puts the pedal at its top.
    in.freeAreas = { { R (200, 100, 200, 300), false }, { R (600, 50, 300, 400), true } };
    p = placePedals (in);
    EXPECT_EQ (p.reverb, R (613, 50, 274, 395));

    // Both pedals, one roomy area: stacked or side by side inside it, never overlapping.
    in = rest ({ 0, 0, 100, 100 }, true, true);
    in.freeAreas = { { R (100, 50, 900, 500), false } };
    p = placePedals (in);
    EXPECT_TRUE (p.searched);
    EXPECT_TRUE (R (100, 50, 900, 500).contains (p.reverb));
    EXPECT_TRUE (R (100, 50, 900, 500).contains (p.pad));
    EXPECT_FALSE (p.reverb.intersects (p.pad));
    EXPECT_GE (p.reverb.getWidth(), 150);

    // Two separate areas that each hold one large pedal beat cramming both into one of them.
    in.freeAreas = { { R (0, 0, 300, 180), false }, { R (700, 0, 300, 180), false } };
    p = placePedals (in);
    EXPECT_EQ (p.reverb.getX(), 0);
    EXPECT_GE (p.pad.getX(), 700);

    // The second pass accepts smaller pedals (tall 120) when the first finds none.
    in = rest ({ 0, 0, 100, 100 }, true, false);
    in.freeAreas = { { R (0, 0, 140, 400), false } };
    p = placePedals (in);
    EXPECT_EQ (p.reverb.getWidth(), 140);
}

TEST (NordPedalPlacement, FallbackAtTheTopLeftAboveTheKeys)
{
    auto in = rest ({ 0, 0, 100, 100 }, true, true);
    in.canvas = { 10, 40, 250, 300 };
    in.keyboardLimitY = 400;
    const auto p = placePedals (in);
    EXPECT_TRUE (p.searched);
    EXPECT_EQ (p.reverb, R (18, 48, 134, 66));
    EXPECT_EQ (p.pad, R (156, 48, 134, 66));
    EXPECT_EQ (p.pad.getX() - p.reverb.getRight(), 4);

    // A wider canvas gives larger pedals; a keyboard top above their bottoms lifts them.
    in.canvas = { 0, 0, 1000, 300 };
    in.keyboardLimitY = 100;
    const auto q = placePedals (in);
    EXPECT_EQ (q.reverb.getWidth(), 244);           // content min((1000 − 24) ÷ 2, 244) − 14 = 230
    EXPECT_EQ (q.reverb.getBottom(), 100);
    EXPECT_EQ (q.pad.getBottom(), 100);

    // Only the pad shown: it takes the reverb's spot.
    in.reverbShown = false;
    EXPECT_EQ (placePedals (in).pad.getX(), 8);
}

TEST (NordPedalPlacement, DraggedPedalKeepsItsPlaceClampedIntoTheCanvas)
{
    const R canvas (0, 40, 1000, 500);
    const R place (100, 300, 274, 200);

    EXPECT_EQ (pedalBoundsInCanvas (place, canvas, { -1.0f, -1.0f }, { 0, 0, 1000, 560 }), place);
    // Dragged to 50 % × 25 % of the overlay; the overlay then grows, the pedal follows the fractions.
    EXPECT_EQ (pedalBoundsInCanvas (place, canvas, { 0.5f, 0.25f }, { 0, 0, 1000, 560 }), R (500, 140, 274, 200));
    EXPECT_EQ (pedalBoundsInCanvas (place, R (0, 40, 2000, 1000), { 0.5f, 0.25f }, { 0, 0, 2000, 1060 }), R (1000, 265, 274, 200));
    // Near the edge it is pushed back inside; a canvas smaller than the pedal shrinks it.
    EXPECT_EQ (pedalBoundsInCanvas (place, canvas, { 0.95f, 0.95f }, { 0, 0, 1000, 560 }), R (726, 340, 274, 200));
    EXPECT_EQ (pedalBoundsInCanvas (place, R (0, 0, 200, 100), { -1.0f, -1.0f }, { 0, 0, 200, 100 }), R (0, 0, 200, 100));
}

