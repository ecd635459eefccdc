/*
 * Provides a block compressor with a limiter, a stereo feedback delay and a short diffuser built
 * from allpass rings. The delay splits each frame in two: routeInput() mixes the input with
 * earlier taps, and finishFrame() takes the routed pair back, filters and stores it, then produces
 * the output. They must alternate, because only finishFrame() advances the counter and write
 * position that both use. Coefficients are adapted to the host rate in the prepare() methods and
 * in setParams(), and the delay's smoothed values move towards their targets once per decimation
 * cycle. The delay line and the diffuser rings hold 16-bit encoded samples.
 */
#include "nord/fx/NordDelayModels.h"

#include "nord/fx/NordFxTables.h"

namespace belvarion::nord
{

namespace
{
    /** Level in dB as 6 x log2 by exponent and mantissa (e = m 2^k, m in 0.5..1: 6 (2m - 2 + k)). */
    float compressorLevelDb (float e) noexcept
    {
        int k = 0;
        const float m = std::frexp (e, &k);
        // An input of 1 splits into m = 0.5 and k = 1 and gives 0 dB; 0.75 gives -3 dB. Zero would
        // come out as -12 dB, so callers test for it first.
        return 6.0f * (2.0f * m - 2.0f + (float) k);
    }

    /** makeup x 2^(-D/6) by bit arithmetic, exact at whole multiples of 6 dB and linear between. */
    float compressorGain (float makeup, float reductionDb) noexcept
    {
        // Every 6 dB subtracts 2^23 from the bit pattern of 1.0f, which lowers its exponent by
        // one: 6 dB gives 0.5 and 3 dB gives 0.75. Very large reductions would use up the whole
        // pattern, hence the zero result below.
        const auto step = (int64_t) ((double) std::max (0.0f, reductionDb) / 96.0 * 2147483648.0) / 16;
        const int64_t bits = (int64_t) 0x3F800000 - step;
        return bits <= 0 ? 0.0f : makeup * modfx::bitsFloat ((uint32_t) bits);
    }

    float delayWarpedPole (float q, const NordModelRate& r) noexcept
    {
        if (r.chipRate)
            return q;
        // Turns the pole into an angle, rescales it by the ratio of the rates and turns it back,
        // so the corner stays at the same frequency. The limit of 1.5 keeps the tangent below its
        // pole at pi / 2.
        const double t = std::tan (std::min (std::atan ((1.0 - q) / (1.0 + q)) * kNordChipRate / r.hostRate, 1.5));
        return (float) ((1.0 - t) / (1.0 + t));
    }

    float delayShapeAt (float x) noexcept
    {
        const auto& t = fxfw::delayShape();
        const float p = (std::clamp (x, -0.99993f, 0.99993f) + 1.0f) * 512.0f;
        const int i = std::min ((int) p, 1023);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (p - (float) i);
    }
} // namespace

//==============================================================================
void NordCompressor::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    const double P = rate.timeScale;

    if (P == 1.0)
    {
        attack = fast ? 0.022776842f : 0.102071345f;
        release = fast ? 0.0023014f : 0.00046068f;
        limiterRelease = 0.04f;
    }
    else
    {
        // What remains after one pass is raised to the power P, so the time constants last equally
        // long in seconds. With P = 2 the limiter release becomes 1 - 0.96^2 = 0.0784.
        attack = (float) (1.0 - std::pow (1.0 - (fast ? 0.022776842 : 0.102071345), P));
        release = (float) (1.0 - std::pow (fast ? 0.9976986 : 0.99953932, P));
        limiterRelease = (float) (1.0 - std::pow (0.96, P));
    }

    clear();
}

void NordCompressor::clear()
{
    const float a = std::clamp (std::isfinite (amount) ? amount : 0.0f, 0.0f, 127.0f) / 127.0f;
    makeup = 1.0f + 5.72f * a * a;
    threshold = -36.0f * a;
    envelope = limiterEnvelope = reduction = limiterReduction = 0.0f;
    std::fill (&block[0][0], &block[0][0] + 32, 0.0f);
    fill = 0;
}

void NordCompressor::pass()
{
    const int n = rate.decimation;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (block[i][0]), std::abs (block[i][1])));

    // An infinite peak would turn the envelopes into NaN on the next update, so it is left out of
    // the detection.
    if (! std::isfinite (peak))
        peak = 0.0f;

    const float a = std::clamp (std::isfinite (amount) ? amount : 0.0f, 0.0f, 127.0f) / 127.0f;
    makeup = modfx::smooth (makeup, 1.0f + 5.72f * a * a, rate.smoothing);
    threshold = modfx::smooth (threshold, -36.0f * a, rate.smoothing);

    envelope += release * (peak - envelope);
    // The envelope jumps up to a new peak at once and falls at the release rate; the attack time
    // acts only on the reduction below.
    envelope = std::max (envelope, peak);
    const float over = envelope > 0.0f ? std::max (compressorLevelDb (envelope), threshold) - threshold : 0.0f;
    reduction += (over > reduction ? attack : release) * (over - reduction);

    limiterEnvelope += limiterRelease * (peak - limiterEnvelope);
    limiterEnvelope = std::max (limiterEnvelope, peak);
    const float limiterOver = limiterEnvelope > 0.0f ? std::max (compressorLevelDb (limiterEnvelope), 0.0f) : 0.0f;
    limiterReduction = limiterOver > limiterReduction ? limiterOver : limiterReduction + limiterRelease * (limiterOver - limiterReduction);

    // Three quarters of the overshoot is removed, a 4:1 ratio: a steady level of -12 dB over a
    // threshold of -36 dB leads to 18 dB, or makeup / 8. The limiter wins when it asks for more.
    // The peak came from this same block, so the gain already covers it.
    const float gain = compressorGain (makeup, std::max (limiterReduction, 0.75f * reduction));

    for (int i = 0; i < n; ++i)
    {
        block[i][0] *= gain;
        block[i][1] *= gain;
    }
}

//==============================================================================
void NordDelay::prepare (double hostRate)
{
    rate = NordModelRate::forHostRate (hostRate);
    controlStep = std::max (1, rate.decimation / 2);
    // Frame counts are powers of two so that mask can wrap the indices, including negative ones.
    // At 48000 Hz, 73024 frames round up to 131072.
    const int frames = modfx::powerOfTwoAtLeast ((int) (1.52 * rate.hostRate) + 64, 1024);

    if ((int) line.size() != 2 * frames)
        line.assign ((size_t) (2 * frames), 0);

    mask = frames - 1;
    slowCoefficient = rate.coefficient (0.9998f);
    peakDecay = rate.chipRate ? 0.9998f
                              : (float) std::pow (0.9998, controlStep * kNordChipRate / (2.0 * rate.hostRate));
    const float seconds = secondsValue;
    // Makes setParams() see a changed time and recompute length for the new rate and mask.
    secondsValue = -1.0f;
    setParams (seconds < 0.0f ? 0.35f : seconds, amountValue, feedbackValue, pingPongOn, filterValue, analogOn, effect);
    std::copy (target, target + NUM, value);
    settled = true;
    clear();
}

void NordDelay::setParams (float seconds, float amountKnob, float feedbackKnob, bool pingPong, int filterSetting,
                           bool analog, int effectIndex)
{
    filterValue = std::clamp (filterSetting, 0, 3);
    effect = std::clamp (effectIndex, 0, 10);
    amountValue = modfx::clampKnob (amountKnob);
    feedbackValue = modfx::clampKnob (feedbackKnob);
    pingPongOn = pingPong;
    analogOn = analog;
    const float k1 = amountValue, k2 = feedbackValue;
    // Dry stays full up to knob 64 and then falls as a square, while wet rises as a square up to
    // 64 and stays full: 32 gives wet 0.25 and 96 gives dry 0.25.
    dryT = k1 <= 64.0f ? 1.0f : ((128.0f - k1) / 64.0f) * ((128.0f - k1) / 64.0f);
    const float h = k1 < 64.0f ? (k1 / 64.0f) * (k1 / 64.0f) : 1.0f;
    const float f = k2 / 127.0f;

    if (! pingPong)
    {
        g0T = h;
        target[G0] = h;
        target[CROSS] = 0.0f;
        target[OWN_L] = target[OWN_R] = f;
        target[X_L] = target[X_R] = 0.0f;
    }
    else
    {
        g0T = 0.0f;
        target[G0] = 0.0f;
        // Ping-pong feeds the mono sum into the left line only. The left tap passes to the right
        // line at full level and returns scaled by f, so one round trip applies the feedback once.
        target[CROSS] = 0.5f * h;
        target[OWN_L] = target[OWN_R] = 0.0f;
        target[X_L] = f;      // right tap into the left line
        target[X_R] = 1.0f;   // left tap into the right line
    }

    target[DRY] = dryT;
    target[SAT] = analog ? 1.0f : 0.0f;
    const auto& loopRow = fxfw::delayLoop()[(size_t) effect][(size_t) filterValue];
    const float hpPole = loopRow[0] + (loopRow[2] - loopRow[0]) * f;
    const float lpCoefficient = loopRow[1] + (loopRow[3] - loopRow[1]) * f;
    target[HP] = delayWarpedPole (hpPole, rate);
    // Warps the magnitude and restores the table's sign. finishFrame() subtracts this coefficient,
    // so the filter pole is its negative.
    target[LP] = -delayWarpedPole (std::abs (lpCoefficient), rate) * (lpCoefficient < 0.0f ? 1.0f : -1.0f);
    outputFilter = analog;

    if (analog)
    {
        if (rate.chipRate)
            target[OUT] = 0.6949608f;
        else
        {
            const double t = std::tan (std::min (15456.633893 / rate.hostRate, 1.5));
            target[OUT] = (float) ((1.0 - t) / (1.0 + t));
        }
    }
    else
        target[OUT] = 0.0f;

    if (std::isfinite (seconds) && seconds != secondsValue)
    {
        secondsValue = seconds;
        // The loop also spends decimation frames in recent and controlStep frames in taps, so both
        // are deducted. With decimation 2 and controlStep 1, 24000 frames become 23997. Length 0
        // is excluded because the slot is read before it is written and would return the oldest
        // sample.
        length = std::clamp ((int) std::lround (seconds * rate.hostRate) - controlStep - rate.decimation, 1, mask - 1);
    }

    settled = false;
}

void NordDelay::clear()
{
    std::fill (line.begin(), line.end(), (uint16_t) 0);
    writeIndex = 0;
    counter = 0;
    std::fill (&recent[0][0], &recent[0][0] + 32, 0.0f);
    std::fill (&taps[0][0], &taps[0][0] + 32, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        hpState[c] = hpPrev[c] = lpState[c] = lpPrev[c] = outState[c] = outPrev[c] = 0.0f;
        peakIn[c] = peakLine[c] = 0.0f;
        loopGain[c] = 1.0f;
    }
}

void NordDelay::pass()
{
    const float A = std::max (0.01f, std::min (1.0f, std::max (peakIn[0], peakIn[1])));
    const float B = std::max (0.01f, std::max (peakLine[0], peakLine[1]));

    // Steers the level in the line towards the input level. Both peaks have a floor of 0.01, so
    // silence gives a ratio of 1 and the gain drifts back to unity. An input peak of 0.5 against
    // 0.25 asks for 2, but the gain stops at 1.5.
    for (auto& g : loopGain)
        g = std::clamp (slowCoefficient * g + (1.0f - slowCoefficient) * (A / B), 0.25f, 1.5f);

    if (! settled)
    {
        bool same = true;

        for (int i = 0; i < NUM; ++i)
        {
            const float before = value[i];
            value[i] = modfx::smooth (value[i], target[i], rate.smoothing);
            same = same && value[i] == before;
        }

        settled = same;
    }
}

void NordDelay::routeInput (float inLeft, float inRight, float& left, float& right)
{
    if (counter == 0)
        pass();

    const int j = counter % controlStep;

    if (j == 0)
        for (int c = 0; c < 2; ++c)
        {
            peakIn[c] *= peakDecay;
            peakLine[c] *= peakDecay;
        }

    // These taps were stored controlStep frames ago, since finishFrame() overwrites slot j only
    // later in this frame.
    const float* stored = taps[j];
    left = value[G0] * inLeft + value[CROSS] * (inLeft + inRight) + value[OWN_L] * stored[0] + value[X_L] * stored[1];
    right = value[G0] * inRight + value[OWN_R] * stored[1] + value[X_R] * stored[0];
    peakIn[0] = std::max (peakIn[0], std::abs (left));
    peakIn[1] = std::max (peakIn[1], std::abs (right));
}

void NordDelay::finishFrame (float inLeft, float inRight, float routedLeft, float routedRight, float& outLeft, float& outRight)
{
    const int n = rate.decimation;
    const int j = counter % controlStep;
    const float routed[2] = { routedLeft, routedRight };
    const float in[2] = { inLeft, inRight };
    float* out[2] = { &outLeft, &outRight };
    const int readIndex = (writeIndex - length) & mask;
    const float hpGain = (1.0f + value[HP]) * 0.5f;
    const float lpGain = (1.0f + value[LP]) * 0.5f;

    for (int c = 0; c < 2; ++c)
    {
        // The routed input of N frames ago enters the loop filters.
        float v = recent[c][counter];
        // A non-finite sample from the caller is replaced before storage; otherwise it would stay
        // in the filter states and circulate in the loop.
        recent[c][counter] = std::isfinite (routed[c]) ? routed[c] : 0.0f;

        const float hpOut = hpGain * (v - hpPrev[c]) + value[HP] * hpState[c];
        hpPrev[c] = v;
        hpState[c] = hpOut;
        const float lpOut = lpGain * (hpOut + lpPrev[c]) - value[LP] * lpState[c];
        lpPrev[c] = hpOut;
        lpState[c] = std::isfinite (lpOut) ? lpOut : 0.0f;
        v = lpState[c];
        // The peak is taken before loopGain is applied, so the gain does not feed into its own
        // measurement.
        peakLine[c] = std::max (peakLine[c], std::abs (v));
        v *= loopGain[c];

        const float s = value[SAT];
        if (s > 0.0f)
            v = v * (1.0f - s) + s * 3.56506228f * delayShapeAt (0.3f * v);

        const float tap = samplememory::decode (line[(size_t) (2 * readIndex + c)]);
        line[(size_t) (2 * writeIndex + c)] = samplememory::encode (v);

        float wet = tap;
        if (outputFilter)
        {
            const float B = value[OUT];
            wet = (1.0f - B) * 0.5f * (tap + outPrev[c]) + B * outState[c];
            outPrev[c] = tap;
            outState[c] = wet;
        }

        // The unfiltered tap goes back into the loop, so the output filter colours what is heard
        // once and does not add up over repeats.
        taps[j][c] = tap;
        *out[c] = value[DRY] * in[c] + wet;
    }

    writeIndex = (writeIndex + 1) & mask;
    counter = counter + 1 >= n ? 0 : counter + 1;
}

//==============================================================================
void NordSpace::prepare (double hostRate)
{
    const double r = (std::isfinite (hostRate) && hostRate >= 1000.0) ? hostRate : 48000.0;
    const int lengths[2][4] = { { 228, 556, 440, 344 }, { 244, 576, 428, 320 } };

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 4; ++s)
        {
            // Table lengths count pairs of chip-rate frames, so 228 becomes 456 samples when the
            // host runs at the chip rate. Left and right differ, which spreads the echoes between
            // the channels. A ring needs at least one slot, because process() reads before it
            // wraps.
            const auto n = (size_t) std::max (1L, std::lround (lengths[c][s] * 2.0 * r / kNordChipRate));
            if (rings[c][s].size() != n)
                rings[c][s].assign (n, 0);
        }

    reset();
}

void NordSpace::reset()
{
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 4; ++s)
        {
            std::fill (rings[c][s].begin(), rings[c][s].end(), (uint16_t) 0);
            index[c][s] = 0;
        }
}

void NordSpace::process (float& left, float& right)
{
    float* io[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const float x = *io[c];
        float u = x, v = x;

        for (int s = 0; s < 4; ++s)
        {
            auto& ring = rings[c][s];
            int& i = index[c][s];
            const float w = samplememory::decode (ring[(size_t) i]);
            // Each ring is an allpass whose delay equals its size, as the slot is read before
            // being rewritten. An impulse of 1 leaves at once as 0.7 and stores 1 - 0.49 = 0.51,
            // which emerges one ring length later. Each stage feeds the next.
            v = w + 0.7f * u;
            ring[(size_t) i] = samplememory::encode (u - 0.7f * v);
            u = v;
            i = i + 1 >= (int) ring.size() ? 0 : i + 1;
        }

        *io[c] = dry * x + wet * v;
    }
}

} // namespace belvarion::nord
