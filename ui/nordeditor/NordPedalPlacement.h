#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace belvarion::nord
{

// Where the reverb and pad pedals sit over the panel canvas: as large as the free space allows, never over the
// controls and keys the player needs, and where the player dragged them. Pure functions of rectangles in the
// overlay's coordinates; any thread.

/** The two pedal shapes: tall (content 1.45 high per width, up to 260 wide) and wide (0.4, up to 416). */
enum class PedalShape { tall, wide };

/** A pedal's outer size: content width s plus a 14 × 18 frame, (s + 14) × (round(s × ratio) + 18). */
juce::Rectangle<int> pedalSizeFor (PedalShape shape, int areaWidth, int areaHeight);
inline bool isWidePedal (juce::Rectangle<int> pedal) noexcept { return pedal.getWidth() > pedal.getHeight(); }

/** The default place's shape: wide when the area is more than 1.6 times as wide as high. */
juce::Rectangle<int> defaultPedalFor (int areaWidth, int areaHeight);
/** The search's shape: the wide one only when it scores strictly better (width ÷ 200 against width ÷ 150). */
juce::Rectangle<int> bestPedalFor (int areaWidth, int areaHeight);

/** A free area of the canvas (already inset); a pedal in it sits at its top when `atTop`, else at its bottom. */
struct PedalFreeArea
{
    juce::Rectangle<int> area;
    bool atTop = false;
};

struct PedalPlacementInput
{
    bool reverbShown = false;
    bool padShown = false;
    juce::Rectangle<int> canvas;               // the canvas's bounds in the overlay
    juce::Rectangle<int> restArea;             // the canvas's default pedal area, in overlay coordinates
    std::vector<PedalFreeArea> freeAreas;      // in overlay coordinates, in the canvas's order
    int keyboardLimitY = 0;                    // the fallback's lowest pedal bottom (the keyboard top), overlay y
};

struct PedalPlaces
{
    juce::Rectangle<int> reverb, pad;          // for the shown pedals
    bool searched = false;                     // the defaults were too small and the free areas were searched
};

/** The default places in the rest area (both pedals share it), or the search's when a shown default pedal is
    narrower than the search's first-pass smallest width (wide 200, tall 150). */
PedalPlaces placePedals (const PedalPlacementInput& in);

/** The search over the free areas: the largest pedals that reach the smallest widths (a first pass at wide 200 /
    tall 150, a second at 150 / 120); near-ties keep the earlier candidate. With nothing found both pedals take a
    small wide shape side by side at the canvas's top-left, kept above the keyboard. */
void findPedalPlaces (const PedalPlacementInput& in, juce::Rectangle<int>& reverbRect, juce::Rectangle<int>& padRect);

/** A shown pedal's final bounds: its place's size (each side at most the canvas's), at the position the player
    dragged it to (`dragged` as fractions of the overlay's size; x below 0 means never dragged), kept inside the
    canvas. */
juce::Rectangle<int> pedalBoundsInCanvas (juce::Rectangle<int> place, juce::Rectangle<int> canvas,
                                          juce::Point<float> dragged, juce::Rectangle<int> overlayBounds);

/** Keeps a rectangle inside the canvas (size first, then position). */
juce::Rectangle<int> clampIntoCanvas (juce::Rectangle<int> r, juce::Rectangle<int> canvas);

} // namespace belvarion::nord
