/*
 * Renders the reference organ's sound two frames per pass. generator() turns twelve master phases
 * into 104 wheel outputs, clears the accumulators, runs processSlots() and updates the scanner
 * weights. output() then sums the wheels through the bus levels and applies vibrato, compensation,
 * filters and percussion. The two meet in shared words, with a wheel's output stored at 2 * wheel
 * + frame, so generator() has to finish first.
 */
#include "tests/nord/engines/NordOrganB3Reference.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord::reference
{
namespace
{
using namespace b3tables;

constexpr float toneFractionScale = 1.0f / 33554432.0f; // 2^-25

// Q31 product rounded to nearest, ties to even.
uint32_t toneQ31Multiply (uint32_t base, int32_t factor)
{
    const int64_t p = (int64_t) base * (int64_t) factor;
    // Adding 2^30 before the shift rounds to nearest. A tie leaves exactly 2^30 in the low 31
    // bits, and clearing bit 0 then picks the even neighbour: with factor 2^30, base 1 means 0.5
    // and ends as 0, base 3 means 1.5 and ends as 2.
    int64_t r = (p + (int64_t (1) << 30)) >> 31;
    if ((p & 0x7FFFFFFF) == (int64_t (1) << 30))
        r &= ~int64_t (1);
    return (uint32_t) r;
}

float toneWaveRead (const Word* table, uint32_t phase)
{
    // The top 7 bits pick one of 128 steps, the low 25 bits interpolate: phase 0x03000000 reads
    // halfway between words 1 and 2. Index 127 also reads word 128, so a table needs 129 words.
    const uint32_t index = phase >> 25;
    const float fraction = (float) (phase & 0x1FFFFFFu) * toneFractionScale;
    return (1.0f - fraction) * table[index].f + fraction * table[index + 1].f;
}

// Transposed direct form II: coefficients b0 b1 b2 a1 a2, then the two states.
float toneRunBiquad (Word* s, float x)
{
    const float y = s[0].f * x + s[5].f;
    s[5].f = s[1].f * x - s[3].f * y + s[6].f;
    s[6].f = s[2].f * x - s[4].f * y;
    return y;
}

// Direct form II tail section: p1 p2 g0 q1 q2, then w[n-1] and w[n-2].
float toneTailSection (Word* s, float x)
{
    // Feedback is added here, while toneRunBiquad() subtracts it, so the coefficient signs differ.
    // Both old states are still needed for y, hence the shift comes last.
    const float w = x + s[0].f * s[5].f + s[1].f * s[6].f;
    const float y = s[2].f * w + s[3].f * s[5].f + s[4].f * s[6].f;
    s[6].f = s[5].f;
    s[5].f = w;
    return y;
}

// FIR head on a ring history plus two tail sections fed with the sample that leaves the head.
float toneHeadAndTail (Word* head, Word* history, Word& indexWord, Word* tail, int taps, float x)
{
    // One word more than the taps: with 32 taps the loop reads x[n] to x[n - 31] in a ring of 33,
    // and read then stands on x[n - 32], which feeds the tail.
    const int length = taps + 1;
    int index = indexWord.i + 1;
    if (index >= length)
        index = 0;
    indexWord.i = index;
    history[index].f = x;
    float acc = 0.0f;
    int read = index;
    for (int k = 0; k < taps; ++k)
    {
        acc += head[k].f * history[read].f;
        read = read == 0 ? length - 1 : read - 1;
    }
    const float leaving = history[read].f;
    return acc + toneTailSection (tail + 7, toneTailSection (tail, leaving));
}

// Scanner line: sections after which each section count is read, the delay between sections, and the delays of
// the line's positions relative to the section outputs.
constexpr int toneSectionGap[9] = { 0, 1, 2, 8, 6, 6, 4, 4, 2 };
// sections selects the ring that runScanner() reads, 0 being the line's input; a negative value
// leaves the position unwritten.
struct ToneLinePosition
{
    int sections, delay;
};
constexpr ToneLinePosition toneLine[38] = {
    { 0, 0 }, { 0, 0 }, { 1, 1 }, { 1, 0 }, { 2, 1 }, { 2, 0 }, { 2, 3 }, { 2, 2 }, { 2, 5 }, { 2, 4 },
    { 2, 7 }, { 2, 6 }, { 3, 1 }, { 3, 0 }, { 3, 3 }, { 3, 2 }, { 3, 5 }, { 3, 4 }, { 4, 1 }, { 4, 0 },
    { 4, 3 }, { 4, 2 }, { 4, 5 }, { 4, 4 }, { 5, 1 }, { 5, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 },
    { 6, 1 }, { 6, 0 }, { -1, 0 }, { -1, 0 }, { 7, 1 }, { 7, 0 }, { 8, 1 }, { 8, 0 }
};
} // namespace

void NordOrganB3Reference::generator()
{
    using namespace b3tables::layout;
    const int32_t pitch = a (pitchFactor).i;
    uint32_t increments[12];
    for (int i = 0; i < 12; ++i)
        increments[i] = toneQ31Multiply (b (masterIncrements + i).u, pitch);

    for (int f = 0; f < 2; ++f)
    {
        for (int i = 0; i < 12; ++i)
        {
            // The phase advances even at gain 0, so a muted wheel comes back at the right point of
            // its turn.
            auto& phase = b (masterPhases + i).u;
            phase += increments[i];
            const float gain = a (layout::wheelGain + i).f;
            b (wheelOutputs + 2 * i + f).f = gain == 0.0f ? 0.0f : toneWaveRead (&b (waveRich), phase) * gain;
        }
        for (int g = 0; g < 23; ++g)
        {
            const int shift = b (groupShift + g).i;
            const Word* table = &b (b (groupWave + g).i);
            for (int m = 0; m < 4; ++m)
            {
                const int w = 12 + 4 * g + m;
                // These wheels follow a master phase: the shift multiplies its speed by a power of
                // two, and overflow drops whole turns. Group 5 with m = 2 is wheel 34 and follows
                // master 10.
                const uint32_t p = (b (masterPhases + (w - 12) % 12).u + b (phaseOffsets + w).u) << shift;
                const float gain = a (layout::wheelGain + w).f;
                b (wheelOutputs + 2 * w + f).f = gain == 0.0f ? 0.0f : toneWaveRead (table, p) * gain;
            }
        }
    }

    // output() adds accumulator words to the bus sums, so values left from the previous pass would
    // sound again.
    for (int k = 0; k < 6; ++k)
        b (accumulatorA + k).f = 0.0f;
    b (idle).f = 0.0f;
    b (idle + 1).f = 0.0f;
    processSlots();
    advanceScanner();
}

void NordOrganB3Reference::advanceScanner()
{
    using namespace b3tables::layout;
    const int32_t centre = b (scannerCentreAddress).i;
    for (int p = 0; p < 4; ++p)
    {
        auto& phase = b (scannerPhases + p);
        const int32_t before = phase.i;
        phase.u += 2u * (uint32_t) b (scannerRates + (p & 1)).i;
        // A change from positive to negative means the phase left the shaping table at its upper
        // end and re-enters at the lower one. It then serves the position eight further on, modulo
        // 32: 27 becomes 3.
        if (before > 0 && phase.i < 0)
            b (scannerPositions + p).i = (b (scannerPositions + p).i + 8) & 31;
    }
    // All four phases share the fraction of phase 1 (they stay whole quarter turns apart).
    const float shared = (float) (b (scannerPhases + 1).u & 0x1FFFFFFu) * toneFractionScale;
    for (int p = 0; p < 4; ++p)
    {
        const int32_t offset = b (scannerPhases + p).i >> 25;
        // The signed shift gives offsets -64 to 63 and v1 reads one further, so the table has to
        // cover -64 to 64.
        const float v0 = readWord (centre + offset).f;
        const float v1 = readWord (centre + offset + 1).f;
        b (scannerWeights + b (scannerPositions + p).i).f = v0 + shared * (v1 - v0);
    }
}

float NordOrganB3Reference::runScanner (float d)
{
    using namespace b3tables::layout;
    constexpr int ringLength = scannerRingLength;
    auto& indexWord = a (scannerRingIndex);
    // Wrapping by mask requires a ring length that is a power of two; it also folds the negative
    // positions that arise when a delay is subtracted.
    const int index = (indexWord.i + 1) & (ringLength - 1);
    indexWord.i = index;
    auto ring = [this] (int sections, int at) -> Word& {
        return a (scannerRings + sections * ringLength + (at & (ringLength - 1)));
    };

    const float c0 = a (allpassCoefficients).f;     // -a2
    const float c1 = a (allpassCoefficients + 1).f; // b2
    const float c2 = a (allpassCoefficients + 2).f; // -a1
    const float c3 = a (allpassCoefficients + 3).f; // b1
    const float c4 = a (allpassCoefficients + 4).f; // b0
    ring (0, index).f = d;
    for (int n = 1; n <= 8; ++n)
    {
        const float x = ring (n - 1, index - toneSectionGap[n]).f;
        auto& s1 = a (allpassStates + 2 * (n - 1));
        auto& s2 = a (allpassStates + 2 * (n - 1) + 1);
        const float y = c4 * x + s1.f;
        s1.f = c3 * x + c2 * y + s2.f;
        s2.f = c1 * x + c0 * y;
        ring (n, index).f = y;
    }
    for (int p = 0; p < 38; ++p)
        if (toneLine[p].sections >= 0)
            a (scannerLine + p).f = ring (toneLine[p].sections, index - toneLine[p].delay).f;

    const float* w = &b (scannerWeights).f;
    auto tap = [this] (int k) { return a (scannerLine + a (scannerTaps + k).i).f; };
    // The scanner runs up the nine taps and back down, so taps 1 to 7 each have two positions, tap
    // 3 for example 6 and 26, and the end taps one.
    float s = tap (0) * w[0] + tap (8) * w[16];
    for (int k = 1; k <= 7; ++k)
        s += tap (k) * (w[2 * k] + w[32 - 2 * k]);
    return s;
}

void NordOrganB3Reference::output (float* out)
{
    using namespace b3tables::layout;
    for (int f = 0; f < 2; ++f)
    {
        float d;
        if (bassMode)
        {
            // The bus words change meaning with the mode: here the upper bus starts at wheel 0 and
            // the percussion bus at wheel 12, otherwise both start at wheel 24.
            float busA = b (accumulatorA + f).f;
            for (int w = 0; w < 56; ++w)
                busA += b (wheelOutputs + 2 * w + f).f * a (upperBus + w).f;
            float busB = b (accumulatorB + f).f;
            for (int w = 12; w < 80; ++w)
                busB += b (wheelOutputs + 2 * w + f).f * a (percussionBus + w - 12).f;
            const float low = toneRunBiquad (&a (bassBiquad), busA);
            // The bass path takes the upper output filter with the factor 2 in place of 0.7.
            d = 2.0f * toneHeadAndTail (&a (upperHead), &a (upperHistory), a (upperHistoryIndex), &a (upperTail), 32,
                                        low + busB);
        }
        else
        {
            d = b (accumulatorA + f).f;
            for (int t = 0; t < 80; ++t)
                d += b (wheelOutputs + 2 * (24 + t) + f).f * a (upperBus + t).f;
        }

        // Scanner vibrato and chorus.
        const float s = runScanner (d);
        const float u = s + d * a (chorusDryMix).f;
        const float wet = a (toneDelay).f;
        a (toneDelay).f = toneRunBiquad (&a (toneBiquad), u);
        auto& m = a (vibratoSmoothed).f;
        // Closes 1 % of the gap per frame, so switching fades: 50 frames after switching off,
        // 0.99^50, about 0.61, remains.
        m = 0.99f * m + 0.01f * a (vibratoEnable).f;
        float v = wet * m + d * (1.0f - m);
        v = v - a (layout::mainCompensation).f * a (mainCompensationFactor).f * v;

        if (bassMode)
        {
            // The bass signal already passed the upper output filter before the vibrato, so it
            // skips that filter and the percussion here.
            out[f] = 8.0f * v;
            continue;
        }

        const float upperOut = 0.7f * toneHeadAndTail (&a (upperHead), &a (upperHistory), a (upperHistoryIndex),
                                                       &a (upperTail), 32, v);

        // Percussion.
        float bp = b (accumulatorB + f).f;
        for (int t = 0; t < 80; ++t)
            bp += b (wheelOutputs + 2 * (24 + t) + f).f * a (percussionBus + t).f;
        const float trigger = b (accumulatorTrigger + f).f;
        // Only the change of the trigger signal counts: a step from 0 to 0.5 adds 0.5 for one
        // frame and nothing while it holds.
        bp += trigger - a (triggerPrevious).f;
        a (triggerPrevious).f = trigger;
        const float x1 = toneRunBiquad (&a (percussionBiquad1), bp);
        const float shaped = x1 - 16.0f * x1 * x1 * x1;
        const float delayed = a (shaperDelay).f;
        a (shaperDelay).f = shaped;
        const float y2 = toneRunBiquad (&a (percussionBiquad2), delayed);
        const float p = y2 - 2.0f * y2 * y2;

        const bool recharge = a (envelopeState).f > 0.0f;
        const int coefficients = recharge ? rechargeCoefficients : decayCoefficients;
        auto& env = a (envelopeValue).f;
        // The recursion may head for a value beyond the limits, where the clamp stops it. Below 0
        // the envelope keeps running, but g holds at 0 and the percussion is fully silent.
        env = std::clamp (env * a (coefficients).f + a (coefficients + 1).f, -1.0f, 1.0f);
        const float g = std::max (0.0f, env);
        const float q = p * g * g * a (percussionLevel).f;
        const float softFlag = a (layout::percussionSoft).f;
        float perc = toneRunBiquad (&a (softBiquad), q) * softFlag + q * (1.0f - softFlag);
        perc -= a (layout::percussionCompensation).f * a (percussionCompensationFactor).f * perc;
        const float percOut = toneHeadAndTail (&a (percussionHead), &a (percussionHistory), a (percussionHistoryIndex),
                                               &a (percussionTail), 60, perc);

        out[f] = 8.0f * (upperOut * a (mainUnderPercussion).f + 16.0f * percOut);
    }
}

void NordOrganB3Reference::renderPass (float* out)
{
    generator();
    output (out);
    // The control clock ticks once in five passes, that is ten frames, and after the audio, so its
    // changes are first heard in the next pass.
    if (++tickPhase >= 5)
    {
        tickPhase = 0;
        tickControlClock();
    }
}

} // namespace belvarion::nord::reference

