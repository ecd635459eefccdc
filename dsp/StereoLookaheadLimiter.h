#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** The brick-wall stage of the output: a stereo-linked look-ahead limiter that holds the estimated true peak of
    its output at or below -2.1 dBFS (0.78523564) and, as a last resort, scales any output sample pair above
    -1 dBFS (0.8912509) down to that ceiling. The output is delayed by the look-ahead.

    One audio thread uses a limiter at a time; its owner prepares and resets it outside processing. All storage
    is sized in prepare: processing allocates nothing, takes no lock and uses no atomics. */
class StereoLookaheadLimiter
{
public:
    /** Estimates the true peak (the peak of the analogue signal between samples) of each incoming sample pair
        by 4x interpolation. Two interpolators share the work: the 12-tap polyphase filter of ITU-R BS.1770-4
        over the newest samples, and a 144-tap Lanczos kernel that looks at the samples around 72 samples back.
        Both only run while a recent sample is loud enough for an interpolated value to cross the threshold. */
    class TruePeakDetector4x
    {
    public:
        static constexpr int shortTaps = 12;
        static constexpr int longTaps = 144;
        static constexpr int phases = 4;

        TruePeakDetector4x();

        /** Builds the interpolation tables and the detection bound, then clears the signal state. */
        void prepare();

        /** Clears the histories, counts and indexes. */
        void reset() noexcept;

        /** The true-peak estimate of the newest sample pair. */
        float process (float left, float right, float threshold) noexcept;

        /** The largest sum of absolute coefficients over the eight phase filters. */
        float getBoundDivisor() const noexcept { return boundDivisor; }

        /** The published coefficient of one phase and tap of the short filter (for checks). */
        static float shortCoefficient (int phase, int tap) noexcept;

        /** One coefficient of a long phase filter, 0 <= phase < 4 for 0.125, 0.375, 0.625, 0.875. */
        float longCoefficient (int phase, int tap) const noexcept { return longTables[tap][phase]; }

    private:
        float interpolatedPeak (const float* shortHistory, const float* longHistory) const noexcept;

        float shortLeft[shortTaps] {}, shortRight[shortTaps] {};
        float longLeft[2 * longTaps] {}, longRight[2 * longTaps] {};
        // Both tables are stored tap by tap with the four phases side by side, so that the four dot products of
        // one channel advance together (four independent sums the compiler can keep in one vector register).
        alignas (16) float longTables[longTaps][phases] {};
        alignas (16) float shortTable[shortTaps][phases] {};
        int overLeft = 0, overRight = 0;
        float boundDivisor = 2.0228271f;
        int shortIndex = 0, longIndex = 0;
    };

    static constexpr float truePeakThreshold = 0.78523564f; // -2.1 dBFS
    static constexpr float sampleCeiling = 0.8912509f;      // -1.0 dBFS
    static constexpr int detectorDelay = 72;                // centre of the long interpolation kernel

    StereoLookaheadLimiter() = default;

    /** Sizes the delay lines and the sliding window for the rate and resets the signal state. The block size
        does not influence the limiter. Not on the audio thread (it allocates). */
    void prepare (double sampleRate, int blockSize);

    /** Clears the signal state: delay lines, detector, gain, attack, window and sample counter. */
    void reset() noexcept;

    /** Audio thread. Limits channels 0 and 1 in place (a mono buffer uses channel 0 for both detector inputs and
        writes channel 0 only); channels above 1 are not touched. An unprepared limiter or an empty buffer
        leaves a cleared buffer. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Pushes one required gain into the sliding-minimum window and returns the minimum over the last
        look-ahead + 72 samples. */
    float pushRequiredGain (float required) noexcept;

    bool isPrepared() const noexcept { return ! leftDelay.empty(); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getLookaheadSamples() const noexcept { return lookahead; }
    int getAttackSamples() const noexcept { return attackLength; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    /** The gain applied to the last delayed sample (1 when nothing is limited). */
    float getGain() const noexcept { return gain; }

private:
    void attackStepOnce() noexcept;

    double sampleRate = 48000.0;
    int lookahead = 144;
    int attackLength = 39;
    int delayWriteIndex = 0;
    float releaseCoefficient = 1.7359604e-4f; // 1 - e^(-1/5760)
    float gain = 1.0f;
    float targetGain = 1.0f;
    float attackStep = 0.0f;
    int attackSamplesLeft = 0;
    std::vector<float> leftDelay, rightDelay;
    TruePeakDetector4x detector;
    std::vector<float> windowValues;
    std::vector<std::uint64_t> windowStamps;
    int windowHead = 0, windowCount = 0;
    std::uint64_t sampleCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (StereoLookaheadLimiter)
};
