/*
 * Turns knob values plus an LFO phase or an input envelope into gains and filter coefficients for
 * modulation effects. setKnobs computes targets and phase increments; a control pass, run while
 * the frame counter is 0 and so once per rate.decimation frames, moves the live values toward
 * them, and the per-frame code applies the result. The ring modulator differs in that its carrier
 * advances on each frame. prepare has to set the rate first, since increments and coefficients
 * depend on it, then reapply the stored knobs, and only then copy targets into live values.
 */
#include "nord/fx/NordFx1Models.h"

#include "nord/fx/NordFxTables.h"

namespace belvarion::nord
{

//==============================================================================
void NordAutoPan::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    setKnobs (rateKnob, depthKnob, variant != 0, tempo);
    restart();
}

void NordAutoPan::setKnobs (float rateK, float depthK, bool secondVariant, float tempoHz)
{
    rateKnob = modfx::clampKnob (rateK);
    depthKnob = modfx::clampKnob (depthK);
    tempo = std::isfinite (tempoHz) ? tempoHz : 0.0f;
    variant = secondVariant ? 1 : 0;
    increment = modfx::lfoIncrement (rate, rateKnob, tempo);
    const float d = depthKnob / 127.0f;
    // Lowering the centre with depth keeps the peak gain at 1: at full depth the base is 0.5 and a
    // swing of 0.5 either way spans 0 to 1.
    baseTarget = 1.0f - 0.5f * d;

    if (mode == 1)
    {
        // The second variant drives the LFO into its clip, 4d against 0.5d, so the gain goes flat
        // once the LFO passes 0.125 and the tremolo comes close to a square wave.
        scaleTarget = variant == 0 ? 0.5f * d : 4.0f * d;
        clipTarget = variant == 0 ? 0.5f : 0.5f * d;
        phaseOffset = -(1 << 30);
    }
    else
    {
        scaleTarget = variant == 0 ? 0.25f * d : d;
        clipTarget = variant == 0 ? 1.0f : d;
        // pass subtracts this offset, so a negative value puts the LFO a quarter turn ahead and a
        // positive one a quarter turn back.
        phaseOffset = variant == 0 ? (1 << 30) : -(1 << 30);
    }
}

void NordAutoPan::restart()
{
    counter = 0;
    phase = 0;
    lfo = 0.0f;
    scale = scaleTarget;
    clip = clipTarget;
    base = baseTarget;
    gainLeft = gainRight = base;
}

void NordAutoPan::pass()
{
    const float s = rate.smoothing;
    scale = modfx::smooth (scale, scaleTarget, s);
    clip = modfx::smooth (clip, clipTarget, s);
    base = modfx::smooth (base, baseTarget, s);
    phase += increment;
    const float y = modfx::shaped (phase - (uint32_t) phaseOffset);
    lfo = modfx::smooth (lfo, y, s);
    const float w = lfo * scale;

    if (mode == 1)
    {
        const float m = std::clamp (w, -clip, clip);
        gainLeft = gainRight = base + m;
    }
    else
    {
        // The channels move by equal and opposite amounts, so their sum stays at twice base. With
        // depth 127 in the first variant and the LFO at 1, left is 0.5 + 0.5 = 1 and right is 0.
        const float m = std::clamp (4.0f * w, -clip, clip);
        gainLeft = base + 0.5f * m;
        gainRight = base - 0.5f * m;
    }
}

//==============================================================================
void NordRingMod::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    mixCoefficient = rate.coefficient (0.99951f);
    setKnobs (rateValue, mixKnob, stereo);
    wet = wetTarget;
    dry = dryTarget;
    phase = 0;
    counter = 0;
    // Starts fully modulated or fully bypassed according to the rate knob, so no fade runs after
    // prepare.
    ramp = rateValue > 0.0f ? -1.0f : 0.0f;
}

void NordRingMod::setKnobs (float rateKnob, float mixKnobValue, bool stereoCarrier)
{
    mixKnob = modfx::clampKnob (mixKnobValue);
    rateValue = modfx::clampKnob (rateKnob);
    stereo = stereoCarrier;
    const auto& table = fxfw::ringRate();
    // The knob in 16.16 fixed point: 10.5 becomes 688128, which is entry 10 with fraction 32768,
    // halfway to entry 11. Knob 127 still reads entry 128, so the table needs at least 129
    // entries.
    const auto t = (int32_t) (rateValue * 65536.0f);
    const int i = std::min (t >> 16, 127);
    const int32_t u = t & 0xFFFF;
    const int64_t r = table[(size_t) i] + (((int64_t) (table[(size_t) i + 1] - table[(size_t) i]) * u) >> 16);
    chipIncrement = (uint32_t) ((r & ~(int64_t) 1) << 7);
    // The carrier steps per host frame, so the increment is scaled by the rate ratio to hold its
    // pitch; a host at half the chip rate doubles it.
    hostIncrement = (uint32_t) (int64_t) ((double) chipIncrement * kNordChipRate / rate.hostRate);
    wetTarget = modfx::roundKnob (mixKnob) / 127.0f;
    dryTarget = 1.0f - wetTarget;
}

void NordRingMod::process (float& left, float& right)
{
    if (counter == 0)
    {
        wet = modfx::smooth (wet, wetTarget, mixCoefficient);
        dry = modfx::smooth (dry, dryTarget, mixCoefficient);
        // Rate 0 switches the effect off by fading ramp to 0, where the gain below is 1; at -1 the
        // gain is the carrier mix itself. With a time scale of 1 the whole fade takes 1000 passes.
        ramp = std::clamp (ramp + (float) rate.timeScale * (rateValue > 0.0f ? -0.001f : 0.001f), -1.0f, 0.0f);
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    phase += hostIncrement;
    const float cl = wet * modfx::shaped (phase) + dry;
    const float cr = stereo ? wet * modfx::shaped (phase + (1u << 30)) + dry : cl;
    left *= 1.0f + ramp - ramp * cl;
    right *= 1.0f + ramp - ramp * cr;
}

//==============================================================================
namespace modfx
{
    // Base and span pairs for frequency, damping and gain. cry takes its frequency coefficient
    // from 0.01 at sweep 0 to 0.0728 at sweep 1.
    const WahBand::Voicing WahBand::cry { 0.01f, 0.0628f, 0.05f, 0.1713f, 0.14f, 0.4f };
    const WahBand::Voicing WahBand::env { 0.0006f, 0.0387f, 0.1192f, 0.0002f, 0.2503f, 0.0477f };
    const WahBand::Voicing WahBand::voicing { 0.0175f, 0.0553f, 0.05f, 0.1713f, 0.14f, 0.4f };

    void WahBand::prepare (const NordModelRate& r)
    {
        chipRate = r.chipRate;
        ratio = kNordChipRate / r.hostRate;
        c = r.chipRate ? 0.99522996f : r.coefficient (0.99522996f);
        oneMinusC = r.chipRate ? 0.0047684f : 1.0f - c;
        warped[0] = warped[1] = false;
        clear();
    }

    // Leaves sweep and mix alone, so the owning effect has to seed them itself.
    void WahBand::clear()
    {
        state[0] = state[1] = {};
        warped[0] = warped[1] = false;
    }

    void WahBand::pass (const Voicing& v, float sweepLeft, float sweepRight, float mixTarget)
    {
        const float sweeps[2] { sweepLeft, sweepRight };

        for (int ch = 0; ch < 2; ++ch)
        {
            sweep[ch] = std::min (1.0f, sweeps[ch] * oneMinusC + sweep[ch] * c);
            const float x = v.freqBase + v.freqSpan * sweep[ch];

            // Off the chip rate the coefficient, a sine of the band's angle, is warped so that the
            // band keeps its pitch: with a ratio of 2, 0.0728 becomes about 0.145. The 1.2 radian
            // cap limits the result to about 0.93, and the costly sine pair is skipped while x is
            // unchanged.
            if (chipRate)
                freq[ch] = x;
            else if (! warped[ch] || x != lastX[ch])
            {
                // Channel 0 has already been updated in this pass, so equal sweeps share one
                // computation.
                if (ch == 1 && warped[0] && x == lastX[0])
                    freq[1] = freq[0];
                else
                    freq[ch] = (float) std::sin (std::min (std::asin ((double) std::clamp (x, -1.0f, 1.0f)) * ratio, 1.2));

                lastX[ch] = x;
                warped[ch] = true;
            }

            damp[ch] = v.dampBase + v.dampSpan * sweep[ch];
            gain[ch] = v.gainBase + v.gainSpan * sweep[ch];
        }

        mix = c * mix + oneMinusC * mixTarget;
    }
} // namespace modfx

//==============================================================================
void NordAutoWah::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    band.prepare (rate);
    setKnobs (sensitivityKnob, mixKnob, envMode);
    band.mix = mixTarget;
    clear();
}

void NordAutoWah::setKnobs (float sensitivityKnobValue, float mixKnobValue, bool envVoicing)
{
    sensitivityKnob = modfx::clampKnob (sensitivityKnobValue);
    mixKnob = modfx::clampKnob (mixKnobValue);
    const float g = modfx::roundKnob (sensitivityKnob);
    // At knob 64 this is 0.0625, which the factor 2048 in process turns into 128, so without a
    // threshold an envelope of 1/128 already opens the sweep fully.
    sensitivity = g * g / 65536.0f;
    mixTarget = (modfx::roundKnob (mixKnob) * 0.007874016f - 1.0f) * 0.5f;
    envMode = envVoicing;
    fall = rate.coefficient (envVoicing ? 0.9995118f : 0.99963f);
    rise = rate.coefficient (envVoicing ? 0.98743784f : 0.99313271f);
    threshold = envVoicing ? 0.0234375f : 0.0f;
}

void NordAutoWah::clear()
{
    band.clear();
    band.sweep[0] = band.sweep[1] = 0.0f;
    sums[0] = sums[1] = envelope[0] = envelope[1] = 0.0f;
    counter = 0;
}

void NordAutoWah::process (float& left, float& right)
{
    // The squares go in before the counter test, so a pass covers the current frame and those
    // since the last pass; the first pass after clear sees a single frame.
    sums[0] += left * left;
    sums[1] += right * right;

    if (counter == 0)
    {
        float sweeps[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            // This is 2.88 times the mean square over a full block, so the detector tops out at a
            // mean square of about 0.347.
            const float b = std::min (1.0f, sums[ch] * (4.0f / (float) rate.decimation) * 0.72f);
            envelope[ch] = b + (b > envelope[ch] ? rise : fall) * (envelope[ch] - b);
            envelope[ch] = std::min (envelope[ch], 1.0f);
            sums[ch] = 0.0f;
            sweeps[ch] = std::clamp (envelope[ch] * sensitivity * 2048.0f - threshold, 0.0f, 1.0f);
        }

        band.pass (envMode ? modfx::WahBand::env : modfx::WahBand::cry, sweeps[0], sweeps[1], mixTarget);
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    left = band.process (0, left);
    right = band.process (1, right);
}

//==============================================================================
void NordWah::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    band.prepare (rate);
    setKnobs (knob, mixKnob, lfoMode, tempo);
    band.mix = mixTarget;
    restart();
}

void NordWah::setKnobs (float rateOrPosition, float mixKnobValue, bool lfo, float tempoHz)
{
    mixKnob = modfx::clampKnob (mixKnobValue);
    knob = modfx::clampKnob (rateOrPosition);
    tempo = std::isfinite (tempoHz) ? tempoHz : 0.0f;
    increment = modfx::lfoIncrement (rate, modfx::roundKnob (knob), tempo);
    position = knob / 128.0f;
    mixTarget = (modfx::roundKnob (mixKnob) - 127.0f) / 256.0f;
    lfoMode = lfo;
}

void NordWah::restart()
{
    band.clear();
    phase = 0;
    counter = 0;
    // Seeds the smoothed sweep. In pedal mode it equals the target of the next pass, so the filter
    // does not glide after a restart; in LFO mode it starts from 0.25, the square of the mid
    // position.
    const float h = lfoMode ? 0.5f : position;
    band.sweep[0] = band.sweep[1] = h * h;
}

void NordWah::process (float& left, float& right)
{
    if (counter == 0)
    {
        float b = position;

        if (lfoMode)
        {
            phase += increment;
            b = (modfx::shaped (phase + (1u << 30)) + 1.0f) * 0.5f;
        }

        band.pass (modfx::WahBand::voicing, b * b, b * b, mixTarget);
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    left = band.process (0, left);
    right = band.process (1, right);
}

//==============================================================================
void NordPump::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    coefficient = rate.coefficient (0.99f);
    setKnobs (knob, depthKnob, tempo);
    restart();
}

void NordPump::setKnobs (float rateKnob, float depthK, float tempoHz)
{
    knob = modfx::clampKnob (rateKnob);
    depthKnob = modfx::clampKnob (depthK);
    tempo = std::isfinite (tempoHz) ? tempoHz : 0.0f;
    increment = modfx::lfoIncrement (rate, knob, tempo);
    depth = depthKnob / 127.0f;
}

void NordPump::restart()
{
    phase = 0;
    counter = 0;
    shape = 0.0f;
    gain = 1.0f - depth;
}

void NordPump::pass()
{
    phase += increment;
    const float x = (float) (int32_t) (phase + 0x80000000u) * 4.656612873e-10f;
    // x climbs from -1 to 1 over the cycle. The clamp holds r at 0 for the first 7% (x below
    // -0.86) and at 1 for the last 10% (x above 0.8), with a straight rise between.
    const float r = std::clamp (x * 0.602409661f + 0.018072309f, -0.5f, 0.5f) + 0.5f;
    // Bends the rise so that the gain recovers slowly at first: r = 0.5 gives 0.1 + 0.2 = 0.3.
    const float target = 0.2f * r + 0.8f * r * r;
    shape = modfx::smooth (shape, target, coefficient);
    gain = 1.0f - depth + depth * shape;
}

} // namespace belvarion::nord
