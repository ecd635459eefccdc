#pragma once

// The tone source of the transistor organ: twelve integer phase accumulators, one per pitch class, each serving its
// eight octaves by shifting its phase left, so every octave of a pitch class stays phase-locked to the others the
// way a frequency-divider chain does. The bank covers MIDI 24 (C1) to 119 (B8); each of these 96 notes is a tap with
// three band-limited outputs (square, 36 % pulse, ramp). Only the taps that sounding notes need are rendered.
//
// Threads: single-threaded, driven once per output sample by the owning engine on the audio thread.

#include <cstdint>

namespace solmeaorgan
{

struct TransistorDividerTap
{
    float square = 0.0f;
    float pulse = 0.0f;
    float ramp = 0.0f;
};

class TransistorDividerBank
{
public:
    static constexpr int numTaps = 96;
    static constexpr int lowestMidi = 24;
    static constexpr int highestMidi = 119;

    /** False (nothing changed) for a rate that is not finite or outside 32000..384000. */
    bool prepare (double sampleRate, std::uint64_t seed) noexcept;
    /** Seeded start phases again (same seed, same phases); clears the taps. Only when prepared. */
    void resetPhases() noexcept;

    /** Rebuilds the active list, in ascending tap order, from taps 0..63 (low) and 64..95 (high). */
    void setActiveTapMask (std::uint64_t low, std::uint32_t high) noexcept;

    /** One sample for the active taps; the multiplier (non-finite reads as 1) is clamped to 0.97..1.03. */
    void advanceActive (double pitchMultiplier) noexcept;
    /** One sample for all 96 taps. */
    void advance (double pitchMultiplier) noexcept;

    const TransistorDividerTap& tap (int index) const noexcept { return taps[static_cast<unsigned> (index) < numTaps ? index : 0]; }
    TransistorDividerTap tapForMidi (int note) const noexcept;
    float squareForMidi (int note) const noexcept { return tapForMidi (note).square; }
    float pulseForMidi (int note) const noexcept { return tapForMidi (note).pulse; }
    float rampForMidi (int note) const noexcept { return tapForMidi (note).ramp; }
    double frequencyForMidi (int note) const noexcept;

    std::uint32_t phase (int pitchClass) const noexcept { return phases[static_cast<unsigned> (pitchClass) % 12u]; }
    std::uint32_t increment (int pitchClass) const noexcept { return increments[static_cast<unsigned> (pitchClass) % 12u]; }
    int activeTapCount() const noexcept { return activeCount; }
    /** Tap index (0..95) of an entry of the active list, in ascending order. */
    int activeTapIndex (int entry) const noexcept { return activeTap[static_cast<unsigned> (entry) % numTaps]; }
    bool isPrepared() const noexcept { return prepared; }

    static void renderWaveforms (double t, double dt, TransistorDividerTap& out) noexcept;
    static double polyBlep (double t, double dt) noexcept;
    static double phaseUnit (std::uint32_t phase) noexcept { return static_cast<double> (phase) * (1.0 / 4294967296.0); }
    static double equalTemperedFrequency (int note) noexcept;
    static std::uint64_t mixedHash (std::uint64_t x) noexcept;

private:
    void renderEntry (int entry) noexcept;
    void scaleIncrements (double pitchMultiplier) noexcept;

    std::uint32_t phases[12] {};
    std::uint32_t increments[12] {};
    std::uint32_t scaled[12] {};
    std::uint8_t activeTap[numTaps] {};
    std::uint8_t activeClass[numTaps] {};
    std::uint8_t activeOctave[numTaps] {};
    int activeCount = 0;
    double frequencies[numTaps] {};
    TransistorDividerTap taps[numTaps];
    double rate = 48000.0;
    std::uint64_t seed = 0;
    bool prepared = false;
};

} // namespace solmeaorgan
