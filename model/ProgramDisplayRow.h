#pragma once

#include <juce_core/juce_core.h>

/** One channel row of the main window's program display and its icon, as plain data: the audio host computes the
    rows once a second, the display widget draws them. */
enum class ProgramDisplayIcon
{
    None = 0,
    Keys = 1,
    Drawbars = 2,
    Zigzag = 3,
    Wave = 4,
    Bell = 5,
    Module = 6
};

struct ProgramDisplayRow
{
    int number = 0;
    ProgramDisplayIcon icon = ProgramDisplayIcon::None;
    juce::String label;
    /** The channel volume as shown ("−∞", "—" or a signed dB figure). */
    juce::String value;
    /** The number behind `value`, which colours it. */
    float valueDb = 0.0f;
    bool empty = false;
    bool on = true;
    bool highlighted = false;
    /** The channel whose level the bar shows; negative means `number` - 1. */
    int levelChannel = -1;
};
