#pragma once

// The plain path's coefficient computation, written once for a scalar double and for vectors of doubles: a
// refresh computed in a vector lane gives the bits the scalar refresh gives.

#include "nord/synth/VoiceFilter.h"
#include "nord/synth/VoiceFilterMath.h"

namespace BelvarionNordSample::filtermath
{

/** What a voice's coefficients depend on besides its envelope level, prepared once per stretch. */
template <typename T>
struct PlainInputs
{
    T octaves;       // key tracking in octaves: (note − 60) / 12 × the tracking factor
    T amount;        // 7 × the envelope amount (−1 … 1)
    T velocityScale; // the velocity's share of the envelope amount (1 without velocity)
    T base;          // the base cutoff, 13.97 … 32000 Hz
    T maximum;       // the highest cutoff at this rate
    T rate;
    T corner;        // "LP+HP": the high-pass corner for the resonance before tracking
    T k1, k2;        // the stages' damping
};

/** The inputs of a voice's plain path for its settings, note, velocity and rate. */
PlainInputs<double> plainInputsFor (const FilterSettings& settings, int note, int velocity, double sampleRate) noexcept;

constexpr double minimumCutoffHz = 13.97;
constexpr double pi = 3.14159265358979323846;

/** std::min, std::max and std::clamp, lane by lane, with their exact choices. */
template <typename T> [[gnu::always_inline]] inline T minOf (T a, T b) noexcept { return select (b < a, b, a); }
template <typename T> [[gnu::always_inline]] inline T clampTo (T v, T lo, T hi) noexcept { return select (v < lo, lo, select (hi < v, hi, v)); }

/** tan (π f / rate) with f held within 13.97 Hz and the maximum, as a numerator and a denominator. */
template <typename T, typename Int>
[[gnu::always_inline]] inline void warped (T f, const PlainInputs<T>& in, T& numerator, T& denominator) noexcept
{
    const T held = select (f < minimumCutoffHz, T {} + minimumCutoffHz, minOf (f, in.maximum));
    tanParts<T, Int> ((held * pi) / in.rate, numerator, denominator);
}

/** Both stages' coefficients for an envelope level. `roundToFloat` gives the float nearest a value, as a T.

    A stage with g = tan (π f / rate) = n / d and damping k has a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2;
    with e = d² + n (n + k d) that is a1 = d² / e, a2 = n d / e, a3 = n² / e, and both stages share one division. */
template <typename T, typename Int, bool LpHp, typename RoundToFloat>
[[gnu::always_inline]] inline void plainStages (const PlainInputs<T>& in, T envelope, RoundToFloat&& roundToFloat, T* stage1, T* stage2) noexcept
{
    const T zero {}, one = zero + 1.0;
    const T e = clampTo (envelope, zero, one);
    const T scale = exp2<T, Int> (in.octaves + e * in.amount * in.velocityScale);
    const T f = in.base * scale;

    // The modulated cutoff is kept as a float, as `cutoffFor` gives it.
    const T cutoff = roundToFloat (select (f >= minimumCutoffHz, minOf (f, in.maximum), zero + minimumCutoffHz));
    T n2, d2;
    warped<T, Int> (cutoff, in, n2, d2);
    T n1 = n2, d1 = d2;

    if constexpr (LpHp)
        warped<T, Int> (clampTo (in.corner * scale, zero + minimumCutoffHz, in.maximum), in, n1, d1);

    const T e1 = d1 * d1 + n1 * (n1 + in.k1 * d1);
    const T e2 = d2 * d2 + n2 * (n2 + in.k2 * d2);
    const T inverse = one / (e1 * e2);
    const T w1 = e2 * inverse, w2 = e1 * inverse;

    stage1[0] = (d1 * d1) * w1;
    stage1[1] = (n1 * d1) * w1;
    stage1[2] = (n1 * n1) * w1;
    stage1[3] = in.k1;
    stage2[0] = (d2 * d2) * w2;
    stage2[1] = (n2 * d2) * w2;
    stage2[2] = (n2 * n2) * w2;
    stage2[3] = in.k2;
}

} // namespace BelvarionNordSample::filtermath
