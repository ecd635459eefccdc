#pragma once

#include "model/PanelModel.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Panel action codes: a stable number for every mappable control of the drawn Stage 4 panel, so that MIDI notes and
    controllers can be mapped to it and the mapping survives in MIDI map files. The code equals the control's
    faithful::Id; the numbering is part of the file format and never changes. Everything here is pure; any thread. */
namespace belvarion::nord::panelmap
{

/** How a control is driven. */
enum Mode : std::uint8_t
{
    continuous = 0, // a value 0..1 from a controller; never stored as an action argument
    press = 1,      // as a left click
    shift = 2,      // the control's second function, as a right click
    stepDown = 3,   // an endless dial one detent down
    stepUp = 4      // … or up
};

/** A mapping target: a code, its control (0 when the code is unknown) and the mode. */
struct Target
{
    int code = 0;
    faithful::Id id = faithful::noControl;
    std::uint8_t mode = 0;
};

/** The 196 (code, Id) pairs in ascending order: every control except the pitch stick, the mod wheel, the two displays
    and the keyboard. Built once on first use (thread-safe). */
const std::vector<std::pair<int, faithful::Id>>& codes();

/** Every way MIDI may drive the panel, built once on first use (thread-safe) and never changed: for each code in
    order, an endless dial gives a step-down and a step-up target; any other control one continuous target (knobs,
    faders, drawbars, encoders) or one press target, then a SHIFT target when it has a SHIFT function. The mapping
    page lists these and the layer engine publishes one host parameter per continuous target. Any thread. */
const std::vector<Target>& targets();

/** The single integer a stored MIDI action carries: (mode - 1) × 1000 + code, for modes 1 to 4. */
constexpr int encodeActionArg (int code, int mode) noexcept { return (mode - 1) * 1000 + code; }

/** Fills `out` from a stored argument and says whether it names a control that supports the mode. An argument outside
    1..3999 leaves `out` untouched. */
bool decodeActionArg (int argument, Target& out);

/** The name under which a target is listed and learned. */
juce::String displayName (const Target&);

/** The name of a control's SHIFT function, empty when it has none (or for Id 0). */
juce::String shiftName (faithful::Id);

} // namespace belvarion::nord::panelmap
