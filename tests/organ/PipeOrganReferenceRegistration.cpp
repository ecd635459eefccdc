// Test-only copy of the straightforward pipe organ (see PipeOrganReference.h).

#include "tests/organ/PipeOrganReference.h"

#include "organ/OrganTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace solmeaorgan::reference
{

namespace
{
    // Computes an organ's lookup tables, holds its registration and advances its control values
    // one sample at a time. prepare builds the tables, loads the default registration and ends in
    // reset, which snaps the gliding values to their targets. After that the setters mostly write
    // targets, and updateControlsAndWindLfos moves the current values towards them and derives
    // effectiveLevel and activeRankMask for each manual. Keys and couplers decide through
    // desiredGate which note slots belong in the live list, which activeSlots and slotPosition
    // hold between them. A setter that can make a manual audible again also puts the slots of its
    // held keys back in that list.
    constexpr double twoPi = 6.283185307179586476925286766559;

    // The row number is the rank index used throughout: by the level arrays, the bits of
    // activeRankMask, the pan hash, defaultRegistration, the names and pedalFullRank. Moving a row
    // means moving all of those with it.
    const PipeRankDefinition rankTable[pipeRankCount] = {
        { { 1, 0.46f, 0.3f, 0.2f, 0.14f, 0.1f, 0.072f, 0.052f, 0.037f, 0.027f, 0.019f, 0.013f }, 0, 8, 95, 58, 0.2f, 13, 0.07f, 1.25f, 0.86f, 0, 0, 0.82f },
        { { 1, 0.17f, 0.055f, 0.022f, 0.009f, 0.004f, 0.002f, 0.001f, 0, 0, 0, 0 }, 0, 24, 155, 105, 0.08f, 18, 0.045f, 0.75f, 0.78f, 0, 0.08f, 0.68f },
        { { 1, 0, 0.31f, 0, 0.135f, 0, 0.06f, 0, 0.027f, 0, 0.012f, 0 }, 0, 17, 145, 88, 0.12f, 16, 0.05f, 0.85f, 0.82f, 0, 0.18f, 0.72f },
        { { 1, 0, 0.39f, 0, 0.18f, 0, 0.082f, 0, 0.036f, 0, 0.016f, 0 }, -12, 32, 220, 120, 0.1f, 20, 0.038f, 0.68f, 0.76f, 0, 0.1f, 0.78f },
        { { 1, 0.44f, 0.28f, 0.18f, 0.12f, 0.08f, 0.055f, 0.038f, 0.026f, 0.018f, 0.012f, 0.008f }, 12, 6, 82, 48, 0.24f, 10, 0.082f, 1.45f, 0.66f, 0, 0.28f, 0.74f },
        { { 0, 0.78f, 0.64f, 0.49f, 0.35f, 0.24f, 0.16f, 0.11f, 0.075f, 0.05f, 0.034f, 0.022f }, 0, 4.5f, 72, 42, 0.35f, 8, 0.095f, 1.8f, 0.52f, 0, 0.52f, 0.72f },
        { { 1, 0.57f, 0.43f, 0.32f, 0.24f, 0.18f, 0.135f, 0.102f, 0.077f, 0.058f, 0.043f, 0.032f }, 0, 30, 180, 135, 0.18f, 20, 0.035f, 1.05f, 0.62f, 3.4f, 0.38f, 0.68f },
        { { 1, 0.83f, 0.68f, 0.55f, 0.45f, 0.37f, 0.3f, 0.245f, 0.198f, 0.158f, 0.125f, 0.098f }, 0, 11, 105, 72, 0.28f, 14, 0.06f, 1.35f, 0.68f, 0, 0.62f, 0.72f },
        { { 0.82f, 0.78f, 1, 0.91f, 0.74f, 0.57f, 0.43f, 0.32f, 0.235f, 0.17f, 0.121f, 0.085f }, 0, 8, 92, 54, 0.34f, 11, 0.075f, 1.55f, 0.72f, 0, 0.74f, 0.82f },
        { { 1, 0.27f, 0.125f, 0.062f, 0.032f, 0.017f, 0.009f, 0.005f, 0.003f, 0.002f, 0.001f, 0 }, 0, 20, 150, 96, 0.11f, 17, 0.042f, 0.8f, 0.66f, 0, 0.42f, 0.66f },
        { { 1, 0.32f, 0.13f, 0.055f, 0.024f, 0.011f, 0.005f, 0.002f, 0.001f, 0, 0, 0 }, -12, 38, 260, 145, 0.08f, 22, 0.028f, 0.55f, 0.84f, 0, 0.16f, 0.9f },
    };

    // Offsets in cents, one row for each temperament value and one column for each pitch class,
    // counted from C because note 60 % 12 is 0. Row 0 is equal temperament.
    const float temperamentTable[4][12] = {
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 1.8f, -2.2f, 1.1f, -1.4f, 2.0f, -0.6f, 1.3f, -2.0f, 1.7f, -1.1f, 0.5f },
        { 0, -4.2f, 3.1f, -5.8f, 2.2f, -2.7f, -6.4f, 2.8f, -3.5f, 4.0f, -5.0f, 1.2f },
        { 0, 2.4f, -7.8f, -1.8f, -9.6f, -5.2f, -1.4f, 1.6f, -7.0f, -9.2f, -5.8f, -10.6f },
    };

    // Rows are manuals and columns are ranks. loadDefaultRegistration copies this as raw bytes
    // into targetLevel, so the element type and both dimensions have to stay identical.
    constexpr float defaultRegistration[pipeManualCount][pipeRankCount] = {
        { 0.8f, 0.3f, 0.0f, 0.0f, 0.48f, 0.16f, 0.14f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.38f, 0.72f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.44f, 0.0f },
        { 0.18f, 0.0f, 0.0f, 0.54f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.84f },
    };

    // One tag for each manual, mixed with the seed in reset so that the manuals get separate
    // turbulence streams from a single seed.
    constexpr std::uint64_t windNoiseTags[pipeManualCount] = { 0xD1B54A32D192ED03ull, 0xA36A9465A325DA06ull, 0x751FDE9874B8C709ull };

    bool finiteWithin (double v, double lo, double hi) noexcept { return std::isfinite (v) && v >= lo && v <= hi; }

    /** Ranks that keep full level on manual 2 (the pedal division): Principal, Bourdon and Pedal. */
    constexpr bool pedalFullRank (int r) noexcept { return r == 0 || r == 3 || r == 10; }
}

//==============================================================================
const char* PipeOrganReferenceEngine::rankName (PipeOrganRank rank) noexcept
{
    static const char* const names[pipeRankCount] = { "Principal", "Flute", "Gedackt", "Bourdon", "Octave", "Mixture",
                                                      "Strings", "Reed", "Trumpet", "Choir", "Pedal" };
    return rank < pipeRankCount ? names[rank] : "";
}

const PipeRankDefinition& PipeOrganReferenceEngine::rankDefinition (PipeOrganRank rank) noexcept
{
    // An unknown rank gets the definition of rank 0, so the returned reference is valid for any
    // argument.
    return rankTable[rank < pipeRankCount ? rank : 0];
}

float PipeOrganReferenceEngine::temperamentCents (PipeOrganTemperament t, int pitchClass) noexcept
{
    // The double modulo brings negative pitch classes into 0..11: -1 % 12 is -1 in C++, and (-1 +
    // 12) % 12 gives 11.
    return t <= 3 ? temperamentTable[t][((pitchClass % 12) + 12) % 12] : 0.0f;
}

float PipeOrganReferenceEngine::defaultRankLevel (PipeOrganManual manual, PipeOrganRank rank) noexcept
{
    return (manual < pipeManualCount && rank < pipeRankCount) ? defaultRegistration[manual][rank] : 0.0f;
}

// Non-finite input becomes 0, and that includes positive infinity, which does not end up at 1.
float PipeOrganReferenceEngine::clampUnit (float x) noexcept { return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f; }

// Eases from 0 to 1 with zero slope at both ends; input outside 0..1 is limited first. For example
// 0.25 gives 2.5 * 0.0625 = 0.15625, and 0.5 gives 0.5.
float PipeOrganReferenceEngine::smoothstep (float x) noexcept
{
    const auto c = clampUnit (x);
    return (3.0f - 2.0f * c) * c * c;
}

// Gives the share of the remaining distance that a one-pole glide covers in each sample, with ms
// as its time constant. 24 ms at 48000 Hz is 1152 samples, so the result is about 0.000868 and
// roughly 63 % of a step is done after 24 ms.
float PipeOrganReferenceEngine::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * sampleRate * 0.001)));
}

// The same one-pole form as smoothingCoefficient, but set by a corner frequency: 3.2 Hz at 48000
// Hz gives about 0.000419.
float PipeOrganReferenceEngine::lowpassCoefficient (double sampleRate, double hz) noexcept
{
    return static_cast<float> (1.0 - std::exp (-twoPi * hz / sampleRate));
}

// This one is a multiplier for each sample, not a share of a distance. 6.907755 is ln 1000, so a
// value multiplied by it falls to a thousandth (-60 dB) after ms: 58 ms at 48000 Hz is 2784
// samples and a factor of about 0.99752.
float PipeOrganReferenceEngine::envelopeDecayCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (std::exp (-6.907755 / (ms * sampleRate * 0.001)));
}

std::uint64_t PipeOrganReferenceEngine::mixedHash (std::uint64_t x) noexcept { return solmeaorgan::mixedHash (x); }
double PipeOrganReferenceEngine::unitFromHash (std::uint64_t h) noexcept { return solmeaorgan::unitFromHash (h); }

// A xorshift step followed by a multiplication. The state keeps the value from before the
// multiplication, and the top 24 bits of the product are scaled to roughly -1..1. A state of 0
// would stay 0 and return -1 at each call, so seeds have to be non-zero.
float PipeOrganReferenceEngine::nextNoise (std::uint64_t& state) noexcept
{
    auto x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return static_cast<float> ((x * 0x2545F4914F6CDD1Dull) >> 40) * 1.192093e-7f - 1.0f;
}

float PipeOrganReferenceEngine::centsRatio (float cents) noexcept
{
    // 0.0005776227 is ln 2 / 1200, and the sum below is the exponential series up to the cubic
    // term. 100 cents gives x = 0.05776 and a ratio of about 1.05946. The error grows with the
    // size of the interval, so this suits small detunings.
    const auto x = cents * 0.0005776227f;
    return 1.0f + x + x * x * 0.5f + x * x * x * (1.0f / 6.0f);
}

//==============================================================================
PipeOrganReferenceEngine::PipeOrganReferenceEngine() noexcept
{
    ranks = rankTable;
    // -1 marks a slot that is not in the live list. The array has no initialiser of its own, and
    // slotIsLive and ensureActive read it even before prepare has run.
    std::fill (std::begin (slotPosition), std::end (slotPosition), static_cast<std::int16_t> (-1));

    for (auto& n : windNoise)
        n = 1;

    // Uses the default spec, so pipeFrequency and harmonicCount already return computed values on
    // an unprepared engine.
    rebuildFrequencies();
}

bool PipeOrganReferenceEngine::validSpec (const PipeOrganPrepareSpec& s) noexcept
{
    return finiteWithin (s.sampleRate, 32000.0, 384000.0) && s.maximumBlock >= 1 && s.maximumBlock <= 8192
        && s.quality <= 2 && s.temperament <= 3 && finiteWithin (s.tuningA, 400.0, 480.0)
        && finiteWithin (s.engineTrim, 0.0, 0.25) && finiteWithin (s.stereoWidth, 0.0, 1.0);
}

bool PipeOrganReferenceEngine::prepare (const PipeOrganPrepareSpec& newSpec) noexcept
{
    // Checked before anything is written, which is what leaves the engine untouched after a
    // refusal.
    if (! validSpec (newSpec))
        return false;

    spec = newSpec;
    spec.stereoWidth = spec.stereoWidth == 0.0f ? 0.0f : spec.stereoWidth; // a negative zero counts as 0
    buildSineTable();
    rebuildFrequencies();
    rebuildPanGains();
    // Sets maxHarmonics from the new quality and then counts the harmonics again, because
    // rebuildFrequencies has just counted them with the previous maximum. It also picks up
    // performanceAttackMs and performanceReleaseMs, which prepare does not clear.
    refreshQualityAndRankCoefficients();
    buildPipeWaveTables();

    const auto fs = spec.sampleRate;
    rankLevelCoefficient = smoothingCoefficient (fs, 24.0);
    swellCoefficient = smoothingCoefficient (fs, 34.0);
    crescendoCoefficient = smoothingCoefficient (fs, 55.0);
    windPressureCoefficient = lowpassCoefficient (fs, 3.2);
    windTurbulenceCoefficient = lowpassCoefficient (fs, 1.15);
    windJitterCoefficient = lowpassCoefficient (fs, 11.5);
    chiffLowCoefficient = lowpassCoefficient (fs, 1150.0);
    // The 7200 Hz limit applies at all accepted rates, since 0.38 * 32000 is already 12160.
    chiffBandCoefficient = lowpassCoefficient (fs, static_cast<float> (std::min (0.38 * fs, 7200.0)));
    dcPole = static_cast<float> (std::exp (-twoPi * 12.0 / fs));

    std::memset (coupler, 0, sizeof coupler);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        tremPhase[m] = 0.0f;
        tremDepth[m] = 0.42f;
        tremRate[m] = defaultPipeTremulantRates[m];
        tremEnabled[m] = false;
    }

    prepared = true;
    loadDefaultRegistration();
    // Has to follow loadDefaultRegistration, because it copies the targets into the current
    // levels. A prepared organ therefore starts at its registration without a glide, and with an
    // empty live list and no keys down.
    reset();
    return true;
}

void PipeOrganReferenceEngine::buildSineTable() noexcept
{
    // One full cycle without a repeated end point: entry 2048 is the peak, and entry 8192 does not
    // exist, so an index must wrap to 0.
    for (int i = 0; i < 8192; ++i)
        sine[i] = static_cast<float> (std::sin (twoPi * i / 8192.0));
}

void PipeOrganReferenceEngine::rebuildFrequencies() noexcept
{
    const auto t = spec.temperament <= 3 ? spec.temperament : 0;

    for (int r = 0; r < pipeRankCount; ++r)
    {
        for (int k = 0; k < 128; ++k)
        {
            // The pitch class is taken from the shifted note, which can be negative: key 0 with an
            // offset of -12 gives n = -12 and p = 0.
            const int n = k + rankTable[r].semitoneOffset;
            const int p = ((n % 12) + 12) % 12;
            // Key 69 with no offset in equal temperament has exponent 0 and gets exactly tuningA;
            // an offset of -12 halves it. The other temperaments do not pin A to the tuning: row 3
            // has -9.2 cents for pitch class 9, so a tuning of 440 gives about 437.7 Hz.
            const auto power = std::pow (2.0, (temperamentTable[t][p] * 0.01 + n - 69) / 12.0);
            frequency[r][k] = static_cast<float> (power) * spec.tuningA;
        }
    }

    // The counts derive from the frequencies, so they would be stale after a change of tuning,
    // temperament or rate without this call.
    rebuildHarmonicCounts();
}

void PipeOrganReferenceEngine::rebuildHarmonicCounts() noexcept
{
    // Harmonics are kept below 0.46 of the sample rate, a little under the Nyquist limit, to avoid
    // aliasing. At 48000 Hz the limit is 22080 Hz: a 440 Hz pipe has room for 50 and is cut to
    // maxHarmonics, a 4186 Hz pipe gets 5, and a pipe above the limit gets 0.
    const auto limit = static_cast<float> (0.46 * spec.sampleRate);

    for (int r = 0; r < pipeRankCount; ++r)
    {
        for (int k = 0; k < 128; ++k)
        {
            const auto fitting = std::floor (limit / std::max (0.001f, frequency[r][k]));
            harmonicCounts[r][k] = static_cast<std::uint8_t> (std::min<float> (static_cast<float> (maxHarmonics), std::max (0.0f, fitting)));
        }
    }
}

void PipeOrganReferenceEngine::rebuildPanGains() noexcept
{
    static constexpr float qualitySpread[3] = { 0.52f, 0.82f, 1.0f };
    static constexpr float manualOffset[pipeManualCount] = { -0.08f, 0.08f, 0.0f };
    const auto q = qualitySpread[spec.quality <= 2 ? spec.quality : 1];

    for (int m = 0; m < pipeManualCount; ++m)
    {
        for (int r = 0; r < pipeRankCount; ++r)
        {
            for (int k = 0; k < 128; ++k)
            {
                // Manual, rank and key sit in separate bit ranges, so no two pipes share a hash
                // input. The scatter depends only on the seed and these indices, so the same seed
                // gives the same pan positions again.
                const auto key = spec.seed ^ (std::uint64_t (m + 1) << 44) ^ (std::uint64_t (r + 1) << 28) ^ std::uint64_t (k + 1);
                const auto u = unitFromHash (mixedHash (key));
                // Low keys lie to the left and high keys to the right, up to 0.62 from the centre,
                // plus a small scatter and the manual's offset. A stereoWidth of 0 puts all the
                // pipes in the centre.
                const auto position = std::clamp (((2.0 * k / 127.0 - 1.0) * 0.62 + (2.0 * u - 1.0) * 0.075 + manualOffset[m])
                                                      * spec.stereoWidth * q, -1.0, 1.0);
                // Maps -1..1 to a quarter circle, so the squares of the two gains add up to 1 and
                // loudness does not depend on position. The centre gives pi/4 and about 0.7071 on
                // both sides.
                const auto angle = (position + 1.0) * twoPi / 8.0;
                panLeft[m][r][k] = static_cast<float> (std::cos (angle));
                panRight[m][r][k] = static_cast<float> (std::sin (angle));
            }
        }
    }
}

void PipeOrganReferenceEngine::refreshQualityAndRankCoefficients() noexcept
{
    static constexpr int harmonicsForQuality[3] = { 4, 8, 12 };
    maxHarmonics = harmonicsForQuality[spec.quality <= 2 ? spec.quality : 1];
    const auto fs = spec.sampleRate;

    for (int r = 0; r < pipeRankCount; ++r)
    {
        const auto& def = rankTable[r];
        // Only the harmonics that the quality allows are summed, so the gain changes with quality:
        // the second rank at quality 0 sums to 1.247 and gets about 0.802. The sum ignores the
        // lower harmonic counts of high keys, which share the gain of their rank.
        float total = 0.0f;

        for (int h = 0; h < maxHarmonics; ++h)
            total += std::abs (def.harmonics[h]);

        normalisation[r] = total > 0.0f ? 1.0f / total : 1.0f;
        // An override above 0 replaces the time of all ranks; 0 selects the rank's own.
        attackCoefficient[r] = smoothingCoefficient (fs, performanceAttackMs > 0.0f ? performanceAttackMs : def.attackMs);
        releaseCoefficient[r] = smoothingCoefficient (fs, performanceReleaseMs > 0.0f ? performanceReleaseMs : def.releaseMs);
        transientDecay[r] = envelopeDecayCoefficient (fs, def.transientDecayMs);
        chiffDecay[r] = envelopeDecayCoefficient (fs, def.chiffDecayMs);
    }

    rebuildHarmonicCounts();
}

void PipeOrganReferenceEngine::loadDefaultRegistration() noexcept
{
    std::memcpy (targetLevel, defaultRegistration, sizeof targetLevel);
    std::copy (std::begin (defaultPipeSwell), std::end (defaultPipeSwell), swellTarget);
    crescendoTarget = 0.0f;
    refreshTargetAudibility();

    if (prepared)
    {
        for (int m = 0; m < pipeManualCount; ++m)
            activateGatedSlots (m);
    }
    else
    {
        std::memcpy (currentLevel, targetLevel, sizeof currentLevel);
        std::copy (std::begin (swellTarget), std::end (swellTarget), swellCurrent);
        crescendoCurrent = crescendoTarget;
    }
}

// Clears keys, slots, queue, counters and filter memory, but keeps the registration targets,
// couplers, tremulant settings and tables. The noise is seeded again from the spec, so the
// turbulence repeats exactly after each reset.
void PipeOrganReferenceEngine::reset() noexcept
{
    for (auto& slot : slots)
        slot = NoteSlot {};

    std::memset (keyDown, 0, sizeof keyDown);
    std::fill (std::begin (slotPosition), std::end (slotPosition), static_cast<std::int16_t> (-1));
    activeCount = 0;
    queueCount = 0;
    rejectedEvents = renderedSamples = nonFiniteSamples = sampleTick = 0;

    std::memcpy (currentLevel, targetLevel, sizeof currentLevel);
    std::copy (std::begin (swellTarget), std::end (swellTarget), swellCurrent);
    crescendoCurrent = crescendoTarget;
    std::memset (effectiveLevel, 0, sizeof effectiveLevel);
    std::memset (activeRankMask, 0, sizeof activeRankMask);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        tremulantSine[m] = 0.0f;
        tremPhase[m] = 0.0f;
        // 1 is the resting pressure that the wind model moves around; starting from 0 would make
        // the organ swell up slowly.
        pressure[m] = 1.0f;
        turbulence[m] = turbulenceHold[m] = windDemand[m] = 0.0f;
        windNoise[m] = mixedHash (spec.seed ^ windNoiseTags[m]);

        if (windNoise[m] == 0) // xorshift never leaves 0
            windNoise[m] = 1;
    }

    dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0f;
    published = PipeOrganDiagnostics {};
}

//==============================================================================
bool PipeOrganReferenceEngine::desiredGate (int m, int k) const noexcept
{
    if (keyDown[m][k])
        return true;

    for (int a = 0; a < pipeManualCount; ++a)
        if (a != m && coupler[a][m] && keyDown[a][k])
            return true;

    return false;
}

// Appends the slot to the live list and records its place, keeping activeSlots[slotPosition[slot]]
// == slot. The early return prevents duplicates, so the list cannot outgrow its slotCount entries.
// Manual 1, key 60 is slot 188.
void PipeOrganReferenceEngine::ensureActive (int m, int k) noexcept
{
    const int slot = m * 128 + k;

    if (slotPosition[slot] >= 0)
        return;

    slotPosition[slot] = static_cast<std::int16_t> (activeCount);
    activeSlots[activeCount++] = static_cast<std::uint16_t> (slot);
}

// Applies the level formula of updateControlsAndWindLfos to the targets instead of the gliding
// values. The curve, the 0.72 factor and the 1.0e-6 limit must agree in both places, or this flag
// would contradict the level that the glide arrives at.
void PipeOrganReferenceEngine::refreshTargetAudibility() noexcept
{
    for (int m = 0; m < pipeManualCount; ++m)
    {
        targetAudible[m] = false;

        for (int r = 0; r < pipeRankCount; ++r)
        {
            const auto threshold = rankTable[r].crescendoThreshold;
            // A rank enters once the crescendo passes its threshold and reaches crescendoLevel at
            // 1. With a threshold of 0.5, a crescendo of 0.75 gives smoothstep (0.5), half of
            // crescendoLevel. The threshold has to stay below 1 to keep the divisor above 0.
            auto level = std::max (smoothstep ((clampUnit (crescendoTarget) - threshold) / (1.0f - threshold)) * rankTable[r].crescendoLevel,
                                   targetLevel[m][r]);

            if (m == 2 && ! pedalFullRank (r))
                level *= 0.72f;

            targetAudible[m] = targetAudible[m] || level > 1.0e-6f;
        }
    }
}

void PipeOrganReferenceEngine::activateGatedSlots (int m) noexcept
{
    for (int k = 0; k < 128; ++k)
        if (desiredGate (m, k))
            ensureActive (m, k);
}

bool PipeOrganReferenceEngine::slotIsLive (int manual, int key) const noexcept
{
    return manual >= 0 && manual < pipeManualCount && key >= 0 && key < 128 && slotPosition[manual * 128 + key] >= 0;
}

float PipeOrganReferenceEngine::pipeFrequency (int rank, int key) const noexcept
{
    return (rank >= 0 && rank < pipeRankCount && key >= 0 && key < 128) ? frequency[rank][key] : 0.0f;
}

int PipeOrganReferenceEngine::harmonicCount (int rank, int key) const noexcept
{
    return (rank >= 0 && rank < pipeRankCount && key >= 0 && key < 128) ? harmonicCounts[rank][key] : 0;
}

// Out-of-range indices are limited, not refused, so key 200 reads key 127. The reference shows the
// stored record whether or not the slot is live; slotIsLive tells which.
const PipeOrganReferenceEngine::PipeState& PipeOrganReferenceEngine::pipeState (int manual, int key, int rank) const noexcept
{
    const int m = std::clamp (manual, 0, pipeManualCount - 1), k = std::clamp (key, 0, 127), r = std::clamp (rank, 0, pipeRankCount - 1);
    return slots[m * 128 + k].pipes[r];
}

//==============================================================================
void PipeOrganReferenceEngine::setRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept
{
    if (manual >= pipeManualCount || rank >= pipeRankCount)
        return;

    // Any non-finite level, positive infinity included, turns the rank off, and negative levels
    // end in the same branch below.
    const auto limited = std::isfinite (level) ? std::min (level, 1.0f) : 0.0f;

    if (limited > 0.0f)
    {
        targetLevel[manual][rank] = limited;
        // Keys may be held on a manual whose slots have left the live list; they are put back so
        // that the rank can glide in without a new key stroke.
        activateGatedSlots (manual);
    }
    else
    {
        targetLevel[manual][rank] = 0.0f;
    }

    refreshTargetAudibility();
}

float PipeOrganReferenceEngine::targetRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept
{
    return (manual < pipeManualCount && rank < pipeRankCount) ? targetLevel[manual][rank] : 0.0f;
}

float PipeOrganReferenceEngine::currentRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept
{
    return (manual < pipeManualCount && rank < pipeRankCount) ? currentLevel[manual][rank] : 0.0f;
}

void PipeOrganReferenceEngine::setCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept
{
    if (from >= pipeManualCount || to >= pipeManualCount || from == to)
        return;

    coupler[from][to] = enabled;

    // Keys already held on the source manual need live slots on the destination at once. Disabling
    // removes nothing from the list: desiredGate simply stops counting the coupled keys.
    if (enabled)
        for (int k = 0; k < 128; ++k)
            if (keyDown[from][k])
                ensureActive (to, k);
}

bool PipeOrganReferenceEngine::couplerEnabled (PipeOrganManual from, PipeOrganManual to) const noexcept
{
    return from < pipeManualCount && to < pipeManualCount && from != to && coupler[from][to];
}

void PipeOrganReferenceEngine::setSwell (PipeOrganManual manual, float value) noexcept
{
    if (manual < pipeManualCount)
        swellTarget[manual] = clampUnit (value);
}

void PipeOrganReferenceEngine::setCrescendo (float value) noexcept
{
    const auto limited = std::isfinite (value) ? std::min (value, 1.0f) : 0.0f;

    if (limited > 0.0f)
    {
        crescendoTarget = limited;

        // The crescendo adds ranks on all manuals, so held keys are put back in the live list on
        // each of them, unlike in setRankLevel.
        for (int m = 0; m < pipeManualCount; ++m)
            activateGatedSlots (m);
    }
    else
    {
        crescendoTarget = 0.0f;
    }

    refreshTargetAudibility();
}

void PipeOrganReferenceEngine::setTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept
{
    if (manual >= pipeManualCount)
        return;

    tremEnabled[manual] = enabled;
    tremDepth[manual] = clampUnit (depth);

    // A non-finite rate keeps the previous one, whereas a non-finite depth becomes 0. The range
    // also keeps the phase step far below one cycle, so a single subtraction is enough to wrap it.
    if (std::isfinite (rateHz))
        tremRate[manual] = std::clamp (rateHz, 2.0f, 9.0f);
}

void PipeOrganReferenceEngine::setTemperament (PipeOrganTemperament t) noexcept
{
    // The frequencies depend only on the temperament, tuning and rate, all already applied when it is unchanged.
    if (t > 3 || t == spec.temperament)
        return;

    // Kept in the spec, so a later prepare replaces it with the temperament of the new spec.
    spec.temperament = t;
    rebuildFrequencies();
}

void PipeOrganReferenceEngine::setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept
{
    const auto attack = (std::isfinite (attackMs) && attackMs > 0.0f) ? std::clamp (attackMs, 0.02f, 2000.0f) : 0.0f;
    const auto release = (std::isfinite (releaseMs) && releaseMs > 0.0f) ? std::clamp (releaseMs, 0.02f, 12000.0f) : 0.0f;

    if (attack == performanceAttackMs && release == performanceReleaseMs)
        return;

    performanceAttackMs = attack;
    performanceReleaseMs = release;

    // Before prepare the times are only stored, and prepare turns them into coefficients for the
    // actual sample rate.
    if (prepared)
        refreshQualityAndRankCoefficients();
}

//==============================================================================
void PipeOrganReferenceEngine::updateControlsAndWindLfos() noexcept
{
    crescendoCurrent += (crescendoTarget - crescendoCurrent) * crescendoCoefficient;

    // The crescendo curve of each rank is the same on every manual.
    const auto x = clampUnit (crescendoCurrent);
    float crescendoCurve[pipeRankCount];

    for (int r = 0; r < pipeRankCount; ++r)
    {
        const auto threshold = rankTable[r].crescendoThreshold;
        crescendoCurve[r] = smoothstep ((x - threshold) / (1.0f - threshold)) * rankTable[r].crescendoLevel;
    }

    // A new turbulence value is drawn every 128 samples, about 375 times a second at 48000 Hz, and
    // smoothed in between. reset sets sampleTick to 0, so the first update draws one.
    const bool turbulenceStep = (sampleTick % 128u) == 0;
    const auto fs = static_cast<float> (spec.sampleRate);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        for (int r = 0; r < pipeRankCount; ++r)
            currentLevel[m][r] += (targetLevel[m][r] - currentLevel[m][r]) * rankLevelCoefficient;

        swellCurrent[m] += (swellTarget[m] - swellCurrent[m]) * swellCoefficient;

        // The phase is counted in cycles, 0..1, and runs even while the tremulant is off, so
        // switching it on does not restart it.
        tremPhase[m] += tremRate[m] / fs;

        if (tremPhase[m] >= 1.0f)
            tremPhase[m] -= 1.0f;

        tremulantSine[m] = std::sin (static_cast<float> (twoPi) * tremPhase[m]);

        if (turbulenceStep)
            turbulenceHold[m] = nextNoise (windNoise[m]);

        turbulence[m] += (turbulenceHold[m] - turbulence[m]) * windTurbulenceCoefficient;

        // Wind demand lowers the pressure by at most 0.07: a demand of 0.03 without turbulence
        // aims at 0.97. The pressure then follows slowly through its own low-pass.
        const auto target = std::clamp (1.0f + 0.006f * turbulence[m] - std::min (windDemand[m], 0.07f), 0.925f, 1.018f);
        pressure[m] += (target - pressure[m]) * windPressureCoefficient;
        // Cleared once it has been read, so demand added after this point counts at the next
        // update and does not pile up from sample to sample.
        windDemand[m] = 0.0f;

        std::uint16_t mask = 0;

        for (int r = 0; r < pipeRankCount; ++r)
        {
            // The crescendo and the drawn level do not add up; the louder one counts, so a rank
            // already drawn higher is not changed by the crescendo.
            auto level = std::max (crescendoCurve[r], currentLevel[m][r]);

            if (m == 2 && ! pedalFullRank (r))
                level *= 0.72f;

            effectiveLevel[m][r] = level;

            // A fading level approaches 0 without reaching it soon, so this limit decides when the
            // rank's bit is dropped. From 0.8 with the 24 ms glide that takes about 13.6 time
            // constants, or 326 ms. The 16-bit mask has room for 16 ranks.
            if (level > 1.0e-6f)
                mask = static_cast<std::uint16_t> (mask | (1u << r));
        }

        activeRankMask[m] = mask;
    }
}

} // namespace solmeaorgan::reference
