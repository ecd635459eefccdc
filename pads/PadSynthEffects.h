#pragma once

#include "pads/PadSynthSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace belvarion::pads
{

/** One turn in radians, as the pad voices and effects step their phases. */
inline constexpr float twoPi = 6.2831853f;

/** The pad synthesizer's block effects, in the order they run: a slow stereo chorus followed by a cross-fed stereo
    delay, a three-band tone stage built from one-pole low-passes, and the framework's reverb.

    The lines are allocated by prepare() only, at their longest lengths (80 ms of chorus, 2.5 s of delay), so that
    moving the delay time never reallocates. An empty line means "not prepared": the chorus and delay stage then
    leaves the block alone.

    Thread contract: prepare() and release() run while the host is not processing; everything else is audio thread
    only. */
class PadSynthEffects
{
public:
    PadSynthEffects();

    void prepare (double sampleRate, const PadSynthBlockSettings& settings);
    void release();

    /** Zeroes the lines (keeping their lengths), the tone memories and the reverb, after the instrument has been
        silent long enough. The write positions and the chorus phase carry on. */
    void flushSilence() noexcept;

    void processChorusAndDelay (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& s) noexcept;
    void processTone (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& s) noexcept;
    void processReverb (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& s) noexcept;
    void setReverbParameters (const PadSynthBlockSettings& s) noexcept;

    int getChorusLineLength() const noexcept { return (int) chorusLeft.size(); }
    int getDelayLineLength() const noexcept  { return (int) delayLeft.size(); }
    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return reverb.getParameters(); }

    static float chorusWet (const PadSynthBlockSettings& s) noexcept;
    static float delayWet (const PadSynthBlockSettings& s) noexcept;

private:
    double sampleRate = 44100.0;
    std::vector<float> chorusLeft, chorusRight, delayLeft, delayRight;
    int chorusWrite = 0, delayWrite = 0;
    float chorusPhase = 0.0f;
    float toneLeft[4] {}, toneRight[4] {};
    juce::dsp::Reverb reverb;
};

} // namespace belvarion::pads
