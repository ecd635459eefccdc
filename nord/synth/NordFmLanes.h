// header-check: part of nord/synth/NordFmLanes.cpp
// The body of the FM lane renderer for one vector width. NordFmLanes.cpp includes it once per instruction set it
// is built for, each time inside its own namespace with `lanes` (voices per group) and `hasAvx` defined, after
// NordFmOperators.h and <immintrin.h>.
//
// A group is up to `lanes` voices, one voice a lane. Per output sample each lane computes its voice's phase
// increment and operator settings (when they move), then the operators twice at half the increment and the
// half-band decimator, exactly as the one-voice renderer does: the phases and the decimator's states are the only
// recurrences, and lanes never mix.

using FmDoubles = double __attribute__ ((vector_size (lanes * sizeof (double))));
using FmInts = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));
using FmFloats = float __attribute__ ((vector_size (lanes * sizeof (float))));

/** std::floor in every lane. */
[[gnu::always_inline]] inline FmDoubles floorLanes (FmDoubles t) noexcept
{
    if constexpr (hasAvx)
    {
        FmDoubles out;
        for (int h = 0; h < lanes / 4; ++h)
        {
            __m256d part;
            std::memcpy (&part, reinterpret_cast<const double*> (&t) + 4 * h, sizeof part);
            part = _mm256_floor_pd (part);
            std::memcpy (reinterpret_cast<double*> (&out) + 4 * h, &part, sizeof part);
        }
        return out;
    }
    else
    {
        // One truncating conversion and a correction; a lane outside the int range takes the library's floor.
        const FmDoubles truncated = __builtin_convertvector (__builtin_convertvector (t, FmInts), FmDoubles);
        FmDoubles out = pick (truncated > t, truncated - 1.0, truncated);
        bool inRange = true;
        for (int l = 0; l < lanes; ++l)
            inRange = inRange && std::abs (t[l]) < 2147483647.0;
        if (! inRange)
            for (int l = 0; l < lanes; ++l)
                out[l] = std::floor (t[l]);
        return out;
    }
}

/** The cosine table read with linear interpolation, as the one-voice renderer reads it. */
[[gnu::always_inline]] inline FmDoubles cosLanes (const double* table, FmDoubles phase) noexcept
{
    const FmDoubles x = (phase - floorLanes (phase)) * 4096.0;
    const FmInts whole = __builtin_convertvector (x, FmInts);
    const FmInts i = whole & 4095; // the same entry for every finite phase (entry 4096 equals entry 0 where f is 0)
    FmDoubles lo, hi, f;

    if constexpr (hasAvx)
    {
        // x is never negative: its floor is its truncation, so the fraction needs no conversion back.
        f = x - floorLanes (x);

        // Each lane's two neighbouring entries in one load, then the four pairs turned into lanes.
        alignas (16) std::int32_t at[lanes];
        std::memcpy (at, &i, sizeof at);
        for (int h = 0; h < lanes / 4; ++h)
        {
            const std::int32_t* q = at + 4 * h;
            const __m256d a = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (table + q[0])),
                                                    _mm_loadu_pd (table + q[2]), 1);
            const __m256d b = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (table + q[1])),
                                                    _mm_loadu_pd (table + q[3]), 1);
            const __m256d low = _mm256_unpacklo_pd (a, b), high = _mm256_unpackhi_pd (a, b);
            std::memcpy (reinterpret_cast<double*> (&lo) + 4 * h, &low, sizeof low);
            std::memcpy (reinterpret_cast<double*> (&hi) + 4 * h, &high, sizeof high);
        }
    }
    else
    {
        f = x - __builtin_convertvector (whole, FmDoubles);
        for (int l = 0; l < lanes; ++l)
        {
            lo[l] = table[i[l]];
            hi[l] = table[i[l] + 1];
        }
    }

    return lo + (hi - lo) * f;
}

[[gnu::always_inline]] inline FmDoubles advanceLanes (FmDoubles phase, FmDoubles increment) noexcept
{
    const FmDoubles t = phase + increment;
    return pick (t >= 1.0, t - 1.0, t);
}

/** A stored float state of the decimator, held in a double lane. */
[[gnu::always_inline]] inline FmDoubles asFloat (FmDoubles x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, FmFloats), FmDoubles);
}

[[gnu::always_inline]] inline FmDoubles allpassLanes (FmDoubles x, FmDoubles& xPrev, FmDoubles& yPrev, double a) noexcept
{
    const FmDoubles y = a * (x - yPrev) + xPrev;
    xPrev = asFloat (x);
    yPrev = asFloat (y);
    return y;
}

/** Whether every lane of a comparison's mask is set. */
struct AllLanes
{
    template <typename Mask>
    [[gnu::always_inline]] inline bool operator() (Mask mask) const noexcept
    {
        if constexpr (hasAvx && sizeof (Mask) == 32)
        {
            return _mm256_movemask_pd ((__m256d) mask) == 15;
        }
        else
        {
            bool all = true;
            for (int l = 0; l < lanes; ++l)
                all = all && mask[l] != 0;
            return all;
        }
    }
};

/** The operators of one evaluation, from the phases it reads. */
template <bool Chained>
[[gnu::always_inline]] inline FmDoubles evaluateLanes (const double* table, double t5, double t6, const FmDoubles* p,
                                                       FmDoubles i1, FmDoubles i2, FmDoubles g) noexcept
{
    const FmDoubles a = cosLanes (table, p[0]);
    const FmDoubles bOp = cosLanes (table, a * i1 * 0.5 + p[2]);
    if constexpr (Chained)
        return g * t6 * cosLanes (table, bOp * i2 * 0.5 + p[3]);
    else
        return g * (t6 * cosLanes (table, cosLanes (table, p[1]) * i2 * 0.5 + p[3]) + t5 * bOp);
}

/** `evaluateLanes` for `Count` evaluations at once, stage by stage: each evaluation's operators form a chain of
    table reads, one waiting on the other, and the chains of several evaluations side by side in the instruction
    stream overlap in the processor. Each evaluation's arithmetic is `evaluateLanes`'s. */
template <bool Chained, int Count>
[[gnu::always_inline]] inline void evaluateMany (const double* table, double t5, double t6, const FmDoubles* const* p,
                                                 const FmDoubles* i1, const FmDoubles* i2, const FmDoubles* g,
                                                 FmDoubles* out) noexcept
{
    FmDoubles a[Count], bOp[Count], c[Count];
#pragma GCC unroll 8
    for (int k = 0; k < Count; ++k)
        a[k] = cosLanes (table, p[k][0]);
    if constexpr (! Chained)
    {
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k)
            c[k] = cosLanes (table, p[k][1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < Count; ++k)
        bOp[k] = cosLanes (table, a[k] * i1[k] * 0.5 + p[k][2]);
#pragma GCC unroll 8
    for (int k = 0; k < Count; ++k)
    {
        if constexpr (Chained)
            out[k] = g[k] * t6 * cosLanes (table, bOp[k] * i2[k] * 0.5 + p[k][3]);
        else
            out[k] = g[k] * (t6 * cosLanes (table, c[k] * i2[k] * 0.5 + p[k][3]) + t5 * bOp[k]);
    }
}

/** Samples per pass: a pass's phases, settings and operator outputs stay in the first-level cache. */
constexpr int passSamples = 64;

/** A group's run in passes over `passSamples` samples: first the recurrences of the phases (and the settings,
    which need no state), then the operators of every sample, which depend on nothing but their own phases and
    settings and so overlap freely in the processor, then the decimator's recurrence. */
template <bool Modulated, bool Chained>
void runGroup (const LaneSetup& setup, LaneVoice* voices, int count, int numSamples) noexcept
{
    const NordFmRow& row = *setup.settings.row;
    const double* table = setup.cosTable;
    const double t5 = row.t5, t6 = row.t6;
    FmDoubles phase[4] {};
    FmDoubles s[8] {};

    // The inputs turned into lane order (unused lanes play a quiet middle C), the outputs back at the end.
    alignas (64) double pitchIn[maxChunkSamples * lanes];
    alignas (64) double controlIn[maxChunkSamples * lanes];
    alignas (64) float outLanes[maxChunkSamples * lanes];
    const int inputs = Modulated ? numSamples : 1;

    for (int l = 0; l < lanes; ++l)
    {
        const bool used = l < count;
        for (int n = 0; n < inputs; ++n)
        {
            pitchIn[n * lanes + l] = used ? (double) voices[l].pitch[n] : 60.0;
            controlIn[n * lanes + l] = used ? (double) voices[l].control[n] : 0.0;
        }

        if (used)
        {
            for (int j = 0; j < 4; ++j)
                phase[j][l] = voices[l].phases[j];
            for (int j = 0; j < 8; ++j)
                s[j][l] = voices[l].decimator[j];
        }
    }

    const double ratio = setup.settings.ratio, m = row.m, rate = setup.settings.rate, invRate = setup.invRate;
    const float level = setup.level;
    FmDoubles delta {}, i1 {}, i2 {}, g {};

    if (! Modulated)
    {
        FmDoubles pitch, control;
        std::memcpy (&pitch, pitchIn, sizeof pitch);
        std::memcpy (&control, controlIn, sizeof control);
        delta = incrementOf (pitch, rate, invRate);
        settingsOf (setup.settings, delta, control, pitch, i1, i2, g);
    }

    struct Settings
    {
        FmDoubles i1, i2, g;
    };

    FmDoubles phases[passSamples][2][4];
    Settings settings[Modulated ? passSamples : 1];
    FmDoubles increments[Modulated ? passSamples : 1];
    FmDoubles evaluated[passSamples][2];
    settings[0] = { i1, i2, g };

    for (int first = 0; first < numSamples; first += passSamples)
    {
        const int length = std::min (passSamples, numSamples - first);

        if (Modulated)
        {
            for (int n = 0; n < length; ++n)
            {
                FmDoubles pitch, control;
                std::memcpy (&pitch, pitchIn + (first + n) * lanes, sizeof pitch);
                std::memcpy (&control, controlIn + (first + n) * lanes, sizeof control);
                const FmDoubles increment = incrementOf (pitch, rate, invRate);
                FmDoubles a, b, fade = splat<FmDoubles> (1.0);
                if (! AllLanes {} (quickSettingsOf (setup.settings, increment, control, pitch, a, b)))
                    settingsOf (setup.settings, increment, control, pitch, a, b, fade);
                settings[n] = { a, b, fade };
                increments[n] = increment;
            }
        }

        for (int n = 0; n < length; ++n)
        {
            if (Modulated)
                delta = increments[n];

            const FmDoubles d = delta * 0.5;
            const FmDoubles stepR = minOf (ratio * d, splat<FmDoubles> (0.4995));
            const FmDoubles stepM = Chained ? minOf (m * d, splat<FmDoubles> (0.4995)) : d;
            for (int e = 0; e < 2; ++e)
            {
                for (int j = 0; j < 4; ++j)
                    phases[n][e][j] = phase[j];
                phase[0] = advanceLanes (phase[0], stepR);
                phase[1] = advanceLanes (phase[1], d);
                phase[2] = advanceLanes (phase[2], stepM);
                phase[3] = advanceLanes (phase[3], d);
            }
        }

        // Two samples' evaluations at a time (four chains side by side), then a last sample alone.
        int n = 0;
        for (; n + 2 <= length; n += 2)
        {
            const Settings& at0 = settings[Modulated ? n : 0];
            const Settings& at1 = settings[Modulated ? n + 1 : 0];
            const FmDoubles* p[4] = { phases[n][0], phases[n][1], phases[n + 1][0], phases[n + 1][1] };
            const FmDoubles i1[4] = { at0.i1, at0.i1, at1.i1, at1.i1 };
            const FmDoubles i2[4] = { at0.i2, at0.i2, at1.i2, at1.i2 };
            const FmDoubles gs[4] = { at0.g, at0.g, at1.g, at1.g };
            FmDoubles out[4];
            evaluateMany<Chained, 4> (table, t5, t6, p, i1, i2, gs, out);
            evaluated[n][0] = out[0];
            evaluated[n][1] = out[1];
            evaluated[n + 1][0] = out[2];
            evaluated[n + 1][1] = out[3];
        }
        for (; n < length; ++n)
        {
            const Settings& at = settings[Modulated ? n : 0];
            evaluated[n][0] = evaluateLanes<Chained> (table, t5, t6, phases[n][0], at.i1, at.i2, at.g);
            evaluated[n][1] = evaluateLanes<Chained> (table, t5, t6, phases[n][1], at.i1, at.i2, at.g);
        }

        for (int n = 0; n < length; ++n)
        {
            const FmDoubles q0 = allpassLanes (allpassLanes (evaluated[n][0], s[0], s[1], 0.2670918), s[2], s[3], 0.8290905);
            const FmDoubles q1 = allpassLanes (allpassLanes (evaluated[n][1], s[4], s[5], 0.0790129), s[6], s[7], 0.5259163);
            const FmFloats out = __builtin_convertvector ((q0 + q1) * 0.5, FmFloats) * level;
            std::memcpy (outLanes + (first + n) * lanes, &out, sizeof out);
        }
    }

    if (Modulated)
    {
        const int last = (numSamples - 1) % passSamples;
        i1 = settings[last].i1;
        i2 = settings[last].i2;
        g = settings[last].g;
    }

    for (int l = 0; l < count; ++l)
    {
        auto& v = voices[l];
        for (int n = 0; n < numSamples; ++n)
            v.out[n] = outLanes[n * lanes + l];
        for (int j = 0; j < 4; ++j)
            v.phases[j] = phase[j][l];
        for (int j = 0; j < 8; ++j)
            v.decimator[j] = (float) s[j][l];
        v.index1 = i1[l];
        v.index2 = i2[l];
        v.carrierFade = g[l];
        v.increment = delta[l];
    }
}

void runAll (const LaneSetup& setup, LaneVoice* voices, int count, int numSamples, int width) noexcept
{
    const int w = width <= 0 || width > lanes ? lanes : width;
    const bool chained = setup.settings.row->chain != 0;
    const auto run = setup.modulated ? (chained ? runGroup<true, true> : runGroup<true, false>)
                                     : (chained ? runGroup<false, true> : runGroup<false, false>);

    for (int first = 0; first < count; first += w)
    {
        const int size = std::min (w, count - first);
        LaneVoice* group = voices + first;

        if (numSamples <= maxChunkSamples)
        {
            run (setup, group, size, numSamples);
            continue;
        }

        // Longer runs go in pieces; the operator states carry over.
        for (int done = 0; done < numSamples; done += maxChunkSamples)
        {
            LaneVoice piece[lanes];
            for (int l = 0; l < size; ++l)
            {
                piece[l] = group[l];
                piece[l].pitch += done;
                piece[l].control += done;
                piece[l].out += done;
            }
            run (setup, piece, size, std::min (maxChunkSamples, numSamples - done));
            for (int l = 0; l < size; ++l)
            {
                group[l].index1 = piece[l].index1;
                group[l].index2 = piece[l].index2;
                group[l].carrierFade = piece[l].carrierFade;
                group[l].increment = piece[l].increment;
            }
        }
    }
}

/** `sineOf` of each x, rounded to float. */
void sinesOf (const double* x, float* out, int count) noexcept
{
    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        FmDoubles v;
        std::memcpy (&v, x + i, sizeof v);
        const FmFloats f = __builtin_convertvector (sineOf (v), FmFloats);
        std::memcpy (out + i, &f, sizeof f);
    }
    for (; i < count; ++i)
        out[i] = (float) sineOf (x[i]);
}
