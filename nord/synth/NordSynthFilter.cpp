/*
 * Filters one voice's samples frame by frame through a compile-time specialised route.
 * `setControl` turns type, cutoff, resonance and drive into coefficients and a route number;
 * `byRoute` then switches on that number to reach `runRoute`, which wraps `runCore` in the up- and
 * downsampler when the route is oversampled. `prepare` must come first, as it sets the rate the
 * coefficients depend on. The live state sits in `left` while the voice is mono and in `pairs`
 * once it is stereo, and `monoState` tells which of them counts.
 */
#include "nord/synth/NordSynthFilter.h"

#include "nord/synth/NordFilterTables.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    using Lanes = NordSynthFilter::Lanes;

    // The stereo form runs every step of the mono arithmetic on both lanes; these keep the route code one
    // template for both forms.
    inline Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
    inline Lanes operator- (Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
    inline Lanes operator* (float k, Lanes a) noexcept { return { k * a.l, k * a.r }; }
    inline Lanes operator* (Lanes a, float k) noexcept { return { a.l * k, a.r * k }; }
    inline Lanes operator/ (Lanes a, float k) noexcept { return { a.l / k, a.r / k }; }

    // Limits a band state to ±1, which bounds the integrators at high resonance. A NaN fails both
    // comparisons and passes through unchanged.
    inline float clampBand (float v) noexcept { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
    inline Lanes clampBand (Lanes v) noexcept { return { clampBand (v.l), clampBand (v.r) }; }

    inline float shape (const filterfw::Table1025& table, float scaled512) noexcept
    {
        return filterfw::read1025 (table, scaled512);
    }

    inline Lanes shape (const filterfw::Table1025& table, Lanes scaled512) noexcept
    {
        return { filterfw::read1025 (table, scaled512.l), filterfw::read1025 (table, scaled512.r) };
    }

    inline float saturateFeedback (const filterfw::Table1025& table, float v) noexcept
    {
        // The argument is already multiplied by 512, so the test catches feedback from just under
        // 1.0 upwards and gives it a fixed value without reading the table. Negative input has no
        // such shortcut and goes to the table.
        return v >= 511.99997f ? 0.6316406f : filterfw::read1025 (table, v);
    }

    inline Lanes saturateFeedback (const filterfw::Table1025& table, Lanes v) noexcept
    {
        return { saturateFeedback (table, v.l), saturateFeedback (table, v.r) };
    }

    // Each pair runs in series as one branch of the half-band resampler; `runRoute` uses the same
    // four values for going up and coming down.
    constexpr float allpassA1 = 0.0790129f, allpassA2 = 0.52591634f;
    constexpr float allpassB1 = 0.26709184f, allpassB2 = 0.82909054f;

    template <typename T>
    inline T allpass (float c, T in, T& prevIn, T& prevOut) noexcept
    {
        // First-order allpass: a constant input settles to itself. With c = 0.5 and zero state,
        // the input 1, 0 gives 0.5, then 0.5 * (0 - 0.5) + 1 = 0.75.
        const T y = c * (in - prevOut) + prevIn;
        prevIn = in;
        prevOut = y;
        return y;
    }

    /** State-variable stage with input averaging; returns the low output, leaves the new band in `band`. */
    template <typename T>
    inline T svfLow (T u, float g, float k, T& band, T& prevIn, T& low) noexcept
    {
        // The low integrator moves first, using the old band; the band then uses the new low. With
        // g = 0.5, k = 1, zero state and a constant input of 1, the band becomes 0.25 and the
        // output 0; on the next sample t = 0.125, the band is 0.5625 and the output 0.0625.
        const T t = low + g * band;
        band = clampBand (band + g * ((prevIn + u) / 2.0f - t - k * band));
        // The output is the mean of the old and new low, so it must be taken before `low` is
        // overwritten.
        const T out = (low + t) / 2.0f;
        prevIn = u;
        low = t;
        return out;
    }

    /** High-pass stage without input averaging. */
    template <typename T>
    inline T svfHigh (T u, float g, float k, T& band, T& low) noexcept
    {
        const T t = low + g * band;
        // Uses the band from before this sample's update. The high output itself is not clamped,
        // only the band state is.
        const T h = u - t - k * band;
        band = clampBand (band + g * h);
        low = t;
        return h;
    }

    template <typename T>
    void zeroState (NordSynthFilter::State<T>& s) noexcept
    {
        s = NordSynthFilter::State<T> {};
    }

    /** Copies the state variables of one lane of the stereo state into a side state, or back. */
    template <typename Fn>
    void forEachField (NordSynthFilter::SideState& side, NordSynthFilter::State<Lanes>& pairs, Fn&& fn) noexcept
    {
        // `fn` gets the side's variable first and the pair second, and its body decides the
        // direction of the copy. A variable added to `State` must be listed here too, or it is
        // lost when a mono voice parts into two sides.
        fn (side.band1, pairs.band1); fn (side.prevIn1, pairs.prevIn1); fn (side.low1, pairs.low1);
        fn (side.band2, pairs.band2); fn (side.prevIn2, pairs.prevIn2); fn (side.low2, pairs.low2);
        fn (side.ladderIn, pairs.ladderIn); fn (side.pole1, pairs.pole1); fn (side.pole2, pairs.pole2);
        fn (side.pole3, pairs.pole3); fn (side.pole4, pairs.pole4); fn (side.prevSat, pairs.prevSat);
        fn (side.dcBlock, pairs.dcBlock);

        for (int i = 0; i < 4; ++i)
        {
            fn (side.upIn[i], pairs.upIn[i]); fn (side.upOut[i], pairs.upOut[i]);
            fn (side.downIn[i], pairs.downIn[i]); fn (side.downOut[i], pairs.downOut[i]);
        }
    }
}

void NordSynthFilter::prepare (double sampleRate) noexcept
{
    // A NaN rate fails the first comparison and an infinite one fails `isfinite`, so both fall
    // back to 48 kHz.
    baseRate = runRate = (sampleRate > 1000.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    canOversample = baseRate < 70000.0;
    alwaysOversample = false;
    oversampled = false;
    // No clamped type equals -1, so the `setControl` call below is sure to take its change-of-type
    // path and set the route and run rate.
    type = -1;
    clearState();
    setControl (0, 20000.0f, 0.0f, 0);
}

void NordSynthFilter::clearState() noexcept
{
    zeroState (left);
    zeroState (right);
    zeroState (pairs);
    monoState = true;
}

void NordSynthFilter::setControl (int typeArgument, float cutoffHz, float resonance, int drive) noexcept
{
    const auto& tables = filterfw::tables();
    // The clamped type picks the route and the coefficients, while the raw argument is still used
    // for the drive row further down.
    const int t = std::clamp (typeArgument, 0, 6);

    if (t != type)
    {
        clearState();
        type = t;
        // Decided only on a change of type: setting `alwaysOversample` later has no effect until
        // the type changes or `prepare` runs, and `prepare` turns it off again.
        oversampled = alwaysOversample || (typeArgument == 2 && canOversample);
        runRate = oversampled ? 2.0 * baseRate : baseRate;
        // The ladder at 48 kHz gets route 2 + 7 = 9 and runs at 96 kHz; at a base rate of 96 kHz
        // it stays on route 2.
        route = t + (oversampled ? 7 : 0);
        // `hpG` and `hpK` depend on the run rate as well as on the resonance, so their cache key
        // is dropped where the rate can change.
        hpResKey = -1.0f;
    }

    // Only the ladder sets these. Without the reset, its last scales would stay in the drive gains
    // of the next type.
    ladderPreScale = ladderPostScale = 1.0f;

    if (t != 6)
    {
        // The negated comparison also sends a NaN cutoff to 1 Hz. The upper limit follows the run
        // rate: 21.6 kHz at 48 kHz, 43.2 kHz when that is oversampled.
        const double fc = ! (cutoffHz >= 1.0f) ? 1.0 : std::min ((double) cutoffHz, 0.45 * runRate);
        const float r = resonance > 0.0f ? std::min (resonance, 1.0f) : 0.0f;
        const float rp = filterfw::position129 (r);
        const double pi = M_PI;

        if (t == 0 || t == 1 || t == 4 || t == 5)
        {
            // The cap on the tangent takes hold at about 0.35 of the run rate, near 16.9 kHz at 48
            // kHz; above that the cutoff stops rising.
            const double w = std::min (std::tan (pi * fc / runRate), 1.99);
            const double v = filterfw::read129 (t == 0 ? tables.damp12 : tables.damp24, rp);
            const double a = 1.0 / std::sqrt (w * w + w * v + 1.0);
            svfG = (float) (2.0 * w * a);
            svfK = (float) (a * v);
            inputGain = filterfw::read129 (t == 4 ? tables.gainBp : tables.gainLp, rp);
            // Algebraically this equals a * a. With w = 1 and v = 1, svfG is 1.1547 and svfK
            // 0.5774, which gives 1 - (0.3333 + 0.3333) = 0.3333.
            hpGain = 1.0f - (svfG * svfG / 4.0f + svfK * svfG / 2.0f);
        }
        else if (t == 2)
        {
            // Cutoff in semitones relative to 277.18 Hz, after scaling it to the same fraction of
            // the internal rate. Doubling the cutoff adds 12; doubling the run rate takes 12 away.
            const double s = 12.0 * std::log2 (fc * (filterfw::internalRate / runRate) / 277.18262);
            // Two straight lines that meet near s = -45 at about 0.004. The lower one reaches zero
            // at s = -46 and stays there; the cap on the next line is reached at about s = 82.
            double q = s >= -45.0 ? 0.0079301 * s + 0.3608301 : 0.00397527 * std::max (s + 46.0, 0.0);
            q = std::min (q, 1.011099);
            const float cp = filterfw::position129 ((float) q);
            ladderB0 = filterfw::read129 (tables.ladderB0, cp);
            ladderB1 = filterfw::read129 (tables.ladderB1, cp);
            ladderA1 = filterfw::read129 (tables.ladderA1, cp);
            ladderFeedback = filterfw::read129 (tables.ladderFb, cp) * r * 0.25f;
            // Despite the ladder names, both scales act around the output shaper: they are folded
            // into `drivePre` and `drivePost` below and leave the ladder's input alone.
            ladderPreScale = 1.0f + r * filterfw::read129 (tables.ladderPost, cp);
            ladderPostScale = filterfw::read129 (tables.ladderPost2, rp);
            inputGain = 1.0f;
        }
        else // t == 3
        {
            const double w = std::min (std::tan (pi * fc / runRate), 1.99) / 2.0;
            const float lp = filterfw::position129 ((float) w);
            svfG = 2.0f * filterfw::read129 (tables.lpHpA, lp);
            svfK = filterfw::read129 (tables.lpHpD, lp);

            // The high-pass half depends on resonance and run rate but not on cutoff, so a cutoff
            // sweep skips this trigonometry.
            if (rp != hpResKey)
            {
                // The table entry is a tangent at the internal rate. It is turned back into a
                // frequency here and warped again for the run rate on the next line.
                const double fh = std::atan ((double) filterfw::read129 (tables.hpFreq, rp)) * filterfw::internalRate / pi;
                const double wh = std::min (std::tan (pi * std::min (fh, 0.45 * runRate) / runRate), 1.99) / 2.0;
                const float hp = filterfw::position129 ((float) wh);
                hpG = 2.0f * filterfw::read129 (tables.lpHpA, hp);
                hpK = filterfw::read129 (tables.lpHpD, hp);
                hpResKey = rp;
            }

            // Kept outside the cached block because the last factor follows the cutoff through
            // `svfG`: it rises from 0.25 and reaches 1 at svfG = 1/6.
            hpGain = (1.0f - (hpG * hpG / 4.0f + hpK * hpG / 2.0f)) * std::min (1.0f, 4.5f * svfG + 0.25f);
            inputGain = 1.0f;
        }
    }

    int d = std::clamp (drive, 0, 3);

    if (typeArgument >= 6)
        d = 0;

    // Rows 0 to 3 serve the other types and rows 4 to 7 the ladder, so a ladder with drive 5 is
    // clamped to 3 and reads row 7.
    const auto& row = filterfw::kDrive[(size_t) (typeArgument == 2 ? 4 + d : d)];
    shaperOn = row.shaperOn;
    drivePre = row.pre * ladderPreScale;
    drivePost = row.post * ladderPostScale;
    // The table readers take arguments scaled by 512. These products are formed here, after all
    // their factors are final, to spare `runCore` a multiplication per sample.
    ladderFeedback512 = 512.0f * ladderFeedback;
    drivePre512 = 512.0f * drivePre;
}

template <int Core, typename T>
T NordSynthFilter::runCore (T x, State<T>& s) const noexcept
{
    const auto& tables = filterfw::tables();
    T y {};

    if constexpr (Core == 2)
    {
        // `pole4` still holds the previous sample's output, so the feedback loop has a delay of
        // one sample.
        const T sat = saturateFeedback (tables.ladderSat, ladderFeedback512 * s.pole4);
        // A DC blocker on the saturated feedback: a constant level decays away, and only changes
        // keep feeding back. The second factor is (1 + 0.99891484) / 2.
        s.dcBlock = 0.99891484f * s.dcBlock + 0.9994574f * (sat - s.prevSat);
        s.prevSat = sat;
        const T u = x - s.dcBlock;
        const T p1 = ladderB0 * u + ladderB1 * s.ladderIn - ladderA1 * s.pole1;
        // The stored `pole1` serves both as this stage's previous input and as the first stage's
        // previous output. The state may therefore be overwritten only after all four new values
        // are computed.
        const T p2 = ladderB0 * p1 + ladderB1 * s.pole1 - ladderA1 * s.pole2;
        const T p3 = ladderB0 * p2 + ladderB1 * s.pole2 - ladderA1 * s.pole3;
        const T p4 = ladderB0 * p3 + ladderB1 * s.pole3 - ladderA1 * s.pole4;
        s.ladderIn = u;
        s.pole1 = p1;
        s.pole2 = p2;
        s.pole3 = p3;
        s.pole4 = p4;
        // The ladder always goes through its shaper; `shaperOn` is not consulted on this path.
        return drivePost * shape (tables.shaperLadder, s.pole4 * drivePre512);
    }
    else if constexpr (Core == 6)
    {
        return x * drivePre * drivePost;
    }
    else
    {
        if constexpr (Core == 0)
        {
            y = svfLow (inputGain * x, svfG, svfK, s.band1, s.prevIn1, s.low1);
        }
        else if constexpr (Core == 1)
        {
            const T low1 = svfLow (inputGain * x, svfG, svfK, s.band1, s.prevIn1, s.low1);
            y = svfLow (low1, svfG, svfK, s.band2, s.prevIn2, s.low2);
        }
        else if constexpr (Core == 3)
        {
            const T a = svfLow (x, svfG, svfK, s.band1, s.prevIn1, s.low1);
            // The high-pass runs in parallel on the same input, not on the low-pass result, and
            // the two are summed.
            const T h = svfHigh (hpGain * x, hpG, hpK, s.band2, s.low2);
            y = a + h;
        }
        else if constexpr (Core == 4)
        {
            // The low output is dropped; the call is made for the band it leaves in the state,
            // which feeds the second stage.
            svfLow (inputGain * x, svfG, svfK, s.band1, s.prevIn1, s.low1);
            const T b1 = s.band1;
            svfLow (b1, svfG, svfK, s.band2, s.prevIn2, s.low2);
            y = s.band2;
        }
        else // Core == 5
        {
            const T h1 = svfHigh (inputGain * hpGain * x, svfG, svfK, s.band1, s.low1);
            y = svfHigh (hpGain * h1, svfG, svfK, s.band2, s.low2);
        }

        if (shaperOn)
            return drivePost * shape (tables.shaperSvf, y * drivePre512);

        // With the shaper off the drive is a plain gain, but both factors still apply.
        return y * drivePre * drivePost;
    }
}

template <int Core, bool Oversampled, typename T>
T NordSynthFilter::runRoute (T x, State<T>& s) const noexcept
{
    if constexpr (! Oversampled)
    {
        return runCore<Core> (x, s);
    }
    else
    {
        const T s1 = allpass (allpassA2, allpass (allpassA1, x, s.upIn[0], s.upOut[0]), s.upIn[1], s.upOut[1]);
        const T s2 = allpass (allpassB2, allpass (allpassB1, x, s.upIn[2], s.upOut[2]), s.upIn[3], s.upOut[3]);
        // The two branch outputs are consecutive samples at the doubled rate. Both go through the
        // same core state, so s1 must run before s2.
        const T o1 = runCore<Core> (s1, s);
        const T o2 = runCore<Core> (s2, s);
        // The branches are crossed on the way down. Each path thus passes both allpass pairs, and
        // with a core that changed nothing `a` and `b` would be equal.
        const T a = allpass (allpassA2, allpass (allpassA1, o2, s.downIn[0], s.downOut[0]), s.downIn[1], s.downOut[1]);
        const T b = allpass (allpassB2, allpass (allpassB1, o1, s.downIn[2], s.downOut[2]), s.downIn[3], s.downOut[3]);
        return (a + b) / 2.0f;
    }
}

template <typename T>
void NordSynthFilter::dispatch (T& x, State<T>& s) const noexcept
{
    switch (route)
    {
        case 0:  x = runRoute<0, false> (x, s); break;
        case 1:  x = runRoute<1, false> (x, s); break;
        case 2:  x = runRoute<2, false> (x, s); break;
        case 3:  x = runRoute<3, false> (x, s); break;
        case 4:  x = runRoute<4, false> (x, s); break;
        case 5:  x = runRoute<5, false> (x, s); break;
        case 6:  x = runRoute<6, false> (x, s); break;
        case 7:  x = runRoute<0, true> (x, s); break;
        case 8:  x = runRoute<1, true> (x, s); break;
        case 9:  x = runRoute<2, true> (x, s); break;
        case 10: x = runRoute<3, true> (x, s); break;
        case 11: x = runRoute<4, true> (x, s); break;
        case 12: x = runRoute<5, true> (x, s); break;
        default: x = runRoute<6, true> (x, s); break;
    }
}

template <int Core, bool Oversampled>
void NordSynthFilter::aliasedSides (float& sample) noexcept
{
    // The live stereo state is in `pairs`; `left` and `right` serve as working copies for the
    // scalar code and are written back afterwards.
    forEachField (left, pairs, [] (float& side, Lanes& lane) { side = lane.l; });
    forEachField (right, pairs, [] (float& side, Lanes& lane) { side = lane.r; });
    sample = runRoute<Core, Oversampled> (sample, left);
    // Both sides share one sample, so the right filter takes the left filter's result as its
    // input: the two run in series.
    sample = runRoute<Core, Oversampled> (sample, right);
    forEachField (left, pairs, [] (float& side, Lanes& lane) { lane.l = side; });
    forEachField (right, pairs, [] (float& side, Lanes& lane) { lane.r = side; });
}

void NordSynthFilter::dispatchAliased (float& sample) noexcept
{
    // Route 6 has no case because `byRoute<false>` returns before calling this; the default takes
    // route 13.
    switch (route)
    {
        case 0:  aliasedSides<0, false> (sample); break;
        case 1:  aliasedSides<1, false> (sample); break;
        case 2:  aliasedSides<2, false> (sample); break;
        case 3:  aliasedSides<3, false> (sample); break;
        case 4:  aliasedSides<4, false> (sample); break;
        case 5:  aliasedSides<5, false> (sample); break;
        case 7:  aliasedSides<0, true> (sample); break;
        case 8:  aliasedSides<1, true> (sample); break;
        case 9:  aliasedSides<2, true> (sample); break;
        case 10: aliasedSides<3, true> (sample); break;
        case 11: aliasedSides<4, true> (sample); break;
        case 12: aliasedSides<5, true> (sample); break;
        default: aliasedSides<6, true> (sample); break;
    }
}

void NordSynthFilter::partSides() noexcept
{
    // Meant for a voice in the mono state. Once it has parted, `left` is no longer kept current,
    // and a second call would overwrite the live pairs with old values.
    right = left;
    forEachField (left, pairs, [] (float& side, Lanes& lane) { lane.l = side; });
    forEachField (right, pairs, [] (float& side, Lanes& lane) { lane.r = side; });
    monoState = false;
}

// Uses and updates `left` alone and does not look at `monoState`, so it continues the sound
// correctly only while the voice is still mono.
template <>
void NordSynthFilter::byRoute<true> (float& leftSample, float&) noexcept
{
    dispatch (leftSample, left);
}

template <>
void NordSynthFilter::byRoute<false> (float& leftSample, float& rightSample) noexcept
{
    // Must happen before any stereo work, so that both lanes start from the mono history and not
    // from stale pairs.
    if (monoState)
        partSides();

    if (route == 6)
    {
        leftSample = leftSample * drivePre * drivePost;
        rightSample = rightSample * drivePre * drivePost;
        return;
    }

    // Compares addresses, not values. The lane path below would filter the shared sample twice
    // from the same input and keep only the right result.
    if (&leftSample == &rightSample)
    {
        dispatchAliased (leftSample);
        return;
    }

    Lanes x { leftSample, rightSample };
    dispatch (x, pairs);
    leftSample = x.l;
    rightSample = x.r;
}

} // namespace belvarion::nord
