/*
 * Computes three constant tables: a memory image of mixed float and integer words, the positions
 * of its voice cells, and voice gains looked up by tab combination. The image starts as zeros;
 * each region is written at an offset from the words namespace, with the biquad designer and the
 * hash supplying parts of it. The voice table is packed without gaps, so each group's base is the
 * end of the group before it. A size or offset changed here must change in the code that reads the
 * tables too.
 */
#include "nord/engines/NordOrganFarfisa.h"

#include <cmath>

namespace belvarion::nord::farftables
{
namespace
{
using b3tables::Word;
constexpr double farfPi = 3.14159265358979323846;

// Coefficients are worked out in double and rounded to single precision once, here.
Word farfFloat (double v)
{
    Word w;
    w.f = (float) v;
    return w;
}

Word farfInt (int64_t v)
{
    Word w;
    w.i = (int32_t) v;
    return w;
}

// Each step can be undone, so different inputs give different results, the same on every run.
uint32_t farfHash (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Transposed direct-form biquad coefficients (b0, b1, b2, a1, a2) of a peaking, low-pass or high-pass section.
void farfDesignBiquad (std::array<Word, kMemoryWords>& m, int at, int kind, double hz, double q, double dB)
{
    // Radians per sample at a rate of 43402.34375 Hz; hz has to stay below half of that, and the
    // highest value used here is 11000.
    const double w0 = 2.0 * farfPi * hz / 43402.34375;
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    // Square root of the linear peak gain: A scales alpha up in the numerator and down in the
    // denominator, so the centre gain is A * A. For 6 dB, A is about 1.413 and the gain about
    // 1.995. The other two kinds ignore dB.
    const double A = std::pow (10.0, dB / 40.0);
    double b0, b1, b2, a0, a1, a2;
    if (kind == 0) // peak
    {
        b0 = 1 + alpha * A; b1 = -2 * cw; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a1 = -2 * cw; a2 = 1 - alpha / A;
    }
    else if (kind == 1) // low-pass
    {
        b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
    }
    else // high-pass
    {
        b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
    }
    // Dividing by a0 makes the leading feedback coefficient 1, so five words are enough for a
    // section.
    const double v[5] = { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    for (int k = 0; k < 5; ++k)
        m[(size_t) (at + k)] = farfFloat (v[k]);
}

struct FarfSection
{
    int kind;
    double hz, q, dB;
};

std::array<Word, kMemoryWords> farfMakeImage()
{
    std::array<Word, kMemoryWords> m {};
    m[words::pitch] = farfInt (1 << 30);
    m[words::shape] = farfFloat (1.570325);
    m[words::shape + 2] = farfFloat (-0.641942);
    m[words::shape + 4] = farfFloat (0.071614);

    // One extra stage in pair 0 makes 49 stages of two members, which cover 98 consecutive
    // semitones.
    const int stages[6] = { 9, 8, 8, 8, 8, 8 };
    int record = words::shaping;
    int osc = words::oscillators;
    for (int p = 0; p < 6; ++p)
    {
        m[(size_t) (words::stageCounts + p)] = farfInt (stages[p]);
        for (int member = 0; member < 2; ++member)
            m[(size_t) (osc + member)] = farfInt (std::llround (3236192.0 * std::pow (2.0, (2 * p + member) / 12.0)));
        // Member 1 of pair 0 is given exactly.
        if (p == 0)
            m[(size_t) (osc + 1)] = farfInt (3428626);
        // The hash input differs for each combination because k * 2 + member stays below 64. The
        // shift leaves a value below 2^26, so the signed word is never negative.
        for (int k = 1; k < stages[p]; ++k)
            for (int member = 0; member < 2; ++member)
                m[(size_t) (osc + 4 + 2 * (k - 1) + member)] = farfInt ((int32_t) (farfHash ((uint32_t) (p * 64 + k * 2 + member)) >> 6));
        // Four leading words plus two for each stage after the first: 20 words for pair 0, 18 for
        // the others.
        osc += 4 + 2 * (stages[p] - 1);
        for (int k = 0; k < stages[p]; ++k)
        {
            for (int member = 0; member < 2; ++member)
            {
                // Semitones above the lowest note. Stage 2 of pair 3, member 1, gives 24 + 6 + 1 =
                // 31.
                const int d = 12 * k + 2 * p + member;
                // Edge slope in time stays alike at every pitch: the gain follows the period.
                const double gain = -1327.17 * std::pow (2.0, -d / 12.0);
                // The exponent grows fourfold per octave: feedback is 0.995 at d = 0, about 0.980
                // at d = 12, and rounds to zero as a float at the top notes.
                const double feedback = std::pow (0.995, std::pow (4.0, d / 12.0));
                m[(size_t) (record + member)] = farfFloat (-2.0 / 3.0);
                m[(size_t) (record + 2 + member)] = farfFloat (gain);
                m[(size_t) (record + 4 + member)] = farfFloat (feedback);
                m[(size_t) (record + 6 + member)] = farfFloat (1.0 - feedback);
            }
            record += 8;
        }
    }

    m[words::busThreeGain] = farfFloat (1.0);
    const double mixOne[4] = { 0.93, 0.21, 0.15, 0.0 };
    for (int k = 0; k < 4; ++k)
        m[(size_t) (words::mixOne + k)] = farfFloat (mixOne[k]);
    m[words::mixFour] = farfFloat (1.0);
    m[words::mixFour + 1] = farfFloat (0.0);
    const double onePole[4] = { 1.0, 0.0144, 0.1595, 0.0425 };
    for (int k = 0; k < 4; ++k)
        m[(size_t) (words::onePoleK + k)] = farfFloat (onePole[k]);
    // First-order low-pass lanes (state := a * state - b * input, unity gain at DC with b = a - 1).
    const double chainA[4] = { 0.62, -0.38, 0.45, -0.55 };
    const double chainB[4] = { 0.80, -0.20, 0.30, -0.70 };
    for (int k = 0; k < 4; ++k)
    {
        // Each lane holds a, then b. With 0.62 and -0.38 a steady input x settles at 0.62x + 0.38x
        // = x, so changing a alone would shift the level.
        m[(size_t) (words::chainACoefficients + k)] = farfFloat (chainA[k]);
        m[(size_t) (words::chainBCoefficients + k)] = farfFloat (chainB[k]);
    }

    // Set one: a bright reedy lane and a nasal lane; set two: a five-section string lane; chain two: brass and
    // string formants.
    const FarfSection setOne[2][4] = { { { 2, 180, 0.7, 0 }, { 0, 1400, 1.2, 6 }, { 0, 3200, 2.0, 4 }, { 1, 9000, 0.7, 0 } },
                                       { { 2, 300, 0.7, 0 }, { 0, 1000, 3.0, 9 }, { 0, 2600, 3.0, 6 }, { 1, 6000, 0.7, 0 } } };
    const FarfSection setTwo[2][5] = {
        { { 2, 400, 0.7, 0 }, { 2, 400, 0.7, 0 }, { 0, 2400, 1.0, 5 }, { 0, 5200, 1.5, 4 }, { 1, 11000, 0.7, 0 } },
        { { 2, 250, 0.7, 0 }, { 0, 900, 2.0, 6 }, { 0, 2000, 2.0, 6 }, { 0, 3500, 2.5, 4 }, { 1, 8000, 0.7, 0 } }
    };
    const FarfSection chainTwo[2][3] = { { { 2, 200, 0.7, 0 }, { 0, 1200, 2.5, 8 }, { 1, 5000, 0.8, 0 } },
                                         { { 2, 350, 0.7, 0 }, { 0, 3000, 1.5, 6 }, { 1, 10000, 0.7, 0 } } };
    // Sections lie lane after lane, five words each: section 2 of lane 1 in set one starts at word
    // (4 + 2) * 5 = 30. The lane strides must match the array widths above.
    for (int lane = 0; lane < 2; ++lane)
    {
        for (int s = 0; s < 4; ++s)
            farfDesignBiquad (m, words::setOne + (lane * 4 + s) * 5, setOne[lane][s].kind, setOne[lane][s].hz, setOne[lane][s].q,
                        setOne[lane][s].dB);
        for (int s = 0; s < 5; ++s)
            farfDesignBiquad (m, words::setTwo + (lane * 5 + s) * 5, setTwo[lane][s].kind, setTwo[lane][s].hz, setTwo[lane][s].q,
                        setTwo[lane][s].dB);
        for (int s = 0; s < 3; ++s)
            farfDesignBiquad (m, words::chainTwo + (lane * 3 + s) * 5, chainTwo[lane][s].kind, chainTwo[lane][s].hz,
                        chainTwo[lane][s].q, chainTwo[lane][s].dB);
    }
    m[words::voiceSix] = farfFloat (0.8);
    m[words::voiceSix + 1] = farfFloat (0.995);
    // Offset 2 is skipped and keeps its initial zero.
    for (int k = 0; k < 3; ++k)
        m[(size_t) (words::voiceSix + 3 + k)] = farfFloat (0.35);
    m[words::outputGainIn] = farfFloat (0.25);
    m[words::outputCoefficient] = farfFloat (0.998);
    m[words::outputGainTarget] = farfFloat (1.5);
    m[words::outputLevel] = farfFloat (1.0);
    const double laneGains[6] = { 0.25, 0.125, 0.5, 0.125, 0.25, 0.125 };
    for (int k = 0; k < 6; ++k)
        m[(size_t) (words::laneGains + k)] = farfFloat (laneGains[k]);
    return m;
}

int farfBit (int c, int n) { return (c >> n) & 1; }

// A group holds one block per combination c of its tabs, and bit n of c is entry n of the tab
// list, counted from 0. In group 4, c = 2 means tab 6 alone and fills d[12] = 0 and d[13] = 0.7.
// The array needs at least 682 entries.
std::array<float, kVoiceDataWords> farfMakeVoiceData()
{
    std::array<float, kVoiceDataWords> d {};
    // Group 0: the two low-pass chain A lanes, always on.
    d[0] = 0.35f;
    d[1] = 0.25f;
    // Groups 1 to 3: one voice each, on with its tab.
    for (int base : { 2, 4, 6 })
    {
        d[(size_t) base] = 0.0f;
        d[(size_t) base + 1] = 1.0f;
    }
    // Group 4 (tabs 2, 6): the soft flute lanes of chain B.
    for (int c = 0; c < 4; ++c)
    {
        d[(size_t) (8 + 2 * c)] = 0.9f * (float) farfBit (c, 0);
        d[(size_t) (8 + 2 * c + 1)] = 0.7f * (float) farfBit (c, 1);
    }
    // Group 5 (tabs 0, 1, 2, 6): gain, section pole, low-pass coefficient and weight of voice 1.
    for (int c = 0; c < 16; ++c)
    {
        // Only the number of drawn tabs counts. Two give gain 0.7, coefficient 0.31 and weight
        // 0.8; with none the gain is still 0.4 but the weight is 0.
        const int on = farfBit (c, 0) + farfBit (c, 1) + farfBit (c, 2) + farfBit (c, 3);
        d[(size_t) (16 + 4 * c)] = 0.4f + 0.15f * (float) on;
        d[(size_t) (16 + 4 * c + 1)] = 0.995f;
        d[(size_t) (16 + 4 * c + 2)] = 0.15f + 0.08f * (float) on;
        d[(size_t) (16 + 4 * c + 3)] = on > 0 ? 0.8f : 0.0f;
    }
    // Group 6 (tabs 5, 7): string set switch, voice 5 weight, the four low-pass weights of the voiced signal.
    for (int c = 0; c < 4; ++c)
    {
        const int at = 80 + 6 * c;
        // The switch needs both tabs, while the weight after it comes on with either.
        d[(size_t) at] = c == 3 ? 1.0f : 0.0f;
        d[(size_t) at + 1] = c != 0 ? 2.0f : 0.0f;
        d[(size_t) at + 2] = c == 0 ? 0.6f : 0.3f;
        d[(size_t) at + 3] = 0.25f;
        d[(size_t) at + 4] = c == 0 ? 0.15f : 0.35f;
        d[(size_t) at + 5] = 0.2f;
    }
    // Group 7 (tabs 0, 1, 3, 4, 5, 7): the 16' bus gain, from the two 16' tabs.
    for (int c = 0; c < 64; ++c)
        d[(size_t) (104 + c)] = 0.9f * (float) (farfBit (c, 0) | farfBit (c, 1));
    // Group 8 (tabs 0..7): the 8' and 4' bus gains.
    for (int c = 0; c < 256; ++c)
    {
        // Bits 0 and 1 change neither gain, yet still take part in the index. For c = 68, one tab
        // of each pitch, both gains are 0.7.
        const int eight = farfBit (c, 2) + farfBit (c, 3) + farfBit (c, 4) + farfBit (c, 5);
        const int four = farfBit (c, 6) + farfBit (c, 7);
        d[(size_t) (168 + 2 * c)] = eight > 0 ? 0.6f + 0.1f * (float) eight : 0.0f;
        d[(size_t) (168 + 2 * c + 1)] = four > 0 ? 0.55f + 0.15f * (float) four : 0.0f;
    }
    // Group 9 (tab 8): the 2 2/3' voice.
    d[680] = 0.0f;
    d[681] = 2.5f;
    return d;
}
} // namespace

// Filled during dynamic initialisation, so a static object of another translation unit may run
// first and see zeros.
const std::array<Word, kMemoryWords> kImageDM = farfMakeImage();
const std::array<uint16_t, kVoiceCells> kVoiceCell = [] {
    std::array<uint16_t, kVoiceCells> c {};
    for (int n = 0; n < kVoiceCells; ++n)
        c[(size_t) n] = (uint16_t) (words::cells + n);
    return c;
}();
const std::array<float, kVoiceDataWords> kVoiceData = farfMakeVoiceData();

} // namespace belvarion::nord::farftables
