#include "app/SafetyDockPlacement.h"

#include <algorithm>

namespace belvarion::mainlayout
{

SafetyDockParts safetyDockPartsAt (Rect dock)
{
    auto parts = safetyDockParts (dock.getWidth(), dock.getHeight());
    parts.panic += dock.getPosition();

    if (! parts.release.isEmpty())
        parts.release += dock.getPosition();

    return parts;
}

SafetyDockPlacement placeSafetyDock (const SafetyDockContext& ctx, const ControlProbe& hitsControl)
{
    const Rect local (0, 0, std::max (0, ctx.width), std::max (0, ctx.height));
    const int W = local.getWidth(), H = local.getHeight();

    // The base: the reserved slot, or a spot at the content's top right.
    Rect D = ctx.slot;

    if (D.getWidth() < 44 || D.getHeight() < 24)
        D = Rect (ctx.contentArea.getRight() - 96, ctx.contentArea.getY() + 4, 88,
                  std::min (std::max (ctx.headerHeight, 32) - 8, 44));

    // A Nord overlay without its program panel leaves no room for the dock.
    if (ctx.nordOverlayPresent && ! ctx.nordProgramPanelVisible)
        return { false, {} };

    const Rect topCentre ((W - 88) / 2, 33, 88, 44);
    Rect B = D;

    if (ctx.pickerSlot.has_value())
        B = *ctx.pickerSlot;
    else if (ctx.pageCover)
        B = topCentre;

    const auto parts = safetyDockPartsAt (B);
    const Rect P = parts.panic;

    if (! hitsControl (P).has_value())
    {
        const bool releaseCovers = ! parts.release.isEmpty() && hitsControl (parts.release).has_value();
        return { true, releaseCovers ? P : B };
    }

    // PANIC would cover a control: the first free candidate wins.
    std::optional<Rect> accepted;

    auto freeAndInside = [&] (Rect r) { return local.contains (r) && ! hitsControl (r).has_value(); };

    auto trySafetyCandidate = [&] (Rect r)
    {
        if (accepted.has_value() || ! local.contains (r))
            return;

        if (const auto covered = hitsControl (r))
        {
            // Just left of the covered control, level with it.
            const Rect alternative (covered->getX() - 96, covered->getCentreY() - 22, 88, 44);

            if (freeAndInside (alternative))
                accepted = alternative;

            return;
        }

        accepted = r;
    };

    trySafetyCandidate (P);
    trySafetyCandidate (safetyDockPartsAt (D).panic);
    trySafetyCandidate (topCentre);
    trySafetyCandidate (Rect (W - 96, H - 52, 88, 44));

    if (! accepted.has_value() && P.getX() >= 16)
    {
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

    return { true, accepted.value_or (P) };
}

//==============================================================================
bool isInteractiveControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::Slider*> (&c) != nullptr
           || dynamic_cast<const juce::ComboBox*> (&c) != nullptr || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
           || dynamic_cast<const juce::ListBox*> (&c) != nullptr;
}

juce::Component* safetyDockControlAt (juce::Component& root, juce::Point<int> p,
                                      const std::vector<const juce::Component*>& skip)
{
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);

        if (std::find (skip.begin(), skip.end(), child) != skip.end() || ! child->isVisible()
            || ! child->getBounds().contains (p))
            continue;

        auto* deepest = child->getComponentAt (child->getLocalPoint (&root, p));

        if (deepest == nullptr)
            continue;

        // The first child hit decides; the ones below it are not looked at.
        for (auto* c = deepest; c != nullptr && c != &root; c = c->getParentComponent())
            if (isInteractiveControl (*c))
                return c;

        return nullptr;
    }

    return nullptr;
}

std::array<juce::Point<int>, 5> safetySamplePoints (Rect r)
{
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
    return [&root, skip = std::move (skip)] (Rect r) -> std::optional<Rect>
    {
        if (auto* c = safetyRectHitsControl (root, r, skip))
            return root.getLocalArea (c, c->getLocalBounds());

        return std::nullopt;
    };
}

ControlProbe rectanglesProbe (std::vector<Rect> controls)
{
    return [controls = std::move (controls)] (Rect r) -> std::optional<Rect>
    {
        for (auto p : safetySamplePoints (r))
            for (auto it = controls.rbegin(); it != controls.rend(); ++it)
                if (it->contains (p))
                    return *it;

        return std::nullopt;
    };
}

} // namespace belvarion::mainlayout
