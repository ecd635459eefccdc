#pragma once

#include "nord/formats/NordFormat.h"
#include "nord/formats/NordLayerFxState.h"
#include "nord/formats/NordSplit.h"
#include "nord/synth/maps/NordSynthParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace belvarion::nord
{

/** What a piano layer hands to the piano engine (NordPianoLayerState::toDspParams). */
struct NordPianoParams
{
    int32_t category = 0;                 // 0..5, the piano bank
    int32_t value18 = 0;                  // 0..3
    int32_t voicingCode = 0;              // 0..15
    int32_t kbTouch = 0;                  // 0..2
    int32_t dynComp = 0;                  // 0..3
    int32_t voicing = 0;
    int32_t unison = 0;                   // 0..3
    bool softRelease = false;
    bool stringResonance = false;
    float stringResonanceAmount = 0.0f;
    bool pedalNoise = false;
    bool flag9 = false;
    bool sustainPedal = false;            // the engine lets the sustain pedal act only when set
    int32_t octaveShift = 0;              // -4..4
    float gain = 0.0f;
};

struct NordOrganLayerState
{
    bool on[2] = { false, false };        // per scene
    int32_t level = 100;
    NordMorphTriple levelMorph;
    int32_t kbZone = 5;
    int32_t octaveShift = 0;
    bool sustainPedal = true;
    int32_t model = 0;                    // 0 B3, 1 Vox, 2 Farfisa, 3 Pipe 1, 4 Pipe 2, 5 B3 Bass
    bool flag12 = true;
    int32_t drawbars[9] = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    NordMorphTriple drawbarMorphs[9];
    bool vibratoOn = false;
    bool percussionOn = false;
    bool percussionThird = false;
    bool percussionFast = false;
    bool percussionSoft = false;
};

struct NordOrganSectionState
{
    bool sectionOn[2] = { false, false };
    bool rotaryOn = true;
    int32_t rotaryDrive = 0;
    int32_t knob91 = 0;
    int32_t knob98 = 0;
    int32_t rotaryStopPreset = 0;
    bool rotaryMicClose = false;
    bool flag112 = false;
    bool rotaryStopMode = false;
    bool rotaryFast = false;
    uint8_t value116 = 0;
    int32_t b3VibratoMode = 2;
    int32_t voxVibratoMode = 0;
    int32_t farfisaVibratoMode = 0;
    bool pitchStick = false;
    NordOrganLayerState layers[2];
    NordLayerFxState fx;                  // shared by both organ layers
};

struct NordPianoLayerState
{
    bool on[2] = { false, false };
    int32_t level = 100;
    NordMorphTriple levelMorph;
    int32_t kbZone = 5;
    int32_t octaveShift = 0;
    bool sustainPedal = true;
    bool flag9 = true;
    int32_t category = 0;                 // the piano bank of the sound
    int32_t modelNumber = 0;
    int32_t value18 = 0;
    uint32_t pianoHash = 0;               // identity hash of the piano file
    bool softRelease = false;
    bool stringResonance = true;
    bool pedalNoise = true;
    int32_t kbTouch = 1;
    int32_t unison = 0;
    int32_t dynComp = 0;
    int32_t voicingCode = 0;              // the voicing as stored
    int32_t voicing = 0;                  // the voicing the editor sets, 0..5
    NordLayerFxState fx;

    /** Any thread. Pure. */
    NordPianoParams toDspParams() const;
};

struct NordPianoSectionState
{
    bool sectionOn[2] = { false, false };
    uint32_t presetNameHash[2] = { 0, 0 };
    NordPianoLayerState layers[2];
};

struct NordSynthLayerState
{
    bool on[2] = { false, false };
    int32_t level = 100;
    NordMorphTriple levelMorph;
    int32_t pan = 0;
    NordMorphTriple panMorph;
    bool useOscillator = false;           // false: the layer plays a sample
    uint16_t sampleId = 0;
    uint32_t sampleHash = 0;              // identity hash of the sample file
    int32_t kbZone = 5;
    int32_t octaveShift = 0;
    bool flag58 = true;
    int32_t count59 = 2;
    bool flag63 = true;
    int32_t vibratoMode = 0;
    int32_t voiceMode = 0;
    int32_t glide = 0;
    int32_t value71 = 0;
    bool kbHold = true;                   // the layer takes part in the section's keyboard hold
    bool arpRun = false;
    int32_t arpMode = 0;
    bool arpPatternOn = false;
    bool arpKbSync = false;
    int32_t arpRange = 0;
    NordMorphTriple arpRangeMorph;
    int32_t arpDirection = 0;
    bool flag165 = false;
    bool arpMasterClock = true;
    int32_t arpRate = 64;
    NordMorphTriple arpRateMorph;
    int32_t arpSteps = 16;
    uint32_t arpPattern[3] = { 0, 0, 0 };
    int32_t unison = 0;
    int32_t vibratoDelay = 7;             // tenths of a second
    int32_t oscBank = 0;                  // 0 sample, 1 analog, 2 FM harmonic, 3 FM inharmonic, 4 wave
    int32_t oscType = 0;
    int32_t oscWave = 0;
    int32_t oscControl = 0;
    NordMorphTriple oscControlMorph;
    int32_t oscFineTune = 0;
    int32_t oscPitch = 0;
    int32_t oscEnvAttack = 0;
    int32_t oscEnvDecay = 40;
    int32_t oscEnvRelease = 40;
    int32_t oscEnvAmount = 0;
    NordMorphTriple oscEnvAmountMorph;
    bool oscEnvToPitch = false;
    bool oscEnvVelocity = false;
    int32_t value117 = 0;
    bool filterBright = false;
    int32_t lfoDestination = 1;
    int32_t lfoWave = 0;
    bool lfoMasterClock = false;
    int32_t lfoRate = 40;
    NordMorphTriple lfoRateMorph;
    int32_t lfoAmount = 0;
    NordMorphTriple lfoAmountMorph;
    int32_t ampEnvAttack = 0;
    int32_t ampEnvDecay = 127;
    int32_t ampEnvRelease = 45;
    int32_t ampEnvVelocity = 1;
    bool filterOn = true;
    int32_t filterType = 1;
    int32_t filterCutoff = 127;
    NordMorphTriple filterCutoffMorph;
    int32_t filterResonance = 0;
    NordMorphTriple filterResonanceMorph;
    int32_t filterKeyTrack = 0;
    int32_t filterDrive = 0;
    int32_t filterEnvAmount = 0;
    NordMorphTriple filterEnvAmountMorph;
    int32_t filterEnvAttack = 0;
    int32_t filterEnvDecay = 64;
    int32_t filterEnvRelease = 50;
    bool filterEnvVelocity = false;
    int32_t vibratoRate = 64;
    int32_t vibratoAmount = 25;
    NordLayerFxState fx;

    /** Any thread. Pure; `tempo` (beats per minute) matters only for rates that follow the master clock. */
    NordSynthParams toDspParams (int tempo) const;
};

struct NordSynthSectionState
{
    bool sectionOn[2] = { false, false };
    uint32_t presetNameHash[3] = { 0, 0, 0 };
    bool kbHold = false;
    NordSynthLayerState layers[3];
};

/** A Stage 4 program, live program or section preset in memory: the copied container header, the global
    settings, the three sections with their layers and per-layer effect states. A plain value type; the reader
    fills it, the edit writer writes its changes back into a copy of its source file.

    Thread contract: none of its own; callers copy it freely and use each copy on one thread at a time. */
struct NordStage4Program
{
    bool parsed = false;
    uint8_t kind = 0;                     // NordFormatKind of the source
    bool hasCbinHeader = false;
    uint8_t crcFlag = 0;
    uint8_t flagsByte = 0;
    char typeTag[5] = {};                 // the four tag characters and a terminating zero
    uint32_t word12 = 0;                  // its high half is the slot index
    uint32_t word16 = 0;
    uint16_t version = 0;
    uint32_t word20 = 0;
    uint32_t crc = 0;
    uint32_t identityHash = 0;
    uint16_t trailer = 0;
    uint32_t formatVersion = 0;           // big-endian word at 44
    juce::String name;
    uint64_t sourceSize = 0;
    uint64_t payloadEnd = 0;              // after the block table (system settings: the kept payload size)
    int32_t blockCount = 0;
    NordSplitConfig split;
    bool transposeOn = false;
    int32_t transpose = 0;                // -6..6
    int32_t masterClockBpm = 120;
    int32_t masterClockKbdSync = 0;       // 0..2
    int32_t activeScene = 0;              // 0 scene 1; any other value scene 2
    int32_t globalFxSource = 0;           // 0 organ, 1 piano, 2 synth
    bool globalCompressor = false;
    bool globalDelay = false;
    bool globalReverb = false;
    NordOrganSectionState organ;
    NordPianoSectionState piano;
    NordSynthSectionState synth;
    bool sceneFxCopiesValid = false;
    NordLayerFxState sceneFxCopies[6];    // organ, piano A, piano B, synth A, B, C as read

    bool isOrganLayerActive (int layer) const noexcept;
    bool isPianoLayerActive (int layer) const noexcept;
    bool isSynthLayerActive (int layer) const noexcept;

    /** Restores the effect states as read and makes the active scene's global effect groups current. Call it
        after changing `activeScene`. */
    void applyGlobalFxForActiveScene();

    /** Reads a program from bytes. `fileName` gives the display name only; `error` receives the reason of a
        failure and is left untouched on success. Never throws; check `parsed`. */
    static NordStage4Program parseFromMemory (const void* data, size_t size, const juce::String& fileName,
                                              juce::String* error = nullptr);

    static NordStage4Program parseFromFile (const juce::File& file, juce::String* error = nullptr);

    /** The complete new file: `sourceBytes` with every field that this program changed patched in place, each
        value held inside its field's range, and a fresh CRC-32. Empty when the source cannot be edited (not a parsed
        program or live program with the CRC flag) or when a changed field runs past the end of its block in the
        source; in that case `unwrittenField` receives the field's name (the first such field), for example
        "synth C pan". On an empty result the caller must leave the file untouched. */
    std::vector<uint8_t> encodeEditsInto (const std::vector<uint8_t>& sourceBytes, juce::String* unwrittenField = nullptr) const;
};

} // namespace belvarion::nord
