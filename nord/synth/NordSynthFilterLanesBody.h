// header-check: part of nord/synth/NordSynthFilterLanes.cpp
// The body of the synth filter lanes for one vector width. NordSynthFilterLanes.cpp includes it once per
// instruction set it is built for, each time inside its own namespace with `lanes` (float lanes: two per voice, or
// one per voice that stays mono) and `hasAvx` defined, after NordSynthFilterLanes.h, NordFilterTables.h and
// <immintrin.h>.
//
// Per frame: each voice's controls (its envelope step and refresh check, exactly its own), its coefficients taken
// into its lanes when they were recomputed, then the route's arithmetic on every lane at once, as the kernel does
// it on one side. A voice in the mono state runs both lanes on the same input and state, which is the mono
// arithmetic twice; its first frame with two different sides parts it, as the kernel does. A voice that stays in
// the mono state for the whole run takes one lane instead of two.

using FlFloats = float __attribute__ ((vector_size (lanes * sizeof (float))));
using FlInts = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));

[[gnu::always_inline]] inline FlFloats flSplat (float x) noexcept { return FlFloats {} + x; }

struct FlState
{
    FlFloats band1, prevIn1, low1, band2, prevIn2, low2;
    FlFloats ladderIn, pole1, pole2, pole3, pole4, prevSat, dcBlock;
    FlFloats upIn[4], upOut[4], downIn[4], downOut[4];
};

struct FlCoefficients
{
    FlFloats svfG, svfK, hpG, hpK, inputGain, hpGain, b0, b1, a1, feedback512, drivePre, drivePost, drivePre512;
    FlInts shaperOn;
};

/** Every state variable of one side of a kernel against its lane of the group state. */
template <typename Fn>
void forEachStateField (NordSynthFilter::SideState& side, FlState& s, int lane, Fn&& fn) noexcept
{
    fn (side.band1, s.band1[lane]); fn (side.prevIn1, s.prevIn1[lane]); fn (side.low1, s.low1[lane]);
    fn (side.band2, s.band2[lane]); fn (side.prevIn2, s.prevIn2[lane]); fn (side.low2, s.low2[lane]);
    fn (side.ladderIn, s.ladderIn[lane]); fn (side.pole1, s.pole1[lane]); fn (side.pole2, s.pole2[lane]);
    fn (side.pole3, s.pole3[lane]); fn (side.pole4, s.pole4[lane]); fn (side.prevSat, s.prevSat[lane]);
    fn (side.dcBlock, s.dcBlock[lane]);
    for (int i = 0; i < 4; ++i)
    {
        fn (side.upIn[i], s.upIn[i][lane]); fn (side.upOut[i], s.upOut[i][lane]);
        fn (side.downIn[i], s.downIn[i][lane]); fn (side.downOut[i], s.downOut[i][lane]);
    }
}

/** The same with the stereo state's two sides. */
template <typename Fn>
void forEachPairField (NordSynthFilter::State<NordSynthFilter::Lanes>& pairs, FlState& s, int lane, Fn&& fn) noexcept
{
    fn (pairs.band1, s.band1, lane); fn (pairs.prevIn1, s.prevIn1, lane); fn (pairs.low1, s.low1, lane);
    fn (pairs.band2, s.band2, lane); fn (pairs.prevIn2, s.prevIn2, lane); fn (pairs.low2, s.low2, lane);
    fn (pairs.ladderIn, s.ladderIn, lane); fn (pairs.pole1, s.pole1, lane); fn (pairs.pole2, s.pole2, lane);
    fn (pairs.pole3, s.pole3, lane); fn (pairs.pole4, s.pole4, lane); fn (pairs.prevSat, s.prevSat, lane);
    fn (pairs.dcBlock, s.dcBlock, lane);
    for (int i = 0; i < 4; ++i)
    {
        fn (pairs.upIn[i], s.upIn[i], lane); fn (pairs.upOut[i], s.upOut[i], lane);
        fn (pairs.downIn[i], s.downIn[i], lane); fn (pairs.downOut[i], s.downOut[i], lane);
    }
}

/** A kernel's coefficients into `sides` lanes from `first` on. */
void loadCoefficients (const NordSynthFilter& k, FlCoefficients& c, int first, int sides) noexcept
{
    for (int lane = first; lane < first + sides; ++lane)
    {
        c.svfG[lane] = k.svfG;
        c.svfK[lane] = k.svfK;
        c.hpG[lane] = k.hpG;
        c.hpK[lane] = k.hpK;
        c.inputGain[lane] = k.inputGain;
        c.hpGain[lane] = k.hpGain;
        c.b0[lane] = k.ladderB0;
        c.b1[lane] = k.ladderB1;
        c.a1[lane] = k.ladderA1;
        c.feedback512[lane] = k.ladderFeedback512;
        c.drivePre[lane] = k.drivePre;
        c.drivePost[lane] = k.drivePost;
        c.drivePre512[lane] = k.drivePre512;
        c.shaperOn[lane] = k.shaperOn != 0 ? -1 : 0;
    }
}

/** filterfw::read1025 in every lane. */
[[gnu::always_inline]] inline FlFloats readTable (const filterfw::Table1025& table, FlFloats scaled512) noexcept
{
    FlFloats p = scaled512 < -512.0f ? flSplat (-512.0f) : scaled512;
    p = (p > 511.99997f ? flSplat (511.99997f) : p) + 512.0f;
    FlInts i = p >= 0.0f ? __builtin_convertvector (p, FlInts) : FlInts {};
    i = i > 1023 ? FlInts {} + 1023 : i;
    FlFloats lo, hi;

    if constexpr (hasAvx)
    {
        // Each lane's two neighbouring entries in one load (cheaper than two gathers), then the pairs turned
        // into lanes.
        alignas (32) std::int32_t at[lanes];
        std::memcpy (at, &i, sizeof at);
        const auto pairs = [&table] (const std::int32_t* q) noexcept
        {
            return belvarion::realtime::loadFloatPairs (table.data() + q[0], table.data() + q[1]);
        };
        for (int h = 0; h < lanes / 8; ++h)
        {
            const std::int32_t* q = at + 8 * h;
            const __m256 low = _mm256_insertf128_ps (_mm256_castps128_ps256 (pairs (q)), pairs (q + 4), 1);
            const __m256 high = _mm256_insertf128_ps (_mm256_castps128_ps256 (pairs (q + 2)), pairs (q + 6), 1);
            const __m256 a = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 b = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
            std::memcpy (reinterpret_cast<float*> (&lo) + 8 * h, &a, sizeof a);
            std::memcpy (reinterpret_cast<float*> (&hi) + 8 * h, &b, sizeof b);
        }
    }
    else
    {
        for (int l = 0; l < lanes; ++l)
        {
            lo[l] = table[(std::size_t) i[l]];
            hi[l] = table[(std::size_t) i[l] + 1];
        }
    }

    return lo + (p - __builtin_convertvector (i, FlFloats)) * (hi - lo);
}

[[gnu::always_inline]] inline FlFloats clampBandLanes (FlFloats v) noexcept
{
    return v < -1.0f ? flSplat (-1.0f) : (v > 1.0f ? flSplat (1.0f) : v);
}

[[gnu::always_inline]] inline FlFloats svfLowLanes (FlFloats u, FlFloats g, FlFloats k, FlFloats& band, FlFloats& prevIn,
                                                    FlFloats& low) noexcept
{
    const FlFloats t = low + g * band;
    band = clampBandLanes (band + g * ((prevIn + u) / 2.0f - t - k * band));
    const FlFloats out = (low + t) / 2.0f;
    prevIn = u;
    low = t;
    return out;
}

[[gnu::always_inline]] inline FlFloats svfHighLanes (FlFloats u, FlFloats g, FlFloats k, FlFloats& band, FlFloats& low) noexcept
{
    const FlFloats t = low + g * band;
    const FlFloats h = u - t - k * band;
    band = clampBandLanes (band + g * h);
    low = t;
    return h;
}

template <int Core>
[[gnu::always_inline]] inline FlFloats coreLanes (FlFloats x, FlState& s, const FlCoefficients& c,
                                                  const filterfw::Tables& tables) noexcept
{
    if constexpr (Core == 2)
    {
        const FlFloats v = c.feedback512 * s.pole4;
        const FlFloats sat = v >= 511.99997f ? flSplat (0.6316406f) : readTable (tables.ladderSat, v);
        s.dcBlock = 0.99891484f * s.dcBlock + 0.9994574f * (sat - s.prevSat);
        s.prevSat = sat;
        const FlFloats u = x - s.dcBlock;
        const FlFloats p1 = c.b0 * u + c.b1 * s.ladderIn - c.a1 * s.pole1;
        const FlFloats p2 = c.b0 * p1 + c.b1 * s.pole1 - c.a1 * s.pole2;
        const FlFloats p3 = c.b0 * p2 + c.b1 * s.pole2 - c.a1 * s.pole3;
        const FlFloats p4 = c.b0 * p3 + c.b1 * s.pole3 - c.a1 * s.pole4;
        s.ladderIn = u;
        s.pole1 = p1;
        s.pole2 = p2;
        s.pole3 = p3;
        s.pole4 = p4;
        return c.drivePost * readTable (tables.shaperLadder, s.pole4 * c.drivePre512);
    }
    else
    {
        FlFloats y;
        if constexpr (Core == 0)
        {
            y = svfLowLanes (c.inputGain * x, c.svfG, c.svfK, s.band1, s.prevIn1, s.low1);
        }
        else if constexpr (Core == 1)
        {
            const FlFloats low1 = svfLowLanes (c.inputGain * x, c.svfG, c.svfK, s.band1, s.prevIn1, s.low1);
            y = svfLowLanes (low1, c.svfG, c.svfK, s.band2, s.prevIn2, s.low2);
        }
        else if constexpr (Core == 3)
        {
            const FlFloats a = svfLowLanes (x, c.svfG, c.svfK, s.band1, s.prevIn1, s.low1);
            const FlFloats h = svfHighLanes (c.hpGain * x, c.hpG, c.hpK, s.band2, s.low2);
            y = a + h;
        }
        else if constexpr (Core == 4)
        {
            svfLowLanes (c.inputGain * x, c.svfG, c.svfK, s.band1, s.prevIn1, s.low1);
            const FlFloats b1 = s.band1;
            svfLowLanes (b1, c.svfG, c.svfK, s.band2, s.prevIn2, s.low2);
            y = s.band2;
        }
        else
        {
            const FlFloats h1 = svfHighLanes (c.inputGain * c.hpGain * x, c.svfG, c.svfK, s.band1, s.low1);
            y = svfHighLanes (c.hpGain * h1, c.svfG, c.svfK, s.band2, s.low2);
        }

        const FlFloats shaped = c.drivePost * readTable (tables.shaperSvf, y * c.drivePre512);
        return c.shaperOn ? shaped : y * c.drivePre * c.drivePost;
    }
}

[[gnu::always_inline]] inline FlFloats allpassLanes (float c, FlFloats in, FlFloats& prevIn, FlFloats& prevOut) noexcept
{
    const FlFloats y = c * (in - prevOut) + prevIn;
    prevIn = in;
    prevOut = y;
    return y;
}

template <int Core, bool Oversampled>
[[gnu::always_inline]] inline FlFloats routeLanes (FlFloats x, FlState& s, const FlCoefficients& c,
                                                   const filterfw::Tables& tables) noexcept
{
    if constexpr (! Oversampled)
    {
        return coreLanes<Core> (x, s, c, tables);
    }
    else
    {
        constexpr float a1 = 0.0790129f, a2 = 0.52591634f, b1 = 0.26709184f, b2 = 0.82909054f;
        const FlFloats s1 = allpassLanes (a2, allpassLanes (a1, x, s.upIn[0], s.upOut[0]), s.upIn[1], s.upOut[1]);
        const FlFloats s2 = allpassLanes (b2, allpassLanes (b1, x, s.upIn[2], s.upOut[2]), s.upIn[3], s.upOut[3]);
        const FlFloats o1 = coreLanes<Core> (s1, s, c, tables);
        const FlFloats o2 = coreLanes<Core> (s2, s, c, tables);
        const FlFloats a = allpassLanes (a2, allpassLanes (a1, o2, s.downIn[0], s.downOut[0]), s.downIn[1], s.downOut[1]);
        const FlFloats b = allpassLanes (b2, allpassLanes (b1, o1, s.downIn[2], s.downOut[2]), s.downIn[3], s.downOut[3]);
        return (a + b) / 2.0f;
    }
}

/** A group's run. Stereo: each voice's two sides in a pair of lanes. Mono: a voice whose kernel is in the mono
    state and whose two sides agree in every bit over the whole run (a voice without unison feeds its filter the
    same signal on both sides) in one lane, as the kernel runs it; twice the voices to a group. */
template <int Core, bool Oversampled, bool Mono>
void runFilterGroup (const Shared& shared, Voice* voices, int count, int numFrames) noexcept
{
    constexpr int sides = Mono ? 1 : 2;   // lanes per voice
    constexpr int capacity = lanes / sides;
    const auto& tables = filterfw::tables();
    FlState state {};
    FlCoefficients coefficients {};
    bool mono[capacity] {};
    BelvarionNordSample::FilterSettings settings[capacity];

    for (int v = 0; v < count; ++v)
    {
        auto& k = voices[v].filter->kernel;
        mono[v] = k.isMonoState();
        if (mono[v])
        {
            for (int side = 0; side < sides; ++side)
                forEachStateField (k.left, state, sides * v + side, [] (float& from, float& lane) { lane = from; });
        }
        else
        {
            forEachPairField (k.pairs, state, 2 * v, [] (NordSynthFilter::Lanes& pair, FlFloats& lane, int at)
            {
                lane[at] = pair.l;
                lane[at + 1] = pair.r;
            });
        }
        loadCoefficients (k, coefficients, sides * v, sides);
        settings[v] = shared.settings;
    }

    // A voice whose controls provably recompute nothing over the run takes them all at once; the others frame by
    // frame. A filter reset (a frame that is not finite) clears its caches: its later frames go frame by frame.
    bool held[capacity] {};
    bool anyMoving = false;
    for (int v = 0; v < count; ++v)
    {
        held[v] = voices[v].filter->nordControlsHold (shared.settings, voices[v].cutoff, shared.resonance,
                                                      shared.envAmount, voices[v].note, voices[v].velocity, numFrames);
        anyMoving = anyMoving || ! held[v];
    }

    // The lanes in use; a voice's mono state as a bit (the stereo group's voices part at their first frame with two
    // different sides, and a reset joins them again).
    FlInts used {};
    for (int l = 0; l < sides * count; ++l)
        used[l] = -1;
    std::uint32_t monoBits = 0;
    for (int v = 0; v < count; ++v)
        monoBits |= mono[v] ? 1u << v : 0u;

    // The frames in stretches: the inputs turned into lane order first, then the recurrence frame by frame, then the
    // outputs back to each voice. Every voice's buffers are its own, so reading a stretch's inputs before writing
    // its outputs changes nothing.
    constexpr int stretch = 128;
    FlFloats in[stretch], out[stretch];
    std::uint32_t parting[stretch];

    for (int start = 0; start < numFrames; start += stretch)
    {
        const int length = std::min (stretch, numFrames - start);

        for (int n = 0; n < length; ++n)
        {
            in[n] = FlFloats {};
            parting[n] = 0;
        }
        for (int v = 0; v < count; ++v)
        {
            const float* left = voices[v].left + start;
            const float* right = voices[v].right + start;
            if constexpr (Mono)
            {
                for (int n = 0; n < length; ++n)
                    in[n][v] = left[n];
            }
            else
            {
                for (int n = 0; n < length; ++n)
                {
                    const float l = left[n], r = right[n];
                    in[n][2 * v] = l;
                    in[n][2 * v + 1] = r;
                    parting[n] |= std::memcmp (&l, &r, sizeof l) != 0 ? 1u << v : 0u;
                }
            }
        }

        for (int i = 0; i < length; ++i)
        {
            const int n = start + i;
            if (anyMoving)
            {
                for (int v = 0; v < count; ++v)
                {
                    if (held[v])
                        continue;
                    auto& voice = voices[v];
                    settings[v].cutoffHz = voice.cutoff[n];
                    settings[v].resonance = shared.resonance[n];
                    settings[v].envAmount = shared.envAmount[n];
                    if (voice.filter->nordFrameControls (settings[v], voice.note[n], voice.velocity))
                        loadCoefficients (voice.filter->kernel, coefficients, sides * v, sides);
                }
            }

            if constexpr (! Mono)
                monoBits &= ~parting[i];

            FlFloats y = routeLanes<Core, Oversampled> (in[i], state, coefficients, tables);

            // A side that is not finite (its magnitude not within the largest float, a NaN failing the comparison)
            // resets its voice's filter, which gives silence for the frame.
            const FlInts magnitude = (FlInts) y & 0x7fffffff;
            const FlInts finite = (FlFloats) magnitude <= 3.40282347e+38f;
            bool allFinite;
            if constexpr (hasAvx)
            {
                std::int32_t bad[lanes];
                const FlInts failing = ~finite & used;
                std::memcpy (bad, &failing, sizeof bad);
                allFinite = true;
                for (int h = 0; h < lanes / 8; ++h)
                {
                    __m256i part;
                    std::memcpy (&part, bad + 8 * h, sizeof part);
                    allFinite = allFinite && _mm256_testz_si256 (part, part) != 0;
                }
            }
            else
            {
                const FlInts failing = ~finite & used;
                allFinite = true;
                for (int l = 0; l < lanes; ++l)
                    allFinite = allFinite && failing[l] == 0;
            }

            if (! allFinite)
            {
                for (int v = 0; v < count; ++v)
                {
                    if (std::isfinite (y[sides * v]) && std::isfinite (y[sides * v + sides - 1]))
                        continue;
                    voices[v].filter->resetAfterFailure();
                    if (held[v])
                        anyMoving = true;
                    held[v] = false;
                    monoBits |= 1u << v;
                    NordSynthFilter::SideState zero {};
                    for (int side = 0; side < sides; ++side)
                    {
                        forEachStateField (zero, state, sides * v + side, [] (float& from, float& lane) { lane = from; });
                        y[sides * v + side] = 0.0f;
                    }
                }
            }

            out[i] = y < -8.0f ? flSplat (-8.0f) : (y > 8.0f ? flSplat (8.0f) : y);
        }

        for (int v = 0; v < count; ++v)
        {
            float* left = voices[v].left + start;
            float* right = voices[v].right + start;
            for (int n = 0; n < length; ++n)
            {
                left[n] = out[n][sides * v];
                right[n] = out[n][sides * v + sides - 1];
            }
        }
    }

    for (int v = 0; v < count; ++v)
        mono[v] = (monoBits >> v & 1u) != 0;

    for (int v = 0; v < count; ++v)
    {
        auto& k = voices[v].filter->kernel;
        k.monoState = mono[v];
        if (mono[v])
        {
            forEachStateField (k.left, state, sides * v, [] (float& to, float& lane) { to = lane; });
        }
        else
        {
            forEachPairField (k.pairs, state, 2 * v, [] (NordSynthFilter::Lanes& pair, FlFloats& lane, int at)
            {
                pair.l = lane[at];
                pair.r = lane[at + 1];
            });
        }
    }
}

/** Whether a voice's filter stays in the mono state over the run: it is in it, and every frame's sides agree in
    every bit. */
bool staysMono (const Voice& voice, int numFrames) noexcept
{
    if (! voice.filter->kernel.isMonoState())
        return false;
    if (voice.left == voice.right)
        return true;
    return std::memcmp (voice.left, voice.right, (std::size_t) numFrames * sizeof (float)) == 0;
}

template <int Core, bool Oversampled>
void runRoute (const Shared& shared, Voice* voices, int count, int numFrames, int width) noexcept
{
    const int stereoWidth = width <= 0 || width > lanes / 2 ? lanes / 2 : width;
    const int monoWidth = width <= 0 || width > lanes ? lanes : width;
    Voice stereo[lanes / 2], mono[lanes];
    int stereoCount = 0, monoCount = 0;

    // Each voice's filter is its own: the groups may take the voices in any order.
    for (int v = 0; v < count; ++v)
    {
        if (staysMono (voices[v], numFrames))
        {
            mono[monoCount++] = voices[v];
            if (monoCount == monoWidth)
            {
                runFilterGroup<Core, Oversampled, true> (shared, mono, monoCount, numFrames);
                monoCount = 0;
            }
        }
        else
        {
            stereo[stereoCount++] = voices[v];
            if (stereoCount == stereoWidth)
            {
                runFilterGroup<Core, Oversampled, false> (shared, stereo, stereoCount, numFrames);
                stereoCount = 0;
            }
        }
    }

    if (monoCount > 0)
        runFilterGroup<Core, Oversampled, true> (shared, mono, monoCount, numFrames);
    if (stereoCount > 0)
        runFilterGroup<Core, Oversampled, false> (shared, stereo, stereoCount, numFrames);
}

void runFilters (const Shared& shared, Voice* voices, int count, int numFrames, int width) noexcept
{
    if (count <= 0)
        return;

    switch (voices[0].filter->kernel.getRoute())
    {
        case 0:  runRoute<0, false> (shared, voices, count, numFrames, width); break;
        case 1:  runRoute<1, false> (shared, voices, count, numFrames, width); break;
        case 2:  runRoute<2, false> (shared, voices, count, numFrames, width); break;
        case 3:  runRoute<3, false> (shared, voices, count, numFrames, width); break;
        case 4:  runRoute<4, false> (shared, voices, count, numFrames, width); break;
        case 5:  runRoute<5, false> (shared, voices, count, numFrames, width); break;
        case 7:  runRoute<0, true> (shared, voices, count, numFrames, width); break;
        case 8:  runRoute<1, true> (shared, voices, count, numFrames, width); break;
        case 9:  runRoute<2, true> (shared, voices, count, numFrames, width); break;
        case 10: runRoute<3, true> (shared, voices, count, numFrames, width); break;
        case 11: runRoute<4, true> (shared, voices, count, numFrames, width); break;
        case 12: runRoute<5, true> (shared, voices, count, numFrames, width); break;
        default: break;
    }
}
