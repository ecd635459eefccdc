// One sample of one row of pipes (one rank on one manual), a few keys at a time in vector lanes. Every lane does
// exactly the arithmetic of a lone pipe, in the same order and in single precision (no fused multiply-adds: the file
// is built with -ffp-contract=off), so a pipe's state evolves bit for bit as if it were rendered on its own; only
// the sums over pipes are added in another order. Lanes whose pipe is not rendered in this sample are left as they
// are. Noise draws (wind jitter targets, chiff) stay scalar: they are rare or short-lived.

#include "organ/pipe/PipeOrganRowJob.h"

#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr int lanes = 4;
    using Floats = float __attribute__ ((vector_size (lanes * sizeof (float))));
    using Ints = std::int32_t __attribute__ ((vector_size (lanes * sizeof (std::int32_t))));

    static_assert (lanes <= pipeRowLanes);
    static_assert (128 % lanes == 0);

    [[gnu::always_inline]] inline Floats loadFloats (const float* p) noexcept { Floats v; std::memcpy (&v, p, sizeof v); return v; }
    [[gnu::always_inline]] inline Ints loadInts (const std::int32_t* p) noexcept { Ints v; std::memcpy (&v, p, sizeof v); return v; }
    [[gnu::always_inline]] inline void storeFloats (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
    [[gnu::always_inline]] inline Floats splat (float x) noexcept { return Floats {} + x; }

    [[gnu::always_inline]] inline bool anyLane (Ints m) noexcept
    {
        std::int32_t folded = 0;

        for (int l = 0; l < lanes; ++l)
            folded |= m[l];

        return folded != 0;
    }

    [[gnu::always_inline]] inline unsigned laneBits (Ints m) noexcept
    {
        unsigned bits = 0;

        for (int l = 0; l < lanes; ++l)
            bits |= (m[l] != 0 ? 1u : 0u) << l;

        return bits;
    }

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

    [[gnu::always_inline]] inline Floats gather (const float* base, Ints index) noexcept
    {
        Floats v;

        for (int l = 0; l < lanes; ++l)
            v[l] = base[index[l]];

        return v;
    }

    /** One read of each lane's 1024-point wave (starting at `offset` in `waves`): nearest, linear or Catmull-Rom. */
    template <int quality>
    [[gnu::always_inline]] inline Floats lookup (const float* waves, Ints offset, Floats phase) noexcept
    {
        phase = phase >= 1.0f ? phase - 1.0f : (phase < 0.0f ? phase + 1.0f : phase);
        const auto p = phase * static_cast<float> (pipeWaveLength);
        const auto i = __builtin_convertvector (p, Ints);
        const auto t = p - __builtin_convertvector (i, Floats);
        constexpr int wrap = pipeWaveLength - 1;
        const auto b = gather (waves, offset + (i & wrap));

        if constexpr (quality == 0)
        {
            return b;
        }
        else if constexpr (quality == 1)
        {
            const auto c = gather (waves, offset + ((i + 1) & wrap));
            return b + t * (c - b);
        }
        else
        {
            const auto a = gather (waves, offset + ((i - 1) & wrap));
            const auto c = gather (waves, offset + ((i + 1) & wrap));
            const auto d = gather (waves, offset + ((i + 2) & wrap));
            return b + t * (0.5f * (c - a) + t * (a - 2.5f * b + 2.0f * c - 0.5f * d + t * (1.5f * (b - c) + 0.5f * (d - a))));
        }
    }

    [[gnu::always_inline]] inline float nextNoise (std::uint64_t& state) noexcept { return PipeOrganEngine::nextNoise (state); }

    /** The tone at a phase: the plain wave, blended into the bright one while the onset lasts. */
    template <int quality>
    [[gnu::always_inline]] inline Floats toneAt (const PipeOrganRowJob& job, Ints offset, Floats phase,
                                                 Floats transient, Ints blend) noexcept
    {
        auto tone = lookup<quality> (job.plainWaves, offset, phase);

        if (anyLane (blend))
            tone = blend ? tone + transient * (lookup<quality> (job.brightWaves, offset, phase) - tone) : tone;

        return tone;
    }

    [[gnu::always_inline]] inline bool allLanes (Ints m) noexcept
    {
        std::int32_t folded = -1;

        for (int l = 0; l < lanes; ++l)
            folded &= m[l];

        return folded != 0;
    }

    /** One sample of `lanes` neighbouring keys from key k on. With `full`, every lane is rendered. */
    template <int quality, bool celesteRuns, bool full>
    [[gnu::always_inline]] inline void renderLanes (const PipeOrganRowJob& job, int k, unsigned visitedBits,
                                                    unsigned startBits, Floats& left, Floats& right,
                                                    std::uint64_t (&endedKeys)[2], bool& gateMoved) noexcept
    {
        constexpr unsigned allBits = (1u << lanes) - 1;
        const auto visited = laneMask (visitedBits);
        const auto start = laneMask (startBits);
        const Floats zero {};
        const auto one = splat (1.0f);

        // Writes back the rendered lanes only.
        const auto put = [&] (float* column, Floats value)
        {
            if constexpr (full)
                storeFloats (column + k, value);
            else
                storeFloats (column + k, visited ? value : loadFloats (column + k));
        };

        // Gate, onset and chiff envelopes. A lane whose gate is fully open with its onset and chiff over keeps
        // them as they are (the arithmetic below leaves them unchanged), which is most pipes most of the time.
        auto gate = loadFloats (job.gate + k);
        auto transient = loadFloats (job.transient + k);
        auto chiff = loadFloats (job.chiff + k);
        bool settled = false;

        if constexpr (full)
            settled = startBits == allBits && allLanes ((gate == 1.0f) & (transient == 0.0f) & (chiff == 0.0f));

        if (! settled)
        {
            const auto oldGate = gate;
            const auto target = start ? one : zero;
            gate = gate + (target - gate) * (start ? splat (job.attack) : splat (job.release));
            transient = transient * job.transientDecay;
            chiff = chiff * job.chiffDecay;
            gate = absolute (target - gate) < 1.0e-6f ? target : gate;
            transient = transient < 1.0e-6f ? zero : transient;
            chiff = chiff < 1.0e-6f ? zero : chiff;
            put (job.gate, gate);
            put (job.transient, transient);
            put (job.chiff, chiff);

            if (anyLane (visited & (gate != oldGate)))
                gateMoved = true;
        }

        // Wind jitter: a new random target every 64 samples, followed by a one-pole glide.
        if (job.jitterTick)
            for (unsigned b = visitedBits; b != 0; b &= b - 1)
            {
                const int key = k + __builtin_ctz (b);
                job.windJitterTarget[key] = nextNoise (job.noiseState[key]);
            }

        auto jitter = loadFloats (job.windJitter + k);
        jitter = jitter + (loadFloats (job.windJitterTarget + k) - jitter) * job.jitterCoefficient;
        put (job.windJitter, jitter);

        // Pitch: wind, jitter and tremulant in cents, recomputed every 16 samples and for a pipe just started.
        auto increment = loadFloats (job.phaseIncrement + k);
        const auto recompute = job.pitchTick ? visited : (visited & (increment == 0.0f));

        if (anyLane (recompute))
        {
            auto cents = job.windCents + jitter * job.windSensitivity;

            if (job.tremulant)
                cents = cents + job.tremulantCents;

            const auto x = cents * 0.0005776227f;
            const auto ratio = 1.0f + x + x * x * 0.5f + x * x * x * (1.0f / 6.0f);
            const auto fresh = loadFloats (job.frequency + k) * ratio / job.sampleRate;
            const auto celesteIncrement = loadFloats (job.celesteIncrement + k);
            increment = recompute ? fresh : increment;
            put (job.phaseIncrement, increment);
            put (job.celesteIncrement, recompute ? fresh * job.celesteRatio : celesteIncrement);
        }

        auto phase = loadFloats (job.phase + k) + increment;
        phase = phase >= 1.0f ? phase - 1.0f : phase;
        put (job.phase, phase);
        auto celestePhase = zero;

        if constexpr (celesteRuns)
        {
            celestePhase = loadFloats (job.celestePhase + k) + loadFloats (job.celesteIncrement + k);
            celestePhase = celestePhase >= 1.0f ? celestePhase - 1.0f : celestePhase;
            put (job.celestePhase, celestePhase);
        }

        // Tone.
        auto offset = loadInts (job.waveOffset + k);
        const auto hasTone = offset >= 0;
        offset = hasTone ? offset : 0;
        const auto blend = visited & hasTone & (transient > 1.0e-5f);
        auto tone = toneAt<quality> (job, offset, phase, transient, blend);
        auto withCeleste = tone;

        if constexpr (celesteRuns)
            if (job.celesteHeard || job.keepBothTones)
                withCeleste = 0.56f * tone + 0.44f * toneAt<quality> (job, offset, celestePhase, transient, blend);

        tone = hasTone ? tone : zero;
        withCeleste = hasTone ? withCeleste : zero;

        // Chiff: band-passed noise while its envelope lasts.
        auto noise = zero;

        if constexpr (quality != 0)
        {
            if (! settled && job.chiffLevel > 0.0f)
            {
                for (unsigned b = laneBits (visited & (chiff > 1.0e-6f)); b != 0; b &= b - 1)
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
                    noise[l] = job.chiffLevel * band * chiff[l] * (0.65f * gate[l] + 0.35f);
                }
            }
        }

        const auto output = [&] (Floats t) { return (t * gate + noise) * job.outputLevel * job.level * job.amplitude; };
        auto out = output (job.celesteHeard ? withCeleste : tone);

        if constexpr (celesteRuns)
        {
            if (job.keepBothTones)
            {
                put (job.plainOutput, out);
                put (job.celesteOutput, output (withCeleste));
            }
        }

        out = out * job.swellGain;

        if constexpr (! full)
            out = visited ? out : zero;

        left += out * loadFloats (job.panLeft + k);
        right += out * loadFloats (job.panRight + k);

        if (! settled)
        {
            const auto ended = laneBits (visited & ~start & (gate < 1.0e-6f) & (chiff < 1.0e-6f));

            if (ended != 0)
                endedKeys[k >> 6] |= std::uint64_t (ended) << (k & 63);
        }
    }

    template <int quality, bool celesteRuns>
    void renderRowLanes (PipeOrganRowJob& target) noexcept
    {
        // A private copy: the column writes cannot then be taken to change the job's pointers and values.
        const PipeOrganRowJob job = target;
        auto left = loadFloats (job.left);
        auto right = loadFloats (job.right);
        std::uint64_t ended[2] = {};
        bool gateMoved = false;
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
                    renderLanes<quality, celesteRuns, true> (job, w * 64 + first, visitedBits, startBits, left, right, ended, gateMoved);
                else
                    renderLanes<quality, celesteRuns, false> (job, w * 64 + first, visitedBits, startBits, left, right, ended, gateMoved);

                remaining &= ~(groupMask << first);
            }
        }

        storeFloats (target.left, left);
        storeFloats (target.right, right);
        target.ended[0] = ended[0];
        target.ended[1] = ended[1];
        target.gateMoved = gateMoved;
    }
}

void PipeOrganEngine::renderRow (PipeOrganRowJob& job) noexcept
{
    switch (job.quality * 2 + (job.celesteRuns ? 1 : 0))
    {
        case 0: renderRowLanes<0, false> (job); break;
        case 2: renderRowLanes<1, false> (job); break;
        case 3: renderRowLanes<1, true> (job); break;
        case 4: renderRowLanes<2, false> (job); break;
        case 5: renderRowLanes<2, true> (job); break;
        default: renderRowLanes<0, false> (job); break; // quality 0 never runs a celeste
    }
}

} // namespace solmeaorgan
