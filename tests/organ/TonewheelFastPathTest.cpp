// The tonewheel organ's shortcuts against the plain computation they replace.
//
// Busbars: keys whose contacts rest closed are summed through one weight per wheel instead of one by one. Twin
// engines, one mixing every key on its own (the plain way), hear the same performance; their outputs must agree
// within a tolerance. Why a tolerance: the busbar adds the same products in another order. A manual's sum holds at
// most 61 keys x 12 products of size <= 1; reordering moves it by a few units in the last place of its partial sums,
// and the output scale (0.13 over the square root of the sounding keys), the amplifier and the cabinet keep that
// below 1e-6 at the output (these cases show at most 6e-7). 4e-6 on outputs within -1..1 is above that and below
// what a missing key, a wrong wheel, a stale drawbar level or a lost crosstalk tap with the character turned up
// gives (1e-4 and more).
//
// Amplifier: blocks whose controls have settled run in stages (filters of every sample, then all valve curves,
// then the decimation and cabinet), and the curve runs eight lanes at a time where the processor has AVX2. Scanner:
// settled controls are not stepped. Each is the same arithmetic in another schedule, so bit for bit the plain one.
//
// Rotary at rest: once both rotors stand still and its controls have settled, the cabinet runs a shortcut that
// works its fixed values out once per block. It does the same arithmetic, so its output must be bit for bit the
// full path's.

#include "organ/tonewheel/OrganAmpCab.h"
#include "organ/tonewheel/OrganTanh.h"
#include "organ/tonewheel/RotaryCabinet.h"
#include "organ/tonewheel/ScannerVibrato.h"
#include "organ/tonewheel/TonewheelGenerator.h"
#include "organ/tonewheel/TonewheelOrganEngine.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace solmeaorgan;

namespace
{
    constexpr float busbarTolerance = 4.0e-6f;

    bool fastPathSameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** Two engines prepared alike, driven through the same calls, rendered block by block and compared. */
    struct TwinOrgans
    {
        std::unique_ptr<TonewheelOrganEngine> fast = std::make_unique<TonewheelOrganEngine>();
        std::unique_ptr<TonewheelOrganEngine> plain = std::make_unique<TonewheelOrganEngine>();
        float worstDifference = 0.0f;
        double energy = 0.0;
        std::uint64_t samples = 0, differingBits = 0;

        explicit TwinOrgans (std::uint8_t quality = 1)
        {
            TonewheelOrganPrepareSpec spec;
            spec.seed = 0x0F1A5E;
            spec.quality = quality;
            spec.maximumBlock = 1024;
            EXPECT_TRUE (fast->prepare (spec));
            EXPECT_TRUE (plain->prepare (spec));
        }

        template <typename Call>
        void both (Call&& call)
        {
            call (*fast);
            call (*plain);
        }

        void set (OrganParameterId id, float value)
        {
            both ([&] (TonewheelOrganEngine& e) { e.parameters().setPlain (id, value); });
        }

        void render (double seconds, int block = 256)
        {
            std::vector<float> fl ((std::size_t) block), fr ((std::size_t) block), pl ((std::size_t) block), pr ((std::size_t) block);

            for (int done = 0; done < (int) (seconds * 48000.0);)
            {
                const auto n = (std::uint64_t) block;
                ASSERT_TRUE (fast->render ({ fl.data(), fr.data(), n }));
                ASSERT_TRUE (plain->render ({ pl.data(), pr.data(), n }));

                for (int i = 0; i < block; ++i)
                {
                    worstDifference = std::max ({ worstDifference, std::abs (fl[(std::size_t) i] - pl[(std::size_t) i]),
                                                  std::abs (fr[(std::size_t) i] - pr[(std::size_t) i]) });
                    differingBits += (fastPathSameBits (fl[(std::size_t) i], pl[(std::size_t) i]) && fastPathSameBits (fr[(std::size_t) i], pr[(std::size_t) i])) ? 0 : 1;
                    energy += (double) pl[(std::size_t) i] * pl[(std::size_t) i];
                }

                samples += n;
                done += block;
            }
        }

        double plainRms() const { return samples > 0 ? std::sqrt (energy / (double) samples) : 0.0; }
    };

    void fullDrawbars (TwinOrgans& t, OrganParameterId first)
    {
        for (int d = 0; d < 9; ++d)
            t.set (first + d, 8.0f);
    }

    struct BusbarCase
    {
        const char* name;
        std::function<void (TwinOrgans&)> play;
    };
}

TEST (TonewheelBusbars, RestingKeysSoundAsEveryKeyMixedOnItsOwn)
{
    const BusbarCase cases[] = {
        { "61 keys held, then half released", [] (TwinOrgans& t) {
              fullDrawbars (t, OrganParam::upper16);
              t.set (OrganParam::percussionEnabled, 1.0f);
              t.set (OrganParam::scannerMode, 6.0f);
              t.both ([] (TonewheelOrganEngine& e) { for (int n = 36; n <= 96; ++n) e.queueNoteOn (Manual::upper, n, 100, (std::uint32_t) (n - 36)); });
              t.render (0.6);
              t.both ([] (TonewheelOrganEngine& e) { for (int n = 36; n <= 96; n += 2) e.queueNoteOff (Manual::upper, n, 7); });
              t.render (0.4);
          } },
        { "drawbars glide under resting keys", [] (TwinOrgans& t) {
              t.both ([] (TonewheelOrganEngine& e) { for (int n = 48; n < 72; n += 3) e.queueNoteOn (Manual::upper, n, 90, 0); });
              t.render (0.3);
              t.set (OrganParam::upper1, 8.0f);
              t.set (OrganParam::upper16, 0.0f);
              t.set (OrganParam::upper5_1_3, 5.0f);
              t.render (0.5);
          } },
        { "character moves under resting keys", [] (TwinOrgans& t) {
              fullDrawbars (t, OrganParam::upper16);
              t.both ([] (TonewheelOrganEngine& e) { for (int n = 60; n < 100; n += 4) e.queueNoteOn (Manual::upper, n, 110, 3); });
              t.render (0.3);
              t.set (OrganParam::characterCrosstalk, 1.0f);
              t.set (OrganParam::characterAge, 1.0f);
              t.render (0.3);
              t.set (OrganParam::tonewheelProfile, 2.0f);
              t.render (0.3);
          } },
        { "keys struck again while others rest, lowest and highest wheels", [] (TwinOrgans& t) {
              fullDrawbars (t, OrganParam::upper16);
              t.both ([] (TonewheelOrganEngine& e) { for (int n : { 0, 24, 36, 84, 95, 108, 119, 127 }) e.queueNoteOn (Manual::upper, n, 127, 0); });
              t.render (0.2);
              for (int round = 0; round < 6; ++round)
              {
                  t.both ([round] (TonewheelOrganEngine& e) {
                      e.queueNoteOff (Manual::upper, 36 + 12 * (round % 4), 5);
                      e.queueNoteOn (Manual::upper, 36 + 12 * (round % 4), 64, (std::uint32_t) (40 + round));
                  });
                  t.render (0.02 + 0.01 * round, 64);
              }
              t.render (0.2);
          } },
        { "lower sustain, polyphonic pedal, all notes off and reset", [] (TwinOrgans& t) {
              fullDrawbars (t, OrganParam::lower16);
              t.set (OrganParam::pedalMode, 1.0f);
              t.both ([] (TonewheelOrganEngine& e) {
                  e.queueSustain (Manual::lower, true, 0);
                  for (int n = 40; n < 64; n += 2) e.queueNoteOn (Manual::lower, n, 100, 10);
                  for (int n = 30; n < 40; n += 3) e.queueNoteOn (Manual::pedal, n, 100, 20);
              });
              t.render (0.3);
              t.both ([] (TonewheelOrganEngine& e) { for (int n = 40; n < 64; n += 2) e.queueNoteOff (Manual::lower, n, 0); });
              t.render (0.3);
              t.both ([] (TonewheelOrganEngine& e) { e.queueSustain (Manual::lower, false, 100); e.queueNoteOff (Manual::pedal, 33, 50); });
              t.render (0.3);
              t.both ([] (TonewheelOrganEngine& e) { e.queueAllNotesOff (Manual::pedal, 0); e.queueNoteOn (Manual::upper, 70, 100, 0); });
              t.render (0.2);
              t.both ([] (TonewheelOrganEngine& e) { e.reset(); e.queueNoteOn (Manual::upper, 72, 100, 0); e.queueNoteOn (Manual::upper, 79, 100, 0); });
              t.render (0.3);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwinOrgans t;
        t.plain->setDirectKeyMixing (true);
        t.set (OrganParam::rotaryMode, 1.0f);
        t.render (0.1);
        c.play (t);

        EXPECT_GT (t.plainRms(), 0.01);
        EXPECT_LE (t.worstDifference, busbarTolerance);
    }
}

TEST (TonewheelBusbars, SixtyOneRestingKeysRenderWithoutAllocating)
{
    TwinOrgans t (2);
    fullDrawbars (t, OrganParam::upper16);
    t.both ([] (TonewheelOrganEngine& e) { for (int n = 36; n <= 96; ++n) e.queueNoteOn (Manual::upper, n, 100, 0); });
    t.render (0.05);

    std::vector<float> l (1024), r (1024);
    belvarion::test::AllocationTrap trap;
    for (int b = 0; b < 40; ++b) // contacts settle, weights are built, drawbars then glide
    {
        if (b == 20)
            t.fast->parameters().setPlain (OrganParam::upper16, 3.0f);
        t.fast->render ({ l.data(), r.data(), 1024 });
    }
    EXPECT_EQ (trap.count(), 0);
}

//==============================================================================
TEST (OrganTanh, FourLanesStayWithinAFewUnitsInTheLastPlaceOfTheTangent)
{
    // Every float step near the two branches' seam and a dense sweep of the rest, both signs, far beyond the
    // range where the curve is 1.
    std::vector<float> in;
    for (float x = 0.6f; x < 0.65f; x = std::nextafter (x, 1.0f))
        in.push_back (x);
    for (double x = 0.0; x < 30.0; x += 1.0e-4)
        in.push_back ((float) x);
    const auto n = in.size();
    for (std::size_t i = 0; i < n; ++i)
        in.push_back (-in[i]);
    in.push_back (1.0e-30f);

    std::vector<float> out (in.size());
    dsp::tanhLanes (in.data(), out.data(), (int) in.size());

    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) out[i] - std::tanh ((double) in[i])));
        ASSERT_EQ (std::signbit (out[i]), std::signbit (in[i])) << in[i];
    }
    EXPECT_LE (worst, 3.0e-7);
    EXPECT_EQ (out.back(), 1.0e-30f);

    // Counts that are not a multiple of four, written in place.
    float few[3] = { 0.25f, -2.0f, 40.0f };
    dsp::tanhLanes (few, few, 3);
    EXPECT_NEAR (few[0], std::tanh (0.25f), 1.0e-7f);
    EXPECT_NEAR (few[1], std::tanh (-2.0f), 1.0e-7f);
    EXPECT_EQ (few[2], 1.0f);
}

TEST (OrganTanh, EightLanesGiveTheFourLanesBits)
{
    if (! dsp::wideLanesAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";

    // Every float step near the seam of the two branches, a sweep across the range and beyond it, both signs,
    // the tiny and the non-finite; counts that leave a tail of one to seven values for the four lanes.
    std::vector<float> in;
    for (float x = 0.6f; x < 0.65f; x = std::nextafter (x, 1.0f))
        in.push_back (x);
    for (double x = 0.0; x < 30.0; x += 3.7e-4)
        in.push_back ((float) x);
    const auto n = in.size();
    for (std::size_t i = 0; i < n; ++i)
        in.push_back (-in[i]);
    for (const float x : { 1.0e-30f, -1.0e-38f, 0.0f, -0.0f, 1.0e30f, -INFINITY, INFINITY })
        in.push_back (x);

    for (const int tail : { 0, 1, 3, 7 })
    {
        const int count = (int) in.size() - tail;
        std::vector<float> four ((std::size_t) count), eight ((std::size_t) count);
        dsp::tanhLanes (in.data(), four.data(), count);
        dsp::tanhLanesWide (in.data(), eight.data(), count);
        int differing = 0;
        for (int i = 0; i < count; ++i)
            differing += fastPathSameBits (four[(std::size_t) i], eight[(std::size_t) i]) ? 0 : 1;
        EXPECT_EQ (differing, 0) << "tail " << tail;
    }
}

TEST (TonewheelBank, WheelsTurnedInEightLanesStayOnTheBaselinesBits)
{
    if (! dsp::wideLanesAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";

    // Through several renormalisations, every wheel at every sample.
    auto wide = std::make_unique<TonewheelBank>(), baseline = std::make_unique<TonewheelBank>();
    ASSERT_TRUE (wide->prepare (48000.0, 0x5EED, 0.8));
    ASSERT_TRUE (baseline->prepare (48000.0, 0x5EED, 0.8));
    wide->useWideLanes (true);
    baseline->useWideLanes (false);
    ASSERT_TRUE (wide->usesWideLanes());

    std::uint64_t differing = 0;
    for (int n = 0; n < 3 * 2048 + 100; ++n)
    {
        wide->advance();
        baseline->advance();
        for (int k = 0; k < TonewheelBank::numWheels; ++k)
            differing += fastPathSameBits (wide->sample (k), baseline->sample (k)) ? 0 : 1;
    }
    EXPECT_EQ (differing, 0u);
}

TEST (OrganAmpCab, StagedSettledBlocksWriteWhatTheFrameByFramePathWrites)
{
    // Every oversampling factor, stereo and mono, soft and hard limit, in blocks that are not a multiple of the
    // stages' chunk; the drive is changed midway (the glide runs frame by frame in both, then both settle again).
    struct AmpCase
    {
        OrganAmpOversampling oversampling;
        bool stereo, softClip, wide;
        int block;
    };
    const AmpCase cases[] = {
        { 1, true, true, true, 128 }, { 2, true, true, true, 100 }, { 4, true, true, true, 128 },
        { 4, false, true, true, 77 }, { 8, true, false, true, 256 }, { 4, true, true, false, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("factor " + std::to_string (c.oversampling) + (c.stereo ? " stereo" : " mono")
                      + (c.softClip ? " soft" : " hard") + (c.wide ? " wide" : " four lanes") + " block " + std::to_string (c.block));
        OrganAmpCab staged, frames;
        OrganAmpParameters p;
        p.drive = 0.9f;
        p.softClip = c.softClip;
        for (auto* amp : { &staged, &frames })
        {
            amp->setParameters (p);
            ASSERT_TRUE (amp->prepare ({ 48000.0, 1024, c.oversampling }));
            amp->useWideLanes (c.wide);
        }
        frames.setBlockStages (false);

        std::uint32_t state = 777;
        double t = 0.0, energy = 0.0;
        std::uint64_t differing = 0, samples = 0;
        std::vector<float> l ((std::size_t) c.block), r ((std::size_t) c.block);

        for (int done = 0; done < 2 * 48000; done += c.block)
        {
            if (done >= 24000 && done < 24000 + c.block)
            {
                p.drive = 0.3f;
                p.tone = 0.2f;
                staged.setParameters (p);
                frames.setParameters (p);
            }

            for (int i = 0; i < c.block; ++i, t += 1.0 / 48000.0)
            {
                state = state * 1664525u + 1013904223u;
                const auto noise = (float) ((double) state / 4294967296.0 - 0.5) * 0.05f;
                l[(std::size_t) i] = (float) (0.9 * std::sin (2.0 * 3.14159265358979 * 196.0 * t)) + noise;
                r[(std::size_t) i] = (float) (0.7 * std::sin (2.0 * 3.14159265358979 * 523.0 * t + 0.3)) - noise;
            }

            auto l2 = l, r2 = r;
            staged.process (l.data(), c.stereo ? r.data() : nullptr, (std::uint64_t) c.block);
            frames.process (l2.data(), c.stereo ? r2.data() : nullptr, (std::uint64_t) c.block);

            for (int i = 0; i < c.block; ++i)
            {
                differing += (fastPathSameBits (l[(std::size_t) i], l2[(std::size_t) i]) && fastPathSameBits (r[(std::size_t) i], r2[(std::size_t) i])) ? 0 : 1;
                energy += (double) l2[(std::size_t) i] * l2[(std::size_t) i];
            }

            samples += (std::uint64_t) c.block;
            EXPECT_TRUE (fastPathSameBits (staged.lastPeak(), frames.lastPeak()));
        }

        EXPECT_GT (std::sqrt (energy / (double) samples), 0.05);
        EXPECT_EQ (differing, 0u);
    }
}

TEST (ScannerVibrato, SettledControlsTakenAsConstantsSoundAsSteppedOnes)
{
    // A sound through a mode change (the controls glide, then settle), silence until the delay lines empty, and
    // sound again, stereo and mono: the same samples and the same phase as a scanner that steps every control.
    for (const bool stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        ScannerVibrato shortcut, stepped;
        ScannerParameters p;
        p.mode = 6;
        for (auto* s : { &shortcut, &stepped })
        {
            s->setParameters (p);
            ASSERT_TRUE (s->prepare ({ 48000.0, 512, 0x5343414E, 0.137f }));
        }
        stepped.setSettledShortcut (false);

        std::uint64_t differing = 0;
        double t = 0.0;
        for (int block = 0; block < 600; ++block)
        {
            if (block == 60)
            {
                p.mode = 2;
                p.spread = 0.5f;
                shortcut.setParameters (p);
                stepped.setParameters (p);
            }

            const bool sounding = block < 350 || block >= 450;
            std::vector<float> l (128), r (128);
            for (int i = 0; i < 128; ++i, t += 1.0 / 48000.0)
            {
                l[(std::size_t) i] = sounding ? (float) (0.4 * std::sin (2.0 * 3.14159265358979 * 330.0 * t)) : 0.0f;
                r[(std::size_t) i] = sounding ? (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 550.0 * t)) : 0.0f;
            }
            auto l2 = l, r2 = r;
            shortcut.process (l.data(), stereo ? r.data() : nullptr, 128);
            stepped.process (l2.data(), stereo ? r2.data() : nullptr, 128);
            for (int i = 0; i < 128; ++i)
                differing += (fastPathSameBits (l[(std::size_t) i], l2[(std::size_t) i]) && fastPathSameBits (r[(std::size_t) i], r2[(std::size_t) i])) ? 0 : 1;
        }

        EXPECT_EQ (differing, 0u);
        EXPECT_TRUE (fastPathSameBits (shortcut.currentPhase(), stepped.currentPhase()));
    }
}

TEST (TonewheelOrganEngine, AmplifierCurveInLanesSoundsAsTheTangentItself)
{
    // The amplifier's curve feeds only filters (nothing loops back into it), so each curve value's few 1e-8 stay
    // a few 1e-8 at the output; 1e-6 allows for that, a wrong branch or coefficient shows 1e-3 and more.
    for (const int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (quality);
        TwinOrgans t ((std::uint8_t) quality);
        t.plain->setPlainAmpCurve (true);
        fullDrawbars (t, OrganParam::upper16);
        t.set (OrganParam::driveAmount, 1.0f);
        t.set (OrganParam::ampProfile, (float) quality + 1.0f);
        t.set (OrganParam::scannerMode, 3.0f);
        t.both ([] (TonewheelOrganEngine& e) { for (int n = 36; n < 96; n += 3) e.queueNoteOn (Manual::upper, n, 127, 0); });
        t.render (0.5);
        EXPECT_GT (t.plainRms(), 0.05);
        EXPECT_LE (t.worstDifference, 1.0e-6f);
    }
}

TEST (ScannerVibrato, SilenceThroughTheShortcutIsWhatTheFullPathWrites)
{
    // Sound, then silence long enough for the delay lines to empty, then sound again: in every mode, stereo and
    // mono, both scanners write the same samples bit for bit and sweep to the same phase.
    for (const ScannerMode mode : { (ScannerMode) 0, (ScannerMode) 3, (ScannerMode) 6 })
    {
        for (const bool stereo : { true, false })
        {
            SCOPED_TRACE (std::to_string (mode) + (stereo ? " stereo" : " mono"));
            ScannerVibrato shortcut, full;
            ScannerParameters p;
            p.mode = mode;
            for (auto* s : { &shortcut, &full })
            {
                s->setParameters (p);
                ASSERT_TRUE (s->prepare ({ 48000.0, 512, 0x5343414E, 0.137f }));
            }
            full.setSilenceShortcut (false);

            std::uint64_t differing = 0;
            double t = 0.0;
            for (int block = 0; block < 300; ++block)
            {
                const bool sounding = block < 30 || (block >= 150 && block < 170);
                std::vector<float> l (480), r (480);
                for (int i = 0; i < 480; ++i, t += 1.0 / 48000.0)
                {
                    l[(std::size_t) i] = sounding ? (float) (0.4 * std::sin (2.0 * 3.14159265358979 * 330.0 * t)) : 0.0f;
                    r[(std::size_t) i] = sounding ? (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 550.0 * t)) : 0.0f;
                }
                auto l2 = l, r2 = r;
                shortcut.process (l.data(), stereo ? r.data() : nullptr, 480);
                full.process (l2.data(), stereo ? r2.data() : nullptr, 480);
                for (int i = 0; i < 480; ++i)
                    differing += (fastPathSameBits (l[(std::size_t) i], l2[(std::size_t) i]) && fastPathSameBits (r[(std::size_t) i], r2[(std::size_t) i])) ? 0 : 1;
            }

            EXPECT_EQ (differing, 0u);
            EXPECT_TRUE (fastPathSameBits (shortcut.currentPhase(), full.currentPhase()));
        }
    }
}

//==============================================================================
namespace
{
    /** A steady mix of partials and a little noise, the same for every cabinet that asks. */
    struct TestSignal
    {
        std::uint32_t state = 12345;
        double t = 0.0;

        void fill (float* l, float* r, int n)
        {
            for (int i = 0; i < n; ++i, t += 1.0 / 48000.0)
            {
                state = state * 1664525u + 1013904223u;
                const auto noise = (float) ((double) state / 4294967296.0 - 0.5) * 0.02f;
                l[i] = (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 220.0 * t) + 0.2 * std::sin (2.0 * 3.14159265358979 * 1760.0 * t)) + noise;
                r[i] = (float) (0.25 * std::sin (2.0 * 3.14159265358979 * 330.0 * t + 0.4)) - noise;
            }
        }
    };

    struct TwinCabinets
    {
        RotaryCabinet shortcut, full;
        TestSignal signal;
        std::uint64_t differing = 0, blocksAtRest = 0, blocks = 0;

        explicit TwinCabinets (RotarySpeedMode mode)
        {
            RotaryParameters p;
            p.speedMode = mode;
            shortcut.setParameters (p);
            full.setParameters (p);
            shortcut.prepare ({ 48000.0, 1024, 0.083f, 0.617f });
            full.prepare ({ 48000.0, 1024, 0.083f, 0.617f });
            full.setRestShortcut (false);
        }

        void run (double seconds, bool stereo = true, int block = 480)
        {
            std::vector<float> l ((std::size_t) block), r ((std::size_t) block), l2, r2;

            for (int done = 0; done < (int) (seconds * 48000.0); done += block)
            {
                signal.fill (l.data(), r.data(), block);
                l2 = l;
                r2 = r;
                shortcut.process (l.data(), stereo ? r.data() : nullptr, (std::uint64_t) block);
                full.process (l2.data(), stereo ? r2.data() : nullptr, (std::uint64_t) block);
                EXPECT_FALSE (full.lastBlockAtRest());
                blocksAtRest += shortcut.lastBlockAtRest() ? 1 : 0;
                ++blocks;

                for (int i = 0; i < block; ++i)
                    differing += (fastPathSameBits (l[(std::size_t) i], l2[(std::size_t) i]) && fastPathSameBits (r[(std::size_t) i], r2[(std::size_t) i])) ? 0 : 1;
            }
        }
    };
}

TEST (FixedFractionalDelay, ARunOfReadsGivesWhatEachSampleReadAtItsTime)
{
    // Runs that lie inside the ring and runs that wrap around its end, at the shortest and the longest delays the
    // run allows, with lengths that leave a tail beyond the lanes.
    struct RunCase
    {
        float delay;
        int length, offset;
    };
    const RunCase cases[] = { { 1.0f, 64, 0 }, { 1.25f, 61, 8190 }, { 151.7f, 64, 8100 }, { 151.7f, 7, 3 },
                              { 480.03f, 33, 8170 }, { 8188.0f, 1, 5 }, { 8120.5f, 69, 8000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + " length " + std::to_string (c.length));
        auto ring = std::make_unique<dsp::FixedFractionalDelay>();
        ring->clear();
        TestSignal signal;
        std::vector<float> l (8192 + (std::size_t) c.offset), r (l.size());
        signal.fill (l.data(), r.data(), (int) l.size());
        for (const float x : l)
            ring->push (x);

        const auto tap = dsp::FixedFractionalDelay::tap (c.delay);
        std::vector<float> each ((std::size_t) c.length), run ((std::size_t) c.length), more ((std::size_t) c.length), unused (more.size());
        signal.fill (more.data(), unused.data(), c.length);
        for (int i = 0; i < c.length; ++i)
        {
            ring->push (more[(std::size_t) i]);
            each[(std::size_t) i] = ring->read (tap);
        }
        ring->readRun (tap, c.length, run.data());

        int differing = 0;
        for (int i = 0; i < c.length; ++i)
            differing += fastPathSameBits (each[(std::size_t) i], run[(std::size_t) i]) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
}

TEST (RotaryCabinet, AtRestTheShortcutWritesWhatTheFullPathWrites)
{
    // Braked to rest, then through a control change (the shortcut waits until it has settled), mono calls, a stop
    // while slow (the drum coasts for half a minute) and a restart.
    TwinCabinets t (1);
    t.run (1.0);
    EXPECT_EQ (t.blocksAtRest, 0u);

    t.shortcut.setSpeedMode (3);
    t.full.setSpeedMode (3);
    t.run (4.0);
    EXPECT_TRUE (t.shortcut.lastBlockAtRest());
    EXPECT_EQ (t.shortcut.diagnostics().hornSpeed, 0.0f);

    RotaryParameters p = t.full.parameters();
    p.stereoWidth = 0.3f;
    p.room = 0.5f;
    p.mix = 0.7f;
    t.shortcut.setParameters (p);
    t.full.setParameters (p);
    t.run (0.05);
    EXPECT_FALSE (t.shortcut.lastBlockAtRest());
    t.run (3.0);
    EXPECT_TRUE (t.shortcut.lastBlockAtRest());
    t.run (1.0, false, 333);

    t.shortcut.setSpeedMode (1);
    t.full.setSpeedMode (1);
    t.run (2.0);
    EXPECT_FALSE (t.shortcut.lastBlockAtRest());
    t.shortcut.setSpeedMode (0);
    t.full.setSpeedMode (0);
    t.run (40.0);
    EXPECT_TRUE (t.shortcut.lastBlockAtRest());

    EXPECT_EQ (t.differing, 0u);
}

TEST (TonewheelOrganEngine, RotaryAtStopSoundsTheSameWithItsShortcut)
{
    TwinOrgans t;
    t.fast->setDirectKeyMixing (true);
    t.plain->setDirectKeyMixing (true);
    t.plain->setRotaryRestShortcut (false);
    t.set (OrganParam::rotaryMode, 0.0f);
    t.set (OrganParam::percussionEnabled, 1.0f);
    t.set (OrganParam::scannerMode, 6.0f);
    t.both ([] (TonewheelOrganEngine& e) { for (int n = 40; n < 90; n += 5) e.queueNoteOn (Manual::upper, n, 100, 0); });
    t.render (1.0);
    EXPECT_FALSE (t.fast->rotaryRanAtRest()); // the rotors start slow and coast down

    t.render (38.0);
    EXPECT_TRUE (t.fast->rotaryRanAtRest());
    EXPECT_FALSE (t.plain->rotaryRanAtRest());
    EXPECT_GT (t.plainRms(), 0.01);
    EXPECT_EQ (t.differingBits, 0u);
}
