/*
 * Builds constant tables and three memory images for the organ engine. Small helpers turn anchors,
 * formulas and a fixed hash into per-key and per-wheel bytes; the b3MakeImage functions then place
 * coefficients, wavetables, contact patterns and a shaping curve as words at the offsets in
 * layout. Objects here initialise in order of definition, so kWheelStep and kWheelBase must stay
 * above kImageA, whose wheel gains are computed from them. The pattern words in image B must agree
 * with the centre and limit that writeContact gives a slot.
 */
#include "nord/engines/NordOrganB3Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace belvarion::nord::b3tables
{
namespace
{
// Wheel of a key contact: the key moved by the footage's interval, then by whole octaves into the manual's span.
int b3FoldIntoSpan (int wheel, int low, int high)
{
    // The span must hold at least twelve wheels, or the second loop could end below low; the
    // tables use 24 to 102, 0 to 55 and 12 to 79. Key 36 with interval -24 gives 12, which folds
    // up to 24.
    while (wheel < low)
        wheel += 12;
    while (wheel > high)
        wheel -= 12;
    return wheel;
}

template <size_t N>
std::array<std::array<uint8_t, N>, kKeys> b3MakeWheels (const std::array<int, N>& intervals, int low, int high,
                                                        bool bassASecond)
{
    std::array<std::array<uint8_t, N>, kKeys> t {};
    for (int key = 0; key < kKeys; ++key)
        for (size_t j = 0; j < N; ++j)
        {
            int interval = intervals[j];
            // The flag overrides the listed second interval: key 47 takes wheel 35, while key 48
            // takes 43.
            if (bassASecond && j == 1)
                interval = key < 48 ? -12 : -5;
            t[(size_t) key][j] = (uint8_t) b3FoldIntoSpan (key + interval, low, high);
        }
    return t;
}

// Piecewise-linear interpolation through (key, value) anchors, constant outside them.
double b3Through (const std::initializer_list<std::pair<int, double>>& anchors, int key)
{
    auto prev = *anchors.begin();
    if (key <= prev.first)
        return prev.second;
    // The first pass meets the same anchor as prev, but key is already above it, so the division
    // by zero cannot occur. Anchors must rise by key. With 37 at key 36 and 131 at key 60, key 48
    // gives 84.
    for (const auto& a : anchors)
    {
        if (key <= a.first)
            return prev.second + (a.second - prev.second) * (double) (key - prev.first) / (double) (a.first - prev.first);
        prev = a;
    }
    return prev.second;
}

uint8_t b3Byte (double v) { return (uint8_t) std::clamp ((int) std::lround (v), 0, 255); }

// A small deterministic hash for the irregular parts of the generated data.
uint32_t b3Hash (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

template <size_t N>
std::array<std::array<uint8_t, N>, kKeys> b3MakeLevels (const std::array<uint8_t, N>& bass,
                                                        const std::array<uint8_t, N>& middle,
                                                        const std::array<uint8_t, N>& treble, bool irregular)
{
    std::array<std::array<uint8_t, N>, kKeys> t {};
    for (int key = 0; key < kKeys; ++key)
        for (size_t j = 0; j < N; ++j)
        {
            // The variation added below is -3 to 3, and the anchor keys keep their exact values.
            // b3Byte saturates, so an entry near 255 cannot wrap round to a small one. At most
            // nine columns fit within the step of 16 between keys, so each contact hashes a
            // different number.
            double v = b3Through ({ { 36, bass[j] }, { 60, middle[j] }, { 96, treble[j] } }, key);
            // Hand-adjusted instruments vary a little from key to key between the anchor keys.
            if (irregular && key > 36 && key < 96 && key != 60)
                v += (double) ((int) (b3Hash ((uint32_t) (key * 16 + (int) j)) % 7u) - 3);
            t[(size_t) key][j] = b3Byte (v);
        }
    return t;
}

std::array<Word, kImageASize> b3MakeImageA();
std::array<Word, kImageBSize> b3MakeImageB();
std::array<Word, kImageCSize> b3MakeImageC();
} // namespace

const std::array<std::array<uint8_t, 9>, kKeys> kKeyWheelsA =
    b3MakeWheels<9> ({ -24, -5, -12, 0, 7, 12, 16, 19, 24 }, 24, 102, false);
const std::array<std::array<uint8_t, 2>, kKeys> kKeyWheelsB = b3MakeWheels<2> ({ 0, 7 }, 24, 102, false);
const std::array<std::array<uint8_t, 2>, kKeys> kKeyWheelsC = b3MakeWheels<2> ({ -24, -12 }, 0, 55, true);
const std::array<std::array<uint8_t, 6>, kKeys> kKeyWheelsD =
    b3MakeWheels<6> ({ -12, 0, 7, 12, 16, 19 }, 12, 79, false);

const std::array<std::array<uint8_t, 9>, kKeys> kKeyLevelsA =
    b3MakeLevels<9> ({ 37, 86, 66, 90, 255, 217, 91, 108, 135 }, { 131, 151, 136, 133, 126, 132, 68, 109, 122 },
                     { 236, 228, 201, 87, 52, 59, 38, 47, 58 }, true);
const std::array<std::array<uint8_t, 2>, kKeys> kKeyLevelsB =
    b3MakeLevels<2> ({ 96, 240 }, { 161, 151 }, { 128, 66 }, false);
// Between keys 37 and 47 the first level climbs from 93 to 142 while the second falls from 48 to
// 32. Both jump at key 48, the key where the second wheel interval changes in kKeyWheelsC.
const std::array<std::array<uint8_t, 2>, kKeys> kKeyLevelsC = [] {
    std::array<std::array<uint8_t, 2>, kKeys> t {};
    for (int key = 0; key < kKeys; ++key)
    {
        if (key <= 36)
            t[(size_t) key] = { 90, 50 };
        else if (key < 48)
            t[(size_t) key] = { b3Byte (93.0 + 49.0 * (key - 37) / 10.0), b3Byte (50.0 - 18.0 * (key - 36) / 11.0) };
        else
            t[(size_t) key] = { 90, 57 };
    }
    return t;
}();
const std::array<std::array<uint8_t, 6>, kKeys> kKeyLevelsD = [] {
    std::array<std::array<uint8_t, 6>, kKeys> t {};
    for (auto& row : t)
        row.fill (50);
    return t;
}();

// Bass A follows the first bass drawbar, bass B the second, each through the drawbar curve to the full record.
const std::array<std::array<uint8_t, 8>, 81> kBassGain = [] {
    std::array<std::array<uint8_t, 8>, 81> t {};
    const double full[8] = { 69, 88, 139, 111, 139, 106, 67, 44 };
    for (int first = 0; first < 9; ++first)
        for (int second = 0; second < 9; ++second)
        {
            auto& r = t[(size_t) (9 * first + second)];
            for (int j = 0; j < 8; ++j)
                r[(size_t) j] = b3Byte (full[j] * kDrawbarGain[(size_t) (j < 2 ? first : second)] / 127.0);
        }
    return t;
}();

// The exponential equals 193 at i = 10, so it joins the listed values without a step, then closes
// in on 247; i = 21 gives 227.
const std::array<uint8_t, 100> kLoad = [] {
    std::array<uint8_t, 100> t {};
    const uint8_t first[11] = { 60, 60, 98, 123, 141, 155, 166, 175, 182, 188, 193 };
    for (int i = 0; i < 100; ++i)
        t[(size_t) i] = i < 11 ? first[i] : b3Byte (247.0 - 54.0 * std::exp (-(i - 10) / 11.0));
    t[99] = 247;
    return t;
}();

const std::array<uint8_t, kWheels> kWheelStep = [] {
    std::array<uint8_t, kWheels> t {};
    for (int w = 0; w < kWheels; ++w)
        t[(size_t) w] = w <= 12   ? 51
                        : w <= 47 ? b3Byte (23.0 + 51.0 * (w - 13) / 34.0)
                        : w < 103 ? b3Byte (108.0 + 35.0 * (w - 48) / 54.0)
                                  : 0;
    return t;
}();

// The pieces meet: 255 falls along half a cosine to 100 at wheel 33, dips by up to 3, returns to
// 100 at wheel 52, then climbs through 159 at 78 to 255 at 102. Wheel 103 is forced to 0, which
// also makes its gain in image A zero.
const std::array<uint8_t, kWheels> kWheelBase = [] {
    std::array<uint8_t, kWheels> t {};
    const double pi = 3.14159265358979323846;
    for (int w = 0; w < kWheels; ++w)
    {
        double v;
        if (w <= 12)
            v = 255.0;
        else if (w <= 33)
            v = 100.0 + 155.0 * 0.5 * (1.0 + std::cos (pi * (w - 12) / 21.0));
        else if (w <= 52)
            v = 100.0 - 3.0 * std::sin (pi * (w - 33) / 19.0);
        else if (w <= 78)
            v = 100.0 + 59.0 * (w - 52) / 26.0;
        else
            v = 159.0 + 96.0 * (w - 78) / 24.0;
        t[(size_t) w] = w == 103 ? 0 : b3Byte (v);
    }
    return t;
}();

// Crosstalk: neighbouring wheels on the shaft and the wheels that share the generator's magnets leak a little.
const std::array<std::array<uint8_t, 79>, kWheels> kCrosstalk = [] {
    std::array<std::array<uint8_t, 79>, kWheels> t {};
    for (int target = 24; target < 103; ++target)
    {
        // Sources outside wheels 0 to 102 and the target itself are dropped, so targets near the
        // top get fewer leaks. Columns count from wheel 24: target 30 is column 6. The offsets
        // used below all differ, so no weight overwrites another.
        auto put = [&] (int source, int weight) {
            if (source >= 0 && source < 103 && source != target)
                t[(size_t) source][(size_t) (target - 24)] = (uint8_t) weight;
        };
        put (target - 18, 2);
        put (target - 6, 2);
        put (target + 17, 11);
        put (target + 24, 19);
        for (int d : { -2, -1, 1, 2, 5, 7, 12 })
            put (target + d, 1 + (int) (b3Hash ((uint32_t) (target * 31 + d + 40)) % 9u));
        put (target + 36, 20 + (int) (b3Hash ((uint32_t) target) % 34u));
    }
    // The silent wheel's row is never used (no contact reaches wheel 103).
    for (int c = 0; c < 79; c += 3)
        t[103][(size_t) c] = (uint8_t) (200 + (int) (b3Hash ((uint32_t) c + 999u) % 54u));
    return t;
}();

// Rows 1 to 15 are shuffled from the top index down, swapping each entry with one at or below it,
// so a row stays a permutation whatever the hash returns. Every row begins with 8, the two fixed
// ones included.
const std::array<std::array<uint8_t, 9>, 17> kPermutations = [] {
    std::array<std::array<uint8_t, 9>, 17> t {};
    t[0] = { 8, 5, 1, 2, 3, 0, 7, 4, 6 };
    t[16] = { 8, 6, 7, 4, 3, 1, 2, 5, 0 };
    for (int r = 1; r < 16; ++r)
    {
        std::array<uint8_t, 8> rest { 0, 1, 2, 3, 4, 5, 6, 7 };
        for (int i = 7; i > 0; --i)
            std::swap (rest[(size_t) i], rest[(size_t) (b3Hash ((uint32_t) (r * 97 + i)) % (uint32_t) (i + 1))]);
        t[(size_t) r][0] = 8;
        std::copy (rest.begin(), rest.end(), t[(size_t) r].begin() + 1);
    }
    return t;
}();

// Each generated row starts at 0 and ends at a total between 534 and 748. Its eight gaps get
// weights from 0.6 to just under 1.6 and are scaled by their sum, so the delays rise unevenly but
// strictly.
const std::array<std::array<int16_t, 9>, 17> kDownDelays = [] {
    std::array<std::array<int16_t, 9>, 17> t {};
    t[0] = { 0, 36, 75, 171, 252, 355, 482, 586, 678 };
    for (int r = 1; r < 17; ++r)
    {
        const int end = 534 + (int) (b3Hash ((uint32_t) r * 7919u) % 215u);
        double marks[8];
        double sum = 0.0;
        for (int i = 0; i < 8; ++i)
            sum += marks[i] = 0.6 + (double) (b3Hash ((uint32_t) (r * 13 + i)) % 1000u) / 1000.0;
        double acc = 0.0;
        for (int i = 1; i < 9; ++i)
        {
            acc += marks[i - 1];
            t[(size_t) r][(size_t) i] = (int16_t) std::lround (end * acc / sum);
        }
    }
    return t;
}();

const std::array<Word, kImageASize> kImageA = b3MakeImageA();
const std::array<Word, kImageBSize> kImageB = b3MakeImageB();
const std::array<Word, kImageCSize> kImageC = b3MakeImageC();

namespace
{
Word b3F (double v)
{
    Word w;
    w.f = (float) v;
    return w;
}

Word b3I (int64_t v)
{
    Word w;
    w.i = (int32_t) v;
    return w;
}

void b3Put (std::array<Word, kImageASize>& a, int at, std::initializer_list<double> values)
{
    for (double v : values)
        a[(size_t) at++] = b3F (v);
}

// Taps of a short head of an output filter: the given first taps, then a curve that rises (or falls) to the last
// given value, bent so that the head's sum comes out as stated.
template <size_t N>
void b3Head (std::array<Word, kImageASize>& a, int at, const std::vector<double>& first, double from, double to,
             int toTap, const std::vector<double>& last, double sum)
{
    std::array<double, N> h {};
    for (size_t k = 0; k < first.size(); ++k)
        h[k] = first[k];
    const int fromTap = (int) first.size() - 1;
    for (size_t k = 0; k < last.size(); ++k)
        h[N - last.size() + k] = last[k];
    // Bisects on the exponent, with the geometric mean because the range runs from 0.05 to 20. The
    // taps after fromTap up to toTap are recomputed in each round, and the last round's values are
    // kept. A sum that no exponent in the range can reach raises no error; the search just ends at
    // one bound.
    double low = 0.05, high = 20.0;
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        const double p = std::sqrt (low * high);
        double s = 0.0;
        for (int k = 0; k < (int) N; ++k)
        {
            if (k > fromTap && k <= toTap)
            {
                const double x = (double) (k - fromTap) / (double) (toTap - fromTap);
                h[(size_t) k] = to + (from - to) * std::pow (1.0 - x, p);
            }
            s += h[(size_t) k];
        }
        // A larger exponent moves the curve towards its end value sooner.
        if ((s > sum) == (to > from))
            high = p;
        else
            low = p;
    }
    for (size_t k = 0; k < N; ++k)
        a[(size_t) at + k] = b3F (h[k]);
}

std::array<Word, kImageASize> b3MakeImageA()
{
    using namespace layout;
    std::array<Word, kImageASize> a {};
    // Wheel 0 has base 255 and step 51, which gives 255 * (32640 - 3060) / 8388608, about 0.899. A
    // larger step value lowers the gain.
    for (int w = 0; w < kWheels; ++w)
        a[(size_t) (wheelGain + w)] = b3F (kWheelBase[(size_t) w] * (32640.0 - 60.0 * kWheelStep[(size_t) w]) / 8388608.0);
    b3Put (a, mainUnderPercussion, { 1.0 });
    b3Put (a, decayCoefficients, { 0.99998999, -2.2888184e-5, 0.99912, 0.000889897 });
    b3Put (a, envelopeState, { 1.0, 1.0 });
    b3Put (a, chorusDryMix, { 0.7 });
    for (int k = 0; k < 9; ++k)
        a[(size_t) (scannerTaps + k)] = b3I (std::array<int, 9> { 0, 2, 8, 14, 18, 24, 30, 34, 36 }[(size_t) k]);
    a[(size_t) pitchFactor] = b3I (1067461120);
    b3Put (a, mainCompensationFactor, { 0.84, 0.084 });
    b3Put (a, toneBiquad, { 1.30566, -2.542, 1.23813, -1.93122, 0.93351 });
    b3Put (a, bassBiquad, { 0.0857, -0.1299, 0.0478, -1.8539, 0.8576 });
    b3Put (a, percussionBiquad1, { 0.5719, -1.0, 0.4282, -1.8654, 0.8656 });
    b3Put (a, percussionBiquad2, { 0.5361, -1.0, 0.464, -1.7485, 0.7486 });
    b3Put (a, softBiquad, { 3.125, -2.9856, 1.0557, -0.3701, 0.1959 });
    b3Put (a, allpassCoefficients, { -0.81, 1.0, 0.976959, -0.976959, 0.81, 1.0 });
    b3Head<32> (a, upperHead, { -0.0031, -0.04347, -0.05172, -0.03699, -0.0287, -0.02504 }, -0.02504, -0.00008, 29,
                { 0.00044, 0.00092 }, -0.4145);
    b3Put (a, upperTail, { 1.9482625, -0.9487357, 0.0012231, -0.00075233, -0.0000035763, 0.0, 0.0 });
    b3Put (a, upperTail + 7, { 1.994617, -0.9946504, 1.1481886, -2.2930474, 1.1448741, 0.0, 0.0 });
    {
        // Percussion head: a negative start, a positive lobe from tap 10 with its peak at tap 21, a slow decay.
        const double pi = 3.14159265358979323846;
        std::vector<double> first { -0.01106, -0.0974, -0.0854, -0.06164, -0.05019 };
        for (int k = 5; k < 10; ++k)
            first.push_back (-0.05019 + (0.05019 - 0.009) * (k - 4) / 5.0);
        // Tap 21 comes to 0.02531, the same value handed to b3Head as the start of its curve, so
        // the decay continues without a jump.
        for (int k = 10; k <= 21; ++k)
            first.push_back (0.02531 * std::sin (pi * 0.5 * (k - 9) / 12.0));
        b3Head<60> (a, percussionHead, first, 0.02531, -0.00081, 59, {}, 0.2771);
    }
    b3Put (a, percussionTail, { 1.944577, -0.9455609, -0.0010896, 0.00068724, -0.0000042915, 0.0, 0.0 });
    b3Put (a, percussionTail + 7, { 1.9881124, -0.9882166, 1.1145749, -2.2185521, 1.104045, 0.0, 0.0 });
    return a;
}

// The contact patterns: closing ones hold the contact open (127) during the delay, bounce, and end closed (0);
// opening ones start at the wheel's full level and fall with small ripples to 0.
void b3WritePattern (std::array<Word, kImageBSize>& b, int base, const PatternRecord& r, bool closing, int salt)
{
    // The generator reads the words from length - 2 * limit to length + 2 * limit + 1 past the record's start.
    const int limit = r.length / 2 - 1;
    const int first = r.length - 2 * limit;
    const int last = r.length + 2 * limit + 1;
    // A record owns seven bits of each word, so records with different masks can share words; the
    // masked write at the end leaves the other bits alone.
    const int byteShift = r.mask == 127 ? 0 : r.mask == 32512 ? 8 : 16;
    const int startValue = closing ? 127 : 110 + (int) (b3Hash ((uint32_t) salt) % 18u);
    for (int i = first; i <= last; ++i)
    {
        const double x = (double) (i - first) / (double) (last - first);
        int v;
        if (closing)
        {
            // A waiting slot keeps reading the first two words, so they stay at 127. The last two
            // must be 0: a finished slot rests there, and zeros are what let processSlots pin it.
            // In between, the chance of a 127 falls with x, from about 82 percent to 8.
            if (i <= first + 1 || x < 0.08)
                v = 127;
            else if (i >= last - 1 || x > 0.82)
                v = 0;
            else
                v = (b3Hash ((uint32_t) (salt * 1000 + i)) % 100u) < (uint32_t) (100.0 * (0.9 - x)) ? 127 : 0;
        }
        else
        {
            // A start value of 120 gives about 42 halfway through, plus or minus 4. The clamp
            // keeps the ripple from going negative or past the seven bits.
            if (i <= first + 1)
                v = startValue;
            else if (i >= last - 1 || x > 0.95)
                v = 0;
            else
                v = std::clamp ((int) std::lround (startValue * std::pow (1.0 - x, 1.5)
                                                   + (double) ((int) (b3Hash ((uint32_t) (salt * 733 + i)) % 9u) - 4)),
                                0, 127);
        }
        auto& word = b[(size_t) (base + r.start + i)].u;
        word = (word & ~(127u << byteShift)) | ((uint32_t) v << byteShift);
    }
}

std::array<Word, kImageBSize> b3MakeImageB()
{
    using namespace layout;
    std::array<Word, kImageBSize> b {};
    const double pi = 3.14159265358979323846;
    auto wave = [&] (int at, std::initializer_list<double> harmonics) {
        // Point 128 repeats point 0, so an interpolating lookup can read one entry past the cycle
        // without wrapping.
        for (int i = 0; i <= 128; ++i)
        {
            double v = 0.0;
            int h = 1;
            for (double amp : harmonics)
                v += amp * std::sin (2.0 * pi * h++ * (i % 128) / 128.0);
            b[(size_t) (at + i)] = b3F (v);
        }
    };
    wave (waveRich, { 0.51, 0.077, 0.27, 0.031, 0.12, 0.005, 0.056 });
    wave (129, { 0.51, 0.077, 0.27, 0.031, 0.12, 0.005, 0.056 });
    wave (waveLow, { 0.90, 0.15 });
    wave (waveMid, { 0.91, 0.10 });
    wave (waveSine, { 0.98, 0.018 });
    const uint32_t increments[12] = { 3255585, 3448858, 3652869, 3869765, 4099546, 4344359,
                                      4602057, 4876935, 5166845, 5473935, 5798205, 6143950 };
    for (int i = 0; i < 12; ++i)
        b[(size_t) (masterIncrements + i)].u = increments[i];
    // Two words are needed because processSlots reads source and source + 1 in each step.
    b[(size_t) triggerConstant] = b3F (0.5);
    b[(size_t) triggerConstant + 1] = b3F (0.5);
    for (int w = 0; w < kWheels; ++w)
        b[(size_t) (phaseOffsets + w)].u = w < 12 ? 0u : b3Hash ((uint32_t) w * 2654435761u);
    // Groups are four wheels wide from wheel 12, and three make an octave, so the shift rises by
    // one every third group: wheel 12 gives 1 and wheel 100 gives 8. The waves go from waveRich
    // below wheel 24 to waveSine from wheel 36.
    for (int g = 0; g < 23; ++g)
    {
        const int first = 12 + 4 * g;
        b[(size_t) (groupShift + g)] = b3I (std::min (8, 1 + (first - 12) / 12));
        b[(size_t) (groupWave + g)] = b3I (first < 24 ? waveRich : first < 28 ? waveLow : first < 36 ? waveMid : waveSine);
    }
    for (size_t r = 0; r < kDownPatterns.size(); ++r)
        b3WritePattern (b, closingPatterns, kDownPatterns[r], true, (int) r + 1);
    for (size_t r = 0; r < kUpPatterns.size(); ++r)
        b3WritePattern (b, openingPatterns, kUpPatterns[r], false, (int) r + 101);
    b[(size_t) scannerRates] = b3I (2770253);
    b[(size_t) scannerRates + 1] = b3I (2770253);
    // The four phases lie a quarter of the 32-bit range apart, going downwards to INT32_MIN.
    b[(size_t) scannerPhases] = b3I (1 << 30);
    b[(size_t) scannerPhases + 1] = b3I (0);
    b[(size_t) scannerPhases + 2] = b3I (-(1 << 30));
    b[(size_t) scannerPhases + 3] = b3I (INT32_MIN);
    for (int p = 0; p < 4; ++p)
        b[(size_t) (scannerPositions + p)] = b3I (2 * p);
    b[(size_t) scannerCentreAddress] = b3I (imageCAddress (shapingCentre));
    return b;
}

std::array<Word, kImageCSize> b3MakeImageC()
{
    std::array<Word, kImageCSize> c {};
    // Entries outside -35 to 34 are zero, and the two slopes differ slightly, so the curve is not
    // symmetric. At o = -18 the value is about 0.528.
    for (int o = -64; o <= 64; ++o)
    {
        double v = 0.0;
        if (o >= -35 && o <= 34)
            v = o <= 0 ? 1.0702 * (1.0 + o / 35.55) : 1.0702 * (1.0 - o / 34.8);
        c[(size_t) (layout::shapingCentre + o)] = b3F (std::max (0.0, v));
    }
    // Eased corners.
    auto at = [&] (int o, double v) { c[(size_t) (layout::shapingCentre + o)] = b3F (v); };
    // These calls overwrite entries from the loop, so they must come after it; at -35, for
    // instance, about 0.0166 becomes 0.0006.
    at (0, 1.0702);
    at (-1, 1.0696);
    at (1, 1.0566);
    at (-35, 0.0006);
    at (-34, 0.0140);
    at (34, 0.0010);
    at (33, 0.0180);
    return c;
}
} // namespace

} // namespace belvarion::nord::b3tables
