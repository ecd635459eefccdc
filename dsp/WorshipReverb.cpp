/*
 * Replaces the bus with a reverberated wet signal. Each sample passes a DC blocker and pre-delay
 * lines with early-reflection taps, then allpass diffusers, and enters a network of eight delay
 * lines that feed each other through an energy-preserving mix; the network's output also drives a
 * shimmer voice that is fed back into it. Machine changes fade between two coefficient sets, slot
 * A being the one in use and slot B the target. prepare must come before process, which otherwise
 * only clears the bus. After a stretch of silence the signal state is cleared and silent blocks
 * return early.
 */
#include "dsp/WorshipReverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    constexpr float diffuserAMs[4] = { 4.37f, 7.13f, 10.73f, 15.17f };
    constexpr float diffuserBMs[4] = { 5.11f, 8.29f, 12.41f, 16.79f };
    constexpr float earlyTapMs[6] = { 11.3f, 17.9f, 27.1f, 39.7f, 56.3f, 78.1f };
    constexpr float initialLfoPhases[4] = { -2.31f, -0.73f, 0.91f, 2.47f };
    constexpr float controlRampSeconds[WorshipReverb::numControls] = {
        0.4f, 0.65f, 0.8f, 0.65f, 0.55f, 0.45f, 0.45f, 0.8f, 0.9f, 0.45f, 0.45f, 0.45f, 0.08f
    };

    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    // The result is never below 16, so the upper limit getLength() - 3 in readLinear stays above
    // its lower limit of 1.
    int lineLengthFor (int n) noexcept { return n < 9 ? 16 : n + 8; }
}

//==============================================================================
void WorshipReverb::FractionalDelay::setSize (int length)
{
    buffer.assign ((size_t) std::max (1, length), 0.0f);
    writeIndex = 0;
}

void WorshipReverb::FractionalDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

float WorshipReverb::FractionalDelay::readLinear (float delay) const noexcept
{
    // The limits keep both reads inside the line, since whole + 1 reaches at most getLength() - 2.
    // A delay of 10.25 gives 0.75 * read (10) + 0.25 * read (11).
    const float position = juce::jlimit (1.0f, (float) (getLength() - 3), delay);
    const int whole = (int) position;
    const float fraction = position - (float) whole;
    return (1.0f - fraction) * read (whole) + fraction * read (whole + 1);
}

//==============================================================================
WorshipReverb::WorshipReverb()
{
    std::copy (std::begin (initialLfoPhases), std::end (initialLfoPhases), lfoPhase);
}

void WorshipReverb::prepare (double newSampleRate, int maximumBlockSize)
{
    // A rate that is not a finite number counts as 8 kHz, like one below it: an infinite rate would size the
    // lines from an overflowing length.
    const double fs = (! std::isfinite (newSampleRate) || newSampleRate < 8000.0) ? 8000.0 : newSampleRate;
    const int block = std::max (maximumBlockSize, 64);
    sampleRate = fs;

    // 0.3 s plus one block has to hold the pre-delay and the early taps behind it; process
    // reserves 0.09 s of it for the taps.
    const int preDelayLength = lineLengthFor (block + (int) std::ceil (0.3 * fs));
    preDelayLeft.setSize (preDelayLength);
    preDelayRight.setSize (preDelayLength);

    // The longest diffuser time is 16.79 ms, so 55 ms leaves room for a size factor of at least
    // 3.2 before the limit in process takes hold.
    const int diffuserLength = std::max (block + (int) std::ceil (0.055 * fs), 8) + 8;

    for (int s = 0; s < 4; ++s)
    {
        diffuserA[s].setSize (diffuserLength);
        diffuserB[s].setSize (diffuserLength);
    }

    const int networkLength = lineLengthFor (block + (int) std::ceil (0.18 * fs));

    for (auto& line : network)
        line.setSize (networkLength);

    shimmerVoice.prepare (fs, 1.9899023f, 72.0f);

    // Two coefficient forms are used: the high-pass filters take the decay factor exp (-2 pi f /
    // fs) itself, the low-pass filters and the envelope take 1 minus such a factor, the fraction
    // moved towards the input per sample. At 48 kHz the 95 Hz factor is about 0.9876.
    dcCoefficient = (float) std::exp (-twoPi * 95.0 / fs);
    shimmerHighPassCoefficient = (float) std::exp (-twoPi * 430.0 / fs);
    shimmerLowPassCoefficient = (float) (1.0 - std::exp (-twoPi * 9200.0 / fs));
    toneCoefficient = (float) (1.0 - std::exp (-twoPi * 14500.0 / fs));
    c350 = (float) (1.0 - std::exp (-twoPi * 350.0 / fs));
    c3200 = (float) (1.0 - std::exp (-twoPi * 3200.0 / fs));
    envelopeAttack = (float) (1.0 - std::exp (-1.0 / (0.008 * fs)));
    envelopeRelease = (float) (1.0 - std::exp (-1.0 / (0.42 * fs)));

    // Ramp lengths are counted in samples, so 0.4 s at 48 kHz is 19200.
    for (int c = 0; c < numControls; ++c)
        controls[(size_t) c].reset ((int) std::floor (controlRampSeconds[c] * fs));

    settleSamples = std::max (1, (int) std::lround (0.025 * fs));
    // A fade lasts 0.12 s, so at 48 kHz each sample adds 1/5760.
    crossfadeStep = 1.0f / (float) std::max (1L, std::lround (0.12 * fs));

    decayKnob = sanitiseKnob (requestedDecay);
    preDelayKnob = sanitiseKnob (requestedPreDelay);
    toneKnob = sanitiseKnob (requestedTone);
    modKnob = sanitiseKnob (requestedMod);

    preparePresetCoefficients();

    controls[holdControl].setCurrentAndTargetValue (requestedHold ? 1.0f : 0.0f);

    // At the centre position the 14.5 kHz coefficient computed above stays in place.
    if (toneKnob != 0.5f)
        toneCoefficient = toneCoefficientFor (toneKnob);

    currentMachine = -1;
    const int m = juce::jlimit (0, numMachines - 1, requestedMachine);
    setPresetControls (m, true);
    // Both slots start with the same set, so no fade is pending and the loop reads slot A alone.
    sets[slotA] = sets[m];
    sets[slotB] = sets[m];
    currentMachine = pendingMachine = m;
    settleCountdown = 0;
    crossfadePosition = 1.0f;
    crossfadeState = 0;

    clearSignalState();
    cancelPendingMachineChange();

    prepared = true;
}

// Empties all that carries sound and restarts the LFO phases, but leaves controls, knobs and the
// chosen machine alone. process also calls it when the reverb goes idle, so waking up starts from
// the same state as after prepare.
void WorshipReverb::clearSignalState() noexcept
{
    preDelayLeft.clear();
    preDelayRight.clear();

    for (int s = 0; s < 4; ++s)
    {
        diffuserA[s].clear();
        diffuserB[s].clear();
    }

    for (auto& line : network)
        line.clear();

    shimmerVoice.clear();

    for (int ch = 0; ch < 2; ++ch)
    {
        dcPreviousInput[ch] = dcPreviousOutput[ch] = 0.0f;
        shimmerHighPassInput[ch] = shimmerHighPassOutput[ch] = shimmerLowPassState[ch] = 0.0f;
        toneState[ch] = 0.0f;
    }

    std::fill (std::begin (band350), std::end (band350), 0.0f);
    std::fill (std::begin (band3200), std::end (band3200), 0.0f);
    std::copy (std::begin (initialLfoPhases), std::end (initialLfoPhases), lfoPhase);

    envelope = 0.0f;
    silentCount = 0;
    active = false;
}

// Abandons a waiting or running machine change: state 0 with both slots equal makes the next
// sample read the current machine only.
void WorshipReverb::cancelPendingMachineChange() noexcept
{
    pendingMachine = currentMachine;
    crossfadeState = 0;
    settleCountdown = 0;
    crossfadePosition = 1.0f;

    // Mid cross-fade slot A need not hold the current machine: a turned-back fade holds the machine being left
    // there, and a DECAY or TONE change during a fade refreshes only the target. The machine's own set is
    // always up to date.
    if (currentMachine >= 0)
        sets[slotA] = sets[juce::jlimit (0, numMachines - 1, currentMachine)];

    sets[slotB] = sets[slotA];
}

//==============================================================================
void WorshipReverb::process (juce::AudioBuffer<float>& bus) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = bus.getNumSamples();
    const int numChannels = bus.getNumChannels();

    if (! prepared || numChannels <= 0 || numSamples <= 0)
    {
        bus.clear();
        return;
    }

    // Both calls come before the early returns for silence, so requests are picked up while the
    // reverb is idle too.
    handlePresetRequest (requestedMachine);
    applyPedalRequests();

    const bool stereo = numChannels >= 2;
    float inputPeak = 0.0f;

    // A bus flagged as clear needs no scan. If a tail is still sounding, processing goes on with
    // zeros as input.
    if (bus.hasBeenCleared())
    {
        if (! active)
            return;
    }
    else
    {
        // Non-finite samples count as silence here as they do below; an idle reverb must still not hand
        // them back in the bus.
        bool nonFinite = false;

        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
        {
            const float* data = bus.getReadPointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const float a = std::abs (data[i]);

                // The comparison is false for NaN and for infinity, so one test catches both and
                // inputPeak stays finite.
                if (a <= std::numeric_limits<float>::max())
                    inputPeak = std::max (inputPeak, a);
                else
                    nonFinite = true;
            }
        }

        if (inputPeak > 1.0e-7f)
        {
            active = true;
            silentCount = 0;
        }
        else if (! active)
        {
            // Input too quiet to wake the reverb must not pass through as dry signal. A block of
            // exact zeros is already silent and needs no clearing.
            if (inputPeak > 0.0f || nonFinite)
                bus.clear();

            return;
        }
    }

    const float rate = controls[rotationRateControl].getNextValue();
    // The rotation controls are used once per block. Skipping the other numSamples - 1 steps keeps
    // their ramps running in real time, whatever the block size.
    controls[rotationRateControl].skip (numSamples - 1);
    const float depth = controls[rotationDepthControl].getNextValue();
    controls[rotationDepthControl].skip (numSamples - 1);
    preparePitchStableMotion (rate, depth, numSamples);

    const float fs = (float) sampleRate;
    const float msToSamples = fs / 1000.0f;
    // The longest early tap lies 78.1 ms behind the pre-delay, so holding back 90 ms keeps that
    // read inside the line. At 48 kHz with a block of 512 the line has 14920 samples and the
    // pre-delay may reach about 10596.
    const float preDelayLimit = (float) preDelayLeft.getLength() - 0.09f * fs - 4.0f;
    const float diffuserLimit = (float) (diffuserA[0].getLength() - 3);

    // Tap positions: once per block while nothing glides, else every sample (the same values either way).
    float preDelay = 1.0f;
    float earlyPositions[6] {};
    float diffuserADelay[4] {}, diffuserBDelay[4] {};

    auto computeTaps = [&] (float pre, float size)
    {
        preDelay = pre < 1.0f ? 1.0f : std::min (pre, preDelayLimit);

        for (int m = 0; m < 6; ++m)
            earlyPositions[m] = preDelay + earlyTapMs[m] * msToSamples;

        for (int s = 0; s < 4; ++s)
        {
            diffuserADelay[s] = juce::jlimit (1.0f, diffuserLimit, diffuserAMs[s] * size * msToSamples);
            diffuserBDelay[s] = juce::jlimit (1.0f, diffuserLimit, diffuserBMs[s] * size * msToSamples);
        }
    };

    // A waiting machine change also rules out fixed taps, because setPresetControls can run in the
    // middle of the block.
    const bool fixedTaps = crossfadeState == 0 && ! controls[preDelayControl].isSmoothing()
                                                && ! controls[sizeControl].isSmoothing();

    if (fixedTaps)
        computeTaps (controls[preDelayControl].getCurrentValue(), controls[sizeControl].getCurrentValue());

    float* outLeft = bus.getWritePointer (0);
    float* outRight = stereo ? bus.getWritePointer (1) : nullptr;
    float outputPeak = 0.0f;
    // The Walsh-Hadamard sums multiply the total energy of the eight lines by 8. This factor
    // brings it back, so the decay is set by the band gains and not by the mixing.
    constexpr float q = 0.35355339f; // 1 / sqrt (8)

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Input and DC blocker.
        const float xL = finiteOrZero (outLeft[i]);
        const float xR = stereo ? finiteOrZero (outRight[i]) : xL;
        const float x[2] = { xL, xR };
        float y[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            // First-order high-pass at 95 Hz. The difference of two huge finite samples can still
            // overflow, hence the second check; otherwise the bad value would stay in
            // dcPreviousOutput.
            y[ch] = finiteOrZero (dcCoefficient * (dcPreviousOutput[ch] + x[ch] - dcPreviousInput[ch]));
            dcPreviousInput[ch] = x[ch];
            dcPreviousOutput[ch] = y[ch];
        }

        // 2. HOLD mutes new input.
        const float h = controls[holdControl].getNextValue();
        const float inputGain = h > 0.0f ? 1.0f - h : 1.0f;
        const float inL = inputGain * y[0];
        const float inR = inputGain * y[1];

        // 3. Envelope for the ducking.
        const float p = std::max (std::abs (inL), std::abs (inR));
        // Follows peaks with 8 ms and falls back with 420 ms. It measures the input after the HOLD
        // mute, so a held tail is not ducked by playing that HOLD keeps out.
        envelope += (p - envelope) * (p > envelope ? envelopeAttack : envelopeRelease);

        // 4, 5. Pre-delay and early reflections.
        const float pre = controls[preDelayControl].getNextValue();
        const float size = controls[sizeControl].getNextValue();

        // The ramps above are advanced even with fixed taps, so they stay in step with the other
        // controls.
        if (! fixedTaps)
            computeTaps (pre, size);

        const float pdL = preDelayLeft.readLinear (preDelay);
        const float pdR = preDelayRight.readLinear (preDelay);

        auto L = [&] (int m) { return preDelayLeft.readLinear (earlyPositions[m]); };
        auto R = [&] (int m) { return preDelayRight.readLinear (earlyPositions[m]); };

        // The right side uses the left side's gains in reverse order and from the opposite
        // channels: the first tap is strongest on the left (0.34), the last on the right.
        const float erL = 0.34f * L (0) - 0.24f * R (1) + 0.20f * L (2) + 0.16f * R (3) - 0.12f * L (4) + 0.09f * R (5);
        const float erR = 0.09f * R (0) - 0.12f * L (1) + 0.16f * R (2) + 0.20f * L (3) - 0.24f * R (4) + 0.34f * L (5);

        preDelayLeft.write (inL);
        preDelayRight.write (inR);

        // 6. Diffusion.
        const float g = juce::jlimit (0.2f, 0.9f, controls[diffusionControl].getNextValue());
        float a = pdL + 0.08f * erR;
        float b = pdR + 0.08f * erL;

        for (int s = 0; s < 4; ++s)
        {
            const float wa = diffuserA[s].readLinear (diffuserADelay[s]);
            // Each stage is a Schroeder allpass: it smears the signal in time while leaving the
            // balance of frequencies nearly unchanged. The delayed value is read first, because
            // what is written back depends on the output.
            const float outA = wa - g * a;
            diffuserA[s].write (a + g * outA);
            a = outA;

            const float wb = diffuserB[s].readLinear (diffuserBDelay[s]);
            const float outB = wb - g * b;
            diffuserB[s].write (b + g * outB);
            b = outB;
        }

        // 7 - 9. Network reads, HOLD on the gains, band damping.
        const bool crossfading = crossfadeState == 2;
        float fadeCos = 1.0f, fadeSin = 0.0f;

        if (crossfading)
        {
            // The output taps fade with equal power: halfway both weights are about 0.707, so the
            // level of two unrelated signals does not dip.
            const float theta = crossfadePosition * juce::MathConstants<float>::halfPi;
            fadeSin = juce::dsp::FastMathApproximations::sin (theta);
            fadeCos = juce::dsp::FastMathApproximations::cos (theta);
        }

        const auto& setA = sets[slotA];
        const auto& setB = sets[slotB];
        float r[numLines], o[numLines];

        for (int k = 0; k < numLines; ++k)
        {
            const float vA = network[k].read (setA.length[k]);
            float vLoop = vA;
            float lowGain = setA.low[k], midGain = setA.mid[k], highGain = setA.high[k];

            if (crossfading)
            {
                const float vB = network[k].read (setB.length[k]);
                const float pos = crossfadePosition;
                r[k] = vA * fadeCos + vB * fadeSin;
                // Inside the loop the fade is linear, with weights that add up to 1. The sine and
                // cosine weights add up to about 1.41 halfway, which could make the feedback grow.
                vLoop = vA + (vB - vA) * pos;
                lowGain += (setB.low[k] - lowGain) * pos;
                midGain += (setB.mid[k] - midGain) * pos;
                highGain += (setB.high[k] - highGain) * pos;
            }
            else
            {
                r[k] = vA;
            }

            if (h > 0.0f)
            {
                // HOLD draws all three gains towards 0.9999, just under 1, so a held tail lasts
                // very long but cannot build up. With a low gain of 0.8 and h at 0.5 the result is
                // about 0.9.
                lowGain += (0.9999f - lowGain) * h;
                midGain += (0.9999f - midGain) * h;
                highGain += (0.9999f - highGain) * h;
            }

            // Two low-pass filters split the loop signal at 350 Hz and 3.2 kHz. The low, middle
            // and high parts add up to vLoop exactly, so equal gains would leave its tone
            // unchanged.
            band350[k] += (vLoop - band350[k]) * c350;
            band3200[k] += (vLoop - band3200[k]) * c3200;
            o[k] = band350[k] * lowGain + (band3200[k] - band350[k]) * midGain + (vLoop - band3200[k]) * highGain;
        }

        // 10. Output taps.
        const float tapL = 0.25f * (r[0] - r[1] + r[2] + r[3] - r[4] + r[5] + r[6] - r[7]);
        const float tapR = 0.25f * (-r[0] + r[1] + r[2] - r[3] + r[4] + r[5] - r[6] - r[7]);

        // 11. Shimmer.
        const float sigma = controls[shimmerLevelControl].getNextValue();
        float shimmerOut[2] = { 0.0f, 0.0f };

        // The voice is skipped while its level is practically zero. The filters below still run on
        // zeros, so what they hold fades out instead of stopping short.
        if (sigma > 1.0e-5f)
            shimmerVoice.process (tapL, tapR, shimmerOut[0], shimmerOut[1]);

        float shimmer[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            const float in = sigma * shimmerOut[ch];
            const float hp = shimmerHighPassCoefficient * (shimmerHighPassOutput[ch] + in - shimmerHighPassInput[ch]);
            shimmerHighPassInput[ch] = in;
            shimmerHighPassOutput[ch] = hp;
            shimmerLowPassState[ch] += (hp - shimmerLowPassState[ch]) * shimmerLowPassCoefficient;
            shimmer[ch] = shimmerLowPassState[ch];
        }

        const float pL = shimmer[0], pR = shimmer[1];

        // 12. Walsh-Hadamard sums and the slow pair rotations.
        const float H[8] = {
            o[0] + o[1] + o[2] + o[3] + o[4] + o[5] + o[6] + o[7],
            o[0] - o[1] + o[2] - o[3] - o[4] + o[5] - o[6] + o[7],
            o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7],
            o[0] - o[1] - o[2] + o[3] - o[4] + o[5] + o[6] - o[7],
            o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7],
            o[0] + o[1] + o[2] + o[3] - o[4] - o[5] - o[6] - o[7],
            o[0] - o[1] - o[2] + o[3] + o[4] - o[5] - o[6] + o[7],
            o[0] + o[1] - o[2] - o[3] - o[4] - o[5] + o[6] + o[7]
        };

        float yr[4], zr[4];

        for (int j = 0; j < 4; ++j)
        {
            // Rotates each pair of sums by a slowly moving angle that is fixed within the block.
            // This varies how the lines feed each other without moving the read positions, so the
            // tail's pitch is not bent.
            yr[j] = rotationCosine[j] * H[2 * j] - rotationSine[j] * H[2 * j + 1];
            zr[j] = rotationSine[j] * H[2 * j] + rotationCosine[j] * H[2 * j + 1];
        }

        // 13. Line inputs.
        const float phi = controls[shimmerFeedbackControl].getNextValue();
        // The shimmer feedback falls to 0 at full HOLD, so a held tail gets no new octave layers
        // on top.
        const float f = 0.25f * (1.0f - h) * phi;
        const float sum = pL + pR, diff = pL - pR;
        // The diffused signals and the shimmer each enter four lines with two plus and two minus
        // signs, so each one's contributions sum to zero across the network.
        const float lineIn[numLines] = {
            q * yr[0] + 0.235f * a + f * sum,
            q * yr[1] - 0.235f * b + f * diff,
            q * yr[2] + 0.235f * b - f * diff,
            q * yr[3] + 0.235f * a + f * sum,
            q * zr[2] - 0.235f * a - f * sum,
            q * zr[0] + 0.235f * b - f * diff,
            q * zr[3] - 0.235f * b + f * diff,
            q * zr[1] - 0.235f * a - f * sum
        };

        for (int k = 0; k < numLines; ++k)
        {
            const float v = lineIn[k];
            // Everything written here comes round again, so a non-finite value would never leave
            // the loop. The limit of 3 also stops the level from running away.
            network[k].write (std::isfinite (v) ? juce::jlimit (-3.0f, 3.0f, v) : 0.0f);
        }

        // 14. Wet mix and width.
        const float early = controls[earlyLevelControl].getNextValue();
        const float tail = controls[tailLevelControl].getNextValue();
        const float width = controls[widthControl].getNextValue();
        const float wL = early * erL + tail * tapL + 0.32f * pL;
        const float wR = early * erR + tail * tapR + 0.32f * pR;
        const float midSignal = 0.5f * (wL + wR);
        // A width of 0 leaves the middle signal on both sides, 1 keeps the stereo image as it is,
        // and larger values widen it.
        const float side = 0.5f * (wL - wR) * width;

        // 15. Tone.
        toneState[0] += (midSignal + side - toneState[0]) * toneCoefficient;
        toneState[1] += (midSignal - side - toneState[1]) * toneCoefficient;

        // 16, 17. Ducking, level and output.
        const float ducking = controls[duckingControl].getNextValue();
        const float level = controls[outputLevelControl].getNextValue();
        // Ducking reaches its full depth at an envelope of 0.3125. With ducking 0.5 and an
        // envelope of 0.2 the factor is 1 - 0.5 * 0.64 = 0.68, then multiplied by the level.
        const float gain = (1.0f - ducking * std::min (std::max (3.2f * envelope, 0.0f), 1.0f)) * level;

        if (stereo)
        {
            outLeft[i] = toneState[0] * gain;
            outRight[i] = toneState[1] * gain;
            outputPeak = std::max ({ outputPeak, std::abs (outLeft[i]), std::abs (outRight[i]) });
        }
        else
        {
            outLeft[i] = 0.5f * (toneState[0] + toneState[1]) * gain;
            outputPeak = std::max (outputPeak, std::abs (outLeft[i]));
        }

        // 18. Machine change.
        if (crossfadeState == 2)
        {
            // The state moves on at the end of a sample, so the whole sample has used one
            // consistent pair of sets.
            crossfadePosition += crossfadeStep;

            if (crossfadePosition >= 1.0f)
            {
                crossfadePosition = 1.0f;
                // Once the fade is complete the target becomes slot A, so dropping back to reading
                // slot A alone causes no jump. currentMachine keeps the old machine until this
                // point.
                sets[slotA] = sets[slotB];
                currentMachine = pendingMachine;
                crossfadeState = 0;
            }
        }
        else if (crossfadeState == 1)
        {
            // The test uses the count before the decrement: a countdown of 3 starts the fade on
            // the third sample, and 0 or 1 starts it at once.
            if (settleCountdown-- <= 1)
            {
                const int m = juce::jlimit (0, numMachines - 1, pendingMachine);
                // The control ramps to the new machine start together with the fade of its line
                // lengths and gains. The machine is read from pendingMachine only now, so the
                // latest choice counts.
                setPresetControls (m, false);
                sets[slotB] = sets[m];
                pendingMachine = m;
                crossfadePosition = 0.0f;
                crossfadeState = 2;
            }
        }
    }

    // After 0.75 s without input and with an inaudible output the reverb goes idle.
    if (inputPeak <= 1.0e-7f && outputPeak < 1.0e-6f)
    {
        // Silence is counted in whole blocks; at 48 kHz the limit is 36000 samples. Clearing also
        // resets active, which lets later silent blocks return early.
        silentCount += numSamples;

        if (silentCount >= (int) (0.75 * sampleRate))
            clearSignalState();
    }
    else
    {
        silentCount = 0;
    }
}
