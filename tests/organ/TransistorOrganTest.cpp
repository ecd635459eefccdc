// The transistor organ: its divider bank (increments, octave lock, pitch limits, seeded phases, band-limiting
// corrections), the tab routes and their folding, pitch of a rendered key, the per-tap aggregation from 48 notes on,
// the event queue and its limits, the contact envelope and the output ceiling.

#include "organ/transistor/TransistorOrganEngine.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    std::unique_ptr<TransistorOrganEngine> preparedEngine (TransistorOrganPrepareSpec spec = {})
    {
        auto engine = std::make_unique<TransistorOrganEngine>();
        spec.maximumBlock = 4096;
        return engine->prepare (spec) ? std::move (engine) : nullptr;
    }

    /** Renders n samples in blocks of at most 4096 into a stereo pair. */
    std::vector<float> renderLeft (TransistorOrganEngine& engine, int n, std::vector<float>* right = nullptr)
    {
        std::vector<float> left (static_cast<std::size_t> (n)), r (static_cast<std::size_t> (n));

        for (int start = 0; start < n; start += 4096)
        {
            const int len = std::min (4096, n - start);
            EXPECT_TRUE (engine.render ({ left.data() + start, r.data() + start, static_cast<std::uint64_t> (len) }));
        }

        if (right != nullptr)
            *right = r;

        return left;
    }

    void onlyTab (TransistorOrganEngine& engine, TransistorOrganTab tab)
    {
        for (int t = 0; t < transistorTabCount; ++t)
            engine.setTabLevel (static_cast<TransistorOrganTab> (t), t == tab ? 1.0f : 0.0f);
    }
}

//==============================================================================
TEST (TransistorDividerBank, EveryOctaveOfAPitchClassRunsFromOnePhase)
{
    TransistorDividerBank bank;
    ASSERT_TRUE (bank.prepare (48000.0, 77));
    EXPECT_EQ (bank.increment (9), static_cast<std::uint32_t> (std::llround (4294967296.0 * 55.0 / 48000.0)));

    // All eight A taps active (MIDI 33, 45, ... 117).
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    for (int tap = 9; tap < 96; tap += 12)
    {
        if (tap < 64)
            low |= std::uint64_t (1) << tap;
        else
            high |= std::uint32_t (1) << (tap - 64);
    }
    bank.setActiveTapMask (low, high);
    EXPECT_EQ (bank.activeTapCount(), 8);

    // Each A tap must be the ramp of the one class phase shifted left by its octave (away from the corrections
    // around the wrap), so the octaves can never drift apart.
    std::vector<float> ramp69;
    int lockedSamples = 0, comparedSamples = 0;

    for (int i = 0; i < 48000; ++i)
    {
        const auto phase = bank.phase (9);
        bank.advanceActive (1.0);
        ramp69.push_back (bank.rampForMidi (69));

        for (int octave = 0; octave < 8; ++octave)
        {
            const auto t = TransistorDividerBank::phaseUnit (static_cast<std::uint32_t> (phase << octave));

            if (t > 0.15 && t < 0.85) // clear of the corrections even for octave 7 (an increment of 0.147)
            {
                ++comparedSamples;
                lockedSamples += std::abs (bank.rampForMidi (33 + 12 * octave) - (2.0 * t - 1.0)) < 1.0e-6 ? 1 : 0;
            }
        }
    }

    EXPECT_GT (comparedSamples, 250000);
    EXPECT_EQ (lockedSamples, comparedSamples);
    EXPECT_NEAR (organtest::dominantFrequency (ramp69.data(), 9600, 48000.0, 430.0, 450.0, 0.05), 440.0, 0.2);
    EXPECT_DOUBLE_EQ (bank.frequencyForMidi (69), 440.0);
    EXPECT_EQ (bank.frequencyForMidi (23), 0.0);
    EXPECT_EQ (bank.squareForMidi (120), 0.0f);
}

TEST (TransistorDividerBank, PitchMultiplierLimitsRateLimitsAndSeededPhases)
{
    const auto phasesAfter = [] (double multiplier, std::uint64_t seed, bool withTaps)
    {
        TransistorDividerBank bank;
        EXPECT_TRUE (bank.prepare (48000.0, seed));
        if (withTaps)
            bank.setActiveTapMask (~std::uint64_t (0), 0xFFFFFFFFu);
        for (int i = 0; i < 1000; ++i)
            bank.advanceActive (multiplier);
        std::vector<std::uint32_t> phases;
        for (int c = 0; c < 12; ++c)
            phases.push_back (bank.phase (c));
        return phases;
    };

    EXPECT_EQ (phasesAfter (1.05, 1, true), phasesAfter (1.03, 1, true));
    EXPECT_EQ (phasesAfter (0.5, 1, true), phasesAfter (0.97, 1, true));
    EXPECT_EQ (phasesAfter (std::nan (""), 1, true), phasesAfter (1.0, 1, true));
    EXPECT_NE (phasesAfter (1.01, 1, true), phasesAfter (1.0, 1, true));
    // With no tap active the phases advance all the same.
    EXPECT_EQ (phasesAfter (1.0, 1, false), phasesAfter (1.0, 1, true));

    TransistorDividerBank bank;
    EXPECT_FALSE (bank.prepare (31999.0, 1));
    EXPECT_FALSE (bank.prepare (384001.0, 1));
    EXPECT_FALSE (bank.prepare (std::nan (""), 1));
    EXPECT_FALSE (bank.isPrepared());
    ASSERT_TRUE (bank.prepare (32000.0, 5));

    std::vector<std::uint32_t> start;
    for (int c = 0; c < 12; ++c)
        start.push_back (bank.phase (c));
    std::sort (start.begin(), start.end());
    EXPECT_EQ (std::unique (start.begin(), start.end()), start.end()); // every class starts somewhere else

    const auto before = bank.phase (3);
    bank.advance (1.0);
    bank.resetPhases();
    EXPECT_EQ (bank.phase (3), before); // a reset restores the seeded start
}

TEST (TransistorDividerBank, BandLimitingCorrections)
{
    struct Case { double t, dt, expected; };
    const Case cases[] = {
        { 0.05, 0.1, 2 * 0.5 - 0.25 - 1 },  // just after the jump
        { 0.95, 0.1, 0.25 - 1 + 1 },        // just before it
        { 0.5, 0.1, 0.0 },                  // far from it
        { 0.01, 0.0, 0.0 },                 // no increment
        { 0.01, 1.0, 0.0 },                 // an increment of a whole cycle
    };

    for (const auto& c : cases)
        EXPECT_NEAR (TransistorDividerBank::polyBlep (c.t, c.dt), c.expected, 1.0e-12) << c.t << " " << c.dt;

    // Outside the correction zones the outputs are the naive waves.
    TransistorDividerTap tap;
    TransistorDividerBank::renderWaveforms (0.3, 0.01, tap);
    EXPECT_FLOAT_EQ (tap.square, 1.0f);
    EXPECT_FLOAT_EQ (tap.pulse, 1.0f);
    EXPECT_FLOAT_EQ (tap.ramp, -0.4f);
    TransistorDividerBank::renderWaveforms (0.4, 0.01, tap);
    EXPECT_FLOAT_EQ (tap.pulse, -1.0f); // the 36 % pulse is already low
}

//==============================================================================
TEST (TransistorOrgan, TabRoutesFoldIntoTheDividerRange)
{
    auto engine = preparedEngine();
    ASSERT_NE (engine, nullptr);

    struct Case { int note; int tab; int a; int b; };
    const Case cases[] = {
        { 0, 0, 24, -1 },      // Bass 16 of note 0: -12 folded up by three octaves
        { 127, 7, 110, 115 },  // Brilliance of note 127: 158 and 163 folded down by four octaves
        { 60, 6, 79, 88 },     // Mixture: +19 and +28
        { 60, 2, 60, 72 },     // Reed 8 with its octave
        { 127, 0, 115, -1 },
        { 100, 5, 112, -1 },   // Bright 2: 124 folded down once
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (engine->routeFor (c.note, static_cast<TransistorOrganTab> (c.tab), 0), c.a) << c.note << "/" << c.tab;
        EXPECT_EQ (engine->routeFor (c.note, static_cast<TransistorOrganTab> (c.tab), 1), c.b) << c.note << "/" << c.tab;
    }

    EXPECT_EQ (TransistorOrganEngine::foldToDividerRange (-5), 31);
    EXPECT_EQ (TransistorOrganEngine::foldToDividerRange (140), 116);
    EXPECT_STREQ (TransistorOrganEngine::tabName (6), "Mixture");
    EXPECT_STREQ (TransistorOrganEngine::tabName (8), "");
}

TEST (TransistorOrgan, AKeySoundsAtItsPitchAndStopsAfterItsKeyOff)
{
    auto engine = preparedEngine();
    onlyTab (*engine, 1); // Principal 8
    ASSERT_TRUE (engine->queueUpperNoteOn (69, 100, 0));
    renderLeft (*engine, 4800);
    const auto held = renderLeft (*engine, 9600);

    EXPECT_GT (organtest::rms (held.data(), 9600), 0.02);
    EXPECT_NEAR (organtest::dominantFrequency (held.data(), 9600, 48000.0, 400.0, 480.0, 0.1), 440.0, 0.5);
    EXPECT_EQ (engine->activeUpperNoteCount(), 1u);

    ASSERT_TRUE (engine->queueUpperNoteOff (69, 0));
    renderLeft (*engine, 4800);
    const auto after = renderLeft (*engine, 4800);
    EXPECT_LT (organtest::rms (after.data(), 4800), 1.0e-4);
    EXPECT_EQ (engine->activeUpperNoteCount(), 0u);
}

TEST (TransistorOrgan, FromFortyEightNotesTheAggregatedSumEqualsTheSumOfTheNotes)
{
    // With a tiny trim and no drive the output stage is linear, so a 48-note chord (summed per tap) must equal a
    // 47-note chord (summed per note) plus its 48th note alone, played by engines with the same seed.
    TransistorOrganPrepareSpec spec;
    spec.outputTrim = 1.0e-4f;
    spec.drive = 0.0f;
    spec.seed = 0xABCDEF;

    const auto play = [&spec] (int first, int last, int expectedActive)
    {
        auto engine = preparedEngine (spec);
        for (int t = 0; t < transistorTabCount; ++t)
            engine->setTabLevel (static_cast<TransistorOrganTab> (t), 0.3f + 0.08f * t);
        for (int n = first; n <= last; ++n)
            EXPECT_TRUE (engine->queueUpperNoteOn (n, 64 + n % 60, static_cast<std::uint32_t> (n % 7)));
        std::vector<float> right;
        auto left = renderLeft (*engine, 4096, &right);
        EXPECT_EQ (engine->activeUpperNoteCount(), static_cast<std::uint32_t> (expectedActive));
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    const auto all = play (30, 77, 48);
    const auto most = play (30, 76, 47);
    const auto one = play (77, 77, 1);

    float peak = 0.0f, worst = 0.0f;

    for (std::size_t i = 0; i < all.size(); ++i)
    {
        peak = std::max (peak, std::abs (all[i]));
        worst = std::max (worst, std::abs (all[i] - (most[i] + one[i])));
    }

    EXPECT_GT (peak, 1.0e-5f);
    EXPECT_LT (worst, 1.0e-4f * peak + 1.0e-9f);
}

TEST (TransistorOrgan, AnEventBeyondTheBlockIsDroppedAloneAndTheKeyOffsOfTheBlockStillPlay)
{
    auto engine = preparedEngine();
    engine->queueUpperNoteOn (60, 100, 0);
    renderLeft (*engine, 2048);
    ASSERT_EQ (engine->activeUpperNoteCount(), 1u);

    ASSERT_TRUE (engine->queueUpperNoteOff (60, 10));
    ASSERT_TRUE (engine->queueUpperNoteOn (72, 100, 100)); // beyond the 64-sample block below
    std::vector<float> block (64);
    EXPECT_TRUE (engine->render ({ block.data(), nullptr, 64 }));
    EXPECT_FALSE (engine->noteState (60).held);
    EXPECT_FALSE (engine->noteState (72).held);
    EXPECT_EQ (engine->diagnostics().droppedEvents, 1u);

    renderLeft (*engine, 4800);
    EXPECT_EQ (engine->activeUpperNoteCount(), 0u);
}

TEST (TransistorOrgan, QueueRefusals)
{
    TransistorOrganEngine unprepared;
    EXPECT_FALSE (unprepared.queueUpperNoteOn (60, 100, 0));
    EXPECT_FALSE (unprepared.render ({ nullptr, nullptr, 0 }));

    TransistorOrganPrepareSpec spec;
    spec.maximumBlock = 128;
    auto engine = std::make_unique<TransistorOrganEngine>();
    ASSERT_TRUE (engine->prepare (spec));

    // Invalid notes and velocities are refused without counting.
    EXPECT_FALSE (engine->queueUpperNoteOn (60, 0, 0));
    EXPECT_FALSE (engine->queueUpperNoteOn (128, 10, 0));
    EXPECT_FALSE (engine->queueUpperNoteOff (-1, 0));

    // An offset at the maximum block, a full queue and a ready-made event with a note out of range count.
    EXPECT_FALSE (engine->queueUpperNoteOn (60, 10, 128));
    for (int i = 0; i < TransistorOrganEngine::eventCapacity; ++i)
        ASSERT_TRUE (engine->queueUpperNoteOff (i % 128, static_cast<std::uint32_t> (i % 128)));
    EXPECT_FALSE (engine->queueUpperAllNotesOff (0));
    EXPECT_FALSE (engine->queueEvent ({ 0, 0, 200, 100, 0 }));

    std::vector<float> out (128);
    EXPECT_FALSE (engine->render ({ out.data(), nullptr, 129 }));
    EXPECT_FALSE (engine->render ({ nullptr, nullptr, 16 }));
    EXPECT_TRUE (engine->render ({ out.data(), nullptr, 128 }));
    EXPECT_EQ (engine->diagnostics().droppedEvents, 3u);
}

TEST (TransistorOrgan, ContactEnvelopeTimesAndRestrikes)
{
    auto engine = preparedEngine();
    std::vector<float> one (1);

    const auto envelopeAfterOneSample = [&] (float attackMs)
    {
        engine->reset();
        engine->setPerformanceEnvelopeMilliseconds (attackMs, 0.0f);
        engine->queueUpperNoteOn (50, 100, 0);
        engine->render ({ one.data(), nullptr, 1 });
        return engine->noteState (50).envelope;
    };

    const auto ownTime = 1.0f - std::exp (-1.0f / (0.38f * 48.0f));
    EXPECT_NEAR (envelopeAfterOneSample (0.0f), ownTime, 1.0e-6f);
    EXPECT_NEAR (envelopeAfterOneSample (-3.0f), ownTime, 1.0e-6f);
    EXPECT_NEAR (envelopeAfterOneSample (0.01f), 1.0f - std::exp (-1.0f / (0.02f * 48.0f)), 1.0e-6f);
    EXPECT_NEAR (envelopeAfterOneSample (5000.0f), 1.0f - std::exp (-1.0f / (2000.0f * 48.0f)), 1.0e-7f);

    // A key struck again while it fades keeps its slot: the envelope rises from where it is and the click restarts.
    engine->setPerformanceEnvelopeMilliseconds (0.0f, 2.0f);
    renderLeft (*engine, 480);
    engine->queueUpperNoteOff (50, 0);
    engine->render ({ one.data(), nullptr, 1 });
    renderLeft (*engine, 40);
    const auto fading = engine->noteState (50).envelope;
    ASSERT_GT (fading, 0.1f);
    ASSERT_LT (fading, 0.99f);
    engine->queueUpperNoteOn (50, 100, 0);
    engine->render ({ one.data(), nullptr, 1 });
    EXPECT_GT (engine->noteState (50).envelope, fading);
    EXPECT_GT (engine->noteState (50).transientAmplitude, 0.04f);
    EXPECT_EQ (engine->noteState (50).triggerCount, 3u);
    EXPECT_EQ (engine->activeUpperNoteCount(), 1u);
}

TEST (TransistorOrgan, ProfileDefaultsReplaceEarlierTabLevelsAtPrepare)
{
    TransistorOrganEngine engine;
    engine.setTabLevel (0, 0.9f);
    engine.setTabLevel (3, std::nanf (""));
    EXPECT_FLOAT_EQ (engine.targetTabLevel (3), 0.0f);
    engine.setProfile (2, true);
    EXPECT_FLOAT_EQ (engine.currentTabLevel (0), 0.35f); // not prepared: the current level follows at once

    TransistorOrganPrepareSpec spec;
    spec.profile = 1;
    ASSERT_TRUE (engine.prepare (spec));
    const auto defaults = TransistorOrganEngine::defaultTabLevels (1);

    for (int t = 0; t < transistorTabCount; ++t)
    {
        EXPECT_FLOAT_EQ (engine.targetTabLevel (static_cast<TransistorOrganTab> (t)), defaults[static_cast<std::size_t> (t)]);
        EXPECT_FLOAT_EQ (engine.currentTabLevel (static_cast<TransistorOrganTab> (t)), defaults[static_cast<std::size_t> (t)]);
    }

    engine.setProfile (3, true); // ignored
    EXPECT_EQ (engine.profile(), 1);
    engine.setOutputTrim (std::nanf (""));
    EXPECT_FLOAT_EQ (engine.outputTrim(), 0.045f);
    engine.setOutputTrim (0.4f);
    EXPECT_FLOAT_EQ (engine.outputTrim(), 0.25f);
}

TEST (TransistorOrgan, StereoWidthAndTheOutputCeiling)
{
    const auto sideShare = [] (float width)
    {
        TransistorOrganPrepareSpec spec;
        spec.stereoWidth = width;
        auto engine = preparedEngine (spec);
        for (int n = 48; n < 80; n += 4)
            engine->queueUpperNoteOn (n, 100, 0);
        std::vector<float> right;
        const auto left = renderLeft (*engine, 9600, &right);
        std::vector<float> side (left.size());
        for (std::size_t i = 0; i < side.size(); ++i)
            side[i] = left[i] - right[i];
        return organtest::rms (side.data(), 9600) / organtest::rms (left.data(), 9600);
    };

    // Width 0: the channels differ only by the right side's slightly lower tone corner.
    EXPECT_LT (sideShare (0.0f), 0.05);
    EXPECT_GT (sideShare (1.0f), 4.0 * sideShare (0.0f));

    // Everything at full: the ceiling holds and nothing turns non-finite.
    TransistorOrganPrepareSpec loud;
    loud.outputTrim = 0.25f;
    loud.drive = 1.0f;
    loud.vibratoEnabled = true;
    loud.vibratoDepth = 1.0f;
    auto engine = preparedEngine (loud);
    for (int t = 0; t < transistorTabCount; ++t)
        engine->setTabLevel (static_cast<TransistorOrganTab> (t), 1.0f);
    for (int n = 20; n < 110; ++n)
        engine->queueUpperNoteOn (n, 127, static_cast<std::uint32_t> (n));
    std::vector<float> right;
    const auto left = renderLeft (*engine, 9600, &right);

    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }

    EXPECT_LE (peak, 0.999f);
    EXPECT_GT (peak, 0.5f);
    EXPECT_EQ (engine->diagnostics().nonFiniteFrames, 0u);
    EXPECT_EQ (engine->diagnostics().activeNotes, 90u);
}

TEST (TransistorOrgan, SameSeedSameSoundAndRenderNeverAllocates)
{
    const auto play = [] (std::uint64_t seed)
    {
        TransistorOrganPrepareSpec spec;
        spec.seed = seed;
        spec.vibratoEnabled = true;
        auto engine = preparedEngine (spec);

        for (int n = 30; n < 90; ++n)
            engine->queueUpperNoteOn (n, 90, static_cast<std::uint32_t> (n * 13));

        std::vector<float> out (8192), right (8192);
        belvarion::test::AllocationTrap trap;
        engine->render ({ out.data(), right.data(), 4096 });
        engine->queueUpperAllNotesOff (5);
        engine->render ({ out.data() + 4096, right.data() + 4096, 4096 });
        EXPECT_EQ (trap.count(), 0);
        return out;
    };

    EXPECT_EQ (play (3), play (3));
    EXPECT_NE (play (3), play (4));
}
