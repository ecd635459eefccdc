/*
 * Chooses rectangles for the safety dock, its copy over other windows, the notice beside it and
 * the stage notice, and only returns them: no component is moved here. The placement functions see
 * controls through a `ControlProbe`, so the same rules run over live components or plain
 * rectangles; the probe builders below make those callables. The dock and stage notice work in
 * main-window coordinates, while the dock's copy and `windowsControlProbe` work in screen pixels,
 * so a probe must speak the coordinates of the function it is given to. Each search tries
 * candidates in order of preference and falls back to a fixed place when none is free.
 */
#include "app/SafetyDockPlacement.h"

#include <algorithm>

namespace belvarion::mainlayout
{

SafetyDockParts safetyDockPartsAt (Rect dock)
{
    auto parts = safetyDockParts (dock.getWidth(), dock.getHeight());
    parts.panic += dock.getPosition();

    // An absent release button stays an empty rectangle, which is what callers test before probing
    // it.
    if (! parts.release.isEmpty())
        parts.release += dock.getPosition();

    return parts;
}

// Settles the base place first, then keeps the whole dock there, shrinks it to PANIC, or searches
// for another spot for PANIC alone. A result other than the base is therefore always a PANIC-sized
// rectangle.
SafetyDockPlacement placeSafetyDock (const SafetyDockContext& ctx, const ControlProbe& hitsControl)
{
    const Rect local (0, 0, std::max (0, ctx.width), std::max (0, ctx.height));
    const int W = local.getWidth(), H = local.getHeight();

    // The base: the reserved slot, or a spot at the content's top right.
    Rect D = ctx.slot;

    // A slot under 44 × 24 counts as none. The substitute ends 8 px short of the content's right
    // edge (96 - 88) and is 24 to 44 px high: a header of 40 gives 32, one of 60 gives 44.
    if (D.getWidth() < 44 || D.getHeight() < 24)
        D = Rect (ctx.contentArea.getRight() - 96, ctx.contentArea.getY() + 4, 88,
                  std::min (std::max (ctx.headerHeight, 32) - 8, 44));

    // A Nord overlay without its program panel shows its own PANIC where the dock would stand: the dock steps aside.
    if (ctx.nordOverlayPresent && ! ctx.nordProgramPanelVisible)
        return { false, {} };

    const Rect topCentre ((W - 88) / 2, 33, 88, 44);
    Rect B = D;

    // A picker's slot wins over the top centre when both apply, so the order of these two tests
    // matters.
    if (ctx.pickerSlot.has_value())
        B = *ctx.pickerSlot;
    else if (ctx.pageCover)
        B = topCentre;

    const auto parts = safetyDockPartsAt (B);
    const Rect P = parts.panic;

    if (! hitsControl (P).has_value())
    {
        // PANIC is free here, so it never moves; a control under the release button only costs the
        // dock that second button.
        const bool releaseCovers = ! parts.release.isEmpty() && hitsControl (parts.release).has_value();
        return { true, releaseCovers ? P : B };
    }

    // PANIC would cover a control: the first free candidate wins.
    std::optional<Rect> accepted;

    auto freeAndInside = [&] (Rect r) { return local.contains (r) && ! hitsControl (r).has_value(); };

    // Once a candidate is accepted, later calls do nothing, so the order of the calls below is the
    // order of preference. A candidate outside the window is dropped without trying the place
    // beside the control it covers.
    auto trySafetyCandidate = [&] (Rect r)
    {
        if (accepted.has_value() || ! local.contains (r))
            return;

        if (const auto covered = hitsControl (r))
        {
            // Just left of the covered control, level with it.
            const Rect alternative (covered->getX() - 96, covered->getCentreY() - 22, 88, 44);

            // For a control at x 600 with its centre at y 100, this is (504, 78, 88, 44), which
            // ends 8 px before the control.
            if (freeAndInside (alternative))
                accepted = alternative;

            return;
        }

        accepted = r;
    };

    // PANIC's own place is already known to be covered; this call is there for the place left of
    // the covering control.
    trySafetyCandidate (P);
    // Differs from the call above only when a picker or a full page moved the base away from the
    // slot.
    trySafetyCandidate (safetyDockPartsAt (D).panic);
    trySafetyCandidate (topCentre);
    trySafetyCandidate (Rect (W - 96, H - 52, 88, 44));

    if (! accepted.has_value() && P.getX() >= 16)
    {
        // The limit is tested after the probe, so one place left of 16 is still tried: from x 40
        // the places are 28, 16 and 4.
        for (int x = P.getX() - 12;; x -= 12)
        {
            const auto candidate = P.withX (x);

            if (freeAndInside (candidate))
            {
                accepted = candidate;
                break;
            }

            if (x < 16)
                break;
        }
    }

    if (! accepted.has_value())
    {
        // Steps down below PANIC's old place and stays 4 px above the window's bottom: with a
        // height of 800 and a PANIC 44 high, y goes no further than 752.
        for (int y = P.getBottom() + 4; y + P.getHeight() <= H - 4; y += 12)
        {
            const auto candidate = P.withY (y);

            if (freeAndInside (candidate))
            {
                accepted = candidate;
                break;
            }
        }
    }

    // With no free place PANIC stays where it was, over a control, rather than disappearing.
    return { true, accepted.value_or (P) };
}

//==============================================================================
bool isInteractiveControl (const juce::Component& c)
{
    // The casts also accept derived classes. A plain label or panel does not count, so the dock
    // may cover it.
    return dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::Slider*> (&c) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&c) != nullptr || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
           || dynamic_cast<const juce::ListBox*> (&c) != nullptr;
}

juce::Component* safetyDockControlAt (juce::Component& root, juce::Point<int> p,
                                      const std::vector<const juce::Component*>& skip)
{
    // JUCE keeps the frontmost child last, so counting down meets the topmost one first.
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);

        if (std::find (skip.begin(), skip.end(), child) != skip.end() || ! child->isVisible()
            || ! child->getBounds().contains (p))
            continue;

        // This respects each component's hit test: a child that lets clicks through here gives
        // null, and the search goes on to the child beneath it.
        auto* deepest = child->getComponentAt (child->getLocalPoint (&root, p));

        if (deepest == nullptr)
            continue;

        // The first child hit decides; the ones below it are not looked at.
        for (auto* c = deepest; c != nullptr && c != &root; c = c->getParentComponent())
            if (isInteractiveControl (*c))
                return c;

        // A panel without a control at this point makes the point free, even if a button lies
        // beneath the panel, since that button cannot be reached there anyway.
        return nullptr;
    }

    return nullptr;
}

std::array<juce::Point<int>, 5> safetySamplePoints (Rect r)
{
    // A rectangle's right and bottom edges lie just outside it, so the corners are taken inwards:
    // (0, 0, 88, 44) is sampled at (84, 40), not (88, 44). The quarter limit keeps small
    // rectangles from collapsing.
    const int dx = std::min (r.getWidth() / 4, 4), dy = std::min (r.getHeight() / 4, 4);
    const auto inner = r.reduced (dx, dy);
    return { inner.getCentre(), inner.getTopLeft(), inner.getTopRight(), inner.getBottomLeft(), inner.getBottomRight() };
}

juce::Component* safetyRectHitsControl (juce::Component& root, Rect r, const std::vector<const juce::Component*>& skip)
{
    for (auto p : safetySamplePoints (r))
        if (auto* c = safetyDockControlAt (root, p, skip))
            return c;

    return nullptr;
}

ControlProbe componentProbe (juce::Component& root, std::vector<const juce::Component*> skip)
{
    // `root` is held by reference and must outlive the probe. The skipped pointers are only
    // compared, never followed.
    return [&root, skip = std::move (skip)] (Rect r) -> std::optional<Rect>
    {
        // Gives the whole control's bounds, not just the part hit, because `placeSafetyDock`
        // measures its alternative from the control's left edge and centre.
        if (auto* c = safetyRectHitsControl (root, r, skip))
            return root.getLocalArea (c, c->getLocalBounds());

        return std::nullopt;
    };
}

ControlProbe rectanglesProbe (std::vector<Rect> controls)
{
    return [controls = std::move (controls)] (Rect r) -> std::optional<Rect>
    {
        // The points form the outer loop, so a control under the centre is returned before one
        // that only a corner touches, whatever their stacking.
        for (auto p : safetySamplePoints (r))
            for (auto it = controls.rbegin(); it != controls.rend(); ++it)
                if (it->contains (p))
                    return *it;

        return std::nullopt;
    };
}

//==============================================================================
SafetyDockCopyPlacement placeSafetyDockCopy (Rect dockOnScreen, juce::Point<int> dockSize, float scale,
                                             const std::vector<Rect>& freeSlots, const ControlProbe& hitsControl)
{
    const SafetyDockCopyPlacement atTheDock { dockOnScreen, dockSize };

    if (! hitsControl (dockOnScreen).has_value())
        return atTheDock;

    // A zero or negative scale would make every size vanish, so it is read as 1.
    scale = scale > 0.0f ? scale : 1.0f;
    const auto onScreen = [scale] (juce::Point<int> size)
    {
        return juce::Point<int> (juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale));
    };

    // As the dock is laid out first; then PANIC over "Soltar notas", the way the rail stacks them; then PANIC alone, at
    // most the dock's own PANIC, in a size that lays out no second button.
    const auto panic = safetyDockParts (dockSize.x, dockSize.y).panic;
    const juce::Point<int> stacked (88, 86);
    // A PANIC of 100 × 50 becomes 88 × 44, and one of 50 × 30 becomes 64 × 30.
    const juce::Point<int> panicAlone (juce::jlimit (64, 88, panic.getWidth()), juce::jmin (44, panic.getHeight()));

    // Slots come before sizes: PANIC alone in the first slot wins over the full dock in a later
    // one.
    for (const auto& slot : freeSlots)
    {
        for (auto size : { dockSize, stacked, panicAlone })
        {
            const auto drawn = onScreen (size);

            // The fit is judged at the drawn size: at scale 1.5 the stacked 88 × 86 needs a slot
            // of at least 132 × 129. The size returned below stays unscaled, as the copy is laid
            // out in the dock's own coordinates.
            if (size.x <= 0 || size.y <= 0 || drawn.x > slot.getWidth() || drawn.y > slot.getHeight())
                continue;

            const auto area = Rect (drawn.x, drawn.y).withCentre (slot.getCentre());

            if (! hitsControl (area).has_value())
                return { area, size };
        }
    }

    return atTheDock;
}

namespace
{
    /** The first interactive control in `c` or under it whose visible part (`clip` is what its parents leave) meets
        `r`. */
    juce::Component* controlMeeting (juce::Component& c, Rect clip, Rect r)
    {
        if (! c.isVisible())
            return nullptr;

        // The clip narrows at every level, so a control scrolled out of its parent's view is not
        // found.
        const auto visible = c.getScreenBounds().getIntersection (clip);

        if (visible.isEmpty())
            return nullptr;

        if (isInteractiveControl (c) && visible.intersects (r))
            return &c;

        for (auto* child : c.getChildren())
            if (auto* found = controlMeeting (*child, visible, r))
                return found;

        return nullptr;
    }
}

ControlProbe windowsControlProbe (std::vector<juce::Component*> windows)
{
    // The window pointers are kept as they are and followed at each call, so they must still be
    // valid then; null entries and windows not showing are passed over.
    return [windows = std::move (windows)] (Rect r) -> std::optional<Rect>
    {
        for (auto* window : windows)
            if (window != nullptr && window->isShowing())
                if (auto* c = controlMeeting (*window, window->getScreenBounds(), r))
                    return c->getScreenBounds();

        return std::nullopt;
    };
}

ControlProbe keepingClearOf (ControlProbe controls, std::vector<Rect> drawnAreas)
{
    return [controls = std::move (controls), drawnAreas = std::move (drawnAreas)] (Rect r) -> std::optional<Rect>
    {
        // An empty `controls` is allowed and leaves only the drawn areas to check.
        if (controls)
            if (const auto hit = controls (r))
                return hit;

        for (const auto& area : drawnAreas)
            if (area.intersects (r))
                return area;

        return std::nullopt;
    };
}

Rect placeNoticeBesideDock (juce::Point<int> size, Rect dock, Rect within)
{
    constexpr int gap = 8;
    const Rect notice (size.x, size.y);
    const bool upper = dock.getCentreY() < within.getCentreY();

    // With the dock at (596, 33, 88, 44) in a 1280 × 800 window, a 200 × 60 notice goes to (692,
    // 33). In a window 860 wide it would be pushed back to x 660, over the dock, so the place
    // below, (484, 85), is taken.
    const Rect candidates[] = {
        notice.withPosition (dock.getRight() + gap, upper ? dock.getY() : dock.getBottom() - size.y),
        notice.withPosition (dock.getRight() - size.x, dock.getBottom() + gap),
        notice.withPosition (dock.getRight() - size.x, dock.getY() - gap - size.y),
        notice.withPosition (dock.getX() - gap - size.x, upper ? dock.getY() : dock.getBottom() - size.y),
    };

    for (const auto& c : candidates)
    {
        // Beside the dock means clear of it: a candidate may slide along the dock's side to stay inside.
        const auto held = c.constrainedWithin (within);

        if (within.contains (held) && ! held.intersects (dock))
            return held;
    }

    // Staying inside `within` comes before staying clear: this last resort may overlap the dock.
    return candidates[0].constrainedWithin (within);
}

//==============================================================================
bool isNeededNextControl (const juce::Component& c)
{
    // IDs and texts are matched exactly, case included, so a control whose ID or label changes
    // elsewhere drops out unless these lists follow. An ID counts on any component, a text only on
    // a button.
    static const juce::StringArray ids { "stageSafetyPanic", "stageSafetyRelease", "nordBarPanic", "nordBarRelease",
                                         "nordBarBack", "panicOutline", "performancePanic", "performanceClose", "navLive",
                                         "timbrePickerClose" };
    static const juce::StringArray texts { "PANIC", "Soltar notas", juce::String::fromUTF8 ("\xe2\x86\x90 Mesa"), "FECHAR",
                                           "Fechar", "Concluir" };

    if (ids.contains (c.getComponentID()))
        return true;

    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        return texts.contains (button->getButtonText().trim());

    return false;
}

namespace
{
    void collectControlsInReach (juce::Component& root, juce::Component& c, Rect clip, const juce::Component* pressed,
                                 const std::vector<const juce::Component*>& skip, ControlsInReach& found)
    {
        // A skipped or hidden component takes its whole subtree out of the search.
        if (! c.isVisible() || std::find (skip.begin(), skip.end(), &c) != skip.end())
            return;

        const auto shows = root.getLocalArea (&c, c.getLocalBounds()).getIntersection (clip);

        if (shows.isEmpty())
            return;

        if (isInteractiveControl (c))
        {
            // In reach where nothing else stands over its middle.
            auto* atCentre = safetyDockControlAt (root, shows.getCentre(), skip);

            // A control inside this one, such as a button in a list's row, does not put it out of
            // reach. The centre is that of the visible part, so a half-scrolled control is judged
            // by what shows.
            if (atCentre == &c || (atCentre != nullptr && c.isParentOf (atCentre)))
            {
                found.all.push_back (shows);

                if (&c == pressed || isNeededNextControl (c))
                    found.neededNext.push_back (shows);
            }
        }

        for (auto* child : c.getChildren())
            collectControlsInReach (root, *child, shows, pressed, skip, found);
    }
}

ControlsInReach controlsInReach (juce::Component& root, const juce::Component* pressed,
                                 const std::vector<const juce::Component*>& skip)
{
    ControlsInReach found;

    // Starts at the children, so `root` itself is never listed. `pressed` is only compared by
    // address, and null matches nothing.
    for (auto* child : root.getChildren())
        collectControlsInReach (root, *child, root.getLocalBounds(), pressed, skip, found);

    return found;
}

ControlProbe meetingProbe (std::vector<Rect> controls)
{
    // Holds a copy of the rectangles: controls that move afterwards are not noticed until a new
    // probe is made.
    return [controls = std::move (controls)] (Rect r) -> std::optional<Rect>
    {
        for (const auto& c : controls)
            if (c.intersects (r))
                return c;

        return std::nullopt;
    };
}

Rect placeStageNotice (Rect notice, Rect area, const ControlProbe& anyControlUnder, const ControlProbe& neededNextUnder)
{
    // Clear of a control means a few pixels away from it too: a notice touching a key reads as lying on it, and the
    // window's scale rounds an edge by a pixel either way.
    constexpr int margin = 4;
    // A notice at (400, 10, 300, 40) is probed as (396, 6, 308, 48).
    const auto anyControl = [&] (Rect r) { return anyControlUnder (r.expanded (margin)); };
    const auto neededNext = [&] (Rect r) { return neededNextUnder (r.expanded (margin)); };

    if (! anyControl (notice).has_value())
        return notice;

    // Lower down, a pixel at a time (a band between two rows of keys may be just as high as the notice), as far as
    // the area goes.
    std::vector<Rect> lower;

    // Both passes share these places. With a height of 40 and an area ending at 200, a notice at y
    // 10 gets y 11 to 160; one already at the bottom gets none.
    for (int y = notice.getY() + 1; y + notice.getHeight() <= area.getBottom(); ++y)
        lower.push_back (notice.withY (y));

    for (const auto& candidate : lower)
        if (! anyControl (candidate).has_value())
            return candidate;

    // The second pass gives up on ordinary controls and guards only those needed next, beginning
    // again from the notice's own place.
    if (! neededNext (notice).has_value())
        return notice;

    for (const auto& candidate : lower)
        if (! neededNext (candidate).has_value())
            return candidate;

    return notice;
}

} // namespace belvarion::mainlayout
