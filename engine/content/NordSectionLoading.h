#pragma once

// The two steps that build one piano or one synth section layer of a Stage 4 program on a layer: shared by the
// program loader and the session's materialisation, which differ only in the switches below. Message thread.

#include "engine/state/VedizurProcessor.h"

namespace belvarion::engine::nordsection
{

struct SectionLoad
{
    /** The program the section layer comes from; materialisation writes sound choices back into it. */
    belvarion::nord::NordStage4Program& program;
    /** The file or bundle the program came from (empty for memory only) and the program entry inside a bundle. */
    juce::String path;
    juce::String baseSubpath;
    int transpose = 0;
    int tempo = 120;
    bool resetParameters = true;
    /** Materialisation: pick a piano or sample from the library when the program names none (a synth then never
        fails: it falls back to the oscillator pad), and always name the layer "program - sound". */
    bool chooseMissingSounds = false;
};

/** The piano parameters a loose piano file plays with: the type's documented defaults (touch 1, string resonance
    on at 0.45, pedal noise, sustain pedal, level gain 1.0). The parameter block's own member initialisers leave the
    level at 0 and the pedal off, which would load a silent piano that ignores the sustain pedal. */
belvarion::nord::NordPianoParams defaultPianoParams();

/** The kind-16 piano type and the electric and clavinet banks are "EP & TECLAS", every other piano "PIANOS". */
juce::String pianoCategory (const belvarion::nord::NpnoBank& bank);

bool loadPianoSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram);
bool loadSynthSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram);

/** The sample score of the materialisation's choice over the lower-cased "entry name + ' ' + display name". */
int sampleChoiceScore (const juce::String& lowerCasedText);

} // namespace belvarion::engine::nordsection
