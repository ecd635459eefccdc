#pragma once

#include "nord/formats/NordLayerFxState.h"
#include "nord/formats/NordSplit.h"
#include "nord/formats/NordStage4Program.h"
#include "ui/nordpanel/PanelArtwork.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The live state the drawn Stage 4 shows: the record the editor fills on every refresh and the rule that lights each
    LED from it. Pure data and functions; the canvas holds the record and supplies its own members and the engine's
    program as plain values. Message thread (the panel's painters and its refresh). */
namespace belvarion::nord::faithful
{

/** Everything the panel shows that it does not read from the engine itself, in sub-layer order organ A, organ B,
    piano A, piano B, synth A, synth B, synth C where a field has seven entries. A plain value; the canvas keeps its own
    copy and every painter reads that copy. */
struct DisplaySnapshot
{
    juce::String location;     // program location on the program display, such as "A:11"
    juce::String programName;
    juce::String organText;    // organ model name, a blank, the nine drawbar digits of the selected organ layer
    juce::String pianoName;    // piano of the selected piano layer
    bool pianoMissing = false; // the program's piano is not in the library
    juce::String pianoStandIn; // the piano that plays in its place; empty when none
    juce::String synthName;    // wave, sample or pad of the selected synth layer
    juce::String synthInfo;    // such as "SAMPLE  ·  LP24"
    std::int32_t scene = 0;    // 0 scene I, 1 scene II
    std::int32_t masterClockBpm = 120;
    std::array<bool, 7> layerOn {};
    std::array<std::int32_t, 7> layerLevel {}; // effective level 0..127
    std::array<std::int32_t, 9> drawbars {};   // 0..8 of the selected organ layer, 16' first
    std::int32_t organModel = 0;               // 0 B3, 1 Vox, 2 Farfisa, 3 Pipe 1, 4 Pipe 2, 5 B3 Bass
    bool vibratoChorusOn = false;
    bool percussionOn = false;
    bool rotaryOn = false;
    bool rotaryFast = false;
    bool rotaryStopMode = false;
    bool synthKbHold = false;
    std::int32_t pianoType = 0;   // 0..5 of the selected piano layer
    std::int32_t pianoTimbre = 0; // 0..5
    std::int32_t kbTouch = 0;     // 0..2
    bool stringResonance = false;
    bool softRelease = false;
    bool pedalNoise = false;
    /** 0..1: filter frequency, resonance, filter envelope amount, oscillator control, amp attack, decay, release. */
    std::array<float, 7> synthKnobs {};
    NordLayerFxState fx; // of the current effect target
    NordSplitConfig split;
    std::array<std::int32_t, 7> kbZone {};
    bool percussionThird = false;
    bool percussionFast = false;
    bool percussionSoft = false;
    std::int32_t vibratoChorusMode = 0;
    std::int32_t rotaryDrive = 0; // 0..127
    std::int32_t dynComp = 0;     // 0..3
    std::int32_t pianoUnison = 0; // 0..3
    std::int32_t organOctave = 0; // -4..4
    std::int32_t pianoOctave = 0;
    std::int32_t synthOctave = 0;
    std::int32_t synthOscMode = 0; // 0 SAMPLE, 1 ANALOG, 2 WAVE, 3 FM
    bool filterOn = false;
    bool sampleBright = false;
    std::int32_t filterType = 0;   // LP12, LP24, LP M, LP+HP, BP, HP
    std::int32_t voiceMode = 0;    // 0 POLY, 1 MONO, 2 LEGATO
    std::int32_t vibratoMode = 0;  // 0..5, 0 off
    std::int32_t synthUnison = 0;  // 0..3
    float glide = 0.0f;            // 0..1
    bool eqOn = false;
    float eqBass = 0.5f;    // (dB + 15) / 30
    float eqMid = 0.5f;     // (dB + 15) / 30
    float eqMidFreq = 0.0f; // ln (f / 200 Hz) / ln 40
    float eqTreble = 0.5f;  // (dB + 15) / 30
    std::int32_t transpose = 0;
    bool transposeOn = false;
    std::int32_t fxTargetSection = 0; // 0 organ, 1 piano, 2 synth

    /** Field by field in declaration order, stopping at the first difference; a float holding NaN never compares
        equal, so a snapshot carrying one differs even from itself and the panel repaints rather than show a stale
        value. */
    bool operator== (const DisplaySnapshot&) const;
    bool operator!= (const DisplaySnapshot& o) const { return ! operator== (o); }
};

/** What lights the LEDs besides the snapshot: the canvas's own members, the engine's solo mask, the program button
    the displayed location names and the active program (null when the engine holds none). */
struct LedInputs
{
    const DisplaySnapshot* snapshot = nullptr;
    const NordStage4Program* program = nullptr;
    int selectedOrganLayer = 0;   // 0 A, 1 B
    int selectedPianoLayer = 0;   // 0 A, 1 B
    int selectedSynthLayer = 0;   // 0 A, 1 B, 2 C
    bool liveMode = false;
    int morphSource = -1;         // -1 none, 0 wheel, 1 aftertouch, 2 control pedal
    int soloMode = 0;             // 0 none, 1 SOLO, 2 SECTION
    std::uint32_t soloMask = 0;   // the engine's Nord solo mask
    int libraryBrowseSection = -1;
    int synthDisplayPage = 0;     // 0 amp envelope, 1 filter, 2 oscillator, 3 vibrato
    int currentProgramButton = -1;
};

/** Whether an LED is lit now. Unknown Ids and sub-indices, and the program-based LEDs without a program, are dark
    (ORGAN PRESET is lit then). No snapshot: every LED is dark. Allocation-free. */
bool ledState (const LedPos&, const LedInputs&);

/** The KB ZONE rule: every LED lit while the split is off or has no split point switched on, else bit `sub` of the
    regions the zone choice covers under the split's arrangement. */
bool zoneLed (const NordSplitConfig&, int zone, int sub);

/** The colour a lit LED is drawn in: its own, except amber for the on/off LED of the layer whose effects are being
    edited. */
std::uint32_t litLedColour (const LedPos&, const LedInputs&);

} // namespace belvarion::nord::faithful
