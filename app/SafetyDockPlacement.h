#pragma once

// Where the stage-safety dock (PANIC and "Soltar notas") stands on the main window. It floats over every page and
// must always be reachable, yet never cover a control the player may be reaching for: it takes the slot the layout
// reserved for it, a picker's header, or the top centre over full pages, and when that would cover a control it
// looks for the nearest free spot, shrunk to its PANIC button. Over another window of the program a copy of it
// stands in front, where it covers none of that window's controls nor the texts it draws, with its buttons' answer
// beside it.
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

    /** A Nord Stage editor overlay lies over the whole window showing its own PANIC or its program-memory panel,
        and whether that panel is showing. */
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

//==============================================================================
// The copy of the dock that stands in front of another window of the program lying over the dock (the plug-in page,
// a box, a file chooser), and the answer of its buttons beside it. Everything here is in screen pixels.

/** Where the copy stands and the size it is laid out at (the dock's own coordinates, drawn at the main window's
    scale). */
struct SafetyDockCopyPlacement
{
    Rect screenArea;
    juce::Point<int> size;

    bool operator== (const SafetyDockCopyPlacement& o) const { return screenArea == o.screenArea && size == o.size; }
};

/** The copy of a dock standing at `dockOnScreen`, laid out at `dockSize` and drawn at `scale`: at the dock's own place
    while that covers nothing of the windows over it (`hitsControl`: their controls and drawn texts); else centred in the first of the places
    those windows keep free (`freeSlots`) that holds it as it is laid out, or as PANIC over "Soltar notas" (88 × 86),
    or as PANIC alone, and where it covers nothing; else at the dock's place, which is still better than no PANIC in
    sight. */
SafetyDockCopyPlacement placeSafetyDockCopy (Rect dockOnScreen, juce::Point<int> dockSize, float scale,
                                             const std::vector<Rect>& freeSlots, const ControlProbe& hitsControl);

/** The probe over the controls of whole windows, in screen pixels: the first interactive control (a button, slider,
    combo box, text field or list) showing in one of them whose visible part meets the rectangle at all. */
ControlProbe windowsControlProbe (std::vector<juce::Component*> windows);

/** `controls`, and then the first of `drawnAreas` the rectangle meets at all: the boxes a window draws its own texts
    in (a status pill, a heading), which no control stands over for the probe to find, yet which a copy over them
    would hide as much as a control. */
ControlProbe keepingClearOf (ControlProbe controls, std::vector<Rect> drawnAreas);

/** The place of a notice of `size` beside the dock the player pressed (`dock`), inside `within` (the main window):
    right of the dock, level with its top in the upper half of `within` and with its bottom in the lower; else below
    it, else above it, right-aligned with it; else left of it; held inside `within` as far as it goes. */
Rect placeNoticeBesideDock (juce::Point<int> size, Rect dock, Rect within);

//==============================================================================
// Where the main window's stage notice stands: never over the controls the player needs next.

/** PANIC and "Soltar notas" wherever they stand (the dock, the console, the session page, the Nord editor's bar) and
    the ways back to the mixer (the Mesa entry, the Nord editor's "← Mesa", a page's closing control). */
bool isNeededNextControl (const juce::Component&);

/** The controls of `root` the player can reach, each as the part of it that shows in `root`'s coordinates (a control
    that another child of `root` covers at its centre is out of reach), and of them those a notice must never cover:
    the ones needed next and `pressed` (the control the player has just pressed, when it still shows). */
struct ControlsInReach
{
    std::vector<Rect> all, neededNext;
};

ControlsInReach controlsInReach (juce::Component& root, const juce::Component* pressed,
                                 const std::vector<const juce::Component*>& skip);

/** The probe over plain rectangles that finds the first one a rectangle meets at all (a notice covers whatever lies
    under any part of it). */
ControlProbe meetingProbe (std::vector<Rect> controls);

/** Where a notice of `notice`'s size stands, `notice` being where it takes its place in `area` (centred at the top):
    there when it covers no control (`anyControl`), a few pixels away from each; else the first place lower down in
    the area, still centred, that covers none; else the first such place that covers none of the controls the player
    needs next (`neededNext`); else where it was. */
Rect placeStageNotice (Rect notice, Rect area, const ControlProbe& anyControl, const ControlProbe& neededNext);

} // namespace belvarion::mainlayout
