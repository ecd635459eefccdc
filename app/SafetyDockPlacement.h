#pragma once

// Where the stage-safety dock (PANIC and "Soltar notas") stands on the main window. It floats over every page and
// must always be reachable, yet never cover a control the player may be reaching for: it takes the slot the layout
// reserved for it, a picker's header, or the top centre over full pages, and when that would cover a control it
// looks for the nearest free spot, shrunk to its PANIC button.
//
// The rules are plain functions over a probe that tells which control lies under a rectangle, so they can be
// checked with fake controls; `safetyDockControlAt` is the probe over the real component tree.

#include "scenes/SafetyDockParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace belvarion::mainlayout
{

using Rect = juce::Rectangle<int>;

/** The dock's two buttons for a dock of a size, in the dock's own coordinates; `release` is empty when the dock
    has room for PANIC only. The dock lays its buttons out by the same rule. */
using belvarion::scenes::SafetyDockParts;
using belvarion::scenes::safetyDockParts;

/** The parts of a dock standing at `dock`, in its parent's coordinates. */
SafetyDockParts safetyDockPartsAt (Rect dock);

/** The control under a rectangle of the main window, as its bounds in main-window coordinates; nothing when the
    rectangle is free. */
using ControlProbe = std::function<std::optional<Rect> (Rect)>;

/** What the placement reads of the main window. */
struct SafetyDockContext
{
    int width = 0, height = 0;
    /** The slot the layout reserved (empty, or too small, for none). */
    Rect slot;
    Rect contentArea;
    int headerHeight = 0;

    /** A Nord Stage editor overlay is on screen, and whether its program-memory panel is showing. */
    bool nordOverlayPresent = false;
    bool nordProgramPanelVisible = false;
    /** The free part of a visible picker's header, in main-window coordinates. */
    std::optional<Rect> pickerSlot;
    /** A full page covers the window (audio settings, About, library, or the Nord program panel). */
    bool pageCover = false;
};

struct SafetyDockPlacement
{
    bool visible = true;
    Rect bounds;

    bool operator== (const SafetyDockPlacement& o) const { return visible == o.visible && bounds == o.bounds; }
};

/** `layoutSafetyDock`'s decision. */
SafetyDockPlacement placeSafetyDock (const SafetyDockContext&, const ControlProbe& hitsControl);

//==============================================================================
/** Buttons, sliders, combo boxes, text fields and lists: what the player reaches for. */
bool isInteractiveControl (const juce::Component&);

/** The interactive control of `root` under a point of it: the topmost visible child that contains the point (the
    skipped ones aside) decides; its deepest child there and that child's parents up to `root` are looked at. */
juce::Component* safetyDockControlAt (juce::Component& root, juce::Point<int> p,
                                      const std::vector<const juce::Component*>& skip);

/** The five sample points of a rectangle (its centre, then the corners of the rectangle taken in by up to 4 px),
    in order. */
std::array<juce::Point<int>, 5> safetySamplePoints (Rect r);

/** The first control found at the five sample points of `r`, or null. */
juce::Component* safetyRectHitsControl (juce::Component& root, Rect r, const std::vector<const juce::Component*>& skip);

/** The probe over `root`'s real children. */
ControlProbe componentProbe (juce::Component& root, std::vector<const juce::Component*> skip);

/** The probe over plain rectangles, the last one on top (tests, and the layout's own checks). */
ControlProbe rectanglesProbe (std::vector<Rect> controls);

} // namespace belvarion::mainlayout
