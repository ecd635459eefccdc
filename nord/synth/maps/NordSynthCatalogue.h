#pragma once

#include "nord/synth/maps/NordSynthParams.h"

#include <juce_core/juce_core.h>

namespace belvarion::nord
{

/** The catalogue of the synth oscillators: how many categories and waves each bank has, where a wave-bank wave
    sits among the 46 built-in wavetables, and the names the editors show. Pure functions over constant tables:
    any thread may call them. Every input is clamped as each function says; nothing fails. */

/** One category of the wave bank: its name and the run of wavetables it covers. */
struct NordWaveCategory
{
    const char* name;
    int firstTable;
    int count;
};

/** The five wave-bank categories, covering the wavetables 0..45 in order. */
extern const NordWaveCategory kWaveCategories[5];

/** The number of wavetables (and of instrument wave identifiers). */
constexpr int nordWavetableCount = 46;

/** 8 for the analog bank, 0 for the sample bank, 5 for every other value. */
int nordOscCategoryCount (int bank) noexcept;

/** Waves of a category: analog per category, 25 (FM harmonic), 61 (FM inharmonic), the wave bank per category;
    0 for any other bank. */
int nordOscWaveCount (int bank, int category) noexcept;

/** 7, 3, 9, 5, 7, 6, 5, 3 for the analog categories 0..7; 1 for any other category. */
int nordAnalogWaveCount (int category) noexcept;

/** "Analog" for a category outside 0..7, else the category's name, a blank and the wave's name. */
juce::String nordAnalogWaveName (int category, int wave);

/** The name of an analog category ("Pure" … "Misc"); empty outside 0..7. */
juce::String nordAnalogCategoryName (int category);

/** The wavetable a wave-bank wave plays: the category's first table plus the wave, both clamped. */
int nordWaveTableIndex (int category, int wave) noexcept;

/** The display name of wavetable 0..45 (clamped). */
juce::String nordWavetableDisplayName (int index);

/** The identifier under which an update file's wave directory lists the instrument wave of wavetable 0..45. */
const char* nordWaveIdentifier (int index) noexcept;

/** The identifiers of the instrument waves that the analog "Super" waves 2, 3 and 4 play. */
const char* nordSuperWaveIdentifier (int wave) noexcept;

/** The line the editor's display shows for an oscillator choice; empty for the sample bank. */
juce::String nordOscWaveName (int bank, int category, int wave);

} // namespace belvarion::nord
