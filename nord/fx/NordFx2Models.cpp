/*
 * Runs modulation effects built on all-pass chains or on interpolated taps in ring buffers, moved
 * by LFOs. prepare sets the rate, sizes the buffers and reapplies the stored knobs; setKnobs
 * writes targets and increments; a control pass, once per rate.decimation frames, turns the LFO
 * phase into coefficients or tap positions that the per-frame code holds until the next pass. In
 * the delay effects a frame is written to its ring before the modulated taps are read, and the
 * index advances last. Many constants hold at the chip rate and are scaled or warped for other
 * host rates.
 */
#include "nord/fx/NordFx2Models.h"

#include "nord/fx/NordFxTables.h"

namespace belvarion::nord
{

namespace
{
    /** tan (min (atan (c) x chip / host, 1.5)): a chip-rate one-pole coefficient warped to the host rate. */
    float warpedCoefficient (float c, const NordModelRate& r) noexcept
    {
        if (r.chipRate)
            return c;
        // The angle is scaled, not the coefficient, so the corner keeps its pitch. The cap of 1.5
        // radians stays short of the pole of tan at pi/2 and limits the result to about 14.1.
        return (float) std::tan (std::min (std::atan ((double) c) * kNordChipRate / r.hostRate, 1.5));
    }

    /** A ring read with linear interpolation delay samples back from index (delay >= 0). */
    float fx2ReadDelayed (const modfx::FloatRing& ring, int index, float delay) noexcept
    {
        // The whole part picks the newer frame and the fraction leans toward the older: a delay of
        // 2.25 gives 0.75 of the frame 2 back and 0.25 of the frame 3 back. One frame beyond the
        // delay is therefore read too, and callers cap the delay below the ring length to leave
        // room for it.
        const int i = (int) delay;
        const float fr = delay - (float) i;
        return (1.0f - fr) * ring.at (index - i) + fr * ring.at (index - i - 1);
    }
} // namespace

void modfx::BandSplit::prepare (double hostRate)
{
    const double pi = 3.14159265358979323846;

    // The chip rate and half of it use fixed coefficients; other rates fall through to the
    // formulas.
    if (hostRate > 70000.0 && std::abs (hostRate - kNordChipRate) < 0.5)
    {
        const float v[8] = { 0.9892588f, 0.9785175f, 0.0449665f, -0.9100670f, 0.9550335f, 0.9100670f, 0.0107412f, -0.9785175f };
        std::copy (v, v + 8, c);
        return;
    }

    if (std::abs (hostRate - kNordChipRate * 0.5) < 0.5)
    {
        const float v[8] = { 0.9787433f, 0.9574867f, 0.0862378f, -0.8275244f, 0.9137622f, 0.8275244f, 0.0212567f, -0.9574867f };
        std::copy (v, v + 8, c);
        return;
    }

    // Bilinear one-pole coefficients for corners at 300 Hz (r) and 1300 Hz (t). The high-pass and
    // low-pass gains of a corner add up to 1: at 48 kHz r is about 0.01964, so c[0] is about
    // 0.9807 and c[6] about 0.0193. The poles in c[3] and c[7] are stored negated.
    const double r = std::tan (300.0 * pi / hostRate), t = std::tan (1300.0 * pi / hostRate);
    c[0] = (float) (1.0 / (1.0 + r));
    c[1] = (float) ((1.0 - r) / (1.0 + r));
    c[2] = (float) (t / (1.0 + t));
    c[3] = (float) (-(1.0 - t) / (1.0 + t));
    c[4] = (float) (1.0 / (1.0 + t));
    c[5] = (float) ((1.0 - t) / (1.0 + t));
    c[6] = (float) (r / (1.0 + r));
    c[7] = (float) (-(1.0 - r) / (1.0 + r));
}

//==============================================================================
void NordPhaser1::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);

    if (rate.chipRate)
        outputPole = 0.25f;
    else
    {
        // The angle is the arctangent of 1/3, so at a ratio of 1 this formula also gives (1/3) /
        // (4/3) = 0.25 and the two branches agree.
        const double g = std::tan (std::min (0.3217505544 * kNordChipRate / rate.hostRate, 1.5));
        outputPole = (float) (g / (1.0 + g));
    }

    setKnobs (rateKnobValue, depthKnobValue, tempo);
    phase = 0;
    counter = 0;
    low = lowKnobs;
    high = highKnobs;
    depth = depthTarget;
    // Makes the next pass jump straight to its table value instead of gliding from a coefficient
    // left over from before.
    started = false;
    ch[0] = ch[1] = {};
}

void NordPhaser1::setKnobs (float rateKnob, float depthKnob, float tempoHz)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    tempo = std::isfinite (tempoHz) ? tempoHz : 0.0f;
    const float r = modfx::roundKnob (rateKnobValue) / 127.0f;

    if (tempo > 0.0f)
        increment = modfx::lfoIncrement (rate, 0.0f, tempo);
    else
        increment = (uint32_t) (int64_t) (rate.timeScale * std::trunc ((r * r * r * r * 0.001136 + 4.746e-6) * 2147483648.0));

    const float h = depthKnobValue / 128.0f;
    // The two slopes meet at h = 0.5, where both give 1.08, so the knob has no step in the middle.
    const float m = h < 0.5f ? 1.47712f - 0.79424f * h : 1.08f + 1.334f * (2.0f * h - 1.0f);
    // Both sweep ends are positions in the 0..127 sweep table. With both knobs at 0 they come to
    // about 20.4 and 92.8. A higher rate knob raises the low end and so narrows the sweep.
    lowKnobs = (m + r * (0.19599986f * h + 2.845f - m) - 1.0f) * 42.663334f;
    highKnobs = (3.17609f + 0.77791f * h - 1.0f) * 42.663334f;
    depthTarget = h;
}

void NordPhaser1::pass()
{
    const uint32_t before = phase;
    phase += increment;

    // The low end is taken over only in the pass where the phase crosses the half turn, so a knob
    // move waits until then to change it.
    if ((int32_t) before >= 0 && (int32_t) phase < 0)
        low = lowKnobs;
    if (phase >= before)
        high = highKnobs;

    const float position = low + (high - low) * modfx::triangle (phase);
    const auto& table = fxfw::phaserSweep();
    // The cap keeps the index at 127 or less, but entry i + 1 is read as well, so the table needs
    // at least 129 entries.
    const float p = std::clamp (position, 0.0f, 127.999f);
    const int i = std::min ((int) p, 127);
    const float target = table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (p - (float) i);
    coefficient = started ? modfx::smooth (coefficient, target, rate.smoothing) : target;
    started = true;

    // Trapezoidal one-pole gain. An all-pass stage built on it gives out = o * in + m2 * state,
    // the form that the feedback solution below relies on.
    const float w = warpedCoefficient (coefficient, rate);
    const float G = w / (1.0f + w);
    a = 2.0f * G;
    m2 = 2.0f * (1.0f - G);
    o = 2.0f * G - 1.0f;
    depth = modfx::smooth (depth, depthTarget, rate.smoothing);
    // The loop gain opens quickly and levels off at 0.85: a depth of 0.5 already gives 0.6375.
    k = 0.85f * (1.0f - (1.0f - depth) * (1.0f - depth));
    const float o4 = o * o * o * o;
    // Input reaches the feedback within the same frame through four stages (o to the fourth power)
    // and the output pole. Dividing by one minus that loop gain solves the loop without an added
    // frame of delay; the clamp keeps the divisor away from zero.
    n = 1.0f / (1.0f - std::clamp (k * o4 * outputPole, -0.99999f, 0.99999f));
    const float w2 = warpedCoefficient (0.1f * coefficient, rate);
    g2 = w2 / (1.0f + w2);
    q = std::min (2.0f * depth, 1.0f);
    outGain = 1.5f - 0.79300004f * depth;
}

float NordPhaser1::processChannel (Channel& c, float x) noexcept
{
    // fb holds the part of the feedback that comes from stored state, computed at the end of the
    // previous frame; n accounts for the part caused by the present input.
    const float b = (x + c.fb) * n;
    float in = b;
    float sNew[4];

    for (int s = 0; s < 4; ++s)
    {
        const float old = c.s[s];
        // The state moves twice the trapezoidal step, so the average of the old and new state is
        // the low-pass output, and twice that minus the input is the all-pass output.
        const float next = old + a * (in - old);
        const float out = next + old - in;
        c.s[s] = next;
        sNew[s] = next;
        in = out;
    }

    const float ap = in;
    // Averaging the chain's input and output makes the notches, where the all-pass has turned the
    // phase by half a cycle.
    const float b2 = (b + ap) * 0.5f;
    const float step1 = outputPole * (ap - c.z1);
    c.z1 += 2.0f * step1;
    const float step2 = g2 * (b2 - c.z2);
    const float y2 = c.z2 + step2;
    c.z2 += 2.0f * step2;
    // Predicts the next frame's feedback from state alone: what stage 0 holds still passes three
    // stages, hence o cubed, while stage 3 reaches the output pole directly. A change to the chain
    // or the output pole has to be repeated here and in n.
    c.fb = (c.z1 * (1.0f - outputPole)
            + outputPole * m2 * (sNew[0] * o * o * o + sNew[1] * o * o + sNew[2] * o + sNew[3])) * k;

    // A non-finite feedback value would circulate for good, so the whole channel restarts from
    // zero state.
    if (! std::isfinite (c.fb))
        c = {};

    return (b2 - y2 * q) * outGain;
}

void NordPhaser1::process (float& left, float& right)
{
    // The coefficients computed by a pass take effect from the next frame.
    left = processChannel (ch[0], left);
    right = processChannel (ch[1], right);

    if (counter == 0)
        pass();

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
}

//==============================================================================
void NordPhaser2::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    fbCoefficient = rate.chipRate ? 0.99522996f : rate.coefficient (0.99523f);
    setKnobs (rateKnobValue, depthKnobValue);
    feedback = feedbackTarget;
    phase = 0;
    counter = 0;
    feedbackSample = 0.0f;
    std::fill (&s[0][0][0], &s[0][0][0] + 12, 0.0f);
}

void NordPhaser2::setKnobs (float rateKnob, float depthKnob)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    const int c2 = (int) (rateKnobValue + 0.5f);
    // The floor makes the law stepped at the bottom: knobs 0 and 1 both give 6400, and 10 gives 25
    // * 256 + 6400 = 12800 before the time scale.
    increment = (uint32_t) (int64_t) (rate.timeScale * (std::floor (c2 * c2 / 4.0) * 256.0 + 6400.0));
    // Full depth gives 127 * 113 / 16384, about 0.876, so the feedback gain stays below 1.
    feedbackTarget = std::trunc (depthKnobValue + 0.5f) * 113.0f / 16384.0f;
}

void NordPhaser2::process (float& left, float& right)
{
    if (counter == 0)
    {
        phase += increment;
        c = 0.15625f * modfx::shaped (phase) + 0.25f;
        if (! rate.chipRate)
            c = 2.0f * (float) std::sin (std::min (std::asin ((double) c * 0.5) * kNordChipRate / rate.hostRate, 1.2));
        feedback = modfx::smooth (feedback, feedbackTarget, fbCoefficient);
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    constexpr float damping = 1.484376f;
    float* io[2] = { &left, &right };
    // Taken before the loop because channel 0 overwrites feedbackSample: both channels must
    // receive the left output of the previous frame.
    const float F = feedbackSample;

    for (int chn = 0; chn < 2; ++chn)
    {
        const float x = *io[chn];
        float y = x + feedback * F;

        for (int st = 0; st < 3; ++st)
        {
            float& s1 = s[chn][st][0];
            float& s2 = s[chn][st][1];
            const float h = s2 + c * s1;
            s2 = h;
            const float hp = y - h - damping * s1;
            // Clamping the band state bounds a resonant build-up inside the stage, which the
            // feedback gain alone would not do.
            s1 = std::clamp (s1 + c * hp, -1.0f, 1.0f);
            y = hp + h - damping * s1;
        }

        if (chn == 0)
            feedbackSample = std::isfinite (y) ? y : 0.0f;

        *io[chn] = -0.73f * x - 0.7f * y;
    }
}

//==============================================================================
void NordFlanger::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    // Sized for the longest delay of 300 chip frames, reached when e is 50 and f is 50: 4 * 50 + 2
    // * 50.
    const int length = modfx::powerOfTwoAtLeast ((int) std::ceil (300.0 * rate.ratio()) + 8, 512);
    ring[0].size (length);
    ring[1].size (length);
    setKnobs (rateKnobValue, depthKnobValue, opposite);
    reset();
}

void NordFlanger::setKnobs (float rateKnob, float depthKnob, bool oppositeTaps)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    opposite = oppositeTaps;
    const float d = modfx::roundKnob (rateKnobValue) / 127.0f;
    const float c = modfx::roundKnob (depthKnobValue) / 127.0f;
    increment = (uint32_t) (int64_t) (rate.timeScale * std::trunc ((11.9 * d * d + 0.1) * kNordLfoHz));
    // Faster rates get a narrower sweep, from 50 down to 10. Since f is 100 - e, the delay swings
    // 2e either way around 200 chip frames: e = 50 covers 100 to 300, and e = 10 covers 180 to
    // 220.
    float ev = 50.0f - 40.0f * (2.0f * d - d * d);
    // Below 0.7 the depth knob shrinks the sweep to nothing; above it the sweep stays full and
    // only the feedback keeps growing.
    if (c < 0.7f)
        ev *= c / 0.7f;
    eTarget = ev;
    fTarget = 100.0f - ev;
    fbTarget = c < 0.3f ? 0.0f : -0.85f * (c - 0.3f) / 0.7f;
}

void NordFlanger::reset()
{
    ring[0].clear();
    ring[1].clear();
    index = 0;
    counter = 0;
    phase = 0;
    e = eTarget;
    f = fTarget;
    feedbackGain = fbTarget;
    fb[0] = fb[1] = 0.0f;
    // Placeholder values: the counter is 0, so the next frame runs a pass and sets the delays
    // before they are used.
    delay[0] = delay[1] = 0.0f;
}

void NordFlanger::pass()
{
    e = modfx::smooth (e, eTarget, rate.smoothing);
    f = modfx::smooth (f, fTarget, rate.smoothing);
    feedbackGain = modfx::smooth (feedbackGain, fbTarget, rate.smoothing);
    phase += increment;
    const float t = modfx::triangle (phase);
    const float ts[2] = { t, opposite ? 1.0f - t : t };
    const float maxDelay = (float) (ring[0].mask - 2);

    for (int c = 0; c < 2; ++c)
    {
        const float chip = 4.0f * e * ts[c] + 2.0f * f;
        delay[c] = rate.chipRate ? chip : std::max (0.0f, (float) rate.ratio() * (chip - 2.0f));
        // The interpolated read needs one frame beyond the delay, so the cap leaves room for it
        // inside the ring.
        delay[c] = std::min (delay[c], maxDelay);
    }
}

void NordFlanger::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        // The feedback added here is the tap of the previous frame, already scaled, so the loop is
        // one frame longer than the tap delay.
        ring[c].at (index) = x + fb[c];
        const float tap = fx2ReadDelayed (ring[c], index, delay[c]);
        fb[c] = feedbackGain * tap;
        *io[c] = 0.72f * x - 0.774f * tap;
    }

    index = (index + 1) & ring[0].mask;
}

//==============================================================================
void NordChorus::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    const int length = modfx::powerOfTwoAtLeast ((int) std::ceil (494.0 * rate.ratio()) + 4, 64);
    ring[0].size (length);
    ring[1].size (length);
    setKnobs (rateKnobValue, depthKnobValue);
    reset();
}

void NordChorus::setKnobs (float rateKnob, float depthKnob)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    increment = (uint32_t) (int64_t) (rate.timeScale * (rateKnobValue * 4096.0 + 12800.0));
    const float d = depthKnobValue / 127.0f;

    // The lower half of the knob fades in the first tap alone; the upper half brings in the second
    // and widens both sweeps. The branches meet at 0.5 with gains 0.707 and 0 and widths 234 and
    // 342.
    if (d < 0.5f)
    {
        gainT[0] = 1.414f * d;
        gainT[1] = 0.0f;
        widthT[0] = 234.0f;
        widthT[1] = 342.0f;
    }
    else
    {
        const float u = 2.0f * d - 1.0f;
        gainT[0] = 0.707f;
        gainT[1] = 0.707f * u;
        widthT[0] = 234.0f + 78.0f * u;
        widthT[1] = 342.0f + 18.0f * u;
    }

    dryT = 1.0f - 0.293f * d;
    settled = false;
}

void NordChorus::reset()
{
    ring[0].clear();
    ring[1].clear();
    index = counter = 0;
    phase = 0;
    for (int i = 0; i < 2; ++i)
    {
        gain[i] = gainT[i];
        width[i] = widthT[i];
    }
    dry = dryT;
    // The live values now equal their targets, so pass can skip the smoothing. It is called for
    // the tap positions alone, and the phase it advanced is then put back to 0.
    settled = true;
    pass();
    phase = 0;
}

void NordChorus::pass()
{
    phase += increment;

    if (! settled)
    {
        bool all = true;
        for (int i = 0; i < 2; ++i)
        {
            gain[i] = modfx::smooth (gain[i], gainT[i], rate.smoothing);
            width[i] = modfx::smooth (width[i], widthT[i], rate.smoothing);
            all = all && gain[i] == gainT[i] && width[i] == widthT[i];
        }
        dry = modfx::smooth (dry, dryT, rate.smoothing);
        // Smoothing stops only on exact equality with the targets, and setKnobs starts it again by
        // clearing the flag.
        settled = all && dry == dryT;
    }

    const float t1 = modfx::triangle (phase - (1u << 30)), t2 = modfx::triangle (phase);
    const float minimum[2] = { 70.0f, 124.0f };
    // The taps run a quarter turn apart, and the right channel mirrors the left, which spreads the
    // sound without changing the range of delays.
    const float tt[2][2] = { { t1, t2 }, { 1.0f - t1, 1.0f - t2 } };
    const float scale = (float) rate.ratio();
    const float maxPos = (float) (ring[0].mask - 4);

    for (int c = 0; c < 2; ++c)
        for (int tap = 0; tap < 2; ++tap)
        {
            const float p = std::min ((minimum[tap] + width[tap] * tt[c][tap]) * scale, maxPos);
            // process adds 3 to the read index, so position 3 is the frame just written and a
            // smaller one would reach past it. A position of 103.25 mixes 0.75 of the frame 100
            // back with 0.25 of the frame 101 back.
            const int i = std::max (3, (int) p);
            ip[c][tap] = i;
            frac[c][tap] = std::max (0.0f, p - (float) i);
        }
}

void NordChorus::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        ring[c].at (index) = x;
        float out = dry * x;

        for (int tap = 0; tap < 2; ++tap)
        {
            const int i = ip[c][tap];
            const float fr = frac[c][tap];
            out += gain[tap] * ((1.0f - fr) * ring[c].at (index - i + 3) + fr * ring[c].at (index - i + 2));
        }

        *io[c] = out;
    }

    index = (index + 1) & ring[0].mask;
}

//==============================================================================
void NordChorusAnalog::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    split.prepare (rate.hostRate);
    ring.size (modfx::powerOfTwoAtLeast ((int) std::ceil (494.0 * rate.ratio()) + 4, 64));
    setKnobs (rateKnobValue, depthKnobValue);
    reset();
}

void NordChorusAnalog::setKnobs (float rateKnob, float depthKnob)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    const float c = rateKnobValue / 127.0f;
    increment = (uint32_t) (int64_t) (rate.timeScale * std::trunc ((7.5 * c * c + 0.5) * kNordLfoHz));
    rounding = rate.coefficient (0.9998f - 0.0028000474f * c);
    // The sweep narrows with rate and grows with depth, from 12 to 240 chip frames.
    const float w = (240.0f - 120.0f * c) * (0.1f + 0.9f * depthKnobValue / 127.0f);
    const float ratio = (float) rate.ratio();
    // Despite its name, centre is the low end of the sweep, since process adds the triangle times
    // width to it. Positions run from 250 - w to 250 + w chip frames, so w = 240 covers 10 to 490,
    // within the ring sized in prepare.
    centreT = (125.0f - 0.5f * w) * 2.0f * ratio;
    widthT = w * 2.0f * ratio;
}

void NordChorusAnalog::reset()
{
    ring.clear();
    band[0] = band[1] = {};
    index = counter = 0;
    phase = 0;
    centre = centreT;
    width = widthT;
    roundState = 0.0f;
    ip = std::max (3, (int) centre);
    frac = 0.0f;
}

void NordChorusAnalog::process (float& left, float& right)
{
    if (counter == 0)
    {
        phase += increment;
        centre = modfx::smooth (centre, centreT, rate.smoothing);
        width = modfx::smooth (width, widthT, rate.smoothing);
        const float t = modfx::triangle (phase);
        // A one-pole on the triangle rounds its corners, so the pitch shift does not flip abruptly
        // at the turning points. Faster rates use a smaller coefficient and follow more closely.
        roundState = t + rounding * (roundState - t);
        const float p = std::min (roundState * width + centre, (float) (ring.mask - 4));
        ip = (int) p;
        frac = p - (float) ip;
        // Position 3 is the newest frame, so anything lower is held there; from 3 to 4 the
        // fraction is unchanged.
        if (p < 4.0f)
        {
            ip = 3;
            frac = std::max (0.0f, p - 3.0f);
        }
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    // Both channels read one ring written with the left input; the right takes the tap negated.
    ring.at (index) = left;
    const float tap = (1.0f - frac) * ring.at (index - ip + 3) + frac * ring.at (index - ip + 2);
    left = band[0].process (split, left, tap);
    right = band[1].process (split, right, -tap);
    index = (index + 1) & ring.mask;
}

//==============================================================================
void NordVibe::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    split.prepare (rate.hostRate);
    const int length = modfx::powerOfTwoAtLeast ((int) std::ceil (494.0 * rate.ratio()) + 4, 64);
    ring[0].size (length);
    ring[1].size (length);
    // Half the chip rate has its own set of constants; other rates divide the chip values by the
    // ratio.
    const bool half = std::abs (rate.hostRate - kNordChipRate * 0.5) < 0.5;
    base = half ? 0.0781f : (float) (0.0401 / rate.ratio());
    span = half ? 0.0625f : (float) (0.0322 / rate.ratio());
    damping = half ? 1.4844f : 1.5073f;
    // The upper bound keeps the read inside the ring, and the lower bound keeps it off the frame
    // just written.
    mixDelay = std::min (std::max (1, (int) std::lround (298.0 * rate.ratio())), ring[0].mask - 1);
    setKnobs (rateKnobValue, depthKnobValue, firstFlag, secondFlag);
    reset();
}

void NordVibe::setKnobs (float rateKnob, float depthKnob, bool chorusMixFlag, bool stereoFlag)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    firstFlag = chorusMixFlag;
    secondFlag = stereoFlag;
    increment = (uint32_t) (int64_t) (rate.timeScale * (std::floor (rateKnobValue * rateKnobValue / 4.0) * 512.0 + 12800.0));
    // The last knob step counts double, so 127 reaches 128 / 128 and is capped just under 1, while
    // 126 gives about 0.984.
    depth = std::min ((depthKnobValue + std::max (depthKnobValue - 126.0f, 0.0f)) / 128.0f, 0.9999999f);
    const bool mix = chorusMixFlag && ! stereoFlag;

    // Entering or leaving the mix mode clears the all-pass state; other knob moves keep it, so
    // they do not interrupt the sound.
    if (mix != chorusMix)
        std::fill (&sections[0][0][0], &sections[0][0][0] + 12, 0.0f);

    chorusMix = mix;
    // With both flags set, the right channel runs half a turn away from the left, so one is at the
    // bottom of its sweep while the other is at the top.
    stereoOffset = (chorusMixFlag && stereoFlag) ? 0x80000000u : 0u;
}

void NordVibe::reset()
{
    ring[0].clear();
    ring[1].clear();
    band[0] = band[1] = {};
    std::fill (&sections[0][0][0], &sections[0][0][0] + 12, 0.0f);
    index = counter = 0;
    phase = 0;
    // This is the value the sweep law gives at phase 0.
    g[0] = g[1] = base - span * depth;
}

void NordVibe::process (float& left, float& right)
{
    if (counter == 0)
    {
        phase += increment;
        const auto law = [this] (uint32_t p)
        {
            const float x = (float) (int32_t) p * 4.656612873e-10f;
            // The phase is read as a signed value from -1 to 1 and squared, giving a rounded
            // valley at phase 0. The min flattens the top once x passes about 0.8 either way,
            // roughly a fifth of the cycle.
            return base + span * depth * (2.0f * std::min (1.5703251f * x * x, 1.0f) - 1.0f);
        };
        g[0] = law (phase);
        g[1] = stereoOffset != 0 ? law (phase + stereoOffset) : g[0];
    }

    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        float x = *io[c];
        const float dry = x;

        for (int s = 0; s < 3; ++s)
        {
            float& s1 = sections[c][s][0];
            float& s2 = sections[c][s][1];
            // The low state is updated from the old band state, and the band state from the new
            // low state. This order is part of the filter, and swapping the steps changes its
            // response.
            const float h = g[c] * s1 + s2;
            s2 = h;
            const float v = x - h - damping * s1;
            s1 += g[c] * v;
            x = v + h - damping * s1;
        }

        if (! std::isfinite (x))
        {
            // Clears just the six state values of this channel and lets the dry input through for
            // the frame.
            std::fill (&sections[c][0][0], &sections[c][0][0] + 6, 0.0f);
            x = dry;
        }

        if (chorusMix)
        {
            ring[c].at (index) = x;
            *io[c] = band[c].process (split, x, ring[c].at (index - mixDelay));
        }
        else
            *io[c] = x;
    }

    index = (index + 1) & ring[0].mask;
}

//==============================================================================
void NordEnsemble::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    const int length = modfx::powerOfTwoAtLeast ((int) (512.0 * rate.ratio()) + 8, 64);
    ring[0].size (length);
    ring[1].size (length);
    coefficient = rate.coefficient (0.99f);
    setKnobs (rateKnobValue, depthKnobValue, stereo);
    reset();
}

void NordEnsemble::setKnobs (float rateKnob, float depthKnob, bool stereoFlag)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    stereo = stereoFlag;
    increment = (uint32_t) (int64_t) (rate.timeScale * (rateKnobValue * 512.0 + 12800.0));
    // Knob / 128, cut to a fixed-point step, so the largest depth is 127 / 128. The third tap
    // takes 0.8 of it, which sets it at a different delay from the others.
    const float v = (float) std::trunc (depthKnobValue * 65536.0) / 8388608.0f;
    ampT[0] = v;
    ampT[1] = v;
    ampT[2] = 0.8f * v;
    // Rises from about 0.33 at depth 0 to about 0.66 at 127.
    gainT = (float) std::trunc (depthKnobValue * 65536.0 * 33.0 / 100.0 + 2768240.0) / 8388608.0f;
    settled = false;
}

void NordEnsemble::reset()
{
    ring[0].clear();
    ring[1].clear();
    index = counter = 0;
    phase = 0;
    for (int k = 0; k < 3; ++k)
        amp[k] = ampT[k];
    gain = gainT;
    settled = true;
    // Computes the tap offsets from the unsmoothed targets; the phase step it makes is undone on
    // the next line.
    pass();
    phase = 0;
}

void NordEnsemble::pass()
{
    phase += increment;

    if (! settled)
    {
        bool all = true;
        for (int k = 0; k < 3; ++k)
        {
            amp[k] = modfx::smooth (amp[k], ampT[k], coefficient);
            all = all && amp[k] == ampT[k];
        }
        gain = modfx::smooth (gain, gainT, coefficient);
        settled = all && gain == gainT;
    }

    const auto& lfoTable = fxfw::ensembleLfo();
    // The table covers a turn in 1024 steps, so 171 steps put the outer taps about a sixth of a
    // turn either side of the first.
    const uint32_t phases[3] = { phase, phase + 171u * (1u << 22), phase - 171u * (1u << 22) };
    const float ratio = (float) rate.ratio();
    const int limit = -(ring[0].mask - 4);

    for (int k = 0; k < 3; ++k)
    {
        const uint32_t ph = phases[k];
        // The top 10 bits select the entry and the low 22 the fraction. Index 1023 also reads its
        // successor, so the table needs at least 1025 entries.
        const int i = (int) (ph >> 22);
        const float fr = (float) (ph & 0x3FFFFFu) * (1.0f / 4194304.0f);
        const float lfo = lfoTable[(size_t) i] + (lfoTable[(size_t) i + 1] - lfoTable[(size_t) i]) * fr;
        const float A = amp[k];
        // The tap delay grows with depth along with the LFO swing. In stereo the right channel
        // gets the swing negated, so the channels drift in opposite directions.
        float p[2] = { -167.0f * A - 2.0f + A * lfo, stereo ? -167.0f * A - 2.0f - A * lfo : -167.0f * A - 2.0f + A * lfo };

        for (int c = 0; c < 2; ++c)
        {
            float pc = p[c];
            if (! rate.chipRate)
                pc = (pc + 3.0f) * ratio - 3.0f;
            // Truncation goes toward zero, so the weight w belongs to the older frame. An offset
            // of -100.25 gives ip = -100 and w = 0.25: 0.25 of the frame 98 back and 0.75 of the
            // one 97 back.
            const int ip = std::max (std::min ((int) std::trunc (pc), -2), limit);
            const float w = std::clamp ((float) ip - pc, 0.0f, 1.0f);
            offset[c][k] = ip;
            weight[c][k][0] = w;
            weight[c][k][1] = 1.0f - w;
        }
    }
}

void NordEnsemble::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    ring[0].at (index) = left;
    ring[1].at (index) = right;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const int ip = offset[c][k];
            sum += weight[c][k][0] * ring[c].at (index + ip + 2) + weight[c][k][1] * ring[c].at (index + ip + 3);
        }
        *io[c] = gain * sum;
    }

    index = (index + 1) & ring[0].mask;
}

//==============================================================================
void NordSpin::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    const double ratio = rate.ratio();
    const int inLength = modfx::powerOfTwoAtLeast ((int) std::ceil (192.0 * ratio) + 8, 256);
    loopDelay = rate.chipRate ? 298 : (int) std::lround (298.0 * ratio);
    if (loopDelay < 3)
        loopDelay = 2;
    const int loopLength = modfx::powerOfTwoAtLeast (loopDelay + 8, 512);
    // Written crossDelay slots ahead and read at the current slot of an 8-slot ring, so the range
    // 1..7 matters: 0 or 8 would read back the value just written.
    crossDelay = rate.chipRate ? 2 : std::clamp ((int) std::lround (2.0 * ratio), 1, 7);

    for (int c = 0; c < 2; ++c)
    {
        input[c].size (inLength);
        loop[c].size (loopLength);
    }

    setKnobs (rateKnobValue, depthKnobValue, second);
    // Must follow setKnobs, which may have started a speed ramp. Equal bounds and no acceleration
    // make the effect start at its target speed.
    speed = lower = upper = speedTarget * kNordLfoHz;
    acceleration = 0.0;
    reset();
}

void NordSpin::setKnobs (float rateKnob, float depthKnob, bool secondVoicing)
{
    rateKnobValue = modfx::clampKnob (rateKnob);
    depthKnobValue = modfx::clampKnob (depthKnob);
    const double target = modfx::roundKnob (rateKnobValue) / 127.0 * 5.6 + 0.7;

    // Repeating the same rate leaves a running ramp alone. A new one speeds up by 42 or slows down
    // by 22 per pass at a time scale of 1, and the bound at the target end stops the ramp exactly
    // there.
    if (target != speedTarget)
    {
        if (target * kNordLfoHz > speed)
        {
            lower = 138539.0;
            upper = kNordLfoHz * target;
            acceleration = 42.0;
        }
        else
        {
            lower = kNordLfoHz * target;
            upper = 1246858.0;
            acceleration = -22.0;
        }
        speedTarget = target;
    }

    {
        second = secondVoicing;
        const double r0 = second ? 0.9167054 : 0.95748675;
        constant = second ? 1.4f : 1.6f;

        if (rate.chipRate)
            r = (float) r0;
        else
        {
            // Warps the filter pole through its corner angle; with a ratio of 1 the two steps
            // cancel and r0 comes back.
            const double v = std::tan (std::min (std::atan ((1.0 - r0) / (1.0 + r0)) / rate.ratio(), 1.5));
            r = (float) ((1.0 - v) / (1.0 + v));
        }

        hGain = (1.0f + r) * 0.5f;
        lGain = (1.0f - r) * 0.5f;
    }

    const float c = modfx::roundKnob (depthKnobValue) / 127.0f;
    float x;

    // The two halves meet at c = 0.5. Over the full range the level floor drops from 1 to 0.1
    // while the gain rises from 1 to 2.0 in the second voicing or 2.4 in the first, making up for
    // the deeper dips.
    if (c < 0.5f)
    {
        const float u = 2.0f * c;
        floorT = 1.0f - 0.5f * u;
        gainT = u * (constant - 1.0f) + 1.0f;
        x = c;
    }
    else
    {
        const float u = 2.0f * c - 1.0f;
        floorT = 0.5f - 0.4f * u;
        gainT = constant + (second ? 0.6f : 0.8f) * u;
        x = 0.5f + 0.15f * u;
    }

    wetT = 2.0f * x - x * x;
    dryT = 1.0f - x * x;
}

void NordSpin::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        input[c].clear();
        loop[c].clear();
        std::fill (cross[c], cross[c] + 8, 0.0f);
        s1[c] = s2[c] = lastLoop[c] = value[c] = 0.0f;
    }

    index = crossIndex = counter = 0;
    phase = 0;
    floorV = floorT;
    gainV = gainT;
    wet = wetT;
    dry = dryT;
    // Fills the gains and tap positions from the reset values. speed and its ramp are left as they
    // were, so a reset does not change the rotation rate.
    pass();
}

float NordSpin::tapAt (const modfx::FloatRing& ring, float position) const noexcept
{
    // The shift by 3 is applied around the scaling: at a ratio of 0.5, position 104 becomes 107 *
    // 0.5 - 3 = 50.5.
    const float p = rate.chipRate ? position : (position + 3.0f) * (float) rate.ratio() - 3.0f;
    const float d = std::clamp (p, 0.0f, (float) (ring.mask - 2));
    return fx2ReadDelayed (ring, index, d);
}

void NordSpin::pass()
{
    speed = std::clamp (speed + acceleration * rate.timeScale, lower, upper);
    phase += (uint32_t) (int64_t) (speed * rate.timeScale);
    const float s = rate.smoothing;
    value[0] = modfx::smooth (value[0], modfx::shaped (phase + (1u << 30)), s);
    value[1] = modfx::smooth (value[1], modfx::shaped (phase), s);
    floorV = modfx::smooth (floorV, floorT, s);
    gainV = modfx::smooth (gainV, gainT, s);
    wet = modfx::smooth (wet, wetT, s);
    dry = modfx::smooth (dry, dryT, s);

    for (int c = 0; c < 2; ++c)
    {
        const float u = (value[c] + 1.0f) * 0.5f;
        g1[c] = 0.707f + 0.293f * u;
        g2[c] = 0.707f - 0.707f * u;
        const float u4 = u * u * u * u;
        // The fourth power keeps the level low for much of the turn with a narrow peak: with a
        // floor of 0.1, u = 0.5 gives about 0.156 before the gain.
        ampl[c] = (u4 * (1.0f - floorV) + floorV) * gainV;
        // The first two taps lengthen as the third shortens, so their pitch shifts run in opposite
        // directions.
        pos[c][0] = 104.0f + 72.0f * u;
        pos[c][1] = 90.0f + 100.0f * u;
        pos[c][2] = 188.0f - 100.0f * u;
    }
}

void NordSpin::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    float* io[2] = { &left, &right };
    float dop[2], third[2], loopRead[2];

    for (int c = 0; c < 2; ++c)
    {
        input[c].at (index) = -*io[c];
        dop[c] = (tapAt (input[c], pos[c][0]) + tapAt (input[c], pos[c][1])) * 0.707f * g1[c];
        third[c] = tapAt (input[c], pos[c][2]);
        // Both loops are read before either is written, so the cross feed below treats the
        // channels alike.
        loopRead[c] = loop[c].at (index - loopDelay);
    }

    float F[2];

    for (int c = 0; c < 2; ++c)
    {
        const int other = 1 - c;
        // Each channel is fed by the other's loop, inverted. With the LFO value within -1..1, g2
        // is at most 0.707, so a pass through the loop is scaled by no more than about 0.64 and
        // dies away.
        cross[c][(crossIndex + crossDelay) & 7] = 0.9f * (-g2[other] * loopRead[other]);
        F[c] = cross[c][crossIndex & 7];
        loop[c].at (index) = dop[c] + F[c];
    }

    const float sigma = second ? 1.0f : -1.0f;
    // The two filters are a complementary low-pass and high-pass whose outputs add up to the input
    // when a1 equals a2. The second voicing sends the level-modulated a1 through the low-pass, the
    // first through the high-pass, so sigma and the gains have to be swapped together.
    const float k1 = second ? lGain : hGain, k2 = second ? hGain : lGain;

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        const float a1 = ((dop[c] + F[c]) * wet + x * dry) * ampl[c];
        const float a2 = (third[c] * g1[c] + F[c]) * wet + x * dry;
        const float y1 = s1[c] + k1 * a1;
        s1[c] = sigma * k1 * a1 + r * y1;
        const float y2 = s2[c] + k2 * a2;
        s2[c] = -sigma * k2 * a2 + r * y2;
        *io[c] = y1 + y2;
    }

    crossIndex = (crossIndex + 1) & 7;
    // The input and loop rings can differ in length, so the shared index wraps at 2^30 rather than
    // at one ring's mask; a power-of-two length divides that evenly and the wrap leaves no jump.
    index = (index + 1) & 0x3FFFFFFF;
}

} // namespace belvarion::nord
