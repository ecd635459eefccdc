// One letter of a synth pad rendered offline: its lengths, the skipped attack, the seamless seam, the level limit,
// the refusal of a sound that dies away, and a render that gives up when the loader is asked to stop.

#include "nord/synth/NordSynthPad.h"
#include "tests/nord/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::nord;
using belvarion::test::synth::render;

namespace
{
    /** A square wave that holds its level while the keys are down. */
    NordSynthParams heldSquare()
    {
        NordSynthParams p;
        p.oscBank = analogBank;
        p.oscCategory = 0;
        p.oscWave = 3;
        p.ampAttack = 0.01f;
        p.ampDecayHold = true;
        p.ampSustain = 1.0f;
        p.level = 1.0f;
        return p;
    }

    /** The chord the pad plays, rendered the same way by an engine of the test's own. */
    belvarion::test::synth::Rendered referenceChord (const NordSynthParams& params, double rate, int note, int count)
    {
        auto engine = belvarion::test::synth::preparedEngine (rate, params);
        engine->noteOn (note - 12, 0.72f, 1.0f);
        engine->noteOn (note, 0.82f, 1.0f);
        engine->noteOn (note + 7, 0.70f, 1.0f);
        engine->noteOn (note + 12, 0.62f, 1.0f);
        return render (*engine, count);
    }
}

TEST (NordSynthPad, LengthsFollowTheRateAndTheLoopLength)
{
    struct Case { double rate, seconds; int preRoll, loop, seam; };
    const Case cases[] = {
        { 48000.0, 8.0, 21600, 384000, 57600 },   // the pad's own render: the seam is 1.2 s
        { 16000.0, 2.0, 7200, 32000, 10666 },     // a short loop: the seam is limited to a third of it
        { 8000.0, 0.1, 3600, 1024, 341 },         // the loop is never shorter than 1,024 samples
        { 100.0, 1.0, 256, 1024, 120 },           // the pre-roll is never shorter than 256 samples
        { 40.0, 1.0, 256, 1024, 64 },             // nor the seam shorter than 64
    };

    for (const auto& c : cases)
    {
        const auto l = SynthPadRenderLengths::forRate (c.rate, c.seconds);
        EXPECT_EQ (l.preRoll, c.preRoll) << c.rate;
        EXPECT_EQ (l.loop, c.loop) << c.rate;
        EXPECT_EQ (l.seam, c.seam) << c.rate;
    }
}

TEST (NordSynthPad, TheLoopSkipsTheAttackAndItsEndFlowsIntoItsBeginning)
{
    const double rate = 16000.0;
    const auto params = heldSquare();
    const auto l = SynthPadRenderLengths::forRate (rate, 2.0);

    juce::AudioBuffer<float> out;
    ASSERT_TRUE (renderSynthContinuousPadBuffer (params, nullptr, out, rate, 2.0, 60));
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), l.loop);

    const auto ref = referenceChord (params, rate, 60, l.preRoll + l.loop + l.seam);
    const auto peak = out.getMagnitude (0, l.loop);
    EXPECT_LE (peak, 0.85f + 1.0e-6f);

    // After the seam the loop is the chord from the end of the pre-roll on, scaled by one gain at most.
    float refPeak = 0.0f;

    for (int i = 0; i < l.loop; ++i)
        refPeak = std::max (refPeak, std::abs (ref.left[(size_t) (l.preRoll + i)]));

    const auto scale = out.getSample (0, l.loop / 2) / ref.left[(size_t) (l.preRoll + l.loop / 2)];
    ASSERT_TRUE (std::isfinite (scale));

    for (const int i : { l.seam, l.seam + 1, l.loop / 2 + 7, l.loop - 1 })
    {
        EXPECT_NEAR (out.getSample (0, i), ref.left[(size_t) (l.preRoll + i)] * scale, 1.0e-4f) << i;
        EXPECT_NEAR (out.getSample (1, i), ref.right[(size_t) (l.preRoll + i)] * scale, 1.0e-4f) << i;
    }

    // The loop's first sample is the one that followed its last: looping continues the sound as it went on.
    EXPECT_NEAR (out.getSample (0, 0), ref.left[(size_t) (l.preRoll + l.loop)] * scale, 1.0e-4f);
    EXPECT_NEAR (out.getSample (1, 0), ref.right[(size_t) (l.preRoll + l.loop)] * scale, 1.0e-4f);

    // Halfway through the seam both sides count with equal power.
    const int h = l.seam / 2;
    const auto theta = (double) h / l.seam * juce::MathConstants<double>::halfPi;
    EXPECT_NEAR (out.getSample (0, h),
                 (ref.left[(size_t) (l.preRoll + h)] * std::sin (theta) + ref.left[(size_t) (l.preRoll + l.loop + h)] * std::cos (theta)) * scale,
                 1.0e-4f);
}

TEST (NordSynthPad, RendersThatCannotLoopAreRefused)
{
    auto dying = heldSquare();
    dying.ampDecayHold = false;
    dying.ampSustain = 0.0f;
    dying.ampDecay = 0.2f;

    auto silent = heldSquare();
    silent.level = 0.0f;

    struct Case { const char* what; NordSynthParams params; double rate, seconds; };
    const Case cases[] = {
        { "a sound that dies before the last quarter", dying, 16000.0, 2.0 },
        { "silence", silent, 16000.0, 2.0 },
        { "a rate below 8 kHz", heldSquare(), 7999.0, 2.0 },
        { "a loop shorter than a second", heldSquare(), 16000.0, 0.99 },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out;
        EXPECT_FALSE (renderSynthContinuousPadBuffer (c.params, nullptr, out, c.rate, c.seconds, 60)) << c.what;
    }
}

TEST (NordSynthPad, ARenderGivesUpAsSoonAsItIsAskedToStop)
{
    int polls = 0;
    juce::AudioBuffer<float> out;
    const NordSynthPadRenderSource source (heldSquare(), nullptr, "Held");

    // Closing arrives after a few blocks of a render that would take about 2,000.
    EXPECT_FALSE (source.renderContinuousPad (out, 48000.0, 8.0, 60, [&polls] { return ++polls > 3; }));
    EXPECT_EQ (polls, 4);
    EXPECT_EQ (source.getDisplayName(), juce::String ("Held"));

    // Not asked to stop, the same source renders.
    EXPECT_TRUE (source.renderContinuousPad (out, 16000.0, 2.0, 60, [] { return false; }));
}
