#pragma once

// The tone source of the tonewheel organ: 96 sine wheels at equal-tempered pitches (one bank read by all three
// manuals), the drawbar-to-wheel foldback, and the imperfections of an electromechanical generator (leakage of
// unplayed wheels, crosstalk of neighbours, mains hum, filtered noise). Audio-thread objects without locks; the
// engine prepares them and calls them once per sample.

#include "organ/OrganTypes.h"
#include "organ/tonewheel/OrganWideLanes.h"

#include <array>
#include <cstdint>

namespace solmeaorgan
{

class TonewheelBank
{
public:
    static constexpr int numWheels = 96;

    /** False (nothing changed) for a sample rate that is not finite or outside 32000..384000. Every wheel gets a
        fixed random detune within +-detuneCents (clamped to 0..2) and a seeded start phase. */
    bool prepare (double sampleRate, std::uint64_t seed, double detuneCents) noexcept;
    void resetPhases() noexcept;

    /** One sample for every wheel. */
    void advance() noexcept
    {
        if (wideLanes)
            rotateWide();
        else
            rotate();

        if (++renormCounter >= 2048)
            renormalise();
    }

    /** The owner's thread, between samples: true turns the wheels eight at a time where the processor has AVX2
        (the same bits); on by default where it has them. Asking for them elsewhere leaves the baseline. */
    void useWideLanes (bool wide) noexcept { wideLanes = wide && dsp::wideLanesAvailable(); }
    bool usesWideLanes() const noexcept { return wideLanes; }

    float sample (int wheel) const noexcept { return static_cast<unsigned> (wheel) < numWheels ? sinState[wheel] : 0.0f; }
    /** Every wheel's sample times its weight, summed: what a busbar carrying those wheel levels sounds. */
    float weightedSum (const float* weights) const noexcept
    {
        // Eight partial sums the compiler can keep in vector registers.
        float partial[8] {};

        for (int k = 0; k < numWheels; k += 8)
            for (int j = 0; j < 8; ++j)
                partial[j] += weights[k + j] * sinState[k + j];

        return ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
    }
    double frequency (int wheel) const noexcept;
    double frequencyForMidi (int note) const noexcept;
    bool isPrepared() const noexcept { return prepared; }

    static double equalTemperedFrequency (int note) noexcept;

private:
    void rotate() noexcept
    {
        for (int k = 0; k < numWheels; ++k)
        {
            const auto c = cosState[k], s = sinState[k];
            cosState[k] = c * rotCos[k] - s * rotSin[k];
            sinState[k] = s * rotCos[k] + c * rotSin[k];
        }
    }

    /** rotate() in AVX2 lanes (OrganWideLanes.cpp). */
    void rotateWide() noexcept;
    void renormalise() noexcept;

    alignas (32) float cosState[numWheels] {};
    alignas (32) float sinState[numWheels] {};
    alignas (32) float rotCos[numWheels] {};
    alignas (32) float rotSin[numWheels] {};
    double frequencies[numWheels] {};
    double rate = 48000.0;
    std::uint64_t seed = 0;
    std::uint32_t renormCounter = 0;
    bool prepared = false;
    bool wideLanes = dsp::wideLanesAvailable();
};

static_assert (TonewheelBank::numWheels % 8 == 0, "the wide rotation turns eight wheels at a time");

struct FoldbackResult
{
    std::int32_t requestedMidi = 0;
    std::int32_t foldedMidi = 0;
    std::int32_t wheel = -1;
    std::int32_t octaveShift = 0;
    bool valid = false;
};

struct HarmonicFoldback
{
    struct Definition
    {
        const char* footage;
        std::int32_t semitoneOffset;
        std::int32_t lowestMidi;
        std::int32_t highestMidi;
    };

    /** The nine drawbars in footage order 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'. */
    static const std::array<Definition, 9>& definitions() noexcept;

    /** Which wheel drawbar `drawbar` of MIDI note `note` sounds, folded by octaves into the drawbar's range. */
    static FoldbackResult map (int drawbar, int note) noexcept;
};

struct TonewheelCharacterParameters
{
    float leakage = 0.08f;
    float crosstalk = 0.05f;
    float hum = 0.0f;
    float age = 0.12f;
    float noise = 0.0f;
    float transformer = 0.32f;
    float humHz = 60.0f;
    float smoothingMs = 40.0f;
};

class TonewheelCharacter
{
public:
    bool prepare (double sampleRate, std::uint64_t seed, const TonewheelCharacterParameters& parameters) noexcept;
    void reset() noexcept;
    void setParameters (const TonewheelCharacterParameters& parameters) noexcept;
    const TonewheelCharacterParameters& targetParameters() const noexcept { return target; }

    /** Advances smoothing, hum and noise and computes this sample's leakage value. */
    void beginSample (const TonewheelBank& bank) noexcept;
    float leakageSample() const noexcept { return leakage; }
    /** The crosstalk level before the per-key amount: crosstalkSample is this times the neighbours' mix times
        (0.44 amount + 0.78). */
    float crosstalkLevel() const noexcept { return prepared ? (0.0095f * current.age + 0.0035f) * current.crosstalk : 0.0f; }
    /** Neighbouring wheels bleeding into wheel `wheel`, growing with `amount` (0..1). */
    float crosstalkSample (const TonewheelBank& bank, int wheel, float amount) const noexcept
    {
        if (! prepared || wheel < 0 || wheel > 95)
            return 0.0f;

        const auto x = (amount >= 0.0f && amount <= 1.0f) ? amount : (amount > 1.0f ? 1.0f : 0.0f);
        const auto a = bank.sample (wheel == 0 ? 1 : wheel - 1);
        const auto b = bank.sample (wheel == 95 ? wheel - 1 : wheel + 1);
        const auto c = bank.sample (wheel >= 84 ? wheel - 12 : wheel + 12);
        return (0.47f * a - 0.36f * b + 0.17f * c) * (0.0095f * current.age + 0.0035f) * current.crosstalk * (0.44f * x + 0.78f);
    }

    static bool validSampleRate (double sampleRate) noexcept;
    static TonewheelCharacterParameters sanitise (const TonewheelCharacterParameters& p, double sampleRate) noexcept;
    static float smoothingCoefficient (double sampleRate, double ms) noexcept;

private:
    std::uint8_t sourceWheels[8] {};
    float sourceWeights[8] {};
    TonewheelCharacterParameters target;
    TonewheelCharacterParameters current;
    double rate = 48000.0;
    std::uint64_t seed = 0;
    std::uint64_t noiseState = 1;
    float coefficient = 1.0f;
    float humPhase = 0.0f;
    float humIncrement = 0.0f;
    float lowPassedNoise = 0.0f;
    float leakage = 0.0f;
    bool prepared = false;
};

} // namespace solmeaorgan
