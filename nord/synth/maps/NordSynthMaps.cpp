/*
 * Panel values become engine units through three kinds of mapping: direct table lookup,
 * interpolation between table points, and closed formulas. Float knobs first pass through
 * finiteOrZero or an explicit finiteness test, then a clamp, so that later casts and table indexes
 * stay in range. Tempo-synced variants turn the knob into an index of a beat-length table and
 * combine that length with beatsPerSecond. Cutoff, delay and level also have inverse functions
 * that share the constants of the forward direction, so a change to an anchor or knee affects
 * both.
 */
#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belvarion::nord
{

namespace
{
    struct KnobAnchor
    {
        int knob;
        int value;
    };

    /** Linear interpolation through anchors, rounded half away from zero: the integer tables are built at
        compile time from the instrument's telling rows. */
    template <size_t Size, size_t AnchorCount>
    constexpr std::array<int16_t, Size> interpolateAnchors (const KnobAnchor (&anchors)[AnchorCount])
    {
        std::array<int16_t, Size> table {};

        for (size_t a = 0; a + 1 < AnchorCount; ++a)
        {
            const auto from = anchors[a];
            const auto to = anchors[a + 1];

            for (int k = from.knob; k <= to.knob; ++k)
            {
                const long numerator = (long) (to.value - from.value) * (k - from.knob);
                const long span = to.knob - from.knob;
                // Integer division truncates toward zero, so a falling segment is negated, rounded
                // and negated back. For arp knob 3, between (2, 36) and (16, 108), this is (2 * 72
                // + 14) / 28 = 5, giving 41.
                const long step = numerator >= 0 ? (2 * numerator + span) / (2 * span)
                                                 : -((-2 * numerator + span) / (2 * span));
                table[(size_t) k] = (int16_t) (from.value + step);
            }
        }

        return table;
    }

    constexpr KnobAnchor arpAnchors[] = { { 0, 32 }, { 1, 32 }, { 2, 36 }, { 16, 108 }, { 32, 168 }, { 48, 216 },
                                          { 64, 284 }, { 80, 408 }, { 96, 636 }, { 112, 1264 }, { 120, 1820 },
                                          { 126, 2312 }, { 127, 2400 } };

    // Values must not rise with the delay, because nordDelaySeconds runs a binary search over the
    // resulting table.
    constexpr KnobAnchor delayAnchors[] = { { 0, 16383 }, { 19, 16383 }, { 20, 16256 }, { 21, 16194 }, { 50, 14592 },
                                            { 100, 13537 }, { 200, 11503 }, { 300, 10368 }, { 400, 8448 },
                                            { 500, 5248 }, { 600, 3328 }, { 750, 2048 }, { 1000, 1280 },
                                            { 1200, 640 }, { 1400, 184 }, { 1499, 2 }, { 1500, 0 } };

    // Lengths in beats, falling; two places further on is half the length, and index 8 is one
    // beat.
    constexpr float straightTripletBeats[17] = { 16.0f, 10.666667f, 8.0f, 5.3333335f, 4.0f, 2.6666667f, 2.0f,
                                                 1.3333334f, 1.0f, 0.6666667f, 0.5f, 0.33333334f, 0.25f,
                                                 0.16666667f, 0.125f, 0.083333336f, 0.0625f };

    constexpr float delayBeats[17] = { 2.0f, 1.5f, 1.3333334f, 1.16f, 1.0f, 0.75f, 0.6666667f, 0.58f, 0.5f, 0.375f,
                                       0.33333334f, 0.29f, 0.25f, 0.16666667f, 0.125f, 0.083333336f, 0.0625f };

    // Short rows are padded with zeros, which would mean silence; analogLastWave keeps the lookup
    // off them.
    constexpr float stage4AnalogLevel[8][9] = {
        { 0.2485f, 0.2489f, 0.2477f, 0.1737f, 0.1987f, 0.2469f, 0.2485f },
        { 0.2477f, 0.2477f, 0.2477f },
        { 0.25f, 0.25f, 0.2477f, 0.175f, 0.2f, 0.25f, 0.25f, 0.25f, 0.25f },
        { 0.249f, 0.2479f, 0.1737f, 0.4968f, 0.2488f },
        { 0.249f, 0.2486f, 0.2489f, 0.2488f, 0.2482f, 0.2486f, 0.2488f },
        { 0.2477f, 0.2477f, 0.2477f, 0.2477f, 0.2477f, 0.2477f },
        { 0.2477f, 0.2481f, 0.25f, 0.25f, 0.25f },
        { 0.25f, 0.25f, 0.25f } };

    // Highest valid wave per category, one less than the catalogue's analog wave counts.
    constexpr int analogLastWave[8] = { 6, 2, 8, 4, 6, 5, 4, 2 };

    // By sensitivity 0 to 3, these are about 0, -6, -12 and -18 dB at velocity 0, and the next row
    // 0, +2, +4 and +6 dB at full velocity.
    constexpr float velocityGainAtZero[4] = { 1.0f, 0.50118723f, 0.25118864f, 0.12589253f };
    constexpr float velocityGainAtFull[4] = { 1.0f, 1.2589254f, 1.5848932f, 1.9952623f };

    struct LevelAnchor
    {
        float knob;
        float db;
    };

    // Both columns must rise, because the two level conversions take the first segment whose upper
    // end reaches the input, one searching by knob and the other by dB.
    constexpr LevelAnchor levelDbAnchors[6] = { { 10.0f, -38.0f }, { 32.0f, -24.0f }, { 54.0f, -14.5f },
                                                { 77.0f, -8.6f }, { 100.0f, -4.2f }, { 127.0f, 0.0f } };

    // Has to equal the first anchor's dB value, so that the straight line below knob 10 meets the
    // curve.
    constexpr float levelGainAt10 = 0.012589254f;   // -38 dB

    int clampKnob (int knob) noexcept { return std::clamp (knob, 0, 127); }

    // std::clamp passes a NaN through, and casting that to an integer is undefined, so this runs
    // before the clamps.
    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** Rounded knob for the tempo-synced divisions, half away from zero. */
    int roundedKnob (float knob) noexcept
    {
        // The inner clamp keeps std::lround within reach of an int; the outer one then limits the
        // result to the knob range.
        return std::clamp ((int) std::lround (std::clamp (finiteOrZero (knob), -1.0f, 128.0f)), 0, 127);
    }

    float beatsPerSecond (float bpm) noexcept
    {
        // Written as a negated comparison so that a NaN tempo also lands here; 0.5 is the 30 bpm
        // floor in beats per second.
        if (! (bpm >= 30.0f))
            return 0.5f;

        return std::min (bpm, 300.0f) / 60.0f;
    }

    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    uint32_t floatBits (float f) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    float bitsToFloat (uint32_t bits) noexcept
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
}

namespace fw
{
    const std::array<float, 128> kSynAttackSec = {
        0.0005f, 0.0006f, 0.0007088f, 0.0008372f, 0.000989f, 0.001168f, 0.00138f, 0.00163f,
        0.001926f, 0.002275f, 0.002687f, 0.003174f, 0.003749f, 0.004429f, 0.005232f, 0.00618f,
        0.0073f, 0.008273f, 0.009375f, 0.01062f, 0.01204f, 0.01364f, 0.01546f, 0.01752f,
        0.01985f, 0.0225f, 0.0255f, 0.02889f, 0.03274f, 0.03711f, 0.04205f, 0.04765f,
        0.054f, 0.0597f, 0.066f, 0.07297f, 0.08067f, 0.08919f, 0.09861f, 0.109f,
        0.1205f, 0.1332f, 0.1473f, 0.1629f, 0.1801f, 0.1991f, 0.2201f, 0.2433f,
        0.269f, 0.2924f, 0.3178f, 0.3454f, 0.3754f, 0.408f, 0.4434f, 0.4819f,
        0.5238f, 0.5693f, 0.6188f, 0.6725f, 0.731f, 0.7944f, 0.8635f, 0.9385f,
        1.02f, 1.096f, 1.177f, 1.265f, 1.359f, 1.459f, 1.568f, 1.684f,
        1.809f, 1.944f, 2.088f, 2.243f, 2.41f, 2.589f, 2.781f, 2.988f,
        3.21f, 3.417f, 3.637f, 3.872f, 4.121f, 4.387f, 4.669f, 4.97f,
        5.291f, 5.632f, 5.995f, 6.381f, 6.792f, 7.23f, 7.696f, 8.192f,
        8.72f, 9.241f, 9.794f, 10.38f, 11.0f, 11.61f, 12.25f, 12.93f,
        13.65f, 14.4f, 15.2f, 16.04f, 16.93f, 17.87f, 18.85f, 19.9f,
        21.0f, 22.1f, 23.26f, 24.49f, 25.77f, 27.13f, 28.55f, 30.05f,
        31.63f, 33.29f, 35.04f, 36.88f, 38.82f, 40.85f, 43.0f, 45.0f };

    const std::array<float, 128> kSynDecayReleaseSec = {
        0.003f, 0.0035f, 0.003968f, 0.004499f, 0.0051f, 0.005782f, 0.006556f, 0.007432f,
        0.008426f, 0.009553f, 0.01083f, 0.01228f, 0.01392f, 0.01578f, 0.01789f, 0.02029f,
        0.023f, 0.0255f, 0.02828f, 0.03135f, 0.03476f, 0.03854f, 0.04273f, 0.04738f,
        0.05254f, 0.05825f, 0.06459f, 0.07161f, 0.0794f, 0.08804f, 0.09761f, 0.1082f,
        0.12f, 0.1306f, 0.1422f, 0.1548f, 0.1685f, 0.1835f, 0.1997f, 0.2175f,
        0.2367f, 0.2577f, 0.2806f, 0.3054f, 0.3325f, 0.362f, 0.394f, 0.429f,
        0.467f, 0.5021f, 0.5399f, 0.5805f, 0.6241f, 0.6711f, 0.7216f, 0.7758f,
        0.8342f, 0.8969f, 0.9644f, 1.037f, 1.115f, 1.199f, 1.289f, 1.386f,
        1.49f, 1.587f, 1.691f, 1.801f, 1.919f, 2.044f, 2.178f, 2.32f,
        2.472f, 2.633f, 2.805f, 2.988f, 3.183f, 3.391f, 3.613f, 3.849f,
        4.1f, 4.335f, 4.583f, 4.846f, 5.124f, 5.417f, 5.728f, 6.056f,
        6.403f, 6.77f, 7.158f, 7.568f, 8.002f, 8.461f, 8.945f, 9.458f,
        10.0f, 10.47f, 10.95f, 11.47f, 12.0f, 12.67f, 13.37f, 14.12f,
        14.91f, 15.74f, 16.61f, 17.54f, 18.52f, 19.55f, 20.64f, 21.79f,
        23.0f, 24.05f, 25.15f, 26.3f, 27.5f, 28.76f, 30.07f, 31.45f,
        32.89f, 34.39f, 35.96f, 37.6f, 39.32f, 41.12f, 43.0f, 45.0f };

    const std::array<int16_t, 128> kArpStepsPerMinute = interpolateAnchors<128> (arpAnchors);

    const std::array<int16_t, 1501> kDelayKnobByMs = interpolateAnchors<1501> (delayAnchors);
}

const float kCutoffKneeHz = 11839.8212890625f;

float nordKnobToAttackSeconds (int knob) noexcept
{
    return fw::kSynAttackSec[(size_t) clampKnob (knob)];
}

float nordKnobToDecayReleaseSeconds (int knob, bool* atTop) noexcept
{
    if (atTop != nullptr)
        *atTop = knob >= 127;

    return fw::kSynDecayReleaseSec[(size_t) clampKnob (knob)];
}

float nordKnobToEnvSeconds (int knob, bool) noexcept
{
    return nordKnobToDecayReleaseSeconds (knob, nullptr);
}

float nordKnobToCutoffHz (float knob) noexcept
{
    const auto x = std::clamp (finiteOrZero (knob), 0.0f, 127.0f);

    // Twelve knob steps make an octave up to 117 (knob 60 is 440 Hz), then seven do, reaching
    // about 31.9 kHz at 127. Both formulas give kCutoffKneeHz at 117, so there is no jump.
    if (x <= 117.0f)
        return (float) (440.0 * std::exp2 (((double) x - 60.0) / 12.0));

    return (float) ((double) kCutoffKneeHz * std::exp2 (((double) x - 117.0) / 7.0));
}

float nordCutoffHzToKnob (float hz) noexcept
{
    // 13.75 Hz is knob 0, five octaves below 440. Returning here also keeps zero and negative
    // input away from the logarithm; infinity gives 0 as well.
    if (! std::isfinite (hz) || hz <= 13.75f)
        return 0.0f;

    const auto knob = hz <= kCutoffKneeHz ? 12.0 * std::log2 ((double) hz / 440.0) + 60.0
                                          : 7.0 * std::log2 ((double) hz / (double) kCutoffKneeHz) + 117.0;
    return (float) std::clamp (knob, 0.0, 127.0);
}

float nordKnobToLfoHz (float knob) noexcept
{
    const auto x = finiteOrZero (knob);

    // The same rate the formula gives for knob 0; from there each 9 knob steps double it, up to
    // about 523 Hz at 127.
    if (x < 0.0f)
        return 0.029569408f;

    return (float) (523.25116 * std::exp2 (((double) std::min (x, 127.0f) - 127.0) / 9.0));
}

float nordOscillatorLevel (NordSynthOscBank bank, int category, int wave) noexcept
{
    if (bank == sampleBank)
        return 0.49134156f;

    if (bank == analogBank && category >= 0 && category <= 7)
        return stage4AnalogLevel[category][std::clamp (wave, 0, analogLastWave[category])];

    // Reached by the FM and wave banks, and by an analog category outside 0..7.
    return 0.25f;
}

float nordSynthVelocityGain (int sensitivity, int velocity) noexcept
{
    const auto s = (size_t) std::clamp (sensitivity, 0, 3);
    // Velocity becomes a fraction of 2^31: 64 gives exactly one half. 127 is set apart because
    // shifting it would give only 127/128 and miss the full gain.
    const uint64_t t = velocity >= 127 ? 0x7fffffffull : (uint64_t) std::clamp (velocity, 0, 127) << 24;
    const uint64_t z = floatBits (velocityGainAtZero[s]);
    const uint64_t f = floatBits (velocityGainAtFull[s]);

    // Interpolating in the floats' bit patterns is close to linear in decibels.
    const auto bits = (uint32_t) z - (uint32_t) ((z * t) >> 31) + (uint32_t) ((f * t) >> 31);
    return bitsToFloat (bits);
}

float nordLfoRateHz (float knob, bool synced, float bpm) noexcept
{
    if (! synced)
        return nordKnobToLfoHz (knob);

    // Splits the knob into 17 steps, index 0 to 16. Knob 64 gives index 8, one beat, so 2 Hz at
    // 120 bpm.
    const auto index = roundedKnob (knob) * 17 / 128;
    return beatsPerSecond (bpm) / straightTripletBeats[index];
}

float nordArpStepHz (float knob, bool synced, float bpm) noexcept
{
    if (synced)
    {
        // Nine steps starting at index 6, so from 2 beats to 0.125 beat. Knob 64 gives index 10,
        // half a beat, or 4 steps per second at 120 bpm.
        const auto index = 6 + roundedKnob (knob) * 9 / 128;
        return beatsPerSecond (bpm) / straightTripletBeats[index];
    }

    const auto a = std::clamp (finiteOrZero (knob), 0.0f, 127.0f);
    const auto i = (int) a;
    const auto& table = fw::kArpStepsPerMinute;
    const auto low = (float) table[(size_t) i];
    // The limit keeps the upper neighbour inside the table; at knob 127 both ends are the last
    // entry, giving 2400 / 60 = 40 steps per second.
    const auto high = (float) table[(size_t) std::min (i, 126) + 1];
    return (low + (high - low) * (a - (float) i)) / 60.0f;
}

int nordArpRangeSemitones (float knob) noexcept
{
    const auto x = std::clamp (finiteOrZero (knob), 0.0f, 127.0f);
    // The factor is 48 / 127, so the top of the knob is 48 semitones and knob 64 gives 24.
    return (int) std::nearbyint (x * 0.37795275f);   // ties to even under the default rounding mode
}

float nordMod1ClockHz (float knob, float bpm) noexcept
{
    // Fifteen steps, index 0 to 14, so the two shortest divisions are not used. Knob 64 gives
    // index 7, or 1.5 Hz at 120 bpm.
    const auto index = roundedKnob (knob) * 15 / 128;
    return beatsPerSecond (bpm) / straightTripletBeats[index];
}

float nordDelaySeconds (float knob, bool synced, float bpm) noexcept
{
    const auto x = std::clamp (finiteOrZero (knob), 0.0f, 16383.0f);

    if (synced)
    {
        const auto c = (int) std::lround (x);
        const auto index = std::min (c * 17 / 16384, 16);
        // Slow tempos reach the upper limit: 2 beats at 30 bpm would be 4 s and is held at 1.8 s.
        return std::clamp (delayBeats[index] / beatsPerSecond (bpm), 0.02f, 1.8f);
    }

    // The smallest delay in 20..1500 ms whose knob value is at most x, over the falling table.
    const auto& table = fw::kDelayKnobByMs;
    int low = 20, high = 1500;

    // The answer stays within low..high throughout. One exists for each clamped x because the
    // entry at 1500 ms is 0.
    while (low < high)
    {
        const int mid = (low + high) / 2;

        if ((float) table[(size_t) mid] <= x)
            high = mid;
        else
            low = mid + 1;
    }

    auto ms = (float) low;

    // Steps back by the fraction of a millisecond that x lies above the found entry. For x = 14000
    // the entries at 78 and 79 ms are 14001 and 13980, so the result is 79 - 20/21, about 78.05
    // ms. At 20 ms there is no step back, so knob values from 16256 up all give 20 ms.
    if (low > 20 && table[(size_t) low - 1] > table[(size_t) low])
        ms -= (x - (float) table[(size_t) low]) / (float) (table[(size_t) low - 1] - table[(size_t) low]);

    return ms * 0.001f;
}

float nordDelaySecondsToKnob (float seconds) noexcept
{
    // The 20 ms floor means the largest value returned is 16256: a knob of 16383 does not come
    // back as 16383 after a round trip.
    const auto ms = std::clamp (finiteOrZero (seconds) * 1000.0f, 20.0f, 1500.0f);
    const auto a = (int) ms;
    const auto& table = fw::kDelayKnobByMs;
    const auto low = (float) table[(size_t) a];
    const auto high = (float) table[(size_t) std::min (a, 1499) + 1];
    return low + (high - low) * (ms - (float) a);
}

float nordReverbWet (float knob) noexcept
{
    const auto x = std::clamp (finiteOrZero (knob), 0.0f, 127.0f);

    // The curve below gives about 0.984 at 126 and would reach only 0.992 at 127, so the last step
    // is a straight line up to 1. Knob 64 gives 0.375.
    if (x > 126.0f)
        return 0.984131f + (x - 126.0f) * 0.015869021f;

    const auto u = x / 128.0f;
    return u * u * (2.0f - u);
}

float nordLevelToLinearGain (float level) noexcept
{
    if (! std::isfinite (level) || ! (level > 0.0f))
        return 0.0f;

    if (level >= 127.0f)
        return 1.0f;

    // A dB scale cannot reach silence, so the lowest part fades linearly to 0; level 5 gives half
    // the gain of level 10.
    if (level <= 10.0f)
        return level / 10.0f * levelGainAt10;

    for (size_t i = 0; i + 1 < std::size (levelDbAnchors); ++i)
    {
        const auto& a = levelDbAnchors[i];
        const auto& b = levelDbAnchors[i + 1];

        if (level <= b.knob)
        {
            // Interpolates in dB, not in gain: level 43 is halfway from 32 to 54, so -19.25 dB, a
            // gain of about 0.109.
            const auto db = (double) a.db + ((double) b.db - a.db) * ((double) level - a.knob) / ((double) b.knob - a.knob);
            return (float) std::pow (10.0, db / 20.0);
        }
    }

    return 1.0f;
}

float nordLinearGainToLevelKnob (float gain) noexcept
{
    if (! std::isfinite (gain) || ! (gain > 0.0f))
        return 0.0f;

    if (gain >= 1.0f)
        return 127.0f;

    // Mirrors the linear part of nordLevelToLinearGain and keeps gains below the first anchor out
    // of the search.
    if (gain <= levelGainAt10)
        return gain / levelGainAt10 * 10.0f;

    const auto db = 20.0 * std::log10 ((double) gain);

    for (size_t i = 0; i + 1 < std::size (levelDbAnchors); ++i)
    {
        const auto& a = levelDbAnchors[i];
        const auto& b = levelDbAnchors[i + 1];

        if (db <= b.db)
        {
            // The same segment solved for the knob: a gain of 0.5 is -6.02 dB, between the anchors
            // at 77 and 100, and gives about 90.5.
            const auto knob = (double) a.knob + ((double) b.knob - a.knob) * (db - a.db) / ((double) b.db - a.db);
            return (float) std::clamp (knob, 0.0, 127.0);
        }
    }

    return 127.0f;
}

} // namespace belvarion::nord
