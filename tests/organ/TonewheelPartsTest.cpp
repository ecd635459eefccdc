// The tone source and the key mechanics of the tonewheel organ: wheel pitches and seeds, drawbar foldback,
// generator character, contact timing, key click levels and harmonic percussion envelopes.

#include "organ/tonewheel/HarmonicPercussion.h"
#include "organ/tonewheel/KeyContacts.h"
#include "organ/tonewheel/TonewheelGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // The result is signed, 1200 per octave: 880 against 440 gives +1200. Both arguments must be
    // above zero, so it is applied only to wheels inside the bank, because an index out of range
    // reads as 0.0.
    double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }
}

TEST (TonewheelBank, PitchesDetuneAndSeededPhases)
{
    TonewheelBank exact;
    ASSERT_TRUE (exact.prepare (48000.0, 99, 0.0));
    // Wheel 45 is MIDI 69, so a wheel's number is its MIDI note minus 24. Wheel 0 is MIDI 24 at
    // 32.7032 Hz and the last, 95, is MIDI 119, which is why 23 and 120 below yield zero.
    EXPECT_DOUBLE_EQ (exact.frequency (45), 440.0);
    EXPECT_NEAR (exact.frequency (0), 32.7032, 1.0e-4);
    EXPECT_EQ (exact.frequency (96), 0.0);
    EXPECT_EQ (exact.sample (96), 0.0f);
    EXPECT_EQ (exact.frequencyForMidi (23), 0.0);
    EXPECT_EQ (exact.frequencyForMidi (120), 0.0);
    EXPECT_DOUBLE_EQ (exact.frequencyForMidi (69), 440.0);

    // Two banks share seed 7 and the third differs from them in its seed alone, so a difference in
    // pitch can only come from the seed.
    TonewheelBank a, b, other;
    ASSERT_TRUE (a.prepare (48000.0, 7, 0.12));
    ASSERT_TRUE (b.prepare (48000.0, 7, 0.12));
    ASSERT_TRUE (other.prepare (48000.0, 8, 0.12));

    bool anyDetuned = false, seedsDiffer = false;

    for (int k = 0; k < TonewheelBank::numWheels; ++k)
    {
        const auto cents = centsBetween (a.frequency (k), exact.frequency (k));
        EXPECT_LE (std::abs (cents), 0.12 + 1.0e-9);
        // A random detune may fall close to zero on some wheels, so one wheel beyond 0.01 cents is
        // enough.
        anyDetuned = anyDetuned || std::abs (cents) > 0.01;
        EXPECT_EQ (a.frequency (k), b.frequency (k));
        // No bank has been advanced yet, so equal samples mean equal starting phases.
        EXPECT_EQ (a.sample (k), b.sample (k));
        seedsDiffer = seedsDiffer || a.frequency (k) != other.frequency (k);
    }

    EXPECT_TRUE (anyDetuned);
    EXPECT_TRUE (seedsDiffer);

    EXPECT_FALSE (exact.prepare (31999.0, 1, 0.0));
    // Ordered comparisons with NaN are false, so a plain "rate below minimum" test would let it
    // through. The refusal has to cover it as well.
    EXPECT_FALSE (exact.prepare (std::nan (""), 1, 0.0));
}

TEST (TonewheelBank, WheelKeepsItsPitchAndAmplitudeOverTime)
{
    TonewheelBank bank;
    ASSERT_TRUE (bank.prepare (48000.0, 3, 0.0));

    // Count rising zero crossings of wheel 45 (A4) over ten seconds.
    int crossings = 0;
    float previous = bank.sample (45);
    float peak = 0.0f;

    for (int i = 0; i < 480000; ++i)
    {
        bank.advance();
        const auto s = bank.sample (45);
        // A sample of exactly zero counts once: it ends a negative run, and on the next step
        // previous is no longer below zero.
        crossings += (previous < 0.0f && s >= 0.0f) ? 1 : 0;
        previous = s;

        // The peak is read only in about the last 0.2 s, when a slow growth or loss of amplitude
        // would have had time to build up.
        if (i > 470000)
            peak = std::max (peak, std::abs (s));
    }

    // 440 Hz for 10 s gives 4400 cycles. The margin of one covers a crossing that the starting
    // phase puts at either end of the run.
    EXPECT_NEAR (crossings, 4400, 1);
    EXPECT_NEAR (peak, 1.0f, 1.0e-3f);
}

TEST (HarmonicFoldback, MapsEveryNoteOfEveryDrawbarIntoTheWheelRange)
{
    struct Case { int drawbar, note, requested, folded, wheel, shift; };
    // Requested is the note plus the drawbar's interval, and folding moves it by whole octaves.
    // For drawbar 8, 127 + 36 = 163, four octaves down is 115, and 115 - 24 is wheel 91. Drawbar 2
    // folds 108 to 96 although drawbar 8 may end on 115, so the upper fold point is not one pitch
    // shared by all rows.
    const Case cases[] = {
        { 0, 12, 0, 24, 0, 2 },
        { 0, 0, -12, 24, 0, 3 },
        { 8, 127, 163, 115, 91, -4 },
        { 2, 96, 96, 96, 72, 0 },
        { 2, 108, 108, 96, 72, -1 },
        { 2, 120, 120, 96, 72, -2 },
        { 2, 69, 69, 69, 45, 0 },
        { 4, 60, 79, 79, 55, 0 },
    };

    for (const auto& c : cases)
    {
        const auto r = HarmonicFoldback::map (c.drawbar, c.note);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.requestedMidi, c.requested);
        EXPECT_EQ (r.foldedMidi, c.folded);
        EXPECT_EQ (r.wheel, c.wheel);
        EXPECT_EQ (r.octaveShift, c.shift);
    }

    for (int d = 0; d < 9; ++d)
    {
        EXPECT_EQ (HarmonicFoldback::map (d, 120).wheel, HarmonicFoldback::map (d, 108).wheel);

        for (int n = 0; n < 128; ++n)
        {
            const auto r = HarmonicFoldback::map (d, n);
            ASSERT_TRUE (r.valid) << d << " " << n;
            EXPECT_GE (r.wheel, 0);
            EXPECT_LE (r.wheel, 95);
            // The remainder of a negative multiple of 12 is also 0, so this one check serves folds
            // in both directions.
            EXPECT_EQ ((r.foldedMidi - r.requestedMidi) % 12, 0);
        }
    }

    EXPECT_FALSE (HarmonicFoldback::map (9, 60).valid);
    EXPECT_FALSE (HarmonicFoldback::map (0, 128).valid);
    // An invalid result carries wheel -1, so valid must be checked before the wheel is used as an
    // index.
    EXPECT_EQ (HarmonicFoldback::map (-1, 60).wheel, -1);
}

TEST (TonewheelCharacter, CleanCharacterAddsNothingAndSeedZeroIsTheDefault)
{
    TonewheelBank bank;
    ASSERT_TRUE (bank.prepare (48000.0, 1, 0.0));

    TonewheelCharacterParameters clean;
    clean.leakage = clean.hum = clean.noise = 0.0f;
    TonewheelCharacter character;
    ASSERT_TRUE (character.prepare (48000.0, 5, clean));

    for (int i = 0; i < 2000; ++i)
    {
        // The order within a sample matters: beginSample reads the bank, leakageSample returns the
        // result, and the bank advances last.
        character.beginSample (bank);
        ASSERT_EQ (character.leakageSample(), 0.0f);
        bank.advance();
    }

    TonewheelCharacterParameters dirty;
    dirty.hum = 1.0f;
    dirty.noise = 1.0f;
    dirty.leakage = 1.0f;
    TonewheelCharacter zeroSeed, defaultSeed;
    ASSERT_TRUE (zeroSeed.prepare (48000.0, 0, dirty));
    ASSERT_TRUE (defaultSeed.prepare (48000.0, seedTag ("CHARACTE"), dirty));

    bool heard = false;

    for (int i = 0; i < 4000; ++i)
    {
        zeroSeed.beginSample (bank);
        defaultSeed.beginSample (bank);
        ASSERT_EQ (zeroSeed.leakageSample(), defaultSeed.leakageSample());
        // Without this flag the comparison above would also pass if both generators stayed silent.
        heard = heard || zeroSeed.leakageSample() != 0.0f;
        bank.advance();
    }

    EXPECT_TRUE (heard);
}

TEST (MultiContactKeying, ContactsCloseAndOpenInTheirOrder)
{
    MultiContactParameters p;
    // Without jitter the contact delays are fixed, so they can be compared with exact sample
    // numbers.
    p.jitterMs = 0.0f;
    MultiContactKeying keying;
    ASSERT_TRUE (keying.prepare (48000.0, 42, p));

    const int note = 60;
    keying.noteOn (note, 100);

    // The sample at which each contact's gain first moves.
    int firstMove[9];
    std::fill (std::begin (firstMove), std::end (firstMove), -1);

    for (int s = 0; s < 200; ++s)
    {
        keying.advance();
        // The first move is recorded once per contact. A contact that never moves keeps -1 and
        // fails the order check below.
        for (int c = 0; c < 9; ++c)
            if (firstMove[c] < 0 && keying.contactGain (note, c) > 0.0f)
                firstMove[c] = s;
    }

    EXPECT_EQ (firstMove[2], 0);                                    // 8' first, at once
    // 1.65 ms * 48 = 79.2, rounded to 79. Since s counts from 0, this is the 80th advance.
    EXPECT_EQ (firstMove[8], 79);                                   // 1' last, 1.65 ms later
    EXPECT_EQ (keying.contactDelay (note, 8, 1, true), 79u);
    const int closing[9] = { 2, 3, 4, 5, 6, 7, 0, 1, 8 };
    for (int i = 1; i < 9; ++i)
        EXPECT_LT (firstMove[closing[i - 1]], firstMove[closing[i]]);

    keying.noteOff (note);
    EXPECT_EQ (keying.contactDelay (note, 8, 2, false), 0u);        // 1' opens first
    // 1.1 ms * 48 = 52.8 gives 53, so delays are rounded to the nearest sample and not cut off.
    EXPECT_EQ (keying.contactDelay (note, 1, 2, false), 53u);       // 5 1/3' last (1.1 ms)

    int samples = 0;
    while (keying.isAudible (note) && samples < 48000)
    {
        keying.advance();
        ++samples;
    }

    EXPECT_FALSE (keying.isAudible (note));
    EXPECT_LT (samples, 2400);                                      // released within 50 ms
    EXPECT_EQ (keying.contactGain (128, 0), 0.0f);
    EXPECT_EQ (keying.contactGain (note, 9), 0.0f);
}

TEST (MultiContactKeying, RepressRestartsFromPresentLevelsWithNewDelays)
{
    MultiContactKeying keying;
    ASSERT_TRUE (keying.prepare (48000.0, 42, MultiContactParameters {}));

    const auto firstPress = keying.contactDelay (64, 5, 1, true);
    // Only the third argument differs, so the same contact of the same key gets a new delay from
    // one closing to another.
    const auto secondPress = keying.contactDelay (64, 5, 3, true);
    EXPECT_NE (firstPress, secondPress);

    keying.noteOn (64, 90);
    for (int i = 0; i < 400; ++i)
        keying.advance();
    ASSERT_NEAR (keying.contactGain (64, 2), 1.0f, 1.0e-6f);

    keying.noteOff (64);
    int s = 0;
    while (keying.contactGain (64, 2) > 0.5f && s < 4800)
    {
        keying.advance();
        ++s;
    }
    const auto levelWhileOpening = keying.contactGain (64, 2);
    // A level that had already fallen near zero would make the comparison after the second press
    // meaningless.
    ASSERT_GT (levelWhileOpening, 0.2f);

    // The closing restarts from where the opening had got to: no drop to silence, then up to fully closed.
    keying.noteOn (64, 90);
    float lowest = 1.0f;
    for (int i = 0; i < 400; ++i)
    {
        keying.advance();
        lowest = std::min (lowest, keying.contactGain (64, 2));
    }
    // A dip of up to a fifth is allowed, for example from 0.5 to 0.4. A restart from zero would
    // fail.
    EXPECT_GT (lowest, levelWhileOpening * 0.8f);
    EXPECT_NEAR (keying.contactGain (64, 2), 1.0f, 1.0e-6f);
}

TEST (MultiContactKeying, PerformanceAttackStretchesTheRamp)
{
    const auto riseTime = [] (float attackMs)
    {
        MultiContactParameters p;
        // Bounce would disturb the rise, and jitter could delay its start.
        p.bounceAmount = 0.0f;
        p.jitterMs = 0.0f;
        MultiContactKeying keying;
        keying.prepare (48000.0, 1, p);
        keying.setPerformanceEnvelopeMilliseconds (attackMs, 0.0f);
        keying.noteOn (60, 100);
        int s = 0;
        // 0.632 is about 1 - 1/e, so s measures the time constant of an exponential rise. Contact
        // 2 is used because it closes without delay, which leaves only the ramp in the count.
        while (keying.contactGain (60, 2) < 0.632f && s < 480000)
        {
            keying.advance();
            ++s;
        }
        return s;
    };

    // An attack of 0 leaves the contact its own 0.42 ms, about 20 samples; 500 ms gives 24000.
    EXPECT_NEAR (riseTime (0.0f), 0.42 * 48, 2);
    EXPECT_NEAR (riseTime (500.0f), 500 * 48, 48);
}

TEST (KeyClickGenerator, PressLevelFollowsVelocityAndDecays)
{
    const auto renderClick = [] (int velocity, int samples)
    {
        KeyClickGenerator click;
        // Both velocities use the same seed, so the two clicks differ only in level and their
        // ratio can be compared sample by sample.
        click.prepare (48000.0, 77, KeyClickParameters {});
        click.noteOn (60, velocity);
        std::vector<float> out;
        for (int i = 0; i < samples; ++i)
            out.push_back (click.renderSample());
        return out;
    };

    const auto loud = renderClick (127, 64);
    const auto soft = renderClick (1, 64);
    // Velocity controls only 12 % of the level: velocity 1 still gives about 0.881 of the full
    // click.
    const double expectedRatio = (1.0 / 127.0 * 0.12 + 0.88); // 0.0661 / 0.075

    for (int i = 0; i < 64; ++i)
    {
        // Samples near zero are left out because dividing by them would magnify rounding errors.
        if (std::abs (loud[static_cast<std::size_t> (i)]) > 1.0e-9f)
        {
            EXPECT_NEAR (soft[static_cast<std::size_t> (i)] / loud[static_cast<std::size_t> (i)], expectedRatio, 1.0e-4);
        }
    }

    // From 0.075 the amplitude falls below 1e-6 after 7.5 ms * log(75000) / log(1000) = 12.2 ms.
    KeyClickGenerator click;
    click.prepare (48000.0, 77, KeyClickParameters {});
    click.noteOn (60, 127);
    int samples = 0;
    while (click.activeClickCount() > 0 && samples < 48000)
    {
        click.renderSample();
        ++samples;
    }
    EXPECT_NEAR (samples, 585, 3);

    // A release plays the softer, shorter release click; a release of a key that is up does nothing.
    click.noteOff (60);
    EXPECT_EQ (click.activeClickCount(), 1);
    click.noteOff (60);
    samples = 0;
    while (click.activeClickCount() > 0 && samples < 48000)
    {
        click.renderSample();
        ++samples;
    }
    // The release click starts at 0.032 and falls by a factor of 1000 in 4.5 ms, so it reaches
    // 1e-6 after about 324 samples.
    EXPECT_NEAR (samples, 4.5 * 48.0 * std::log (0.032 / 1.0e-6) / std::log (1000.0), 3);
}

TEST (HarmonicPercussion, DecayTimesTriggerRulesAndRelease)
{
    const auto decaySamples = [] (PercussionTiming timing)
    {
        HarmonicPercussion perc;
        perc.prepare (48000.0, HarmonicPercussionParameters {});
        perc.setTiming (timing);
        perc.noteOn (60, 100);
        int s = 0;
        // The attack is run through first and not counted. The loop ends only when the gain
        // reaches the full peak, so the attack has to arrive there and not merely approach it.
        while (perc.currentGain() < perc.selectedPeakGain())
        {
            perc.processSample (1.0f);
            ++s;
        }
        const auto peak = perc.currentGain();
        int decay = 0;
        // The decay time is the time to fall to a thousandth of the peak (-60 dB), so 230 ms is
        // 11040 samples and 820 ms is 39360.
        while (perc.currentGain() > peak * 0.001f)
        {
            perc.processSample (1.0f);
            ++decay;
        }
        return decay;
    };

    EXPECT_NEAR (decaySamples (PercussionTiming::fast), 0.230 * 48000, 8); // float accumulation of the decay factor
    EXPECT_NEAR (decaySamples (PercussionTiming::slow), 0.820 * 48000, 20);

    HarmonicPercussion perc;
    ASSERT_TRUE (perc.prepare (48000.0, HarmonicPercussionParameters {}));
    EXPECT_FLOAT_EQ (perc.selectedPeakGain(), 0.36f);
    EXPECT_EQ (perc.harmonicDrawbarIndex(), 4);

    // Velocity 0 must not leave the key counted as held either, or the real strike that follows
    // would be taken as legato.
    perc.noteOn (60, 0);
    EXPECT_FALSE (perc.isActive());

    perc.noteOn (60, 100);
    // 2000 samples, about 42 ms, bring the envelope past its attack, so a falling gain after the
    // second key shows that it was not restarted.
    for (int i = 0; i < 2000; ++i)
        perc.processSample (1.0f);
    const auto before = perc.currentGain();
    perc.noteOn (64, 100); // legato: no retrigger in the single-trigger mode
    perc.processSample (1.0f);
    EXPECT_EQ (perc.triggeredMidiNote(), 60);
    EXPECT_LT (perc.currentGain(), before);

    // Key 64 is still down, yet the release starts, because it depends on the key that triggered
    // the sound and not on the last one held.
    perc.noteOff (60); // releasing the triggering key releases over 32 ms
    int released = 0;
    const auto start = perc.currentGain();
    while (perc.currentGain() > start * 0.001f && released < 48000)
    {
        perc.processSample (1.0f);
        ++released;
    }
    EXPECT_NEAR (released, 0.032 * 48000, 2);

    perc.reset();
    perc.setTriggerMode (PercussionTriggerMode::everyKey);
    perc.noteOn (60, 100);
    perc.noteOn (64, 100);
    // In this mode the newer key takes over the trigger although 60 is still held.
    EXPECT_EQ (perc.triggeredMidiNote(), 64);

    HarmonicPercussionParameters bad;
    // Equal times are refused too: the slow decay has to be longer than the fast one.
    bad.slowDecayMs = bad.fastDecayMs;
    EXPECT_FALSE (HarmonicPercussion::validParameters (48000.0, bad));
}
