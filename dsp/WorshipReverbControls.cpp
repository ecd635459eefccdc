// The control side of the reverb: the machine table, line lengths and band gains, the control targets of the
// machines and knobs, machine and pedal requests, the rotation modulator and the shimmer pitch voice.

#include "dsp/WorshipReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // One row per machine; see WorshipReverb::preset for the columns.
    const std::array<float, 16> presets[WorshipReverb::numMachines] = {
        { { 8.5f, 7.0f, 4.0f, 1.18f, 52.0f, 0.12f, 2.0f, 0.82f, 0.1f, 0.94f, 0.0f, 0.0f, 0.0f, 0.36f, 1.34f, 0.76f } },          // BLOOM
        { { 12.5f, 10.0f, 5.5f, 1.3f, 62.0f, 0.16f, 5.0f, 0.86f, 0.06f, 0.98f, 0.0f, 0.0f, 0.0f, 0.32f, 1.42f, 0.74f } },        // CLOUD
        { { 8.5f, 7.0f, 4.0f, 1.22f, 48.0f, 0.14f, 2.0f, 0.83f, 0.08f, 0.9f, 0.2f, 0.0f, 0.0f, 0.32f, 1.36f, 0.7f } },           // CHORALE
        { { 9.5f, 7.5f, 4.0f, 1.27f, 64.0f, 0.11f, 2.0f, 0.84f, 0.06f, 0.88f, 0.5f, 0.0f, 0.06f, 0.28f, 1.4f, 0.66f } },         // SHIMMER
        { { 4.8f, 4.0f, 2.5f, 1.08f, 34.0f, 0.2f, 2.0f, 0.68f, 0.14f, 0.86f, 0.0f, 0.0f, 0.0f, 0.24f, 1.28f, 0.77f } },          // MAGNETO
        { { 2.4f, 1.8f, 1.2f, 0.9f, 18.0f, 0.0f, 0.0f, 0.62f, 0.22f, 0.76f, 0.0f, 0.0f, 0.0f, 0.12f, 1.15f, 0.84f } },           // NONLINEAR
        { { 3.4f, 2.6f, 1.7f, 0.96f, 22.0f, 0.0f, 0.0f, 0.58f, 0.4f, 0.7f, 0.0f, 0.0f, 0.0f, 0.16f, 1.24f, 0.8f } },             // REFLECTIONS
        { { 1.8f, 1.4f, 0.9f, 0.72f, 12.0f, 0.0f, 0.0f, 0.58f, 0.42f, 0.62f, 0.0f, 0.0f, 0.0f, 0.1f, 1.08f, 0.88f } },           // ROOM
        { { 6.5f, 5.4f, 3.2f, 1.12f, 38.0f, 0.14f, 1.5f, 0.78f, 0.14f, 0.9f, 0.0f, 0.0f, 0.0f, 0.26f, 1.3f, 0.78f } },           // HALL
        { { 4.0f, 3.2f, 2.7f, 0.84f, 18.0f, 0.2f, 1.0f, 0.76f, 0.2f, 0.82f, 0.0f, 0.0f, 0.0f, 0.18f, 1.2f, 0.83f } },            // PLATE
        { { 2.6f, 2.1f, 1.6f, 0.78f, 13.0f, 0.0f, 0.0f, 0.54f, 0.28f, 0.7f, 0.0f, 0.0f, 0.0f, 0.14f, 1.12f, 0.82f } },           // SPRING
        { { 13.5f, 10.5f, 5.8f, 1.28f, 72.0f, 0.095f, 3.0f, 0.88f, 0.05f, 0.96f, 0.16f, 0.0f, 0.0f, 0.84f, 1.4f, 0.7f } }        // SWELL
    };

    // Multiplied by a machine's size and the sample rate to give line lengths. At 48 kHz the first
    // line of CLOUD (size 1.3) is 31.1 * 1.3 * 48 = 1940.6, rounded to 1941; 1933 and 1949 are
    // equally near primes, so it becomes 1933.
    constexpr float baseDelayMs[WorshipReverb::numLines] = { 31.1f, 37.7f, 43.9f, 53.3f, 61.7f, 71.9f, 83.9f, 97.1f };

    // Trial division. 2 is refused along with the other even numbers, so a result is always odd.
    bool isOddPrime (int candidate) noexcept
    {
        if (candidate < 3 || candidate % 2 == 0)
            return false;

        // Only 3, 5 and 7 reach this point, all prime.
        if (candidate < 9)
            return true;

        // Comparing d with candidate / d stops at the square root without computing d * d, which
        // could overflow.
        for (int d = 3; d <= candidate / d; d += 2)
            if (candidate % d == 0)
                return false;

        return true;
    }

    // The odd prime nearest the target; at equal distance the lower one.
    int nearestOddPrime (int target) noexcept
    {
        // 3 is the smallest value isOddPrime accepts. Starting no lower guarantees that the search
        // below ends, because its downward side meets 3 at the latest.
        if (target < 4)
            target = 3;

        if (isOddPrime (target))
            return target;

        for (int distance = 1;; ++distance)
        {
            // The lower side is tested first, which is what settles a tie.
            if (isOddPrime (target - distance))
                return target - distance;

            if (isOddPrime (target + distance))
                return target + distance;
        }
    }

    int clampMachine (int machine) noexcept
    {
        return juce::jlimit (0, WorshipReverb::numMachines - 1, machine);
    }
}

const std::array<float, 16>& WorshipReverb::preset (int machine) noexcept
{
    return presets[clampMachine (machine)];
}

float WorshipReverb::getBandGain (int set, int line, int band) const noexcept
{
    // Neither set nor line is range-checked here; the caller must keep set in 0 ... 13 and line in
    // 0 ... 7.
    const auto& s = sets[set];
    return band == 0 ? s.low[line] : (band == 1 ? s.mid[line] : s.high[line]);
}

float WorshipReverb::sanitiseKnob (float value) noexcept
{
    // A NaN must not get through: it compares unequal even to itself, so applyPedalRequests would
    // see a changed knob in every block. 0.5 is the position at which a machine's own table values
    // apply.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.5f;
}

float WorshipReverb::toneCoefficientFor (float knob) const noexcept
{
    // Two exponential segments that meet at 14.5 kHz: knob 0 gives 2 kHz, 0.5 gives 2000 * 7.25 =
    // 14500 Hz, and 1 gives about 20 kHz.
    const double fc = knob < 0.5f ? 2000.0 * std::pow (7.25, 2.0 * knob)
                                  : 14500.0 * std::pow (1.37931037, 2.0 * (knob - 0.5));
    // One-pole low-pass coefficient. The cutoff is held below Nyquist: at 44.1 kHz the limit is
    // 19845 Hz, so the top of the knob's travel is cut off there.
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (fc, 0.45 * sampleRate) / sampleRate));
}

void WorshipReverb::copyGains (int fromSet, int toSet) noexcept
{
    // The line lengths of the target set are left alone; only its decay changes.
    for (int j = 0; j < numLines; ++j)
    {
        sets[toSet].low[j] = sets[fromSet].low[j];
        sets[toSet].mid[j] = sets[fromSet].mid[j];
        sets[toSet].high[j] = sets[fromSet].high[j];
    }
}

//==============================================================================
void WorshipReverb::preparePresetCoefficients() noexcept
{
    const float fs = (float) sampleRate;

    for (int i = 0; i < numMachines; ++i)
    {
        const float size = presets[i][3];

        for (int j = 0; j < numLines; ++j)
        {
            const int target = (int) std::lround (baseDelayMs[j] * size * fs * 0.001f);
            sets[i].length[j] = nearestOddPrime (target);
        }
    }

    // The gains are derived from the lengths just stored, so this has to come last.
    refreshFeedbackCoefficients();
}

void WorshipReverb::refreshFeedbackCoefficients() noexcept
{
    // The DECAY knob scales all three decay times by 0.25 at 0, 1 at 0.5 and 4 at 1.
    const float b = std::pow (2.0f, 4.0f * (decayKnob - 0.5f));
    // The TONE knob scales the high band's decay alone: 0.5 at 0, 1 at 0.5, 1.6 at 1.
    const float t = toneKnob < 0.5f ? toneKnob + 0.5f : 1.0f + 1.2f * (toneKnob - 0.5f);

    // ROOM with DECAY at 0 would ask for a high decay of 0.9 * 0.84 * 0.25 = 0.19 s and gets 0.4 s
    // instead.
    auto atLeastFloor = [] (float seconds) { return seconds > 0.4f ? seconds : 0.4f; };
    // The gain per pass that adds up to -60 dB after t60 seconds. CLOUD's first line at 48 kHz
    // lasts 0.0403 s; with a mid decay of 14.8 s its gain is about 0.981. With DECAY at 1 the
    // formula gives about 0.995, and the 0.993 ceiling takes over, keeping the loop below unity
    // gain at the cost of a shorter decay than requested.
    auto gainFor = [] (float tau, float t60, float k) { return juce::jlimit (0.0f, 0.993f, std::pow (0.001f, tau / t60) * k); };

    for (int i = 0; i < numMachines; ++i)
    {
        const auto& p = presets[i];
        const float tMid = atLeastFloor (p[0] * 1.185f * b);
        const float tLow = atLeastFloor (p[1] * 0.96f * b);
        const float tHigh = atLeastFloor (p[2] * 0.84f * b * t);
        // Lowers the line gains of a machine with shimmer feedback, since that path returns extra
        // energy to the network. SHIMMER's 0.06 gives 0.982; the other rows have 0 and keep 1.
        const float k = 1.0f - 0.3f * p[12];

        for (int j = 0; j < numLines; ++j)
        {
            const float tau = (float) sets[i].length[j] / (float) sampleRate;
            sets[i].low[j] = gainFor (tau, tLow, k);
            sets[i].mid[j] = gainFor (tau, tMid, k);
            sets[i].high[j] = gainFor (tau, tHigh, k);
        }
    }
}

void WorshipReverb::setPresetControls (int machine, bool immediately) noexcept
{
    const int m = clampMachine (machine);
    // Remembered so that a later knob change can recompute the targets for the machine the
    // controls belong to, which during settling is not yet the requested one.
    controlsMachine = m;
    const auto& p = presets[m];
    const float fs = (float) sampleRate;

    float preDelayMs;

    // The branches meet at the table value. For CLOUD (62 ms) the knob runs from 0 ms through 62
    // ms to 202 ms; the longest result of any machine is SWELL's 212 ms.
    if (preDelayKnob == 0.5f)
        preDelayMs = p[4];
    else if (preDelayKnob >= 0.5f)
        preDelayMs = p[4] + 140.0f * 2.0f * (preDelayKnob - 0.5f);
    else
        preDelayMs = 2.0f * preDelayKnob * p[4];

    // Below the middle the knob reduces only the depth. Above it the rate grows by up to 1.5
    // times, and machines with no motion of their own borrow 0.12 Hz, as a depth without a rate
    // would not move.
    const float rate = modKnob > 0.5f ? (modKnob + 0.5f) * (p[5] > 0.0f ? p[5] : 0.12f) : p[5];

    float degrees;

    if (modKnob == 0.5f)
        degrees = p[6];
    else if (modKnob < 0.5f)
        degrees = 2.0f * modKnob * p[6];
    else
    {
        // k runs from 0 to 1 over the upper half, so the depth leaves the table value without a
        // step. At full MOD, CLOUD reaches 2.5 + 5 * 2 = 12.5 degrees and ROOM, with 0 in the
        // table, 2.5.
        const float k = 2.0f * (modKnob - 0.5f);
        degrees = 2.5f * k + p[6] * (1.0f + k);
    }

    // The entries must follow the order of the Control enum, because the loop below pairs them by
    // index. Pre-delay is converted to samples and depth to radians. HOLD is left out: it belongs
    // to the switch, not to a machine.
    const float targets[holdControl] = {
        fs * preDelayMs / 1000.0f, p[3], rate, pi / 180.0f * degrees, p[7], p[8], p[9], p[10], p[12], p[13], p[14], p[15]
    };

    for (int c = 0; c < holdControl; ++c)
    {
        if (immediately)
            controls[(size_t) c].setCurrentAndTargetValue (targets[c]);
        else
            controls[(size_t) c].setTargetValue (targets[c]);
    }
}

void WorshipReverb::handlePresetRequest (int machine) noexcept
{
    // A request outside the table means its nearest machine. Comparing the raw value instead would make an
    // out-of-range request differ from the machine it resolves to forever, and restart a cross-fade of a set
    // with itself (an audible swell) every 145 ms.
    const int req = clampMachine (machine);

    if (! active)
    {
        // An idle reverb with a change still settling or fading goes on, so that the leftover
        // state is resolved at once. The initial currentMachine of -1 matches no clamped request,
        // so the first one is always applied.
        if (req == currentMachine && crossfadeState == 0)
            return;

        setPresetControls (req, true);
        // Both slots get the same set, so neither holds coefficients of an earlier machine.
        sets[slotA] = sets[req];
        sets[slotB] = sets[req];
        currentMachine = pendingMachine = req;
        settleCountdown = 0;
        crossfadePosition = 1.0f;
        crossfadeState = 0;
        return;
    }

    if (crossfadeState == 0)
    {
        // Only the countdown is armed here; the controls and both slots stay with the current
        // machine.
        if (req != currentMachine)
        {
            pendingMachine = req;
            settleCountdown = settleSamples;
            crossfadeState = 1;
        }

        return;
    }

    if (crossfadeState == 1)
    {
        // Going back to the current machine before the countdown ends needs no fade, since nothing
        // has been altered yet.
        if (req == currentMachine)
        {
            pendingMachine = req;
            settleCountdown = 0;
            crossfadeState = 0;
        }
        else if (req != pendingMachine)
        {
            // Each different request restarts the wait, so stepping quickly through several
            // machines leads to one change, to the last of them.
            pendingMachine = req;
            settleCountdown = settleSamples;
        }

        return;
    }

    // Cross-fading: only a request for the machine being left turns it back; others wait for its end.
    if (req == currentMachine && req != pendingMachine)
    {
        // Exchanging the roles and mirroring the position lets the fade run back from where it
        // stands: at 0.3 it goes on from 0.7 rather than from the start.
        std::swap (sets[slotA], sets[slotB]);
        // The machine returned to becomes the set in use at the end of the fade: take it with the band gains of
        // the knobs now in effect, which a DECAY or TONE change during the fade gave only to the target.
        sets[slotB] = sets[req];
        crossfadePosition = 1.0f - crossfadePosition;
        // pendingMachine now equals currentMachine, so the condition above cannot hold again
        // during this fade and it is turned back at most once.
        pendingMachine = req;
        setPresetControls (req, false);
    }
}

void WorshipReverb::applyPedalRequests() noexcept
{
    // Set before the early return below, which compares only the four knobs and would otherwise
    // swallow a change of HOLD.
    controls[holdControl].setTargetValue (requestedHold ? 1.0f : 0.0f);

    const float decay = sanitiseKnob (requestedDecay);
    const float preDelay = sanitiseKnob (requestedPreDelay);
    const float tone = sanitiseKnob (requestedTone);
    const float mod = sanitiseKnob (requestedMod);

    if (decay == decayKnob && preDelay == preDelayKnob && tone == toneKnob && mod == modKnob)
        return;

    // Worked out before the stored knobs are overwritten. Separating the two groups spares a
    // PRE-DELAY or MOD move the recalculation of every machine's band gains.
    const bool gainsChanged = decay != decayKnob || tone != toneKnob;
    const bool motionChanged = preDelay != preDelayKnob || mod != modKnob;
    decayKnob = decay;
    preDelayKnob = preDelay;
    toneKnob = tone;
    modKnob = mod;

    if (gainsChanged)
    {
        refreshFeedbackCoefficients();

        if (crossfadeState == 2)
        {
            // During a fade slot B holds the incoming machine; the outgoing one in slot A keeps
            // its gains until the fade is over.
            copyGains (clampMachine (pendingMachine), slotB);
        }
        else
        {
            // With no fade running, both slots hold the current machine, even while another is
            // settling, and must stay equal.
            copyGains (clampMachine (currentMachine), slotA);
            copyGains (clampMachine (currentMachine), slotB);
        }

        toneCoefficient = toneCoefficientFor (toneKnob);
    }

    if (motionChanged)
        setPresetControls (controlsMachine, ! active);
}

void WorshipReverb::preparePitchStableMotion (float rate, float depth, int numSamples) noexcept
{
    // Unequal rates keep the four line pairs from turning in step.
    constexpr float factors[4] = { 0.73f, 0.89f, 1.14f, 1.37f };
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    for (int j = 0; j < 4; ++j)
    {
        const float increment = twoPi * rate * factors[j] * (float) numSamples / (float) sampleRate;
        // One angle serves the whole block, so it is taken at the block's midpoint while the
        // stored phase advances by the full length.
        float mid = lfoPhase[j] + 0.5f * increment;

        // The sine approximation used below is accurate only between -pi and pi.
        while (mid > pi)
            mid -= twoPi;

        lfoPhase[j] += increment;

        while (lfoPhase[j] > pi)
            lfoPhase[j] -= twoPi;

        // t stands for the tangent of half the angle. The two quotients below then satisfy cosine²
        // + sine² = 1 for any t, so the rotation adds no energy to the loop despite the
        // approximated sine. At CLOUD's 5 degree peak t is 0.0436, giving 0.9962 and 0.0871.
        const float t = 0.5f * depth * juce::dsp::FastMathApproximations::sin (mid);
        const float denominator = 1.0f + t * t;
        rotationCosine[j] = (1.0f - t * t) / denominator;
        rotationSine[j] = 2.0f * t / denominator;
    }
}

//==============================================================================
void WorshipReverb::PitchVoice::prepare (double sampleRate, float newRatio, float windowMs)
{
    ratio = newRatio;
    const float w = windowMs * (float) sampleRate / 1000.0f;
    window = w < 512.0f ? 512.0f : std::min (w, 8192.0f);
    minimumDelay = std::max (32.0f, 0.0015f * (float) sampleRate);
    // A tap's delay shrinks by window * phaseIncrement = ratio - 1 samples per sample, so it reads
    // at ratio times normal speed; at ratio 2 the delay falls by one sample each time.
    phaseIncrement = (ratio - 1.0f) / window;
    incrementCosine = std::cos (juce::MathConstants<float>::twoPi * phaseIncrement);
    incrementSine = std::sin (juce::MathConstants<float>::twoPi * phaseIncrement);

    // The longest delay is window + minimumDelay; the 16 extra slots leave room for the older
    // neighbours that interpolation reads.
    const int length = std::max (0, (int) std::ceil (window + minimumDelay)) + 16;
    bufferA.assign ((size_t) length, 0.0f);
    bufferB.assign ((size_t) length, 0.0f);
    // Also resets the write indices, which could lie beyond the end of a buffer that has become
    // shorter.
    clear();
}

void WorshipReverb::PitchVoice::clear() noexcept
{
    std::fill (bufferA.begin(), bufferA.end(), 0.0f);
    std::fill (bufferB.begin(), bufferB.end(), 0.0f);
    writeIndexA = writeIndexB = 0;
    phase = 0.0f;
    // Cosine 1 and sine 0 are the values for phase 0. The pair must always agree with phase, or
    // the window would no longer be zero where a tap jumps.
    rotationCosine = 1.0f;
    rotationSine = 0.0f;
    renormalisationCount = 0;
}

float WorshipReverb::PitchVoice::readLagrange (const std::vector<float>& buffer, int writeIndex, float delay) noexcept
{
    const int length = (int) buffer.size();
    // Keeps whole - 1 from going negative and whole + 2 inside the buffer, so the single wrap in
    // `at` is sufficient.
    const float d = juce::jlimit (1.0f, (float) (length - 3), delay);

    auto at = [&] (int samplesAgo)
    {
        int slot = writeIndex - samplesAgo;

        if (slot < 0)
            slot += length;

        return buffer[(size_t) slot];
    };

    const int whole = (int) std::floor (d);
    const float fraction = d - (float) whole;

    if (fraction == 0.0f)
        return at (whole);

    // Node 0 is one sample older than node 1; u runs from node 0 (u = 0) to node 1 (u = 1).
    const float u = 1.0f - fraction;
    const float older = at (whole + 2), node0 = at (whole + 1), node1 = at (whole), newer = at (whole - 1);

    // Third-order Lagrange weights, which add up to 1. Halfway between the nodes (u = 0.5) they
    // are -0.0625, 0.5625, 0.5625 and -0.0625.
    return older * (-u * (u - 1.0f) * (u - 2.0f) / 6.0f)
         + node0 * ((u + 1.0f) * (u - 1.0f) * (u - 2.0f) / 2.0f)
         + node1 * (-(u + 1.0f) * u * (u - 2.0f) / 2.0f)
         + newer * ((u + 1.0f) * u * (u - 1.0f) / 6.0f);
}

void WorshipReverb::PitchVoice::process (float inA, float inB, float& outA, float& outB) noexcept
{
    // Before prepare there is no history to read or write, so the voice yields silence.
    if (bufferA.empty())
    {
        outA = outB = 0.0f;
        return;
    }

    const int length = (int) bufferA.size();
    // Written before reading, so once the index has advanced a delay of 1 means this very input.
    bufferA[(size_t) writeIndexA] = inA;
    bufferB[(size_t) writeIndexB] = inB;

    if (++writeIndexA >= length)
        writeIndexA = 0;

    if (++writeIndexB >= length)
        writeIndexB = 0;

    float secondPhase = phase + 0.5f;

    if (secondPhase >= 1.0f)
        secondPhase -= 1.0f;

    // The delay sweeps from window + minimumDelay at phase 0 down towards minimumDelay, then jumps
    // back as the phase wraps. The second tap does the same half a cycle later.
    const float delay1 = (1.0f - phase) * window + minimumDelay;
    const float delay2 = (1.0f - secondPhase) * window + minimumDelay;

    // w1 is 0 at phase 0, where tap 1 jumps, and 1 at phase 0.5, where tap 2 does. The weights
    // always sum to 1.
    const float w1 = 0.5f - 0.5f * rotationCosine;
    const float w2 = 1.0f - w1;

    outA = readLagrange (bufferA, writeIndexA, delay1) * w1 + readLagrange (bufferA, writeIndexA, delay2) * w2;
    outB = readLagrange (bufferB, writeIndexB, delay1) * w1 + readLagrange (bufferB, writeIndexB, delay2) * w2;

    phase += phaseIncrement;

    while (phase >= 1.0f)
        phase -= 1.0f;

    // Advances the window's cosine by a rotation instead of a trigonometric call per sample. Both
    // results need the old pair, hence the temporaries.
    const float c = rotationCosine * incrementCosine - rotationSine * incrementSine;
    const float s = rotationSine * incrementCosine + rotationCosine * incrementSine;
    rotationCosine = c;
    rotationSine = s;

    if (++renormalisationCount >= 2048)
    {
        // Rounding errors build up in the repeated rotation, so the pair is recomputed from phase
        // every 2048 samples.
        rotationCosine = std::cos (juce::MathConstants<float>::twoPi * phase);
        rotationSine = std::sin (juce::MathConstants<float>::twoPi * phase);
        renormalisationCount = 0;
    }
}
