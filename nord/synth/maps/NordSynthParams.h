#pragma once

#include <cstdint>

namespace belvarion::nord
{

/** The oscillator banks of the synth engine. */
enum NordSynthOscBank : int32_t
{
    sampleBank = 0,         // a Nord sample file's zones
    analogBank = 1,
    fmHarmonicBank = 2,
    fmInharmonicBank = 3,
    waveBank = 4
};

/** The synth engine's whole parameter record, copied into the engine at once. A synth layer of a program fills it
    from its panel values (NordSynthLayerState::toDspParams); the defaults are what an engine holds after
    construction. Times are seconds, rates hertz, levels linear. */
struct NordSynthParams
{
    int32_t oscBank = 0;                 // NordSynthOscBank
    int32_t oscCategory = 0;             // category within the bank
    int32_t oscWave = 0;                 // wave within the category
    float oscControl = 0.0f;             // 0..1
    int32_t transpose = 0;               // semitones added to every played note, -24..24
    float fineTune = 0.0f;               // cents, -50..50
    int32_t octaveShift = 0;             // -6..6
    float modEnvAttack = 0.002f;
    float modEnvDecay = 0.25f;
    float modEnvRelease = 0.25f;
    float modEnvAmount = 0.0f;           // -1..1
    bool modEnvToPitch = false;
    bool modEnvVelocity = false;
    float ampAttack = 0.0005f;
    float ampDecay = 45.0f;
    bool ampDecayHold = false;           // the decay knob at its top: the amplifier holds its level
    float ampSustain = 1.0f;             // level the amplifier decays to
    float ampRelease = 0.35f;
    int32_t ampVelocity = 1;             // 0..3
    int32_t sampleDynamics = 0;          // 0..3
    bool sampleToneOption = false;
    bool filterOn = false;
    int32_t filterType = 1;              // 0..5
    float filterCutoffHz = 18000.0f;
    float filterResonance = 0.0f;        // 0..1
    int32_t filterKeyTrack = 0;          // 0..3
    int32_t filterDrive = 0;             // 0..3
    float filterEnvAmount = 0.0f;        // -1..1
    float filterEnvAttack = 0.001f;
    float filterEnvDecay = 45.0f;
    float filterEnvRelease = 0.55f;
    bool filterEnvVelocity = false;
    bool filterBright = false;
    bool filterNordMode = false;
    int32_t unison = 0;                  // 0 off, 1 two voices, 2 and 3 four voices
    int32_t voiceMode = 0;               // 0 poly, 1 mono, 2 legato
    int32_t notePriority = 0;            // 0 last, 1 lowest, 2 highest
    float glide = 0.0f;                  // 0..1
    int32_t vibratoMode = 0;             // 0..5
    float vibratoDelay = 0.35f;          // 0.1..3 s
    float vibratoRateHz = 5.6f;
    float vibratoDepth = 18.0f;
    bool sharedModulation = false;       // one LFO and one vibrato for the whole engine
    int32_t vibratoAmount = 25;          // 0..50
    int32_t lfoWave = 0;                 // 0..4
    int32_t lfoDestination = 1;          // 0..3
    float lfoRateHz = 2.5f;
    float lfoAmount = 0.0f;
    bool lfoClockSync = false;
    bool arpOn = false;
    int32_t arpVoiceMode = 0;            // 0..2
    bool arpPatternOn = true;
    bool arpKbSync = false;
    bool arpAlternate = false;
    int32_t arpDirection = 0;            // 0..4
    int32_t arpRangeSemitones = 0;       // 0..48
    int32_t arpPatternSteps = 16;        // 2..16
    float arpRateHz = 8.0f;              // steps per second
    bool arpClockSync = false;
    uint32_t arpAccentBits = 0;          // two bits per step
    uint32_t arpStepTypeBits = 0;        // two bits per step: normal, long, tie, rest
    uint32_t arpStepPanBits = 0;         // two bits per step: centre, left, right, centre
    float arpRangeAmount = 1.0f;         // 0..1
    bool sustainPedalEnabled = true;
    bool pitchBendOn = true;
    int32_t pitchBendRange = 2;          // 1..12 semitones
    float level = 1.0f;                  // linear gain
    float pan = 0.0f;                    // -1..1
};

} // namespace belvarion::nord
