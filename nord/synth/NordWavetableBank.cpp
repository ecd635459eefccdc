/*
 * Builds a bank of single-cycle waveforms by adding sine harmonics, and reads them back with
 * interpolation. A formula gives each table's harmonic amplitudes, and `buildBand` sums them once
 * per band, up to that band's highest harmonic, so that `bandFor` can pick a version that suits
 * the pitch. The first call of `instance` does the whole build and then raises a flag that
 * `isBuilt` reads. After that the samples are only read. A separate cosine table for FM is filled
 * during static initialisation.
 */
#include "nord/synth/NordWavetableBank.h"

#include "nord/synth/maps/NordSynthCatalogue.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    // Lets `isBuilt` answer without calling `instance`, which would itself start the build.
    std::atomic<bool> wavetableBankBuilt { false };

    struct HarmonicTerm
    {
        int k;
        double a;
    };

    // Harmonics absent from the list give 0, so a table names only the partials it has. The first
    // match wins if a number appears twice.
    double fromTerms (std::initializer_list<HarmonicTerm> terms, int k)
    {
        for (const auto& t : terms)
            if (t.k == k)
                return t.a;
        return 0.0;
    }

    // Rounding down rather than toward zero keeps the result in 0..1 for negative input too: -0.25
    // gives 0.75. Table 19 relies on this, as its sine may be negative.
    double fractionalPart (double x) { return x - std::floor (x); }

    /** The amplitude of harmonic k of wavetable t. */
    double wavetableHarmonic (int t, int k)
    {
        // Amplitudes may be negative, which flips that harmonic's phase, and need no common scale
        // because `buildBand` normalises the sum.
        const double kd = k;
        const bool odd = (k & 1) != 0;

        switch (t)
        {
            case 0:  return fromTerms ({ { 1, 1 }, { 3, 0.55 }, { 7, 0.35 }, { 11, 0.22 } }, k) + (odd && k > 11 ? 0.08 / kd : 0.0);
            case 1:  return fromTerms ({ { 1, 1 }, { 4, 0.48 }, { 10, 0.14 } }, k);
            case 2:  return fromTerms ({ { 1, 1 }, { 6, 0.32 }, { 12, 0.09 } }, k);
            case 3:  return fromTerms ({ { 1, 1 }, { 2, 0.35 }, { 7, 0.28 }, { 14, 0.1 } }, k) + (k >= 3 ? 0.02 / (kd * kd) : 0.0);
            case 4:  return fromTerms ({ { 1, 1 }, { 4, 0.36 }, { 9, 0.12 } }, k);
            case 5:  return fromTerms ({ { 1, 1 }, { 2, 0.45 }, { 5, 0.5 }, { 9, 0.3 }, { 14, 0.18 } }, k) + 0.04 / kd;
            case 6:  return fromTerms ({ { 1, 1 }, { 2, 0.28 }, { 3, 0.12 } }, k) + (k > 3 ? 0.03 / (kd * kd) : 0.0);
            case 7:  return fromTerms ({ { 1, 1 }, { 2, 0.22 }, { 3, 0.08 } }, k);
            case 8:  return odd ? 1.0 / std::pow (kd, 1.15) : 0.06 / (kd * kd);
            case 9:  return odd ? 1.0 / std::pow (kd, 0.9) : 0.1 / (kd * kd);
            case 10: return 0.35 / kd + std::exp (-std::pow ((kd - 4.0) / 2.6, 2.0) / 2.0);
            case 11: return (1.0 + 0.45 * std::sin (0.55 * kd)) * std::exp (-0.16 * kd);
            // The sine hash stands in for randomness but depends on k alone, so each build yields
            // the same spectrum, with factors from 0.55 to 1.45 over k.
            case 19: return (0.55 + 0.9 * fractionalPart (43758.5453 * std::sin (12.9898 * kd))) / kd;
            case 20: return 1.0 / std::pow (kd, 0.55);
            case 21: return k == 1 ? 0.0 : 1.0 / kd;
            case 22: return odd ? 1.0 / std::sqrt (kd) : 0.0;
            case 23: return fromTerms ({ { 1, 1 }, { 4, 0.4 }, { 8, 0.25 }, { 13, 0.16 } }, k);
            case 24: return fromTerms ({ { 1, 0.9 }, { 3, 0.6 }, { 5, 0.45 }, { 9, 0.35 }, { 15, 0.22 } }, k);
            case 25: return (k == 1 || k % 3 == 0) ? 1.0 / std::pow (kd, 0.8) : 0.0;
            case 26: return fromTerms ({ { 1, 1 }, { 2, 0.8 } }, k);
            case 27: return fromTerms ({ { 1, 1 }, { 3, 0.8 } }, k);
            case 28: return fromTerms ({ { 1, 1 }, { 2, 1 }, { 3, 1 } }, k);
            case 29: return fromTerms ({ { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }, k);
            case 30: return fromTerms ({ { 1, 1 }, { 2, 1 }, { 3, 1 }, { 16, 1 } }, k);
            case 31: return fromTerms ({ { 1, 0.5 }, { 2, 1 }, { 4, 0.8 }, { 8, 0.6 }, { 16, 0.4 } }, k);
            case 32: return fromTerms ({ { 1, 1 }, { 8, 1 }, { 10, 1 }, { 12, 1 }, { 16, 1 } }, k);
            case 33:
            case 34:
                return fromTerms ({ { 1, 1 }, { 2, 1 }, { 3, 0.85 }, { 4, 0.95 }, { 6, 0.75 }, { 8, 0.85 }, { 10, 0.6 },
                                    { 12, 0.65 }, { 16, 0.8 } }, k)
                     + (t == 34 ? fromTerms ({ { 5, 0.3 }, { 7, 0.3 }, { 20, 0.3 }, { 24, 0.3 } }, k) : 0.0);
            case 35: return fromTerms ({ { 1, 1 }, { 2, 0.68 }, { 3, 0.34 }, { 4, 0.42 }, { 6, 0.18 }, { 8, 0.22 } }, k) + 0.04 / kd;
            case 36: return fromTerms ({ { 1, 1 }, { 2, 0.5 }, { 3, 0.18 }, { 4, 0.1 }, { 8, 0.05 } }, k);
            case 37: return fromTerms ({ { 1, 1 }, { 4, 0.52 }, { 9, 0.29 }, { 15, 0.16 } }, k) + 0.03 / (kd * kd);
            case 38: return fromTerms ({ { 1, 1 }, { 3, 0.26 }, { 6, 0.18 }, { 11, 0.09 } }, k);
            case 39: return (1.0 + 0.5 * std::cos (kd)) * std::exp (-0.5 * (kd - 1.0));
            case 40: return fromTerms ({ { 1, 1 }, { 13, 0.12 }, { 14, 0.3 }, { 15, 0.12 } }, k);
            case 41: return fromTerms ({ { 1, 1 }, { 2, 0.4 }, { 4, 0.5 }, { 9, 0.3 }, { 14, 0.25 } }, k);
            case 42: return std::sin (0.38 * kd) / std::pow (kd, 1.5);
            case 43: return std::sin (0.27 * kd) / std::pow (kd, 0.92);
            case 44: return std::sin (0.28 * juce::MathConstants<double>::pi * kd) / kd;
            case 45: return k % 3 != 0 ? 1.0 / std::pow (kd, 0.88) : 0.0;
            default: break;
        }

        // Tables 12 to 18 keep every s-th harmonic counted from the first, with s from 2 to 8.
        // Table 12 has harmonics 1, 3, 5 and so on, with amplitudes 1, 0.625 and about 0.455.
        // Numbers without a formula end at 0 and become silent tables.
        if (t >= 12 && t <= 18)
        {
            const int s = t - 10;
            return (k - 1) % s == 0 ? 1.0 / (1.0 + 0.6 * (kd - 1.0) / s) : 0.0;
        }

        return 0.0;
    }

    // One cycle spans 4096 steps, starting at -1 and reaching +1 at entry 2048. The two extra
    // entries repeat the start of the cycle, so reading slightly past its end needs no wrap.
    std::array<double, 4098> makeFmCos()
    {
        std::array<double, 4098> table {};
        for (size_t n = 0; n < table.size(); ++n)
            table[n] = -std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / 4096.0);
        return table;
    }

    const std::array<double, 4098> fmCosTable = makeFmCos();
}

const std::array<double, 4098>& nordFmCosTable() noexcept { return fmCosTable; }

const NordWavetableBank& NordWavetableBank::instance()
{
    // The language guarantees that one thread constructs this while others wait, so the first
    // caller bears the full cost of the build.
    static const NordWavetableBank bank;
    return bank;
}

bool NordWavetableBank::isBuilt() noexcept { return wavetableBankBuilt.load (std::memory_order_acquire); }

const char* NordWavetableBank::getWavetableName (int index) noexcept
{
    // The pointers refer to text held in the static strings below, which are filled once and not
    // changed afterwards, so callers neither free nor copy the result. The initialiser of `filled`
    // runs once even with several threads.
    static const char* names[tableCount] = {};
    static const bool filled = []
    {
        static juce::String storage[tableCount];
        for (int i = 0; i < tableCount; ++i)
        {
            storage[i] = nordWavetableDisplayName (i);
            names[i] = storage[i].toRawUTF8();
        }
        return true;
    }();
    juce::ignoreUnused (filled);
    return names[std::clamp (index, 0, tableCount - 1)];
}

void NordWavetableBank::buildBand (int table, int bandIndex, float* out)
{
    const int n = bandMaxHarmonic[bandIndex];
    std::vector<double> buffer ((size_t) tableSize, 0.0);
    // The top quarter of the harmonics fades out along a half cosine in bands 0 to 5, which
    // softens the ringing of a sudden cutoff. With n = 128, harmonic 97 keeps about 0.998 of its
    // amplitude and harmonic 128 about 0.002.
    const int k0 = (3 * n) / 4;
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int k = 1; k <= n; ++k)
    {
        auto a = wavetableHarmonic (table, k);

        if (std::abs (a) < 1.0e-7)
            continue;

        if (bandIndex <= 5 && k > k0)
            a *= (1.0 + std::cos (juce::MathConstants<double>::pi * (k - k0) / (double) (n - k0 + 1))) / 2.0;

        // One recurrence per harmonic keeps the additive build fast and exact enough in double precision: the
        // rotation is re-anchored every 256 samples.
        for (int start = 0; start < tableSize; start += 256)
        {
            // Each step rotates the sine and cosine pair by w; the new sine waits in `ns` because
            // the cosine still needs the old one. The inner loop writes 256 samples at a time, so
            // `tableSize` must be a multiple of 256.
            const double w = twoPi * k / tableSize;
            double s = std::sin (w * start), c = std::cos (w * start);
            const double sw = std::sin (w), cw = std::cos (w);

            for (int i = start; i < start + 256; ++i)
            {
                buffer[(size_t) i] += a * s;
                const double ns = s * cw + c * sw;
                c = c * cw - s * sw;
                s = ns;
            }
        }
    }

    // The mean goes before the peak is measured, since shifting the wave changes its peak.
    double mean = 0.0;
    for (auto v : buffer)
        mean += v;
    mean /= tableSize;

    double peak = 0.0;
    for (auto& v : buffer)
    {
        v -= mean;
        peak = std::max (peak, std::abs (v));
    }

    // Every band is scaled to a peak of 1 on its own. A silent sum gets scale 0 instead of a
    // division by zero.
    const double scale = peak > 1.0e-9 ? 1.0 / peak : 0.0;
    for (int i = 0; i < tableSize; ++i)
        out[i] = (float) (buffer[(size_t) i] * scale);
}

NordWavetableBank::NordWavetableBank()
    : samples ((size_t) tableCount * bandCount * tableSize, 0.0f)
{
    for (int t = 0; t < tableCount; ++t)
        for (int b = 0; b < bandCount; ++b)
            buildBand (t, b, samples.data() + ((size_t) t * bandCount + (size_t) b) * tableSize);

    // Stored last and with release order, so a thread that sees true through the acquire load also
    // sees all the finished samples.
    wavetableBankBuilt.store (true, std::memory_order_release);
}

// The increment is in cycles per sample, and h is how many harmonics fit below 0.45 of the sample
// rate. At 440 Hz and 48000 Hz, h is about 49, which lies below 256, 128 and 64 but not 32, so
// band 3 is chosen. Zero, tiny or negative increments give band 0.
int NordWavetableBank::bandFor (double increment) noexcept
{
    const double h = increment > 1.0e-6 ? 0.45 / increment : 256.0;
    int b = 0;
    for (double limit = 256.0; b < 7 && h < limit; limit *= 0.5)
        ++b;
    return b;
}

// Samples are laid out by table, then band, then position, the same order the constructor writes.
// Out-of-range arguments are clamped, and the pointer stays owned by the bank.
const float* NordWavetableBank::band (int table, int bandIndex) const noexcept
{
    return samples.data() + ((size_t) std::clamp (table, 0, tableCount - 1) * bandCount + (size_t) std::clamp (bandIndex, 0, 7)) * tableSize;
}

float NordWavetableBank::readSample (int table, double phase, double increment) const noexcept
{
    const float* data = band (table, bandFor (increment));
    // Any phase wraps into one cycle, negatives included. A tiny negative phase can round up to
    // exactly 1.0; the index then stays at the last entry with fraction 1, which yields entry 0 as
    // it should.
    const double x = (phase - std::floor (phase)) * tableSize;
    const int i = std::min ((int) x, tableSize - 1);
    const float f = (float) (x - i);
    const float a = data[i];
    // The mask wraps the last entry's neighbour to entry 0 and works only while `tableSize` is a
    // power of two.
    const float b = data[(i + 1) & (tableSize - 1)];
    return a + (b - a) * f;
}

} // namespace belvarion::nord
