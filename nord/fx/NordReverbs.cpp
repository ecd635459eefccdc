/*
 * Runs two reverbs at one fixed internal rate, with a bridge prepared for the host's rate. Both
 * work in groups of four frames: the input lanes filter each frame and every second result is
 * kept, which gives two half-rate samples per channel, and the output lanes bring the wet signal
 * back up. The room model handles one channel per group in turn over two ring memories and skips
 * the work once all its state is zero. The spring model handles both channels in each pass through
 * feedback rings and an all-pass cascade. Call prepare before audio, as it sets the bridge's rates
 * and sizes the spring's rings.
 */
#include "nord/fx/NordReverbs.h"

namespace belvarion::nord
{

namespace
{
    /** Values far below the 16-bit memory's smallest step become exact zeros: a float state multiplied by a
        coefficient above one half would otherwise stay at the smallest subnormal for ever and keep the reverb
        from ever reporting silence. */
    float roomFlush (float v) noexcept
    {
        return std::abs (v) < 1.0e-20f ? 0.0f : v;
    }

    // C++ keeps the sign of the dividend in %, so a negative remainder is lifted by one length:
    // with length 10, -3 becomes 7 and 23 becomes 3. The positions run downwards and the record's
    // steps are signed, so both cases occur.
    int roomWrap (int v, int length) noexcept
    {
        v %= length;
        return v < 0 ? v + length : v;
    }
} // namespace

//==============================================================================
NordRoomReverb::NordRoomReverb()
    : memoryA ((size_t) (2 * (kMemoryA + 2)), 0), memoryB ((size_t) (kMemoryB + 2), 0.0f)
{
    setPreset (3, 0, 0);
}

void NordRoomReverb::prepare (double hostRate)
{
    // A rate that is NaN, infinite or below 1000 Hz falls back to 48000, so the bridge is never
    // prepared with it.
    const double rate = (std::isfinite (hostRate) && hostRate >= 1000.0) ? hostRate : 48000.0;
    bridge.prepare (rate, kNordChipRate);
    // Indices no preset can have defeat the early return in setPreset, so the record is loaded
    // afresh. Any earlier choice is lost here: a caller who wants another preset must set it again
    // after prepare.
    family = brightness = variant = -1;
    setPreset (3, 0, 0);
    clear();
}

void NordRoomReverb::clear()
{
    bridge.resetState();
    std::fill (memoryA.begin(), memoryA.end(), (uint16_t) 0);
    std::fill (memoryB.begin(), memoryB.end(), 0.0f);
    positionA = positionB = 0;
    // The first core call flips the parity before use, so starting at 1 makes channel 0 come first
    // and moves the ring positions before anything is written.
    parity = 1;
    modPhase[0] = 0;
    // The second channel starts at the record's phase offset, so the two modulations stay apart by
    // that amount. This reads the record, which is why prepare loads a preset before it clears.
    modPhase[1] = (uint32_t) record[60].i;
    damping[0] = damping[1] = lowPass[0] = lowPass[1] = 0.0f;
    std::fill (&carried[0][0], &carried[0][0] + 4, 0.0f);
    std::fill (&held[0][0], &held[0][0] + 4, 0.0f);
    std::fill (&decimatedIn[0][0], &decimatedIn[0][0] + 4, 0.0f);
    std::fill (&outputs[0][0], &outputs[0][0] + 4, 0.0f);
    lanes.clear();
    counter = 0;
    silent = true;
    silentCalls = 0;
}

void NordRoomReverb::setPreset (int fam, int bright, int var)
{
    fam = std::clamp (fam, 0, 4);
    bright = std::clamp (bright, 0, 2);
    var = var != 0 ? 1 : 0;

    // Repeating the current choice must not restart the modulation phases below. The test comes
    // after clamping, so family 7 counts as family 4 and variant 5 as variant 1.
    if (fam == family && bright == brightness && var == variant)
        return;

    family = fam;
    brightness = bright;
    variant = var;
    record = roomfw::presets()[(size_t) fam][(size_t) bright][(size_t) var];
    // A change is heard on the running tail: memories, positions and damping states stay.
    modPhase[0] = 0;
    modPhase[1] = (uint32_t) record[60].i;
}

// Linear interpolation at a fractional position; floor also brings negative positions into the
// ring. Rounding can make the wrapped value equal the length, so the index is capped and f becomes
// 1, which selects the guard word. The upper neighbour of the last word is that guard too, so core
// must refresh the guards before calling this.
float NordRoomReverb::readB (float position) const noexcept
{
    const float wrapped = position - std::floor (position / (float) kMemoryB) * (float) kMemoryB;
    const int i = std::min ((int) wrapped, kMemoryB - 1);
    const float f = wrapped - (float) i;
    return (1.0f - f) * memoryB[(size_t) i] + f * memoryB[(size_t) i + 1];
}

// Stores four samples, newest first, in two neighbouring positions of two words each: the first
// words take samples 0 and 1, the second words 2 and 3. Two positions therefore make one block,
// which is why positionA moves by 2 while positionB, with one word per sample, moves by 4.
// readBlockA must mirror this layout.
void NordRoomReverb::writeBlockA (int position, const float (&v)[4]) noexcept
{
    const int p0 = roomWrap (position, kMemoryA), p1 = roomWrap (position + 1, kMemoryA);
    memoryA[(size_t) (2 * p0)] = samplememory::encode (v[0]);
    memoryA[(size_t) (2 * p0 + 1)] = samplememory::encode (v[2]);
    memoryA[(size_t) (2 * p1)] = samplememory::encode (v[1]);
    memoryA[(size_t) (2 * p1 + 1)] = samplememory::encode (v[3]);
}

void NordRoomReverb::readBlockA (int position, float (&v)[4]) const noexcept
{
    const int p0 = roomWrap (position, kMemoryA), p1 = roomWrap (position + 1, kMemoryA);
    v[0] = samplememory::decode (memoryA[(size_t) (2 * p0)]);
    v[2] = samplememory::decode (memoryA[(size_t) (2 * p0 + 1)]);
    v[1] = samplememory::decode (memoryA[(size_t) (2 * p1)]);
    v[3] = samplememory::decode (memoryA[(size_t) (2 * p1 + 1)]);
}

void NordRoomReverb::engineFrame (float inL, float inR, float& outL, float& outR)
{
    // Any non-zero input frame ends silence at once, even in the middle of a group. The slots
    // already passed hold zeros then, because silence is entered only when they are zero and they
    // are not written during it.
    if (! silent || inL != 0.0f || inR != 0.0f)
    {
        silent = false;
        // Frames 0 and 1 use half-rate slot 0, frames 2 and 3 slot 1. The outputs played here were
        // computed at the end of an earlier group.
        const int slot = counter >> 1;
        const float fl = lanes.process (0, inL);
        const float fr = lanes.process (1, inR);
        outL = lanes.process (2, outputs[slot][0]);
        outR = lanes.process (3, outputs[slot][1]);

        if ((counter & 1) == 0)
        {
            decimatedIn[slot][0] = fl;
            decimatedIn[slot][1] = fr;
        }
    }
    else
    {
        outL = outR = 0.0f;
    }

    if (++counter < 4)
        return;

    counter = 0;

    // Even in silence each group must advance the positions and phases, which silentBlock does; if
    // it refuses, the full core runs instead.
    if (silent && silentBlock())
        return;

    silent = false;
    core();
    bool anything = false;

    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
            anything = anything || decimatedIn[s][c] != 0.0f || outputs[s][c] != 0.0f;

    // The full memory scan is costly, so it waits for 1024 core calls in a row, or 4096 frames,
    // with zero input and output. Quiet output alone proves nothing, as a sound may still be
    // travelling between taps; after a failed scan the count starts again.
    if (anything)
        silentCalls = 0;
    else if (++silentCalls >= 1024)
    {
        silentCalls = 0;
        silent = memoryIsZero();
    }
}

// Stands in for core while everything is zero: it decays the low-pass by two samples, forms the
// block core would write and gives up, with no state changed, if any word would encode to
// non-zero. Otherwise it makes the same moves of parity, positions and phase as core, so the
// modulation continues as if core had run.
bool NordRoomReverb::silentBlock()
{
    const int next = parity ^ 1;
    const float w0 = record[0].f;
    float decayed[2][2];

    for (int c = 0; c < 2; ++c)
    {
        decayed[c][0] = roomFlush (lowPass[c] * (1.0f - w0));
        decayed[c][1] = roomFlush (decayed[c][0] * (1.0f - w0));
    }

    const float block[4] = { decayed[next][1], decayed[next][0], carried[next][0], carried[next][1] };

    for (const float v : block)
        if (samplememory::encode (v) != 0)
            return false;

    parity = next;

    if (parity == 0)
    {
        positionA = roomWrap (positionA - 2, kMemoryA);
        positionB = roomWrap (positionB - 4, kMemoryB);
    }

    modPhase[next] += 2u * (uint32_t) record[58].i;
    lowPass[0] = decayed[0][1];
    lowPass[1] = decayed[1][1];
    carried[next ^ 1][0] = decayed[next ^ 1][1];
    carried[next ^ 1][1] = decayed[next ^ 1][0];
    return true;
}

// Looks at everything that could still sound; positions and phases are left out because they make
// no sound by themselves. The mask ignores the top bit, so a word with just that bit set counts as
// zero.
bool NordRoomReverb::memoryIsZero() const
{
    if (! lanes.isZero() || lowPass[0] != 0.0f || lowPass[1] != 0.0f || damping[0] != 0.0f || damping[1] != 0.0f)
        return false;

    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 2; ++c)
            if (carried[i][c] != 0.0f || held[i][c] != 0.0f || decimatedIn[i][c] != 0.0f || outputs[i][c] != 0.0f)
                return false;

    for (const auto w : memoryA)
        if ((w & 0x7FFFu) != 0)
            return false;

    for (const auto v : memoryB)
        if (v != 0.0f)
            return false;

    return true;
}

// The guard words at the end of memory B are counted as well, so a non-zero word 0 or 1 can count
// twice.
int NordRoomReverb::nonZeroMemoryWords() const
{
    int n = 0;
    for (const auto w : memoryA)
        n += (w & 0x7FFFu) != 0 ? 1 : 0;
    for (const auto v : memoryB)
        n += v != 0.0f ? 1 : 0;
    return n;
}

void NordRoomReverb::core()
{
    ++coreCalls;
    parity ^= 1;
    const int ch = parity;
    const int other = ch ^ 1;
    const auto W = [this] (int i) { return record[(size_t) i].f; };
    const auto I = [this] (int i) { return record[(size_t) i].i; };

    // Both channels share these positions, so they move once per pair of calls. They run
    // downwards, which puts older blocks at higher positions.
    if (ch == 0)
    {
        positionA = roomWrap (positionA - 2, kMemoryA);
        positionB = roomWrap (positionB - 4, kMemoryB);
    }

    // 1. Input low-pass of both channels over the two new half-rate samples.
    const float w0 = W (0);
    float fresh[2][2];

    for (int c = 0; c < 2; ++c)
    {
        // Slot 0 is the older sample and must go through the filter first; the results are stored
        // newest first. Both channels are filtered in every call, though one block is processed,
        // so no input is missed.
        lowPass[c] = roomFlush (decimatedIn[0][c] * w0 + lowPass[c] * (1.0f - w0));
        fresh[c][1] = lowPass[c];
        lowPass[c] = roomFlush (decimatedIn[1][c] * w0 + lowPass[c] * (1.0f - w0));
        fresh[c][0] = lowPass[c];
    }

    // 2. This channel's block: its two new samples (newer first) and the two carried since its last call.
    const float block[4] = { fresh[ch][0], fresh[ch][1], carried[ch][0], carried[ch][1] };
    carried[other][0] = fresh[other][0];
    carried[other][1] = fresh[other][1];

    // Channel 0 takes its memory-A steps from words 19 to 34, channel 1 from 35 to 50: nine for
    // the chain P1 to P9 and seven for the output taps. The bases below give each channel its own
    // start in the shared rings.
    const int wb = ch == 0 ? 19 : 35;
    const int baseA = ch == 0 ? 0 : 10240;
    const int baseB = ch == 0 ? 0 : 1570;
    const int P0 = positionA + baseA;
    writeBlockA (P0, block);

    // 3. Chained memory-A positions.
    const int P1 = P0 + I (wb + 0), P2 = P1 + I (wb + 1), P3 = P2 + I (wb + 2), P4 = P3 + I (wb + 3);
    const int P5 = P4 + I (wb + 4), P6 = P5 + I (wb + 5), P7 = P6 + I (wb + 6), P8 = P7 + I (wb + 7);
    const int P9 = P8 + I (wb + 8);
    int taps[7];
    taps[0] = P9 + I (wb + 9);
    for (int k = 1; k < 7; ++k)
        taps[k] = taps[k - 1] + I (wb + 9 + k);

    // 4. Four diffusers in memory B.
    float x[4];
    readBlockA (P1, x);
    int cursor = positionB + baseB;

    for (int k = 0; k < 4; ++k)
    {
        // Each stage is an all-pass: it colours the decay in time but not the level by frequency.
        // With g = 0.5, an input of 1 on an empty delay gives -0.5 at once, then 0.75 and 0.375 at
        // the following returns. All four delayed values are read before the block is written, so
        // the write cannot disturb them.
        const float g = W (1 + k);
        const int r = cursor + I (10 + 2 * k);
        const int w = r + 2 + I (11 + 2 * k);
        float delayed[4], v[4];

        for (int i = 0; i < 4; ++i)
            delayed[i] = memoryB[(size_t) roomWrap (r + i, kMemoryB)];

        for (int i = 0; i < 4; ++i)
        {
            v[i] = delayed[i] * g + x[i];
            x[i] = delayed[i] - g * v[i];
        }

        for (int i = 0; i < 4; ++i)
            memoryB[(size_t) roomWrap (w + i, kMemoryB)] = roomFlush (v[i]);

        cursor = w + 2;
    }

    const int Q = cursor + I (18);

    // 5. Cross and own reads.
    float X[4], R[4];
    readBlockA (P2, X);
    readBlockA (P3, R);

    for (int i = 0; i < 4; ++i)
        memoryB[(size_t) roomWrap (Q + i, kMemoryB)] = R[i];

    // The interpolating reads below may need the word after the last one. These copies must follow
    // the last write to memory B in this call, or a read across the seam would use stale values.
    memoryB[(size_t) kMemoryB] = memoryB[0];
    memoryB[(size_t) kMemoryB + 1] = memoryB[1];

    // 6. Modulated all-pass.
    const uint32_t increment = (uint32_t) I (58);
    // The phase advances once per two samples. The newer pair is read with the full step and the
    // older pair with the half step, so the delay glides within the block.
    const uint32_t half = modPhase[ch] + increment;
    modPhase[ch] += 2u * increment;
    const float depth = W (59);
    const float d = depth * modfx::triangle (modPhase[ch]);
    const float dHalf = depth * modfx::triangle (half);
    const float m[4] = { readB ((float) Q + d), readB ((float) Q + 1.0f + d), readB ((float) Q + 2.0f + dHalf),
                         readB ((float) Q + 3.0f + dHalf) };
    float v[4], y[4];

    for (int i = 0; i < 4; ++i)
    {
        // The diffused input joins the scaled cross read here, then passes an all-pass whose
        // delayed value is the modulated read. Its inner signal v goes back to memory A, from
        // where a later block fetches it.
        const float u = x[i] + W (5) * X[i];
        v[i] = u + W (6) * m[i];
        y[i] = m[i] - W (6) * v[i];
    }

    writeBlockA (P4, v);
    writeBlockA (P5, y);

    // 7. Memory-A all-pass.
    float a[4], b[4], q[4], y2[4];
    readBlockA (P6, a);
    readBlockA (P7, b);

    for (int i = 0; i < 4; ++i)
    {
        q[i] = a[i] + W (7) * b[i];
        y2[i] = b[i] - W (7) * q[i];
    }

    writeBlockA (P8, q);

    // 8. Damping, the oldest sample first.
    float damped[4];

    // The filter has memory, so it must run in time order; index 3 is the oldest sample because
    // blocks are stored newest first.
    for (int i = 3; i >= 0; --i)
    {
        damping[ch] = roomFlush (W (8) * y2[i] + W (9) * damping[ch]);
        damped[i] = damping[ch];
    }

    writeBlockA (P9, damped);

    // 9. Seven output taps.
    float out[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    for (int k = 0; k < 7; ++k)
    {
        float t[4];
        readBlockA (taps[k], t);
        for (int i = 0; i < 4; ++i)
            out[i] += W (51 + k) * t[i];
    }

    // A channel yields four samples every second call but two are played per call. The older two
    // go out now, the newer two wait in held and are sent by the next call, when the other channel
    // is processed.
    outputs[0][ch] = out[3];
    outputs[1][ch] = out[2];
    outputs[0][other] = held[other][0];
    outputs[1][other] = held[other][1];
    held[ch][0] = out[1];
    held[ch][1] = out[0];
}

//==============================================================================
void NordSpringReverb::prepare (double hostRate)
{
    const double rate = (std::isfinite (hostRate) && hostRate >= 1000.0) ? hostRate : 48000.0;
    bridge.prepare (rate, kNordChipRate);

    // Repeated calls keep the existing storage; clear then zeroes it.
    if (ring1.size() != 5000)
    {
        ring1.assign (5000, 0.0f);
        ring2.assign (5000, 0.0f);
        ring3.assign (3140, 0.0f);
    }

    clear();
}

void NordSpringReverb::clear()
{
    bridge.resetState();
    std::fill (ring1.begin(), ring1.end(), 0.0f);
    std::fill (ring2.begin(), ring2.end(), 0.0f);
    std::fill (ring3.begin(), ring3.end(), 0.0f);
    index1 = index2 = index3 = 0;
    std::fill (&inputBlock[0][0], &inputBlock[0][0] + 8, 0.0f);
    std::fill (&outputBlock[0][0], &outputBlock[0][0] + 8, 0.0f);
    counter = 0;
    biquadA = biquadB = {};
    biquadC[0] = biquadC[1] = {};

    for (auto& lane : cascade)
        for (auto& s : lane)
            s = {};

    std::fill (&laneOut[0][0], &laneOut[0][0] + 8, 0.0f);
    std::fill (&mix[0][0], &mix[0][0] + 4, 0.0f);
    lanes.clear();
}

// Handles one group of four frames. The conversion comes first and plays the mix left by the
// previous pass, so the output is one pass late. In the final mix the cross gain multiplies the
// room gain: 0.5 and 0.2 let the opposite channel in at 0.1.
void NordSpringReverb::pass()
{
    const auto& rec = *record;

    // 1. Conversion: the stored mix through the brightness filter, up-sampled on the output lanes; the input
    //    lanes decimated to two mono half-rate samples.
    float out[2][2];
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
            out[c][s] = biquadC[c].process (rec.biquadC, mix[c][s]);

    float input[2] = { 0.0f, 0.0f };

    for (int f = 0; f < 4; ++f)
    {
        const float l = lanes.process (0, inputBlock[f][0]);
        const float r = lanes.process (1, inputBlock[f][1]);
        outputBlock[f][0] = lanes.process (2, out[0][f >> 1]);
        outputBlock[f][1] = lanes.process (3, out[1][f >> 1]);

        if ((f & 1) == 0)
            input[f >> 1] = 0.5f * (l + r);
    }

    // 2. The return ring through the high-pass, then the pipelined dispersion cascade.
    const int n1 = 5000;
    // Saved before the cascade overwrites it, because the return ring is fed with the spring
    // signal of the previous pass.
    float previousSpring[2] = { laneOut[3][0], laneOut[3][1] };
    float laneIn[4][2];

    for (int s = 0; s < 2; ++s)
    {
        // Both samples are read before either is written, hence the added s. The two extra lengths
        // keep the sum positive: index 3 with distance 1000 gives 9003, which wraps to 4003.
        const float back = ring1[(size_t) ((index1 + s - rec.ring1Distance + 2 * n1) % n1)];
        laneIn[0][s] = biquadA.process (rec.biquadA, back);
        // Lanes 1 to 3 take what the lane before produced in the previous pass, so all inputs must
        // be gathered before any lane runs. Each hand-over adds two half-rate samples of delay.
        laneIn[1][s] = biquadB.process (rec.biquadB, laneOut[0][s]);
        laneIn[2][s] = laneOut[1][s];
        laneIn[3][s] = laneOut[2][s];
    }

    const float t = rec.t, u = rec.u;

    for (int lane = 0; lane < 4; ++lane)
        for (int s = 0; s < 2; ++s)
        {
            float x = laneIn[lane][s];

            for (int k = 0; k < rec.cascadeLength && k < 22; ++k)
            {
                auto& st = cascade[lane][k];
                // A second-order all-pass: its numerator is its denominator reversed, so it
                // changes the delay by frequency and leaves the level alone. Chained, the stages
                // smear an impulse into a chirp; a length of 22 gives 88 stages over the four
                // lanes.
                const float y = t * x + u * st.x1 + st.x2 - u * st.y1 - t * st.y2;
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = y;
                x = y;
            }

            laneOut[lane][s] = std::isfinite (x) ? x : 0.0f;
        }

    // 3. The return ring takes the previous spring signal and the mono input.
    for (int s = 0; s < 2; ++s)
    {
        ring1[(size_t) index1] = rec.ring1Feedback * previousSpring[s] + input[s];
        index1 = (index1 + 1) % n1;
    }

    // 4. The room ring: stereo, fed back by its own output.
    float room[2][2];

    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
        {
            // Left and right lie interleaved in one ring, so the distance counts words, two per
            // half-rate sample; an even distance stays on the same channel. The old word is read
            // before the write, and ring2Input scales this feedback while the spring signal enters
            // at full level.
            const int read = (index2 - rec.ring2Distance + 2 * 5000) % 5000;
            room[c][s] = ring2[(size_t) read];
            ring2[(size_t) index2] = rec.ring2Input * room[c][s] + laneOut[3][s];
            index2 = (index2 + 1) % 5000;
        }

    // 5. The third ring keeps the room path as the instrument's memory does; it does not change the sound.
    for (int s = 0; s < 2; ++s)
    {
        ring3[(size_t) index3] = room[0][s];
        index3 = (index3 + 1) % 3140;
    }

    // 6. Output mix.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
            mix[c][s] = rec.mixSpring * laneOut[3][s] + rec.mixRoom * room[c][s] + rec.mixCross * rec.mixRoom * room[1 - c][s];
}

} // namespace belvarion::nord
