/*
 * Sweeps a modulated delay over each channel and blends it with the dry input. Parameters pass
 * through setParameters into targets, which smoothed controls approach sample by sample inside
 * process. There each sample is low-passed, given optional noise, pushed into its ring and read
 * back through two neighbouring taps chosen by the sweep phase. Two shortcuts, one for silence and
 * one for settled controls, must yield the same samples and state as the full loop, so a change to
 * the arithmetic has to be made in every branch.
 */
#include "organ/tonewheel/ScannerVibrato.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::sanitised;

    // The sine of 0, 20, 40 up to 340 degrees: one turn of the sweep visits the taps in order and
    // comes back to the first without a jump.
    constexpr float tapShape[18] = { 0.0f, 0.34202f, 0.642788f, 0.866025f, 0.984808f, 0.984808f, 0.866025f, 0.642788f, 0.34202f,
                                     0.0f, -0.34202f, -0.642788f, -0.866025f, -0.984808f, -0.984808f, -0.866025f, -0.642788f, -0.34202f };

    // Taylor polynomial of sin t for 0 <= t <= pi/2.
    float sinPoly (float t) noexcept
    {
        // At pi/2 the result is about 0.99984 rather than 1; tapSample divides by the sum of its
        // two weights, so this small error does not change the level.
        const auto t2 = t * t;
        return t * (1.0f + t2 * (-1.0f / 6.0f + t2 * (1.0f / 120.0f - t2 / 5040.0f)));
    }

    // Brings a phase into 0 up to but not including 1, so -0.25 becomes 0.75. A tiny negative
    // value can round to exactly 1 after the subtraction, which is why 1 is folded to 0.
    float wrapPhase (float p) noexcept
    {
        if (! std::isfinite (p))
            return 0.137f;

        p -= std::floor (p);
        return p >= 1.0f ? 0.0f : p;
    }
}

// Modes outside 1 to 6 keep the default depth and wet share of 0, and the guard also keeps the
// table index in range. Mode 6 with character 1 gives 1.12 * 1.08 = 1.2096 ms and a wet share of
// 0.61.
ScannerCalibration ScannerVibrato::calibration (ScannerMode mode, ScannerCharacter character) noexcept
{
    static constexpr float depthFactor[7] = { 0.0f, 0.34f, 0.67f, 1.04f, 0.38f, 0.72f, 1.08f };
    static constexpr float wetShare[7] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.38f, 0.49f, 0.61f };

    ScannerCalibration c;
    c.rateHz = character == 1 ? 6.82f : 6.48f;

    if (mode >= 1 && mode <= 6)
    {
        c.depthMs = (character == 1 ? 1.12f : 0.88f) * depthFactor[mode];
        c.wetShare = wetShare[mode];
    }

    return c;
}

// A 32-bit xorshift step on the caller's state, which lets process run it on a local copy. Zero
// would map to zero for ever, so prepare replaces a zero seed.
std::uint32_t ScannerVibrato::nextNoise (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The order matters: the coefficients and targets need fs, reset needs the wrapped initial phase,
// and the targets must be set before the snap so that the first block starts without a glide.
// Parameters given before prepare are only stored and take effect here.
bool ScannerVibrato::prepare (const ScannerPrepareSpec& newSpec) noexcept
{
    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0
        || newSpec.maximumBlock == 0)
    {
        prepared = false;
        return false;
    }

    spec = newSpec;
    spec.seed = spec.seed != 0 ? spec.seed : 0x5343414Eu;
    spec.initialPhase = std::isfinite (spec.initialPhase) ? wrapPhase (spec.initialPhase) : 0.137f;
    fs = dsp::effectRate (spec.sampleRate);
    noiseState = spec.seed;
    computeCoefficients();
    reset();
    updateTargets();

    for (auto* v : { &rate, &depth, &mix, &spread, &age, &noiseAmount, &output, &lowpass })
        v->snap();

    prepared = true;
    return true;
}

void ScannerVibrato::computeCoefficients() noexcept
{
    rate.coefficient = dsp::timeConstantCoefficient (fs, 0.045);
    depth.coefficient = dsp::timeConstantCoefficient (fs, 0.032);
    mix.coefficient = dsp::timeConstantCoefficient (fs, 0.028);
    spread.coefficient = dsp::timeConstantCoefficient (fs, 0.045);
    age.coefficient = dsp::timeConstantCoefficient (fs, 0.065);
    noiseAmount.coefficient = dsp::timeConstantCoefficient (fs, 0.090);
    output.coefficient = dsp::timeConstantCoefficient (fs, 0.024);
    lowpass.coefficient = dsp::timeConstantCoefficient (fs, 0.065);
}

// Leaves the controls and the noise state alone. The rings have just been cleared, so the silence
// count starts at its ceiling and the silent shortcut is available at once.
void ScannerVibrato::reset() noexcept
{
    ringLeft.clear();
    ringRight.clear();
    lowLeft1 = lowLeft2 = lowRight1 = lowRight2 = 0.0f;
    phase = spec.initialPhase;
    silentPushes = dsp::FixedFractionalDelay::size;
}

void ScannerVibrato::setParameters (const ScannerParameters& p) noexcept
{
    ScannerParameters s;
    s.mode = p.mode;
    s.character = p.character;
    s.rate = sanitised (p.rate, 1.0f, 0.5f, 1.5f);
    s.depth = sanitised (p.depth, 1.0f, 0.0f, 1.0f);
    s.mix = sanitised (p.mix, 1.0f, 0.0f, 1.0f);
    s.spread = sanitised (p.spread, 0.16f, 0.0f, 1.0f);
    s.age = sanitised (p.age, 0.12f, 0.0f, 1.0f);
    s.noise = sanitised (p.noise, 0.0f, 0.0f, 1.0f);
    s.intensity = sanitised (p.intensity, 0.0f, 0.0f, 1.0f);
    s.output = sanitised (p.output, 1.0f, 0.0f, 1.5f);
    params = s;

    if (prepared)
        updateTargets();
}

void ScannerVibrato::updateTargets() noexcept
{
    const auto cal = calibration (params.mode, params.character);
    const auto intensity = params.intensity;
    const auto rateF = static_cast<float> (fs);

    // Full intensity slows the sweep by 4.5 percent: 6.48 Hz becomes about 6.19 Hz.
    rate.setTarget (cal.rateHz * params.rate * (1.0f - 0.045f * intensity));
    // Milliseconds become samples here: 0.9152 ms (mode 3, character 0) is about 43.9 samples when
    // fs is 48000. The largest swing, 1.2096 * 1.1 = 1.33 ms, stays well inside the 4.15 ms centre
    // delay, so no tap asks for a negative delay.
    depth.setTarget (rateF * 0.001f * cal.depthMs * params.depth * (1.0f + 0.1f * intensity));
    mix.setTarget (std::clamp (cal.wetShare * params.mix * (1.0f - 0.06f * intensity), 0.0f, 1.0f));
    spread.setTarget ((0.038f + 0.024f * intensity) * params.spread);
    // Intensity adds to the age, and the clamped sum drives the saturation, the noise level and
    // the filter corner together.
    const auto effectiveAge = std::clamp (params.age + 0.12f * intensity, 0.0f, 1.0f);
    age.setTarget (effectiveAge);
    noiseAmount.setTarget ((0.00018f + 0.00008f * effectiveAge) * params.noise);
    output.setTarget (params.output);

    // The corner runs from 15800 Hz when new down to 8800 Hz at full age with character 1. The cap
    // at 0.45 of the rate below keeps it under half the sample rate, and the filter coefficient
    // glides rather than the frequency.
    auto corner = 15800.0f - 6100.0f * effectiveAge - (params.character == 1 ? 900.0f : 0.0f);

    if (! std::isfinite (corner))
        corner = 1000.0f;

    corner = corner < 1.0f ? 1.0f : std::min (corner, 0.45f * rateF);
    lowpass.setTarget (dsp::onePoleCoefficient (fs, corner));
}

float ScannerVibrato::scannerSample (const dsp::FixedFractionalDelay& ring, float p, float depthSamples) const noexcept
{
    return tapSample (ring, p, depthSamples, 0.00415f * static_cast<float> (fs));
}

// Crossfades two fixed taps instead of sliding the delay. For p = 0.1, x is 1.8, so taps 1 and 2
// are read with f = 0.8 and weights sin 72 = 0.951 for tap 2 and sin 18 = 0.309 for tap 1.
// Dividing by their sum gives unity gain when both taps read the same value.
float ScannerVibrato::tapSample (const dsp::FixedFractionalDelay& ring, float p, float depthSamples, float centre) noexcept
{
    const auto x = p * 18.0f;
    auto j = static_cast<int> (x);
    // The caller's wrap can round p to exactly 1. Then j is held at 17 and f becomes 1, which
    // reads tap 0 just as p = 0 would.
    j = std::clamp (j, 0, 17);
    const auto next = j == 17 ? 0 : j + 1;
    const auto f = std::clamp (x - static_cast<float> (j), 0.0f, 1.0f);
    const auto current = ring.read (centre + tapShape[j] * depthSamples);
    const auto following = ring.read (centre + tapShape[next] * depthSamples);
    constexpr float halfPi = 1.5707963f;
    const auto a = sinPoly (f * halfPi);
    const auto b = sinPoly ((1.0f - f) * halfPi);
    return (a * following + b * current) / (a + b + 1.0e-12f);
}

// The cheap state tests come first, so the buffers are scanned only when the history is all zeros.
// The noise target counts too, since noise could rise within the block. NaN compares unequal to 0
// and so takes the full path, which replaces it.
bool ScannerVibrato::silentBlock (const float* left, const float* right, std::uint64_t count) const noexcept
{
    if (silentPushes < static_cast<std::uint64_t> (dsp::FixedFractionalDelay::size)
        || lowLeft1 != 0.0f || lowLeft2 != 0.0f || lowRight1 != 0.0f || lowRight2 != 0.0f
        || noiseAmount.current != 0.0f || noiseAmount.target != 0.0f)
        return false;

    for (std::uint64_t i = 0; i < count; ++i)
        if (left[i] != 0.0f || (right != nullptr && right[i] != 0.0f))
            return false;

    return true;
}

void ScannerVibrato::advanceSweep (float invRate) noexcept
{
    const auto r = rate.step();
    phase += r * invRate;

    if (phase >= 1.0f)
        phase -= 1.0f;

    // Written as a negated range test so that NaN, which fails both comparisons, also restarts the
    // sweep at 0.
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;
}

// Compares with the next step rather than with the target, because rounding can stop a glide just
// short of its target. Such a control counts as settled at the value it has.
bool ScannerVibrato::controlsSettled() const noexcept
{
    // A control has settled when one more glide step leaves it exactly where it is: then stepping it is a no-op.
    for (const auto* v : { &rate, &depth, &mix, &spread, &age, &noiseAmount, &output, &lowpass })
        if (v->current + (v->target - v->current) * v->coefficient != v->current)
            return false;

    return true;
}

void ScannerVibrato::process (float* left, float* right, std::uint64_t count) noexcept
{
    if (count == 0 || left == nullptr || ! prepared)
        return;

    // In mono the left input also feeds the right filters and ring, so their history is current if
    // a later block is stereo.
    const bool stereo = right != nullptr && right != left;
    // Requires the mix to have faded out as well, so switching to mode 0 glides to dry before the
    // wet path is dropped. The filters, rings and sweep keep running under bypass.
    const bool bypass = params.mode == 0 && std::abs (mix.current) < 1.0e-6f && std::abs (mix.target) < 1.0e-6f;
    const auto invRate = static_cast<float> (1.0 / fs);

    // Settled controls are not stepped: every step would leave them where they are.
    const bool settled = settledShortcut && controlsSettled();

    if (silenceShortcut && silentBlock (left, stereo ? right : nullptr, count))
    {
        // Zeros through zero filters and zero delay lines give zeros: every tap reads 0, every product is 0.
        if (settled)
        {
            const auto r = rate.current;
            auto p = phase;

            for (std::uint64_t i = 0; i < count; ++i)
            {
                p += r * invRate;

                if (p >= 1.0f)
                    p -= 1.0f;

                if (! (p >= 0.0f && p < 1.0f))
                    p = 0.0f;
            }

            phase = p;
        }
        else
        {
            for (std::uint64_t i = 0; i < count; ++i)
            {
                for (auto* v : { &depth, &spread, &mix, &age, &output, &lowpass, &noiseAmount })
                    v->step();

                advanceSweep (invRate);
            }
        }

        if (! bypass)
        {
            std::fill (left, left + count, 0.0f);
            if (stereo)
                std::fill (right, right + count, 0.0f);
        }

        // Stands in for pushing count zeros. The silence count is already at its ceiling and the
        // noise is off, so neither needs an update.
        ringLeft.skipSilence (count);
        ringRight.skipSilence (count);
        return;
    }

    // The filter states and the sweep live in locals for the block: the samples written each step could alias
    // the members, which would send every one of these chains through memory.
    auto l1 = lowLeft1, l2 = lowLeft2, r1 = lowRight1, r2 = lowRight2;
    auto ph = phase;
    auto pushes = silentPushes;
    auto noise = noiseState;
    const auto centre = 0.00415f * static_cast<float> (fs);

    for (std::uint64_t i = 0; i < count; ++i)
    {
        auto xL = left[i];
        auto xR = stereo ? right[i] : xL;

        // Must happen before the filters: a single NaN would stay in their feedback state for
        // good.
        if (! std::isfinite (xL)) xL = 0.0f;
        if (! std::isfinite (xR)) xR = 0.0f;

        const auto k = settled ? lowpass.current : lowpass.step();
        l1 += (xL - l1) * k;
        l2 += (l1 - l2) * k;
        r1 += (xR - r1) * k;
        r2 += (r1 - r2) * k;

        const auto n = settled ? noiseAmount.current : noiseAmount.step();
        float noiseL = 0.0f, noiseR = 0.0f;

        if (std::abs (n) > 1.0e-10f || std::abs (noiseAmount.target) > 1.0e-10f)
        {
            noiseL = static_cast<float> (nextNoise (noise)) * (1.0f / 2147483648.0f) - 1.0f;
            noiseR = static_cast<float> (nextNoise (noise)) * (1.0f / 2147483648.0f) - 1.0f;
        }

        // Noise joins ahead of the ring, so it is delayed and swept with the signal.
        auto inL = l2 + noiseL * n;
        auto inR = r2 + noiseR * n;
        inL = std::isfinite (inL) ? inL : 0.0f;
        inR = std::isfinite (inR) ? inR : 0.0f;
        ringLeft.push (inL);
        ringRight.push (inR);
        // One non-zero sample in either ring restarts the count, since it stays within reach of
        // the taps until a full ring of zeros has followed it.
        pushes = (inL == 0.0f && inR == 0.0f) ? std::min (pushes + 1, static_cast<std::uint64_t> (dsp::FixedFractionalDelay::size)) : 0;

        float r, d, s, m, a, g;

        if (settled)
        {
            r = rate.current;
            d = depth.current;
            s = spread.current;
            m = std::clamp (mix.current, 0.0f, 1.0f);
            a = age.current;
            g = output.current;
        }
        else
        {
            r = rate.step();
            d = depth.step();
            s = spread.step();
            m = std::clamp (mix.step(), 0.0f, 1.0f);
            a = age.step();
            g = output.step();
        }

        if (! bypass)
        {
            // The channels sit half the spread to each side of the sweep. The spread is at most
            // 0.062 of a turn, so one wrap is enough.
            auto pl = ph - 0.5f * s;
            if (pl < 0.0f) pl += 1.0f;
            auto pr = ph + 0.5f * s;
            if (pr >= 1.0f) pr -= 1.0f;

            // Soft cubic saturation of the wet signal only: at full age a wet sample of 1 comes
            // out as 0.945. The dry share uses the input from before the low-pass.
            const auto sat = 0.055f * a;
            const auto wetL = tapSample (ringLeft, pl, d, centre);
            auto outL = (xL * (1.0f - m) + (wetL - sat * wetL * wetL * wetL) * m) * g;
            left[i] = std::isfinite (outL) ? outL : 0.0f;

            if (stereo)
            {
                const auto wetR = tapSample (ringRight, pr, d, centre);
                auto outR = (xR * (1.0f - m) + (wetR - sat * wetR * wetR * wetR) * m) * g;
                right[i] = std::isfinite (outR) ? outR : 0.0f;
            }
        }

        ph += r * invRate;

        if (ph >= 1.0f)
            ph -= 1.0f;

        if (! (ph >= 0.0f && ph < 1.0f))
            ph = 0.0f;
    }

    // The locals must be written back here, or the next block would resume from stale filters,
    // phase and noise.
    lowLeft1 = l1;
    lowLeft2 = l2;
    lowRight1 = r1;
    lowRight2 = r2;
    phase = ph;
    silentPushes = pushes;
    noiseState = noise;
}

} // namespace solmeaorgan
