/*
 * Turns one section slider into levels for the sub-layers that are on, using ratios to the loudest
 * of them. A slider move first locks the ratios, then writes the scaled levels, and last records
 * the on states and stored levels it reads back. Later calls compare the engine with that record:
 * while it matches, the ratios stay pinned, and a change from elsewhere drops the pin so that they
 * are derived again. During a drag the comparison is skipped. The arrays that hold this state are
 * indexed by section, so one section's pin does not affect another's.
 */
#include "ui/nordeditor/NordQuickMix.h"

#include "ui/nordeditor/NordOverlayValues.h"

#include <juce_core/juce_core.h>

namespace belvarion::nord
{

namespace
{
    bool validSection (int s) noexcept { return s >= 0 && s <= 2; }
    // Ratios up to this value count as silent. The smallest ratio two stored levels can give above
    // zero, 1 / 127 or about 0.008, lies well above it.
    constexpr float kRatioFloor = 0.0005f;
} // namespace

void NordQuickMix::resetLocks() noexcept
{
    // The ratios and the drag flags are left as they are; with the pin gone, the next lock derives
    // new ratios if a sub-layer is on.
    for (size_t s = 0; s < 3; ++s)
    {
        quickMixPinned[s] = false;
        quickMixLockedLevels[s].fill (-1);
        quickMixActiveAtLock[s].fill (false);
    }
}

void NordQuickMix::setDragging (int s, bool dragging) noexcept
{
    if (validSection (s))
        quickMixDragging[(size_t) s] = dragging;
}

// A sub-layer switched on or off breaks the pin even when the levels are unchanged, because the
// set that shares the balance is then a different one.
bool NordQuickMix::pinStillHolds (int s, const Engine& engine) const
{
    for (int i = 0; i < subLayerCount (s); ++i)
    {
        const bool wasOn = quickMixActiveAtLock[(size_t) s][(size_t) i];

        if (! engine.isOn (s, i))
        {
            if (wasOn)
                return false;
            continue;
        }

        if (! wasOn)
            return false;

        const int locked = quickMixLockedLevels[(size_t) s][(size_t) i];

        // The stored level is compared, not the effective one, which includes morphs: a morph
        // moving the sound must not look like an edit. A reference of −1 accepts any level.
        if (locked >= 0 && engine.storedLevel (s, i) != locked)
            return false;
    }

    return true;
}

bool NordQuickMix::deriveRatios (int s, const Engine& engine, bool zeroWhenNoneOn)
{
    const int n = subLayerCount (s);
    std::array<bool, 3> on {};
    std::array<int, 3> stored {};
    int loudest = 0;
    bool any = false;

    for (int i = 0; i < n; ++i)
    {
        on[(size_t) i] = engine.isOn (s, i);

        if (on[(size_t) i])
        {
            any = true;
            stored[(size_t) i] = engine.storedLevel (s, i);
            loudest = juce::jmax (loudest, stored[(size_t) i]);
        }
    }

    auto& ratios = quickMixRatios[(size_t) s];

    if (! any)
    {
        // The refresh follows the engine even here (every sub-layer off means no share); the lock keeps its ratios.
        if (zeroWhenNoneOn)
            ratios.fill (0.0f);
        return false;
    }

    // Stored levels 100 and 50 give ratios 1.0 and 0.5, and a sub-layer that is off gets 0.
    for (int i = 0; i < n; ++i)
    {
        if (! on[(size_t) i])
            ratios[(size_t) i] = 0.0f;
        else if (loudest < 1)
            // All silent: raise them equally, except layers whose level a morph drives.
            ratios[(size_t) i] = engine.hasLevelMorph (s, i) ? 0.0f : 1.0f;
        else
            ratios[(size_t) i] = juce::jlimit (0.0f, 1.0f, (float) stored[(size_t) i] / (float) loudest);
    }

    return true;
}

// The pin preserves the balance at low slider values: ratios 1.0 and 0.4 at target 1 write levels
// 1 and 0, and ratios derived from those would lose the second sub-layer.
void NordQuickMix::lockRatiosIfUnpinned (int s, const Engine& engine)
{
    if (! validSection (s))
        return;

    if (quickMixPinned[(size_t) s])
    {
        if (quickMixDragging[(size_t) s] || pinStillHolds (s, engine))
            return;

        quickMixPinned[(size_t) s] = false;
    }

    // With no sub-layer on there is nothing to derive, so the section stays unpinned and keeps its
    // old ratios.
    if (deriveRatios (s, engine, false))
        quickMixPinned[(size_t) s] = true;
}

void NordQuickMix::applySectionLevel (int s, int level, int selected, Engine& engine)
{
    if (! validSection (s))
        return;

    // This must come before the writes below, which change the stored levels the ratios are
    // derived from.
    lockRatiosIfUnpinned (s, engine);

    const int n = subLayerCount (s);
    const auto si = (size_t) s;
    auto& ratios = quickMixRatios[si];
    std::array<bool, 3> on {};
    int count = 0, firstOn = -1;

    for (int i = 0; i < n; ++i)
    {
        on[(size_t) i] = engine.isOn (s, i);

        if (on[(size_t) i])
        {
            ++count;
            if (firstOn < 0)
                firstOn = i;
        }
    }

    const int target = juce::jlimit (0, 127, level);
    // The selection may exceed the section's range: 2 in a section with two sub-layers becomes 1.
    const int chosen = juce::jlimit (0, n - 1, selected);

    auto makeSole = [&] (int f)
    {
        for (int i = 0; i < n; ++i)
            ratios[(size_t) i] = i == f ? 1.0f : 0.0f;
    };

    if (count == 0)
    {
        // Nothing sounds: the slider brings in the selected sub-layer (the engine switches it on).
        makeSole (chosen);
        engine.setLevel (s, chosen, target);

        // The pin is set only if the write really switched the sub-layer on; otherwise the next
        // refresh derives the ratios again.
        if (engine.isOn (s, chosen))
            quickMixPinned[si] = true;
    }
    else if (count == 1)
    {
        const int f = firstOn;
        // A zero request on a silent layer whose level a morph drives leaves the morph in charge.
        const bool morphDriven = level <= 0 && engine.storedLevel (s, f) == 0 && engine.effectiveLevel (s, f) == 0
                                 && engine.hasLevelMorph (s, f);

        if (! morphDriven)
        {
            ratios[(size_t) f] = 1.0f;
            quickMixPinned[si] = true;
            engine.setLevel (s, f, target);
        }
    }
    else
    {
        float largest = 0.0f;

        for (int i = 0; i < n; ++i)
            if (on[(size_t) i])
                largest = juce::jmax (largest, ratios[(size_t) i]);

        // With ratios 1.0 and 0.5, a target of 80 writes 80 and 40. Sub-layers at or below the
        // floor are not written and keep their level.
        if (largest > kRatioFloor)
        {
            for (int i = 0; i < n; ++i)
            {
                const float r = juce::jlimit (0.0f, 1.0f, ratios[(size_t) i]);

                if (on[(size_t) i] && r > kRatioFloor)
                    engine.setLevel (s, i, juce::jlimit (0, 127, roundHalfEven ((double) r * (double) target)));
            }
        }
        else if (level > 0)
        {
            // This is reached when the sub-layers that are on have no usable ratio, for instance
            // when they are silent and driven by morphs. Only one is raised: the selected one if
            // it is on, else the first that is.
            const int f = on[(size_t) chosen] ? chosen : firstOn;
            ratios[(size_t) f] = 1.0f;
            quickMixPinned[si] = true;
            engine.setLevel (s, f, target);
        }
    }

    // The reference the next validation compares against, read after the writes.
    for (int i = 0; i < n; ++i)
    {
        // Reading back makes whatever the engine ended up storing the reference, so a level it
        // adjusted itself is not mistaken for an outside change.
        const bool nowOn = engine.isOn (s, i);
        quickMixActiveAtLock[si][(size_t) i] = nowOn;
        quickMixLockedLevels[si][(size_t) i] = nowOn ? engine.storedLevel (s, i) : -1;
    }
}

int NordQuickMix::refreshStep (int s, const Engine& engine)
{
    if (! validSection (s))
        return 0;

    int shown = 0;

    // The slider shows effective levels, morphs included, while the ratios come from stored ones;
    // with nothing on it shows 0.
    for (int i = 0; i < subLayerCount (s); ++i)
        if (engine.isOn (s, i))
            shown = juce::jmax (shown, engine.effectiveLevel (s, i));

    // Returning before the pin check keeps the ratios fixed while the slider is held.
    if (quickMixDragging[(size_t) s])
        return shown;

    if (quickMixPinned[(size_t) s])
    {
        if (pinStillHolds (s, engine))
            return shown;

        quickMixPinned[(size_t) s] = false;
    }

    deriveRatios (s, engine, true);
    return shown;
}

} // namespace belvarion::nord
