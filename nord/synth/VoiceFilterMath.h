#pragma once

// The arithmetic of the voice filter's plain path that runs per coefficient refresh and per driven frame, written
// once for a scalar and for vectors of any width (GCC vector extensions): the same operations in the same order,
// so a value computed in a vector lane is the value the scalar code computes, to the bit. Nothing here calls the
// math library.
//
// - `exp2` and `tan` work in double precision (relative error near 1e-16, against 1e-7 for the float the filter
//   keeps), so the coefficients they give round to the same floats as the math library's, but for the rare value
//   that lies within that error of a rounding boundary.
// - `tanh` is a float rational approximation (error below 4e-7, three float steps near ±1) for the drive and
//   the ladder's saturation.
//
// Every function takes T = double or float (or a vector of them) and, where bits are touched, the signed integer
// type of the same width (`Int`).

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace BelvarionNordSample::filtermath
{

template <typename T, typename Int>
[[gnu::always_inline]] inline Int bitsOf (T x) noexcept
{
    Int i;
    std::memcpy (&i, &x, sizeof i);
    return i;
}

template <typename T, typename Int>
[[gnu::always_inline]] inline T fromBits (Int i) noexcept
{
    T x;
    std::memcpy (&x, &i, sizeof x);
    return x;
}

/** The lanes of `a` where `mask` is set, else those of `b` (for scalars, `mask` is a bool). */
template <typename T, typename M>
[[gnu::always_inline]] inline T select (M mask, T a, T b) noexcept
{
    return mask ? a : b;
}

/** `N` values of T side by side (vectors, usually): each operation is applied to all of them before the next, so
    the long chains of dependent steps of, say, several coefficient refreshes overlap instead of waiting on each
    other. Lane by lane the same operations as on one T. */
template <typename T, int N>
struct Bundle
{
    T v[N];
};

#define VOICE_FILTER_BUNDLE_OPERATOR(op) \
    template <typename T, int N> [[gnu::always_inline]] inline Bundle<T, N> operator op (Bundle<T, N> a, Bundle<T, N> b) noexcept \
    { for (int i = 0; i < N; ++i) a.v[i] = a.v[i] op b.v[i]; return a; } \
    template <typename T, int N, typename S, typename = std::enable_if_t<std::is_arithmetic_v<S>>> \
    [[gnu::always_inline]] inline Bundle<T, N> operator op (Bundle<T, N> a, S b) noexcept \
    { for (int i = 0; i < N; ++i) a.v[i] = a.v[i] op b; return a; } \
    template <typename T, int N, typename S, typename = std::enable_if_t<std::is_arithmetic_v<S>>> \
    [[gnu::always_inline]] inline Bundle<T, N> operator op (S a, Bundle<T, N> b) noexcept \
    { for (int i = 0; i < N; ++i) b.v[i] = a op b.v[i]; return b; }

VOICE_FILTER_BUNDLE_OPERATOR (+)
VOICE_FILTER_BUNDLE_OPERATOR (-)
VOICE_FILTER_BUNDLE_OPERATOR (*)
VOICE_FILTER_BUNDLE_OPERATOR (/)
#undef VOICE_FILTER_BUNDLE_OPERATOR

template <typename T, int N>
[[gnu::always_inline]] inline Bundle<T, N> operator<< (Bundle<T, N> a, int bits) noexcept
{
    for (int i = 0; i < N; ++i)
        a.v[i] = a.v[i] << bits;

    return a;
}

template <typename T, int N>
[[gnu::always_inline]] inline Bundle<T, N> operator- (Bundle<T, N> a) noexcept
{
    for (int i = 0; i < N; ++i)
        a.v[i] = -a.v[i];

    return a;
}

#define VOICE_FILTER_BUNDLE_COMPARISON(op) \
    template <typename T, int N> \
    [[gnu::always_inline]] inline auto operator op (Bundle<T, N> a, Bundle<T, N> b) noexcept \
    { Bundle<decltype (a.v[0] op b.v[0]), N> m; for (int i = 0; i < N; ++i) m.v[i] = a.v[i] op b.v[i]; return m; } \
    template <typename T, int N, typename S, typename = std::enable_if_t<std::is_arithmetic_v<S>>> \
    [[gnu::always_inline]] inline auto operator op (Bundle<T, N> a, S b) noexcept \
    { Bundle<decltype (a.v[0] op b), N> m; for (int i = 0; i < N; ++i) m.v[i] = a.v[i] op b; return m; }

VOICE_FILTER_BUNDLE_COMPARISON (<)
VOICE_FILTER_BUNDLE_COMPARISON (>=)
#undef VOICE_FILTER_BUNDLE_COMPARISON

template <typename M, typename T, int N>
[[gnu::always_inline]] inline Bundle<T, N> select (Bundle<M, N> mask, Bundle<T, N> a, Bundle<T, N> b) noexcept
{
    for (int i = 0; i < N; ++i)
        a.v[i] = select (mask.v[i], a.v[i], b.v[i]);

    return a;
}

/** 2^x for |x| < 1000. */
template <typename T, typename Int>
[[gnu::always_inline]] inline T exp2 (T x) noexcept
{
    // x = n + f with n whole and |f| ≤ 0.5; 2^f from its series to the 13th power (truncation below 1e-17).
    constexpr double magic = 6755399441055744.0; // 1.5 × 2^52: adding it rounds to a whole number
    const T shifted = x + magic;
    const T n = shifted - magic;
    const T f = x - n;

    constexpr double ln2 = 0.693147180559945309417232121458;
    constexpr double c1 = ln2, c2 = c1 * ln2 / 2, c3 = c2 * ln2 / 3, c4 = c3 * ln2 / 4, c5 = c4 * ln2 / 5,
                     c6 = c5 * ln2 / 6, c7 = c6 * ln2 / 7, c8 = c7 * ln2 / 8, c9 = c8 * ln2 / 9, c10 = c9 * ln2 / 10,
                     c11 = c10 * ln2 / 11, c12 = c11 * ln2 / 12, c13 = c12 * ln2 / 13;

    // Estrin's scheme: the powers of f are formed beside the pairs, so the chain of dependent steps is short.
    const T f2 = f * f, f4 = f2 * f2, f8 = f4 * f4;
    const T q0 = f * c1 + 1.0, q1 = f * c3 + c2, q2 = f * c5 + c4, q3 = f * c7 + c6, q4 = f * c9 + c8,
            q5 = f * c11 + c10, q6 = f * c13 + c12;
    const T r0 = q1 * f2 + q0, r1 = q3 * f2 + q2, r2 = q5 * f2 + q4;
    const T s0 = r1 * f4 + r0, s1 = q6 * f4 + r2;
    const T p = s1 * f8 + s0;

    // The whole part sits in the low bits of `shifted`; 2^n is built in the exponent field.
    const Int whole = bitsOf<T, Int> (shifted) - bitsOf<double, int64_t> (magic);
    return p * fromBits<T, Int> ((whole + 1023) << 52);
}

/** tan θ for 0 ≤ θ < π/2, as a numerator and a denominator (both of one sign, neither near 0 where the other is). */
template <typename T, typename Int>
[[gnu::always_inline]] inline void tanParts (T theta, T& numerator, T& denominator) noexcept
{
    // θ = q·π/4 + r with q whole (0, 1 or 2) and |r| ≤ π/8; π/4 in two parts, so r keeps its bits near π/2.
    constexpr double magic = 6755399441055744.0;
    constexpr double fourOverPi = 1.27323954473516268615;
    constexpr double quarterPiHigh = 0.78539816339744827900; // the double nearest π/4
    constexpr double quarterPiLow = 3.0616169978683830e-17;  // π/4 − quarterPiHigh
    const T q = (theta * fourOverPi + magic) - magic;
    const T r = (theta - q * quarterPiHigh) - q * quarterPiLow;
    const T r2 = r * r;

    // sin r to r^13 and cos r to r^14 (truncation below 1e-18 at π/8), as polynomials in r² by Estrin's scheme.
    const T r4 = r2 * r2, r8 = r4 * r4;
    const T sa = r2 * (1.0 / 120.0) - (1.0 / 6.0), sb = r2 * (1.0 / 362880.0) - (1.0 / 5040.0),
            sc = r2 * (1.0 / 6227020800.0) - (1.0 / 39916800.0);
    const T sinPart = (sc * r4 + sb) * r4 + sa;
    const T s = (sinPart * r2) * r + r;

    const T ca = r2 * (-1.0 / 24.0) + 0.5, cb = r2 * (-1.0 / 40320.0) + (1.0 / 720.0),
            cc = r2 * (-1.0 / 479001600.0) + (1.0 / 3628800.0);
    const T cosPart = (r8 * (1.0 / 87178291200.0) + (cc * r4 + cb)) * r4 + ca;
    const T c = 1.0 - cosPart * r2;

    // tan (r), tan (r + π/4) = (c + s) / (c − s), tan (r + π/2) = −c / s.
    const auto first = q < 0.5, second = q < 1.5;
    numerator = select (first, s, select (second, c + s, -c));
    denominator = select (first, c, select (second, c - s, s));
}

/** tan θ for 0 ≤ θ < π/2. */
template <typename T, typename Int>
[[gnu::always_inline]] inline T tan (T theta) noexcept
{
    T numerator, denominator;
    tanParts<T, Int> (theta, numerator, denominator);
    return numerator / denominator;
}

/** tanh x in float. */
template <typename T, typename Int>
[[gnu::always_inline]] inline T tanh (T x) noexcept
{
    // A 13/6 rational fit on |x| ≤ 7.90531110763549805, where tanh reaches 1 in float; tiny values pass as they are.
    const T clamped = select (x > 7.90531110763549805f, T {} + 7.90531110763549805f,
                              select (x < -7.90531110763549805f, T {} - 7.90531110763549805f, x));
    const T x2 = clamped * clamped;

    T p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * clamped;

    T q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    const T absolute = fromBits<T, Int> (bitsOf<T, Int> (x) & (Int {} + 0x7fffffff));
    return select (absolute < 0.0004f, x, p / q);
}

} // namespace BelvarionNordSample::filtermath
