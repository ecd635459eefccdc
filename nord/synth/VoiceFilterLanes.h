// header-check: part of nord/synth/VoiceFilterGroups.cpp
// The body of the voice filter's group renderer, for one vector width. VoiceFilterGroups.cpp includes it once per
// width it is built for, each time inside its own namespace with `lanes` (4, 8 or 16) defined, after
// VoiceFilterFrame.h, VoiceFilterCoefficients.h, <cstring> and <utility>.
//
// A group is up to lanes / 2 voices of one group class, each voice's left and right side in a pair of lanes. One
// pass over up to 256 frames:
//   1. the envelopes, all voices at once, frame by frame (exactly `nextEnvelopeLevel`);
//   2. each voice's refresh checks: they fall every eighth frame from its countdown, and for a voice whose
//      settings hold still only the envelope decides whether a check recomputes, so the checks are planned
//      from the envelope levels alone;
//   3. the planned refreshes (exactly the scalar refresh's arithmetic): where every voice of a half of the group
//      refreshes on the same frames (the usual case: voices are grouped by the phase of their checks), a refresh
//      of the whole half is one vector, its voices in their lanes, and several such vectors are computed side by
//      side; otherwise each voice's refreshes, a vector of them at a time;
//   4. the filters, all voices at once: the frames are turned into lane order a vector at a time, each voice's
//      coefficients change at its planned frames, and the results are turned back.
// Only the signal path is shared: each voice keeps its own envelope, countdown and coefficients, so a voice gets
// the bits its own frame-by-frame step gives. A frame whose result is not finite on any lane hands the group,
// from that frame on, to each voice's own frame step, which resets the filter exactly where it must.

using Floats = float __attribute__ ((vector_size (lanes * sizeof (float))));
using Ints = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));
using Doubles = double __attribute__ ((vector_size (lanes / 2 * sizeof (double))));
using Longs = std::int64_t __attribute__ ((vector_size (lanes / 2 * sizeof (std::int64_t))));
using HalfFloats = float __attribute__ ((vector_size (lanes / 2 * sizeof (float))));

constexpr int width = lanes / 2;              // voices per group
constexpr int sliceFrames = 256;              // frames per pass
constexpr int maximumChecks = sliceFrames / 8 + 1;

[[gnu::always_inline]] inline Floats splat (float x) noexcept { return Floats {} + x; }

[[gnu::always_inline]] inline Floats loadFloats (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeFloats (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }

template <typename Mask>
[[gnu::always_inline]] inline bool anyLane (Mask m) noexcept
{
#if defined (__x86_64__)
    if constexpr (sizeof (Mask) == 16)
        return _mm_movemask_ps ((__m128) m) != 0;
    else if constexpr (sizeof (Mask) == 32)
        return _mm256_movemask_ps ((__m256) m) != 0;
    else
        return _mm512_test_epi32_mask ((__m512i) m, (__m512i) m) != 0;
#else
    for (int l = 0; l < lanes; ++l)
        if (m[l] != 0)
            return true;

    return false;
#endif
}

//==============================================================================
// Frames to lanes and back: a square of `lanes` rows turned over in log2 (lanes) rounds, each round swapping one
// bit of the row index with the same bit of the lane index.

constexpr int pickLow (int bit, int j) { return (j & (1 << bit)) == 0 ? j : lanes + (j ^ (1 << bit)); }
constexpr int pickHigh (int bit, int j) { return (j & (1 << bit)) == 0 ? (j ^ (1 << bit)) : lanes + j; }

template <int bit, bool high, std::size_t... j>
constexpr Ints swapMask (std::index_sequence<j...>) { return Ints { (high ? pickHigh (bit, (int) j) : pickLow (bit, (int) j))... }; }

template <int bit>
[[gnu::always_inline]] inline void swapBit (Floats* rows) noexcept
{
    constexpr Ints low = swapMask<bit, false> (std::make_index_sequence<lanes>());
    constexpr Ints high = swapMask<bit, true> (std::make_index_sequence<lanes>());

    for (int i = 0; i < lanes; ++i)
    {
        if ((i & (1 << bit)) == 0)
        {
            const Floats a = rows[i], b = rows[i | (1 << bit)];
            rows[i] = __builtin_shuffle (a, b, low);
            rows[i | (1 << bit)] = __builtin_shuffle (a, b, high);
        }
    }
}

[[gnu::always_inline]] inline void transpose (Floats* rows) noexcept
{
    swapBit<0> (rows);
    swapBit<1> (rows);

    if constexpr (lanes > 4)
        swapBit<2> (rows);

    if constexpr (lanes > 8)
        swapBit<3> (rows);
}

//==============================================================================
/** One voice's plan for a pass: its refresh checks that recompute, in frame order, with their coefficients. */
struct Plan
{
    static constexpr int room = maximumChecks + lanes; // whole vectors of refreshes

    int count = 0;
    int firstCheck = 0;     // the first check's frame (≥ the pass length: none)
    int lastCheck = -1;     // the last check's frame (−1: none)
    int frame[maximumChecks];
    float envelope[room];
    float coefficients[8][room]; // stage 1's a1, a2, a3, k, then stage 2's; refresh by refresh (a voice of its own)
    float last[8];               // the last refresh's coefficients
};

//==============================================================================
/** A voice's coefficients in its two lanes. */
struct Coefficients
{
    Floats a1, a2, a3, k, b1, b2, b3, bk; // stage 1, stage 2

    /** Coefficient i: a1, a2, a3, k of stage 1, then of stage 2. */
    Floats& operator[] (int i) noexcept { return i == 0 ? a1 : i == 1 ? a2 : i == 2 ? a3 : i == 3 ? k : i == 4 ? b1 : i == 5 ? b2 : i == 6 ? b3 : bk; }

    /** Refresh `r` of a plan, in the lanes of its voice. */
    void set (Ints lanesOfVoice, const Plan& plan, int r) noexcept
    {
        a1 = lanesOfVoice ? splat (plan.coefficients[0][r]) : a1;
        a2 = lanesOfVoice ? splat (plan.coefficients[1][r]) : a2;
        a3 = lanesOfVoice ? splat (plan.coefficients[2][r]) : a3;
        k = lanesOfVoice ? splat (plan.coefficients[3][r]) : k;
        b1 = lanesOfVoice ? splat (plan.coefficients[4][r]) : b1;
        b2 = lanesOfVoice ? splat (plan.coefficients[5][r]) : b2;
        b3 = lanesOfVoice ? splat (plan.coefficients[6][r]) : b3;
        bk = lanesOfVoice ? splat (plan.coefficients[7][r]) : bk;
    }
};

/** The most voices of a group: two halves of `width`, whose recurrences run interleaved. */
constexpr int maximumVoices = 2 * width;

/** A pass's shared scratch. */
struct Pass
{
    const VoiceFilter::GroupVoice* voices = nullptr;
    int count = 0;
    Floats envelope[sliceFrames];        // lane v: voice v's envelope level at each frame
    Plan plans[maximumVoices];
    Coefficients aligned[2][maximumChecks]; // a half whose voices refresh on the same frames: each refresh's lanes
};

//==============================================================================
/** Step 1: every voice's envelope over `frames` frames, as `nextEnvelopeLevel` steps it; leaves the voices at the
    end of the pass. */
[[gnu::noinline]] void runEnvelopes (Pass& pass, int frames) noexcept
{
    alignas (64) float level[lanes] {}, step[lanes] {}, decay[lanes] {}, release[lanes] {}, sustain[lanes] {};
    alignas (64) std::int32_t stage[lanes] {};

    for (int v = 0; v < pass.count; ++v)
    {
        const VoiceFilter& f = *pass.voices[v].filter;
        level[v] = f.envLevel;
        step[v] = f.attackStep;
        decay[v] = f.decayCoef;
        release[v] = f.releaseCoef;
        sustain[v] = f.sustainLevel;
        stage[v] = f.envStage;
    }

    Floats e = loadFloats (level);
    const Floats attackStep = loadFloats (step), decayCoef = loadFloats (decay), releaseCoef = loadFloats (release);
    const Floats s = loadFloats (sustain);
    Ints st;
    std::memcpy (&st, stage, sizeof st);

    const Ints attackStage = Ints {} + (std::int32_t) VoiceFilter::attack, decayStage = Ints {} + (std::int32_t) VoiceFilter::decay;
    const Ints releaseStage = Ints {} + (std::int32_t) VoiceFilter::release, sustainStage = Ints {} + (std::int32_t) VoiceFilter::sustain;
    const Ints idleStage = Ints {} + (std::int32_t) VoiceFilter::idle;
    const Floats one = splat (1.0f), zero {}, threshold = splat (0.0001f);
    int j = 0;

    while (j < frames)
    {
        const Ints isAttack = st == attackStage, isDecay = st == decayStage, isRelease = st == releaseStage;

        if (! anyLane (isAttack | isDecay | isRelease))
        {
            // Sustain and idle hold their level.
            for (; j < frames; ++j)
                pass.envelope[j] = e;

            break;
        }

        if (! anyLane (isAttack | isRelease))
        {
            // The held note's usual case: every moving envelope decays. Stops before the frame where one ends.
            if (! anyLane (isDecay & (s != zero)))
            {
                // Towards nothing: (e − 0) × c + 0 is e × c, to the bit.
                for (; j < frames; ++j)
                {
                    const Floats d = e * decayCoef;

                    if (anyLane (isDecay & (d < threshold)))
                        break;

                    e = isDecay ? d : e;
                    pass.envelope[j] = e;
                }
            }
            else
            {
                for (; j < frames; ++j)
                {
                    const Floats d = (e - s) * decayCoef + s;

                    if (anyLane (isDecay & ((d - s) < threshold)))
                        break;

                    e = isDecay ? d : e;
                    pass.envelope[j] = e;
                }
            }

            if (j == frames)
                break;
        }

        // One frame of any mix of stages, with their ends.
        const Floats a = e + attackStep;
        const Floats d = (e - s) * decayCoef + s;
        const Floats r = e * releaseCoef;
        const Ints attackEnds = isAttack & (a >= one);
        const Ints decayEnds = isDecay & ((d - s) < threshold);
        const Ints releaseEnds = isRelease & (r < threshold);

        e = isAttack ? (attackEnds ? one : a)
                     : (isDecay ? (decayEnds ? s : d) : (isRelease ? (releaseEnds ? zero : r) : e));
        st = attackEnds ? decayStage : st;
        st = decayEnds ? (s > zero ? sustainStage : idleStage) : st;
        st = releaseEnds ? idleStage : st;
        pass.envelope[j++] = e;
    }

    storeFloats (level, e);
    std::memcpy (stage, &st, sizeof st);

    for (int v = 0; v < pass.count; ++v)
    {
        VoiceFilter& f = *pass.voices[v].filter;
        f.envLevel = level[v];
        f.envStage = stage[v];
    }
}

//==============================================================================
/** Step 2 for one voice: which of its checks recompute, with their envelope levels. */
[[gnu::noinline]] void planChecks (Pass& pass, int v, int frames) noexcept
{
    const auto& gv = pass.voices[v];
    const VoiceFilter& f = *gv.filter;
    const FilterSettings& s = *gv.settings;
    Plan& plan = pass.plans[v];
    plan.count = 0;

    // The settings are those of the whole pass. Until the first check the countdown runs; a check finds every
    // setting as the last refresh left it unless this is the first check since they changed.
    const bool resonanceHeld = std::abs (s.resonance - f.lastRes) <= 0.001f;
    const bool sameType = s.type == f.lastType;
    const bool unchanged = sameType && resonanceHeld && s.cutoffHz == f.lastCutoff && s.resonance == f.lastRes
                           && s.keyTrack == f.lastKeyTrack && s.envAmount == f.lastEnvAmount
                           && s.velocity == f.lastVelocityFlag && gv.note == f.lastNote && gv.velocity == f.lastVelocity;
    plan.firstCheck = sameType && resonanceHeld ? std::max (0, f.refreshCountdown - 1) : 0;
    plan.lastCheck = -1;

    bool forced = ! unchanged;
    float last = f.lastEnv;
    const bool moves = s.envAmount != 0.0f;

    for (int c = plan.firstCheck; c < frames; c += 8)
    {
        const float e = pass.envelope[c][v];

        if (forced || (moves && e != last))
        {
            plan.frame[plan.count] = c;
            plan.envelope[plan.count] = e;
            ++plan.count;
            last = e;
        }

        forced = false;
        plan.lastCheck = c;
    }
}

/** A voice's inputs to the refresh, in every lane. */
inline filtermath::PlainInputs<Doubles> inputsInLanes (const filtermath::PlainInputs<double>& in) noexcept
{
    filtermath::PlainInputs<Doubles> lanesIn;
    lanesIn.octaves = Doubles {} + in.octaves;
    lanesIn.amount = Doubles {} + in.amount;
    lanesIn.velocityScale = Doubles {} + in.velocityScale;
    lanesIn.base = Doubles {} + in.base;
    lanesIn.maximum = Doubles {} + in.maximum;
    lanesIn.rate = Doubles {} + in.rate;
    lanesIn.corner = Doubles {} + in.corner;
    lanesIn.k1 = Doubles {} + in.k1;
    lanesIn.k2 = Doubles {} + in.k2;
    return lanesIn;
}

[[gnu::always_inline]] inline Doubles toFloatLanes (Doubles x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, HalfFloats), Doubles);
}

/** Step 3 for a voice of its own: its refreshes, a vector at a time (the last vector filled up with the last level). */
template <bool LpHp>
[[gnu::noinline]] void refreshVoice (Pass& pass, int v) noexcept
{
    const auto& gv = pass.voices[v];
    Plan& plan = pass.plans[v];

    if (plan.count == 0)
        return;

    for (int r = plan.count; r % width != 0; ++r)
        plan.envelope[r] = plan.envelope[plan.count - 1];

    const auto lanesIn = inputsInLanes (filtermath::plainInputsFor (*gv.settings, gv.note, gv.velocity, gv.filter->rate));

    for (int r = 0; r < plan.count; r += width)
    {
        HalfFloats levels;
        std::memcpy (&levels, plan.envelope + r, sizeof levels);
        Doubles one[4], two[4];
        filtermath::plainStages<Doubles, Longs, LpHp> (lanesIn, __builtin_convertvector (levels, Doubles), toFloatLanes, one, two);

        for (int i = 0; i < 4; ++i)
        {
            const HalfFloats a = __builtin_convertvector (one[i], HalfFloats), b = __builtin_convertvector (two[i], HalfFloats);
            std::memcpy (plan.coefficients[i] + r, &a, sizeof a);
            std::memcpy (plan.coefficients[4 + i] + r, &b, sizeof b);
        }
    }

    for (int i = 0; i < 8; ++i)
        plan.last[i] = plan.coefficients[i][plan.count - 1];
}

struct SvfOut
{
    Floats low, band, high;
};

[[gnu::always_inline]] inline SvfOut svf (Floats x, Floats& ic1, Floats& ic2, Floats a1, Floats a2, Floats a3, Floats k) noexcept
{
    const Floats u = x - ic2;
    const Floats b = a1 * ic1 + a2 * u;
    const Floats l = ic2 + a2 * ic1 + a3 * u;
    ic1 = splat (2.0f) * b - ic1;
    ic2 = splat (2.0f) * l - ic2;
    return { l, b, x - k * b - l };
}

[[gnu::always_inline]] inline Floats saturate (Floats x) noexcept
{
    return filtermath::tanh<Floats, Ints> (x);
}

/** Frames `first` … `frames` − 1 of every voice by its own frame step, after a stretch that was not finite. The
    voices' refresh state is still that of the pass's start, and their signal state that of frame `first`. */
template <int Type, bool Driven, bool Bright, bool Enabled>
[[gnu::noinline, gnu::cold]] void finishAlone (Pass& pass, int offset, int first, int frames) noexcept
{
    for (int v = 0; v < pass.count; ++v)
    {
        const auto& gv = pass.voices[v];
        VoiceFilter& f = *gv.filter;

        for (int j = 0; j < first; ++j)
            VoiceFilterGroups::refresh (f, *gv.settings, gv.note, gv.velocity, pass.envelope[j][v]);

        const float* inLeft = gv.inLeft != nullptr ? gv.inLeft : gv.left;
        const float* inRight = gv.inRight != nullptr ? gv.inRight : gv.right;

        for (int j = first; j < frames; ++j)
        {
            VoiceFilterGroups::refresh (f, *gv.settings, gv.note, gv.velocity, pass.envelope[j][v]);

            if constexpr (Bright)
                VoiceFilterGroups::brightFor (f, gv.velocity);

            float l = inLeft[offset + j], r = inRight[offset + j];
            VoiceFilterGroups::frame<Type, Driven, Bright, Enabled> (f, *gv.settings, l, r);
            gv.left[offset + j] = l;
            gv.right[offset + j] = r;
        }
    }
}

/** One half of a group in its lanes: its signal state, its coefficients and its per-voice constants. */
struct Half
{
    Floats ic1a, ic2a, ic1b, ic2b, lp;
    Coefficients c;
    Floats driveGain, driveNorm, bandScale, brightCoef, brightAmount;
};

/** Whether every voice of half `h` refreshes on the same frames. */
inline bool sameChecks (const Pass& pass, int h, int voices) noexcept
{
    const Plan& first = pass.plans[h * width];

    for (int u = 1; u < voices; ++u)
    {
        const Plan& plan = pass.plans[h * width + u];

        if (plan.count != first.count || ! std::equal (plan.frame, plan.frame + plan.count, first.frame))
            return false;
    }

    return true;
}

/** A value per voice of a half (lane u), in the two lanes of each voice. */
template <std::size_t... j>
[[gnu::always_inline]] inline Floats pairLanes (HalfFloats x, std::index_sequence<j...>) noexcept
{
    return Floats { x[j / 2]... };
}

template <int N> using DoubleBundle = filtermath::Bundle<Doubles, N>;
template <int N> using LongBundle = filtermath::Bundle<Longs, N>;

/** Refreshes of the half per step of `refreshHalf`. */
constexpr int refreshesAtOnce = 4;

/** Step 3 for a half whose voices refresh on the same frames: every voice of the half in its own lane, so each
    refresh's coefficients come out in the half's lane order, several refreshes at a time. */
template <bool LpHp>
[[gnu::noinline]] void refreshHalf (Pass& pass, int h, int voices) noexcept
{
    constexpr int N = refreshesAtOnce;
    const Plan& first = pass.plans[h * width];

    if (first.count == 0)
        return;

    alignas (64) double value[9][width];

    for (int u = 0; u < width; ++u)
    {
        const auto& gv = pass.voices[h * width + (u < voices ? u : 0)];
        const auto in = filtermath::plainInputsFor (*gv.settings, gv.note, gv.velocity, gv.filter->rate);
        const double fields[9] = { in.octaves, in.amount, in.velocityScale, in.base, in.maximum, in.rate, in.corner, in.k1, in.k2 };

        for (int i = 0; i < 9; ++i)
            value[i][u] = fields[i];
    }

    filtermath::PlainInputs<DoubleBundle<N>> lanesIn;
    DoubleBundle<N>* const fields[9] = { &lanesIn.octaves, &lanesIn.amount, &lanesIn.velocityScale, &lanesIn.base,
                                         &lanesIn.maximum, &lanesIn.rate, &lanesIn.corner, &lanesIn.k1, &lanesIn.k2 };

    for (int i = 0; i < 9; ++i)
        for (int n = 0; n < N; ++n)
            std::memcpy (&fields[i]->v[n], value[i], sizeof (Doubles));

    const auto toFloat = [] (DoubleBundle<N> x)
    {
        for (int n = 0; n < N; ++n)
            x.v[n] = toFloatLanes (x.v[n]);

        return x;
    };

    for (int r = 0; r < first.count; r += N)
    {
        DoubleBundle<N> levels;

        for (int n = 0; n < N; ++n)
        {
            // Past the last refresh, the last one again (not kept).
            HalfFloats level;
            const int frame = first.frame[std::min (r + n, first.count - 1)];
            std::memcpy (&level, reinterpret_cast<const float*> (&pass.envelope[frame]) + h * width, sizeof level);
            levels.v[n] = __builtin_convertvector (level, Doubles);
        }

        DoubleBundle<N> one[4], two[4];
        filtermath::plainStages<DoubleBundle<N>, LongBundle<N>, LpHp> (lanesIn, levels, toFloat, one, two);

        for (int n = 0; n < N && r + n < first.count; ++n)
        {
            for (int i = 0; i < 4; ++i)
            {
                pass.aligned[h][r + n][i] = pairLanes (__builtin_convertvector (one[i].v[n], HalfFloats), std::make_index_sequence<lanes>());
                pass.aligned[h][r + n][4 + i] = pairLanes (__builtin_convertvector (two[i].v[n], HalfFloats), std::make_index_sequence<lanes>());
            }
        }
    }

    for (int u = 0; u < voices; ++u)
    {
        Plan& plan = pass.plans[h * width + u];

        for (int i = 0; i < 8; ++i)
            plan.last[i] = pass.aligned[h][first.count - 1][i][2 * u];
    }
}

/** One pass over frames `offset` … `offset + frames` − 1 of every voice of the group, in `Halves` halves. The drive
    and the bright stage are the same for every voice of a group, so they are tested where the signal meets them: as
    switches of the build they made four copies of the whole pass for each filter type, for no measurable speed. */
template <int Type, bool Enabled, int Halves>
void runPass (Pass& pass, int offset, int frames, bool driven, bool bright) noexcept
{
    using namespace voicefilterframe;
    const int count = pass.count;

    if (bright)
        for (int v = 0; v < count; ++v)
            VoiceFilterGroups::brightFor (*pass.voices[v].filter, pass.voices[v].velocity);

    runEnvelopes (pass, frames);

    for (int v = 0; v < count; ++v)
        planChecks (pass, v, frames);

    // Half h holds voices h × width … : voice v's left in lane 2v, its right in lane 2v + 1 of its half; unused
    // lanes read silence.
    alignas (64) static const float silence[sliceFrames + lanes] {};
    alignas (64) float discard[sliceFrames + lanes];
    Half half[Halves];
    const float* source[Halves][lanes];
    float* target[Halves][lanes];
    int used[Halves];
    bool aligned[Halves];
    Ints lanesOf[width];

    for (int v = 0; v < width; ++v)
        for (int l = 0; l < lanes; ++l)
            lanesOf[v][l] = l / 2 == v ? -1 : 0;

    for (int h = 0; h < Halves; ++h)
    {
        alignas (64) float state[5][lanes] {};
        alignas (64) float coefficient[8][lanes] {};
        alignas (64) float gain[lanes], norm[lanes], scale[lanes], brightCoef[lanes], brightAmount[lanes];
        Half& H = half[h];
        used[h] = 2 * std::clamp (count - h * width, 0, width);
        aligned[h] = used[h] > 0 && sameChecks (pass, h, used[h] / 2);

        if (aligned[h])
            refreshHalf<Type == 3> (pass, h, used[h] / 2);
        else
            for (int u = 0; u < used[h] / 2; ++u)
                refreshVoice<Type == 3> (pass, h * width + u);

        for (int l = 0; l < lanes; ++l)
        {
            const int v = h * width + l / 2, side = l % 2;
            const bool inUse = l < used[h];
            const auto& gv = pass.voices[inUse ? v : 0];
            const VoiceFilter& f = *gv.filter;
            const float* in = side == 0 ? (gv.inLeft != nullptr ? gv.inLeft : gv.left) : (gv.inRight != nullptr ? gv.inRight : gv.right);
            source[h][l] = inUse ? in + offset : silence;
            target[h][l] = inUse ? (side == 0 ? gv.left : gv.right) + offset : discard;
            const Drive d = driveFor (gv.settings->drive);
            gain[l] = d.p;
            norm[l] = d.q;
            scale[l] = 1.0f + 0.25f * gv.settings->resonance;
            brightCoef[l] = f.brightCoef;
            brightAmount[l] = f.brightAmount;

            if (inUse)
            {
                for (int i = 0; i < 4; ++i)
                {
                    state[i][l] = f.svfState[4 * side + i];
                    coefficient[i][l] = f.stage1[i];
                    coefficient[4 + i][l] = f.stage2[i];
                }

                state[4][l] = f.brightState[side];
            }
        }

        H.ic1a = loadFloats (state[0]);
        H.ic2a = loadFloats (state[1]);
        H.ic1b = loadFloats (state[2]);
        H.ic2b = loadFloats (state[3]);
        H.lp = loadFloats (state[4]);
        H.c = { loadFloats (coefficient[0]), loadFloats (coefficient[1]), loadFloats (coefficient[2]), loadFloats (coefficient[3]),
                loadFloats (coefficient[4]), loadFloats (coefficient[5]), loadFloats (coefficient[6]), loadFloats (coefficient[7]) };
        H.driveGain = loadFloats (gain);
        H.driveNorm = loadFloats (norm);
        H.bandScale = loadFloats (scale);
        H.brightCoef = loadFloats (brightCoef);
        H.brightAmount = loadFloats (brightAmount);
    }

    const Floats low = splat (-8.0f), high = splat (8.0f);

    // The refreshes: an aligned half takes whole vectors from its table; another half takes each voice's own.
    int next[maximumVoices], cursor[maximumVoices] {};
    int nextEvent = frames;

    for (int v = 0; v < count; ++v)
    {
        next[v] = pass.plans[v].count > 0 ? pass.plans[v].frame[0] : frames;
        nextEvent = std::min (nextEvent, next[v]);
    }

    for (int chunk = 0; chunk < frames; chunk += lanes)
    {
        const int m = std::min (lanes, frames - chunk);
        Floats rows[Halves][lanes];
        Floats saved[Halves][5];
        Floats failed[Halves];

        for (int h = 0; h < Halves; ++h)
        {
            Half& H = half[h];

            if (m == lanes)
            {
                for (int l = 0; l < lanes; ++l)
                    rows[h][l] = loadFloats (source[h][l] + chunk);
            }
            else
            {
                for (int l = 0; l < lanes; ++l)
                {
                    rows[h][l] = Floats {};
                    std::memcpy (&rows[h][l], source[h][l] + chunk, (size_t) m * sizeof (float));
                }
            }

            transpose (rows[h]);
            saved[h][0] = H.ic1a;
            saved[h][1] = H.ic2a;
            saved[h][2] = H.ic1b;
            saved[h][3] = H.ic2b;
            saved[h][4] = H.lp;
            failed[h] = Floats {};
        }

        for (int j = 0; j < m; ++j)
        {
            const int frame = chunk + j;

            if (frame == nextEvent)
            {
                nextEvent = frames;

                for (int h = 0; h < Halves; ++h)
                {
                    // In an aligned half the first voice's refreshes stand for all of them.
                    for (int u = 0; u < (aligned[h] ? std::min (1, used[h] / 2) : used[h] / 2); ++u)
                    {
                        const int v = h * width + u;

                        if (next[v] == frame)
                        {
                            const Plan& plan = pass.plans[v];

                            if (aligned[h])
                            {
                                half[h].c = pass.aligned[h][cursor[v]];
                            }
                            else
                            {
                                half[h].c.set (lanesOf[u], plan, cursor[v]);
                            }

                            ++cursor[v];
                            next[v] = cursor[v] < plan.count ? plan.frame[cursor[v]] : frames;
                        }

                        nextEvent = std::min (nextEvent, next[v]);
                    }
                }
            }

            // The halves' recurrences are independent: their steps interleave.
            for (int h = 0; h < Halves; ++h)
            {
                Half& H = half[h];
                const Coefficients& c = H.c;
                Floats x = rows[h][j];

                if (bright)
                {
                    H.lp = H.lp + H.brightCoef * (x - H.lp);
                    x = x + H.brightAmount * (x - H.lp);
                }

                if constexpr (Enabled)
                {
                    if (driven)
                        x = saturate (x * H.driveGain) * H.driveNorm;

                    const SvfOut one = svf (x, H.ic1a, H.ic2a, c.a1, c.a2, c.a3, c.k);
                    Floats y;

                    if constexpr (Type == 0)
                        y = one.low;
                    else if constexpr (Type == 1)
                        y = svf (one.low, H.ic1b, H.ic2b, c.b1, c.b2, c.b3, c.bk).low;
                    else if constexpr (Type == 2)
                        y = splat (0.12f) * one.low + splat (0.88f) * svf (saturate (splat (1.12f) * one.low), H.ic1b, H.ic2b, c.b1, c.b2, c.b3, c.bk).low;
                    else if constexpr (Type == 3)
                        y = svf (one.high, H.ic1b, H.ic2b, c.b1, c.b2, c.b3, c.bk).low;
                    else if constexpr (Type == 4)
                        y = c.k * one.band * H.bandScale;
                    else if constexpr (Type == 5)
                        y = svf (one.high, H.ic1b, H.ic2b, c.b1, c.b2, c.b3, c.bk).high;
                    else
                        y = x;

                    // y − y is 0 for a finite y and NaN for any other: the sum remembers one for the whole chunk.
                    failed[h] = failed[h] + (y - y);
                    x = y < low ? low : (y > high ? high : y);
                }

                rows[h][j] = x;
            }
        }

        if constexpr (Enabled)
        {
            bool anyFailed = false;

            for (int h = 0; h < Halves; ++h)
                anyFailed = anyFailed || anyLane (failed[h] != failed[h]);

            if (anyFailed)
            {
                // Not finite somewhere: the chunk is done again, from its start, by each voice's own frame step.
                for (int h = 0; h < Halves; ++h)
                {
                    alignas (64) float state[5][lanes];

                    for (int i = 0; i < 5; ++i)
                        storeFloats (state[i], saved[h][i]);

                    for (int l = 0; l < used[h]; ++l)
                    {
                        VoiceFilter& f = *pass.voices[h * width + l / 2].filter;

                        for (int i = 0; i < 4; ++i)
                            f.svfState[4 * (l % 2) + i] = state[i][l];

                        f.brightState[l % 2] = state[4][l];
                    }
                }

                if (driven)
                    bright ? finishAlone<Type, true, true, Enabled> (pass, offset, chunk, frames)
                           : finishAlone<Type, true, false, Enabled> (pass, offset, chunk, frames);
                else
                    bright ? finishAlone<Type, false, true, Enabled> (pass, offset, chunk, frames)
                           : finishAlone<Type, false, false, Enabled> (pass, offset, chunk, frames);
                return;
            }
        }

        for (int h = 0; h < Halves; ++h)
        {
            transpose (rows[h]);

            if (m == lanes)
            {
                for (int l = 0; l < used[h]; ++l)
                    storeFloats (target[h][l] + chunk, rows[h][l]);
            }
            else
            {
                for (int l = 0; l < used[h]; ++l)
                    std::memcpy (target[h][l] + chunk, &rows[h][l], (size_t) m * sizeof (float));
            }
        }
    }

    // The voices take their state, their last refresh and their countdown.
    for (int h = 0; h < Halves; ++h)
    {
        alignas (64) float state[5][lanes];
        storeFloats (state[0], half[h].ic1a);
        storeFloats (state[1], half[h].ic2a);
        storeFloats (state[2], half[h].ic1b);
        storeFloats (state[3], half[h].ic2b);
        storeFloats (state[4], half[h].lp);

        for (int l = 0; l < used[h]; ++l)
        {
            VoiceFilter& f = *pass.voices[h * width + l / 2].filter;

            for (int i = 0; i < 4; ++i)
                f.svfState[4 * (l % 2) + i] = state[i][l];

            f.brightState[l % 2] = state[4][l];
        }
    }

    for (int v = 0; v < count; ++v)
    {
        const auto& gv = pass.voices[v];
        const FilterSettings& s = *gv.settings;
        VoiceFilter& f = *gv.filter;
        const Plan& plan = pass.plans[v];

        if (plan.count > 0)
        {
            for (int i = 0; i < 4; ++i)
            {
                f.stage1[i] = plan.last[i];
                f.stage2[i] = plan.last[4 + i];
            }

            f.lastRes = s.resonance;
            f.lastCutoff = s.cutoffHz;
            f.lastType = s.type;
            f.lastKeyTrack = s.keyTrack;
            f.lastEnvAmount = s.envAmount;
            f.lastVelocityFlag = s.velocity;
            f.lastNote = gv.note;
            f.lastVelocity = gv.velocity;
            f.lastEnv = plan.envelope[plan.count - 1];
        }

        f.refreshCountdown = plan.lastCheck >= 0 ? 8 - (frames - 1 - plan.lastCheck) : f.refreshCountdown - frames;
    }
}

/** The group (up to `Halves` × `width` voices) over `numFrames` frames, a pass at a time. */
template <int Type, bool Enabled, int Halves>
void runGroup (const VoiceFilter::GroupVoice* voices, int count, int numFrames, bool driven, bool bright) noexcept
{
    // The voices' filters lie apart in memory and a block's sample reading has usually pushed them out of the
    // cache: their lines are asked for now, so that the misses overlap the envelopes and refreshes before the
    // signal state is read.
    for (int v = 0; v < count; ++v)
    {
        const char* bytes = reinterpret_cast<const char*> (voices[v].filter);

        for (std::size_t b = 0; b < sizeof (VoiceFilter); b += 64)
            __builtin_prefetch (bytes + b);
    }

    Pass pass;
    pass.voices = voices;
    pass.count = count;

    for (int offset = 0; offset < numFrames; offset += sliceFrames)
        runPass<Type, Enabled, Halves> (pass, offset, std::min (sliceFrames, numFrames - offset), driven, bright);
}
