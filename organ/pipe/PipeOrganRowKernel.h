// header-check: part of organ/pipe/PipeOrganRows.cpp
// Internal to the pipe organ engine: the body of the row renderer, included by PipeOrganRows.cpp once per vector
// width it is built for, each time inside its own namespace with `lanes` (4, 8 or 16) defined and <cstring> and
// PipeOrganRowJob.h included. Deliberately without include guard or includes of its own.
//
// Every lane does exactly the arithmetic of a lone pipe, in the same order and in single precision (no fused
// multiply-adds: the including file is built with -ffp-contract=off), so a pipe's state evolves bit for bit as if it
// were rendered on its own; only the sums over pipes are added in another order. Lanes whose pipe is not rendered
// are left as they are. Noise draws (wind jitter targets, chiff) stay scalar: they are rare or short-lived.

using Floats = float __attribute__ ((vector_size (lanes * sizeof (float))));
using Ints = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));
using Floats4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Ints4 = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));

static_assert ((lanes == 4 || lanes == 8) && pipeSumLanes % lanes == 0);

[[gnu::always_inline]] inline Floats loadFloats (const float* p) noexcept { Floats v; std::memcpy (&v, p, sizeof v); return v; }
[[gnu::always_inline]] inline Ints loadInts (const std::int32_t* p) noexcept { Ints v; std::memcpy (&v, p, sizeof v); return v; }
[[gnu::always_inline]] inline void storeFloats (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
[[gnu::always_inline]] inline Floats splat (float x) noexcept { return Floats {} + x; }

/** Bit l set when lane l of the mask is. */
[[gnu::always_inline]] inline unsigned laneBits (Ints m) noexcept
{
    unsigned bits = 0;

    for (int g = 0; g < lanes / 4; ++g)
    {
        Ints4 piece;
        std::memcpy (&piece, reinterpret_cast<const char*> (&m) + sizeof piece * g, sizeof piece);
#if defined (__SSE__)
        bits |= static_cast<unsigned> (__builtin_ia32_movmskps (reinterpret_cast<Floats4> (piece))) << (4 * g);
#else
        for (int l = 0; l < 4; ++l)
            bits |= (piece[l] != 0 ? 1u : 0u) << (4 * g + l);
#endif
    }

    return bits;
}

[[gnu::always_inline]] inline bool anyLane (Ints m) noexcept { return laneBits (m) != 0; }
[[gnu::always_inline]] inline bool allLanes (Ints m) noexcept { return laneBits (m) == (1u << lanes) - 1; }

[[gnu::always_inline]] inline Ints laneMask (unsigned bits) noexcept
{
    Ints order;

    for (int l = 0; l < lanes; ++l)
        order[l] = 1 << l;

    return ((Ints {} + static_cast<std::int32_t> (bits)) & order) != 0;
}

[[gnu::always_inline]] inline Floats absolute (Floats x) noexcept
{
    return reinterpret_cast<Floats> (reinterpret_cast<Ints> (x) & 0x7fffffff);
}

/** Lane-group shuffle masks: the same 4-lane pattern in every group of four lanes (in-lane shuffles on AVX). */
template <int i0, int i1, int i2, int i3>
constexpr Ints groupMask() noexcept
{
    Ints m {};

    for (int g = 0; g < lanes / 4; ++g)
    {
        const int picks[4] = { i0, i1, i2, i3 };

        for (int l = 0; l < 4; ++l)
            m[4 * g + l] = (picks[l] >= 4 ? lanes + picks[l] - 4 : picks[l]) + 4 * g;
    }

    return m;
}

/** Each lane's 1024-point wave read at its phase: nearest, linear or Catmull-Rom. The waves are padded
    (pipeWaveStride), so the four points around position i sit at i .. i + 3 of the stored wave.

    The phase is always in 0..1 here (it starts there, its increment is below one cycle and it wraps once after
    each step), so the wrap of a lone lookup is not needed. */
template <int quality>
[[gnu::always_inline]] inline Floats lookup (const float* waves, Ints offset, Floats phase) noexcept
{
    const auto p = phase * static_cast<float> (pipeWaveLength);
    const auto i = __builtin_convertvector (p, Ints);
    const auto t = p - __builtin_convertvector (i, Floats);
    alignas (32) std::int32_t at[lanes];
    const auto where = offset + i;
    std::memcpy (at, &where, sizeof at);

    if constexpr (quality == 0)
    {
        Floats b;

        for (int l = 0; l < lanes; ++l)
            b[l] = waves[at[l] + 1];

        return b;
    }
    else
    {
        // Row j holds the four points of lane j (and of lane j + 4 in the upper half); transposed within each group
        // of four lanes, lane l of a, b, c, d is point i - 1, i, i + 1, i + 2 of lane l's wave.
        Floats row[4];

        for (int j = 0; j < 4; ++j)
        {
            Floats4 low, high;
            std::memcpy (&low, waves + at[j], sizeof low);

            if constexpr (lanes == 8)
            {
                std::memcpy (&high, waves + at[j + 4], sizeof high);
                row[j] = __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
            }
            else
            {
                (void) high;
                row[j] = low;
            }
        }

        const auto ab01 = __builtin_shuffle (row[0], row[1], groupMask<0, 4, 1, 5>());
        const auto ab23 = __builtin_shuffle (row[2], row[3], groupMask<0, 4, 1, 5>());
        const auto cd01 = __builtin_shuffle (row[0], row[1], groupMask<2, 6, 3, 7>());
        const auto cd23 = __builtin_shuffle (row[2], row[3], groupMask<2, 6, 3, 7>());
        const auto b = __builtin_shuffle (ab01, ab23, groupMask<2, 3, 6, 7>());
        const auto c = __builtin_shuffle (cd01, cd23, groupMask<0, 1, 4, 5>());

        if constexpr (quality == 1)
        {
            return b + t * (c - b);
        }
        else
        {
            const auto a = __builtin_shuffle (ab01, ab23, groupMask<0, 1, 4, 5>());
            const auto d = __builtin_shuffle (cd01, cd23, groupMask<2, 3, 6, 7>());
            return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
        }
    }
}

[[gnu::always_inline]] inline float nextNoise (std::uint64_t& state) noexcept { return PipeOrganEngine::nextNoise (state); }

/** The tone at a phase: the plain wave, blended into the bright one while the onset lasts. */
template <int quality>
[[gnu::always_inline]] inline Floats toneAt (const PipeOrganRowJob& job, Ints offset, Floats phase, Floats transient,
                                             Ints blend) noexcept
{
    auto tone = lookup<quality> (job.plainWaves, offset, phase);

    if (anyLane (blend))
        tone = blend ? tone + transient * (lookup<quality> (job.brightWaves, offset, phase) - tone) : tone;

    return tone;
}

/** The segment for a group whose envelopes stay where they are (see renderLanes): phases, tones and sums only.
    The phases come first, so that the reads and sums of one sample do not wait for those of the one before. */
template <int quality, bool celesteRuns, bool full>
[[gnu::always_inline]] inline void renderSettled (const PipeOrganRowJob& job, int k, Ints visited, Ints hasTone, Ints offset,
                                                  Floats gate, Floats increment, Floats celesteIncrement, Floats& phase,
                                                  Floats& celestePhase, Floats panLeft, Floats panRight) noexcept
{
    const Floats zero {};
    Floats phases[PipeOrganEngine::windowLengthForRows], celestePhases[PipeOrganEngine::windowLengthForRows];
    const int length = job.length;

    for (int t = 0; t < length; ++t)
    {
        phase = phase + increment;
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        phases[t] = phase;
    }

    if constexpr (celesteRuns)
    {
        for (int t = 0; t < length; ++t)
        {
            celestePhase = celestePhase + celesteIncrement;
            celestePhase = celestePhase >= 1.0f ? celestePhase - 1.0f : celestePhase;
            celestePhases[t] = celestePhase;
        }
    }

    const bool withCeleste = celesteRuns && (job.celesteHeard || job.keepBothTones);

    for (int t = 0; t < length; ++t)
    {
        auto tone = lookup<quality> (job.plainWaves, offset, phases[t]);
        auto mixed = tone;

        if constexpr (celesteRuns)
            if (withCeleste)
                mixed = 0.56f * tone + 0.44f * lookup<quality> (job.plainWaves, offset, celestePhases[t]);

        tone = hasTone ? tone : zero;
        mixed = hasTone ? mixed : zero;

        const auto level = job.level[t], amplitude = job.amplitude[t];
        const auto output = [&] (Floats x) { return (x * gate + zero) * job.outputLevel * level * amplitude; };
        auto out = output (job.celesteHeard ? mixed : tone);

        if constexpr (celesteRuns)
        {
            if (job.keepBothTones)
            {
                storeFloats (job.plainOutput + t * job.outputStride + k, visited ? out : zero);
                storeFloats (job.celesteOutput + t * job.outputStride + k, visited ? output (mixed) : zero);
            }
        }

        out = out * job.swellGain[t];

        if constexpr (! full)
            out = visited ? out : zero;

        float* const left = job.left[t];
        float* const right = job.right[t];
        storeFloats (left, loadFloats (left) + out * panLeft);
        storeFloats (right, loadFloats (right) + out * panRight);
    }
}

/** The segment for `lanes` neighbouring keys from key k on. With `full`, every lane is rendered. */
template <int quality, bool celesteRuns, bool full>
[[gnu::always_inline]] inline void renderLanes (const PipeOrganRowJob& job, int k, unsigned visitedBits,
                                                unsigned startBits, std::uint64_t (&endedKeys)[2],
                                                std::uint64_t (&tracedKeys)[2], std::uint32_t& gateMovedSamples) noexcept
{
    const auto visited = laneMask (visitedBits);
    const auto start = laneMask (startBits);
    const Floats zero {};
    const auto target = start ? splat (1.0f) : zero;
    const auto coefficient = start ? splat (job.attack) : splat (job.release);

    auto gate = loadFloats (job.gate + k);
    auto transient = loadFloats (job.transient + k);
    auto chiff = loadFloats (job.chiff + k);
    auto jitter = loadFloats (job.windJitter + k);
    auto increment = loadFloats (job.phaseIncrement + k);
    auto celesteIncrement = loadFloats (job.celesteIncrement + k);
    auto phase = loadFloats (job.phase + k);
    auto celestePhase = loadFloats (job.celestePhase + k);
    const auto panLeft = loadFloats (job.panLeft + k);
    const auto panRight = loadFloats (job.panRight + k);
    auto offset = loadInts (job.waveOffset + k);
    const auto hasTone = offset >= 0;
    offset = hasTone ? offset : 0;

    // Most pipes most of the time sit at a fixed point of their envelopes: the gate has arrived (exactly, or
    // where a step no longer moves it), the onset and chiff are over. A fixed point stays one while the gate and
    // coefficients stay, which they do through a segment: such a group skips its envelopes.
    bool settled = false;
    {
        const auto nextGate = [&]
        {
            const auto g = gate + (target - gate) * coefficient;
            return absolute (target - g) < 1.0e-6f ? target : g;
        }();
        auto nextTransient = transient * job.transientDecay;
        auto nextChiff = chiff * job.chiffDecay;
        nextTransient = nextTransient < 1.0e-6f ? zero : nextTransient;
        nextChiff = nextChiff < 1.0e-6f ? zero : nextChiff;
        const auto still = (nextGate == gate) & (nextTransient == transient) & (nextChiff == chiff);
        const auto ending = visited & ~start & (nextGate < 1.0e-6f) & (nextChiff < 1.0e-6f);
        settled = allLanes (still | ~visited) && ! anyLane (ending);
    }

    if (! settled)
        tracedKeys[k >> 6] |= std::uint64_t (visitedBits) << (k & 63);

    // Wind jitter targets are drawn at the segment's first sample only (every 64 samples).
    if (job.jitterTick)
        for (unsigned b = visitedBits; b != 0; b &= b - 1)
        {
            const int key = k + __builtin_ctz (b);
            job.windJitterTarget[key] = nextNoise (job.noiseState[key]);
        }

    auto jitterTarget = loadFloats (job.windJitterTarget + k);
    const auto stepJitter = [&] { jitter = jitter + (jitterTarget - jitter) * job.jitterCoefficient; };

    // Only the pitch reads the jitter, at the segment's first sample (every 16 samples, or a pipe's first):
    // wind, jitter and tremulant in cents. The jitter's other steps just carry it on.
    stepJitter();
    {
        const auto recompute = job.pitchTick ? visited : (visited & (increment == 0.0f));

        if (anyLane (recompute))
        {
            auto cents = job.windCents + jitter * job.windSensitivity;

            if (job.tremulant)
                cents = cents + job.tremulantCents;

            const auto x = cents * 0.0005776227f;
            const auto ratio = 1.0f + x + x * x * 0.5f + x * x * x * (1.0f / 6.0f);
            const auto fresh = loadFloats (job.frequency + k) * ratio / job.sampleRate;
            increment = recompute ? fresh : increment;
            celesteIncrement = recompute ? fresh * job.celesteRatio : celesteIncrement;
        }
    }

    for (int t = 1; t < job.length; ++t)
        stepJitter();

    if (settled)
    {
        renderSettled<quality, celesteRuns, full> (job, k, visited, hasTone, offset, gate, increment, celesteIncrement,
                                                   phase, celestePhase, panLeft, panRight);
    }
    else
    {
        constexpr int most = PipeOrganEngine::windowLengthForRows;
        const int length = job.length;
        Floats gates[most], transients[most], chiffs[most], phases[most], celestePhases[most];
        Ints lives[most];
        auto live = visited; // rendered lanes whose pipe has not fallen silent yet
        Ints ended {};

        // Envelopes first. A pipe whose gate and chiff have died away while its key is up falls silent: from then
        // on it is not rendered, and at the end of the segment it is cleared.
        for (int t = 0; t < length; ++t)
        {
            const auto oldGate = gate;
            gate = gate + (target - gate) * coefficient;
            transient = transient * job.transientDecay;
            chiff = chiff * job.chiffDecay;
            gate = absolute (target - gate) < 1.0e-6f ? target : gate;
            transient = transient < 1.0e-6f ? zero : transient;
            chiff = chiff < 1.0e-6f ? zero : chiff;
            storeFloats (job.gateTrace + t * job.traceStride + k, gate);

            if (anyLane (live & (gate != oldGate)))
                gateMovedSamples |= 1u << t;

            gates[t] = gate;
            transients[t] = transient;
            chiffs[t] = chiff;
            lives[t] = live;

            const auto ending = live & ~start & (gate < 1.0e-6f) & (chiff < 1.0e-6f);

            if (anyLane (ending))
            {
                for (unsigned b = laneBits (ending); b != 0; b &= b - 1)
                    job.endSample[k + __builtin_ctz (b)] = static_cast<std::uint8_t> (t);

                gate = ending ? zero : gate;
                transient = ending ? zero : transient;
                chiff = ending ? zero : chiff;
                live = live & ~ending;
                ended = ended | ending;
            }
        }

        for (int t = 0; t < length; ++t)
        {
            phase = phase + increment;
            phase = phase >= 1.0f ? phase - 1.0f : phase;
            phases[t] = phase;
        }

        if constexpr (celesteRuns)
        {
            for (int t = 0; t < length; ++t)
            {
                celestePhase = celestePhase + celesteIncrement;
                celestePhase = celestePhase >= 1.0f ? celestePhase - 1.0f : celestePhase;
                celestePhases[t] = celestePhase;
            }
        }

        for (int t = 0; t < length; ++t)
        {
            const auto rendered = lives[t];
            const auto g = gates[t];
            const auto onset = transients[t];

            // Tone.
            const auto blend = rendered & hasTone & (onset > 1.0e-5f);
            auto tone = toneAt<quality> (job, offset, phases[t], onset, blend);
            auto withCeleste = tone;

            if constexpr (celesteRuns)
                if (job.celesteHeard || job.keepBothTones)
                    withCeleste = 0.56f * tone + 0.44f * toneAt<quality> (job, offset, celestePhases[t], onset, blend);

            tone = hasTone ? tone : zero;
            withCeleste = hasTone ? withCeleste : zero;

            // Chiff: band-passed noise while its envelope lasts.
            auto noise = zero;

            if constexpr (quality != 0)
            {
                if (job.chiffLevel > 0.0f)
                {
                    const auto c = chiffs[t];

                    for (unsigned b = laneBits (rendered & (c > 1.0e-6f)); b != 0; b &= b - 1)
                    {
                        const int l = __builtin_ctz (b);
                        const int key = k + l;
                        const auto w = nextNoise (job.noiseState[key]);
                        auto low = job.noiseLow[key];
                        auto band = job.noiseBand[key];
                        low += (w - low) * job.chiffLowCoefficient;
                        band += ((w - low) - band) * job.chiffBandCoefficient;
                        job.noiseLow[key] = low;
                        job.noiseBand[key] = band;
                        noise[l] = job.chiffLevel * band * c[l] * (0.65f * g[l] + 0.35f);
                    }
                }
            }

            const auto level = job.level[t], amplitude = job.amplitude[t];
            const auto output = [&] (Floats x) { return (x * g + noise) * job.outputLevel * level * amplitude; };
            auto out = output (job.celesteHeard ? withCeleste : tone);

            if constexpr (celesteRuns)
            {
                if (job.keepBothTones)
                {
                    storeFloats (job.plainOutput + t * job.outputStride + k, rendered ? out : zero);
                    storeFloats (job.celesteOutput + t * job.outputStride + k, rendered ? output (withCeleste) : zero);
                }
            }

            out = rendered ? out * job.swellGain[t] : zero; // lanes not rendered, or fallen silent

            float* const left = job.left[t];
            float* const right = job.right[t];
            storeFloats (left, loadFloats (left) + out * panLeft);
            storeFloats (right, loadFloats (right) + out * panRight);
        }

        if (anyLane (ended))
        {
            const auto endedBits = laneBits (ended);
            endedKeys[k >> 6] |= std::uint64_t (endedBits) << (k & 63);

            for (unsigned b = endedBits; b != 0; b &= b - 1)
            {
                const int key = k + __builtin_ctz (b);
                job.noiseLow[key] = job.noiseBand[key] = 0.0f;
            }

            phase = ended ? zero : phase;
            celestePhase = ended ? zero : celestePhase;
            increment = ended ? zero : increment;
            celesteIncrement = ended ? zero : celesteIncrement;
            jitter = ended ? zero : jitter;
            jitterTarget = ended ? zero : jitterTarget;
        }
    }

    // Write back the rendered lanes only.
    const auto put = [&] (float* column, Floats value)
    {
        if constexpr (full)
            storeFloats (column + k, value);
        else
            storeFloats (column + k, visited ? value : loadFloats (column + k));
    };

    if (! settled)
    {
        put (job.gate, gate);
        put (job.transient, transient);
        put (job.chiff, chiff);
        put (job.windJitterTarget, jitterTarget);
    }

    put (job.windJitter, jitter);
    put (job.phaseIncrement, increment);
    put (job.celesteIncrement, celesteIncrement);
    put (job.phase, phase);

    if constexpr (celesteRuns)
        put (job.celestePhase, celestePhase);
    else if (! settled)
        put (job.celestePhase, celestePhase);
}

template <int quality, bool celesteRuns>
[[gnu::noinline]] void renderRowLanes (PipeOrganRowJob& target) noexcept
{
    // A private copy: the column writes cannot then be taken to change the job's pointers and values.
    const PipeOrganRowJob job = target;
    std::uint64_t ended[2] = {}, traced[2] = {};
    std::uint32_t gateMovedSamples = 0;
    constexpr std::uint64_t groupMask = (std::uint64_t (1) << lanes) - 1;

    for (int w = 0; w < 2; ++w)
    {
        auto remaining = job.visited[w];

        while (remaining != 0)
        {
            const int first = (__builtin_ctzll (remaining) / lanes) * lanes;
            const auto visitedBits = static_cast<unsigned> ((remaining >> first) & groupMask);
            const auto startBits = static_cast<unsigned> ((job.start[w] >> first) & groupMask);

            if (visitedBits == groupMask)
                renderLanes<quality, celesteRuns, true> (job, w * 64 + first, visitedBits, startBits, ended, traced, gateMovedSamples);
            else
                renderLanes<quality, celesteRuns, false> (job, w * 64 + first, visitedBits, startBits, ended, traced, gateMovedSamples);

            remaining &= ~(groupMask << first);
        }
    }

    target.ended[0] = ended[0];
    target.ended[1] = ended[1];
    target.traced[0] = traced[0];
    target.traced[1] = traced[1];
    target.gateMovedSamples = gateMovedSamples;
}
