// The synth filter lanes against each voice's own filter run frame by frame (`processFrame`), over a table of runs
// that takes every way the per-frame controls go: held over a whole run (the envelope in sustain, every input
// steady), an envelope still moving, a cutoff or note moving inside a run, a resonance that moves by less than the
// refresh tolerance, and a frame that is not finite in the middle of a held run (the filter resets and its caches
// are cleared); and long runs of full groups.

#include "nord/synth/NordSynthFilterLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace belvarion::nord::filter_lanes_tests
{

using BelvarionNordSample::FilterSettings;
using BelvarionNordSample::VoiceFilter;

constexpr int frames = 128;
constexpr int voiceCount = 5;   // a full group and a part one at every width

struct Case
{
    const char* name;
    bool settleEnvelope;   // the filter envelope ends its decay before the runs (sustain or idle: it holds)
    bool moveCutoff;       // one voice's cutoff steps inside the second run
    bool moveNote;         // one voice's note steps inside the second run
    bool nudgeResonance;   // the resonance moves by 0.0005 inside the second run
    bool notFinite;        // one voice's input is not finite at one frame of the second run
};

FilterSettings settingsOf (float envAmount)
{
    FilterSettings s;
    s.enabled = 1;
    s.nordMode = true;
    s.type = 2;
    s.cutoffHz = 1800.0f;
    s.resonance = 0.6f;
    s.keyTrack = 2;
    s.envAmount = envAmount;
    s.envAttack = 0.001f;
    s.envDecay = 0.01f;
    return s;
}

/** Every voice's inputs of one run: cutoff, note, both sides, and the shared resonance and envelope amount. */
struct Inputs
{
    std::vector<float> cutoff[voiceCount], left[voiceCount], right[voiceCount];
    std::vector<int> note[voiceCount];
    std::vector<float> resonance, envAmount;
};

Inputs inputsOf (const Case& c, const FilterSettings& s, int run)
{
    Inputs in;
    in.resonance.assign (frames, s.resonance);
    in.envAmount.assign (frames, s.envAmount);
    for (int v = 0; v < voiceCount; ++v)
    {
        in.cutoff[v].assign (frames, s.cutoffHz);
        in.note[v].assign (frames, 48 + 5 * v);
        in.left[v].resize (frames);
        in.right[v].resize (frames);
        for (int n = 0; n < frames; ++n)
        {
            const float t = (float) (run * frames + n);
            in.left[v][(size_t) n] = 0.4f * std::sin (0.05f * t * (float) (v + 1));
            // Odd voices have two different sides (stereo lanes), even ones the same (mono lanes).
            in.right[v][(size_t) n] = v % 2 == 0 ? in.left[v][(size_t) n] : 0.3f * std::cos (0.031f * t);
        }
    }

    if (run == 1)
    {
        for (int n = 70; n < frames; ++n)
        {
            if (c.moveCutoff)
                in.cutoff[1][(size_t) n] = 2400.0f;
            if (c.moveNote)
                in.note[2][(size_t) n] = 61;
            if (c.nudgeResonance)
                in.resonance[(size_t) n] = s.resonance + 0.0005f;
        }
        if (c.notFinite)
        {
            in.left[3][33] = std::numeric_limits<float>::infinity();
            in.left[4][33] = in.right[4][33] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    return in;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

TEST (NordSynthFilterLanes, EveryRunGivesEachVoiceItsOwnFiltersFrames)
{
    const Case cases[] = {
        { "held: envelope in sustain, steady inputs", true, false, false, false, false },
        { "envelope still moving", false, false, false, false, false },
        { "cutoff steps inside a run", true, true, false, false, false },
        { "note steps inside a run", true, false, true, false, false },
        { "resonance moves within the tolerance", true, false, false, true, false },
        { "a frame that is not finite in a held run", true, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        for (const int width : { 0, -1, 1, 2, 3 })
        {
            const FilterSettings s = settingsOf (c.settleEnvelope ? 0.4f : 0.0f);
            VoiceFilter expected[voiceCount], lanes[voiceCount];
            for (int v = 0; v < voiceCount; ++v)
            {
                expected[v].start (48000.0, s);
                auto start = s;
                // The moving case: a slow attack keeps the envelope moving through every run.
                if (! c.settleEnvelope)
                {
                    start.envAmount = 0.5f;
                    start.envAttack = 2.0f;
                    expected[v].start (48000.0, start);
                }
                for (int n = 0; n < (c.settleEnvelope ? 4000 : 10); ++n)
                {
                    float l = 0.1f, r = 0.1f;
                    auto now = c.settleEnvelope ? s : start;
                    expected[v].processFrame (now, 48 + 5 * v, 100, l, r);
                }
                if (c.settleEnvelope)
                    ASSERT_TRUE (expected[v].envStage == VoiceFilter::sustain || expected[v].envStage == VoiceFilter::idle)
                        << c.name;
                else
                    ASSERT_EQ (expected[v].envStage, VoiceFilter::attack) << c.name;
                lanes[v] = expected[v];
            }

            const auto shared = c.settleEnvelope ? s : [&] { auto m = s; m.envAmount = 0.5f; return m; }();

            for (int run = 0; run < 3; ++run)
            {
                auto in = inputsOf (c, shared, run);
                const int length = frames - 29 * run;   // runs of different lengths leave the countdown anywhere
                auto out = in;

                for (int v = 0; v < voiceCount; ++v)
                {
                    for (int n = 0; n < length; ++n)
                    {
                        auto now = shared;
                        now.cutoffHz = in.cutoff[v][(size_t) n];
                        now.resonance = in.resonance[(size_t) n];
                        now.envAmount = in.envAmount[(size_t) n];
                        expected[v].processFrame (now, in.note[v][(size_t) n], 100, in.left[v][(size_t) n],
                                                  in.right[v][(size_t) n]);
                    }
                }

                filterlanes::Voice voices[voiceCount];
                for (int v = 0; v < voiceCount; ++v)
                {
                    ASSERT_TRUE (filterlanes::canRun (lanes[v], shared)) << c.name;
                    voices[v].filter = &lanes[v];
                    voices[v].cutoff = out.cutoff[v].data();
                    voices[v].note = out.note[v].data();
                    voices[v].left = out.left[v].data();
                    voices[v].right = out.right[v].data();
                    voices[v].velocity = 100;
                }
                filterlanes::Shared common;
                common.settings = shared;
                common.resonance = out.resonance.data();
                common.envAmount = out.envAmount.data();
                filterlanes::run (common, voices, voiceCount, length, width);

                for (int v = 0; v < voiceCount; ++v)
                {
                    int wrong = 0;
                    for (int n = 0; n < length; ++n)
                        if (! sameBits (in.left[v][(size_t) n], out.left[v][(size_t) n])
                            || ! sameBits (in.right[v][(size_t) n], out.right[v][(size_t) n]))
                            ++wrong;
                    EXPECT_EQ (wrong, 0) << c.name << ", width " << width << ", run " << run << ", voice " << v;
                    EXPECT_EQ (lanes[v].refreshCountdown, expected[v].refreshCountdown) << c.name << ", voice " << v;
                    EXPECT_EQ (lanes[v].lastCutoff, expected[v].lastCutoff) << c.name << ", voice " << v;
                    EXPECT_EQ (lanes[v].envLevel, expected[v].envLevel) << c.name << ", voice " << v;
                }
            }
        }
    }
}

// Runs longer than the stretches the lanes turn into lane order at once, with full groups at every width: voices
// whose sides agree over the run, part in a later stretch, reset in one and then agree or part again, and one whose
// cutoff steps there. Each voice gets its own filter's frames and ends in its kernel's mono state.
TEST (NordSynthFilterLanes, LongRunsKeepEachVoicesFramesAcrossStretches)
{
    constexpr int count = 18, length = 300;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (const int width : { 0, -1, 3 })
    {
        const FilterSettings s = settingsOf (0.4f);
        std::vector<VoiceFilter> expected ((size_t) count), lanes;
        for (auto& f : expected)
        {
            f.start (48000.0, s);
            for (int n = 0; n < 4000; ++n)
            {
                float l = 0.1f, r = 0.1f;
                auto now = s;
                f.processFrame (now, 52, 100, l, r);
            }
        }
        lanes = expected;

        std::vector<std::vector<float>> left ((size_t) count), right ((size_t) count), cutoff ((size_t) count);
        std::vector<std::vector<int>> note ((size_t) count, std::vector<int> ((size_t) length, 52));
        for (int v = 0; v < count; ++v)
        {
            cutoff[(size_t) v].assign ((size_t) length, s.cutoffHz);
            for (int n = 0; n < length; ++n)
            {
                const float a = 0.4f * std::sin (0.03f * (float) (n + 7 * v)), b = 0.3f * std::cos (0.021f * (float) n);
                const bool parted = v % 3 == 2 || (v % 3 == 1 && n >= 200 && ! (v == 7 && n > 250));
                left[(size_t) v].push_back (a);
                right[(size_t) v].push_back (parted ? b : a);
            }
            if (v % 3 == 2)
                std::fill (cutoff[(size_t) v].begin() + 150, cutoff[(size_t) v].end(), 2600.0f);
        }
        left[3][140] = right[3][140] = nan;   // a voice that stays mono resets
        left[4][260] = inf;                   // a parted voice resets, then parts again
        left[7][250] = right[7][250] = nan;   // a parted voice resets, then its sides agree again
        const std::vector<float> resonance ((size_t) length, s.resonance), envAmount ((size_t) length, s.envAmount);

        auto outLeft = left, outRight = right;
        for (int v = 0; v < count; ++v)
        {
            for (int n = 0; n < length; ++n)
            {
                auto now = s;
                now.cutoffHz = cutoff[(size_t) v][(size_t) n];
                expected[(size_t) v].processFrame (now, 52, 100, left[(size_t) v][(size_t) n], right[(size_t) v][(size_t) n]);
            }
        }

        filterlanes::Voice voices[count];
        for (int v = 0; v < count; ++v)
        {
            ASSERT_TRUE (filterlanes::canRun (lanes[(size_t) v], s));
            voices[v].filter = &lanes[(size_t) v];
            voices[v].cutoff = cutoff[(size_t) v].data();
            voices[v].note = note[(size_t) v].data();
            voices[v].left = outLeft[(size_t) v].data();
            voices[v].right = outRight[(size_t) v].data();
        }
        filterlanes::Shared common;
        common.settings = s;
        common.resonance = resonance.data();
        common.envAmount = envAmount.data();
        filterlanes::run (common, voices, count, length, width);

        for (int v = 0; v < count; ++v)
        {
            int wrong = 0;
            for (int n = 0; n < length; ++n)
                if (! sameBits (left[(size_t) v][(size_t) n], outLeft[(size_t) v][(size_t) n])
                    || ! sameBits (right[(size_t) v][(size_t) n], outRight[(size_t) v][(size_t) n]))
                    ++wrong;
            EXPECT_EQ (wrong, 0) << "width " << width << ", voice " << v;
            EXPECT_EQ (lanes[(size_t) v].kernel.isMonoState(), expected[(size_t) v].kernel.isMonoState())
                << "width " << width << ", voice " << v;
            EXPECT_EQ (lanes[(size_t) v].refreshCountdown, expected[(size_t) v].refreshCountdown) << "voice " << v;
        }
        EXPECT_TRUE (lanes[7].kernel.isMonoState());
        EXPECT_FALSE (lanes[4].kernel.isMonoState());
    }
}

} // namespace belvarion::nord::filter_lanes_tests
