#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The presets a SoundFont 2 file offers, read from its preset headers alone: the samples, most of the file, are
    skipped over, so a look at every installed SoundFont costs a few small reads each. */
namespace solmeasf2
{

struct PresetHeader
{
    juce::String name;
    int bank = 0;
    int program = 0;
    /** The preset's number in the player (`SoundFontInstance::selectPreset`): presets counted by bank, then
        program. */
    int index = 0;
};

/** The file's presets, in the player's order; empty for a file that is no SoundFont 2 or whose preset list cannot
    be read. Never trusts a size field: every chunk must lie within the file, the walk is bounded in chunks and
    presets, and a name is kept to its printable characters. Any thread (reads the file). */
std::vector<PresetHeader> readPresetHeaders (const juce::File& file);

} // namespace solmeasf2
