#include "nord/engines/NordOrganB3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if BELVARION_B3_SSE2
 #include "dsp/FloatPairLoad.h"

 #include <emmintrin.h>
#endif

namespace belvarion::nord
{
namespace
{
using namespace b3tables;

constexpr float toneFractionScale = 1.0f / 33554432.0f; // 2^-25

// Q31 product rounded to nearest, ties to even.
uint32_t toneQ31Multiply (uint32_t base, int32_t factor)
{
    const int64_t p = (int64_t) base * (int64_t) factor;
    int64_t r = (p + (int64_t (1) << 30)) >> 31;
    if ((p & 0x7FFFFFFF) == (int64_t (1) << 30))
        r &= ~int64_t (1);
    return (uint32_t) r;
}

float toneWaveRead (const Word* table, uint32_t phase)
{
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
    const float w = x + s[0].f * s[5].f + s[1].f * s[6].f;
    const float y = s[2].f * w + s[3].f * s[5].f + s[4].f * s[6].f;
    s[6].f = s[5].f;
    s[5].f = w;
    return y;
}

uint32_t toneBits (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Notes an input of an output filter in its doubled history (see NordOrganB3::OutputLine) and counts it in the
// run of zeros.
void toneLineWrite (NordOrganB3::OutputLine& line, int length, int index, float x)
{
    line.samples[(size_t) index] = x;
    line.samples[(size_t) (index + length)] = x;
    line.zeroRun = x == 0.0f ? std::min (line.zeroRun + 1, length) : 0;
}

// FIR head on a ring history plus two tail sections fed with the sample that leaves the head.
float toneHeadAndTail (NordOrganB3::OutputLine& line, Word* head, Word* history, Word& indexWord, Word* tail, int taps,
                       float x)
{
    const int length = taps + 1;
    int index = indexWord.i + 1;
    if (index >= length)
        index = 0;
    indexWord.i = index;
    history[index].f = x;
    toneLineWrite (line, length, index, x);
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

// toneHeadAndTail for two consecutive frames, the FIR sums of both running side by side in four partial sums each
// (tap k in sum k mod 4, taps in rising order): the results differ from two calls in a row only by the rounding of
// the reordered additions. The windows are read from the doubled history: tap k of the second frame reads the
// sample k frames before its input, of the first frame one frame earlier. Each block of four taps is held reversed,
// so that one load of four consecutive samples meets its taps: lane j of a block carries tap 4q + 3 - j, and the
// sum of lane j is partial sum 3 - j.
void toneHeadAndTailTwoFrames (NordOrganB3::OutputLine& line, Word* history, Word& indexWord, Word* tail, int taps,
                               const float (&x)[2], float (&y)[2])
{
    const int length = taps + 1;
    const int first = indexWord.i + 1 >= length ? 0 : indexWord.i + 1;
    const int second = first + 1 >= length ? 0 : first + 1;
    // The first frame's leaving sample sits where the second frame's input goes.
    const float leavingFirst = line.samples[(size_t) second];
    history[first].f = x[0];
    history[second].f = x[1];
    indexWord.i = second;
    toneLineWrite (line, length, first, x[0]);
    toneLineWrite (line, length, second, x[1]);
    const float leavingSecond = line.samples[(size_t) second + 1];

    float sum0 = 0.0f, sum1 = 0.0f;
    if (line.zeroRun < length)
    {
        const float* newest = line.samples.data() + second + length;
        const float* h = line.taps.data();
        float acc0[4], acc1[4];
#if BELVARION_B3_SSE2
        __m128 lanes0 = _mm_setzero_ps(), lanes1 = _mm_setzero_ps();
        for (int q = 0; q < taps; q += 4)
        {
            const __m128 t = _mm_loadu_ps (h + q);
            lanes0 = _mm_add_ps (lanes0, _mm_mul_ps (t, _mm_loadu_ps (newest - q - 4)));
            lanes1 = _mm_add_ps (lanes1, _mm_mul_ps (t, _mm_loadu_ps (newest - q - 3)));
        }
        _mm_storeu_ps (acc0, lanes0);
        _mm_storeu_ps (acc1, lanes1);
#else
        for (int j = 0; j < 4; ++j)
            acc0[j] = acc1[j] = 0.0f;
        for (int q = 0; q < taps; q += 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                acc0[j] += h[q + j] * newest[j - q - 4];
                acc1[j] += h[q + j] * newest[j - q - 3];
            }
        }
#endif
        sum0 = (acc0[3] + acc0[2]) + (acc0[1] + acc0[0]);
        sum1 = (acc1[3] + acc1[2]) + (acc1[1] + acc1[0]);
    }
    // The tail sections, unless they have settled for these very inputs (see OutputLine::tailsSettled).
    const uint32_t inputs[2] = { toneBits (leavingFirst), toneBits (leavingSecond) };
    if (! line.tailsSettled || inputs[0] != line.settledInputs[0] || inputs[1] != line.settledInputs[1])
    {
        const uint32_t before[4] = { tail[5].u, tail[6].u, tail[12].u, tail[13].u };
        line.settledOutputs[0] = toneTailSection (tail + 7, toneTailSection (tail, leavingFirst));
        line.settledOutputs[1] = toneTailSection (tail + 7, toneTailSection (tail, leavingSecond));
        line.settledInputs = { inputs[0], inputs[1] };
        line.tailsSettled = before[0] == tail[5].u && before[1] == tail[6].u && before[2] == tail[12].u
                            && before[3] == tail[13].u;
        // Settled, the tails give these two values for as long as the same inputs come. A residue below the
        // smallest normal number is nothing anyone hears, and added in every frame it would cost each frame a slow
        // step of the processor wherever denormal numbers are not flushed: it is kept as zero.
        if (line.tailsSettled)
            for (auto& settled : line.settledOutputs)
                if (std::abs (settled) < std::numeric_limits<float>::min())
                    settled = 0.0f;
    }
    y[0] = sum0 + line.settledOutputs[0];
    y[1] = sum1 + line.settledOutputs[1];
}

// Scanner line: sections after which each section count is read, the delay between sections, and the delays of
// the line's positions relative to the section outputs.
constexpr int toneSectionGap[9] = { 0, 1, 2, 8, 6, 6, 4, 4, 2 };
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

#if BELVARION_B3_SSE2
inline NordOrganB3::FourWheels NordOrganB3::toneFourWheels (int w, const uint32_t (&phases)[2][12], Word* outputs)
{
    // The scalar wheel read of four lanes: the same integer steps and the same float operations in the same order,
    // so every lane gives exactly what toneWaveRead gives.
    using namespace b3tables::layout;
    const bool masters = w < 12;
    const auto& shape = wheelShapes[(size_t) w];
    const int master = masters ? w : shape.master;
    const Word* table = &b (masters ? waveRich : shape.wave);
    const __m128i offsets = masters ? _mm_setzero_si128() : _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&wheelOffsets[(size_t) w]));
    const __m128i shift = _mm_cvtsi32_si128 (masters ? 0 : shape.shift);
    const __m128 gains = _mm_loadu_ps (&a (layout::wheelGain + w).f);
    const __m128 silent = _mm_cmpeq_ps (gains, _mm_setzero_ps());
    const __m128 scale = _mm_set1_ps (toneFractionScale);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128i fractionMask = _mm_set1_epi32 (0x1FFFFFF);

    __m128 frame[2];
    for (int f = 0; f < 2; ++f)
    {
        const __m128i base = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&phases[f][master]));
        const __m128i p = _mm_sll_epi32 (_mm_add_epi32 (base, offsets), shift);
        const __m128i indices = _mm_srli_epi32 (p, 25);
        const int i0 = _mm_cvtsi128_si32 (indices);
        const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (indices, 0x55));
        const int i2 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (indices, 0xAA));
        const int i3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (indices, 0xFF));
        const __m128 fraction = _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (p, fractionMask)), scale);
        // Each lane's two neighbouring table words in one load, then split into the lower and upper words.
        const auto pair = [table] (int i) { return realtime::loadFloatPair (&table[i].f); };
        const __m128 first = _mm_movelh_ps (pair (i0), pair (i1));
        const __m128 second = _mm_movelh_ps (pair (i2), pair (i3));
        const __m128 lower = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 upper = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 value = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, fraction), lower), _mm_mul_ps (fraction, upper));
        frame[f] = _mm_andnot_ps (silent, _mm_mul_ps (value, gains));
    }

    const FourWheels interleaved { _mm_unpacklo_ps (frame[0], frame[1]), _mm_unpackhi_ps (frame[0], frame[1]) };
    _mm_storeu_ps (&outputs[2 * w].f, interleaved.first);
    _mm_storeu_ps (&outputs[2 * w + 4].f, interleaved.second);
    return interleaved;
}
#endif

void NordOrganB3::generator()
{
    using namespace b3tables::layout;
    const int32_t pitch = a (pitchFactor).i;
    if (! incrementsValid || pitch != incrementsPitch)
    {
        // The increments change with the pitch factor alone (the base increments are constant).
        for (int i = 0; i < 12; ++i)
            increments[(size_t) i] = toneQ31Multiply (b (masterIncrements + i).u, pitch);
        incrementsPitch = pitch;
        incrementsValid = true;
    }

    // The twelve master phases of both frames first: every other wheel is one of them shifted by octaves.
    // Four at a time where the processor has SSE2: the wheel lanes then read them back in the pieces they were
    // written in, which the processor forwards straight from the stores.
    alignas (16) uint32_t phases[2][12];
#if BELVARION_B3_SSE2
    for (int i = 0; i < 12; i += 4)
    {
        auto* phase = reinterpret_cast<__m128i*> (&b (masterPhases + i).u);
        const __m128i step = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&increments[(size_t) i]));
        const __m128i frame0 = _mm_add_epi32 (_mm_loadu_si128 (phase), step);
        const __m128i frame1 = _mm_add_epi32 (frame0, step);
        _mm_store_si128 (reinterpret_cast<__m128i*> (&phases[0][i]), frame0);
        _mm_store_si128 (reinterpret_cast<__m128i*> (&phases[1][i]), frame1);
        _mm_storeu_si128 (phase, frame1);
    }
#else
    for (int f = 0; f < 2; ++f)
    {
        for (int i = 0; i < 12; ++i)
        {
            auto& phase = b (masterPhases + i).u;
            phase += increments[(size_t) i];
            phases[f][i] = phase;
        }
    }
#endif

    // A wheel's output depends on its phase and gain alone, so only the wheels something reads this pass are worked
    // out: the ones the contact slots read, then the output's bus range.
    auto* outputs = &b (wheelOutputs);
    const auto wheelOutput = [&] (int w, int f) {
        const float gain = a (layout::wheelGain + w).f;
        if (gain == 0.0f)
            return 0.0f;
        if (w < 12)
            return toneWaveRead (&b (waveRich), phases[f][w]) * gain;
        const auto& shape = wheelShapes[(size_t) w];
        return toneWaveRead (&b (shape.wave), (phases[f][shape.master] + shape.offset) << shape.shift) * gain;
    };

    for (int k = 0; k < 6; ++k)
        b (accumulatorA + k).f = 0.0f;
    b (idle).f = 0.0f;
    b (idle + 1).f = 0.0f;

    if (! allSlotsPinned)
    {
        for (int k = 0; k < kSlotCount; ++k)
        {
            const int32_t w = (slotParameter (k, slotSource).i - imageBAddress (wheelOutputs)) >> 1;
            if (! quietSlots[(size_t) k].pinned && w >= 0 && w < kWheelCount)
            {
                outputs[2 * w].f = wheelOutput (w, 0);
                outputs[2 * w + 1].f = wheelOutput (w, 1);
            }
        }
        processSlots();
    }

    if (busQuadsStale && ! bassMode)
    {
        for (int i = 0; i < 80; ++i)
        {
            const float u = a (upperBus + i).f, p = a (percussionBus + i).f;
            busQuads[(size_t) (4 * i)] = busQuads[(size_t) (4 * i + 1)] = u;
            busQuads[(size_t) (4 * i + 2)] = busQuads[(size_t) (4 * i + 3)] = p;
        }
        for (int i = 0; i < 80; ++i)
        {
            const int within = i & 3;
            const int at = 16 * (i >> 2) + 8 * (within & 1) + 4 * (within >> 1);
            for (int k = 0; k < 4; ++k)
                busLevelPairs[(size_t) (at + k)] = busQuads[(size_t) (4 * i + k)];
        }
        busQuadsStale = false;
    }

    // With the slots' transients in the accumulators, the bus range: in the normal mode output()'s four bus sums
    // (upper and percussion bus, both frames) are taken along, each added in wheel order from its accumulator.
    busSums = { b (accumulatorA).f, b (accumulatorA + 1).f, b (accumulatorB).f, b (accumulatorB + 1).f };
    const int first = bassMode ? 0 : 24;
    const int last = bassMode ? 80 : kWheelCount;
    const Word* upperLevels = &a (upperBus) - 24;
    const Word* percussionLevels = &a (percussionBus) - 24;
    int w = first;
#if BELVARION_B3_WIDE
    if (wideLanes)
    {
        wideWheels (phases, outputs, first, last);
        w = last;
    }
#endif
#if BELVARION_B3_SSE2
    __m128 sums = _mm_loadu_ps (busSums.data());
    for (; w + 4 <= last; w += 4)
    {
        // Four wheels of one group at a time: they share a wave and an octave shift and follow adjacent masters.
        const auto frames = toneFourWheels (w, phases, outputs);
        if (bassMode)
            continue;
        const float* quads = busQuads.data() + 4 * (w - 24);
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movelh_ps (frames.first, frames.first), _mm_load_ps (quads)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movehl_ps (frames.first, frames.first), _mm_load_ps (quads + 4)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movelh_ps (frames.second, frames.second), _mm_load_ps (quads + 8)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_movehl_ps (frames.second, frames.second), _mm_load_ps (quads + 12)));
    }
    _mm_storeu_ps (busSums.data(), sums);
#endif
    for (; w < last; ++w)
    {
        const float w0 = outputs[2 * w].f = wheelOutput (w, 0);
        const float w1 = outputs[2 * w + 1].f = wheelOutput (w, 1);
        if (bassMode)
            continue;
        busSums[0] += w0 * upperLevels[w].f;
        busSums[1] += w1 * upperLevels[w].f;
        busSums[2] += w0 * percussionLevels[w].f;
        busSums[3] += w1 * percussionLevels[w].f;
    }

    advanceScanner();
}


void NordOrganB3::prepareWheelShapes()
{
    using namespace b3tables::layout;
    for (int w = 12; w < kWheelCount; ++w)
    {
        const int g = (w - 12) / 4;
        auto& shape = wheelShapes[(size_t) w];
        shape.master = (w - 12) % 12;
        shape.offset = b (phaseOffsets + w).u;
        wheelOffsets[(size_t) w] = shape.offset;
        wheelOffsetsTwice[(size_t) (2 * w)] = wheelOffsetsTwice[(size_t) (2 * w + 1)] = shape.offset;
        shape.shift = b (groupShift + g).i;
        shape.wave = b (groupWave + g).i;
    }
}

void NordOrganB3::prepareOutputLine (OutputLine& line, int head, int history, int taps)
{
    const int length = taps + 1;
    for (int i = 0; i < length; ++i)
        line.samples[(size_t) i] = line.samples[(size_t) (i + length)] = a (history + i).f;
    for (int q = 0; q < taps; q += 4)
        for (int j = 0; j < 4; ++j)
            line.taps[(size_t) (q + j)] = a (head + q + 3 - j).f;
    line.zeroRun = 0;
    line.tailsSettled = false;
}

void NordOrganB3::prepareScannerTaps()
{
    using namespace b3tables::layout;
    for (int k = 0; k < 9; ++k)
    {
        const int p = a (scannerTaps + k).i;
        auto& t = scannerTapReads[(size_t) k];
        if (p >= 0 && p < 38 && toneLine[p].sections >= 0)
            t = { scannerRings + toneLine[p].sections * scannerRingLength, toneLine[p].delay, scannerRingLength - 1 };
        else
            t = { scannerLine + p, 0, 0 };
    }
}

void NordOrganB3::advanceScanner()
{
    using namespace b3tables::layout;
    const int32_t centre = b (scannerCentreAddress).i;
    for (int p = 0; p < 4; ++p)
    {
        auto& phase = b (scannerPhases + p);
        const int32_t before = phase.i;
        phase.u += 2u * (uint32_t) b (scannerRates + (p & 1)).i;
        if (before > 0 && phase.i < 0)
            b (scannerPositions + p).i = (b (scannerPositions + p).i + 8) & 31;
    }
    // All four phases share the fraction of phase 1 (they stay whole quarter turns apart).
    const float shared = (float) (b (scannerPhases + 1).u & 0x1FFFFFFu) * toneFractionScale;
    // Offsets run from -64 to 64 (the second word): where all of that lies in one image, its words are read in
    // place rather than each address looked up.
    if (centre != scannerWindow.centre || ! scannerWindow.known)
    {
        const int at = resolve (centre);
        scannerWindow.centre = centre;
        scannerWindow.inPlace = at;
        scannerWindow.whole = at != kScratch && resolve (centre - 64) == at - 64 && resolve (centre + 64) == at + 64;
        scannerWindow.known = true;
    }
    const int inPlace = scannerWindow.inPlace;
    const bool wholeWindow = scannerWindow.whole;
    for (int p = 0; p < 4; ++p)
    {
        const int32_t offset = b (scannerPhases + p).i >> 25;
        const float v0 = wholeWindow ? memory[(size_t) (inPlace + offset)].f : readWord (centre + offset).f;
        const float v1 = wholeWindow ? memory[(size_t) (inPlace + offset + 1)].f : readWord (centre + offset + 1).f;
        b (scannerWeights + b (scannerPositions + p).i).f = v0 + shared * (v1 - v0);
    }
}

float NordOrganB3::runScanner (float d)
{
    using namespace b3tables::layout;
    constexpr int ringLength = scannerRingLength;
    auto& indexWord = a (scannerRingIndex);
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
    // Every section reads its input at least one frame back, so the eight sections of a frame are independent of
    // each other: four at a time in lanes where the processor has SSE2, with the same operations per section.
#if BELVARION_B3_SSE2
    float* states = &a (allpassStates).f;
    for (int n = 1; n <= 8; n += 4)
    {
        const __m128 x = _mm_setr_ps (ring (n - 1, index - toneSectionGap[n]).f, ring (n, index - toneSectionGap[n + 1]).f,
                                      ring (n + 1, index - toneSectionGap[n + 2]).f,
                                      ring (n + 2, index - toneSectionGap[n + 3]).f);
        float* pairStates = states + 2 * (n - 1);
        const __m128 lowPairs = _mm_loadu_ps (pairStates), highPairs = _mm_loadu_ps (pairStates + 4);
        const __m128 s1 = _mm_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 s2 = _mm_shuffle_ps (lowPairs, highPairs, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (c4), x), s1);
        const __m128 s1New = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (c3), x), _mm_mul_ps (_mm_set1_ps (c2), y)), s2);
        const __m128 s2New = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (c1), x), _mm_mul_ps (_mm_set1_ps (c0), y));
        _mm_storeu_ps (pairStates, _mm_unpacklo_ps (s1New, s2New));
        _mm_storeu_ps (pairStates + 4, _mm_unpackhi_ps (s1New, s2New));
        alignas (16) float outputs[4];
        _mm_store_ps (outputs, y);
        for (int j = 0; j < 4; ++j)
            ring (n + j, index).f = outputs[j];
    }
#else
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
#endif
    // The nine taps read their line positions straight from the section rings (positions no section feeds keep
    // their word in the line), rather than copying the whole line first; where each tap reads is worked out when
    // the taps are set (see prepareScannerTaps).
    const float* w = &b (scannerWeights).f;
    const Word* rings = &a (0);
    auto tap = [&] (int k) {
        const auto& t = scannerTapReads[(size_t) k];
        return rings[t.base + ((index - t.delay) & t.mask)].f;
    };
    float s = tap (0) * w[0] + tap (8) * w[16];
    for (int k = 1; k <= 7; ++k)
        s += tap (k) * (w[2 * k] + w[32 - 2 * k]);
    return s;
}

void NordOrganB3::output (float* out)
{
    using namespace b3tables::layout;

    // The normal mode's bus sums were taken along with the wheels (see generator()).
    const float upperSum[2] = { busSums[0], busSums[1] };
    const float percussionSum[2] = { busSums[2], busSums[3] };

    float upperInput[2] {}, percussionInput[2] {};
    for (int f = 0; f < 2; ++f)
    {
        float d;
        if (bassMode)
        {
            float busA = b (accumulatorA + f).f;
            for (int w = 0; w < 56; ++w)
                busA += b (wheelOutputs + 2 * w + f).f * a (upperBus + w).f;
            float busB = b (accumulatorB + f).f;
            for (int w = 12; w < 80; ++w)
                busB += b (wheelOutputs + 2 * w + f).f * a (percussionBus + w - 12).f;
            const float low = toneRunBiquad (&a (bassBiquad), busA);
            // The bass path takes the upper output filter with the factor 2 in place of 0.7.
            d = 2.0f * toneHeadAndTail (upperLine, &a (upperHead), &a (upperHistory), a (upperHistoryIndex),
                                        &a (upperTail), 32, low + busB);
        }
        else
        {
            d = upperSum[f];
        }

        // Scanner vibrato and chorus.
        const float s = runScanner (d);
        const float u = s + d * a (chorusDryMix).f;
        const float wet = a (toneDelay).f;
        a (toneDelay).f = toneRunBiquad (&a (toneBiquad), u);
        auto& m = a (vibratoSmoothed).f;
        m = 0.99f * m + 0.01f * a (vibratoEnable).f;
        float v = wet * m + d * (1.0f - m);
        v = v - a (layout::mainCompensation).f * a (mainCompensationFactor).f * v;

        if (bassMode)
        {
            out[f] = 8.0f * v;
            continue;
        }

        upperInput[f] = v;

        // Percussion.
        float bp = percussionSum[f];
        const float trigger = b (accumulatorTrigger + f).f;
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
        env = std::clamp (env * a (coefficients).f + a (coefficients + 1).f, -1.0f, 1.0f);
        const float g = std::max (0.0f, env);
        const float q = p * g * g * a (percussionLevel).f;
        const float softFlag = a (layout::percussionSoft).f;
        float perc = toneRunBiquad (&a (softBiquad), q) * softFlag + q * (1.0f - softFlag);
        perc -= a (layout::percussionCompensation).f * a (percussionCompensationFactor).f * perc;
        percussionInput[f] = perc;
    }

    if (bassMode)
        return;

    // The two output filters see both frames at once (see toneHeadAndTailTwoFrames).
    float upperOut[2], percOut[2];
    toneHeadAndTailTwoFrames (upperLine, &a (upperHistory), a (upperHistoryIndex), &a (upperTail), 32, upperInput,
                              upperOut);
    toneHeadAndTailTwoFrames (percussionLine, &a (percussionHistory), a (percussionHistoryIndex), &a (percussionTail),
                              60, percussionInput, percOut);

    for (int f = 0; f < 2; ++f)
        out[f] = 8.0f * (0.7f * upperOut[f] * a (mainUnderPercussion).f + 16.0f * percOut[f]);
}

void NordOrganB3::renderPass (float* out)
{
    generator();
    output (out);
    if (++tickPhase >= 5)
    {
        tickPhase = 0;
        tickControlClock();
    }
}

} // namespace belvarion::nord
