// The voice filter's plain path against a reference written the straightforward way: frame by frame, one side at
// a time, the envelope stepped per frame, the coefficients recomputed from it every eighth frame with the math
// library's pow, tan and tanh in double. The filter in use computes its refreshes together and its recurrences in
// vector lanes, with its own exp2, tan and tanh; it must give the reference's sound.
//
// The stated error, on a signal of peak 0.8: without saturation every output frame within 1e-6 of the reference
// (−120 dB; on this table the two agree to the bit, but a coefficient may round the other way where a math
// library's last bit differs); with the drive or the ladder's saturation, whose tanh is approximated, within
// 5e-6 (−106 dB).

#include "nord/synth/VoiceFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using BelvarionNordSample::FilterSettings;
using BelvarionNordSample::VoiceFilter;

namespace
{
    /** The plain path as written out: one voice, one frame at a time. */
    class ReferenceFilter
    {
    public:
        ReferenceFilter (const FilterSettings& settings, double sampleRate, int note, int velocity)
            : s (settings), rate (sampleRate), note (note), velocity (velocity)
        {
            const double a = std::clamp ((double) s.envAttack, 0.0005, 45.0);
            const double d = std::clamp ((double) s.envDecay, 0.001, 45.0);
            sustain = d >= 44.95 ? 1.0f : 0.0f;
            attackStep = rate * a > 1.0 ? (float) (1.0 / (rate * a)) : 1.0f;
            decayCoef = (d < 44.95 && rate * d > 1.0) ? (float) std::exp (-4.605f / (rate * d)) : 0.010001702f;
            brightCoef = 1.0f - std::exp (-16336.282f / (float) rate);
            brightAmount = (float) (std::clamp (velocity, 1, 127) - 1) * 0.38f / 126.0f + 0.28f;
        }

        void process (float& left, float& right)
        {
            stepEnvelope();

            if (frame++ % 8 == 0)
                computeCoefficients();

            left = side (left, 0);
            right = side (right, 1);
        }

    private:
        void stepEnvelope()
        {
            if (stage == 1)
            {
                level += attackStep;

                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = 2;
                }
            }
            else if (stage == 2)
            {
                level = (level - sustain) * decayCoef + sustain;

                if (level - sustain < 0.0001f)
                {
                    level = sustain;
                    stage = 3;
                }
            }
        }

        double cutoffAt (double octaves) const
        {
            return std::clamp ((double) s.cutoffHz, 13.97, 32000.0) * std::pow (2.0, octaves);
        }

        static void stageFor (float* stage, double g, double k)
        {
            const double a1 = 1.0 / (1.0 + g * (g + k));
            stage[0] = (float) a1;
            stage[1] = (float) (g * a1);
            stage[2] = (float) (g * g * a1);
            stage[3] = (float) k;
        }

        void computeCoefficients()
        {
            static constexpr double tracking[] = { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 };
            const double res = std::clamp (s.resonance, 0.0f, 1.0f);
            const double vs = s.velocity ? (std::clamp (velocity, 1, 127) - 1) * 0.82 / 126.0 + 0.18 : 1.0;
            const double octaves = (note - 60) / 12.0 * tracking[s.keyTrack] + level * 7.0 * s.envAmount * vs;
            const double top = std::min (0.475 * rate, 32000.0);
            const double fc = (float) std::clamp (cutoffAt (octaves), 13.97, top);
            const auto g = [this] (double f) { return std::tan (M_PI * f / rate); };

            if (s.type == 1 || s.type == 2 || s.type == 5)
            {
                stageFor (one, g (fc), std::max (1.847759 - 0.7977591 * res, 0.055));
                stageFor (two, g (fc), std::max (0.76536685 - 0.6803669 * res, 0.055));
            }
            else if (s.type == 3)
            {
                const double c = 127.0 * res;
                const double corner = c < 1.0 ? 13.97 + 0.59762 * c
                                    : c <= 115.0 ? 440.0 * std::pow (2.0, (c - 60.0) / 12.0)
                                    : c <= 120.0 ? 10548.083 * std::pow (1.5168633, (c - 115.0) / 5.0)
                                                 : 16000.0 * std::pow (2.0, (c - 120.0) / 7.0);
                stageFor (one, g (std::clamp (corner * std::pow (2.0, octaves), 13.97, top)), 1.4142135);
                stageFor (two, g (fc), 1.4142135);
            }
            else
            {
                const double k = std::max (1.4142135 - 1.3492136 * res, 0.065);
                stageFor (one, g (fc), k);
                stageFor (two, g (fc), k);
            }
        }

        struct Out
        {
            float low, band, high;
        };

        static Out svf (const float* c, float x, float& ic1, float& ic2)
        {
            const float u = x - ic2;
            const float b = c[0] * ic1 + c[1] * u;
            const float l = ic2 + c[1] * ic1 + c[2] * u;
            ic1 = 2.0f * b - ic1;
            ic2 = 2.0f * l - ic2;
            return { l, b, x - c[3] * b - l };
        }

        float side (float x, int sideIndex)
        {
            static constexpr float gains[][2] = { { 1.0f, 1.0f }, { 1.8f, 1.056198f }, { 3.4f, 1.002229f }, { 6.4f, 1.000006f } };
            float* st = state[sideIndex];

            if (s.bright)
            {
                lowPass[sideIndex] += brightCoef * (x - lowPass[sideIndex]);
                x += brightAmount * (x - lowPass[sideIndex]);
            }

            if (! s.enabled)
                return x;

            if (s.drive > 0)
                x = std::tanh (x * gains[s.drive][0]) * gains[s.drive][1];

            const Out first = svf (one, x, st[0], st[1]);
            float y = first.low;

            if (s.type == 1)
                y = svf (two, first.low, st[2], st[3]).low;
            else if (s.type == 2)
                y = 0.12f * first.low + 0.88f * svf (two, std::tanh (1.12f * first.low), st[2], st[3]).low;
            else if (s.type == 3)
                y = svf (two, first.high, st[2], st[3]).low;
            else if (s.type == 4)
                y = one[3] * first.band * (1.0f + 0.25f * s.resonance);
            else if (s.type == 5)
                y = svf (two, first.high, st[2], st[3]).high;

            return std::clamp (y, -8.0f, 8.0f);
        }

        FilterSettings s;
        double rate;
        int note, velocity;
        int stage = 1, frame = 0;
        float level = 0.0f, sustain = 1.0f, attackStep = 1.0f, decayCoef = 0.0f;
        float brightCoef = 0.0f, brightAmount = 0.0f;
        float one[4] {}, two[4] {};
        float state[2][4] {};
        float lowPass[2] {};
    };

    /** A stereo test signal: three partials and a little noise, the sides apart, peak about 0.8. */
    void fillSignal (std::vector<float>& left, std::vector<float>& right, int seed)
    {
        uint32_t noise = 12345u + (uint32_t) seed;

        for (size_t i = 0; i < left.size(); ++i)
        {
            const double t = (double) i;
            noise = noise * 1664525u + 1013904223u;
            const float n = 0.05f * ((float) (noise >> 8) / 16777216.0f - 0.5f);
            left[i] = (float) (0.4 * std::sin (0.013 * t + seed) + 0.2 * std::sin (0.31 * t) + 0.1 * std::sin (1.7 * t)) + n;
            right[i] = (float) (0.4 * std::sin (0.017 * t) + 0.2 * std::sin (0.23 * t + seed) + 0.1 * std::sin (2.3 * t)) - n;
        }
    }

    double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        double worst = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max (worst, (double) std::abs (a[i] - b[i]));

        return worst;
    }

    /** The voices over `frames` frames in blocks of 96: `left` and `right` in place as one group of `width` lanes,
        `aloneLeft` and `aloneRight` each voice by its own filter. */
    template <typename NoteOf, typename VelocityOf>
    void filterGroupedAndAlone (int voices, int frames, int width, const FilterSettings* settings, VoiceFilter* grouped,
                                VoiceFilter* alone, std::vector<float>* left, std::vector<float>* right,
                                std::vector<float>* aloneLeft, std::vector<float>* aloneRight, NoteOf noteOf,
                                VelocityOf velocityOf)
    {
        std::vector<VoiceFilter::GroupVoice> group ((size_t) voices);

        for (int i = 0; i < frames; i += 96)
        {
            const int n = std::min (96, frames - i);

            for (int v = 0; v < voices; ++v)
            {
                group[(size_t) v] = { &grouped[v], &settings[v], noteOf (v), velocityOf (v), left[v].data() + i, right[v].data() + i };
                alone[v].processBlock (settings[v], noteOf (v), velocityOf (v), aloneLeft[v].data() + i, aloneRight[v].data() + i, n);
            }

            VoiceFilter::processBlockGroup (group.data(), voices, n, width);
        }
    }

    struct Case
    {
        int type;
        float cutoff, resonance;
        int drive;
        bool bright;
        float envAmount, envDecay;
    };

    FilterSettings settingsOf (const Case& c)
    {
        FilterSettings s;
        s.enabled = 1;
        s.type = c.type;
        s.cutoffHz = c.cutoff;
        s.resonance = c.resonance;
        s.drive = c.drive;
        s.bright = c.bright;
        s.keyTrack = 2;
        s.envAmount = c.envAmount;
        s.envDecay = c.envDecay;
        return s;
    }

    double tolerance (const Case& c) { return c.drive > 0 || c.type == 2 ? 5.0e-6 : 1.0e-6; }
}

TEST (VoiceFilterReference, EveryModeCutoffAndResonanceSoundsAsTheReference)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 24000;
    std::vector<Case> cases;

    // The six types over cutoffs from the bottom to the top of the range and resonances from none to full, the
    // envelope moving (the engine's 10 s decay, and a quick one that sweeps the cutoff).
    for (int type = 0; type <= 5; ++type)
        for (float cutoff : { 40.0f, 700.0f, 2500.0f, 9000.0f, 21000.0f })
            for (float resonance : { 0.0f, 0.3f, 0.7f, 1.0f })
                cases.push_back ({ type, cutoff, resonance, 0, false, 0.4f, type % 2 == 0 ? 10.0f : 0.25f });

    // Drive, bright and a falling envelope.
    for (int type : { 1, 2, 4 })
        for (int drive : { 1, 3 })
            cases.push_back ({ type, 1200.0f, 0.5f, drive, true, -0.6f, 2.0f });

    for (const auto& c : cases)
    {
        const FilterSettings s = settingsOf (c);
        std::vector<float> left (frames), right (frames);
        fillSignal (left, right, c.type);
        auto refLeft = left, refRight = right;

        ReferenceFilter reference (s, rate, 64, 90);

        for (int i = 0; i < frames; ++i)
            reference.process (refLeft[(size_t) i], refRight[(size_t) i]);

        VoiceFilter f;
        f.start (rate, s);

        for (int i = 0; i < frames; i += 128)
            f.processBlock (s, 64, 90, left.data() + i, right.data() + i, std::min (128, frames - i));

        const double error = std::max (largestDifference (left, refLeft), largestDifference (right, refRight));
        EXPECT_LE (error, tolerance (c)) << "type " << c.type << " cutoff " << c.cutoff << " resonance " << c.resonance
                                         << " drive " << c.drive;
    }
}

TEST (VoiceFilterReference, AGroupOfEightSoundsAsEachVoiceOnItsOwn)
{
    // Eight voices of one class with their own cutoffs, notes, envelopes and starts, in one group, against the
    // reference and against each voice filtered alone (to the bit).
    constexpr double rate = 44100.0;
    constexpr int frames = 3000;
    const Case c { 1, 1500.0f, 0.4f, 0, false, 0.5f, 0.3f };
    FilterSettings settings[8];
    VoiceFilter grouped[8], alone[8];
    std::vector<float> left[8], right[8], aloneLeft[8], aloneRight[8], refLeft[8], refRight[8];
    VoiceFilter::GroupVoice voices[8];

    for (int v = 0; v < 8; ++v)
    {
        settings[v] = settingsOf (c);
        settings[v].cutoffHz = 300.0f * (float) (v + 1);
        settings[v].envDecay = 0.1f + 0.2f * (float) v;
        left[v].resize (frames);
        right[v].resize (frames);
        fillSignal (left[v], right[v], v);
        aloneLeft[v] = refLeft[v] = left[v];
        aloneRight[v] = refRight[v] = right[v];

        ReferenceFilter reference (settings[v], rate, 40 + 5 * v, 100);

        for (int i = 0; i < frames; ++i)
            reference.process (refLeft[v][(size_t) i], refRight[v][(size_t) i]);
    }

    // The voices start on different frames, so their refreshes fall on different frames of the group's blocks.
    for (int v = 0; v < 8; ++v)
    {
        grouped[v].start (rate, settings[v]);
        alone[v].start (rate, settings[v]);
        grouped[v].processBlock (settings[v], 40 + 5 * v, 100, left[v].data(), right[v].data(), v + 1);
        grouped[v].processBlock (settings[v], 40 + 5 * v, 100, left[v].data() + v + 1, right[v].data() + v + 1, 8 - v);
        alone[v].processBlock (settings[v], 40 + 5 * v, 100, aloneLeft[v].data(), aloneRight[v].data(), v + 1);
    }

    for (int i = 0; i < 2500; i += 100)
    {
        for (int v = 0; v < 8; ++v)
            voices[v] = { &grouped[v], &settings[v], 40 + 5 * v, 100, left[v].data() + 9 + i, right[v].data() + 9 + i };

        VoiceFilter::processBlockGroup (voices, 8, 100);
    }

    for (int v = 0; v < 8; ++v)
    {
        alone[v].processBlock (settings[v], 40 + 5 * v, 100, aloneLeft[v].data() + v + 1, aloneRight[v].data() + v + 1,
                               2508 - v);
        ASSERT_EQ (std::vector<float> (left[v].begin(), left[v].begin() + 2509),
                   std::vector<float> (aloneLeft[v].begin(), aloneLeft[v].begin() + 2509)) << v;
        ASSERT_EQ (std::vector<float> (right[v].begin(), right[v].begin() + 2509),
                   std::vector<float> (aloneRight[v].begin(), aloneRight[v].begin() + 2509)) << v;
        EXPECT_EQ (grouped[v].envLevel, alone[v].envLevel);
        EXPECT_EQ (grouped[v].refreshCountdown, alone[v].refreshCountdown);

        left[v].resize (2509);
        right[v].resize (2509);
        refLeft[v].resize (2509);
        refRight[v].resize (2509);
        EXPECT_LE (std::max (largestDifference (left[v], refLeft[v]), largestDifference (right[v], refRight[v])), 1.0e-6) << v;
    }
}

TEST (VoiceFilterReference, VoicesThatRefreshTogetherSoundAsEachVoiceOnItsOwn)
{
    // Sixteen voices of one class started on the same frame, so their refreshes fall on the same frames and a
    // refresh of a whole half of the group is computed in one vector, each voice in its own lane: their own cutoffs,
    // resonances, notes, velocities and envelope decays (some end within the run, after which their halves refresh
    // voice by voice). At every group width the processor runs, each must give, to the bit, what it gives filtered
    // alone, and the reference's sound.
    constexpr double rate = 48000.0;
    constexpr int frames = 6000, voices = 16;

    for (int width : { 4, 8, 16 })
    {
        if (width > VoiceFilter::groupWidth())
            continue;

        for (int type : { 1, 3, 5 })
        {
            FilterSettings settings[voices];
            VoiceFilter grouped[voices], alone[voices];
            std::vector<float> left[voices], right[voices], aloneLeft[voices], aloneRight[voices], refLeft[voices], refRight[voices];
            const auto noteOf = [] (int v) { return 30 + 4 * v; };
            const auto velocityOf = [] (int v) { return 40 + 5 * v; };

            for (int v = 0; v < voices; ++v)
            {
                settings[v] = settingsOf ({ type, 200.0f + 600.0f * (float) v, 0.06f * (float) v, 0, false, 0.7f - 0.08f * (float) v,
                                            v % 4 == 3 ? 0.03f : 0.2f + 0.15f * (float) v });
                settings[v].velocity = v % 2 == 1;
                left[v].resize (frames);
                right[v].resize (frames);
                fillSignal (left[v], right[v], v);
                aloneLeft[v] = refLeft[v] = left[v];
                aloneRight[v] = refRight[v] = right[v];

                ReferenceFilter reference (settings[v], rate, noteOf (v), velocityOf (v));

                for (int i = 0; i < frames; ++i)
                    reference.process (refLeft[v][(size_t) i], refRight[v][(size_t) i]);

                grouped[v].start (rate, settings[v]);
                alone[v].start (rate, settings[v]);
            }

            filterGroupedAndAlone (voices, frames, width, settings, grouped, alone, left, right, aloneLeft, aloneRight, noteOf, velocityOf);

            for (int v = 0; v < voices; ++v)
            {
                ASSERT_EQ (left[v], aloneLeft[v]) << "width " << width << " type " << type << " voice " << v;
                ASSERT_EQ (right[v], aloneRight[v]) << "width " << width << " type " << type << " voice " << v;
                EXPECT_EQ (grouped[v].envStage, alone[v].envStage);
                EXPECT_LE (std::max (largestDifference (left[v], refLeft[v]), largestDifference (right[v], refRight[v])), 1.0e-6)
                    << "type " << type << " voice " << v;
            }
        }
    }
}

TEST (VoiceFilterReference, DriveAndBrightInAGroupSoundAsEachVoiceOnItsOwn)
{
    // The drive and the bright stage are switches of a whole group: every combination of them, and the bright stage
    // alone with the filter off, at every group width the processor runs, must give each voice, to the bit, what it
    // gives filtered alone.
    constexpr double rate = 48000.0;
    constexpr int frames = 2000, voices = 8;
    struct Switches { int enabled, drive; bool bright; };
    const Switches table[] { { 1, 0, false }, { 1, 2, false }, { 1, 0, true }, { 1, 2, true }, { 0, 0, true } };

    for (int width : { 4, 8, 16 })
    {
        if (width > VoiceFilter::groupWidth())
            continue;

        for (const auto& sw : table)
        {
            for (int type : { 1, 4 })
            {
                FilterSettings settings[voices];
                VoiceFilter grouped[voices], alone[voices];
                std::vector<float> left[voices], right[voices], aloneLeft[voices], aloneRight[voices];
                const auto noteOf = [] (int v) { return 36 + 5 * v; };
                const auto velocityOf = [] (int v) { return 30 + 12 * v; };

                for (int v = 0; v < voices; ++v)
                {
                    settings[v] = settingsOf ({ type, 400.0f + 500.0f * (float) v, 0.1f * (float) v, sw.drive, sw.bright, 0.5f, 0.2f + 0.1f * (float) v });
                    settings[v].enabled = sw.enabled;
                    left[v].resize (frames);
                    right[v].resize (frames);
                    fillSignal (left[v], right[v], v);
                    aloneLeft[v] = left[v];
                    aloneRight[v] = right[v];
                    grouped[v].start (rate, settings[v]);
                    alone[v].start (rate, settings[v]);
                }

                filterGroupedAndAlone (voices, frames, width, settings, grouped, alone, left, right, aloneLeft, aloneRight, noteOf, velocityOf);

                for (int v = 0; v < voices; ++v)
                {
                    ASSERT_EQ (left[v], aloneLeft[v]) << "width " << width << " type " << type << " enabled " << sw.enabled
                                                      << " drive " << sw.drive << " bright " << sw.bright << " voice " << v;
                    ASSERT_EQ (right[v], aloneRight[v]) << "width " << width << " type " << type << " voice " << v;
                }
            }
        }
    }
}
