#pragma once

// Reading the ring of the keys off two pictures of one control, with the keys and without them: on each side, along
// the middle half of it and within a few pixels of the edge, the picture with the keys turns to the ring's colour
// where the one without them shows something else.

#include "ui/look/RoroVazuRozUder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::test::app
{

enum FocusRingSide { ringTop = 1, ringBottom = 2, ringLeft = 4, ringRight = 8, ringAllSides = 15 };

/** The sides of `area` (in both pictures' coordinates) where the ring does not show, as words ("top", "left"...);
    empty when it shows on all the sides asked for. The ring shows on a side when, at nearly every point of the
    side's middle half, a pixel within `depth` of the edge is within 40 of a ring's colour (the accent, or the white
    of a red body) in the picture with the keys and differs from the picture without them by more than 90. Points
    whose edge wears one of those colours without the keys as well tell nothing and are left out, as long as they
    are fewer than half. */
inline juce::StringArray sidesWithoutRing (const juce::Image& with, const juce::Image& without, juce::Rectangle<int> area,
                                           int depth, int sides = ringAllSides)
{
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    const auto ringColoured = [&] (juce::Colour p)
    {
        return distance (p, RoroVazuRozUder::focusMarkColour (false)) <= 40 || distance (p, RoroVazuRozUder::focusMarkColour (true)) <= 40;
    };
    const auto marked = [&] (int x, int y)
    {
        const auto p = with.getPixelAt (x, y);
        return ringColoured (p) && distance (p, without.getPixelAt (x, y)) > 90;
    };

    juce::StringArray missing;
    const auto d = juce::jmax (1, juce::jmin (depth, juce::jmin (area.getWidth(), area.getHeight()) / 2));

    struct Side { int bit; const char* name; bool horizontal; };

    for (const auto& side : { Side { ringTop, "top", true }, Side { ringBottom, "bottom", true }, Side { ringLeft, "left", false },
                              Side { ringRight, "right", false } })
    {
        if ((sides & side.bit) == 0)
            continue;

        const int length = side.horizontal ? area.getWidth() : area.getHeight();
        int points = 0, hits = 0, told = 0;

        for (int along = length / 4; along < length - length / 4; ++along)
        {
            bool hit = false, alreadyRingColoured = false;

            for (int in = 0; in < d && ! hit; ++in)
            {
                const int x = side.horizontal ? area.getX() + along : side.bit == ringLeft ? area.getX() + in : area.getRight() - 1 - in;
                const int y = ! side.horizontal ? area.getY() + along : side.bit == ringTop ? area.getY() + in : area.getBottom() - 1 - in;
                hit = marked (x, y);
                alreadyRingColoured = alreadyRingColoured || ringColoured (without.getPixelAt (x, y));
            }

            // A point whose edge wears the ring's colour without the keys too (an accent bar of the control's own)
            // tells nothing either way.
            ++points;
            told += (hit || ! alreadyRingColoured) ? 1 : 0;
            hits += hit ? 1 : 0;
        }

        if (told == 0 || 2 * told < points || (float) hits < 0.9f * (float) told)
            missing.add (juce::String (side.name) + " (" + juce::String (hits) + " of " + juce::String (told) + ")");
    }

    return missing;
}

/** Whether the picture with the keys shows a mark along a side of `area` (one of `sides`): at nearly every point of
    the side's middle half, a pixel within `depth` of the edge differs strongly from the picture without them. A control's own focus
    look draws on its edges, or round the part a press acts on (a switch's track, at its left side); the ring draws
    along all four. */
inline bool markedOnASide (const juce::Image& with, const juce::Image& without, juce::Rectangle<int> area, int depth,
                           int sides = ringAllSides)
{
    area = area.getIntersection (with.getBounds());

    const auto changed = [&] (int x, int y)
    {
        const auto p = with.getPixelAt (x, y), q = without.getPixelAt (x, y);
        return std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 90;
    };

    const int d = juce::jmax (1, juce::jmin (depth, juce::jmin (area.getWidth(), area.getHeight()) / 2));

    for (const auto side : { 0, 1, 2, 3 })
    {
        if ((sides & (side == 0 ? ringTop : side == 1 ? ringBottom : side == 2 ? ringLeft : ringRight)) == 0)
            continue;

        const bool horizontal = side < 2;
        const int length = horizontal ? area.getWidth() : area.getHeight();
        int points = 0, hits = 0;

        for (int along = length / 4; along < length - length / 4; ++along, ++points)
        {
            bool hit = false;

            for (int in = 0; in < d && ! hit; ++in)
            {
                const int x = horizontal ? area.getX() + along : side == 2 ? area.getX() + in : area.getRight() - 1 - in;
                const int y = ! horizontal ? area.getY() + along : side == 0 ? area.getY() + in : area.getBottom() - 1 - in;
                hit = changed (x, y);
            }

            hits += hit ? 1 : 0;
        }

        if (points > 0 && (float) hits >= 0.9f * (float) points)
            return true;
    }

    return false;
}

} // namespace belvarion::test::app
