#pragma once

// What the stage notice says after the safety actions: a player presses PANIC or "Soltar notas" because something
// rings on, and wants to see at a glance what was cut, and that a latched sustain let go as well.

#include <juce_core/juce_core.h>

namespace belvarion::stagenotice
{

enum class SafetyAction
{
    panic,            // notes, pads and effects: the fixed button, Escape, a mapped control, the control surface
    panicKeepingPad,  // the performance panel's panic: its pad synthesizer keeps playing
    releaseNotes      // "Soltar notas": the notes only
};

/** The notice after the action; `sustainReleased` when the latched sustain was on and let go. */
juce::String safetyActionNotice (SafetyAction action, bool sustainReleased);

} // namespace belvarion::stagenotice
