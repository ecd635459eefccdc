#pragma once

#include "nord/synth/maps/NordSynthParams.h"

#include <array>
#include <cstdint>

namespace belvarion::nord
{

/** Conversions from Stage 4 panel values (knobs 0..127, the delay knob's 14-bit value, tempo-synced divisions)
    to engine units and back. All are pure functions over constant tables: any thread may call them, the audio
    thread included. Out-of-range inputs are clamped; non-finite inputs give the stated fall-backs. */

namespace fw
{
    /** Attack times in seconds by knob, 0.0005 s at 0 to 45 s at 127. */
    extern const std::array<float, 128> kSynAttackSec;

    /** Decay and release times in seconds by knob, 0.003 s at 0 to 45 s at 127. */
    extern const std::array<float, 128> kSynDecayReleaseSec;

    /** Free-running arpeggiator rate in steps per minute by knob, 32 at 0 to 2400 at 127. */
    extern const std::array<int16_t, 128> kArpStepsPerMinute;

    /** The delay knob value (0..16383) that gives each delay of 0..1500 ms; falling, 16383 below 20 ms. */
    extern const std::array<int16_t, 1501> kDelayKnobByMs;
}

/** The cutoff knob's knee: the pitch of knob 117 on the semitone scale, 440 x 2^(57/12) Hz. */
extern const float kCutoffKneeHz;

float nordKnobToAttackSeconds (int knob) noexcept;

/** Sets `atTop` (when given) for a knob of 127 or more: the amplifier then holds instead of decaying. */
float nordKnobToDecayReleaseSeconds (int knob, bool* atTop = nullptr) noexcept;

/** The decay/release time; the flag changes nothing. */
float nordKnobToEnvSeconds (int knob, bool flag) noexcept;

float nordKnobToCutoffHz (float knob) noexcept;
float nordCutoffHzToKnob (float hz) noexcept;
float nordKnobToLfoHz (float knob) noexcept;
float nordOscillatorLevel (NordSynthOscBank bank, int category, int wave) noexcept;
float nordSynthVelocityGain (int sensitivity, int velocity) noexcept;
float nordLfoRateHz (float knob, bool synced, float bpm) noexcept;
float nordArpStepHz (float knob, bool synced, float bpm) noexcept;
int nordArpRangeSemitones (float knob) noexcept;
float nordMod1ClockHz (float knob, float bpm) noexcept;
float nordDelaySeconds (float knob, bool synced, float bpm) noexcept;
float nordDelaySecondsToKnob (float seconds) noexcept;
float nordReverbWet (float knob) noexcept;
float nordLevelToLinearGain (float level) noexcept;
float nordLinearGainToLevelKnob (float gain) noexcept;

} // namespace belvarion::nord
