#pragma once

#include "dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace BelvarionRotary
{

/** A compact rotating-speaker effect: the signal is split at 800 Hz into a treble part sent to a rotating horn and
    a bass part sent to a counter-rotating drum; each rotor modulates the delay (Doppler) and the left/right level
    of its band. Slow, stop and fast speeds with inertia between them; a loudness compensation keeps the wet
    signal as loud as the dry one. While the effect is off (wet amount 0) the rotors keep turning in closed form, so
    switching it on later starts from the right positions.

    One speaker per layer of the layer engine. prepare runs while processing is stopped; process and
    advanceSilently belong to the audio thread and allocate nothing. */
class Speaker
{
public:
    enum SpeedChoice { slow = 0, stop = 1, fast = 2 };

    static constexpr double hornSlowHz = 0.8, drumSlowHz = 0.67;
    static constexpr double hornFastHz = 6.67, drumFastHz = 5.67;

    Speaker() = default;

    /** Not the audio thread (it allocates). Sizes the delay buffer and puts the rotors at rest. */
    void prepare (double sampleRate, int blockSize);

    /** Audio thread. Applies the effect in place to the first min(numSamples, buffer length) samples of channels 0
        and 1 (a mono buffer uses channel 0 as both inputs and receives the left output). amount is the wet amount
        0 ... 1 (non-finite counts as 0); speedChoice 0 or below slow, 1 stop, 2 or above fast. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float amount, int speedChoice) noexcept;

    /** Audio thread. Moves the rotors on by numSamples samples without touching audio. */
    void advanceSilently (int numSamples, int speedChoice) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    /** The effect processed audio since it was last idle. */
    bool isActive() const noexcept { return active; }
    double getHornSpeed() const noexcept { return hornSpeed; }
    double getDrumSpeed() const noexcept { return drumSpeed; }
    double getHornAngle() const noexcept { return hornAngle; }
    double getDrumAngle() const noexcept { return drumAngle; }
    float getLevelGain() const noexcept { return levelGain; }
    int getDelayBufferLength() const noexcept { return delayBuffer.getNumSamples(); }

private:
    struct Targets { double horn, drum; };
    static Targets targetsFor (int speedChoice) noexcept;
    static double timeConstant (bool horn, double target, double speed) noexcept;
    void advanceClosedForm (int numSamples, int speedChoice) noexcept;
    float readDelayed (int channel, float delaySamples) const noexcept;

    double sampleRate = 48000.0;
    double hornAngle = 0.0, drumAngle = juce::MathConstants<double>::halfPi;
    double hornSpeed = 0.0, drumSpeed = 0.0;
    float crossoverA = 0.0f, crossoverOneMinusA = 1.0f;
    float crossoverState[2] { 0.0f, 0.0f };
    juce::AudioBuffer<float> delayBuffer; // 0 bass left, 1 bass right, 2 treble left, 3 treble right
    int writeIndex = 0;
    bool active = false;
    float energyCoefficient = 0.0f;
    float gainCoefficient = 0.0f;
    float inputEnergy = 0.0f, outputEnergy = 0.0f;
    float targetLevelGain = 1.0f, levelGain = 1.0f;
    int compensationCounter = 0;
    belvarion::fx::LinearRamp wetRamp;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (Speaker)
};

} // namespace BelvarionRotary
