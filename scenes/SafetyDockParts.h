#pragma once

// How the stage-safety dock's two buttons share its size: PANIC alone when narrow, PANIC above "Soltar notas"
// when there is height, side by side when wide. The dock lays itself out by this rule and the main window's
// placement reads it to know where the buttons will stand.

#include <juce_graphics/juce_graphics.h>

namespace belvarion::scenes
{

struct SafetyDockParts
{
    juce::Rectangle<int> panic;
    /** Empty when the dock has room for PANIC only. */
    juce::Rectangle<int> release;
};

/** The parts of a dock of this size, in the dock's own coordinates. */
SafetyDockParts safetyDockParts (int width, int height);

} // namespace belvarion::scenes
