#pragma once

// The FM voice's arithmetic (private to the synth engine's sources): the phase increment of a pitch, the operator
// settings that follow pitch, control and ratio, and the renderer that runs several voices' operators side by side
// in vector lanes.
//
// The functions here are templates over the number type: `double` for one voice, or a GCC vector of doubles for
// several voices in lanes. Every lane does exactly the scalar arithmetic, in the same order (the files that run
// them are built without contracted multiply-adds), so a voice gets the same bits alone or in a group.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace belvarion::nord
{

/** One FM algorithm row ("A" to "E"): whether the operators chain, the modulator ratio and the index terms. */
struct NordFmRow
{
    uint8_t chain;
    double m, i0, t0, t1, t2, t3, t4, t5, t6;
};

namespace fmops
{

//==============================================================================
// Selections written as the standard library's: a NaN falls through exactly as it does there.

template <typename D>
[[gnu::always_inline]] inline D splat (double x) noexcept
{
    if constexpr (std::is_same_v<D, double>)
        return x;
    else
        return D {} + x;
}

template <typename M, typename D>
[[gnu::always_inline]] inline D pick (M mask, D a, D b) noexcept { return mask ? a : b; }

/** std::min (a, b). */
template <typename D>
[[gnu::always_inline]] inline D minOf (D a, D b) noexcept { return pick (b < a, b, a); }

/** std::max (a, b). */
template <typename D>
[[gnu::always_inline]] inline D maxOf (D a, D b) noexcept { return pick (a < b, b, a); }

/** std::clamp (v, lo, hi). */
template <typename D>
[[gnu::always_inline]] inline D clampOf (D v, D lo, D hi) noexcept { return pick (v < lo, lo, pick (hi < v, hi, v)); }

//==============================================================================
/** 2^x, within about one unit in the last place, for x within ±60 (the caller clamps). x = n + r with n the nearest
    integer (r exact, |r| ≤ 1/2); 2^r from its Taylor series to the 14th power (truncation below 1e-17), then scaled
    by 2^n through the exponent bits. The same bits in every lane and alone. */
template <typename D>
[[gnu::always_inline]] inline D exp2Of (D x) noexcept
{
    constexpr double shifter = 6755399441055744.0; // 1.5 × 2^52: adding it rounds to an integer, ties to even
    const D shifted = x + shifter;
    const D n = shifted - shifter;
    const D r = x - n;

    // ln2^k / k!, k = 14 … 1.
    D p = splat<D> (6.7787263548225451e-14);
    p = p * r + 1.3691488853904128e-12;
    p = p * r + 2.5678435993488206e-11;
    p = p * r + 4.4455382718708116e-10;
    p = p * r + 7.0549116208011234e-09;
    p = p * r + 1.01780860092397e-07;
    p = p * r + 1.321548679014431e-06;
    p = p * r + 1.5252733804059841e-05;
    p = p * r + 0.00015403530393381609;
    p = p * r + 0.0013333558146428443;
    p = p * r + 0.0096181291076284769;
    p = p * r + 0.055504108664821583;
    p = p * r + 0.24022650695910072;
    p = p * r + 0.69314718055994529;
    p = p * r + 1.0;

    // 2^n: n + 1023 in the exponent field. The integer n sits in the low bits of `shifted`.
    if constexpr (std::is_same_v<D, double>)
    {
        int64_t shiftedBits, shifterBits;
        std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
        const double s = shifter;
        std::memcpy (&shifterBits, &s, sizeof shifterBits);
        const int64_t scaleBits = (int64_t) ((uint64_t) (shiftedBits - shifterBits + 1023) << 52);
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return p * scale;
    }
    else
    {
        using L = decltype (shifted < shifted);
        const L shifterBits = (L) (D {} + shifter);
        const L scaleBits = ((L) shifted - shifterBits + 1023) << 52;
        return p * (D) scaleBits;
    }
}

/** sin (x) for x within a few turns (the voice vibrato's 2π × phase), within about one unit in the last place. x
    less the nearest multiple k of π/2 in two steps (k × π/2's leading 33 bits is exact), then the Taylor series of
    the sine or the cosine of the rest (|r| ≤ π/4, truncation below 1e-21) by k's quadrant. The same bits in every
    lane and alone. */
template <typename D>
[[gnu::always_inline]] inline D sineOf (D x) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    const D shifted = x * 0.63661977236758138 + shifter;
    const D k = shifted - shifter;
    const D r = (x - k * 1.5707963267341256) - k * 6.077100506506192e-11;
    const D z = r * r;

    D s = splat<D> (-8.2206352466243295e-18);
    s = s * z + 2.8114572543455206e-15;
    s = s * z - 7.6471637318198164e-13;
    s = s * z + 1.6059043836821613e-10;
    s = s * z - 2.505210838544172e-08;
    s = s * z + 2.7557319223985893e-06;
    s = s * z - 0.00019841269841269841;
    s = s * z + 0.0083333333333333332;
    s = s * z - 0.16666666666666666;
    const D sine = r + r * (z * s);

    D c = splat<D> (4.1103176233121648e-19);
    c = c * z - 1.5619206968586225e-16;
    c = c * z + 4.7794773323873853e-14;
    c = c * z - 1.1470745597729725e-11;
    c = c * z + 2.08767569878681e-09;
    c = c * z - 2.7557319223985888e-07;
    c = c * z + 2.4801587301587302e-05;
    c = c * z - 0.0013888888888888889;
    c = c * z + 0.041666666666666664;
    c = c * z - 0.5;
    const D cosine = 1.0 + z * c;

    if constexpr (std::is_same_v<D, double>)
    {
        int64_t shiftedBits, shifterBits;
        std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
        const double b = shifter;
        std::memcpy (&shifterBits, &b, sizeof shifterBits);
        const int64_t quadrant = shiftedBits - shifterBits;
        const double v = (quadrant & 1) != 0 ? cosine : sine;
        return (quadrant & 2) != 0 ? -v : v;
    }
    else
    {
        using L = decltype (shifted < shifted);
        const L quadrant = (L) shifted - (L) (D {} + shifter);
        const D v = pick ((quadrant & 1) != 0, cosine, sine);
        return pick ((quadrant & 2) != 0, -v, v);
    }
}

/** The engine's FM phase increment at a pitch in semitones: 440 Hz at 69, held within 8 Hz … 0.46 × rate. */
template <typename D>
[[gnu::always_inline]] inline D incrementOf (D pitch, double rate, double invRate) noexcept
{
    const D octaves = clampOf ((pitch - 69.0) / 12.0, splat<D> (-60.0), splat<D> (60.0));
    const D freq = clampOf (440.0 * exp2Of (octaves), splat<D> (8.0), splat<D> (0.46 * rate));
    return freq * invRate;
}

//==============================================================================
/** What the operator settings of every voice of one engine share in a block. */
struct SettingsBase
{
    double rate = 48000.0;
    double ratio = 1.0;
    int category = 0;
    const NordFmRow* row = nullptr;
};

/** The operators' modulation indices and the carrier fade at a phase increment, control (0..1) and pitch. */
template <typename D>
[[gnu::always_inline]] inline void settingsOf (const SettingsBase& s, D delta, D c, D pitch, D& index1, D& index2,
                                               D& carrierFade) noexcept
{
    constexpr double pi2 = 2.0 * 3.141592653589793238462643383279502884;
    constexpr double chipRate = 86804.6875;
    constexpr double offset = 0.4138028520389279;
    const NordFmRow& row = *s.row;
    const double r = s.ratio;
    const D zero = splat<D> (0.0), one = splat<D> (1.0);

    const D f = 2.0 * delta * s.rate / chipRate;
    D k = clampOf ((pitch - 64.0) / -60.0 + 1.0, zero, splat<D> (3.2));
    if (s.category == 0)
        k /= r;
    else if (s.category == 3)
        k /= 0.1 * r + 0.9;

    const D a1 = clampOf ((0.9216165 - r * f) / 0.4608082, zero, one);
    const D gRaw = (0.9216165 - f) / 0.4608082;
    const D g = clampOf (gRaw, zero, one);
    const D b = maxOf (1.0286166 * f, splat<D> (1.0e-12));
    D a2, cap1, cap2;

    if (row.chain != 0)
    {
        const D e = (0.9216165 - row.m * f) / 0.4608082;
        a2 = clampOf (e, zero, one);
        const D y = (0.75 - b * row.m) / (pi2 * r * b) - offset;
        cap1 = pick (e < y, y, minOf (e, one));
        cap2 = maxOf ((1.5 - b) / ((minOf (cap1, k * row.i0) + offset) * pi2 * r * b + b * row.m) - offset, zero);
        index2 = minOf (cap2, (row.t4 * c * c + row.t1) * k * a2);
    }
    else
    {
        a2 = g;
        const D y = (1.5 - b) / (pi2 * r * b) - offset;
        cap1 = pick (gRaw < y, y, minOf (gRaw, one));
        cap2 = maxOf ((1.5 - b) / (pi2 * b) - offset, zero);
        index2 = minOf (cap2, (row.t3 * c * c + row.t0) * k * a2);
    }

    index1 = minOf (cap1, (row.t2 * c * c + row.i0) * k * a1);
    carrierFade = g;
}

/** `settingsOf` where the clamps and caps decide themselves: the index caps and the fades come from quotients
    that, for most pitches, lie beyond the values they are compared with, and then the comparison picks the other
    side whatever the quotient is. Where a bound (with a margin of 1e-12, far above the rounding of the products
    it is checked with) shows that for every lane, the quotients are not taken; otherwise `settingsOf` runs. The
    same bits as `settingsOf` in every case. Returns the lanes where the bounds hold (the caller runs `settingsOf`
    unless they all do); the quick results go to `index1` and `index2` (the carrier fade is then 1). */
template <typename D>
[[gnu::always_inline]] inline auto quickSettingsOf (const SettingsBase& s, D delta, D c, D pitch, D& index1,
                                                    D& index2) noexcept
{
    constexpr double pi2 = 2.0 * 3.141592653589793238462643383279502884;
    constexpr double chipRate = 86804.6875;
    constexpr double offset = 0.4138028520389279;
    constexpr double margin = 1.0 + 1.0e-12;
    constexpr double fadeDivisor = 0.4608082;
    constexpr double fadeMost = 2.0000003;   // above every fade quotient (0.9216165 / 0.4608082) for f ≥ 0
    const NordFmRow& row = *s.row;
    const double r = s.ratio;
    const D zero = splat<D> (0.0);

    const D f = 2.0 * delta * s.rate / chipRate;
    D k = clampOf ((pitch - 64.0) / -60.0 + 1.0, zero, splat<D> (3.2));
    if (s.category == 0)
        k /= r;
    else if (s.category == 3)
        k /= 0.1 * r + 0.9;

    // With every fade at 1 the index terms are the products with 1.
    const D b = maxOf (1.0286166 * f, splat<D> (1.0e-12));
    const D term1 = (row.t2 * c * c + row.i0) * k * 1.0;
    auto fine = (0.9216165 - r * f >= fadeDivisor) & (0.9216165 - f >= fadeDivisor) & (term1 >= 0.0);
    D term2;

    if (row.chain != 0)
    {
        // cap1 = y when y lies above the fade quotient e, and then min (cap1, k i0) = k i0 when y lies above it too.
        term2 = (row.t4 * c * c + row.t1) * k * 1.0;
        const D kI0 = k * row.i0;
        const D above = maxOf (maxOf (term1, kI0), splat<D> (fadeMost)) + offset;
        const D denominator = (kI0 + offset) * pi2 * r * b + b * row.m;
        fine = fine & (0.9216165 - row.m * f >= fadeDivisor) & (term2 >= 0.0)
             & (0.75 - b * row.m >= above * (pi2 * r * b) * margin)
             & (1.5 - b >= (term2 + offset) * denominator * margin);
    }
    else
    {
        term2 = (row.t3 * c * c + row.t0) * k * 1.0;
        const D above = maxOf (term1, splat<D> (fadeMost)) + offset;
        fine = fine & (term2 >= 0.0) & (1.5 - b >= above * (pi2 * r * b) * margin)
             & (1.5 - b >= (term2 + offset) * (pi2 * b) * margin);
    }

    index1 = term1;
    index2 = term2;
    return fine;
}

//==============================================================================
/** One voice of a lane group: its operator state (read and written back) and its inputs and output for the run. */
struct LaneVoice
{
    double* phases = nullptr;        // the four operator phases
    float* decimator = nullptr;      // the half-band decimator's eight states
    const float* pitch = nullptr;    // per sample, semitones
    const float* control = nullptr;  // per sample, 0..1
    float* out = nullptr;            // per sample, times the level
    double index1 = 0.0, index2 = 0.0, carrierFade = 0.0, increment = 0.0; // the settings after the run's last sample
};

/** What all voices of a run share. */
struct LaneSetup
{
    SettingsBase settings;
    const double* cosTable = nullptr;   // nordFmCosTable(), 4098 entries
    double invRate = 1.0 / 48000.0;
    float level = 1.0f;
    bool modulated = true;              // false: every voice's pitch and control hold for the whole run
};

/** The longest stretch `runLanes` renders in one go (longer runs go in pieces). */
constexpr int maxChunkSamples = 512;

/** The most voices `runLanes` runs side by side on this processor. */
int laneWidth() noexcept;

/** Runs the operators of `count` voices (at most `laneWidth()`) over `numSamples` samples at twice the rate through
    the decimator, each sample of each voice exactly as the one-voice renderer computes it. Only for rates below
    70 kHz, where every sample of every voice is decimated (see `decimates`). `width` 0 groups as many voices as
    the processor's vectors hold, 1 … 3 ask for smaller groups, −1 the baseline instruction set's groups (tests). */
void runLanes (const LaneSetup& setup, LaneVoice* voices, int count, int numSamples, int width = 0) noexcept;

/** (float) `sineOf` (x[i]) for `count` values, several at a time. */
void sinesOf (const double* x, float* out, int count) noexcept;

/** Whether every sample of a voice takes the decimated path (rate below 70 kHz and indices of a finite size); the
    lanes run only such voices. */
inline bool decimates (double delta, double index1, double index2) noexcept
{
    return delta * 0.5 < 0.5 && std::abs (index1) < 262144.0 && std::abs (index2) < 262144.0;
}

} // namespace fmops
} // namespace belvarion::nord
