/*
 * Delays the audio by the look-ahead and multiplies it by a gain that is already lowered when a
 * loud peak leaves the delay. For each sample, process cleans the input, has the detector estimate
 * the true peak, turns that into a required gain and passes it through a sliding minimum, which
 * steers a linear attack or an exponential release. Both channels share one gain, so the stereo
 * image does not shift. prepare has to run first because it sizes the delay lines and the window;
 * the detector, the window and the delay all advance once per sample and must stay in step.
 */
#include "dsp/StereoLookaheadLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The 4x true-peak interpolation filter of ITU-R BS.1770-4, Annex 2: four phases of twelve taps, applied as
    // y = sum of c[j] * x[n - j].
    constexpr float bs1770Phases[4][12] = {
        { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
          0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
          0.0148925781250f, -0.0083007812500f },
        { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
          0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
          0.0330810546875f, -0.0189208984375f },
        { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
          0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
          0.0292968750000f, -0.0291748046875f },
        { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
          0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
          0.0109863281250f, 0.0017089843750f }
    };

    // The long filter estimates four points spaced a quarter sample apart and centred in the gap
    // between two neighbouring samples.
    constexpr double longPhaseOffsets[4] = { 0.125, 0.375, 0.625, 0.875 };

    double sinc (double u)
    {
        if (std::abs (u) < 1.0e-12)
            return 1.0;

        const double x = juce::MathConstants<double>::pi * u;
        return std::sin (x) / x;
    }

    // NaN and infinity both become 0 rather than the limit of 64. Without this, one bad sample
    // would stay in the detector histories for 144 samples.
    inline float sanitise (float x) noexcept
    {
        if (! std::isfinite (x))
            return 0.0f;

        return juce::jlimit (-64.0f, 64.0f, x);
    }
}

//==============================================================================
StereoLookaheadLimiter::TruePeakDetector4x::TruePeakDetector4x()
{
    prepare();
}

float StereoLookaheadLimiter::TruePeakDetector4x::shortCoefficient (int phase, int tap) noexcept
{
    return bs1770Phases[juce::jlimit (0, 3, phase)][juce::jlimit (0, 11, tap)];
}

void StereoLookaheadLimiter::TruePeakDetector4x::prepare()
{
    for (int p = 0; p < phases; ++p)
        for (int j = 0; j < longTaps; ++j)
        {
            // d is the distance from tap j to the interpolated point. For phase 0 it is 0.625 at j
            // = 71 and -0.375 at j = 72, so the point lies 71.625 samples back; over the four
            // phases the points run from 71.625 to 72.375 back, which is where detectorDelay = 72
            // comes from.
            const double d = 71.5 - j + longPhaseOffsets[p];
            longTables[j][p] = (float) (sinc (d) * sinc (d / 72.0));
        }

    for (int p = 0; p < phases; ++p)
        for (int j = 0; j < shortTaps; ++j)
            shortTable[j][p] = bs1770Phases[p][j];

    // No interpolated value can exceed the largest absolute sample times this divisor.
    boundDivisor = 2.0228271f;

    // A filter's output is at most its largest input magnitude times the sum of its absolute
    // coefficients. Taking the largest sum over all eight phase filters gives one divisor that
    // holds for both tables.
    for (int p = 0; p < phases; ++p)
    {
        float shortSum = 0.0f, longSum = 0.0f;

        for (int j = 0; j < shortTaps; ++j)
            shortSum += std::abs (shortTable[j][p]);

        for (int j = 0; j < longTaps; ++j)
            longSum += std::abs (longTables[j][p]);

        boundDivisor = std::max ({ boundDivisor, shortSum, longSum });
    }

    reset();
}

void StereoLookaheadLimiter::TruePeakDetector4x::reset() noexcept
{
    std::fill (std::begin (shortLeft), std::end (shortLeft), 0.0f);
    std::fill (std::begin (shortRight), std::end (shortRight), 0.0f);
    std::fill (std::begin (longLeft), std::end (longLeft), 0.0f);
    std::fill (std::begin (longRight), std::end (longRight), 0.0f);
    overLeft = overRight = 0;
    shortIndex = 0;
    longIndex = 0;
}

// Expects the newest sample at shortIndex and longIndex, so process calls it after storing the
// pair and before moving the indexes.
float StereoLookaheadLimiter::TruePeakDetector4x::interpolatedPeak (const float* shortHistory,
                                                                     const float* longHistory) const noexcept
{
    // Each phase's sum runs over the taps in order; the four phases run side by side.
    float y[phases] {};

    for (int j = 0; j < shortTaps; ++j)
    {
        int slot = shortIndex - j;

        if (slot < 0)
            slot += shortTaps;

        const float x = shortHistory[slot];

        for (int p = 0; p < phases; ++p)
            y[p] += shortTable[j][p] * x;
    }

    float peak = 0.0f;

    for (int p = 0; p < phases; ++p)
    {
        peak = std::max (peak, std::abs (y[p]));
        y[p] = 0.0f;
    }

    // The long history holds x[n - j] at longIndex + j for j = 0 ... 143.
    const float* x = longHistory + longIndex;

    for (int j = 0; j < longTaps; ++j)
        for (int p = 0; p < phases; ++p)
            y[p] += longTables[j][p] * x[j];

    for (int p = 0; p < phases; ++p)
        peak = std::max (peak, std::abs (y[p]));

    return peak;
}

float StereoLookaheadLimiter::TruePeakDetector4x::process (float left, float right, float threshold) noexcept
{
    // While all stored samples stay at or below this bound, no interpolated value can pass the
    // threshold. With a divisor of 2.0228271 the bound would be about 0.388.
    const float bound = threshold / boundDivisor;

    auto push = [&] (float sample, float* shortHistory, float* longHistory, int& overCount)
    {
        // The slot about to be overwritten holds the sample from 144 steps ago, so it leaves the
        // count first. The test repeats the one made when it was stored, so the threshold has to
        // stay the same between calls.
        if (std::abs (longHistory[longIndex]) > bound && overCount > 0)
            --overCount;

        shortHistory[shortIndex] = sample;
        longHistory[longIndex] = sample;
        // The second copy keeps any 144 samples starting at longIndex contiguous, so the long
        // filter needs no wrap test.
        longHistory[longIndex + longTaps] = sample;

        if (std::abs (sample) > bound)
            ++overCount;
    };

    push (left, shortLeft, longLeft, overLeft);
    push (right, shortRight, longRight, overRight);

    float peak = std::max (std::abs (left), std::abs (right));

    if (overLeft != 0 || overRight != 0)
    {
        peak = std::max (peak, interpolatedPeak (shortLeft, longLeft));
        peak = std::max (peak, interpolatedPeak (shortRight, longRight));
    }

    if (++shortIndex >= shortTaps)
        shortIndex = 0;

    // Stepping backwards puts newer samples at lower addresses, which is why x[j] in the long
    // filter is the sample j steps back.
    if (--longIndex < 0)
        longIndex = longTaps - 1;

    return peak;
}

//==============================================================================
void StereoLookaheadLimiter::prepare (double newSampleRate, int /*blockSize*/)
{
    sampleRate = std::max (newSampleRate, 8000.0);

    // std::max returns its first argument when that is NaN, so NaN gets this far, as does
    // infinity.
    if (! std::isfinite (sampleRate))
        sampleRate = 8000.0;

    lookahead = (int) std::ceil (0.003 * sampleRate);

    // The look-ahead must exceed the detector delay of 72 to leave room for an attack. At 8 kHz, 3
    // ms is only 24 samples, so 74 is used.
    if (lookahead < 75)
        lookahead = 74;

    const int attack = (int) std::ceil (0.0008 * sampleRate);
    // The long filter reports a peak about 72 samples late, so only lookahead - 72 samples remain
    // before it leaves the delay. At 48 kHz the attack is 39 samples of the 72 available; at 8 kHz
    // it is cut from 7 to 2.
    attackLength = attack > 0 ? std::min (attack, lookahead - detectorDelay) : 1;

    // One-pole release with a time constant of 120 ms.
    releaseCoefficient = 1.0f - std::exp (-1.0f / (0.12f * (float) sampleRate));

    detector.prepare();

    leftDelay.assign ((size_t) lookahead, 0.0f);
    rightDelay.assign ((size_t) lookahead, 0.0f);
    // The window holds at most lookahead + 72 live entries, so the ring can never fill up.
    windowValues.assign ((size_t) (lookahead + 80), 1.0f);
    windowStamps.assign ((size_t) (lookahead + 80), 0);

    reset();
}

void StereoLookaheadLimiter::reset() noexcept
{
    std::fill (leftDelay.begin(), leftDelay.end(), 0.0f);
    std::fill (rightDelay.begin(), rightDelay.end(), 0.0f);
    detector.reset();
    delayWriteIndex = 0;
    gain = targetGain = 1.0f;
    attackStep = 0.0f;
    attackSamplesLeft = 0;
    windowHead = windowCount = 0;
    sampleCounter = 0;
}

// Keeps a queue whose values rise from head to tail, so the head is the minimum. Pushing 0.9, 0.5,
// 0.7 leaves 0.5, 0.7: 0.9 can never be the minimum again, while 0.7 takes over once 0.5 expires.
// The caller must advance sampleCounter once per push, as process does.
float StereoLookaheadLimiter::pushRequiredGain (float required) noexcept
{
    const int size = (int) windowValues.size();

    if (size == 0)
        return required;

    const auto span = (std::uint64_t) (lookahead + detectorDelay);

    while (windowCount > 0 && windowStamps[(size_t) windowHead] + span <= sampleCounter)
    {
        if (++windowHead >= size)
            windowHead = 0;

        --windowCount;
    }

    while (windowCount > 0)
    {
        const int tail = (windowHead + windowCount - 1) % size;

        // An equal older value is dropped too, so the newer stamp keeps that gain in force for
        // longer.
        if (windowValues[(size_t) tail] < required)
            break;

        --windowCount;
    }

    const int slot = (windowHead + windowCount) % size;
    windowValues[(size_t) slot] = required;
    windowStamps[(size_t) slot] = sampleCounter;
    ++windowCount;

    return windowValues[(size_t) windowHead];
}

void StereoLookaheadLimiter::attackStepOnce() noexcept
{
    gain += attackStep;

    // Ends the ramp exactly on targetGain, so rounding in the summed steps leaves no remainder.
    if (--attackSamplesLeft <= 0 || gain <= targetGain)
    {
        gain = targetGain;
        attackSamplesLeft = 0;
    }
}

void StereoLookaheadLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0 || ! isPrepared())
    {
        buffer.clear();
        return;
    }

    const bool stereo = numChannels >= 2;
    float* ch0 = buffer.getWritePointer (0); // also marks the buffer as not clear
    float* ch1 = stereo ? buffer.getWritePointer (1) : nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        const float x0 = sanitise (ch0[n]);
        const float x1 = stereo ? sanitise (ch1[n]) : x0;

        const float p = detector.process (x0, x1, truePeakThreshold);
        float required = p > truePeakThreshold ? truePeakThreshold / p : 1.0f;
        required = juce::jlimit (0.0f, 1.0f, required);

        const float m = pushRequiredGain (required);

        // A lower minimum restarts the ramp from the present gain. From gain 1 to 0.61 over 39
        // samples, each step is -0.01, and the first is taken on this sample.
        if (m < targetGain - 1.0e-7f)
        {
            targetGain = m;
            attackSamplesLeft = attackLength;
            attackStep = (m - gain) / (float) attackLength;
            attackStepOnce();
        }
        else if (attackSamplesLeft > 0)
        {
            attackStepOnce();
        }
        else
        {
            if (m < gain)
                gain = m;

            if (gain < m)
            {
                // Closes a fixed fraction of the remaining distance per sample; the snap below
                // ends the endless tail, so the gain really returns to m.
                gain += (m - gain) * releaseCoefficient;

                if (std::abs (m - gain) < 1.0e-6f)
                    gain = m;
            }

            // Tracks the window minimum, not the slower gain, so an unchanged minimum during
            // release does not count as a new attack.
            targetGain = m;
        }

        // Reading the slot before overwriting it makes the delay exactly lookahead samples.
        const float delayed0 = leftDelay[(size_t) delayWriteIndex];
        const float delayed1 = rightDelay[(size_t) delayWriteIndex];
        leftDelay[(size_t) delayWriteIndex] = x0;
        rightDelay[(size_t) delayWriteIndex] = x1;

        if (++delayWriteIndex >= lookahead)
            delayWriteIndex = 0;

        float o0 = delayed0 * gain;
        float o1 = delayed1 * gain;
        const float q = std::max (std::abs (o0), std::abs (o1));

        if (std::isinf (q))
        {
            gain = targetGain = 0.0f;
            o0 = o1 = 0.0f;
        }
        else if (q > sampleCeiling)
        {
            const float k = sampleCeiling / q;
            // The clamp only absorbs the rounding of the division.
            o0 = juce::jlimit (-sampleCeiling, sampleCeiling, o0 * k);
            o1 = juce::jlimit (-sampleCeiling, sampleCeiling, o1 * k);
            // The emergency reduction becomes the current gain, so the next sample continues from
            // it instead of jumping back. A running ramp is cancelled because its step was
            // computed from the old gain.
            gain *= k;
            targetGain = std::min (targetGain, gain);
            attackStep = 0.0f;
            attackSamplesLeft = 0;
        }

        ch0[n] = o0;

        if (stereo)
            ch1[n] = o1;

        ++sampleCounter;
    }
}
