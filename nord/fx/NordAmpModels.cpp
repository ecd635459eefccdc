/*
 * Runs equaliser, amp, cabinet, filter and drive stages in place, one stereo frame per call. Apart
 * from the cabinet, each stage keeps a frame counter; when it is zero, a control step moves
 * smoothed values towards their targets and derives the coefficients that both channels then
 * share. NordEq takes its control interval from the host rate, so prepare() comes before
 * processing, while the amp, filter and drive stages use a fixed cycle of four frames. The cabinet
 * has no control step and instead compares the requested record with the current one on every
 * frame. The two drive stages read the same pre-gain, post-gain and shaper tables by linear
 * interpolation.
 */
#include "nord/fx/NordAmpModels.h"

namespace belvarion::nord
{

namespace
{
    constexpr double ampModelPi = 3.14159265358979323846;

    /** Interpolated table read at v in 0..1 scaled by 2^31 >> 24 (index 0..127, 24-bit fraction). */
    float ampDriveTableAt (const std::array<float, 129>& t, float v) noexcept
    {
        // The upper clamp sits just below 1 so that the index stops at 127 and t[i + 1] still hits
        // the last of the 129 entries. For v = 0.5 the scaled value is 2^30, giving index 64 and
        // fraction 0.
        const auto fixed = (int64_t) ((double) std::clamp (v, 0.0f, 0.99999994f) * 2147483648.0);
        const int i = (int) (fixed >> 24);
        const float fr = (float) (fixed & 0xFFFFFF) * (1.0f / 16777216.0f);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * fr;
    }

    float ampShapeAt (float z) noexcept
    {
        const auto& t = fxfw::driveShape();
        // Spreads -1..1 over 1024 intervals: z = 0 lands on entry 512 and z = 0.5 on entry 768.
        // Entry 1024 must exist, since i + 1 can reach it.
        const float p = (std::clamp (z, -0.9999999f, 0.9999999f) + 1.0f) * 512.0f;
        const int i = std::min ((int) p, 1023);
        const float fr = p - (float) i;
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * fr;
    }

    float eqTableGain (float db) noexcept
    {
        const auto& t = fxfw::eqGain();
        // The table holds quarter-dB steps from -15 to +15 dB, so +3 dB reads entry 72 and a
        // non-finite gain reads entry 60, the same as 0 dB. At +15 dB the index stays at 119 and
        // the fraction becomes 1.
        const float p = std::clamp (60.0f + 4.0f * (std::isfinite (db) ? db : 0.0f), 0.0f, 120.0f);
        const int i = std::min ((int) p, 119);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (p - (float) i);
    }
} // namespace

//==============================================================================
void NordEq::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    secondPole = rate.coefficient (0.9907778f);
    // Values no caller is expected to pass, so setGains() cannot return early and recomputes
    // everything for the new rate.
    lastArgs[0] = lastArgs[1] = lastArgs[2] = lastArgs[3] = 1.0e9f;
    setGains (0.0f, 0.0f, 0.0f, 1000.0f);
    // Starts on the targets rather than gliding to them from the previous settings.
    u = uT; k = kT; a = aT; j = jT; mg = mgT; mb = mbT;
    h = (1.0f - a) * 0.5f;
    settled = true;
    clear();
}

void NordEq::clear()
{
    ch[0] = ch[1] = {};
    counter = 0;
}

// Sets targets for pass() to approach, except for bass, which process() uses at its new value
// straight away. The early return keeps repeated calls with equal arguments from doing the tangent
// work or clearing settled.
void NordEq::setGains (float bassDb, float midDb, float trebleDb, float midHz)
{
    if (bassDb == lastArgs[0] && midDb == lastArgs[1] && trebleDb == lastArgs[2] && midHz == lastArgs[3])
        return;

    lastArgs[0] = bassDb;
    lastArgs[1] = midDb;
    lastArgs[2] = trebleDb;
    lastArgs[3] = midHz;
    const double fs = rate.hostRate;
    uT = eqTableGain (bassDb);
    const float S = eqTableGain (midDb);
    jT = eqTableGain (trebleDb);

    double C = std::tan (ampModelPi * 100.0 / fs);
    // For a cut the corner term is divided by the remaining gain: uT = -0.5 doubles C. This needs
    // uT above -1.
    if (uT < 0.0f)
        C /= (1.0 + uT);
    bass = (float) (2.0 * C / (C + 1.0));

    // Capping the corner at 0.45 of the sample rate keeps the tangent well short of its pole at
    // low host rates.
    double D = std::tan (ampModelPi * std::min (0.45 * fs, 4000.0) / fs);
    if (jT < 0.0f)
        D *= (jT + 1.0);
    aT = (float) ((D - 1.0) / (D + 1.0));

    const double hz = std::isfinite (midHz) ? midHz : 1000.0;
    const double F = std::tan (ampModelPi * std::min (0.45 * fs, std::max (hz, 20.0)) / fs);
    const double V = S < 0.0f ? 1.4142 / (1.0 + S) : 1.4142;
    const double W = std::sqrt (F * F + F * V + 1.0);
    kT = (float) (2.0 * F / W);
    // The ratio mgT / mbT equals S, so S sets the height of the peak, while V sets its damping and
    // is raised for cuts.
    mgT = (float) (S * V / (2.0 * W));
    mbT = (float) (V / (2.0 * W));
    settled = false;
}

void NordEq::pass()
{
    if (settled)
        return;

    const float s = rate.smoothing;
    const float before[6] = { u, k, a, j, mg, mb };
    u = modfx::smooth (u, uT, s);
    k = modfx::smooth (k, kT, s);
    a = modfx::smooth (a, aT, s);
    j = modfx::smooth (j, jT, s);
    mg = modfx::smooth (mg, mgT, s);
    mb = modfx::smooth (mb, mbT, s);
    h = (1.0f - a) * 0.5f;
    // Settles only when a whole pass leaves all six values bit-identical; from then on the
    // smoothing is skipped until setGains() sees new arguments.
    settled = before[0] == u && before[1] == k && before[2] == a && before[3] == j && before[4] == mg && before[5] == mb;
}

void NordEq::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& st = ch[c];
        const float x = *io[c];
        const float t = h * x;
        // q is a first-order high-pass of the input with zero gain at DC and unity at half the
        // sample rate, which is why h must follow a. Adding j * q therefore lifts or cuts only the
        // treble.
        const float q = t - st.t1;
        st.t1 = t + a * q;
        const float yT = x + j * q;
        const float m = (yT + st.prevT) * 0.5f;
        st.prevT = yT;
        st.low += k * st.band;
        // The updated low state is used here, so the line above must come first. The clamp bounds
        // the resonator state, and with it the amount the mid band can add.
        st.band = std::clamp (st.band + k * (m - st.low - mb * st.band), -1.0f, 1.0f);
        const float yM = yT + mg * st.band;
        st.lowBass += bass * (yM - st.lowBass);
        *io[c] = yM + u * st.lowBass;
    }
}

//==============================================================================
float NordAmpModel::biquad (Biquad& s, const float* c, float x) noexcept
{
    // Coefficients are ordered b0, b1, b2, a1, a2, with the feedback terms subtracted. The state
    // lives apart from them, so a record change keeps the signal history.
    const float y = c[0] * x + c[1] * s.x1 + c[2] * s.x2 - c[3] * s.y1 - c[4] * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

void NordAmpModel::clear()
{
    ch[0] = ch[1] = {};
    counter = 0;
    drive = std::clamp (driveTarget, 0.0f, 1.0f);
    // Forces control() to compute the gains even if the drive has not moved since the last time.
    computedRecord = nullptr;
    control();
    counter = 0;
}

void NordAmpModel::control()
{
    drive = modfx::smooth (drive, std::clamp (driveTarget, 0.0f, 1.0f), 0.99078f);

    if (record != computedRecord || drive != computedDrive)
    {
        computedRecord = record;
        computedDrive = drive;
        preGain = 128.0f * ampDriveTableAt (fxfw::drivePre(), drive);
        postGain = (record->slope * drive + record->offset) * ampDriveTableAt (fxfw::drivePost(), drive);
        // The mix is complete from drive 0.05 upwards; at 0.025 it is half wet. The dry part is
        // the pre-filtered signal, so both filters act even at zero drive.
        wet = std::min (20.0f * drive, 1.0f);
        dry = 1.0f - wet;
    }
}

void NordAmpModel::process (float& left, float& right)
{
    if (counter == 0)
        control();
    counter = (counter + 1) & 3;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& st = ch[c];
        const float y1 = biquad (st.pre, record->pre, *io[c]);
        const float g = preGain * y1;
        // The clamp is inside the DC blocker's recursion, so the stored state is limited too and
        // heavy overdrive cannot build up an excess that takes time to decay.
        st.z = std::clamp (0.99909604f * (g - st.prevG) + 0.998192f * st.z, -0.9999999f, 0.9999999f);
        st.prevG = g;
        const float m = y1 * dry + ampShapeAt (st.z) * postGain * wet;
        const float y2 = biquad (st.post, record->post, m);
        st.out = 0.99909604f * (2.0f * y2 - 2.0f * st.prevY2) + 0.998192f * st.out;
        st.prevY2 = y2;
        *io[c] = st.out;
    }
}

//==============================================================================
void NordCabinet::clear()
{
    current = std::clamp (requested, 0, 2);
    frame = 0;
    std::fill (&history[0][0], &history[0][0] + 512, 0.0f);
    std::fill (&acc[0][0][0], &acc[0][0][0] + 2 * 3 * 64, 0.0f);
    std::fill (&sections[0][0][0], &sections[0][0][0] + 2 * 12 * 2, 0.0f);
}

void NordCabinet::rebuild()
{
    current = std::clamp (requested, 0, 2);
    const auto& taps = fxfw::cabinet()[(size_t) current].taps;   // zero beyond the record's length

    // Recompute what the three rings owe the next 64 outputs from the 256-frame histories with the new taps:
    // first half (taps 0..63) and second half (64..127) still being gathered, and the gathered second halves.
    for (int c = 0; c < 2; ++c)
    {
        const auto input = [&] (int age) { return history[c][(frame - age) & 255]; };

        // d counts outputs after the last stored frame. The output at distance d needs tap t times
        // the input of age t - d, and inputs that have not arrived yet are left for process() to
        // scatter. At d = 64 the slot is the one just consumed.
        for (int d = 1; d <= 64; ++d)
        {
            float first = 0.0f, gathering = 0.0f, gathered = 0.0f;

            for (int m = 0; m <= 63 - d; ++m)
            {
                first += taps[d + m] * input (m);
                gathering += taps[64 + d + m] * input (m);
            }

            for (int t = 64; t < 128; ++t)
                gathered += taps[t] * input (t - d);

            const int slot = (frame + d) & 63;
            acc[c][0][slot] = first;
            acc[c][1][slot] = gathered;
            acc[c][2][slot] = gathering;
        }
    }
}

void NordCabinet::process (float& left, float& right)
{
    // Must run before frame advances, because rebuild() takes frame as the position of the newest
    // stored input.
    if (requested != current)
        rebuild();

    const auto& rec = fxfw::cabinet()[(size_t) current];
    frame = (frame + 1) & 255;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c] * (1.0f / 128.0f);
        history[c][frame] = x;

        // Tail: the input n frames back through twelve sections.
        float u = history[c][(frame - rec.length) & 255];

        for (int s = 0; s < 12; ++s)
        {
            const float* k = rec.sections[s];
            float* st = sections[c][s];
            // Here the order is b0, b1, a1, b2, a2, unlike the amp biquad, and two states per
            // section are enough.
            const float y = k[0] * u + st[0];
            st[0] = k[1] * u - k[2] * y + st[1];
            st[1] = k[3] * u - k[4] * y;
            u = y;
        }

        const float tail = u * rec.tailGain;

        // FIR by scatter: the new input adds its contribution to the next 64 outputs of each half.
        for (int d = 0; d < 64; ++d)
        {
            // d = 0 writes into the slot read below, so the scatter has to precede the sum. Tap 70
            // of an input at frame 10 goes to slot 16 of the delayed ring, moves over at frame 16
            // and is heard at frame 80.
            acc[c][0][(frame + d) & 63] += rec.taps[d] * x;
            acc[c][2][(frame + d) & 63] += rec.taps[64 + d] * x;   // owed 64 frames later, kept in the delayed ring
        }

        const int slot = frame & 63;
        const float sum = acc[c][0][slot] + acc[c][1][slot];
        acc[c][0][slot] = 0.0f;
        // The second half's contribution becomes due 64 frames later: move it to the second ring.
        acc[c][1][slot] = acc[c][2][slot];
        acc[c][2][slot] = 0.0f;
        *io[c] = (tail + sum) * 128.0f;
    }
}

//==============================================================================
void NordAmpFilter::clear()
{
    ch[0] = ch[1] = {};
    counter = 0;
    // Negative values mark the smoothers as unset, so pass() adopts the targets directly. Targets
    // must therefore not be negative.
    cut = resonance = gainValue = -1.0f;
    pass();
    counter = 0;
}

void NordAmpFilter::pass()
{
    constexpr float c = 0.99077785f;
    const float nc = cut < 0.0f ? cutTarget : modfx::smooth (cut, cutTarget, c);
    const float nr = resonance < 0.0f ? resonanceTarget : modfx::smooth (resonance, resonanceTarget, c);
    const float ng = gainValue < 0.0f ? gainTarget : modfx::smooth (gainValue, gainTarget, c);

    if (nc != cut || nr != resonance || ng != gainValue)
    {
        cut = nc;
        resonance = nr;
        gainValue = ng;
        // dc stops rising at cut 0.25. With cut 0.0625 and no resonance, dc is 1, g is about
        // 0.707, f about 1.414 and d 0.5.
        const float dc = std::min (16.0f * cut, 4.0f);
        const float R = 4.0f * resonance;
        const float g = 1.0f / std::sqrt (dc * dc + R * dc + 1.0f);
        f = 2.0f * dc * g;
        e = R * g;
        d = g * g;
        doubledGain = 2.0f * gainValue;
    }
}

void NordAmpFilter::process (float& left, float& right)
{
    if (counter == 0)
        pass();
    counter = (counter + 1) & 3;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& st = ch[c];
        const float x = *io[c];

        if (highPass)
        {
            st.l1 += f * st.b1;
            // Each high-pass stage scales its input by d; gainTarget has no effect in this mode.
            const float h1 = x * d - st.l1 - e * st.b1;
            st.b1 = std::clamp (st.b1 + f * h1, -1.0f, 1.0f);
            st.l2 += f * st.b2;
            const float y = h1 * d - st.l2;
            st.b2 = std::clamp (st.b2 + f * (y - e * st.b2), -1.0f, 1.0f);
            *io[c] = y;
        }
        else
        {
            const float in1 = x * doubledGain;
            // Averaging neighbouring samples at the input and output of each stage puts zeros at
            // half the sample rate, steepening the low-pass there.
            const float mean1 = 0.5f * (in1 + st.prevIn1);
            st.prevIn1 = in1;
            st.l1 += f * st.b1;
            const float h1 = mean1 - st.l1 - e * st.b1;
            st.b1 = std::clamp (st.b1 + f * h1, -1.0f, 1.0f);
            const float out1 = 0.5f * (st.l1 + st.prevL1);
            st.prevL1 = st.l1;

            const float mean2 = 0.5f * (out1 + st.prevIn2);
            st.prevIn2 = out1;
            st.l2 += f * st.b2;
            const float h2 = mean2 - st.l2 - e * st.b2;
            st.b2 = std::clamp (st.b2 + f * h2, -1.0f, 1.0f);
            *io[c] = 0.5f * (st.l2 + st.prevL2);
            st.prevL2 = st.l2;
        }
    }
}

//==============================================================================
void NordDrive::setKnob (float knob)
{
    knobValue = modfx::clampKnob (knob);
    target = knobValue / 127.0f;
}

void NordDrive::clear()
{
    prevX[0] = prevX[1] = hp[0] = hp[1] = 0.0f;
    drive = std::min (target, 0.9999963f);
    // Makes control() compute the gains even when the drive already equals its target.
    current = false;
    counter = 0;
    control();
    counter = 0;
}

void NordDrive::control()
{
    const float before = drive;
    drive = std::min (drive * 0.9771f + target * (1.0f - 0.9771f), 0.9999963f);

    if (! current || drive != before)
    {
        current = true;
        preGain = 128.0f * ampDriveTableAt (fxfw::drivePre(), drive);
        postGain = (16.0f * drive + 8.0f) * ampDriveTableAt (fxfw::drivePost(), drive);
        wet = std::min (20.0f * drive, 1.0f);
    }
}

void NordDrive::process (float& left, float& right)
{
    if (counter == 0)
        control();
    counter = (counter + 1) & 3;
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        // Only the shaper sees the DC-blocked signal. The mix below uses the raw input, so at zero
        // drive the frame passes unchanged.
        hp[c] = (x - prevX[c]) + hp[c] * (1.0f - 0.00036185f);
        prevX[c] = x;
        const float s = std::clamp (hp[c] * preGain, -0.9999999f, 0.9999999f);
        const float y = std::clamp (ampShapeAt (s) * postGain, -3.0f, 3.0f);
        *io[c] = x + (y - x) * wet;
    }
}

} // namespace belvarion::nord
