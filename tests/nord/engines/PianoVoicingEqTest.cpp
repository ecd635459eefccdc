/*
 * Checks the piano voicing equaliser from two sides: the biquad coefficients it puts in its active
 * bank, and the samples it writes. The coefficient tests build a bank for one preset and evaluate
 * its response on the unit circle, so no audio has to run. The audio tests rely on one rule of the
 * equaliser: before its first processed block a voicing change takes effect at once, and
 * afterwards it is built in the idle bank and crossfaded in. That is why the fixture processes a
 * short block before its tests change anything.
 */
#include "nord/engines/NordRateBridge.h"
#include "nord/engines/PianoVoicingEq.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace belvarion::nord
{
namespace
{
constexpr double kEqTestPi = 3.14159265358979323846;

double voicingBankGainDb (const PianoVoicingEq::CascadeBank& bank, double frequency, double rate)
{
    // This is the unit delay at the given frequency, e^(-jw). Putting it into each section gives
    // the exact steady-state response, so the result has no settling error.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kEqTestPi * frequency / rate);
    // Starting from one makes an empty bank exactly 0 dB, which the flat preset's zero tolerance
    // below depends on.
    std::complex<double> h = 1.0;
    for (int i = 0; i < bank.stageCount; ++i)
    {
        const auto& s = bank.stages[(size_t) i];
        // The denominator adds a1 and a2, so this sign convention expects feedback that the filter
        // subtracts.
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    }
    return 20.0 * std::log10 (std::abs (h));
}

// The bank is returned as a copy because the equaliser dies with this function. Reading the active
// bank straight away works only because nothing has been processed yet, so the index switches
// without a crossfade.
PianoVoicingEq::CascadeBank voicingBankFor (int preset, double rate)
{
    PianoVoicingEq eq;
    eq.prepare (rate);
    eq.setSharcPresetIndex (preset);
    return eq.getBank (eq.getActiveBankIndex());
}

} // namespace

TEST (PianoVoicingEq, AtTheVoiceRateTheBankHoldsTheStoredSectionsWithFlippedFeedback)
{
    for (int p = 0; p < kSharcPresetCount; ++p)
    {
        // The extra 0.4 Hz shows that a rate close to the voice rate still takes the stored
        // coefficients bit for bit instead of warping them; the comparisons below are exact.
        const auto bank = voicingBankFor (p, kNordVoiceRate + 0.4);
        const auto& stored = sharcBiquadPresets()[(size_t) p];
        ASSERT_EQ (bank.stageCount, stored.sectionCount) << p;
        for (int i = 0; i < stored.sectionCount; ++i)
        {
            const auto& s = stored.sections[(size_t) i];
            const auto& b = bank.stages[(size_t) i];
            EXPECT_EQ (b.b0, s.b0);
            EXPECT_EQ (b.b1, s.b1);
            EXPECT_EQ (b.b2, s.b2);
            // The stored feedback terms are added and the bank's are subtracted, hence the changed
            // sign.
            EXPECT_EQ (b.a1, -s.c1);
            EXPECT_EQ (b.a2, -s.c2);
        }
    }
}

TEST (PianoVoicingEq, TableStructureHasTheDocumentedSectionCounts)
{
    // Minus one marks presets 2 to 15, whose count is only held to the range two to five. Index 0
    // is the flat preset and has no sections.
    const int expected[kSharcPresetCount] = { 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              1, 1, 2, 2, 1, 2, 10, 9, 8 };
    for (int p = 0; p < kSharcPresetCount; ++p)
    {
        const auto& preset = sharcBiquadPresets()[(size_t) p];
        if (expected[p] >= 0)
            EXPECT_EQ (preset.sectionCount, expected[p]) << p;
        else
        {
            EXPECT_GE (preset.sectionCount, 2) << p;
            EXPECT_LE (preset.sectionCount, 5) << p;
        }
        // The slots after the last used section, up to the tenth, must hold pass-through
        // numerators: b0 is one and b1 is zero.
        for (int i = preset.sectionCount; i < 10; ++i)
        {
            EXPECT_EQ (preset.sections[(size_t) i].b0, 1.0);
            EXPECT_EQ (preset.sections[(size_t) i].b1, 0.0);
        }
    }
    // The electric mid section is the first section of electric bright.
    EXPECT_EQ (sharcBiquadPresets()[20].sections[0].b0, sharcBiquadPresets()[21].sections[0].b0);
    EXPECT_EQ (sharcBiquadPresets()[20].sections[0].c2, sharcBiquadPresets()[21].sections[0].c2);
}

TEST (PianoVoicingEq, PresetResponsesMeetTheirAnchors)
{
    struct Anchor
    {
        int preset;
        double frequency, gainDb, tolerance;
    };
    // Each row gives preset, frequency in Hz, expected gain in dB and allowed error. The
    // tolerances grow on the steep upper slopes, where a small shift in frequency changes the gain
    // a lot.
    const Anchor anchors[] = {
        { 16, 50.0, 6.0, 0.1 },    { 16, 2000.0, 3.0, 0.3 },  { 16, 5000.0, -10.7, 0.5 }, { 16, 12000.0, -30.0, 1.0 },
        { 19, 50.0, 2.0, 0.1 },    { 19, 2400.0, -1.0, 0.3 }, { 19, 5000.0, -17.7, 0.5 }, { 19, 8000.0, -36.0, 1.0 },
        { 1, 280.0, 0.0, 0.6 },    { 1, 1000.0, -5.9, 0.5 },  { 1, 8000.0, -12.4, 0.8 },
        { 17, 700.0, 7.5, 0.1 },   { 17, 20.0, 0.0, 0.2 },    { 17, 20000.0, 0.0, 0.5 },
        { 20, 2000.0, 10.0, 0.1 }, { 20, 20.0, 0.0, 0.2 },
        { 0, 1000.0, 0.0, 0.0 },
    };

    for (const auto& a : anchors)
    {
        const auto bank = voicingBankFor (a.preset, kNordVoiceRate);
        EXPECT_NEAR (voicingBankGainDb (bank, a.frequency, kNordVoiceRate), a.gainDb, a.tolerance)
            << "preset " << a.preset << " at " << a.frequency << " Hz";
    }

    // The Dyno curves lift the treble far above the mids; every clavinet preset cuts the deep bass.
    const auto dyno = voicingBankFor (22, kNordVoiceRate);
    EXPECT_GT (voicingBankGainDb (dyno, 5000.0, kNordVoiceRate), 15.0);
    EXPECT_LT (voicingBankGainDb (dyno, 20.0, kNordVoiceRate), -6.0);
    const auto notch = voicingBankFor (24, kNordVoiceRate);
    EXPECT_LT (voicingBankGainDb (notch, 500.0, kNordVoiceRate), -15.0);
    // This compares two points of the same curve, so overall gain doesn't matter. Preset 1 is
    // about -5.9 dB at 1 kHz, so at 20 Hz it has to be below roughly -11.9 dB.
    for (int p = 1; p <= 15; ++p)
    {
        const auto bank = voicingBankFor (p, kNordVoiceRate);
        EXPECT_LT (voicingBankGainDb (bank, 20.0, kNordVoiceRate),
                   voicingBankGainDb (bank, 1000.0, kNordVoiceRate) - 6.0) << p;
    }
}

TEST (PianoVoicingEq, WarpedPresetsKeepTheirShapeAtOtherRates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int p : { 1, 16, 17, 19, 20, 21, 22, 23 })
        {
            const auto at = voicingBankFor (p, rate);
            const auto ref = voicingBankFor (p, kNordVoiceRate);
            // The probe frequencies stay far below half of every rate used, where warping bends
            // the curves little enough for a 1 dB limit.
            for (const double f : { 100.0, 1000.0, 3000.0 })
                EXPECT_NEAR (voicingBankGainDb (at, f, rate), voicingBankGainDb (ref, f, kNordVoiceRate), 1.0)
                    << p << " at " << rate << " / " << f;
            // For complex poles a2 is the squared pole radius, so a value of one or more would
            // mean a section that does not decay.
            for (int i = 0; i < at.stageCount; ++i)
                EXPECT_LT (std::abs (at.stages[(size_t) i].a2), 1.0) << p;
        }
}

TEST (PianoVoicingEq, PresetResolutionFollowsModeVariantAndIndex)
{
    struct Case
    {
        PianoVoicingMode mode;
        bool electric, clavinet;
        int variant, clavPreset, expected;
    };
    // Soft gives 16 on an acoustic piano and 19 on an electric one. A clavinet maps soft to 1 and
    // dyno2 to 15, while mid takes the separate clavinet preset: 9 stays 9, and 28 comes back as
    // 12.
    const Case cases[] = {
        { PianoVoicingMode::soft, false, false, 0, 0, 16 }, { PianoVoicingMode::soft, true, false, 0, 0, 19 },
        { PianoVoicingMode::mid, false, false, 0, 0, 17 },  { PianoVoicingMode::bright, true, false, 0, 0, 21 },
        { PianoVoicingMode::dyno1, true, false, 0, 0, 22 }, { PianoVoicingMode::dyno2, false, false, 0, 0, 23 },
        { PianoVoicingMode::none, false, false, 0, 0, 0 },  { PianoVoicingMode::none, false, true, 0, 0, 0 },
        { PianoVoicingMode::soft, false, true, 0, 0, 1 },   { PianoVoicingMode::dyno2, false, true, 0, 0, 15 },
        { PianoVoicingMode::mid, false, true, 0, 9, 9 },    { PianoVoicingMode::mid, false, true, 0, 16 + 12, 12 },
    };
    for (const auto& c : cases)
    {
        PianoVoicingEq eq;
        eq.prepare (kNordVoiceRate);
        eq.setMode (c.mode, c.electric, c.clavinet, c.variant, c.clavPreset);
        EXPECT_EQ (eq.resolveSharcPresetIndex(), c.expected);
        EXPECT_EQ (eq.getSharcPresetIndex(), c.expected);
    }

    PianoVoicingEq eq;
    for (const int index : { 25, -2 })
    {
        // A valid index is forced first, so that the -1 below proves the out-of-range value
        // cleared it and is not just the initial state.
        eq.setSharcPresetIndex (7);
        eq.setSharcPresetIndex (index);
        EXPECT_EQ (eq.getStoredPresetIndex(), -1);
    }
}

TEST (PianoVoicingEq, ClavinetVariantAddsItsPreSectionsEvenOverAFlatPreset)
{
    PianoVoicingEq eq;
    eq.prepare (kNordVoiceRate);
    // No voicing resolves to flat preset 0, so the two stages found below come from variant 2
    // alone.
    eq.setMode (PianoVoicingMode::none, false, true, 2, 0);
    const auto& bank = eq.getBank (eq.getActiveBankIndex());
    EXPECT_EQ (eq.resolveSharcPresetIndex(), 0);
    ASSERT_EQ (bank.stageCount, 2);
    EXPECT_NEAR (voicingBankGainDb (bank, 40.0, kNordVoiceRate), -4.2, 0.3);
    EXPECT_NEAR (voicingBankGainDb (bank, 2250.0, kNordVoiceRate), 2.4, 0.3);

    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    eq.processStereo (l.data(), r.data(), 64);
    // A shortcut that skipped processing whenever the preset index is 0 would leave this sample at
    // 0.5.
    EXPECT_NE (l[10], 0.5f);

    eq.setMode (PianoVoicingMode::soft, false, true, 9, 0);
    // Audio has run by now, so the new voicing sits in the idle bank. Variant 9 still brings two
    // pre-sections, and clavinet soft is preset 1 with three.
    EXPECT_EQ (eq.getBank (1 - eq.getActiveBankIndex()).stageCount, 2 + 3);
}

TEST (PianoVoicingEq, FadeLengthFollowsTheRate)
{
    PianoVoicingEq eq;
    eq.prepare (kNordVoiceRate);
    EXPECT_EQ (eq.getFadeLength(), 217);
    eq.prepare (48000.0);
    // 240 frames at 48 kHz are 5 ms. At 1 MHz the same time would take 5000 frames, but the length
    // stops at 2048.
    EXPECT_EQ (eq.getFadeLength(), 240);
    eq.prepare (std::nan (""));
    // A NaN rate must not reach the coefficient maths; the reported rate is 48000 afterwards.
    EXPECT_EQ (eq.getSampleRate(), 48000.0);
    eq.prepare (1.0e6);
    EXPECT_EQ (eq.getFadeLength(), 2048);
}

struct VoicingRunningFixture : ::testing::Test
{
    PianoVoicingEq eq;
    std::vector<float> left = std::vector<float> (1024, 0.0f), right = std::vector<float> (1024, 0.0f);

    void SetUp() override
    {
        eq.prepare (kNordVoiceRate);
        eq.setMode (PianoVoicingMode::soft, false, false, 0, 0);
        // Without this block the equaliser would still count as unused, and the changes in the
        // tests would switch at once instead of crossfading.
        run (16);
    }

    // Refills both channels from phase zero on each call, since processing overwrites them in
    // place. The buffers hold 1024 frames, so a call must not ask for more.
    void run (int frames)
    {
        for (int n = 0; n < frames; ++n)
            left[(size_t) n] = right[(size_t) n] = 0.25f * (float) std::sin (0.05 * n);
        eq.processStereo (left.data(), right.data(), frames);
    }
};

TEST_F (VoicingRunningFixture, UnchangedModeStartsNoCrossfadeButLeavingAForcedIndexDoes)
{
    eq.setMode (PianoVoicingMode::soft, false, false, 0, 0);
    EXPECT_FALSE (eq.isCrossfading());

    eq.setSharcPresetIndex (5);
    EXPECT_TRUE (eq.isCrossfading());
    // 217 frames is the whole fade at the voice rate, so the crossfade ends exactly with this
    // block.
    run (217);
    EXPECT_FALSE (eq.isCrossfading());
    EXPECT_EQ (eq.getBank (eq.getActiveBankIndex()).stageCount, sharcBiquadPresets()[5].sectionCount);

    // The mode is the same as in the setup, yet it must fade, because the forced index is what is
    // sounding now.
    eq.setMode (PianoVoicingMode::soft, false, false, 0, 0);
    EXPECT_TRUE (eq.isCrossfading());
    EXPECT_EQ (eq.getStoredPresetIndex(), -1);
}

TEST_F (VoicingRunningFixture, TwoChangesInOneCrossfadeRunTwoCrossfadesEndingAtTheLatest)
{
    const int first = eq.getActiveBankIndex();
    eq.setMode (PianoVoicingMode::mid, false, false, 0, 0);
    run (50);
    eq.setMode (PianoVoicingMode::bright, true, false, 0, 0);
    // Only the newest request waits for the running fade, so bright is dropped without ever being
    // heard.
    eq.setMode (PianoVoicingMode::dyno2, false, false, 0, 0);
    EXPECT_TRUE (eq.isRebuildPending());

    // The first fade finishes on the last of these 167 frames, and the waiting change starts the
    // second one within the same call, back into the bank that was active at the start.
    run (217 - 50);
    EXPECT_EQ (eq.getActiveBankIndex(), 1 - first);
    EXPECT_TRUE (eq.isCrossfading());
    EXPECT_FALSE (eq.isRebuildPending());

    run (217);
    EXPECT_FALSE (eq.isCrossfading());
    EXPECT_EQ (eq.getActiveBankIndex(), first);
    // Dyno2 is preset 23 with nine sections; the dropped electric bright would have left two.
    EXPECT_EQ (eq.getBank (first).stageCount, sharcBiquadPresets()[23].sectionCount);
}

TEST_F (VoicingRunningFixture, TheLastCrossfadeFrameIsTheNewBankAlone)
{
    eq.setMode (PianoVoicingMode::mid, false, false, 0, 0);

    // A reference equaliser running the new voicing from the same start of its memory.
    PianoVoicingEq reference;
    reference.prepare (kNordVoiceRate);
    // Set before any audio, the reference runs mid at full weight from frame 0 with empty memory.
    // Exact equality at frame 216 therefore needs the incoming bank to start with empty memory
    // too, and the old bank's weight to reach zero there.
    reference.setMode (PianoVoicingMode::mid, false, false, 0, 0);

    std::vector<float> in (217), l (217), r (217), refL (217), refR (217);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = 0.3f * (float) std::sin (0.11 * (double) n);
    l = r = refL = refR = in;
    eq.processStereo (l.data(), r.data(), 217);
    reference.processStereo (refL.data(), refR.data(), 217);
    EXPECT_FALSE (eq.isCrossfading());
    EXPECT_EQ (l[216], refL[216]);
    EXPECT_EQ (r[216], refR[216]);
    // Halfway through, the old voicing is still mixed in, so the two must differ.
    EXPECT_NE (l[100], refL[100]);
}

TEST (PianoVoicingEq, DynoModesSoftLimitAndAForcedFlatPresetLeavesBuffersUntouched)
{
    PianoVoicingEq eq;
    eq.prepare (kNordVoiceRate);
    eq.setMode (PianoVoicingMode::dyno1, false, false, 0, 0);
    // Forcing the flat preset bypasses the dyno limiter as well: the 3.0 in the buffer must come
    // back unchanged.
    eq.setSharcPresetIndex (0);
    std::vector<float> l { 1.0f, -1.0f, 3.0f, 0.5f }, r = l;
    const auto original = l;
    eq.processStereo (l.data(), r.data(), 4);
    EXPECT_EQ (l, original);

    // The mid bump has unit gain at DC: a settled constant reaches the limiter as it is.
    eq.setSharcPresetIndex (17);
    // 6000 frames outlast both the crossfade and the filter's settling, so the last sample shows
    // the limiter's static curve.
    std::vector<float> loud (6000, 1.0f), quiet (6000, -0.6f);
    eq.processStereo (loud.data(), quiet.data(), 6000);
    // Above 0.7 the excess is bent by a tanh with a span of 0.275: an input of 1.0 exceeds it by
    // 0.3 and comes out near 0.919. The quiet channel at -0.6 stays under the knee and passes as
    // it is.
    const double expected = 0.7 + 0.275 * std::tanh (0.3 / 0.275);
    EXPECT_NEAR (expected, 0.9192, 1.0e-4);
    EXPECT_NEAR (loud.back(), expected, 1.0e-5);
    EXPECT_NEAR (quiet.back(), -0.6f, 1.0e-5);
}

TEST (PianoVoicingEq, NonFiniteOutputIsWrittenAsZero)
{
    PianoVoicingEq eq;
    eq.prepare (kNordVoiceRate);
    eq.setSharcPresetIndex (16);
    // Left gets an infinity and right a huge value still within float range, so the right channel
    // also shows that the bad sample next to it doesn't spread.
    std::vector<float> l { std::numeric_limits<float>::infinity(), 0.0f }, r { 1.0e38f, 0.0f };
    eq.processStereo (l.data(), r.data(), 2);
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_TRUE (std::isfinite (r[0]));
}

TEST (PianoVoicingEq, ProcessingAndCrossfadesNeverAllocate)
{
    PianoVoicingEq eq;
    eq.prepare (kNordVoiceRate);
    eq.setMode (PianoVoicingMode::soft, true, false, 0, 0);
    std::vector<float> l (256, 0.1f), r (256, 0.1f);
    // The trap is set up after prepare and the buffers, which may allocate, so that only the loop
    // below runs between it and the counts.
    test::AllocationTrap trap;
    for (int block = 0; block < 20; ++block)
    {
        // The divisors differ so that mode, instrument, variant and clavinet preset change in many
        // combinations. A block of 256 is longer than the 217-frame fade, so fades both start and
        // end inside the loop.
        eq.setMode ((PianoVoicingMode) (block % 6), block % 2 == 0, block % 3 == 0, block % 4, block);
        eq.processStereo (l.data(), r.data(), 256);
    }
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord
