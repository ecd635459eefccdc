#pragma once

#include "nord/formats/NordStage4Program.h"
#include "pads/PadRenderSource.h"

namespace belvarion::nord
{

/** The continuous pad's custom Nord sources: a Nord sample file or bundle sample entry, whose bank renders each
    letter, or a synth layer of a Stage 4 program or synth preset, played as a held chord by a private synth engine.

    A sub-path names what to take from a file: an entry path inside a bundle (the text before the first "#"), and
    optionally "#SYNTH=" with a synth layer number 0 .. 2 (any case), which otherwise is chosen automatically.

    Thread contract: all functions are free of shared state except the Nord folders they read; the pad calls them on
    the message thread. */

/** The entry path of a sub-path: the trimmed text before its first "#". */
juce::String nordPadEntryPath (const juce::String& subPath);

/** The synth layer a program plays as a pad: the "#SYNTH=" number of the sub-path, clamped to 0 .. 2, else the
    best-scoring active layer (a polyphonic, sounding, sustaining layer playing the whole keyboard scores highest;
    on a tie the lower layer wins; with no active layer, layer 0). */
int chooseNordPadSynthLayer (const NordStage4Program& program, const juce::String& subPath);

/** A synth layer's engine parameters made into a pad: polyphonic, at most an octave up or down, the amplifier
    envelope held at full level with an attack of at most 0.45 s, a filter envelope attack of at most 1.2 s and a
    level of at least 0.55. */
NordSynthParams adaptNordSynthParamsForPad (NordSynthParams params);

/** A parsed program's synth layer as a custom pad. A sample oscillator whose sample cannot be found in the Nord
    folders, the program's library or its own folder falls back to an analog oscillator so the pad still sounds.
    Always succeeds. */
bool applyParsedNordSynthProgramAsPad (const NordStage4Program& program, const juce::File& file,
                                       const juce::String& subPath, pads::CustomNordPad& result);

/** Reads a Nord sample file, bundle entry or program synth layer as a custom pad (the pads' `loadCustomNordPad`
    hook). On failure returns false, leaves `result` unusable and may write an English message into `error`. */
bool loadCustomNordPad (const juce::File& file, const juce::String& subPath, pads::CustomNordPad& result,
                        juce::String* error);

} // namespace belvarion::nord
