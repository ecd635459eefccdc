/*
 * Converts the stored settings of a piano or synth layer into the parameter records the sound
 * engine takes. Each conversion builds a fresh record by value and leaves the layer untouched.
 * Numbers are mostly clamped on the way, so a damaged file cannot push those fields out of range,
 * while flags are copied as they are. Knob positions become seconds, hertz or fractions, either
 * through the curves of the synth maps or through the two local helpers.
 */
#include "nord/formats/NordStage4Program.h"

#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    // The clamp also sets the polarity: divisor 60 with limits -1 and 1 turns -30 into -0.5, while
    // divisor 127 with limits 0 and 1 turns any negative value into 0.
    float knobFraction (int32_t value, float divisor, float low, float high) noexcept
    {
        return std::clamp ((float) value / divisor, low, high);
    }

    /** The vibrato rate: a phase increment of the instrument's slow chip clock, from 2.0 Hz to 7.9 Hz. */
    float vibratoRateHzFor (int32_t rate) noexcept
    {
        const auto r = std::clamp (rate, 0, 127);
        // The 128 knob positions collapse onto 61 steps, rounded to nearest, so neighbouring
        // positions can share a rate. Position 64 gives 30.24, hence step 30, increment 979712 and
        // about 4.95 Hz.
        const auto i = (int) std::floor (60.0 * r / 127.0 + 0.5);
        const auto increment = 395776 + 19456 * i + (i >= 19 ? 256 : 0) + (i >= 42 ? 256 : 0);
        return (float) (increment * 21701.171875 / 4294967296.0);
    }
}

NordPianoParams NordPianoLayerState::toDspParams() const
{
    NordPianoParams p;
    p.category = std::clamp (category, 0, 5);
    p.value18 = std::clamp (value18, 0, 3);
    p.voicingCode = std::clamp (voicingCode, 0, 15);
    p.kbTouch = std::clamp (kbTouch, 0, 2);
    p.dynComp = std::clamp (dynComp, 0, 3);
    p.voicing = voicing;
    p.unison = std::clamp (unison, 0, 3);
    p.softRelease = softRelease;
    p.stringResonance = stringResonance;
    // The layer stores only a switch for string resonance, so the amount is one fixed value or
    // nothing.
    p.stringResonanceAmount = stringResonance ? 0.45f : 0.0f;
    p.pedalNoise = pedalNoise;
    p.flag9 = flag9;
    p.sustainPedal = sustainPedal;
    p.octaveShift = std::clamp (octaveShift, -4, 4);
    p.gain = nordLevelToLinearGain ((float) level);
    return p;
}

NordSynthParams NordSynthLayerState::toDspParams (int tempo) const
{
    const auto bpm = (float) tempo;
    NordSynthParams p;

    // These three selectors pass through without a range limit, unlike the pitch settings below.
    p.oscBank = oscBank;
    p.oscCategory = oscType;
    p.oscWave = oscWave;
    p.oscControl = knobFraction (oscControl, 127.0f, 0.0f, 1.0f);
    p.transpose = std::clamp (oscPitch, -24, 24);
    p.fineTune = (float) std::clamp (oscFineTune, -50, 50);
    p.octaveShift = std::clamp (octaveShift, -6, 6);
    p.modEnvAttack = nordKnobToAttackSeconds (oscEnvAttack);
    p.modEnvDecay = nordKnobToDecayReleaseSeconds (oscEnvDecay);
    p.modEnvRelease = nordKnobToDecayReleaseSeconds (oscEnvRelease);
    p.modEnvAmount = knobFraction (oscEnvAmount, 60.0f, -1.0f, 1.0f);
    p.modEnvToPitch = oscEnvToPitch;
    p.modEnvVelocity = oscEnvVelocity;

    p.ampAttack = nordKnobToAttackSeconds (ampEnvAttack);
    // The decay conversion reports through this flag whether the knob asks for a held note, so the
    // call must come before the two lines that read it. Sustain therefore has only two levels:
    // full when held, otherwise zero.
    bool holds = false;
    p.ampDecay = nordKnobToDecayReleaseSeconds (ampEnvDecay, &holds);
    p.ampDecayHold = holds;
    p.ampSustain = holds ? 1.0f : 0.0f;
    p.ampRelease = nordKnobToDecayReleaseSeconds (ampEnvRelease);
    p.ampVelocity = std::clamp (ampEnvVelocity, 0, 3);
    p.sampleDynamics = std::clamp (value117, 0, 3);
    p.sampleToneOption = filterBright;

    p.filterOn = filterOn;
    p.filterType = std::clamp (filterType, 0, 5);
    p.filterCutoffHz = nordKnobToCutoffHz ((float) filterCutoff);
    p.filterResonance = knobFraction (filterResonance, 127.0f, 0.0f, 1.0f);
    p.filterKeyTrack = std::clamp (filterKeyTrack, 0, 3);
    p.filterDrive = std::clamp (filterDrive, 0, 3);
    p.filterEnvAmount = knobFraction (filterEnvAmount, 127.0f, 0.0f, 1.0f);
    p.filterEnvAttack = nordKnobToAttackSeconds (filterEnvAttack);
    p.filterEnvDecay = nordKnobToDecayReleaseSeconds (filterEnvDecay);
    p.filterEnvRelease = nordKnobToDecayReleaseSeconds (filterEnvRelease);
    p.filterEnvVelocity = filterEnvVelocity;
    p.filterBright = filterBright;
    p.filterNordMode = false;

    p.unison = std::clamp (unison, 0, 3);
    p.voiceMode = std::clamp (voiceMode, 0, 2);
    p.notePriority = std::clamp (value71, 0, 2);
    p.glide = knobFraction (glide, 127.0f, 0.0f, 1.0f);
    p.vibratoMode = std::clamp (vibratoMode, 0, 5);
    // Stored steps are tenths: 12 becomes 1.2. The outer clamp keeps float rounding inside the
    // limits.
    p.vibratoDelay = std::clamp ((float) std::clamp (vibratoDelay, 1, 30) * 0.1f, 0.1f, 3.0f);
    p.vibratoRateHz = vibratoRateHzFor (vibratoRate);

    const auto amount = std::clamp (vibratoAmount, 0, 50);
    // The oscillator case multiplies before the integer division, which drops the fraction: 25
    // gives 3175 / 50 = 63, then 63 / 128 x 100 = 49.2. Dividing first would give 0 for every
    // amount below 50.
    p.vibratoDepth = useOscillator ? (float) (amount * 127 / 50) / 128.0f * 100.0f : (float) amount;
    p.sharedModulation = true;
    p.vibratoAmount = amount;

    p.lfoWave = std::clamp (lfoWave, 0, 4);

    // The stored numbering differs from the engine's: 1, 2 and 3 become 0, 2 and 1. Any other
    // value also lands on 0, which is a real destination, so the amount below is forced to zero
    // for it.
    switch (lfoDestination)
    {
        case 1: p.lfoDestination = 0; break;
        case 3: p.lfoDestination = 1; break;
        case 2: p.lfoDestination = 2; break;
        default: p.lfoDestination = 0; break;
    }

    // The tempo matters only here and in the arpeggiator rate; both conversions also receive their
    // master clock flag.
    p.lfoRateHz = nordLfoRateHz ((float) lfoRate, lfoMasterClock, bpm);
    p.lfoAmount = (lfoDestination >= 1 && lfoDestination <= 3) ? knobFraction (lfoAmount, 127.0f, 0.0f, 1.0f) : 0.0f;
    p.lfoClockSync = lfoMasterClock;

    p.arpOn = arpRun;
    p.arpVoiceMode = std::clamp (arpMode, 0, 2);
    p.arpPatternOn = arpPatternOn;
    p.arpKbSync = arpKbSync;
    p.arpAlternate = flag165;
    p.arpDirection = std::clamp (arpDirection, 0, 4);
    p.arpRangeSemitones = nordArpRangeSemitones ((float) arpRange);
    p.arpPatternSteps = std::clamp (arpSteps, 2, 16);
    p.arpRateHz = nordArpStepHz ((float) arpRate, arpMasterClock, bpm);
    p.arpClockSync = arpMasterClock;
    // The three pattern words are parallel bit sets: accents, step types and step panning.
    p.arpAccentBits = arpPattern[0];
    p.arpStepTypeBits = arpPattern[1];
    p.arpStepPanBits = arpPattern[2];
    p.arpRangeAmount = (float) std::clamp (arpRange, 0, 127) / 127.0f;

    p.sustainPedalEnabled = flag63;
    p.pitchBendOn = flag58;
    p.pitchBendRange = std::clamp (count59, 1, 12);
    p.level = nordLevelToLinearGain ((float) level);
    p.pan = knobFraction (pan, 60.0f, -1.0f, 1.0f);
    return p;
}

} // namespace belvarion::nord
