#include "nord/synth/NordSamplePlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    using SampleKernel = std::array<float, NordSamplePlayer::kernelPhases * NordSamplePlayer::kernelTaps>;

    /** A windowed-sinc interpolator, cut a little below half the sample's rate so that the taps beside the
        centre stay small at integer positions; each row normalised to unity gain. */
    SampleKernel makeSampleKernel()
    {
        SampleKernel k {};
        constexpr double cutoff = 0.92;
        constexpr double halfWidth = 6.5;
        constexpr double pi = juce::MathConstants<double>::pi;

        for (int r = 0; r < NordSamplePlayer::kernelPhases; ++r)
        {
            const double frac = r / (double) NordSamplePlayer::kernelPhases;
            double taps[NordSamplePlayer::kernelTaps];
            double sum = 0.0;

            for (int i = 0; i < NordSamplePlayer::kernelTaps; ++i)
            {
                const double d = (i - 5) - frac;
                const double x = pi * cutoff * d;
                const double sinc = std::abs (d) < 1.0e-12 ? 1.0 : std::sin (x) / x;
                const double w = 0.5 + 0.5 * std::cos (pi * d / halfWidth);
                taps[i] = sinc * w;
                sum += taps[i];
            }

            for (int i = 0; i < NordSamplePlayer::kernelTaps; ++i)
                k[(size_t) (r * NordSamplePlayer::kernelTaps + i)] = (float) (taps[i] / sum);
        }

        return k;
    }

    const SampleKernel& sampleKernel()
    {
        static const SampleKernel kernel = makeSampleKernel();
        return kernel;
    }
}

const float* NordSamplePlayer::kernelRow (int row) noexcept
{
    return sampleKernel().data() + (size_t) std::clamp (row, 0, kernelPhases - 1) * kernelTaps;
}

bool NordSamplePlayer::isLooping (const NsmpZoneDesc* zone, const NsmpDecodedSample& s) noexcept
{
    // The zone's byte carries no force-loop flag in the files read here: a fixed-pitch zone never loops.
    const bool wanted = s.loopLength > 0 && (zone == nullptr || zone->fixedPitch == 0);
    return wanted && s.loopStart >= 0 && (int64_t) s.loopStart + s.loopLength <= s.numFrames;
}

float NordSamplePlayer::readChannel (const NsmpDecodedSample& s, int channel, double x, bool looping, bool hasLooped) noexcept
{
    const int frames = s.numFrames;
    if (frames <= 0 || s.audio.getNumChannels() <= 0)
        return 0.0f;

    const float* data = s.audio.getReadPointer (std::min (channel, s.audio.getNumChannels() - 1));
    const double fk = std::floor (x);
    const auto k = (int64_t) fk;
    const int r = std::clamp ((int) ((x - fk) * kernelPhases), 0, kernelPhases - 1);
    const float* taps = kernelRow (r);

    const int64_t loopStart = s.loopStart;
    const int64_t loopEnd = loopStart + s.loopLength;
    const int64_t validLow = looping && hasLooped ? loopStart : 0;
    const int64_t validHigh = looping ? loopEnd : frames;

    float sum = 0.0f;

    if (k - 5 >= validLow && k + 6 < validHigh)
    {
        const float* p = data + (k - 5);
        for (int i = 0; i < kernelTaps; ++i)
            sum += taps[i] * p[i];
        return sum;
    }

    for (int i = 0; i < kernelTaps; ++i)
    {
        int64_t j = k - 5 + i;

        if (looping && s.loopLength > 0)
        {
            if (j >= loopEnd)
                j = loopStart + ((j - loopStart) % s.loopLength);
            else if (j < loopStart && hasLooped)
                j = loopEnd - 1 - ((loopStart - j - 1) % s.loopLength);
        }

        j = std::clamp<int64_t> (j, 0, frames - 1);
        sum += taps[i] * data[j];
    }

    return sum;
}

namespace smpuni
{
    float defaultDetuneCents (int unison, int key) noexcept
    {
        // 2560 at the lowest keys falling to 50, 100 and 151 at the top (units of 25/16384 cents): wider on low
        // keys, where beating is slow.
        static constexpr float topValue[3] = { 50.0f, 100.0f, 151.0f };
        const auto u = std::clamp (unison, 1, 3) - 1;
        const auto k = (float) std::clamp (key, 0, 127) / 127.0f;
        const auto value = 2560.0f * std::pow (topValue[u] / 2560.0f, k);
        return value * 25.0f / 16384.0f;
    }

    namespace
    {
        /** {base row, detune-choice flag, turn limit} of each layout descriptor, by descriptor and repetition class. */
        struct Descriptor
        {
            uint16_t baseRow;
            uint8_t detuneChoice;
            uint8_t turnLimit;
        };

        constexpr Descriptor descriptorOf (int g, int turnClass) noexcept
        {
            constexpr Descriptor fixed[7] = { { 0, 0, 1 }, { 1, 1, 1 }, { 4, 2, 1 }, { 42, 0, 1 },
                                              { 43, 1, 1 }, { 44, 2, 1 }, { 82, 2, 1 } };
            const bool quick = (turnClass & 3) >= 2;
            switch (g)
            {
                case 7:  return quick ? Descriptor { 1, 1, 3 } : Descriptor { 1, 1, 1 };
                case 8:  return quick ? Descriptor { 4, 2, 38 } : Descriptor { 4, 2, 1 };
                case 9:  return quick ? Descriptor { 82, 2, 38 } : Descriptor { 82, 2, 1 };
                case 10: return quick ? Descriptor { 44, 2, 38 } : Descriptor { 44, 2, 1 };
                default: return fixed[std::clamp (g, 0, 6)];
            }
        }

        constexpr int kPlain[9] = { 0, 1, 2, 3, 4, 5, 0, 0, 6 };
        constexpr int kSingleTurns[3] = { 0, 7, 8 };

        /** 120 rows of {member count - 1, the members' sample keys}: 0 is the played key, 1 and 2 its first and
            second alternative. Each descriptor starts at its base row; its turn rows after the base rotate the keys
            so that quickly repeated notes never strike the same recording twice in a row. */
        struct LayoutRows
        {
            uint8_t rows[120][4] {};

            constexpr LayoutRows()
            {
                auto set = [this] (int r, int n, int a, int b, int c)
                {
                    rows[r][0] = (uint8_t) n;
                    rows[r][1] = (uint8_t) a;
                    rows[r][2] = (uint8_t) b;
                    rows[r][3] = (uint8_t) c;
                };
                set (0, 0, 0, 0, 0);                                  // one member on the key
                set (1, 0, 0, 0, 0);                                  // one alternative: the key …
                set (2, 0, 1, 0, 0);                                  // … and on quick repeats the alternative
                set (3, 0, 0, 0, 0);
                set (4, 0, 0, 0, 0);                                  // two alternatives: rotate over three keys
                // 36 rows rotate over the three keys; the last one differs from both its neighbours, the first
                // row included, so the wrap never repeats a key.
                for (int j = 0; j < 36; ++j)
                    set (5 + j, 0, (j + 1) % 3, 0, 0);
                set (41, 0, 2, 0, 0);
                set (42, 1, 0, 0, 0);                                 // two members on the key
                set (43, 1, 0, 1, 0);                                 // the key and its alternative
                set (44, 1, 0, 1, 0);                                 // two of three keys, rotating
                for (int j = 0; j < 36; ++j)
                    set (45 + j, 1, (j + 1) % 3, (j + 2) % 3, 0);
                set (81, 1, 2, 0, 0);
                set (82, 2, 0, 1, 2);                                 // three members on three keys, rotating
                for (int j = 0; j < 36; ++j)
                    set (83 + j, 2, (j + 1) % 3, (j + 2) % 3, j % 3);
                set (119, 2, 2, 0, 1);
            }
        };

        constexpr LayoutRows kRows;
    }

    UnisonLayout layoutOf (const NsmpUnisonMap& map, int key, int unison, int turnClass, uint8_t& keyState) noexcept
    {
        UnisonLayout layout;
        const int k = std::clamp (key, 0, 127);
        // The map's bytes as the engine reads them: per key the number of alternative keys (its mode) and of those
        // that alternate on quick repeats (its turn type); the map-wide switches after the spread values.
        const bool turnsEnabled = map.byteAfterSpread != 0;
        const bool bypass = map.trailerFlag;
        const bool forcePlain = map.noPairTable;
        const bool inRange = map.enabled && k <= map.topKey;
        const bool flag = unison < 1 || bypass;

        int g = 0;
        if (forcePlain)
        {
            g = flag ? 0 : 3;
        }
        else
        {
            int m = 0, o = 0;
            if (inRange)
            {
                o = std::clamp ((int) map.pairCount[k], 0, 2);
                m = flag ? 0 : (unison > 2 && o == 2) ? 2 : (o != 0 ? 1 : 0);
            }
            else
            {
                m = (map.enabled && ! flag) ? 0 : (flag ? 0 : 1);
            }

            if (turnsEnabled && inRange)
            {
                const int t = std::clamp ((int) map.pairCount2[k], 0, 2);
                if (m == 1)
                    g = t == 2 ? 10 : kPlain[3 + o];
                else if (m == 2)
                    g = t == 2 ? 9 : kPlain[6 + o];
                else
                    g = t != 0 ? kSingleTurns[t] : kPlain[o];
            }
            else
            {
                g = kPlain[3 * m + o];
            }
        }

        const auto d = descriptorOf (g, turnClass);
        keyState = (uint8_t) (keyState + 1 < d.turnLimit ? keyState + 1 : (d.turnLimit >= 3 ? 1 : 0));
        const auto* row = kRows.rows[std::min (d.baseRow + keyState, 119)];
        layout.count = row[0] + 1;

        const int u3 = std::clamp (unison, 0, 3);
        float u = 0.0f, a = 0.0f, w = 1.0f, v = 1.0f, f = 0.0f;
        if (map.enabled && ! flag)
        {
            const auto i = (size_t) std::max (u3, 1);
            u = (float) map.detune[i] * 625.0f / 16384.0f;
            a = u3 == 1 ? (float) map.detune[0] * 625.0f / 16384.0f : u;
            w = map.mixA[i - 1];
            v = map.mixB[i - 1];
            f = map.spread[i - 1];
        }
        else
        {
            w = map.enabled ? 1.0f : 1.3f;
            if (flag)
            {
                v = w;
            }
            else
            {
                u = a = defaultDetuneCents (std::max (u3, 1), k);
                w = 0.360555f;
                v = 0.932738f;
            }
        }

        if (layout.count == 3)
        {
            layout.members[0] = { row[1], 0.0f, f, f };
            layout.members[1] = { row[2], u, w, v };
            layout.members[2] = { row[3], -u, v, w };
        }
        else if (layout.count == 2)
        {
            const float dt = map.enabled && d.detuneChoice != 0 ? u : a;
            layout.members[0] = { row[1], dt, w, v };
            layout.members[1] = { row[2], -dt, v, w };
        }
        else
        {
            layout.members[0] = { row[1], 0.0f, w, v };
        }
        return layout;
    }

    int alternativeKeyOf (const NsmpUnisonMap& map, int key, int index) noexcept
    {
        const int k = std::clamp (key, 0, 127);
        if (index <= 0 || index > 2)
            return k;
        return std::min ((int) map.pairs[k][index - 1], 127);
    }
}

namespace smpdyn
{
    namespace
    {
        /** A key-tracked triple: the middle value at key offset 0, moving toward the low value below middle C and
            toward the high one above it, by a 24th of the difference per key. */
        double keyTrackedTriple (double lo, double mid, double hi, double k, int keySum) noexcept
        {
            return keySum < 60 ? mid + k * (mid - lo) / 24.0 : mid + k * (hi - mid) / 24.0;
        }

        /** The floor, kept to its low 8 bits and read as -128..127. */
        int floorAsSigned (double x) noexcept
        {
            if (! std::isfinite (x))
                return 0;
            return (int) (int8_t) (uint8_t) ((int64_t) std::floor (x) & 0xff);
        }
    }

    double poleAtRate (double pole, double engineRate) noexcept
    {
        const double rate = std::max (engineRate, 8000.0);
        const double b = std::min (pole, 0.999999);
        const double y = (b * b + 1.0 - 2.0 * (1.0 - b) * (1.0 - b)) / (2.0 * std::max (b, 1.0e-9));
        if (std::abs (y) < 1.0)
        {
            const double omega = std::acos (y) * 43402.34375 / rate;
            if (omega < 3.0)
            {
                const double k = 2.0 - std::cos (omega);
                return k - std::sqrt (k * k - 1.0);
            }
        }
        return std::pow (std::max (b, 0.0), 43402.34375 / rate);
    }

    ToneValues toneValuesOf (const NsmpStyPreset& preset, int key, int keySum, double engineRate) noexcept
    {
        ToneValues t;
        if (! preset.present)
            return t;

        const auto b = [&preset] (int n) noexcept { return (double) preset.toneByte (n); };
        const int kd0 = std::min (key, 123) - 60;
        const int kdc = std::clamp (kd0, -24, 24);
        const double rate = std::max (engineRate, 8000.0);

        // Release offset: the triple measured from its largest value, so the middle key never lengthens it.
        {
            const double lo = b (79), mid = b (80), hi = b (81);
            const double top = std::max ({ lo, mid, hi });
            t.releaseOffset = floorAsSigned (keyTrackedTriple (lo, mid - top, hi, kdc, keySum));
        }

        if (preset.toneByte (88) != 0)
        {
            const int sv = floorAsSigned (keyTrackedTriple (b (82) - 64.0, b (83) - 64.0, b (84) - 64.0, kd0, keySum));
            t.attackKnob = sv < -64 ? 0 : std::min (sv, 63) + 64;
        }

        if (preset.toneByte (17) != 0)
            t.level = (float) (std::clamp (2.0 * keyTrackedTriple (b (18), b (19), b (20), kdc, keySum), 0.0, 255.0) / 256.0);

        if (preset.toneByte (6) == 0)
        {
            t.bend = 0.02949744f;
        }
        else if (preset.toneByte (13) != 0)
        {
            const double lo = b (14) / 127.0, mid = b (15) / 127.0, hi = b (16) / 127.0;
            const double x = kdc / 24.0;
            const double v = x < 0.0 ? mid + x * (mid - lo) : mid + x * (hi - mid);
            int n = (int) (127.0 * v);
            if (preset.toneByte (10) != 0)
                n = -n;
            t.bend = (float) (n * 0.00046821334);
        }
        else
        {
            t.bend = 0.0f;
        }

        {
            const double v = keyTrackedTriple (b (22), b (23), b (24), kd0, keySum);
            const double f = 261.6255653 * std::exp2 (kd0 / 12.0 + 6.0 * v / 127.0);
            if (f < 19531.0546875)
            {
                const double c = 2.0 - std::cos (2.0 * juce::MathConstants<double>::pi * f / 43402.34375);
                t.lowpass = (float) (std::floor ((c - std::sqrt (c * c - 1.0)) * 65535.0) / 65536.0);
            }
        }

        if (preset.toneByte (31) != 0)
        {
            t.slowRate = ((double) ((uint32_t) preset.toneByte (32) << 16) + 1937.0) / 4294967296.0 * 21701.171875 / rate;
            t.slowAmount = (float) (b (33) * 0.000113869595) * (preset.toneByte (10) != 0 ? -1.0f : 1.0f);
            t.depthA = (float) (b (34) / 1270.0);
            t.depthB = (float) (b (38) / 127.0);
        }

        t.brightByVibrato = preset.toneByte (21) != 0;
        t.brightness = (t.brightByVibrato || t.depthB > 0.0f) && t.lowpass > 0.0f;
        t.rateSpread = preset.toneByte (8) != 0 ? (float) (b (9) / 2048.0) : 0.0f;
        t.depthSpread = (float) (b (9) / 254.0);
        t.driftScale = (float) (b (8) / 256.0);
        return t;
    }
}

} // namespace belvarion::nord
