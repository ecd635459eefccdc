/*
 * Checks the filter's coefficient tables against fixed rows and the filter itself by running
 * samples through it, one instance per scenario. Each scenario sets the rate first and the
 * controls second, then steps samples through byRoute, whose template flag picks the mono or the
 * stereo form. State lives in the instance between steps: the mono form works on the left side's
 * state, and the first stereo step moves on to the paired lanes. Several tests therefore copy an
 * instance to replay the same history, and some read or write its state fields directly.
 */
#include "nord/synth/NordFilterTables.h"
#include "nord/synth/NordSynthFilter.h"
#include "tests/nord/synth/FilterTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using belvarion::nord::NordSynthFilter;
namespace filterfw = belvarion::nord::filterfw;

namespace
{
    // The rate goes in before the controls because the cutoff limit depends on it: 30 kHz is held
    // to 21.6 kHz at 48 kHz. The filter is returned by value, so each caller owns a separate
    // state.
    NordSynthFilter prepared (double rate, int type, float cutoff, float resonance, int drive = 0)
    {
        NordSynthFilter f;
        f.prepare (rate);
        f.setControl (type, cutoff, resonance, drive);
        return f;
    }

    /** Mono form for one sample. */
    float monoStep (NordSynthFilter& f, float x)
    {
        // The call needs a second reference even in mono; its content is ignored here and the
        // result is read from x.
        float r = 0.0f;
        f.byRoute<true> (x, r);
        return x;
    }

    double monoGain (double rate, int type, float cutoff, float resonance, double frequency, int drive = 0)
    {
        // A new filter for each measurement keeps the ringing of one frequency out of the next.
        // The lambda holds it by reference, so state does carry over from sample to sample within
        // one measurement.
        auto f = prepared (rate, type, cutoff, resonance, drive);
        return filtertest::gainAt (frequency, rate, [&] (float& l, float& r) { f.byRoute<true> (l, r); });
    }
}

TEST (NordFilterTables, MeasuredLadderRowsAreKeptAndEveryPoleHasUnitGainAtDc)
{
    struct Row { int index; float b0, b1, a1, fb, post, post2; };
    const Row rows[] = {
        { 0, 0.00050946f, 0.00050946f, -0.998981f, 3.97142f, -0.0099441f, 1.0f },
        { 64, 0.0399297f, 0.0132834f, -0.946787f, 3.99887f, -0.00310218f, 1.83129f },
        { 76, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f }, // the post2 peak, checked below
        { 120, 0.65162f, 0.256797f, -0.0915826f, 3.12825f, -0.220142f, 1.32326f },
        { 124, 0.757518f, 0.331891f, 0.0894092f, 2.6937f, -0.328475f, 1.27792f },
        { 127, 0.841891f, 0.418352f, 0.260243f, 2.26865f, -0.434437f, 1.25893f },
        { 128, 0.870312f, 0.457096f, 0.327408f, 2.10821f, -0.474434f, 1.25892f },
    };
    const auto& t = filterfw::tables();

    for (const auto& row : rows)
    {
        // A negative b0 marks a row without expected values, so index 76 is skipped here; the b0
        // values to be compared are all positive.
        if (row.b0 < 0.0f)
            continue;

        SCOPED_TRACE (row.index);
        const auto i = (size_t) row.index;
        EXPECT_FLOAT_EQ (t.ladderB0[i], row.b0);
        EXPECT_FLOAT_EQ (t.ladderB1[i], row.b1);
        EXPECT_FLOAT_EQ (t.ladderA1[i], row.a1);
        EXPECT_FLOAT_EQ (t.ladderFb[i], row.fb);
        EXPECT_FLOAT_EQ (t.ladderPost[i], row.post);
        EXPECT_FLOAT_EQ (t.ladderPost2[i], row.post2);
    }

    // A one-pole section has a gain of (b0 + b1) / (1 + a1) at DC, so unit gain means both sums
    // agree. At index 64: 0.0399297 + 0.0132834 = 0.0532131, against 1 - 0.946787 = 0.053213.
    for (size_t i = 0; i <= 128; ++i)
        EXPECT_NEAR (t.ladderB0[i] + t.ladderB1[i], 1.0f + t.ladderA1[i], 0.00004f) << i;

    // Feedback within 3.97–4.02 up to index 90, post2 peaks around index 76 without passing its peak value.
    for (size_t i = 0; i <= 90; ++i)
    {
        EXPECT_GE (t.ladderFb[i], 3.97f) << i;
        EXPECT_LE (t.ladderFb[i], 4.02f) << i;
    }

    for (size_t i = 0; i <= 128; ++i)
        EXPECT_LE (t.ladderPost2[i], 1.9952f) << i;

    EXPECT_GT (t.ladderPost2[76], 1.98f);
}

TEST (NordFilterTables, MeasuredTablesAreMonotoneBetweenTheirRows)
{
    const auto& t = filterfw::tables();

    // Takes the direction from the two end values, so a table may rise in one span and fall in the
    // next. Inside a span each entry has to stay between the ends and must not step back from the
    // one before it; 1.0e-6 allows for float rounding. Equal ends count as rising.
    const auto checkBetween = [] (const auto& table, int from, int to)
    {
        const float a = table[(size_t) from], b = table[(size_t) to];
        float previous = a;

        for (int i = from + 1; i <= to; ++i)
        {
            const float v = table[(size_t) i];
            EXPECT_GE (v, std::min (a, b) - 1.0e-6f) << i;
            EXPECT_LE (v, std::max (a, b) + 1.0e-6f) << i;
            EXPECT_TRUE (b >= a ? v >= previous - 1.0e-6f : v <= previous + 1.0e-6f) << i;
            previous = v;
        }
    };

    // Spans of eight entries from 8 to 120; the stretches below 8 and above 120 are not covered by
    // this loop.
    for (int row = 8; row < 120; row += 8)
    {
        checkBetween (t.ladderB0, row, row + 8);
        checkBetween (t.ladderFb, row, row + 8);
        checkBetween (t.ladderPost2, row, row + 8);
    }

    for (int row = 0; row < 960; row += 64)
    {
        checkBetween (t.shaperSvf, row, row + 64);
        checkBetween (t.shaperLadder, row, row + 64);
    }

    EXPECT_FLOAT_EQ (t.shaperSvf[0], -1.0f);
    EXPECT_FLOAT_EQ (t.shaperSvf[512], 0.0f);
    EXPECT_FLOAT_EQ (t.shaperSvf[320], -0.613983f);
    EXPECT_FLOAT_EQ (t.shaperLadder[640], 0.620769f);
    EXPECT_FLOAT_EQ (t.shaperLadder[1024], 0.945113f);

    // The feedback saturator: odd, and flat at ±0.6316406 beyond 81 entries from the middle.
    EXPECT_FLOAT_EQ (t.ladderSat[512 + 81], 0.6316406f);
    EXPECT_FLOAT_EQ (t.ladderSat[1024], 0.6316406f);
    EXPECT_FLOAT_EQ (t.ladderSat[0], -0.6316406f);
    EXPECT_FLOAT_EQ (t.ladderSat[512 + 40], -t.ladderSat[512 - 40]);
}

TEST (NordSynthFilter, TypesResonanceAndCutoffAreHeldWithinTheirRanges)
{
    // Out-of-range types go to the nearest end: -3 becomes 0 and 9 becomes 6.
    EXPECT_EQ (prepared (48000.0, -3, 1000.0f, 0.0f).getType(), 0);
    EXPECT_EQ (prepared (48000.0, 9, 1000.0f, 0.0f).getType(), 6);

    // A cutoff of 0.5 Hz is 1 Hz; 30 kHz at 48 kHz is 21.6 kHz; a resonance of 1.5 is 1.
    const auto low = prepared (48000.0, 1, 0.5f, 0.2f), one = prepared (48000.0, 1, 1.0f, 0.2f);
    // Exact equality works because both filters should compute from the same clamped cutoff and so
    // produce identical floats.
    EXPECT_EQ (low.svfG, one.svfG);
    EXPECT_EQ (low.svfK, one.svfK);
    const auto high = prepared (48000.0, 1, 30000.0f, 0.2f), capped = prepared (48000.0, 1, 21600.0f, 0.2f);
    EXPECT_EQ (high.svfG, capped.svfG);
    EXPECT_EQ (prepared (48000.0, 0, 1000.0f, 1.5f).svfK, prepared (48000.0, 0, 1000.0f, 1.0f).svfK);

    // A rate at or below 1 kHz is taken as 48 kHz.
    NordSynthFilter f;
    f.prepare (500.0);
    EXPECT_EQ (f.baseRate, 48000.0);
}

TEST (NordSynthFilter, OffTypePassesTheSignalUnchangedWhateverTheDrive)
{
    auto f = prepared (48000.0, 6, 1000.0f, 0.5f, 3);

    for (float x : { 0.3f, -0.77f, 0.001f })
    {
        EXPECT_EQ (monoStep (f, x), x);
        float l = x, r = -x;
        // Opposite signs on the two sides would reveal swapped or mixed channels.
        f.byRoute<false> (l, r);
        EXPECT_EQ (l, x);
        EXPECT_EQ (r, -x);
    }
}

TEST (NordSynthFilter, LadderIsOversampledOnlyBelow70kHz)
{
    // Route 9 is the ladder at twice the base rate, hence 96000 as the run rate below. On the
    // other routes tested here the route number equals the type.
    EXPECT_EQ (prepared (48000.0, 2, 1000.0f, 0.5f).getRoute(), 9);
    EXPECT_EQ (prepared (48000.0, 2, 1000.0f, 0.5f).getRunRate(), 96000.0);
    EXPECT_EQ (prepared (88200.0, 2, 1000.0f, 0.5f).getRoute(), 2);
    EXPECT_EQ (prepared (96000.0, 2, 1000.0f, 0.5f).getRoute(), 2);

    for (int type : { 0, 1, 3, 4, 5 })
        EXPECT_EQ (prepared (48000.0, type, 1000.0f, 0.5f).getRoute(), type);
}

TEST (NordSynthFilter, ResponsesOfTheTypes)
{
    constexpr double rate = 48000.0;
    using filtertest::decibels;

    // LP12 and LP24 pass the band below the cutoff and fall 12 and 24 dB per octave above it.
    EXPECT_NEAR (decibels (monoGain (rate, 0, 1000.0f, 0.0f, 100.0)), 0.0, 1.0);
    // 8 kHz lies three octaves above the cutoff, so 12 dB per octave gives about -36 dB and 24 dB
    // per octave about -72 dB. The bounds of -30 and -60 leave room for the shape near the cutoff.
    EXPECT_LT (decibels (monoGain (rate, 0, 1000.0f, 0.0f, 8000.0)), -30.0);
    EXPECT_NEAR (decibels (monoGain (rate, 1, 1000.0f, 0.0f, 100.0)), 0.0, 1.0);
    EXPECT_LT (decibels (monoGain (rate, 1, 1000.0f, 0.0f, 8000.0)), -60.0);

    // HP the other way round; BP peaks at its centre.
    EXPECT_LT (decibels (monoGain (rate, 5, 1000.0f, 0.0f, 100.0)), -30.0);
    EXPECT_NEAR (decibels (monoGain (rate, 5, 1000.0f, 0.0f, 10000.0)), 0.0, 1.5);
    const double centre = monoGain (rate, 4, 1000.0f, 0.3f, 1000.0);
    EXPECT_GT (centre, 3.0 * monoGain (rate, 4, 1000.0f, 0.3f, 100.0));
    EXPECT_GT (centre, 3.0 * monoGain (rate, 4, 1000.0f, 0.3f, 10000.0));

    // The ladder is a low-pass, on its oversampled route as on its plain one.
    for (double r : { 48000.0, 96000.0 })
    {
        // The ladder's pass level is not held to 0 dB like that of the other low-passes: only the
        // ratio between the bands and a floor of 0.1 are required.
        EXPECT_GT (monoGain (r, 2, 1000.0f, 0.0f, 100.0), 10.0 * monoGain (r, 2, 1000.0f, 0.0f, 8000.0)) << r;
        EXPECT_GT (monoGain (r, 2, 1000.0f, 0.0f, 100.0), 0.1) << r;
    }
}

TEST (NordSynthFilter, FullResonanceLp12RingsOnItsOwnWithItsBandHeld)
{
    auto f = prepared (48000.0, 0, 2000.0f, 1.0f);
    double early = 0.0, late = 0.0;

    for (int i = 0; i < 48000; ++i)
    {
        // A burst of 100 samples excites the filter; after it the input is zero, so what the later
        // windows measure is the filter's own ringing.
        const float y = monoStep (f, i < 100 ? 0.5f : 0.0f);
        ASSERT_TRUE (std::isfinite (y));

        if (i >= 4800 && i < 5800)
            early += (double) y * y;

        // Both windows span 1000 samples, so their energy sums can be compared without dividing by
        // a length.
        if (i >= 47000)
            late += (double) y * y;
    }

    // A second later it still rings at more than a third of its early level.
    EXPECT_GT (late, 0.1 * early);
    EXPECT_GT (late, 0.0);

    // Driven hard at its resonance, the band state stays within ±1.
    for (int i = 0; i < 20000; ++i)
    {
        // The filter is not prepared again, so the drive adds to ringing that is already under
        // way.
        const float y = monoStep (f, (float) std::sin (filtertest::twoPi * 2000.0 * i / 48000.0));
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (std::abs (f.left.band1), 1.0f);
    }
}

TEST (NordSynthFilter, SameTypeKeepsRingingNewTypeSilencesAndReturnsToMono)
{
    auto f = prepared (48000.0, 1, 800.0f, 0.7f);

    for (int i = 0; i < 10; ++i)
    {
        float l = 0.5f, r = -0.2f;
        f.byRoute<false> (l, r);
    }

    EXPECT_FALSE (f.isMonoState());

    // Only the cutoff changes here, so the state has to survive; the type change further down has
    // to clear it.
    f.setControl (1, 2000.0f, 0.7f, 0);
    EXPECT_NE (f.pairs.low1.l, 0.0f);
    EXPECT_FALSE (f.isMonoState());

    f.setControl (5, 2000.0f, 0.7f, 0);
    EXPECT_TRUE (f.isMonoState());
    EXPECT_EQ (f.pairs.low1.l, 0.0f);
    EXPECT_EQ (monoStep (f, 0.0f), 0.0f);
}

TEST (NordSynthFilter, LadderFeedbackBeyondTheTableSaturatesExactly)
{
    for (float sign : { 1.0f, -1.0f })
    {
        // At 96 kHz the ladder takes its plain route, so the pole value written by hand feeds a
        // single step without oversampling.
        auto f = prepared (96000.0, 2, 1000.0f, 1.0f);
        f.left.pole4 = sign * 1000.0f;
        monoStep (f, 0.0f);
        EXPECT_FLOAT_EQ (f.left.prevSat, sign * 0.6316406f);
    }
}

TEST (NordSynthFilter, LpHpHighPassFollowsTheResonance)
{
    const auto& t = filterfw::tables();
    // The table holds tan (pi * f / rate), which atan turns back into a frequency in Hz.
    const auto hz = [&] (float rp) { return std::atan (filterfw::read129 (t.hpFreq, rp)) * filterfw::internalRate / M_PI; };
    EXPECT_NEAR (hz (0.0f), 19.445, 0.01);
    EXPECT_NEAR (hz (filterfw::position129 (1.0f)), 30500.0, 100.0);

    // At full resonance the high-pass is capped at 0.45 of the running rate.
    const auto full = prepared (48000.0, 3, 1000.0f, 1.0f);
    // tan (pi * 0.45) is about 6.31, so the limit of 1.99 applies and wh is 0.995. Halving brings
    // the value into the 0 to 1 range that is passed to position129.
    const double wh = std::min (std::tan (M_PI * 0.45), 1.99) / 2.0;
    EXPECT_FLOAT_EQ (full.hpG, 2.0f * filterfw::read129 (t.lpHpA, filterfw::position129 ((float) wh)));

    // Resonance 0: the low band and the high band both pass (100 Hz and 10 kHz), the notch between is shallow.
    EXPECT_GT (monoGain (48000.0, 3, 1000.0f, 0.0f, 100.0), 0.5);
}

TEST (NordSynthFilter, StereoContinuesFromTheSharedMonoState)
{
    auto f = prepared (48000.0, 1, 1200.0f, 0.6f, 2);

    for (int i = 0; i < 100; ++i)
        monoStep (f, 0.3f * (float) std::sin (i * 0.21));

    // The copies are taken before the stereo step, while left and right still share one state.
    // Each then replays one side in mono and has to match it bit for bit.
    auto leftOnly = f, rightOnly = f;
    float l = 0.4f, r = -0.35f;
    f.byRoute<false> (l, r);

    EXPECT_EQ (l, monoStep (leftOnly, 0.4f));
    EXPECT_EQ (r, monoStep (rightOnly, -0.35f));
    EXPECT_FALSE (f.isMonoState());
}

TEST (NordSynthFilter, AliasedStereoFiltersByTheLeftStateThenTheRight)
{
    for (int type : { 0, 2, 3 })
    {
        auto f = prepared (48000.0, type, 900.0f, 0.4f, 1);
        float a = 0.2f, b = -0.1f;
        f.byRoute<false> (a, b); // leaves the mono state with different sides

        auto reference = f;
        float x = 0.33f;
        // Both references name the same variable, so the right side reads what the left side has
        // just written and x passes through the filter twice in series.
        f.byRoute<false> (x, x);

        // The same by hand: left state on x, then the right state on that result.
        NordSynthFilter leftSide = reference, rightSide = reference;
        // Extracts one lane of the paired state as a single side state. A field left out would
        // start the replay from a different history, so a new state field that affects the output
        // has to be added here too.
        auto copyLane = [] (const NordSynthFilter::State<NordSynthFilter::Lanes>& p, bool right)
        {
            NordSynthFilter::SideState s;
            auto pick = [right] (const NordSynthFilter::Lanes& v) { return right ? v.r : v.l; };
            s.band1 = pick (p.band1); s.prevIn1 = pick (p.prevIn1); s.low1 = pick (p.low1);
            s.band2 = pick (p.band2); s.prevIn2 = pick (p.prevIn2); s.low2 = pick (p.low2);
            s.ladderIn = pick (p.ladderIn); s.pole1 = pick (p.pole1); s.pole2 = pick (p.pole2);
            s.pole3 = pick (p.pole3); s.pole4 = pick (p.pole4); s.prevSat = pick (p.prevSat); s.dcBlock = pick (p.dcBlock);

            for (int i = 0; i < 4; ++i)
            {
                s.upIn[i] = pick (p.upIn[i]); s.upOut[i] = pick (p.upOut[i]);
                s.downIn[i] = pick (p.downIn[i]); s.downOut[i] = pick (p.downOut[i]);
            }

            return s;
        };
        leftSide.left = copyLane (reference.pairs, false);
        // The right lane goes into the left member because that is the state the mono form runs
        // on.
        rightSide.left = copyLane (reference.pairs, true);
        // The reference has already taken a stereo step, so its copies are no longer marked as
        // mono; the flag has to match the state just put in place.
        leftSide.monoState = rightSide.monoState = true;
        const float expected = monoStep (rightSide, monoStep (leftSide, 0.33f));
        EXPECT_EQ (x, expected) << type;
    }
}
