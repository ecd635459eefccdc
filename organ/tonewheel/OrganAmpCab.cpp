/*
 * Runs one or two channels of audio in place through an amplifier and cabinet model, one recursive
 * filter chain per channel. The control path goes from setParameters through updateTargets into
 * smoothed values, whose targets change only there; process then reads those values for every
 * sample. Two routes do the same signal arithmetic: processFrame handles one sample while any
 * control still glides, and processStaged takes the whole block once all have settled. Both carry
 * on from the same ChannelState array, so a stream can change route between blocks. prepare must
 * succeed first, because process leaves the buffer untouched until then.
 */
#include "organ/tonewheel/OrganAmpCab.h"
#include "organ/OrganMath.h"
#include "organ/tonewheel/OrganTanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    using math::sanitised;

    /** The amplifier's last stage: a soft limit above 0.78 (a value that is not a number becomes silence), or a hard
        clamp at ±1.5. */
    inline float limitAmpOutput (float out, bool soft) noexcept
    {
        // The hard branch lets a NaN through, since its comparisons are false; both callers turn
        // it into 0 right afterwards. An infinity becomes ±1.5 here but 0 in the soft branch.
        if (! soft)
            return std::clamp (out, -1.5f, 1.5f);

        if (! std::isfinite (out))
            return 0.0f;

        const auto a = std::abs (out);

        if (a <= 0.78f)
            return out;

        // The curve leaves 0.78 with slope 1, so there is no kink, and approaches 0.985. For a =
        // 1.0, t is about 1.073 and lim about 0.886.
        const auto t = (a - 0.78f) / 0.205f;
        const auto lim = 0.78f + 0.205f * t / (1.0f + t);
        return out < 0.0f ? -lim : lim;
    }
}

OrganAmpCalibration OrganAmpCab::calibration (OrganAmpProfile profile) noexcept
{
    // The values are positional and must follow the field order of OrganAmpCalibration. Row 1 also
    // serves every profile above 3.
    static constexpr OrganAmpCalibration table[4] = {
        { 0.0f, 14.0f, 0.045f, 0.15f, 13200.0f, 1.02f, 0.98f },
        { 2.5f, 18.0f, 0.095f, 0.38f, 10200.0f, 1.18f, 0.92f },
        { 5.0f, 23.0f, 0.145f, 0.52f, 8200.0f, 1.34f, 0.88f },
        { 2.0f, 16.0f, 0.075f, 0.31f, 9400.0f, 1.12f, 0.94f },
    };

    return table[profile <= 3 ? profile : 1];
}

int OrganAmpCab::factorFor (OrganAmpOversampling oversampling) noexcept
{
    // Both 3 and 16 give 1. The largest result, 8, is what the fixed arrays in processFrame are
    // sized for, so a higher factor needs larger arrays and another case in processStaged.
    return (oversampling == 2 || oversampling == 4 || oversampling == 8) ? oversampling : 1;
}

// The curve for a single value, through std::tanh. The caller passes tanh (b) and tanh (-0.38 b)
// as the two bias terms; with those, x = 0 gives exactly 0 whatever the bias.
float OrganAmpCab::nonlinearStage (float x, float b, float tanhBias, float tanhNegativeBias, float k) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    x = std::clamp (x, -18.0f, 18.0f);
    return std::tanh (k * (0.84f * (std::tanh (x + b) - tanhBias) + 0.16f * (std::tanh (0.58f * x - 0.38f * b) - tanhNegativeBias)));
}

bool OrganAmpCab::prepare (const OrganAmpPrepareSpec& newSpec) noexcept
{
    // A refused spec leaves the earlier spec, factor and coefficients in place, but clears the
    // flag, so process does nothing until a later prepare succeeds. The block size only has to be
    // nonzero; no buffer is sized from it.
    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 8000.0 || newSpec.sampleRate > 384000.0
        || newSpec.maximumBlock == 0)
    {
        prepared = false;
        return false;
    }

    spec = newSpec;
    factor = factorFor (spec.oversampling);
    fs = dsp::effectRate (spec.sampleRate);

    c72 = dsp::onePoleCoefficient (fs, std::min (72.0, 0.45 * fs));
    c920 = dsp::onePoleCoefficient (fs, std::min (920.0, 0.45 * fs));
    c145 = dsp::onePoleCoefficient (fs, std::min (145.0, 0.45 * fs));
    envelopeAttack = dsp::timeConstantCoefficient (fs, 0.007);
    envelopeRelease = dsp::timeConstantCoefficient (fs, 0.145);
    dcPole = static_cast<float> (std::exp (-6.283185307179586 * 11.0 / fs));
    // The corner is 0.43 of the base rate, but the filter runs at the oversampled rate, hence the
    // division by factor. Factor 4 gives about 0.491, factor 1 about 0.933.
    decimation = static_cast<float> (1.0 - std::exp (-6.283185307179586 * 0.43 / factor));

    // These smoothers step once per base-rate sample, so their time constants use fs and not the
    // oversampled rate.
    inputGain.coefficient = dsp::timeConstantCoefficient (fs, 0.024);
    bias.coefficient = dsp::timeConstantCoefficient (fs, 0.035);
    sag.coefficient = dsp::timeConstantCoefficient (fs, 0.055);
    lowCut.coefficient = dsp::timeConstantCoefficient (fs, 0.048);
    tone.coefficient = dsp::timeConstantCoefficient (fs, 0.042);
    presence.coefficient = dsp::timeConstantCoefficient (fs, 0.042);
    cabinet.coefficient = dsp::timeConstantCoefficient (fs, 0.065);
    cabinetCoefficient.coefficient = dsp::timeConstantCoefficient (fs, 0.070);
    output.coefficient = dsp::timeConstantCoefficient (fs, 0.035);
    curveGain.coefficient = dsp::timeConstantCoefficient (fs, 0.045);

    reset();
    prepared = true;
    // Picks up parameters that were set before prepare, when setParameters could only store them.
    // It needs the new fs for the cabinet corner, and the snap below then starts each control at
    // its target instead of gliding from an old value.
    updateTargets();

    for (auto* v : { &inputGain, &bias, &sag, &lowCut, &tone, &presence, &cabinet, &cabinetCoefficient, &output, &curveGain })
        v->snap();

    return true;
}

// Clears the filter memories and the peak only. Smoothed controls keep their positions, so a reset
// during playback does not restart their glides.
void OrganAmpCab::reset() noexcept
{
    channels[0] = ChannelState {};
    channels[1] = ChannelState {};
    peak = 0.0f;
}

void OrganAmpCab::setParameters (const OrganAmpParameters& p) noexcept
{
    OrganAmpParameters s;
    // Copied unchecked, because calibration accepts any profile number.
    s.profile = p.profile;
    s.compensateDrive = p.compensateDrive;
    s.softClip = p.softClip;
    s.drive = sanitised (p.drive, 0.28f, 0.0f, 1.0f);
    s.transformer = sanitised (p.transformer, 0.35f, 0.0f, 1.0f);
    s.sag = sanitised (p.sag, 0.28f, 0.0f, 1.0f);
    s.lowCut = sanitised (p.lowCut, 0.24f, 0.0f, 1.0f);
    s.tone = sanitised (p.tone, 0.55f, 0.0f, 1.0f);
    s.presence = sanitised (p.presence, 0.42f, 0.0f, 1.0f);
    s.cabinet = sanitised (p.cabinet, 0.62f, 0.0f, 1.0f);
    s.intensity = sanitised (p.intensity, 0.0f, 0.0f, 1.0f);
    s.output = sanitised (p.output, 0.92f, 0.0f, 1.5f);
    params = s;

    if (prepared)
        updateTargets();
}

void OrganAmpCab::updateTargets() noexcept
{
    const auto cal = calibration (params.profile);
    const auto I = params.intensity;
    // Decibels to linear gain. With the default parameters: 2.5 + 18 * 0.28 = 7.54 dB, a gain of
    // about 2.38.
    const auto gain = std::pow (10.0f, (cal.gainDb + cal.driveRangeDb * params.drive + 1.8f * I) / 20.0f);
    inputGain.setTarget (gain);
    bias.setTarget (cal.biasScale * (0.35f + 0.65f * params.transformer));
    sag.setTarget (cal.sagScale * params.sag + 0.055f * I);
    lowCut.setTarget (params.lowCut);
    const auto toneV = std::clamp (params.tone - 0.08f * I, 0.0f, 1.0f);
    tone.setTarget (toneV);
    presence.setTarget (std::clamp (params.presence + 0.04f * I, 0.0f, 1.0f));
    const auto cab = std::clamp (params.cabinet + 0.12f * I, 0.0f, 1.0f);
    cabinet.setTarget (cab);

    // A brighter tone raises the cabinet corner and more cabinet lowers it. The defaults give
    // 10200 * 0.984 * 0.8884, about 8917 Hz. The cap at 0.45 fs matters at low rates: at 8000 Hz
    // it is 3600 Hz.
    auto corner = cal.cabinetCornerHz * (0.72f + 0.48f * toneV) * (1.0f - 0.18f * cab);
    if (! std::isfinite (corner))
        corner = 1000.0f;
    corner = corner < 1.0f ? 1.0f : std::min (corner, static_cast<float> (0.45 * fs));
    // The filter coefficient is what gets smoothed, not the frequency, so the sample loops need no
    // exponential.
    cabinetCoefficient.setTarget (dsp::onePoleCoefficient (fs, corner));

    auto out = cal.outputScale * params.output;
    // Takes back part of the level that drive adds. A gain of 2.38 scales the output by about
    // 0.825. The gain is never below 1, as no table entry or control contributes negative
    // decibels, so the root stays at 1 or more.
    if (params.compensateDrive)
        out *= 1.0f / std::sqrt (1.0f + 0.34f * (gain - 1.0f));
    output.setTarget (out);
    curveGain.setTarget (cal.curveGain + 0.08f * I);
}

// Callers pass the same array as input and output. The wide path needs no processor check here,
// because wideLanes is only ever true where AVX2 is available.
void OrganAmpCab::curve (const float* in, float* out, int count) const noexcept
{
    if (plainCurve)
        for (int j = 0; j < count; ++j)
            out[j] = std::tanh (in[j]);
    else if (wideLanes)
        dsp::tanhLanesWide (in, out, count);
    else
        dsp::tanhLanes (in, out, count);
}

void OrganAmpCab::processFrame (float* const* samples, int channelCount, float b, float tb, float tnb, float k) noexcept
{
    // Every channel up to its drive, then the valve curve of all channels and oversampled points at once (the two
    // inner curves of every point, then the outer ones), then every channel's decimation, cabinet and limit.
    constexpr int maxPoints = 2 * 8;
    float inner[2 * maxPoints], outer[maxPoints];
    float drives[2] {};
    const auto invN = 1.0f / static_cast<float> (factor);

    for (int c = 0; c < channelCount; ++c)
    {
        auto& s = channels[c];
        auto x = *samples[c];

        if (! std::isfinite (x))
            x = 0.0f;

        const auto lc = lowCut.current;
        // lowShelf tracks the content below about 72 Hz and up to 42 % of it is subtracted: with
        // lowCut at 1, a constant input keeps 0.58 of its level.
        s.lowShelf += (x - s.lowShelf) * c72;
        const auto y = x - 0.42f * lc * s.lowShelf;

        // Splits the signal at about 920 Hz into tilt and the remainder, then weights the two. At
        // tone 0.55 the upper band's weight is 1.007, close to neutral.
        s.tilt += (y - s.tilt) * c920;
        const auto z = (1.0f - 0.13f * lc) * s.tilt + (0.82f + 0.34f * tone.current) * (y - s.tilt);

        const auto gain = inputGain.current;
        const auto e = std::abs (z) * gain;
        // Rises with a 7 ms time constant and falls with 145 ms, so the gain drops quickly on a
        // loud note and recovers slowly.
        s.envelope += (e - s.envelope) * (e > s.envelope ? envelopeAttack : envelopeRelease);

        // The envelope lowers the drive. With sag at 0.1064 and an envelope of 2, the divisor is
        // about 1.111, which leaves about 90 % of the drive.
        const auto d = z * gain / (1.0f + 0.52f * sag.current * s.envelope);
        drives[c] = d;

        for (int i = 1; i <= factor; ++i)
        {
            // Linear interpolation from the previous sample's drive to this one. At factor 4,
            // going from 0 to 1 gives 0.25, 0.5, 0.75 and 1.
            auto xi = s.previousDrive + (d - s.previousDrive) * static_cast<float> (i) * invN;

            if (! std::isfinite (xi))
                xi = 0.0f;

            xi = std::clamp (xi, -18.0f, 18.0f);
            // Points lie channel after channel, each with two neighbouring entries, one per
            // branch. At factor 4, channel 1 with i = 2 is point 5, held in inner[10] and
            // inner[11].
            const int point = c * factor + i - 1;
            inner[2 * point] = xi + b;
            inner[2 * point + 1] = 0.58f * xi - 0.38f * b;
        }
    }

    const int points = channelCount * factor;

    curve (inner, inner, 2 * points);

    // Subtracting the two resting values keeps silence at zero despite the bias; k then sets how
    // hard the outer tanh is driven.
    for (int point = 0; point < points; ++point)
        outer[point] = k * (0.84f * (inner[2 * point] - tb) + 0.16f * (inner[2 * point + 1] - tnb));

    curve (outer, outer, points);

    for (int c = 0; c < channelCount; ++c)
    {
        auto& s = channels[c];

        // Two one-pole lowpasses run over every oversampled point, and the value left after the
        // last point is the base-rate sample.
        for (int i = 1; i <= factor; ++i)
        {
            const auto v = outer[c * factor + i - 1];
            s.oversampled1 += (v - s.oversampled1) * decimation;
            s.oversampled2 += (s.oversampled1 - s.oversampled2) * decimation;
        }

        // Stored only now, since the interpolation above needed the old value. A non-finite drive
        // is replaced by 0 so that it cannot spoil the next sample's ramp.
        s.previousDrive = std::isfinite (drives[c]) ? drives[c] : 0.0f;

        const auto a2 = s.oversampled2;
        // DC blocker with a corner near 11 Hz. The biased curve is asymmetric and shifts the mean
        // of a loud signal; this lets such an offset decay.
        const auto h = dcPole * s.dcOutput + (a2 - s.dcInput);
        s.dcInput = a2;
        s.dcOutput = h;

        const auto cc = cabinetCoefficient.current;
        s.cabinet1 += (h - s.cabinet1) * cc;
        s.cabinet2 += (s.cabinet1 - s.cabinet2) * cc;
        const auto cab = cabinet.current;
        // At cabinet 0 the lowpass is bypassed, and at 1 only its two-pole output remains.
        const auto q = h + (s.cabinet2 - h) * cab;
        s.bodyState += (q - s.bodyState) * c145;

        // Body adds up to 11 % of the content below about 145 Hz. Presence is neutral at 0.5 and
        // adds or removes up to 9 % of what the first cabinet pole took out.
        auto out = output.current * (q + 0.11f * cab * s.bodyState + 0.18f * (presence.current - 0.5f) * (h - s.cabinet1));

        out = limitAmpOutput (out, params.softClip);

        *samples[c] = std::isfinite (out) ? out : 0.0f;
    }
}

float OrganAmpCab::processStaged (float* left, float* right, std::uint64_t count, float b, float tb, float tnb, float k) noexcept
{
    // The factor fixed at compile time, so that the loops over the oversampled points unroll.
    switch (factor)
    {
        case 2: return processStagedAt<2> (left, right, count, b, tb, tnb, k);
        case 4: return processStagedAt<4> (left, right, count, b, tb, tnb, k);
        case 8: return processStagedAt<8> (left, right, count, b, tb, tnb, k);
        default: return processStagedAt<1> (left, right, count, b, tb, tnb, k);
    }
}

template <int f>
float OrganAmpCab::processStagedAt (float* left, float* right, std::uint64_t count, float b, float tb, float tnb, float k) noexcept
{
    // processFrame's arithmetic, value for value, in three stages over chunks of samples: every sample's filters
    // up to the drive and its oversampled points, then the valve curves of all points at once (long runs of
    // lanes), then every sample's decimation, cabinet and limit. The two channels' filter chains run side by side
    // in locals, so that the chains neither wait on each other nor go through memory.
    constexpr int chunk = 32;
    float inner[2 * chunk * f * 2], outer[2 * chunk * f];
    float* const io[2] = { left, right };
    const int channelCount = right != nullptr ? 2 : 1;
    const auto invN = 1.0f / static_cast<float> (f);
    const auto lc = lowCut.current;
    const auto toneC = tone.current;
    const auto gain = inputGain.current;
    const auto sagC = sag.current;
    const auto cc = cabinetCoefficient.current;
    const auto cab = cabinet.current;
    const auto outC = output.current;
    const auto pres = presence.current;
    const bool soft = params.softClip;
    // Both channels are copied, even in mono, where the second goes back unchanged. The copies
    // must be written back at the end, or the next block would start from old filter states.
    ChannelState st[2] = { channels[0], channels[1] };
    float blockPeak = 0.0f;

    // Splitting into stages keeps the results because nothing after the curves feeds back into the
    // drive: the envelope is taken from the signal before them.
    for (std::uint64_t start = 0; start < count; start += chunk)
    {
        const int n = static_cast<int> (std::min<std::uint64_t> (chunk, count - start));
        // Uses n and not chunk, so that a short last chunk still packs its points without gaps for
        // curve. A count of 70 runs as 32, 32 and 6; at factor 4 the last has 24 points per
        // channel, and channel 1 starts at inner[48].
        const int perChannel = n * f;

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channelCount; ++c)
            {
                auto& s = st[c];
                auto x = io[c][start + static_cast<std::uint64_t> (i)];

                if (! std::isfinite (x))
                    x = 0.0f;

                s.lowShelf += (x - s.lowShelf) * c72;
                const auto y = x - 0.42f * lc * s.lowShelf;

                s.tilt += (y - s.tilt) * c920;
                const auto z = (1.0f - 0.13f * lc) * s.tilt + (0.82f + 0.34f * toneC) * (y - s.tilt);

                const auto e = std::abs (z) * gain;
                s.envelope += (e - s.envelope) * (e > s.envelope ? envelopeAttack : envelopeRelease);

                const auto d = z * gain / (1.0f + 0.52f * sagC * s.envelope);
                float* points = inner + 2 * (c * perChannel + i * f);

                for (int j = 1; j <= f; ++j)
                {
                    auto xi = s.previousDrive + (d - s.previousDrive) * static_cast<float> (j) * invN;

                    if (! std::isfinite (xi))
                        xi = 0.0f;

                    xi = std::clamp (xi, -18.0f, 18.0f);
                    points[2 * (j - 1)] = xi + b;
                    points[2 * (j - 1) + 1] = 0.58f * xi - 0.38f * b;
                }

                // Updated inside this first stage, because the next sample of the chunk
                // interpolates from it.
                s.previousDrive = std::isfinite (d) ? d : 0.0f;
            }
        }

        const int points = channelCount * perChannel;
        curve (inner, inner, 2 * points);

        for (int point = 0; point < points; ++point)
            outer[point] = k * (0.84f * (inner[2 * point] - tb) + 0.16f * (inner[2 * point + 1] - tnb));

        curve (outer, outer, points);

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < channelCount; ++c)
            {
                auto& s = st[c];
                const float* v = outer + c * perChannel + i * f;

                for (int j = 0; j < f; ++j)
                {
                    s.oversampled1 += (v[j] - s.oversampled1) * decimation;
                    s.oversampled2 += (s.oversampled1 - s.oversampled2) * decimation;
                }

                const auto a2 = s.oversampled2;
                const auto h = dcPole * s.dcOutput + (a2 - s.dcInput);
                s.dcInput = a2;
                s.dcOutput = h;

                s.cabinet1 += (h - s.cabinet1) * cc;
                s.cabinet2 += (s.cabinet1 - s.cabinet2) * cc;
                const auto q = h + (s.cabinet2 - h) * cab;
                s.bodyState += (q - s.bodyState) * c145;

                auto out = outC * (q + 0.11f * cab * s.bodyState + 0.18f * (pres - 0.5f) * (h - s.cabinet1));

                out = limitAmpOutput (out, soft);

                out = std::isfinite (out) ? out : 0.0f;
                io[c][start + static_cast<std::uint64_t> (i)] = out;
                blockPeak = std::max (blockPeak, std::abs (out));
            }
        }
    }

    channels[0] = st[0];
    channels[1] = st[1];
    return blockPeak;
}

void OrganAmpCab::process (float* left, float* right, std::uint64_t count) noexcept
{
    if (count == 0 || left == nullptr || ! prepared)
        return;

    // If both pointers name one buffer, it is processed once as mono; a second pass would run the
    // effect on its own output.
    const bool stereo = right != nullptr && right != left;
    float blockPeak = 0.0f;

    // Controls that have settled stay where they are for the whole block (their targets move only between blocks),
    // and the bias curve's two fixed points are worked out again only when the bias moves.
    bool settled = true;
    // Asks whether step() would still change the value, with the same expression step() uses,
    // instead of comparing with the target: rounding can stop a glide just short of it. Keep the
    // two expressions alike.
    for (const auto* v : { &inputGain, &bias, &sag, &lowCut, &tone, &presence, &cabinet, &cabinetCoefficient, &output, &curveGain })
        settled = settled && v->current + (v->target - v->current) * v->coefficient == v->current;

    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (! settled)
            for (auto* v : { &inputGain, &bias, &sag, &lowCut, &tone, &presence, &cabinet, &cabinetCoefficient, &output, &curveGain })
                v->step();

        auto b = bias.current;
        // The targets already lie inside both ranges: bias reaches at most 0.145, and curve gain
        // stays between 1.02 and 1.42.
        b = std::isfinite (b) ? std::clamp (b, -0.24f, 0.24f) : 0.0f;
        auto k = curveGain.current;
        k = std::isfinite (k) ? std::clamp (k, 0.8f, 1.8f) : 1.0f;

        // A bitwise comparison, so any change in the bias refreshes the pair. During a bias glide
        // that can happen on each sample.
        if (! tanhCacheValid || std::memcmp (&b, &cachedBias, sizeof b) != 0)
        {
            // Through the same curve as the signal, so that silence (x = 0) cancels exactly.
            cachedBias = b;
            float at[2] = { b, -0.38f * b };
            curve (at, at, 2);
            cachedTanhBias = at[0];
            cachedTanhNegativeBias = at[1];
            tanhCacheValid = true;
        }

        const auto tb = cachedTanhBias;
        const auto tnb = cachedTanhNegativeBias;

        // settled is fixed for the call, so this is taken at i = 0 or not at all, and the whole
        // block is handled at once. A control that settles midway keeps the per-sample route until
        // the next call.
        if (settled && blockStages)
        {
            // Nothing moves the controls, the bias or the curve gain for the rest of the block.
            blockPeak = processStaged (left, stereo ? right : nullptr, count, b, tb, tnb, k);
            break;
        }

        float* const frame[2] = { left + i, stereo ? right + i : nullptr };
        processFrame (frame, stereo ? 2 : 1, b, tb, tnb, k);
        blockPeak = std::max (blockPeak, std::abs (left[i]));

        if (stereo)
            blockPeak = std::max (blockPeak, std::abs (right[i]));
    }

    // The highest output magnitude of this block over the processed channels, measured after the
    // limit. A call that returns early keeps the previous value.
    peak = std::isfinite (blockPeak) ? blockPeak : 0.0f;
}

} // namespace solmeaorgan
