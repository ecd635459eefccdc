#pragma once

// Reading the mark of the keys off two pictures of one control, with the keys and without them: the ring, on each
// side along the middle half of it and within a few pixels of the edge, where the picture with the keys turns to the
// ring's colour and the one without them shows something else; a control's own focus line, by its colour, width
// and place across the middle of each side; or any mark at all along a side.

#include "tests/support/TestEnvironment.h"
#include "ui/look/RoroVazuRozUder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <typeinfo>
#include <vector>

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

/** One line a look draws while a control holds the keys, as the test expects it: `line` is the rectangle the line's
    middle runs along (in the pictures' coordinates), `colour` its colour with its alpha, `width` its width. Only the
    middle of the sides in `sides` is read, where a rounded line runs straight (or, round a circle, crosses the
    reading square on). */
struct FocusLine
{
    juce::Rectangle<float> line;
    juce::Colour colour;
    float width = 1.0f;
    int sides = ringAllSides;
};

/** The ring (RoroVazuRozUder::drawFocusMark) drawn inside `area`: 2 px along it, 1 inside its edge. */
inline FocusLine ringInside (juce::Rectangle<float> area, bool onRed = false)
{
    return { area.reduced (1.0f), RoroVazuRozUder::focusMarkColour (onRed), 2.0f };
}

/** What the picture with the keys adds to the one without, read along a line of pixels across one side of a line:
    each pixel counts as the share of it that turned towards the expected colour (its difference projected on the
    way from the pixel without the keys to that colour), so that the shares add up to the line's width times its
    alpha, their centre is where the line runs, and what the share does not explain at the most covered pixel is
    how far its colour is from the expected one. A body the keys fill as well (a navigation button of the shell draws
    its body only then) adds its share inside the line too: what they add 4 px further in is taken off the pixels
    inside the line's middle. */
struct LineReading
{
    float weight = 0.0f, centre = 0.0f, unexplained = 0.0f;
};

inline LineReading readAcross (const juce::Image& with, const juce::Image& without, float across, int at, bool horizontal,
                               bool insideIsAfter, juce::Colour colour)
{
    LineReading r;
    const int extent = horizontal ? with.getWidth() : with.getHeight();
    const int length = horizontal ? with.getHeight() : with.getWidth();

    if (at < 0 || at >= length)
        return r;

    const auto pixel = [&] (const juce::Image& image, int i) { return horizontal ? image.getPixelAt (i, at) : image.getPixelAt (at, i); };
    const auto share = [&] (int i, float& unexplained)
    {
        const auto p = pixel (with, i), q = pixel (without, i);
        const float dr = (float) p.getRed() - q.getRed(), dg = (float) p.getGreen() - q.getGreen(), db = (float) p.getBlue() - q.getBlue();
        const float er = (float) colour.getRed() - q.getRed(), eg = (float) colour.getGreen() - q.getGreen(), eb = (float) colour.getBlue() - q.getBlue();
        const float norm = er * er + eg * eg + eb * eb;

        if (norm < 1.0f)
            return 0.0f;

        const auto t = juce::jlimit (0.0f, 1.5f, (dr * er + dg * eg + db * eb) / norm);
        unexplained = std::abs (dr - t * er) + std::abs (dg - t * eg) + std::abs (db - t * eb);
        return t;
    };

    float ignored = 0.0f;
    const int further = (int) std::floor (across) + (insideIsAfter ? 4 : -4);
    const auto fill = juce::isPositiveAndBelow (further, extent) ? share (further, ignored) : 0.0f;
    float peak = -1.0f, sum = 0.0f, moment = 0.0f;

    for (int i = juce::jmax (0, (int) std::floor (across) - 3); i <= juce::jmin (extent - 1, (int) std::ceil (across) + 3); ++i)
    {
        float unexplained = 0.0f;
        auto t = share (i, unexplained);

        if ((insideIsAfter ? (float) i + 0.5f > across : (float) i + 0.5f < across))
            t = juce::jmax (0.0f, t - fill);

        sum += t;
        moment += t * ((float) i + 0.5f);

        if (t > peak)
        {
            peak = t;
            r.unexplained = unexplained;
        }
    }

    r.weight = sum;
    r.centre = sum > 0.0f ? moment / sum : 0.0f;
    return r;
}

/** Where the expected lines are not drawn as they should be (empty when every one is): on each side asked for, read
    across the side's middle, the weight must be the line's width times its alpha (the part of it inside the
    pictures), the centre where the line runs, and the colour its own. Two lines where one is expected, a ring where
    a thinner line is, or a line in a red a few steps off all show. */
inline juce::StringArray linesNotAsDrawn (const juce::Image& with, const juce::Image& without, const std::vector<FocusLine>& lines)
{
    juce::StringArray faults;

    struct Side { int bit; const char* name; };

    for (const auto& l : lines)
    {
        for (const auto side : { Side { ringTop, "top" }, Side { ringBottom, "bottom" }, Side { ringLeft, "left" }, Side { ringRight, "right" } })
        {
            if ((l.sides & side.bit) == 0)
                continue;

            const bool acrossX = side.bit == ringLeft || side.bit == ringRight;
            const float position = side.bit == ringTop ? l.line.getY() : side.bit == ringBottom ? l.line.getBottom()
                                 : side.bit == ringLeft ? l.line.getX() : l.line.getRight();
            const int at = (int) std::floor (acrossX ? l.line.getCentreY() : l.line.getCentreX());
            const float extent = (float) (acrossX ? with.getWidth() : with.getHeight());
            const auto reading = readAcross (with, without, position, at, acrossX, side.bit == ringTop || side.bit == ringLeft, l.colour);

            // The part of the line inside the pictures, and its middle.
            const auto from = juce::jmax (0.0f, position - 0.5f * l.width), to = juce::jmin (extent, position + 0.5f * l.width);
            const auto weight = juce::jmax (0.0f, to - from) * l.colour.getFloatAlpha();
            const auto centre = 0.5f * (from + to);

            if (std::abs (reading.weight - weight) > 0.3f || (weight > 0.0f && std::abs (reading.centre - centre) > 0.3f)
                || (weight > 0.0f && reading.unexplained > 20.0f))
                faults.add (juce::String (side.name) + " of " + l.line.toString() + ": weight " + juce::String (reading.weight, 2)
                            + " (expected " + juce::String (weight, 2) + "), at " + juce::String (reading.centre, 2) + " (expected "
                            + juce::String (centre, 2) + "), colour off by " + juce::String (reading.unexplained, 0));
        }
    }

    return faults;
}

/** Whether the picture with the keys shows a mark along a side of `area` (one of `sides`): at nearly every point of
    the side's middle half, a pixel within `depth` of the edge differs from the picture without them. A control's own
    focus look draws on its edges, or round the part a press acts on (a switch's track, at its left side); the ring
    draws along all four. */
inline bool markedOnASide (const juce::Image& with, const juce::Image& without, juce::Rectangle<int> area, int depth,
                           int sides = ringAllSides)
{
    area = area.getIntersection (with.getBounds());

    const auto changed = [&] (int x, int y)
    {
        const auto p = with.getPixelAt (x, y), q = without.getPixelAt (x, y);
        // The faintest focus look is a classic switch that is on: its outline goes from 55 % of the light accent over
        // the red track to all of it, about 77 where a pixel is covered whole.
        return std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 30;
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

/** Hands the keys to a component until it holds them: a window's first focus-in on a bare server settles on its own
    time. False when it does not hold them within the suite's bound. */
inline bool giveKeys (juce::Component& c)
{
    return pumpUntil ([&]
    {
        if (! c.hasKeyboardFocus (false))
            c.grabKeyboardFocus();

        pumpPending();
        return c.hasKeyboardFocus (false);
    }, waitBoundMs);
}

/** A control in words, for a failure: its type, a button's text, its ID and where it stands on the screen. */
inline juce::String describedControl (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";

    juce::String s (typeid (*c).name());

    if (auto* b = dynamic_cast<juce::Button*> (c))
        s << " \"" << b->getButtonText() << "\"";

    return s << " '" << c->getComponentID() << "' at " << c->getScreenBounds().toString();
}

} // namespace belvarion::test::app
