/*
 * Simulates a loudspeaker cabinet with two rotors: the input is split into treble and low parts,
 * and each is read back from a delay ring at a distance and level that follow its rotor's angle.
 * prepare() must succeed before process() touches audio; it derives the glide coefficients, clears
 * the state and sets the rotors going. setParameters() and setSpeedMode() only move targets, which
 * the per-sample glides then approach. process() picks one of two paths per block: the full one,
 * or one for rotors standing still with settled controls, which works its constants out once. Both
 * share the rings, filter states, rotor sine and cosine pairs and loudness followers, so they can
 * alternate from block to block.
 */
#include "organ/tonewheel/RotaryCabinet.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::twoPi;
    using math::sanitised;

    // Peak swing of each rotor's delay in seconds at full Doppler depth. At a rate of 48000 the
    // horn moves about 24.1 samples either side of the base delay and the drum about 34.6.
    constexpr float hornRadiusSeconds = 0.000501458f;
    constexpr float drumRadiusSeconds = 0.000720117f;

    // Brings a phase into 0 up to but not including 1, so -0.25 becomes 0.75 and 2.5 becomes 0.5.
    float wrapRotorPhase (float p, float fallback) noexcept
    {
        if (! std::isfinite (p))
            p = fallback;

        // A tiny negative phase such as -1e-9 rounds to exactly 1 in float once its floor is taken
        // off, which would break the half-open range, so that case becomes 0.
        p -= std::floor (p);
        return p >= 1.0f ? 0.0f : p;
    }

    // Taylor series up to the seventh power, accurate only near zero. The callers pass microphone
    // angles of at most 1.12 radians, where the error stays below 0.00001; a wider angle would
    // need more terms.
    float rotorSin (float t) noexcept
    {
        const auto t2 = t * t;
        return t * (1.0f + t2 * (-1.0f / 6.0f + t2 * (1.0f / 120.0f - t2 / 5040.0f)));
    }

    // The matching cosine series up to the sixth power, with an error below 0.0001 at 1.12
    // radians.
    float cosPoly (float t) noexcept
    {
        const auto t2 = t * t;
        return 1.0f + t2 * (-0.5f + t2 * (1.0f / 24.0f - t2 / 720.0f));
    }

    // Leaves levels up to 0.82 untouched and bends anything above towards a ceiling of 0.995. The
    // slope is 1 where the two parts meet, so the join has no corner. An input of 0.995 gives t =
    // 1 and comes out as 0.82 + 0.0875 = 0.9075.
    float softKnee (float x) noexcept
    {
        const auto a = std::abs (x);

        if (a <= 0.82f)
            return x;

        const auto t = (a - 0.82f) / 0.175f;
        const auto y = 0.82f + 0.175f * t / (1.0f + t);
        return x < 0.0f ? -y : y;
    }

    /** Writes one output frame through the soft knee (a value that is not a number becomes silence) and keeps the
        block's peak; the right side only where the cabinet plays stereo. */
    inline void putCabinetFrame (float outL, float outR, float* left, float* right, std::uint64_t i, bool stereo, float& peak) noexcept
    {
        // The finite check must precede the knee, because a single NaN would otherwise reach the
        // host's buffer. The peak is therefore that of the samples as written, after the knee.
        outL = std::isfinite (outL) ? softKnee (outL) : 0.0f;
        left[i] = outL;
        peak = std::max (peak, std::abs (outL));

        if (stereo)
        {
            outR = std::isfinite (outR) ? softKnee (outR) : 0.0f;
            right[i] = outR;
            peak = std::max (peak, std::abs (outR));
        }
    }

    // Turns a rotor's time into a per-sample glide coefficient. A time that is not finite counts
    // as 20 ms, and the rest are held between 0.01 ms and 10 s, so a setting of 12 s behaves as 10
    // s.
    float rotorCoefficient (double fs, float seconds) noexcept
    {
        auto ms = std::isfinite (seconds) ? static_cast<double> (seconds) * 1000.0 : 20.0;
        ms = std::clamp (ms, 0.01, 10000.0);
        return dsp::timeConstantCoefficient (fs, ms / 1000.0);
    }
}

RotaryCalibration RotaryCabinet::calibration (RotaryPerspective perspective) noexcept
{
    static constexpr RotaryCalibration table[5] = {
        { 0.58f, 0.82f, 1.08f, 1.1f, 0.0f, -0.08f, 0.0f },
        { 1.0f, 1.0f, 1.0f, 1.0f, 0.04f, 0.02f, 0.0f },
        { 1.55f, 0.88f, 0.82f, 0.78f, 0.28f, 0.24f, 0.08f },
        { 0.92f, 0.0f, 0.82f, 0.91f, 0.08f, 0.1f, 1.0f },
        { 1.18f, 1.42f, 0.92f, 0.88f, 0.19f, 0.15f, 0.0f },
    };

    // An index past the table gets the same values as the row at index 1, so an unknown
    // perspective still yields a usable calibration.
    return perspective <= 4 ? table[perspective] : RotaryCalibration { 1.0f, 1.0f, 1.0f, 1.0f, 0.04f, 0.02f, 0.0f };
}

// Delay of the horn as heard from a given angle, in samples. The fixed part runs from 2.35 ms at
// distance 0 to 3.7 ms at distance 1, which is 112.8 to 177.6 samples at a rate of 48000. The sine
// is taken from the phase here, while the audio paths use the running sine and cosine pair.
float RotaryCabinet::hornDelaySamples (float angle, float dist, float depth) const noexcept
{
    return (depth * hornRadiusSeconds * std::sin (static_cast<float> (twoPi) * hornPhase - angle) + (2.35f + 1.35f * dist) * 0.001f) * static_cast<float> (fs);
}

float RotaryCabinet::drumDelaySamples (float angle, float dist, float depth) const noexcept
{
    return (depth * drumRadiusSeconds * std::sin (static_cast<float> (twoPi) * drumPhase - angle) + (2.35f + 1.35f * dist) * 0.001f) * static_cast<float> (fs);
}

float RotaryCabinet::hornDirectivity (float a, float g) noexcept
{
    return 0.78f + g * (0.18f * std::cos (a) + 0.04f * std::cos (2.0f * a));
}

// Shallower than the horn's curve: 1.0 at the front and 0.77 at the back at full depth. Its
// constants are repeated in both audio paths as well.
float RotaryCabinet::drumDirectivity (float a, float g) noexcept
{
    return 0.86f + g * (0.115f * std::cos (a) + 0.025f * std::cos (2.0f * a));
}

bool RotaryCabinet::prepare (const RotaryPrepareSpec& newSpec) noexcept
{
    // A rejected spec leaves the stored one alone but clears the prepared flag, so process() then
    // returns with the buffers untouched until a later prepare() succeeds.
    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0
        || newSpec.maximumBlock == 0)
    {
        prepared = false;
        return false;
    }

    spec = newSpec;
    spec.hornInitialPhase = wrapRotorPhase (spec.hornInitialPhase, 0.083f);
    spec.drumInitialPhase = wrapRotorPhase (spec.drumInitialPhase, 0.617f);
    // Every coefficient below is computed from this rate, so it has to be set first.
    fs = dsp::effectRate (spec.sampleRate);

    crossover.coefficient = dsp::timeConstantCoefficient (fs, 0.055);
    mix.coefficient = dsp::timeConstantCoefficient (fs, 0.030);
    hornLevel.coefficient = dsp::timeConstantCoefficient (fs, 0.035);
    drumLevel.coefficient = dsp::timeConstantCoefficient (fs, 0.035);
    doppler.coefficient = dsp::timeConstantCoefficient (fs, 0.060);
    amplitude.coefficient = dsp::timeConstantCoefficient (fs, 0.060);
    distance.coefficient = dsp::timeConstantCoefficient (fs, 0.080);
    width.coefficient = dsp::timeConstantCoefficient (fs, 0.080);
    body.coefficient = dsp::timeConstantCoefficient (fs, 0.070);
    tone.coefficient = dsp::timeConstantCoefficient (fs, 0.075);
    room.coefficient = dsp::timeConstantCoefficient (fs, 0.090);
    mono.coefficient = dsp::timeConstantCoefficient (fs, 0.075);
    outputGain.coefficient = dsp::timeConstantCoefficient (fs, 0.035);
    wetGain.coefficient = dsp::timeConstantCoefficient (fs, 3.5);
    powerCoefficient = dsp::timeConstantCoefficient (fs, 1.5);
    coefficient118 = dsp::onePoleCoefficient (fs, std::min (118.0, 0.45 * fs));

    // The order matters from here. reset() needs the wrapped initial phases, and updateTargets()
    // needs the rate. The controls can be snapped only once their targets are known.
    prepared = true;
    reset();
    updateTargets();

    // wetGain is left out of this list because its target comes from the loudness measurement and
    // not from a parameter; reset() has just placed it at 1.2.
    for (auto* v : { &crossover, &mix, &hornLevel, &drumLevel, &doppler, &amplitude, &distance, &width, &body, &tone,
                     &room, &mono, &outputGain })
        v->snap();

    // Needed a second time: the call inside reset() ran before updateTargets() and so saw the
    // earlier rotor targets.
    resetRotors();
    return true;
}

void RotaryCabinet::resetRotors() noexcept
{
    // In modes 1 and 2 the rotors start at full running speed, with no spin-up. In any other mode
    // they start stopped.
    if (params.speedMode == 1 || params.speedMode == 2)
    {
        hornSpeed = hornTarget;
        drumSpeed = drumTarget;
    }
    else
    {
        hornSpeed = 0.0f;
        drumSpeed = 0.0f;
    }
}

// Clears the audio history and puts the rotors back at their initial phases. The gliding controls
// keep their values, apart from the wet gain, which returns to 1.2 along with the emptied loudness
// followers.
void RotaryCabinet::reset() noexcept
{
    hornRing.clear();
    drumRing.clear();
    sideRing.clear();
    crossoverLow = 0.0f;
    toneLeft = toneRight = low118Left = low118Right = 0.0f;
    dryPower = wetPower = crossPower = correlation = 0.0f;
    trackingCounter = 0;
    renormCounter = 0;
    lastPeak = 0.0f;
    wetGain.current = wetGain.target = 1.2f;
    hornPhase = spec.hornInitialPhase;
    drumPhase = spec.drumInitialPhase;
    // The sine and cosine pairs drive the sound and are advanced separately from the phases, so
    // both have to be restarted from the same angle or the reported phase would no longer match
    // what is heard.
    hornSin = static_cast<float> (std::sin (twoPi * hornPhase));
    hornCos = static_cast<float> (std::cos (twoPi * hornPhase));
    drumSin = static_cast<float> (std::sin (twoPi * drumPhase));
    drumCos = static_cast<float> (std::cos (twoPi * drumPhase));
    resetRotors();
}

void RotaryCabinet::setParameters (const RotaryParameters& p) noexcept
{
    // Builds a checked copy first, so params never holds a half-updated set. The numbers after
    // each value are its fallback, minimum and maximum. The speed mode and perspective pass
    // through unchecked: a mode other than 1 or 2 gives rotor targets of zero, and an unknown
    // perspective gets the default calibration.
    RotaryParameters s;
    s.speedMode = p.speedMode;
    s.perspective = p.perspective;
    s.reverseRotation = p.reverseRotation;
    s.mix = sanitised (p.mix, 1.0f, 0.0f, 1.0f);
    s.crossoverHz = sanitised (p.crossoverHz, 760.0f, 320.0f, 1800.0f);
    s.hornLevel = sanitised (p.hornLevel, 0.78f, 0.0f, 1.5f);
    s.drumLevel = sanitised (p.drumLevel, 0.88f, 0.0f, 1.5f);
    s.hornSlowHz = sanitised (p.hornSlowHz, 0.76f, 0.15f, 2.0f);
    s.hornFastHz = sanitised (p.hornFastHz, 6.15f, 2.0f, 9.0f);
    s.drumSlowHz = sanitised (p.drumSlowHz, 0.62f, 0.1f, 1.8f);
    s.drumFastHz = sanitised (p.drumFastHz, 5.05f, 1.5f, 8.0f);
    s.hornAccelerationSeconds = sanitised (p.hornAccelerationSeconds, 1.2f, 0.03f, 12.0f);
    s.hornDecelerationSeconds = sanitised (p.hornDecelerationSeconds, 0.86f, 0.03f, 12.0f);
    s.drumAccelerationSeconds = sanitised (p.drumAccelerationSeconds, 3.85f, 0.03f, 12.0f);
    s.drumDecelerationSeconds = sanitised (p.drumDecelerationSeconds, 3.1f, 0.03f, 12.0f);
    s.brakeSeconds = sanitised (p.brakeSeconds, 0.22f, 0.03f, 12.0f);
    s.dopplerDepth = sanitised (p.dopplerDepth, 0.72f, 0.0f, 1.0f);
    s.amplitudeDepth = sanitised (p.amplitudeDepth, 0.66f, 0.0f, 1.0f);
    s.micDistance = sanitised (p.micDistance, 0.45f, 0.0f, 1.0f);
    s.stereoWidth = sanitised (p.stereoWidth, 0.64f, 0.0f, 1.0f);
    s.cabinetBody = sanitised (p.cabinetBody, 0.34f, 0.0f, 1.0f);
    s.darkness = sanitised (p.darkness, 0.22f, 0.0f, 1.0f);
    s.room = sanitised (p.room, 0.12f, 0.0f, 1.0f);
    s.intensity = sanitised (p.intensity, 0.0f, 0.0f, 1.0f);
    s.outputGain = sanitised (p.outputGain, 0.9f, 0.0f, 1.5f);
    params = s;

    // Before prepare() there is no valid rate to derive targets from. The values are only stored
    // then, and prepare() calls updateTargets() itself.
    if (prepared)
        updateTargets();
}

void RotaryCabinet::setSpeedMode (RotarySpeedMode mode) noexcept
{
    // Moves only the targets and the choice of glide; the rotors keep their present speed and run
    // up or down from there.
    params.speedMode = mode;

    if (prepared)
        updateTargets();
}

// Turns the parameters, the perspective's calibration and the intensity into targets. It changes
// no current value, so calling it between blocks makes no jump.
void RotaryCabinet::updateTargets() noexcept
{
    const auto I = params.intensity;
    const auto cal = calibration (params.perspective);
    const auto limit = static_cast<float> (0.45 * fs);

    // The corner is kept between 1 Hz and 0.45 of the rate. What glides afterwards is the filter
    // coefficient, not the frequency, so no coefficient has to be worked out per sample.
    auto fc = std::isfinite (params.crossoverHz) ? params.crossoverHz : 1000.0f;
    fc = fc < 1.0f ? 1.0f : std::min (fc, limit);
    crossover.setTarget (dsp::onePoleCoefficient (fs, fc));

    mix.setTarget (params.mix);
    hornLevel.setTarget (params.hornLevel);
    drumLevel.setTarget (params.drumLevel);
    doppler.setTarget (std::clamp (cal.doppler * params.dopplerDepth * (1.0f - 0.08f * I), 0.0f, 1.0f));
    amplitude.setTarget (std::clamp (cal.amplitude * params.amplitudeDepth, 0.0f, 1.0f));

    const auto dist = std::clamp (cal.distance * params.micDistance + 0.1f * I, 0.0f, 1.0f);
    distance.setTarget (dist);
    width.setTarget (std::clamp (cal.width * params.stereoWidth + 0.12f * I, 0.0f, 1.0f));
    body.setTarget (std::clamp (params.cabinetBody + 0.08f * I, 0.0f, 1.0f));
    room.setTarget (std::clamp (cal.roomAdd + params.room + 0.08f * I, 0.0f, 1.0f));

    // Darkness, distance and intensity all pull the treble corner down, from 16400 Hz to 5500 Hz
    // at the extremes. A darkness sum of 0.25 with a distance of 0.5 gives 16400 - 2200 - 1050 =
    // 13150 Hz. At low rates the limit below takes over: at 8000 it is 3600 Hz.
    auto corner = 16400.0f - 8800.0f * std::clamp (cal.darknessAdd + params.darkness + 0.08f * I, 0.0f, 1.0f) - 2100.0f * dist;

    if (! std::isfinite (corner))
        corner = 1000.0f;

    corner = std::clamp (corner, 1.0f, limit);
    tone.setTarget (dsp::onePoleCoefficient (fs, corner));
    mono.setTarget (cal.mono);
    outputGain.setTarget (params.outputGain);

    // Zero stands for every mode but 1 and 2. Full intensity slows the rotors slightly: a fast
    // horn of 6.15 Hz becomes 6.15 * 0.965, about 5.93 Hz.
    float newHorn = 0.0f, newDrum = 0.0f;

    if (params.speedMode == 1)
    {
        newHorn = params.hornSlowHz * (1.0f - 0.08f * I);
        newDrum = params.drumSlowHz * (1.0f - 0.08f * I);
    }
    else if (params.speedMode == 2)
    {
        newHorn = params.hornFastHz * (1.0f - 0.035f * I);
        newDrum = params.drumFastHz * (1.0f - 0.035f * I);
    }

    // A speed that is not finite is dropped and the previous target stays.
    if (std::isfinite (newHorn)) hornTarget = newHorn;
    if (std::isfinite (newDrum)) drumTarget = newDrum;

    hornAccelerate = rotorCoefficient (fs, params.hornAccelerationSeconds);
    hornDecelerate = rotorCoefficient (fs, params.hornDecelerationSeconds);
    drumAccelerate = rotorCoefficient (fs, params.drumAccelerationSeconds);
    drumDecelerate = rotorCoefficient (fs, params.drumDecelerationSeconds);
    brake = rotorCoefficient (fs, params.brakeSeconds);
}

// One glide step for both rotors, once per sample. Running up and running down have their own
// times, chosen by comparing the speed with its target, while mode 3 uses the brake time for both.
// Speeds are never negative here; the direction is applied when the rotors turn.
void RotaryCabinet::updateRotorSpeeds() noexcept
{
    const bool braking = params.speedMode == 3;
    const auto ch = braking ? brake : (hornSpeed < hornTarget ? hornAccelerate : hornDecelerate);
    const auto cd = braking ? brake : (drumSpeed < drumTarget ? drumAccelerate : drumDecelerate);
    hornSpeed += (hornTarget - hornSpeed) * ch;
    drumSpeed += (drumTarget - drumSpeed) * cd;

    // The glide only approaches zero, so the last trace is cut off. A horn falling from 6.15 Hz
    // gets there after about 13 time constants. atRest() asks for exactly zero and would otherwise
    // not hold for a long while.
    if (hornTarget == 0.0f && hornSpeed < 1.0e-5f)
        hornSpeed = 0.0f;

    if (drumTarget == 0.0f && drumSpeed < 1.0e-5f)
        drumSpeed = 0.0f;
}

void RotaryCabinet::process (float* left, float* right, std::uint64_t count) noexcept
{
    // Without a left buffer or a successful prepare() nothing is written, and the input stays in
    // the buffers as it was.
    if (count == 0 || left == nullptr || ! prepared)
        return;

    // Decided once for the whole block. With speed and target both at zero, a glide step leaves
    // the speed at zero, so the answer cannot change before the block ends.
    lastAtRest = restShortcut && atRest();

    if (lastAtRest)
        processAtRest (left, right, count);
    else
        processMoving (left, right, count);
}

bool RotaryCabinet::atRest() const noexcept
{
    // Speeds alone are not enough: with a nonzero target the rotor would start moving within the
    // block. The controls below are tested by the step itself and not against their targets,
    // because a float glide can stall just short of its target. wetGain is not tested, as the
    // resting path keeps gliding it.
    if (hornSpeed != 0.0f || drumSpeed != 0.0f || hornTarget != 0.0f || drumTarget != 0.0f)
        return false;

    // A control has settled when one more glide step leaves it exactly where it is.
    for (const auto* v : { &crossover, &mix, &hornLevel, &drumLevel, &doppler, &amplitude, &distance, &width, &body,
                           &tone, &room, &mono, &outputGain })
        if (v->current + (v->target - v->current) * v->coefficient != v->current)
            return false;

    return true;
}

// Writes a block's local follower state back to the members. Only the target of the wet gain is
// set here; its current value is the caller's business.
void RotaryCabinet::keepLoudness (const Loudness& l) noexcept
{
    dryPower = l.dryPower;
    wetPower = l.wetPower;
    crossPower = l.crossPower;
    correlation = l.correlation;
    wetGain.target = l.gainTarget;
    trackingCounter = l.counter;
}

void RotaryCabinet::foldMonoAndTrackLoudness (Loudness& l, float pc, float dryL, float dryR, float& wetL, float& wetR,
                                              float monoV, bool stereo) noexcept
{
    // Taken before either side is changed; otherwise the right side would be folded with an
    // already folded left one.
    const auto m = 0.5f * (wetL + wetR);
    wetL = wetL * (1.0f - monoV) + m * monoV; // exactly mono at a mono amount of 1
    wetR = wetR * (1.0f - monoV) + m * monoV;

    // Running averages of the dry power, the wet power and their product. Stereo averages both
    // sides, so a signal on one side only counts half; mono uses the left side alone.
    if (stereo)
    {
        l.dryPower += pc * (0.5f * (dryL * dryL + dryR * dryR) - l.dryPower);
        l.wetPower += pc * (0.5f * (wetL * wetL + wetR * wetR) - l.wetPower);
        l.crossPower += pc * (0.5f * (dryL * wetL + dryR * wetR) - l.crossPower);
    }
    else
    {
        l.dryPower += pc * (dryL * dryL - l.dryPower);
        l.wetPower += pc * (wetL * wetL - l.wetPower);
        l.crossPower += pc * (dryL * wetL - l.crossPower);
    }

    // The square roots and divisions run once in 64 samples. The counter is back at 0 exactly on
    // the sample that has re-measured, which processAtRest() relies on to notice a new
    // correlation.
    if (++l.counter >= 64)
    {
        l.counter = 0;

        // Near silence the ratios would be noise or a division by zero, so the last gain and
        // correlation are held instead.
        if (l.dryPower > 1.0e-9f && l.wetPower > 1.0e-10f)
        {
            // The gain that would bring the wet signal to the dry one's level. Dry power 0.04
            // against wet power 0.01 gives 2, and a cross power of 0.01 then gives a correlation
            // of 0.01 / 0.02 = 0.5.
            const auto g = std::sqrt (l.dryPower / l.wetPower);
            if (std::isfinite (g))
                l.gainTarget = std::clamp (g, 0.68f, 2.25f);

            const auto c = l.crossPower / std::sqrt (l.dryPower * l.wetPower);
            if (std::isfinite (c))
                l.correlation = std::clamp (c, -0.55f, 0.92f);
        }
    }
}

void RotaryCabinet::processMoving (float* left, float* right, std::uint64_t count) noexcept
{
    // A right pointer equal to the left one counts as mono, so the shared buffer is not written
    // twice per sample.
    const bool stereo = right != nullptr && right != left;
    const auto rate = static_cast<float> (fs);
    const auto invRate = static_cast<float> (1.0 / fs);
    float peak = 0.0f;
    auto ls = loudness();

    for (std::uint64_t i = 0; i < count; ++i)
    {
        auto xL = left[i];
        auto xR = stereo ? right[i] : xL;
        // One bad input sample would otherwise stay in the recursive filters for good.
        if (! std::isfinite (xL)) xL = 0.0f;
        if (! std::isfinite (xR)) xR = 0.0f;

        // 1. Crossover and the three rings.
        const auto k = crossover.step();
        // Treble is what the low-pass leaves over, so the two parts add up to the mid signal
        // again. The side signal has its own ring and bypasses the rotors. The pushes come before
        // the reads, so the reads below include the current sample.
        const auto mid = 0.5f * (xL + xR);
        crossoverLow += (mid - crossoverLow) * k;
        const auto treble = mid - crossoverLow;
        const auto side = 0.5f * (xL - xR);
        hornRing.push (std::isfinite (treble) ? treble : 0.0f);
        drumRing.push (std::isfinite (crossoverLow) ? crossoverLow : 0.0f);
        sideRing.push (std::isfinite (side) ? side : 0.0f);

        // 2. Rotors and smoothed values.
        updateRotorSpeeds();
        const auto mixV = mix.step();
        const auto hornL = hornLevel.step();
        const auto drumL = drumLevel.step();
        const auto dop = doppler.step();
        const auto amp = amplitude.step();
        const auto dist = distance.step();
        const auto wid = width.step();
        const auto bod = body.step();
        const auto toneC = tone.step();
        const auto roomV = room.step();
        const auto monoV = mono.step();
        const auto outG = outputGain.step();

        // 3-4. Base delay and the time-aligned dry signal.
        auto base = (2.35f + 1.35f * dist) * 0.001f * rate;
        // Keeps the delay within what the rings are read at; a value that is not finite becomes
        // the shortest delay. The distance glides, so this is worked out per sample.
        base = std::isfinite (base) ? std::clamp (base, 1.0f, 8188.0f) : 1.0f;
        // The dry signal is delayed by the same base as the rotors. Mixed in undelayed, it would
        // comb against the wet one.
        const auto midB = hornRing.read (base) + drumRing.read (base);
        const auto sideB = sideRing.read (base);
        const auto dryL = midB + sideB;
        const auto dryR = midB - sideB;

        // 5. Microphone angles.
        const auto a = 1.12f * wid;
        const auto b = 0.8064f * wid;
        const auto sa = rotorSin (a), ca = cosPoly (a);
        const auto sb = rotorSin (b), cb = cosPoly (b);

        // 6. Rotating sources, left (+) and right (-).
        const auto hornSinL = hornSin * ca + hornCos * sa, hornCosL = hornCos * ca - hornSin * sa;
        const auto hornSinR = hornSin * ca - hornCos * sa, hornCosR = hornCos * ca + hornSin * sa;
        const auto drumSinL = drumSin * cb + drumCos * sb, drumCosL = drumCos * cb - drumSin * sb;
        const auto drumSinR = drumSin * cb - drumCos * sb, drumCosR = drumCos * cb + drumSin * sb;
        const auto hornSwing = dop * hornRadiusSeconds * rate;
        const auto drumSwing = dop * drumRadiusSeconds * rate;

        // The sine moves the delay, which bends the pitch, and the cosine sets the level, so the
        // loudest point falls where the delay is passing through its base value. The bracket is
        // hornDirectivity() with the double angle written as 2c² - 1.
        const auto hornOutL = hornL * hornRing.read (base + hornSwing * hornSinL)
                              * (0.78f + amp * (0.18f * hornCosL + 0.04f * (2.0f * hornCosL * hornCosL - 1.0f)));
        const auto hornOutR = hornL * hornRing.read (base + hornSwing * hornSinR)
                              * (0.78f + amp * (0.18f * hornCosR + 0.04f * (2.0f * hornCosR * hornCosR - 1.0f)));
        const auto drumOutL = drumL * drumRing.read (base + drumSwing * drumSinL)
                              * (0.86f + amp * (0.115f * drumCosL + 0.025f * (2.0f * drumCosL * drumCosL - 1.0f)));
        const auto drumOutR = drumL * drumRing.read (base + drumSwing * drumSinR)
                              * (0.86f + amp * (0.115f * drumCosR + 0.025f * (2.0f * drumCosR * drumCosR - 1.0f)));

        // 7. Early reflections.
        const auto reflL = 0.28f * roomV * (0.58f * hornRing.read (base + 0.0041f * rate) + 0.42f * drumRing.read (base + 0.0067f * rate));
        const auto reflR = 0.28f * roomV * (0.54f * hornRing.read (base + 0.006f * rate) + 0.46f * drumRing.read (base + 0.0048f * rate));

        // 8-9. Leakage, width and the wet sum.
        const auto leak = (0.14f + 0.045f * (1.0f - dist) + 0.035f * bod) * midB;
        const auto widthTerm = (0.08f + 0.1f * (1.0f - dist)) * wid * sideB;
        auto wetL = leak + widthTerm + reflL + drumOutL + hornOutL;
        auto wetR = leak - widthTerm + reflR + drumOutR + hornOutR;

        // 10. Body and tone.
        low118Left += coefficient118 * (wetL - low118Left);
        low118Right += coefficient118 * (wetR - low118Right);
        toneLeft += toneC * (wetL + 0.12f * bod * low118Left - toneLeft);
        toneRight += toneC * (wetR + 0.12f * bod * low118Right - toneRight);
        wetL = toneLeft;
        wetR = toneRight;

        // 11. Mono fold; 12. loudness tracking.
        foldMonoAndTrackLoudness (ls, powerCoefficient, dryL, dryR, wetL, wetR, monoV, stereo);

        wetGain.target = ls.gainTarget;
        const auto wg = wetGain.step();

        // 13. Output.
        const auto d = std::sqrt (std::max (1.0f - mixV, 0.0f));
        const auto w = std::sqrt (std::max (mixV, 0.0f));
        // Corrects for the part they have in common: their summed power is 1 + 2 * correlation * d
        // * w. At mix 0.5 a correlation of 0 leaves n at 1, while 0.92 gives 1 / sqrt (1.92),
        // about 0.72, which the clamp raises to 0.78.
        const auto n = std::clamp (1.0f / std::sqrt (std::max (1.0f + 2.0f * ls.correlation * d * w, 0.42f)), 0.78f, 1.32f);
        putCabinetFrame (outG * n * (d * dryL + w * wg * wetL), outG * n * (d * dryR + w * wg * wetR), left, right, i,
                         stereo, peak);

        // 14. Rotors turn.
        auto dh = hornSpeed * invRate;
        auto dd = drumSpeed * invRate;
        if (params.reverseRotation)
        {
            dh = -dh;
            dd = -dd;
        }

        hornPhase += dh;
        if (hornPhase >= 1.0f) hornPhase -= 1.0f;
        else if (hornPhase < 0.0f) hornPhase += 1.0f;
        drumPhase += dd;
        if (drumPhase >= 1.0f) drumPhase -= 1.0f;
        else if (drumPhase < 0.0f) drumPhase += 1.0f;

        // Turns a sine and cosine pair by a small angle with short series, at 6.15 Hz and a rate
        // of 48000 about 0.0008 radians. Both new values are computed before either is stored,
        // since each needs the old pair.
        const auto rotate = [] (float& s, float& c, float delta) noexcept
        {
            const auto d2 = delta * delta;
            const auto sd = delta * (1.0f - d2 / 6.0f);
            const auto cd = 1.0f - d2 * 0.5f + d2 * d2 / 24.0f;
            const auto ns = s * cd + c * sd;
            const auto nc = c * cd - s * sd;
            s = ns;
            c = nc;
        };

        rotate (hornSin, hornCos, static_cast<float> (twoPi) * dh);
        rotate (drumSin, drumCos, static_cast<float> (twoPi) * dd);

        // Rounding slowly changes the pair's length, which would alter both the delay swing and
        // the level, so it is scaled back to 1 every 2048 samples. A zero or non-finite length is
        // left alone, as dividing by it would spoil the pair.
        if (++renormCounter >= 2048)
        {
            renormCounter = 0;

            for (auto* pair : { &hornSin, &drumSin })
            {
                auto& s = *pair;
                auto& c = pair == &hornSin ? hornCos : drumCos;
                const auto len = std::sqrt (s * s + c * c);
                if (len > 0.0f && std::isfinite (len))
                {
                    s /= len;
                    c /= len;
                }
            }
        }
    }

    keepLoudness (ls);
    lastPeak = std::isfinite (peak) ? peak : 0.0f;
}

void RotaryCabinet::processAtRest (float* left, float* right, std::uint64_t count) noexcept
{
    // Every expression below is the full path's, in its order, with the values that cannot move while the rotors
    // stand still and the controls have settled worked out once. Only a renormalisation of the rotor positions
    // (every 2048 samples, as in the full path) changes them, and then they are worked out again.
    const bool stereo = right != nullptr && right != left;
    const auto rate = static_cast<float> (fs);
    // The current values can be read without stepping, because atRest() has shown that a step
    // would leave each of them where it is.
    const auto k = crossover.current;
    const auto mixV = mix.current;
    const auto hornL = hornLevel.current;
    const auto drumL = drumLevel.current;
    const auto dop = doppler.current;
    const auto amp = amplitude.current;
    const auto dist = distance.current;
    const auto wid = width.current;
    const auto bod = body.current;
    const auto toneC = tone.current;
    const auto roomV = room.current;
    const auto monoV = mono.current;
    const auto outG = outputGain.current;

    auto base = (2.35f + 1.35f * dist) * 0.001f * rate;
    base = std::isfinite (base) ? std::clamp (base, 1.0f, 8188.0f) : 1.0f;

    const auto a = 1.12f * wid;
    const auto b = 0.8064f * wid;
    const auto sa = rotorSin (a), ca = cosPoly (a);
    const auto sb = rotorSin (b), cb = cosPoly (b);
    const auto hornSwing = dop * hornRadiusSeconds * rate;
    const auto drumSwing = dop * drumRadiusSeconds * rate;

    using Tap = dsp::FixedFractionalDelay::Tap;
    Tap hornDelayL, hornDelayR, drumDelayL, drumDelayR;
    float hornGainL = 0.0f, hornGainR = 0.0f, drumGainL = 0.0f, drumGainR = 0.0f;

    // Works out the delay taps and gains from the rotor pairs. It captures by reference and
    // overwrites the variables above, so it must run again whenever the pairs change.
    const auto placeRotors = [&]
    {
        const auto hornSinL = hornSin * ca + hornCos * sa, hornCosL = hornCos * ca - hornSin * sa;
        const auto hornSinR = hornSin * ca - hornCos * sa, hornCosR = hornCos * ca + hornSin * sa;
        const auto drumSinL = drumSin * cb + drumCos * sb, drumCosL = drumCos * cb - drumSin * sb;
        const auto drumSinR = drumSin * cb - drumCos * sb, drumCosR = drumCos * cb + drumSin * sb;
        hornDelayL = dsp::FixedFractionalDelay::tap (base + hornSwing * hornSinL);
        hornDelayR = dsp::FixedFractionalDelay::tap (base + hornSwing * hornSinR);
        drumDelayL = dsp::FixedFractionalDelay::tap (base + drumSwing * drumSinL);
        drumDelayR = dsp::FixedFractionalDelay::tap (base + drumSwing * drumSinR);
        hornGainL = 0.78f + amp * (0.18f * hornCosL + 0.04f * (2.0f * hornCosL * hornCosL - 1.0f));
        hornGainR = 0.78f + amp * (0.18f * hornCosR + 0.04f * (2.0f * hornCosR * hornCosR - 1.0f));
        drumGainL = 0.86f + amp * (0.115f * drumCosL + 0.025f * (2.0f * drumCosL * drumCosL - 1.0f));
        drumGainR = 0.86f + amp * (0.115f * drumCosR + 0.025f * (2.0f * drumCosR * drumCosR - 1.0f));
    };

    placeRotors();

    const auto reflectionGain = 0.28f * roomV;
    const auto reflectionHornL = dsp::FixedFractionalDelay::tap (base + 0.0041f * rate);
    const auto reflectionDrumL = dsp::FixedFractionalDelay::tap (base + 0.0067f * rate);
    const auto reflectionHornR = dsp::FixedFractionalDelay::tap (base + 0.006f * rate);
    const auto reflectionDrumR = dsp::FixedFractionalDelay::tap (base + 0.0048f * rate);
    const auto baseTap = dsp::FixedFractionalDelay::tap (base);
    // These products are grouped as in the full path, which multiplies from left to right.
    // Grouping them differently could round differently and make the two paths' output diverge.
    const auto leakGain = 0.14f + 0.045f * (1.0f - dist) + 0.035f * bod;
    const auto widthGain = (0.08f + 0.1f * (1.0f - dist)) * wid;
    const auto bodyGain = 0.12f * bod;
    const auto dryShare = std::sqrt (std::max (1.0f - mixV, 0.0f));
    const auto wetShare = std::sqrt (std::max (mixV, 0.0f));

    float peak = 0.0f;
    // The correlation that n was computed from, so that the square root and division are repeated
    // only when the tracking brings a new one.
    auto normalisedCorrelation = correlation;
    auto n = std::clamp (1.0f / std::sqrt (std::max (1.0f + 2.0f * correlation * dryShare * wetShare, 0.42f)), 0.78f, 1.32f);

    // The filter and follower states live in locals for the block: the samples written each step could alias the
    // members, which would send every one of these chains through memory.
    auto low = crossoverLow;
    auto lowL = low118Left, lowR = low118Right, tL = toneLeft, tR = toneRight;
    auto ls = loudness();
    auto wgCurrent = wetGain.current;
    const auto wgCoefficient = wetGain.coefficient;
    const auto pc = powerCoefficient;
    const auto c118 = coefficient118;

    // In chunks: first every sample's crossover and pushes, then every tap's run of reads (the taps stand still;
    // a chunk ends where the renormalisation may move them, and is short enough that its later pushes never reach
    // a point an earlier sample reads), then every sample's mix, filters, loudness and output.
    constexpr int chunk = 64;
    float hornBase[chunk], drumBase[chunk], sideBase[chunk], hornReadL[chunk], hornReadR[chunk], drumReadL[chunk],
        drumReadR[chunk], reflectHornL[chunk], reflectDrumL[chunk], reflectHornR[chunk], reflectDrumR[chunk];

    for (std::uint64_t done = 0; done < count;)
    {
        // The longest delay of all the taps sets how many samples may be pushed ahead before the
        // ring would overwrite a point that the chunk's first sample still has to read.
        const std::uint64_t furthest = std::max ({ baseTap.whole, reflectionHornL.whole, reflectionDrumL.whole, reflectionHornR.whole,
                                             reflectionDrumR.whole, hornDelayL.whole, hornDelayR.whole, drumDelayL.whole, drumDelayR.whole });
        const auto reach = static_cast<std::uint64_t> (dsp::FixedFractionalDelay::size) - 3 - std::min<std::uint64_t> (furthest, 8188);
        // With the counter at 2000 the chunk is cut to 48 samples, so the renormalisation falls on
        // the same sample as in the full path. The 1 keeps the loop moving if the counter is ever
        // at 2048 or beyond on entry.
        const auto untilRenormalised = static_cast<std::uint64_t> (renormCounter < 2048 ? 2048 - renormCounter : 1);
        const int m = static_cast<int> (std::min ({ static_cast<std::uint64_t> (chunk), count - done, untilRenormalised, reach }));
        float* const l = left + done;
        float* const r = stereo ? right + done : nullptr;

        // Reads the chunk's whole input before the last loop writes any output, as both use the
        // same buffers.
        for (int j = 0; j < m; ++j)
        {
            auto xL = l[j];
            auto xR = stereo ? r[j] : xL;
            if (! std::isfinite (xL)) xL = 0.0f;
            if (! std::isfinite (xR)) xR = 0.0f;

            const auto mid = 0.5f * (xL + xR);
            low += (mid - low) * k;
            const auto treble = mid - low;
            const auto side = 0.5f * (xL - xR);
            hornRing.push (std::isfinite (treble) ? treble : 0.0f);
            drumRing.push (std::isfinite (low) ? low : 0.0f);
            sideRing.push (std::isfinite (side) ? side : 0.0f);
        }

        // These runs belong between the pushes and the mix: the next chunk's pushes move the rings
        // on, and the taps would then refer to later samples.
        hornRing.readRun (baseTap, m, hornBase);
        drumRing.readRun (baseTap, m, drumBase);
        sideRing.readRun (baseTap, m, sideBase);
        hornRing.readRun (hornDelayL, m, hornReadL);
        hornRing.readRun (hornDelayR, m, hornReadR);
        drumRing.readRun (drumDelayL, m, drumReadL);
        drumRing.readRun (drumDelayR, m, drumReadR);
        hornRing.readRun (reflectionHornL, m, reflectHornL);
        drumRing.readRun (reflectionDrumL, m, reflectDrumL);
        hornRing.readRun (reflectionHornR, m, reflectHornR);
        drumRing.readRun (reflectionDrumR, m, reflectDrumR);

        for (int j = 0; j < m; ++j)
        {
            const auto midB = hornBase[j] + drumBase[j];
            const auto sideB = sideBase[j];
            const auto dryL = midB + sideB;
            const auto dryR = midB - sideB;

            const auto hornOutL = hornL * hornReadL[j] * hornGainL;
            const auto hornOutR = hornL * hornReadR[j] * hornGainR;
            const auto drumOutL = drumL * drumReadL[j] * drumGainL;
            const auto drumOutR = drumL * drumReadR[j] * drumGainR;
            const auto reflL = reflectionGain * (0.58f * reflectHornL[j] + 0.42f * reflectDrumL[j]);
            const auto reflR = reflectionGain * (0.54f * reflectHornR[j] + 0.46f * reflectDrumR[j]);

            const auto leak = leakGain * midB;
            const auto widthTerm = widthGain * sideB;
            auto wetL = leak + widthTerm + reflL + drumOutL + hornOutL;
            auto wetR = leak - widthTerm + reflR + drumOutR + hornOutR;

            lowL += c118 * (wetL - lowL);
            lowR += c118 * (wetR - lowR);
            tL += toneC * (wetL + bodyGain * lowL - tL);
            tR += toneC * (wetR + bodyGain * lowR - tR);
            wetL = tL;
            wetR = tR;

            foldMonoAndTrackLoudness (ls, pc, dryL, dryR, wetL, wetR, monoV, stereo);

            // The counter is raised before it is tested, so 0 here means that this very sample has
            // re-measured. The new correlation applies from this sample on, as in the full path.
            if (ls.counter == 0)
            {
                if (ls.correlation != normalisedCorrelation)
                {
                    normalisedCorrelation = ls.correlation;
                    n = std::clamp (1.0f / std::sqrt (std::max (1.0f + 2.0f * ls.correlation * dryShare * wetShare, 0.42f)), 0.78f, 1.32f);
                }
            }

            // The wet gain's glide on a local value. It goes on while the cabinet rests, because
            // it follows the programme's loudness and not a control.
            wgCurrent += (ls.gainTarget - wgCurrent) * wgCoefficient;
            const auto wg = wgCurrent;

            putCabinetFrame (outG * n * (dryShare * dryL + wetShare * wg * wetL), outG * n * (dryShare * dryR + wetShare * wg * wetR),
                             l, r, j, stereo, peak);
        }

        done += static_cast<std::uint64_t> (m);
        // Lands on 2048 at most when it started below, since the chunk was cut to fit.
        renormCounter += static_cast<std::uint32_t> (m);

        // The rotors stand still: their positions move only by the renormalisation.
        if (renormCounter >= 2048)
        {
            renormCounter = 0;

            for (auto* pair : { &hornSin, &drumSin })
            {
                auto& s = *pair;
                auto& c = pair == &hornSin ? hornCos : drumCos;
                const auto len = std::sqrt (s * s + c * c);
                if (len > 0.0f && std::isfinite (len))
                {
                    s /= len;
                    c /= len;
                }
            }

            // The scaled pairs can differ in their last bits, so the taps and gains are taken
            // afresh before the next chunk.
            placeRotors();
        }
    }

    // All the local states go back to the members together, since the next block may take the full
    // path and has to continue from them without a click.
    crossoverLow = low;
    low118Left = lowL;
    low118Right = lowR;
    toneLeft = tL;
    toneRight = tR;
    keepLoudness (ls);
    wetGain.current = wgCurrent;
    lastPeak = std::isfinite (peak) ? peak : 0.0f;
}

RotaryDiagnostics RotaryCabinet::diagnostics() const noexcept
{
    // A snapshot of the state after the last block. The speeds are in turns per second and
    // unsigned even in reverse, the wet gain is the gliding value and not its target, and the peak
    // covers the last processed block only.
    RotaryDiagnostics d;
    d.hornSpeed = hornSpeed;
    d.drumSpeed = drumSpeed;
    d.hornTargetSpeed = hornTarget;
    d.drumTargetSpeed = drumTarget;
    d.hornPhase = hornPhase;
    d.drumPhase = drumPhase;
    d.wetGain = wetGain.current;
    d.correlation = correlation;
    d.peak = lastPeak;
    return d;
}

} // namespace solmeaorgan
