/*
 * Turns pairs of mono samples into pairs of stereo frames by simulating a speaker cabinet with two
 * rotors, the drum at index 0 and the horn at index 1. setSpeed picks target speeds and the way to
 * stop, stepRotor moves the speeds toward them once per 1200 passes, and advancePhases turns the
 * resulting increments into angles. Phases are unsigned 32-bit values in which a full turn is
 * 2^32, so wraparound is plain overflow. pass reads delays and levels from curves indexed by those
 * angles; advanceIdle moves the same rotor state without audio and then empties the audio
 * memories.
 */
#include "nord/fx/NordRotary.h"

namespace belvarion::nord
{

namespace
{
    // The top 6 bits of the phase select one of 64 segments and the next 21 bits interpolate
    // inside it; the lowest 5 bits are dropped. Phase 0x82000000 gives i = 32 and f = 0.5. Entry
    // 64 is the end point of the last segment, so i + 1 stays in range.
    float rotaryCurveAt (const std::array<float, 65>& curve, uint32_t phase) noexcept
    {
        const int i = (int) (phase >> 26);
        const float f = (float) ((phase >> 5) & 0x1FFFFFu) * (1.0f / 2097152.0f);
        return curve[(size_t) i] + (curve[(size_t) i + 1] - curve[(size_t) i]) * f;
    }

    // Works in 31-bit fixed point: 7 index bits and 24 fraction bits, so 0.25 lands exactly on
    // entry 32. The clamp just below 1 keeps i at 127 or less, which leaves entry 128 for the
    // interpolation.
    float rotaryTableAt (const std::array<float, 129>& t, float position) noexcept
    {
        const auto fixed = (int64_t) ((double) std::clamp (position, 0.0f, 0.99999994f) * 2147483648.0);
        const int i = (int) (fixed >> 24);
        const float f = (float) (fixed & 0xFFFFFF) * (1.0f / 16777216.0f);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * f;
    }

    // Maps -1..1 onto 0..1024 with zero input at entry 512. The limit of 1023 on the index matters
    // if the sum rounds up to 1024: i + 1 then still ends at entry 1024.
    float rotaryShape (float x) noexcept
    {
        const auto& t = rotarytables::shaper();
        const float p = 512.0f + std::clamp (x, -0.9999999f, 0.9999999f) * 512.0f;
        const int i = std::min ((int) p, 1023);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (p - (float) i);
    }

    /** The smoothing section of one Doppler tap: a clamped two-state low-pass. */
    float rotarySmooth (float (&s)[2], float x, float c, float damping) noexcept
    {
        // The first state moves before the second is computed from it, so swapping these lines
        // changes the response. At rest s[1] is 0 and s[0] equals x, giving unity gain for steady
        // input within the clamp range.
        s[0] += c * s[1];
        s[1] = std::clamp (s[1] + c * (x - s[0] - damping * s[1]), -1.0f, 1.0f);
        s[0] = std::clamp (s[0], -1.0f, 1.0f);
        return s[0];
    }
} // namespace

NordRotary::NordRotary()
{
    reload();
}

float NordRotary::biquad (Biquad& s, const float* c, float x) noexcept
{
    const float y = c[0] * x + c[1] * s.x1 + c[2] * s.x2 - c[3] * s.y1 - c[4] * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = std::isfinite (y) ? y : 0.0f;
    return s.y1;
}

// Restores the power-up state of both rotors, the stop mode and the audio path. Decelerations and
// brake offsets are negative because stepRotor adds them.
void NordRotary::reload()
{
    auto& h = rotors[1];
    h = {};
    h.slow = 0.8;
    h.fast = 7.0;
    h.acceleration = 0.34;
    h.deceleration = -0.395;
    h.brakeMultiplier = 0.94;
    h.brakeOffset = -0.045;

    auto& d = rotors[0];
    d = {};
    d.slow = 0.73;
    d.fast = 6.5;
    d.acceleration = 0.05;
    d.deceleration = -0.109;
    d.brakeMultiplier = 0.994;
    d.brakeOffset = -0.009;

    wobblePhase = wobbleIncrement = 0;
    // Zero makes the next pass step the rotors at once instead of waiting up to 1200 passes.
    passCounter = 0;
    freeStop = true;
    stopping = false;
    lastSpeed = 64;
    // A value outside 0..127 ensures that the next setSpeed call is not dropped as a repeat, even
    // for speed 0.
    appliedSpeed = -1;
    closeTarget = close = 0.0f;
    driveTarget[0] = driveTarget[1] = drive[0] = drive[1] = 0.0f;
    engage = 0.5f;
    engageStep = 0.01f;
    clearAudio();
}

// Empties filters, rings and the peak meter but leaves rotor speeds, angles and drive settings
// alone, so it can be used while the rotors keep turning. The fill lengths must match the array
// sizes: the 28 tap values are 2 microphones x 7 taps x 2 states.
void NordRotary::clearAudio()
{
    inputPeak = 0.0f;
    inputFilter = drumFilter = {};
    peaking[0] = peaking[1] = lowPass[0] = lowPass[1] = {};
    std::fill (doppler, doppler + 128, 0.0f);
    std::fill (&hornRing[0][0], &hornRing[0][0] + 512, 0.0f);
    std::fill (&speakerRing[0][0], &speakerRing[0][0] + 2048, 0.0f);
    std::fill (&tapState[0][0][0], &tapState[0][0][0] + 28, 0.0f);
    speakers[0] = speakers[1] = {};
    dopplerIndex = hornIndex = speakerIndex = 0;
}

// Splits the turn into 128 steps: value 32 becomes 2^30, a quarter turn. It also ends free
// stopping, so a later speed of 0 seeks this angle.
void NordRotary::setStopAngle (int value)
{
    freeStop = false;
    rotors[0].stopPosition = rotors[1].stopPosition = (uint32_t) value << 25;
}

void NordRotary::refreshIncrements()
{
    for (auto& r : rotors)
        r.increment = incrementFor (r.speed);
    // The wobble runs at 0.5752424 of the horn increment, computed without its low 8 bits. A horn
    // increment of 19478272 becomes 76087, then 43768, then 11204608.
    wobbleIncrement = (uint32_t) ((int64_t) std::trunc ((double) (rotors[1].increment >> 8) * 0.5752424) * 256);
}

void NordRotary::setSpeed (int speed)
{
    speed = std::clamp (speed, 0, 127);

    if (speed == appliedSpeed)
        return;

    const int previous = appliedSpeed < 0 ? 0 : appliedSpeed;
    appliedSpeed = speed;

    if (speed > 0)
    {
        for (auto& r : rotors)
        {
            // Two straight lines meet at 64: 0..64 covers standstill to slow, 64..127 covers slow
            // to fast. For the horn, 32 gives 0.4 and 96 gives about 3.95.
            r.target = speed <= 64 ? (double) speed / 64.0 * r.slow : r.slow + (speed - 64) / 63.0 * (r.fast - r.slow);

            // State 3 runs on a fixed increment unrelated to r.speed, so the increment must be
            // rebuilt before normal ramping resumes.
            if (r.state == 3)
                r.increment = incrementFor (r.speed);

            r.state = 0;
            r.held = false;
        }

        wobbleIncrement = (uint32_t) ((int64_t) std::trunc ((double) (rotors[1].increment >> 8) * 0.5752424) * 256);
        stopping = false;
        lastSpeed = speed;
        return;
    }

    for (auto& r : rotors)
        r.target = 0.0;

    // A free stop leaves the targets at 0, and the brake branch of stepRotor brings the rotors to
    // rest at whatever angle they reach.
    if (previous == 0 || freeStop)
        return;

    stopping = true;
    const auto near = [] (const Rotor& r)
    {
        const uint32_t d = r.phase - r.stopPosition;
        // Takes the shorter way round the circle, so angles on either side of the wrap compare
        // correctly. The limit 2^25 is 1/128 of a turn, one step of setStopAngle.
        return std::min (d, 0u - d) <= (1u << 25);
    };

    if (near (rotors[0]) && near (rotors[1]))
        return;

    // A rotor needs to keep moving to reach its angle, so it aims for slow speed rather than 0
    // until it gets there.
    for (auto& r : rotors)
        r.target = r.slow;

    // With nothing sounding through the stage the rotors may snap to their angles at once.
    if (inputPeak < 0.003f)
    {
        for (auto& r : rotors)
        {
            r.state = 3;
            r.held = true;
            // One full turn takes at most 221 passes at this rate, fewer than the 1200 between
            // rotor steps. The wobble value below is this increment put through the usual ratio.
            r.increment = 19478272u;
        }

        wobbleIncrement = 11204608u;
        return;
    }

    for (auto& r : rotors)
        r.state = 1;
}

// Advances one rotor's stop sequence and speed ramp, returning true when the increment was
// rewritten. State 0 is plain ramping, 1 slows down and waits for the approach, 2 creeps to the
// angle, and 3 runs there at the fixed increment.
bool NordRotary::stepRotor (Rotor& r, int)
{
    if (r.state == 2)
    {
        r.held = true;

        // Exact equality can be tested because advanceRotor pins the phase to stopPosition instead
        // of letting it run past.
        if (r.phase == r.stopPosition)
        {
            r.state = 0;
            r.speed = r.target = 0.0;
            r.held = false;
            r.increment = 0;
            return true;
        }
    }
    else if (r.state == 1)
    {
        if (r.speed <= r.target)
        {
            // The unsigned difference is read as signed, so a positive value means the angle is
            // still ahead. The limit of 2^28 on the half distance starts the creep within about an
            // eighth of a turn.
            const auto half = (int32_t) (r.stopPosition - r.phase) / 2;

            if (half >= 0 && half <= (1 << 28))
            {
                r.target = 0.5 * r.slow;
                r.state = 2;
            }
        }
    }
    else if (r.state == 3)
    {
        if (r.phase == r.stopPosition)
        {
            r.state = 0;
            r.speed = r.target = 0.0;
            r.held = false;
            r.increment = 0;
            return true;
        }

        return false;
    }

    const double before = r.speed;

    if (r.speed < r.target)
        r.speed = std::min (r.speed + r.acceleration, r.target);
    else if (r.speed > r.target)
    {
        if (r.target > 0.0)
            r.speed = std::max (r.speed + r.deceleration, r.target);
        else
        {
            // The constant offset lets the speed reach exactly 0, which multiplying alone would
            // only approach; it shrinks at low speed for a softer landing. From 0.8 the horn goes
            // to 0.94 x 0.8 - 0.045 = 0.707.
            const double offset = r.speed > 0.2 ? r.brakeOffset : (r.speed > 0.05 ? r.brakeOffset / 3.0 : r.brakeOffset / 5.0);
            r.speed = std::max (0.0, r.brakeMultiplier * r.speed + offset);
        }
    }

    if (r.speed != before)
    {
        r.increment = incrementFor (r.speed);
        return true;
    }

    return false;
}

void NordRotary::advanceRotor (Rotor& r, int64_t passes)
{
    // The product is kept in 64 bits so that a long idle stretch is compared with the distance
    // before it wraps.
    const uint64_t travel = (uint64_t) r.increment * (uint64_t) passes;

    if (stopping && (r.state == 2 || r.state == 3))
    {
        // Unsigned subtraction gives the forward distance even across the wrap. Once the rotor has
        // arrived the distance is 0, so further calls hold it there until stepRotor ends the stop.
        const uint32_t distance = r.stopPosition - r.phase;

        if (travel >= distance)
        {
            r.phase = r.stopPosition;
            return;
        }
    }

    r.phase += (uint32_t) travel;
}

void NordRotary::advancePhases (int64_t passes)
{
    advanceRotor (rotors[0], passes);
    advanceRotor (rotors[1], passes);
    wobblePhase += (uint32_t) ((uint64_t) wobbleIncrement * (uint64_t) passes);
}

// Catches up on passes that produced no sound, cutting them where the rotor step falls due so
// speeds change at the same points as in pass. With passCounter at 1000, 500 passes run as 200, a
// step, then 300.
void NordRotary::advanceIdle (int passes)
{
    if (passes < 1)
        return;

    int64_t remaining = passes;
    int steps = 0;

    while (remaining > 0)
    {
        if (passCounter == 0 && steps < 2000)
        {
            stepRotor (rotors[1], 1);
            stepRotor (rotors[0], 0);
            wobbleIncrement = rotors[1].state == 3 ? wobbleIncrement
                                                   : (uint32_t) ((int64_t) std::trunc ((double) (rotors[1].increment >> 8) * 0.5752424) * 256);
            ++steps;
        }

        // After 2000 steps the remainder is covered in one chunk at the current increments, which
        // bounds the work for very long gaps.
        const int64_t chunk = steps < 2000 ? std::min<int64_t> (remaining, 1200 - passCounter) : remaining;
        advancePhases (chunk);
        passCounter = (int) ((passCounter + chunk) % 1200);
        remaining -= chunk;
    }

    // The rings hold sound from before the gap. Clearing also zeroes inputPeak, so a stop
    // requested right afterwards takes the quick route in setSpeed.
    clearAudio();
}

// Continues the speaker response beyond the FIR head with four second-order sections in series,
// fed from tailPosition samples back. Each section keeps two states between calls, so it must run
// once per sample.
float NordRotary::SpeakerState::tail (const float* ring, int index, const rotarytables::Speaker& speaker) noexcept
{
    float u = ring[(index - speaker.tailPosition) & 511];

    for (int k = 0; k < 4; ++k)
    {
        const float* c = speaker.sections[k];
        const float y = c[0] * u + s[k][0];
        s[k][0] = c[1] * u - c[2] * y + s[k][1];
        s[k][1] = c[3] * u - c[4] * y;
        u = y;
    }

    return std::isfinite (u) ? u * speaker.tailGain : 0.0f;
}

float NordRotary::hornTap (const float* ring, int write, float delay) const noexcept
{
    // The limit of 250 keeps the older neighbour, at most 251 back, inside the 256-entry ring. A
    // delay of 2.25 mixes 0.75 of the sample 2 back with 0.25 of the one 3 back.
    const float d = std::clamp (delay, 0.0f, 250.0f);
    const int i = (int) d;
    const float f = d - (float) i;
    return (1.0f - f) * ring[(write - i) & 255] + f * ring[(write - i - 1) & 255];
}

// Handles two consecutive input samples with one set of rotor angles. Rotor stepping and phase
// movement come first, so the curves below see the new angles.
void NordRotary::pass (float in0, float in1, float (*out)[2])
{
    const auto& block = rotarytables::kBlock;

    if (passCounter == 0)
    {
        stepRotor (rotors[1], 1);
        stepRotor (rotors[0], 0);

        if (rotors[1].state != 3)
            wobbleIncrement = (uint32_t) ((int64_t) std::trunc ((double) (rotors[1].increment >> 8) * 0.5752424) * 256);
    }

    passCounter = passCounter + 1 >= 1200 ? 0 : passCounter + 1;
    // A decaying peak hold; setSpeed reads it to decide whether the rotors can move quickly to
    // their angles.
    inputPeak = std::max (inputPeak * block.peakDecay, std::max (std::abs (in0), std::abs (in1)));
    advancePhases (1);

    const auto& hornT = rotarytables::hornTables();
    const auto& bassT = rotarytables::bassTables();
    // The second microphone sees the same rotor at a fixed angular offset, and the sum may wrap
    // freely.
    const uint32_t hornPh[2] = { rotors[1].phase, rotors[1].phase + block.hornMicOffset };
    const uint32_t drumPh[2] = { rotors[0].phase, rotors[0].phase + block.drumMicOffset };

    // Input filter, smoothing, drive.
    const float ins[2] = { biquad (inputFilter, block.inputBiquad, in0), biquad (inputFilter, block.inputBiquad, in1) };

    for (int i = 0; i < 2; ++i)
        drive[i] = modfx::smooth (drive[i], std::clamp (driveTarget[i], 0.0f, 1.0f), block.driveSmoothing);

    close = modfx::smooth (close, std::clamp (closeTarget, 0.0f, 1.0f), block.driveSmoothing);

    const float hornPre = rotaryTableAt (rotarytables::driveIn(), drive[0]);
    const float hornPost = rotaryTableAt (rotarytables::driveOutHorn(), drive[0]);
    const auto drumFixed = (int64_t) ((double) std::clamp (drive[1], 0.0f, 0.99999994f) * 2147483648.0);
    const float drumFrac = (float) (drumFixed & 0xFFFFFF) * (1.0f / 16777216.0f);
    const auto& din = rotarytables::driveIn();
    const float drumPre = din[0] + (din[1] - din[0]) * drumFrac;
    const float drumPost = rotaryTableAt (rotarytables::driveOutBass(), drive[1]);

    float hornPath[2], drumPath[2];

    for (int s = 0; s < 2; ++s)
    {
        hornPath[s] = rotaryShape (ins[s] * hornPre) * hornPost;
        drumPath[s] = rotaryShape (ins[s] * drumPre) * drumPost;
    }

    // Speaker response: FIR head plus tail, on the scaled samples.
    const rotarytables::Speaker* speakerOf[2] = { &rotarytables::woofer(), &rotarytables::driver() };
    float* paths[2] = { drumPath, hornPath };

    for (int s = 0; s < 2; ++s)
    {
        // One write index serves both rings, so it advances per sample and not per path.
        speakerIndex = (speakerIndex + 1) & 511;

        for (int p = 0; p < 2; ++p)
        {
            float* ring = speakerRing[p];
            const float x = paths[p][s] * (1.0f / 128.0f);
            ring[speakerIndex] = x;
            // The second copy, 512 entries higher, lets the 360-tap loop read backwards without
            // masking: with speakerIndex 0 it runs from entry 512 down to 153.
            ring[speakerIndex + 512] = x;
            const float* taps = speakerOf[p]->taps;
            const float* newest = ring + speakerIndex + 512;
            float head = 0.0f;

            for (int k = 0; k < 360; ++k)
                head += taps[k] * newest[-k];

            paths[p][s] = (head + speakers[p].tail (ring, speakerIndex, *speakerOf[p])) * 128.0f;
        }
    }

    // Drum: the resonance, the Doppler ring and four taps per microphone.
    for (int s = 0; s < 2; ++s)
    {
        dopplerIndex = (dopplerIndex + 1) & 127;
        doppler[dopplerIndex] = biquad (drumFilter, block.drumBiquad, drumPath[s]);
    }

    float drumMic[2] = { 0.0f, 0.0f };

    for (int m = 0; m < 2; ++m)
        for (int g = 0; g < 4; ++g)
        {
            // In each group of four curves, the first gives the delay and the third the level. The
            // 120 limit keeps the older neighbour inside the 128-entry ring.
            const float delay = std::clamp (rotaryCurveAt (bassT[(size_t) (4 * g)], drumPh[m]), 0.0f, 120.0f);
            const int i = (int) delay;
            const float f = delay - (float) i;
            const float tap = (1.0f - f) * doppler[(dopplerIndex - i) & 127] + f * doppler[(dopplerIndex - i - 1) & 127];
            const float smoothed = rotarySmooth (tapState[m][g], tap, 1.0f - block.dopplerSmoothing, block.dopplerDamping);
            drumMic[m] += smoothed * rotaryCurveAt (bassT[(size_t) (4 * g + 2)], drumPh[m]) * 0.35f;
        }

    // Horn: two rings, three taps per microphone moved by the wobble, then the amplitude curves.
    for (int s = 0; s < 2; ++s)
    {
        hornIndex = (hornIndex + 1) & 255;
        hornRing[0][hornIndex] = hornPath[s];
        hornRing[1][hornIndex] = hornPath[s];
    }

    // Reading the phase as signed and taking its magnitude gives a triangle from 0 to 1, which
    // adds about 0.008 to 1.008 samples to the horn delays. Phase 0x40000000 gives 0.5078125.
    const float wobble = 0.0078125f + std::abs ((float) (int32_t) wobblePhase * 4.656612873e-10f);
    const float tapWeights[3] = { block.micWeights[0], block.micWeights[2], block.micWeights[4] };
    float hornMic[2];

    for (int m = 0; m < 2; ++m)
    {
        float sum = 0.0f;

        for (int k = 0; k < 3; ++k)
        {
            const float tap = hornTap (hornRing[m], hornIndex, rotaryCurveAt (hornT[(size_t) k], hornPh[m]) + wobble);
            // Horn taps use smoothing states 4..6 of each microphone, after the drum's 0..3.
            sum += rotarySmooth (tapState[m][4 + k], tap, 0.8f, 0.7f) * tapWeights[k] * 0.5f;
        }

        // close fades between two curve sets, 3 and 5 at 0, 4 and 6 at 1. A and B then set how
        // much unfiltered signal passes, while both filters keep running so their states stay
        // current.
        const float A = close * rotaryCurveAt (hornT[4], hornPh[m]) + (1.0f - close) * rotaryCurveAt (hornT[3], hornPh[m]);
        const float B = close * rotaryCurveAt (hornT[6], hornPh[m]) + (1.0f - close) * rotaryCurveAt (hornT[5], hornPh[m]);
        const float r1 = A * sum + (1.0f - A) * biquad (peaking[m], block.peakingFilter, sum);
        hornMic[m] = B * r1 + (1.0f - B) * biquad (lowPass[m], block.lowPassFilter, r1);
    }

    // The microphones are evaluated once per pass, after both samples have entered the rings, so
    // both output frames carry the same value.
    for (int s = 0; s < 2; ++s)
    {
        out[s][0] = (hornMic[0] + drumMic[0]) * block.outputGain[0];
        out[s][1] = (hornMic[1] + drumMic[1]) * block.outputGain[1];
    }
}

} // namespace belvarion::nord
