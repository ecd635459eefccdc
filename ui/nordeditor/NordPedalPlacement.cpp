/*
 * Decides where the reverb and pad pedals go and how large they are. placePedals first tries the
 * rest area; if a shown pedal comes out too narrow there, findPedalPlaces searches the free areas,
 * first with strict and then with looser minimum widths, and finally falls back to the canvas's
 * top-left corner. Sizes come from one content width per pedal, which pedalOfContent turns into
 * outer bounds. pedalBoundsInCanvas then applies a dragged position, if there is one, and clamps
 * the result into the canvas.
 */
#include "ui/nordeditor/NordPedalPlacement.h"

#include <cmath>

namespace belvarion::nord
{

namespace
{
    // Proportions and limits of one pedal shape. The ratio is height to width and, like the
    // largest width, applies to the content without its margins; the two smallest widths are
    // compared with the outer pedal width, one for each search pass.
    struct ShapeRule
    {
        double ratio;
        int largest;
        int smallestFirst, smallestSecond;
    };

    constexpr ShapeRule kTall { 1.45, 260, 150, 120 };
    constexpr ShapeRule kWide { 0.4, 416, 200, 150 };

    const ShapeRule& rule (PedalShape s) noexcept { return s == PedalShape::wide ? kWide : kTall; }

    int round (double v) noexcept { return (int) std::lround (v); }

    juce::Rectangle<int> pedalOfContent (PedalShape shape, int s)
    {
        // The margins add 14 to the width and 18 to the height. A tall content width of 260 gives
        // 274 by 395.
        return { 0, 0, s + 14, round (s * rule (shape).ratio) + 18 };
    }

    // Makes the two shapes comparable: a wide pedal 200 across and a tall one 150 across both
    // score 1.0. These are also their first-pass minimum widths.
    double scoreOf (juce::Rectangle<int> pedal) noexcept
    {
        return pedal.getWidth() / (isWidePedal (pedal) ? 200.0 : 150.0);
    }

    int smallestWidth (juce::Rectangle<int> pedal, bool firstPass) noexcept
    {
        const auto& r = isWidePedal (pedal) ? kWide : kTall;
        return firstPass ? r.smallestFirst : r.smallestSecond;
    }

    /** A pedal centred horizontally in the area, at its bottom, or its top when flagged. */
    juce::Rectangle<int> centredIn (juce::Rectangle<int> pedal, juce::Rectangle<int> area, bool atTop)
    {
        const int x = area.getX() + (area.getWidth() - pedal.getWidth()) / 2;
        const int y = atTop ? area.getY() : area.getBottom() - pedal.getHeight();
        return pedal.withPosition (x, y);
    }

    struct Candidate
    {
        juce::Rectangle<int> reverb, pad;
    };

    /** The candidate's score: the weaker shown pedal's; 0 when a shown pedal misses the pass's smallest width. */
    double candidateScore (const Candidate& c, bool reverbShown, bool padShown, bool firstPass)
    {
        // The large start value means "no pedal seen yet"; with both pedals hidden it survives the
        // loop and is turned into 0.
        double score = 1.0e9;

        for (auto [shown, pedal] : { std::pair { reverbShown, c.reverb }, std::pair { padShown, c.pad } })
        {
            if (! shown)
                continue;
            if (pedal.getWidth() < smallestWidth (pedal, firstPass))
                return 0.0;
            score = juce::jmin (score, scoreOf (pedal));
        }

        return score >= 1.0e9 ? 0.0 : score;
    }

    // Tries the layouts in the free areas and keeps the best. `out` is written only on success, so
    // a failed pass leaves it untouched.
    bool searchPass (const PedalPlacementInput& in, bool firstPass, Candidate& out)
    {
        const auto& areas = in.freeAreas;
        double best = 0.0;
        Candidate chosen;

        auto consider = [&] (const Candidate& c, double threshold)
        {
            const double s = candidateScore (c, in.reverbShown, in.padShown, firstPass);

            // A new candidate must beat the threshold by more than 3 %, so near ties stay with the
            // earlier one and the order of the free areas matters.
            if (s > 0.0 && s > 1.03 * threshold)
            {
                chosen = c;
                best = s;
                return true;
            }
            return false;
        };

        // With a single pedal shown, each area is tried on its own and the hidden pedal's
        // rectangle stays empty.
        if (in.reverbShown != in.padShown)
        {
            for (const auto& a : areas)
            {
                const auto pedal = centredIn (bestPedalFor (a.area.getWidth(), a.area.getHeight()), a.area, a.atTop);
                consider (in.reverbShown ? Candidate { pedal, {} } : Candidate { {}, pedal }, best);
            }
        }
        else if (in.reverbShown)
        {
            for (const auto& a : areas)
            {
                const auto r = a.area;

                // Stacked: the reverb in the lower half, the pad directly above it.
                const int lowerH = r.getHeight() - r.getHeight() / 2;
                // The lower half takes the odd pixel: a height of 301 gives the reverb 151 and the
                // pad 150. This layout sits at the area's bottom whatever its `atTop` flag says.
                auto reverb = bestPedalFor (r.getWidth(), lowerH);
                auto pad = bestPedalFor (r.getWidth(), r.getHeight() / 2);
                reverb = reverb.withPosition (r.getX() + (r.getWidth() - reverb.getWidth()) / 2, r.getBottom() - reverb.getHeight());
                pad = pad.withPosition (r.getX() + (r.getWidth() - pad.getWidth()) / 2, reverb.getY() - pad.getHeight());
                consider ({ reverb, pad }, best);

                // Side by side, meeting at the middle.
                const int split = r.getX() + r.getWidth() / 2;
                // The reverb is the left pedal. Both touch the split line, so spare width ends up
                // on the outer sides.
                auto left = bestPedalFor (split - r.getX(), r.getHeight());
                auto right = bestPedalFor (r.getRight() - split, r.getHeight());
                auto yOf = [&] (juce::Rectangle<int> p) { return a.atTop ? r.getY() : r.getBottom() - p.getHeight(); };
                left = left.withPosition (split - left.getWidth(), yOf (left));
                right = right.withPosition (split, yOf (right));
                consider ({ left, right }, best);
            }

            // Two areas, the reverb's not right of the pad's: worth it only when clearly larger than one area.
            double threshold = best * 1.15;

            for (size_t i = 0; i < areas.size(); ++i)
                for (size_t j = 0; j < areas.size(); ++j)
                {
                    // Areas with the same left edge are tried in both orders.
                    if (i == j || areas[i].area.getX() > areas[j].area.getX())
                        continue;

                    const auto& ai = areas[i];
                    const auto& aj = areas[j];
                    const Candidate c { centredIn (bestPedalFor (ai.area.getWidth(), ai.area.getHeight()), ai.area, ai.atTop),
                                        centredIn (bestPedalFor (aj.area.getWidth(), aj.area.getHeight()), aj.area, aj.atTop) };

                    // If the best single area scored 1.0, the first pair needs more than 1.15 ×
                    // 1.03, about 1.18. Once a pair is accepted, later pairs need only the usual 3
                    // % over it.
                    if (consider (c, threshold))
                        threshold = best;
                }
        }

        if (best > 0.0)
        {
            out = chosen;
            return true;
        }
        return false;
    }
} // namespace

juce::Rectangle<int> pedalSizeFor (PedalShape shape, int areaWidth, int areaHeight)
{
    const auto& r = rule (shape);
    // The content width is the least of what the width allows, the shape's maximum and what the
    // height allows. A tall pedal in 300 by 300 gets min (286, 260, 194) = 194, so 208 by 299. In
    // a tiny area it stops at 0, which still yields a 14 by 18 pedal, so callers check the minimum
    // width.
    const int s = juce::jmax (0, juce::jmin (areaWidth - 14, r.largest, round ((areaHeight - 18) / r.ratio)));
    return pedalOfContent (shape, s);
}

juce::Rectangle<int> defaultPedalFor (int areaWidth, int areaHeight)
{
    return pedalSizeFor (areaWidth > 1.6 * areaHeight ? PedalShape::wide : PedalShape::tall, areaWidth, areaHeight);
}

juce::Rectangle<int> bestPedalFor (int areaWidth, int areaHeight)
{
    const auto tall = pedalSizeFor (PedalShape::tall, areaWidth, areaHeight);
    const auto wide = pedalSizeFor (PedalShape::wide, areaWidth, areaHeight);
    // A tie goes to the tall shape.
    return scoreOf (wide) > scoreOf (tall) ? wide : tall;
}

void findPedalPlaces (const PedalPlacementInput& in, juce::Rectangle<int>& reverbRect, juce::Rectangle<int>& padRect)
{
    Candidate found;

    // The second pass, with the smaller minimum widths, runs only when the first finds nothing.
    if (! in.freeAreas.empty() && (searchPass (in, true, found) || searchPass (in, false, found)))
    {
        reverbRect = found.reverb;
        padRect = found.pad;
        return;
    }

    // Nothing fits: two small wide pedals at the canvas's top-left, lifted off the keys.
    const auto c = in.canvas;
    // At a canvas width of 292 the formula gives 134 - 14 = 120, the same as the fixed value used
    // below that width, so there is no jump. From 512 up it stays at 230.
    const int s = c.getWidth() >= 292 ? juce::jmin ((c.getWidth() - 24) / 2, 244) - 14 : 120;
    const auto pedal = pedalOfContent (PedalShape::wide, s);
    auto reverb = pedal.withPosition (c.getX() + 8, c.getY() + 8);
    // The pad starts 4 pixels after the reverb's right edge (s + 18 against the pedal's s + 14),
    // or takes the reverb's spot when that is hidden.
    auto pad = pedal.withPosition (in.reverbShown ? c.getX() + 8 + s + 18 : c.getX() + 8, c.getY() + 8);

    for (auto* r : { &reverb, &pad })
        if (r->getBottom() > in.keyboardLimitY)
            r->setY (in.keyboardLimitY - r->getHeight());

    reverbRect = reverb;
    padRect = pad;
}

PedalPlaces placePedals (const PedalPlacementInput& in)
{
    PedalPlaces out;
    const auto R = in.restArea;

    auto placeDefault = [] (juce::Rectangle<int> area)
    {
        const auto pedal = defaultPedalFor (area.getWidth(), area.getHeight());
        // Wide pedals start at the area's left edge and tall ones are centred; both rest on its
        // bottom.
        const int x = isWidePedal (pedal) ? area.getX() : area.getX() + (area.getWidth() - pedal.getWidth()) / 2;
        return pedal.withPosition (x, area.getBottom() - pedal.getHeight());
    };

    juce::Rectangle<int> reverbArea = R, padArea = R;

    if (in.reverbShown && in.padShown)
    {
        // A portrait rest area stacks the pedals with the reverb at the bottom; otherwise they
        // stand side by side with the reverb on the left. The pad's share is cut to what the
        // reverb leaves, so the two areas do not overlap.
        if (R.getHeight() > R.getWidth())
        {
            const auto S = defaultPedalFor (R.getWidth(), R.getHeight() / 2);
            const int rh = juce::jmin (S.getHeight(), R.getHeight());
            reverbArea = { R.getX(), R.getBottom() - rh, R.getWidth(), rh };
            const int ph = juce::jmin (S.getHeight(), R.getHeight() - rh);
            padArea = { R.getX(), reverbArea.getY() - ph, R.getWidth(), ph };
        }
        else
        {
            const auto S = defaultPedalFor (R.getWidth() / 2, R.getHeight());
            const int rw = juce::jmin (S.getWidth(), R.getWidth());
            const int rh = juce::jmin (S.getHeight(), R.getHeight());
            reverbArea = { R.getX(), R.getBottom() - rh, rw, rh };
            padArea = { reverbArea.getRight(), reverbArea.getY(), juce::jmin (S.getWidth(), R.getWidth() - rw), rh };
        }
    }

    out.reverb = placeDefault (reverbArea);
    out.pad = placeDefault (padArea);

    auto bigEnough = [] (juce::Rectangle<int> pedal) { return pedal.getWidth() >= smallestWidth (pedal, true); };

    // One shown pedal below the first-pass width is enough to start the search, which then
    // replaces both places so that they still suit each other.
    if ((in.reverbShown && ! bigEnough (out.reverb)) || (in.padShown && ! bigEnough (out.pad)))
    {
        findPedalPlaces (in, out.reverb, out.pad);
        out.searched = true;
    }

    // A hidden pedal can still hold a default or fallback place here, so it is emptied last.
    if (! in.reverbShown)
        out.reverb = {};
    if (! in.padShown)
        out.pad = {};

    return out;
}

// Shifts the rectangle inside the canvas, shrinking a side only when it is longer than the
// canvas's.
juce::Rectangle<int> clampIntoCanvas (juce::Rectangle<int> r, juce::Rectangle<int> canvas)
{
    r.setSize (juce::jmin (r.getWidth(), canvas.getWidth()), juce::jmin (r.getHeight(), canvas.getHeight()));
    return r.constrainedWithin (canvas);
}

juce::Rectangle<int> pedalBoundsInCanvas (juce::Rectangle<int> place, juce::Rectangle<int> canvas,
                                          juce::Point<float> dragged, juce::Rectangle<int> overlayBounds)
{
    auto r = place;

    // The product in single precision, halves to even, like every other rounded layout value.
    if (dragged.x >= 0.0f)
        r.setPosition ((int) std::nearbyint (dragged.x * (float) overlayBounds.getWidth()),
                       (int) std::nearbyint (dragged.y * (float) overlayBounds.getHeight()));

    return clampIntoCanvas (r, canvas);
}

} // namespace belvarion::nord
