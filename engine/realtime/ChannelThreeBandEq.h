#pragma once

#include "engine/realtime/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace BelvarionChannelTone
{

/** One layer's tone control: a stereo low shelf, mid peak and high shelf, each −12…+12 dB. Gain changes glide over
    45 ms (the coefficients are redesigned every 16 samples while a gain moves), and the EQ switches itself off
    completely while all three gains are flat, so a flat EQ costs no filtering at all.

    No lock inside. During blocks only the audio thread calls it; `prepare`, `syncToTargets` and forced
    `updateCoefficients` run on the message thread while the owning engine does not process. Nothing allocates
    after `prepare`: new designs are copied into the existing coefficient objects. */
class ThreeBandEq
{
public:
    enum Band { low = 0, mid = 1, high = 2 };

    struct SmoothedGain
    {
        float current = 0.0f;
        float target = 0.0f;
        int remaining = 0;
        float step = 0.0f;
        int rampLength = 0;
    };

    ThreeBandEq();

    /** Not the audio thread. Rate raised to at least 8000 Hz; ramps of 45 ms; gains jump to the given values; the
        filters are designed and their states cleared. `blockSize` is not used. */
    void prepare (double sampleRate, int blockSize, float lowDb, float midDb, float highDb);

    /** Designs the filters for the given gains. Without `force` it ignores changes below 0.005 dB and turns the EQ
        off (clearing the filter states) once all three gains are flat. */
    void updateCoefficients (float lowDb, float midDb, float highDb, bool force) noexcept;

    /** Jumps to the given gains with fresh filters. Not the audio thread while it processes. */
    void syncToTargets (float lowDb, float midDb, float highDb) noexcept;

    /** Audio thread. Filters the first numSamples samples of channels 0 and 1 in place while moving towards the
        given gains; further channels are untouched. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float lowDb, float midDb, float highDb) noexcept;

    /** Audio thread. Moves the gain ramps on without touching audio (a silent block). */
    void advanceSilently (int numSamples, float lowDb, float midDb, float highDb) noexcept;

    /** Clears the six filter states. Audio thread, or while the engine does not process. */
    void reset() noexcept;

    /** Non-finite → 0 dB, otherwise clamped to −12…+12 dB. */
    static float sanitise (float db) noexcept;

    // Read-outs (same thread rules as the writers).
    bool isActive() const noexcept { return active; }
    double getSampleRate() const noexcept { return sampleRate; }
    const SmoothedGain& gain (Band b) const noexcept { return gains[(size_t) b]; }
    float getAppliedDb (Band b) const noexcept { return appliedDb[(size_t) b]; }
    /** The corner frequency a band is designed at for the current rate. */
    double cornerFrequency (Band b) const noexcept;
    const juce::dsp::IIR::Coefficients<float>& getCoefficients (Band b) const noexcept { return *coefficients[(size_t) b]; }

private:
    void retarget (SmoothedGain& g, float requested) noexcept;
    static void advance (SmoothedGain& g, int numSamples) noexcept;

    // One design per band (low, mid, high), shared by both channels; states left low, mid, high, then right.
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 3> coefficients;
    std::array<belvarion::engine::BiquadSection, 3> sections;
    std::array<belvarion::engine::BiquadState, 6> states;
    std::array<SmoothedGain, 3> gains;
    double sampleRate = 44100.0;
    std::array<float, 3> appliedDb { 1000.0f, 1000.0f, 1000.0f };
    bool active = false;
};

} // namespace BelvarionChannelTone
