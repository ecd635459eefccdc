/*
 * Splits the sound at 800 Hz and reads both bands back from a shared delay line, where two
 * counter-rotating rotors swing the read position and the left/right level. prepare must run
 * first, since process and advanceSilently return without it. process moves the rotors sample by
 * sample while the effect is audible. When it is fully dry, or when advanceSilently is called
 * instead, advanceClosedForm brings speeds and angles to the same place in one step. A slow level
 * match then pulls the output energy towards that of the input.
 */
#include "dsp/RotarySpeaker.h"

#include <algorithm>
#include <cmath>

namespace BelvarionRotary
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    double wrapAngle (double angle) noexcept
    {
        // fmod keeps the sign of its argument, so a negative angle needs one more turn: -0.5
        // becomes about 5.78.
        angle = std::fmod (angle, twoPi);
        return angle < 0.0 ? angle + twoPi : angle;
    }

    // Parabolic sine for x in -pi ... pi, refined by one correction step.
    inline float fastSine (float x) noexcept
    {
        constexpr float b = 4.0f / juce::MathConstants<float>::pi;
        constexpr float c = -4.0f / (juce::MathConstants<float>::pi * juce::MathConstants<float>::pi);
        // The parabola meets the sine at 0, pi/2 and pi; the next line bends it closer in between.
        // At pi/4 it gives 0.75, corrected to 0.7078 (true value 0.7071).
        const float y = b * x + c * x * std::abs (x);
        return y + 0.225f * (y * std::abs (y) - y);
    }

    inline float toSignedAngle (double angle) noexcept
    {
        return (float) (angle > juce::MathConstants<double>::pi ? angle - twoPi : angle);
    }
}

Speaker::Targets Speaker::targetsFor (int speedChoice) noexcept
{
    if (speedChoice <= 0)
        return { hornSlowHz, drumSlowHz };

    if (speedChoice == 1)
        return { 0.0, 0.0 };

    return { hornFastHz, drumFastHz };
}

// Seconds for a rotor to close about 63% of the gap to its target. The stop case is tested first
// because a target of 0 would otherwise count as ordinary slowing down. The approach is
// exponential and does not cross the target, so a choice made at the start of a block holds to its
// end.
double Speaker::timeConstant (bool horn, double target, double speed) noexcept
{
    if (std::abs (target) <= 1.0e-9)
        return horn ? 1.4 : 5.0;

    if (target > speed)
        return horn ? 0.9 : 3.2;

    return horn ? 1.2 : 4.5;
}

void Speaker::prepare (double newSampleRate, int blockSize)
{
    sampleRate = std::isfinite (newSampleRate) ? std::max (newSampleRate, 8000.0) : 8000.0;

    hornAngle = 0.0;
    drumAngle = juce::MathConstants<double>::halfPi;
    hornSpeed = drumSpeed = 0.0;

    crossoverA = (float) std::min (0.99999, std::exp (-twoPi * 800.0 / sampleRate));
    crossoverOneMinusA = 1.0f - crossoverA;
    crossoverState[0] = crossoverState[1] = 0.0f;

    // The room must exceed the longest delay process asks for, 0.00235 + 0.00052 s, or about 138
    // samples at 48 kHz. With blocks of 512 this gives 960 + 512 + 8 = 1480. Channels 0 and 1 hold
    // the bass, 2 and 3 the treble.
    const int length = std::max (120, (int) std::ceil (0.02 * sampleRate) + std::max (1, blockSize)) + 8;
    delayBuffer.setSize (4, length, false, true, false);
    delayBuffer.clear();
    writeIndex = 0;
    active = false;

    energyCoefficient = (float) (1.0 - std::exp (-1.0 / (1.5 * sampleRate)));
    gainCoefficient = (float) (1.0 - std::exp (-1.0 / (3.5 * sampleRate)));
    inputEnergy = outputEnergy = 0.0f;
    targetLevelGain = levelGain = 1.0f;
    compensationCounter = 0;

    wetRamp.setLength ((int) std::floor (0.055 * sampleRate));
    wetRamp.jumpTo (0.0f);

    prepared = true;
}

// Gives the result of n per-sample steps without a loop: the distance to the target shrinks by q
// per step, and the angle is the geometric sum of the speeds. With start 0, target 1, q 0.5 and n
// 2, the speeds are 0.5 and 0.75, and the formula gives the same sum, 2 - 0.75 = 1.25.
void Speaker::advanceClosedForm (int numSamples, int speedChoice) noexcept
{
    const auto targets = targetsFor (speedChoice);
    const double n = (double) numSamples;

    auto advance = [&] (bool horn, double& speed, double target) -> double
    {
        const double k = 1.0 - std::exp (-1.0 / (timeConstant (horn, target, speed) * sampleRate));
        const double q = juce::jlimit (0.0, 1.0, 1.0 - k);
        const double qn = std::pow (q, n);
        const double start = speed;
        speed = target + (start - target) * qn;

        // With k near zero the quotient below would approach 0 / 0; its limit is n steps at the
        // starting speed.
        if (k <= 1.0e-15)
            return twoPi / sampleRate * (target * n + (start - target) * n);

        return twoPi / sampleRate * (target * n + q * (start - target) * (1.0 - qn) / k);
    };

    hornAngle = wrapAngle (hornAngle + advance (true, hornSpeed, targets.horn));
    drumAngle = wrapAngle (drumAngle - advance (false, drumSpeed, targets.drum));
}

void Speaker::advanceSilently (int numSamples, int speedChoice) noexcept
{
    if (numSamples <= 0 || ! prepared)
        return;

    const auto targets = targetsFor (speedChoice);

    // With both rotors at rest and told to stay there, the angles cannot change.
    if (std::abs (targets.horn) <= 1.0e-9 && std::abs (targets.drum) <= 1.0e-9
        && std::abs (hornSpeed) <= 1.0e-9 && std::abs (drumSpeed) <= 1.0e-9)
        return;

    advanceClosedForm (numSamples, speedChoice);
}

float Speaker::readDelayed (int channel, float delaySamples) const noexcept
{
    const int length = delayBuffer.getNumSamples();
    const float* data = delayBuffer.getReadPointer (channel);

    // Delay 0 is the sample just written, so process must write before it reads. With writeIndex
    // 2, delay 3.25 and length 100, the position is 98.75: a quarter of sample 98 plus three
    // quarters of sample 99.
    float position = (float) writeIndex - delaySamples;

    while (position < 0.0f)
        position += (float) length;

    int i0 = (int) position;
    const float f = position - (float) i0;

    // Adding the length to a tiny negative position can round up to the length itself.
    if (i0 >= length)
        i0 -= length;

    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    return data[i0] * (1.0f - f) + data[i1] * f;
}

void Speaker::process (juce::AudioBuffer<float>& buffer, int numSamples, float amount, int speedChoice) noexcept
{
    if (buffer.getNumChannels() <= 0 || ! prepared)
        return;

    amount = std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.0f;

    const auto targets = targetsFor (speedChoice);
    wetRamp.setTarget (amount);

    const int n = std::min (numSamples, buffer.getNumSamples());

    if (n <= 0)
        return;

    // Fully dry and staying so: the buffer is left untouched while the rotors keep turning. The
    // delay line is cleared once, so that a later fade-in does not replay old sound.
    if (wetRamp.getCurrent() <= 1.0e-6f && wetRamp.getTarget() <= 1.0e-6f)
    {
        if (active)
        {
            delayBuffer.clear();
            writeIndex = 0;
            crossoverState[0] = crossoverState[1] = 0.0f;
            active = false;
        }

        inputEnergy = outputEnergy = 0.0f;
        targetLevelGain = levelGain = 1.0f;
        compensationCounter = 0;
        advanceClosedForm (n, speedChoice);
        return;
    }

    const double hornK = 1.0 - std::exp (-1.0 / (timeConstant (true, targets.horn, hornSpeed) * sampleRate));
    const double drumK = 1.0 - std::exp (-1.0 / (timeConstant (false, targets.drum, drumSpeed) * sampleRate));
    const double angleScale = twoPi / sampleRate;
    const float rate = (float) sampleRate;

    const bool stereo = buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    float* bassL = delayBuffer.getWritePointer (0);
    float* bassR = delayBuffer.getWritePointer (1);
    float* trebleL = delayBuffer.getWritePointer (2);
    float* trebleR = delayBuffer.getWritePointer (3);
    const int length = delayBuffer.getNumSamples();

    double hs = hornSpeed, ds = drumSpeed, ha = hornAngle, da = drumAngle;

    for (int i = 0; i < n; ++i)
    {
        hs += (targets.horn - hs) * hornK;
        ds += (targets.drum - ds) * drumK;
        ha += angleScale * hs;
        da -= angleScale * ds;

        // One correction is enough as long as a rotor moves less than a turn per sample.
        if (ha >= twoPi) ha -= twoPi;
        if (ha < 0.0) ha += twoPi;
        if (da < 0.0) da += twoPi;
        if (da >= twoPi) da -= twoPi;

        float inL = left[i];
        // A NaN or infinity must not enter the crossover state, which feeds back into itself and
        // would keep it.
        inL = std::isfinite (inL) ? inL : 0.0f;
        float inR = stereo ? right[i] : inL;
        inR = std::isfinite (inR) ? inR : inL;

        crossoverState[0] = crossoverA * crossoverState[0] + crossoverOneMinusA * inL;
        crossoverState[1] = crossoverA * crossoverState[1] + crossoverOneMinusA * inR;
        bassL[writeIndex] = crossoverState[0];
        bassR[writeIndex] = crossoverState[1];
        // Taking the treble as the remainder makes the two bands add up to the input again.
        trebleL[writeIndex] = inL - crossoverState[0];
        trebleR[writeIndex] = inR - crossoverState[1];

        const float sinH = fastSine (toSignedAngle (ha));
        const float sinD = fastSine (toSignedAngle (da));

        const float w = wetRamp.next();
        // Modulation fades out as the rotors slow: speeds of 0.4 and 0.4 Hz give a depth of 0.6,
        // and standstill gives 0.
        const float depth = juce::jlimit (0.0f, 1.0f, 0.75f * (float) (std::abs (hs) + std::abs (ds))) * w;

        // All delays grow with the wet amount, so a fade starts at the undelayed dry signal. The
        // swing is scaled by it too and stays smaller than the base delay, which keeps the reads
        // behind the write position.
        const float baseDelay = 0.00235f * w * rate;
        const float drumDelay = baseDelay + 0.00022f * depth * sinD * rate;
        const float hornDelay = baseDelay + 0.00052f * depth * sinH * rate;

        const float drumL = readDelayed (0, drumDelay);
        const float drumR = readDelayed (1, drumDelay);
        const float hornL = readDelayed (2, hornDelay);
        const float hornR = readDelayed (3, hornDelay);
        const float directL = readDelayed (0, baseDelay) + readDelayed (2, baseDelay);
        const float directR = readDelayed (1, baseDelay) + readDelayed (3, baseDelay);

        const float hornAm = 0.22f * 0.62f * depth * sinH;
        const float drumAm = 0.12f * 0.62f * depth * sinD;
        const float m = 0.68f * w;

        // The level swing has opposite signs left and right, so a rotor gets louder on one side as
        // it fades on the other.
        const float outL = (1.0f - m) * directL + m * ((1.0f + hornAm) * hornL + (1.0f + drumAm) * drumL);
        const float outR = (1.0f - m) * directR + m * ((1.0f - hornAm) * hornR + (1.0f - drumAm) * drumR);

        const float eIn = stereo ? 0.5f * (inL * inL + inR * inR) : inL * inL;
        const float eOut = stereo ? 0.5f * (outL * outL + outR * outR) : outL * outL;
        // The output is measured before levelGain is applied, so the correction does not chase
        // itself.
        inputEnergy += energyCoefficient * (eIn - inputEnergy);
        outputEnergy += energyCoefficient * (eOut - outputEnergy);

        if (++compensationCounter >= 64)
        {
            compensationCounter = 0;

            // Near silence the last target is held, as the ratio would mean little. Energies of
            // 0.04 in and 0.01 out ask for a gain of 2, limited to 1.65.
            if (inputEnergy > 1.0e-10f && outputEnergy > 1.0e-11f)
                targetLevelGain = juce::jlimit (0.72f, 1.65f, std::sqrt (inputEnergy / outputEnergy));
        }

        levelGain += gainCoefficient * (targetLevelGain - levelGain);

        const float yL = outL * levelGain;
        left[i] = std::isfinite (yL) ? yL : 0.0f;

        if (stereo)
        {
            const float yR = outR * levelGain;
            right[i] = std::isfinite (yR) ? yR : 0.0f;
        }

        if (++writeIndex >= length)
            writeIndex = 0;
    }

    hornSpeed = hs;
    drumSpeed = ds;
    hornAngle = ha;
    drumAngle = da;
    // Tells the next fully dry block that there is old sound to clear.
    active = true;
}

} // namespace BelvarionRotary
