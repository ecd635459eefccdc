#pragma once

#include <array>

namespace belvarion::nord
{

/** The overlay's quick mix: one slider per instrument section (0 organ, 1 piano, 2 synth) moves every sub-layer of
    the section that is on while keeping their balance. The ratios of each sub-layer to the loudest are remembered
    and stay pinned only while nobody else changes the section's levels or on states; every refresh re-derives
    unpinned ratios from the engine. Message thread only. */
class NordQuickMix
{
public:
    /** What the quick mix reads and writes of the running program, per section s and sub-layer i. */
    struct Engine
    {
        virtual ~Engine() = default;
        virtual bool isOn (int s, int i) const = 0;
        /** The level the layer plays at, level morphs included. */
        virtual int effectiveLevel (int s, int i) const = 0;
        /** The level knob the program stores (the effective level where the program does not govern the layer). */
        virtual int storedLevel (int s, int i) const = 0;
        virtual bool hasLevelMorph (int s, int i) const = 0;
        virtual void setLevel (int s, int i, int level) = 0;
    };

    /** Sub-layers of a section: 3 for the synth, 2 otherwise. */
    static int subLayerCount (int section) noexcept { return section == 2 ? 3 : 2; }

    /** Forgets every pin and reference (a scene change, a sub-layer toggle). */
    void resetLocks() noexcept;

    /** Makes the ratios of section s valid and pinned (keeps them when the pin still matches the engine). */
    void lockRatiosIfUnpinned (int s, const Engine& engine);

    /** Applies a slider position to section s; `selected` is the section's selected sub-layer. The caller then
        refreshes the overlay. */
    void applySectionLevel (int s, int level, int selected, Engine& engine);

    /** The refresh's step for section s: the value its slider shows (the loudest sub-layer that is on); re-derives
        the ratios unless they are pinned and still match, or the slider is being dragged. */
    int refreshStep (int s, const Engine& engine);

    void setDragging (int s, bool dragging) noexcept;

    // The state, per section and sub-layer.
    std::array<std::array<float, 3>, 3> quickMixRatios { { { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f } } };
    std::array<bool, 3> quickMixDragging {};
    std::array<bool, 3> quickMixPinned {};
    std::array<std::array<int, 3>, 3> quickMixLockedLevels { { { -1, -1, -1 }, { -1, -1, -1 }, { -1, -1, -1 } } };
    std::array<std::array<bool, 3>, 3> quickMixActiveAtLock {};

private:
    /** True when the section's on states and stored levels are what the quick mix last wrote. */
    bool pinStillHolds (int s, const Engine& engine) const;
    /** Ratios from the stored levels of the sub-layers that are on; false when none is on. */
    bool deriveRatios (int s, const Engine& engine, bool zeroWhenNoneOn);
};

} // namespace belvarion::nord
